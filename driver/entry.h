/* SPDX-License-Identifier: MIT */
/*
** What every file of ODBC entry points needs: the records, the handle
** checks that turn an ODBC handle back into its record (a null handle or
** one of another kind is SQL_INVALID_HANDLE), and the call trace.
*/
#ifndef KVFB_ENTRY_H
#define KVFB_ENTRY_H

#include "kvfb.h"

#define KVFB_API __attribute__((visibility("default")))

// Locks. Each environment and each connection has a lock of its own, held
// for a call on that handle; a statement's call holds the statement's lock
// and then its connection's (the attachment serves one request at a time),
// so calls on different connections, server calls included, run at once.
// A statement call cancelled by SQLCancel while it waited for its
// connection returns HY008 as soon as it gets it. An invalid handle takes no
// lock: the call then reports SQL_INVALID_HANDLE.
#define KVFB_LOCK_ENVIRONMENT(handle) kvfb::HandleLock kvfb_lock_(kvfb::lock_of(kvfb::environment(handle)))
#define KVFB_LOCK_CONNECTION(handle) kvfb::HandleLock kvfb_lock_(kvfb::lock_of(kvfb::connection(handle)))
#define KVFB_LOCK_STATEMENT(handle, name)                                                                              \
    kvfb::StatementCall kvfb_lock_(kvfb::statement(handle));                                                           \
    if (kvfb_lock_.cancelled()) return kvfb::cancelled_call(*kvfb::statement(handle), name)

// One trace line at the start of a call, when the data source turned tracing on.
#define KVFB_TRACE(...) log_message(__FILE__, __LINE__, kvfb::trace_calls, __VA_ARGS__)

// The end of every call: records the return code and traces it.
#define KVFB_LEAVE(header, name, ...)                                                                                  \
    kvfb::traced_exit(kvfb::finish((header), (__VA_ARGS__)), __FILE__, __LINE__, name " = %e")

namespace kvfb {

inline Environment *environment(SQLHANDLE handle)
{
    auto *head = static_cast<DriverHandle *>(handle);
    return head && head->kind == KV_KIND_ENVIRONMENT
               ? static_cast<Environment *>(static_cast<DriverEnvironment *>(handle))
               : nullptr;
}

inline Connection *connection(SQLHANDLE handle)
{
    auto *head = static_cast<DriverHandle *>(handle);
    return head && head->kind == KV_KIND_CONNECTION ? static_cast<Connection *>(static_cast<DriverConnection *>(handle))
                                                    : nullptr;
}

inline Statement *statement(SQLHANDLE handle)
{
    auto *head = static_cast<DriverHandle *>(handle);
    return head && head->kind == KV_KIND_STATEMENT ? static_cast<Statement *>(static_cast<DriverStatement *>(handle))
                                                   : nullptr;
}

inline Descriptor *descriptor(SQLHANDLE handle)
{
    auto *head = static_cast<DriverHandle *>(handle);
    return head && head->kind == kind_descriptor ? static_cast<Descriptor *>(head) : nullptr;
}

inline std::mutex *lock_of(Environment *env) { return env ? &env->lock : nullptr; }
inline std::mutex *lock_of(Connection *conn) { return conn ? &conn->lock : nullptr; }
// A descriptor's calls hold its connection's lock, as its statements' do.
inline std::mutex *lock_of(Descriptor *desc) { return desc ? &desc->conn->lock : nullptr; }

// Holds a handle's lock, if any, for the rest of the call.
class HandleLock {
public:
    explicit HandleLock(std::mutex *lock) : lock_(lock)
    {
        if (lock_) lock_->lock();
    }
    ~HandleLock()
    {
        if (lock_) lock_->unlock();
    }
    HandleLock(const HandleLock &) = delete;
    HandleLock &operator=(const HandleLock &) = delete;

private:
    std::mutex *lock_;
};

// A call on a statement: holds the statement's lock, then its connection's,
// the statement being the connection's holder meanwhile (the one SQLCancel
// may cancel in the server).
class StatementCall {
public:
    explicit StatementCall(Statement *stmt);
    ~StatementCall();
    StatementCall(const StatementCall &) = delete;
    StatementCall &operator=(const StatementCall &) = delete;
    // SQLCancel came while the call waited for the connection.
    bool cancelled() const { return cancelled_; }

private:
    Statement *stmt_;
    bool cancelled_ = false;
};

// The end of a call cancelled while it waited: HY008, traced.
SQLRETURN cancelled_call(Statement &stmt, const char *name);

// SQLCancel's work: see handles.cpp.
SQLRETURN cancel_statement(Statement &stmt);

// After a request the server cancelled: posts HYT00 when the watchdog did
// it, HY008 for SQLCancel (both through check_timeout) and returns -1;
// 0 when neither asked for it.
int report_cancel(Statement &stmt);

} // namespace kvfb

#endif
