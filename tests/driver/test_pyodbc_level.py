# SPDX-License-Identifier: MIT
"""pyodbc against the driver for what a client finds beyond plain queries:
the catalogue (keys in both directions, indexes, row identifiers,
procedures and their columns, privileges, type information) and text
outside ASCII through the Unicode entry points pyodbc uses.

Run under with_datasource.sh, which sets KVFB_DSN.
"""
import datetime
import decimal
import os
import unittest

import pyodbc

DSN = os.environ["KVFB_DSN"]

# ODBC's codes that pyodbc does not name.
SQL_CASCADE, SQL_RESTRICT, SQL_SET_NULL = 0, 1, 2
SQL_TABLE_STAT, SQL_INDEX_OTHER = 0, 3
SQL_PT_PROCEDURE = 1

SCHEMA = [
    "CREATE TABLE DEPT (ID INTEGER NOT NULL PRIMARY KEY, CODE VARCHAR(10) NOT NULL UNIQUE, NAME VARCHAR(40))",
    "CREATE TABLE EMP (ID INTEGER NOT NULL, SUB INTEGER NOT NULL, DEPT_ID INTEGER, DCODE VARCHAR(10), "
    "NAME VARCHAR(40), CONSTRAINT EMP_PK PRIMARY KEY (ID, SUB), "
    "CONSTRAINT EMP_DEPT FOREIGN KEY (DEPT_ID) REFERENCES DEPT (ID) ON DELETE CASCADE, "
    "CONSTRAINT EMP_DCODE FOREIGN KEY (DCODE) REFERENCES DEPT (CODE) ON UPDATE SET NULL)",
    "CREATE TABLE TASK (EMP_ID INTEGER NOT NULL, EMP_SUB INTEGER NOT NULL, T VARCHAR(20), "
    "CONSTRAINT TASK_EMP FOREIGN KEY (EMP_ID, EMP_SUB) REFERENCES EMP (ID, SUB))",
    "CREATE TABLE NOKEY (A INTEGER, B VARCHAR(5))",
    "CREATE TABLE \"Mixed_Case\" (\"Id\" INTEGER NOT NULL PRIMARY KEY)",
    "CREATE TABLE MIXEDXCASE (ID INTEGER NOT NULL PRIMARY KEY)",
    "CREATE INDEX EMP_NAME ON EMP (NAME)",
    "CREATE DESCENDING INDEX EMP_NAME_SUB ON EMP (NAME, SUB)",
    "CREATE INDEX EMP_UPPER ON EMP COMPUTED BY (UPPER(NAME))",
    "CREATE PROCEDURE ADDER (A INTEGER, B NUMERIC(9,2) = 5) RETURNS (S NUMERIC(18,2)) AS BEGIN S = A + B; END",
    "CREATE PROCEDURE COUNTER (N INTEGER) RETURNS (I INTEGER, T VARCHAR(10)) AS "
    "BEGIN I = 0; WHILE (I < N) DO BEGIN T = 'x'; SUSPEND; I = I + 1; END END",
]


def connect(**kwargs):
    return pyodbc.connect("DSN=%s" % DSN, **kwargs)


class CatalogueTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with connect(autocommit=True) as cnxn:
            cur = cnxn.cursor()
            for sql in SCHEMA:
                cur.execute(sql)
            cur.executemany("INSERT INTO DEPT VALUES (?, ?, ?)", [(1, "A", "one"), (2, "B", "two"), (3, "C", "three")])

    def test_primary_keys_in_key_order(self):
        with connect() as cnxn:
            rows = cnxn.cursor().primaryKeys("EMP").fetchall()
        self.assertEqual([(r.table_name, r.column_name, r.key_seq, r.pk_name) for r in rows],
                         [("EMP", "ID", 1, "EMP_PK"), ("EMP", "SUB", 2, "EMP_PK")])
        with connect() as cnxn:
            self.assertEqual(cnxn.cursor().primaryKeys("NOKEY").fetchall(), [])
            # An ordinary argument is the name as written: no pattern, no folding.
            self.assertEqual(cnxn.cursor().primaryKeys("EM%").fetchall(), [])
            self.assertEqual(cnxn.cursor().primaryKeys("emp").fetchall(), [])
            self.assertEqual([r.column_name for r in cnxn.cursor().primaryKeys("Mixed_Case")], ["Id"])

    def test_foreign_keys_in_both_directions_with_rules(self):
        with connect() as cnxn:
            cur = cnxn.cursor()
            referring = [(r.fktable_name, r.fk_name, r.fkcolumn_name, r.pkcolumn_name, r.key_seq, r.update_rule,
                          r.delete_rule, r.deferrability) for r in cur.foreignKeys(table="DEPT")]
            self.assertEqual(referring, [
                ("EMP", "EMP_DCODE", "DCODE", "CODE", 1, SQL_SET_NULL, SQL_RESTRICT, 7),
                ("EMP", "EMP_DEPT", "DEPT_ID", "ID", 1, SQL_RESTRICT, SQL_CASCADE, 7),
            ])
            referred = [(r.pktable_name, r.pkcolumn_name, r.fkcolumn_name, r.key_seq)
                        for r in cur.foreignKeys(foreignTable="TASK")]
            self.assertEqual(referred, [("EMP", "ID", "EMP_ID", 1), ("EMP", "SUB", "EMP_SUB", 2)])
            both = cur.foreignKeys(table="EMP", foreignTable="TASK").fetchall()
            self.assertEqual(len(both), 2)
            self.assertEqual(cur.foreignKeys(table="DEPT", foreignTable="TASK").fetchall(), [])

    def test_statistics_unique_and_all_with_expression_indexes(self):
        with connect() as cnxn:
            cur = cnxn.cursor()
            rows = [(r.non_unique, r.index_name, r.type, r.ordinal_position, r.column_name, r.asc_or_desc)
                    for r in cur.statistics("EMP")]
            self.assertEqual(rows[0], (None, None, SQL_TABLE_STAT, None, None, None))
            indexes = rows[1:]
            # ODBC's order: NON_UNIQUE, TYPE, INDEX_NAME, ORDINAL_POSITION.
            self.assertEqual(indexes, sorted(indexes, key=lambda r: (r[0], r[2], r[1], r[3])))
            self.assertIn((0, "EMP_PK", 3, 1, "ID", "A"), indexes)
            self.assertIn((0, "EMP_PK", 3, 2, "SUB", "A"), indexes)
            self.assertIn((1, "EMP_NAME_SUB", 3, 2, "SUB", "D"), indexes)
            self.assertIn((1, "EMP_UPPER", 3, 1, "(UPPER(NAME))", "A"), indexes)
            unique = {r.index_name for r in cur.statistics("EMP", unique=True) if r.index_name}
            self.assertEqual(unique, {"EMP_PK"})
            # The row count when asked to be accurate; none when quick.
            self.assertEqual(cur.statistics("DEPT", quick=False).fetchone().cardinality, 3)
            self.assertIsNone(cur.statistics("DEPT").fetchone().cardinality)
            self.assertEqual(cur.statistics("NO_SUCH_TABLE", quick=False).fetchall(), [])

    def test_index_cardinality_from_the_statistics(self):
        with connect(autocommit=True) as cnxn:
            cur = cnxn.cursor()
            cur.execute("CREATE TABLE STATS (K INTEGER)")
            cur.executemany("INSERT INTO STATS VALUES (?)", [(n % 4,) for n in range(20)])
            cur.execute("CREATE INDEX STATS_K ON STATS (K)")
            rows = {r.index_name: r.cardinality for r in cur.statistics("STATS", quick=False)}
            self.assertEqual(rows, {None: 20, "STATS_K": 4})

    def test_row_identifiers(self):
        with connect() as cnxn:
            cur = cnxn.cursor()
            key = [(r.scope, r.column_name, r.data_type, r.pseudo_column) for r in cur.rowIdColumns("EMP")]
            self.assertEqual(key, [(2, "ID", pyodbc.SQL_INTEGER, 1), (2, "SUB", pyodbc.SQL_INTEGER, 1)])
            db_key = cur.rowIdColumns("NOKEY").fetchall()
            self.assertEqual([(r.scope, r.column_name, r.data_type, r.column_size, r.pseudo_column) for r in db_key],
                             [(1, "RDB$DB_KEY", pyodbc.SQL_BINARY, 8, 2)])
            self.assertEqual(cur.rowVerColumns("EMP").fetchall(), [])
            # The identifier really finds the row.
            cur.execute("INSERT INTO NOKEY VALUES (7, 'x')")
            key_value = cur.execute("SELECT RDB$DB_KEY FROM NOKEY WHERE A = 7").fetchval()
            self.assertEqual(cur.execute("SELECT B FROM NOKEY WHERE RDB$DB_KEY = ?", key_value).fetchval(), "x")
            cnxn.rollback()

    def test_procedures_and_their_columns(self):
        with connect() as cnxn:
            cur = cnxn.cursor()
            procedures = {r.procedure_name: r for r in cur.procedures()}
            self.assertEqual(set(procedures), {"ADDER", "COUNTER"})
            self.assertEqual(procedures["ADDER"].procedure_type, SQL_PT_PROCEDURE)
            self.assertEqual([r.procedure_name for r in cur.procedures("COUN%")], ["COUNTER"])
            columns = [(r.procedure_name, r.column_name, r.column_type, r.data_type, r.ordinal_position)
                       for r in cur.procedureColumns()]
            self.assertEqual(columns, [
                ("ADDER", "A", pyodbc.SQL_PARAM_INPUT, pyodbc.SQL_INTEGER, 1),
                ("ADDER", "B", pyodbc.SQL_PARAM_INPUT, pyodbc.SQL_NUMERIC, 2),
                ("ADDER", "S", pyodbc.SQL_PARAM_OUTPUT, pyodbc.SQL_NUMERIC, 3),
                ("COUNTER", "N", pyodbc.SQL_PARAM_INPUT, pyodbc.SQL_INTEGER, 1),
                ("COUNTER", "I", pyodbc.SQL_RESULT_COL, pyodbc.SQL_INTEGER, 1),
                ("COUNTER", "T", pyodbc.SQL_RESULT_COL, pyodbc.SQL_VARCHAR, 2),
            ])
            b = [r for r in cur.procedureColumns("ADDER") if r.column_name == "B"][0]
            self.assertEqual((b.column_size, b.decimal_digits, b.column_def), (9, 2, "5"))

    def test_type_info(self):
        with connect() as cnxn:
            cur = cnxn.cursor()
            rows = cur.getTypeInfo().fetchall()
            types = [r.data_type for r in rows]
            self.assertEqual(types, sorted(types))
            self.assertIn(pyodbc.SQL_VARCHAR, types)
            self.assertEqual([r.type_name for r in cur.getTypeInfo(pyodbc.SQL_INTEGER)], ["INTEGER"])



