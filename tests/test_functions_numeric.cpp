// SPDX-License-Identifier: MIT
// The numeric scalar functions, called through the catalogue and
// execute_function: tables of ordinary values, NULLs, domain edges, huge and
// tiny doubles, negative places, exact arguments that keep their type, and
// every error exit with its diagnostic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "functions_internal.h"
#include "numeric_test_util.h"

namespace {

// A fixture of table-driven tests for the numeric scalar functions. Small builders make typed
// Value arguments, and call or expect_error run them through the function catalogue. Each run goes
// through execute_function inside numtest::guarded, which gives 0 when the function returns
// normally and -1 when it takes the error exit. call hands back the result and turns any error
// exit into a test failure. expect_error demands the error exit and checks the posted diagnostic,
// then clears context.status so the cases that follow in the same test start from a zero status.
constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each builder sets the type tag and one data field, leaving everything else as new_value gives
// it.
class NumericFunctions : public numtest::EvalFixture {
protected:
    Value *i(int32_t x)
    {
        Value *v = new_value(VT_INTEGER);
        v->data.i = x;
        return v;
    }
    Value *d(double x)
    {
        Value *v = new_value(VT_DOUBLE);
        v->data.d = x;
        return v;
    }
    Value *big(int64_t x)
    {
        Value *v = new_value(VT_BIGINT);
        v->data.big = x;
        return v;
    }
    // An exact numeric: decimal magnitude, scale and sign (0 negative).
    Value *n(const char *magnitude, int scale, int sign = 1) { return numeric_value(magnitude, scale, sign, 38); }
    // length counts the characters only, but length + 1 bytes are allocated and copied, so data.s
    // keeps its terminator; for "abc", length is 3 and 4 bytes are used.
    Value *s(const char *text)
    {
        Value *v = new_value(VT_STRING);
        v->length = static_cast<int32_t>(std::strlen(text));
        v->data.s = static_cast<char *>(kv_mem_alloc(mem, static_cast<uint32_t>(v->length + 1)));
        std::memcpy(v->data.s, text, static_cast<std::size_t>(v->length) + 1);
        return v;
    }
    // An untyped NULL; NullInNullOut also builds typed NULLs, which keep VT_INTEGER but carry
    // SQL_NULL_DATA in the indicator.
    Value *null() { return new_value(VT_NULL); }

    // Runs function `name`; the error exit fails the test.
    Value *call(const char *name, std::vector<Value *> args)
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        const FunctionEntry *entry = sql92_get_function_info(sql92_get_function_id(name, 0));
        EXPECT_NE(entry, nullptr) << name;
        Value *result = nullptr;
        // result stays nullptr if the error exit is taken, since the assignment never completes.
        int rc = numtest::guarded(context, [&] {
            result = execute_function(entry, &context, static_cast<int32_t>(args.size()), args.data(), 0, nullptr);
        });
        EXPECT_EQ(rc, 0) << name << " left through the error exit: " << last_diagnostic().message;
        // nullptr on the error exit, so callers' ASSERT_NE stops a case instead of dereferencing a
        // stale pointer.
        return rc == 0 ? result : nullptr;
    }

    // Returns NaN when the call failed, so any EXPECT_EQ or EXPECT_DOUBLE_EQ against an expected
    // value also fails. It also insists that the result is a non-NULL double.
    double call_double(const char *name, std::vector<Value *> args)
    {
        Value *v = call(name, std::move(args));
        if (!v)
            return kNaN;
        EXPECT_EQ(v->type, VT_DOUBLE) << name;
        EXPECT_EQ(v->indicator, 0) << name;
        return v->data.d;
    }

    // Runs function `name` and expects the error exit with this diagnostic.
    void expect_error(const char *name, std::vector<Value *> args, const char *sqlstate, const char *message)
    {
        // The entry is not checked here, since the cases use only names the catalogue holds.
        const FunctionEntry *entry = sql92_get_function_info(sql92_get_function_id(name, 0));
        int rc = numtest::guarded(context, [&] {
            execute_function(entry, &context, static_cast<int32_t>(args.size()), args.data(), 0, nullptr);
        });
        // ASSERT is allowed here because this helper returns void; if the function returned
        // normally, the diagnostic checks below are skipped.
        ASSERT_EQ(rc, -1) << name << " returned";
        EXPECT_EQ(context.status, -1);
        Diagnostic diag = last_diagnostic();
        EXPECT_EQ(diag.sqlstate, sqlstate) << name;
        // Every message carries the driver's fixed bracketed prefix in front of the text the cases
        // give.
        EXPECT_EQ(diag.message, std::string("[Kestrova ODBC]") + message) << name;
        EXPECT_EQ(diag.subclass_origin, "ODBC3.0");
        // Cleared so the next case in the same loop begins with a zero status rather than the -1
        // just checked.
        context.status = 0;
    }
};

