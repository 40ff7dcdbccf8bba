// SPDX-License-Identifier: MIT
/*
** The Unicode (W) entry points. Each converts its UTF-16 arguments to
** UTF-8 with the library's codec, calls the ANSI entry point (the driver
** works in UTF-8 throughout), and converts texts back into the caller's
** UTF-16 buffer. Lengths follow ODBC per function: character (SQLWCHAR)
** counts where the argument is a SQLWCHAR buffer, byte counts where it is a
** SQLPOINTER (SQLColAttributeW, SQLGetInfoW, SQLGetDiagFieldW,
** SQLGetConnectAttrW). A text cut to fit gets 01004 (not in the diagnostic
** functions, which report SQL_SUCCESS_WITH_INFO alone) and the length the
** whole text needs.
*/
#include "entry.h"

#include <kvsupp/unicode.h>

#include <climits>
#include <cstring>
#include <vector>

namespace kvfb {

namespace {

// Counts SQLWCHAR units up to the terminating zero. Narrow calls it only for SQL_NTS, so the text
// must then be terminated.
size_t wide_length(const SQLWCHAR *text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// A UTF-16 input argument as the UTF-8 the ANSI entry point reads. A null
// pointer stays null; a negative length other than SQL_NTS is passed on
// as it is, for the ANSI entry point to refuse (HY090).
class Narrow {
public:
    // null_ records a null pointer so that text() can return null again. length_ starts as the
    // caller's length and is replaced only after a conversion.
    Narrow(const SQLWCHAR *text, SQLINTEGER length) : null_(!text), length_(length)
    {
        // With nothing to convert, text_ stays empty and length_ keeps the caller's value.
        if (null_ || (length < 0 && length != SQL_NTS)) return;
        // A non-negative length counts SQLWCHAR units, not bytes.
        size_t units = length == SQL_NTS ? wide_length(text) : size_t(length);
        auto *in = reinterpret_cast<const uint16_t *>(text);
        // The buffer is sized from the codec's UTF-8 length before converting, then trimmed to
        // what was actually written.
        text_.resize(kv_utf16_to_utf8_length(in, units));
        size_t written = 0;
        kv_utf16_to_utf8(in, units, text_.data(), text_.size(), 1, &written);
        text_.resize(written);
        // From here on the length is in UTF-8 bytes, capped at INT_MAX. For example, three UTF-16
        // units of an ASCII name become 3 bytes.
        length_ = SQLINTEGER(std::min<size_t>(text_.size(), INT_MAX));
    }
    // A non-null text converted from zero units still gives a non-null pointer to an empty string.
    SQLCHAR *text() { return null_ ? nullptr : reinterpret_cast<SQLCHAR *>(text_.data()); }
    SQLINTEGER length() const { return length_; }
    // The length as a 16-bit argument; a text too long for it goes as
    // SQL_NTS (it holds no zero byte unless the caller's text did).
    SQLSMALLINT small() const { return length_ > SHRT_MAX ? SQLSMALLINT(SQL_NTS) : SQLSMALLINT(length_); }

private:
    bool null_;
    SQLINTEGER length_;
    // text_ owns the converted bytes, and the pointer from text() is valid only while this object
    // lives; each wrapper keeps its Narrow objects until the ANSI call returns.
    std::string text_;
};

// Writes `utf8` as UTF-16 into `out`, `capacity` units with the terminator;
// returns the units the whole text needs (without the terminator) and sets
// `cut` when a buffer was given that could not hold it all.
size_t widen(std::string_view utf8, SQLWCHAR *out, size_t capacity, bool &cut)
{
    // The whole length is computed first, so the caller learns what it needs even when the text is
    // cut.
    size_t total = kv_utf8_to_utf16_length(utf8.data(), utf8.size());
    // capacity counts the terminator. For example, a text of 5 units in a capacity of 5 is cut: 4
    // units and the zero are written, and 5 is returned.
    cut = out && total + 1 > capacity;
    // With a buffer of capacity 0, nothing is written, but cut stays set because a buffer was
    // given.
    if (out && capacity > 0) {
        size_t written = 0;
        kv_utf8_to_utf16(utf8.data(), utf8.size(), reinterpret_cast<uint16_t *>(out), capacity - 1, 1, &written);
        out[written] = 0;
    }
    return total;
}

// The same into a byte buffer of `bytes` bytes (a SQLPOINTER argument).
size_t widen_bytes(std::string_view utf8, SQLPOINTER out, SQLLEN bytes, bool &cut)
{
    // Bytes become whole SQLWCHAR units, and a partial last unit is left unused; with a 2-byte
    // SQLWCHAR, 11 bytes hold 5 units.
    size_t capacity = bytes > 0 ? size_t(bytes) / sizeof(SQLWCHAR) : 0;
    // When the buffer holds less than one unit, widen gets no buffer, so nothing is written.
    size_t units = widen(utf8, capacity ? static_cast<SQLWCHAR *>(out) : nullptr, capacity, cut);
    if (out && !capacity) cut = true; // not even room for the terminator
    // The needed length goes back in bytes, the measure of SQLPOINTER arguments.
    return units * sizeof(SQLWCHAR);
}

// A need beyond SHRT_MAX is reported as SHRT_MAX, since these length arguments are 16 bits.
SQLSMALLINT clamp16(size_t n) { return SQLSMALLINT(std::min<size_t>(n, SHRT_MAX)); }

// Returns null for an unknown handle type or a handle that does not resolve. SQLGetDiagRecW uses
// this to choose between SQL_ERROR and SQL_INVALID_HANDLE.
ErrorHeader *header_of(SQLSMALLINT type, SQLHANDLE handle)
{
    switch (type) {
    case SQL_HANDLE_ENV: return environment(handle) ? environment(handle)->error_header : nullptr;
    case SQL_HANDLE_DBC: return connection(handle) ? connection(handle)->error_header : nullptr;
    case SQL_HANDLE_STMT: return statement(handle) ? statement(handle)->error_header : nullptr;
    case SQL_HANDLE_DESC: return descriptor(handle) ? descriptor(handle)->error_header : nullptr;
    default: return nullptr;
    }
}

// After the ANSI call succeeded: a text cut on the way back turns its
// result into SQL_SUCCESS_WITH_INFO with 01004 on the handle (under the
// handle's lock, which the ANSI call has released).
SQLRETURN cut_text(ErrorHeader *header, SQLRETURN rc, bool cut)
{
    // Errors and uncut texts return the ANSI result untouched, so the warning is never added on
    // top of a failure.
    if (!cut || !SQL_SUCCEEDED(rc)) return rc;
    warn(header, "01004", "String data, right truncated");
    return finish(header, SQL_SUCCESS_WITH_INFO);
}

SQLRETURN connection_cut(SQLHDBC handle, SQLRETURN rc, bool cut)
{
    KVFB_LOCK_CONNECTION(handle);
    return cut_text(connection(handle)->error_header, rc, cut);
}

SQLRETURN statement_cut(SQLHSTMT handle, const char *name, SQLRETURN rc, bool cut)
{
    KVFB_LOCK_STATEMENT(handle, name);
    return cut_text(statement(handle)->error_header, rc, cut);
}

SQLRETURN descriptor_cut(SQLHDESC handle, SQLRETURN rc, bool cut)
{
    // The descriptor's lock is held by HandleLock until this function returns.
    HandleLock lock(lock_of(descriptor(handle)));
    return cut_text(descriptor(handle)->error_header, rc, cut);
}

// Room for any text the ANSI entry points return through 16-bit lengths.
constexpr SQLSMALLINT text_room = SHRT_MAX;

// Only these diagnostic fields are texts that need converting. The rest are numbers and pass
// through with the caller's buffer and length.
bool diag_field_is_text(SQLSMALLINT field)
{
    switch (field) {
    case SQL_DIAG_SQLSTATE:
    case SQL_DIAG_MESSAGE_TEXT:
    case SQL_DIAG_DYNAMIC_FUNCTION:
    case SQL_DIAG_CLASS_ORIGIN:
    case SQL_DIAG_SUBCLASS_ORIGIN:
    case SQL_DIAG_CONNECTION_NAME:
    case SQL_DIAG_SERVER_NAME: return true;
    default: return false;
    }
}

} // namespace

} // namespace kvfb

using namespace kvfb;

extern "C" {

KVFB_API SQLRETURN SQL_API SQLConnectW(SQLHDBC handle, SQLWCHAR *dsn, SQLSMALLINT dsn_length, SQLWCHAR *user,
                                       SQLSMALLINT user_length, SQLWCHAR *password, SQLSMALLINT password_length)
{
    // All three texts are converted before the call; a converted length over SHRT_MAX goes as
    // SQL_NTS.
    Narrow d(dsn, dsn_length), u(user, user_length), p(password, password_length);
    return SQLConnect(handle, d.text(), d.small(), u.text(), u.small(), p.text(), p.small());
}

KVFB_API SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC handle, SQLHWND window, SQLWCHAR *in, SQLSMALLINT in_length,
                                             SQLWCHAR *out, SQLSMALLINT out_max, SQLSMALLINT *out_length,
                                             SQLUSMALLINT completion)
{
    Narrow text(in, in_length);
    // The ANSI call gets text_room bytes, plus one byte for the terminator, so any completed
    // string it can report fits. The caller's out_max applies only to the UTF-16 result.
    std::vector<char> completed(size_t(text_room) + 1);
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLDriverConnect(handle, window, text.text(), text.small(), reinterpret_cast<SQLCHAR *>(completed.data()),
                                    text_room, &length, completion);
    // On failure, the caller's buffer and length are left as they were.
    if (!SQL_SUCCEEDED(rc)) return rc;
    bool cut = false;
    // out_max counts characters. Zero or a negative value means no room, which cuts any text when
    // a buffer was given.
    size_t units = widen(completed.data(), out, out_max > 0 ? size_t(out_max) : 0, cut);
    // The ANSI byte length is not used; the caller gets the units the whole completed string
    // needs.
    if (out_length) *out_length = clamp16(units);
    return connection_cut(handle, rc, cut);
}

KVFB_API SQLRETURN SQL_API SQLPrepareW(SQLHSTMT handle, SQLWCHAR *text, SQLINTEGER length)
{
    Narrow sql(text, length);
    return SQLPrepare(handle, sql.text(), sql.length());
}

KVFB_API SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT handle, SQLWCHAR *text, SQLINTEGER length)
{
    Narrow sql(text, length);
    return SQLExecDirect(handle, sql.text(), sql.length());
}

