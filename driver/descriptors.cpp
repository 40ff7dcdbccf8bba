// SPDX-License-Identifier: MIT
/*
** Descriptors: the records SQLBindCol and SQLBindParameter write and the
** fetch and execute paths read, with the header fields the row and
** parameter array attributes set; explicit descriptors on a connection;
** SQLGetDescField, SQLSetDescField, SQLGetDescRec, SQLSetDescRec and
** SQLCopyDesc with ODBC's rules: which fields each kind of descriptor has
** and may change, the fields a new type resets, the consistency check when
** a data pointer is set (HY021). The IRD is read from the prepared
** statement's columns, through the same facts as SQLColAttribute.
*/
#include "entry.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <cstring>

namespace kvfb {

namespace {

// True for every interval subcode: ODBC numbers them without gaps from SQL_CODE_YEAR to
// SQL_CODE_MINUTE_TO_SECOND, so one range test covers them all.
bool is_interval_code(SQLSMALLINT code) { return code >= SQL_CODE_YEAR && code <= SQL_CODE_MINUTE_TO_SECOND; }

// The four interval kinds that end in seconds; reset_type_defaults gives only these six fraction
// digits, and every other interval gets a precision of 0.
bool interval_has_seconds(SQLSMALLINT code)
{
    return code == SQL_CODE_SECOND || code == SQL_CODE_DAY_TO_SECOND || code == SQL_CODE_HOUR_TO_SECOND ||
           code == SQL_CODE_MINUTE_TO_SECOND;
}

// The fields ODBC resets when a record's type changes: a character type
// is one character long, an exact numeric takes the default precision and
// scale 0, a timestamp six fraction digits, an interval a leading
// precision of 2 (and six fraction digits with seconds).
void reset_type_defaults(DescriptorRecord &record)
{
    // A new type drops any precision or scale the application gave; only a later
    // SQL_DESC_PRECISION, SQL_DESC_SCALE or SQLSetDescRec marks it again.
    record.numeric_given = false;
    const KvTypeFacts *facts = kv_type_facts(record.concise_type);
    // A buffer made only to read the library's default numeric, fraction and leading precisions,
    // so descriptor defaults match what kv_value_to_c uses when nothing else is given.
    KvCBuffer defaults = kv_c_buffer(SQL_C_NUMERIC, nullptr, 0, nullptr);
    // Only the length and precision change here; octet_length keeps whatever the record held, and
    // types in none of these branches (integers, floats) keep all their fields.
    if (facts && (facts->is_character || facts->is_binary)) {
        record.length = 1;
        record.precision = 0;
    } else if (record.concise_type == SQL_NUMERIC || record.concise_type == SQL_DECIMAL) {
        record.precision = defaults.numeric_precision;
        record.scale = 0;
    } else if (record.type == SQL_DATETIME) {
        // Only a timestamp carries fractions by default; a date or time record gets precision 0.
        record.precision = record.datetime_interval_code == SQL_CODE_TIMESTAMP ? defaults.fraction_precision : 0;
    } else if (record.type == SQL_INTERVAL) {
        // Example: SQL_INTERVAL_DAY_TO_SECOND gets leading precision 2 and six fraction digits;
        // SQL_INTERVAL_YEAR gets 2 and precision 0.
        record.datetime_interval_precision = defaults.leading_precision;
        record.precision = interval_has_seconds(record.datetime_interval_code) ? defaults.fraction_precision : 0;
    }
}

// The concise type a verbose SQL_DATETIME or SQL_INTERVAL type takes with
// `code`; 0 when the code names none.
SQLSMALLINT concise_of(SQLSMALLINT verbose, SQLSMALLINT code)
{
    // Example: SQL_TYPE_DATE is 91 and SQL_CODE_DATE is 1, so code 3 (SQL_CODE_TIMESTAMP) gives
    // 93, SQL_TYPE_TIMESTAMP.
    if (verbose == SQL_DATETIME && code >= SQL_CODE_DATE && code <= SQL_CODE_TIMESTAMP)
        return SQLSMALLINT(SQL_TYPE_DATE - SQL_CODE_DATE + code);
    // Example: SQL_INTERVAL_YEAR is 101 and SQL_CODE_YEAR is 1, so code 3 (SQL_CODE_DAY) gives
    // 103, SQL_INTERVAL_DAY.
    if (verbose == SQL_INTERVAL && is_interval_code(code)) return SQLSMALLINT(SQL_INTERVAL_YEAR - SQL_CODE_YEAR + code);
    // Datetime and interval codes share values (SQL_CODE_DATE and SQL_CODE_YEAR are both 1), so
    // the verbose type decides which family a code names; a code outside that family gives 0.
    return 0;
}

} // namespace

// Sets a record's concise type and derives the verbose type and subcode from the library's type
// facts, then resets the type-dependent fields; C codes that share a value with an SQL type
// (SQL_C_CHAR and SQL_CHAR) get that type's facts.
void set_concise_type(DescriptorRecord &record, SQLSMALLINT concise_type)
{
    const KvTypeFacts *facts = kv_type_facts(concise_type); // reads ODBC 2's date and time codes too
    record.concise_type = concise_type;
    // A type with a datetime subcode takes its verbose type (SQL_DATETIME or SQL_INTERVAL); any
    // other type, including one with no facts, is its own verbose type with code 0.
    record.type = facts && facts->datetime_sub ? facts->verbose_type : concise_type;
    record.datetime_interval_code = facts ? facts->datetime_sub : 0;
    reset_type_defaults(record);
}

// Records are numbered from 1, so number must be at least 1; callers check that first. Asking
// beyond the count grows the vector with blank records, which can move it, so a reference from an
// earlier call must not be kept across this one.
DescriptorRecord &descriptor_record(Descriptor &desc, size_t number)
{
    if (desc.records.size() < number) desc.records.resize(number);
    return desc.records[number - 1];
}

namespace {

// An application record bound afresh to a buffer, as SQLBindCol and
// SQLBindParameter bind it: one pointer for the length and the indicator.
void bind_buffer(DescriptorRecord &record, SQLSMALLINT c_type, SQLPOINTER data, SQLLEN buffer_length,
                 SQLLEN *indicator)
{
    // Starting blank ensures nothing from an earlier binding (name, precision, numeric_given)
    // survives the rebind.
    record = DescriptorRecord{};
    set_concise_type(record, c_type);
    record.data_ptr = data;
    record.octet_length = buffer_length;
    // The shared pointer is what deliver_column tests for equality to take its one-call path,
    // writing either the length or SQL_NULL_DATA through it.
    record.indicator_ptr = record.octet_length_ptr = indicator;
    record.bound = true;
}

} // namespace

// With a target or an indicator the column is bound; with both null it is unbound. An indicator
// alone, with no target, still binds the record.
void bind_column_record(Descriptor &ard, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER target,
                        SQLLEN buffer_length, SQLLEN *indicator)
{
    if (target || indicator) return bind_buffer(descriptor_record(ard, column), c_type, target, buffer_length, indicator);
    // Unbound: the count falls to the highest column still bound.
    if (column <= ard.records.size()) ard.records[column - 1] = DescriptorRecord{};
    // Trailing unbound records are trimmed, so the count is the highest bound column. Example:
    // columns 1 and 3 bound, 3 unbound: record 3 is blanked and popped, then blank record 2,
    // leaving a count of 1. A gap below a bound column stays.
    while (!ard.records.empty() && !ard.records.back().bound)
        ard.records.pop_back();
}

namespace {

// How ODBC places a parameter's column size and decimal digits in its
// record: by the class of its SQL type.
enum class SizeClass { length, numeric, approximate, datetime, other };

// NUMERIC/DECIMAL and the approximate types are matched by code first; everything else is classed
// by its facts, and a type with no facts is `other`.
SizeClass size_class(SQLSMALLINT sql_type)
{
    switch (sql_type) {
    case SQL_NUMERIC:
    case SQL_DECIMAL: return SizeClass::numeric;
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE: return SizeClass::approximate;
    default: break;
    }
    const KvTypeFacts *facts = kv_type_facts(sql_type);
    if (!facts) return SizeClass::other;
    if (facts->datetime_sub) return SizeClass::datetime;
    if (facts->is_character || facts->is_binary) return SizeClass::length;
    return SizeClass::other;
}

} // namespace

// Puts SQLBindParameter's ColumnSize and DecimalDigits where ODBC keeps them for the class.
// Example: SQL_DECIMAL, 18, 4 gives precision 18 and scale 4; SQL_VARCHAR, 50, 0 gives length 50;
// SQL_TYPE_TIMESTAMP, 23, 3 gives length 23 and precision 3.
void set_parameter_size(DescriptorRecord &ipd, SQLULEN column_size, SQLSMALLINT decimal_digits)
{
    switch (size_class(ipd.concise_type)) {
    case SizeClass::numeric:
        ipd.precision = SQLSMALLINT(column_size);
        ipd.scale = decimal_digits;
        break;
    // An approximate type keeps its size as precision; its decimal digits are dropped.
    case SizeClass::approximate: ipd.precision = SQLSMALLINT(column_size); break;
    case SizeClass::datetime:
        ipd.length = column_size;
        ipd.precision = decimal_digits;
        break;
    case SizeClass::length: ipd.length = column_size; break;
    // Other types keep neither value.
    case SizeClass::other: break;
    }
}

// Reads back the column size set_parameter_size stored for the record's class; 0 for a type of
// class `other`.
SQLULEN parameter_column_size(const DescriptorRecord &ipd)
{
    switch (size_class(ipd.concise_type)) {
    case SizeClass::numeric:
    case SizeClass::approximate: return SQLULEN(ipd.precision);
    case SizeClass::datetime:
    case SizeClass::length: return ipd.length;
    case SizeClass::other: break;
    }
    return 0;
}

// Reads back the decimal digits set_parameter_size stored: a numeric's scale, a datetime's
// precision, otherwise 0.
SQLSMALLINT parameter_decimal_digits(const DescriptorRecord &ipd)
{
    switch (size_class(ipd.concise_type)) {
    case SizeClass::numeric: return ipd.scale;
    case SizeClass::datetime: return ipd.precision;
    default: return 0;
    }
}

// Binding a parameter first releases data held for the parameter's 0-based index and resets its
// put slot if that slot exists, then binds the current APD (possibly an explicit descriptor) and
// rewrites the statement's own IPD record.
void bind_parameter_records(Statement &stmt, SQLUSMALLINT number, SQLSMALLINT io, SQLSMALLINT c_type,
                            SQLSMALLINT sql_type, SQLULEN size, SQLSMALLINT digits, SQLPOINTER value,
                            SQLLEN buffer_length, SQLLEN *indicator)
{
    release_parameter_data(stmt, number - 1);
    if (number <= stmt.put.size()) stmt.put[number - 1] = PutData{};
    bind_buffer(descriptor_record(*stmt.apd, number), c_type, value, buffer_length, indicator);
    DescriptorRecord &imp = descriptor_record(stmt.ipd, number);
    imp = DescriptorRecord{};
    // The type must be set before the size: set_concise_type resets length and precision, and
    // set_parameter_size picks its fields by the concise type.
    set_concise_type(imp, sql_type);
    imp.parameter_type = io;
    set_parameter_size(imp, size, digits);
    imp.bound = true;
}

// An index past the IPD's records gets a shared blank record, so a caller can read a parameter
// never described without growing the IPD.
const DescriptorRecord &parameter_description(const Statement &stmt, size_t index)
{
    static const DescriptorRecord blank{};
    return index < stmt.ipd.records.size() ? stmt.ipd.records[index] : blank;
}

// Every put slot's data is released and the APD records dropped; the IPD records and the put
// vector's length stay.
void reset_parameters(Statement &stmt)
{
    for (size_t i = 0; i < stmt.put.size(); ++i)
        release_parameter_data(stmt, i);
    stmt.apd->records.clear();
}

// Passes an ARD record's precisions to the conversion buffer; for any other C type the buffer
// keeps the defaults kv_c_buffer gave it.
void apply_record_precisions(KvCBuffer &buffer, const DescriptorRecord &ard)
{
    // Tested on the buffer's type, so a column bound as SQL_C_DEFAULT that deliver resolves to
    // SQL_C_NUMERIC does not reach this through the record's own type.
    if (buffer.c_type == SQL_C_NUMERIC) {
        buffer.numeric_precision = ard.precision;
        buffer.numeric_scale = ard.scale;
    } else if (ard.type == SQL_INTERVAL) {
        // The record keeps the leading precision as an SQLINTEGER; the buffer takes it as int16_t.
        buffer.leading_precision = int16_t(ard.datetime_interval_precision);
        buffer.fraction_precision = ard.precision;
    }
}

// Delivers a bound column whole (no piece state) through its ARD record, splitting the result when
// the length and the indicator go to different pointers.
SQLRETURN deliver_column(Statement &stmt, SQLUSMALLINT column, const Value *value, const DescriptorRecord &b)
{
    // Equal pointers, as bind_buffer sets, or both null: deliver writes through the one pointer
    // directly.
    if (b.octet_length_ptr == b.indicator_ptr)
        return deliver(stmt, column, value, b.concise_type, b.data_ptr, b.octet_length, b.indicator_ptr, nullptr, &b);
    // Two pointers: the length to one, NULL (or 0) to the other.
    SQLLEN got = 0;
    // The length or SQL_NULL_DATA lands in `got` first so it can be routed to the right pointer
    // afterwards.
    SQLRETURN rc = deliver(stmt, column, value, b.concise_type, b.data_ptr, b.octet_length, &got, nullptr, &b);
    // On an error neither application pointer is written.
    if (rc == SQL_ERROR) return rc;
    if (got == SQL_NULL_DATA) {
        // A NULL value with no indicator pointer is an error even though the conversion itself
        // succeeded.
        if (!b.indicator_ptr) return post(stmt.error_header, "22002", "Indicator variable required but not supplied");
        *b.indicator_ptr = SQL_NULL_DATA;
        return rc;
    }
    // A non-NULL value sets the indicator to 0 and the length to the octet length pointer, each
    // only if it is given.
    if (b.indicator_ptr) *b.indicator_ptr = 0;
    if (b.octet_length_ptr) *b.octet_length_ptr = got;
    return rc;
}

// The length a parameter's value has for execution, read from its APD pointers at call time;
// `otherwise` when neither pointer is set.
SQLLEN parameter_length(const DescriptorRecord &apd, SQLLEN otherwise)
{
    if (apd.indicator_ptr) {
        SQLLEN n = *apd.indicator_ptr;
        // Special indicator values win. SQL_LEN_DATA_AT_EXEC(n) lies at or below
        // SQL_LEN_DATA_AT_EXEC_OFFSET (-100): SQL_LEN_DATA_AT_EXEC(500) is -600 and is returned as
        // it stands.
        if (n == SQL_NULL_DATA || n == SQL_DEFAULT_PARAM || n == SQL_DATA_AT_EXEC || n <= SQL_LEN_DATA_AT_EXEC_OFFSET)
            return n;
    }
    // An ordinary indicator value falls through to the octet length pointer, which, when both are
    // the same pointer, reads that same value again.
    if (apd.octet_length_ptr) return *apd.octet_length_ptr;
    return otherwise;
}

// Rebuilds every IPD record from the prepared statement's parameters, replacing whatever the
// application had set in the IPD, and sizes the IPD to the parameter count.
void describe_parameters(Statement &stmt)
{
    const std::vector<fbapi::Field> &parameters = stmt.fb.parameters();
    stmt.ipd.records.resize(parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i) {
        FieldType t = describe_parameter(stmt, i);
        DescriptorRecord &record = stmt.ipd.records[i];
        record = DescriptorRecord{};
        set_concise_type(record, t.sql_type);
        // set_concise_type has already run, so these sizes are not overwritten by its defaults.
        set_parameter_size(record, SQLULEN(t.description.column_size), t.description.decimal_digits);
        record.octet_length = SQLLEN(t.description.octet_length);
        record.num_prec_radix = t.description.facts ? t.description.facts->radix : 0;
        // Every described parameter is reported nullable, whatever the statement says.
        record.nullable = SQL_NULLABLE;
        record.bound = true;
    }
}

// Each of the statement's four implicit descriptors needs its own error header; on the first
// failure false is returned, and headers made before it stay in place.
bool init_implicit_descriptors(Statement &stmt)
{
    for (Descriptor *d : {&stmt.implicit_ard, &stmt.implicit_apd, &stmt.ird, &stmt.ipd}) {
        d->error_header = CreateErrorHeader(stmt.mem, stmt.conn->env);
        if (!d->error_header) return false;
    }
    return true;
}

// Switches the statement's ARD (rows) or APD to an explicit descriptor, or back to its own
// implicit one for a null handle.
SQLRETURN use_application_descriptor(Statement &stmt, bool rows, SQLHANDLE handle)
{
    Descriptor *own = rows ? &stmt.implicit_ard : &stmt.implicit_apd;
    // A reference to the statement's pointer, so assigning `current` rebinds stmt.ard or stmt.apd
    // itself.
    Descriptor *&current = rows ? stmt.ard : stmt.apd;
    if (!handle) {
        current = own;
        return SQL_SUCCESS;
    }
    Descriptor *desc = descriptor(handle);
    // Tested before the allocation-type check, so the statement's own implicit handle is accepted.
    if (desc == own) {
        current = own;
        return SQL_SUCCESS;
    }
    if (!desc || desc->conn != stmt.conn)
        return post(stmt.error_header, "HY024", "Invalid attribute value: not a descriptor of this connection");
    // A descriptor whose alloc_type is SQL_DESC_ALLOC_AUTO, such as another statement's implicit
    // one, cannot be attached.
    if (desc->alloc_type == SQL_DESC_ALLOC_AUTO)
        return post(stmt.error_header, "HY017", "Invalid use of an automatically allocated descriptor handle");
    current = desc;
    return SQL_SUCCESS;
}

namespace {

// --- which fields a descriptor has ------------------------------------------

// How a field's value travels through SQLGetDescField's buffer.
enum class Form { small, integer, length, ulength, pointer, text };

// The descriptors a field belongs to, as a mask of roles.
enum : unsigned { ard = 1, apd = 2, ird = 4, ipd = 8, app = ard | apd, all = 15 };

// The mask bit for a descriptor's role; 0 for any other value, which makes every field both
// unreadable and unwritable (HY091).
unsigned role_bit(const Descriptor &desc)
{
    switch (desc.role) {
    case DescriptorKind::ard: return ard;
    case DescriptorKind::apd: return apd;
    case DescriptorKind::ird: return ird;
    case DescriptorKind::ipd: return ipd;
    }
    return 0;
}

// One row of the descriptor field table: whether the field sits in the header or a record, how it
// is written out, and which kinds of descriptor may read and set it.
struct FieldRule {
    SQLSMALLINT id;
    // Header fields take no record number: they are read through header_field and written through
    // set_header_field.
    bool header;
    // How put_field writes the value and how many bytes it reports.
    Form form;
    unsigned readable; // descriptors that have the field
    unsigned writable; // descriptors in which the application may set it
};

// ODBC's table of descriptor fields.
constexpr FieldRule field_rules[] = {
    {SQL_DESC_ALLOC_TYPE, true, Form::small, all, 0},
    {SQL_DESC_ARRAY_SIZE, true, Form::ulength, app, app},
    {SQL_DESC_ARRAY_STATUS_PTR, true, Form::pointer, all, all},
    {SQL_DESC_BIND_OFFSET_PTR, true, Form::pointer, app, app},
    {SQL_DESC_BIND_TYPE, true, Form::integer, app, app},
    {SQL_DESC_COUNT, true, Form::small, all, app | ipd},
    {SQL_DESC_ROWS_PROCESSED_PTR, true, Form::pointer, ird | ipd, ird | ipd},
    {SQL_DESC_AUTO_UNIQUE_VALUE, false, Form::integer, ird, 0},
    {SQL_DESC_BASE_COLUMN_NAME, false, Form::text, ird, 0},
    {SQL_DESC_BASE_TABLE_NAME, false, Form::text, ird, 0},
    {SQL_DESC_CASE_SENSITIVE, false, Form::integer, ird | ipd, 0},
    {SQL_DESC_CATALOG_NAME, false, Form::text, ird, 0},
    {SQL_DESC_CONCISE_TYPE, false, Form::small, all, app | ipd},
    {SQL_DESC_DATA_PTR, false, Form::pointer, app, app | ipd},
    {SQL_DESC_DATETIME_INTERVAL_CODE, false, Form::small, all, app | ipd},
    {SQL_DESC_DATETIME_INTERVAL_PRECISION, false, Form::integer, all, app | ipd},
    {SQL_DESC_DISPLAY_SIZE, false, Form::length, ird, 0},
    {SQL_DESC_FIXED_PREC_SCALE, false, Form::small, ird | ipd, 0},
    {SQL_DESC_INDICATOR_PTR, false, Form::pointer, app, app},
    {SQL_DESC_LABEL, false, Form::text, ird, 0},
    {SQL_DESC_LENGTH, false, Form::ulength, all, app | ipd},
    {SQL_DESC_LITERAL_PREFIX, false, Form::text, ird, 0},
    {SQL_DESC_LITERAL_SUFFIX, false, Form::text, ird, 0},
    {SQL_DESC_LOCAL_TYPE_NAME, false, Form::text, ird | ipd, 0},
    {SQL_DESC_NAME, false, Form::text, ird | ipd, ipd},
    {SQL_DESC_NULLABLE, false, Form::small, ird | ipd, 0},
    {SQL_DESC_NUM_PREC_RADIX, false, Form::integer, all, app | ipd},
    {SQL_DESC_OCTET_LENGTH, false, Form::length, all, app | ipd},
    {SQL_DESC_OCTET_LENGTH_PTR, false, Form::pointer, app, app},
    {SQL_DESC_PARAMETER_TYPE, false, Form::small, ipd, ipd},
    {SQL_DESC_PRECISION, false, Form::small, all, app | ipd},
    {SQL_DESC_ROWVER, false, Form::small, ird | ipd, 0},
    {SQL_DESC_SCALE, false, Form::small, all, app | ipd},
    {SQL_DESC_SCHEMA_NAME, false, Form::text, ird, 0},
    {SQL_DESC_SEARCHABLE, false, Form::small, ird, 0},
    {SQL_DESC_TABLE_NAME, false, Form::text, ird, 0},
    {SQL_DESC_TYPE, false, Form::small, all, app | ipd},
    {SQL_DESC_TYPE_NAME, false, Form::text, ird | ipd, 0},
    {SQL_DESC_UNNAMED, false, Form::small, ird | ipd, ipd},
    {SQL_DESC_UNSIGNED, false, Form::small, ird | ipd, 0},
    {SQL_DESC_UPDATABLE, false, Form::small, ird, 0},
};

// A linear search of the table; null for an id not in it, which callers report as HY091 or treat
// as not text.
const FieldRule *field_rule(SQLSMALLINT id)
{
    for (const FieldRule &rule : field_rules)
        if (rule.id == id) return &rule;
    return nullptr;
}

// A field's value: a number, a pointer or a text.
struct FieldValue {
    // Carries the small, integer and length forms alike; put_field narrows it to the field's
    // width.
    SQLLEN number = 0;
    SQLPOINTER pointer = nullptr;
    // Filled only for Form::text fields; empty when the value is unknown.
    std::string text;
};

// False for a descriptor with no owning statement.
bool is_prepared(const Descriptor &desc) { return desc.owner && desc.owner->prepared; }

// The IRD keeps no records of its own: its count is the prepared statement's column count, 0
// before a prepare. Other descriptors count their stored records.
size_t record_count(const Descriptor &desc)
{
    if (desc.role == DescriptorKind::ird) return is_prepared(desc) ? desc.owner->fb.columns().size() : 0;
    return desc.records.size();
}

// --- reading fields ------------------------------------------------------------

FieldValue header_field(const Descriptor &desc, SQLSMALLINT id)
{
    // A header id not in the switch reads as 0 and a null pointer.
    FieldValue v;
    switch (id) {
    case SQL_DESC_ALLOC_TYPE: v.number = desc.alloc_type; break;
    case SQL_DESC_ARRAY_SIZE: v.number = SQLLEN(desc.array_size); break;
    case SQL_DESC_ARRAY_STATUS_PTR: v.pointer = desc.array_status_ptr; break;
    case SQL_DESC_BIND_OFFSET_PTR: v.pointer = desc.bind_offset_ptr; break;
    case SQL_DESC_BIND_TYPE: v.number = SQLLEN(desc.bind_type); break;
    // Through record_count, so the IRD reports its column count here.
    case SQL_DESC_COUNT: v.number = SQLLEN(record_count(desc)); break;
    case SQL_DESC_ROWS_PROCESSED_PTR: v.pointer = desc.rows_processed_ptr; break;
    default: break;
    }
    return v;
}

// Field `id` of a stored record (not the IRD's); type facts of an IPD
// record come from its SQL type.
FieldValue stored_field(const DescriptorRecord &r, SQLSMALLINT id)
{
    FieldValue v;
    // Null for a type the library does not know; the facts-based fields then report SQL_FALSE or
    // SQL_TRUE as below.
    const KvTypeFacts *facts = kv_type_facts(r.concise_type);
    switch (id) {
    case SQL_DESC_TYPE: v.number = r.type; break;
    case SQL_DESC_CONCISE_TYPE: v.number = r.concise_type; break;
    case SQL_DESC_DATETIME_INTERVAL_CODE: v.number = r.datetime_interval_code; break;
    case SQL_DESC_DATETIME_INTERVAL_PRECISION: v.number = r.datetime_interval_precision; break;
    case SQL_DESC_OCTET_LENGTH: v.number = r.octet_length; break;
    case SQL_DESC_LENGTH: v.number = SQLLEN(r.length); break;
    case SQL_DESC_PRECISION: v.number = r.precision; break;
    case SQL_DESC_SCALE: v.number = r.scale; break;
    case SQL_DESC_NUM_PREC_RADIX: v.number = r.num_prec_radix; break;
    case SQL_DESC_DATA_PTR: v.pointer = r.data_ptr; break;
    case SQL_DESC_INDICATOR_PTR: v.pointer = r.indicator_ptr; break;
    case SQL_DESC_OCTET_LENGTH_PTR: v.pointer = r.octet_length_ptr; break;
    case SQL_DESC_PARAMETER_TYPE: v.number = r.parameter_type; break;
    case SQL_DESC_NULLABLE: v.number = r.nullable; break;
    case SQL_DESC_NAME: v.text = r.name; break;
    case SQL_DESC_UNNAMED: v.number = r.unnamed; break;
    case SQL_DESC_CASE_SENSITIVE: v.number = facts ? facts->case_sensitive : SQL_FALSE; break;
    case SQL_DESC_FIXED_PREC_SCALE: v.number = facts ? facts->fixed_prec_scale : SQL_FALSE; break;
    // SQL_FALSE only when the facts say so; missing facts or any other value of unsigned_attribute
    // give SQL_TRUE.
    case SQL_DESC_UNSIGNED: v.number = facts && facts->unsigned_attribute == SQL_FALSE ? SQL_FALSE : SQL_TRUE; break;
    // Row versioning is never reported.
    case SQL_DESC_ROWVER: v.number = SQL_FALSE; break;
    default: break; // the IPD's type names: none
    }
    return v;
}

// Field `id` of column `column` of the prepared statement.
FieldValue column_record_field(Statement &stmt, SQLUSMALLINT column, SQLSMALLINT id)
{
    FieldValue v;
    const char *text = nullptr;
    // SQL_DESC_ROWVER is answered here, without asking column_field.
    if (id == SQL_DESC_ROWVER) {
        v.number = SQL_FALSE;
    } else if (column_field(stmt, column, SQLUSMALLINT(id), &text, v.number) && text) {
        v.text = text;
    }
    return v;
}

// For the IRD the record number is the column number; for the others it indexes the stored
// records, so it must already lie between 1 and the count, as check_record_read ensures.
FieldValue record_field(const Descriptor &desc, size_t number, SQLSMALLINT id)
{
    if (desc.role == DescriptorKind::ird) return column_record_field(*desc.owner, SQLUSMALLINT(number), id);
    return stored_field(desc.records[number - 1], id);
}

// The IRD's column `column` as a stored record, for SQLCopyDesc.
DescriptorRecord column_record(Statement &stmt, SQLUSMALLINT column)
{
    // Every field is a separate column_field lookup on the same column.
    auto number = [&](SQLSMALLINT id) { return column_record_field(stmt, column, id).number; };
    DescriptorRecord r;
    r.type = SQLSMALLINT(number(SQL_DESC_TYPE));
    r.concise_type = SQLSMALLINT(number(SQL_DESC_CONCISE_TYPE));
    r.datetime_interval_code = SQLSMALLINT(number(SQL_DESC_DATETIME_INTERVAL_CODE));
    r.octet_length = number(SQL_DESC_OCTET_LENGTH);
    r.length = SQLULEN(number(SQL_DESC_LENGTH));
    r.precision = SQLSMALLINT(number(SQL_DESC_PRECISION));
    r.scale = SQLSMALLINT(number(SQL_DESC_SCALE));
    r.num_prec_radix = SQLINTEGER(number(SQL_DESC_NUM_PREC_RADIX));
    r.nullable = SQLSMALLINT(number(SQL_DESC_NULLABLE));
    r.unnamed = SQLSMALLINT(number(SQL_DESC_UNNAMED));
    // Only the description is carried over; the data, indicator and length pointers keep their
    // default values, since the IRD has none.
    r.name = column_record_field(stmt, column, SQL_DESC_NAME).text;
    return r;
}

// Writes `v` into SQLGetDescField's buffer in the field's form; a text
// is cut to `buffer_length` bytes (01004), its whole length reported.
SQLRETURN put_field(Descriptor &desc, Form form, const FieldValue &v, SQLPOINTER value, SQLINTEGER buffer_length,
                    SQLINTEGER *string_length)
{
    // Fixed-size forms ignore buffer_length and write the field's width, reporting that width as
    // the length; a null value pointer only reports the width.
    switch (form) {
    case Form::small: {
        auto n = SQLSMALLINT(v.number);
        if (value) std::memcpy(value, &n, sizeof n);
        if (string_length) *string_length = sizeof n;
        break;
    }
    case Form::integer: {
        auto n = SQLINTEGER(v.number);
        if (value) std::memcpy(value, &n, sizeof n);
        if (string_length) *string_length = sizeof n;
        break;
    }
    case Form::length:
    // Both length forms travel as the same SQLLEN bits, so an unsigned field such as
    // SQL_DESC_ARRAY_SIZE comes back unchanged.
    case Form::ulength: {
        SQLLEN n = v.number;
        if (value) std::memcpy(value, &n, sizeof n);
        if (string_length) *string_length = sizeof n;
        break;
    }
    case Form::pointer:
        // The stored pointer itself is written, not what it points to.
        if (value) std::memcpy(value, &v.pointer, sizeof v.pointer);
        if (string_length) *string_length = sizeof v.pointer;
        break;
    case Form::text:
        // A negative length is refused only for text fields, the only form that uses it.
        if (buffer_length < 0) return post(desc.error_header, "HY090", "Invalid string or buffer length");
        // Truncation warns only when a buffer was given: with a null value pointer the call is a
        // length query and returns plain success.
        if (copy_str_bufferl(static_cast<char *>(value), buffer_length, string_length, v.text.c_str()) == 1 &&
            value) {
            warn(desc.error_header, "01004", "String data, right truncated");
            return SQL_SUCCESS_WITH_INFO;
        }
        break;
    }
    return SQL_SUCCESS;
}

// The checks before a record of `desc` is read: HY007 for the IRD of a
// statement not prepared, 07009 for record 0 (bookmarks are not
// supported) or below, SQL_NO_DATA beyond the last record.
SQLRETURN check_record_read(Descriptor &desc, SQLSMALLINT number)
{
    // Tested first, so on an unprepared statement the IRD reports HY007 rather than 07009 or
    // SQL_NO_DATA.
    if (desc.role == DescriptorKind::ird && !is_prepared(desc))
        return post(desc.error_header, "HY007", "Associated statement is not prepared");
    if (number < 1) return post(desc.error_header, "07009", "Invalid descriptor index");
    // Beyond the last record the call returns SQL_NO_DATA without a diagnostic. Example: the IRD
    // of a three-column result asked for record 4.
    if (size_t(number) > record_count(desc)) return SQL_NO_DATA;
    return SQL_SUCCESS;
}

// Reads one field through SQLGetDescField's rules: an unknown or foreign field is HY091 before
// anything else, header fields ignore the record number, and record fields are range-checked
// first.
SQLRETURN get_field(Descriptor &desc, SQLSMALLINT number, SQLSMALLINT id, SQLPOINTER value, SQLINTEGER buffer_length,
                    SQLINTEGER *string_length)
{
    const FieldRule *rule = field_rule(id);
    if (!rule || !(rule->readable & role_bit(desc)))
        return post(desc.error_header, "HY091", "Invalid descriptor field identifier");
    // Even header fields such as SQL_DESC_COUNT give HY007 on an unprepared IRD, not 0.
    if (desc.role == DescriptorKind::ird && !is_prepared(desc))
        return post(desc.error_header, "HY007", "Associated statement is not prepared");
    if (rule->header) return put_field(desc, rule->form, header_field(desc, id), value, buffer_length, string_length);
    if (SQLRETURN rc = check_record_read(desc, number); rc != SQL_SUCCESS) return rc;
    return put_field(desc, rule->form, record_field(desc, size_t(number), id), value, buffer_length, string_length);
}

// --- writing fields ------------------------------------------------------------

// The C types an application descriptor may name.
bool known_c_type(SQLSMALLINT t)
{
    // ODBC 2's date and time codes and SQL_C_DEFAULT are accepted alongside the ODBC 3 ones;
    // interval C types are taken by range in the default branch.
    switch (t) {
    case SQL_C_CHAR:
    case SQL_C_WCHAR:
    case SQL_C_BINARY:
    case SQL_C_BIT:
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE:
    case SQL_C_NUMERIC:
    case SQL_C_DATE:
    case SQL_C_TIME:
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_DATE:
    case SQL_C_TYPE_TIME:
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_GUID:
    case SQL_C_DEFAULT: return true;
    default: return t >= SQL_C_INTERVAL_YEAR && t <= SQL_C_INTERVAL_MINUTE_TO_SECOND;
    }
}

// ODBC's consistency check of a record whose data pointer is set: a type
// the descriptor may hold, an exact numeric's precision (1 to 38) and
// scale (0 to the precision), an interval's leading (1 to 9) and seconds
// (0 to 9) precision.
bool consistent(const Descriptor &desc, const DescriptorRecord &r)
{
    // Application descriptors must name a C type from known_c_type; implementation descriptors
    // must name an SQL type the library has facts for.
    bool application = desc.role == DescriptorKind::ard || desc.role == DescriptorKind::apd;
    if (application ? !known_c_type(r.concise_type) : !kv_type_facts(r.concise_type)) return false;
    // Example: precision 10 with scale 12 fails, so setting the data pointer posts HY021. C
    // numeric records are checked too, since SQL_C_NUMERIC equals SQL_NUMERIC.
    if (r.concise_type == SQL_NUMERIC || r.concise_type == SQL_DECIMAL)
        return r.precision >= 1 && r.precision <= 38 && r.scale >= 0 && r.scale <= r.precision;
    // The seconds precision is checked for every interval, including those without seconds, where
    // the defaults leave it 0.
    if (r.type == SQL_INTERVAL)
        return r.datetime_interval_precision >= 1 && r.datetime_interval_precision <= 9 && r.precision >= 0 &&
               r.precision <= 9;
    return true;
}

// The verbose type with the code decides the concise type.
void set_verbose_type(DescriptorRecord &r, SQLSMALLINT type)
{
    // Any other verbose type is also its concise type.
    if (type != SQL_DATETIME && type != SQL_INTERVAL) return set_concise_type(r, type);
    r.type = type;
    // With no fitting code yet, the concise type is left equal to the verbose one; a later
    // SQL_DESC_DATETIME_INTERVAL_CODE completes it. Example: SQL_DATETIME then SQL_CODE_DATE gives
    // SQL_TYPE_DATE.
    SQLSMALLINT concise = concise_of(type, r.datetime_interval_code);
    r.concise_type = concise ? concise : type;
    reset_type_defaults(r);
}

// The code is always stored; the concise type and the defaults change only when the code fits the
// record's verbose type.
void set_interval_code(DescriptorRecord &r, SQLSMALLINT code)
{
    r.datetime_interval_code = code;
    if (SQLSMALLINT concise = concise_of(r.type, code)) {
        r.concise_type = concise;
        reset_type_defaults(r);
    }
}

std::string text_argument(SQLPOINTER value, SQLINTEGER length)
{
    // A null value sets an empty text, which set_record_value takes as unnamed.
    if (!value) return {};
    return std::string(input_text(static_cast<const SQLCHAR *>(value), length));
}

// SQL_DESC_COUNT: records beyond the new count go (and with them their
// bindings); new ones start blank.
void set_count(Descriptor &desc, size_t count) { desc.records.resize(count); }

SQLRETURN set_header_field(Descriptor &desc, SQLSMALLINT id, SQLPOINTER value)
{
    // ODBC passes integer field values in the pointer argument itself, so the number is read from
    // the pointer's bits.
    auto number = static_cast<SQLLEN>(reinterpret_cast<intptr_t>(value));
    switch (id) {
    case SQL_DESC_ARRAY_SIZE:
        // An array size of 0 or less is refused.
        if (number < 1) return post(desc.error_header, "HY024", "Invalid attribute value");
        desc.array_size = SQLULEN(number);
        break;
    case SQL_DESC_ARRAY_STATUS_PTR: desc.array_status_ptr = static_cast<SQLUSMALLINT *>(value); break;
    case SQL_DESC_BIND_OFFSET_PTR: desc.bind_offset_ptr = static_cast<SQLLEN *>(value); break;
    case SQL_DESC_BIND_TYPE: desc.bind_type = SQLULEN(number); break;
    case SQL_DESC_COUNT:
        // Record numbers are SQLSMALLINT, so a count beyond SHRT_MAX could never be addressed.
        if (number < 0 || number > SHRT_MAX) return post(desc.error_header, "07009", "Invalid descriptor index");
        set_count(desc, size_t(number));
        break;
    case SQL_DESC_ROWS_PROCESSED_PTR: desc.rows_processed_ptr = static_cast<SQLULEN *>(value); break;
    // Header ids not listed change nothing; the field table keeps read-only ones such as
    // SQL_DESC_ALLOC_TYPE out before this point.
    default: break;
    }
    return SQL_SUCCESS;
}

// Sets a record field other than the data pointer; false for a value
// the driver refuses (posted).
SQLRETURN set_record_value(Descriptor &desc, DescriptorRecord &r, SQLSMALLINT id, SQLPOINTER value, SQLINTEGER length)
{
    // As in set_header_field, the number travels in the pointer's bits.
    auto number = static_cast<SQLLEN>(reinterpret_cast<intptr_t>(value));
    switch (id) {
    // Through set_verbose_type, so SQL_DATETIME or SQL_INTERVAL takes its concise type from the
    // stored code.
    case SQL_DESC_TYPE: set_verbose_type(r, SQLSMALLINT(number)); break;
    case SQL_DESC_CONCISE_TYPE: set_concise_type(r, SQLSMALLINT(number)); break;
    case SQL_DESC_DATETIME_INTERVAL_CODE: set_interval_code(r, SQLSMALLINT(number)); break;
    case SQL_DESC_DATETIME_INTERVAL_PRECISION: r.datetime_interval_precision = SQLINTEGER(number); break;
    case SQL_DESC_OCTET_LENGTH: r.octet_length = number; break;
    case SQL_DESC_LENGTH: r.length = SQLULEN(number); break;
    case SQL_DESC_PRECISION:
        r.precision = SQLSMALLINT(number);
        // Marks the precision or scale as the application's own; the next type change clears the
        // mark.
        r.numeric_given = true;
        break;
    case SQL_DESC_SCALE:
        r.scale = SQLSMALLINT(number);
        r.numeric_given = true;
        break;
    case SQL_DESC_NUM_PREC_RADIX: r.num_prec_radix = SQLINTEGER(number); break;
    case SQL_DESC_INDICATOR_PTR: r.indicator_ptr = static_cast<SQLLEN *>(value); break;
    case SQL_DESC_OCTET_LENGTH_PTR: r.octet_length_ptr = static_cast<SQLLEN *>(value); break;
    case SQL_DESC_PARAMETER_TYPE:
        // Only input parameters are taken; any other direction is refused and the record is left
        // as it was.
        if (number != SQL_PARAM_INPUT)
            return post(desc.error_header, "HYC00", "Optional feature not implemented: output parameters");
        r.parameter_type = SQLSMALLINT(number);
        break;
    case SQL_DESC_NAME:
        r.name = text_argument(value, length);
        // An empty name makes the record unnamed, a non-empty one named.
        r.unnamed = r.name.empty() ? SQL_UNNAMED : SQL_NAMED;
        break;
    case SQL_DESC_UNNAMED:
        // Only SQL_UNNAMED may be set; it also clears the name.
        if (number != SQL_UNNAMED) return post(desc.error_header, "HY092", "Invalid attribute/option identifier");
        r.unnamed = SQL_UNNAMED;
        r.name.clear();
        break;
    // Ids without a case change nothing.
    default: break;
    }
    return SQL_SUCCESS;
}

// SQL_DESC_DATA_PTR: checked for consistency (HY021) unless null; an IPD
// only checks. A data pointer binds the record, null unbinds it.
SQLRETURN set_data_pointer(Descriptor &desc, DescriptorRecord &r, SQLPOINTER value)
{
    // A null pointer skips the check, so unbinding always succeeds.
    if (value && !consistent(desc, r))
        return post(desc.error_header, "HY021", "Inconsistent descriptor information");
    // An IPD keeps no data pointer: a consistent record passes, nothing is stored and the binding
    // is left alone.
    if (desc.role == DescriptorKind::ipd) return SQL_SUCCESS;
    r.data_ptr = value;
    r.bound = value != nullptr;
    return SQL_SUCCESS;
}

// Whether setting `id` leaves the record's binding as it is; any other
// field unbinds it, as ODBC requires.
bool keeps_binding(SQLSMALLINT id)
{
    // The three pointer fields keep the binding; setting any other record field unbinds the
    // record, so an application sets SQL_DESC_DATA_PTR last.
    return id == SQL_DESC_DATA_PTR || id == SQL_DESC_INDICATOR_PTR || id == SQL_DESC_OCTET_LENGTH_PTR;
}

// Sets one field through SQLSetDescField's rules, from the role checks to the record's binding
// afterwards.
SQLRETURN set_field(Descriptor &desc, SQLSMALLINT number, SQLSMALLINT id, SQLPOINTER value, SQLINTEGER length)
{
    const FieldRule *rule = field_rule(id);
    // The IRD is refused before the field lookup; its two writable fields then pass the table's
    // test.
    if (desc.role == DescriptorKind::ird && id != SQL_DESC_ARRAY_STATUS_PTR && id != SQL_DESC_ROWS_PROCESSED_PTR)
        return post(desc.error_header, "HY016", "Cannot modify an implementation row descriptor");
    if (!rule || !(rule->writable & role_bit(desc)))
        return post(desc.error_header, "HY091", "Invalid descriptor field identifier");
    if (rule->header) return set_header_field(desc, id, value);
    // A record beyond the count is created: setting a field of record 5 on a two-record descriptor
    // raises the count to 5.
    if (number < 1) return post(desc.error_header, "07009", "Invalid descriptor index");
    DescriptorRecord &r = descriptor_record(desc, size_t(number));
    // The data pointer has its own path, which checks consistency and never unbinds.
    if (id == SQL_DESC_DATA_PTR) return set_data_pointer(desc, r, value);
    if (SQLRETURN rc = set_record_value(desc, r, id, value, length); rc != SQL_SUCCESS) return rc;
    // Only application descriptors unbind, since only they keep a data pointer; a refused value
    // leaves the binding as it was.
    if (!keeps_binding(id) && desc.role != DescriptorKind::ipd) {
        r.data_ptr = nullptr;
        r.bound = false;
    }
    return SQL_SUCCESS;
}

// Reads SQLGetDescRec's fields through record_field, so the IRD answers from the prepared columns
// and other descriptors from their stored records.
SQLRETURN get_record(Descriptor &desc, SQLSMALLINT number, SQLCHAR *name, SQLSMALLINT name_max,
                     SQLSMALLINT *name_length, SQLSMALLINT *type, SQLSMALLINT *subtype, SQLLEN *length,
                     SQLSMALLINT *precision, SQLSMALLINT *scale, SQLSMALLINT *nullable)
{
    if (SQLRETURN rc = check_record_read(desc, number); rc != SQL_SUCCESS) return rc;
    auto field = [&](SQLSMALLINT id) { return record_field(desc, size_t(number), id); };
    SQLRETURN rc = SQL_SUCCESS;
    // The record checks run first, so an out-of-range record reports 07009 or SQL_NO_DATA even
    // with a negative name_max.
    if (name_max < 0) return post(desc.error_header, "HY090", "Invalid string or buffer length");
    if (copy_str_buffer(reinterpret_cast<char *>(name), name_max, name_length, field(SQL_DESC_NAME).text.c_str()) ==
            1 &&
        name) {
        warn(desc.error_header, "01004", "String data, right truncated");
        rc = SQL_SUCCESS_WITH_INFO;
    }
    SQLSMALLINT verbose = SQLSMALLINT(field(SQL_DESC_TYPE).number);
    if (type) *type = verbose;
    // The subtype is the datetime or interval code only for those two verbose types; any other
    // type reports 0.
    if (subtype)
        *subtype = verbose == SQL_DATETIME || verbose == SQL_INTERVAL
                       ? SQLSMALLINT(field(SQL_DESC_DATETIME_INTERVAL_CODE).number)
                       : 0;
    // SQLGetDescRec's length is the octet length.
    if (length) *length = field(SQL_DESC_OCTET_LENGTH).number;
    if (precision) *precision = SQLSMALLINT(field(SQL_DESC_PRECISION).number);
    if (scale) *scale = SQLSMALLINT(field(SQL_DESC_SCALE).number);
    if (nullable) *nullable = SQLSMALLINT(field(SQL_DESC_NULLABLE).number);
    return rc;
}

// Sets a whole record at once; a record left inconsistent for its data pointer is restored and
// HY021 posted.
SQLRETURN set_record(Descriptor &desc, SQLSMALLINT number, SQLSMALLINT type, SQLSMALLINT subtype, SQLLEN length,
                     SQLSMALLINT precision, SQLSMALLINT scale, SQLPOINTER data, SQLLEN *octet_length_ptr,
                     SQLLEN *indicator_ptr)
{
    if (desc.role == DescriptorKind::ird)
        return post(desc.error_header, "HY016", "Cannot modify an implementation row descriptor");
    if (number < 1) return post(desc.error_header, "07009", "Invalid descriptor index");
    DescriptorRecord &r = descriptor_record(desc, size_t(number));
    // Kept for rollback: an HY021 restores the record, though records added to reach `number`
    // remain.
    DescriptorRecord before = r;
    // The code goes in first so set_verbose_type can take the concise type from it. Example:
    // SQL_DATETIME with SQL_CODE_TIMESTAMP gives SQL_TYPE_TIMESTAMP; for other types
    // set_concise_type overwrites the code.
    r.datetime_interval_code = subtype;
    set_verbose_type(r, type);
    r.octet_length = length;
    // Set after the type, so these values replace the defaults the type change gave.
    r.precision = precision;
    r.scale = scale;
    r.numeric_given = true;
    // An IPD keeps no indicator or length pointers.
    if (desc.role != DescriptorKind::ipd) {
        r.octet_length_ptr = octet_length_ptr;
        r.indicator_ptr = indicator_ptr;
    }
    // Last, so the consistency check sees the new type, precision and scale.
    if (SQLRETURN rc = set_data_pointer(desc, r, data); rc != SQL_SUCCESS) {
        r = before;
        return rc;
    }
    return SQL_SUCCESS;
}

// Copies the header fields and all records from source to target, building the records from the
// prepared columns when the source is an IRD.
SQLRETURN copy_descriptor(Descriptor &source, Descriptor &target)
{
    // Tested before the self-copy case, so copying the IRD onto itself also posts HY016.
    if (target.role == DescriptorKind::ird)
        return post(target.error_header, "HY016", "Cannot modify an implementation row descriptor");
    if (&source == &target) return SQL_SUCCESS;
    std::vector<DescriptorRecord> records;
    if (source.role == DescriptorKind::ird) {
        if (!is_prepared(source))
            return post(target.error_header, "HY007", "Associated statement is not prepared");
        for (size_t i = 1; i <= record_count(source); ++i)
            records.push_back(column_record(*source.owner, SQLUSMALLINT(i)));
    } else {
        // Stored records are copied whole, pointers and bound flags included, so the target binds
        // the same buffers.
        records = source.records;
    }
    // The count follows from the records and the allocation type stays the target's own.
    target.array_size = source.array_size;
    target.array_status_ptr = source.array_status_ptr;
    target.bind_offset_ptr = source.bind_offset_ptr;
    target.bind_type = source.bind_type;
    target.rows_processed_ptr = source.rows_processed_ptr;
    target.records = std::move(records);
    return SQL_SUCCESS;
}

// Statements that used the descriptor go back to their implicit ones.
void free_descriptor(Descriptor &desc)
{
    // Every statement of the connection that uses this descriptor as its ARD or APD goes back to
    // its implicit one.
    for (Statement *stmt : desc.conn->statements) {
        if (stmt->ard == &desc) stmt->ard = &stmt->implicit_ard;
        if (stmt->apd == &desc) stmt->apd = &stmt->implicit_apd;
    }
    // The descriptor must not be used after its memory is released.
    kv_mem_release_handle(desc.mem);
}

} // namespace

// Allocates an explicit descriptor in the connection's memory; a connection that is not attached
// gets 08003 and no handle.
SQLRETURN allocate_descriptor(Connection &conn, SQLHANDLE *out)
{
    if (!conn.db.attached()) return post(conn.error_header, "08003", "Connection not open");
    Descriptor *desc = make_record<Descriptor>(conn.mem);
    if (!desc) return post(conn.error_header, "HY001", "Memory allocation error");
    desc->alloc_type = SQL_DESC_ALLOC_USER;
    desc->conn = &conn;
    // The error header lives in the descriptor's own memory; if it cannot be made, that memory is
    // released before HY001 is posted.
    desc->error_header = CreateErrorHeader(desc->mem, conn.env);
    if (!desc->error_header) {
        kv_mem_release_handle(desc->mem);
        return post(conn.error_header, "HY001", "Memory allocation error");
    }
    *out = static_cast<DriverHandle *>(desc);
    return SQL_SUCCESS;
}


// False for an unknown id as well as for any non-text field.
bool descriptor_field_is_text(SQLSMALLINT id)
{
    const FieldRule *rule = field_rule(id);
    return rule && rule->form == Form::text;
}

// Implicit descriptors belong to their statements and cannot be freed here.
SQLRETURN free_descriptor_handle(Descriptor &desc)
{
    if (desc.alloc_type == SQL_DESC_ALLOC_AUTO)
        return post(desc.error_header, "HY017", "Invalid use of an automatically allocated descriptor handle");
    free_descriptor(desc);
    return SQL_SUCCESS;
}

} // namespace kvfb

