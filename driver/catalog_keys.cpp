// SPDX-License-Identifier: MIT
/*
** The catalogue beyond tables and columns: keys, indexes, row identifiers,
** procedures and privileges, each a query on Firebird's system tables
** (RDB$RELATION_CONSTRAINTS, RDB$REF_CONSTRAINTS, RDB$INDICES,
** RDB$INDEX_SEGMENTS, RDB$PROCEDURES, RDB$PROCEDURE_PARAMETERS,
** RDB$USER_PRIVILEGES) shaped and ordered as ODBC's result sets. Firebird
** has no catalogues and no schemas: catalogue columns are NULL and
** catalogue arguments do not restrict; schemas follow the data source's
** Withschema and Nullschema (catalog.h). Names reach the queries only as
** quoted literals.
*/
#include "catalog.h"
#include "entry.h"

#include <cstring>

namespace kvfb {

bool read_catalog_name(Statement &stmt, const SQLCHAR *text, SQLSMALLINT length, CatalogName &out)
{
    out = {};
    if (!text) return true;
    if (length < 0 && length != SQL_NTS) {
        post(stmt.error_header, "HY090", "Invalid string or buffer length");
        return false;
    }
    const char *p = reinterpret_cast<const char *>(text);
    out.given = true;
    out.text = length == SQL_NTS ? std::string(p) : std::string(p, size_t(length));
    return true;
}

std::string sql_literal(std::string_view text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

std::string sql_identifier(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string exact_name(const Statement &stmt, const CatalogName &name)
{
    if (!stmt.metadata_id) return name.text;
    // An identifier: blanks around it do not count; a quoted one is taken
    // as written, an unquoted one as Firebird stores it, in upper case.
    size_t a = name.text.find_first_not_of(' '), b = name.text.find_last_not_of(' ');
    std::string id = a == std::string::npos ? std::string() : name.text.substr(a, b - a + 1);
    if (id.size() >= 2 && id.front() == '"' && id.back() == '"') {
        std::string out;
        for (size_t i = 1; i + 1 < id.size(); ++i) {
            out += id[i];
            if (id[i] == '"' && id[i + 1] == '"') ++i;
        }
        return out;
    }
    for (char &c : id)
        c = char(kv_ascii_toupper(static_cast<unsigned char>(c)));
    return id;
}

// An ODBC search pattern as a LIKE pattern with '\\' as the escape: the
// escape before '_', '%' or itself is kept; any other backslash is a
// plain character (LIKE would refuse it).
static std::string like_pattern(std::string_view pattern)
{
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c != '\\') {
            out += c;
        } else if (i + 1 < pattern.size() && (pattern[i + 1] == '_' || pattern[i + 1] == '%' || pattern[i + 1] == '\\')) {
            out += c;
            out += pattern[++i];
        } else {
            out += "\\\\";
        }
    }
    return out;
}

std::string name_condition(const Statement &stmt, const std::string &column, const CatalogName &name, NameUse use)
{
    if (!name.given) return {};
    // The query text ends at a zero byte: such a name matches nothing.
    if (name.text.find('\0') != std::string::npos) return " AND 1 = 0";
    if (stmt.metadata_id || use == NameUse::ordinary) return " AND " + column + " = " + sql_literal(exact_name(stmt, name));
    if (name.text == "%") return {};
    // CHAR columns are blank-padded: LIKE compares the trimmed name.
    return " AND TRIM(" + column + ") LIKE " + sql_literal(like_pattern(name.text)) + " ESCAPE '\\'";
}

namespace {

std::string trimmed(const char *column) { return std::string("CAST(TRIM(") + column + ") AS VARCHAR(31))"; }

// The table's relation is joined as R.
std::string primary_keys_query(const Statement &stmt, const std::string &conditions)
{
    return "SELECT " + object_columns(stmt, "TABLE", "R.RDB$OWNER_NAME", "R.RDB$RELATION_NAME") +
           trimmed("S.RDB$FIELD_NAME") + " AS COLUMN_NAME, CAST(S.RDB$FIELD_POSITION + 1 AS SMALLINT) AS KEY_SEQ, " +
           trimmed("RC.RDB$CONSTRAINT_NAME") +
           " AS PK_NAME FROM RDB$RELATION_CONSTRAINTS RC "
           "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RC.RDB$RELATION_NAME "
           "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME "
           "WHERE RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'" +
           conditions + " ORDER BY 2, 3, 5";
}

// Firebird's referential actions as ODBC's SQL_CASCADE ... SQL_SET_DEFAULT;
// RESTRICT is what Firebird records when the clause is left out.
std::string rule(const char *column)
{
    return std::string("CAST(DECODE(TRIM(") + column +
           "), 'CASCADE', 0, 'SET NULL', 2, 'NO ACTION', 3, 'SET DEFAULT', 4, 1) AS SMALLINT)";
}

// Columns of the primary (or unique) key and of the foreign key pair up by
// their position in the two indexes. The two relations are joined as PR
// (the referred one) and FR (the referring one).
std::string foreign_keys_query(const Statement &stmt, const std::string &conditions, const char *order)
{
    return "SELECT " + object_columns(stmt, "PKTABLE", "PR.RDB$OWNER_NAME", "PR.RDB$RELATION_NAME") +
           trimmed("PS.RDB$FIELD_NAME") + " AS PKCOLUMN_NAME, " +
           object_columns(stmt, "FKTABLE", "FR.RDB$OWNER_NAME", "FR.RDB$RELATION_NAME") +
           trimmed("FS.RDB$FIELD_NAME") + " AS FKCOLUMN_NAME, CAST(FS.RDB$FIELD_POSITION + 1 AS SMALLINT) AS KEY_SEQ, " +
           rule("REF.RDB$UPDATE_RULE") + " AS UPDATE_RULE, " + rule("REF.RDB$DELETE_RULE") + " AS DELETE_RULE, " +
           trimmed("FK.RDB$CONSTRAINT_NAME") + " AS FK_NAME, " + trimmed("PK.RDB$CONSTRAINT_NAME") +
           " AS PK_NAME, CAST(" + std::to_string(SQL_NOT_DEFERRABLE) +
           " AS SMALLINT) AS DEFERRABILITY "
           "FROM RDB$RELATION_CONSTRAINTS FK "
           "JOIN RDB$REF_CONSTRAINTS REF ON REF.RDB$CONSTRAINT_NAME = FK.RDB$CONSTRAINT_NAME "
           "JOIN RDB$RELATION_CONSTRAINTS PK ON PK.RDB$CONSTRAINT_NAME = REF.RDB$CONST_NAME_UQ "
           "JOIN RDB$RELATIONS PR ON PR.RDB$RELATION_NAME = PK.RDB$RELATION_NAME "
           "JOIN RDB$RELATIONS FR ON FR.RDB$RELATION_NAME = FK.RDB$RELATION_NAME "
           "JOIN RDB$INDEX_SEGMENTS FS ON FS.RDB$INDEX_NAME = FK.RDB$INDEX_NAME "
           "JOIN RDB$INDEX_SEGMENTS PS ON PS.RDB$INDEX_NAME = PK.RDB$INDEX_NAME "
           "AND PS.RDB$FIELD_POSITION = FS.RDB$FIELD_POSITION "
           "WHERE FK.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'" +
           conditions + " ORDER BY " + order;
}

// One row of SQLStatistics' shape over the table's relation R; the
// arguments are SQL expressions.
std::string statistics_row(const Statement &stmt, const std::string &non_unique, const std::string &index,
                           const std::string &type, const std::string &position, const std::string &column,
                           const std::string &order, const std::string &cardinality)
{
    return "SELECT " + object_columns(stmt, "TABLE", "R.RDB$OWNER_NAME", "R.RDB$RELATION_NAME") + "CAST(" +
           non_unique + " AS SMALLINT) AS NON_UNIQUE, CAST(NULL AS VARCHAR(31)) AS INDEX_QUALIFIER, " + index +
           " AS INDEX_NAME, CAST(" + type + " AS SMALLINT) AS TYPE, CAST(" + position +
           " AS SMALLINT) AS ORDINAL_POSITION, CAST(" + column + " AS VARCHAR(255)) AS COLUMN_NAME, CAST(" + order +
           " AS CHAR(1)) AS ASC_OR_DESC, CAST(" + cardinality +
           " AS INTEGER) AS CARDINALITY, CAST(NULL AS INTEGER) AS PAGES, CAST(NULL AS VARCHAR(255)) AS "
           "FILTER_CONDITION";
}

// The table's own row (SQL_TABLE_STAT), then one row per column of each
// active index, or one row holding the expression of an expression index.
// An index's cardinality is its number of distinct keys, from the
// selectivity Firebird keeps (1 / distinct keys; 0 before statistics).
// `conditions` select the table's relation, R.
std::string statistics_query(const Statement &stmt, const std::string &conditions, bool unique_only,
                             const std::string &table_count)
{
    std::string indexes = " FROM RDB$INDICES I JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = I.RDB$RELATION_NAME";
    std::string index_condition = " WHERE COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0" + conditions +
                                  (unique_only ? " AND I.RDB$UNIQUE_FLAG = 1" : "");
    std::string non_unique = "IIF(I.RDB$UNIQUE_FLAG = 1, 0, 1)";
    std::string index = trimmed("I.RDB$INDEX_NAME");
    std::string order = "IIF(I.RDB$INDEX_TYPE = 1, 'D', 'A')";
    std::string cardinality = "IIF(I.RDB$STATISTICS > 0, ROUND(1 / I.RDB$STATISTICS), NULL)";
    std::string index_type = std::to_string(SQL_INDEX_OTHER);
    return statistics_row(stmt, "NULL", "CAST(NULL AS VARCHAR(31))", std::to_string(SQL_TABLE_STAT), "NULL", "NULL",
                          "NULL", table_count) +
           " FROM RDB$RELATIONS R WHERE 1 = 1" + conditions + " UNION ALL " +
           statistics_row(stmt, non_unique, index, index_type, "S.RDB$FIELD_POSITION + 1", "TRIM(S.RDB$FIELD_NAME)",
                          order, cardinality) +
           indexes + " JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME" + index_condition +
           " UNION ALL " +
           statistics_row(stmt, non_unique, index, index_type, "1",
                          "TRIM(SUBSTRING(I.RDB$EXPRESSION_SOURCE FROM 1 FOR 255))", order, cardinality) +
           indexes + index_condition + " AND I.RDB$EXPRESSION_SOURCE IS NOT NULL ORDER BY 4, 7, 5, 6, 8";
}

// SQL_BEST_ROWID: the primary key's columns, valid for the session; a table
// without one has RDB$DB_KEY, valid within the transaction. `conditions`
// select the table's relation, R.
std::string best_rowid_query(const Statement &stmt, const std::string &conditions, SQLUSMALLINT scope)
{
    constexpr const char *primary_key =
        "SELECT 1 FROM RDB$RELATION_CONSTRAINTS RC WHERE RC.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
        "AND RC.RDB$RELATION_NAME = ";
    std::string key_columns =
        std::string(" AND EXISTS (") + primary_key +
        "RF.RDB$RELATION_NAME AND EXISTS (SELECT 1 FROM RDB$INDEX_SEGMENTS S WHERE S.RDB$INDEX_NAME = "
        "RC.RDB$INDEX_NAME AND S.RDB$FIELD_NAME = RF.RDB$FIELD_NAME))";
    std::string sql =
        "SELECT CAST(" + std::to_string(SQL_SCOPE_SESSION) +
        " AS SMALLINT) AS SCOPE, COLUMN_NAME, DATA_TYPE, TYPE_NAME, COLUMN_SIZE, BUFFER_LENGTH, DECIMAL_DIGITS, "
        "CAST(" +
        std::to_string(SQL_PC_NOT_PSEUDO) + " AS SMALLINT) AS PSEUDO_COLUMN FROM (" +
        described_columns(stmt, relation_columns(stmt, conditions + key_columns)) + ")";
    if (scope <= SQL_SCOPE_TRANSACTION)
        sql += " UNION ALL SELECT CAST(" + std::to_string(SQL_SCOPE_TRANSACTION) +
               " AS SMALLINT), CAST('RDB$DB_KEY' AS VARCHAR(31)), CAST(" + std::to_string(SQL_BINARY) +
               " AS SMALLINT), CAST('CHAR CHARACTER SET OCTETS' AS VARCHAR(31)), CAST(R.RDB$DBKEY_LENGTH AS "
               "INTEGER), CAST(R.RDB$DBKEY_LENGTH AS INTEGER), CAST(NULL AS SMALLINT), CAST(" +
               std::to_string(SQL_PC_PSEUDO) + " AS SMALLINT) FROM RDB$RELATIONS R WHERE NOT EXISTS (" + primary_key +
               "R.RDB$RELATION_NAME)" + conditions;
    return sql + " ORDER BY 1";
}

// SQL_ROWVER: Firebird has no column that changes with every update.
std::string no_rowver_query()
{
    return "SELECT CAST(NULL AS SMALLINT) AS SCOPE, CAST(NULL AS VARCHAR(31)) AS COLUMN_NAME, CAST(NULL AS SMALLINT) "
           "AS DATA_TYPE, CAST(NULL AS VARCHAR(31)) AS TYPE_NAME, CAST(NULL AS INTEGER) AS COLUMN_SIZE, CAST(NULL AS "
           "INTEGER) AS BUFFER_LENGTH, CAST(NULL AS SMALLINT) AS DECIMAL_DIGITS, CAST(NULL AS SMALLINT) AS "
           "PSEUDO_COLUMN FROM RDB$DATABASE WHERE 1 = 0";
}

// Packaged procedures are reached through their package, not listed here.
// Selectable procedures (type 1) give one result set, executable ones
// their output parameters. `conditions` select the procedure, P.
std::string procedures_query(const Statement &stmt, const std::string &conditions)
{
    return "SELECT " + object_columns(stmt, "PROCEDURE", "P.RDB$OWNER_NAME", "P.RDB$PROCEDURE_NAME") +
           "CAST(COALESCE(P.RDB$PROCEDURE_INPUTS, 0) AS INTEGER) AS NUM_INPUT_PARAMS, "
           "CAST(IIF(P.RDB$PROCEDURE_TYPE = 1, 0, COALESCE(P.RDB$PROCEDURE_OUTPUTS, 0)) AS INTEGER) AS "
           "NUM_OUTPUT_PARAMS, CAST(IIF(P.RDB$PROCEDURE_TYPE = 1, 1, 0) AS INTEGER) AS NUM_RESULT_SETS, "
           "CAST(SUBSTRING(P.RDB$DESCRIPTION FROM 1 FOR 255) AS VARCHAR(255)) AS REMARKS, CAST(" +
           std::to_string(SQL_PT_PROCEDURE) +
           " AS SMALLINT) AS PROCEDURE_TYPE FROM RDB$PROCEDURES P WHERE P.RDB$PACKAGE_NAME IS NULL" + conditions +
           " ORDER BY 2, 3";
}

// Input parameters in call order, then the outputs: output parameters of
// an executable procedure (numbered after the inputs), result columns of a
// selectable one. A default written "= value" reads as "DEFAULT value".
// `conditions` select the procedure, P, and the parameter, PP.
std::string procedure_columns_query(const Statement &stmt, const std::string &conditions)
{
    std::string column_type = "CASE WHEN PP.RDB$PARAMETER_TYPE = 0 THEN " + std::to_string(SQL_PARAM_INPUT) +
                              " WHEN P.RDB$PROCEDURE_TYPE = 1 THEN " + std::to_string(SQL_RESULT_COL) + " ELSE " +
                              std::to_string(SQL_PARAM_OUTPUT) + " END";
    std::string inner =
        "SELECT TRIM(PP.RDB$PROCEDURE_NAME) AS TNAME, TRIM(PP.RDB$PARAMETER_NAME) AS CNAME, "
        "CASE WHEN PP.RDB$PARAMETER_TYPE = 1 AND P.RDB$PROCEDURE_TYPE IS DISTINCT FROM 1 "
        "THEN COALESCE(P.RDB$PROCEDURE_INPUTS, 0) + PP.RDB$PARAMETER_NUMBER ELSE PP.RDB$PARAMETER_NUMBER END AS POS, "
        "PP.RDB$NULL_FLAG AS NOTNULL, P.RDB$OWNER_NAME AS OWNER, "
        "CAST(SUBSTRING(PP.RDB$DESCRIPTION FROM 1 FOR 255) AS VARCHAR(255)) AS REMARKS, "
        "IIF(CAST(SUBSTRING(PP.RDB$DEFAULT_SOURCE FROM 1 FOR 1) AS VARCHAR(1)) = '=', "
        "'DEFAULT' || CAST(SUBSTRING(PP.RDB$DEFAULT_SOURCE FROM 2 FOR 247) AS VARCHAR(247)), "
        "CAST(SUBSTRING(PP.RDB$DEFAULT_SOURCE FROM 1 FOR 255) AS VARCHAR(255))) AS DEF, " +
        column_type + " AS CTYPE, PP.RDB$PARAMETER_TYPE AS PTYPE, " + field_type_columns(stmt) +
        "FROM RDB$PROCEDURE_PARAMETERS PP "
        "JOIN RDB$PROCEDURES P ON P.RDB$PROCEDURE_NAME = PP.RDB$PROCEDURE_NAME AND P.RDB$PACKAGE_NAME IS NULL "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = PP.RDB$FIELD_SOURCE WHERE PP.RDB$PACKAGE_NAME IS NULL" +
        conditions;
    return "SELECT TABLE_CAT AS PROCEDURE_CAT, TABLE_SCHEM AS PROCEDURE_SCHEM, TABLE_NAME AS PROCEDURE_NAME, "
           "COLUMN_NAME, COLUMN_TYPE, DATA_TYPE, TYPE_NAME, COLUMN_SIZE, BUFFER_LENGTH, DECIMAL_DIGITS, "
           "NUM_PREC_RADIX, NULLABLE, REMARKS, COLUMN_DEF, SQL_DATA_TYPE, SQL_DATETIME_SUB, CHAR_OCTET_LENGTH, "
           "ORDINAL_POSITION, IS_NULLABLE FROM (" +
           described_columns(stmt, inner, ", CAST(CTYPE AS SMALLINT) AS COLUMN_TYPE, PTYPE") +
           ") ORDER BY 2, 3, PTYPE, 18";
}

// Privileges on relations (object type 0): S, I, U, D, R; a grant naming
// a field is a column privilege.
constexpr const char *privilege_name =
    "CAST(TRIM(DECODE(P.RDB$PRIVILEGE, 'S', 'SELECT', 'I', 'INSERT', 'U', 'UPDATE', 'D', 'DELETE', 'R', 'REFERENCES')) "
    "AS VARCHAR(10)) AS PRIVILEGE, CAST(TRIM(IIF(P.RDB$GRANT_OPTION = 1, 'YES', 'NO')) AS VARCHAR(3)) AS IS_GRANTABLE ";

// The grants P on the relations R that `conditions` select.
std::string table_privileges_query(const Statement &stmt, const std::string &conditions)
{
    return "SELECT " + object_columns(stmt, "TABLE", "R.RDB$OWNER_NAME", "R.RDB$RELATION_NAME") +
           trimmed("P.RDB$GRANTOR") + " AS GRANTOR, " + trimmed("P.RDB$USER") + " AS GRANTEE, " + privilege_name +
           "FROM RDB$USER_PRIVILEGES P JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = P.RDB$RELATION_NAME "
           "WHERE P.RDB$OBJECT_TYPE = 0 AND P.RDB$FIELD_NAME IS NULL AND P.RDB$PRIVILEGE IN ('S', 'I', 'U', 'D', 'R')" +
           conditions + " ORDER BY 2, 3, 6, 5";
}

// A table-wide grant of SELECT, INSERT, UPDATE or REFERENCES covers every
// column; UPDATE and REFERENCES may also name single columns. `conditions`
// select the relation R and its columns RF.
std::string column_privileges_query(const Statement &stmt, const std::string &conditions)
{
    return "SELECT DISTINCT " + object_columns(stmt, "TABLE", "R.RDB$OWNER_NAME", "R.RDB$RELATION_NAME") +
           trimmed("RF.RDB$FIELD_NAME") + " AS COLUMN_NAME, " + trimmed("P.RDB$GRANTOR") + " AS GRANTOR, " +
           trimmed("P.RDB$USER") + " AS GRANTEE, " + privilege_name +
           "FROM RDB$RELATION_FIELDS RF JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
           "JOIN RDB$USER_PRIVILEGES P ON P.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
           "AND (P.RDB$FIELD_NAME IS NULL OR P.RDB$FIELD_NAME = RF.RDB$FIELD_NAME) "
           "WHERE P.RDB$OBJECT_TYPE = 0 AND P.RDB$PRIVILEGE IN ('S', 'I', 'U', 'R')" +
           conditions + " ORDER BY 2, 3, 4, 7, 6";
}

// Whether a relation that `condition` selects exists (so that a query may
// name it), asked in the transaction the catalogue query then runs in;
// posts and returns false on failure.
bool relation_exists(Statement &stmt, const std::string &condition, bool &exists)
{
    if (stmt.state == KV_STMT_FETCHING)
        return post(stmt.error_header, "24000", "Invalid cursor state: a cursor is open"), false;
    if (!begin_prepare(stmt)) return false;
    fbapi::Statement probe(stmt.conn->db);
    fbapi::Error error;
    int got = -1;
    if (probe.prepare("SELECT 1 FROM RDB$RELATIONS R WHERE 1 = 1" + condition, stmt.conn->attach.dialect, error) &&
        probe.execute(error))
        got = probe.fetch(error);
    if (got < 0) {
        end_request(stmt, false);
        return post_firebird(stmt, error), false;
    }
    exists = got == 0;
    fbapi::Error ignored;
    probe.close_cursor(ignored);
    return true;
}

// The name arguments of one call, read in order; false after posting.
bool read_names(Statement &stmt, std::initializer_list<std::pair<SQLCHAR *, SQLSMALLINT>> args,
                std::initializer_list<CatalogName *> out)
{
    auto target = out.begin();
    for (const auto &[text, length] : args)
        if (!read_catalog_name(stmt, text, length, **target++)) return false;
    return true;
}

SQLRETURN null_argument(Statement &stmt, const char *what)
{
    return post(stmt.error_header, "HY009", std::string("Invalid use of null pointer: ") + what);
}

// The table named by ordinary arguments, as conditions on its relation R.
std::string named_table(const Statement &stmt, const CatalogName &schema, const CatalogName &table)
{
    return owned_name_conditions(stmt, "R", schema, table, NameUse::ordinary);
}

SQLRETURN primary_keys(Statement &stmt, const CatalogName &schema, const CatalogName &table)
{
    if (!table.given) return null_argument(stmt, "the table name");
    return run_catalogue_query(stmt, primary_keys_query(stmt, named_table(stmt, schema, table)));
}

SQLRETURN foreign_keys(Statement &stmt, const CatalogName &pk_schema, const CatalogName &pk_table,
                       const CatalogName &fk_schema, const CatalogName &fk_table)
{
    if (!pk_table.given && !fk_table.given) return null_argument(stmt, "no table named");
    // Keys of other tables referring to the primary key: by the referring
    // table; keys of this table: by the referred one (and the key name
    // where several keys join the same tables).
    const char *order = !fk_table.given ? "6, 7, 12, 9" : !pk_table.given ? "2, 3, 12, 9" : "6, 7, 2, 3, 12, 9";
    std::string conditions;
    if (pk_table.given) conditions += owned_name_conditions(stmt, "PR", pk_schema, pk_table, NameUse::ordinary);
    if (fk_table.given) conditions += owned_name_conditions(stmt, "FR", fk_schema, fk_table, NameUse::ordinary);
    return run_catalogue_query(stmt, foreign_keys_query(stmt, conditions, order));
}

SQLRETURN statistics(Statement &stmt, const CatalogName &schema, const CatalogName &table, SQLUSMALLINT unique,
                     SQLUSMALLINT reserved)
{
    if (!table.given) return null_argument(stmt, "the table name");
    if (unique != SQL_INDEX_UNIQUE && unique != SQL_INDEX_ALL)
        return post(stmt.error_header, "HY100", "Uniqueness option type out of range");
    if (reserved != SQL_ENSURE && reserved != SQL_QUICK)
        return post(stmt.error_header, "HY101", "Accuracy option type out of range");
    // The table's row count is counted when asked for (SQL_ENSURE), and
    // only of a table that exists: the count names it in the query.
    std::string conditions = named_table(stmt, schema, table);
    std::string count = "NULL";
    if (reserved == SQL_ENSURE) {
        bool exists = false;
        if (!relation_exists(stmt, conditions, exists)) return SQL_ERROR;
        if (exists) count = "(SELECT COUNT(*) FROM " + sql_identifier(exact_name(stmt, table)) + ")";
    }
    return run_catalogue_query(stmt, statistics_query(stmt, conditions, unique == SQL_INDEX_UNIQUE, count),
                               Odbc2Names::statistics);
}

SQLRETURN special_columns(Statement &stmt, SQLUSMALLINT identifier, const CatalogName &schema,
                          const CatalogName &table, SQLUSMALLINT scope, SQLUSMALLINT nullable)
{
    if (!table.given) return null_argument(stmt, "the table name");
    if (identifier != SQL_BEST_ROWID && identifier != SQL_ROWVER)
        return post(stmt.error_header, "HY097", "Column type out of range");
    if (scope != SQL_SCOPE_CURROW && scope != SQL_SCOPE_TRANSACTION && scope != SQL_SCOPE_SESSION)
        return post(stmt.error_header, "HY098", "Scope type out of range");
    if (nullable != SQL_NO_NULLS && nullable != SQL_NULLABLE)
        return post(stmt.error_header, "HY099", "Nullable type out of range");
    // Key columns and RDB$DB_KEY are never NULL, so `nullable` filters nothing.
    return run_catalogue_query(stmt, identifier == SQL_ROWVER
                                         ? no_rowver_query()
                                         : best_rowid_query(stmt, named_table(stmt, schema, table), scope));
}

SQLRETURN procedures(Statement &stmt, const CatalogName &schema, const CatalogName &procedure)
{
    if (stmt.metadata_id && !procedure.given) return null_argument(stmt, "the procedure name");
    return run_catalogue_query(
        stmt, procedures_query(stmt, owned_name_conditions(stmt, "P", schema, procedure, NameUse::pattern,
                                                           "RDB$PROCEDURE_NAME")));
}

SQLRETURN procedure_columns(Statement &stmt, const CatalogName &schema, const CatalogName &procedure,
                            const CatalogName &column)
{
    if (stmt.metadata_id && (!procedure.given || !column.given)) return null_argument(stmt, "a name argument");
    return run_catalogue_query(
        stmt, procedure_columns_query(
                  stmt, owned_name_conditions(stmt, "P", schema, procedure, NameUse::pattern, "RDB$PROCEDURE_NAME") +
                            name_condition(stmt, "PP.RDB$PARAMETER_NAME", column, NameUse::pattern)));
}

SQLRETURN table_privileges(Statement &stmt, const CatalogName &schema, const CatalogName &table)
{
    if (stmt.metadata_id && !table.given) return null_argument(stmt, "the table name");
    return run_catalogue_query(
        stmt, table_privileges_query(stmt, owned_name_conditions(stmt, "R", schema, table, NameUse::pattern)));
}

SQLRETURN column_privileges(Statement &stmt, const CatalogName &schema, const CatalogName &table,
                            const CatalogName &column)
{
    if (!table.given || (stmt.metadata_id && !column.given))
        return null_argument(stmt, !table.given ? "the table name" : "the column name");
    return run_catalogue_query(stmt, column_privileges_query(stmt, named_table(stmt, schema, table) +
                                                                       name_condition(stmt, "RF.RDB$FIELD_NAME",
                                                                                      column, NameUse::pattern)));
}

} // namespace

} // namespace kvfb

