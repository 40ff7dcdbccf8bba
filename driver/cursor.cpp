// SPDX-License-Identifier: MIT
/*
** Static scrollable cursors. A statement whose cursor type is static keeps
** each row it reads from the server as a row of flat records (the library's
** FlatValue, one per column, back to back) and serves every fetch from
** them, so the application can move back and forth with SQLFetchScroll and
** pick a row of the rowset with SQLSetPos.
**
** Rows are read from the server only as far as a fetch needs them: moving
** forward reads the next rows, SQL_FETCH_LAST and counting from the end read
** them all. SQL_ATTR_MAX_ROWS ends the result as it does for forward-only
** cursors.
**
** Long data: a blob's content is copied into its row when the row is read
** (a record of type VT_LONG_STRING or VT_LONG_BINARY, its length and the
** bytes), not its id. The rows then stay readable whatever happens to the
** transaction that read them (Commitselect commits once the last row is
** read), at the price of reading every blob of every row read, wanted or
** not. A row is assembled in memory, so a blob costs its size in memory
** while its row is written and while it is read back.
**
** Memory: the rows are kept in memory up to cursor_memory_limit bytes. The
** row that would pass it moves them all into an unnamed temporary file (the
** long buffers' open_buffer: the profile's blob_path, or the system's
** temporary directory), where the later rows follow, written and read in
** blocks of 256 KB. Then only the offsets of the rows (8 bytes a row) and two
** blocks stay in memory. The environment variable KVFB_CURSOR_MEMORY sets
** another limit in bytes (0 spills every result).
**
** A row the application reads is rebuilt as new Values on the cursor's
** area, renewed for each row: the statement's own Values (its `row` as the
** prepare made it) are left to the server's rows and put back when the
** cursor closes.
*/
#include "entry.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace kvfb {

// Bytes of rows a static cursor keeps in memory before it moves them to a file.
constexpr size_t cursor_memory_limit = size_t(8) << 20;