// EXPECT_DOUBLE_EQ allows 4 ULPs of difference. EXP(-1000) and POWER(10, -400) underflow to 0
// instead of erroring. POWER(2, 0.5) is 1 because the 0.5 exponent is cut to 0 and 2^0 = 1.
TEST_F(NumericFunctions, TranscendentalValues)
{
    struct {
        const char *name;
        std::vector<double> args;
        double want;
    } cases[] = {
        {"ACOS", {1}, 0},
        {"ACOS", {-1}, kPi},
        {"ASIN", {1}, kPi / 2},
        {"ASIN", {-0.5}, -kPi / 6},
        {"ATAN", {1}, kPi / 4},
        {"ATAN", {1e308}, kPi / 2},
        {"ATAN2", {1, -1}, 3 * kPi / 4}, // y first: the second quadrant
        {"ATAN2", {-1, -1}, -3 * kPi / 4},
        {"COS", {0}, 1},
        {"COS", {kPi}, -1},
        {"SIN", {kPi / 2}, 1},
        {"TAN", {kPi / 4}, 1},
        {"COT", {kPi / 4}, 1},
        {"EXP", {0}, 1},
        {"EXP", {1}, std::numbers::e},
        {"EXP", {-1000}, 0},
        {"LOG", {std::numbers::e}, 1},
        {"LOG", {5e-324}, -744.44007192138126},
        {"LOG10", {100}, 2},
        {"LOG10", {1e-300}, -300},
        {"SQRT", {0}, 0},
        {"SQRT", {2.25}, 1.5},
        {"SQRT", {1e308}, 1e154},
        {"PI", {}, kPi},
        {"DEGREES", {kPi}, 180},
        {"DEGREES", {-kPi / 2}, -90},
        {"DEGREES", {2e306}, 2e306 / kPi * 180}, // x * 180 alone would overflow
        {"RADIANS", {180}, kPi},
        {"RADIANS", {1.7e308}, 1.7e308 / 180 * kPi},
        {"POWER", {2, 10}, 1024},
        {"POWER", {2, 0.5}, 1}, // the exponent is an integer, cut toward zero
        {"POWER", {2, -1}, 0.5},
        {"POWER", {-2, 3}, -8},
        {"POWER", {0, 0}, 1},
        {"POWER", {10, -400}, 0},
    };
    // Every argument is built as a VT_DOUBLE, whatever the function.
    for (const auto &c : cases) {
        std::vector<Value *> args;
        for (double a : c.args)
            args.push_back(d(a));
        double got = call_double(c.name, args);
        // The failure message shows only the first argument; 0 is printed for PI, which has none.
        EXPECT_DOUBLE_EQ(got, c.want) << c.name << "(" << (c.args.empty() ? 0 : c.args[0]) << ")";
    }
    // Unlike the table above, this is an exact comparison, so PI must give M_PI bit for bit.
    EXPECT_EQ(call_double("PI", {}), M_PI);
}