using namespace kvfb;

extern "C" {

KVFB_API SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT handle, SQLCHAR *catalog, SQLSMALLINT catalog_length,
                                          SQLCHAR *schema, SQLSMALLINT schema_length, SQLCHAR *table,
                                          SQLSMALLINT table_length)
{
    CATALOG_CALL("SQLPrimaryKeys", handle, "(%p, %S)", table, SQLINTEGER(table_length));
    CatalogName cat, sch, tab;
    SQLRETURN rc = SQL_ERROR;
    if (read_names(*stmt, {{catalog, catalog_length}, {schema, schema_length}, {table, table_length}},
                   {&cat, &sch, &tab}))
        rc = primary_keys(*stmt, sch, tab);
    return KVFB_LEAVE(stmt->error_header, "SQLPrimaryKeys", rc);
}

KVFB_API SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT handle, SQLCHAR *pk_catalog, SQLSMALLINT pk_catalog_length,
                                          SQLCHAR *pk_schema, SQLSMALLINT pk_schema_length, SQLCHAR *pk_table,
                                          SQLSMALLINT pk_table_length, SQLCHAR *fk_catalog,
                                          SQLSMALLINT fk_catalog_length, SQLCHAR *fk_schema,
                                          SQLSMALLINT fk_schema_length, SQLCHAR *fk_table, SQLSMALLINT fk_table_length)
{
    CATALOG_CALL("SQLForeignKeys", handle, "(%p, %S, %S)", pk_table, SQLINTEGER(pk_table_length), fk_table,
                 SQLINTEGER(fk_table_length));
    CatalogName pcat, psch, ptab, fcat, fsch, ftab;
    SQLRETURN rc = SQL_ERROR;
    if (read_names(*stmt,
                   {{pk_catalog, pk_catalog_length},
                    {pk_schema, pk_schema_length},
                    {pk_table, pk_table_length},
                    {fk_catalog, fk_catalog_length},
                    {fk_schema, fk_schema_length},
                    {fk_table, fk_table_length}},
                   {&pcat, &psch, &ptab, &fcat, &fsch, &ftab}))
        rc = foreign_keys(*stmt, psch, ptab, fsch, ftab);
    return KVFB_LEAVE(stmt->error_header, "SQLForeignKeys", rc);
}