KVFB_API SQLRETURN SQL_API SQLNativeSqlW(SQLHDBC handle, SQLWCHAR *in, SQLINTEGER in_length, SQLWCHAR *out,
                                         SQLINTEGER out_max, SQLINTEGER *out_length)
{
    Narrow sql(in, in_length);
    // The translation is about as long as the statement; ask for its length first.
    SQLINTEGER needed = 0;
    // The first call passes no buffer, only to learn the translated length in bytes.
    SQLRETURN rc = SQLNativeSql(handle, sql.text(), sql.length(), nullptr, 0, &needed);
    if (!SQL_SUCCEEDED(rc)) return rc;
    // One more byte for the terminator, so the second call is not cut.
    std::vector<char> translated(size_t(needed) + 1);
    rc = SQLNativeSql(handle, sql.text(), sql.length(), reinterpret_cast<SQLCHAR *>(translated.data()),
                      SQLINTEGER(translated.size()), &needed);
    if (!SQL_SUCCEEDED(rc)) return rc;
    bool cut = false;
    size_t units = widen(translated.data(), out, out_max > 0 ? size_t(out_max) : 0, cut);
    // The whole need in units, capped at INT_MAX for the 32-bit length.
    if (out_length) *out_length = SQLINTEGER(std::min<size_t>(units, INT_MAX));
    return connection_cut(handle, rc, cut);
}