// Domain errors report HY000 and overflow reports 22003; infinite or NaN arguments also report
// 22003, except a NaN POWER exponent, which is 22018. DEGREES(1.7e308) is about 9.7e309 whichever
// way it is computed, beyond the double range. ROUND(1.797e308, -308) rounds up to 2e308 and
// overflows. Places, exponents and seeds of 3e9 lie outside int32, so they are range errors.
TEST_F(NumericFunctions, DomainAndRangeErrors)
{
    const char *domain = "DOMAIN error", *range = "Numeric value out of range", *zero = "Division by zero";
    const char *not_a_number = "Invalid character value for a numeric operand";
    struct {
        const char *name;
        std::vector<double> args;
        const char *sqlstate, *message;
    } cases[] = {
        {"ACOS", {2}, "HY000", domain},          {"ACOS", {-1.0000001}, "HY000", domain},
        {"ASIN", {-1.5}, "HY000", domain},       {"COT", {0}, "HY000", domain},
        {"LOG", {0}, "HY000", domain},           {"LOG", {-1}, "HY000", domain},
        {"LOG10", {-1}, "HY000", domain},        {"LOG10", {0}, "HY000", domain},
        {"SQRT", {-1}, "HY000", domain},         {"SQRT", {-1e-300}, "HY000", domain},
        {"EXP", {1000}, "22003", range},         {"POWER", {10, 400}, "22003", range},
        {"POWER", {0, -1}, "22012", zero},       {"DEGREES", {1.7e308}, "22003", range},
        {"COS", {INFINITY}, "22003", range},     {"SIN", {kNaN}, "22003", range},
        {"ACOS", {kNaN}, "22003", range},        {"ABS", {-INFINITY}, "22003", range},
        {"POWER", {2, 3e9}, "22003", range},     {"POWER", {2, kNaN}, "22018", not_a_number},
        {"ROUND", {1.7976931348623157e308, -308}, "22003", range},
        {"ROUND", {1.5, 3e9}, "22003", range},   {"TRUNCATE", {1.5, -3e9}, "22003", range},
        {"ROUND", {INFINITY, 0}, "22003", range}, {"CEILING", {kNaN}, "22003", range},
        {"RAND", {3e9}, "22003", range},
    };
    // Each case is rebuilt from doubles, so every argument, including places and seeds, reaches
    // the function as VT_DOUBLE.
    for (const auto &c : cases) {
        std::vector<Value *> args;
        for (double a : c.args)
            args.push_back(d(a));
        // Labels the failures from expect_error with the function name.
        SCOPED_TRACE(c.name);
        expect_error(c.name, args, c.sqlstate, c.message);
    }
}

// Every argument position: a NULL there gives a NULL result; so does a
// missing argument.
TEST_F(NumericFunctions, NullInNullOut)
{
    // At the tested position, odd positions get an untyped VT_NULL and even positions get an
    // integer 0 marked NULL by its indicator; every other argument is 1. One-argument functions
    // therefore see only the typed NULL. Because LOG(0) and COT(0) would otherwise be domain
    // errors, the NULL must be honoured before the value is used.
    struct {
        const char *name;
        int arity;
    } functions[] = {{"ABS", 1},  {"ACOS", 1},    {"ASIN", 1},  {"ATAN", 1},  {"ATAN2", 2}, {"CEILING", 1},
                     {"COS", 1},  {"COT", 1},     {"DEGREES", 1}, {"EXP", 1}, {"FLOOR", 1}, {"LOG", 1},
                     {"LOG10", 1}, {"MOD", 2},    {"POWER", 2}, {"RADIANS", 1}, {"RAND", 1}, {"ROUND", 2},
                     {"SIGN", 1}, {"SIN", 1},     {"SQRT", 1},  {"TAN", 1},   {"TRUNCATE", 2}};
    for (const auto &f : functions) {
        for (int position = 0; position < f.arity; ++position) {
            std::vector<Value *> args;
            for (int a = 0; a < f.arity; ++a) {
                Value *v = a == position ? (position % 2 ? null() : i(0)) : i(1);
                if (a == position && position % 2 == 0)
                    v->indicator = SQL_NULL_DATA; // a typed NULL
                args.push_back(v);
            }
            Value *result = call(f.name, args);
            ASSERT_NE(result, nullptr) << f.name;
            EXPECT_EQ(result->indicator, SQL_NULL_DATA) << f.name << " NULL at " << position;
        }
    }
    // Across all these calls, no diagnostic record may have been posted.
    EXPECT_EQ(stmt.error_header->record_count, 0);
}

