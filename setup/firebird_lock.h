/* SPDX-License-Identifier: MIT */
/*
** The embedded Firebird engine keeps its lock files in one directory
** (/tmp/firebird/, or FIREBIRD_LOCK). When another user (root, typically)
** used an embedded database first, that directory is theirs and the engine
** refuses everyone else with "operating system directive access failed /
** Permission denied / <directory>". This recognises that failure in a status
** vector and says what to do about it.
*/
#ifndef FBSETUP_FIREBIRD_LOCK_H
#define FBSETUP_FIREBIRD_LOCK_H

#include <ibase.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Returns 1 when `status` says the engine was refused its lock directory,
** and copies the directory named there into `directory` (cut to fit `size`,
** terminated; "" when none is named); 0 otherwise. */
int fbsetup_lock_directory_refused(const ISC_STATUS *status, char *directory, size_t size);

/* Writes the advice for that failure, naming `directory`, into `out` (cut to
** fit `size`, terminated); returns the length of the whole advice. */
size_t fbsetup_lock_advice(const char *directory, char *out, size_t size);

#ifdef __cplusplus
}
#endif

#endif
