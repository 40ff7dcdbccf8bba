/* SPDX-License-Identifier: MIT */
/*
** fbsetup_config_dsn: adds, configures or removes a data source through the
** ODBC installer's SQLConfigDataSource, which loads the driver's setup module.
**
**   fbsetup_config_dsn [--system] [--dialog] add|config|remove DRIVER [key=value ...]
**
** Each key=value argument is one entry of the attribute string. --system
** works on the system data sources (ODBC_ADD_SYS_DSN and its kin), not the
** user's; --dialog gives the module a parent window, so that it shows its
** dialog (and asks before replacing a data source); without it the module
** shows nothing and writes what the arguments give. Prints the outcome and
** the installer's error records; exits 0 on success.
*/
#include <odbcinst.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int request_of(const char *word, int system)
{
    if (strcmp(word, "add") == 0) return system ? ODBC_ADD_SYS_DSN : ODBC_ADD_DSN;
    if (strcmp(word, "config") == 0) return system ? ODBC_CONFIG_SYS_DSN : ODBC_CONFIG_DSN;
    if (strcmp(word, "remove") == 0) return system ? ODBC_REMOVE_SYS_DSN : ODBC_REMOVE_DSN;
    return 0;
}

/* What the module gets for a parent window with --dialog: it only asks
** whether there is one; this program has no window of its own to give. */
static char parent_window;

/* The entries one after another, each ended by a NUL, then an empty entry. */
static char *attribute_string(int count, char **entries)
{
    size_t size = 1;
    for (int i = 0; i < count; ++i) size += strlen(entries[i]) + 1;
    char *text = malloc(size);
    if (!text) return NULL;
    char *at = text;
    for (int i = 0; i < count; ++i) {
        size_t n = strlen(entries[i]) + 1;
        memcpy(at, entries[i], n);
        at += n;
    }
    *at = '\0';
    return text;
}

static void print_installer_errors(void)
{
    for (WORD i = 1; i <= 8; ++i) {
        DWORD code = 0;
        char message[512];
        WORD length = 0;
        RETCODE rc = SQLInstallerError(i, &code, message, sizeof message, &length);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
        printf("  installer error %lu: %s\n", (unsigned long)code, message);
    }
}

int main(int argc, char **argv)
{
    int system = 0, dialog = 0, first = 1;
    for (; first < argc && strncmp(argv[first], "--", 2) == 0; ++first) {
        if (strcmp(argv[first], "--system") == 0) system = 1;
        else if (strcmp(argv[first], "--dialog") == 0) dialog = 1;
        else break;
    }
    int request = argc - first >= 2 ? request_of(argv[first], system) : 0;
    if (!request) {
        fprintf(stderr, "usage: %s [--system] [--dialog] add|config|remove DRIVER [key=value ...]\n", argv[0]);
        return 2;
    }
    char *attributes = attribute_string(argc - first - 2, argv + first + 2);
    if (!attributes) return 1;
    HWND parent = dialog ? (HWND)&parent_window : NULL;
    BOOL ok = SQLConfigDataSource(parent, (WORD)request, argv[first + 1], attributes);
    free(attributes);
    printf("SQLConfigDataSource(%s%s, \"%s\"): %s\n", argv[first], system ? " system" : "", argv[first + 1],
           ok ? "TRUE" : "FALSE");
    if (!ok) print_installer_errors();
    return ok ? 0 : 1;
}