// A missing or extra argument is one error for every function, string,
// numeric or datetime alike: never NULL, never a read past argv.
TEST_F(NumericFunctions, ArgumentCountIsCheckedOnce)
{
    // Each case passes a count the catalogue does not allow, including string and datetime
    // functions. The argument values never matter, because the count is rejected first.
    const char *wrong = "Wrong number of arguments to a scalar function";
    struct {
        const char *name;
        std::vector<Value *> args;
    } cases[] = {
        {"ABS", {}}, {"SQRT", {i(1), i(2)}}, {"ATAN2", {i(1)}}, {"MOD", {i(1), i(2), i(3)}}, {"ROUND", {d(1)}},
        {"PI", {i(1)}}, {"RAND", {i(1), i(2)}}, {"YEAR", {}}, {"TIMESTAMPDIFF", {i(1), i(2)}}, {"NOW", {i(1)}},
        {"CURRENT_TIME", {i(1), i(2)}}, {"CONCAT", {s("a")}}, {"LENGTH", {s("a"), s("b")}}, {"LOCATE", {s("a")}},
        {"LOCATE", {s("a"), s("b"), i(1), i(2)}}, {"SUBSTRING", {s("a")}}, {"IFNULL", {i(1)}}, {"USER", {i(1)}},
        {"INSERT", {s("a"), i(1), i(1)}},
    };
    // Every case reports the same HY000 and message, whatever the function family.
    for (auto &c : cases)
        expect_error(c.name, c.args, "HY000", wrong);
    // The counts the catalogue gives are accepted, optional arguments included.
    EXPECT_NE(call("LOCATE", {s("b"), s("abc")}), nullptr);
    EXPECT_NE(call("LOCATE", {s("b"), s("abc"), i(1)}), nullptr);
    EXPECT_NE(call("RAND", {}), nullptr);
    EXPECT_NE(call("CURRENT_TIMESTAMP", {i(3)}), nullptr);
    EXPECT_NE(call("SUBSTRING", {s("abc"), i(2)}), nullptr);
}

// A number is a number whatever its type; text that is no number is 22018,
// and a bit, a datetime or binary data (which hold none) 07006.
TEST_F(NumericFunctions, ArgumentsThatAreNoNumbers)
{
    // The bit holds 1 and the date holds real fields, yet both are refused. The binary value has
    // no data set, so only its type is looked at.
    Value *bit = new_value(VT_BIT);
    bit->data.i = 1;
    Value *date = new_value(VT_DATE);
    date->data.date = {2024, 1, 1};
    Value *binary = new_value(VT_BINARY);
    const char *not_a_number = "Invalid character value for a numeric operand";
    const char *no_number = "Restricted data type attribute violation";
    struct {
        const char *name;
        std::vector<Value *> args;
        const char *sqlstate;
    } cases[] = {
        {"ABS", {s("abc")}, "22018"}, {"ABS", {s("NaN")}, "22018"}, {"ABS", {s("1.5x")}, "22018"},
        {"ABS", {s("")}, "22018"}, {"ABS", {s("- 1")}, "22018"}, {"SQRT", {s("inf")}, "22018"},
        {"ROUND", {d(1.5), s("one")}, "22018"}, {"MOD", {s("7"), s("x")}, "22018"},
        {"ROUND", {d(1.5), d(kNaN)}, "22018"},
        {"ABS", {bit}, "07006"}, {"ABS", {date}, "07006"}, {"ABS", {binary}, "07006"},
        {"SIGN", {bit}, "07006"}, {"CEILING", {date}, "07006"}, {"ROUND", {bit, i(0)}, "07006"},
        {"SIN", {date}, "07006"}, {"POWER", {i(2), date}, "07006"},
    };
    for (auto &c : cases)
        expect_error(c.name, c.args, c.sqlstate, std::string(c.sqlstate) == "22018" ? not_a_number : no_number);
}

// For each input type, ABS returns that same type, and a numeric keeps its precision and scale as
// well.
TEST_F(NumericFunctions, AbsKeepsTheArgumentType)
{
    Value *v = call("ABS", {i(-5)});
    EXPECT_EQ(v->type, VT_INTEGER);
    EXPECT_EQ(v->data.i, 5);
    v = call("ABS", {big(-5000000000)});
    EXPECT_EQ(v->type, VT_BIGINT);
    EXPECT_EQ(v->data.big, 5000000000);
    EXPECT_EQ(call_double("ABS", {d(-1.5)}), 1.5);
    // ABS(-0.0) must give +0, so it cannot be done by flipping the sign only when x <= 0.
    EXPECT_FALSE(std::signbit(call_double("ABS", {d(-0.0)})));

    // The magnitude "1230" at scale 2 with sign 0 is -12.30 at precision 7; the result is 12.30
    // with sign 1.
    v = call("ABS", {numeric_value("1230", 2, 0, 7)});
    EXPECT_EQ(v->type, VT_NUMERIC);
    EXPECT_TRUE(numtest::is_numeric(v->data.num, "1230", 2, 1));
    EXPECT_EQ(v->precision, 7);
    EXPECT_EQ(v->scale, 2);

    EXPECT_EQ(call_double("ABS", {s(" -3.5 ")}), 3.5); // a number in text is a double
    EXPECT_EQ(stmt.error_header->record_count, 0);

    // Never a negative absolute value.
    expect_error("ABS", {i(INT32_MIN)}, "22003", "Numeric value out of range");
    expect_error("ABS", {big(INT64_MIN)}, "22003", "Numeric value out of range");
}

