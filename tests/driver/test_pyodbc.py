# SPDX-License-Identifier: MIT
"""Python's pyodbc against the driver, through unixODBC, on an embedded
Firebird database: connections by data source and without one, parameters
of every type read back equal, 10 MiB text and binary blobs, the catalogue
calls, errors, a query time-out and transactions.

Run under with_datasource.sh, which sets KVFB_DSN, KVFB_DRIVER and
KVFB_DATABASE.
"""
import datetime
import decimal
import math
import os
import unittest

import pyodbc

DSN = os.environ["KVFB_DSN"]
DRIVER = os.environ["KVFB_DRIVER"]
DATABASE = os.environ["KVFB_DATABASE"]
PASSWORD = os.environ.get("KVFB_PASSWORD", "masterkey")

TABLE = """CREATE TABLE PYTYPES (ID INTEGER NOT NULL PRIMARY KEY, C_SMALLINT SMALLINT, C_INTEGER INTEGER,
    C_BIGINT BIGINT, C_NUMERIC NUMERIC(18,4), C_DECIMAL DECIMAL(9,2), C_DOUBLE DOUBLE PRECISION, C_FLOAT FLOAT,
    C_DATE DATE, C_TIME TIME, C_TIMESTAMP TIMESTAMP, C_CHAR CHAR(5), C_VARCHAR VARCHAR(40),
    C_TEXT BLOB SUB_TYPE TEXT, C_BINARY BLOB SUB_TYPE BINARY, C_BOOLEAN BOOLEAN)"""

ROWS = [
    (1, -32768, 2147483647, -9223372036854775808, decimal.Decimal("12345678901234.5678"),
     decimal.Decimal("-1234567.89"), 3.141592653589793, 1.5, datetime.date(2024, 2, 29),
     datetime.time(23, 59, 59), datetime.datetime(1999, 12, 31, 23, 59, 59, 123400), "ab   ",
     "Grüße, Welt ✓", "a text blob", b"\xde\xad\xbe\xef", True),
    (2, 32767, -2147483648, 9223372036854775807, decimal.Decimal("-0.0001"), decimal.Decimal("0.10"),
     -2.5e-300, -0.25, datetime.date(1, 1, 1), datetime.time(0, 0, 0), datetime.datetime(9999, 12, 31, 23, 59, 59),
     "abcde", "", "", b"", False),
    (3,) + (None,) * 15,
]


def connect(**kwargs):
    return pyodbc.connect("DSN=%s" % DSN, **kwargs)


class PyodbcTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with connect(autocommit=True) as cnxn:
            cur = cnxn.cursor()
            for name in ("VIEW PYVIEW", "TABLE PYTYPES", "TABLE BLOBS", "TABLE ACCOUNTS"):
                try:
                    cur.execute("DROP " + name)
                except pyodbc.Error:
                    pass
            cur.execute(TABLE)
            cur.execute("CREATE VIEW PYVIEW AS SELECT ID, C_VARCHAR FROM PYTYPES")
            cur.execute("CREATE TABLE BLOBS (ID INTEGER, T BLOB SUB_TYPE TEXT, B BLOB SUB_TYPE BINARY)")
            cur.execute("CREATE TABLE ACCOUNTS (ID INTEGER NOT NULL PRIMARY KEY, BALANCE NUMERIC(18,2))")

    def test_connect_by_dsn_and_without_one(self):
        for text in ("DSN=%s" % DSN,
                     "DRIVER={%s};DATABASE=%s;UID=SYSDBA;PWD=%s" % (DRIVER, DATABASE, PASSWORD)):
            with self.subTest(text=text), pyodbc.connect(text) as cnxn:
                self.assertEqual(cnxn.cursor().execute("SELECT 6 * 7 FROM RDB$DATABASE").fetchval(), 42)
                self.assertEqual(cnxn.getinfo(pyodbc.SQL_DBMS_NAME), "Firebird")

    def test_a_missing_database_is_a_connection_failure(self):
        with self.assertRaises(pyodbc.Error) as caught:
            pyodbc.connect("DRIVER={%s};DATABASE=%s.missing;UID=SYSDBA;PWD=%s" % (DRIVER, DATABASE, PASSWORD))
        self.assertEqual(caught.exception.args[0], "08001")

    def test_parameters_of_every_type_read_back_equal(self):
        with connect() as cnxn:
            cur = cnxn.cursor()
            cur.execute("DELETE FROM PYTYPES")
            cur.executemany("INSERT INTO PYTYPES VALUES (%s)" % ", ".join("?" * 16), ROWS)
            cnxn.commit()
            got = [tuple(r) for r in cur.execute("SELECT * FROM PYTYPES ORDER BY ID").fetchall()]
        self.assertEqual(got, ROWS)
        self.assertIsInstance(got[0][4], decimal.Decimal)
        self.assertIsInstance(got[0][10], datetime.datetime)

    def test_column_descriptions(self):
        with connect() as cnxn:
            cur = cnxn.cursor().execute("SELECT C_NUMERIC, C_VARCHAR, C_DATE, C_TIMESTAMP FROM PYTYPES")
            names = [d[0] for d in cur.description]
            types = [d[1] for d in cur.description]
            self.assertEqual(names, ["C_NUMERIC", "C_VARCHAR", "C_DATE", "C_TIMESTAMP"])
            self.assertEqual(types, [decimal.Decimal, str, datetime.date, datetime.datetime])
            self.assertEqual(cur.description[0][4:6], (18, 4))

    def test_numeric_without_scale_is_a_decimal_and_sizes_agree(self):
        # NUMERIC(18,0) is stored as a BIGINT but is described as NUMERIC.
        with connect() as cnxn:
            cur = cnxn.cursor()
            value = cur.execute("SELECT CAST(123456789012345678 AS NUMERIC(18,0)) FROM RDB$DATABASE").fetchval()
            self.assertEqual(value, decimal.Decimal("123456789012345678"))
            self.assertIsInstance(value, decimal.Decimal)
            # TIME's size is the same in the description and in the type catalogue.
            cur.execute("SELECT C_TIME FROM PYTYPES")
            described = cur.description[0][3]
            cur.fetchall()
            info = cur.getTypeInfo(pyodbc.SQL_TYPE_TIME).fetchone()
            self.assertEqual(info.column_size, described)
            self.assertEqual(info.literal_prefix, "'")
            # The largest VARCHAR advertised can be created in this UTF8 database.
            largest = cur.getTypeInfo(pyodbc.SQL_VARCHAR).fetchone().column_size
            self.assertEqual(largest, 8191)

    def test_ten_mebibyte_blobs_round_trip(self):
        text = ("0123456789abcdéf" * (10 * 1024 * 1024 // 17 + 1))[: 10 * 1024 * 1024]
        data = bytes(range(256)) * (10 * 1024 * 1024 // 256)
        with connect() as cnxn:
            cur = cnxn.cursor()
            cur.execute("INSERT INTO BLOBS VALUES (?, ?, ?)", 1, text, data)
            cnxn.commit()
            t, b = cur.execute("SELECT T, B FROM BLOBS WHERE ID = 1").fetchone()
        self.assertEqual(len(t), len(text))
        self.assertTrue(t == text)
        self.assertTrue(b == data)

    def test_catalogue(self):
        with connect() as cnxn:
            cur = cnxn.cursor()
            tables = {r.table_name: r.table_type for r in cur.tables()}
            self.assertEqual(tables.get("PYTYPES"), "TABLE")
            self.assertEqual(tables.get("RDB$RELATIONS"), "SYSTEM TABLE")
            self.assertEqual([r.table_name for r in cur.tables(table="PYTYP%", tableType="TABLE")], ["PYTYPES"])
            self.assertEqual([r.table_name for r in cur.tables(tableType="VIEW")], ["PYVIEW"])
            self.assertEqual([c.column_name for c in cur.columns(table="PYVIEW")], ["ID", "C_VARCHAR"])
            columns = cur.columns(table="PYTYPES").fetchall()
            self.assertEqual([c.column_name for c in columns][:3], ["ID", "C_SMALLINT", "C_INTEGER"])
            by_name = {c.column_name: c for c in columns}
            self.assertEqual(by_name["C_NUMERIC"].data_type, pyodbc.SQL_NUMERIC)
            self.assertEqual((by_name["C_NUMERIC"].column_size, by_name["C_NUMERIC"].decimal_digits), (18, 4))
            self.assertEqual(by_name["C_VARCHAR"].column_size, 40)
            self.assertEqual(by_name["C_TEXT"].data_type, pyodbc.SQL_LONGVARCHAR)
            self.assertEqual(by_name["ID"].nullable, 0)
            self.assertEqual(by_name["C_DATE"].data_type, pyodbc.SQL_TYPE_DATE)

    def test_errors_carry_sqlstate_and_message(self):
        cases = [
            ("SELECT * FROM NO_SUCH_TABLE", "42S02", "Table unknown"),
            ("SELEC 1 FROM RDB$DATABASE", "42000", "Token unknown"),
            ("INSERT INTO ACCOUNTS VALUES (NULL, 1)", "23000", "ID"),
        ]
        with connect() as cnxn:
            cur = cnxn.cursor()
            for sql, state, words in cases:
                with self.subTest(sql=sql), self.assertRaises(pyodbc.Error) as caught:
                    cur.execute(sql)
                self.assertEqual(caught.exception.args[0], state)
                self.assertIn("[Kestrova ODBC Firebird]", caught.exception.args[1])
                self.assertIn(words, caught.exception.args[1])

    def test_a_query_timeout_fires(self):
        with connect() as cnxn:
            cnxn.timeout = 1  # SQL_ATTR_QUERY_TIMEOUT of each statement
            cur = cnxn.cursor()
            big = "SELECT COUNT(*) FROM RDB$FIELDS A, RDB$FIELDS B, RDB$FIELDS C, RDB$FIELDS D"
            with self.assertRaises(pyodbc.Error) as caught:
                cur.execute(big).fetchall()
            self.assertEqual(caught.exception.args[0], "HYT00")
            # The connection stays usable.
            self.assertEqual(cur.execute("SELECT 1 FROM RDB$DATABASE").fetchval(), 1)

    def test_commit_and_rollback(self):
        with connect() as writer, connect() as reader:
            w = writer.cursor()
            w.execute("DELETE FROM ACCOUNTS")
            writer.commit()
            w.execute("INSERT INTO ACCOUNTS VALUES (1, 10.50)")
            writer.rollback()
            w.execute("INSERT INTO ACCOUNTS VALUES (2, 20.25)")
            writer.commit()
            rows = reader.cursor().execute("SELECT ID, BALANCE FROM ACCOUNTS").fetchall()
            self.assertEqual([tuple(r) for r in rows], [(2, decimal.Decimal("20.25"))])

    def test_returning_is_committed_in_autocommit_mode(self):
        with connect(autocommit=True) as a, connect() as b:
            a.cursor().execute("DELETE FROM ACCOUNTS")
            got = a.cursor().execute("INSERT INTO ACCOUNTS VALUES (9, 9.5) RETURNING ID, BALANCE").fetchone()
            self.assertEqual(tuple(got), (9, decimal.Decimal("9.50")))
            self.assertEqual(b.cursor().execute("SELECT COUNT(*) FROM ACCOUNTS WHERE ID = 9").fetchval(), 1)

    def test_lock_conflict(self):
        with connect() as a, connect() as b:
            a.cursor().execute("DELETE FROM ACCOUNTS")
            a.cursor().execute("INSERT INTO ACCOUNTS VALUES (7, 1)")
            a.commit()
            a.cursor().execute("UPDATE ACCOUNTS SET BALANCE = 2 WHERE ID = 7")
            # b's transaction waits by default; Nowait=1 in the string makes it fail at once.
        with connect() as a, pyodbc.connect("DSN=%s;NOWAIT=1" % DSN) as b:
            a.cursor().execute("UPDATE ACCOUNTS SET BALANCE = 2 WHERE ID = 7")
            with self.assertRaises(pyodbc.Error) as caught:
                b.cursor().execute("UPDATE ACCOUNTS SET BALANCE = 3 WHERE ID = 7")
            self.assertEqual(caught.exception.args[0], "40001")

    def test_connections_in_several_threads(self):
        # pyodbc lets go of the interpreter lock in each ODBC call, so the
        # threads' calls reach the driver at the same time.
        import threading
        results, errors = [], []

        def work(n):
            try:
                with connect() as cnxn:
                    cur = cnxn.cursor()
                    for i in range(30):
                        value = cur.execute("SELECT CAST(? AS INTEGER) * 2, {fn UCASE(CAST(? AS VARCHAR(10)))} FROM RDB$DATABASE",
                                            n * 100 + i, "x%d" % i).fetchone()
                        results.append((tuple(value), (2 * (n * 100 + i), "X%d" % i)))
            except Exception as error:  # reported below, in the main thread
                errors.append(error)

        threads = [threading.Thread(target=work, args=(n,)) for n in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(errors, [])
        self.assertEqual(len(results), 120)
        for got, expected in results:
            self.assertEqual(got, expected)

    def test_escapes(self):
        with connect() as cnxn:
            cur = cnxn.cursor()
            row = cur.execute("SELECT {fn UCASE('abc')}, {d '2024-03-01'}, {fn DAYNAME({d '2024-01-01'})}, "
                              "{fn TIMESTAMPADD(SQL_TSI_DAY, 1, {ts '2024-02-28 10:00:00'})}, "
                              "{fn LCASE(RDB$RELATION_ID)}, {fn CONVERT(RDB$RELATION_ID, SQL_VARCHAR)} "
                              "FROM RDB$DATABASE").fetchone()
            self.assertEqual(row[0], "ABC")
            self.assertEqual(row[1], datetime.date(2024, 3, 1))
            self.assertEqual(row[2], "Monday")
            self.assertEqual(row[3], datetime.datetime(2024, 2, 29, 10, 0, 0))
            relation_id = cur.execute("SELECT RDB$RELATION_ID FROM RDB$DATABASE").fetchval()
            self.assertEqual(row[4:], (str(relation_id), str(relation_id)))

    def test_sql_text_as_the_server_reads_it(self):
        """Each finding of the statement-text review, as a row."""
        with connect(autocommit=True) as cnxn:
            cur = cnxn.cursor()
            for name in ("TABLE T4", "TABLE NAMES"):
                try:
                    cur.execute("DROP " + name)
                except pyodbc.Error:
                    pass
            cur.execute("CREATE TABLE T4 (ID INTEGER)")
            cur.executemany("INSERT INTO T4 VALUES (?)", [(1,), (2,), (3,)])

            def state(sql):
                with self.assertRaises(pyodbc.Error) as caught:
                    cur.execute(sql)
                return caught.exception.args[0]

            # A NUL inside the statement is refused, not a shorter statement run.
            self.assertEqual(state("DELETE FROM T4\0 WHERE ID = 2"), "42000")
            self.assertEqual(cur.execute("SELECT COUNT(*) FROM T4").fetchval(), 3)
            # Nested braces: a 42000, not a crash, and at once.
            self.assertEqual(state("SELECT " + "{" * 300000 + " FROM RDB$DATABASE"), "42000")
            # A 47-byte escape does not build gigabytes.
            self.assertEqual(state("SELECT {fn SPACE(1000000000)} FROM RDB$DATABASE"), "54000")
            # Comments hide braces and apostrophes.
            for sql in ("SELECT 1 FROM RDB$DATABASE /* { */", "SELECT 1 FROM RDB$DATABASE -- }{"):
                self.assertEqual(cur.execute(sql).fetchval(), 1)
            self.assertEqual(cur.execute("SELECT /* it's */ {fn UCASE('x')} FROM RDB$DATABASE").fetchval(), "X")
            # Non-ASCII text never reaches the server cut inside a character.
            row = cur.execute("SELECT {fn UCASE('h\u00e9llo')}, {fn CHAR_LENGTH('h\u00e9llo')}, "
                              "{fn LEFT('h\u00e9llo', 2)} FROM RDB$DATABASE").fetchone()
            self.assertEqual(row[2], "h\u00e9")
            # The same call, one answer, for literal and column arguments.
            literal = cur.execute("SELECT {fn TIMESTAMPDIFF(SQL_TSI_DAY, {ts '2024-01-01 23:00:00'}, "
                                  "{ts '2024-01-02 01:00:00'})} FROM RDB$DATABASE").fetchval()
            column = cur.execute("SELECT {fn TIMESTAMPDIFF(SQL_TSI_DAY, A, B)} FROM (SELECT "
                                 "TIMESTAMP '2024-01-01 23:00:00' AS A, TIMESTAMP '2024-01-02 01:00:00' AS B "
                                 "FROM RDB$DATABASE)").fetchval()
            self.assertEqual((literal, column), (0, 0))
            # EXTRACT(SECOND ...) gives whole seconds, as SECOND does.
            row = cur.execute("SELECT {fn EXTRACT(SECOND FROM TIMESTAMP '2024-01-01 10:11:12.9')}, "
                              "{fn SECOND(TIMESTAMP '2024-01-01 10:11:12.9')}, {fn EXTRACT(SECOND FROM T)} FROM "
                              "(SELECT TIMESTAMP '2024-01-01 10:11:12.9' AS T FROM RDB$DATABASE)").fetchone()
            self.assertEqual(tuple(row), (12, 12, 12))
            # Names fold without the locale; the printer's forms reach the server.
            row = cur.execute("SELECT {fn right('abc', 2)}, {Fn Power(2.5, 2)}, "
                              "{fn TIMESTAMPADD(SQL_TSI_SECOND, 1, {ts '2024-01-01 00:00:00.5'})} "
                              "FROM RDB$DATABASE").fetchone()
            self.assertEqual(row[0], "bc")
            self.assertEqual(row[1], 6.25)
            self.assertEqual(row[2], datetime.datetime(2024, 1, 1, 0, 0, 1, 500000))
            # Doubles arrive as the same double, bit for bit: {fn} results the
            # driver evaluates and the application's own literals.
            row = cur.execute("SELECT {fn ABS(1.5E-300)}, 1.0000000000000002E-1, -4.9406564584124654E-324, "
                              "{fn SQRT(2)}, -{fn ABS(0E0)} FROM RDB$DATABASE").fetchone()
            self.assertEqual([value.hex() for value in row],
                             [(1.5e-300).hex(), (0.10000000000000002).hex(), (-5e-324).hex(), math.sqrt(2).hex(),
                              (-0.0).hex()])
            # Functions Firebird lacks run per row on columns, NULLs included.
            cur.execute("CREATE TABLE NAMES (ID INTEGER, NAME VARCHAR(20))")
            cur.executemany("INSERT INTO NAMES VALUES (?, ?)", [(1, "Robert"), (2, None), (3, "Rupert")])
            rows = cur.execute("SELECT ID, {fn SOUNDEX(NAME)}, {fn DIFFERENCE(NAME, 'Robert')} FROM NAMES "
                               "ORDER BY ID").fetchall()
            self.assertEqual([tuple(r) for r in rows], [(1, "R163", 0), (2, None, None), (3, "R163", 0)])
            self.assertEqual(state("SELECT ID FROM NAMES WHERE {fn SOUNDEX(NAME)} = 'R163'"), "HYC00")


if __name__ == "__main__":
    unittest.main(verbosity=2)
