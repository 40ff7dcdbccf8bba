// SPDX-License-Identifier: MIT
// The ODBC level the driver claims, from C through unixODBC: the catalogue
// functions' argument rules (patterns, ordinary arguments, identifiers under
// SQL_ATTR_METADATA_ID, SQLTables' enumeration forms, names that try to
// break out of their quotes) and their errors, and privileges.
// Run under with_datasource.sh, which provides KVFB_DSN and the database.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// ODBC declares its input string arguments as non-const SQLCHAR *, so literals and std::string
// contents are passed through a const_cast. Every call in these tests that receives such a pointer
// uses it only as input, never as an output buffer.
SQLCHAR *text(const char *s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s)); }

// Reads KVFB_DSN from the environment and falls back to "kvfbtest" when it is unset. The
// connection strings built elsewhere start with "DSN=" followed by this value.
std::string dsn() { return std::getenv("KVFB_DSN") ? std::getenv("KVFB_DSN") : "kvfbtest"; }

// Reads only the first diagnostic record on the handle. The state buffer starts out empty, so a
// call that writes nothing returns "". That is why the tests can compare the result with a
// five-character SQLSTATE, or use it in failure messages, without checking the return code.
std::string state_of(SQLSMALLINT type, SQLHANDLE handle)
{
    // Six bytes hold the five-character SQLSTATE plus its terminator. The message is fetched only
    // because the call needs a buffer for it; it is then dropped.
    SQLCHAR state[6] = "", message[1024] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
    return reinterpret_cast<char *>(state);
}

// One connection with one statement.
struct Session {
    // Connects through SQLDriverConnect, or SQLDriverConnectW as a Unicode
    // application (pyodbc) does: the driver manager then calls the driver's
    // W entry points, diagnostics included.
    // `extra` ("Key=value;...") is appended to the connection string.
    void open(bool unicode = false, const std::string &extra = "")
    {
        // A fatal assertion here returns from open() alone. The calling test goes on and reports
        // its own failures on the handles that were left unset.
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)));
        // The ODBC version must be set before a connection handle can be allocated from this
        // environment. Setting it to 3 also selects the ODBC 3 SQLSTATEs, such as HY009 and HY090,
        // that later tests expect.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        // For example, a DSN of kvfbtest with extra "Withschema=1" gives
        // "DSN=kvfbtest;Withschema=1". With no extra, no trailing separator is added.
        std::string in = "DSN=" + dsn() + (extra.empty() ? "" : ";" + extra);
        if (unicode) {
            // Each byte becomes one 16-bit unit. The wide string matches the input only when the
            // connection string is plain ASCII.
            std::basic_string<SQLWCHAR> w(in.begin(), in.end());
            // The output buffer and its size of 512 are both in characters, because
            // SQLDriverConnectW counts SQLWCHAR units.
            SQLWCHAR out[512];
            SQLSMALLINT out_length = 0;
            ASSERT_TRUE(SQL_SUCCEEDED(
                SQLDriverConnectW(dbc, nullptr, w.data(), SQL_NTS, out, 512, &out_length, SQL_DRIVER_NOPROMPT)));
            // The completed string, its length in characters.
            std::basic_string<SQLWCHAR> completed(out);
            // The reported length counts characters, not bytes, so it must equal the size of the
            // terminated string returned.
            EXPECT_EQ(size_t(out_length), completed.size());
            // The completed connection string must still contain the input exactly as given.
            EXPECT_NE(completed.find(w), std::basic_string<SQLWCHAR>::npos);
        } else {
            // The narrow path asks for no completed string, so it passes neither an output buffer
            // nor a length pointer.
            ASSERT_TRUE(SQL_SUCCEEDED(
                SQLDriverConnect(dbc, nullptr, text(in.c_str()), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
        }
        // Each session has exactly one statement handle. run, column_values and metadata_id all
        // work on it, and so does every Level test through the fixture.
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    }

    // Frees the handles in the reverse order of allocation. A connection handle can only be freed
    // after SQLDisconnect, and the environment only after its connections are gone.
    void close()
    {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    // Runs a statement that must succeed; on failure the assertion message carries the SQL and its
    // SQLSTATE. Any result set is discarded.
    void run(const char *sql)
    {
        SQLRETURN rc = SQLExecDirect(stmt, text(sql), SQL_NTS);
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << sql << ": " << state_of(SQL_HANDLE_STMT, stmt);
        // Closing the cursor here lets the next SQLExecDirect on the same handle run. Otherwise a
        // statement that produced rows would leave a cursor open.
        SQLFreeStmt(stmt, SQL_CLOSE);
    }

    // Column `column` of every row of the statement's result, as text
    // ("NULL" for NULL); the cursor is closed afterwards.
    std::vector<std::string> column_values(SQLUSMALLINT column)
    {
        // The loop stops at the first fetch that does not succeed, whether that is SQL_NO_DATA or
        // an error. A failing fetch therefore simply ends the list. Values longer than 255 bytes
        // come back truncated to the buffer.
        std::vector<std::string> values;
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            char buffer[256] = "";
            SQLLEN indicator = 0;
            SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
            // Only SQL_NULL_DATA is read from the indicator. Any other length is ignored and the
            // buffer's terminated text is used.
            values.push_back(indicator == SQL_NULL_DATA ? "NULL" : buffer);
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        return values;
    }

    // Switches the statement between reading catalogue string arguments as patterns or ordinary
    // arguments (off) and as identifiers (on). The return code is not checked.
    void metadata_id(bool on)
    {
        SQLSetStmtAttr(stmt, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(on ? SQL_TRUE : SQL_FALSE), 0);
    }

    // All three handles start null. They are set only by open().
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLHSTMT stmt = nullptr;
};

// The fixture inherits Session, so each test uses stmt, dbc and the helpers directly. The suite's
// tables, procedure and grants are created once; each test then gets its own fresh narrow
// connection.
class Level : public ::testing::Test, protected Session {
protected:
    // Static, so it cannot use the fixture's own Session. A local one is opened instead. It runs
    // once before the first Level test, and each CREATE must succeed, so the objects must not
    // exist yet.
    static void SetUpTestSuite()
    {
        Session setup;
        setup.open();
        // The tables cover the catalogue cases the tests read. LV_DEPT is an upper-case table with
        // a key. "lv_Lower" is a quoted lower-case table with a quoted column. LV_NOKEY has no
        // key, so its row identifier is RDB$DB_KEY. LV_TEMP is a global temporary table, which
        // yields a fourth table type. LS_EMP is a foreign key source. The grants give one
        // table-wide privilege and one column privilege that carries the grant option.
        for (const char *sql : {
                 "CREATE TABLE LV_DEPT (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))",
                 "CREATE TABLE \"lv_Lower\" (\"Id\" INTEGER NOT NULL PRIMARY KEY)",
                 "CREATE TABLE LV_NOKEY (A INTEGER)",
                 "CREATE GLOBAL TEMPORARY TABLE LV_TEMP (A INTEGER)",
                 "GRANT SELECT ON LV_DEPT TO ALICE",
                 "GRANT UPDATE (NAME) ON LV_DEPT TO BOB WITH GRANT OPTION",
                 "CREATE TABLE LS_EMP (ID INTEGER NOT NULL PRIMARY KEY, DEPT INTEGER REFERENCES LV_DEPT (ID))",
                 "CREATE PROCEDURE LS_TWICE (A INTEGER) RETURNS (B INTEGER) AS BEGIN B = 2 * A; END",
             })
            setup.run(sql);
        // The objects stay in the database after the setup connection closes; each statement was
        // committed as it ran.
        setup.close();
    }

    // Every Level test starts on a narrow connection. The Unicode tests close it and reopen with
    // unicode set.
    void SetUp() override { open(); }
    void TearDown() override { close(); }
};

using Strings = std::vector<std::string>;

// SQLTables has three special forms, each chosen by one "%" argument while the other arguments are
// empty: table type alone lists the types, catalogue alone lists catalogues, and schema alone
// lists schemas.
TEST_F(Level, TablesEnumerationForms)
{
    // SQL_ALL_TABLE_TYPES: one row per type, every other column NULL.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLTables(stmt, text(""), 0, text(""), 0, text(""), 0, text("%"), SQL_NTS)));
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    // The SQLTables result always has five columns, even for an enumeration.
    EXPECT_EQ(columns, 5);
    // Column 4 is TABLE_TYPE. The four types come back sorted by name.
    EXPECT_EQ(column_values(4), (Strings{"GLOBAL TEMPORARY", "SYSTEM TABLE", "TABLE", "VIEW"}));
    // The call is repeated because column_values closed the cursor after reading column 4. This
    // time column 3, TABLE_NAME, is read for the same four rows.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLTables(stmt, text(""), 0, text(""), 0, text(""), 0, text("%"), SQL_NTS)));
    EXPECT_EQ(column_values(3), (Strings{"NULL", "NULL", "NULL", "NULL"}));
    // Null catalogue and schema names select what empty ones do (DBI passes them).
    ASSERT_TRUE(SQL_SUCCEEDED(SQLTables(stmt, nullptr, 0, nullptr, 0, text(""), 0, text("'%'"), SQL_NTS)));
    EXPECT_EQ(column_values(4), (Strings{"GLOBAL TEMPORARY", "SYSTEM TABLE", "TABLE", "VIEW"}));
    // Firebird has no catalogues and no schemas: both lists are empty.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLTables(stmt, text("%"), SQL_NTS, text(""), 0, text(""), 0, nullptr, 0)));
    EXPECT_EQ(column_values(1), Strings{});
    // Schema "%" selects the schema enumeration. Without Withschema it has no rows.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLTables(stmt, text(""), 0, text("%"), SQL_NTS, text(""), 0, nullptr, 0)));
    EXPECT_EQ(column_values(2), Strings{});
    // A zero-length pattern matches no table; a null pointer every table.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLTables(stmt, nullptr, 0, nullptr, 0, text(""), 0, nullptr, 0)));
    EXPECT_EQ(column_values(3), Strings{});
    // In C this is the pattern LV\_%. The escaped underscore is literal, so neither "lv_Lower" nor
    // LS_EMP matches. Rows are ordered by TABLE_TYPE and then by name, so LV_TEMP (GLOBAL
    // TEMPORARY) comes before LV_DEPT and LV_NOKEY (TABLE).
    ASSERT_TRUE(SQL_SUCCEEDED(SQLTables(stmt, nullptr, 0, nullptr, 0, text("LV\\_%"), SQL_NTS, nullptr, 0)));
    EXPECT_EQ(column_values(3), (Strings{"LV_TEMP", "LV_DEPT", "LV_NOKEY"}));
}

// Opens a second connection on the fixture's environment with Withschema=1. Its statement is
// swapped into stmt so that column_values reads from it.
TEST_F(Level, OwnersAsSchemasWithWithschema)
{
    // With Withschema the schema list is the tables' owners, and a schema
    // argument filters by owner.
    SQLHSTMT other = nullptr;
    // A separate connection handle is needed because the setting is read from the connection
    // string; the fixture's connection was opened without it.
    SQLHDBC owners = nullptr;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &owners);
    std::string in = "DSN=" + dsn() + ";Withschema=1";
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLDriverConnect(owners, nullptr, text(in.c_str()), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
    SQLAllocHandle(SQL_HANDLE_STMT, owners, &other);
    // After the swap, stmt belongs to the Withschema connection and other holds the fixture's own
    // statement.
    std::swap(stmt, other);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLTables(stmt, text(""), 0, text("%"), SQL_NTS, text(""), 0, nullptr, 0)));
    // Column 2 is TABLE_SCHEM. The schema enumeration yields exactly one owner, the one that
    // created the suite's objects.
    EXPECT_EQ(column_values(2), Strings{"SYSDBA"});
    // A schema that matches no owner filters LV_DEPT out, so the result is empty.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLTables(stmt, nullptr, 0, text("NOBODY"), SQL_NTS, text("LV_DEPT"), SQL_NTS, nullptr, 0)));
    EXPECT_EQ(column_values(3), Strings{});
    // Naming the real owner keeps LV_DEPT, and its schema column shows that owner.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLTables(stmt, nullptr, 0, text("SYSDBA"), SQL_NTS, text("LV_DEPT"), SQL_NTS, nullptr, 0)));
    EXPECT_EQ(column_values(2), Strings{"SYSDBA"});
    // The swap back must happen before the free. After it, other holds the Withschema connection's
    // statement, and the fixture's TearDown frees its own statement again.
    std::swap(stmt, other);
    SQLFreeHandle(SQL_HANDLE_STMT, other);
    SQLDisconnect(owners);
    SQLFreeHandle(SQL_HANDLE_DBC, owners);
}