// For every argument type, the result is VT_INTEGER. n("1", 2, 0) is -0.01, NaN gives 0, and the
// smallest subnormal 5e-324 still gives 1.
TEST_F(NumericFunctions, SignOfEveryType)
{
    struct {
        Value *x;
        int want;
    } cases[] = {
        {d(-0.5), -1}, {d(0), 0}, {i(3), 1}, {i(INT32_MIN), -1}, {big(-1), -1}, {big(INT64_MAX), 1},
        {n("1", 2, 0), -1}, {n("0", 2, 0), 0}, {n("5", 0), 1}, {d(kNaN), 0}, {s("-3"), -1}, {d(5e-324), 1},
    };
    for (const auto &c : cases) {
        Value *v = call("SIGN", {c.x});
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->type, VT_INTEGER);
        // The failure message prints the argument's type tag.
        EXPECT_EQ(v->data.i, c.want) << "type " << c.x->type;
    }
}

// ROUND and TRUNCATE of doubles work on the decimal value the user wrote:
// half away from zero, and 1.005 is 1.005, not 1.00499999999999989...
TEST_F(NumericFunctions, RoundAndTruncateDoubles)
{
    // EXPECT_EQ is exact, so each result must be the double nearest the decimal answer. For
    // example, 1.005 is stored just below 1.005, yet it must round to 1.01, and 0.1 + 0.2
    // (0.30000000000000004) must give 0.3. For 1e300, -299 places are already a multiple, so the
    // value is unchanged; at -301 places the value is less than half of 10^301, so it gives 0.
    struct {
        double x;
        int places;
        double round, truncate;
    } cases[] = {
        {2.5, 0, 3, 2},
        {-2.5, 0, -3, -2},
        {-2.4, 0, -2, -2},
        {-0.5, 0, -1, 0},
        {-1.2, 0, -1, -1},
        {9.5, 0, 10, 9},
        {1.005, 2, 1.01, 1},
        {2.675, 2, 2.68, 2.67},
        {4.35, 1, 4.4, 4.3},
        {0.29, 2, 0.29, 0.29},
        {0.1 + 0.2, 1, 0.3, 0.3},
        {1.2345, 2, 1.23, 1.23},
        {1.999, 2, 2, 1.99},
        {-1.999, 2, -2, -1.99},
        {999.9999, 3, 1000, 999.999},
        {0.05, 1, 0.1, 0},
        {0.049, 1, 0, 0},
        {1250, -2, 1300, 1200},
        {1234.5, -2, 1200, 1200},
        {-1250, -2, -1300, -1200},
        {5, -1, 10, 0},
        {10000000000000002.0, -1, 1e16, 1e16},
        {123.456, 1000, 123.456, 123.456}, // places beyond the digits: the value
        {123.456, -1000, 0, 0},            // far before the first digit: 0
        {123.456, INT32_MAX, 123.456, 123.456},
        {123.456, INT32_MIN, 0, 0},
        {1e300, -299, 1e300, 1e300},
        {1e300, -301, 0, 0},
        {5e-324, 400, 5e-324, 5e-324},
        {5e-324, 300, 0, 0},
        {1.7976931348623157e308, 0, 1.7976931348623157e308, 1.7976931348623157e308},
        {0, 3, 0, 0},
    };
    // Every case is run through both ROUND and TRUNCATE with the same arguments.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " at " << c.places);
        double r = call_double("ROUND", {d(c.x), i(c.places)});
        double t = call_double("TRUNCATE", {d(c.x), i(c.places)});
        EXPECT_EQ(r, c.round);
        EXPECT_EQ(t, c.truncate);
        // Results such as TRUNCATE(-0.5, 0) must come out +0, not -0.
        EXPECT_FALSE(std::signbit(r) && r == 0) << "negative zero";
        EXPECT_FALSE(std::signbit(t) && t == 0) << "negative zero";
    }
    // Places given as a double are cut toward zero; a numeric string is a double.
    EXPECT_EQ(call_double("ROUND", {d(1.2345), d(2.9)}), 1.23);
    EXPECT_EQ(call_double("ROUND", {s("2.5"), i(0)}), 3);
}

