// SPDX-License-Identifier: MIT
/*
** Firebird's types as ODBC sees them: one table, read by every place that
** describes a column, a parameter or a type (SQLDescribeCol,
** SQLColAttribute, SQLDescribeParam, SQLGetTypeInfo and the type columns of
** SQLColumns). A row names a Firebird type by its kind (or, in the system
** tables, its RDB$FIELD_TYPE code) and variant, and gives the SQL type and
** Firebird's name; the sizes come from the library's ODBC type facts.
*/
#include "entry.h"

#include <string>

namespace kvfb {

namespace {

// What tells rows of one kind apart.
enum class Variant {
    // variant_of picks one of these from a described field, and variant_condition picks the same
    // one in SQL over RDB$FIELDS; the two must agree, or SQLDescribeCol and SQLColumns would type
    // one column in two ways.
    plain,       // integers without a scale, and every kind with one row
    numeric,     // integers with a scale, or NUMERIC(p, 0) (sub type 1)
    decimal,     // DECIMAL (sub type 2)
    octets,      // CHAR and VARCHAR in character set OCTETS
    text,        // CHAR and VARCHAR in any other character set
    text_blob,   // BLOB SUB_TYPE TEXT
    binary_blob, // any other blob
};

// One row of firebird_types. type_row finds a row by the pair of kind and variant, and each pair
// occurs once in the table, so the match is unique.
struct FirebirdType {
    fbapi::Kind kind;
    Variant variant;
    // Compared with RDB$FIELD_TYPE in catalog_type_expression, where no kind is at hand; rows of
    // one kind share this code and variant_condition tells them apart.
    int field_type;       // RDB$FIELD_TYPE
    SQLSMALLINT sql_type; // narrow; the wide type with Simpleunicode
    const char *name;     // Firebird's name
    int largest;          // the largest declaration: digits, characters or bytes (0: fixed size)
    // Only the TIMESTAMP row sets a nonzero value. describe_field passes it on for every type
    // except NUMERIC and DECIMAL, and SQLGetTypeInfo reports it as both minimum and maximum scale.
    int scale;            // fractional seconds digits the driver delivers
    // Becomes CREATE_PARAMS in type_info_query, where null turns into a NULL. Only rows that query
    // keeps need one, so the SMALLINT and INTEGER NUMERIC and DECIMAL rows carry none.
    const char *create_params;
};

constexpr int charset_octets = 1;
constexpr int charset_unicode_fss = 3;
constexpr int charset_utf8 = 4;
// With the fixprecision option, largest_precision replaces each NUMERIC or DECIMAL row's own
// largest, in describe_field and catalog_type_expression alike.
constexpr int largest_char_bytes = 32767, largest_varchar_bytes = 32765, largest_precision = 18;

// Rows are emitted in this order both as WHEN branches of the catalog CASE and as UNION ALL
// branches of the type-info query. A field whose kind matches no row is described by
// describe_field as VARCHAR.
constexpr FirebirdType firebird_types[] = {
    {fbapi::Kind::boolean, Variant::plain, 23, SQL_BIT, "BOOLEAN", 0, 0, nullptr},
    {fbapi::Kind::smallint, Variant::plain, 7, SQL_SMALLINT, "SMALLINT", 0, 0, nullptr},
    {fbapi::Kind::integer, Variant::plain, 8, SQL_INTEGER, "INTEGER", 0, 0, nullptr},
    {fbapi::Kind::bigint, Variant::plain, 16, SQL_BIGINT, "BIGINT", 0, 0, nullptr},
    {fbapi::Kind::smallint, Variant::numeric, 7, SQL_NUMERIC, "NUMERIC", 4, 0, nullptr},
    {fbapi::Kind::integer, Variant::numeric, 8, SQL_NUMERIC, "NUMERIC", 9, 0, nullptr},
    {fbapi::Kind::bigint, Variant::numeric, 16, SQL_NUMERIC, "NUMERIC", largest_precision, 0, "precision,scale"},
    {fbapi::Kind::smallint, Variant::decimal, 7, SQL_DECIMAL, "DECIMAL", 4, 0, nullptr},
    {fbapi::Kind::integer, Variant::decimal, 8, SQL_DECIMAL, "DECIMAL", 9, 0, nullptr},
    {fbapi::Kind::bigint, Variant::decimal, 16, SQL_DECIMAL, "DECIMAL", largest_precision, 0, "precision,scale"},
    {fbapi::Kind::float32, Variant::plain, 10, SQL_REAL, "FLOAT", 0, 0, nullptr},
    {fbapi::Kind::float64, Variant::plain, 27, SQL_DOUBLE, "DOUBLE PRECISION", 0, 0, nullptr},
    {fbapi::Kind::date, Variant::plain, 12, SQL_TYPE_DATE, "DATE", 0, 0, nullptr},
    {fbapi::Kind::time, Variant::plain, 13, SQL_TYPE_TIME, "TIME", 0, 0, nullptr},
    {fbapi::Kind::timestamp, Variant::plain, 35, SQL_TYPE_TIMESTAMP, "TIMESTAMP", 0, 4, nullptr},
    {fbapi::Kind::text, Variant::text, 14, SQL_CHAR, "CHAR", largest_char_bytes, 0, "length"},
    {fbapi::Kind::varying, Variant::text, 37, SQL_VARCHAR, "VARCHAR", largest_varchar_bytes, 0, "length"},
    {fbapi::Kind::blob, Variant::text_blob, 261, SQL_LONGVARCHAR, "BLOB SUB_TYPE TEXT", 0, 0, nullptr},
    {fbapi::Kind::text, Variant::octets, 14, SQL_BINARY, "CHAR CHARACTER SET OCTETS", largest_char_bytes, 0,
     "length"},
    {fbapi::Kind::varying, Variant::octets, 37, SQL_VARBINARY, "VARCHAR CHARACTER SET OCTETS",
     largest_varchar_bytes, 0, "length"},
    {fbapi::Kind::blob, Variant::binary_blob, 261, SQL_LONGVARBINARY, "BLOB SUB_TYPE 0", 0, 0, nullptr},
};

// The integer kinds. Together with a variant other than plain they mean NUMERIC or DECIMAL, whose
// size is a precision and whose scale comes from the field.
bool is_exact(fbapi::Kind kind)
{
    return kind == fbapi::Kind::smallint || kind == fbapi::Kind::integer || kind == fbapi::Kind::bigint;
}

Variant variant_of(const fbapi::Field &f)
{
    switch (f.kind) {
    case fbapi::Kind::smallint:
    case fbapi::Kind::integer:
    case fbapi::Kind::bigint:
        // Sub type 2 is checked first, so a DECIMAL with a scale stays decimal. For example,
        // integer with subtype 0 and scale -2 reaches the next line and gives numeric, while
        // subtype 0 and scale 0 gives plain.
        if (f.subtype == 2) return Variant::decimal;
        return f.subtype == 1 || f.scale < 0 ? Variant::numeric : Variant::plain;
    case fbapi::Kind::text:
    // Only the OCTETS id selects the binary rows; every other id, Unicode or not, selects text.
    case fbapi::Kind::varying: return f.charset == charset_octets ? Variant::octets : Variant::text;
    // Only sub type 1 is text; any other sub type falls to the binary blob row.
    case fbapi::Kind::blob: return f.subtype == 1 ? Variant::text_blob : Variant::binary_blob;
    // The other kinds have one row each, all marked plain.
    default: return Variant::plain;
    }
}

// The same distinction in the system tables (F is RDB$FIELDS).
std::string variant_condition(Variant v)
{
    switch (v) {
    // COALESCE makes a NULL sub type, scale or character set count as 0, so a domain with NULLs in
    // RDB$FIELDS lands where variant_of would put a field holding zeros.
    case Variant::plain: return "COALESCE(F.RDB$FIELD_SUB_TYPE, 0) = 0 AND COALESCE(F.RDB$FIELD_SCALE, 0) = 0";
    case Variant::numeric:
        // Excluding sub type 2 here mirrors variant_of checking decimal before numeric.
        return "COALESCE(F.RDB$FIELD_SUB_TYPE, 0) <> 2 AND (F.RDB$FIELD_SUB_TYPE = 1 OR F.RDB$FIELD_SCALE < 0)";
    case Variant::decimal: return "F.RDB$FIELD_SUB_TYPE = 2";
    case Variant::octets: return "F.RDB$CHARACTER_SET_ID = 1";
    case Variant::text: return "COALESCE(F.RDB$CHARACTER_SET_ID, 0) <> 1";
    case Variant::text_blob: return "F.RDB$FIELD_SUB_TYPE = 1";
    case Variant::binary_blob: return "COALESCE(F.RDB$FIELD_SUB_TYPE, 0) <> 1";
    }
    // Reached only for a value outside the enum. The always-true condition leaves the choice to
    // the field type alone.
    return "1 = 1";
}

// Searches the whole table by kind and variant. It returns nullptr for a kind the table lacks,
// which describe_field turns into the VARCHAR fallback.
const FirebirdType *type_row(const fbapi::Field &f)
{
    Variant v = variant_of(f);
    for (const FirebirdType &t : firebird_types)
        if (t.kind == f.kind && t.variant == v) return &t;
    return nullptr;
}

// The ids Simpleunicode widens; catalog_type_expression tests the same pair as IN (3, 4).
bool is_unicode_charset(int charset) { return charset == charset_utf8 || charset == charset_unicode_fss; }

// Only the three character types have wide counterparts. Binary, numeric and date types come back
// unchanged, so widening a non-text row has no effect.
SQLSMALLINT widened(SQLSMALLINT sql_type)
{
    switch (sql_type) {
    case SQL_CHAR: return SQL_WCHAR;
    case SQL_VARCHAR: return SQL_WVARCHAR;
    case SQL_LONGVARCHAR: return SQL_WLONGVARCHAR;
    default: return sql_type;
    }
}

// The row's SQL type for a column in character set `charset`.
SQLSMALLINT sql_type_for(const FirebirdType &t, bool unicode, const TypeOptions &options)
{
    // Both the option and a Unicode character set are needed. type_info_query passes unicode as
    // true, so there its text rows follow the option alone.
    return options.simpleunicode && unicode ? widened(t.sql_type) : t.sql_type;
}

std::string integer_literal(int64_t n) { return std::to_string(n); }

} // namespace

// Gives the bytes one character takes in a character set id. Ids not listed count as one byte, so
// for them sizes in characters equal sizes in bytes.
int charset_octets_per_char(int charset)
{
    switch (charset) {
    case charset_utf8: return 4;
    case charset_unicode_fss: return 3;
    case 5:  // SJIS_0208
    case 6:  // EUCJ_0208
    case 44: // KSC_5601
    case 56: // GB_2312
    case 57: // BIG_5
    case 67: // GBK
    case 68: // CP943C
        return 2;
    case 69: return 4; // GB18030
    default: return 1;
    }
}

// Recognises only the two Unicode names, compared without regard to ASCII case. Any other name, an
// empty one included, gives 1.
int charset_octets_per_char(std::string_view name)
{
    // Copied because a string_view need not end in a zero byte, and the comparison takes C
    // strings.
    std::string text(name);
    if (kv_ascii_casecmp(text.c_str(), "UTF8") == 0) return 4;
    if (kv_ascii_casecmp(text.c_str(), "UNICODE_FSS") == 0) return 3;
    return 1;
}

FieldType describe_field(const fbapi::Field &f, const TypeOptions &options)
{
    FieldType out{};
    const FirebirdType *t = type_row(f);
    if (!t) { // a type this driver does not know travels as text
        out.sql_type = SQL_VARCHAR;
        out.name = "";
        // The byte length stands in as the size, with no scale and one byte per character.
        kv_describe_type(SQL_VARCHAR, f.length, 0, 1, &out.description);
        return out;
    }
    out.sql_type = sql_type_for(*t, is_unicode_charset(f.charset), options);
    out.name = t->name;
    int64_t size = 0;
    int scale = t->scale;
    int octets = 1;
    // NUMERIC and DECIMAL report a precision and the field's scale made positive. For example,
    // INTEGER with scale -2 gives size 9 (18 with fixprecision) and scale 2.
    if (is_exact(f.kind) && t->variant != Variant::plain) {
        size = options.fixprecision ? largest_precision : t->largest;
        scale = -f.scale;
    } else if (t->variant == Variant::text) {
        // Firebird's length is in bytes. For example, a VARCHAR(10) in UTF8 has length 40, which
        // gives size 10, with 4 bytes per character handed on.
        octets = charset_octets_per_char(f.charset);
        size = f.length / octets;
    } else if (t->variant == Variant::octets) {
        // For OCTETS the byte length is the size itself. Other kinds keep size 0 and get their
        // fixed size from the description.
        size = f.length;
    }
    kv_describe_type(out.sql_type, size, scale, octets, &out.description);
    return out;
}

SQLSMALLINT default_c_type(SQLSMALLINT sql_type, const TypeOptions &options)
{
    const KvTypeFacts *facts = kv_type_facts(sql_type);
    // A type the library has no facts for defaults to SQL_C_CHAR.
    if (!facts) return SQL_C_CHAR;
    // With wchardefaultc, every character type defaults to SQL_C_WCHAR, whatever its character
    // set.
    if (options.wchardefaultc && facts->is_character) return SQL_C_WCHAR;
    return facts->default_c_type;
}

// The type columns of SQLColumns as CASE expressions over the column's
// domain, F (RDB$FIELDS).
std::string catalog_type_expression(CatalogColumn column, const TypeOptions &options, std::string_view charset)
{
    // Bytes per character of the connection's character set, looked up by name; used for the byte
    // lengths of short character columns.
    int connection_octets = charset_octets_per_char(charset);
    std::string out = "CASE";
    for (const FirebirdType &t : firebird_types) {
        // With Simpleunicode, text in a Unicode character set has a row of its own.
        bool splits = options.simpleunicode && (t.variant == Variant::text || t.variant == Variant::text_blob);
        // A split row makes two branches, non-Unicode first and then Unicode; every other row
        // makes one.
        for (int unicode = 0; unicode < (splits ? 2 : 1); ++unicode) {
            SQLSMALLINT sql_type = splits && unicode ? widened(t.sql_type) : t.sql_type;
            std::string when = " WHEN F.RDB$FIELD_TYPE = " + integer_literal(t.field_type) + " AND " + variant_condition(t.variant);
            // The non-Unicode branch uses COALESCE, so a NULL character set id counts as neither 3
            // nor 4.
            if (splits)
                when += unicode ? " AND F.RDB$CHARACTER_SET_ID IN (3, 4)"
                                : " AND COALESCE(F.RDB$CHARACTER_SET_ID, 0) NOT IN (3, 4)";
            // The declared size: characters, bytes or digits; the sizes are
            // linear in it, so two descriptions give the expression.
            std::string size = "0";
            bool exact = is_exact(t.kind) && t.variant != Variant::plain;
            // A precision of 0 or NULL falls back to the row's largest. For example, an
            // INTEGER-based NUMERIC without one reports 9.
            if (exact)
                size = options.fixprecision ? integer_literal(largest_precision)
                                            : "COALESCE(NULLIF(F.RDB$FIELD_PRECISION, 0), " + integer_literal(t.largest) + ")";
            else if (t.variant == Variant::text)
                size = "COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH)";
            else if (t.variant == Variant::octets)
                size = "F.RDB$FIELD_LENGTH";
            // Describing the type at size 0 and at size 1 gives two points for each size, from
            // which linear builds a0 + (a1 - a0) * size.
            KvTypeDescription at0, at1;
            kv_describe_type(sql_type, 0, t.scale, 1, &at0);
            kv_describe_type(sql_type, 1, t.scale, 1, &at1);
            auto linear = [&](int64_t a0, int64_t a1) {
                // Equal values mean the size does not change the result, so a constant is emitted.
                // For example, at0 of 0 and at1 of 1 give "(0 + 1 * size)".
                if (a0 == a1) return integer_literal(a0);
                return "(" + integer_literal(a0) + " + " + integer_literal(a1 - a0) + " * " + size + ")";
            };
            std::string value;
            const KvTypeFacts *facts = at0.facts;
            switch (column) {
            case CatalogColumn::data_type: value = integer_literal(sql_type); break;
            case CatalogColumn::type_name: value = "'" + std::string(t.name) + "'"; break;
            case CatalogColumn::column_size: value = linear(at0.column_size, at1.column_size); break;
            case CatalogColumn::buffer_length:
                // For CHAR and VARCHAR, the buffer is the declared characters times the
                // connection's bytes per character when that exceeds one; for example, 10
                // characters over UTF8 give 40. Otherwise it is the stored byte length.
                if (facts->is_character == 1 && !facts->is_long)
                    value = connection_octets > 1 ? size + " * " + integer_literal(connection_octets) : "F.RDB$FIELD_LENGTH";
                else
                    value = linear(at0.octet_length, at1.octet_length);
                break;
            case CatalogColumn::decimal_digits:
                // NUMERIC and DECIMAL take the domain's scale negated. Plain integers, TIME and
                // TIMESTAMP take the row's constant, and every other type has no decimal digits.
                if (exact)
                    value = "-F.RDB$FIELD_SCALE";
                else if (is_exact(t.kind) || t.kind == fbapi::Kind::time || t.kind == fbapi::Kind::timestamp)
                    value = integer_literal(t.scale);
                else
                    value = "NULL";
                break;
            // A radix, or below a datetime sub code, of 0 in the facts becomes NULL.
            case CatalogColumn::radix: value = facts->radix ? integer_literal(facts->radix) : "NULL"; break;
            case CatalogColumn::sql_data_type: value = integer_literal(facts->verbose_type); break;
            case CatalogColumn::datetime_sub:
                value = facts->datetime_sub ? integer_literal(facts->datetime_sub) : "NULL";
                break;
            case CatalogColumn::char_octet_length:
                // Short character columns match BUFFER_LENGTH. Long character and binary types use
                // the linear byte length, and other types have no octet length.
                if (facts->is_character == 1 && !facts->is_long)
                    value = connection_octets > 1 ? size + " * " + integer_literal(connection_octets) : "F.RDB$FIELD_LENGTH";
                else if (facts->is_character || facts->is_binary)
                    value = linear(at0.octet_length, at1.octet_length);
                else
                    value = "NULL";
                break;
            }
            out += when + " THEN " + value;
        }
    }
    // No ELSE is emitted, so a domain that matches no branch gives NULL in this column.
    return out + " END";
}

// SQLGetTypeInfo's rows, one per SQL type this driver describes, as a query
// of constant rows (the largest characters of CHAR and VARCHAR depend on the
// database's default character set).
std::string type_info_query(SQLSMALLINT data_type, const TypeOptions &options)
{
    // Quotes a constant by doubling each single quote and casts it to VARCHAR(31). Null becomes a
    // typed NULL, so every UNION ALL branch has the same column types.
    auto text = [](const char *s) {
        if (!s) return std::string("CAST(NULL AS VARCHAR(31))");
        std::string out = "CAST('";
        for (const char *p = s; *p; ++p)
            out += *p == '\'' ? std::string("''") : std::string(1, *p);
        return out + "' AS VARCHAR(31))";
    };
    // A SMALLINT constant, or a typed NULL when null is set.
    auto small = [](int n, bool null = false) {
        return null ? std::string("CAST(NULL AS SMALLINT)") : "CAST(" + std::to_string(n) + " AS SMALLINT)";
    };
    // Bytes per character of the database's default character set, or 1 when it has none.
    const std::string octets_per_char =
        "(SELECT COALESCE(MAX(CS.RDB$BYTES_PER_CHARACTER), 1) FROM RDB$DATABASE D JOIN RDB$CHARACTER_SETS CS "
        "ON CS.RDB$CHARACTER_SET_NAME = D.RDB$CHARACTER_SET_NAME)";
    // The requested type is mapped through its facts' sql_type before the comparison; a type
    // without facts is compared as given.
    int wanted = kv_type_facts(data_type) ? kv_type_facts(data_type)->sql_type : data_type;
    std::string sql;
    for (const FirebirdType &t : firebird_types) {
        // SMALLINT- and INTEGER-based NUMERIC and DECIMAL rows are skipped, so NUMERIC and DECIMAL
        // each appear once, from the BIGINT row with its precision of 18.
        if (is_exact(t.kind) && t.variant != Variant::plain && t.kind != fbapi::Kind::bigint) continue;
        // unicode is true here, so with Simpleunicode the text rows report, and are matched by,
        // the wide types.
        SQLSMALLINT sql_type = sql_type_for(t, true, options);
        if (data_type != SQL_ALL_TYPES && wanted != sql_type) continue;
        KvTypeDescription d;
        // Each row is described at its largest declaration.
        kv_describe_type(sql_type, t.largest, t.scale, 1, &d);
        const KvTypeFacts *f = d.facts;
        std::string size = std::to_string(d.column_size);
        // The largest characters of CHAR and VARCHAR are computed in SQL. For example, CHAR in a
        // database whose set takes 4 bytes per character gives 32767 / 4.
        if (t.variant == Variant::text) size = std::to_string(t.largest) + " / " + octets_per_char;
        bool exact = is_exact(t.kind) && t.variant != Variant::plain;
        // Only NUMERIC, DECIMAL, TIME and TIMESTAMP report scales; for the rest, MINIMUM_SCALE and
        // MAXIMUM_SCALE are NULL.
        bool has_scale = exact || f->datetime_sub == SQL_CODE_TIME || f->datetime_sub == SQL_CODE_TIMESTAMP;
        if (!sql.empty()) sql += " UNION ALL ";
        // Builds one constant row per table row, read FROM RDB$DATABASE. NUMERIC and DECIMAL get
        // scales 0 to 18, TIMESTAMP 4 to 4 and TIME 0 to 0, and a negative unsigned attribute
        // becomes NULL.
        sql += "SELECT " + text(t.name) + " AS TYPE_NAME, " + small(sql_type) + " AS DATA_TYPE, CAST(" + size +
               " AS INTEGER) AS COLUMN_SIZE, " + text(f->literal_prefix) + " AS LITERAL_PREFIX, " +
               text(f->literal_suffix) + " AS LITERAL_SUFFIX, " + text(t.create_params) + " AS CREATE_PARAMS, " +
               small(SQL_NULLABLE) + " AS NULLABLE, " + small(f->case_sensitive) + " AS CASE_SENSITIVE, " +
               small(f->searchable) + " AS SEARCHABLE, " +
               small(f->unsigned_attribute, f->unsigned_attribute < 0) + " AS UNSIGNED_ATTRIBUTE, " +
               small(f->fixed_prec_scale) + " AS FIXED_PREC_SCALE, " + small(SQL_FALSE) + " AS AUTO_UNIQUE_VALUE, " +
               text(t.name) + " AS LOCAL_TYPE_NAME, " + small(exact ? 0 : t.scale, !has_scale) +
               " AS MINIMUM_SCALE, " + small(exact ? t.largest : t.scale, !has_scale) + " AS MAXIMUM_SCALE, " +
               small(f->verbose_type) + " AS SQL_DATA_TYPE, " + small(f->datetime_sub, f->datetime_sub == 0) +
               " AS SQL_DATETIME_SUB, CAST(" + (f->radix ? std::to_string(f->radix) : std::string("NULL")) +
               " AS INTEGER) AS NUM_PREC_RADIX, " + small(0, true) + " AS INTERVAL_PRECISION FROM RDB$DATABASE";
    }
    // An unknown type gives an empty result of the same shape.
    if (sql.empty()) return type_info_query(SQL_BIT, options) + " WHERE 1 = 0";
    return sql;
}

} // namespace kvfb
