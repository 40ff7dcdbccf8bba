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
    // Finds the first and last characters that are neither blanks nor quotes; the list means all
    // types only when these are the same one character and it is '%'. So "'%'" gives a = b = 1 and
    // true, while "%%" gives a = 0, b = 1 and false. An empty list, or one of only blanks and
    // quotes, gives npos and false.
    size_t a = types.find_first_not_of(" '"), b = types.find_last_not_of(" '");
    return a != std::string_view::npos && a == b && types[a] == '%';
}

// The table types asked for ("TABLE,VIEW" or "'TABLE','VIEW'") as an IN list.
std::string type_filter(std::string_view types)
{
    // Splits the list at commas and upper-cases each item as it is read. Each item is trimmed of
    // blanks and quotes and written with sql_literal, so "table, 'view'" becomes " WHERE
    // TABLE_TYPE IN ('TABLE', 'VIEW')".
    std::string list;
    std::string current;
    auto flush = [&] {
        // An item that is empty or only blanks and quotes leaves a at npos and adds nothing, so
        // "TABLE,,VIEW" still yields two entries.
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
    // Flushes the item after the last comma, so the list needs no trailing comma.
    flush();
    // No usable item, or the single "%", means no filter and every table type.
    if (list.empty() || all_types(types)) return {};
    return " WHERE TABLE_TYPE IN (" + list + ")";
}

// Relation types 4 and 5 are global temporary tables; the system flag
// wins over the rest.
std::string tables_query(const Statement &stmt, const std::string &conditions, std::string_view types)
{
    // The outer SELECT lets the filter test the alias TABLE_TYPE, which only exists in the inner
    // query. WHERE 1 = 1 lets `conditions` append " AND ..." clauses. The CASE tests the system
    // flag first, so a system view reports SYSTEM TABLE. Column 4 is TABLE_TYPE, after the three
    // name columns, so rows sort by type, then schema, then name.
    return "SELECT * FROM (SELECT " + object_columns(stmt, "TABLE", "R.RDB$OWNER_NAME", "R.RDB$RELATION_NAME") +
           "CAST(TRIM(CASE WHEN COALESCE(R.RDB$SYSTEM_FLAG, 0) <> 0 THEN 'SYSTEM TABLE' "
           "WHEN R.RDB$VIEW_BLR IS NOT NULL THEN 'VIEW' "
           "WHEN R.RDB$RELATION_TYPE IN (4, 5) THEN 'GLOBAL TEMPORARY' ELSE 'TABLE' END) AS VARCHAR(16)) AS TABLE_TYPE, "
           "CAST(SUBSTRING(R.RDB$DESCRIPTION FROM 1 FOR 255) AS VARCHAR(255)) AS REMARKS "
           "FROM RDB$RELATIONS R WHERE 1 = 1" +
           conditions + ")" + type_filter(types) + " ORDER BY 4, 2, 3";
}

// SQLTables' enumeration forms: the catalogues, the schemas (Firebird has
// neither: no rows; with Withschema the owners) and the table types, with
// the other columns NULL.
std::string enumeration_query(bool table_types, bool owners = false)
{
    // Every enumeration row shares these NULL name columns and REMARKS. Each branch selects once
    // from RDB$DATABASE, which has a single row.
    constexpr const char *head = "SELECT CAST(NULL AS VARCHAR(31)) AS TABLE_CAT, CAST(NULL AS VARCHAR(31)) AS "
                                 "TABLE_SCHEM, CAST(NULL AS VARCHAR(31)) AS TABLE_NAME, ";
    constexpr const char *tail = " AS TABLE_TYPE, CAST(NULL AS VARCHAR(255)) AS REMARKS FROM RDB$DATABASE";
    // With owners, the schema form lists each distinct relation owner once, trimmed and sorted,
    // with all other columns NULL.
    if (owners)
        return "SELECT DISTINCT CAST(NULL AS VARCHAR(31)) AS TABLE_CAT, CAST(TRIM(RDB$OWNER_NAME) AS VARCHAR(31)) AS "
               "TABLE_SCHEM, CAST(NULL AS VARCHAR(31)) AS TABLE_NAME, CAST(NULL AS VARCHAR(16)) AS TABLE_TYPE, "
               "CAST(NULL AS VARCHAR(255)) AS REMARKS FROM RDB$RELATIONS ORDER BY 2";
    // WHERE 1 = 0 returns the result set's columns with no rows, for the catalogue form and for
    // the schema form without Withschema.
    if (!table_types) return std::string(head) + "CAST(NULL AS VARCHAR(16))" + tail + " WHERE 1 = 0";
    std::string sql;
    // One UNION ALL branch per table type gives four rows, sorted by TABLE_TYPE.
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

std::string schema_column(const Statement &stmt, const std::string &owner)
{
    // Both branches cast to VARCHAR(31), so the column's type does not depend on Withschema.
    return stmt.conn->settings.withschema ? "CAST(TRIM(" + owner + ") AS VARCHAR(31))" : "CAST(NULL AS VARCHAR(31))";
}

std::string schema_condition(const Statement &stmt, const std::string &owner, const CatalogName &schema, NameUse use)
{
    const Settings &settings = stmt.conn->settings;
    // An empty string adds no restriction; this is the case without Withschema, and with
    // Nullschema the schema argument is ignored.
    return settings.withschema && !settings.nullschema ? name_condition(stmt, owner, schema, use) : std::string();
}

std::string owned_name_conditions(const Statement &stmt, const std::string &alias, const CatalogName &schema,
                                  const CatalogName &name, NameUse use, const char *name_column)
{
    // Either part may be empty, so the result is "" when neither argument restricts.
    return name_condition(stmt, alias + "." + name_column, name, use) +
           schema_condition(stmt, alias + ".RDB$OWNER_NAME", schema, use);
}

std::string object_columns(const Statement &stmt, std::string_view prefix, const std::string &owner,
                           const std::string &name)
{
    std::string p(prefix);
    // The trailing ", " lets the caller write the next column straight after.
    return "CAST(NULL AS VARCHAR(31)) AS " + p + "_CAT, " + schema_column(stmt, owner) + " AS " + p +
           "_SCHEM, CAST(TRIM(" + name + ") AS VARCHAR(31)) AS " + p + "_NAME, ";
}

SQLRETURN run_catalogue_query(Statement &stmt, const std::string &sql, Odbc2Names names)
{
    // ODBC 3 renamed these columns; no ODBC 3 name stands for two ODBC 2
    // ones, except ORDINAL_POSITION, which only SQLStatistics had before.
    static constexpr std::pair<const char *, const char *> shared[] = {
        {"TABLE_CAT", "TABLE_QUALIFIER"},         {"TABLE_SCHEM", "TABLE_OWNER"},
        {"PKTABLE_CAT", "PKTABLE_QUALIFIER"},     {"PKTABLE_SCHEM", "PKTABLE_OWNER"},
        {"FKTABLE_CAT", "FKTABLE_QUALIFIER"},     {"FKTABLE_SCHEM", "FKTABLE_OWNER"},
        {"PROCEDURE_CAT", "PROCEDURE_QUALIFIER"}, {"PROCEDURE_SCHEM", "PROCEDURE_OWNER"},
        {"COLUMN_SIZE", "PRECISION"},             {"BUFFER_LENGTH", "LENGTH"},
        {"DECIMAL_DIGITS", "SCALE"},              {"NUM_PREC_RADIX", "RADIX"}};
    static constexpr std::pair<const char *, const char *> statistics[] = {{"ORDINAL_POSITION", "SEQ_IN_INDEX"},
                                                                           {"ASC_OR_DESC", "COLLATION"}};
    // Renaming happens only after a successful run and only with Oldmetadata. It changes the
    // aliases the statement describes its columns by, not the query.
    SQLRETURN rc = run_internal_query(stmt, sql);
    if (!SQL_SUCCEEDED(rc) || !stmt.conn->settings.oldmetadata) return rc;
    // Compares each column's alias with the ODBC 3 names of `table` and replaces it on a match.
    auto rename = [](fbapi::Field &f, const auto &table) {
        for (const auto &[odbc3, odbc2] : table)
            if (f.alias == odbc3) f.alias = odbc2;
    };
    for (fbapi::Field &f : stmt.fb.columns()) {
        rename(f, shared);
        // SQLStatistics' own renames run after the shared ones, only for that result.
        if (names == Odbc2Names::statistics) rename(f, statistics);
    }
    return rc;
}

// The type columns come from the driver's table of types (types.cpp),
// written as SQL over the column's domain F (RDB$FIELDS).
std::string field_type_columns(const Statement &stmt)
{
    // Each type column casts the expression from catalog_type_expression to a fixed SQL type, so
    // the result's column types stay the same whatever the settings. The trailing space lets
    // relation_columns append FROM directly.
    const TypeOptions &options = stmt.conn->types;
    const std::string &charset = stmt.conn->attach.charset;
    auto column = [&](CatalogColumn c, const char *sql_type, const char *name) {
        return std::string("CAST(") + catalog_type_expression(c, options, charset) + " AS " + sql_type + ") AS " + name;
    };
    return "F.RDB$NULL_FLAG AS DOMAIN_NOTNULL, " + column(CatalogColumn::data_type, "SMALLINT", "DATA_TYPE") + ", " +
           column(CatalogColumn::type_name, "VARCHAR(31)", "TYPE_NAME") + ", " +
           column(CatalogColumn::column_size, "INTEGER", "COLUMN_SIZE") + ", " +
           column(CatalogColumn::buffer_length, "INTEGER", "BUFFER_LENGTH") + ", " +
           column(CatalogColumn::decimal_digits, "SMALLINT", "DECIMAL_DIGITS") + ", " +
           column(CatalogColumn::radix, "SMALLINT", "NUM_PREC_RADIX") + ", " +
           column(CatalogColumn::sql_data_type, "SMALLINT", "SQL_DATA_TYPE") + ", " +
           column(CatalogColumn::datetime_sub, "SMALLINT", "SQL_DATETIME_SUB") + ", " +
           column(CatalogColumn::char_octet_length, "INTEGER", "CHAR_OCTET_LENGTH") + " ";
}

std::string described_columns(const Statement &stmt, const std::string &inner, const std::string &extra)
{
    // NULLABLE and IS_NULLABLE take the column's own flag first, then its domain's. For example,
    // NOTNULL NULL and DOMAIN_NOTNULL 1 give 1, so NULLABLE is 0 and IS_NULLABLE is 'NO'.
    // COLUMN_DEF skips the first seven characters of the default's source and trims leading
    // blanks. POS is 0-based, hence the + 1. ORDINAL_POSITION is the 17th column.
    return "SELECT " + object_columns(stmt, "TABLE", "OWNER", "TNAME") +
           std::string(
               "CAST(CNAME AS VARCHAR(31)) AS COLUMN_NAME, "
               "DATA_TYPE, TYPE_NAME, COLUMN_SIZE, BUFFER_LENGTH, DECIMAL_DIGITS, NUM_PREC_RADIX, "
               "CAST(IIF(COALESCE(NOTNULL, DOMAIN_NOTNULL, 0) = 1, 0, 1) AS SMALLINT) AS NULLABLE, "
               "REMARKS, CAST(TRIM(LEADING FROM SUBSTRING(DEF FROM 8)) AS VARCHAR(255)) AS COLUMN_DEF, "
               "SQL_DATA_TYPE, SQL_DATETIME_SUB, CHAR_OCTET_LENGTH, "
               "CAST(POS + 1 AS INTEGER) AS ORDINAL_POSITION, "
               "CAST(TRIM(IIF(COALESCE(NOTNULL, DOMAIN_NOTNULL, 0) = 1, 'NO', 'YES')) AS VARCHAR(3)) AS IS_NULLABLE") +
           extra + " FROM (" + inner + ")";
}

std::string relation_columns(const Statement &stmt, const std::string &conditions)
{
    // Joins each relation field to its domain through RDB$FIELD_SOURCE and to its relation for the
    // owner. The inner query's column list ends in ", " before the type columns, and WHERE 1 = 1
    // takes the " AND ..." conditions.
    return std::string(columns_inner) + field_type_columns(stmt) +
           "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
           "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME WHERE 1 = 1" +
           conditions;
}

namespace {

SQLRETURN tables(Statement &stmt, const CatalogName &cat, const CatalogName &sch, const CatalogName &tab,
                 const CatalogName &typ)
{
    // With SQL_ATTR_METADATA_ID on, a null table name is refused with HY009 before any query is
    // built.
    if (stmt.metadata_id && !tab.given)
        return post(stmt.error_header, "HY009", "Invalid use of null pointer: the table name");
    // The enumeration forms ask with empty names beside the "%"; with no
    // catalogues and no schemas in Firebird, a null catalogue or schema
    // name selects the same as an empty one (DBI passes null ones).
    auto none = [](const CatalogName &n) { return !n.given || n.text.empty(); };
    std::string sql;
    // The enumeration forms are tried in order. Each needs the table name to be given and empty,
    // so a null table name falls through to the ordinary query. For example, catalogue "%", schema
    // null and table "" give the empty catalogue list.
    if (cat.given && cat.text == SQL_ALL_CATALOGS && none(sch) && tab.empty_string())
        sql = enumeration_query(false);
    else if (sch.given && sch.text == SQL_ALL_SCHEMAS && none(cat) && tab.empty_string())
        sql = enumeration_query(false, stmt.conn->settings.withschema);
    else if (typ.given && all_types(typ.text) && none(cat) && none(sch) && tab.empty_string())
        sql = enumeration_query(true);
    else
        sql = tables_query(stmt, owned_name_conditions(stmt, "R", sch, tab, NameUse::pattern), typ.text);
    return run_catalogue_query(stmt, sql);
}

SQLRETURN columns(Statement &stmt, const CatalogName &sch, const CatalogName &tab, const CatalogName &col)
{
    // With SQL_ATTR_METADATA_ID on, both the table and the column name must be given, or HY009 is
    // posted.
    if (stmt.metadata_id && (!tab.given || !col.given))
        return post(stmt.error_header, "HY009", "Invalid use of null pointer: a name argument");
    std::string conditions = owned_name_conditions(stmt, "R", sch, tab, NameUse::pattern) +
                             name_condition(stmt, "RF.RDB$FIELD_NAME", col, NameUse::pattern);
    // Sorts by TABLE_SCHEM, TABLE_NAME and ORDINAL_POSITION (columns 2, 3 and 17).
    return run_catalogue_query(stmt, described_columns(stmt, relation_columns(stmt, conditions)) + " ORDER BY 2, 3, 17");
}

} // namespace

} // namespace kvfb

using namespace kvfb;

extern "C" {

KVFB_API SQLRETURN SQL_API SQLTables(SQLHSTMT handle, SQLCHAR *catalog, SQLSMALLINT catalog_length, SQLCHAR *schema,
                                     SQLSMALLINT schema_length, SQLCHAR *table, SQLSMALLINT table_length,
                                     SQLCHAR *types, SQLSMALLINT types_length)
{
    // Declares `stmt`, returns SQL_INVALID_HANDLE for a bad handle and clears earlier diagnostics.
    // Only the table argument is traced.
    CATALOG_CALL("SQLTables", handle, "(%p, %S)", table, SQLINTEGER(table_length));
    CatalogName cat, sch, tab, typ;
    SQLRETURN rc = SQL_ERROR;
    // The && stops at the first argument that fails to read, and that failure has already posted
    // HY090. rc then stays SQL_ERROR and no query runs.
    if (read_catalog_name(*stmt, catalog, catalog_length, cat) && read_catalog_name(*stmt, schema, schema_length, sch) &&
        read_catalog_name(*stmt, table, table_length, tab) && read_catalog_name(*stmt, types, types_length, typ))
        rc = tables(*stmt, cat, sch, tab, typ);
    return KVFB_LEAVE(stmt->error_header, "SQLTables", rc);
}

// The catalogue arguments are unnamed and never read: with no catalogues in Firebird, they select
// nothing.
KVFB_API SQLRETURN SQL_API SQLColumns(SQLHSTMT handle, SQLCHAR *, SQLSMALLINT, SQLCHAR *schema,
                                      SQLSMALLINT schema_length, SQLCHAR *table, SQLSMALLINT table_length,
                                      SQLCHAR *column, SQLSMALLINT column_length)
{
    CATALOG_CALL("SQLColumns", handle, "(%p, %S, %S)", table, SQLINTEGER(table_length), column,
                 SQLINTEGER(column_length));
    CatalogName sch, tab, col;
    SQLRETURN rc = SQL_ERROR;
    // As in SQLTables, reading stops at the first bad length, leaving rc at SQL_ERROR.
    if (read_catalog_name(*stmt, schema, schema_length, sch) && read_catalog_name(*stmt, table, table_length, tab) &&
        read_catalog_name(*stmt, column, column_length, col))
        rc = columns(*stmt, sch, tab, col);
    return KVFB_LEAVE(stmt->error_header, "SQLColumns", rc);
}

} // extern "C"