KVFB_API SQLRETURN SQL_API SQLStatistics(SQLHSTMT handle, SQLCHAR *catalog, SQLSMALLINT catalog_length,
                                         SQLCHAR *schema, SQLSMALLINT schema_length, SQLCHAR *table,
                                         SQLSMALLINT table_length, SQLUSMALLINT unique, SQLUSMALLINT reserved)
{
    CATALOG_CALL("SQLStatistics", handle, "(%p, %S, %u, %u)", table, SQLINTEGER(table_length), int(unique),
                 int(reserved));
    CatalogName cat, sch, tab;
    SQLRETURN rc = SQL_ERROR;
    if (read_names(*stmt, {{catalog, catalog_length}, {schema, schema_length}, {table, table_length}},
                   {&cat, &sch, &tab}))
        rc = statistics(*stmt, sch, tab, unique, reserved);
    return KVFB_LEAVE(stmt->error_header, "SQLStatistics", rc);
}

KVFB_API SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT handle, SQLUSMALLINT identifier, SQLCHAR *catalog,
                                             SQLSMALLINT catalog_length, SQLCHAR *schema, SQLSMALLINT schema_length,
                                             SQLCHAR *table, SQLSMALLINT table_length, SQLUSMALLINT scope,
                                             SQLUSMALLINT nullable)
{
    CATALOG_CALL("SQLSpecialColumns", handle, "(%p, %u, %S)", int(identifier), table, SQLINTEGER(table_length));
    CatalogName cat, sch, tab;
    SQLRETURN rc = SQL_ERROR;
    if (read_names(*stmt, {{catalog, catalog_length}, {schema, schema_length}, {table, table_length}},
                   {&cat, &sch, &tab}))
        rc = special_columns(*stmt, identifier, sch, tab, scope, nullable);
    return KVFB_LEAVE(stmt->error_header, "SQLSpecialColumns", rc);
}