// Every catalogue function under the data source's schema and naming
// settings: without them the schema columns are NULL and a schema argument
// is ignored; with Withschema the owner stands for the schema and a schema
// argument selects by it (unless Nullschema); with Oldmetadata the columns
// carry the names ODBC 2 gave them.
TEST_F(Level, SchemaAndOdbc2NamesInEveryCatalogueFunction)
{
    using Call = SQLRETURN (*)(SQLHSTMT, SQLCHAR *schema);
    // One catalogue function under test. It holds a label for messages, a call that takes only the
    // schema argument, the 1-based schema columns of its result, and the column names expected
    // under Oldmetadata.
    struct Case {
        const char *function;
        // A plain function pointer; each case's captureless lambda converts to it.
        Call call;
        std::vector<SQLUSMALLINT> schema_columns;
        Strings odbc2_names;
    };
    // Ordinary-argument functions get LV_DEPT as written, while the pattern-argument functions
    // (procedures, table privileges) escape the underscore. SQLForeignKeys passes the same schema
    // for both sides and reads both owner columns, 2 and 6. SQLSpecialColumns has no schema column
    // at all, so only its row count is checked.
    const Case cases[] = {
        {"SQLPrimaryKeys",
         [](SQLHSTMT s, SQLCHAR *schema) { return SQLPrimaryKeys(s, nullptr, 0, schema, SQL_NTS, text("LV_DEPT"), SQL_NTS); },
         {2},
         {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "COLUMN_NAME", "KEY_SEQ", "PK_NAME"}},
        {"SQLForeignKeys",
         [](SQLHSTMT s, SQLCHAR *schema) {
             // The primary key side is LV_DEPT and the foreign key side is LS_EMP, which gives one
             // row through LS_EMP's reference.
             return SQLForeignKeys(s, nullptr, 0, schema, SQL_NTS, text("LV_DEPT"), SQL_NTS, nullptr, 0, schema, SQL_NTS,
                                   text("LS_EMP"), SQL_NTS);
         },
         {2, 6},
         {"PKTABLE_QUALIFIER", "PKTABLE_OWNER", "PKTABLE_NAME", "PKCOLUMN_NAME", "FKTABLE_QUALIFIER", "FKTABLE_OWNER",
          "FKTABLE_NAME", "FKCOLUMN_NAME", "KEY_SEQ", "UPDATE_RULE", "DELETE_RULE", "FK_NAME", "PK_NAME",
          "DEFERRABILITY"}},
        {"SQLStatistics",
         [](SQLHSTMT s, SQLCHAR *schema) {
             // SQL_ENSURE is the accuracy argument. It is one of the values accepted here, unlike
             // the out-of-range value that CatalogueArgumentErrors passes.
             return SQLStatistics(s, nullptr, 0, schema, SQL_NTS, text("LV_DEPT"), SQL_NTS, SQL_INDEX_ALL, SQL_ENSURE);
         },
         {2},
         {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "NON_UNIQUE", "INDEX_QUALIFIER", "INDEX_NAME", "TYPE",
          "SEQ_IN_INDEX", "COLUMN_NAME", "COLLATION", "CARDINALITY", "PAGES", "FILTER_CONDITION"}},
        {"SQLSpecialColumns",
         [](SQLHSTMT s, SQLCHAR *schema) {
             // LV_NOKEY has no key, so the best row identifier reported is its row key.
             return SQLSpecialColumns(s, SQL_BEST_ROWID, nullptr, 0, schema, SQL_NTS, text("LV_NOKEY"), SQL_NTS,
                                      SQL_SCOPE_CURROW, SQL_NULLABLE);
         },
         {},
         {"SCOPE", "COLUMN_NAME", "DATA_TYPE", "TYPE_NAME", "PRECISION", "LENGTH", "SCALE", "PSEUDO_COLUMN"}},
        {"SQLProcedures",
         [](SQLHSTMT s, SQLCHAR *schema) { return SQLProcedures(s, nullptr, 0, schema, SQL_NTS, text("LS\\_TWICE"), SQL_NTS); },
         {2},
         {"PROCEDURE_QUALIFIER", "PROCEDURE_OWNER", "PROCEDURE_NAME", "NUM_INPUT_PARAMS", "NUM_OUTPUT_PARAMS",
          "NUM_RESULT_SETS", "REMARKS", "PROCEDURE_TYPE"}},
        {"SQLProcedureColumns",
         [](SQLHSTMT s, SQLCHAR *schema) {
             // "%" as the column pattern returns every parameter of LS_TWICE.
             return SQLProcedureColumns(s, nullptr, 0, schema, SQL_NTS, text("LS\\_TWICE"), SQL_NTS, text("%"), SQL_NTS);
         },
         {2},
         {"PROCEDURE_QUALIFIER", "PROCEDURE_OWNER", "PROCEDURE_NAME", "COLUMN_NAME", "COLUMN_TYPE", "DATA_TYPE",
          "TYPE_NAME", "PRECISION", "LENGTH", "SCALE", "RADIX", "NULLABLE", "REMARKS", "COLUMN_DEF", "SQL_DATA_TYPE",
          "SQL_DATETIME_SUB", "CHAR_OCTET_LENGTH", "ORDINAL_POSITION", "IS_NULLABLE"}},
        {"SQLTablePrivileges",
         [](SQLHSTMT s, SQLCHAR *schema) { return SQLTablePrivileges(s, nullptr, 0, schema, SQL_NTS, text("LV\\_DEPT"), SQL_NTS); },
         {2},
         {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "GRANTOR", "GRANTEE", "PRIVILEGE", "IS_GRANTABLE"}},
        {"SQLColumnPrivileges",
         [](SQLHSTMT s, SQLCHAR *schema) {
             // This table name is an ordinary argument, unlike SQLTablePrivileges' pattern, so it
             // is written without an escape.
             return SQLColumnPrivileges(s, nullptr, 0, schema, SQL_NTS, text("LV_DEPT"), SQL_NTS, text("%"), SQL_NTS);
         },
         {2},
         {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "COLUMN_NAME", "GRANTOR", "GRANTEE", "PRIVILEGE",
          "IS_GRANTABLE"}},
    };
    // What one call answers: its column names, and the values of its
    // schema columns over all its rows (none when it has no rows).
    struct Answer {
        // names lists the result column headings in order. schemas lists the schema column values
        // row by row, or holds a marker when the function has no schema column.
        Strings names, schemas;
    };
    // Works on whatever statement it is given, so the same check runs on the fixture's connection
    // and on each configured one. A failed call is only an EXPECT; the count then stays 0, so no
    // names are read and the fetch loop finds nothing.
    auto ask = [](SQLHSTMT s, const Case &c, const char *schema) {
        Answer answer;
        SQLRETURN rc = c.call(s, text(schema));
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << c.function << ": " << state_of(SQL_HANDLE_STMT, s);
        SQLSMALLINT count = 0;
        SQLNumResultCols(s, &count);
        // Casting the count to unsigned is harmless: a count of 0 skips the loop.
        for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i) {
            SQLCHAR name[64] = "";
            // A 64-byte buffer is enough for every heading in the tables above. Longer names would
            // be cut.
            SQLDescribeCol(s, i, name, sizeof name, nullptr, nullptr, nullptr, nullptr, nullptr);
            answer.names.push_back(reinterpret_cast<char *>(name));
        }
        bool any = false;
        while (SQL_SUCCEEDED(SQLFetch(s))) {
            any = true;
            // For SQLForeignKeys each row adds two values, its primary key and foreign key owners.
            for (SQLUSMALLINT column : c.schema_columns) {
                char value[64] = "";
                SQLLEN indicator = 0;
                SQLGetData(s, column, SQL_C_CHAR, value, sizeof value, &indicator);
                answer.schemas.push_back(indicator == SQL_NULL_DATA ? "NULL" : value);
            }
        }
        // Gives a function without schema columns the same emptiness test as the others. For
        // example, one SQLSpecialColumns row gives {"a row"}, and no rows give {}.
        if (any && c.schema_columns.empty()) answer.schemas.push_back("a row");
        // Closes the cursor so the next case can reuse the same handle.
        SQLFreeStmt(s, SQL_CLOSE);
        return answer;
    };
    // An empty list never counts as "only" a value. A result with no rows therefore fails the
    // check instead of passing it. For example, {"NULL","NULL"} against "NULL" is true, while {}
    // is false.
    auto only = [](const Strings &values, const std::string &value) {
        return !values.empty() && std::all_of(values.begin(), values.end(), [&](const std::string &v) { return v == value; });
    };

    // Without the settings: ODBC 3 names, NULL schemas, schema arguments ignored.
    for (const Case &c : cases) {
        // Uses the fixture's connection, which has no schema settings. The NOBODY argument must be
        // ignored here: rows still come back.
        Answer plain = ask(stmt, c, "NOBODY");
        for (SQLUSMALLINT column : c.schema_columns)
            EXPECT_NE(plain.names.at(column - 1).find("_SCHEM"), std::string::npos) << c.function;
        // A function without schema columns passes when it returns any row. For every other
        // function, all schema values must be NULL.
        EXPECT_TRUE(c.schema_columns.empty() ? !plain.schemas.empty() : only(plain.schemas, "NULL")) << c.function;
    }

    // Two configurations are tested. Oldmetadata adds the ODBC 2 headings; Nullschema makes the
    // schema argument ignored again while the owner still fills the column.
    for (const char *settings : {"Withschema=1;Oldmetadata=1", "Withschema=1;Nullschema=1"}) {
        // A second Session with its own environment, connection and statement. It is closed at the
        // end of each pass.
        Session other;
        other.open(false, settings);
        // Only the presence of the key in the settings text is checked.
        bool nullschema = std::strstr(settings, "Nullschema") != nullptr;
        for (const Case &c : cases) {
            // Asking for the real owner must give rows, each of them naming that owner.
            Answer owned = ask(other.stmt, c, "SYSDBA");
            EXPECT_TRUE(c.schema_columns.empty() ? !owned.schemas.empty() : only(owned.schemas, "SYSDBA"))
                << c.function << " " << settings;
            if (!nullschema) {
                // Under Oldmetadata the headings must match the case's ODBC 2 list exactly and in
                // order.
                EXPECT_EQ(owned.names, c.odbc2_names) << c.function;
            }
            // Another owner's objects: none, unless the argument is ignored.
            Answer nobody = ask(other.stmt, c, "NOBODY");
            EXPECT_EQ(nobody.schemas.empty(), !nullschema) << c.function << " " << settings;
        }
        other.close();
    }
}

