// SPDX-License-Identifier: MIT
/*
** What the driver says about itself: SQLGetInfo from one table of answers
** (text, 16-bit or 32-bit), SQLGetFunctions from the list of exported entry
** points, SQLGetTypeInfo as a query of constant rows run by the server
** (from the driver's table of types) and SQLNativeSql through the escape
** translator.
*/
#include "entry.h"
#include "fbinfo.h"
#include "sqltext.h"

#include <cstring>

namespace kvfb {

namespace {

// How an answer is written to the caller: text copies a string, small stores a 16-bit SQLUSMALLINT
// and word stores a 32-bit SQLUINTEGER. The kind must match the width ODBC defines for the info
// type, or the application reads the wrong number of bytes.
enum class InfoKind { text, small, word };

// One answer in the table. Text rows use text and leave number at 0, and numeric rows leave text
// null. get_info also builds one of these on the fly for ids the table lacks.
struct Info {
    // get_info scans the whole table without stopping, so if an id appeared twice the later row
    // would be the one answered.
    SQLUSMALLINT id;
    InfoKind kind;
    // For table rows this points at a string literal. For connection-derived answers get_info
    // points it into a local std::string that lives only until that call returns.
    const char *text;
    // For small rows only the low 16 bits survive the narrowing in get_info, so values there must
    // fit in an SQLUSMALLINT.
    SQLUINTEGER number;
};

// Bitmask answered for SQL_STRING_FUNCTIONS: the string scalar functions the driver claims for the
// {fn ...} escape.
constexpr SQLUINTEGER string_functions =
    SQL_FN_STR_ASCII | SQL_FN_STR_CHAR | SQL_FN_STR_CONCAT | SQL_FN_STR_LCASE | SQL_FN_STR_LEFT | SQL_FN_STR_LENGTH |
    SQL_FN_STR_LOCATE | SQL_FN_STR_LTRIM | SQL_FN_STR_REPLACE | SQL_FN_STR_RIGHT | SQL_FN_STR_RTRIM |
    SQL_FN_STR_SUBSTRING | SQL_FN_STR_UCASE | SQL_FN_STR_OCTET_LENGTH | SQL_FN_STR_CHAR_LENGTH | SQL_FN_STR_BIT_LENGTH |
    SQL_FN_STR_CHARACTER_LENGTH | SQL_FN_STR_POSITION | SQL_FN_STR_SPACE | SQL_FN_STR_REPEAT | SQL_FN_STR_INSERT |
    SQL_FN_STR_SOUNDEX | SQL_FN_STR_DIFFERENCE;
// Bitmask answered for SQL_NUMERIC_FUNCTIONS, built the same way as the string mask.
constexpr SQLUINTEGER numeric_functions =
    SQL_FN_NUM_ABS | SQL_FN_NUM_ACOS | SQL_FN_NUM_ASIN | SQL_FN_NUM_ATAN | SQL_FN_NUM_ATAN2 | SQL_FN_NUM_CEILING |
    SQL_FN_NUM_COS | SQL_FN_NUM_COT | SQL_FN_NUM_EXP | SQL_FN_NUM_FLOOR | SQL_FN_NUM_LOG | SQL_FN_NUM_LOG10 |
    SQL_FN_NUM_MOD | SQL_FN_NUM_PI | SQL_FN_NUM_POWER | SQL_FN_NUM_RAND | SQL_FN_NUM_ROUND | SQL_FN_NUM_SIGN |
    SQL_FN_NUM_SIN | SQL_FN_NUM_SQRT | SQL_FN_NUM_TAN | SQL_FN_NUM_TRUNCATE | SQL_FN_NUM_DEGREES | SQL_FN_NUM_RADIANS;
// Bitmask answered for SQL_TIMEDATE_FUNCTIONS. The TIMESTAMPADD and TIMESTAMPDIFF bits here go
// with the interval mask below.
constexpr SQLUINTEGER timedate_functions =
    SQL_FN_TD_CURDATE | SQL_FN_TD_CURTIME | SQL_FN_TD_NOW | SQL_FN_TD_DAYOFMONTH | SQL_FN_TD_DAYOFWEEK |
    SQL_FN_TD_DAYOFYEAR | SQL_FN_TD_MONTH | SQL_FN_TD_YEAR | SQL_FN_TD_HOUR | SQL_FN_TD_MINUTE | SQL_FN_TD_SECOND |
    SQL_FN_TD_QUARTER | SQL_FN_TD_WEEK | SQL_FN_TD_DAYNAME | SQL_FN_TD_MONTHNAME | SQL_FN_TD_TIMESTAMPADD |
    SQL_FN_TD_TIMESTAMPDIFF | SQL_FN_TD_CURRENT_DATE | SQL_FN_TD_CURRENT_TIME | SQL_FN_TD_CURRENT_TIMESTAMP |
    SQL_FN_TD_EXTRACT;

// The most bytes one character takes in a Firebird character set (the
// single-byte sets: 1).
SQLUINTEGER bytes_per_character(const std::string &charset)
{
    // The lookup is a linear, ASCII case-insensitive match on the name. For example, "utf8"
    // matches "UTF8" and yields 4, while a set not in the list falls through to the final return.
    static const std::pair<const char *, SQLUINTEGER> sets[] = {
        {"UTF8", 4},      {"UNICODE_FSS", 3}, {"GB18030", 4}, {"SJIS_0208", 2}, {"EUCJ_0208", 2}, {"BIG_5", 2},
        {"GB_2312", 2},   {"KSC_5601", 2},    {"GBK", 2},     {"CP943C", 2},    {"KOI8R", 1},     {"KOI8U", 1}};
    // The first name that matches decides the result; each entry is a name and its byte width.
    for (auto [name, bytes] : sets)
        if (kv_ascii_casecmp(name, charset.c_str()) == 0) return bytes;
    // An unlisted character set counts as single-byte, which gives the largest character count
    // when SQL_MAX_CHAR_LITERAL_LEN divides by this.
    return 1;
}

// The escape units of TIMESTAMPADD and TIMESTAMPDIFF.
constexpr SQLUINTEGER timestamp_intervals = SQL_FN_TSI_SECOND | SQL_FN_TSI_MINUTE | SQL_FN_TSI_HOUR | SQL_FN_TSI_DAY |
                                            SQL_FN_TSI_WEEK | SQL_FN_TSI_MONTH | SQL_FN_TSI_QUARTER | SQL_FN_TSI_YEAR;

// What {fn CONVERT(value, type)} reaches from each type: the targets it
// writes as a CAST that Firebird performs.
constexpr SQLUINTEGER convert_exact = SQL_CVT_CHAR | SQL_CVT_VARCHAR | SQL_CVT_NUMERIC | SQL_CVT_DECIMAL |
                                      SQL_CVT_INTEGER | SQL_CVT_SMALLINT | SQL_CVT_BIGINT | SQL_CVT_FLOAT |
                                      SQL_CVT_REAL | SQL_CVT_DOUBLE;
// From CHAR and VARCHAR sources CONVERT also reaches DATE, TIME, TIMESTAMP and BIT, on top of the
// numeric and character targets.
constexpr SQLUINTEGER convert_text = convert_exact | SQL_CVT_DATE | SQL_CVT_TIME | SQL_CVT_TIMESTAMP | SQL_CVT_BIT;
// The base for sources that reach only the character types. The rows below OR extra targets onto
// it for the date, time, timestamp and bit sources.
constexpr SQLUINTEGER convert_to_text = SQL_CVT_CHAR | SQL_CVT_VARCHAR;

// Keywords Firebird reserves beyond ODBC's own list.
constexpr const char *firebird_keywords =
    "BIGINT,BIT_LENGTH,BLOB,BOOLEAN,CHAR_LENGTH,CHARACTER_LENGTH,CONNECT,CORR,COVAR_POP,COVAR_SAMP,CROSS,"
    "CURRENT_CONNECTION,CURRENT_ROLE,CURRENT_TRANSACTION,DELETING,DETERMINISTIC,DISCONNECT,FILTER,"
    "GDSCODE,GLOBAL,INSERTING,LONG,MERGE,NATURAL,OCTET_LENGTH,OFFSET,OVER,PARAMETER,PLAN,POSITION,POST_EVENT,"
    "RDB$DB_KEY,RDB$GET_CONTEXT,RDB$RECORD_VERSION,RDB$SET_CONTEXT,RECORD_VERSION,RECREATE,RECURSIVE,REGR_AVGX,"
    "REGR_AVGY,REGR_COUNT,REGR_INTERCEPT,REGR_R2,REGR_SLOPE,REGR_SXX,REGR_SXY,REGR_SYY,RELEASE,RETURN,"
    "RETURNING_VALUES,RETURNS,ROW,ROW_COUNT,ROWS,SAVEPOINT,SCROLL,SENSITIVE,SIMILAR,SQLCODE,SQLSTATE,START,"
    "STDDEV_POP,STDDEV_SAMP,TRIGGER,TRIM,UPDATING,VAR_POP,VAR_SAMP,VARIABLE,WHILE";

// The static answers for SQLGetInfo, keyed by info type. The order has no meaning because every
// lookup scans the whole array. An id missing here must have a case in get_info's switch, or the
// call fails with HY096. A 0 in a numeric row is sent unchanged; for the SQL_MAX_* types ODBC
// reads 0 as no limit or unknown.
constexpr Info infos[] = {
    {SQL_DBMS_NAME, InfoKind::text, "Firebird", 0},
    {SQL_DRIVER_NAME, InfoKind::text, "kvfbodbc.so", 0},
    {SQL_DRIVER_VER, InfoKind::text, "01.00.0000", 0},
    {SQL_DRIVER_ODBC_VER, InfoKind::text, "03.51", 0},
    {SQL_IDENTIFIER_QUOTE_CHAR, InfoKind::text, "\"", 0},
    {SQL_SEARCH_PATTERN_ESCAPE, InfoKind::text, "\\", 0},
    {SQL_CATALOG_NAME_SEPARATOR, InfoKind::text, "", 0},
    {SQL_CATALOG_TERM, InfoKind::text, "", 0},
    {SQL_SCHEMA_TERM, InfoKind::text, "", 0},
    {SQL_TABLE_TERM, InfoKind::text, "table", 0},
    {SQL_PROCEDURE_TERM, InfoKind::text, "procedure", 0},
    {SQL_CATALOG_NAME, InfoKind::text, "N", 0},
    {SQL_ACCESSIBLE_TABLES, InfoKind::text, "N", 0},
    {SQL_ACCESSIBLE_PROCEDURES, InfoKind::text, "N", 0},
    {SQL_EXPRESSIONS_IN_ORDERBY, InfoKind::text, "Y", 0},
    {SQL_MULT_RESULT_SETS, InfoKind::text, "N", 0},
    {SQL_MULTIPLE_ACTIVE_TXN, InfoKind::text, "Y", 0},
    {SQL_NEED_LONG_DATA_LEN, InfoKind::text, "N", 0},
    {SQL_OUTER_JOINS, InfoKind::text, "Y", 0},
    {SQL_PROCEDURES, InfoKind::text, "Y", 0},
    {SQL_ROW_UPDATES, InfoKind::text, "N", 0},
    {SQL_SPECIAL_CHARACTERS, InfoKind::text, "$", 0},
    {SQL_LIKE_ESCAPE_CLAUSE, InfoKind::text, "Y", 0},
    {SQL_COLUMN_ALIAS, InfoKind::text, "Y", 0},
    {SQL_ORDER_BY_COLUMNS_IN_SELECT, InfoKind::text, "N", 0},
    {SQL_INTEGRITY, InfoKind::text, "Y", 0},
    {SQL_KEYWORDS, InfoKind::text, firebird_keywords, 0},
    {SQL_DESCRIBE_PARAMETER, InfoKind::text, "Y", 0},
    {SQL_MAX_ROW_SIZE_INCLUDES_LONG, InfoKind::text, "N", 0},
    {SQL_XOPEN_CLI_YEAR, InfoKind::text, "1995", 0},
    {SQL_COLLATION_SEQ, InfoKind::text, "", 0},
    {SQL_MAX_DRIVER_CONNECTIONS, InfoKind::small, nullptr, 0},
    {SQL_MAX_CONCURRENT_ACTIVITIES, InfoKind::small, nullptr, 0},
    {SQL_MAX_COLUMN_NAME_LEN, InfoKind::small, nullptr, 31},
    {SQL_MAX_TABLE_NAME_LEN, InfoKind::small, nullptr, 31},
    {SQL_MAX_SCHEMA_NAME_LEN, InfoKind::small, nullptr, 0},
    {SQL_MAX_CATALOG_NAME_LEN, InfoKind::small, nullptr, 0},
    {SQL_MAX_CURSOR_NAME_LEN, InfoKind::small, nullptr, KV_CURSOR_NAME_SIZE - 1},
    {SQL_MAX_IDENTIFIER_LEN, InfoKind::small, nullptr, 31},
    {SQL_MAX_PROCEDURE_NAME_LEN, InfoKind::small, nullptr, 31},
    {SQL_MAX_COLUMNS_IN_GROUP_BY, InfoKind::small, nullptr, 0},
    {SQL_MAX_COLUMNS_IN_INDEX, InfoKind::small, nullptr, 16},
    {SQL_MAX_COLUMNS_IN_ORDER_BY, InfoKind::small, nullptr, 0},
    {SQL_MAX_COLUMNS_IN_SELECT, InfoKind::small, nullptr, 0},
    {SQL_MAX_COLUMNS_IN_TABLE, InfoKind::small, nullptr, 0},
    {SQL_MAX_TABLES_IN_SELECT, InfoKind::small, nullptr, 0},
    {SQL_MAX_USER_NAME_LEN, InfoKind::small, nullptr, 31},
    {SQL_TXN_CAPABLE, InfoKind::small, nullptr, SQL_TC_ALL},
    {SQL_CURSOR_COMMIT_BEHAVIOR, InfoKind::small, nullptr, SQL_CB_CLOSE},
    {SQL_CURSOR_ROLLBACK_BEHAVIOR, InfoKind::small, nullptr, SQL_CB_CLOSE},
    {SQL_CONCAT_NULL_BEHAVIOR, InfoKind::small, nullptr, SQL_CB_NULL},
    {SQL_IDENTIFIER_CASE, InfoKind::small, nullptr, SQL_IC_UPPER},
    {SQL_QUOTED_IDENTIFIER_CASE, InfoKind::small, nullptr, SQL_IC_SENSITIVE},
    {SQL_NULL_COLLATION, InfoKind::small, nullptr, SQL_NC_LOW},
    {SQL_CORRELATION_NAME, InfoKind::small, nullptr, SQL_CN_ANY},
    {SQL_NON_NULLABLE_COLUMNS, InfoKind::small, nullptr, SQL_NNC_NON_NULL},
    {SQL_FILE_USAGE, InfoKind::small, nullptr, SQL_FILE_NOT_SUPPORTED},
    {SQL_GROUP_BY, InfoKind::small, nullptr, SQL_GB_GROUP_BY_CONTAINS_SELECT},
    {SQL_ODBC_API_CONFORMANCE, InfoKind::small, nullptr, SQL_OAC_LEVEL1},
    {SQL_ODBC_SQL_CONFORMANCE, InfoKind::small, nullptr, SQL_OSC_CORE},
    {SQL_CATALOG_LOCATION, InfoKind::small, nullptr, 0},
    {SQL_ACTIVE_ENVIRONMENTS, InfoKind::small, nullptr, 0},
    {SQL_TXN_ISOLATION_OPTION, InfoKind::word, nullptr,
     SQL_TXN_READ_COMMITTED | SQL_TXN_REPEATABLE_READ | SQL_TXN_SERIALIZABLE},
    {SQL_DEFAULT_TXN_ISOLATION, InfoKind::word, nullptr, SQL_TXN_READ_COMMITTED},
    {SQL_MAX_STATEMENT_LEN, InfoKind::word, nullptr, firebird_max_statement_bytes},
    {SQL_MAX_ROW_SIZE, InfoKind::word, nullptr, 65535},
    {SQL_MAX_BINARY_LITERAL_LEN, InfoKind::word, nullptr, 32765},
    {SQL_GETDATA_EXTENSIONS, InfoKind::word, nullptr, SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER},
    {SQL_SCROLL_OPTIONS, InfoKind::word, nullptr, SQL_SO_FORWARD_ONLY | SQL_SO_STATIC},
    {SQL_CURSOR_SENSITIVITY, InfoKind::word, nullptr, SQL_UNSPECIFIED},
    {SQL_ASYNC_MODE, InfoKind::word, nullptr, SQL_AM_NONE},
    {SQL_MAX_ASYNC_CONCURRENT_STATEMENTS, InfoKind::word, nullptr, 0},
    {SQL_STRING_FUNCTIONS, InfoKind::word, nullptr, string_functions},
    {SQL_NUMERIC_FUNCTIONS, InfoKind::word, nullptr, numeric_functions},
    {SQL_TIMEDATE_FUNCTIONS, InfoKind::word, nullptr, timedate_functions},
    {SQL_SYSTEM_FUNCTIONS, InfoKind::word, nullptr, SQL_FN_SYS_IFNULL | SQL_FN_SYS_USERNAME | SQL_FN_SYS_DBNAME},
    {SQL_CONVERT_FUNCTIONS, InfoKind::word, nullptr, SQL_FN_CVT_CONVERT | SQL_FN_CVT_CAST},
    {SQL_SQL_CONFORMANCE, InfoKind::word, nullptr, SQL_SC_SQL92_ENTRY},
    {SQL_ODBC_INTERFACE_CONFORMANCE, InfoKind::word, nullptr, SQL_OIC_CORE},
    {SQL_BATCH_SUPPORT, InfoKind::word, nullptr, 0},
    {SQL_BATCH_ROW_COUNT, InfoKind::word, nullptr, 0},
    {SQL_PARAM_ARRAY_ROW_COUNTS, InfoKind::word, nullptr, SQL_PARC_NO_BATCH},
    {SQL_PARAM_ARRAY_SELECTS, InfoKind::word, nullptr, SQL_PAS_NO_SELECT},
    {SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, InfoKind::word, nullptr, SQL_CA1_NEXT},
    {SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2, InfoKind::word, nullptr,
     SQL_CA2_READ_ONLY_CONCURRENCY | SQL_CA2_MAX_ROWS_SELECT},
    {SQL_STATIC_CURSOR_ATTRIBUTES1, InfoKind::word, nullptr,
     SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE | SQL_CA1_LOCK_NO_CHANGE | SQL_CA1_POS_POSITION},
    {SQL_STATIC_CURSOR_ATTRIBUTES2, InfoKind::word, nullptr,
     SQL_CA2_READ_ONLY_CONCURRENCY | SQL_CA2_MAX_ROWS_SELECT},
    {SQL_KEYSET_CURSOR_ATTRIBUTES1, InfoKind::word, nullptr, 0},
    {SQL_KEYSET_CURSOR_ATTRIBUTES2, InfoKind::word, nullptr, 0},
    {SQL_DYNAMIC_CURSOR_ATTRIBUTES1, InfoKind::word, nullptr, 0},
    {SQL_DYNAMIC_CURSOR_ATTRIBUTES2, InfoKind::word, nullptr, 0},
    {SQL_BOOKMARK_PERSISTENCE, InfoKind::word, nullptr, 0},
    {SQL_POS_OPERATIONS, InfoKind::word, nullptr, SQL_POS_POSITION},
    {SQL_STATIC_SENSITIVITY, InfoKind::word, nullptr, 0},
    {SQL_LOCK_TYPES, InfoKind::word, nullptr, SQL_LCK_NO_CHANGE},
    {SQL_CATALOG_USAGE, InfoKind::word, nullptr, 0},
    {SQL_SCHEMA_USAGE, InfoKind::word, nullptr, 0},
    {SQL_OJ_CAPABILITIES, InfoKind::word, nullptr,
     SQL_OJ_LEFT | SQL_OJ_RIGHT | SQL_OJ_FULL | SQL_OJ_NESTED | SQL_OJ_NOT_ORDERED | SQL_OJ_INNER |
         SQL_OJ_ALL_COMPARISON_OPS},
    {SQL_DATETIME_LITERALS, InfoKind::word, nullptr, SQL_DL_SQL92_DATE | SQL_DL_SQL92_TIME | SQL_DL_SQL92_TIMESTAMP},
    {SQL_AGGREGATE_FUNCTIONS, InfoKind::word, nullptr,
     SQL_AF_ALL | SQL_AF_AVG | SQL_AF_COUNT | SQL_AF_DISTINCT | SQL_AF_MAX | SQL_AF_MIN | SQL_AF_SUM},
    {SQL_SUBQUERIES, InfoKind::word, nullptr,
     SQL_SQ_CORRELATED_SUBQUERIES | SQL_SQ_COMPARISON | SQL_SQ_EXISTS | SQL_SQ_IN | SQL_SQ_QUANTIFIED},
    {SQL_UNION, InfoKind::word, nullptr, SQL_U_UNION | SQL_U_UNION_ALL},
    {SQL_INFO_SCHEMA_VIEWS, InfoKind::word, nullptr, 0},
    {SQL_TIMEDATE_ADD_INTERVALS, InfoKind::word, nullptr, timestamp_intervals},
    {SQL_TIMEDATE_DIFF_INTERVALS, InfoKind::word, nullptr, timestamp_intervals},
    {SQL_MAX_INDEX_SIZE, InfoKind::word, nullptr, 0},
    {SQL_POSITIONED_STATEMENTS, InfoKind::word, nullptr,
     SQL_PS_POSITIONED_DELETE | SQL_PS_POSITIONED_UPDATE | SQL_PS_SELECT_FOR_UPDATE},
    {SQL_FETCH_DIRECTION, InfoKind::word, nullptr,
     SQL_FD_FETCH_NEXT | SQL_FD_FETCH_FIRST | SQL_FD_FETCH_LAST | SQL_FD_FETCH_PRIOR | SQL_FD_FETCH_ABSOLUTE |
         SQL_FD_FETCH_RELATIVE},
    {SQL_SCROLL_CONCURRENCY, InfoKind::word, nullptr, SQL_SCCO_READ_ONLY},
    {SQL_ODBC_SAG_CLI_CONFORMANCE, InfoKind::small, nullptr, SQL_OSCC_COMPLIANT},
    {SQL_STANDARD_CLI_CONFORMANCE, InfoKind::word, nullptr, SQL_SCC_XOPEN_CLI_VERSION1},
    {SQL_ASYNC_DBC_FUNCTIONS, InfoKind::word, nullptr, SQL_ASYNC_DBC_NOT_CAPABLE},
    {SQL_ASYNC_NOTIFICATION, InfoKind::word, nullptr, SQL_ASYNC_NOTIFICATION_NOT_CAPABLE},
    {SQL_DRIVER_AWARE_POOLING_SUPPORTED, InfoKind::word, nullptr, SQL_DRIVER_AWARE_POOLING_NOT_CAPABLE},
    {SQL_DTC_TRANSITION_COST, InfoKind::word, nullptr, 0},
    // Data definition as Firebird's DDL has it.
    {SQL_ALTER_TABLE, InfoKind::word, nullptr,
     SQL_AT_ADD_COLUMN | SQL_AT_DROP_COLUMN | SQL_AT_ADD_CONSTRAINT | SQL_AT_ADD_COLUMN_SINGLE |
         SQL_AT_ADD_COLUMN_DEFAULT | SQL_AT_ADD_COLUMN_COLLATION | SQL_AT_SET_COLUMN_DEFAULT |
         SQL_AT_DROP_COLUMN_DEFAULT | SQL_AT_ADD_TABLE_CONSTRAINT | SQL_AT_CONSTRAINT_NAME_DEFINITION},
    {SQL_ALTER_DOMAIN, InfoKind::word, nullptr,
     SQL_AD_ADD_DOMAIN_DEFAULT | SQL_AD_DROP_DOMAIN_DEFAULT | SQL_AD_ADD_DOMAIN_CONSTRAINT |
         SQL_AD_DROP_DOMAIN_CONSTRAINT},
    {SQL_CREATE_ASSERTION, InfoKind::word, nullptr, 0},
    {SQL_CREATE_CHARACTER_SET, InfoKind::word, nullptr, 0},
    {SQL_CREATE_COLLATION, InfoKind::word, nullptr, SQL_CCOL_CREATE_COLLATION},
    {SQL_CREATE_DOMAIN, InfoKind::word, nullptr,
     SQL_CDO_CREATE_DOMAIN | SQL_CDO_DEFAULT | SQL_CDO_CONSTRAINT | SQL_CDO_COLLATION},
    {SQL_CREATE_SCHEMA, InfoKind::word, nullptr, 0},
    {SQL_CREATE_TABLE, InfoKind::word, nullptr,
     SQL_CT_CREATE_TABLE | SQL_CT_GLOBAL_TEMPORARY | SQL_CT_COMMIT_PRESERVE | SQL_CT_COMMIT_DELETE |
         SQL_CT_COLUMN_CONSTRAINT | SQL_CT_COLUMN_DEFAULT | SQL_CT_COLUMN_COLLATION | SQL_CT_TABLE_CONSTRAINT |
         SQL_CT_CONSTRAINT_NAME_DEFINITION},
    {SQL_CREATE_TRANSLATION, InfoKind::word, nullptr, 0},
    {SQL_CREATE_VIEW, InfoKind::word, nullptr, SQL_CV_CREATE_VIEW | SQL_CV_CHECK_OPTION},
    {SQL_DROP_ASSERTION, InfoKind::word, nullptr, 0},
    {SQL_DROP_CHARACTER_SET, InfoKind::word, nullptr, 0},
    {SQL_DROP_COLLATION, InfoKind::word, nullptr, SQL_DC_DROP_COLLATION},
    {SQL_DROP_DOMAIN, InfoKind::word, nullptr, SQL_DD_DROP_DOMAIN},
    {SQL_DROP_SCHEMA, InfoKind::word, nullptr, 0},
    {SQL_DROP_TABLE, InfoKind::word, nullptr, SQL_DT_DROP_TABLE},
    {SQL_DROP_TRANSLATION, InfoKind::word, nullptr, 0},
    {SQL_DROP_VIEW, InfoKind::word, nullptr, SQL_DV_DROP_VIEW},
    {SQL_DDL_INDEX, InfoKind::word, nullptr, SQL_DI_CREATE_INDEX | SQL_DI_DROP_INDEX},
    {SQL_INDEX_KEYWORDS, InfoKind::word, nullptr, SQL_IK_ASC | SQL_IK_DESC},
    {SQL_INSERT_STATEMENT, InfoKind::word, nullptr, SQL_IS_INSERT_LITERALS | SQL_IS_INSERT_SEARCHED},
    // The SQL-92 parts Firebird's dialect 3 reads.
    {SQL_SQL92_DATETIME_FUNCTIONS, InfoKind::word, nullptr,
     SQL_SDF_CURRENT_DATE | SQL_SDF_CURRENT_TIME | SQL_SDF_CURRENT_TIMESTAMP},
    {SQL_SQL92_FOREIGN_KEY_DELETE_RULE, InfoKind::word, nullptr,
     SQL_SFKD_CASCADE | SQL_SFKD_NO_ACTION | SQL_SFKD_SET_DEFAULT | SQL_SFKD_SET_NULL},
    {SQL_SQL92_FOREIGN_KEY_UPDATE_RULE, InfoKind::word, nullptr,
     SQL_SFKU_CASCADE | SQL_SFKU_NO_ACTION | SQL_SFKU_SET_DEFAULT | SQL_SFKU_SET_NULL},
    {SQL_SQL92_GRANT, InfoKind::word, nullptr,
     SQL_SG_DELETE_TABLE | SQL_SG_INSERT_TABLE | SQL_SG_REFERENCES_TABLE | SQL_SG_REFERENCES_COLUMN |
         SQL_SG_SELECT_TABLE | SQL_SG_UPDATE_COLUMN | SQL_SG_UPDATE_TABLE | SQL_SG_WITH_GRANT_OPTION},
    {SQL_SQL92_REVOKE, InfoKind::word, nullptr,
     SQL_SR_DELETE_TABLE | SQL_SR_INSERT_TABLE | SQL_SR_REFERENCES_TABLE | SQL_SR_REFERENCES_COLUMN |
         SQL_SR_SELECT_TABLE | SQL_SR_UPDATE_COLUMN | SQL_SR_UPDATE_TABLE | SQL_SR_GRANT_OPTION_FOR},
    {SQL_SQL92_NUMERIC_VALUE_FUNCTIONS, InfoKind::word, nullptr,
     SQL_SNVF_BIT_LENGTH | SQL_SNVF_CHAR_LENGTH | SQL_SNVF_CHARACTER_LENGTH | SQL_SNVF_EXTRACT |
         SQL_SNVF_OCTET_LENGTH | SQL_SNVF_POSITION},
    {SQL_SQL92_PREDICATES, InfoKind::word, nullptr,
     SQL_SP_BETWEEN | SQL_SP_COMPARISON | SQL_SP_EXISTS | SQL_SP_IN | SQL_SP_ISNOTNULL | SQL_SP_ISNULL | SQL_SP_LIKE |
         SQL_SP_QUANTIFIED_COMPARISON},
    {SQL_SQL92_RELATIONAL_JOIN_OPERATORS, InfoKind::word, nullptr,
     SQL_SRJO_CROSS_JOIN | SQL_SRJO_FULL_OUTER_JOIN | SQL_SRJO_INNER_JOIN | SQL_SRJO_LEFT_OUTER_JOIN |
         SQL_SRJO_RIGHT_OUTER_JOIN | SQL_SRJO_NATURAL_JOIN},
    {SQL_SQL92_ROW_VALUE_CONSTRUCTOR, InfoKind::word, nullptr, SQL_SRVC_VALUE_EXPRESSION | SQL_SRVC_NULL},
    {SQL_SQL92_STRING_FUNCTIONS, InfoKind::word, nullptr,
     SQL_SSF_LOWER | SQL_SSF_UPPER | SQL_SSF_SUBSTRING | SQL_SSF_TRIM_BOTH | SQL_SSF_TRIM_LEADING |
         SQL_SSF_TRIM_TRAILING},
    {SQL_SQL92_VALUE_EXPRESSIONS, InfoKind::word, nullptr, SQL_SVE_CASE | SQL_SVE_CAST | SQL_SVE_COALESCE | SQL_SVE_NULLIF},
    // CONVERT, per source type.
    {SQL_CONVERT_BIGINT, InfoKind::word, nullptr, convert_exact},
    {SQL_CONVERT_INTEGER, InfoKind::word, nullptr, convert_exact},
    {SQL_CONVERT_SMALLINT, InfoKind::word, nullptr, convert_exact},
    {SQL_CONVERT_NUMERIC, InfoKind::word, nullptr, convert_exact},
    {SQL_CONVERT_DECIMAL, InfoKind::word, nullptr, convert_exact},
    {SQL_CONVERT_FLOAT, InfoKind::word, nullptr, convert_exact},
    {SQL_CONVERT_REAL, InfoKind::word, nullptr, convert_exact},
    {SQL_CONVERT_DOUBLE, InfoKind::word, nullptr, convert_exact},
    {SQL_CONVERT_CHAR, InfoKind::word, nullptr, convert_text},
    {SQL_CONVERT_VARCHAR, InfoKind::word, nullptr, convert_text},
    {SQL_CONVERT_LONGVARCHAR, InfoKind::word, nullptr, convert_to_text},
    {SQL_CONVERT_DATE, InfoKind::word, nullptr, convert_to_text | SQL_CVT_DATE | SQL_CVT_TIMESTAMP},
    {SQL_CONVERT_TIME, InfoKind::word, nullptr, convert_to_text | SQL_CVT_TIME | SQL_CVT_TIMESTAMP},
    {SQL_CONVERT_TIMESTAMP, InfoKind::word, nullptr, convert_to_text | SQL_CVT_DATE | SQL_CVT_TIME | SQL_CVT_TIMESTAMP},
    {SQL_CONVERT_BIT, InfoKind::word, nullptr, convert_to_text | SQL_CVT_BIT},
    {SQL_CONVERT_BINARY, InfoKind::word, nullptr, convert_to_text},
    {SQL_CONVERT_VARBINARY, InfoKind::word, nullptr, convert_to_text},
    {SQL_CONVERT_LONGVARBINARY, InfoKind::word, nullptr, 0},
    {SQL_CONVERT_TINYINT, InfoKind::word, nullptr, 0},
    {SQL_CONVERT_WCHAR, InfoKind::word, nullptr, 0},
    {SQL_CONVERT_WVARCHAR, InfoKind::word, nullptr, 0},
    {SQL_CONVERT_WLONGVARCHAR, InfoKind::word, nullptr, 0},
    {SQL_CONVERT_GUID, InfoKind::word, nullptr, 0},
    {SQL_CONVERT_INTERVAL_DAY_TIME, InfoKind::word, nullptr, 0},
    {SQL_CONVERT_INTERVAL_YEAR_MONTH, InfoKind::word, nullptr, 0},
};

// The answers read from the connection rather than the table.
constexpr SQLUSMALLINT dynamic_texts[] = {SQL_DATA_SOURCE_NAME, SQL_DATABASE_NAME,         SQL_USER_NAME,
                                          SQL_DATA_SOURCE_READ_ONLY, SQL_DBMS_VER, SQL_SERVER_NAME};

// Answers one info type. It finds the table row, replaces or creates the answer for the ids that
// depend on the connection, then writes the value in the form its kind dictates. Either value or
// length may be null, and each is written only when present.
SQLRETURN get_info(Connection &conn, SQLUSMALLINT id, SQLPOINTER value, SQLSMALLINT buffer_length, SQLSMALLINT *length)
{
    // Holds the connection-derived text. It must stay alive until the copy below, because
    // answer.text is pointed into its buffer.
    std::string dynamic;
    const Info *found = nullptr;
    // There is no break, so the last matching row wins.
    for (const Info &info : infos)
        if (info.id == id) found = &info;
    // An id with no row starts as a text answer with null text. The switch then either gives it
    // text through dynamic or rejects it.
    Info answer = found ? *found : Info{id, InfoKind::text, nullptr, 0};
    // None of the ids handled here has a row in infos, so found is null for each of them when the
    // switch starts.
    switch (id) {
    case SQL_DATA_SOURCE_NAME: dynamic = conn.dsn; break;
    case SQL_DATABASE_NAME: dynamic = conn.database_path; break;
    case SQL_USER_NAME: dynamic = conn.attach.user; break;
    // Taken from the connection's transaction settings and reported as the one-character answer
    // "Y" or "N".
    case SQL_DATA_SOURCE_READ_ONLY: dynamic = conn.transaction.read_only ? "Y" : "N"; break;
    // Fetched from the server connection each time this info type is asked for; nothing is cached
    // here.
    case SQL_DBMS_VER: dynamic = fbapi::server_version(conn.db); break;
    // The byte limit is divided by the widest character of the connection's charset, rounding
    // down. With UTF8 the divisor is 4, so the answer is firebird_max_literal_bytes / 4. With a
    // single-byte set it is the full byte limit.
    case SQL_MAX_CHAR_LITERAL_LEN:
        // Firebird's limit is in bytes; ODBC counts the literal's characters.
        answer = {id, InfoKind::word, nullptr,
                  SQLUINTEGER(firebird_max_literal_bytes / bytes_per_character(conn.attach.charset))};
        // Marks the id as resolved, so the text fix-up after the switch leaves this word answer
        // alone.
        found = &answer;
        break;
    // The server name is the same string as SQL_DATABASE_NAME, the connection's database path.
    case SQL_SERVER_NAME: dynamic = conn.database_path; break;
    default:
        // Any id with no table row and no case above ends here. The value that post returns is
        // passed back as the result.
        if (!found) return post(conn.error_header, "HY096", "Information type out of range");
    }
    // Only connection-derived answers reach this; their text is dynamic's buffer, which stays
    // valid until the function returns.
    if (!found) answer.text = dynamic.c_str();
    if (answer.kind == InfoKind::text) {
        // A result of 1 from copy_str_buffer is treated as truncation. The warning is raised only
        // when a buffer was given, so a call with a null value that only asks for the length
        // returns SQL_SUCCESS.
        if (copy_str_buffer(static_cast<char *>(value), buffer_length, length, answer.text) == 1 && value) {
            warn(conn.error_header, "01004", "String data, right truncated");
            return SQL_SUCCESS_WITH_INFO;
        }
        return SQL_SUCCESS;
    }
    if (answer.kind == InfoKind::small) {
        // Narrowed to 16 bits. For example, SQL_MAX_COLUMN_NAME_LEN writes 31 in two bytes, and
        // length is set to 2.
        auto n = static_cast<SQLUSMALLINT>(answer.number);
        // memcpy makes no assumption that the caller's pointer is aligned. buffer_length is not
        // consulted for numeric answers, so the buffer must hold the full width.
        if (value) std::memcpy(value, &n, sizeof n);
        if (length) *length = sizeof n;
    } else {
        // Word answers are always four bytes, and length is set to 4.
        SQLUINTEGER n = answer.number;
        if (value) std::memcpy(value, &n, sizeof n);
        if (length) *length = sizeof n;
    }
    return SQL_SUCCESS;
}

} // namespace

// Tells whether an info type answers with a string. It is true for the connection-derived text ids
// and for table rows of kind text, and false for numeric rows and unknown ids.
// SQL_MAX_CHAR_LITERAL_LEN is in neither list, so it reports false, which matches the word answer
// get_info gives it.
bool info_is_text(SQLUSMALLINT id)
{
    // The connection-derived ids are checked first, because they have no row in infos.
    for (SQLUSMALLINT d : dynamic_texts)
        if (d == id) return true;
    // Unlike get_info, this returns at the first matching row.
    for (const Info &info : infos)
        if (info.id == id) return info.kind == InfoKind::text;
    // An unknown id is reported as not text; get_info would reject it with HY096.
    return false;
}

namespace {

// The function ids that SQLGetFunctions reports as present. An exported entry point missing from
// this list is reported as unavailable to any application that checks first.
constexpr SQLUSMALLINT implemented[] = {
    SQL_API_SQLALLOCHANDLE,    SQL_API_SQLFREEHANDLE,     SQL_API_SQLSETENVATTR,    SQL_API_SQLGETENVATTR,
    SQL_API_SQLSETCONNECTATTR, SQL_API_SQLGETCONNECTATTR, SQL_API_SQLCONNECT,       SQL_API_SQLDRIVERCONNECT,
    SQL_API_SQLDISCONNECT,     SQL_API_SQLGETINFO,        SQL_API_SQLGETFUNCTIONS,  SQL_API_SQLGETTYPEINFO,
    SQL_API_SQLEXECDIRECT,     SQL_API_SQLPREPARE,        SQL_API_SQLEXECUTE,       SQL_API_SQLBINDPARAMETER,
    SQL_API_SQLNUMPARAMS,      SQL_API_SQLDESCRIBEPARAM,  SQL_API_SQLNUMRESULTCOLS, SQL_API_SQLDESCRIBECOL,
    SQL_API_SQLCOLATTRIBUTE,   SQL_API_SQLBINDCOL,        SQL_API_SQLFETCH,         SQL_API_SQLFETCHSCROLL,
    SQL_API_SQLGETDATA,        SQL_API_SQLROWCOUNT,       SQL_API_SQLMORERESULTS,   SQL_API_SQLCLOSECURSOR,
    SQL_API_SQLFREESTMT,       SQL_API_SQLENDTRAN,        SQL_API_SQLCANCEL,        SQL_API_SQLSETSTMTATTR,
    SQL_API_SQLGETSTMTATTR,    SQL_API_SQLSETCURSORNAME,  SQL_API_SQLGETCURSORNAME, SQL_API_SQLGETDIAGREC,
    SQL_API_SQLGETDIAGFIELD,   SQL_API_SQLTABLES,         SQL_API_SQLCOLUMNS,       SQL_API_SQLNATIVESQL,
    SQL_API_SQLPARAMDATA,      SQL_API_SQLPUTDATA,        SQL_API_SQLPRIMARYKEYS,   SQL_API_SQLFOREIGNKEYS,
    SQL_API_SQLSTATISTICS,     SQL_API_SQLSPECIALCOLUMNS, SQL_API_SQLPROCEDURES,    SQL_API_SQLPROCEDURECOLUMNS,
    SQL_API_SQLTABLEPRIVILEGES, SQL_API_SQLCOLUMNPRIVILEGES, SQL_API_SQLGETDESCFIELD, SQL_API_SQLSETDESCFIELD,
    SQL_API_SQLGETDESCREC,      SQL_API_SQLSETDESCREC,      SQL_API_SQLCOPYDESC,        SQL_API_SQLSETPOS,
};

// Serves the three forms of SQLGetFunctions from implemented: the ODBC 3 bitmap, the ODBC 2 array
// of 100 flags, or a single flag for one function id. An unknown single id just yields SQL_FALSE,
// not an error.
SQLRETURN get_functions(SQLUSMALLINT id, SQLUSMALLINT *supported)
{
    // A null output pointer makes the call a no-op that still succeeds.
    if (!supported) return SQL_SUCCESS;
    if (id == SQL_API_ODBC3_ALL_FUNCTIONS) {
        // The caller's array must hold SQL_API_ODBC3_ALL_FUNCTIONS_SIZE elements. All of them are
        // zeroed before any bit is set.
        std::memset(supported, 0, SQL_API_ODBC3_ALL_FUNCTIONS_SIZE * sizeof(SQLUSMALLINT));
        // Function f is bit f%16 of word f/16. For example, SQL_API_SQLGETINFO (45) sets bit 13 of
        // word 2.
        for (SQLUSMALLINT f : implemented)
            supported[f >> 4] = static_cast<SQLUSMALLINT>(supported[f >> 4] | (1 << (f & 15)));
        return SQL_SUCCESS;
    }
    if (id == SQL_API_ALL_FUNCTIONS) {
        // In the ODBC 2 form the array is indexed directly by function id. Ids of 100 or more,
        // such as SQL_API_SQLALLOCHANDLE (1001), have no slot and are skipped.
        std::memset(supported, 0, 100 * sizeof(SQLUSMALLINT));
        for (SQLUSMALLINT f : implemented)
            if (f < 100) supported[f] = SQL_TRUE;
        return SQL_SUCCESS;
    }
    *supported = SQL_FALSE;
    // The flag becomes SQL_TRUE if the id appears anywhere in implemented.
    for (SQLUSMALLINT f : implemented)
        if (f == id) *supported = SQL_TRUE;
    return SQL_SUCCESS;
}

} // namespace

} // namespace kvfb

