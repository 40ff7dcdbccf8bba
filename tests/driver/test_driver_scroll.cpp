// SPDX-License-Identifier: MIT
// Scrollable cursors from C through unixODBC: SQLFetchScroll in every
// orientation with ODBC's rowset rules over a result that outgrows the
// memory a static cursor keeps (KVFB_CURSOR_MEMORY lowers it), row arrays
// bound column-wise and row-wise, SQLSetPos with SQLGetData on a row of the
// block, text and blobs read back exactly from the temporary file, and the
// cases ODBC refuses.
// Run under with_datasource.sh, which provides KVFB_DSN and the database.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

SQLCHAR *text(const char *s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s)); }

std::string dsn() { return std::getenv("KVFB_DSN") ? std::getenv("KVFB_DSN") : "kvfbtest"; }

std::string state_of(SQLHSTMT stmt)
{
    SQLCHAR state[6] = "", message[1024] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, message, sizeof message, &length);
    return reinterpret_cast<char *>(state);
}

// The rows of SC_ROWS: ID 1 to result_rows, a name, a text blob and a
// binary blob, some of them NULL; one note is longer than a long buffer
// keeps in memory.
constexpr SQLLEN result_rows = 150;
constexpr SQLLEN long_row = 100;

std::string name_of(SQLLEN id) { return "name-" + std::to_string(id); }

std::optional<std::string> note_of(SQLLEN id)
{
    if (id % 11 == 0) return std::nullopt;
    size_t length = id == long_row ? 70000 : size_t(id * 37 % 500 + 1);
    std::string piece = "Grüße " + std::to_string(id) + " ", out;
    while (out.size() < length)
        out += piece;
    return out;
}

std::optional<std::string> data_of(SQLLEN id)
{
    if (id % 13 == 0) return std::nullopt;
    std::string out(size_t(id % 40 + 1), '\0');
    for (size_t j = 0; j < out.size(); ++j)
        out[j] = char((size_t(id) * 7 + j * 31) % 256);
    return out;
}

// Temporary files the process holds open after removing their names, as
// long buffers and spilled cursors do ("blob<pid><counter>.tmp").
int open_blob_files()
{
    int count = 0;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    while (dirent *entry = readdir(dir)) {
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[4096];
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        std::string path(target, size_t(n));
        if (path.find("/blob") != std::string::npos && path.find(".tmp (deleted)") != std::string::npos) ++count;
    }
    closedir(dir);
    return count;
}

// One connection with one statement.
struct Session {
    void open(const std::string &extra = "")
    {
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)));
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        std::string in = "DSN=" + dsn() + ";" + extra;
        ASSERT_TRUE(SQL_SUCCEEDED(
            SQLDriverConnect(dbc, nullptr, text(in.c_str()), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    }

    void close()
    {
        if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (dbc) SQLDisconnect(dbc);
        if (dbc) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
        stmt = dbc = env = nullptr;
    }

    void run(const char *sql)
    {
        SQLRETURN rc = SQLExecDirect(stmt, text(sql), SQL_NTS);
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << sql << ": " << state_of(stmt);
        SQLFreeStmt(stmt, SQL_CLOSE);
    }

    void set(SQLINTEGER attribute, SQLULEN value)
    {
        ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(stmt, attribute, reinterpret_cast<SQLPOINTER>(value), 0)))
            << attribute << ": " << state_of(stmt);
    }
    void set(SQLINTEGER attribute, void *pointer)
    {
        ASSERT_EQ(SQLSetStmtAttr(stmt, attribute, pointer, 0), SQL_SUCCESS);
    }

    SQLULEN attribute(SQLINTEGER id)
    {
        SQLULEN n = 0;
        EXPECT_EQ(SQLGetStmtAttr(stmt, id, &n, 0, nullptr), SQL_SUCCESS) << state_of(stmt);
        return n;
    }

    void query(const char *sql)
    {
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, text(sql), SQL_NTS))) << sql << ": " << state_of(stmt);
    }

    // Column `column` of the current row, read with SQLGetData in pieces of
    // 1000 bytes (SQL_C_CHAR or SQL_C_BINARY); nullopt for NULL.
    std::optional<std::string> get(SQLUSMALLINT column, SQLSMALLINT c_type)
    {
        std::string out;
        char buffer[1000];
        for (;;) {
            SQLLEN indicator = 0;
            SQLRETURN rc = SQLGetData(stmt, column, c_type, buffer, sizeof buffer, &indicator);
            if (rc == SQL_NO_DATA) break;
            EXPECT_TRUE(SQL_SUCCEEDED(rc)) << state_of(stmt);
            if (!SQL_SUCCEEDED(rc)) return "<failed>";
            if (indicator == SQL_NULL_DATA) return std::nullopt;
            // A character piece may stop short of the buffer to keep a character whole.
            size_t piece = c_type == SQL_C_CHAR ? std::strlen(buffer)
                           : indicator == SQL_NO_TOTAL || size_t(indicator) > sizeof buffer ? sizeof buffer
                                                                                            : size_t(indicator);
            out.append(buffer, piece);
            if (rc == SQL_SUCCESS) break;
        }
        return out;
    }

    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLHSTMT stmt = nullptr;
};

