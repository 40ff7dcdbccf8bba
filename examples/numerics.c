/* SPDX-License-Identifier: MIT */
/*
** Exact numerics as a driver evaluates them: adds, multiplies, divides and
** compares NUMERIC values with numeric_operation, and a division by zero that
** comes back through the evaluation's error exit with its diagnostic.
*/
#include <kvsupp.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

/* The operation codes are passed to numeric_operation as its op argument. */
enum { OP_ADD = 1, OP_MULTIPLY = 4, OP_DIVIDE = 5, OP_EQUAL = 11 };

/* The node is allocated on mem and typed; result slots are created with type 0 and are filled in
   by numeric_operation. */
static Value *new_value(MemHandle *mem, int type)
{
    Value *v = newNode(sizeof(Value), KV_NODE_VALUE, mem);
    if (v)
        v->type = type;
    return v;
}

/* A NUMERIC(38, scale) value read from decimal text. */
static Value *numeric(MemHandle *mem, const char *text, int scale)
{
    /* The precision is fixed at 38 and the scale is the caller's; a nonzero return from
       create_numeric yields NULL, which the allocation check in main also catches. */
    Value *v = new_value(mem, VT_NUMERIC);
    if (v && create_numeric(text, &v->data.num, 38, scale) == 0) {
        v->precision = 38;
        v->scale = scale;
        return v;
    }
    return NULL;
}

static Value *integer(MemHandle *mem, int i)
{
    Value *v = new_value(mem, VT_INTEGER);
    if (v)
        v->data.i = i;
    return v;
}

/* The Value points at the caller's buffer without copying it, so the buffer must outlive the
   Value; main's array does. */
static Value *string(MemHandle *mem, char *text)
{
    Value *v = new_value(mem, VT_STRING);
    if (v) {
        v->data.s = text;
        v->length = (int)strlen(text);
    }
    return v;
}

static const char *text_of(const Value *v, char *buffer, int size)
{
    if (v->type == VT_NUMERIC)
        numeric_to_string(&v->data.num, buffer, size, NULL);
    else if (v->type == VT_STRING)
        snprintf(buffer, (size_t)size, "'%s'", v->data.s);
    else
        snprintf(buffer, (size_t)size, "%d", v->data.i);
    return buffer;
}

/* Evaluates `left op right` into `result` and prints it. */
static void show(EvalContext *context, Value *left, int op, const char *sign, Value *right, Value *result)
{
    char a[200], b[200], r[200];
    text_of(left, a, sizeof a); /* before: the result may be an operand */
    text_of(right, b, sizeof b);
    numeric_operation(left, right, result, context, op);
    printf("  %s %s %s = %s", a, sign, b,
           op == OP_EQUAL ? (result->data.i ? "true" : "false") : text_of(result, r, sizeof r));
    if (result->type == VT_NUMERIC)
        printf("   (scale %d)", result->data.num.scale);
    printf("\n");
}

int main(void)
{
    MemHandle *mem = kv_mem_alloc_handle(NULL);
    DriverStatement stmt;
    EvalContext context;
    char one_and_a_half[] = "1.50";
    char state[6], message[256];
    int32_t native = 0;
    Value *price, *quantity, *shipping, *rate, *subtotal, *total, *tax, *result, *zero;

    memset(&stmt, 0, sizeof stmt);
    /* Zeroing the context before it is filled in leaves its status and any unset fields at 0. */
    memset(&context, 0, sizeof context);
    stmt.kind = KV_KIND_STATEMENT;
    /* The statement carries an error header, so a failed evaluation can record its diagnostic
       there for the error exit to read. */
    stmt.error_header = CreateErrorHeader(mem, NULL);
    context.stmt = &stmt;
    context.mem = mem;

    price = numeric(mem, "19.99", 2);
    quantity = integer(mem, 3);
    shipping = numeric(mem, "4.95", 2);
    rate = numeric(mem, "0.0825", 4);
    subtotal = new_value(mem, 0);
    total = new_value(mem, 0);
    tax = new_value(mem, 0);
    result = new_value(mem, 0);
    zero = numeric(mem, "0.00", 2);
    /* A single test covers every allocation and every failed numeric parse, since each of these
       yields NULL. */
    if (!stmt.error_header || !price || !quantity || !shipping || !rate || !subtotal || !total || !tax ||
        !result || !zero) {
        fprintf(stderr, "out of memory\n");
        return 1;
    }

    /* Every evaluation runs under a setjmp: errors come back here. */
    if (setjmp(context.jump) != 0) {
        /* Passing record_count as the record number reads the most recent diagnostic. */
        GetDiagRec(stmt.error_header, stmt.error_header->record_count, state, &native, message,
                   sizeof message, NULL);
        printf("  error exit: status %d, SQLSTATE %s, \"%s\"\n", context.status, state, message);
        /* The handle is released on the error exit too, and it returns 0 because the division by
           zero below is the expected way out. */
        kv_mem_release_handle(mem);
        return 0;
    }

    printf("Exact numerics\n");
    printf("multiply (the scales add up):\n");
    show(&context, price, OP_MULTIPLY, "*", quantity, subtotal);
    show(&context, subtotal, OP_MULTIPLY, "*", rate, tax);
    printf("add (at the larger scale, exactly):\n");
    show(&context, subtotal, OP_ADD, "+", shipping, total);
    /* The total is both an operand and the result; show reads both operands' text before the
       operation overwrites it. */
    show(&context, total, OP_ADD, "+", tax, total);
    show(&context, numeric(mem, "3402823669209384634633746074317682114.50", 2), OP_ADD, "+",
         numeric(mem, "0.05", 2), result);
    printf("divide (rounded at the dividend's scale, half to even):\n");
    show(&context, total, OP_DIVIDE, "/", quantity, result);
    show(&context, numeric(mem, "2.00", 2), OP_DIVIDE, "/", integer(mem, 3), result);
    show(&context, integer(mem, 7), OP_DIVIDE, "/", numeric(mem, "2.0", 1), result);
    printf("compare:\n");
    show(&context, numeric(mem, "1.5", 1), OP_EQUAL, "=", string(mem, one_and_a_half), result);
    printf("divide by zero:\n");
    /* The division by zero leaves through the setjmp above, so the lines after it run only if no
       error exit occurs. */
    show(&context, total, OP_DIVIDE, "/", zero, result);
    printf("  not reached\n");
    kv_mem_release_handle(mem);
    return 1;
}
