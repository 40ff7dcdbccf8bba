/* SPDX-License-Identifier: MIT */
/*
** The SQLSTATEs and message texts the library posts, with ODBC's standard
** texts for the states a driver posts most, as one table: a driver takes its
** states and texts from here rather than spelling them again, and the
** library's own diagnostics are rows of the same table.
**
** KV_SQLSTATES(X) expands X(name, sqlstate, message) once per row. The first
** row of a state holds ODBC's standard text for it; later rows of the same
** state are the library's more particular texts. For example, a driver's
** own enum and table:
**
**     #define MY_NAME(name, state, text) MY_##name,
**     enum { KV_SQLSTATES(MY_NAME) };
**
** Origins. A record carries two origin texts (SQL_DIAG_CLASS_ORIGIN and
** SQL_DIAG_SUBCLASS_ORIGIN): "ISO 9075" for a class or subclass the SQL
** standard defines, "ODBC 3.0" (with a blank) for one ODBC defines, as
** kv_sqlstate_class_origin and kv_sqlstate_subclass_origin tell. GetDiagField
** reports the class origin from the record's `origin` (1: "ODBC 3.0",
** otherwise "ISO 9075") and the subclass origin as posted. The spelling
** "ODBC3.0" (no blank) is the subclass origin the library's scalar functions
** and bigint division post, kept as their callers have always read it; it
** means "ODBC 3.0".
*/
#ifndef KVSUPP_SQLSTATES_H
#define KVSUPP_SQLSTATES_H

#include "export.h"

KV_BEGIN_DECLS

/* Origin texts of a diagnostic record. */
#define KV_ORIGIN_ISO "ISO 9075"
#define KV_ORIGIN_ODBC "ODBC 3.0"
/* The subclass origin the scalar functions post (ODBC 3.0 without the blank). */
#define KV_ORIGIN_ODBC_FUNCTIONS "ODBC3.0"

/* X(name, SQLSTATE, message); the first row of each state holds ODBC's text. */
#define KV_SQLSTATES(X)                                                                                   \
    X(string_truncated, "01004", "String data, right truncated")                                          \
    X(option_value_changed, "01S02", "Option value changed")                                              \
    X(count_field_incorrect, "07002", "COUNT field incorrect")                                            \
    X(not_text, "07006", "Restricted data type attribute violation")                                      \
    X(invalid_descriptor_index, "07009", "Invalid descriptor index")                                      \
    X(unable_to_connect, "08001", "Client unable to establish connection")                                \
    X(connection_in_use, "08002", "Connection name in use")                                               \
    X(connection_not_open, "08003", "Connection not open")                                                \
    X(communication_link_failure, "08S01", "Communication link failure")                                  \
    X(indicator_required, "22002", "Indicator variable required but not supplied")                        \
    X(numeric_out_of_range, "22003", "Numeric value out of range")                                        \
    X(invalid_datetime_format, "22007", "Invalid datetime format")                                        \
    X(datetime_overflow, "22008", "Datetime field overflow")                                              \
    X(substring, "22011", "Substring error")                                                              \
    X(division_by_zero, "22012", "Division by zero")                                                      \
    X(interval_overflow, "22015", "Interval field overflow")                                              \
    X(invalid_cast_character, "22018", "Invalid character value for cast specification")                  \
    X(not_a_number, "22018", "Invalid character value for a numeric operand")                             \
    X(integrity_constraint, "23000", "Integrity constraint violation")                                    \
    X(invalid_cursor_state, "24000", "Invalid cursor state")                                              \
    X(invalid_transaction_state, "25000", "Invalid transaction state")                                    \
    X(invalid_authorization, "28000", "Invalid authorization specification")                              \
    X(invalid_cursor_name, "34000", "Invalid cursor name")                                                \
    X(duplicate_cursor_name, "3C000", "Duplicate cursor name")                                            \
    X(serialization_failure, "40001", "Serialization failure")                                            \
    X(syntax_error, "42000", "Syntax error or access violation")                                          \
    X(general_error, "HY000", "General error")                                                            \
    X(long_read, "HY000", "Extract from LONG VARCHAR error")                                              \
    X(argument_count, "HY000", "Wrong number of arguments to a scalar function")                          \
    X(domain, "HY000", "DOMAIN error")                                                                    \
    X(interval_keyword, "HY000", "Invalid interval keyword")                                              \
    X(extract_day, "HY000", "Cannot extract DAY from INTERVAL YEAR/MONTH")                                \
    X(extract_hour, "HY000", "Cannot extract HOUR from INTERVAL YEAR/MONTH")                              \
    X(extract_minute, "HY000", "Cannot extract MINUTE from INTERVAL YEAR/MONTH")                          \
    X(extract_second, "HY000", "Cannot extract SECOND from INTERVAL YEAR/MONTH")                          \
    X(extract_year_month, "HY000", "Cannot extract YEAR/MONTH from INTERVAL DAY")                         \
    X(memory, "HY001", "Memory allocation error")                                                         \
    X(memory_zorv, "HY001", "Memory allocation error zorv")                                               \
    X(program_type, "HY003", "Program type out of range")                                                 \
    X(invalid_sql_type, "HY004", "Invalid SQL data type")                                                 \
    X(operation_canceled, "HY008", "Operation Canceled")                                                  \
    X(invalid_null_pointer, "HY009", "Invalid use of null pointer")                                       \
    X(function_sequence, "HY010", "Function sequence error")                                              \
    X(transaction_operation, "HY012", "Invalid transaction operation code")                               \
    X(invalid_attribute_value, "HY024", "Invalid attribute value")                                        \
    X(invalid_length, "HY090", "Invalid string or buffer length")                                         \
    X(invalid_descriptor_field, "HY091", "Invalid descriptor field identifier")                           \
    X(invalid_attribute, "HY092", "Invalid attribute/option identifier")                                  \
    X(information_type, "HY096", "Information type out of range")                                        \
    X(fetch_type, "HY106", "Fetch type out of range")                                                     \
    X(not_implemented, "HYC00", "Optional feature not implemented")                                       \
    X(timeout_expired, "HYT00", "Timeout Expired")                                                        \
    X(connection_timeout, "HYT01", "Connection timeout expired")                                          \
    X(dialog_failed, "IM008", "Dialog failed")

/* ODBC's standard text for `sqlstate` (five characters; the first row of the
   state in KV_SQLSTATES), a constant; NULL for a state not in the table or
   a NULL argument. */
KV_EXPORT const char *kv_sqlstate_message(const char *sqlstate);

/* The class origin of `sqlstate` as ODBC defines it: "ODBC 3.0" for the
   ODBC-specific class IM, "ISO 9075" for every other class. A constant. */
KV_EXPORT const char *kv_sqlstate_class_origin(const char *sqlstate);

/* The subclass origin of `sqlstate` as ODBC defines it: "ODBC 3.0" for the
   subclasses ODBC adds (those with an S in third place such as 01S02, 08S01
   and 42S02; HY095, HY097 to HY101, HY105, HY107, HY109 to HY111; HYT00,
   HYT01; class IM), "ISO 9075" for the rest. A constant. */
KV_EXPORT const char *kv_sqlstate_subclass_origin(const char *sqlstate);

KV_END_DECLS

#endif