KVFB_API SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLWCHAR *sqlstate,
                                          SQLINTEGER *native, SQLWCHAR *message, SQLSMALLINT buffer_length,
                                          SQLSMALLINT *text_length)
{
    // A negative length is refused before any conversion: SQL_ERROR for a handle that resolves,
    // SQL_INVALID_HANDLE otherwise.
    if (buffer_length < 0) return header_of(type, handle) ? SQL_ERROR : SQL_INVALID_HANDLE;
    // Five SQLSTATE characters and the terminator.
    SQLCHAR state[6] = "";
    std::vector<char> text(size_t(text_room) + 1);
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRec(type, handle, record, state, native, reinterpret_cast<SQLCHAR *>(text.data()),
                                 text_room, &length);
    if (!SQL_SUCCEEDED(rc)) return rc;
    bool cut = false;
    // The caller's sqlstate buffer is taken to hold 6 units, the same as the ANSI one.
    if (sqlstate) widen(reinterpret_cast<char *>(state), sqlstate, 6, cut);
    // buffer_length counts characters here; a null message only reports the length.
    size_t units = widen(text.data(), message, size_t(buffer_length), cut);
    if (text_length) *text_length = clamp16(units);
    return cut ? SQL_SUCCESS_WITH_INFO : rc;
}