class Scroll : public ::testing::Test, protected Session {
protected:
    static void SetUpTestSuite()
    {
        Session setup;
        setup.open();
        setup.run("CREATE TABLE SC_ROWS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
                  "NOTE BLOB SUB_TYPE TEXT, DATA BLOB SUB_TYPE BINARY)");
        SQLSetConnectAttr(setup.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
        ASSERT_EQ(SQLPrepare(setup.stmt, text("INSERT INTO SC_ROWS VALUES (?, ?, ?, ?)"), SQL_NTS), SQL_SUCCESS);
        for (SQLLEN id = 1; id <= result_rows; ++id) {
            SQLINTEGER key = SQLINTEGER(id);
            std::string name = name_of(id);
            std::optional<std::string> note = note_of(id), data = data_of(id);
            SQLLEN name_length = SQLLEN(name.size());
            SQLLEN note_length = note ? SQLLEN(note->size()) : SQL_NULL_DATA;
            SQLLEN data_length = data ? SQLLEN(data->size()) : SQL_NULL_DATA;
            SQLBindParameter(setup.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr);
            SQLBindParameter(setup.stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, name.data(), 0,
                             &name_length);
            SQLBindParameter(setup.stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 100000, 0,
                             note ? note->data() : nullptr, 0, &note_length);
            SQLBindParameter(setup.stmt, 4, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 100000, 0,
                             data ? data->data() : nullptr, 0, &data_length);
            ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(setup.stmt))) << id << ": " << state_of(setup.stmt);
        }
        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, setup.dbc, SQL_COMMIT), SQL_SUCCESS);
        setup.close();
    }

    void SetUp() override
    {
        setenv("KVFB_CURSOR_MEMORY", "512", 1); // every result here outgrows it
        open();
    }
    void TearDown() override
    {
        close();
        unsetenv("KVFB_CURSOR_MEMORY");
    }
};

// --- every orientation -------------------------------------------------------

constexpr SQLLEN before = 0, after = -1; // expected positions off the result

struct Step {
    SQLSMALLINT orientation;
    SQLLEN offset;
    SQLLEN start;        // first row of the rowset, or before / after
    bool clamped = false; // moved up to row 1: 01S06
};

