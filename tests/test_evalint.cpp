// SPDX-License-Identifier: MIT
// Interval arithmetic: base counts, normalisation, interval +- interval,
// number +- interval, datetime +- interval, NULL operands, comparisons.
#include <gtest/gtest.h>

#include <cstring>

#include "internal.h"
#include "numeric_test_util.h"

namespace {

// Tests the interval arithmetic routines on Value records built by hand, checking most results as
// one text string. interval() zeroes a Value, picks VT_INTERVAL_YM for the three year-month
// subtypes and VT_INTERVAL_DS for every other one, and copies the given fields into consecutive
// slots from the day field on. show() prints the value type, the subtype, the sign and the five
// day-second slots, so one expected string covers a whole result. The tests feed these values to
// get_base_value, normalise_interval, interval_operation and the two compare routines. The error
// tests run under the EvalFixture context, so the error exit and the posted diagnostic can be read
// back.
Value interval(int type, int sign, std::initializer_list<unsigned> fields, int leading = 2, int fraction = 6)
{
    Value v;
    // Zeroing first leaves the indicator, the unused slots and every other member at zero, so a
    // case lists only the fields it needs.
    std::memset(static_cast<void *>(&v), 0, sizeof v);
    v.kind = KV_NODE_VALUE;
    // Subtype 0, which is no interval subtype, falls to the day-time value type.
    v.type = type == SQL_IS_YEAR || type == SQL_IS_MONTH || type == SQL_IS_YEAR_TO_MONTH ? VT_INTERVAL_YM
                                                                                      : VT_INTERVAL_DS;
    v.leading_precision = leading;
    v.fraction_precision = fraction;
    v.data.iv.interval_type = static_cast<SQLINTERVAL>(type);
    v.data.iv.interval_sign = static_cast<SQLSMALLINT>(sign);
    // The slot order is day, hour, minute, second, fraction. The year-month cases put year and
    // month in the first two slots, as the counts in BaseValue show: {1, 3} year-to-month is 15
    // months.
    SQLUINTEGER *out = &v.data.iv.intval.day_second.day;
    for (unsigned f : fields)
        *out++ = f;
    return v;
}

// A zeroed VT_INTEGER value. Unlike interval() it leaves kind at zero.
Value integer(int n)
{
    Value v;
    std::memset(static_cast<void *>(&v), 0, sizeof v);
    v.type = VT_INTEGER;
    v.data.i = n;
    return v;
}

// "type sign f1 f2 f3 f4 f5" of an interval value.
std::string show(const Value &v)
{
    const auto &iv = v.data.iv;
    const auto &ds = iv.intval.day_second;
    // 96 bytes hold two small ints, a sign and five unsigned fields of at most ten digits each,
    // with room to spare.
    char text[96];
    // Any non-zero sign prints as "-". So "-0 0 0 1 200000000" reads as minus 1.2 seconds,
    // whatever the subtype.
    std::snprintf(text, sizeof text, "%d/%d %s%u %u %u %u %u", v.type, static_cast<int>(iv.interval_type),
                  iv.interval_sign ? "-" : "+", ds.day, ds.hour, ds.minute, ds.second, ds.fraction);
    return text;
}

// get_base_value gives months for year-month subtypes and seconds for day-time ones, with the
// fraction passed back on its own. Example: day-to-second {1, 2, 3, 4} is 86400 + 7200 + 180 + 4 =
// 93784. A set sign negates both the count and the fraction (-7, -5). Slots outside the subtype
// are ignored: hour-to-minute {0, 1, 30, 9, 9} is 5400 with no fraction.
TEST(Interval, BaseValue)
{
    struct {
        Value v;
        int count, fraction;
    } cases[] = {
        {interval(SQL_IS_YEAR, 0, {2}), 24, 0},
        {interval(SQL_IS_MONTH, 1, {0, 5}), -5, 0},
        {interval(SQL_IS_YEAR_TO_MONTH, 0, {1, 3}), 15, 0},
        {interval(SQL_IS_DAY, 0, {2}), 172800, 0},
        {interval(SQL_IS_HOUR, 0, {0, 3}), 10800, 0},
        {interval(SQL_IS_MINUTE, 0, {0, 0, 4}), 240, 0},
        {interval(SQL_IS_SECOND, 1, {0, 0, 0, 7, 5}), -7, -5},
        {interval(SQL_IS_DAY_TO_HOUR, 0, {1, 2}), 93600, 0},
        {interval(SQL_IS_DAY_TO_MINUTE, 0, {1, 2, 3}), 93780, 0},
        {interval(SQL_IS_DAY_TO_SECOND, 0, {1, 2, 3, 4, 500000000}), 93784, 500000000},
        {interval(SQL_IS_HOUR_TO_MINUTE, 0, {0, 1, 30, 9, 9}), 5400, 0},
        {interval(SQL_IS_HOUR_TO_SECOND, 0, {0, 1, 0, 1, 9}), 3601, 9},
        {interval(SQL_IS_MINUTE_TO_SECOND, 0, {0, 0, 2, 3, 4}), 123, 4},
        {interval(0, 0, {1, 2, 3, 4, 5}), 0, 0},
    };
    for (const auto &c : cases) {
        // Presetting 99 shows that the fraction is written even for subtypes that have none.
        int fraction = 99;
        EXPECT_EQ(get_base_value(&c.v.data.iv, &fraction), c.count) << show(c.v);
        EXPECT_EQ(fraction, c.fraction) << show(c.v);
        // A null fraction pointer must still return the count.
        EXPECT_EQ(get_base_value(&c.v.data.iv, nullptr), c.count);
    }
}

// normalise_interval splits a count and a fraction back into the fields of the value's subtype,
// with the sign taken from the total. Fractions carry: 93784 s plus 1.5e9 ns is 93785.5 s, or 1
// day 2:03:05.5. Mixed signs are combined first: -2 s + 0.8 s is -1.2 s, and -1 s + 1 ns is
// -0.999999999 s.
TEST(Interval, Normalise)
{
    struct {
        int type, count, fraction;
        const char *expected;
    } cases[] = {
        {SQL_IS_YEAR, 27, 0, "13/1 +2 0 0 0 0"},  // remainder of months dropped
        {SQL_IS_YEAR_TO_MONTH, -15, 0, "13/7 -1 3 0 0 0"},
        {SQL_IS_DAY_TO_SECOND, 93784, 1500000000, "14/10 +1 2 3 5 500000000"},
        {SQL_IS_SECOND, -2, 800000000, "14/6 -0 0 0 1 200000000"},
        {SQL_IS_SECOND, 0, -1, "14/6 -0 0 0 0 1"},
        {SQL_IS_SECOND, -1, 1, "14/6 -0 0 0 0 999999999"},
        {SQL_IS_HOUR_TO_MINUTE, 5400, 0, "14/11 +0 1 30 0 0"},
        {SQL_IS_MINUTE_TO_SECOND, 3599, 0, "14/13 +0 0 59 59 0"},
    };
    for (const auto &c : cases) {
        // The value starts with all fields zero. The expected strings show that the call also sets
        // the value type.
        Value v = interval(c.type, 0, {});
        normalise_interval(c.count, c.fraction, &v);
        EXPECT_EQ(show(v), c.expected) << c.type << " " << c.count << " " << c.fraction;
    }
}

// Both operands are reduced to one unit and combined, and the result's subtype spans both
// operands' fields. 1 YEAR + 3 MONTH gives year-to-month 1-3. 5 + 7 MONTH stays 12 months, not a
// year. 1 DAY + (-1 HOUR) is 82800 s, which is 0 days 23 hours. -90 MINUTE - 1 HOUR is -150
// minutes, or -2:30.
TEST(Interval, IntervalWithInterval)
{
    struct {
        Value a, b;
        int op;
        const char *expected;
    } cases[] = {
        {interval(SQL_IS_YEAR, 0, {1}), interval(SQL_IS_MONTH, 0, {0, 3}), KV_OP_ADD, "13/7 +1 3 0 0 0"},
        {interval(SQL_IS_YEAR, 0, {1}), interval(SQL_IS_MONTH, 0, {0, 15}), KV_OP_SUBTRACT, "13/7 -0 3 0 0 0"},
        {interval(SQL_IS_MONTH, 0, {0, 5}), interval(SQL_IS_MONTH, 0, {0, 7}), KV_OP_ADD, "13/2 +0 12 0 0 0"},
        {interval(SQL_IS_SECOND, 0, {0, 0, 0, 1, 500000000}), interval(SQL_IS_SECOND, 0, {0, 0, 0, 2, 700000000}),
         KV_OP_SUBTRACT, "14/6 -0 0 0 1 200000000"},
        {interval(SQL_IS_SECOND, 0, {0, 0, 0, 1, 500000000}), interval(SQL_IS_SECOND, 0, {0, 0, 0, 2, 700000000}),
         KV_OP_ADD, "14/6 +0 0 0 4 200000000"},
        {interval(SQL_IS_DAY, 0, {1}), interval(SQL_IS_HOUR, 1, {0, 1}), KV_OP_ADD, "14/8 +0 23 0 0 0"},
        {interval(SQL_IS_DAY_TO_HOUR, 0, {1, 2}), interval(SQL_IS_DAY_TO_MINUTE, 0, {0, 0, 30}), KV_OP_ADD,
         "14/9 +1 2 30 0 0"},
        {interval(SQL_IS_MINUTE, 1, {0, 0, 90}), interval(SQL_IS_HOUR, 0, {0, 1}), KV_OP_SUBTRACT,
         "14/11 -0 2 30 0 0"},
        // Beyond the int range of seconds: 30000 days + 30000 days.
        {interval(SQL_IS_DAY, 0, {30000}, 5), interval(SQL_IS_DAY, 0, {30000}, 5), KV_OP_ADD, "14/3 +60000 0 0 0 0"},
    };
    for (const auto &c : cases) {
        // The result is pre-filled with another subtype, a sign, non-zero slots and a NULL
        // indicator. This proves the operation overwrites all of them and clears the indicator.
        Value result = interval(SQL_IS_DAY, 1, {9, 9, 9, 9, 9});
        result.indicator = -1;
        // The const_cast is needed because the cases are iterated as const while
        // interval_operation takes non-const pointers. The null context means no error exit is
        // available.
        interval_operation(const_cast<Value *>(&c.a), const_cast<Value *>(&c.b), &result, nullptr, c.op);
        EXPECT_EQ(show(result), c.expected) << show(c.a) << (c.op == 1 ? " + " : " - ") << show(c.b);
        EXPECT_EQ(result.indicator, 0);
    }
}

// The result takes the larger leading precision (3 over 2) and the larger fraction precision (9
// over 2) of the operands. 1 s + 1 minute is 61 s, which the minute-to-second result holds as 1
// minute 1 second.
TEST(Interval, PrecisionsOfTheResult)
{
    Value a = interval(SQL_IS_SECOND, 0, {0, 0, 0, 1}, 3, 2), b = interval(SQL_IS_MINUTE, 0, {0, 0, 1}, 2, 9);
    Value result = interval(0, 0, {});
    interval_operation(&a, &b, &result, nullptr, KV_OP_ADD);
    EXPECT_EQ(result.leading_precision, 3);
    EXPECT_EQ(result.fraction_precision, 9);
    // The result may be an operand.
    interval_operation(&a, &b, &a, nullptr, KV_OP_ADD);
    EXPECT_EQ(show(a), "14/13 +0 0 1 1 0");
}

// A plain number is taken in the interval's single unit, and a subtraction is always the interval
// minus the number, whatever the operand order. 3 DAY - 5 is -2 days. -3 + 1.5 s is -1.5 s. 2 YEAR
// + 1 is 3 years. For a multi-field subtype the number adds nothing, so the last case keeps 1:02.
TEST(Interval, NumberWithInterval)
{
    struct {
        int n;
        Value b;
        int op;
        const char *expected;
    } cases[] = {
        {2, interval(SQL_IS_DAY, 0, {3}), KV_OP_ADD, "14/3 +5 0 0 0 0"},
        {2, interval(SQL_IS_DAY, 0, {3}), KV_OP_SUBTRACT, "14/3 +1 0 0 0 0"},  // INTERVAL '3' DAY - 2
        {5, interval(SQL_IS_DAY, 0, {3}), KV_OP_SUBTRACT, "14/3 -2 0 0 0 0"},
        {2, interval(SQL_IS_HOUR, 0, {0, 1}), KV_OP_ADD, "14/4 +0 3 0 0 0"},
        {-3, interval(SQL_IS_SECOND, 0, {0, 0, 0, 1, 500000000}), KV_OP_ADD, "14/6 -0 0 0 1 500000000"},
        {1, interval(SQL_IS_YEAR, 0, {2}), KV_OP_ADD, "13/1 +3 0 0 0 0"},
        {1, interval(SQL_IS_MONTH, 0, {0, 2}), KV_OP_SUBTRACT, "13/2 +0 1 0 0 0"},
        {7, interval(SQL_IS_HOUR_TO_MINUTE, 0, {0, 1, 2}), KV_OP_ADD, "14/11 +0 1 2 0 0"},  // no unit
    };
    for (const auto &c : cases) {
        // The result starts as subtype 0 with zero slots, so everything shown comes from the
        // operation.
        Value n = integer(c.n), result = interval(0, 0, {});
        interval_operation(&n, const_cast<Value *>(&c.b), &result, nullptr, c.op);
        EXPECT_EQ(show(result), c.expected) << c.n << (c.op == 1 ? " + " : " - ") << show(c.b);
    }
    // Other number types are read as integers (a double is cut toward zero).
    Value d = integer(0), b = interval(SQL_IS_DAY, 0, {1}), result = interval(0, 0, {});
    // 2.9 is read as 2, so 1 DAY + 2.9 is 3 days.
    d.type = VT_DOUBLE;
    d.data.d = 2.9;
    interval_operation(&d, &b, &result, nullptr, KV_OP_ADD);
    EXPECT_EQ(show(result), "14/3 +3 0 0 0 0");
}

TEST(Interval, DatetimeWithInterval)
{
    Value ts;
    std::memset(static_cast<void *>(&ts), 0, sizeof ts);
    ts.type = VT_TIMESTAMP;
    // 2024-03-01 00:30:00.0 in year, month, day, hour, minute, second, fraction order.
    ts.data.ts = {2024, 3, 1, 0, 30, 0, 0};
    Value hour = interval(SQL_IS_HOUR, 0, {0, 1}), month = interval(SQL_IS_MONTH, 0, {0, 1});
    Value second = interval(SQL_IS_SECOND, 0, {0, 0, 0, 0, 250000000});
    // One result is reused by the three timestamp calls. Each call writes the whole timestamp, so
    // no call depends on the one before.
    Value result;
    std::memset(static_cast<void *>(&result), 0, sizeof result);

    // Minus one hour crosses back into February of a leap year: 2024-02-29 23:30.
    interval_operation(&ts, &hour, &result, nullptr, KV_OP_SUBTRACT);
    EXPECT_EQ(result.type, VT_TIMESTAMP);
    EXPECT_EQ(result.data.ts.day, 29);
    EXPECT_EQ(result.data.ts.hour, 23);
    interval_operation(&ts, &month, &result, nullptr, KV_OP_SUBTRACT);
    EXPECT_EQ(result.data.ts.month, 2);
    EXPECT_EQ(result.data.ts.day, 1);
    EXPECT_EQ(result.data.ts.hour, 0);
    // Minus 0.25 s borrows from minute and second: 00:29:59.75.
    interval_operation(&ts, &second, &result, nullptr, KV_OP_SUBTRACT);
    EXPECT_EQ(result.data.ts.day, 1);
    EXPECT_EQ(result.data.ts.minute, 29);
    EXPECT_EQ(result.data.ts.second, 59);
    EXPECT_EQ(result.data.ts.fraction, 750000000u);

    // The copy keeps ts's zeroed members. Only the type and the date are changed.
    Value date = ts;
    date.type = VT_DATE;
    date.data.date = {2023, 12, 15};
    Value year = interval(SQL_IS_YEAR, 1, {1});
    // Adding a negative one-year interval moves 2023-12-15 back to 2022-12.
    interval_operation(&date, &year, &result, nullptr, KV_OP_ADD);
    EXPECT_EQ(result.type, VT_DATE);
    EXPECT_EQ(result.data.date.year, 2022);
    EXPECT_EQ(result.data.date.month, 12);
}

using IntervalErrors = numtest::EvalFixture;

// A datetime sum outside the years a result holds leaves through the error
// exit; without a context the result is NULL.
TEST_F(IntervalErrors, DatetimeOverflow)
{
    // The cases need years out of range: 2024 plus 4294967295 days, 32767-12-31 plus one day,
    // 32767 minus a negative year (which is year 32768), and 2024 plus -6738 years (which is
    // -4714).
    Value ts;
    std::memset(static_cast<void *>(&ts), 0, sizeof ts);
    ts.type = VT_TIMESTAMP;
    ts.data.ts = {2024, 1, 1, 0, 0, 0, 0};
    Value date = ts;
    date.type = VT_DATE;
    date.data.date = {32767, 12, 31};
    struct {
        Value *datetime;
        Value span;
        int op;
    } cases[] = {
        {&ts, interval(SQL_IS_DAY, 0, {4294967295u}, 10), KV_OP_ADD},
        {&date, interval(SQL_IS_DAY, 0, {1}), KV_OP_ADD},
        {&date, interval(SQL_IS_YEAR, 1, {1}), KV_OP_SUBTRACT},
        {&ts, interval(SQL_IS_YEAR, 1, {6738}), KV_OP_ADD},
    };
    for (auto &c : cases) {
        Value result;
        std::memset(static_cast<void *>(&result), 0, sizeof result);
        // The status is reset so the -1 checked below comes from this case alone.
        context.status = 0;
        EXPECT_EQ(numtest::guarded(context, [&] { interval_operation(c.datetime, &c.span, &result, &context, c.op); }),
                  -1);
        EXPECT_EQ(context.status, -1);
        auto d = last_diagnostic();
        EXPECT_EQ(d.sqlstate, "22008");
        EXPECT_EQ(d.message, "[Kestrova ODBC]Datetime field overflow");
        // The same operation without a context cannot take the exit and must mark the result NULL.
        interval_operation(c.datetime, &c.span, &result, nullptr, c.op);
        EXPECT_EQ(result.indicator, -1);
    }
}

// An interval whose leading field would pass 2^32 - 1 is 22015, operands
// without a meaning together (year-month with day-time, an interval with a
// non-interval) are 07006: never a wrapped or typeless value. Without a
// context the result is NULL.
TEST_F(IntervalErrors, OverflowAndMixedFamilies)
{
    // A leading precision of 10 admits the ten digits of 4294967295, the largest SQLUINTEGER.
    Value days = interval(SQL_IS_DAY, 0, {4294967295u}, 10), day = interval(SQL_IS_DAY, 0, {1});
    Value negative_days = interval(SQL_IS_DAY, 1, {4294967295u}, 10);
    Value years = interval(SQL_IS_YEAR, 0, {4294967295u}, 10), year = interval(SQL_IS_YEAR, 0, {1});
    // 4294967295.5 s + 0.5 s carries into a whole second, so it needs 4294967296 in the seconds
    // field.
    Value month = interval(SQL_IS_MONTH, 0, {0, 1}), seconds = interval(SQL_IS_SECOND, 0, {0, 0, 0, 4294967295u, 500000000}, 10);
    Value half = interval(SQL_IS_SECOND, 0, {0, 0, 0, 0, 500000000}), one = integer(1), two = integer(2);
    Value date;
    std::memset(static_cast<void *>(&date), 0, sizeof date);
    date.type = VT_DATE;
    date.data.date = {2024, 1, 1};
    Value text = integer(0);
    text.type = VT_BIT;
    Value odd = day;
    // The copy is an ordinary one-day interval except for its subtype.
    odd.data.iv.interval_type = static_cast<SQLINTERVAL>(14); // no such interval type
    Value ym_typed_as_ds = month;
    // A year-month subtype inside a day-time value: the two must agree, or the case is 07006.
    ym_typed_as_ds.type = VT_INTERVAL_DS;
    struct {
        const char *what;
        Value *a, *b;
        int op;
        const char *state;
    } cases[] = {
        {"4294967295 DAY + 1 DAY", &days, &day, KV_OP_ADD, "22015"},
        {"-4294967295 DAY - 1 DAY", &negative_days, &day, KV_OP_SUBTRACT, "22015"},
        {"4294967295 YEAR + 1 YEAR", &years, &year, KV_OP_ADD, "22015"},
        {"4294967295.5 SECOND + 0.5 SECOND", &seconds, &half, KV_OP_ADD, "22015"},
        {"1 + 4294967295 DAY", &one, &days, KV_OP_ADD, "22015"},
        {"1 DAY + 1 MONTH", &day, &month, KV_OP_ADD, "07006"},
        {"1 MONTH - 1 DAY", &month, &day, KV_OP_SUBTRACT, "07006"},
        {"1 DAY + 2", &day, &two, KV_OP_ADD, "07006"},
        {"DATE + 2", &date, &two, KV_OP_ADD, "07006"},
        {"DATE + DATE", &date, &date, KV_OP_ADD, "07006"},
        {"BIT + 1 DAY", &text, &day, KV_OP_ADD, "07006"},
        {"1 DAY + interval type 14", &day, &odd, KV_OP_ADD, "07006"},
        {"1 DAY + a month typed day-time", &day, &ym_typed_as_ds, KV_OP_ADD, "07006"},
    };
    for (auto &c : cases) {
        Value result;
        std::memset(static_cast<void *>(&result), 0, sizeof result);
        context.status = 0;
        EXPECT_EQ(numtest::guarded(context, [&] { interval_operation(c.a, c.b, &result, &context, c.op); }), -1)
            << c.what;
        EXPECT_EQ(last_diagnostic().sqlstate, c.state) << c.what;
        // Re-zeroing means the NULL indicator checked next can only come from the context-free
        // call.
        std::memset(static_cast<void *>(&result), 0, sizeof result);
        interval_operation(c.a, c.b, &result, nullptr, c.op);
        EXPECT_EQ(result.indicator, -1) << c.what;
    }
    // The largest sums that fit are values.
    Value result;
    std::memset(static_cast<void *>(&result), 0, sizeof result);
    // 4294967294 + 1 lands exactly on the largest field value, which must still be a plain value
    // and not 22015.
    Value most = interval(SQL_IS_DAY, 0, {4294967294u}, 10);
    interval_operation(&most, &day, &result, &context, KV_OP_ADD);
    EXPECT_EQ(show(result), "14/3 +4294967295 0 0 0 0");
}

// A NULL operand on either side, with either operator, makes the result NULL.
TEST(Interval, NullOperandsAndOtherOperators)
{
    Value a = interval(SQL_IS_DAY, 0, {1}), b = interval(SQL_IS_DAY, 0, {2});
    Value result = interval(SQL_IS_DAY, 0, {7});
    b.indicator = -1;
    interval_operation(&a, &b, &result, nullptr, KV_OP_ADD);
    EXPECT_EQ(result.indicator, -1);
    // Clearing the indicator lets the second call prove on its own that it sets NULL again.
    result.indicator = 0;
    interval_operation(&b, &a, &result, nullptr, KV_OP_SUBTRACT);
    EXPECT_EQ(result.indicator, -1);

    Value untouched = interval(SQL_IS_DAY, 0, {7});
    result = untouched;
    // Any operator code but add and subtract leaves the result byte-for-byte unchanged, as the
    // memcmp checks.
    for (int op : {0, int{KV_OP_CONCAT}, int{KV_OP_MULTIPLY}, 13})
        interval_operation(&a, &a, &result, nullptr, op);
    EXPECT_EQ(std::memcmp(&result, &untouched, sizeof result), 0);
}

// interval_compare works on the whole signed count: -1 day is less than 1 hour, 90 minutes equals
// 1:30, 1 year equals 12 months, and the fraction decides ties. Under a negative sign the larger
// magnitude is the smaller value. 30000 days is 2.592e9 seconds, which does not fit an int, so
// that case checks that the comparison does not wrap.
TEST(Interval, Compare)
{
    struct {
        Value a, b;
        int expected;
    } cases[] = {
        {interval(SQL_IS_DAY, 1, {1}), interval(SQL_IS_HOUR, 0, {0, 1}), -1},
        {interval(SQL_IS_MINUTE_TO_SECOND, 0, {0, 0, 90}), interval(SQL_IS_HOUR_TO_MINUTE, 0, {0, 1, 30}), 0},
        {interval(SQL_IS_SECOND, 0, {0, 0, 0, 1, 2}), interval(SQL_IS_SECOND, 0, {0, 0, 0, 1, 1}), 1},
        {interval(SQL_IS_SECOND, 1, {0, 0, 0, 1, 2}), interval(SQL_IS_SECOND, 1, {0, 0, 0, 1, 1}), -1},
        {interval(SQL_IS_YEAR, 0, {1}), interval(SQL_IS_MONTH, 0, {0, 12}), 0},
        {interval(SQL_IS_YEAR_TO_MONTH, 0, {1, 1}), interval(SQL_IS_MONTH, 0, {0, 12}), 1},
        {interval(SQL_IS_DAY, 0, {30000}), interval(SQL_IS_DAY, 1, {30000}), 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(interval_compare(&c.a.data.iv, &c.b.data.iv), c.expected) << show(c.a) << " vs " << show(c.b);
        // Swapping the operands must negate the result. So the results are exactly -1, 0 or 1
        // here, not any sign-carrying integer.
        EXPECT_EQ(interval_compare(&c.b.data.iv, &c.a.data.iv), -c.expected);
        // compare_interval on the whole Values gives the same answer as interval_compare on their
        // interval parts.
        EXPECT_EQ(compare_interval(&c.a, &c.b), c.expected);
    }
}

} // namespace
