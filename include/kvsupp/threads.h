/* SPDX-License-Identifier: MIT */
/*
** Threads, locks and time-outs. The thread, semaphore and mutex functions do
** nothing and report success, and asynchronous execution is reported as
** unavailable: callers rely on that, and they stay so. The library's own
** process-wide state (block caches, profile cache, trace, long-data names,
** RAND) is nevertheless safe for threads using different handle trees at
** once; a handle and what lives on it are used by one thread at a time (see
** memsys.h). Every argument of these functions is ignored and may be NULL.
** check_timeout enforces a statement's query time-out and cancel.
*/
#ifndef KVSUPP_THREADS_H
#define KVSUPP_THREADS_H

#include "driver.h"
#include "export.h"
#include "types.h"

KV_BEGIN_DECLS

/* Do nothing. */
KV_EXPORT void odbc_thread_init(void);
KV_EXPORT void thread_term(void);
/* Starts nothing; returns 0. */
KV_EXPORT int odbc_thread_create(void *(*start)(void *), void *argument);
/* Returns 0. */
KV_EXPORT int thread_cleanup(void *thread);
/* Returns 0 at once. */
KV_EXPORT int thread_wait_on_semaphore(void *semaphore);
/* Do nothing. */
KV_EXPORT void thread_clear_semaphore(void *semaphore);
KV_EXPORT void thread_close_semaphore(void *semaphore);
/* 0: asynchronous connection is not available. */
KV_EXPORT int can_connect_async(void *connection);
/* 0: asynchronous statement execution is not available. */
KV_EXPORT int can_statement_async(void *statement);
/* Return 0 at once; nothing is locked. */
KV_EXPORT int mutex_entry(void *mutex);
KV_EXPORT int mutex_exit(void *mutex);

/* Called during a statement operation. Returns -1 after posting "Timeout
   Expired" (HYT00) when the statement is in state KV_STMT_EXECUTING or
   KV_STMT_FETCHING (driver.h) and the current second is later than a
   non-zero deadline, or else "Operation Canceled"
   (HY008) when a cancel is pending (the request is cleared); the statement's
   return code is then -1. Returns 0 to go on. */
KV_EXPORT int check_timeout(DriverStatement *statement);

KV_END_DECLS

#endif
