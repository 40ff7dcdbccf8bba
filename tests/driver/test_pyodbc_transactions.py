# SPDX-License-Identifier: MIT
"""pyodbc against the driver: transactions that keep what the application was
told (a second connection checks), attributes that take effect, cursors after
the end of their result or their transaction.

Run under with_datasource.sh, which sets KVFB_DSN.
"""
import os
import unittest

import pyodbc

DSN = os.environ["KVFB_DSN"]
SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_WRITE, SQL_MODE_READ_ONLY = 101, 0, 1  # <sqlext.h>
ISOLATION = "SELECT RDB$GET_CONTEXT('SYSTEM', 'ISOLATION_LEVEL') FROM RDB$DATABASE"


def connect(extra="", **kwargs):
    return pyodbc.connect("DSN=%s;%s" % (DSN, extra), **kwargs)


def recreate(cur, name, columns):
    try:
        cur.execute("DROP TABLE " + name)
    except pyodbc.Error:
        pass
    cur.execute("CREATE TABLE %s (%s)" % (name, columns))


class TransactionTest(unittest.TestCase):
    def test_nothing_reported_failed_is_committed_later(self):
        with connect(autocommit=True) as a, connect(autocommit=True) as b:
            cur = a.cursor()
            recreate(cur, "PYPIU", "ID INTEGER")
            recreate(cur, "PYOTHER", "ID INTEGER")
            cur.execute("INSERT INTO PYPIU VALUES (1)")
            select = a.cursor()
            select.execute("SELECT ID FROM PYPIU")
            self.assertEqual(select.fetchone()[0], 1)
            with self.assertRaises(pyodbc.Error):
                cur.execute("DROP TABLE PYPIU")
            cur.execute("INSERT INTO PYOTHER VALUES (42)")
            select.close()
            cur.execute("INSERT INTO PYOTHER VALUES (43)")
            seen = b.cursor()
            self.assertEqual([r[0] for r in seen.execute("SELECT ID FROM PYOTHER ORDER BY ID")], [42, 43])
            self.assertEqual(seen.execute("SELECT COUNT(*) FROM PYPIU").fetchval(), 1)

    def test_isolation_and_read_only_take_effect_at_the_next_statement(self):
        with connect(autocommit=True) as cnxn:
            cur = cnxn.cursor()
            recreate(cur, "PYACCESS", "ID INTEGER")
            self.assertEqual(cur.execute(ISOLATION).fetchval(), "READ COMMITTED")
            cnxn.set_attr(pyodbc.SQL_ATTR_TXN_ISOLATION, pyodbc.SQL_TXN_SERIALIZABLE)
            self.assertEqual(cur.execute(ISOLATION).fetchval(), "CONSISTENCY")
            cnxn.set_attr(SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_ONLY)
            with self.assertRaises(pyodbc.Error):
                cur.execute("INSERT INTO PYACCESS VALUES (1)")
            cnxn.set_attr(SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_WRITE)
            cur.execute("INSERT INTO PYACCESS VALUES (2)")
            self.assertEqual([r[0] for r in cur.execute("SELECT ID FROM PYACCESS")], [2])

    def test_a_snapshot_connection_sees_later_commits_in_autocommit_mode(self):
        with connect(autocommit=True) as writer, connect("TXNMODE=2", autocommit=True) as reader:
            w = writer.cursor()
            recreate(w, "PYSNAP", "ID INTEGER")
            r = reader.cursor()
            self.assertEqual(r.execute(ISOLATION).fetchval(), "SNAPSHOT")
            self.assertEqual(r.execute("SELECT COUNT(*) FROM PYSNAP").fetchval(), 0)
            w.execute("INSERT INTO PYSNAP VALUES (1)")
            self.assertEqual(r.execute("SELECT COUNT(*) FROM PYSNAP").fetchval(), 1)

    def test_fetching_after_the_end_gives_nothing_every_time(self):
        with connect() as cnxn:
            cur = cnxn.cursor()
            cur.execute("SELECT 1 FROM RDB$DATABASE")
            self.assertEqual([tuple(r) for r in cur.fetchall()], [(1,)])
            self.assertEqual(cur.fetchall(), [])
            self.assertEqual(cur.fetchall(), [])
            self.assertIsNone(cur.fetchone())

    def test_a_cursor_ends_cleanly_with_its_transaction(self):
        with connect() as cnxn:
            cur = cnxn.cursor()
            cur.execute("SELECT 1 FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE")
            self.assertEqual(cur.fetchone()[0], 1)
            cnxn.commit()
            # The cursor closed with the transaction; the cursor object runs the next query.
            self.assertEqual(cur.execute("SELECT 3 FROM RDB$DATABASE").fetchval(), 3)
            cur.execute("SELECT 4 FROM RDB$DATABASE")
            cnxn.rollback()
            self.assertEqual(cur.execute("SELECT 5 FROM RDB$DATABASE").fetchval(), 5)
            cur.execute("SELECT 6 FROM RDB$DATABASE")
            cnxn.autocommit = True
            self.assertEqual(cur.execute("SELECT 7 FROM RDB$DATABASE").fetchval(), 7)


