/* SPDX-License-Identifier: MIT */
/*
** ODBC conversions: the facts ODBC states for each SQL type (column size,
** decimal digits, transfer octet length, display size, default C type,
** radix, literal affixes, case sensitivity, searchability), and the moves of
** a Value into an application's buffer of any C type and of an
** application's buffer into a Value, with the rules and SQLSTATEs of ODBC's
** tables of SQL-to-C and C-to-SQL conversions.
**
** Sizes follow ODBC's definitions:
**   column size      characters of a character type, bytes of a binary type,
**                    digits of a number (7 for REAL, 15 for FLOAT and DOUBLE,
**                    radix 10), characters of a date, time, timestamp,
**                    interval or GUID text;
**   decimal digits   the scale of an exact numeric, the fractional seconds
**                    digits of a time, timestamp or interval with seconds,
**                    0 for the rest;
**   octet length     bytes the default C type transfers: the character
**                    length times the bytes of one character, the size of
**                    the C structure for dates, times, timestamps, intervals
**                    and GUIDs (so a buffer sized from it always fits);
**   display size     characters of the value's text (two per binary byte).
** Where ODBC leaves the choice, the answers are psqlodbc's: numbers have
** radix 10 and no literal affixes; character, date, time, timestamp,
** interval and GUID literals are quoted with ' and ', binary ones with X'
** and '; only the character types are case sensitive; no type has a fixed
** precision and scale (that attribute marks money types).
*/
#ifndef KVSUPP_CONVERT_H
#define KVSUPP_CONVERT_H

#include <stdint.h>

#include "export.h"
#include "types.h"

KV_BEGIN_DECLS

/* What ODBC states for one SQL type, whatever its declared size. */
typedef struct KvTypeFacts {
    int16_t sql_type;           /* concise SQL type (SQL_TYPE_DATE, not SQL_DATE) */
    int16_t verbose_type;       /* SQL_DESC_TYPE: SQL_DATETIME or SQL_INTERVAL, else sql_type */
    int16_t datetime_sub;       /* SQL_DESC_DATETIME_INTERVAL_CODE; 0 for other types */
    int16_t default_c_type;     /* the C type SQL_C_DEFAULT stands for */
    int16_t radix;              /* NUM_PREC_RADIX: 10 for numbers, 0 (NULL) for the rest */
    int16_t case_sensitive;     /* SQL_TRUE for character types, else SQL_FALSE */
    int16_t searchable;         /* SQL_PRED_NONE, SQL_PRED_CHAR, SQL_PRED_BASIC or SQL_SEARCHABLE */
    int16_t unsigned_attribute; /* SQL_FALSE for numbers; -1 (NULL) for types that are not numbers */
    int16_t fixed_prec_scale;   /* SQL_FALSE throughout */
    int16_t is_character;       /* 1 narrow character, 2 wide character, 0 other */
    int16_t is_binary;          /* 1 for the binary types */
    int16_t is_long;            /* 1 for the long character and binary types */
    const char *literal_prefix; /* NULL when literals take none */
    const char *literal_suffix; /* NULL when literals take none */
} KvTypeFacts;

/* The facts of `sql_type` (the ODBC 2 date, time and timestamp codes read as
   the ODBC 3 ones); NULL for a code ODBC does not define. The record is a
   constant of the library. */
KV_EXPORT const KvTypeFacts *kv_type_facts(int sql_type);

/* A described column, parameter or type: the facts and the four sizes. */
typedef struct KvTypeDescription {
    const KvTypeFacts *facts;
    int64_t column_size;    /* SQLDescribeCol's ColumnSize, SQL_DESC_LENGTH or SQL_DESC_PRECISION */
    int64_t octet_length;   /* SQL_DESC_OCTET_LENGTH, BUFFER_LENGTH of SQLColumns */
    int64_t display_size;   /* SQL_DESC_DISPLAY_SIZE */
    int16_t decimal_digits; /* SQLDescribeCol's DecimalDigits, SQL_DESC_SCALE */
} KvTypeDescription;

/* Describes a column of `sql_type` declared with `size` (characters of a
   character type, bytes of a binary type, the precision of an exact
   numeric, the leading precision of an interval, the longest length of a
   long type; ignored for the rest) and `scale` (the scale of an exact
   numeric, the fractional seconds digits of a time, timestamp or interval;
   ignored for the rest). `octets_per_char` is the number of bytes one
   character takes in the transfer encoding of a narrow character type (4
   for UTF-8; values below 1 count as 1); wide types take 2. Returns 0, or
   -1 (nothing written) for an unknown SQL type. */
KV_EXPORT int kv_describe_type(int sql_type, int64_t size, int scale, int octets_per_char,
                               KvTypeDescription *out);

KV_END_DECLS

#endif
