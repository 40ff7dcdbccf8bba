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
#include "values.h"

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

/* Where the reading of one value into the application's buffers stands,
   kept by the caller between SQLGetData calls for the same column; all zero
   (or KV_READ_STATE_INIT) before the first call. */
typedef struct KvReadState {
    int64_t offset;    /* source bytes already handed out (of the text, the bytes or the rendering) */
    int64_t remaining; /* target bytes still to hand out once known, else 0 */
    int32_t known;     /* non-zero once `remaining` holds the count */
    int32_t done;      /* non-zero once everything went out: the next call gives SQL_NO_DATA */
} KvReadState;
#define KV_READ_STATE_INIT {0, 0, 0, 0}

/* The application's buffer for one value, as SQLGetData and SQLBindCol
   give it. */
typedef struct KvCBuffer {
    int16_t c_type;             /* an SQL_C_ type; SQL_C_DEFAULT resolved by the caller (kv_type_facts) */
    int16_t numeric_precision;  /* SQL_C_NUMERIC: the ARD's precision (ODBC's default: 38 here) */
    int16_t numeric_scale;      /* SQL_C_NUMERIC: the ARD's scale (ODBC's default: 0) */
    int16_t leading_precision;  /* SQL_C_INTERVAL_*: the ARD's leading precision (ODBC's default: 2) */
    int16_t fraction_precision; /* SQL_C_INTERVAL_* with seconds: the ARD's precision (ODBC's default: 6) */
    void *target;               /* may be NULL: only the length is reported */
    SQLLEN buffer_length;       /* bytes at `target`; ignored for the fixed-size C types */
    SQLLEN *length;             /* length or indicator output; may be NULL unless the value is NULL */
} KvCBuffer;

/* A KvCBuffer for `c_type` with ODBC's default precisions. */
KV_EXPORT KvCBuffer kv_c_buffer(int c_type, void *target, SQLLEN buffer_length, SQLLEN *length);

/* Moves `value` into the application's buffer with the rules of ODBC's
   SQL-to-C conversions, continuing where `state` stands:
   - SQL_C_CHAR receives the plain text (a numeric at its scale, 1.5000 in
     NUMERIC(18,4); dates yyyy-mm-dd, times hh:mm:ss, timestamps with their
     fraction's significant digits; binary data as upper-case hexadecimal;
     never literal syntax), SQL_C_WCHAR the same as UTF-16 through the
     library's codec, SQL_C_BINARY the bytes (of a number, date or interval:
     its C structure). Character and binary data go out in pieces: the
     length output gives the bytes that remained before the call, a cut
     piece is SQL_SUCCESS_WITH_INFO with 01004, and a piece never ends
     inside a UTF-8 sequence or between the halves of a surrogate pair
     (unless the buffer cannot hold one whole character: SQL_C_CHAR then
     receives its first bytes, SQL_C_WCHAR nothing). A number whose whole
     digits (or a date or time whose fields) do not fit is 22003 instead.
   - Long values are read from their LongBuffer (which must be there),
     a piece at a time: memory stays bounded by the piece.
   - Numbers: 01S07 when fraction digits were cut (psqlodbc's and ODBC's
     truncation toward zero), 22003 when whole digits would be lost
     (SQL_C_BIT takes 0 and 1, and cuts what lies between); text is read
     as a number (blanks around it allowed), 22018 when it is none.
   - Dates, times and timestamps: 01S07 when a time or fraction part is
     cut; text is read as yyyy-mm-dd, hh:mm:ss[.f] or both, 22018 when it
     is none of them, 22007 when it is one but names no valid date or time.
   - Intervals: from an interval of the same class, a number (to a
     single-field interval) or text: the interval's value for the target's
     fields ('3 04:05:06.5' DAY TO SECOND, '-1-6' YEAR TO MONTH: a sign
     before the leading field, '-' between years and months, a blank after
     the days, ':' between hours, minutes and seconds) or its whole literal
     (INTERVAL '3 04:05' DAY TO MINUTE, the qualifier naming the target's
     fields), 22018 when it is neither or a trailing field is out of its
     range (months 0-11, hours 0-23, minutes and seconds 0-59); 22015 when
     the leading field exceeds the leading precision, 01S07 when trailing
     fields or fraction digits were cut.
   - SQL_C_GUID: from text (8-4-4-4-12 hexadecimal digits, braces allowed)
     or 16 bytes.
   - Any pairing ODBC's table forbids is 07006; an unknown C type HY003.
   - NULL: SQL_NULL_DATA in the length output, 22002 when there is none.
   Returns SQL_SUCCESS, SQL_SUCCESS_WITH_INFO (`*sqlstate` 01004 or
   01S07), SQL_ERROR (`*sqlstate` names the failure; nothing is handed out
   and `state` stays) or SQL_NO_DATA once all was handed out; `*sqlstate`
   is NULL on plain success. A LongBuffer that cannot be read is HY000. */
KV_EXPORT int kv_value_to_c(const Value *value, const KvCBuffer *buffer, KvReadState *state, const char **sqlstate);

