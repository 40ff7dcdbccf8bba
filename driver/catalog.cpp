// SPDX-License-Identifier: MIT
/*
** Catalog functions: SQLTables and SQLColumns as queries on Firebird's
** system tables (RDB$RELATIONS, RDB$RELATION_FIELDS, RDB$FIELDS) shaped as
** ODBC's result sets. Search patterns become LIKE with '\' as the escape
** character; they are written into the query as quoted literals.
*/
#include "catalog.h"
#include "entry.h"

namespace kvfb {

namespace {

// Whether a table type list is "%" (written bare or quoted, "'%'").
bool all_types(std::string_view types)
{
    size_t a = types.find_first_not_of(" '"), b = types.find_last_not_of(" '");
    return a != std::string_view::npos && a == b && types[a] == '%';
}

// The table types asked for ("TABLE,VIEW" or "'TABLE','VIEW'") as an IN list.
std::string type_filter(std::string_view types)
{
    std::string list;
    std::string current;
    auto flush = [&] {
        size_t a = current.find_first_not_of(" '"), b = current.find_last_not_of(" '");
        if (a != std::string::npos) list += (list.empty() ? "" : ", ") + sql_literal(current.substr(a, b - a + 1));
        current.clear();
    };
    for (char c : types) {
        if (c == ',')
            flush();
        else
            current += char(kv_ascii_toupper(static_cast<unsigned char>(c)));
    }
    flush();
    if (list.empty() || all_types(types)) return {};
    return " WHERE TABLE_TYPE IN (" + list + ")";
}

// The schema column: Firebird has no schemas; with Withschema the owner
// stands for one (for display: names are never qualified with it).
std::string schema_column(const Settings &settings, const char *owner)
{
    return settings.withschema ? std::string("CAST(TRIM(") + owner + ") AS VARCHAR(31))" : "CAST(NULL AS VARCHAR(31))";
}

// A schema argument filters by owner with Withschema, unless Nullschema
// ignores it.
std::string schema_condition(const Statement &stmt, const char *owner, const CatalogName &schema)
{
    const Settings &settings = stmt.conn->settings;
    return settings.withschema && !settings.nullschema ? name_condition(stmt, owner, schema, NameUse::pattern)
                                                       : std::string();
}

// Relation types 4 and 5 are global temporary tables; the system flag
// wins over the rest.
std::string tables_query(const Settings &settings, const std::string &conditions, std::string_view types)
{
    return "SELECT * FROM (SELECT CAST(NULL AS VARCHAR(31)) AS TABLE_CAT, " +
           schema_column(settings, "R.RDB$OWNER_NAME") +
           " AS TABLE_SCHEM, "
           "CAST(TRIM(R.RDB$RELATION_NAME) AS VARCHAR(31)) AS TABLE_NAME, "
           "CAST(TRIM(CASE WHEN COALESCE(R.RDB$SYSTEM_FLAG, 0) <> 0 THEN 'SYSTEM TABLE' "
           "WHEN R.RDB$VIEW_BLR IS NOT NULL THEN 'VIEW' "
           "WHEN R.RDB$RELATION_TYPE IN (4, 5) THEN 'GLOBAL TEMPORARY' ELSE 'TABLE' END) AS VARCHAR(16)) AS TABLE_TYPE, "
           "CAST(SUBSTRING(R.RDB$DESCRIPTION FROM 1 FOR 255) AS VARCHAR(255)) AS REMARKS "
           "FROM RDB$RELATIONS R WHERE 1 = 1" +
           conditions + ")" + type_filter(types) + " ORDER BY 4, 3";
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

// SQLTables' enumeration forms: the catalogues, the schemas (Firebird has
// neither: no rows; with Withschema the owners) and the table types, with
// the other columns NULL.
std::string enumeration_query(bool table_types, bool owners = false)
{
    constexpr const char *head = "SELECT CAST(NULL AS VARCHAR(31)) AS TABLE_CAT, CAST(NULL AS VARCHAR(31)) AS "
                                 "TABLE_SCHEM, CAST(NULL AS VARCHAR(31)) AS TABLE_NAME, ";
    constexpr const char *tail = " AS TABLE_TYPE, CAST(NULL AS VARCHAR(255)) AS REMARKS FROM RDB$DATABASE";
    if (owners)
        return "SELECT DISTINCT CAST(NULL AS VARCHAR(31)) AS TABLE_CAT, CAST(TRIM(RDB$OWNER_NAME) AS VARCHAR(31)) AS "
               "TABLE_SCHEM, CAST(NULL AS VARCHAR(31)) AS TABLE_NAME, CAST(NULL AS VARCHAR(16)) AS TABLE_TYPE, "
               "CAST(NULL AS VARCHAR(255)) AS REMARKS FROM RDB$RELATIONS ORDER BY 2";
    if (!table_types) return std::string(head) + "CAST(NULL AS VARCHAR(16))" + tail + " WHERE 1 = 0";
    std::string sql;
    for (const char *type : {"GLOBAL TEMPORARY", "SYSTEM TABLE", "TABLE", "VIEW"})
        sql += std::string(sql.empty() ? "" : " UNION ALL ") + head + "CAST(" + sql_literal(type) +
               " AS VARCHAR(16))" + tail;
    return sql + " ORDER BY 4";
}

// The relation columns under the names described_columns reads.
constexpr const char *columns_inner =
    "SELECT TRIM(RF.RDB$RELATION_NAME) AS TNAME, TRIM(RF.RDB$FIELD_NAME) AS CNAME, RF.RDB$FIELD_POSITION AS POS, "
    "RF.RDB$NULL_FLAG AS NOTNULL, R.RDB$OWNER_NAME AS OWNER, "
    "CAST(SUBSTRING(RF.RDB$DESCRIPTION FROM 1 FOR 255) AS VARCHAR(255)) AS REMARKS, "
    "CAST(SUBSTRING(COALESCE(RF.RDB$DEFAULT_SOURCE, F.RDB$DEFAULT_SOURCE) FROM 1 FOR 255) AS VARCHAR(255)) AS DEF, ";

} // namespace

// Firebird's field type codes: 7 SMALLINT, 8 INTEGER, 16 BIGINT, 10 FLOAT,
// 27 DOUBLE, 12 DATE, 13 TIME, 35 TIMESTAMP, 14 CHAR, 37 VARCHAR, 261 BLOB,
// 23 BOOLEAN; integers with a negative scale are NUMERIC (sub type 1 or 0)
// or DECIMAL (2); character set 1 is OCTETS.
const char *const field_type_columns =
    "F.RDB$NULL_FLAG AS DOMAIN_NOTNULL, F.RDB$FIELD_LENGTH AS FLEN, F.RDB$CHARACTER_LENGTH AS CLEN, "
    "F.RDB$FIELD_PRECISION AS FPREC, -F.RDB$FIELD_SCALE AS FSCALE, F.RDB$FIELD_TYPE AS FTYPE, "
    "CASE WHEN F.RDB$FIELD_TYPE IN (7, 8, 16) AND F.RDB$FIELD_SCALE < 0 THEN "
    "  CASE WHEN F.RDB$FIELD_SUB_TYPE = 2 THEN 3 ELSE 2 END "
    "ELSE DECODE(F.RDB$FIELD_TYPE, 7, 5, 8, 4, 16, -5, 10, 7, 27, 8, 12, 91, 13, 92, 35, 93, 23, -7, "
    "  14, IIF(F.RDB$CHARACTER_SET_ID = 1, -2, 1), 37, IIF(F.RDB$CHARACTER_SET_ID = 1, -3, 12), "
    "  261, IIF(F.RDB$FIELD_SUB_TYPE = 1, -1, -4), 12) END AS DT ";

std::string described_columns(const std::string &inner, const std::string &extra, const std::string &schema)
{
    return "SELECT CAST(NULL AS VARCHAR(31)) AS TABLE_CAT, " + schema + " AS TABLE_SCHEM, " +
           std::string(
               "CAST(TNAME AS VARCHAR(31)) AS TABLE_NAME, CAST(CNAME AS VARCHAR(31)) AS COLUMN_NAME, "
               "CAST(DT AS SMALLINT) AS DATA_TYPE, "
               "CAST(DECODE(DT, -7, 'BOOLEAN', -5, 'BIGINT', -4, 'BLOB SUB_TYPE 0', -3, 'VARCHAR', -2, 'CHAR', "
               "  -1, 'BLOB SUB_TYPE TEXT', 1, 'CHAR', 2, 'NUMERIC', 3, 'DECIMAL', 4, 'INTEGER', 5, 'SMALLINT', "
               "  7, 'FLOAT', 8, 'DOUBLE PRECISION', 12, 'VARCHAR', 91, 'DATE', 92, 'TIME', 93, 'TIMESTAMP') "
               "  AS VARCHAR(31)) AS TYPE_NAME, "
               "CAST(CASE WHEN DT IN (2, 3) THEN COALESCE(NULLIF(FPREC, 0), DECODE(FTYPE, 7, 4, 8, 9, 18)) "
               "  WHEN DT IN (1, 12) THEN COALESCE(CLEN, FLEN) WHEN DT IN (-2, -3) THEN FLEN "
               "  WHEN DT IN (-1, -4) THEN 2147483647 "
               "  ELSE DECODE(DT, -7, 1, -5, 19, 4, 10, 5, 5, 7, 7, 8, 15, 91, 10, 92, 8, 93, 24) END AS INTEGER) AS "
               "COLUMN_SIZE, "
               "CAST(CASE WHEN DT IN (-1, -4) THEN 2147483647 WHEN DT IN (2, 3) THEN COALESCE(NULLIF(FPREC, 0), 18) + "
               "2 "
               "  WHEN DT IN (91, 92) THEN 6 WHEN DT = 93 THEN 16 ELSE FLEN END AS INTEGER) AS BUFFER_LENGTH, "
               "CAST(CASE WHEN DT IN (2, 3) THEN FSCALE WHEN DT IN (-5, 4, 5) THEN 0 WHEN DT = 93 THEN 4 END AS "
               "SMALLINT) AS DECIMAL_DIGITS, "
               "CAST(CASE WHEN DT IN (-5, 2, 3, 4, 5) THEN 10 WHEN DT IN (7, 8) THEN 2 END AS SMALLINT) AS "
               "NUM_PREC_RADIX, "
               "CAST(IIF(COALESCE(NOTNULL, DOMAIN_NOTNULL, 0) = 1, 0, 1) AS SMALLINT) AS NULLABLE, "
               "REMARKS, CAST(TRIM(LEADING FROM SUBSTRING(DEF FROM 8)) AS VARCHAR(255)) AS COLUMN_DEF, "
               "CAST(IIF(DT > 90, 9, DT) AS SMALLINT) AS SQL_DATA_TYPE, "
               "CAST(IIF(DT > 90, DT - 90, NULL) AS SMALLINT) AS SQL_DATETIME_SUB, "
               "CAST(CASE WHEN DT IN (1, 12, -2, -3) THEN FLEN WHEN DT IN (-1, -4) THEN 2147483647 END AS INTEGER) AS "
               "CHAR_OCTET_LENGTH, "
               "CAST(POS + 1 AS INTEGER) AS ORDINAL_POSITION, "
               "CAST(TRIM(IIF(COALESCE(NOTNULL, DOMAIN_NOTNULL, 0) = 1, 'NO', 'YES')) AS VARCHAR(3)) AS IS_NULLABLE") +
           extra + " FROM (" + inner + ")";
}

std::string relation_columns(const std::string &conditions)
{
    return std::string(columns_inner) + field_type_columns +
           "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
           "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME WHERE 1 = 1" +
           conditions;
}

namespace {

} // namespace

} // namespace kvfb

using namespace kvfb;

extern "C" {

KVFB_API SQLRETURN SQL_API SQLTables(SQLHSTMT handle, SQLCHAR *catalog, SQLSMALLINT catalog_length, SQLCHAR *schema,
                                     SQLSMALLINT schema_length, SQLCHAR *table, SQLSMALLINT table_length,
                                     SQLCHAR *types, SQLSMALLINT types_length)
{
    KVFB_LOCK_STATEMENT(handle, "SQLTables");
    Statement *stmt = statement(handle);
    if (!stmt) return SQL_INVALID_HANDLE;
    SetupErrorHeader(stmt->error_header, 0);
    KVFB_TRACE("SQLTables(%p, %S)", handle, table, SQLINTEGER(table_length));
    CatalogName cat, sch, tab, typ;
    if (!read_catalog_name(*stmt, catalog, catalog_length, cat) || !read_catalog_name(*stmt, schema, schema_length, sch) ||
        !read_catalog_name(*stmt, table, table_length, tab) || !read_catalog_name(*stmt, types, types_length, typ))
        return KVFB_LEAVE(stmt->error_header, "SQLTables", SQL_ERROR);
    if (stmt->metadata_id && !tab.given)
        return KVFB_LEAVE(stmt->error_header, "SQLTables",
                          post(stmt->error_header, "HY009", "Invalid use of null pointer: the table name"));
    // The enumeration forms ask with empty names beside the "%"; with no
    // catalogues and no schemas in Firebird, a null catalogue or schema
    // name selects the same as an empty one (DBI passes null ones).
    auto none = [](const CatalogName &n) { return !n.given || n.text.empty(); };
    std::string sql;
    if (cat.given && cat.text == SQL_ALL_CATALOGS && none(sch) && tab.empty_string())
        sql = enumeration_query(false);
    else if (sch.given && sch.text == SQL_ALL_SCHEMAS && none(cat) && tab.empty_string())
        sql = enumeration_query(false, stmt->conn->settings.withschema);
    else if (typ.given && all_types(typ.text) && none(cat) && none(sch) && tab.empty_string())
        sql = enumeration_query(true);
    else
        sql = tables_query(stmt->conn->settings,
                           name_condition(*stmt, "R.RDB$RELATION_NAME", tab, NameUse::pattern) +
                               schema_condition(*stmt, "R.RDB$OWNER_NAME", sch),
                           typ.text);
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
    CatalogName sch, tab, col;
    if (!read_catalog_name(*stmt, schema, schema_length, sch) || !read_catalog_name(*stmt, table, table_length, tab) ||
        !read_catalog_name(*stmt, column, column_length, col))
        return KVFB_LEAVE(stmt->error_header, "SQLColumns", SQL_ERROR);
    if (stmt->metadata_id && (!tab.given || !col.given))
        return KVFB_LEAVE(stmt->error_header, "SQLColumns",
                          post(stmt->error_header, "HY009", "Invalid use of null pointer: a name argument"));
    std::string sql = described_columns(
                          relation_columns(name_condition(*stmt, "RF.RDB$RELATION_NAME", tab, NameUse::pattern) +
                                           name_condition(*stmt, "RF.RDB$FIELD_NAME", col, NameUse::pattern) +
                                           schema_condition(*stmt, "R.RDB$OWNER_NAME", sch)),
                          {}, schema_column(stmt->conn->settings, "OWNER")) +
                      " ORDER BY 3, 17";
    SQLRETURN rc = run_internal_query(*stmt, sql);
    if (SQL_SUCCEEDED(rc)) old_metadata_names(*stmt);
    return KVFB_LEAVE(stmt->error_header, "SQLColumns", rc);
}

} // extern "C"