// A walk over the 150 rows with rowsets of `r` rows, by ODBC's rules.
std::vector<Step> walk(SQLLEN r)
{
    const SQLLEN n = result_rows;
    return {
        {SQL_FETCH_NEXT, 0, 1},
        {SQL_FETCH_NEXT, 0, 1 + r},
        {SQL_FETCH_PRIOR, 0, 1},
        {SQL_FETCH_PRIOR, 0, before},
        {SQL_FETCH_PRIOR, 0, before}, // stays before the start
        {SQL_FETCH_NEXT, 0, 1},
        {SQL_FETCH_RELATIVE, 0, 1}, // the same rowset again
        {SQL_FETCH_RELATIVE, 4, 5},
        {SQL_FETCH_PRIOR, 0, 5 > r ? 5 - r : 1, 5 <= r},
        {SQL_FETCH_ABSOLUTE, -1, n}, // the last row: a partial rowset unless r is 1
        {SQL_FETCH_NEXT, 0, after},
        {SQL_FETCH_NEXT, 0, after},
        {SQL_FETCH_PRIOR, 0, n - r + 1}, // from after the end
        {SQL_FETCH_RELATIVE, -1, n - r},
        {SQL_FETCH_LAST, 0, n - r + 1},
        {SQL_FETCH_ABSOLUTE, n + 1, after},
        {SQL_FETCH_RELATIVE, -2, n - 1}, // from after the end: as SQL_FETCH_ABSOLUTE
        {SQL_FETCH_RELATIVE, 5, after},
        {SQL_FETCH_RELATIVE, 0, after},
        {SQL_FETCH_ABSOLUTE, 0, before},
        {SQL_FETCH_RELATIVE, 3, 3}, // from before the start: as SQL_FETCH_ABSOLUTE
        {SQL_FETCH_RELATIVE, -2, 1},
        {SQL_FETCH_ABSOLUTE, 3, 3},
        {SQL_FETCH_RELATIVE, -3, 3 > r ? before : 1, 3 <= r},
        {SQL_FETCH_FIRST, 0, 1},
        {SQL_FETCH_RELATIVE, -1, before}, // from row 1
        {SQL_FETCH_ABSOLUTE, 2, 2},
        {SQL_FETCH_ABSOLUTE, -(n + 1), before},
        {SQL_FETCH_ABSOLUTE, 2 * n, after},
        {SQL_FETCH_FIRST, 0, 1},
        {SQL_FETCH_RELATIVE, LLONG_MAX, after},
        {SQL_FETCH_ABSOLUTE, LLONG_MIN, before},
        {SQL_FETCH_ABSOLUTE, LLONG_MAX, after},
        {SQL_FETCH_RELATIVE, LLONG_MIN, before}, // from after the end: as SQL_FETCH_ABSOLUTE
        {SQL_FETCH_NEXT, 0, 1},
    };
}

// Rows of a block, bound column-wise or row-wise.
struct Block {
    explicit Block(SQLLEN rows) : ids(size_t(rows)), names(size_t(rows)), id_ind(size_t(rows)), name_ind(size_t(rows)),
                                  records(size_t(rows)) {}
    struct Record {
        SQLINTEGER id;
        SQLLEN id_ind;
        char name[24];
        SQLLEN name_ind;
    };
    std::vector<SQLINTEGER> ids;
    std::vector<std::array<char, 24>> names;
    std::vector<SQLLEN> id_ind, name_ind;
    std::vector<Record> records;
};

