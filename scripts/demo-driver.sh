#!/bin/sh
# SPDX-License-Identifier: MIT
# The driver at work: a Firebird database, the driver registered with
# unixODBC (`odbcinst -i -d -f`), a data source added through fbsetup, and
# unixODBC's isql creating, filling and querying a table through the driver,
# then Python's pyodbc: Unicode text, parameter arrays (blobs too), an exact
# double, the catalogue's keys, a failed statement that stays undone, and two
# connections in two threads.
# Usage: scripts/demo-driver.sh BUILD_DIR
# Everything lives in a temporary directory: /etc/odbc*.ini is never touched.
set -eu
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kvfb-demo-XXXXXX")
trap 'rm -rf "$work"' EXIT
step() { printf '\n== %s\n' "$*"; }
echo "driver demo: isql through unixODBC and the Kestrova Firebird driver"

step "1. An embedded Firebird database"
mkdir "$work/lock"
export FIREBIRD_LOCK="$work/lock" FIREBIRD_TMP="$work"
"$build/bin/fbsetup_create_database" "$work/shop.fdb"
echo "created $work/shop.fdb"

step "2. Register the driver: odbcinst -i -d -f odbcinst.ini"
export ODBCSYSINI="$work" ODBCINI="$work/odbc.ini"
cat "$build/share/kvfbodbc/odbcinst-build.ini"
odbcinst -i -d -f "$build/share/kvfbodbc/odbcinst-build.ini"
odbcinst -q -d

step "3. A data source through fbsetup (SQLConfigDataSource, unattended)"
: >"$ODBCINI"
"$build/bin/fbsetup_config_dsn" add "Kestrova Firebird" "DSN=Shop" "Description=Demo shop" \
    "Database=$work/shop.fdb" "User=SYSDBA" "Password=masterkey" "Charset=UTF8" "WireCrypt=Enabled"
grep -E '^\[|^(Driver|Database|User|Password|Charset|WireCrypt)=' "$ODBCINI"

step "4. isql: create and fill a table (escapes included)"
cat >"$work/fill.sql" <<'SQL'
CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, CUSTOMER VARCHAR(30), AMOUNT NUMERIC(18,2), ORDERED DATE, NOTE BLOB SUB_TYPE TEXT)
INSERT INTO ORDERS VALUES (1, 'Ada Lovelace', 1234.50, {d '2026-12-01'}, 'first order')
INSERT INTO ORDERS VALUES (2, 'Émile Borel', 99.99, {fn TIMESTAMPADD(SQL_TSI_DAY, 3, {d '2026-12-01'})}, NULL)
INSERT INTO ORDERS VALUES (3, {fn UCASE('grace hopper')}, 0.01, CURRENT_DATE, 'a note')
SQL
cat "$work/fill.sql"
isql -b -v Shop <"$work/fill.sql"

step "5. isql: the rows, read back through the driver"
echo "SELECT ID, CUSTOMER, AMOUNT, ORDERED, {fn DAYNAME(ORDERED)} AS WEEKDAY, NOTE FROM ORDERS ORDER BY ID" | isql -b -v -m24 Shop

step "6. pyodbc: Unicode entry points, parameter arrays, the catalogue, transactions, threads"
/usr/bin/python3 - <<'PY'
import threading
import pyodbc

con = pyodbc.connect("DSN=Shop", autocommit=True)
cur = con.cursor()

# Text beyond the BMP goes through SQLExecDirectW and comes back whole.
cur.execute("CREATE TABLE NOTES (ID INTEGER NOT NULL PRIMARY KEY, BODY VARCHAR(40), ORDER_ID INTEGER REFERENCES ORDERS(ID))")
text = "crème brûlée 🍮, 東京"
cur.execute("INSERT INTO NOTES VALUES (?, ?, ?)", 1, text, 1)
print("Unicode round trip:", cur.execute("SELECT BODY FROM NOTES WHERE ID = 1").fetchval() == text, repr(text))

# A parameter array of 1,000 rows in one SQLExecute (fast_executemany).
cur.fast_executemany = True
cur.executemany("INSERT INTO NOTES (ID, BODY) VALUES (?, ?)", [(i, "note %d" % i) for i in range(2, 1002)])
print("rows after one parameter array:", cur.execute("SELECT COUNT(*) FROM NOTES").fetchval())

# Blobs in a parameter array: described without a size, so pyodbc sends
# them at execution instead of reserving their largest size a row.
cur.execute("CREATE TABLE PHOTOS (ID INTEGER NOT NULL PRIMARY KEY, IMAGE BLOB SUB_TYPE BINARY)")
images = [(i, bytes([i]) * (i * 250000)) for i in range(1, 5)]
cur.executemany("INSERT INTO PHOTOS VALUES (?, ?)", images)
print("blobs of up to 1 MB in one parameter array:",
      [bytes(r.IMAGE) == images[r.ID - 1][1] for r in cur.execute("SELECT ID, IMAGE FROM PHOTOS ORDER BY ID")])

# A double Firebird would read an ulp off as decimal text goes as the same double.
print("1.5E-300 stored exactly:", cur.execute("SELECT CAST(1.5E-300 AS DOUBLE PRECISION) FROM RDB$DATABASE").fetchval() == 1.5e-300)

# The catalogue: primary and foreign keys from Firebird's system tables.
print("primary key of NOTES:", [(r.column_name, r.key_seq) for r in cur.primaryKeys("NOTES")])
print("NOTES refers to:", [(r.pktable_name, r.pkcolumn_name) for r in cur.foreignKeys(foreignTable="NOTES")])

# A statement reported failed is never committed later.
try:
    cur.execute("INSERT INTO NOTES VALUES (1, 'a duplicate key', NULL)")
except pyodbc.Error as error:
    print("duplicate key refused:", error.args[0])
print("the duplicate never appears:", cur.execute("SELECT COUNT(*) FROM NOTES WHERE BODY = 'a duplicate key'").fetchval() == 0)

# Two connections in two threads at once: no process-wide lock in the driver.
def count(results, index):
    c = pyodbc.connect("DSN=Shop", autocommit=True)
    results[index] = c.cursor().execute("SELECT COUNT(*) FROM NOTES n1 JOIN NOTES n2 ON n1.ID = n2.ID").fetchval()
    c.close()
results = [None, None]
threads = [threading.Thread(target=count, args=(results, i)) for i in range(2)]
for t in threads: t.start()
for t in threads: t.join()
print("two threads, two connections:", results)
con.close()
PY