// The first part uses ordinary arguments, where names are matched byte for byte. The second part
// turns SQL_ATTR_METADATA_ID on, so table and column names are read as identifiers.
TEST_F(Level, OrdinaryArgumentsPatternsAndIdentifiers)
{
    // Ordinary argument: the name exactly as written.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrimaryKeys(stmt, nullptr, 0, nullptr, 0, text("lv_Lower"), SQL_NTS)));
    EXPECT_EQ(column_values(4), Strings{"Id"});
    // Lower case does not find LV_DEPT: ordinary arguments are not folded to upper case.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrimaryKeys(stmt, nullptr, 0, nullptr, 0, text("lv_dept"), SQL_NTS)));
    EXPECT_EQ(column_values(4), Strings{});
    // The explicit length 7 takes only "LV_DEPT" out of "LV_DEPTxyz", so the bytes after it are
    // never read as part of the name.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrimaryKeys(stmt, nullptr, 0, nullptr, 0, text("LV_DEPTxyz"), 7)));
    EXPECT_EQ(column_values(4), Strings{"ID"});

    // Identifiers: unquoted ones fold to upper case, quoted ones are kept,
    // and pattern characters are plain characters.
    metadata_id(true);
    SQLULEN on = 0;
    // The attribute is an SQLULEN value, so it is read back into one. It must report SQL_TRUE
    // after the set.
    SQLGetStmtAttr(stmt, SQL_ATTR_METADATA_ID, &on, 0, nullptr);
    EXPECT_EQ(on, SQLULEN(SQL_TRUE));
    // The surrounding blanks are dropped and the unquoted name is folded, so " lv_dept " finds
    // LV_DEPT and its key ID.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrimaryKeys(stmt, nullptr, 0, nullptr, 0, text(" lv_dept "), SQL_NTS)));
    EXPECT_EQ(column_values(4), Strings{"ID"});
    // The quotes are removed and the case inside them is kept, so this matches the table
    // "lv_Lower".
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrimaryKeys(stmt, nullptr, 0, nullptr, 0, text("\"lv_Lower\""), SQL_NTS)));
    EXPECT_EQ(column_values(4), Strings{"Id"});
    // As an identifier, "%" is a literal column name, not a wildcard. No such column exists, so
    // the result is empty.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLColumns(stmt, nullptr, 0, nullptr, 0, text("lv_dept"), SQL_NTS, text("%"), SQL_NTS)));
    EXPECT_EQ(column_values(4), Strings{});
    // The column name "name" folds to NAME, the one matching column. This also shows that the
    // column argument is read as an identifier.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLColumns(stmt, nullptr, 0, nullptr, 0, text("lv_dept"), SQL_NTS, text("name"), SQL_NTS)));
    EXPECT_EQ(column_values(4), Strings{"NAME"});
    // With identifiers on, a null table name is an error (HY009). With the attribute off, the same
    // null means every table.
    EXPECT_EQ(SQLTables(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt), "HY009");
}

// Each name is built to end the quoted literal early, start a second statement, escape a quote
// with a backslash, or hide text after a NUL. It must be matched as a name and find nothing.
// Afterwards LV_DEPT must still exist.
TEST_F(Level, NamesNeverLeaveTheirQuotes)
{
    // The length 19 keeps the bytes after the embedded NUL; a plain literal would stop at the NUL.
    const std::string attacks[] = {"LV_DEPT' OR '1'='1", "X'; DROP TABLE LV_DEPT; --", "LV_DEPT\\' OR 1=1 --",
                                   std::string("LV_DEPT\0' OR '1'='1", 19)};
    for (const std::string &name : attacks) {
        // Each name is tried once as an ordinary argument or pattern, and once as an identifier.
        for (bool identifiers : {false, true}) {
            metadata_id(identifiers);
            auto *arg = text(name.data());
            // Passing the exact byte count instead of SQL_NTS makes the driver see the whole name,
            // including anything after a NUL.
            auto length = SQLSMALLINT(name.size());
            ASSERT_TRUE(SQL_SUCCEEDED(SQLPrimaryKeys(stmt, nullptr, 0, nullptr, 0, arg, length))) << name;
            EXPECT_EQ(column_values(4), Strings{}) << name;
            ASSERT_TRUE(SQL_SUCCEEDED(SQLTables(stmt, nullptr, 0, nullptr, 0, arg, length, nullptr, 0))) << name;
            EXPECT_EQ(column_values(3), Strings{}) << name;
            // (unixODBC wants catalogue and schema given when names are identifiers.)
            ASSERT_TRUE(SQL_SUCCEEDED(SQLStatistics(stmt, text(""), 0, text(""), 0, arg, length, SQL_INDEX_ALL, SQL_ENSURE)))
                << name << ": " << state_of(SQL_HANDLE_STMT, stmt);
            EXPECT_EQ(column_values(3), Strings{}) << name;
        }
    }
    // Resets to ordinary arguments before the final check. A name that had been run as a statement
    // would have dropped LV_DEPT.
    metadata_id(false);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLTables(stmt, nullptr, 0, nullptr, 0, text("LV_DEPT"), SQL_NTS, nullptr, 0)));
    EXPECT_EQ(column_values(3), Strings{"LV_DEPT"});
}

TEST_F(Level, CatalogueArgumentErrors)
{
    // One argument error. It holds a label, a call on the given statement, and the SQLSTATE that
    // call must produce along with SQL_ERROR.
    struct Case {
        const char *name;
        SQLRETURN (*call)(SQLHSTMT);
        const char *state;
    };
    // HY009 covers a required table name that is missing. HY090 covers a negative length other
    // than the special values; -5 is none of them. The value 7 in the uniqueness and accuracy
    // arguments, and the value 9 in SQLSpecialColumns' type, scope and nullable arguments, are
    // none of the defined constants. Each field has its own SQLSTATE, from HY097 to HY101.
    const Case cases[] = {
        {"primary keys without a table", [](SQLHSTMT s) { return SQLPrimaryKeys(s, nullptr, 0, nullptr, 0, nullptr, 0); },
         "HY009"},
        {"foreign keys without tables",
         [](SQLHSTMT s) { return SQLForeignKeys(s, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0); },
         "HY009"},
        {"statistics without a table",
         [](SQLHSTMT s) { return SQLStatistics(s, nullptr, 0, nullptr, 0, nullptr, 0, SQL_INDEX_ALL, SQL_QUICK); }, "HY009"},
        {"column privileges without a table",
         [](SQLHSTMT s) { return SQLColumnPrivileges(s, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0); }, "HY009"},
        {"a negative length",
         [](SQLHSTMT s) { return SQLPrimaryKeys(s, nullptr, 0, nullptr, 0, text("LV_DEPT"), -5); }, "HY090"},
        {"statistics' uniqueness",
         [](SQLHSTMT s) { return SQLStatistics(s, nullptr, 0, nullptr, 0, text("LV_DEPT"), SQL_NTS, 7, SQL_QUICK); },
         "HY100"},
        {"statistics' accuracy",
         [](SQLHSTMT s) { return SQLStatistics(s, nullptr, 0, nullptr, 0, text("LV_DEPT"), SQL_NTS, SQL_INDEX_ALL, 7); },
         "HY101"},
        {"special columns' type",
         [](SQLHSTMT s) {
             return SQLSpecialColumns(s, 9, nullptr, 0, nullptr, 0, text("LV_DEPT"), SQL_NTS, SQL_SCOPE_CURROW, SQL_NULLABLE);
         },
         "HY097"},
        {"special columns' scope",
         [](SQLHSTMT s) {
             return SQLSpecialColumns(s, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, text("LV_DEPT"), SQL_NTS, 9, SQL_NULLABLE);
         },
         "HY098"},
        {"special columns' nullable",
         [](SQLHSTMT s) {
             return SQLSpecialColumns(s, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, text("LV_DEPT"), SQL_NTS, SQL_SCOPE_CURROW, 9);
         },
         "HY099"},
    };
    // All cases share one statement. A failed call leaves no cursor open, so the next case can run
    // on it, and state_of reads the record of the call just made.
    for (const Case &c : cases) {
        EXPECT_EQ(c.call(stmt), SQL_ERROR) << c.name;
        EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt), c.state) << c.name;
    }
}

// Column 2 of SQLSpecialColumns is COLUMN_NAME. LV_DEPT's key is NOT NULL, so SQL_NO_NULLS keeps
// it in every scope. LV_NOKEY has only its row key, which is expected for the current-row and
// transaction scopes but not for the session scope.
TEST_F(Level, RowIdentifierScopes)
{
    // RDB$DB_KEY holds within a transaction: not when a session is asked for.
    for (SQLUSMALLINT scope : {SQL_SCOPE_CURROW, SQL_SCOPE_TRANSACTION, SQL_SCOPE_SESSION}) {
        ASSERT_TRUE(SQL_SUCCEEDED(SQLSpecialColumns(stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, text("LV_NOKEY"),
                                                    SQL_NTS, scope, SQL_NO_NULLS)));
        EXPECT_EQ(column_values(2), scope == SQL_SCOPE_SESSION ? Strings{} : Strings{"RDB$DB_KEY"}) << scope;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLSpecialColumns(stmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, text("LV_DEPT"),
                                                    SQL_NTS, scope, SQL_NO_NULLS)));
        EXPECT_EQ(column_values(2), Strings{"ID"}) << scope;
    }
}

TEST_F(Level, TableAndColumnPrivileges)
{
    // The pattern LV\_DEP% matches LV_DEPT alone among the suite's tables. The result has the
    // seven columns of the ODBC table-privilege result set.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLTablePrivileges(stmt, nullptr, 0, nullptr, 0, text("LV\\_DEP%"), SQL_NTS)));
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    EXPECT_EQ(columns, 7);
    std::vector<std::string> rows;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        // A 4-byte buffer holds "YES" or "NO" with their terminators. Each row is flattened into
        // the text "PRIVILEGE GRANTEE GRANTABLE".
        char grantee[64] = "", privilege[16] = "", grantable[4] = "";
        // Columns 5, 6 and 7 are GRANTEE, PRIVILEGE and IS_GRANTABLE.
        SQLGetData(stmt, 5, SQL_C_CHAR, grantee, sizeof grantee, nullptr);
        SQLGetData(stmt, 6, SQL_C_CHAR, privilege, sizeof privilege, nullptr);
        SQLGetData(stmt, 7, SQL_C_CHAR, grantable, sizeof grantable, nullptr);
        rows.push_back(std::string(privilege) + " " + grantee + " " + grantable);
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    // The owner holds every privilege with the grant option; ALICE may read.
    EXPECT_NE(std::find(rows.begin(), rows.end(), "SELECT ALICE NO"), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "DELETE SYSDBA YES"), rows.end());
    // BOB's grant names one column: it is no table privilege.
    for (const std::string &row : rows)
        EXPECT_EQ(row.find("BOB"), std::string::npos) << row;

    // Lists column privileges for every column of LV_DEPT. The column numbers shift up by one
    // compared with the table form, because column 4 is COLUMN_NAME.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLColumnPrivileges(stmt, nullptr, 0, nullptr, 0, text("LV_DEPT"), SQL_NTS, text("%"), SQL_NTS)));
    rows.clear();
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        char column[64] = "", grantee[64] = "", privilege[16] = "", grantable[4] = "";
        SQLGetData(stmt, 4, SQL_C_CHAR, column, sizeof column, nullptr);
        SQLGetData(stmt, 6, SQL_C_CHAR, grantee, sizeof grantee, nullptr);
        SQLGetData(stmt, 7, SQL_C_CHAR, privilege, sizeof privilege, nullptr);
        SQLGetData(stmt, 8, SQL_C_CHAR, grantable, sizeof grantable, nullptr);
        // Rows for the owner are skipped, leaving only explicit grants. Each row becomes "COLUMN
        // PRIVILEGE GRANTEE GRANTABLE".
        if (std::string(grantee) != "SYSDBA") rows.push_back(std::string(column) + " " + privilege + " " + grantee + " " + grantable);
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    // The table-wide SELECT appears once for each column, ID and NAME. The column grant shows only
    // on NAME, with its grant option. The rows are ordered by column name and then by privilege.
    EXPECT_EQ(rows, (Strings{"ID SELECT ALICE NO", "NAME SELECT ALICE NO", "NAME UPDATE BOB YES"}));
}

} // namespace