TEST_F(Scroll, EveryOrientationOverASpilledResult)
{
    for (SQLLEN r : {1, 4, 10}) {
        for (bool by_row : {false, true}) {
            SCOPED_TRACE("rowset " + std::to_string(r) + (by_row ? " row-wise" : " column-wise"));
            Block block(r);
            std::vector<SQLUSMALLINT> status(static_cast<size_t>(r));
            SQLULEN fetched = 0;
            set(SQL_ATTR_CURSOR_SCROLLABLE, SQLULEN(SQL_SCROLLABLE));
            set(SQL_ATTR_ROW_ARRAY_SIZE, SQLULEN(r));
            set(SQL_ATTR_ROW_STATUS_PTR, status.data());
            set(SQL_ATTR_ROWS_FETCHED_PTR, &fetched);
            set(SQL_ATTR_ROW_BIND_TYPE, by_row ? SQLULEN(sizeof(Block::Record)) : SQLULEN(SQL_BIND_BY_COLUMN));
            int files = open_blob_files();
            query("SELECT ID, NAME FROM SC_ROWS ORDER BY ID");
            if (by_row) {
                SQLBindCol(stmt, 1, SQL_C_SLONG, &block.records[0].id, 0, &block.records[0].id_ind);
                SQLBindCol(stmt, 2, SQL_C_CHAR, block.records[0].name, 24, &block.records[0].name_ind);
            } else {
                SQLBindCol(stmt, 1, SQL_C_SLONG, block.ids.data(), 0, block.id_ind.data());
                SQLBindCol(stmt, 2, SQL_C_CHAR, block.names.data(), 24, block.name_ind.data());
            }
            for (const Step &step : walk(r)) {
                SCOPED_TRACE("orientation " + std::to_string(step.orientation) + " offset " +
                             std::to_string(step.offset));
                status.assign(status.size(), 99);
                fetched = 99;
                SQLRETURN rc = SQLFetchScroll(stmt, step.orientation, step.offset);
                if (step.start == before || step.start == after) {
                    ASSERT_EQ(rc, SQL_NO_DATA) << state_of(stmt);
                    EXPECT_EQ(fetched, 0u);
                    // No current row: neither a number nor data.
                    SQLULEN number = 0;
                    EXPECT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_ROW_NUMBER, &number, 0, nullptr), SQL_ERROR);
                    EXPECT_EQ(state_of(stmt), "24000");
                    char buffer[8];
                    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, nullptr), SQL_ERROR);
                    continue;
                }
                ASSERT_EQ(rc, step.clamped ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS) << state_of(stmt);
                if (step.clamped) {
                    EXPECT_EQ(state_of(stmt), "01S06");
                }
                SQLLEN rows = std::min(r, result_rows - step.start + 1);
                ASSERT_EQ(fetched, SQLULEN(rows));
                for (SQLLEN i = 0; i < r; ++i) {
                    if (i >= rows) {
                        EXPECT_EQ(status[size_t(i)], SQL_ROW_NOROW) << i;
                        continue;
                    }
                    EXPECT_EQ(status[size_t(i)], SQL_ROW_SUCCESS) << i;
                    SQLINTEGER id = by_row ? block.records[size_t(i)].id : block.ids[size_t(i)];
                    std::string name = by_row ? block.records[size_t(i)].name : block.names[size_t(i)].data();
                    EXPECT_EQ(id, step.start + i);
                    EXPECT_EQ(name, name_of(step.start + i));
                }
                // The current row is the rowset's first.
                EXPECT_EQ(attribute(SQL_ATTR_ROW_NUMBER), SQLULEN(step.start));
                EXPECT_EQ(get(2, SQL_C_CHAR), name_of(step.start));
            }
            // The rows went to a temporary file, which closes with the cursor.
            EXPECT_EQ(open_blob_files(), files + 1);
            ASSERT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);
            EXPECT_EQ(open_blob_files(), files);
            SQLFreeStmt(stmt, SQL_UNBIND);
        }
    }
}

TEST_F(Scroll, NextGoesOnFromThePreviousRowsetSize)
{
    SQLINTEGER ids[5];
    SQLULEN fetched = 0;
    set(SQL_ATTR_CURSOR_TYPE, SQLULEN(SQL_CURSOR_STATIC));
    set(SQL_ATTR_ROWS_FETCHED_PTR, &fetched);
    set(SQL_ATTR_ROW_ARRAY_SIZE, SQLULEN(3));
    query("SELECT ID FROM SC_ROWS ORDER BY ID");
    SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, nullptr);
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 10), SQL_SUCCESS);
    set(SQL_ATTR_ROW_ARRAY_SIZE, SQLULEN(5));
    // SQL_FETCH_NEXT steps by the rowset it leaves (3 rows), then fetches 5.
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(fetched, 5u);
    EXPECT_EQ(ids[0], 13);
    EXPECT_EQ(ids[4], 17);
    // SQL_FETCH_PRIOR steps back by the new size.
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_PRIOR, 0), SQL_SUCCESS);
    EXPECT_EQ(ids[0], 8);
}