KVFB_API SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field,
                                            SQLPOINTER value, SQLSMALLINT buffer_length, SQLSMALLINT *text_length)
{
    // Numeric fields go straight to the ANSI call with the caller's arguments.
    if (!diag_field_is_text(field)) return SQLGetDiagField(type, handle, record, field, value, buffer_length, text_length);
    std::vector<char> text(size_t(text_room) + 1);
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagField(type, handle, record, field, text.data(), text_room, &length);
    if (!SQL_SUCCEEDED(rc)) return rc;
    bool cut = false;
    // buffer_length is in bytes for this SQLPOINTER argument, and so is the length returned.
    size_t bytes = widen_bytes(text.data(), value, buffer_length, cut);
    if (text_length) *text_length = clamp16(bytes);
    return cut ? SQL_SUCCESS_WITH_INFO : rc;
}

KVFB_API SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT handle, SQLUSMALLINT column, SQLWCHAR *name, SQLSMALLINT name_max,
                                           SQLSMALLINT *name_length, SQLSMALLINT *type, SQLULEN *size,
                                           SQLSMALLINT *digits, SQLSMALLINT *nullable)
{
    std::vector<char> text(size_t(text_room) + 1);
    // The ANSI name length is not asked for, since widen computes the length in units. Type, size,
    // digits and nullable go straight to the caller's variables.
    SQLRETURN rc = SQLDescribeCol(handle, column, reinterpret_cast<SQLCHAR *>(text.data()), text_room, nullptr, type,
                                  size, digits, nullable);
    if (!SQL_SUCCEEDED(rc)) return rc;
    bool cut = false;
    size_t units = widen(text.data(), name, name_max > 0 ? size_t(name_max) : 0, cut);
    if (name_length) *name_length = clamp16(units);
    return statement_cut(handle, "SQLDescribeColW", rc, cut);
}

KVFB_API SQLRETURN SQL_API SQLColAttributeW(SQLHSTMT handle, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                                            SQLSMALLINT text_max, SQLSMALLINT *text_length, SQLLEN *number)
{
    // The ANSI call sets the text length only for a text field.
    std::vector<char> buffer(size_t(text_room) + 1);
    // -1 stays when the ANSI call sets no text length, which marks a numeric field.
    SQLSMALLINT length = -1;
    SQLLEN n = 0;
    SQLRETURN rc = SQLColAttribute(handle, column, field, buffer.data(), text_room, &length, &n);
    if (!SQL_SUCCEEDED(rc)) return rc;
    // For a numeric field, only the number is copied and the text buffer is left alone.
    if (length < 0) {
        if (number) *number = n;
        return rc;
    }
    bool cut = false;
    // text_max is in bytes; with a 2-byte SQLWCHAR, 10 bytes hold 4 characters and the terminator.
    size_t bytes = widen_bytes(buffer.data(), text, text_max, cut);
    if (text_length) *text_length = clamp16(bytes);
    return statement_cut(handle, "SQLColAttributeW", rc, cut);
}

KVFB_API SQLRETURN SQL_API SQLGetDescFieldW(SQLHDESC handle, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                                            SQLINTEGER buffer_length, SQLINTEGER *length)
{
    // Only fields that descriptor_field_is_text reports as text are converted; the rest pass
    // through unchanged.
    if (!descriptor_field_is_text(field)) return SQLGetDescField(handle, record, field, value, buffer_length, length);
    if (buffer_length < 0) return SQLGetDescField(handle, record, field, nullptr, buffer_length, length); // HY090
    std::vector<char> buffer(size_t(text_room) + 1);
    // The ANSI length is not asked for, as the caller gets the UTF-16 byte length from
    // widen_bytes.
    SQLRETURN rc = SQLGetDescField(handle, record, field, buffer.data(), text_room, nullptr);
    if (!SQL_SUCCEEDED(rc)) return rc;
    bool cut = false;
    size_t bytes = widen_bytes(buffer.data(), value, buffer_length, cut);
    if (length) *length = SQLINTEGER(std::min<size_t>(bytes, INT_MAX));
    return descriptor_cut(handle, rc, cut);
}