namespace {

// UTF-16 text for the W entry points (SQLWCHAR is 16 bits under unixODBC).
std::basic_string<SQLWCHAR> wide(const char16_t *s)
{
    // Copies the UTF-16 units one by one up to the terminating zero. A character outside the BMP
    // stays as its two surrogate units.
    std::basic_string<SQLWCHAR> out;
    for (; *s; ++s)
        out += SQLWCHAR(*s);
    return out;
}

// Hands out a writable pointer into the caller's string. The lvalue reference keeps the string
// alive for the call that uses the pointer.
SQLWCHAR *wtext(std::basic_string<SQLWCHAR> &s) { return s.data(); }

// Stops at n units or at the first zero unit, whichever comes first. With the default n it reads a
// terminated string.
std::u16string u16(const SQLWCHAR *s, size_t n = std::string::npos)
{
    // The copy is unit for unit, so the text can be compared with u"" literals.
    std::u16string out;
    for (size_t i = 0; i < n && s[i]; ++i)
        out += char16_t(s[i]);
    return out;
}

TEST_F(Level, UnicodeStatementsAndResultsKeepEveryCharacter)
{
    // Reconnects through SQLDriverConnectW, so the driver manager routes every later W call to the
    // driver's W entry points.
    close();
    open(true);
    // The heading "名前😀" is 4 UTF-16 units: two BMP characters plus a surrogate pair. The first
    // value holds a pair in the middle of narrow text.
    auto sql = wide(u"SELECT 'x \U0001F600 z' AS \"名前\U0001F600\", '中文' FROM RDB$DATABASE");
    ASSERT_EQ(SQLExecDirectW(stmt, wtext(sql), SQL_NTS), SQL_SUCCESS) << state_of(SQL_HANDLE_STMT, stmt);
    // Column names: lengths in characters (UTF-16 units), a cut never
    // splits a surrogate pair, and the whole length is reported.
    SQLWCHAR name[16] = {};
    SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    // The buffer length is in characters: 16 units are enough for the heading and its terminator.
    ASSERT_EQ(SQLDescribeColW(stmt, 1, name, 16, &name_length, &type, &size, &digits, &nullable), SQL_SUCCESS);
    EXPECT_EQ(u16(name), u"名前\U0001F600");
    EXPECT_EQ(name_length, 4);
    // A buffer of 4 units holds 3 units plus the terminator. Those 3 would be 名, 前 and half of the
    // pair, so only "名前" is returned. Truncation is reported as 01004, and the full length 4 is
    // still given.
    ASSERT_EQ(SQLDescribeColW(stmt, 1, name, 4, &name_length, &type, &size, &digits, &nullable), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt), "01004");
    EXPECT_EQ(u16(name), u"名前");
    EXPECT_EQ(name_length, 4);
    // SQLColAttributeW counts bytes.
    SQLSMALLINT bytes = 0;
    // This length is in bytes: sizeof name is 32. The 4 units are reported as 8 bytes.
    ASSERT_EQ(SQLColAttributeW(stmt, 1, SQL_DESC_NAME, name, sizeof name, &bytes, nullptr), SQL_SUCCESS);
    EXPECT_EQ(bytes, 8);
    EXPECT_EQ(u16(name), u"名前\U0001F600");
    // 6 bytes are 3 units, so "名前" and its terminator fill the buffer. The call returns
    // SQL_SUCCESS_WITH_INFO and still reports the full 8 bytes.
    ASSERT_EQ(SQLColAttributeW(stmt, 1, SQL_DESC_NAME, name, 6, &bytes, nullptr), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(u16(name), u"名前");
    EXPECT_EQ(bytes, 8);
    SQLLEN number = 0;
    // A numeric field comes back through the last argument; the character buffer arguments are
    // unused. The literal column is SQL_CHAR even though the connection is a W one.
    ASSERT_EQ(SQLColAttributeW(stmt, 1, SQL_DESC_TYPE, nullptr, 0, nullptr, &number), SQL_SUCCESS);
    EXPECT_EQ(number, SQL_CHAR);

    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    SQLWCHAR value[32] = {};
    SQLLEN indicator = 0;
    // For SQL_C_WCHAR the buffer length is in bytes, here 64. The surrogate pair arrives as two
    // units.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_WCHAR, value, sizeof value, &indicator)));
    EXPECT_EQ(u16(value), u"x \U0001F600 z");
    char utf8[32] = "";
    // A narrow SQL_C_CHAR read on this connection returns the text as UTF-8 bytes, which is what
    // the comparison with the narrow literal relies on.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 2, SQL_C_CHAR, utf8, sizeof utf8, &indicator)));
    EXPECT_STREQ(utf8, "中文");
    SQLFreeStmt(stmt, SQL_CLOSE);
}

TEST_F(Level, UnicodeDiagnosticsAndCatalogue)
{
    close();
    open(true);
    // (Firebird 3 names hold characters of the BMP only.)
    auto sql = wide(u"SELECT * FROM \"不存在\"");
    // The name is three BMP characters in quotes. The table does not exist, so the statement fails
    // at once.
    ASSERT_EQ(SQLExecDirectW(stmt, wtext(sql), SQL_NTS), SQL_ERROR);
    SQLWCHAR state[6] = {}, message[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // SQLGetDiagRecW counts both the buffer and the returned length in characters.
    ASSERT_EQ(SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, message, 512, &length), SQL_SUCCESS);
    EXPECT_EQ(u16(state), u"42S02");
    std::u16string text = u16(message);
    EXPECT_NE(text.find(u"不存在"), std::u16string::npos);
    // The reported length must be the message's full length in units.
    EXPECT_EQ(size_t(length), text.size());
    // A small buffer: the start of the text, the whole length, and no record about it.
    SQLWCHAR small[8] = {};
    SQLSMALLINT whole = 0;
    // 8 units hold the first 7 units and a terminator. The call returns SQL_SUCCESS_WITH_INFO with
    // the whole length, and posts no record of its own.
    ASSERT_EQ(SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, small, 8, &whole), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(u16(small), text.substr(0, 7));
    EXPECT_EQ(whole, length);
    SQLSMALLINT field_bytes = 0;
    // Unlike SQLGetDiagRecW, the field form takes its buffer length in bytes. sizeof message is
    // 1024 bytes, that is 512 units.
    ASSERT_EQ(SQLGetDiagFieldW(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_MESSAGE_TEXT, message, sizeof message, &field_bytes),
              SQL_SUCCESS);
    EXPECT_EQ(u16(message), text);

    // A value quoted in a message (Firebird 3 cuts characters beyond the
    // BMP out of its messages, so these are of the BMP).
    auto cast = wide(u"SELECT CAST('中文 x' AS INTEGER) FROM RDB$DATABASE");
    // Execution succeeds. The failed cast of the text to INTEGER shows up only when the row is
    // fetched.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirectW(stmt, wtext(cast), SQL_NTS)));
    ASSERT_EQ(SQLFetch(stmt), SQL_ERROR);
    ASSERT_EQ(SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, message, 512, &length), SQL_SUCCESS);
    // The message must quote the value, double quotes included, with its CJK characters intact.
    EXPECT_NE(u16(message).find(u"\"中文 x\""), std::u16string::npos);
    SQLFreeStmt(stmt, SQL_CLOSE);

    auto create = wide(u"CREATE TABLE \"表二\" (\"列\" INTEGER NOT NULL PRIMARY KEY)");
    // Both the table and its key column have CJK names, so the catalogue calls below have to carry
    // them both ways.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirectW(stmt, wtext(create), SQL_NTS)));
    // Commits the DDL before the catalogue calls read the table.
    SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    auto table = wide(u"表二");
    // The length is in characters: 2 units for 表二.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrimaryKeysW(stmt, nullptr, 0, nullptr, 0, wtext(table), SQLSMALLINT(table.size()))));
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    SQLWCHAR column[16] = {};
    // Column 4 is COLUMN_NAME. The buffer length is in bytes (32), as SQL_C_WCHAR requires.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 4, SQL_C_WCHAR, column, sizeof column, nullptr)));
    EXPECT_EQ(u16(column), u"列");
    SQLFreeStmt(stmt, SQL_CLOSE);
    auto pattern = wide(u"表%");
    // The pattern 表% matches the new table; its first row is read from column 3, TABLE_NAME.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLTablesW(stmt, nullptr, 0, nullptr, 0, wtext(pattern), SQL_NTS, nullptr, 0)));
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    SQLWCHAR name[16] = {};
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 3, SQL_C_WCHAR, name, sizeof name, nullptr)));
    EXPECT_EQ(u16(name), u"表二");
    SQLFreeStmt(stmt, SQL_CLOSE);
}

TEST_F(Level, UnicodeInformation)
{
    close();
    open(true);
    SQLWCHAR text[32] = {};
    SQLSMALLINT bytes = 0;
    // SQLGetInfoW counts string lengths in bytes: "Firebird" is 8 units, that is 16 bytes.
    ASSERT_EQ(SQLGetInfoW(dbc, SQL_DBMS_NAME, text, sizeof text, &bytes), SQL_SUCCESS);
    EXPECT_EQ(u16(text), u"Firebird");
    EXPECT_EQ(bytes, 16);
    // 6 bytes hold 2 units plus the terminator, so "Fi" is returned. The full 16 bytes are still
    // reported.
    ASSERT_EQ(SQLGetInfoW(dbc, SQL_DBMS_NAME, text, 6, &bytes), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(u16(text), u"Fi");
    EXPECT_EQ(bytes, 16);
    SQLUINTEGER number = 0;
    // A numeric information type returns the same value through the W entry point. 10485760 is 10
    // × 1024 × 1024 bytes.
    ASSERT_EQ(SQLGetInfoW(dbc, SQL_MAX_STATEMENT_LEN, &number, sizeof number, nullptr), SQL_SUCCESS);
    EXPECT_EQ(number, 10485760u);
    SQLWCHAR cursor[64] = {};
    SQLSMALLINT units = 0;
    auto cursor_name = wide(u"カーソル");
    ASSERT_EQ(SQLSetCursorNameW(stmt, wtext(cursor_name), SQL_NTS), SQL_SUCCESS);
    // SQLGetCursorNameW takes its buffer and returns its length in characters, so the four
    // katakana give 4.
    ASSERT_EQ(SQLGetCursorNameW(stmt, cursor, 64, &units), SQL_SUCCESS);
    EXPECT_EQ(u16(cursor), u"カーソル");
    EXPECT_EQ(units, 4);
    auto in = wide(u"SELECT {fn UCASE('ä')} FROM RDB$DATABASE");
    SQLWCHAR out[128] = {};
    SQLINTEGER out_units = 0;
    // The output buffer and its returned length are in characters. The escape clause must be
    // translated away, so no "{fn" may remain.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLNativeSqlW(dbc, wtext(in), SQL_NTS, out, 128, &out_units)));
    EXPECT_EQ(size_t(out_units), u16(out).size());
    EXPECT_EQ(u16(out).find(u"{fn"), std::u16string::npos);
}

} // namespace