TEST_F(Scroll, ASmallResultInALargeRowset)
{
    // Five rows in rowsets of seven: every rowset is partial, and positions
    // that reach before row 1 by less than a rowset land on it with 01S06.
    SQLINTEGER ids[7];
    SQLUSMALLINT status[7];
    SQLULEN fetched = 0;
    set(SQL_ATTR_CURSOR_SCROLLABLE, SQLULEN(SQL_SCROLLABLE));
    set(SQL_ATTR_ROW_ARRAY_SIZE, SQLULEN(7));
    set(SQL_ATTR_ROW_STATUS_PTR, status);
    set(SQL_ATTR_ROWS_FETCHED_PTR, &fetched);
    query("SELECT ID FROM SC_ROWS WHERE ID <= 5 ORDER BY ID");
    SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, nullptr);
    struct Case {
        SQLSMALLINT orientation;
        SQLLEN offset;
        SQLRETURN rc;
        SQLULEN rows; // from row 1
    };
    const Case cases[] = {
        {SQL_FETCH_LAST, 0, SQL_SUCCESS, 5},
        {SQL_FETCH_ABSOLUTE, -6, SQL_SUCCESS_WITH_INFO, 5},
        {SQL_FETCH_ABSOLUTE, -8, SQL_NO_DATA, 0},
        {SQL_FETCH_ABSOLUTE, -5, SQL_SUCCESS, 5},
        {SQL_FETCH_NEXT, 0, SQL_NO_DATA, 0},
        {SQL_FETCH_PRIOR, 0, SQL_SUCCESS_WITH_INFO, 5}, // from after the end
        {SQL_FETCH_FIRST, 0, SQL_SUCCESS, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.orientation) + " " + std::to_string(c.offset));
        EXPECT_EQ(SQLFetchScroll(stmt, c.orientation, c.offset), c.rc) << state_of(stmt);
        if (c.rc == SQL_SUCCESS_WITH_INFO) {
            EXPECT_EQ(state_of(stmt), "01S06");
        }
        EXPECT_EQ(fetched, c.rows);
        if (c.rows == 0) continue;
        EXPECT_EQ(ids[0], 1);
        EXPECT_EQ(ids[4], 5);
        EXPECT_EQ(status[4], SQL_ROW_SUCCESS);
        EXPECT_EQ(status[5], SQL_ROW_NOROW);
    }
    SQLFreeStmt(stmt, SQL_CLOSE);

    // SQL_ATTR_MAX_ROWS ends a static cursor's result as it ends a forward-only one's.
    set(SQL_ATTR_MAX_ROWS, SQLULEN(3));
    query("SELECT ID FROM SC_ROWS ORDER BY ID");
    EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_LAST, 0), SQL_SUCCESS);
    EXPECT_EQ(fetched, 3u);
    EXPECT_EQ(ids[2], 3);
    EXPECT_EQ(status[3], SQL_ROW_NOROW);
}

// --- long data and SQLSetPos -------------------------------------------------------

TEST_F(Scroll, TextAndBlobsReadBackExactlyFromTheFile)
{
    setenv("KVFB_CURSOR_MEMORY", "0", 1); // every row in the file
    SQLINTEGER ids[5];
    SQLULEN fetched = 0;
    set(SQL_ATTR_CURSOR_TYPE, SQLULEN(SQL_CURSOR_STATIC));
    set(SQL_ATTR_ROW_ARRAY_SIZE, SQLULEN(5));
    set(SQL_ATTR_ROWS_FETCHED_PTR, &fetched);
    query("SELECT ID, NAME, NOTE, DATA FROM SC_ROWS ORDER BY ID");
    SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, nullptr);
    // The long row is row 3 of this block.
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, long_row - 2), SQL_SUCCESS) << state_of(stmt);
    ASSERT_EQ(SQLSetPos(stmt, 3, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << state_of(stmt);
    EXPECT_EQ(attribute(SQL_ATTR_ROW_NUMBER), SQLULEN(long_row));
    EXPECT_EQ(get(2, SQL_C_CHAR), name_of(long_row));
    std::optional<std::string> note = get(3, SQL_C_CHAR);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->size(), note_of(long_row)->size());
    EXPECT_TRUE(note == note_of(long_row));
    EXPECT_EQ(get(4, SQL_C_BINARY), data_of(long_row));

    // Backwards from the end, every row of every block through SQLSetPos.
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, result_rows + 1), SQL_NO_DATA);
    std::vector<bool> seen(size_t(result_rows) + 1);
    SQLRETURN rc;
    while ((rc = SQLFetchScroll(stmt, SQL_FETCH_PRIOR, 0)) == SQL_SUCCESS) {
        for (SQLULEN row = fetched; row >= 1; --row) { // last to first: the cached rows, not the last one read
            ASSERT_EQ(SQLSetPos(stmt, SQLSETPOSIROW(row), SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS);
            SQLLEN id = ids[row - 1];
            EXPECT_EQ(SQLLEN(attribute(SQL_ATTR_ROW_NUMBER)), id);
            EXPECT_TRUE(get(3, SQL_C_CHAR) == note_of(id)) << id;
            EXPECT_TRUE(get(4, SQL_C_BINARY) == data_of(id)) << id;
            EXPECT_EQ(get(2, SQL_C_CHAR), name_of(id));
            seen[size_t(id)] = true;
        }
    }
    EXPECT_EQ(rc, SQL_NO_DATA);
    for (SQLLEN id = 1; id <= result_rows; ++id)
        EXPECT_TRUE(seen[size_t(id)]) << id;
}