// Integers, bigints and exact numerics keep their type (and a numeric its
// scale) through ROUND, TRUNCATE, CEILING and FLOOR.
TEST_F(NumericFunctions, ExactArgumentsKeepTheirType)
{
    // Integers round half away from zero: 1250 at -2 gives 1300, while 1249 gives 1200. Places
    // beyond the digit count give 0, as for 7 at -30 and INT32_MIN at -12.
    struct {
        const char *name;
        int32_t x, places, want;
    } integers[] = {
        {"ROUND", 1250, -2, 1300},   {"ROUND", -1250, -2, -1300}, {"ROUND", 1249, -2, 1200},
        {"ROUND", 5, 0, 5},          {"ROUND", 7, -30, 0},        {"ROUND", 7, 3, 7},
        {"TRUNCATE", 1299, -2, 1200}, {"TRUNCATE", -1299, -2, -1200}, {"ROUND", INT32_MIN, -12, 0},
        {"ROUND", 2147483647, -9, 2000000000},
    };
    for (const auto &c : integers) {
        Value *v = call(c.name, {i(c.x), i(c.places)});
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->type, VT_INTEGER);
        EXPECT_EQ(v->data.i, c.want) << c.name << "(" << c.x << ", " << c.places << ")";
    }
    // 2147483647 at -1 rounds to 2147483650, one step past the int32 range, so it errors instead
    // of wrapping.
    expect_error("ROUND", {i(INT32_MAX), i(-1)}, "22003", "Numeric value out of range");

    // The bigint case repeats the same idea: ROUND of INT64_MAX at -1 carries past the 64-bit
    // range and reports 22003.
    Value *v = call("ROUND", {big(1234567890123456789), i(-18)});
    EXPECT_EQ(v->type, VT_BIGINT);
    EXPECT_EQ(v->data.big, 1000000000000000000);
    v = call("TRUNCATE", {big(-1234567890123456789), i(-18)});
    EXPECT_EQ(v->data.big, -1000000000000000000);
    expect_error("ROUND", {big(INT64_MAX), i(-1)}, "22003", "Numeric value out of range");

    // magnitude and scale give the value, as in "12345" at scale 3 for 12.345, and a sign of 0
    // means negative. The result keeps the input scale, so 12.345 rounded to 2 places is stored as
    // 12350 at scale 3. Results that reach zero carry sign 1.
    struct {
        const char *name;
        const char *magnitude;
        int scale, sign, places;
        const char *want;
        int want_sign;
    } numerics[] = {
        {"ROUND", "12345", 3, 1, 2, "12350", 1},   // 12.345 -> 12.350, scale kept
        {"ROUND", "12345", 3, 0, 2, "12350", 0},   // -12.345 -> -12.350
        {"TRUNCATE", "12345", 3, 0, 2, "12340", 0},
        {"ROUND", "12345", 3, 1, 5, "12345", 1},   // more places than the scale
        {"ROUND", "4", 3, 0, 2, "0", 1},           // -0.004 -> 0, positive
        {"ROUND", "995", 1, 1, 0, "1000", 1},      // 99.5 -> 100.0
        {"ROUND", "12345", 0, 1, -2, "12300", 1},
        {"ROUND", "5", 40, 1, 0, "0", 1},          // scale beyond 38 digits
        {"CEILING", "1230", 2, 1, 0, "1300", 1},   // 12.30 -> 13.00
        {"CEILING", "1230", 2, 0, 0, "1200", 0},   // -12.30 -> -12.00
        {"FLOOR", "1230", 2, 1, 0, "1200", 1},
        {"FLOOR", "1230", 2, 0, 0, "1300", 0},     // -12.30 -> -13.00
        {"CEILING", "5", 1, 0, 0, "0", 1},         // -0.5 -> 0, positive
        {"FLOOR", "1200", 2, 1, 0, "1200", 1},
        {"CEILING", "17", -2, 1, 0, "17", 1},      // 1700 at scale -2: already whole
    };
    for (const auto &c : numerics) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.magnitude << " scale " << c.scale);
        std::vector<Value *> args{n(c.magnitude, c.scale, c.sign)};
        // Only ROUND and TRUNCATE take a places argument; CEILING and FLOOR are called with the
        // numeric alone.
        if (std::string(c.name) == "ROUND" || std::string(c.name) == "TRUNCATE")
            args.push_back(i(c.places));
        Value *r = call(c.name, args);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->type, VT_NUMERIC);
        EXPECT_EQ(r->scale, c.scale);
        EXPECT_TRUE(numtest::is_numeric(r->data.num, c.want, c.scale, c.want_sign));
    }
    // max ends in 5, so rounding it at -1 carries upward. Its ceiling at scale 1 adds one to the
    // whole part, and both are expected to overflow. CEILING of 5e-40 is 1, which at the kept
    // scale 40 would need more than 38 digits.
    const char *max = "340282366920938463463374607431768211455";
    expect_error("ROUND", {n(max, 0), i(-1)}, "22003", "Numeric value out of range");
    expect_error("CEILING", {n("5", 40)}, "22003", "Numeric value out of range");
    expect_error("CEILING", {n(max, 1)}, "22003", "Numeric value out of range");
}