using namespace kvfb;

// Resolves the handle, returns SQL_INVALID_HANDLE for a non-descriptor, then declares `desc` and a
// HandleLock in the calling function's scope, so the lock lasts until it returns; the error header
// is reset before the call is traced.
#define DESCRIPTOR_CALL(name, handle, trace_format, ...)                                                               \
    Descriptor *desc = descriptor(handle);                                                                             \
    if (!desc) return SQL_INVALID_HANDLE;                                                                              \
    HandleLock kvfb_lock_(lock_of(desc));                                                                              \
    SetupErrorHeader(desc->error_header, 0);                                                                           \
    KVFB_TRACE(name trace_format, handle __VA_OPT__(, ) __VA_ARGS__)

extern "C" {

// The record number is passed on as given; header fields ignore it.
KVFB_API SQLRETURN SQL_API SQLGetDescField(SQLHDESC handle, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                                           SQLINTEGER buffer_length, SQLINTEGER *string_length)
{
    DESCRIPTOR_CALL("SQLGetDescField", handle, "(%p, %i, %i)", record, field);
    return KVFB_LEAVE(desc->error_header, "SQLGetDescField",
                      get_field(*desc, record, field, value, buffer_length, string_length));
}

// buffer_length is the text's length for SQL_DESC_NAME; other fields carry their value in the
// pointer.
KVFB_API SQLRETURN SQL_API SQLSetDescField(SQLHDESC handle, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                                           SQLINTEGER buffer_length)
{
    DESCRIPTOR_CALL("SQLSetDescField", handle, "(%p, %i, %i)", record, field);
    return KVFB_LEAVE(desc->error_header, "SQLSetDescField", set_field(*desc, record, field, value, buffer_length));
}

// Posts on the descriptor's own header, so SQLGetDiagRec reads this descriptor's diagnostics
// afterwards.
KVFB_API SQLRETURN SQL_API SQLGetDescRec(SQLHDESC handle, SQLSMALLINT record, SQLCHAR *name, SQLSMALLINT name_max,
                                         SQLSMALLINT *name_length, SQLSMALLINT *type, SQLSMALLINT *subtype,
                                         SQLLEN *length, SQLSMALLINT *precision, SQLSMALLINT *scale,
                                         SQLSMALLINT *nullable)
{
    DESCRIPTOR_CALL("SQLGetDescRec", handle, "(%p, %i)", record);
    return KVFB_LEAVE(desc->error_header, "SQLGetDescRec",
                      get_record(*desc, record, name, name_max, name_length, type, subtype, length, precision, scale,
                                 nullable));
}

// The IRD is refused with HY016; any other descriptor takes type, subtype, lengths and pointers in
// one call.
KVFB_API SQLRETURN SQL_API SQLSetDescRec(SQLHDESC handle, SQLSMALLINT record, SQLSMALLINT type, SQLSMALLINT subtype,
                                         SQLLEN length, SQLSMALLINT precision, SQLSMALLINT scale, SQLPOINTER data,
                                         SQLLEN *octet_length_ptr, SQLLEN *indicator_ptr)
{
    DESCRIPTOR_CALL("SQLSetDescRec", handle, "(%p, %i, %i)", record, type);
    return KVFB_LEAVE(desc->error_header, "SQLSetDescRec",
                      set_record(*desc, record, type, subtype, length, precision, scale, data, octet_length_ptr,
                                 indicator_ptr));
}

// Copies one descriptor onto another, holding the locks of both handles for the whole copy.
KVFB_API SQLRETURN SQL_API SQLCopyDesc(SQLHDESC source_handle, SQLHDESC target_handle)
{
    Descriptor *source = descriptor(source_handle);
    Descriptor *target = descriptor(target_handle);
    if (!source || !target) return SQL_INVALID_HANDLE;
    // Both connections' locks, in one order, when the two differ.
    std::mutex *first = lock_of(source), *second = lock_of(target);
    // The same mutex is taken once; two different ones are taken in address order, so two threads
    // copying in opposite directions take them in the same order.
    if (first == second) second = nullptr;
    else if (std::less<std::mutex *>()(second, first)) std::swap(first, second);
    HandleLock lock_first(first), lock_second(second);
    // Diagnostics go to the target, including those about the source.
    SetupErrorHeader(target->error_header, 0);
    KVFB_TRACE("SQLCopyDesc(%p, %p)", source_handle, target_handle);
    return KVFB_LEAVE(target->error_header, "SQLCopyDesc", copy_descriptor(*source, *target));
}

} // extern "C"