class ErrorTest(unittest.TestCase):
    def test_firebird_errors_carry_their_odbc_states(self):
        with connect(autocommit=True) as cnxn:
            cur = cnxn.cursor()
            recreate(cur, "PYSTATES", "ID INTEGER NOT NULL PRIMARY KEY, C INTEGER CHECK (C > 0), B BIGINT")
            cur.execute("INSERT INTO PYSTATES VALUES (1, 1, 1)")
            cases = [
                ("INSERT INTO PYSTATES VALUES (2, -1, 0)", "23000"),
                ("UPDATE PYSTATES SET C = 1 / 0", "22012"),
                ("UPDATE PYSTATES SET B = 9223372036854775807 + 1", "22003"),
                ("CREATE TABLE PYSTATES (X INTEGER)", "42S01"),
                ("DROP TABLE PYSTATES_NOSUCH", "42S02"),
            ]
            for sql, state in cases:
                with self.subTest(sql=sql), self.assertRaises(pyodbc.Error) as caught:
                    cur.execute(sql)
                self.assertEqual(caught.exception.args[0], state, caught.exception.args[1])
            cnxn.set_attr(SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_ONLY)
            with self.assertRaises(pyodbc.Error) as caught:
                cur.execute("INSERT INTO PYSTATES VALUES (3, 3, 3)")
            self.assertEqual(caught.exception.args[0], "25006")

    def test_a_long_error_chain_keeps_its_whole_text(self):
        with connect(autocommit=True) as cnxn:
            cur = cnxn.cursor()
            recreate(cur, "PYCHAIN", "C INTEGER")
            with self.assertRaises(pyodbc.Error) as caught:
                cur.execute("CREATE PROCEDURE PYCHAINP RETURNS (X INTEGER) AS BEGIN "
                            "SELECT PYCHAIN.NOSUCH FROM PYCHAIN INTO :X; SUSPEND; END")
            message = caught.exception.args[1]
            self.assertIn("Column unknown; PYCHAIN.NOSUCH; At line 1, column", message)
            self.assertNotIn("Missing arg", message)


class SettingsTest(unittest.TestCase):
    """Each data-source setting, given in the connection string, seen from Python."""

    @classmethod
    def setUpClass(cls):
        with connect(autocommit=True) as cnxn:
            cur = cnxn.cursor()
            for name in ("PROCEDURE PYROWS", "TABLE PYSET"):
                try:
                    cur.execute("DROP " + name)
                except pyodbc.Error:
                    pass
            cur.execute("CREATE TABLE PYSET (ID INTEGER)")
            cur.execute("CREATE PROCEDURE PYROWS RETURNS (N INTEGER) AS BEGIN N = 1; SUSPEND; N = 2; SUSPEND; END")

    def value(self, extra, sql):
        with connect(extra, autocommit=True) as cnxn:
            return cnxn.cursor().execute(sql).fetchval()

    def test_connection_settings(self):
        cases = [
            ("DIALECT=1", "SELECT 1 / 2 FROM RDB$DATABASE", 0.5),
            ("DIALECT=3", "SELECT 1 / 2 FROM RDB$DATABASE", 0),
            ("TXNMODE=2", ISOLATION, "SNAPSHOT"),
            ("TXNMODE=3", ISOLATION, "CONSISTENCY"),
            ("UID=WALTER", "SELECT CURRENT_USER FROM RDB$DATABASE", "SYSDBA"),
            ("UID=WALTER;UIDOVERRIDE=Yes", "SELECT CURRENT_USER FROM RDB$DATABASE", "WALTER"),
        ]
        for extra, sql, expected in cases:
            with self.subTest(extra=extra):
                self.assertEqual(self.value(extra, sql), expected)

    def test_readonly_stored_as_yes_refuses_writes(self):
        with connect("READONLY=Yes", autocommit=True) as cnxn:
            with self.assertRaises(pyodbc.Error) as caught:
                cnxn.cursor().execute("INSERT INTO PYSET VALUES (1)")
            self.assertEqual(caught.exception.args[0], "25006")

    def test_execproc_runs_a_call_as_a_select(self):
        for extra, rows in (("", [1]), ("EXECPROC=1", [1, 2])):
            with self.subTest(extra=extra), connect(extra, autocommit=True) as cnxn:
                self.assertEqual([r[0] for r in cnxn.cursor().execute("{call PYROWS}")], rows)

    def test_catalogue_settings(self):
        with connect("OLDMETADATA=1;WITHSCHEMA=1", autocommit=True) as cnxn:
            cur = cnxn.cursor()
            cur.tables(table="PYSET")
            self.assertEqual([d[0].upper() for d in cur.description][:2], ["TABLE_QUALIFIER", "TABLE_OWNER"])
            self.assertEqual([r[1] for r in cur.fetchall()], ["SYSDBA"])
        with connect(autocommit=True) as cnxn:
            cur = cnxn.cursor()
            cur.tables(table="PYSET")
            self.assertEqual([d[0].upper() for d in cur.description][:2], ["TABLE_CAT", "TABLE_SCHEM"])
            self.assertEqual([r[1] for r in cur.fetchall()], [None])


if __name__ == "__main__":
    unittest.main(verbosity=2)