TEST_F(Scroll, RowsOutliveTheTransactionCommitselectEnds)
{
    // With Commitselect the transaction commits once the last row is read;
    // the cursor's rows, blobs included, stay readable.
    close();
    open("Commitselect=1");
    set(SQL_ATTR_CURSOR_TYPE, SQLULEN(SQL_CURSOR_STATIC));
    query("SELECT ID, NOTE FROM SC_ROWS ORDER BY ID");
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_LAST, 0), SQL_SUCCESS) << state_of(stmt);
    EXPECT_TRUE(get(2, SQL_C_CHAR) == note_of(result_rows));
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, long_row), SQL_SUCCESS) << state_of(stmt);
    EXPECT_TRUE(get(2, SQL_C_CHAR) == note_of(long_row));
}

TEST_F(Scroll, SetPositionRules)
{
    SQLULEN fetched = 0;
    set(SQL_ATTR_CURSOR_SCROLLABLE, SQLULEN(SQL_SCROLLABLE));
    set(SQL_ATTR_ROW_ARRAY_SIZE, SQLULEN(4));
    set(SQL_ATTR_ROWS_FETCHED_PTR, &fetched);
    query("SELECT ID, NAME FROM SC_ROWS ORDER BY ID");
    // No rowset yet.
    EXPECT_EQ(SQLSetPos(stmt, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_ERROR);
    EXPECT_EQ(state_of(stmt), "24000");
    // A partial rowset of 2 rows.
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, result_rows - 1), SQL_SUCCESS);
    ASSERT_EQ(fetched, 2u);
    struct Case {
        SQLSETPOSIROW row;
        SQLUSMALLINT operation, lock;
        const char *state; // nullptr: succeeds
    };
    const Case cases[] = {
        {2, SQL_POSITION, SQL_LOCK_NO_CHANGE, nullptr},
        {0, SQL_POSITION, SQL_LOCK_NO_CHANGE, "HY109"},
        {3, SQL_POSITION, SQL_LOCK_NO_CHANGE, "HY107"},
        {1, SQL_REFRESH, SQL_LOCK_NO_CHANGE, "HYC00"},
        {1, SQL_UPDATE, SQL_LOCK_NO_CHANGE, "HYC00"},
        {1, SQL_DELETE, SQL_LOCK_NO_CHANGE, "HYC00"},
        {1, SQL_POSITION, SQL_LOCK_EXCLUSIVE, "HYC00"},
        {1, SQL_POSITION, SQL_LOCK_UNLOCK, "HYC00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " " + std::to_string(c.operation) + " " + std::to_string(c.lock));
        SQLRETURN rc = SQLSetPos(stmt, c.row, c.operation, c.lock);
        if (!c.state) {
            EXPECT_EQ(rc, SQL_SUCCESS) << state_of(stmt);
        } else {
            EXPECT_EQ(rc, SQL_ERROR);
            EXPECT_EQ(state_of(stmt), c.state);
        }
        // A refused call leaves the row that was chosen.
        EXPECT_EQ(attribute(SQL_ATTR_ROW_NUMBER), SQLULEN(result_rows));
    }
    EXPECT_EQ(get(2, SQL_C_CHAR), name_of(result_rows));
    // Positioning starts SQLGetData's reads again, on the same row too.
    ASSERT_EQ(SQLSetPos(stmt, 2, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS);
    EXPECT_EQ(get(2, SQL_C_CHAR), name_of(result_rows));
    char piece[4];
    ASSERT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, piece, sizeof piece, nullptr), SQL_NO_DATA);
    ASSERT_EQ(SQLSetPos(stmt, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS);
    ASSERT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, piece, sizeof piece, nullptr), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(get(2, SQL_C_CHAR), name_of(result_rows - 1).substr(3));
    // After the end there is no row to position on.
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0), SQL_NO_DATA);
    EXPECT_EQ(SQLSetPos(stmt, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_ERROR);
    EXPECT_EQ(state_of(stmt), "24000");
}