KVFB_API SQLRETURN SQL_API SQLProcedures(SQLHSTMT handle, SQLCHAR *catalog, SQLSMALLINT catalog_length,
                                         SQLCHAR *schema, SQLSMALLINT schema_length, SQLCHAR *procedure,
                                         SQLSMALLINT procedure_length)
{
    CATALOG_CALL("SQLProcedures", handle, "(%p, %S)", procedure, SQLINTEGER(procedure_length));
    CatalogName cat, sch, proc;
    SQLRETURN rc = SQL_ERROR;
    if (read_names(*stmt, {{catalog, catalog_length}, {schema, schema_length}, {procedure, procedure_length}},
                   {&cat, &sch, &proc}))
        rc = procedures(*stmt, sch, proc);
    return KVFB_LEAVE(stmt->error_header, "SQLProcedures", rc);
}

KVFB_API SQLRETURN SQL_API SQLProcedureColumns(SQLHSTMT handle, SQLCHAR *catalog, SQLSMALLINT catalog_length,
                                               SQLCHAR *schema, SQLSMALLINT schema_length, SQLCHAR *procedure,
                                               SQLSMALLINT procedure_length, SQLCHAR *column,
                                               SQLSMALLINT column_length)
{
    CATALOG_CALL("SQLProcedureColumns", handle, "(%p, %S, %S)", procedure, SQLINTEGER(procedure_length), column,
                 SQLINTEGER(column_length));
    CatalogName cat, sch, proc, col;
    SQLRETURN rc = SQL_ERROR;
    if (read_names(*stmt,
                   {{catalog, catalog_length},
                    {schema, schema_length},
                    {procedure, procedure_length},
                    {column, column_length}},
                   {&cat, &sch, &proc, &col}))
        rc = procedure_columns(*stmt, sch, proc, col);
    return KVFB_LEAVE(stmt->error_header, "SQLProcedureColumns", rc);
}

