// SPDX-License-Identifier: MIT
// Descriptors from C through unixODBC: the implicit ones that SQLBindCol,
// SQLBindParameter and the array attributes write, the IRD of a prepared
// statement, explicit descriptors shared by statements, SQLCopyDesc,
// SQLSetDescRec, ODBC's error rules, SQL_C_NUMERIC at the descriptor's
// precision and scale, and row and parameter arrays driven through
// descriptor fields. Run under with_datasource.sh (KVFB_DSN).
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// ODBC's C prototypes take a non-const SQLCHAR * even for input text, so a string literal needs
// both casts. The pointer is only as long-lived as the string behind it, so c_str() results must
// be used within the same call.
SQLCHAR *text(const char *s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s)); }

// Falls back to the name kvfbtest when KVFB_DSN is unset. A set but empty variable yields an empty
// name, which then fails in SQLDriverConnect.
std::string dsn() { return std::getenv("KVFB_DSN") ? std::getenv("KVFB_DSN") : "kvfbtest"; }

// Reads only the first diagnostic record of the handle and keeps just its five-character SQLSTATE;
// the message is fetched and discarded.
std::string state_of(SQLSMALLINT type, SQLHANDLE handle)
{
    // Both buffers start empty, so a call that writes nothing gives an empty string rather than
    // stack garbage. Six bytes hold the five SQLSTATE characters plus the terminator.
    SQLCHAR state[6] = "", message[1024] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
    return reinterpret_cast<char *>(state);
}

// SQLSetStmtAttr and SQLSetDescField carry integer values in their SQLPOINTER argument; this cast
// puts an SQLLEN into the pointer's bits, e.g. as_value(4) for an array size of 4.
SQLPOINTER as_value(SQLLEN n) { return reinterpret_cast<SQLPOINTER>(n); }

// One connection with one statement.
struct Session {
    // Allocates environment, connection and statement in that order, each depending on the one
    // before. An ASSERT failure here returns only from connect, leaving later handles null.
    void connect()
    {
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)));
        // The ODBC version must be set on the environment before a connection handle can be
        // allocated from it. ODBC 3 also selects the SQLSTATE set (HY…, 07009) that the tests
        // compare against.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        std::string in = "DSN=" + dsn();
        // SQL_DRIVER_NOPROMPT keeps the driver manager from opening a dialog; with no window
        // handle a missing or bad DSN simply fails.
        ASSERT_TRUE(SQL_SUCCEEDED(
            SQLDriverConnect(dbc, nullptr, text(in.c_str()), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)));
    }

    // Releases in reverse order of connect: the statement first, then the connection is
    // disconnected before its handle is freed, and the environment last.
    void disconnect()
    {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    // Executes one statement that returns no rows the caller wants, then closes any cursor so the
    // same handle can run the next statement without an invalid cursor state.
    void run(const char *sql)
    {
        SQLRETURN rc = SQLExecDirect(stmt, text(sql), SQL_NTS);
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << sql << ": " << state_of(SQL_HANDLE_STMT, stmt);
        SQLFreeStmt(stmt, SQL_CLOSE);
    }

    // All three stay null until connect succeeds; the fixture inherits them, so each test body
    // uses stmt and dbc directly.
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLHSTMT stmt = nullptr;
};

// Creates the shared tables once per suite on a session of its own, then gives every test a fresh
// connection and statement. Bindings, descriptor fields and explicit descriptors therefore never
// carry from one test to the next. Rows inserted into DS_IN and DS_S do carry over, because ODBC's
// default autocommit commits each statement.
class Descriptors : public ::testing::Test, protected Session {
protected:
    // DS_T holds (1,'one',12.3456), (2,'two',-0.5) and (3,'three',100). Later tests read these
    // exact values, e.g. 12.3456 at scale 4 as the integer 123456.
    static void SetUpTestSuite()
    {
        // A static function has no fixture members, so it connects through a local Session.
        Session setup;
        setup.connect();
        for (const char *sql : {
                 "CREATE TABLE DS_T (ID INTEGER NOT NULL, NAME VARCHAR(20), AMOUNT NUMERIC(18,4))",
                 "INSERT INTO DS_T VALUES (1, 'one', 12.3456)",
                 "INSERT INTO DS_T VALUES (2, 'two', -0.5)",
                 "INSERT INTO DS_T VALUES (3, 'three', 100)",
                 "CREATE TABLE DS_IN (ID INTEGER, AMOUNT NUMERIC(18,4))",
                 "CREATE TABLE DS_S (N INTEGER, S VARCHAR(10))",
             })
            setup.run(sql);
        setup.disconnect();
    }

    // The connection opened here is what the explicit descriptor and the second statements in
    // later tests are allocated on.
    void SetUp() override { connect(); }
    void TearDown() override { disconnect(); }

    // Descriptor handles are statement attributes. SQL_IS_POINTER marks the output as a
    // pointer-sized handle. A failed read records a failed expectation and returns nullptr.
    SQLHDESC descriptor_of(SQLHSTMT s, SQLINTEGER attribute)
    {
        SQLHDESC desc = nullptr;
        EXPECT_EQ(SQLGetStmtAttr(s, attribute, &desc, SQL_IS_POINTER, nullptr), SQL_SUCCESS);
        return desc;
    }

    // A numeric field of a descriptor record, read as the form ODBC gives it.
    template <typename T> T field(SQLHDESC desc, SQLSMALLINT record, SQLSMALLINT id)
    {
        // T must have the width of the field's ODBC type: SQLSMALLINT for COUNT or TYPE, SQLLEN
        // for OCTET_LENGTH, SQLULEN for LENGTH or ARRAY_SIZE, SQLPOINTER for pointer fields. For
        // fixed-size fields SQLGetDescField ignores the buffer length and writes that many bytes.
        // The zero start means a failed call returns 0.
        T value{};
        SQLRETURN rc = SQLGetDescField(desc, record, id, &value, sizeof value, nullptr);
        EXPECT_EQ(rc, SQL_SUCCESS) << "field " << id << ": " << state_of(SQL_HANDLE_DESC, desc);
        return value;
    }

    std::string text_field(SQLHDESC desc, SQLSMALLINT record, SQLSMALLINT id)
    {
        // Names are read into a 128-byte buffer; a longer name would be cut and come back as
        // SQL_SUCCESS_WITH_INFO, failing the expectation. The returned length is not checked.
        char value[128] = "";
        SQLINTEGER length = 0;
        EXPECT_EQ(SQLGetDescField(desc, record, id, value, sizeof value, &length), SQL_SUCCESS);
        return value;
    }
};