namespace {

// KVFB_CURSOR_MEMORY from the environment, or cursor_memory_limit.
size_t memory_limit()
{
    const char *text = std::getenv("KVFB_CURSOR_MEMORY");
    if (!text || !*text) return cursor_memory_limit;
    char *end = nullptr;
    errno = 0;
    unsigned long long n = std::strtoull(text, &end, 10);
    return *end || errno ? cursor_memory_limit : size_t(n);
}

// Moves `n` bytes at `offset` of the file with pread or pwrite, through
// short transfers and interruptions; false on an error or the file's end.
template <typename Transfer, typename Bytes> bool transfer_all(Transfer transfer, int fd, Bytes *data, size_t n, uint64_t offset)
{
    while (n > 0) {
        ssize_t done = transfer(fd, data, n, off_t(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        data += done;
        n -= size_t(done);
        offset += uint64_t(done);
    }
    return true;
}

bool write_all(int fd, const char *data, size_t n, uint64_t offset) { return transfer_all(pwrite, fd, data, n, offset); }
bool read_all(int fd, char *data, size_t n, uint64_t offset) { return transfer_all(pread, fd, data, n, offset); }

// Rows as byte strings, in memory until they outgrow the limit, then in a
// temporary file. The file is written a block at a time (the rows not yet
// written are read from the block) and read a window at a time, around the
// row asked for: ahead of it when the reader moves on, behind it when it
// moves back.
class RowStore {
public:
    RowStore(size_t limit, Registry *profile) : limit_(limit), profile_(profile) {}
    ~RowStore()
    {
        if (file_) file_close(file_);
    }
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    size_t rows() const { return offsets_.size() - 1; }

    // Appends a row; false when its file could not be made or written.
    bool append(const std::vector<char> &row)
    {
        uint64_t end = offsets_.back();
        if (!file_ && memory_.size() + row.size() > limit_ && !spill()) return false;
        std::vector<char> &to = file_ ? unwritten_ : memory_;
        to.insert(to.end(), row.begin(), row.end());
        offsets_.push_back(end + row.size());
        return !file_ || unwritten_.size() < file_block || write_block();
    }

    // Row `k` (from 0): its bytes, which stay valid until the next call; null
    // when the file could not be read.
    const char *row(size_t k, size_t &length)
    {
        uint64_t at = offsets_[k];
        length = size_t(offsets_[k + 1] - at);
        if (!file_) return memory_.data() + at;
        if (at >= written_) return unwritten_.data() + (at - written_);
        if (at < window_at_ || at + length > window_at_ + window_.size()) {
            bool back = at < window_at_;
            uint64_t size = std::max<uint64_t>(file_block, length);
            uint64_t from = back ? (at + length > size ? at + length - size : 0) : at;
            window_.resize(size_t(std::min<uint64_t>(size, written_ - from)));
            window_at_ = from;
            if (!read_all(fileno(file_), window_.data(), window_.size(), from)) {
                window_.clear();
                return nullptr;
            }
        }
        return window_.data() + (at - window_at_);
    }

private:
    static constexpr size_t file_block = size_t(1) << 18;

    // Moves the rows in memory into a new temporary file.
    bool spill()
    {
        file_ = open_buffer(profile_, nullptr);
        if (!file_) return false;
        unwritten_.swap(memory_);
        std::vector<char>().swap(memory_);
        return write_block();
    }

    bool write_block()
    {
        if (!write_all(fileno(file_), unwritten_.data(), unwritten_.size(), written_)) return false;
        written_ += unwritten_.size();
        unwritten_.clear();
        return true;
    }

    size_t limit_;
    Registry *profile_;
    std::vector<char> memory_;
    FILE *file_ = nullptr;
    std::vector<char> unwritten_;       // the file's rows after `written_` bytes
    uint64_t written_ = 0;
    std::vector<char> window_;          // bytes of the file from `window_at_`
    uint64_t window_at_ = 0;
    std::vector<uint64_t> offsets_{0}; // where each row starts, then the end
};

bool is_long(int32_t type) { return type == VT_LONG_STRING || type == VT_LONG_BINARY; }

FlatValue flat_header(const char *record)
{
    FlatValue header;
    std::memcpy(&header, record, KV_FLAT_HEADER_SIZE);
    return header;
}

void put_header(std::vector<char> &out, int32_t length, int32_t octet_length, int32_t type)
{
    FlatValue header{length, octet_length, type};
    const char *bytes = reinterpret_cast<const char *>(&header);
    out.insert(out.end(), bytes, bytes + KV_FLAT_HEADER_SIZE);
}

// The types a row keeps as the library's flat records.
bool has_flat_form(int32_t type)
{
    switch (type) {
    case VT_INTEGER:
    case VT_DOUBLE:
    case VT_STRING:
    case VT_BIT:
    case VT_BINARY:
    case VT_DATE:
    case VT_TIME:
    case VT_TIMESTAMP:
    case VT_NUMERIC:
    case VT_BIGINT:
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS: return true;
    default: return false;
    }
}

// The largest fixed datum of a flat record (an interval's).
constexpr size_t largest_fixed_datum = 32;

} // namespace

struct ScrollCursor {
    enum class At { before_start, rowset, after_end };

    ScrollCursor(size_t limit, Registry *profile) : store(limit, profile) {}

    MemHandle *mem = nullptr;  // the record's own handle (make_record)
    MemHandle *area = nullptr; // the Values of the row being read, renewed for each row
    RowStore store;
    bool complete = false;          // the server has sent its last row
    std::vector<Value *> own;       // the statement's Values, which the server's rows go into
    std::vector<Value *> templates; // per column, the attributes a rebuilt Value copies
    At at = At::before_start;
    SQLLEN start = 0;        // first row of the rowset, from 1
    SQLULEN rowset_rows = 0; // rows the rowset has
    SQLULEN last_size = 0;   // the rowset size the last fetch used (SQL_FETCH_NEXT goes on from it)
    SQLULEN current = 0;     // the current row in the rowset, from 0 (SQLSetPos)
    size_t loaded = 0;       // the row (from 1) the statement's `row` holds; 0 none
    std::vector<char> record; // the row being written
};

namespace {

// Where a fetch puts the cursor: before the start, after the end, or on
// the rowset starting at `start` (01S06 when it was moved up to row 1).
struct Move {
    ScrollCursor::At at = ScrollCursor::At::rowset;
    SQLLEN start = 0;
    bool clamped = false;
};

Move before_start() { return {ScrollCursor::At::before_start, 0, false}; }
Move after_end() { return {ScrollCursor::At::after_end, 0, false}; }
Move rowset_at(SQLLEN start, bool clamped = false) { return {ScrollCursor::At::rowset, start, clamped}; }

SQLULEN magnitude(SQLLEN n) { return n < 0 ? SQLULEN(-(n + 1)) + 1 : SQLULEN(n); }

// One blob's content after its record header, streamed from the server.
bool append_blob(Statement &stmt, const fbapi::Field &field, std::vector<char> &out)
{
    size_t header = out.size() - KV_FLAT_HEADER_SIZE;
    bool fits = true;
    fbapi::Error error;
    bool read = stmt.conn->db.read_blob(
        field.data,
        [&](const char *piece, size_t bytes) {
            if (out.size() - header - KV_FLAT_HEADER_SIZE + bytes > size_t(INT32_MAX)) fits = false;
            if (fits) out.insert(out.end(), piece, piece + bytes);
        },
        error);
    if (!read) return post_firebird(stmt, error), false;
    if (!fits) return post(stmt.error_header, "HY000", "A blob of 2 GB or more cannot be kept by a scrollable cursor"), false;
    int32_t length = int32_t(out.size() - header - KV_FLAT_HEADER_SIZE);
    std::memcpy(out.data() + header, &length, sizeof length);
    return true;
}

// The statement's row (just read from the server) as flat records into `out`.
bool flatten_row(Statement &stmt, std::vector<char> &out)
{
    out.clear();
    const std::vector<fbapi::Field> &columns = stmt.fb.columns();
    for (size_t i = 0; i < stmt.row.size(); ++i) {
        const Value *v = stmt.row[i];
        if (is_long(v->type)) {
            put_header(out, v->indicator == 0 ? 0 : -1, 0, v->type);
            if (v->indicator != 0) continue;
            if (columns[i].kind != fbapi::Kind::blob || v->long_buffer)
                return post(stmt.error_header, "HY000", "A long value that is not a blob cannot be kept by a scrollable cursor"), false;
            if (!append_blob(stmt, columns[i], out)) return false;
            continue;
        }
        if (v->indicator == 0 && !has_flat_form(v->type))
            return post(stmt.error_header, "HY000", "A value of this type cannot be kept by a scrollable cursor"), false;
        bool bytes = v->type == VT_STRING || v->type == VT_BINARY;
        size_t at = out.size();
        out.resize(at + KV_FLAT_HEADER_SIZE + (bytes ? size_t(std::max(v->length, 0)) : largest_fixed_datum));
        value_to_dm(reinterpret_cast<FlatValue *>(out.data() + at), v);
        out.resize(at + KV_FLAT_HEADER_SIZE + size_t(std::max(flat_header(out.data() + at).length, 0)));
    }
    return true;
}

// Reads rows from the server into the cursor until it has `rows` of them
// or the result ends. False after posting.
bool reach(Statement &stmt, ScrollCursor &c, size_t rows)
{
    while (!c.complete && c.store.rows() < rows) {
        stmt.row = c.own; // the server's row goes into the statement's own Values
        c.loaded = 0;
        SQLRETURN rc = read_row(stmt);
        if (rc == SQL_NO_DATA) {
            c.complete = true;
            break;
        }
        if (rc != SQL_SUCCESS) return false;
        c.templates = stmt.row;
        if (!flatten_row(stmt, c.record)) return false;
        if (!c.store.append(c.record))
            return post(stmt.error_header, "HY000", "The rows of a scrollable cursor could not be written to their temporary file"), false;
        c.loaded = c.store.rows();
    }
    return true;
}

bool row_exists(Statement &stmt, ScrollCursor &c, SQLLEN row, bool &failed)
{
    if (row < 1) return false;
    failed = !reach(stmt, c, size_t(row));
    return !failed && c.store.rows() >= size_t(row);
}

// The number of the last row, reading the rest of the result; -1 after posting.
SQLLEN last_row(Statement &stmt, ScrollCursor &c)
{
    if (!reach(stmt, c, SIZE_MAX)) return -1;
    return SQLLEN(c.store.rows());
}

// A long value's bytes into a new LongBuffer on `mem`.
LongBuffer *long_value(Statement &stmt, MemHandle *mem, int32_t type, const char *data, int32_t length)
{
    LongBuffer *buffer =
        allocate_long_buffer(mem, 0, 0, stmt.conn->profile, type == VT_LONG_BINARY ? SQL_LONGVARBINARY : SQL_LONGVARCHAR);
    if (!buffer) return nullptr;
    constexpr int32_t piece = 1 << 20;
    for (int32_t done = 0; done < length; done += piece)
        if (append_to_long_buffer(buffer, data + done, std::min(piece, length - done)) != 0) return nullptr;
    return rewind_long_buffer(buffer) == 0 ? buffer : nullptr;
}

// A Value rebuilt from the flat record at `record` on `mem`; the column's
// attributes (precision, scale) come from `like`. Null when memory runs out.
Value *rebuilt_value(Statement &stmt, MemHandle *mem, const char *record, const Value *like)
{
    FlatValue header = flat_header(record);
    bool bytes = header.type == VT_STRING || header.type == VT_BINARY;
    Value *v = NewValue(mem, bytes && header.length >= 0 ? uint32_t(header.length) + 1 : 0);
    if (!v) return nullptr;
    v->type = header.type;
    v->precision = like->precision;
    v->scale = like->scale;
    v->leading_precision = like->leading_precision;
    v->fraction_precision = like->fraction_precision;
    if (!is_long(header.type)) {
        dm_to_value(reinterpret_cast<const FlatValue *>(record), v);
        if (header.type == VT_STRING && header.length >= 0) v->octet_length = v->length;
        return v;
    }
    v->indicator = header.length < 0 ? -1 : 0;
    if (header.length < 0) return v;
    v->long_buffer = long_value(stmt, mem, header.type, record + KV_FLAT_HEADER_SIZE, header.length);
    return v->long_buffer ? v : nullptr;
}

// Row `row` (from 1) of the cursor into the statement's row. False after posting.
bool load_row(Statement &stmt, ScrollCursor &c, size_t row)
{
    if (c.loaded == row) return true;
    size_t length = 0;
    const char *p = c.store.row(row - 1, length);
    if (!p) return post(stmt.error_header, "HY000", "The rows of a scrollable cursor could not be read from their temporary file"), false;
    kv_mem_release_handle(c.area);
    c.area = kv_mem_alloc_handle(c.mem);
    c.loaded = 0;
    if (!c.area) return post(stmt.error_header, "HY001", "Memory allocation error"), false;
    for (size_t i = 0; i < stmt.row.size(); ++i) {
        Value *v = rebuilt_value(stmt, c.area, p, c.templates[i]);
        if (!v) return post(stmt.error_header, "HY001", "Memory allocation error"), false;
        stmt.row[i] = v;
        p += KV_FLAT_HEADER_SIZE + size_t(std::max(flat_header(p).length, 0));
    }
    c.loaded = row;
    stmt.has_row = true;
    stmt.piece = {};
    return true;
}

ScrollCursor *open_cursor(Statement &stmt)
{
    ScrollCursor *c = make_record<ScrollCursor>(stmt.mem, memory_limit(), stmt.conn->profile);
    if (!c) return nullptr;
    c->own = stmt.row;
    c->templates = stmt.row;
    stmt.scroll = c;
    return c;
}

// Where `orientation` moves the cursor, by ODBC's rules for a rowset of
// `size` rows. `failed` when reading rows from the server failed (posted).
Move next_position(Statement &stmt, ScrollCursor &c, SQLSMALLINT orientation, SQLLEN offset, SQLULEN size, bool &failed)
{
    using At = ScrollCursor::At;
    SQLLEN rowset = SQLLEN(std::min<SQLULEN>(size, SQLULEN(LLONG_MAX)));
    failed = false;
    switch (orientation) {
    case SQL_FETCH_NEXT:
        if (c.at == At::before_start) return rowset_at(1);
        if (c.at == At::after_end) return after_end();
        if (SQLLEN start; !__builtin_add_overflow(c.start, SQLLEN(c.last_size), &start)) return rowset_at(start);
        return after_end();
    case SQL_FETCH_FIRST: return rowset_at(1);
    case SQL_FETCH_LAST: {
        SQLLEN last = last_row(stmt, c);
        failed = last < 0;
        return last >= rowset ? rowset_at(last - rowset + 1) : rowset_at(1);
    }
    case SQL_FETCH_PRIOR:
        if (c.at == At::before_start || (c.at == At::rowset && c.start == 1)) return before_start();
        if (c.at == At::rowset) return c.start > rowset ? rowset_at(c.start - rowset) : rowset_at(1, true);
        {
            SQLLEN last = last_row(stmt, c);
            failed = last < 0;
            if (last == 0) return before_start();
            return last >= rowset ? rowset_at(last - rowset + 1) : rowset_at(1, true);
        }
    case SQL_FETCH_ABSOLUTE:
        if (offset == 0) return before_start();
        if (offset > 0) return rowset_at(offset);
        {
            SQLLEN last = last_row(stmt, c);
            failed = last < 0;
            if (magnitude(offset) <= SQLULEN(last)) return rowset_at(last + offset + 1);
            return magnitude(offset) > size ? before_start() : rowset_at(1, true);
        }
    case SQL_FETCH_RELATIVE:
        if ((c.at == At::before_start && offset > 0) || (c.at == At::after_end && offset < 0))
            return next_position(stmt, c, SQL_FETCH_ABSOLUTE, offset, size, failed);
        if (c.at == At::before_start) return before_start();
        if (c.at == At::after_end) return after_end();
        if (SQLLEN start; !__builtin_add_overflow(c.start, offset, &start)) {
            if (start >= 1) return rowset_at(start);
            if (c.start == 1) return before_start();
            return magnitude(offset) > size ? before_start() : rowset_at(1, true);
        }
        return offset > 0 ? after_end() : before_start();
    default: return before_start();
    }
}

// Puts the cursor off the result: SQL_NO_DATA, nothing in the rowset.
SQLRETURN no_rowset(Statement &stmt, ScrollCursor &c, ScrollCursor::At at)
{
    c.at = at;
    c.start = 0;
    c.rowset_rows = 0;
    c.current = 0;
    stmt.has_row = false;
    stmt.piece = {};
    if (stmt.ird.rows_processed_ptr) *stmt.ird.rows_processed_ptr = 0;
    return SQL_NO_DATA;
}

} // namespace

SQLRETURN fetch_scroll(Statement &stmt, SQLSMALLINT orientation, SQLLEN offset)
{
    if (stmt.state != KV_STMT_FETCHING) return post(stmt.error_header, "24000", "Invalid cursor state");
    switch (orientation) {
    case SQL_FETCH_NEXT:
    case SQL_FETCH_PRIOR:
    case SQL_FETCH_FIRST:
    case SQL_FETCH_LAST:
    case SQL_FETCH_ABSOLUTE:
    case SQL_FETCH_RELATIVE: break;
    case SQL_FETCH_BOOKMARK:
        return post(stmt.error_header, "HYC00", "Optional feature not implemented: bookmarks");
    default: return post(stmt.error_header, "HY106", "Fetch type out of range");
    }
    ScrollCursor *c = stmt.scroll ? stmt.scroll : open_cursor(stmt);
    if (!c) return post(stmt.error_header, "HY001", "Memory allocation error");
    SQLULEN size = stmt.ard->array_size;
    bool failed = false;
    Move move = next_position(stmt, *c, orientation, offset, size, failed);
    if (failed) return SQL_ERROR;
    if (move.at != ScrollCursor::At::rowset) return no_rowset(stmt, *c, move.at);
    if (!row_exists(stmt, *c, move.start, failed)) {
        if (failed) return SQL_ERROR;
        return no_rowset(stmt, *c, ScrollCursor::At::after_end);
    }
    c->at = ScrollCursor::At::rowset;
    c->start = move.start;
    c->last_size = size;
    c->current = 0;
    if (move.clamped)
        warn(stmt.error_header, "01S06", "Attempt to fetch before the result set returned the first rowset");
    SQLULEN fetched = 0, errors = 0;
    bool info = false;
    for (SQLULEN i = 0; i < size; ++i) {
        SQLLEN row = move.start + SQLLEN(i);
        if (!row_exists(stmt, *c, row, failed)) {
            if (failed) return SQL_ERROR;
            break;
        }
        if (!load_row(stmt, *c, size_t(row))) return SQL_ERROR;
        SQLRETURN rc = deliver_rowset_row(stmt, i);
        ++fetched;
        errors += rc == SQL_ERROR;
        info = info || rc == SQL_SUCCESS_WITH_INFO;
    }
    c->rowset_rows = fetched;
    c->loaded = 0; // SQLGetData reads the first row, rebuilt afresh
    if (stmt.ird.rows_processed_ptr) *stmt.ird.rows_processed_ptr = fetched;
    if (stmt.ird.array_status_ptr)
        for (SQLULEN i = fetched; i < size; ++i)
            stmt.ird.array_status_ptr[i] = SQL_ROW_NOROW;
    stmt.has_row = true;
    if (errors == fetched) return SQL_ERROR;
    return errors || info ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

bool load_current_row(Statement &stmt)
{
    ScrollCursor *c = stmt.scroll;
    if (!c || c->at != ScrollCursor::At::rowset) return post(stmt.error_header, "24000", "Invalid cursor state"), false;
    return load_row(stmt, *c, size_t(c->start) + c->current);
}

SQLRETURN set_position(Statement &stmt, SQLSETPOSIROW row, SQLUSMALLINT operation, SQLUSMALLINT lock)
{
    switch (operation) {
    case SQL_POSITION: break;
    case SQL_REFRESH:
    case SQL_UPDATE:
    case SQL_DELETE:
        return post(stmt.error_header, "HYC00", "Optional feature not implemented: the cursor is read-only");
    default: return post(stmt.error_header, "HY092", "Invalid attribute/option identifier");
    }
    switch (lock) {
    case SQL_LOCK_NO_CHANGE: break;
    case SQL_LOCK_EXCLUSIVE:
    case SQL_LOCK_UNLOCK: return post(stmt.error_header, "HYC00", "Optional feature not implemented: row locks");
    default: return post(stmt.error_header, "HY092", "Invalid attribute/option identifier");
    }
    if (stmt.state != KV_STMT_FETCHING) return post(stmt.error_header, "24000", "Invalid cursor state");
    ScrollCursor *c = stmt.scroll;
    if (!c && stmt.cursor_type == SQL_CURSOR_FORWARD_ONLY)
        return post(stmt.error_header, "24000", "Invalid cursor state: the cursor is forward-only");
    if (!c || c->at != ScrollCursor::At::rowset)
        return post(stmt.error_header, "24000", "Invalid cursor state: no rowset");
    if (row == 0) return post(stmt.error_header, "HY109", "Invalid cursor position: SQL_POSITION needs one row");
    if (row > c->rowset_rows) return post(stmt.error_header, "HY107", "Row value out of range");
    // SQLGetData starts again, on the same row too: rebuilt, its long values read from the start.
    c->current = row - 1;
    c->loaded = 0;
    stmt.has_row = true;
    return SQL_SUCCESS;
}

SQLRETURN scroll_row_number(Statement &stmt, SQLULEN &number)
{
    const ScrollCursor *c = stmt.scroll;
    if (!c || c->at != ScrollCursor::At::rowset) return post(stmt.error_header, "24000", "Invalid cursor state: no current row");
    number = SQLULEN(c->start) + c->current;
    return SQL_SUCCESS;
}

void close_scroll_cursor(Statement &stmt)
{
    ScrollCursor *c = stmt.scroll;
    if (!c) return;
    stmt.row = c->own;
    stmt.scroll = nullptr;
    kv_mem_release_handle(c->mem);
}

SQLRETURN set_cursor_type(Statement &stmt, SQLULEN type)
{
    if (stmt.state == KV_STMT_FETCHING) return post(stmt.error_header, "24000", "Invalid cursor state");
    switch (type) {
    case SQL_CURSOR_FORWARD_ONLY:
    case SQL_CURSOR_STATIC: stmt.cursor_type = type; return SQL_SUCCESS;
    case SQL_CURSOR_KEYSET_DRIVEN:
    case SQL_CURSOR_DYNAMIC:
        stmt.cursor_type = SQL_CURSOR_STATIC;
        warn(stmt.error_header, "01S02", "Option value changed: static cursor");
        return SQL_SUCCESS_WITH_INFO;
    default: return post(stmt.error_header, "HY024", "Invalid attribute value");
    }
}

SQLRETURN set_cursor_scrollable(Statement &stmt, SQLULEN scrollable)
{
    if (stmt.state == KV_STMT_FETCHING) return post(stmt.error_header, "24000", "Invalid cursor state");
    switch (scrollable) {
    case SQL_NONSCROLLABLE: stmt.cursor_type = SQL_CURSOR_FORWARD_ONLY; return SQL_SUCCESS;
    case SQL_SCROLLABLE:
        if (stmt.cursor_type == SQL_CURSOR_FORWARD_ONLY) stmt.cursor_type = SQL_CURSOR_STATIC;
        return SQL_SUCCESS;
    default: return post(stmt.error_header, "HY024", "Invalid attribute value");
    }
}

SQLRETURN set_cursor_sensitivity(Statement &stmt, SQLULEN sensitivity)
{
    if (stmt.state == KV_STMT_FETCHING) return post(stmt.error_header, "24000", "Invalid cursor state");
    switch (sensitivity) {
    case SQL_UNSPECIFIED: return SQL_SUCCESS;
    case SQL_INSENSITIVE: stmt.cursor_type = SQL_CURSOR_STATIC; return SQL_SUCCESS;
    case SQL_SENSITIVE:
        return post(stmt.error_header, "HYC00", "Optional feature not implemented: cursors that show others' changes");
    default: return post(stmt.error_header, "HY024", "Invalid attribute value");
    }
}

} // namespace kvfb