namespace {

// Every ODBC 3 information type a driver answers (the driver manager
// answers SQL_DRIVER_H*, SQL_ODBC_VER and SQL_DM_VER itself).
const SQLUSMALLINT info_types[] = {
    SQL_ACCESSIBLE_PROCEDURES, SQL_ACCESSIBLE_TABLES, SQL_ACTIVE_ENVIRONMENTS, SQL_AGGREGATE_FUNCTIONS,
    SQL_ALTER_DOMAIN, SQL_ALTER_TABLE, SQL_ASYNC_MODE, SQL_BATCH_ROW_COUNT, SQL_BATCH_SUPPORT,
    SQL_BOOKMARK_PERSISTENCE, SQL_CATALOG_LOCATION, SQL_CATALOG_NAME, SQL_CATALOG_NAME_SEPARATOR, SQL_CATALOG_TERM,
    SQL_CATALOG_USAGE, SQL_COLLATION_SEQ, SQL_COLUMN_ALIAS, SQL_CONCAT_NULL_BEHAVIOR, SQL_CONVERT_BIGINT,
    SQL_CONVERT_BINARY, SQL_CONVERT_BIT, SQL_CONVERT_CHAR, SQL_CONVERT_DATE, SQL_CONVERT_DECIMAL,
    SQL_CONVERT_DOUBLE, SQL_CONVERT_FLOAT, SQL_CONVERT_INTEGER, SQL_CONVERT_INTERVAL_DAY_TIME,
    SQL_CONVERT_INTERVAL_YEAR_MONTH, SQL_CONVERT_LONGVARBINARY, SQL_CONVERT_LONGVARCHAR, SQL_CONVERT_NUMERIC,
    SQL_CONVERT_REAL, SQL_CONVERT_SMALLINT, SQL_CONVERT_TIME, SQL_CONVERT_TIMESTAMP, SQL_CONVERT_TINYINT,
    SQL_CONVERT_VARBINARY, SQL_CONVERT_VARCHAR, SQL_CONVERT_WCHAR, SQL_CONVERT_WLONGVARCHAR, SQL_CONVERT_WVARCHAR,
    SQL_CONVERT_GUID, SQL_CONVERT_FUNCTIONS, SQL_CORRELATION_NAME, SQL_CREATE_ASSERTION, SQL_CREATE_CHARACTER_SET,
    SQL_CREATE_COLLATION, SQL_CREATE_DOMAIN, SQL_CREATE_SCHEMA, SQL_CREATE_TABLE, SQL_CREATE_TRANSLATION,
    SQL_CREATE_VIEW, SQL_CURSOR_COMMIT_BEHAVIOR, SQL_CURSOR_ROLLBACK_BEHAVIOR, SQL_CURSOR_SENSITIVITY,
    SQL_DATA_SOURCE_NAME, SQL_DATA_SOURCE_READ_ONLY, SQL_DATABASE_NAME, SQL_DATETIME_LITERALS, SQL_DBMS_NAME,
    SQL_DBMS_VER, SQL_DDL_INDEX, SQL_DEFAULT_TXN_ISOLATION, SQL_DESCRIBE_PARAMETER, SQL_DRIVER_NAME,
    SQL_DRIVER_ODBC_VER, SQL_DRIVER_VER, SQL_DROP_ASSERTION, SQL_DROP_CHARACTER_SET, SQL_DROP_COLLATION,
    SQL_DROP_DOMAIN, SQL_DROP_SCHEMA, SQL_DROP_TABLE, SQL_DROP_TRANSLATION, SQL_DROP_VIEW,
    SQL_DYNAMIC_CURSOR_ATTRIBUTES1, SQL_DYNAMIC_CURSOR_ATTRIBUTES2, SQL_EXPRESSIONS_IN_ORDERBY, SQL_FILE_USAGE,
    SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2, SQL_GETDATA_EXTENSIONS, SQL_GROUP_BY,
    SQL_IDENTIFIER_CASE, SQL_IDENTIFIER_QUOTE_CHAR, SQL_INDEX_KEYWORDS, SQL_INFO_SCHEMA_VIEWS, SQL_INSERT_STATEMENT,
    SQL_INTEGRITY, SQL_KEYSET_CURSOR_ATTRIBUTES1, SQL_KEYSET_CURSOR_ATTRIBUTES2, SQL_KEYWORDS, SQL_LIKE_ESCAPE_CLAUSE,
    SQL_MAX_ASYNC_CONCURRENT_STATEMENTS, SQL_MAX_BINARY_LITERAL_LEN, SQL_MAX_CATALOG_NAME_LEN,
    SQL_MAX_CHAR_LITERAL_LEN, SQL_MAX_COLUMN_NAME_LEN, SQL_MAX_COLUMNS_IN_GROUP_BY, SQL_MAX_COLUMNS_IN_INDEX,
    SQL_MAX_COLUMNS_IN_ORDER_BY, SQL_MAX_COLUMNS_IN_SELECT, SQL_MAX_COLUMNS_IN_TABLE, SQL_MAX_CONCURRENT_ACTIVITIES,
    SQL_MAX_CURSOR_NAME_LEN, SQL_MAX_DRIVER_CONNECTIONS, SQL_MAX_IDENTIFIER_LEN, SQL_MAX_INDEX_SIZE,
    SQL_MAX_PROCEDURE_NAME_LEN, SQL_MAX_ROW_SIZE, SQL_MAX_ROW_SIZE_INCLUDES_LONG, SQL_MAX_SCHEMA_NAME_LEN,
    SQL_MAX_STATEMENT_LEN, SQL_MAX_TABLE_NAME_LEN, SQL_MAX_TABLES_IN_SELECT, SQL_MAX_USER_NAME_LEN,
    SQL_MULT_RESULT_SETS, SQL_MULTIPLE_ACTIVE_TXN, SQL_NEED_LONG_DATA_LEN, SQL_NON_NULLABLE_COLUMNS,
    SQL_NULL_COLLATION, SQL_NUMERIC_FUNCTIONS, SQL_ODBC_INTERFACE_CONFORMANCE, SQL_OJ_CAPABILITIES,
    SQL_ORDER_BY_COLUMNS_IN_SELECT, SQL_PARAM_ARRAY_ROW_COUNTS, SQL_PARAM_ARRAY_SELECTS, SQL_PROCEDURE_TERM,
    SQL_PROCEDURES, SQL_POS_OPERATIONS, SQL_QUOTED_IDENTIFIER_CASE, SQL_ROW_UPDATES, SQL_SCHEMA_TERM,
    SQL_SCHEMA_USAGE, SQL_SCROLL_OPTIONS, SQL_SEARCH_PATTERN_ESCAPE, SQL_SERVER_NAME, SQL_SPECIAL_CHARACTERS,
    SQL_SQL_CONFORMANCE, SQL_SQL92_DATETIME_FUNCTIONS, SQL_SQL92_FOREIGN_KEY_DELETE_RULE,
    SQL_SQL92_FOREIGN_KEY_UPDATE_RULE, SQL_SQL92_GRANT, SQL_SQL92_NUMERIC_VALUE_FUNCTIONS, SQL_SQL92_PREDICATES,
    SQL_SQL92_RELATIONAL_JOIN_OPERATORS, SQL_SQL92_REVOKE, SQL_SQL92_ROW_VALUE_CONSTRUCTOR,
    SQL_SQL92_STRING_FUNCTIONS, SQL_SQL92_VALUE_EXPRESSIONS, SQL_STANDARD_CLI_CONFORMANCE,
    SQL_STATIC_CURSOR_ATTRIBUTES1, SQL_STATIC_CURSOR_ATTRIBUTES2, SQL_STRING_FUNCTIONS, SQL_SUBQUERIES,
    SQL_SYSTEM_FUNCTIONS, SQL_TABLE_TERM, SQL_TIMEDATE_ADD_INTERVALS, SQL_TIMEDATE_DIFF_INTERVALS,
    SQL_TIMEDATE_FUNCTIONS, SQL_TXN_CAPABLE, SQL_TXN_ISOLATION_OPTION, SQL_UNION, SQL_USER_NAME, SQL_XOPEN_CLI_YEAR,
    SQL_ODBC_API_CONFORMANCE, SQL_ODBC_SQL_CONFORMANCE, SQL_ODBC_SAG_CLI_CONFORMANCE, SQL_FETCH_DIRECTION,
    SQL_POSITIONED_STATEMENTS, SQL_SCROLL_CONCURRENCY, SQL_LOCK_TYPES, SQL_STATIC_SENSITIVITY, SQL_OUTER_JOINS,
    SQL_MAX_OWNER_NAME_LEN, SQL_MAX_QUALIFIER_NAME_LEN,
};

// Reads a 32-bit information value and checks for SQL_SUCCESS. The tests use it for bitmasks and
// for the maximum lengths.
SQLUINTEGER info_word(SQLHDBC dbc, SQLUSMALLINT id)
{
    SQLUINTEGER n = 0;
    EXPECT_EQ(SQLGetInfo(dbc, id, &n, sizeof n, nullptr), SQL_SUCCESS) << id;
    return n;
}

// The reported byte length must equal the terminated text's length. A value longer than the
// 4096-byte buffer would fail both checks.
std::string info_text(SQLHDBC dbc, SQLUSMALLINT id)
{
    char text[4096] = "";
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQLGetInfo(dbc, id, text, sizeof text, &length), SQL_SUCCESS) << id;
    EXPECT_EQ(size_t(length), std::strlen(text)) << id;
    return text;
}