// The one text a descriptor takes is a name (SQL_DESC_NAME), its length in bytes.
KVFB_API SQLRETURN SQL_API SQLSetDescFieldW(SQLHDESC handle, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                                            SQLINTEGER buffer_length)
{
    if (!descriptor_field_is_text(field)) return SQLSetDescField(handle, record, field, value, buffer_length);
    // The byte length becomes SQLWCHAR units for Narrow; with a 2-byte SQLWCHAR, 10 bytes give 5
    // units. A negative value such as SQL_NTS goes through as it is.
    SQLINTEGER units = buffer_length >= 0 ? SQLINTEGER(buffer_length / SQLINTEGER(sizeof(SQLWCHAR))) : buffer_length;
    Narrow n(static_cast<SQLWCHAR *>(value), units);
    // The ANSI call gets the name in UTF-8, with its length in bytes.
    return SQLSetDescField(handle, record, field, n.text(), n.length());
}

KVFB_API SQLRETURN SQL_API SQLGetDescRecW(SQLHDESC handle, SQLSMALLINT record, SQLWCHAR *name, SQLSMALLINT name_max,
                                          SQLSMALLINT *name_length, SQLSMALLINT *type, SQLSMALLINT *subtype,
                                          SQLLEN *length, SQLSMALLINT *precision, SQLSMALLINT *scale,
                                          SQLSMALLINT *nullable)
{
    std::vector<char> text(size_t(text_room) + 1);
    // As in SQLDescribeColW, only the name is converted; the numeric out arguments go straight to
    // the caller.
    SQLRETURN rc = SQLGetDescRec(handle, record, reinterpret_cast<SQLCHAR *>(text.data()), text_room, nullptr, type,
                                 subtype, length, precision, scale, nullable);
    if (!SQL_SUCCEEDED(rc)) return rc;
    bool cut = false;
    size_t units = widen(text.data(), name, name_max > 0 ? size_t(name_max) : 0, cut);
    if (name_length) *name_length = clamp16(units);
    return descriptor_cut(handle, rc, cut);
}

KVFB_API SQLRETURN SQL_API SQLGetInfoW(SQLHDBC handle, SQLUSMALLINT id, SQLPOINTER value, SQLSMALLINT buffer_length,
                                       SQLSMALLINT *length)
{
    // Items that info_is_text does not report as text pass through with the caller's buffer.
    if (!info_is_text(id)) return SQLGetInfo(handle, id, value, buffer_length, length);
    std::vector<char> buffer(size_t(text_room) + 1);
    SQLRETURN rc = SQLGetInfo(handle, id, buffer.data(), text_room, nullptr);
    if (!SQL_SUCCEEDED(rc)) return rc;
    bool cut = false;
    size_t bytes = widen_bytes(buffer.data(), value, buffer_length, cut);
    if (length) *length = clamp16(bytes);
    return connection_cut(handle, rc, cut);
}

KVFB_API SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                                              SQLINTEGER buffer_length, SQLINTEGER *length)
{
    // SQL_ATTR_CURRENT_CATALOG is the one attribute converted here; every other attribute passes
    // through unchanged.
    if (attribute != SQL_ATTR_CURRENT_CATALOG) return SQLGetConnectAttr(handle, attribute, value, buffer_length, length);
    SQLINTEGER needed = 0;
    // Asks for the length first, then allocates that many bytes plus the terminator, as
    // SQLNativeSqlW does.
    SQLRETURN rc = SQLGetConnectAttr(handle, attribute, nullptr, 0, &needed);
    if (!SQL_SUCCEEDED(rc)) return rc;
    std::vector<char> buffer(size_t(needed) + 1);
    rc = SQLGetConnectAttr(handle, attribute, buffer.data(), SQLINTEGER(buffer.size()), &needed);
    if (!SQL_SUCCEEDED(rc)) return rc;
    bool cut = false;
    size_t bytes = widen_bytes(buffer.data(), value, buffer_length, cut);
    if (length) *length = SQLINTEGER(std::min<size_t>(bytes, INT_MAX));
    return connection_cut(handle, rc, cut);
}

// No connection attribute the driver keeps is a text, and no statement
// attribute is: these pass through.
KVFB_API SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length)
{
    return SQLSetConnectAttr(handle, attribute, value, length);
}

KVFB_API SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length)
{
    return SQLSetStmtAttr(handle, attribute, value, length);
}

KVFB_API SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value,
                                           SQLINTEGER buffer_length, SQLINTEGER *length)
{
    return SQLGetStmtAttr(handle, attribute, value, buffer_length, length);
}