class ArraysTest(unittest.TestCase):
    """fast_executemany: pyodbc's parameter arrays (SQL_ATTR_PARAMSET_SIZE, row-wise binding)."""

    COLUMNS = ("ID INTEGER NOT NULL PRIMARY KEY, C_SMALLINT SMALLINT, C_BIGINT BIGINT, C_NUMERIC NUMERIC(18,4), "
               "C_DECIMAL DECIMAL(9,2), C_DOUBLE DOUBLE PRECISION, C_FLOAT FLOAT, C_DATE DATE, C_TIME TIME, "
               "C_TIMESTAMP TIMESTAMP, C_CHAR CHAR(5), C_VARCHAR VARCHAR(40), C_BOOLEAN BOOLEAN")

    @staticmethod
    def row(i):
        if i % 97 == 0:
            return (i,) + (None,) * 12
        return (i, i % 32768 - 16384, (i - 5000) * 1000000007, decimal.Decimal(i * 7919 - 3000000).scaleb(-4),
                decimal.Decimal(i - 5000).scaleb(-2), i / 3.0, float(i % 1000) / 4, datetime.date(2000, 1, 1) +
                datetime.timedelta(days=i), datetime.time(i % 24, i % 60, i % 60),
                datetime.datetime(2024, 2, 29, 12) + datetime.timedelta(seconds=i * 37, microseconds=(i % 10) * 100),
                "c%04d" % (i % 10000), "väärtus %d ✓ 中文 \U0001F600" % i, i % 2 == 0)

    def test_ten_thousand_rows_of_every_type(self):
        rows = [self.row(i) for i in range(10000)]
        with connect() as cnxn:
            cur = cnxn.cursor()
            cur.execute("CREATE TABLE FASTROWS (%s)" % self.COLUMNS)
            cnxn.commit()
            cur.fast_executemany = True
            cur.executemany("INSERT INTO FASTROWS VALUES (%s)" % ", ".join("?" * 13), rows)
            cnxn.commit()
            got = [tuple(r) for r in cur.execute("SELECT * FROM FASTROWS ORDER BY ID").fetchall()]
        self.assertEqual(len(got), len(rows))
        for g, r in zip(got, rows):
            self.assertEqual(g, r)

    def test_a_failing_row_is_reported_and_autocommit_keeps_the_others(self):
        with connect(autocommit=True) as cnxn:
            cur = cnxn.cursor()
            cur.execute("CREATE TABLE FASTKEYS (ID INTEGER NOT NULL PRIMARY KEY)")
            cur.fast_executemany = True
            # Some rows failing is SQL_SUCCESS_WITH_INFO with the row statuses
            # (which pyodbc does not read; the C tests do).
            cur.executemany("INSERT INTO FASTKEYS VALUES (?)", [(1,), (2,), (1,), (3,)])
            self.assertEqual([r[0] for r in cur.execute("SELECT ID FROM FASTKEYS ORDER BY ID")], [1, 2, 3])
            # Every row failing is an error.
            with self.assertRaises(pyodbc.IntegrityError):
                cur.executemany("INSERT INTO FASTKEYS VALUES (?)", [(1,), (2,)])


    def test_blobs_of_kilobytes_to_megabytes(self):
        # A blob parameter has no size to size a buffer by: pyodbc then
        # sends each value at execution, row by row, in pieces.
        text = "blob ✓ 中文 \U0001F600 "
        rows = [(1, text * 100, bytes(range(256)) * 8, "a"),
                (2, None, None, None),
                (3, text * 150000, bytes(range(256)) * 12000, "c"),
                (4, "", b"", ""),
                (5, "x" * 70000, b"\x00" * 70000, "e")]
        with connect() as cnxn:
            cur = cnxn.cursor()
            cur.execute("CREATE TABLE FASTBLOBS (ID INTEGER NOT NULL PRIMARY KEY, T BLOB SUB_TYPE TEXT, "
                        "B BLOB SUB_TYPE BINARY, V VARCHAR(10))")
            cnxn.commit()
            cur.fast_executemany = True
            cur.executemany("INSERT INTO FASTBLOBS VALUES (?, ?, ?, ?)", rows)
            cnxn.commit()
            got = [tuple(r) for r in cur.execute("SELECT ID, T, B, V FROM FASTBLOBS ORDER BY ID")]
        self.assertEqual(len(got), len(rows))
        for g, r in zip(got, rows):
            self.assertEqual(g, r, "row %d" % r[0])


if __name__ == "__main__":
    unittest.main(verbosity=2)