/* A parameter as SQLBindParameter gives it, with its length read. */
typedef struct KvCParameter {
    int16_t c_type;         /* an SQL_C_ type; SQL_C_DEFAULT resolved by the caller */
    int16_t sql_type;       /* the parameter's SQL type */
    int16_t decimal_digits; /* scale of NUMERIC and DECIMAL (fractional seconds are kept as given) */
    int16_t in_call;        /* non-zero inside {call}: SQL_DEFAULT_PARAM asks for the default */
    SQLULEN column_size;    /* characters, bytes or digits; 0 when not known (no check) */
    const void *data;       /* ParameterValuePtr */
    SQLLEN length;          /* the value at StrLen_or_IndPtr; SQL_NTS when that pointer is NULL */
} KvCParameter;

/* Makes a Value on `handle` of the parameter's application data with the
   rules of ODBC's C-to-SQL conversions, into `*out`:
   - SQL_NULL_DATA gives a NULL value; SQL_DEFAULT_PARAM gives `*out` NULL
     (the procedure's default) inside {call} and 07S01 elsewhere; any other
     negative length but SQL_NTS is HY090, and then nothing is read at
     `data`: application memory never reaches the database.
   - Text (SQL_C_CHAR, or SQL_C_WCHAR made UTF-8 through the codec) for a
     character type is a string; longer than `column_size` characters it is
     22001, unless only blanks are cut (01004). For a number it is read as
     one (22018 for junk, 22003 beyond 38 digits); for an interval as its
     value or literal, as kv_value_to_c reads them (22018 for junk or a
     field out of range, 22015 for a leading field of more than nine
     digits; a single-field interval also takes a number); for a date, time or
     timestamp as yyyy-mm-dd, hh:mm:ss[.f] or both (22018 for junk, 22007
     for a date or time that does not exist, 22008 for a timestamp whose
     time a DATE would lose).
   - Date, time and timestamp structures are checked as dates of the
     proleptic Gregorian calendar and times of day: 22007 for a date that
     does not exist (2023-02-29), 22008 for a field out of range (12:99:99);
     a DATE parameter from a timestamp with a time is 22008; a TIME
     parameter from a date is 07006.
   - Numbers keep their C value (integers as a bigint or integer, SQL_C_BIT
     as 0 or 1, floats as a double, SQL_C_NUMERIC as it is): the server
     assigns them to the column. For a character type they become their
     text (22001 when longer than the column).
   - SQL_C_BINARY is the bytes (22001 beyond `column_size`).
   Returns SQL_SUCCESS, SQL_SUCCESS_WITH_INFO (`*sqlstate` 01004) or
   SQL_ERROR (`*sqlstate`, `*out` NULL); HY001 when memory runs out. */
KV_EXPORT int kv_c_to_value(MemHandle *handle, const KvCParameter *parameter, Value **out, const char **sqlstate);

/* Data at execution: where a series of SQLPutData pieces into one
   LongBuffer stands (a UTF-16 piece may end between a surrogate pair's
   halves). All zero before the first piece. */
typedef struct KvPutState {
    uint16_t pending; /* a high surrogate that ended the last piece */
    int16_t has_pending;
    int32_t pieces;   /* pieces appended */
} KvPutState;

/* Appends one SQLPutData piece of `c_type` (SQL_C_CHAR or SQL_C_BINARY as
   bytes, SQL_C_WCHAR as UTF-8 through the codec) to `buffer`; `length` is
   a byte count or SQL_NTS (not for SQL_C_BINARY). Returns SQL_SUCCESS, or
   SQL_ERROR with HY090 for any other negative length or a NULL `data` with
   a positive length (nothing is read), HY000 when the file cannot be
   written. The buffer's file, not memory, holds the data. */
KV_EXPORT int kv_put_piece(LongBuffer *buffer, KvPutState *state, int c_type, const void *data, SQLLEN length,
                           const char **sqlstate);

/* Ends a series of pieces: a dangling high surrogate becomes U+FFFD, and
   the buffer is rewound for reading. Returns SQL_SUCCESS, or SQL_ERROR with
   HY000. */
KV_EXPORT int kv_put_finish(LongBuffer *buffer, KvPutState *state, const char **sqlstate);

/* 1 when year-month-day is a date of the proleptic Gregorian calendar (the
   calendar Firebird and ODBC's structures use) with a year of 1 to 9999,
   else 0. Unlike the library's day numbers it knows no Julian dates: 1700-02-29
   is not a date. */
KV_EXPORT int kv_valid_date(int year, int month, int day);

/* 1 when hour:minute:second is a time of day (no leap second), else 0. */
KV_EXPORT int kv_valid_time(unsigned hour, unsigned minute, unsigned second);

/* ODBC's text for a SQLSTATE this module returns ("String data, right
   truncated" for 01004, ...); "General error" for any other. A constant. */
KV_EXPORT const char *kv_convert_message(const char *sqlstate);

KV_END_DECLS

#endif
