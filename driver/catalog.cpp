// SPDX-License-Identifier: MIT
/*
** Catalog functions: SQLTables and SQLColumns as queries on Firebird's
** system tables (RDB$RELATIONS, RDB$RELATION_FIELDS, RDB$FIELDS) shaped as
** ODBC's result sets. Search patterns become LIKE with '\' as the escape
** character; they are written into the query as quoted literals.
*/
#include "entry.h"

#include <cctype>

namespace kvfb {

namespace {

std::string literal(std::string_view text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// " AND column LIKE 'pattern' ESCAPE '\'" for a pattern that filters.
std::string like(const char *column, std::string_view pattern)
{
    if (pattern.empty() || pattern == "%") return {};
    return std::string(" AND ") + column + " LIKE " + literal(pattern) + " ESCAPE '\\'";
}

// The table types asked for ("TABLE,VIEW" or "'TABLE','VIEW'") as an IN list.
std::string type_filter(std::string_view types)
{
    std::string list;
    std::string current;
    auto flush = [&] {
        size_t a = current.find_first_not_of(" '"), b = current.find_last_not_of(" '");
        if (a != std::string::npos) list += (list.empty() ? "" : ", ") + literal(current.substr(a, b - a + 1));
        current.clear();
    };
    for (char c : types) {
        if (c == ',')
            flush();
        else
            current += char(std::toupper(static_cast<unsigned char>(c)));
    }
    flush();
    if (list.empty() || types == "%") return {};
    return " WHERE TABLE_TYPE IN (" + list + ")";
}

// The schema column and filter: Firebird has no schemas; with Withschema the
// owner stands for one (for display: names are never qualified with it),
// and a schema argument filters by owner unless Nullschema ignores it.
std::string schema_column(const Settings &settings, const char *owner)
{
    return settings.withschema ? std::string("CAST(TRIM(") + owner + ") AS VARCHAR(31))" : "CAST(NULL AS VARCHAR(31))";
}

std::string schema_filter(const Settings &settings, const char *owner, std::string_view schema)
{
    return settings.withschema && !settings.nullschema ? like((std::string("TRIM(") + owner + ")").c_str(), schema)
                                                       : std::string();
}

std::string tables_query(const Settings &settings, std::string_view schema, std::string_view table,
                         std::string_view types)
{
    return "SELECT * FROM (SELECT CAST(NULL AS VARCHAR(31)) AS TABLE_CAT, " +
           schema_column(settings, "R.RDB$OWNER_NAME") +
           " AS TABLE_SCHEM, "
           "CAST(TRIM(R.RDB$RELATION_NAME) AS VARCHAR(31)) AS TABLE_NAME, "
           "CAST(TRIM(CASE WHEN COALESCE(R.RDB$SYSTEM_FLAG, 0) <> 0 THEN 'SYSTEM TABLE' "
           "WHEN R.RDB$VIEW_BLR IS NOT NULL THEN 'VIEW' ELSE 'TABLE' END) AS VARCHAR(12)) AS TABLE_TYPE, "
           "CAST(SUBSTRING(R.RDB$DESCRIPTION FROM 1 FOR 255) AS VARCHAR(255)) AS REMARKS "
           "FROM RDB$RELATIONS R WHERE 1 = 1" +
           like("TRIM(R.RDB$RELATION_NAME)", table) + schema_filter(settings, "R.RDB$OWNER_NAME", schema) + ")" +
           type_filter(types) + " ORDER BY 4, 3";
}

// With Oldmetadata the result columns carry their ODBC 2 names.
void old_metadata_names(Statement &stmt)
{
    static constexpr std::pair<const char *, const char *> renamed[] = {
        {"TABLE_CAT", "TABLE_QUALIFIER"}, {"TABLE_SCHEM", "TABLE_OWNER"}, {"COLUMN_SIZE", "PRECISION"},
        {"BUFFER_LENGTH", "LENGTH"},      {"DECIMAL_DIGITS", "SCALE"},    {"NUM_PREC_RADIX", "RADIX"}};
    if (!stmt.conn->settings.oldmetadata) return;
    for (fbapi::Field &f : stmt.fb.columns())
        for (const auto &[odbc3, odbc2] : renamed)
            if (f.alias == odbc3) f.alias = odbc2;
}

// The type columns come from the driver's table of types, written as SQL
// over the column's domain F (RDB$FIELDS).
std::string columns_query(const Settings &settings, std::string_view schema, std::string_view table,
                          std::string_view column, const TypeOptions &options, std::string_view charset)
{
    auto type_column = [&](CatalogColumn c, const char *sql_type, const char *name) {
        return std::string("CAST(") + catalog_type_expression(c, options, charset) + " AS " + sql_type + ") AS " +
               name + ", ";
    };
    std::string inner =
        "SELECT TRIM(RF.RDB$RELATION_NAME) AS TNAME, TRIM(RF.RDB$FIELD_NAME) AS CNAME, RF.RDB$FIELD_POSITION AS POS, "
        "RF.RDB$NULL_FLAG AS NOTNULL, R.RDB$OWNER_NAME AS OWNER, "
        "CAST(SUBSTRING(RF.RDB$DESCRIPTION FROM 1 FOR 255) AS VARCHAR(255)) AS REMARKS, "
        "CAST(SUBSTRING(COALESCE(RF.RDB$DEFAULT_SOURCE, F.RDB$DEFAULT_SOURCE) FROM 1 FOR 255) AS VARCHAR(255)) AS DEF, "
        "F.RDB$NULL_FLAG AS DOMAIN_NOTNULL, " +
        type_column(CatalogColumn::data_type, "SMALLINT", "DATA_TYPE") +
        type_column(CatalogColumn::type_name, "VARCHAR(31)", "TYPE_NAME") +
        type_column(CatalogColumn::column_size, "INTEGER", "COLUMN_SIZE") +
        type_column(CatalogColumn::buffer_length, "INTEGER", "BUFFER_LENGTH") +
        type_column(CatalogColumn::decimal_digits, "SMALLINT", "DECIMAL_DIGITS") +
        type_column(CatalogColumn::radix, "SMALLINT", "NUM_PREC_RADIX") +
        type_column(CatalogColumn::sql_data_type, "SMALLINT", "SQL_DATA_TYPE") +
        type_column(CatalogColumn::datetime_sub, "SMALLINT", "SQL_DATETIME_SUB") +
        type_column(CatalogColumn::char_octet_length, "INTEGER", "CHAR_OCTET_LENGTH") +
        "1 AS ONE FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME WHERE 1 = 1";
    return "SELECT CAST(NULL AS VARCHAR(31)) AS TABLE_CAT, " + schema_column(settings, "OWNER") +
           " AS TABLE_SCHEM, "
           "CAST(TNAME AS VARCHAR(31)) AS TABLE_NAME, CAST(CNAME AS VARCHAR(31)) AS COLUMN_NAME, "
           "DATA_TYPE, TYPE_NAME, COLUMN_SIZE, BUFFER_LENGTH, DECIMAL_DIGITS, NUM_PREC_RADIX, "
           "CAST(IIF(COALESCE(NOTNULL, DOMAIN_NOTNULL, 0) = 1, 0, 1) AS SMALLINT) AS NULLABLE, "
           "REMARKS, CAST(TRIM(LEADING FROM SUBSTRING(DEF FROM 8)) AS VARCHAR(255)) AS COLUMN_DEF, "
           "SQL_DATA_TYPE, SQL_DATETIME_SUB, CHAR_OCTET_LENGTH, "
           "CAST(POS + 1 AS INTEGER) AS ORDINAL_POSITION, "
           "CAST(IIF(COALESCE(NOTNULL, DOMAIN_NOTNULL, 0) = 1, 'NO', 'YES') AS VARCHAR(3)) AS IS_NULLABLE FROM (" +
           inner + like("TRIM(RF.RDB$RELATION_NAME)", table) + like("TRIM(RF.RDB$FIELD_NAME)", column) +
           schema_filter(settings, "R.RDB$OWNER_NAME", schema) + ") ORDER BY 3, 17";
}

std::string_view argument(SQLCHAR *text, SQLSMALLINT length) { return input_text(text, length); }

} // namespace

} // namespace kvfb

using namespace kvfb;

extern "C" {

KVFB_API SQLRETURN SQL_API SQLTables(SQLHSTMT handle, SQLCHAR *, SQLSMALLINT, SQLCHAR *schema, SQLSMALLINT schema_length,
                                     SQLCHAR *table, SQLSMALLINT table_length, SQLCHAR *types, SQLSMALLINT types_length)
{
    KVFB_LOCK_STATEMENT(handle, "SQLTables");
    Statement *stmt = statement(handle);
    if (!stmt) return SQL_INVALID_HANDLE;
    SetupErrorHeader(stmt->error_header, 0);
    KVFB_TRACE("SQLTables(%p, %S)", handle, table, SQLINTEGER(table_length));
    std::string sql = tables_query(stmt->conn->settings, argument(schema, schema_length), argument(table, table_length),
                                   argument(types, types_length));
    SQLRETURN rc = run_internal_query(*stmt, sql);
    if (SQL_SUCCEEDED(rc)) old_metadata_names(*stmt);
    return KVFB_LEAVE(stmt->error_header, "SQLTables", rc);
}

KVFB_API SQLRETURN SQL_API SQLColumns(SQLHSTMT handle, SQLCHAR *, SQLSMALLINT, SQLCHAR *schema,
                                      SQLSMALLINT schema_length, SQLCHAR *table, SQLSMALLINT table_length,
                                      SQLCHAR *column, SQLSMALLINT column_length)
{
    KVFB_LOCK_STATEMENT(handle, "SQLColumns");
    Statement *stmt = statement(handle);
    if (!stmt) return SQL_INVALID_HANDLE;
    SetupErrorHeader(stmt->error_header, 0);
    KVFB_TRACE("SQLColumns(%p, %S, %S)", handle, table, SQLINTEGER(table_length), column, SQLINTEGER(column_length));
    std::string sql = columns_query(stmt->conn->settings, argument(schema, schema_length), argument(table, table_length),
                                    argument(column, column_length), stmt->conn->types, stmt->conn->attach.charset);
    SQLRETURN rc = run_internal_query(*stmt, sql);
    if (SQL_SUCCEEDED(rc)) old_metadata_names(*stmt);
    return KVFB_LEAVE(stmt->error_header, "SQLColumns", rc);
}

} // extern "C"
