/* SPDX-License-Identifier: MIT */
/*
** libkvextra: a placeholder that libkvsupp is linked against. It carries a
** build stamp and one exported function that does nothing.
*/

#include "build_stamp.h"

/* Kept in the binary (not exported) so that "strings" shows when it was built:
** the time comes from the build's SOURCE_DATE_EPOCH, never from the compiler's
** clock, so a rebuild of the same source gives the same library. */
__attribute__((used)) static const char server_built[] = "$Built: " KVEXTRA_BUILT " $";

__attribute__((visibility("default"))) void __dummy_function(void);

void __dummy_function(void)
{
}
