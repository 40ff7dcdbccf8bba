// SPDX-License-Identifier: MIT
// The embedded Firebird database of the printer's tests (firebird_database.h).
#include "firebird_database.h"

#include "firebird_sandbox.h"

#include <ibase.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace kvtest {

namespace {

// An output descriptor whose every column is fetched as text; with
// `exact_doubles`, DOUBLE PRECISION columns are fetched as doubles and
// written as the shortest text that reads back to the same double.
class Descriptor {
public:
    // Allocates a zeroed descriptor with room for `columns` output variables. A later prepare
    // writes the statement's real column count into sqld, which may be larger than this room
    // (sqln).
    explicit Descriptor(short columns) { allocate(columns); }
    XSQLDA *get() { return reinterpret_cast<XSQLDA *>(memory_.get()); }
    // Replaces the descriptor with one of `columns` slots and has the engine describe the prepared
    // statement's output into it. On failure it returns false with `status` filled. Any buffers
    // bound to the old descriptor are gone, so bind_as_text has to follow a resize.
    bool resize(short columns, ISC_STATUS *status, isc_stmt_handle *st)
    {
        allocate(columns);
        return isc_dsql_describe(status, st, 1, get()) == 0;
    }
    // Gives each output column a buffer of its own, kWidth bytes plus a short for a VARYING's
    // length prefix, and an indicator. Adding 1 to each type asks the engine to report NULL
    // through that indicator. With `exact_doubles`, a DOUBLE PRECISION column becomes SQL_DOUBLE+1
    // with an 8-byte length. Every other column becomes SQL_VARYING+1 with length 400, so the
    // engine converts it to text. Scale and subtype are cleared because they describe the column's
    // own type, not the type now requested.
    void bind_as_text(bool exact_doubles = false)
    {
        buffers_.assign(get()->sqld, std::vector<char>(kWidth + sizeof(short)));
        indicators_.assign(get()->sqld, 0);
        doubles_.assign(get()->sqld, false);
        for (short i = 0; i < get()->sqld; i++) {
            XSQLVAR &var = get()->sqlvar[i];
            // Masking off the low bit drops the nullable flag, so nullable and NOT NULL DOUBLE
            // columns both match.
            doubles_[i] = exact_doubles && (var.sqltype & ~1) == SQL_DOUBLE;
            var.sqltype = doubles_[i] ? SQL_DOUBLE + 1 : SQL_VARYING + 1;
            var.sqllen = doubles_[i] ? short(sizeof(double)) : kWidth;
            var.sqlscale = 0;
            var.sqlsubtype = 0;
            var.sqldata = buffers_[i].data();
            var.sqlind = &indicators_[i];
        }
    }
    // Reads what the last fetch left in the buffers. A non-NULL double is written as its shortest
    // round-trip text, so 0.1 gives "0.1". Any other column reads its length prefix and takes that
    // many bytes. A negative indicator gives the text "NULL", and that includes a NULL double,
    // which falls through to this path.
    Row row() const
    {
        Row row;
        for (std::size_t i = 0; i < buffers_.size(); i++) {
            if (doubles_[i] && indicators_[i] >= 0) {
                double d = 0;
                std::memcpy(&d, buffers_[i].data(), sizeof d);
                char text[64];
                row.emplace_back(text, std::to_chars(text, text + sizeof text, d).ptr);
                continue;
            }
            short length = 0;
            std::memcpy(&length, buffers_[i].data(), sizeof length);
            row.push_back(indicators_[i] < 0 ? "NULL" : std::string(buffers_[i].data() + sizeof length, length));
        }
        return row;
    }

private:
    // The most bytes of text one column can come back as.
    static constexpr short kWidth = 400;
    void allocate(short columns)
    {
        // calloc zeroes every field of the header and the XSQLVARs. XSQLDA_LENGTH sizes the header
        // plus `columns` variables, and the Free deleter releases the memory to match.
        memory_.reset(static_cast<char *>(std::calloc(1, XSQLDA_LENGTH(columns))));
        get()->version = SQLDA_VERSION1;
        get()->sqln = columns;
    }
    struct Free {
        void operator()(char *p) const { std::free(p); }
    };
    // The descriptor's sqldata and sqlind point into buffers_ and indicators_, so these vectors
    // must not be reassigned between bind_as_text and the last fetch.
    std::unique_ptr<char, Free> memory_;
    std::vector<std::vector<char>> buffers_;
    std::vector<short> indicators_;
    std::vector<bool> doubles_;
};

// Executes the prepared statement and collects every row. A statement with no output columns, such
// as DDL or INSERT, stops after the execute. Each fetch returns 0 for a row and 100 at the end of
// the cursor; any other code is a failure with `status` filled. Rows fetched before a failure stay
// in `rows`.
bool fetch_all(ISC_STATUS *status, isc_tr_handle *tr, isc_stmt_handle *st, Descriptor &out, bool exact_doubles,
               std::vector<Row> &rows)
{
    if (isc_dsql_execute(status, tr, st, 1, nullptr))
        return false;
    if (out.get()->sqld == 0)
        return true;
    out.bind_as_text(exact_doubles);
    ISC_STATUS code;
    while ((code = isc_dsql_fetch(status, st, 1, out.get())) == 0)
        rows.push_back(out.row());
    return code == 100;
}

} // namespace