// --- attributes, refusals and what SQLGetInfo says -------------------------------

TEST_F(Scroll, CursorAttributesAndRefusals)
{
    // Forward-only by default: only SQL_FETCH_NEXT.
    EXPECT_EQ(attribute(SQL_ATTR_CURSOR_TYPE), SQLULEN(SQL_CURSOR_FORWARD_ONLY));
    EXPECT_EQ(attribute(SQL_ATTR_CURSOR_SCROLLABLE), SQLULEN(SQL_NONSCROLLABLE));
    query("SELECT ID FROM SC_ROWS ORDER BY ID");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    for (SQLSMALLINT orientation : {SQL_FETCH_PRIOR, SQL_FETCH_FIRST, SQL_FETCH_LAST, SQL_FETCH_ABSOLUTE, SQL_FETCH_RELATIVE}) {
        EXPECT_EQ(SQLFetchScroll(stmt, orientation, 1), SQL_ERROR) << orientation;
        EXPECT_EQ(state_of(stmt), "HY106") << orientation;
    }
    EXPECT_EQ(SQLSetPos(stmt, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_ERROR);
    EXPECT_EQ(state_of(stmt), "24000");
    // The cursor type cannot change while a cursor is open.
    EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0), SQL_ERROR);
    EXPECT_EQ(state_of(stmt), "24000");
    SQLFreeStmt(stmt, SQL_CLOSE);

    // Nor once a statement is prepared.
    ASSERT_EQ(SQLPrepare(stmt, text("SELECT ID FROM SC_ROWS"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0), SQL_ERROR);
    EXPECT_EQ(state_of(stmt), "HY011");
    EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_SCROLLABLE, reinterpret_cast<SQLPOINTER>(SQL_SCROLLABLE), 0), SQL_ERROR);
    EXPECT_EQ(state_of(stmt), "HY011");
    SQLFreeStmt(stmt, SQL_DROP);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);

    // Keyset-driven and dynamic cursors become static.
    for (SQLULEN type : {SQLULEN(SQL_CURSOR_KEYSET_DRIVEN), SQLULEN(SQL_CURSOR_DYNAMIC)}) {
        EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(type), 0),
                  SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(state_of(stmt), "01S02");
        EXPECT_EQ(attribute(SQL_ATTR_CURSOR_TYPE), SQLULEN(SQL_CURSOR_STATIC));
    }
    EXPECT_EQ(attribute(SQL_ATTR_CURSOR_SCROLLABLE), SQLULEN(SQL_SCROLLABLE));
    EXPECT_EQ(attribute(SQL_ATTR_CURSOR_SENSITIVITY), SQLULEN(SQL_INSENSITIVE));
    set(SQL_ATTR_CURSOR_SCROLLABLE, SQLULEN(SQL_NONSCROLLABLE));
    EXPECT_EQ(attribute(SQL_ATTR_CURSOR_TYPE), SQLULEN(SQL_CURSOR_FORWARD_ONLY));
    EXPECT_EQ(attribute(SQL_ATTR_CURSOR_SENSITIVITY), SQLULEN(SQL_UNSPECIFIED));
    // An insensitive cursor is a static one; a sensitive one cannot be had.
    set(SQL_ATTR_CURSOR_SENSITIVITY, SQLULEN(SQL_INSENSITIVE));
    EXPECT_EQ(attribute(SQL_ATTR_CURSOR_TYPE), SQLULEN(SQL_CURSOR_STATIC));
    EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_SENSITIVITY, reinterpret_cast<SQLPOINTER>(SQL_SENSITIVE), 0),
              SQL_ERROR);
    EXPECT_EQ(state_of(stmt), "HYC00");
    set(SQL_ATTR_CURSOR_SCROLLABLE, SQLULEN(SQL_NONSCROLLABLE));
    set(SQL_ATTR_CURSOR_SCROLLABLE, SQLULEN(SQL_SCROLLABLE));
    EXPECT_EQ(attribute(SQL_ATTR_CURSOR_TYPE), SQLULEN(SQL_CURSOR_STATIC));

    // No bookmarks: they cannot be turned on, so the driver manager refuses
    // SQL_FETCH_BOOKMARK (HY106) before the driver would (HYC00).
    EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_USE_BOOKMARKS, reinterpret_cast<SQLPOINTER>(SQL_UB_VARIABLE), 0),
              SQL_ERROR);
    EXPECT_EQ(state_of(stmt), "HYC00");
    EXPECT_EQ(attribute(SQL_ATTR_USE_BOOKMARKS), SQLULEN(SQL_UB_OFF));
    set(SQL_ATTR_USE_BOOKMARKS, SQLULEN(SQL_UB_OFF));

    // A static cursor: no unknown orientations, no data off the result.
    query("SELECT ID FROM SC_ROWS ORDER BY ID");
    char buffer[8];
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, nullptr), SQL_ERROR);
    EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_BOOKMARK, 0), SQL_ERROR);
    EXPECT_EQ(state_of(stmt), "HY106");
    EXPECT_EQ(SQLFetchScroll(stmt, 99, 0), SQL_ERROR);
    EXPECT_EQ(state_of(stmt), "HY106");
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_LAST, 0), SQL_SUCCESS);
    EXPECT_EQ(get(1, SQL_C_CHAR), std::to_string(result_rows));
}