KVFB_API SQLRETURN SQL_API SQLTablePrivileges(SQLHSTMT handle, SQLCHAR *catalog, SQLSMALLINT catalog_length,
                                              SQLCHAR *schema, SQLSMALLINT schema_length, SQLCHAR *table,
                                              SQLSMALLINT table_length)
{
    CATALOG_CALL("SQLTablePrivileges", handle, "(%p, %S)", table, SQLINTEGER(table_length));
    CatalogName cat, sch, tab;
    SQLRETURN rc = SQL_ERROR;
    if (read_names(*stmt, {{catalog, catalog_length}, {schema, schema_length}, {table, table_length}},
                   {&cat, &sch, &tab}))
        rc = table_privileges(*stmt, sch, tab);
    return KVFB_LEAVE(stmt->error_header, "SQLTablePrivileges", rc);
}

KVFB_API SQLRETURN SQL_API SQLColumnPrivileges(SQLHSTMT handle, SQLCHAR *catalog, SQLSMALLINT catalog_length,
                                               SQLCHAR *schema, SQLSMALLINT schema_length, SQLCHAR *table,
                                               SQLSMALLINT table_length, SQLCHAR *column, SQLSMALLINT column_length)
{
    CATALOG_CALL("SQLColumnPrivileges", handle, "(%p, %S, %S)", table, SQLINTEGER(table_length), column,
                 SQLINTEGER(column_length));
    CatalogName cat, sch, tab, col;
    SQLRETURN rc = SQL_ERROR;
    if (read_names(*stmt,
                   {{catalog, catalog_length}, {schema, schema_length}, {table, table_length}, {column, column_length}},
                   {&cat, &sch, &tab, &col}))
        rc = column_privileges(*stmt, sch, tab, col);
    return KVFB_LEAVE(stmt->error_header, "SQLColumnPrivileges", rc);
}

} // extern "C"