KVFB_API SQLRETURN SQL_API SQLGetTypeInfoW(SQLHSTMT handle, SQLSMALLINT data_type)
{
    // Takes no text argument, so the ANSI function serves it directly.
    return SQLGetTypeInfo(handle, data_type);
}

KVFB_API SQLRETURN SQL_API SQLSetCursorNameW(SQLHSTMT handle, SQLWCHAR *name, SQLSMALLINT length)
{
    Narrow n(name, length);
    // The name's length after conversion is in bytes; a null name stays null.
    return SQLSetCursorName(handle, n.text(), n.small());
}

KVFB_API SQLRETURN SQL_API SQLGetCursorNameW(SQLHSTMT handle, SQLWCHAR *name, SQLSMALLINT max, SQLSMALLINT *length)
{
    std::vector<char> buffer(size_t(text_room) + 1);
    // The cursor name is fetched into a buffer of its own, then converted to fit max characters.
    SQLRETURN rc = SQLGetCursorName(handle, reinterpret_cast<SQLCHAR *>(buffer.data()), text_room, nullptr);
    if (!SQL_SUCCEEDED(rc)) return rc;
    bool cut = false;
    size_t units = widen(buffer.data(), name, max > 0 ? size_t(max) : 0, cut);
    if (length) *length = clamp16(units);
    return statement_cut(handle, "SQLGetCursorNameW", rc, cut);
}

KVFB_API SQLRETURN SQL_API SQLTablesW(SQLHSTMT handle, SQLWCHAR *catalog, SQLSMALLINT catalog_length, SQLWCHAR *schema,
                                      SQLSMALLINT schema_length, SQLWCHAR *table, SQLSMALLINT table_length,
                                      SQLWCHAR *types, SQLSMALLINT types_length)
{
    // Each argument is converted on its own. Null arguments stay null and keep their lengths, and
    // a converted length over SHRT_MAX goes as SQL_NTS.
    Narrow c(catalog, catalog_length), s(schema, schema_length), t(table, table_length), y(types, types_length);
    return SQLTables(handle, c.text(), c.small(), s.text(), s.small(), t.text(), t.small(), y.text(), y.small());
}

KVFB_API SQLRETURN SQL_API SQLColumnsW(SQLHSTMT handle, SQLWCHAR *catalog, SQLSMALLINT catalog_length, SQLWCHAR *schema,
                                       SQLSMALLINT schema_length, SQLWCHAR *table, SQLSMALLINT table_length,
                                       SQLWCHAR *column, SQLSMALLINT column_length)
{
    // The column pattern is converted like the others, and all four Narrow objects live until
    // SQLColumns returns.
    Narrow c(catalog, catalog_length), s(schema, schema_length), t(table, table_length), k(column, column_length);
    return SQLColumns(handle, c.text(), c.small(), s.text(), s.small(), t.text(), t.small(), k.text(), k.small());
}

KVFB_API SQLRETURN SQL_API SQLPrimaryKeysW(SQLHSTMT handle, SQLWCHAR *catalog, SQLSMALLINT catalog_length,
                                           SQLWCHAR *schema, SQLSMALLINT schema_length, SQLWCHAR *table,
                                           SQLSMALLINT table_length)
{
    Narrow c(catalog, catalog_length), s(schema, schema_length), t(table, table_length);
    return SQLPrimaryKeys(handle, c.text(), c.small(), s.text(), s.small(), t.text(), t.small());
}

KVFB_API SQLRETURN SQL_API SQLForeignKeysW(SQLHSTMT handle, SQLWCHAR *pk_catalog, SQLSMALLINT pk_catalog_length,
                                           SQLWCHAR *pk_schema, SQLSMALLINT pk_schema_length, SQLWCHAR *pk_table,
                                           SQLSMALLINT pk_table_length, SQLWCHAR *fk_catalog,
                                           SQLSMALLINT fk_catalog_length, SQLWCHAR *fk_schema,
                                           SQLSMALLINT fk_schema_length, SQLWCHAR *fk_table, SQLSMALLINT fk_table_length)
{
    // Both sides of the key are converted before the call, and all six Narrow objects live until
    // it returns, so their pointers stay valid.
    Narrow pc(pk_catalog, pk_catalog_length), ps(pk_schema, pk_schema_length), pt(pk_table, pk_table_length);
    Narrow fc(fk_catalog, fk_catalog_length), fs(fk_schema, fk_schema_length), ft(fk_table, fk_table_length);
    return SQLForeignKeys(handle, pc.text(), pc.small(), ps.text(), ps.small(), pt.text(), pt.small(), fc.text(),
                          fc.small(), fs.text(), fs.small(), ft.text(), ft.small());
}