// The ceiling of the smallest subnormal is 1, and CEILING(-0.5) must be +0. Integer and bigint
// arguments come back unchanged and keep their type, even INT64_MIN.
TEST_F(NumericFunctions, CeilingAndFloor)
{
    struct {
        double x, ceiling, floor;
    } cases[] = {
        {1.2, 2, 1}, {-1.2, -1, -2}, {1e10, 1e10, 1e10}, {-1e10, -1e10, -1e10}, {-0.5, 0, -1},
        {1e300, 1e300, 1e300}, {5e-324, 1, 0}, {2, 2, 2},
    };
    for (const auto &c : cases) {
        double ceiling = call_double("CEILING", {d(c.x)});
        EXPECT_EQ(ceiling, c.ceiling) << c.x;
        EXPECT_FALSE(std::signbit(ceiling) && ceiling == 0) << "negative zero";
        EXPECT_EQ(call_double("FLOOR", {d(c.x)}), c.floor) << c.x;
    }
    Value *v = call("CEILING", {i(-7)});
    EXPECT_EQ(v->type, VT_INTEGER);
    EXPECT_EQ(v->data.i, -7);
    v = call("FLOOR", {big(INT64_MIN)});
    EXPECT_EQ(v->type, VT_BIGINT);
    EXPECT_EQ(v->data.big, INT64_MIN);
}

// The sign of the result follows the dividend, as with C's %: MOD(7, -3) is 1 and MOD(-7, 3) is
// -1. The INT32_MIN or INT64_MIN by -1 cases must give 0 rather than overflow. 4294967302 is 7 ×
// 613566757 + 3, so the answer is 3; truncated to 32 bits it would be 6 and give 6. A whole double
// 7.0 yields VT_INTEGER, while whole numerics of that size yield VT_BIGINT.
TEST_F(NumericFunctions, Mod)
{
    struct {
        Value *a, *b;
        int type;
        int64_t want;
    } cases[] = {
        {i(7), i(-3), VT_INTEGER, 1},
        {i(-7), i(3), VT_INTEGER, -1},
        {i(-7), i(-3), VT_INTEGER, -1},
        {i(INT32_MIN), i(-1), VT_INTEGER, 0},
        {i(0), i(5), VT_INTEGER, 0},
        {d(7.0), i(2), VT_INTEGER, 1},
        {s("17"), i(5), VT_INTEGER, 2},
        {big(4294967302), i(7), VT_BIGINT, 3}, // in 64 bits, not cut to 6
        {n("4294967302", 0), i(7), VT_BIGINT, 3},
        {n("4294967302000", 3), i(7), VT_BIGINT, 3}, // 4294967302.000 is whole
        {big(INT64_MIN), big(-1), VT_BIGINT, 0},
        {big(INT64_MIN), i(10), VT_BIGINT, -8},
    };
    for (const auto &c : cases) {
        Value *v = call("MOD", {c.a, c.b});
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->type, c.type);
        // The expected value is read from the field that matches the expected type.
        EXPECT_EQ(c.type == VT_BIGINT ? v->data.big : v->data.i, c.want);
    }
    expect_error("MOD", {i(5), i(0)}, "22012", "Division by zero");
    expect_error("MOD", {big(5), d(0.0)}, "22012", "Division by zero");
    const char *range = "Numeric value out of range";
    // A dividend that is not a whole number, or too large for the arithmetic in use, is 22003; a
    // NaN is 22018; a zero divisor of any type is 22012.
    expect_error("MOD", {d(7.5), i(2)}, "22003", range);        // not a whole number
    expect_error("MOD", {i(7), n("25", 1)}, "22003", range);     // 2.5
    expect_error("MOD", {d(3e9), i(7)}, "22003", range);        // beyond int in 32-bit arithmetic
    expect_error("MOD", {d(1e19), big(7)}, "22003", range);     // beyond 64 bits
    expect_error("MOD", {n("1", -30), i(7)}, "22003", range);   // 10^30
    expect_error("MOD", {d(kNaN), i(7)}, "22018", "Invalid character value for a numeric operand");
    Value *v = call("MOD", {i(5), null()});
    EXPECT_EQ(v->indicator, SQL_NULL_DATA);
}

