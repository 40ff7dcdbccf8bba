/* SPDX-License-Identifier: MIT */
/*
** What the catalogue functions share: reading a name argument as ODBC
** defines it (an ordinary argument, a search pattern, or an identifier when
** SQL_ATTR_METADATA_ID is on), turning it into a condition on a system-table
** column with the value written as a quoted literal, the schema and
** ODBC 2 naming rules of the data source's settings, and the SQLColumns
** shape of a column description, reused for procedure columns and the
** best row identifier.
*/
#ifndef KVFB_CATALOG_H
#define KVFB_CATALOG_H

#include "kvfb.h"

#include <string>
#include <string_view>

namespace kvfb {

// A name argument of a catalogue function as the application passed it.
struct CatalogName {
    bool given = false; // false: a null pointer
    std::string text;
    bool empty_string() const { return given && text.empty(); }
};

// How ODBC reads an argument when SQL_ATTR_METADATA_ID is off.
enum class NameUse { ordinary, pattern };

// Reads an argument of `length` bytes (or SQL_NTS); posts HY090 for a
// negative length other than SQL_NTS and returns false.
bool read_catalog_name(Statement &stmt, const SQLCHAR *text, SQLSMALLINT length, CatalogName &out);

// `text` as a Firebird string literal: quoted, inner quotes doubled.
std::string sql_literal(std::string_view text);
// `name` as a Firebird delimited identifier: "name", inner quotes doubled.
std::string sql_identifier(std::string_view name);

// The name the argument stands for when it names one object: the text of
// an ordinary argument, or the identifier (unquoted, or folded to upper
// case) when SQL_ATTR_METADATA_ID is on.
std::string exact_name(const Statement &stmt, const CatalogName &name);

// " AND <column> ..." restricting a CHAR system-table column to what the
// argument matches; empty when it does not restrict (a null pointer, or the
// pattern "%"). A zero-length pattern or name matches nothing.
std::string name_condition(const Statement &stmt, const std::string &column, const CatalogName &name, NameUse use);

// The data source's schema rule, one home for every catalogue function.
// Firebird has no schemas: TABLE_SCHEM and its kin are NULL, unless
// Withschema lets a relation's or procedure's owner stand for one.
// `owner` is the SQL expression of the owner's name.
std::string schema_column(const Statement &stmt, const std::string &owner);
// " AND ..." restricting `owner` to what a schema argument matches: only
// with Withschema, and not with Nullschema (the argument is then ignored).
std::string schema_condition(const Statement &stmt, const std::string &owner, const CatalogName &schema, NameUse use);
// " AND ..." selecting the objects, rows of `alias` (RDB$RELATIONS, or a
// table with RDB$OWNER_NAME and the object's name in `name_column`), that
// a schema argument and a name argument, both read as `use`, match.
std::string owned_name_conditions(const Statement &stmt, const std::string &alias, const CatalogName &schema,
                                  const CatalogName &name, NameUse use,
                                  const char *name_column = "RDB$RELATION_NAME");
// The three columns that name an object, <prefix>_CAT (NULL),
// <prefix>_SCHEM (schema_column of `owner`) and <prefix>_NAME (the trimmed
// `name`), with a trailing ", ".
std::string object_columns(const Statement &stmt, std::string_view prefix, const std::string &owner,
                           const std::string &name);

// The ODBC 2 names of a result's columns, where ODBC 2 named them otherwise
// (with Oldmetadata): those every catalogue result shares, and
// SQLStatistics' own (SEQ_IN_INDEX, COLLATION).
enum class Odbc2Names { shared, statistics };
// Runs a catalogue query on the statement (run_internal_query), its
// columns under their ODBC 2 names with Oldmetadata.
SQLRETURN run_catalogue_query(Statement &stmt, const std::string &sql, Odbc2Names names = Odbc2Names::shared);

// The SQLColumns result over `inner`, a query with the columns TNAME,
// CNAME, POS (0-based), NOTNULL, OWNER, REMARKS, DEF, and the type columns
// of field_type_columns (DATA_TYPE ... CHAR_OCTET_LENGTH); `extra`
// (", X AS Y" ...) appends more columns.
std::string described_columns(const Statement &stmt, const std::string &inner, const std::string &extra = {});
// The type columns of a column whose RDB$FIELDS row is aliased F, from the
// driver's table of types with the connection's settings.
std::string field_type_columns(const Statement &stmt);
// The inner query of SQLColumns over the table columns (RF, of relation R)
// that `conditions` (" AND ...") select; OWNER is the relation's owner.
std::string relation_columns(const Statement &stmt, const std::string &conditions);

// The opening of every catalogue entry point: the statement's lock, its
// handle checked, its diagnostics cleared, the call traced.
#define CATALOG_CALL(name, handle, trace_format, ...)                                                                  \
    KVFB_LOCK_STATEMENT(handle, name);                                                                                 \
    Statement *stmt = statement(handle);                                                                               \
    if (!stmt) return SQL_INVALID_HANDLE;                                                                              \
    SetupErrorHeader(stmt->error_header, 0);                                                                           \
    KVFB_TRACE(name trace_format, handle __VA_OPT__(, ) __VA_ARGS__)

} // namespace kvfb

#endif