using namespace kvfb;

extern "C" {

// The ODBC entry point. It locks and checks the connection handle, resets its diagnostics header,
// and hands the work to get_info. The result goes through KVFB_LEAVE together with the function
// name.
KVFB_API SQLRETURN SQL_API SQLGetInfo(SQLHDBC handle, SQLUSMALLINT id, SQLPOINTER value, SQLSMALLINT buffer_length,
                                      SQLSMALLINT *length)
{
    KVFB_LOCK_CONNECTION(handle);
    Connection *conn = connection(handle);
    // An unrecognised handle returns before any diagnostics are touched, because there is no
    // header to post to.
    if (!conn) return SQL_INVALID_HANDLE;
    SetupErrorHeader(conn->error_header, 0);
    KVFB_TRACE("SQLGetInfo(%p, %u)", handle, int(id));
    return KVFB_LEAVE(conn->error_header, "SQLGetInfo", get_info(*conn, id, value, buffer_length, length));
}

// Follows the same lock, check and reset steps as SQLGetInfo. The connection is used only for
// locking and diagnostics, since get_functions needs no connection state.
KVFB_API SQLRETURN SQL_API SQLGetFunctions(SQLHDBC handle, SQLUSMALLINT id, SQLUSMALLINT *supported)
{
    KVFB_LOCK_CONNECTION(handle);
    Connection *conn = connection(handle);
    if (!conn) return SQL_INVALID_HANDLE;
    SetupErrorHeader(conn->error_header, 0);
    KVFB_TRACE("SQLGetFunctions(%p, %u)", handle, int(id));
    return KVFB_LEAVE(conn->error_header, "SQLGetFunctions", get_functions(id, supported));
}

// Builds the type catalogue as a query over constant rows from the connection's type table and
// runs it on this statement. The result is then fetched like any other result set.
KVFB_API SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT handle, SQLSMALLINT data_type)
{
    KVFB_LOCK_STATEMENT(handle, "SQLGetTypeInfo");
    Statement *stmt = statement(handle);
    if (!stmt) return SQL_INVALID_HANDLE;
    SetupErrorHeader(stmt->error_header, 0);
    KVFB_TRACE("SQLGetTypeInfo(%p, %i)", handle, data_type);
    std::string sql = type_info_query(data_type, stmt->conn->types);
    // Only the all-types case is wrapped and sorted. The sort is by column 2 and then column 1,
    // which in the SQLGetTypeInfo result are DATA_TYPE and then TYPE_NAME.
    if (data_type == SQL_ALL_TYPES) sql = "SELECT * FROM (" + sql + ") ORDER BY 2, 1";
    return KVFB_LEAVE(stmt->error_header, "SQLGetTypeInfo", run_internal_query(*stmt, sql));
}

