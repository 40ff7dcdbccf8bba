# SPDX-License-Identifier: MIT
"""unixODBC's connection pooling (Pooling = Yes) with a server that is
killed and restarted while a connection waits in the pool: the next
connection handed out works. unixODBC asks the pooled connection for
SQL_ATTR_CONNECTION_DEAD before handing it out; the driver answers from the
connection's socket, which saw the server hang up, so the pool drops it and
connects anew.

Run under with_datasource.sh with KVFB_SERVER_SCRIPT set; the test starts a
server of its own (which it kills) and turns pooling on in the private
odbcinst.ini before the driver manager reads it.
"""
import configparser
import os
import subprocess
import unittest

SCRIPT = os.environ["KVFB_SERVER_SCRIPT"]
ROOT = os.path.join(os.environ["KVFB_TEST_DIR"], "pool-server")
DRIVER = os.environ["KVFB_DRIVER"]


# What the programs this test starts see: not the sanitizer runtimes that
# with_datasource.sh preloads into python3 in the sanitizer build.
CHILD_ENV = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}


def server(command):
    subprocess.run([SCRIPT, command, ROOT], check=True, env=CHILD_ENV)


def turn_pooling_on():
    path = os.path.join(os.environ["ODBCSYSINI"], "odbcinst.ini")
    ini = configparser.ConfigParser(interpolation=None)
    ini.optionxform = str
    ini.read(path)
    if not ini.has_section("ODBC"):
        ini.add_section("ODBC")
    ini["ODBC"]["Pooling"] = "Yes"
    ini[DRIVER]["CPTimeout"] = "120"
    with open(path, "w") as out:
        ini.write(out)


turn_pooling_on()
import pyodbc  # noqa: E402  (after the ini file: the driver manager reads it once)

pyodbc.pooling = True


class PoolingTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        server("start")
        with open(os.path.join(ROOT, "env")) as lines:
            env = dict(line.strip().split("=", 1) for line in lines)
        database = "%s:%s/pool.fdb" % (env["KVFB_SERVER"], env["KVFB_SERVER_DATA"])
        subprocess.run([os.environ["KVFB_CREATE_DATABASE"], database], check=True,
                       env=dict(CHILD_ENV, ISC_USER="SYSDBA", ISC_PASSWORD=env["KVFB_PASSWORD"],
                                ASAN_OPTIONS="detect_leaks=0"))
        cls.text = "DRIVER={%s};DATABASE=%s;UID=SYSDBA;PWD=%s" % (DRIVER, database, env["KVFB_PASSWORD"])

    @classmethod
    def tearDownClass(cls):
        server("stop")

    def attachment(self):
        cnxn = pyodbc.connect(self.text)
        try:
            return cnxn.cursor().execute("SELECT CURRENT_CONNECTION FROM RDB$DATABASE").fetchval()
        finally:
            cnxn.close()  # back to the pool

    def test_no_dead_connection_is_handed_out_after_a_restart(self):
        first = self.attachment()
        self.assertEqual(self.attachment(), first, "the pool did not hand the connection out again")
        server("kill")
        server("start")
        after = self.attachment()  # a dead pooled connection would fail here with 08S01
        self.assertNotEqual(after, first)
        self.assertEqual(self.attachment(), after, "the new connection went back to the pool")


if __name__ == "__main__":
    unittest.main()
