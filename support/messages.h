/* SPDX-License-Identifier: MIT */
/*
** The library's own diagnostics: one row per condition, its SQLSTATE and its
** message text, so a state and its text cannot drift apart between modules.
** The rows are the published table KV_SQLSTATES (kvsupp/sqlstates.h); to add
** a condition, add a row there; kv_eval_error takes the row's name.
*/
#ifndef KVSUPP_MESSAGES_H
#define KVSUPP_MESSAGES_H

#include "internal.h"

enum class KvMessage {
#define KV_MESSAGE_NAME(name, sqlstate, text) name,
    KV_SQLSTATES(KV_MESSAGE_NAME)
#undef KV_MESSAGE_NAME
};

struct KvMessageText {
    const char *sqlstate;
    const char *text;
};

inline constexpr KvMessageText kv_messages[] = {
#define KV_MESSAGE_ROW(name, sqlstate, text) {sqlstate, text},
    KV_SQLSTATES(KV_MESSAGE_ROW)
#undef KV_MESSAGE_ROW
};

inline const KvMessageText &kv_message(KvMessage message)
{
    return kv_messages[static_cast<int>(message)];
}

// The error exit of an evaluation (internal.h) with a condition of the table.
[[noreturn]] inline void kv_eval_error(EvalContext *context, int origin, const char *subclass_origin,
                                       KvMessage message)
{
    kv_eval_error(context, origin, subclass_origin, kv_message(message).sqlstate, kv_message(message).text);
}

#endif