// Rewrites the ODBC escapes in the input text into Firebird SQL and copies the result to out.
// Translation runs on a scratch statement built here, because the translator works against a
// statement rather than a connection.
KVFB_API SQLRETURN SQL_API SQLNativeSql(SQLHDBC handle, SQLCHAR *in, SQLINTEGER in_length, SQLCHAR *out,
                                        SQLINTEGER out_max, SQLINTEGER *out_length)
{
    KVFB_LOCK_CONNECTION(handle);
    Connection *conn = connection(handle);
    if (!conn) return SQL_INVALID_HANDLE;
    SetupErrorHeader(conn->error_header, 0);
    KVFB_TRACE("SQLNativeSql(%p, %S)", handle, in, in_length);
    // The translator posts on a statement: a scratch one whose records are copied over.
    Statement scratch(conn);
    scratch.kind = KV_KIND_STATEMENT;
    scratch.connection = conn;
    // The scratch statement gets its own memory handle under the connection's. It is released
    // right after translation, whether or not translation succeeded.
    scratch.mem = kv_mem_alloc_handle(conn->mem);
    scratch.error_header = conn->error_header;
    std::string sql;
    // translate_escapes reports success as a bool. Any failure becomes SQL_ERROR, carrying
    // whatever diagnostics the translator posted.
    SQLRETURN rc = translate_escapes(scratch, input_text(in, in_length), sql) ? SQL_SUCCESS : SQL_ERROR;
    // The scratch statement's conn is cleared after translation and before the scratch memory
    // handle is released.
    scratch.conn = nullptr;
    kv_mem_release_handle(scratch.mem);
    // The copy happens only after a successful translation. A result of 1 from copy_str_bufferl,
    // with a real out buffer, is the truncation case and is warned about as in get_info; a null
    // out only reports the length.
    if (rc == SQL_SUCCESS && copy_str_bufferl(reinterpret_cast<char *>(out), out_max, out_length, sql.c_str()) == 1 &&
        out)
        warn(conn->error_header, "01004", "String data, right truncated");
    return KVFB_LEAVE(conn->error_header, "SQLNativeSql", rc);
}

} // extern "C"