TEST_F(Level, EveryInformationTypeIsAnswered)
{
    // One 4096-byte buffer serves both string and numeric types. length starts at -1, so a call
    // that never sets it fails the check below.
    for (SQLUSMALLINT id : info_types) {
        char buffer[4096];
        SQLSMALLINT length = -1;
        EXPECT_EQ(SQLGetInfo(dbc, id, buffer, sizeof buffer, &length), SQL_SUCCESS)
            << id << ": " << state_of(SQL_HANDLE_DBC, dbc);
        EXPECT_GE(length, 0) << id;
    }
    // 9999 is no information type, so the driver must refuse it with HY096.
    EXPECT_EQ(SQLGetInfo(dbc, 9999, nullptr, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(state_of(SQL_HANDLE_DBC, dbc), "HY096");
}

TEST_F(Level, InformationTellsTheTruth)
{
    // The server's version, as the server itself gives it.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
        stmt, text("SELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM RDB$DATABASE"), SQL_NTS)));
    // RDB$DATABASE has one row, so the single fetch gives the engine's version text.
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    char engine[32] = "";
    SQLGetData(stmt, 1, SQL_C_CHAR, engine, sizeof engine, nullptr);
    SQLFreeStmt(stmt, SQL_CLOSE);
    unsigned major = 0, minor = 0, release = 0;
    // All three numeric parts must parse; otherwise the text is reported.
    ASSERT_EQ(std::sscanf(engine, "%u.%u.%u", &major, &minor, &release), 3) << engine;
    char expected[16];
    // Pads the parts to 2, 2 and 4 digits and adds a trailing space. For example, the parts 1, 2
    // and 3 give "01.02.0003 ". rfind at position 0 then checks that SQL_DBMS_VER starts with it.
    std::snprintf(expected, sizeof expected, "%02u.%02u.%04u ", major, minor, release);
    EXPECT_EQ(info_text(dbc, SQL_DBMS_VER).rfind(expected, 0), 0u) << info_text(dbc, SQL_DBMS_VER);

    // A statement far beyond 64 KiB runs; SQL_MAX_STATEMENT_LEN says how far.
    EXPECT_EQ(info_word(dbc, SQL_MAX_STATEMENT_LEN), 10485760u);
    // Each added clause is " AND '" (6 bytes), the 16000-byte literal, and "' <> ''" (7 bytes),
    // 16013 bytes in all. Starting from the 45-byte query, 54 clauses are needed to pass 840 KiB
    // (860160 bytes), which gives 864747 bytes.
    std::string literal(16000, 'x');
    std::string big = "SELECT COUNT(*) FROM RDB$DATABASE WHERE 1 = 1";
    while (big.size() < 840 * 1024)
        big += " AND '" + literal + "' <> ''";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, text(big.c_str()), SQL_NTS))) << state_of(SQL_HANDLE_STMT, stmt);
    SQLFreeStmt(stmt, SQL_CLOSE);
    // Literals: 65,535 bytes, counted in characters of the connection's
    // character set (UTF8 here: four bytes at most each).
    EXPECT_EQ(info_word(dbc, SQL_MAX_CHAR_LITERAL_LEN), 16383u);
    // A literal of exactly 16383 characters must run, and one of 16384 must fail. This pins the
    // claimed value at the boundary.
    std::string longest = "SELECT CHAR_LENGTH('" + std::string(16383, 'y') + "') FROM RDB$DATABASE";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, text(longest.c_str()), SQL_NTS))) << state_of(SQL_HANDLE_STMT, stmt);
    SQLFreeStmt(stmt, SQL_CLOSE);
    std::string beyond = "SELECT CHAR_LENGTH('" + std::string(16384, 'y') + "') FROM RDB$DATABASE";
    EXPECT_EQ(SQLExecDirect(stmt, text(beyond.c_str()), SQL_NTS), SQL_ERROR);

    // Every interval TIMESTAMPADD and TIMESTAMPDIFF are said to take works.
    const std::pair<SQLUINTEGER, const char *> intervals[] = {
        {SQL_FN_TSI_FRAC_SECOND, "SQL_TSI_FRAC_SECOND"}, {SQL_FN_TSI_SECOND, "SQL_TSI_SECOND"},
        {SQL_FN_TSI_MINUTE, "SQL_TSI_MINUTE"},           {SQL_FN_TSI_HOUR, "SQL_TSI_HOUR"},
        {SQL_FN_TSI_DAY, "SQL_TSI_DAY"},                 {SQL_FN_TSI_WEEK, "SQL_TSI_WEEK"},
        {SQL_FN_TSI_MONTH, "SQL_TSI_MONTH"},             {SQL_FN_TSI_QUARTER, "SQL_TSI_QUARTER"},
        {SQL_FN_TSI_YEAR, "SQL_TSI_YEAR"}};
    // The add mask must claim at least one interval; otherwise the loop would run no query at all.
    SQLUINTEGER add = info_word(dbc, SQL_TIMEDATE_ADD_INTERVALS), diff = info_word(dbc, SQL_TIMEDATE_DIFF_INTERVALS);
    EXPECT_NE(add, 0u);
    for (auto [bit, name] : intervals) {
        std::string sql = std::string("SELECT {fn TIMESTAMPADD(") + name +
                          ", 2, {ts '2024-01-31 10:00:00'})}, {fn TIMESTAMPDIFF(" + name +
                          ", {ts '2024-01-31 10:00:00'}, {ts '2025-03-01 11:30:00'})} FROM RDB$DATABASE";
        // Only intervals the add mask claims are run, and each query uses both functions. The
        // masks are then compared for every interval, whether it was run or not.
        if (add & bit) {
            SQLRETURN rc = SQLExecDirect(stmt, text(sql.c_str()), SQL_NTS);
            // Both the execution and the first fetch must succeed, since an expression error may
            // show up only at fetch time.
            EXPECT_TRUE(SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(stmt))) << name << ": " << state_of(SQL_HANDLE_STMT, stmt);
            SQLFreeStmt(stmt, SQL_CLOSE);
        }
        EXPECT_EQ(add & bit, diff & bit) << name;
    }

    // Every conversion SQL_CONVERT_* claims runs, from a value of the type.
    struct Type {
        SQLUSMALLINT info;
        SQLUINTEGER bit;
        const char *name, *value, *from_text;
    };
    // SQL_FLOAT and SQL_DOUBLE both take a DOUBLE PRECISION value, while SQL_REAL takes Firebird's
    // FLOAT. The binary types have no text form.
    const Type types[] = {
        {SQL_CONVERT_BIGINT, SQL_CVT_BIGINT, "SQL_BIGINT", "CAST(7 AS BIGINT)", "'7'"},
        {SQL_CONVERT_INTEGER, SQL_CVT_INTEGER, "SQL_INTEGER", "7", "'7'"},
        {SQL_CONVERT_SMALLINT, SQL_CVT_SMALLINT, "SQL_SMALLINT", "CAST(7 AS SMALLINT)", "'7'"},
        {SQL_CONVERT_NUMERIC, SQL_CVT_NUMERIC, "SQL_NUMERIC", "CAST(7.5 AS NUMERIC(9,2))", "'7.5'"},
        {SQL_CONVERT_DECIMAL, SQL_CVT_DECIMAL, "SQL_DECIMAL", "CAST(7.5 AS DECIMAL(9,2))", "'7.5'"},
        {SQL_CONVERT_DOUBLE, SQL_CVT_DOUBLE, "SQL_DOUBLE", "CAST(7.5 AS DOUBLE PRECISION)", "'7.5'"},
        {SQL_CONVERT_FLOAT, SQL_CVT_FLOAT, "SQL_FLOAT", "CAST(7.5 AS DOUBLE PRECISION)", "'7.5'"},
        {SQL_CONVERT_REAL, SQL_CVT_REAL, "SQL_REAL", "CAST(7.5 AS FLOAT)", "'7.5'"},
        {SQL_CONVERT_CHAR, SQL_CVT_CHAR, "SQL_CHAR", "CAST('7' AS CHAR(3))", "'7'"},
        {SQL_CONVERT_VARCHAR, SQL_CVT_VARCHAR, "SQL_VARCHAR", "CAST('7' AS VARCHAR(3))", "'7'"},
        {SQL_CONVERT_LONGVARCHAR, SQL_CVT_LONGVARCHAR, "SQL_LONGVARCHAR", "CAST('7' AS BLOB SUB_TYPE TEXT)", "'7'"},
        {SQL_CONVERT_DATE, SQL_CVT_DATE, "SQL_DATE", "DATE '2024-01-02'", "'2024-01-02'"},
        {SQL_CONVERT_TIME, SQL_CVT_TIME, "SQL_TIME", "TIME '10:11:12'", "'10:11:12'"},
        {SQL_CONVERT_TIMESTAMP, SQL_CVT_TIMESTAMP, "SQL_TIMESTAMP", "TIMESTAMP '2024-01-02 10:11:12'",
         "'2024-01-02 10:11:12'"},
        {SQL_CONVERT_BIT, SQL_CVT_BIT, "SQL_BIT", "TRUE", "'TRUE'"},
        {SQL_CONVERT_BINARY, SQL_CVT_BINARY, "SQL_BINARY", "CAST('7' AS CHAR(1) CHARACTER SET OCTETS)", nullptr},
        {SQL_CONVERT_VARBINARY, SQL_CVT_VARBINARY, "SQL_VARBINARY", "CAST('7' AS VARCHAR(1) CHARACTER SET OCTETS)",
         nullptr},
    };
    // Every source is paired with every target that its SQL_CONVERT_* mask claims, and each pair
    // runs one CONVERT query. A pair the driver does not claim is never tried.
    for (const Type &from : types) {
        SQLUINTEGER targets = info_word(dbc, from.info);
        for (const Type &to : types) {
            if (!(targets & to.bit)) continue;
            // A value that reads as the target: the source's own, or for
            // text sources a text in the target's form.
            const char *value = from.value;
            // A text source takes the target's text form. For example, SQL_VARCHAR to SQL_INTEGER
            // converts '7' rather than CAST('7' AS VARCHAR(3)). For binary targets there is no
            // text form, so the source's own value is kept.
            if ((from.info == SQL_CONVERT_CHAR || from.info == SQL_CONVERT_VARCHAR) && to.from_text) value = to.from_text;
            std::string sql = std::string("SELECT {fn CONVERT(") + value + ", " + to.name + ")} FROM RDB$DATABASE";
            SQLRETURN rc = SQLExecDirect(stmt, text(sql.c_str()), SQL_NTS);
            EXPECT_TRUE(SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(stmt))) << sql << ": " << state_of(SQL_HANDLE_STMT, stmt);
            SQLFreeStmt(stmt, SQL_CLOSE);
        }
    }
    // The catalogue functions are there, so the ODBC 2 API level is 1.
    SQLUSMALLINT level = 0;
    // SQL_ODBC_API_CONFORMANCE is a 16-bit value, hence the SQLUSMALLINT variable instead of
    // info_word.
    ASSERT_EQ(SQLGetInfo(dbc, SQL_ODBC_API_CONFORMANCE, &level, sizeof level, nullptr), SQL_SUCCESS);
    EXPECT_EQ(level, SQL_OAC_LEVEL1);
}

} // namespace

namespace {

// Each test starts from a new LV_ARRAY that holds one row, (3, 'taken', 0). Row 3 is the key that
// the array tests collide with.
class Arrays : public ::testing::Test, protected Session {
protected:
    void TearDown() override { close(); }
    void SetUp() override
    {
        open();
        // The drop fails harmlessly when the table does not exist yet, so its result is not
        // checked. The cursor close that follows lets the CREATE use the same handle.
        SQLExecDirect(stmt, text("DROP TABLE LV_ARRAY"), SQL_NTS);
        SQLFreeStmt(stmt, SQL_CLOSE);
        run("CREATE TABLE LV_ARRAY (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), AMOUNT DOUBLE PRECISION)");
        run("INSERT INTO LV_ARRAY VALUES (3, 'taken', 0)");
    }

    // Integer attributes are passed as the pointer argument itself, and pointer attributes as
    // addresses. A null pointer selects the second overload.
    void set(SQLINTEGER attribute, SQLULEN value)
    {
        ASSERT_EQ(SQLSetStmtAttr(stmt, attribute, reinterpret_cast<SQLPOINTER>(value), 0), SQL_SUCCESS);
    }
    void set(SQLINTEGER attribute, void *pointer) { ASSERT_EQ(SQLSetStmtAttr(stmt, attribute, pointer, 0), SQL_SUCCESS); }

    std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        // Each row becomes "ID:NAME:AMOUNT", with the amount as an integer. A NULL name or amount
        // makes the whole text NULL. No indicator is given, so such a row is pushed as the
        // buffer's initial empty text.
        SQLExecDirect(stmt, text("SELECT ID || ':' || NAME || ':' || CAST(AMOUNT AS INTEGER) FROM LV_ARRAY ORDER BY ID"),
                      SQL_NTS);
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            char buffer[64] = "";
            SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, nullptr);
            out.push_back(buffer);
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        return out;
    }
};

TEST_F(Arrays, ColumnWiseWithAFailingRowInTheMiddle)
{
    // Column-wise binding: element i of each array is row i. The name stride is the buffer length
    // 21, that is VARCHAR(20) plus the terminator.
    SQLINTEGER ids[5] = {1, 2, 3, 4, 5};
    char names[5][21] = {"one", "two", "three", "four", "five"};
    double amounts[5] = {10, 20, 30, 40, 50};
    // The fourth name is NULL. For the INTEGER and DOUBLE columns an indicator of 0 just means
    // "not NULL", since their lengths are fixed.
    SQLLEN name_lengths[5] = {SQL_NTS, SQL_NTS, SQL_NTS, SQL_NULL_DATA, SQL_NTS}, fixed[5] = {0, 0, 0, 0, 0};
    // Every status starts at 9, which is no SQL_PARAM_* value, so an entry the driver never writes
    // would be noticed.
    SQLUSMALLINT status[5] = {9, 9, 9, 9, 9};
    SQLULEN processed = 0;
    set(SQL_ATTR_PARAMSET_SIZE, SQLULEN(5));
    set(SQL_ATTR_PARAM_STATUS_PTR, status);
    set(SQL_ATTR_PARAMS_PROCESSED_PTR, &processed);
    ASSERT_EQ(SQLPrepare(stmt, text("INSERT INTO LV_ARRAY VALUES (?, ?, ?)"), SQL_NTS), SQL_SUCCESS);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, fixed);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, names, 21, name_lengths);
    SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, amounts, 0, fixed);
    // Row 3 meets the existing key: it fails, the others go in.
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS_WITH_INFO);
    // processed counts every row reached, failed ones included.
    EXPECT_EQ(processed, 5u);
    EXPECT_EQ(std::vector<int>(status, status + 5),
              (std::vector<int>{SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS}));
    // The failure's diagnostic names its row.
    EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt), "23000");
    SQLLEN row_number = 0;
    // SQL_DIAG_ROW_NUMBER is 1-based, so 3 is the third element of the array.
    ASSERT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_ROW_NUMBER, &row_number, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(row_number, 3);
    SQLLEN count = 0;
    SQLRowCount(stmt, &count);
    // Only the four inserted rows count as affected.
    EXPECT_EQ(count, 4);
    // Unbinding and setting the size back to 1 comes before rows(). A SELECT that still had an
    // array of parameters would be refused, as a later test shows.
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    set(SQL_ATTR_PARAMSET_SIZE, SQLULEN(1));
    // In autocommit mode the rows that succeeded were committed.
    // (Row 4's NULL name makes its text NULL.)
    EXPECT_EQ(rows(), (Strings{"1:one:10", "2:two:20", "3:taken:0", "", "5:five:50"}));
}