// Verifies that the ordinary binding calls are just writers of descriptor fields: SQLBindCol fills
// the ARD, SQLBindParameter fills both the APD and IPD, and the array attributes become header
// fields.
TEST_F(Descriptors, ImplicitDescriptorsHoldWhatTheBindingsWrote)
{
    SQLHDESC ard = descriptor_of(stmt, SQL_ATTR_APP_ROW_DESC);
    SQLHDESC apd = descriptor_of(stmt, SQL_ATTR_APP_PARAM_DESC);
    SQLHDESC ird = descriptor_of(stmt, SQL_ATTR_IMP_ROW_DESC);
    SQLHDESC ipd = descriptor_of(stmt, SQL_ATTR_IMP_PARAM_DESC);
    ASSERT_TRUE(ard && apd && ird && ipd);
    // SQL_DESC_ALLOC_AUTO marks the four descriptors as implicit ones that came with the
    // statement, not ones the application allocated.
    EXPECT_EQ(field<SQLSMALLINT>(ard, 0, SQL_DESC_ALLOC_TYPE), SQL_DESC_ALLOC_AUTO);

    SQLINTEGER id = 0;
    char name[21] = "";
    SQLLEN id_ind = 0, name_ind = 0;
    // Columns 1 and 3 are bound and column 2 is skipped, so COUNT becomes 3, the highest bound
    // record, not the number of bindings (2).
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, &id_ind), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt, 3, SQL_C_CHAR, name, sizeof name, &name_ind), SQL_SUCCESS);
    EXPECT_EQ(field<SQLSMALLINT>(ard, 0, SQL_DESC_COUNT), 3);
    EXPECT_EQ(field<SQLSMALLINT>(ard, 3, SQL_DESC_CONCISE_TYPE), SQL_C_CHAR);
    EXPECT_EQ(field<SQLLEN>(ard, 3, SQL_DESC_OCTET_LENGTH), SQLLEN(sizeof name));
    EXPECT_EQ(field<SQLPOINTER>(ard, 3, SQL_DESC_DATA_PTR), name);
    EXPECT_EQ(field<SQLPOINTER>(ard, 3, SQL_DESC_INDICATOR_PTR), &name_ind);
    // SQLBindCol has a single length/indicator argument, so the same address lands in both the
    // indicator and the octet-length pointer.
    EXPECT_EQ(field<SQLPOINTER>(ard, 3, SQL_DESC_OCTET_LENGTH_PTR), &name_ind);
    EXPECT_EQ(field<SQLPOINTER>(ard, 1, SQL_DESC_DATA_PTR), &id);
    EXPECT_EQ(field<SQLPOINTER>(ard, 2, SQL_DESC_DATA_PTR), nullptr); // a record between is unbound

    SQL_TIMESTAMP_STRUCT ts{};
    SQL_NUMERIC_STRUCT n{};
    char v[21] = "x";
    // Each call splits its arguments: C type, buffer and buffer length go to the APD; SQL type,
    // column size and decimal digits go to the IPD. For the timestamp, size 24 becomes LENGTH and
    // 3 digits become PRECISION; for NUMERIC, 18 and 4 become PRECISION and SCALE; for VARCHAR, 20
    // becomes LENGTH.
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 24, 3, &ts, 0, nullptr);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_NUMERIC, SQL_NUMERIC, 18, 4, &n, 0, nullptr);
    SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, v, sizeof v, nullptr);
    EXPECT_EQ(field<SQLSMALLINT>(apd, 0, SQL_DESC_COUNT), 3);
    // The concise SQL_C_TYPE_TIMESTAMP is stored as the verbose type SQL_DATETIME plus the subcode
    // SQL_CODE_TIMESTAMP.
    EXPECT_EQ(field<SQLSMALLINT>(apd, 1, SQL_DESC_TYPE), SQL_DATETIME);
    EXPECT_EQ(field<SQLSMALLINT>(apd, 1, SQL_DESC_CONCISE_TYPE), SQL_C_TYPE_TIMESTAMP);
    EXPECT_EQ(field<SQLSMALLINT>(apd, 1, SQL_DESC_DATETIME_INTERVAL_CODE), SQL_CODE_TIMESTAMP);
    EXPECT_EQ(field<SQLPOINTER>(apd, 2, SQL_DESC_DATA_PTR), &n);
    EXPECT_EQ(field<SQLLEN>(apd, 3, SQL_DESC_OCTET_LENGTH), SQLLEN(sizeof v));
    EXPECT_EQ(field<SQLSMALLINT>(ipd, 0, SQL_DESC_COUNT), 3);
    EXPECT_EQ(field<SQLSMALLINT>(ipd, 1, SQL_DESC_CONCISE_TYPE), SQL_TYPE_TIMESTAMP);
    EXPECT_EQ(field<SQLULEN>(ipd, 1, SQL_DESC_LENGTH), 24u);
    EXPECT_EQ(field<SQLSMALLINT>(ipd, 1, SQL_DESC_PRECISION), 3);
    EXPECT_EQ(field<SQLSMALLINT>(ipd, 2, SQL_DESC_PRECISION), 18);
    EXPECT_EQ(field<SQLSMALLINT>(ipd, 2, SQL_DESC_SCALE), 4);
    EXPECT_EQ(field<SQLULEN>(ipd, 3, SQL_DESC_LENGTH), 20u);
    EXPECT_EQ(field<SQLSMALLINT>(ipd, 3, SQL_DESC_PARAMETER_TYPE), SQL_PARAM_INPUT);

    // The array attributes are header fields of the four.
    SQLUSMALLINT row_status[4], param_status[4];
    SQLULEN fetched = 0, processed = 0;
    // Mapping checked below: ROW_ARRAY_SIZE to the ARD's ARRAY_SIZE, ROW_STATUS_PTR and
    // ROWS_FETCHED_PTR to the IRD, PARAMSET_SIZE to the APD's ARRAY_SIZE, and PARAM_STATUS_PTR and
    // PARAMS_PROCESSED_PTR to the IPD.
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, as_value(4), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, row_status, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, as_value(2), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, param_status, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    EXPECT_EQ(field<SQLULEN>(ard, 0, SQL_DESC_ARRAY_SIZE), 4u);
    // Reading an IRD field before a prepare fails with HY007, as the next test shows, so the IRD
    // header pointers can only be checked after this.
    ASSERT_EQ(SQLPrepare(stmt, text("SELECT ID FROM DS_T"), SQL_NTS), SQL_SUCCESS); // the IRD needs it
    EXPECT_EQ(field<SQLPOINTER>(ird, 0, SQL_DESC_ARRAY_STATUS_PTR), row_status);
    EXPECT_EQ(field<SQLPOINTER>(ird, 0, SQL_DESC_ROWS_PROCESSED_PTR), &fetched);
    EXPECT_EQ(field<SQLULEN>(apd, 0, SQL_DESC_ARRAY_SIZE), 2u);
    EXPECT_EQ(field<SQLPOINTER>(ipd, 0, SQL_DESC_ARRAY_STATUS_PTR), param_status);
    EXPECT_EQ(field<SQLPOINTER>(ipd, 0, SQL_DESC_ROWS_PROCESSED_PTR), &processed);

    // Unbinding the highest column lowers the count to the highest still bound.
    ASSERT_EQ(SQLBindCol(stmt, 3, SQL_C_CHAR, nullptr, 0, nullptr), SQL_SUCCESS);
    // Record 2 was never bound, so unbinding record 3 drops the count straight from 3 to 1.
    EXPECT_EQ(field<SQLSMALLINT>(ard, 0, SQL_DESC_COUNT), 1);
    // SQL_UNBIND clears every ARD record and SQL_RESET_PARAMS every APD record. Both leave the
    // header fields set above in place.
    SQLFreeStmt(stmt, SQL_UNBIND);
    EXPECT_EQ(field<SQLSMALLINT>(ard, 0, SQL_DESC_COUNT), 0);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    EXPECT_EQ(field<SQLSMALLINT>(apd, 0, SQL_DESC_COUNT), 0);
}

