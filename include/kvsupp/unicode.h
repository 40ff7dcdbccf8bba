/* SPDX-License-Identifier: MIT */
/*
** The library's one UTF-8 <-> UTF-16 codec, for a driver's Unicode entry
** points, SQL_C_WCHAR data and the character semantics of the string
** functions.
**
** Ill-formed input never stops a conversion and never passes through: each
** maximal subpart of an ill-formed UTF-8 sequence (the longest prefix of a
** well-formed sequence, or a single byte that begins none) becomes one
** U+FFFD, as do unpaired UTF-16 surrogates, and a code point that cannot be
** encoded (a surrogate, or above U+10FFFF) is written as U+FFFD. UTF-16 units
** are in the machine's byte order (SQLWCHAR). Nothing here allocates, reads
** the locale or keeps state between calls.
*/
#ifndef KVSUPP_UNICODE_H
#define KVSUPP_UNICODE_H

#include <stddef.h>
#include <stdint.h>

#include "export.h"

KV_BEGIN_DECLS

/* The code point that stands for what cannot be read or written. */
#define KV_REPLACEMENT_CHARACTER 0xFFFDu

/* Reads one character from the `n` (> 0) bytes at `s` into `*cp`. Returns
   the bytes consumed, 1 to 4; an ill-formed maximal subpart (a sequence cut
   by the end of the input included) gives U+FFFD and its length. */
KV_EXPORT size_t kv_utf8_decode(const char *s, size_t n, uint32_t *cp);

/* Writes `cp` as UTF-8 into `out` (room for 4 bytes); returns the bytes
   written, 1 to 4. */
KV_EXPORT size_t kv_utf8_encode(uint32_t cp, char out[4]);

/* Reads one character from the `n` (> 0) units at `s` into `*cp`. Returns
   the units consumed, 1 or 2; an unpaired surrogate gives U+FFFD and 1. */
KV_EXPORT size_t kv_utf16_decode(const uint16_t *s, size_t n, uint32_t *cp);

/* Writes `cp` as UTF-16 into `out` (room for 2 units); returns the units
   written, 1 or 2. */
KV_EXPORT size_t kv_utf16_encode(uint32_t cp, uint16_t out[2]);

/* Converts UTF-8 to UTF-16, as much as fits in `out_units` units without
   splitting a surrogate pair (`out` may be NULL when `out_units` is 0).
   Stores the units written in `*written` (when given) and returns the bytes
   of `in` consumed, always whole characters. With `final` 0 the input is a
   piece of a longer text: a sequence cut by its end is left unconsumed, to
   be passed again at the head of the next piece. No terminator is written. */
KV_EXPORT size_t kv_utf8_to_utf16(const char *in, size_t in_bytes, uint16_t *out, size_t out_units, int final,
                                  size_t *written);

/* Converts UTF-16 to UTF-8 with the same rules: never a partial character
   in `out`, the units of `in` consumed returned, a high surrogate ending a
   piece left unconsumed when `final` is 0. */
KV_EXPORT size_t kv_utf16_to_utf8(const uint16_t *in, size_t in_units, char *out, size_t out_bytes, int final,
                                  size_t *written);

/* The UTF-16 units the whole of `in` converts to (ill-formed parts counted
   as the U+FFFD they become). */
KV_EXPORT size_t kv_utf8_to_utf16_length(const char *in, size_t in_bytes);

/* The UTF-8 bytes the whole of `in` converts to. */
KV_EXPORT size_t kv_utf16_to_utf8_length(const uint16_t *in, size_t in_units);

/* The characters in `n` bytes of UTF-8, each ill-formed maximal subpart
   counting as one. */
KV_EXPORT size_t kv_utf8_char_count(const char *s, size_t n);

/* The byte offset at which character `chars` (counting from 0) of the `n`
   bytes at `s` starts; `n` when the text has no more than `chars`
   characters. Never inside a sequence. */
KV_EXPORT size_t kv_utf8_char_offset(const char *s, size_t n, size_t chars);

/* 1 when the `n` bytes at `s` are well-formed UTF-8, 0 otherwise. */
KV_EXPORT int kv_utf8_is_valid(const char *s, size_t n);

KV_END_DECLS

#endif