// RAND draws from the library's own generator: equal seeds give equal
// sequences, and the application's rand() sequence is left alone.
TEST_F(NumericFunctions, RandIsSeededAndPrivate)
{
    // Records the first value of the C library's sequence after srand(42), then reseeds. After the
    // RAND calls, std::rand() must still return that first value. Reseeding RAND with 1 must
    // replay the same first and next values.
    std::srand(42);
    int expected = std::rand();

    std::srand(42);
    double first = call_double("RAND", {i(1)});
    double next = call_double("RAND", {});
    EXPECT_EQ(call_double("RAND", {i(1)}), first);
    EXPECT_EQ(call_double("RAND", {}), next);
    EXPECT_NE(first, next);
    EXPECT_NE(call_double("RAND", {i(2)}), first);
    EXPECT_EQ(std::rand(), expected) << "RAND touched the application's generator";

    double low = 1, high = 0;
    // 2000 draws must all lie in [0, 1), and their extremes must fall within 0.01 of each end.
    for (int k = 0; k < 2000; ++k) {
        double r = call_double("RAND", {});
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        low = std::min(low, r);
        high = std::max(high, r);
    }
    EXPECT_LT(low, 0.01);
    EXPECT_GT(high, 0.99);
    EXPECT_EQ(call("RAND", {null()})->indicator, SQL_NULL_DATA);
}

TEST_F(NumericFunctions, StringArgumentsAreNumbers)
{
    // Text arguments are read as numbers even in signed, exponent, leading-dot and space-padded
    // forms such as "+0e5", "-.5" and " 3 ".
    EXPECT_EQ(call_double("SQRT", {s("4")}), 2);
    EXPECT_EQ(call_double("POWER", {s("3"), s("2")}), 9);
    EXPECT_EQ(call_double("ABS", {d(-2)}), 2);
    EXPECT_EQ(call_double("ROUND", {s("2.5"), s("0")}), 3);
    EXPECT_EQ(call_double("EXP", {s("+0e5")}), 1);
    EXPECT_EQ(call("MOD", {s("7"), s(" 3 ")})->data.i, 1);
    EXPECT_EQ(call("SIGN", {s("-.5")})->data.i, -1);
}

// Memory running out for the result: no value and nothing posted, or the
// value; never a crash or a leak.
TEST_F(NumericFunctions, ResultAllocationFailure)
{
    // The arguments are built before kv_test_fail_allocation is armed with 1, 2 or 3, so only
    // allocations inside ROUND see it; 0 is passed after each call. Because call treats an error
    // exit as a failure, a failed allocation may only yield nullptr. Any value that is returned
    // must be the correct 3.
    for (long nth = 1; nth <= 3; ++nth) {
        Value *x = d(2.5);
        Value *places = i(0);
        kv_test_fail_allocation(nth);
        Value *v = call("ROUND", {x, places});
        kv_test_fail_allocation(0);
        if (v) {
            EXPECT_EQ(v->data.d, 3);
        }
    }
    // No diagnostic may have been posted by any of the three passes.
    EXPECT_EQ(stmt.error_header->record_count, 0);
}

} // namespace