KVFB_API SQLRETURN SQL_API SQLStatisticsW(SQLHSTMT handle, SQLWCHAR *catalog, SQLSMALLINT catalog_length,
                                          SQLWCHAR *schema, SQLSMALLINT schema_length, SQLWCHAR *table,
                                          SQLSMALLINT table_length, SQLUSMALLINT unique, SQLUSMALLINT reserved)
{
    // unique and reserved are numbers and pass through as given.
    Narrow c(catalog, catalog_length), s(schema, schema_length), t(table, table_length);
    return SQLStatistics(handle, c.text(), c.small(), s.text(), s.small(), t.text(), t.small(), unique, reserved);
}

KVFB_API SQLRETURN SQL_API SQLSpecialColumnsW(SQLHSTMT handle, SQLUSMALLINT identifier, SQLWCHAR *catalog,
                                              SQLSMALLINT catalog_length, SQLWCHAR *schema, SQLSMALLINT schema_length,
                                              SQLWCHAR *table, SQLSMALLINT table_length, SQLUSMALLINT scope,
                                              SQLUSMALLINT nullable)
{
    // identifier, scope and nullable are numbers and pass through as given.
    Narrow c(catalog, catalog_length), s(schema, schema_length), t(table, table_length);
    return SQLSpecialColumns(handle, identifier, c.text(), c.small(), s.text(), s.small(), t.text(), t.small(), scope,
                             nullable);
}

KVFB_API SQLRETURN SQL_API SQLProceduresW(SQLHSTMT handle, SQLWCHAR *catalog, SQLSMALLINT catalog_length,
                                          SQLWCHAR *schema, SQLSMALLINT schema_length, SQLWCHAR *procedure,
                                          SQLSMALLINT procedure_length)
{
    Narrow c(catalog, catalog_length), s(schema, schema_length), p(procedure, procedure_length);
    return SQLProcedures(handle, c.text(), c.small(), s.text(), s.small(), p.text(), p.small());
}

KVFB_API SQLRETURN SQL_API SQLProcedureColumnsW(SQLHSTMT handle, SQLWCHAR *catalog, SQLSMALLINT catalog_length,
                                                SQLWCHAR *schema, SQLSMALLINT schema_length, SQLWCHAR *procedure,
                                                SQLSMALLINT procedure_length, SQLWCHAR *column,
                                                SQLSMALLINT column_length)
{
    // The procedure and column patterns are converted with the catalog and schema before the
    // single ANSI call.
    Narrow c(catalog, catalog_length), s(schema, schema_length), p(procedure, procedure_length),
        k(column, column_length);
    return SQLProcedureColumns(handle, c.text(), c.small(), s.text(), s.small(), p.text(), p.small(), k.text(),
                               k.small());
}

KVFB_API SQLRETURN SQL_API SQLTablePrivilegesW(SQLHSTMT handle, SQLWCHAR *catalog, SQLSMALLINT catalog_length,
                                               SQLWCHAR *schema, SQLSMALLINT schema_length, SQLWCHAR *table,
                                               SQLSMALLINT table_length)
{
    Narrow c(catalog, catalog_length), s(schema, schema_length), t(table, table_length);
    return SQLTablePrivileges(handle, c.text(), c.small(), s.text(), s.small(), t.text(), t.small());
}

KVFB_API SQLRETURN SQL_API SQLColumnPrivilegesW(SQLHSTMT handle, SQLWCHAR *catalog, SQLSMALLINT catalog_length,
                                                SQLWCHAR *schema, SQLSMALLINT schema_length, SQLWCHAR *table,
                                                SQLSMALLINT table_length, SQLWCHAR *column, SQLSMALLINT column_length)
{
    // Each text and its 16-bit length come from the same Narrow object, so a pointer never pairs
    // with another argument's length.
    Narrow c(catalog, catalog_length), s(schema, schema_length), t(table, table_length), k(column, column_length);
    return SQLColumnPrivileges(handle, c.text(), c.small(), s.text(), s.small(), t.text(), t.small(), k.text(),
                               k.small());
}

} // extern "C"
