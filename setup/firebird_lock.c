/* SPDX-License-Identifier: MIT */
/*
** Recognising the embedded engine's refused lock directory. The engine
** reports it as isc_sys_request ("operating system directive access
** failed") with the system's EACCES or EPERM, followed by the directory.
*/
#include "firebird_lock.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

/* Cuts `text` to size - 1 bytes and always terminates; a size of 0 leaves `out` untouched. */
static void copy_cut(char *out, size_t size, const char *text)
{
    if (size == 0) return;
    snprintf(out, size, "%s", text);
}

int fbsetup_lock_directory_refused(const ISC_STATUS *status, char *directory, size_t size)
{
    int directive_failed = 0, refused = 0;
    const char *named = "";
    /* Empties `directory` first, so every 0 return leaves it "". */
    copy_cut(directory, size, "");
    /* A vector whose first code is 0 reports success, so there is nothing to recognise. */
    if (!status || status[0] != isc_arg_gds || status[1] == 0) return 0;
    /* Walks the vector as a type followed by its argument until isc_arg_end. */
    for (const ISC_STATUS *p = status; *p != isc_arg_end;) {
        ISC_STATUS type = *p++;
        if (type == isc_arg_cstring) {  /* a length, then the text */
            p += 2;
            continue;
        }
        ISC_STATUS value = *p++;
        if (type == isc_arg_gds && value == isc_sys_request) directive_failed = 1;
        else if (type == isc_arg_unix && (value == EACCES || value == EPERM)) refused = 1;
        else if (type == isc_arg_string && directive_failed && refused && !*named)
            named = (const char *)value;
    }
    /* A refusal without the directive failure, or the reverse, is not this failure. */
    if (!directive_failed || !refused) return 0;
    copy_cut(directory, size, named);
    return 1;
}

size_t fbsetup_lock_advice(const char *directory, char *out, size_t size)
{
    const char *where = directory && *directory ? directory : "/tmp/firebird/";
    int n = snprintf(out, size,
                     "The embedded Firebird engine may not use its lock directory %s: another user (root?) "
                     "made it. Set FIREBIRD_LOCK to a directory of your own, such as $HOME/.firebird-lock, "
                     "or connect through a server (host:/path/to/database.fdb).",
                     where);
    if (size > 0 && n < 0) out[0] = '\0';
    /* The full length is returned even when cut, so a result of `size` or more means the advice
       did not fit. */
    return n < 0 ? 0 : (size_t)n;
}
