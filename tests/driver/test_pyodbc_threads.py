# SPDX-License-Identifier: MIT
"""pyodbc with a pool of threads, as a web application or a connection pool
uses the driver: each worker takes a connection of its own (pyodbc lets
other threads run while a call is in the driver), writes rows with
parameters, reads them back with their types, meets an error of its own and
a row locked by another worker's transaction; a slow query on one
connection leaves the others answering.

Run under with_datasource.sh, which sets KVFB_DSN.
"""
import concurrent.futures
import datetime
import decimal
import os
import threading
import time
import unittest

import pyodbc

DSN = os.environ["KVFB_DSN"]
WORKERS = 6
ROWS = 30
SLOW = ("SELECT COUNT(*) FROM (SELECT A.RDB$FIELD_NAME FROM RDB$FIELDS A, RDB$FIELDS B, RDB$FIELDS C, "
        "RDB$FIELDS D ROWS 8000000)")


def connect(**kwargs):
    return pyodbc.connect("DSN=%s" % DSN, **kwargs)


class ThreadPoolTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with connect(autocommit=True) as cnxn:
            cur = cnxn.cursor()
            for name in ("POOLED", "POOL_LOCK"):
                try:
                    cur.execute("DROP TABLE " + name)
                except pyodbc.Error:
                    pass
            cur.execute("CREATE TABLE POOLED (WORKER INTEGER, N INTEGER, NAME VARCHAR(40), AMOUNT NUMERIC(12,2), "
                        "DAY_ON DATE, NOTES BLOB SUB_TYPE TEXT)")
            cur.execute("CREATE TABLE POOL_LOCK (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER)")
            cur.execute("INSERT INTO POOL_LOCK VALUES (1, 0)")

    def test_workers_with_connections_of_their_own(self):
        def work(worker):
            with connect() as cnxn:
                cur = cnxn.cursor()
                for n in range(ROWS):
                    cur.execute("INSERT INTO POOLED VALUES (?, ?, ?, ?, ?, ?)", worker, n,
                                "worker %d row %d" % (worker, n), decimal.Decimal("%d.%02d" % (worker, n)),
                                datetime.date(2000 + worker, 1 + n % 12, 1 + n % 28), "x" * (1000 * n))
                cnxn.commit()
                rows = cur.execute("SELECT N, NAME, AMOUNT, DAY_ON, NOTES FROM POOLED WHERE WORKER = ? ORDER BY N",
                                   worker).fetchall()
                expected = [(n, "worker %d row %d" % (worker, n), decimal.Decimal("%d.%02d" % (worker, n)),
                             datetime.date(2000 + worker, 1 + n % 12, 1 + n % 28), "x" * (1000 * n))
                            for n in range(ROWS)]
                self.assertEqual([tuple(r) for r in rows], expected)
                with self.assertRaises(pyodbc.ProgrammingError) as caught:
                    cur.execute("SELECT * FROM NO_SUCH_TABLE_%d" % worker)
                self.assertEqual(caught.exception.args[0], "42S02")
                return worker

        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            self.assertEqual(sorted(pool.map(work, range(WORKERS))), list(range(WORKERS)))

    def test_a_locked_row_blocks_only_its_waiter(self):
        holder = connect()
        holder.cursor().execute("UPDATE POOL_LOCK SET V = 1 WHERE ID = 1")
        started = threading.Event()

        def wait_for_the_row():
            with connect() as cnxn:
                started.set()
                try:
                    cnxn.cursor().execute("UPDATE POOL_LOCK SET V = 2 WHERE ID = 1")
                    cnxn.commit()
                    return "updated"
                except pyodbc.Error as error:
                    return error.args[0]

        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            waiter = pool.submit(wait_for_the_row)
            started.wait()
            time.sleep(0.3)
            # Another worker's connection answers while the waiter waits.
            other = pool.submit(lambda: connect().cursor().execute("SELECT 5 FROM RDB$DATABASE").fetchval())
            self.assertEqual(other.result(timeout=60), 5)
            holder.commit()
            self.assertIn(waiter.result(timeout=60), ("40001", "updated"))
        holder.close()

    def test_a_slow_query_leaves_other_connections_answering(self):
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            slow = pool.submit(lambda: connect().cursor().execute(SLOW).fetchval())
            time.sleep(0.2)
            quick = pool.submit(lambda: connect().cursor().execute("SELECT 7 FROM RDB$DATABASE").fetchval())
            self.assertEqual(quick.result(timeout=60), 7)
            self.assertFalse(slow.done(), "the slow query ended before the quick one")
            self.assertEqual(slow.result(timeout=120), 8000000)


if __name__ == "__main__":
    unittest.main()
