/* SPDX-License-Identifier: MIT */
/*
** Values as a driver keeps them: a row of every type rendered in ODBC text
** form, shared and duplicated on a statement's handle, and a small row buffer
** of flat records sorted with compare_dm.
*/
#include <kvsupp.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Builds a Value of `type` on handle h with no data bytes after the record, not NULL (indicator 0)
   and open to sharing (no_share 0); the caller sets the datum afterwards. */
static Value *make(MemHandle *h, int type)
{
    Value *v = NewValue(h, 0);
    v->type = type;
    v->indicator = 0;
    v->no_share = 0;
    return v;
}

/* The string bytes are requested with the record, one more than the character count for the
   terminator, and copied with it; length excludes the terminator, so "O'Brien" gives n = 7 and
   asks for 8 bytes. */
static Value *make_string(MemHandle *h, const char *text)
{
    size_t n = strlen(text);
    Value *v = NewValue(h, (uint32_t)n + 1);
    v->type = VT_STRING;
    v->indicator = 0;
    v->no_share = 0;
    memcpy(v->data.s, text, n + 1);
    v->length = (int32_t)n;
    return v;
}

/* One column slot of the row buffer: header and the widest datum here. */
#define SLOT (KV_FLAT_HEADER_SIZE + 16)

/* qsort hands pointers to whole SLOT-sized elements, and each element begins with its flat record,
   so they go straight to compare_dm. */
static int by_flat_value(const void *a, const void *b)
{
    return compare_dm((const FlatValue *)a, (const FlatValue *)b);
}

