# SPDX-License-Identifier: MIT
"""The functions the driver claims are the functions it has: its exported
symbols, its version script, SQLGetFunctions (asked of the driver itself,
with handles from its own SQLAllocHandle) and the README's list agree.

Usage: test_exports.py DRIVER_SO VERSION_SCRIPT README
"""
import ctypes
import re
import subprocess
import sys
import unittest

DRIVER, MAP, README = sys.argv[1:4]
HEADERS = ("/usr/include/sql.h", "/usr/include/sqlext.h")

SQL_HANDLE_ENV, SQL_HANDLE_DBC = 1, 2
SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC3 = 200, 3
SQL_API_ODBC3_ALL_FUNCTIONS, SIZE = 999, 250
PSEUDO_IDS = {0, 199, 999}  # ALL_FUNCTIONS, LOADBYORDINAL, ODBC3_ALL_FUNCTIONS


def exported():
    out = subprocess.run(["nm", "-D", "--defined-only", DRIVER], check=True, capture_output=True, text=True).stdout
    return {line.split()[-1] for line in out.splitlines() if line.split()[-1].startswith("SQL")}


def api_ids():
    """SQL_API_SQLNAME -> id, from unixODBC's headers."""
    ids = {}
    for header in HEADERS:
        for name, value in re.findall(r"#define\s+SQL_API_(SQL\w+)\s+(\d+)", open(header).read()):
            ids[name] = int(value)
    return ids


class ExportsTest(unittest.TestCase):
    def test_version_script_and_readme_list_the_exports(self):
        names = exported()
        script = set(re.findall(r"\b(SQL\w+)\s*;", open(MAP).read()))
        self.assertEqual(script, names)
        text = open(README).read()
        listed = text[text.index("<!-- exported-functions -->"):text.index("<!-- /exported-functions -->")]
        self.assertEqual(set(re.findall(r"`(SQL\w+)`", listed)), names)

    def test_get_functions_reports_exactly_the_exports(self):
        driver = ctypes.CDLL(DRIVER)
        env, dbc = ctypes.c_void_p(), ctypes.c_void_p()
        self.assertEqual(driver.SQLAllocHandle(SQL_HANDLE_ENV, None, ctypes.byref(env)), 0)
        driver.SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, ctypes.c_void_p(SQL_OV_ODBC3), 0)
        self.assertEqual(driver.SQLAllocHandle(SQL_HANDLE_DBC, env, ctypes.byref(dbc)), 0)
        bitmap = (ctypes.c_ushort * SIZE)()
        self.assertEqual(driver.SQLGetFunctions(dbc, SQL_API_ODBC3_ALL_FUNCTIONS, bitmap), 0)
        names = {n.upper() for n in exported()}
        by_id = {}
        for name, api in api_ids().items():
            if api not in PSEUDO_IDS:
                by_id.setdefault(api, set()).add(name)
        for api, aliases in sorted(by_id.items()):
            claimed = bool(bitmap[api >> 4] & (1 << (api & 15)))
            with self.subTest(function="/".join(sorted(aliases))):
                self.assertEqual(claimed, bool(aliases & names))
            one = ctypes.c_ushort(7)
            driver.SQLGetFunctions(dbc, api, ctypes.byref(one))
            self.assertEqual(bool(one.value), claimed, aliases)
        driver.SQLFreeHandle(SQL_HANDLE_DBC, dbc)
        driver.SQLFreeHandle(SQL_HANDLE_ENV, env)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
