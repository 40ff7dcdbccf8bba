/* SPDX-License-Identifier: MIT */
/*
** What the catalogue functions share: reading a name argument as ODBC
** defines it (an ordinary argument, a search pattern, or an identifier when
** SQL_ATTR_METADATA_ID is on), turning it into a condition on a system-table
** column with the value written as a quoted literal, and the SQLColumns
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

// The SQLColumns result over `inner`, a query with the columns TNAME,
// CNAME, POS (0-based), NOTNULL, REMARKS, DEF, and the type columns of
// field_type_columns; `extra` (", X AS Y" ...) appends more columns, and
// `schema` is TABLE_SCHEM's expression.
std::string described_columns(const std::string &inner, const std::string &extra = {},
                              const std::string &schema = "CAST(NULL AS VARCHAR(31))");
// The type columns of a column whose RDB$FIELDS row is aliased F.
extern const char *const field_type_columns;
// The inner query of SQLColumns over the table columns (RF, of relation R)
// that `conditions` (" AND ...") select; OWNER is the relation's owner.
std::string relation_columns(const std::string &conditions);

} // namespace kvfb

#endif