TEST_F(Arrays, RowWiseWithIgnoredRowsAndAnOffset)
{
    // Row-wise binding: each parameter's value and indicator sit in one struct. The bind type
    // sizeof(Row) is the step from one row to the next.
    struct Row {
        SQLINTEGER id;
        SQLLEN id_indicator;
        char name[12];
        SQLLEN name_length;
        double amount;
        SQLLEN amount_indicator;
    };
    Row data[4] = {{10, 0, "ten", SQL_NTS, 1, 0},
                   {11, 0, "eleven", SQL_NTS, 2, 0},
                   {12, 0, "twelve", SQL_NTS, 3, 0},
                   {13, 0, "thirteen", SQL_NTS, 4, 0}};
    // The second row is set to SQL_PARAM_IGNORE, so it is never inserted and its status becomes
    // SQL_PARAM_UNUSED.
    SQLUSMALLINT status[4] = {}, operations[4] = {SQL_PARAM_PROCEED, SQL_PARAM_IGNORE, SQL_PARAM_PROCEED, SQL_PARAM_PROCEED};
    // The offset starts at 0. Because it is read through the pointer at each execution, it can be
    // changed later without binding again.
    SQLULEN processed = 0, offset = 0;
    set(SQL_ATTR_PARAM_BIND_TYPE, SQLULEN(sizeof(Row)));
    set(SQL_ATTR_PARAMSET_SIZE, SQLULEN(4));
    set(SQL_ATTR_PARAM_STATUS_PTR, status);
    set(SQL_ATTR_PARAM_OPERATION_PTR, operations);
    set(SQL_ATTR_PARAMS_PROCESSED_PTR, &processed);
    set(SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset);
    // Only row 0's addresses are bound. Row i is found at each address plus i × sizeof(Row).
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &data[0].id, 0, &data[0].id_indicator);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, data[0].name, sizeof data[0].name,
                     &data[0].name_length);
    SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &data[0].amount, 0,
                     &data[0].amount_indicator);
    ASSERT_EQ(SQLExecDirect(stmt, text("INSERT INTO LV_ARRAY VALUES (?, ?, ?)"), SQL_NTS), SQL_SUCCESS)
        << state_of(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(std::vector<int>(status, status + 4),
              (std::vector<int>{SQL_PARAM_SUCCESS, SQL_PARAM_UNUSED, SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS}));
    // The ignored row still counts as processed; only three rows were inserted.
    EXPECT_EQ(processed, 4u);
    SQLLEN count = 0;
    SQLRowCount(stmt, &count);
    EXPECT_EQ(count, 3);

    // The offset moves every bound address: one row (the last) again, as 14.
    SQLULEN one = 1;
    set(SQL_ATTR_PARAMSET_SIZE, one);
    // Only the last element is changed; its name and amount stay "thirteen" and 4.
    data[3].id = 14;
    // The offset is added to every bound address, values and indicators alike. With one row per
    // execution, that row is data[3].
    offset = 3 * sizeof(Row);
    ASSERT_EQ(SQLExecDirect(stmt, text("INSERT INTO LV_ARRAY VALUES (?, ?, ?)"), SQL_NTS), SQL_SUCCESS)
        << state_of(SQL_HANDLE_STMT, stmt);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    // The rows are ordered by ID. 11 is missing because it was ignored, and 14 copies 13's name
    // and amount.
    EXPECT_EQ(rows(), (Strings{"3:taken:0", "10:ten:1", "12:twelve:3", "13:thirteen:4", "14:thirteen:4"}));
}

TEST_F(Arrays, EveryRowFailingIsAnErrorAndAttributesReadBack)
{
    // Both rows repeat the seeded key 3. The indicator pointer is null, so both values count as
    // non-NULL.
    SQLINTEGER ids[2] = {3, 3};
    SQLUSMALLINT status[2] = {};
    set(SQL_ATTR_PARAMSET_SIZE, SQLULEN(2));
    set(SQL_ATTR_PARAM_STATUS_PTR, status);
    SQLULEN size = 0;
    // The set size must read back as set.
    SQLGetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, &size, 0, nullptr);
    EXPECT_EQ(size, 2u);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr);
    // No row succeeds, so the result is SQL_ERROR rather than SQL_SUCCESS_WITH_INFO, and both
    // statuses are errors.
    EXPECT_EQ(SQLExecDirect(stmt, text("INSERT INTO LV_ARRAY (ID) VALUES (?)"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(status[0], SQL_PARAM_ERROR);
    EXPECT_EQ(status[1], SQL_PARAM_ERROR);
    // A query with an array of parameters is refused.
    EXPECT_EQ(SQLExecDirect(stmt, text("SELECT ID FROM LV_ARRAY WHERE ID = ?"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(state_of(SQL_HANDLE_STMT, stmt), "HYC00");
    // A set size of 0 is refused; at least one row is required.
    EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(0)), 0), SQL_ERROR);
}

// A blob parameter has no size to size a buffer by: its column size is
// unknown (0), where a bounded type gives its own.
TEST_F(Arrays, BlobParametersDescribeNoSize)
{
    // The drop fails harmlessly on a new database.
    SQLExecDirect(stmt, text("DROP TABLE LV_SIZES"), SQL_NTS);
    SQLFreeStmt(stmt, SQL_CLOSE);
    run("CREATE TABLE LV_SIZES (T BLOB SUB_TYPE TEXT, B BLOB SUB_TYPE BINARY, V VARCHAR(20))");
    set(SQL_ATTR_ENABLE_AUTO_IPD, SQLULEN(SQL_TRUE));
    ASSERT_EQ(SQLPrepare(stmt, text("INSERT INTO LV_SIZES VALUES (?, ?, ?)"), SQL_NTS), SQL_SUCCESS);
    std::vector<std::pair<SQLSMALLINT, SQLULEN>> described;
    for (SQLUSMALLINT i = 1; i <= 3; ++i) {
        SQLSMALLINT type = 0, digits = -1, nullable = 0;
        // size is preset to 99 and digits to -1, so values the driver did not write stand out.
        SQLULEN size = 99;
        ASSERT_EQ(SQLDescribeParam(stmt, i, &type, &size, &digits, &nullable), SQL_SUCCESS);
        described.emplace_back(type, size);
    }
    EXPECT_EQ(described, (std::vector<std::pair<SQLSMALLINT, SQLULEN>>{
                             {SQL_LONGVARCHAR, 0}, {SQL_LONGVARBINARY, 0}, {SQL_VARCHAR, 20}}));
    // The automatic IPD says the same.
    SQLHDESC ipd = nullptr;
    // The IPD handle comes from the statement attribute. Its first record is the text blob
    // parameter.
    ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, nullptr), SQL_SUCCESS);
    SQLULEN length = 99;
    ASSERT_EQ(SQLGetDescField(ipd, 1, SQL_DESC_LENGTH, &length, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(length, 0u);
}

// Data at execution inside an array: SQLExecute stops at the first row
// with such a parameter, SQLParamData walks that row's parameters in
// order (the token is the row's own element, the processed count names
// the row), then the rows go on to the next row that wants data. Rows
// that fail before and after a stop all report with the final result.
TEST_F(Arrays, DataAtExecutionRowByRowParameterByParameter)
{
    SQLExecDirect(stmt, text("DROP TABLE LV_LATE"), SQL_NTS);
    SQLFreeStmt(stmt, SQL_CLOSE);
    run("CREATE TABLE LV_LATE (ID INTEGER NOT NULL PRIMARY KEY, NOTE BLOB SUB_TYPE TEXT, DATA BLOB SUB_TYPE 0)");
    // The count is shared by every array below, so their sizes and the expected lists stay in
    // step.
    constexpr int rows_in_array = 4;
    // Rows 1 and 3 repeat a key: row 1 fails before the second stop, row 3 after the last.
    SQLINTEGER ids[rows_in_array] = {1, 1, 2, 2};
    char notes[rows_in_array][16] = {"", "plain", "", ""};
    // The third row's binary data is given inline, with length 3. The other rows take theirs at
    // execution time or are NULL.
    char data[rows_in_array][8] = {"", "", "\x01\x02\x03", ""};
    // SQL_LEN_DATA_AT_EXEC(0) evaluates to -100. It marks a parameter whose value comes through
    // SQLPutData, with a length hint of 0.
    const SQLLEN later = SQL_LEN_DATA_AT_EXEC(0);
    // Notes are deferred in rows 0, 2 and 3. Data is deferred in rows 0 and 3, NULL in row 1 and
    // inline in row 2. So the stops come in the order given in the expected walk, and row 1 runs
    // between stops.
    SQLLEN id_ind[rows_in_array] = {}, note_ind[rows_in_array] = {later, SQL_NTS, later, later},
           data_ind[rows_in_array] = {later, SQL_NULL_DATA, 3, later};
    SQLUSMALLINT status[rows_in_array] = {};
    SQLULEN processed = 0;
    set(SQL_ATTR_PARAMSET_SIZE, SQLULEN(rows_in_array));
    set(SQL_ATTR_PARAM_STATUS_PTR, status);
    set(SQL_ATTR_PARAMS_PROCESSED_PTR, &processed);
    ASSERT_EQ(SQLPrepare(stmt, text("INSERT INTO LV_LATE VALUES (?, ?, ?)"), SQL_NTS), SQL_SUCCESS);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, id_ind);
    // The buffer length sizeof notes[0] = 16 makes element i start at notes + 16i. That is why a
    // token can be compared with notes[row].
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 0, 0, notes, sizeof notes[0], note_ind);
    SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 0, 0, data, sizeof data[0], data_ind);

    // Each stop: the row (from the processed count) and the parameter (by its token).
    std::vector<std::string> walk;
    // Row r's note is 3000 copies of 'a' + r. Row 0 gives "aa..." and row 2 gives "cc...", which
    // the final query checks.
    auto long_text = [](int row) { return std::string(3000, char('a' + row)); };
    SQLRETURN rc = SQLExecute(stmt);
    SQLPOINTER token = nullptr;
    while (rc == SQL_NEED_DATA) {
        // Each SQLParamData gives either the next deferred parameter, with SQL_NEED_DATA, or the
        // array's final result.
        rc = SQLParamData(stmt, &token);
        if (rc != SQL_NEED_DATA) break;
        // processed counts rows reached so far, so the row now waiting is processed − 1.
        int row = int(processed) - 1;
        ASSERT_GE(row, 0);
        if (token == notes[row]) {
            walk.push_back(std::to_string(row) + ":note");
            std::string note = long_text(row);
            // Two pieces: the parts join.
            ASSERT_EQ(SQLPutData(stmt, note.data(), 1000), SQL_SUCCESS);
            ASSERT_EQ(SQLPutData(stmt, note.data() + 1000, SQLLEN(note.size() - 1000)), SQL_SUCCESS);
        } else if (token == data[row]) {
            walk.push_back(std::to_string(row) + ":data");
            // Each byte has the row number as its value. Only the length, 5000, is checked later.
            std::string bytes(5000, char(row));
            ASSERT_EQ(SQLPutData(stmt, bytes.data(), SQLLEN(bytes.size())), SQL_SUCCESS);
        } else {
            FAIL() << "a token that is no element of row " << row;
        }
    }
    // One row succeeded and one failed, so the final result is SQL_SUCCESS_WITH_INFO.
    EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO) << state_of(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(walk, (Strings{"0:note", "0:data", "2:note", "3:note", "3:data"}));
    EXPECT_EQ(processed, SQLULEN(rows_in_array));
    EXPECT_EQ(std::vector<int>(status, status + rows_in_array),
              (std::vector<int>{SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_SUCCESS, SQL_PARAM_ERROR}));
    // Both failures, the one before the last stops too, with their rows.
    SQLINTEGER records = 0;
    // Record 0 is the header; SQL_DIAG_NUMBER gives the count of status records.
    SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &records, 0, nullptr);
    std::vector<SQLLEN> numbers;
    for (SQLSMALLINT i = 1; i <= records; ++i) {
        SQLLEN number = 0;
        SQLCHAR state[6] = "";
        SQLGetDiagField(SQL_HANDLE_STMT, stmt, i, SQL_DIAG_ROW_NUMBER, &number, 0, nullptr);
        SQLGetDiagField(SQL_HANDLE_STMT, stmt, i, SQL_DIAG_SQLSTATE, state, sizeof state, nullptr);
        EXPECT_STREQ(reinterpret_cast<char *>(state), "23000");
        numbers.push_back(number);
    }
    // The row numbers are 1-based: the second and fourth elements.
    EXPECT_EQ(numbers, (std::vector<SQLLEN>{2, 4}));
    SQLLEN count = 0;
    SQLRowCount(stmt, &count);
    // Two of the four rows were inserted.
    EXPECT_EQ(count, 2);
    // The parameters are reset and the set size set back to 1, so the SELECT runs as a single
    // statement.
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    set(SQL_ATTR_PARAMSET_SIZE, SQLULEN(1));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
        stmt, text("SELECT ID, CHAR_LENGTH(NOTE), SUBSTRING(NOTE FROM 1 FOR 2), OCTET_LENGTH(DATA) FROM LV_LATE ORDER BY ID"),
        SQL_NTS)));
    Strings stored;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        std::string row;
        for (SQLUSMALLINT column = 1; column <= 4; ++column) {
            char value[16] = "";
            SQLGetData(stmt, column, SQL_C_CHAR, value, sizeof value, nullptr);
            row += std::string(column > 1 ? ":" : "") + value;
        }
        stored.push_back(row);
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    // ID 1 has row 0's long note and 5000 data bytes. ID 2 has row 2's note and its 3 inline
    // bytes. The failed rows left nothing.
    EXPECT_EQ(stored, (Strings{"1:3000:aa:5000", "2:3000:cc:3"}));
}