struct FirebirdDatabase::Handles {
    // Zero means not attached, and the destructor relies on that.
    isc_db_handle db = 0;
};

// On a failed create or attach, error_ holds the reason and the handle stays zero, so the
// destructor does nothing.
FirebirdDatabase::FirebirdDatabase(const std::string &name) : handles_(std::make_unique<Handles>())
{
    std::string path = setup_test::firebird_sandbox().dir().file(name + ".fdb");
    error_ = setup_test::firebird_sandbox().create_database(path);
    if (!error_.empty())
        return;
    // The parameter block is a version tag, then the user-name tag, the name's length of 6 and its
    // bytes.
    const char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A'};
    ISC_STATUS_ARRAY status = {};
    if (isc_attach_database(status, 0, path.c_str(), &handles_->db, sizeof dpb, dpb))
        error_ = setup_test::firebird_messages(status);
}

FirebirdDatabase::~FirebirdDatabase()
{
    ISC_STATUS_ARRAY status = {};
    if (handles_->db)
        isc_detach_database(status, &handles_->db);
}

// Starts one transaction per call, prepares `sql` in dialect 3 into a one-slot descriptor, grows
// the descriptor if needed and, with `execute`, runs it and fetches. The statement is freed with a
// separate status array so that a failure to free cannot overwrite the message already taken. The
// transaction is committed only when the statement ran and no error was recorded; otherwise it is
// rolled back, so a prepare alone leaves no trace.
Outcome FirebirdDatabase::run(const std::string &sql, bool execute, bool exact_doubles)
{
    Outcome outcome;
    ISC_STATUS_ARRAY status = {};
    isc_tr_handle tr = 0;
    isc_stmt_handle st = 0;
    if (isc_start_transaction(status, &tr, 1, &handles_->db, 0, nullptr) ||
        isc_dsql_allocate_statement(status, &handles_->db, &st)) {
        outcome.error = setup_test::firebird_messages(status);
        return outcome;
    }
    Descriptor out(1);
    // Thanks to short-circuiting, the descriptor is resized only when prepare found more columns
    // than slots. For example, a three-column SELECT reports sqld 3 against sqln 1 and is
    // described again with 3 slots.
    if (isc_dsql_prepare(status, &tr, &st, 0, sql.c_str(), 3, out.get()) ||
        (out.get()->sqld > out.get()->sqln && !out.resize(out.get()->sqld, status, &st)) ||
        (execute && !fetch_all(status, &tr, &st, out, exact_doubles, outcome.rows)))
        outcome.error = setup_test::firebird_messages(status);
    ISC_STATUS_ARRAY ignored = {};
    isc_dsql_free_statement(ignored, &st, DSQL_drop);
    if (execute && outcome.error.empty()) {
        if (isc_commit_transaction(status, &tr))
            outcome.error = setup_test::firebird_messages(status);
    } else {
        isc_rollback_transaction(ignored, &tr);
    }
    return outcome;
}

// The cursor name can only be set after the SELECT is executed. Fetching one row puts the cursor
// on it, and the positioned text then runs in the same transaction. A query with no rows makes the
// fetch return nonzero, so ok goes false and nothing is committed. The transaction is committed
// only when every step succeeded, and rolled back on failure if it was started.
std::string FirebirdDatabase::run_positioned(const std::string &query, const std::string &cursor,
                                             const std::string &positioned)
{
    ISC_STATUS_ARRAY status = {}, ignored = {};
    isc_tr_handle tr = 0;
    isc_stmt_handle select = 0;
    Descriptor out(1);
    std::vector<Row> first_row;
    bool ok = isc_start_transaction(status, &tr, 1, &handles_->db, 0, nullptr) == 0 &&
              isc_dsql_allocate_statement(status, &handles_->db, &select) == 0 &&
              isc_dsql_prepare(status, &tr, &select, 0, query.c_str(), 3, out.get()) == 0 &&
              (out.get()->sqld <= out.get()->sqln || out.resize(out.get()->sqld, status, &select)) &&
              isc_dsql_execute(status, &tr, &select, 1, nullptr) == 0 &&
              isc_dsql_set_cursor_name(status, &select, cursor.c_str(), 0) == 0;
    if (ok) {
        out.bind_as_text();
        ok = isc_dsql_fetch(status, &select, 1, out.get()) == 0 &&
             isc_dsql_execute_immediate(status, &handles_->db, &tr, 0, positioned.c_str(), 3, nullptr) == 0;
    }
    std::string error = ok ? std::string() : setup_test::firebird_messages(status);
    isc_dsql_free_statement(ignored, &select, DSQL_drop);
    if (ok && isc_commit_transaction(status, &tr))
        error = setup_test::firebird_messages(status);
    if (!ok && tr)
        isc_rollback_transaction(ignored, &tr);
    return error;
}

void FirebirdDatabase::shutdown()
{
    // Stops the embedded engine for the whole process; the test environment calls this once, in
    // its TearDown.
    fb_shutdown(0, fb_shutrsn_app_stopped);
}

} // namespace kvtest