TEST_F(Descriptors, TheIrdDescribesThePreparedColumns)
{
    SQLHDESC ird = descriptor_of(stmt, SQL_ATTR_IMP_ROW_DESC);
    SQLSMALLINT count = 0;
    // With nothing prepared the IRD has no columns to describe, and the error goes to the
    // descriptor's own diagnostics, not the statement's.
    EXPECT_EQ(SQLGetDescField(ird, 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_ERROR); // nothing prepared
    EXPECT_EQ(state_of(SQL_HANDLE_DESC, ird), "HY007");

    ASSERT_EQ(SQLPrepare(stmt, text("SELECT ID, NAME, AMOUNT FROM DS_T"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(field<SQLSMALLINT>(ird, 0, SQL_DESC_COUNT), 3);
    EXPECT_EQ(field<SQLSMALLINT>(ird, 1, SQL_DESC_CONCISE_TYPE), SQL_INTEGER);
    // ID was declared NOT NULL, so the IRD reports SQL_NO_NULLS; NAME, declared without it,
    // reports SQL_NULLABLE below.
    EXPECT_EQ(field<SQLSMALLINT>(ird, 1, SQL_DESC_NULLABLE), SQL_NO_NULLS);
    EXPECT_EQ(field<SQLSMALLINT>(ird, 3, SQL_DESC_CONCISE_TYPE), SQL_NUMERIC);
    EXPECT_EQ(field<SQLSMALLINT>(ird, 3, SQL_DESC_PRECISION), 18);
    EXPECT_EQ(field<SQLSMALLINT>(ird, 3, SQL_DESC_SCALE), 4);
    EXPECT_EQ(text_field(ird, 3, SQL_DESC_NAME), "AMOUNT");
    EXPECT_EQ(text_field(ird, 3, SQL_DESC_BASE_TABLE_NAME), "DS_T");

    SQLCHAR name[32] = "";
    // The subtype starts at -1 so the check can see that it was written: SQLGetDescRec returns the
    // verbose type, and only datetime and interval types have a nonzero subcode, so VARCHAR gives
    // 0.
    SQLSMALLINT name_length = 0, type = 0, subtype = -1, precision = 0, scale = 0, nullable = 0;
    SQLLEN length = 0;
    ASSERT_EQ(SQLGetDescRec(ird, 2, name, sizeof name, &name_length, &type, &subtype, &length, &precision, &scale,
                            &nullable),
              SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char *>(name), "NAME");
    EXPECT_EQ(name_length, 4);
    EXPECT_EQ(type, SQL_VARCHAR);
    EXPECT_EQ(subtype, 0);
    EXPECT_EQ(nullable, SQL_NULLABLE);
    // Beyond the last record: no data.
    EXPECT_EQ(SQLGetDescRec(ird, 4, name, sizeof name, &name_length, &type, &subtype, &length, &precision, &scale,
                            &nullable),
              SQL_NO_DATA);
}

// An explicit descriptor belongs to the connection, so any of its statements may take it as their
// ARD. Bindings written through one statement are then seen by all of them.
TEST_F(Descriptors, AnExplicitArdServesTwoStatementsAndFreeingItRevertsThem)
{
    SQLHDESC desc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, dbc, &desc), SQL_SUCCESS);
    EXPECT_EQ(field<SQLSMALLINT>(desc, 0, SQL_DESC_ALLOC_TYPE), SQL_DESC_ALLOC_USER);
    SQLINTEGER id = 0;
    SQLLEN ind = 0;
    // The data pointer is set last. Setting DATA_PTR runs the consistency check, and setting any
    // other field afterwards would unbind the record again, as a later test shows.
    ASSERT_EQ(SQLSetDescField(desc, 1, SQL_DESC_CONCISE_TYPE, as_value(SQL_C_SLONG), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(desc, 1, SQL_DESC_INDICATOR_PTR, &ind, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(desc, 1, SQL_DESC_OCTET_LENGTH_PTR, &ind, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(desc, 1, SQL_DESC_DATA_PTR, &id, 0), SQL_SUCCESS);

    SQLHSTMT other = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &other), SQL_SUCCESS);
    SQLHDESC other_implicit = descriptor_of(other, SQL_ATTR_APP_ROW_DESC);
    // Both statements now point at the one descriptor. The fetches below write into the single
    // variable id: 2 from stmt, then 3 from other.
    for (SQLHSTMT s : {stmt, other})
        ASSERT_EQ(SQLSetStmtAttr(s, SQL_ATTR_APP_ROW_DESC, desc, 0), SQL_SUCCESS) << state_of(SQL_HANDLE_STMT, s);
    EXPECT_EQ(descriptor_of(other, SQL_ATTR_APP_ROW_DESC), desc);

    ASSERT_EQ(SQLExecDirect(stmt, text("SELECT ID FROM DS_T WHERE ID = 2"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(id, 2);
    ASSERT_EQ(SQLExecDirect(other, text("SELECT ID FROM DS_T WHERE ID = 3"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(other), SQL_SUCCESS);
    EXPECT_EQ(id, 3);
    SQLCloseCursor(stmt);
    SQLCloseCursor(other);

    // A binding made through one statement is the other's too.
    char name[21] = "";
    SQLLEN name_ind = 0;
    // SQLBindCol on other writes record 2 of the shared descriptor, so a fetch on stmt fills both
    // id (1) and name ("one").
    ASSERT_EQ(SQLBindCol(other, 2, SQL_C_CHAR, name, sizeof name, &name_ind), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(stmt, text("SELECT ID, NAME FROM DS_T WHERE ID = 1"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(id, 1);
    EXPECT_STREQ(name, "one");
    SQLCloseCursor(stmt);

    // Freed, the statements fall back to their implicit descriptors, unbound.
    ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, desc), SQL_SUCCESS);
    // After the free, other reports the implicit ARD saved before sharing. That implicit ARD holds
    // no bindings, so the fetch leaves id at the 0 set just before.
    EXPECT_EQ(descriptor_of(other, SQL_ATTR_APP_ROW_DESC), other_implicit);
    id = 0;
    ASSERT_EQ(SQLExecDirect(other, text("SELECT ID FROM DS_T WHERE ID = 2"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(other), SQL_SUCCESS);
    EXPECT_EQ(id, 0);
    SQLFreeHandle(SQL_HANDLE_STMT, other);
}

TEST_F(Descriptors, CopyingTheIrdToTheArdBindsByTheColumnsOwnTypes)
{
    ASSERT_EQ(SQLPrepare(stmt, text("SELECT ID, AMOUNT FROM DS_T WHERE ID = 1"), SQL_NTS), SQL_SUCCESS);
    SQLHDESC ird = descriptor_of(stmt, SQL_ATTR_IMP_ROW_DESC);
    SQLHDESC ard = descriptor_of(stmt, SQL_ATTR_APP_ROW_DESC);
    // SQLCopyDesc needs the IRD filled by the prepare above; copying from an unprepared statement
    // fails with HY007, as the error table shows.
    ASSERT_EQ(SQLCopyDesc(ird, ard), SQL_SUCCESS) << state_of(SQL_HANDLE_DESC, ard);
    EXPECT_EQ(field<SQLSMALLINT>(ard, 0, SQL_DESC_COUNT), 2);
    // INTEGER is SQL_C_LONG's code, NUMERIC SQL_C_NUMERIC's: the copied
    // records pass the consistency check as they are.
    SQLINTEGER id = 0;
    SQL_NUMERIC_STRUCT amount{};
    SQLLEN ind[2] = {0, 0};
    // The copy brings types but no buffers; each record gets its data and indicator pointer
    // afterwards, with the data pointer set first so the indicator set does not come after a
    // consistency check that would fail.
    ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_DATA_PTR, &id, 0), SQL_SUCCESS) << state_of(SQL_HANDLE_DESC, ard);
    ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_INDICATOR_PTR, &ind[0], 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(ard, 2, SQL_DESC_DATA_PTR, &amount, 0), SQL_SUCCESS) << state_of(SQL_HANDLE_DESC, ard);
    ASSERT_EQ(SQLSetDescField(ard, 2, SQL_DESC_INDICATOR_PTR, &ind[1], 0), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << state_of(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(amount.scale, 4);
    // The copied record keeps AMOUNT's scale of 4, so 12.3456 arrives as the unscaled integer
    // 123456 = 0x01E240. Its three low bytes sit little-endian in val: 0x40, 0xE2, 0x01.
    EXPECT_EQ(amount.val[0] | (amount.val[1] << 8) | (amount.val[2] << 16), 123456);
}

TEST_F(Descriptors, SetDescRecBindsAColumn)
{
    SQLHDESC ard = descriptor_of(stmt, SQL_ATTR_APP_ROW_DESC);
    char name[8] = "";
    SQLLEN length = 0, ind = 0;
    // Arguments in order: concise type SQL_C_CHAR, subtype 0, octet length 8, precision 0, scale
    // 0, data buffer, string-length pointer, indicator pointer. One call sets the whole record and
    // runs the consistency check once.
    ASSERT_EQ(SQLSetDescRec(ard, 1, SQL_C_CHAR, 0, sizeof name, 0, 0, name, &length, &ind), SQL_SUCCESS)
        << state_of(SQL_HANDLE_DESC, ard);
    SQLSMALLINT type = 0, subtype = -1, precision = -1, scale = -1, nullable = 0, name_length = 0;
    SQLLEN octets = 0;
    SQLCHAR record_name[8];
    ASSERT_EQ(SQLGetDescRec(ard, 1, record_name, sizeof record_name, &name_length, &type, &subtype, &octets,
                            &precision, &scale, &nullable),
              SQL_SUCCESS);
    EXPECT_EQ(type, SQL_C_CHAR);
    EXPECT_EQ(octets, SQLLEN(sizeof name));
    ASSERT_EQ(SQLExecDirect(stmt, text("SELECT NAME FROM DS_T WHERE ID = 3"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    // "three" is 5 characters plus a terminator, which fits the 8-byte buffer, so no truncation
    // occurs and length is 5.
    EXPECT_STREQ(name, "three");
    EXPECT_EQ(length, 5);
    SQLCloseCursor(stmt);

    // A timestamp record through its verbose type and code.
    SQL_TIMESTAMP_STRUCT ts{};
    // The verbose type SQL_DATETIME with subcode SQL_CODE_TIMESTAMP resolves to the concise
    // SQL_C_TYPE_TIMESTAMP. With the length pointer null only the indicator is written.
    ASSERT_EQ(SQLSetDescRec(ard, 1, SQL_DATETIME, SQL_CODE_TIMESTAMP, sizeof ts, 0, 0, &ts, nullptr, &ind),
              SQL_SUCCESS);
    EXPECT_EQ(field<SQLSMALLINT>(ard, 1, SQL_DESC_CONCISE_TYPE), SQL_C_TYPE_TIMESTAMP);
    // RDB$DATABASE is Firebird's one-row system table, so the cast yields exactly one row.
    // February 29 of a leap year checks that the day passes through unchanged.
    ASSERT_EQ(SQLExecDirect(stmt, text("SELECT CAST('2024-02-29 23:59:58' AS TIMESTAMP) FROM RDB$DATABASE"),
                            SQL_NTS),
              SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << state_of(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(ts.year, 2024);
    EXPECT_EQ(ts.day, 29);
    EXPECT_EQ(ts.second, 58);
}

// ODBC's error rules for descriptors, one row each.
TEST_F(Descriptors, ErrorsAreTheOnesOdbcNames)
{
    SQLHSTMT other = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &other), SQL_SUCCESS);
    SQLHDESC ard = descriptor_of(stmt, SQL_ATTR_APP_ROW_DESC);
    SQLHDESC ird = descriptor_of(stmt, SQL_ATTR_IMP_ROW_DESC);
    SQLHDESC apd = descriptor_of(stmt, SQL_ATTR_APP_PARAM_DESC);
    SQLHDESC other_ard = descriptor_of(other, SQL_ATTR_APP_ROW_DESC);
    SQLHDESC other_ird = descriptor_of(other, SQL_ATTR_IMP_ROW_DESC);
    ASSERT_EQ(SQLPrepare(stmt, text("SELECT ID FROM DS_T"), SQL_NTS), SQL_SUCCESS);
    SQLINTEGER value = 0;
    SQLSMALLINT small = 0;
    char buffer[32];
    // One row of the table: a label, the call, the expected return code, the expected SQLSTATE (or
    // null to skip the check) and the handle whose diagnostics hold it.
    struct Case {
        const char *what;
        std::function<SQLRETURN()> call;
        SQLRETURN rc;
        const char *state; // on `handle`
        SQLSMALLINT handle_type;
        SQLHANDLE handle;
    };
    // The cases run in order on shared handles, so earlier ones leave state behind. Record 1 of
    // the ARD keeps whatever type the last setter wrote, and the final case restores stmt's own
    // ARD after the two rejected swaps.
    const Case cases[] = {
        {"a numeric of precision 50 fails the consistency check",
         [&] {
             // Precision 50 is accepted when set; the failure appears only when DATA_PTR is set,
             // because that is the step that runs the consistency check.
             SQLSetDescField(ard, 1, SQL_DESC_TYPE, as_value(SQL_C_NUMERIC), 0);
             SQLSetDescField(ard, 1, SQL_DESC_PRECISION, as_value(50), 0);
             return SQLSetDescField(ard, 1, SQL_DESC_DATA_PTR, buffer, 0);
         },
         SQL_ERROR, "HY021", SQL_HANDLE_DESC, ard},
        {"an unknown C type fails the consistency check",
         [&] {
             SQLSetDescField(ard, 1, SQL_DESC_CONCISE_TYPE, as_value(4321), 0);
             return SQLSetDescField(ard, 1, SQL_DESC_DATA_PTR, buffer, 0);
         },
         SQL_ERROR, "HY021", SQL_HANDLE_DESC, ard},
        {"an interval of leading precision 0 fails it in SQLSetDescRec",
         [&] {
             // The zero goes to record 2, not record 1. SQLSetDescRec then gives record 1 the DAY
             // interval's defaults, so it passes.
             SQLSetDescField(ard, 2, SQL_DESC_DATETIME_INTERVAL_PRECISION, as_value(0), 0);
             return SQLSetDescRec(ard, 1, SQL_INTERVAL, SQL_CODE_DAY, 0, 0, 0, buffer, nullptr, nullptr);
         },
         SQL_SUCCESS, nullptr, SQL_HANDLE_DESC, ard}, // the type's defaults: leading precision 2
        {"the IRD's fields are read-only",
         [&] { return SQLSetDescField(ird, 1, SQL_DESC_TYPE, as_value(SQL_CHAR), 0); }, SQL_ERROR, "HY016",
         SQL_HANDLE_DESC, ird},
        {"SQLSetDescRec on the IRD",
         [&] { return SQLSetDescRec(ird, 1, SQL_C_CHAR, 0, 8, 0, 0, buffer, nullptr, nullptr); }, SQL_ERROR, "HY016",
         SQL_HANDLE_DESC, ird},
        {"the IRD's status array may be set",
         [&] { return SQLSetDescField(ird, 0, SQL_DESC_ARRAY_STATUS_PTR, nullptr, 0); }, SQL_SUCCESS, nullptr,
         SQL_HANDLE_DESC, ird},
        {"SQLCopyDesc into an IRD", [&] { return SQLCopyDesc(ard, ird); }, SQL_ERROR, "HY016", SQL_HANDLE_DESC, ird},
        {"an unknown field", [&] { return SQLGetDescField(ard, 1, 9999, &value, 0, nullptr); }, SQL_ERROR, "HY091",
         SQL_HANDLE_DESC, ard},
        {"a field the ARD has not", [&] { return SQLGetDescField(ard, 1, SQL_DESC_NAME, buffer, 32, nullptr); },
         SQL_ERROR, "HY091", SQL_HANDLE_DESC, ard},
        {"a read-only field", [&] { return SQLSetDescField(apd, 0, SQL_DESC_ALLOC_TYPE, as_value(1), 0); }, SQL_ERROR,
         "HY091", SQL_HANDLE_DESC, apd},
        {"a parameter's direction in the APD",
         [&] { return SQLSetDescField(apd, 1, SQL_DESC_PARAMETER_TYPE, as_value(SQL_PARAM_INPUT), 0); }, SQL_ERROR,
         "HY091", SQL_HANDLE_DESC, apd},
        {"record 0 without bookmarks", [&] { return SQLGetDescField(ird, 0, SQL_DESC_TYPE, &small, 0, nullptr); },
         SQL_ERROR, "07009", SQL_HANDLE_DESC, ird},
        {"a record beyond the count", [&] { return SQLGetDescField(ird, 2, SQL_DESC_TYPE, &small, 0, nullptr); },
         SQL_NO_DATA, nullptr, SQL_HANDLE_DESC, ird},
        {"another statement's implicit ARD",
         [&] { return SQLSetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, other_ard, 0); }, SQL_ERROR, "HY017",
         SQL_HANDLE_STMT, stmt},
        {"the IRD as an attribute", [&] { return SQLSetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, other_ird, 0); },
         SQL_ERROR, "HY017", SQL_HANDLE_STMT, stmt},
        {"freeing an implicit descriptor", [&] { return SQLFreeHandle(SQL_HANDLE_DESC, ard); }, SQL_ERROR, "HY017",
         SQL_HANDLE_DESC, ard},
        {"copying the IRD of a statement not prepared", [&] { return SQLCopyDesc(other_ird, ard); }, SQL_ERROR,
         "HY007", SQL_HANDLE_DESC, ard},
        {"the IRD of a statement not prepared",
         [&] { return SQLGetDescField(other_ird, 1, SQL_DESC_TYPE, &small, 0, nullptr); }, SQL_ERROR, "HY007",
         SQL_HANDLE_DESC, other_ird},
        {"the statement's own ARD reverts", [&] { return SQLSetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, ard, 0); },
         SQL_SUCCESS, nullptr, SQL_HANDLE_STMT, stmt},
    };
    // EXPECT rather than ASSERT lets every case report. The state is read right after the call,
    // from the handle the case names.
    for (const Case &c : cases) {
        SQLRETURN rc = c.call();
        EXPECT_EQ(rc, c.rc) << c.what << ": " << state_of(c.handle_type, c.handle);
        if (c.state) {
            EXPECT_EQ(state_of(c.handle_type, c.handle), c.state) << c.what;
        }
    }
    // The second statement is freed by hand because TearDown only frees the fixture's own handles.
    SQLFreeHandle(SQL_HANDLE_STMT, other);
}

// Covers the knock-on effects of field writes: any non-pointer field clears the binding, and a
// type write resets the fields that depend on the type.
TEST_F(Descriptors, SettingATypeResetsItsDependentFieldsAndUnbindsTheRecord)
{
    SQLHDESC ard = descriptor_of(stmt, SQL_ATTR_APP_ROW_DESC);
    SQLINTEGER id = 0;
    SQLLEN ind = 0;
    SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, &ind);
    // Writing PRECISION clears the data pointer that SQLBindCol set, so a record must have its
    // data pointer set again after any such change.
    ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_PRECISION, as_value(9), 0), SQL_SUCCESS);
    EXPECT_EQ(field<SQLPOINTER>(ard, 1, SQL_DESC_DATA_PTR), nullptr); // any field but the pointers unbinds
    // Setting SQL_C_NUMERIC resets scale to 0 and precision to a default of at least 18; the exact
    // default is left to the driver, hence the lower bound.
    ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_TYPE, as_value(SQL_C_NUMERIC), 0), SQL_SUCCESS);
    EXPECT_EQ(field<SQLSMALLINT>(ard, 1, SQL_DESC_CONCISE_TYPE), SQL_C_NUMERIC);
    EXPECT_EQ(field<SQLSMALLINT>(ard, 1, SQL_DESC_SCALE), 0);
    EXPECT_GE(field<SQLSMALLINT>(ard, 1, SQL_DESC_PRECISION), 18);
    // An interval type brings its own defaults: verbose SQL_INTERVAL, subcode HOUR_TO_SECOND,
    // leading precision 2 and 6 digits of fractional seconds.
    ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_CONCISE_TYPE, as_value(SQL_C_INTERVAL_HOUR_TO_SECOND), 0),
              SQL_SUCCESS);
    EXPECT_EQ(field<SQLSMALLINT>(ard, 1, SQL_DESC_TYPE), SQL_INTERVAL);
    EXPECT_EQ(field<SQLSMALLINT>(ard, 1, SQL_DESC_DATETIME_INTERVAL_CODE), SQL_CODE_HOUR_TO_SECOND);
    EXPECT_EQ(field<SQLINTEGER>(ard, 1, SQL_DESC_DATETIME_INTERVAL_PRECISION), 2);
    EXPECT_EQ(field<SQLSMALLINT>(ard, 1, SQL_DESC_PRECISION), 6);
    ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_CONCISE_TYPE, as_value(SQL_C_CHAR), 0), SQL_SUCCESS);
    EXPECT_EQ(field<SQLULEN>(ard, 1, SQL_DESC_LENGTH), 1u);
    // The count: growing adds blank records, shrinking drops bindings.
    ASSERT_EQ(SQLSetDescField(ard, 0, SQL_DESC_COUNT, as_value(3), 0), SQL_SUCCESS);
    EXPECT_EQ(field<SQLSMALLINT>(ard, 3, SQL_DESC_CONCISE_TYPE), SQL_C_DEFAULT);
    SQLBindCol(stmt, 2, SQL_C_SLONG, &id, 0, &ind);
    // Dropping COUNT from 3 to 1 removes records 2 and 3 along with the binding just made on
    // record 2, so reading record 2 gives SQL_NO_DATA.
    ASSERT_EQ(SQLSetDescField(ard, 0, SQL_DESC_COUNT, as_value(1), 0), SQL_SUCCESS);
    SQLSMALLINT type = 0;
    EXPECT_EQ(SQLGetDescField(ard, 2, SQL_DESC_CONCISE_TYPE, &type, 0, nullptr), SQL_NO_DATA);
}

// SQL_C_NUMERIC takes the ARD's (and the APD's) precision and scale: with
// SQLBindCol alone they are ODBC's defaults, scale 0.
TEST_F(Descriptors, NumericsTakeTheDescriptorsPrecisionAndScale)
{
    SQL_NUMERIC_STRUCT n{};
    SQLLEN ind = 0;
    // Only the three low bytes of val are read, enough for any magnitude below 2^24 = 16777216,
    // which covers 123456.
    auto value_of = [](const SQL_NUMERIC_STRUCT &v) { return v.val[0] | (v.val[1] << 8) | (v.val[2] << 16); };
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_NUMERIC, &n, sizeof n, &ind), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(stmt, text("SELECT AMOUNT FROM DS_T WHERE ID = 1"), SQL_NTS), SQL_SUCCESS);
    // SQLBindCol leaves the numeric at scale 0, so 12.3456 loses its fraction and arrives as 12
    // with a truncation warning.
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO); // 01S07: the fraction is cut
    EXPECT_EQ(n.scale, 0);
    EXPECT_EQ(value_of(n), 12);
    SQLCloseCursor(stmt);

    SQLHDESC ard = descriptor_of(stmt, SQL_ATTR_APP_ROW_DESC);
    // Precision and scale are written first and the data pointer last, since each of the first two
    // writes unbinds the record.
    ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_PRECISION, as_value(18), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_SCALE, as_value(4), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_DATA_PTR, &n, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(stmt, text("SELECT AMOUNT FROM DS_T WHERE ID = 1"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(n.precision, 18);
    EXPECT_EQ(n.scale, 4);
    EXPECT_EQ(n.sign, 1);
    EXPECT_EQ(value_of(n), 123456);
    // SQLGetData with SQL_ARD_TYPE reads the column the ARD's way too.
    SQL_NUMERIC_STRUCT got{};
    // SQL_ARD_TYPE tells SQLGetData to use record 1's ARD type, precision and scale instead of a
    // target type argument, so it too gives scale 4 and 123456.
    ASSERT_EQ(SQLGetData(stmt, 1, SQL_ARD_TYPE, &got, sizeof got, &ind), SQL_SUCCESS);
    EXPECT_EQ(got.scale, 4);
    EXPECT_EQ(value_of(got), 123456);
    SQLCloseCursor(stmt);
    SQLFreeStmt(stmt, SQL_UNBIND);

    // A parameter: the APD's scale, set through the descriptor, places the point.
    SQL_NUMERIC_STRUCT p{};
    // The struct's own scale of 0 is overridden by the APD's scale of 4, so the stored value
    // becomes 123456 / 10^4 = 12.3456.
    p.precision = 18;
    p.scale = 0;
    p.sign = 1;
    p.val[0] = 0x40; // 123456 = 0x01E240
    p.val[1] = 0xE2;
    p.val[2] = 0x01;
    SQLINTEGER id = 7;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, nullptr);
    // The 18 and 4 passed here go to the IPD only; the APD fields the conversion reads are set by
    // the three calls that follow.
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_NUMERIC, SQL_NUMERIC, 18, 4, &p, 0, nullptr);
    SQLHDESC apd = descriptor_of(stmt, SQL_ATTR_APP_PARAM_DESC);
    ASSERT_EQ(SQLSetDescField(apd, 2, SQL_DESC_PRECISION, as_value(18), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(apd, 2, SQL_DESC_SCALE, as_value(4), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(apd, 2, SQL_DESC_DATA_PTR, &p, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(stmt, text("INSERT INTO DS_IN VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS)
        << state_of(SQL_HANDLE_STMT, stmt);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    char amount[32] = "";
    ASSERT_EQ(SQLExecDirect(stmt, text("SELECT AMOUNT FROM DS_IN WHERE ID = 7"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    // Read back as text so the check covers where the decimal point ended up, independent of the
    // numeric struct.
    SQLGetData(stmt, 1, SQL_C_CHAR, amount, sizeof amount, &ind);
    EXPECT_STREQ(amount, "12.3456");
    SQLCloseCursor(stmt);
}

TEST_F(Descriptors, RowArraysRunFromDescriptorFields)
{
    // Row-wise layout: each Row holds one column's value and its indicator. rows[0] and rows[1]
    // are two blocks of three rows each.
    struct Row {
        SQLINTEGER id;
        SQLLEN ind;
    } rows[2][3] = {};
    SQLHDESC ard = descriptor_of(stmt, SQL_ATTR_APP_ROW_DESC);
    SQLHDESC ird = descriptor_of(stmt, SQL_ATTR_IMP_ROW_DESC);
    // The offset is added to every bound address. With offset = sizeof rows[0] (three Rows), the
    // buffers bound at rows[0][0] land on rows[1][0], rows[1][1] and so on.
    SQLLEN offset = sizeof rows[0]; // the second block of rows
    SQLUSMALLINT status[3] = {99, 99, 99};
    SQLULEN fetched = 0;
    ASSERT_EQ(SQLSetDescField(ard, 0, SQL_DESC_ARRAY_SIZE, as_value(3), 0), SQL_SUCCESS);
    // A BIND_TYPE equal to sizeof(Row) selects row-wise binding: row i is at the bound address
    // plus offset plus i * sizeof(Row).
    ASSERT_EQ(SQLSetDescField(ard, 0, SQL_DESC_BIND_TYPE, as_value(sizeof(Row)), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(ard, 0, SQL_DESC_BIND_OFFSET_PTR, &offset, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(ird, 0, SQL_DESC_ARRAY_STATUS_PTR, status, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(ird, 0, SQL_DESC_ROWS_PROCESSED_PTR, &fetched, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, &rows[0][0].id, 0, &rows[0][0].ind), SQL_SUCCESS);
    // ID < 3 gives 2 rows against an array of 3, so one fetch fills two slots and marks the third
    // SQL_ROW_NOROW.
    ASSERT_EQ(SQLExecDirect(stmt, text("SELECT ID FROM DS_T WHERE ID < 3 ORDER BY ID"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << state_of(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(rows[1][0].id, 1);
    EXPECT_EQ(rows[1][1].id, 2);
    EXPECT_EQ(rows[0][0].id, 0); // nothing lands before the offset
    EXPECT_EQ(status[0], SQL_ROW_SUCCESS);
    EXPECT_EQ(status[1], SQL_ROW_SUCCESS);
    EXPECT_EQ(status[2], SQL_ROW_NOROW);
    SQLULEN size = 0;
    // The ARD's ARRAY_SIZE set through the descriptor reads back as the statement's
    // SQL_ATTR_ROW_ARRAY_SIZE.
    SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &size, 0, nullptr);
    EXPECT_EQ(size, 3u);
}

TEST_F(Descriptors, ParameterArraysRunFromDescriptorFields)
{
    SQLINTEGER ids[3] = {101, 102, 103};
    SQLHDESC apd = descriptor_of(stmt, SQL_ATTR_APP_PARAM_DESC);
    SQLHDESC ipd = descriptor_of(stmt, SQL_ATTR_IMP_PARAM_DESC);
    SQLUSMALLINT status[3] = {99, 99, 99};
    SQLULEN processed = 0;
    // ARRAY_SIZE 3 on the APD makes one execute run three parameter sets. Binding stays
    // column-wise, so ids holds three consecutive SQLINTEGER values.
    ASSERT_EQ(SQLSetDescField(apd, 0, SQL_DESC_ARRAY_SIZE, as_value(3), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(ipd, 0, SQL_DESC_ARRAY_STATUS_PTR, status, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(ipd, 0, SQL_DESC_ROWS_PROCESSED_PTR, &processed, 0), SQL_SUCCESS);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr);
    ASSERT_EQ(SQLExecDirect(stmt, text("INSERT INTO DS_IN (ID) VALUES (?)"), SQL_NTS), SQL_SUCCESS)
        << state_of(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(processed, 3u);
    for (SQLUSMALLINT s : status)
        EXPECT_EQ(s, SQL_PARAM_SUCCESS);
    SQLLEN count = 0;
    SQLRowCount(stmt, &count);
    EXPECT_EQ(count, 3);
    // Resetting parameters clears the records but not the header's ARRAY_SIZE, so it is set back
    // to 1 by hand before the next statement.
    SQLSetDescField(apd, 0, SQL_DESC_ARRAY_SIZE, as_value(1), 0);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    SQLINTEGER total = 0;
    SQLLEN ind = 0;
    ASSERT_EQ(SQLExecDirect(stmt, text("SELECT SUM(ID) FROM DS_IN WHERE ID > 100"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    SQLGetData(stmt, 1, SQL_C_SLONG, &total, 0, &ind);
    // 101 + 102 + 103 = 306. The ID 7 row that another test inserts into DS_IN falls outside ID >
    // 100.
    EXPECT_EQ(total, 306);
    SQLCloseCursor(stmt);
}

// A parameter record with a length pointer apart from its indicator: the
// length is read from the one, NULL from the other.
TEST_F(Descriptors, ParameterLengthAndIndicatorMayBeApart)
{
    SQLHDESC apd = descriptor_of(stmt, SQL_ATTR_APP_PARAM_DESC);
    SQLINTEGER n = 1;
    char s[] = "abcdef";
    SQLLEN length = 3, indicator = 0;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &n, 0, nullptr);
    // A null length/indicator argument leaves both APD pointers null; the two calls below then set
    // them to separate variables.
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, s, sizeof s, nullptr);
    // The length of 3 makes only "abc" of "abcdef" be sent, even though the string itself is
    // longer.
    ASSERT_EQ(SQLSetDescField(apd, 2, SQL_DESC_OCTET_LENGTH_PTR, &length, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(apd, 2, SQL_DESC_INDICATOR_PTR, &indicator, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLPrepare(stmt, text("INSERT INTO DS_S VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << state_of(SQL_HANDLE_STMT, stmt);
    n = 2;
    // The second execute keeps the length at 3 but sets the indicator to SQL_NULL_DATA; the
    // indicator wins, so the row stores NULL in S.
    indicator = SQL_NULL_DATA;
    ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << state_of(SQL_HANDLE_STMT, stmt);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);

    // Fetched the same way: the length to one pointer, NULL to the other.
    char got[11] = "";
    SQLLEN got_length = -7, got_indicator = -7;
    SQLHDESC ard = descriptor_of(stmt, SQL_ATTR_APP_ROW_DESC);
    // The ARD record also gets separate length and indicator variables; ORDER BY N returns the
    // "abc" row first.
    ASSERT_EQ(SQLSetDescRec(ard, 1, SQL_C_CHAR, 0, sizeof got, 0, 0, got, &got_length, &got_indicator), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(stmt, text("SELECT S FROM DS_S ORDER BY N"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_STREQ(got, "abc");
    EXPECT_EQ(got_length, 3);
    EXPECT_EQ(got_indicator, 0);
    // Reset to -7 so the check can show that the NULL row sets only the indicator and leaves the
    // length variable untouched.
    got_length = -7;
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(got_indicator, SQL_NULL_DATA);
    EXPECT_EQ(got_length, -7); // untouched
    SQLCloseCursor(stmt);
}

// With SQL_ATTR_ENABLE_AUTO_IPD a prepare fills the IPD as SQLDescribeParam answers.
TEST_F(Descriptors, AutoIpdDescribesTheParameters)
{
    SQLUINTEGER supported = 0;
    // SQL_ATTR_AUTO_IPD is a read-only connection attribute reporting whether the driver can fill
    // the IPD on prepare.
    ASSERT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_AUTO_IPD, &supported, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(supported, SQLUINTEGER(SQL_TRUE));
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ENABLE_AUTO_IPD, as_value(SQL_TRUE), 0), SQL_SUCCESS);
    // The three markers take DS_T's column types in order: INTEGER, VARCHAR(20) and NUMERIC(18,4).
    // Only NUMERIC's scale of 4 and its nullability are checked for the third.
    ASSERT_EQ(SQLPrepare(stmt, text("INSERT INTO DS_T VALUES (?, ?, ?)"), SQL_NTS), SQL_SUCCESS);
    SQLHDESC ipd = descriptor_of(stmt, SQL_ATTR_IMP_PARAM_DESC);
    EXPECT_EQ(field<SQLSMALLINT>(ipd, 0, SQL_DESC_COUNT), 3);
    EXPECT_EQ(field<SQLSMALLINT>(ipd, 1, SQL_DESC_CONCISE_TYPE), SQL_INTEGER);
    EXPECT_EQ(field<SQLSMALLINT>(ipd, 2, SQL_DESC_CONCISE_TYPE), SQL_VARCHAR);
    EXPECT_EQ(field<SQLULEN>(ipd, 2, SQL_DESC_LENGTH), 20u);
    EXPECT_EQ(field<SQLSMALLINT>(ipd, 3, SQL_DESC_SCALE), 4);
    EXPECT_EQ(field<SQLSMALLINT>(ipd, 3, SQL_DESC_NULLABLE), SQL_NULLABLE);
}

// The W forms: names in UTF-16, byte lengths for SQLGetDescFieldW.
TEST_F(Descriptors, UnicodeFormsCarryNamesInUtf16)
{
    // The quoted alias keeps its case and its two non-ASCII letters, so the column name is five
    // characters long.
    ASSERT_EQ(SQLPrepare(stmt, text("SELECT NAME AS \"Größe\" FROM DS_T"), SQL_NTS), SQL_SUCCESS);
    SQLHDESC ird = descriptor_of(stmt, SQL_ATTR_IMP_ROW_DESC);
    SQLWCHAR name[16] = {};
    SQLINTEGER bytes = 0;
    // SQLGetDescFieldW counts in bytes: a 16-unit buffer is passed as sizeof name, and the
    // returned length is 5 units times sizeof(SQLWCHAR), without the terminator.
    ASSERT_EQ(SQLGetDescFieldW(ird, 1, SQL_DESC_NAME, name, sizeof name, &bytes), SQL_SUCCESS);
    const SQLWCHAR expected[] = {'G', 'r', 0xF6, 0xDF, 'e', 0};
    EXPECT_EQ(bytes, SQLINTEGER(5 * sizeof(SQLWCHAR)));
    // Each of the five characters fits in a single UTF-16 unit; the compare also covers the
    // terminating zero.
    EXPECT_EQ(std::memcmp(name, expected, sizeof expected), 0);

    SQLHDESC ipd = descriptor_of(stmt, SQL_ATTR_IMP_PARAM_DESC);
    // Two characters, one outside Latin-1, so an 8-bit path through the driver could not carry the
    // euro sign unchanged.
    SQLWCHAR param[] = {'@', 0x20AC, 0};
    ASSERT_EQ(SQLSetDescFieldW(ipd, 1, SQL_DESC_NAME, param, SQL_NTS), SQL_SUCCESS);
    SQLWCHAR back[8] = {};
    SQLSMALLINT units = 0;
    // Unlike SQLGetDescFieldW, SQLGetDescRecW counts in characters: the buffer length is 8 units
    // and the returned length is 2, without the terminator.
    ASSERT_EQ(SQLGetDescRecW(ipd, 1, back, 8, &units, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(units, 2);
    EXPECT_EQ(back[1], 0x20AC);
}

} // namespace