// SQLCancel while an array waits for data ends it: in autocommit mode the
// rows that already ran are rolled back with the array's transaction, and
// the statement runs again as usual.
TEST_F(Arrays, CancelWhileWaitingForDataCommitsNothing)
{
    // Row 0 is complete, while row 1's name is marked SQL_DATA_AT_EXEC. Row 0 therefore runs
    // before the stop.
    SQLINTEGER ids[2] = {40, 41};
    char names[2][8] = {"first", ""};
    SQLLEN name_ind[2] = {SQL_NTS, SQL_DATA_AT_EXEC};
    set(SQL_ATTR_PARAMSET_SIZE, SQLULEN(2));
    ASSERT_EQ(SQLPrepare(stmt, text("INSERT INTO LV_ARRAY (ID, NAME) VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, names, sizeof names[0], name_ind);
    ASSERT_EQ(SQLExecute(stmt), SQL_NEED_DATA);
    SQLPOINTER token = nullptr;
    // The token is row 1's name element, confirming that execution stopped at the second row.
    ASSERT_EQ(SQLParamData(stmt, &token), SQL_NEED_DATA);
    EXPECT_EQ(token, names[1]);
    // Cancelling ends the wait without supplying the data.
    ASSERT_EQ(SQLCancel(stmt), SQL_SUCCESS);
    // The bindings are the application's again: both rows run in full.
    name_ind[1] = SQL_NTS;
    std::strcpy(names[1], "second");
    // This runs row 0 again with ID 40. Had the cancelled run committed that row, the key would
    // clash and the result would not be SQL_SUCCESS.
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << state_of(SQL_HANDLE_STMT, stmt);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    set(SQL_ATTR_PARAMSET_SIZE, SQLULEN(1));
    // Both new rows have a NULL amount, so their composed text is NULL and shows as "".
    EXPECT_EQ(rows(), (Strings{"3:taken:0", "", ""}));
    // Each name is counted once, so 2 means neither was inserted twice.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, text("SELECT COUNT(*) FROM LV_ARRAY WHERE NAME IN ('first', 'second')"), SQL_NTS)));
    EXPECT_EQ(column_values(1), Strings{"2"});
}

// In autocommit mode an array is one transaction; when its commit fails
// (here a database trigger refuses it) nothing is committed and every row
// becomes an error: those that had succeeded too, with the commit's
// failure as a record of no one row.
TEST_F(Arrays, AFailedCommitMakesEveryRowAnError)
{
    // The trigger raises this exception on any commit while a row named 'veto' exists. So the
    // array's inserts can run, but its commit cannot succeed.
    run("CREATE EXCEPTION LV_VETOED 'the commit is vetoed'");
    run("CREATE TRIGGER LV_VETO ON TRANSACTION COMMIT AS BEGIN "
        "IF (EXISTS (SELECT 1 FROM LV_ARRAY WHERE NAME = 'veto')) THEN EXCEPTION LV_VETOED; END");
    // The third ID repeats the seeded key, the second name triggers the veto, and the fifth row is
    // ignored.
    SQLINTEGER ids[5] = {20, 21, 3, 22, 23};
    char names[5][8] = {"a", "veto", "dup", "b", "skip"};
    SQLUSMALLINT status[5] = {}, operations[5] = {SQL_PARAM_PROCEED, SQL_PARAM_PROCEED, SQL_PARAM_PROCEED,
                                                  SQL_PARAM_PROCEED, SQL_PARAM_IGNORE};
    set(SQL_ATTR_PARAMSET_SIZE, SQLULEN(5));
    set(SQL_ATTR_PARAM_STATUS_PTR, status);
    set(SQL_ATTR_PARAM_OPERATION_PTR, operations);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr);
    // No indicator is given, so each name is read as null-terminated text. The column size is 7
    // and the buffer stride is 8.
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, names, sizeof names[0], nullptr);
    // The bindings are made before preparing; they are kept through SQLPrepare.
    ASSERT_EQ(SQLPrepare(stmt, text("INSERT INTO LV_ARRAY (ID, NAME) VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(stmt), SQL_ERROR);
    // The duplicate failed by itself, and rows 1, 2 and 4 are errors too because their commit
    // failed. The ignored row stays unused.
    EXPECT_EQ(std::vector<int>(status, status + 5), (std::vector<int>{SQL_PARAM_ERROR, SQL_PARAM_ERROR, SQL_PARAM_ERROR,
                                                                      SQL_PARAM_ERROR, SQL_PARAM_UNUSED}));
    // The duplicate's record names its row; the commit's names none.
    SQLINTEGER records = 0;
    SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &records, 0, nullptr);
    ASSERT_EQ(records, 2);
    SQLLEN numbers[2] = {};
    char message[1024] = "";
    for (SQLSMALLINT i = 1; i <= 2; ++i)
        SQLGetDiagField(SQL_HANDLE_STMT, stmt, i, SQL_DIAG_ROW_NUMBER, &numbers[i - 1], 0, nullptr);
    // The message is read from record 2, the commit's record. It carries the exception's text.
    SQLGetDiagField(SQL_HANDLE_STMT, stmt, 2, SQL_DIAG_MESSAGE_TEXT, message, sizeof message, nullptr);
    EXPECT_EQ(numbers[0], 3);
    // The commit belongs to no single row, so its record has SQL_NO_ROW_NUMBER.
    EXPECT_EQ(numbers[1], SQL_NO_ROW_NUMBER);
    EXPECT_NE(std::strstr(message, "the commit is vetoed"), nullptr) << message;
    // Nothing was committed, so no row counts as affected.
    SQLLEN count = -5;
    // The row count is read from the diagnostic header. It starts at -5 so that an unwritten value
    // shows.
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_ROW_COUNT, &count, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(count, 0);
    // The statement is reset, and the status and operation pointers are cleared, before run() and
    // rows() use the same handle. Otherwise those statements would use arrays meant for this one.
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    set(SQL_ATTR_PARAMSET_SIZE, SQLULEN(1));
    set(SQL_ATTR_PARAM_OPERATION_PTR, nullptr);
    set(SQL_ATTR_PARAM_STATUS_PTR, nullptr);
    // The trigger is dropped first because it refers to the exception.
    run("DROP TRIGGER LV_VETO");
    run("DROP EXCEPTION LV_VETOED");
    // Only the seeded row remains, so none of the array's rows were committed.
    EXPECT_EQ(rows(), (Strings{"3:taken:0"}));
}

} // namespace

namespace {

TEST_F(Arrays, RowArraysColumnAndRowWise)
{
    // Adds nine rows with IDs of 100 plus a relation ID. Together with the seeded row that makes
    // ten.
    run("INSERT INTO LV_ARRAY SELECT FIRST 9 RDB$RELATION_ID + 100, 'n' || RDB$RELATION_ID, RDB$RELATION_ID "
        "FROM RDB$RELATIONS ORDER BY RDB$RELATION_ID");
    // Column-wise: 4 rows a fetch over 10 rows gives 4, 4, 2 and the end.
    SQLINTEGER ids[4];
    // 8 bytes are enough for 'n' plus the relation ID and a terminator.
    char names[4][8];
    SQLLEN id_ind[4], name_ind[4];
    SQLUSMALLINT status[4];
    SQLULEN fetched = 0;
    set(SQL_ATTR_ROW_ARRAY_SIZE, SQLULEN(4));
    set(SQL_ATTR_ROW_STATUS_PTR, status);
    set(SQL_ATTR_ROWS_FETCHED_PTR, &fetched);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, text("SELECT ID, NAME FROM LV_ARRAY ORDER BY ID"), SQL_NTS)));
    // Columns may be bound after execution, before the first fetch. Element i of each array
    // receives row i of the block.
    SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, id_ind);
    SQLBindCol(stmt, 2, SQL_C_CHAR, names, sizeof names[0], name_ind);
    std::vector<std::string> seen;
    std::vector<SQLULEN> sizes;
    SQLRETURN rc;
    // The loop runs until SQL_NO_DATA. Any other non-success return stops the test with its
    // SQLSTATE.
    while ((rc = SQLFetch(stmt)) != SQL_NO_DATA) {
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << state_of(SQL_HANDLE_STMT, stmt);
        sizes.push_back(fetched);
        for (SQLULEN i = 0; i < fetched; ++i) {
            EXPECT_EQ(status[i], SQL_ROW_SUCCESS);
            seen.push_back(std::to_string(ids[i]) + ":" + names[i]);
        }
        // Entries past the rows fetched must read SQL_ROW_NOROW. In the last block of 2 rows,
        // these are entries 2 and 3.
        for (SQLULEN i = fetched; i < 4; ++i)
            EXPECT_EQ(status[i], SQL_ROW_NOROW);
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    EXPECT_EQ(sizes, (std::vector<SQLULEN>{4, 4, 2}));
    ASSERT_EQ(seen.size(), 10u);
    // The seeded ID 3 sorts first, and the smallest added ID is 100.
    EXPECT_EQ(seen[0], "3:taken");
    EXPECT_EQ(seen[1].substr(0, 4), "100:");

    // Row-wise with an offset: the second half of a 6-row block.
    struct Row {
        SQLINTEGER id;
        SQLLEN id_ind;
        double amount;
        SQLLEN amount_ind;
    } block[6] = {};
    // With 3 rows per fetch and this offset, the rows land in block[3], block[4] and block[5].
    // block[0] to block[2] keep their zeros.
    SQLULEN offset = 3 * sizeof(Row);
    // Removes the column-wise bindings, so the row-wise bindings below start from nothing.
    SQLFreeStmt(stmt, SQL_UNBIND);
    set(SQL_ATTR_ROW_ARRAY_SIZE, SQLULEN(3));
    set(SQL_ATTR_ROW_BIND_TYPE, SQLULEN(sizeof(Row)));
    set(SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, text("SELECT ID, AMOUNT FROM LV_ARRAY ORDER BY ID"), SQL_NTS)));
    SQLBindCol(stmt, 1, SQL_C_SLONG, &block[0].id, 0, &block[0].id_ind);
    SQLBindCol(stmt, 2, SQL_C_DOUBLE, &block[0].amount, 0, &block[0].amount_ind);
    // The status and fetched pointers set earlier are still in force, so fetched reports this
    // block's rows.
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
    EXPECT_EQ(fetched, 3u);
    EXPECT_EQ(block[0].id, 0);
    EXPECT_EQ(block[3].id, 3);
    EXPECT_EQ(block[4].id, 100);
    // A non-NULL double reports its byte length, sizeof(double), in the indicator.
    EXPECT_EQ(block[5].amount_ind, SQLLEN(sizeof(double)));
    SQLULEN size = 0;
    // The row array size reads back as the 3 set above.
    SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &size, 0, nullptr);
    EXPECT_EQ(size, 3u);
    SQLFreeStmt(stmt, SQL_CLOSE);
}

} // namespace