int main(void)
{
    printf("=== libkvsupp: values, their text forms, flat row records\n");
    /* Every value below is allocated on this handle, so releasing it at the end frees them without
       releasing each one. */
    MemHandle *stmt = kv_mem_alloc_handle(NULL);
    char text[KV_VALUE_TEXT_SIZE];

    printf("\n[1] A row of every type in ODBC text form (value_as_text)\n");
    /* Twelve slots hold the eleven values built below; n counts them and also indexes names[] in
       the loop. */
    Value *row[12];
    int n = 0;
    /* In each comma expression the Value is made first and its datum set second, with n advanced
       only in the second half so both halves address the same slot. */
    row[n] = make(stmt, VT_INTEGER), row[n++]->data.i = -42;
    row[n] = make(stmt, VT_DOUBLE), row[n++]->data.d = 2.5;
    row[n++] = make_string(stmt, "O'Brien");
    {
        /* Static, so the bytes outlive the block: data.b points at them rather than copying them,
           and both lengths are the byte count 3. */
        static unsigned char bytes[] = {0xCA, 0xFE, 0x01};
        row[n] = make(stmt, VT_BINARY);
        row[n]->data.b = bytes;
        row[n]->length = row[n]->octet_length = 3;
        n++;
    }
    row[n] = make(stmt, VT_DATE), row[n++]->data.date = (SQL_DATE_STRUCT){2026, 12, 11};
    row[n] = make(stmt, VT_TIME), row[n++]->data.time = (SQL_TIME_STRUCT){7, 30, 5};
    row[n] = make(stmt, VT_TIMESTAMP), row[n++]->data.ts = (SQL_TIMESTAMP_STRUCT){2026, 12, 11, 7, 30, 5, 0};
    row[n] = make(stmt, VT_NUMERIC), create_numeric("-1234.5678", &row[n++]->data.num, 18, 4);
    row[n] = make(stmt, VT_BIGINT), row[n++]->data.big = 9007199254740993LL;
    {
        Value *iv = make(stmt, VT_INTERVAL_DS);
        /* Zeroing first clears the sign and every field not set below. */
        memset(&iv->data.iv, 0, sizeof iv->data.iv);
        iv->data.iv.interval_type = SQL_IS_DAY_TO_SECOND;
        iv->data.iv.intval.day_second.day = 1;
        iv->data.iv.intval.day_second.hour = 2;
        iv->data.iv.intval.day_second.minute = 3;
        iv->data.iv.intval.day_second.second = 4;
        iv->data.iv.intval.day_second.fraction = 500000000;
        iv->leading_precision = 2;
        iv->fraction_precision = 6;
        row[n++] = iv;
    }
    /* An indicator of -1 makes this INTEGER NULL; row[10] is used again later as the NULL operand
       in comparisons and in the row buffer. */
    row[n] = make(stmt, VT_INTEGER), row[n]->indicator = -1, n++;
    const char *names[] = {"INTEGER", "DOUBLE", "VARCHAR", "VARBINARY", "DATE", "TIME",
                           "TIMESTAMP", "NUMERIC", "BIGINT", "INTERVAL", "NULL"};
    for (int i = 0; i < n; i++)
        printf("    %-9s %s\n", names[i], value_as_text(row[i], text));
    /* row[6] is the TIMESTAMP; its time fields are zeroed before the rendering that takes these
       quoting strings and a final flag of 1. */
    row[6]->data.ts.hour = row[6]->data.ts.minute = row[6]->data.ts.second = 0;
    printf("    timestamp at midnight, compact: %s\n",
           value_as_text_ex(row[6], text, "'", "'", "'", "'", "'", "'", "x'", "'", 1));

    printf("\n[2] Sharing and duplicating on the statement's handle\n");
    /* row[2] is the VARCHAR; the printout reports whether duplicating it on its own handle
       returned the same record, and its ref_count. */
    Value *shared = duplicate_value_ex(stmt, row[2]);
    printf("    duplicate_value_ex on the same handle: same record %s, ref_count %d\n",
           shared == row[2] ? "yes" : "no", row[2]->ref_count);
    /* This handle is created with stmt passed as its argument, and the duplicate made on it is
       reported as a distinct record. */
    MemHandle *other = kv_mem_alloc_handle(stmt);
    Value *copy = duplicate_value_ex(other, row[2]);
    printf("    on another handle: a copy %s holding %s\n", copy != row[2] ? "yes" : "no",
           value_as_text(copy, text));
    /* Gives back the reference taken by duplicate_value_ex on stmt. */
    release_value(stmt, shared);
    /* Setting row[0] to 5 makes the second comparison an INTEGER against the string '5'; the third
       sets the NULL row[10] against it. */
    row[0]->data.i = 5;
    printf("    compare_values('abc', 'abc  ') = %d; (5, '5') = %d; (NULL, 5) = %d\n",
           compare_values(make_string(stmt, "abc"), make_string(stmt, "abc  ")),
           compare_values(row[0], make_string(stmt, "5")), compare_values(row[10], row[0]));

    printf("\n[3] A row buffer of flat records, sorted with compare_dm\n");
    const char *cities[] = {"Oslo", "Bergen", "Trondheim", "Alesund", "Bodo"};
    /* Each of the six slots holds a header and 16 data bytes; the longest city, "Trondheim", needs
       9 of them. */
    unsigned char buffer[6][SLOT];
    for (int i = 0; i < 5; i++)
        value_to_dm((FlatValue *)buffer[i], make_string(stmt, cities[i]));
    value_to_dm((FlatValue *)buffer[5], row[10]); /* a NULL sorts first */
    /* The slots are sorted in place; passing SLOT as the element size keeps each record whole
       while it is moved. */
    qsort(buffer, 6, SLOT, by_flat_value);
    for (int i = 0; i < 6; i++) {
        /* The read-back Value gets 16 data bytes, the slot's datum width, and is typed VT_STRING
           before dm_to_value fills it. */
        Value *back = NewValue(stmt, 16);
        back->type = VT_STRING;
        dm_to_value((const FlatValue *)buffer[i], back);
        printf("    %d: %s (%d data bytes)\n", i + 1, value_as_text(back, text),
               get_length_from_dm((const FlatValue *)buffer[i], back));
    }
    printf("    a VARCHAR(16) column takes %d bytes per row\n",
           KV_FLAT_HEADER_SIZE + get_dm_length(SQL_VARCHAR, 16));

    kv_mem_release_handle(stmt);
    printf("\n    statement handle released: every value is gone\n");
    return 0;
}