TEST_F(Scroll, ForwardOnlyBlocksRefuseSQLGetData)
{
    // After a block of three rows a forward-only cursor holds only the
    // third, while SQLGetData would read the first: refused, not wrong.
    SQLINTEGER ids[3];
    set(SQL_ATTR_ROW_ARRAY_SIZE, SQLULEN(3));
    query("SELECT ID, NAME FROM SC_ROWS ORDER BY ID");
    SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, nullptr);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(ids[2], 3);
    char name[24];
    EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, name, sizeof name, nullptr), SQL_ERROR);
    EXPECT_EQ(state_of(stmt), "HYC00");
    SQLFreeStmt(stmt, SQL_CLOSE);
    // One row at a time it reads the row.
    set(SQL_ATTR_ROW_ARRAY_SIZE, SQLULEN(1));
    query("SELECT ID, NAME FROM SC_ROWS ORDER BY ID");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(get(2, SQL_C_CHAR), name_of(1));
}

TEST_F(Scroll, InformationTellsWhatTheCursorsDo)
{
    auto info = [&](SQLUSMALLINT id) {
        SQLUINTEGER n = 0;
        EXPECT_EQ(SQLGetInfo(dbc, id, &n, sizeof n, nullptr), SQL_SUCCESS) << id;
        return n;
    };
    EXPECT_EQ(info(SQL_SCROLL_OPTIONS), SQLUINTEGER(SQL_SO_FORWARD_ONLY | SQL_SO_STATIC));
    EXPECT_EQ(info(SQL_STATIC_CURSOR_ATTRIBUTES1),
              SQLUINTEGER(SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE | SQL_CA1_LOCK_NO_CHANGE | SQL_CA1_POS_POSITION));
    EXPECT_EQ(info(SQL_STATIC_CURSOR_ATTRIBUTES2) & SQL_CA2_READ_ONLY_CONCURRENCY, SQLUINTEGER(SQL_CA2_READ_ONLY_CONCURRENCY));
    EXPECT_EQ(info(SQL_KEYSET_CURSOR_ATTRIBUTES1), 0u);
    EXPECT_EQ(info(SQL_DYNAMIC_CURSOR_ATTRIBUTES1), 0u);
    EXPECT_EQ(info(SQL_POS_OPERATIONS), SQLUINTEGER(SQL_POS_POSITION));
    EXPECT_EQ(info(SQL_FETCH_DIRECTION), SQLUINTEGER(SQL_FD_FETCH_NEXT | SQL_FD_FETCH_FIRST | SQL_FD_FETCH_LAST |
                                                     SQL_FD_FETCH_PRIOR | SQL_FD_FETCH_ABSOLUTE | SQL_FD_FETCH_RELATIVE));
    SQLUSMALLINT supported = SQL_FALSE;
    ASSERT_EQ(SQLGetFunctions(dbc, SQL_API_SQLSETPOS, &supported), SQL_SUCCESS);
    EXPECT_EQ(supported, SQL_TRUE);
}

} // namespace
