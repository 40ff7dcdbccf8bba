// SPDX-License-Identifier: MIT
// Exact numerics: conversions, comparison and the four operations, as tables
// of cases with the expected magnitude, scale, sign and return code; the
// division by zero through a real setjmp; and a differential run against the
// digit-string baseline of numeric_reference.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host_locale.h"
#include "numeric_reference.h"
#include "numeric_test_util.h"

namespace {

using numtest::describe;
using numtest::is_numeric;
using numtest::num;
using numtest::same_bytes;

// The largest magnitude the tables expect to fit. The string has 39 digits, so any 39-digit value
// above it and any 40-digit value is out of range.
constexpr const char *kMax = "340282366920938463463374607431768211455"; // 2^128 - 1
// 2^64 is one more than the largest 64-bit unsigned value, so values around it cross from one
// 64-bit word into the next.
constexpr const char *kTwo64 = "18446744073709551616";

// A target filled with a pattern, to see what a failing call left alone.
NumericValue junk()
{
    NumericValue n;
    // Failure cases copy this filled value as "before" and compare whole bytes afterwards, so any
    // byte a failing call writes shows up.
    std::memset(&n, 0x5a, sizeof n);
    return n;
}

// ---- string_to_numeric ----

struct TextCase {
    const char *text;
    // The scale argument is added to the count of digits after the point: "1.5" at 3 stores 15 at
    // scale 4, and at -3 stores 15 at scale -2.
    int scale;
    // 0 means success, -1 means text that is not a number, and -2 means a magnitude above 128 bits
    // or a resulting scale outside -128..127.
    int rc;
    const char *magnitude; // expected when rc is 0
    int result_scale;
    int sign;               // expected when rc is 0 or -2
    // The point is removed from the caller's buffer in place, while blanks, sign and leading zeros
    // stay. This also happens when the call returns -2.
    const char *text_after; // the caller's text afterwards
};

// Only the digits count toward the 128-bit limit. kMax written with a point before its last two
// digits still fits, and the point becomes scale 2.
const TextCase text_cases[] = {
    {"123.45", 0, 0, "12345", 2, 1, "12345"},
    {"  -0012.50", 0, 0, "1250", 2, 0, "  -001250"},
    {"+7", 0, 0, "7", 0, 1, "+7"},
    {"1.5", 3, 0, "15", 4, 1, "15"},
    {"1.5", -3, 0, "15", -2, 1, "15"},
    {"42", -5, 0, "42", -5, 1, "42"},
    {".5", 0, 0, "5", 1, 1, "5"},
    {"3.", 0, 0, "3", 0, 1, "3"},
    {"0", 0, 0, "0", 0, 1, "0"},
    {"-0", 0, 0, "0", 0, 1, "-0"}, // zero is always positive
    {"0.00", 0, 0, "0", 2, 1, "000"},
    {"", 0, 0, "0", 0, 1, ""},
    {"-", 0, 0, "0", 0, 1, "-"},
    {"12  ", 0, 0, "12", 0, 1, "12  "},
    {" 1.5 ", 0, 0, "15", 1, 1, " 15 "},
    {"18446744073709551615", 0, 0, "18446744073709551615", 0, 1, "18446744073709551615"},
    {"18446744073709551616", 0, 0, kTwo64, 0, 1, "18446744073709551616"},
    {"340282366920938463463374607431768211455", 0, 0, kMax, 0, 1, "340282366920938463463374607431768211455"},
    {"3402823669209384634633746074317682114.55", 0, 0, kMax, 2, 1, "340282366920938463463374607431768211455"},
    {"000000000000000000000000000000000000000000001", 0, 0, "1", 0, 1,
     "000000000000000000000000000000000000000000001"},
    {"-340282366920938463463374607431768211455", 0, 0, kMax, 0, 0, "-340282366920938463463374607431768211455"},
    // Too large: the sign is stored, nothing else.
    {"340282366920938463463374607431768211456", 0, -2, nullptr, 0, 1, "340282366920938463463374607431768211456"},
    {"-999999999999999999999999999999999999999", 0, -2, nullptr, 0, 0, "-999999999999999999999999999999999999999"},
    {"1000000000000000000000000000000000000000", 0, -2, nullptr, 0, 1, "1000000000000000000000000000000000000000"},
    {"34028236692093846346337460743176821145.6", 0, -2, nullptr, 0, 1, "340282366920938463463374607431768211456"},
    // Scales that leave -128..127.
    {"1.5", 126, 0, "15", 127, 1, "15"},
    {"1.5", 127, -2, nullptr, 0, 1, "15"},
    {"-1", -129, -2, nullptr, 0, 0, "-1"},
};

TEST(StringToNumeric, Table)
{
    for (const TextCase &c : text_cases) {
        SCOPED_TRACE(c.text);
        // The text is copied with its terminator into a writable buffer, because the function
        // edits the caller's text.
        std::vector<char> text(c.text, c.text + std::strlen(c.text) + 1);
        NumericValue n = junk();
        NumericValue before = n;
        EXPECT_EQ(string_to_numeric(text.data(), &n, 17, c.scale), c.rc);
        EXPECT_STREQ(text.data(), c.text_after);
        if (c.rc == 0) {
            EXPECT_TRUE(is_numeric(n, c.magnitude, c.result_scale, c.sign));
            // On success the precision argument, 17, is expected back unchanged.
            EXPECT_EQ(n.precision, 17);
        } else {
            // On -2 the only byte allowed to change is the sign, so the expected bytes are the
            // untouched fill with the case's sign.
            before.sign = static_cast<SQLCHAR>(c.sign);
            EXPECT_TRUE(same_bytes(n, before)) << describe(n);
        }
    }
}

TEST(StringToNumeric, TextThatIsNotANumberChangesNothing)
{
    // Each of these texts must give -1 from both functions and leave text and target alone. "\t1"
    // shows that a tab is not taken as a leading blank, and "- 5" shows that no blank may follow
    // the sign.
    for (const char *bad : {"1e5", "abc", "1.2.3", "1 2", "- 5", "--5", "0x10", "5-", "+-1", "1,5", "\t1", ". 5"}) {
        SCOPED_TRACE(bad);
        std::string text = bad;
        NumericValue n = junk(), before = n;
        EXPECT_EQ(string_to_numeric(text.data(), &n, 10, 0), -1);
        EXPECT_EQ(text, bad);
        EXPECT_TRUE(same_bytes(n, before));
        EXPECT_EQ(create_numeric(bad, &n, 10, 2), -1);
        EXPECT_TRUE(same_bytes(n, before));
    }
    NumericValue n = junk();
    // A null text is expected to give -1 from both conversions.
    EXPECT_EQ(string_to_numeric(nullptr, &n, 10, 0), -1);
    EXPECT_EQ(create_numeric(nullptr, &n, 10, 0), -1);
}

TEST(StringToNumeric, FractionBeyondTheScaleFieldIsRejected)
{
    // The value's digits are just 1, but 201 digits after the point make scale 201. That is
    // outside -128..127, so the call must return -2.
    std::string text = "0." + std::string(200, '0') + "1";
    NumericValue n = junk();
    EXPECT_EQ(string_to_numeric(text.data(), &n, 10, 0), -2);
    // Even though the call failed, the point is already gone from the caller's text.
    EXPECT_EQ(text.c_str(), "0" + std::string(200, '0') + "1");
}

// ---- create_numeric ----

TEST(CreateNumeric, Table)
{
    // Here scale is the target scale, not an offset, and extra fraction digits are cut toward
    // zero. For example, "1.239" at 2 gives 123, "-1.999" at 0 gives 1 negative, and "12345" at -2
    // gives 123.
    struct Case {
        const char *text;
        int scale;
        int rc;
        const char *magnitude;
        int sign;
    } cases[] = {
        {"1.239", 2, 0, "123", 1},
        {".5", 1, 0, "5", 1},
        {"5", 3, 0, "5000", 1},
        {"-1.999", 0, 0, "1", 0},
        {"  +12.3  ", 2, 0, "1230", 1},
        {"0.0001", 3, 0, "0", 1},
        {"-0.0001", 3, 0, "0", 1},
        {"12345", -2, 0, "123", 1},
        {"12345.99", -2, 0, "123", 1},
        {"-99", -3, 0, "0", 1},
        {"34028236692093846346337460743176821145.59", 1, 0, kMax, 1},
        {"34028236692093846346337460743176821145.59", 2, -2, nullptr, 1},
        {"1.5", 128, -2, nullptr, 1},
        {"0", 127, 0, "0", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.scale));
        NumericValue n = junk(), before = n;
        // create_numeric takes a read-only text, so the literal is passed directly, and no text
        // check is needed.
        EXPECT_EQ(create_numeric(c.text, &n, 9, c.scale), c.rc);
        if (c.rc == 0) {
            EXPECT_TRUE(is_numeric(n, c.magnitude, c.scale, c.sign));
            EXPECT_EQ(n.precision, 9);
        } else {
            before.sign = static_cast<SQLCHAR>(c.sign);
            EXPECT_TRUE(same_bytes(n, before));
        }
    }
}

// ---- numeric_to_string ----

TEST(NumericToString, Table)
{
    // kMax at scale 127 has 127 - 39 = 88 zeros between the point and its 39 digits.
    const std::string max_fraction = "-0." + std::string(88, '0') + kMax;
    // In these tables num takes a magnitude, a scale and an optional sign where 0 is negative. A
    // negative zero prints as "-0", trailing fraction zeros are dropped ("150" at 2 gives "1.5"),
    // and a negative scale appends zeros even to zero ("000").
    struct Case {
        NumericValue n;
        std::string text;
    } cases[] = {
        {num("12", -2), "1200"},
        {num("1", 5, 0), "-0.00001"},
        {num("0", 0, 0), "-0"},
        {num("0", 2, 0), "-0"},
        {num("150", 2), "1.5"},
        {num("100", 2), "1"},
        {num("5", 3), "0.005"},
        {num("0", 2), "0"},
        {num("0", -2), "000"},
        {num("12345", 2), "123.45"},
        {num("12345", 5), "0.12345"},
        {num("10000000000000000000", 0), "10000000000000000000"},
        {num("9999999999999999999", 0), "9999999999999999999"},
        {num(kTwo64, 0), kTwo64},
        {num("100000000000000000000000000000000000000", 38), "1"},
        {num("100000000000000000000000000000000000001", 38), "1.00000000000000000000000000000000000001"},
        {num(kMax, 0), kMax},
        {num(kMax, 38), "3.40282366920938463463374607431768211455"},
        {num(kMax, 127, 0), max_fraction},
        {num(kMax, -128, 0), std::string("-") + kMax + std::string(128, '0')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(describe(c.n));
        // The longest expected text is a sign, 39 digits and 128 zeros, 168 characters, so 256
        // bytes hold every case.
        char buffer[256];
        int length = -1;
        EXPECT_EQ(numeric_to_string(&c.n, buffer, sizeof buffer, &length), 0);
        EXPECT_EQ(buffer, c.text);
        // The reported length counts characters without the terminator.
        EXPECT_EQ(length, static_cast<int>(c.text.size()));
    }
}

TEST(NumericToString, CutToTheBuffer)
{
    // "-12345" is six characters, so it needs a seven-byte buffer to fit whole.
    NumericValue n = num("12345", 0, 0); // "-12345"
    struct Case {
        int buffer_length;
        int rc;
        const char *text;
    } cases[] = {{7, 0, "-12345"}, {6, 1, "-1234"}, {2, 1, "-"}, {1, 1, ""}};
    // A shorter buffer keeps buffer_length - 1 characters plus a terminator and returns 1. The
    // length still reports the full 6.
    for (const Case &c : cases) {
        // The buffer is prefilled with x, so a missing terminator would show as extra characters
        // in the comparison.
        char buffer[8] = "xxxxxxx";
        int length = 0;
        EXPECT_EQ(numeric_to_string(&n, buffer, c.buffer_length, &length), c.rc);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(length, 6);
    }
    char untouched[4] = "abc";
    // With a buffer length of zero nothing is written, not even a terminator, and a null length
    // pointer is accepted.
    EXPECT_EQ(numeric_to_string(&n, untouched, 0, nullptr), 1);
    EXPECT_STREQ(untouched, "abc");
}

// ---- integers in ----

TEST(IntegerToNumeric, Table)
{
    // "wide" selects bigint_to_numeric, otherwise the value is narrowed for int_to_numeric. The
    // value is multiplied by 10^scale; a negative scale cuts toward zero, so -15 at -1 gives 1
    // negative. INT64_MAX at 19 is about 9.2e37, under kMax's 3.4e38, but at 20 it is about
    // 9.2e38, so the call returns -2.
    struct Case {
        int64_t value;
        bool wide;
        int scale;
        int rc;
        const char *magnitude;
        int sign;
    } cases[] = {
        {12345, false, -2, 0, "123", 1},
        {-7, false, 0, 0, "7", 0},
        {INT32_MIN, false, 0, 0, "2147483648", 0},
        {5, false, 3, 0, "5000", 1},
        {-5, false, -1, 0, "0", 1}, // truncates to a positive zero
        {-15, false, -1, 0, "1", 0},
        {1, false, 38, 0, "100000000000000000000000000000000000000", 1},
        {5, false, -40, 0, "0", 1},
        {0, false, 127, 0, "0", 1},
        {INT64_MIN, true, 0, 0, "9223372036854775808", 0},
        {INT64_MAX, true, 0, 0, "9223372036854775807", 1},
        {INT64_MAX, true, 19, 0, "92233720368547758070000000000000000000", 1},
        {INT64_MIN, true, -18, 0, "9", 0},
        {INT64_MIN, true, -19, 0, "0", 1},
        // The exact result does not fit: nothing changes.
        {INT64_MAX, true, 20, -2, nullptr, 0},
        {1, true, 39, -2, nullptr, 0},
        {1, true, 128, -2, nullptr, 0},
        {1, true, -129, -2, nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " at " + std::to_string(c.scale));
        NumericValue n = junk(), before = n;
        int rc = c.wide ? bigint_to_numeric(c.value, &n, 20, c.scale)
                        : int_to_numeric(static_cast<int32_t>(c.value), &n, 20, c.scale);
        EXPECT_EQ(rc, c.rc);
        if (rc == 0) {
            EXPECT_TRUE(is_numeric(n, c.magnitude, c.scale, c.sign));
            EXPECT_EQ(n.precision, 20);
        } else {
            // Unlike the text conversions, a failing integer conversion leaves even the sign byte
            // alone.
            EXPECT_TRUE(same_bytes(n, before));
        }
    }
    // The forms without a scale are expected to behave as scale 0.
    NumericValue n;
    EXPECT_EQ(int_to_numeric_noscale(-42, &n, 15), 0);
    EXPECT_TRUE(is_numeric(n, "42", 0, 0));
    EXPECT_EQ(n.precision, 15);
    EXPECT_EQ(bigint_to_numeric_noscale(INT64_MAX, &n, 20), 0);
    EXPECT_TRUE(is_numeric(n, "9223372036854775807", 0, 1));
}

// ---- doubles in ----

TEST(DoubleToNumeric, Table)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Halves round to even at the target scale: 2.5 gives 2, 3.5 gives 4, and 0.125 at 2 (12.5)
    // gives 12. The table expects 1 where a negative scale would drop non-zero digits (1234 at -2
    // is 12.34), 0 when it drops only zeros (1200 at -2 is 12), -1 for NaN or infinity, and -2 for
    // values too large.
    struct Case {
        double value;
        int scale;
        int rc;
        const char *magnitude;
        int sign;
    } cases[] = {
        {2.5, 0, 0, "2", 1},
        {3.5, 0, 0, "4", 1},
        {-2.5, 0, 0, "2", 0},
        {1.005, 2, 0, "100", 1}, // 1.005 x 100 is 100.49999999999999
        {0.125, 2, 0, "12", 1},
        {-0.4, 0, 0, "0", 1}, // zero is always positive
        {-0.0, 0, 0, "0", 1},
        {0.4, 0, 0, "0", 1},
        {1200.0, -2, 0, "12", 1},
        {-1250.0, -1, 0, "125", 0},
        {1e38, 0, 0, "99999999999999997748809823456034029568", 1},
        {0x1p127, 0, 0, "170141183460469231731687303715884105728", 1},
        {1.5, 38, 0, "150000000000000006067947700923341471744", 1},
        {1234.0, -2, 1, nullptr, 0},
        {0.5, -1, 1, nullptr, 0},
        {std::nan(""), 0, -1, nullptr, 0},
        {inf, 0, -1, nullptr, 0},
        {-inf, 2, -1, nullptr, 0},
        {1e39, 0, -2, nullptr, 1},
        {-1e39, 0, -2, nullptr, 0},
        {0x1p128, 0, -2, nullptr, 1},
        {4.0, 38, -2, nullptr, 1},
        {1.0, 128, -2, nullptr, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " at " + std::to_string(c.scale));
        NumericValue n = junk(), before = n;
        EXPECT_EQ(double_to_numeric(c.value, &n, 12, c.scale), c.rc);
        if (c.rc == 0) {
            EXPECT_TRUE(is_numeric(n, c.magnitude, c.scale, c.sign));
            EXPECT_EQ(n.precision, 12);
        } else {
            // Only -2 stores the sign; a return of 1 or -1 must leave every byte as it was.
            if (c.rc == -2)
                before.sign = static_cast<SQLCHAR>(c.sign);
            EXPECT_TRUE(same_bytes(n, before)) << describe(n);
        }
    }
}

// ---- numerics out ----

TEST(NumericToInteger, SaturatesAndTruncates)
{
    // Both conversions return 0 and saturate at the limits of their type, cutting toward zero. For
    // example, -1.9 gives -1, and kMax at scale 30, about 340282366.9, gives 340282366.
    struct Case {
        NumericValue n;
        int expect_int;
        int64_t expect_big;
    } cases[] = {
        {num("2147483648", 0), INT_MAX, 2147483648LL},
        {num("2147483647", 0), INT_MAX, 2147483647LL},
        {num("2147483648", 0, 0), INT_MIN, -2147483648LL},
        {num("2147483649", 0, 0), INT_MIN, -2147483649LL},
        {num("19", 1, 0), -1, -1},
        {num("5", 1, 0), 0, 0},
        {num("12", -2), 1200, 1200},
        {num("9223372036854775807", 0), INT_MAX, INT64_MAX},
        {num("9223372036854775808", 0), INT_MAX, INT64_MAX},
        {num("9223372036854775808", 0, 0), INT_MIN, INT64_MIN},
        {num("9223372036854775809", 0, 0), INT_MIN, INT64_MIN},
        {num(kMax, 0), INT_MAX, INT64_MAX},
        {num(kMax, 30), 340282366, 340282366},
        {num(kMax, 39), 0, 0},
        {num("5", 50), 0, 0},
        {num("1", -100, 0), INT_MIN, INT64_MIN},
        {num("0", -100), 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(describe(c.n));
        // Starting the outputs at 7 shows that a result of 0 is really written.
        int i = 7;
        int64_t b = 7;
        EXPECT_EQ(numeric_to_int(&c.n, &i), 0);
        EXPECT_EQ(numeric_to_bigint(&c.n, &b), 0);
        EXPECT_EQ(i, c.expect_int);
        EXPECT_EQ(b, c.expect_big);
    }
}

TEST(NumericToDouble, SumsTheBitsInAscendingOrder)
{
    // Results are compared by bytes, so -0.0 must stay negative. 3 at scale 1 is expected to equal
    // 3 * 0.1, which is 0.30000000000000004, not the double nearest 0.3. kMax rounds up to exactly
    // 2^128.
    struct Case {
        NumericValue n;
        double expect;
    } cases[] = {
        {num("170141183460469231731687303715884105728", 0), 1.7014118346046923e38},
        // Adding 2^0 .. 2^55 upward rounds twice: the correctly rounded
        // double would be 59948718666985624.
        {num("59948718666985621", 0), 59948718666985620.0},
        {num("3", 1), 3 * 0.1},
        {num("15", 1, 0), -1.5},
        {num("12", -2), 1200.0},
        {num(kMax, 0), 0x1p128},
        {num("0", 0, 0), -0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(describe(c.n));
        double d = 0;
        EXPECT_EQ(numeric_to_double(&c.n, &d), 0);
        // memcmp separates -0.0 from 0.0, which == would treat as equal.
        EXPECT_EQ(std::memcmp(&d, &c.expect, sizeof d), 0) << d << " != " << c.expect;
    }
}

// ---- comparison ----

TEST(NumericCompare, Table)
{
    // Scales are aligned before comparing, so 150 at 2 equals 15 at 1, and 1 at -39 is 10^39,
    // above kMax. The sign byte of a zero is ignored.
    struct Case {
        NumericValue a, b;
        int expect;
    } cases[] = {
        {num("150", 2), num("15", 1), 0},
        {num("15", 1, 0), num("10", 0, 0), 1},
        {num("10", 0, 0), num("15", 1, 0), -1},
        {num("0", 0, 1), num("0", 0, 0), 0}, // zeros are equal whatever their sign bytes
        {num("0", 0, 0), num("0", 3, 1), 0},
        {num("0", 2, 0), num("0", -1, 0), 0},
        {num("5", 0, 0), num("3", 0, 0), -1},
        {num("3", 0), num("30", 1), 0},
        {num("31", 1), num("3", 0), 1},
        {num("0", -2), num("5", 0), -1}, // a zero at a negative scale is still zero
        {num("0", -2), num("0", 3), 0},
        {num(kMax, 0), num("1", -39), -1},
        {num("1", -39, 0), num(kMax, 0, 0), -1},
        {num(kMax, 0), num(kMax, 1), 1},
        {num(kTwo64, 0), num("18446744073709551615", 0), 1},
        {num(kMax, -128), num(kMax, 127), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(describe(c.a) + " vs " + describe(c.b));
        EXPECT_EQ(numeric_compare(&c.a, &c.b), c.expect);
        // Each pair is also checked reversed and must give the negated result, so every row covers
        // both directions.
        EXPECT_EQ(numeric_compare(&c.b, &c.a), -c.expect);
    }
    // A 1 at scale 127 is tiny but not zero, while a zero with a negative sign byte and scale 5 is
    // zero.
    NumericValue zero = num("0", 5, 0), nonzero = num("1", 127);
    EXPECT_EQ(numeric_is_zero(&zero), 1);
    EXPECT_EQ(numeric_is_zero(&nonzero), 0);
}

// ---- arithmetic ----

enum Op { Add, Subtract, Multiply, Divide };

// a is both the first operand and the result. The expected precision is that of a, which is 0
// where num is given none, since the tables show the second operand's precision never carried
// over.
struct ArithmeticCase {
    Op op;
    NumericValue a, b;
    int rc;
    const char *magnitude;
    int scale;
    int sign;
    int precision;
};

// Division gets no context, so a zero divisor returns a code instead of leaving through an error
// exit.
int run(Op op, NumericValue *a, const NumericValue &b)
{
    switch (op) {
    case Add: return add_numeric(a, &b);
    case Subtract: return subtract_numeric(a, &b);
    case Multiply: return mult_numeric(a, &b);
    default: return div_numeric(a, &b, nullptr);
    }
}

// The result is checked even when the operation fails, and the second operand must come back byte
// for byte unchanged.
void check_arithmetic(const ArithmeticCase &c)
{
    SCOPED_TRACE(std::to_string(c.op) + ": " + describe(c.a) + " with " + describe(c.b));
    NumericValue a = c.a, b = c.b, b_before = b;
    EXPECT_EQ(run(c.op, &a, b), c.rc);
    EXPECT_TRUE(is_numeric(a, c.magnitude, c.scale, c.sign));
    EXPECT_EQ(a.precision, c.precision);
    EXPECT_TRUE(same_bytes(b, b_before));
}

TEST(AddNumeric, Table)
{
    // The sum takes the larger scale: 1.5 + 2.25 gives 3.75 at scale 2. On -2 the table expects
    // the low 128 bits of the exact result: kMax + 1 = 2^128 leaves 0, and -kMax + -2 leaves 1
    // negative. 1 at scale -2 plus 1 is 100 + 1, giving 101 at scale 0.
    const ArithmeticCase cases[] = {
        {Add, num("15", 1, 1, 5), num("225", 2, 1, 7), 0, "375", 2, 1, 5},
        {Add, num("225", 2, 1, 7), num("15", 1, 1, 5), 0, "375", 2, 1, 7},
        {Add, num("5", 0), num("7", 0, 0), 0, "2", 0, 0, 0},
        {Add, num("5", 0, 0), num("7", 0), 0, "2", 0, 1, 0},
        {Add, num("3", 0, 0), num("3", 0), 0, "0", 0, 1, 0}, // an exact cancellation is a positive zero
        {Add, num("3", 0), num("3", 0, 0), 0, "0", 0, 1, 0},
        {Add, num("18446744073709551615", 0), num("1", 0), 0, kTwo64, 0, 1, 0},
        {Add, num(kTwo64, 0, 0), num("1", 0), 0, "18446744073709551615", 0, 0, 0},
        {Add, num(kMax, 0), num("0", 0), 0, kMax, 0, 1, 0},
        {Add, num(kMax, 0), num("1", 0), -2, "0", 0, 1, 0},
        {Add, num(kMax, 0, 0), num("2", 0, 0), -2, "1", 0, 0, 0},
        // Raising 2^127 to scale 1 needs more than 128 bits; the low bits stay.
        {Add, num("170141183460469231731687303715884105728", 0), num("1", 1), -2, "1", 1, 1, 0},
        {Add, num("1", -2), num("1", 0), 0, "101", 0, 1, 0},
        {Subtract, num("1000", 2), num("5", 1), 0, "950", 2, 1, 0},
        {Subtract, num("5", 1), num("1000", 2), 0, "950", 2, 0, 0},
        {Subtract, num("5", 0, 0), num("7", 0, 0), 0, "2", 0, 1, 0},
        {Subtract, num("5", 0), num("5", 0), 0, "0", 0, 1, 0},
        {Subtract, num(kMax, 0, 0), num("1", 0), -2, "0", 0, 1, 0},
    };
    for (const ArithmeticCase &c : cases)
        check_arithmetic(c);
}

TEST(MultNumeric, Table)
{
    // Scales add: 1.5 × 2.25 is 3375 at scale 3. (2^64 - 1)(2^64 + 1) = 2^128 - 1 fits exactly,
    // while kMax × 2 = 2^129 - 2 leaves kMax - 1 in 128 bits. A scale of 200 or -200 is expected
    // as -56 or 56, which is 200 taken modulo 256 into a signed byte.
    const ArithmeticCase cases[] = {
        {Multiply, num("2", 0, 0, 5), num("3", 0, 1, 5), 0, "6", 0, 0, 0},
        {Multiply, num("15", 1), num("225", 2), 0, "3375", 3, 1, 0},
        {Multiply, num("2", 0, 0), num("2", 0, 0), 0, "4", 0, 1, 0},
        {Multiply, num("100", 2), num("100", 2), 0, "10000", 4, 1, 0},
        {Multiply, num("0", 0, 0), num("5", 0), 0, "0", 0, 1, 0},
        {Multiply, num("18446744073709551615", 0), num("18446744073709551617", 0), 0, kMax, 0, 1, 0},
        {Multiply, num(kTwo64, 0), num(kTwo64, 0), -2, "0", 0, 1, 0},
        {Multiply, num(kMax, 0), num("2", 0), -2, "340282366920938463463374607431768211454", 0, 1, 0},
        {Multiply, num("2", 100), num("3", 100), -2, "6", -56, 1, 0},
        {Multiply, num("2", -100), num("3", -100), -2, "6", 56, 1, 0},
    };
    for (const ArithmeticCase &c : cases)
        check_arithmetic(c);
}

TEST(DivNumeric, Table)
{
    // The quotient keeps the dividend's scale and precision and rounds halves to even. 2/3 = 0.67
    // rounds to 1, 7/2 = 3.5 rounds to 4, and 5/2 = 2.5 rounds to 2. 1 / 0.008 gives 125. For
    // 10^20/3 the table expects 33333333333333331968, the double nearest the quotient, which is a
    // multiple of 4096.
    const ArithmeticCase cases[] = {
        {Divide, num("200", 2, 1, 6), num("3", 0, 1, 9), 0, "67", 2, 1, 6},
        {Divide, num("2", 0), num("3", 0), 0, "1", 0, 1, 0},
        {Divide, num("1", 0), num("3", 0), 0, "0", 0, 1, 0},
        {Divide, num("1", 0, 0), num("3", 0), 0, "0", 0, 1, 0}, // -0.33 rounds to (positive) 0
        {Divide, num("7", 0), num("2", 0), 0, "4", 0, 1, 0},
        {Divide, num("5", 0), num("2", 0), 0, "2", 0, 1, 0},
        {Divide, num("7", 0, 0), num("2", 0), 0, "4", 0, 0, 0},
        {Divide, num("35", 1), num("7", 0, 0), 0, "5", 1, 0, 0},
        {Divide, num("100000000000000000000", 0), num("3", 0), 0, "33333333333333331968", 0, 1, 0},
        {Divide, num("12", -2), num("7", 0), 0, "2", -2, 1, 0}, // 1200 / 7 = 171.4 is 200 at scale -2
        {Divide, num("1", 0), num("8", 3), 0, "125", 0, 1, 0},
        // Written out by hand: the quotient at the dividend's scale, halves
        // to even.
        {Divide, num("100000", 5), num("3", 0), 0, "33333", 5, 1, 0},       // 1.00000 / 3 = 0.33333
        {Divide, num("75", 1, 0), num("2", 0), 0, "38", 1, 0, 0},          // -7.5 / 2 = -3.75, -3.8
        {Divide, num("65", 1), num("2", 0), 0, "32", 1, 1, 0},             // 6.5 / 2 = 3.25, 3.2
        {Divide, num("10000000000", 10), num("7", 0), 0, "1428571429", 10, 1, 0}, // 1 / 7 to ten places
        {Divide, num("123456789123456789", 9), num("1000", 0), 0, "123456789123457", 9, 1, 0},
        {Divide, num("1", 0), num("3", -2), 0, "0", 0, 1, 0},               // 1 / 300
        {Divide, num("9", 0, 0), num("3", 1, 0), 0, "30", 0, 1, 0},         // -9 / -0.3 = 30
        {Divide, num("1", 38), num("2", 0), 0, "0", 38, 1, 0},              // 10^-38 / 2, cut to zero at scale 38
        // The quotient does not fit: the dividend stays as it was.
        {Divide, num(kMax, 0), num("1", 1), -2, kMax, 0, 1, 0},
        {Divide, num(kMax, 0), num("1", 1, 0), -2, kMax, 0, 1, 0},
        // No context: a zero divisor gives 0 at the dividend's scale, and -1.
        {Divide, num("5", 2, 0, 4), num("0", 1, 0), -1, "0", 2, 1, 4},
    };
    for (const ArithmeticCase &c : cases)
        check_arithmetic(c);
}

// The fixture provides the context, statement and diagnostic reader used below.
class DivisionByZero : public numtest::EvalFixture {};

TEST_F(DivisionByZero, LeavesThroughTheErrorExit)
{
    NumericValue a = num("5", 0), zero = num("0", 3, 0);
    // With a context, the zero divisor makes div_numeric leave through the context's error exit,
    // and guarded is expected to return -1.
    int jumped = numtest::guarded(context, [&] { div_numeric(&a, &zero, &context); });
    EXPECT_EQ(jumped, -1);
    EXPECT_EQ(context.status, -1);
    EXPECT_EQ(stmt.error_header->return_code, -1);
    // The error is recorded as exactly one diagnostic on the statement, with return code -1.
    EXPECT_EQ(stmt.error_header->record_count, 1);
    auto d = last_diagnostic();
    EXPECT_EQ(d.sqlstate, "22012");
    EXPECT_EQ(d.message, "[Kestrova ODBC]Division by zero");
    EXPECT_EQ(d.subclass_origin, "ISO 9075");
    EXPECT_EQ(d.class_origin, "ODBC 3.0");
    // Unlike the row without a context, where the dividend became 0, the dividend keeps its value
    // here.
    EXPECT_TRUE(is_numeric(a, "5", 0, 1)); // the dividend is untouched
}

// ---- differential run against the digit-string baseline ----

namespace ref = numeric_reference;

class Generator {
public:
    // A fixed seed makes every run draw the same cases, so any difference reproduces.
    explicit Generator(uint64_t seed) : rng(seed) {}

    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }
    // uniform(1, 100) makes percent the chance in a hundred that this returns true.
    bool chance(int percent) { return uniform(1, 100) <= percent; }

    // A digit string: random lengths 1 to 40, or a boundary.
    std::string digits()
    {
        static const char *const boundaries[] = {
            "18446744073709551615", "18446744073709551616", "18446744073709551617",
            "340282366920938463463374607431768211455", "340282366920938463463374607431768211454",
            "340282366920938463463374607431768211456", "340282366920938463463374607431768211457",
            "9223372036854775807", "9223372036854775808", "9223372036854775809",
            "2147483647", "2147483648", "10000000000000000000", "9999999999999999999",
            "100000000000000000000000000000000000000", "99999999999999999999999999999999999999",
            "999999999999999999999999999999999999999", "0", "1", "999999", "1000000"};
        // One time in twelve or so a boundary is used: the 32-, 63-, 64- and 128-bit edges and
        // their neighbours, plus 39 nines, which overflow.
        if (chance(8))
            return boundaries[uniform(0, int(std::size(boundaries)) - 1)];
        // Because the first digit of a multi-digit string is never 0, 40 digits are at least
        // 10^39, above kMax, so those cases exercise -2.
        int n = chance(3) ? 40 : uniform(1, 39);
        std::string d;
        for (int i = 0; i < n; i++)
            d += char('0' + uniform(i == 0 && n > 1 ? 1 : 0, 9));
        return d;
    }

    // The digits dressed as a text: a point somewhere, leading zeros,
    // blanks and a sign.
    std::string text()
    {
        std::string d = digits();
        if (chance(50))
            d.insert(size_t(uniform(0, int(d.size()))), ".");
        if (chance(20))
            d.insert(0, std::string(size_t(uniform(1, 4)), '0'));
        // 0 means no sign, 1 a minus and 2 a plus. Blanks added later go in front of the sign.
        int sign = uniform(0, 2);
        if (sign)
            d.insert(0, sign == 1 ? "-" : "+");
        if (chance(20))
            d.insert(0, std::string(size_t(uniform(1, 3)), ' '));
        if (chance(5))
            d += std::string(size_t(uniform(1, 2)), ' ');
        return d;
    }

    // With at most 40 digits after the point, an offset up to 38 keeps the scale within 127.
    int scale() { return uniform(-10, 38); }

    std::mt19937_64 rng;
};

// Each byte is written as two lowercase hex digits; hex holds those two and a terminator.
std::string bytes_of(const void *p, size_t n)
{
    std::string s;
    char hex[4];
    for (size_t i = 0; i < n; i++) {
        std::snprintf(hex, sizeof hex, "%02x", static_cast<const unsigned char *>(p)[i]);
        s += hex;
    }
    return s;
}

// Reports the first few disagreements; the label is only built for them.
struct Differences {
    int count = 0;
    // The count keeps growing past ten, so the test loop can stop once enough differences are
    // seen.
    bool report() { return ++count <= 10; }
};

#define DIFF_VALUE(d, lib, ref, label)                                                                \
    do {                                                                                              \
        if (!((lib) == (ref)) && (d).report())                                                        \
            ADD_FAILURE() << (label) << ": library " << ::testing::PrintToString(lib) << " reference "  \
                          << ::testing::PrintToString(ref);                                           \
    } while (0)

// The whole object is compared, so for text buffers the bytes after the terminator must agree too.
#define DIFF_BYTES(d, lib, ref, label)                                                                \
    do {                                                                                              \
        static_assert(sizeof(lib) == sizeof(ref));                                                    \
        if (std::memcmp(&(lib), &(ref), sizeof(lib)) != 0 && (d).report())                            \
            ADD_FAILURE() << (label) << ": library " << bytes_of(&(lib), sizeof(lib)) << " reference " \
                          << bytes_of(&(ref), sizeof(ref));                                           \
    } while (0)

// Builds a readable call text for failure messages.
std::string call(const char *function, const std::string &text, int scale)
{
    return std::string(function) + "(\"" + text + "\", " + std::to_string(scale) + ")";
}

// The digit-string method keeps the sign of a negative zero; the library
// makes every zero it writes positive.
NumericValue &zero_is_positive(NumericValue &n)
{
    // The reference's zero is made positive in place, and a reference is returned so the call can
    // sit inside DIFF_BYTES.
    if (std::all_of(std::begin(n.val), std::end(n.val), [](SQLCHAR byte) { return byte == 0; }))
        n.sign = 1;
    return n;
}

// Each side gets its own copy of the text because both conversions edit it. Both targets start
// filled with the same pattern, so untouched bytes match.
void compare_conversions(Differences &d, Generator &g, const std::string &text, NumericValue *out)
{
    int scale = g.scale();
    std::string t1 = text, t2 = text;
    NumericValue a = junk(), b = junk();
    int rc1 = string_to_numeric(t1.data(), &a, 20, scale);
    int rc2 = ref::string_to_numeric(t2.data(), &b, 20, scale);
    DIFF_VALUE(d, rc1, rc2, call("string_to_numeric", text, scale) + " rc");
    DIFF_VALUE(d, t1, t2, call("string_to_numeric", text, scale) + " text");
    DIFF_BYTES(d, a, zero_is_positive(b), call("string_to_numeric", text, scale));
    *out = rc1 == 0 ? a : num("0", 0);

    // create_numeric is checked on about a quarter of the texts, mostly at scales 0..38 and one
    // time in ten at a negative scale.
    if (!g.chance(25))
        return;
    int create_scale = g.chance(10) ? g.uniform(-10, -1) : g.uniform(0, 38);
    a = junk(), b = junk();
    rc1 = create_numeric(text.c_str(), &a, 20, create_scale);
    rc2 = ref::create_numeric(text.c_str(), &b, 20, create_scale);
    DIFF_VALUE(d, rc1, rc2, call("create_numeric", text, create_scale) + " rc");
    DIFF_BYTES(d, a, zero_is_positive(b), call("create_numeric", text, create_scale));
}

void compare_outputs(Differences &d, Generator &g, const NumericValue &n)
{
    // Both buffers are prefilled with x, so the byte comparison also catches writes past the
    // terminator or past a short buffer length.
    char lib_text[200], ref_text[200];
    std::memset(lib_text, 'x', sizeof lib_text);
    std::memset(ref_text, 'x', sizeof ref_text);
    // One time in five a short length from 0 to 45 is used, which exercises the cutting path.
    int buffer_length = g.chance(20) ? g.uniform(0, 45) : int(sizeof lib_text);
    int lib_length = -1, ref_length = -1;
    int rc1 = numeric_to_string(&n, lib_text, buffer_length, &lib_length);
    int rc2 = ref::numeric_to_string(&n, ref_text, buffer_length, &ref_length);
    DIFF_VALUE(d, rc1, rc2, "numeric_to_string rc " + describe(n));
    DIFF_VALUE(d, lib_length, ref_length, "numeric_to_string length " + describe(n));
    DIFF_BYTES(d, lib_text, ref_text, "numeric_to_string text " + describe(n));

    double x = 0, y = 0;
    numeric_to_double(&n, &x);
    ref::numeric_to_double(&n, &y);
    DIFF_BYTES(d, x, y, "numeric_to_double " + describe(n));

    // The integer conversions run on about one value in ten.
    if (g.chance(10)) {
        int i1 = 0, i2 = 0;
        int64_t b1 = 0, b2 = 0;
        numeric_to_int(&n, &i1);
        ref::numeric_to_int(&n, &i2);
        numeric_to_bigint(&n, &b1);
        ref::numeric_to_bigint(&n, &b2);
        DIFF_VALUE(d, i1, i2, "numeric_to_int " + describe(n));
        DIFF_VALUE(d, b1, b2, "numeric_to_bigint " + describe(n));
    }

    if (!g.chance(25))
        return;
    int scale = g.scale();
    NumericValue a = junk(), b = junk();
    // The library's double is fed back in, making a round trip from numeric to double and back at
    // a random scale.
    int r1 = double_to_numeric(x, &a, 20, scale), r2 = ref::double_to_numeric(x, &b, 20, scale);
    DIFF_VALUE(d, r1, r2, "double_to_numeric rc " + std::to_string(x) + " at " + std::to_string(scale));
    DIFF_BYTES(d, a, zero_is_positive(b), "double_to_numeric " + std::to_string(x) + " at " + std::to_string(scale));
}

void compare_pair(Differences &d, Generator &g, const NumericValue &p, NumericValue q)
{
    // q is taken by value, so its scale can be overwritten without changing the caller's previous
    // value.
    if (g.chance(85))
        q.scale = p.scale; // equal scales take the byte-wise paths
    DIFF_VALUE(d, numeric_compare(&p, &q), ref::numeric_compare(&p, &q),
               "numeric_compare " + describe(p) + " with " + describe(q));
    // Division has no digit-string method here that would not repeat the
    // library's own steps; its table of written-out quotients covers it.
    for (Op op : {Add, Subtract, Multiply}) {
        // Each operation writes into its first operand, so both sides start from a fresh copy of
        // p.
        NumericValue a = p, b = p;
        int rc1 = run(op, &a, q);
        int rc2 = op == Add        ? ref::add_numeric(&b, &q)
                  : op == Subtract ? ref::subtract_numeric(&b, &q)
                                   : ref::mult_numeric(&b, &q);
        DIFF_VALUE(d, rc1, rc2, "op " + std::to_string(op) + " rc " + describe(p) + " with " + describe(q));
        DIFF_BYTES(d, a, zero_is_positive(b), "op " + std::to_string(op) + " " + describe(p) + " with " + describe(q));
    }
}

void compare_integers(Differences &d, Generator &g)
{
    // Within the caller's contract: |scale| <= 18 and the scaled value in 64 bits.
    int scale = g.uniform(-18, 18);
    // A whole random 64-bit value is drawn. For a positive scale it is divided by 10^scale, so
    // that multiplying back by 10^scale still fits in 64 bits; pow gives 10^18 exactly as a
    // double.
    int64_t value = static_cast<int64_t>(g.rng());
    if (scale > 0)
        value /= static_cast<int64_t>(std::pow(10, scale));
    // Half the time a right shift makes the magnitude small, and a negative value stays negative.
    if (g.chance(50))
        value >>= g.uniform(0, 62);
    NumericValue a = junk(), b = junk();
    DIFF_VALUE(d, bigint_to_numeric(value, &a, 19, scale), ref::bigint_to_numeric(value, &b, 19, scale),
               "bigint_to_numeric rc");
    // Here the bytes are compared as written, with no zero made positive first.
    DIFF_BYTES(d, a, b, "bigint_to_numeric(" + std::to_string(value) + ", " + std::to_string(scale) + ")");
}

TEST(NumericDifferential, AgreesWithTheDigitStringMethod)
{
    // The loop runs up to 100000 rounds and stops early once ten differences are reported.
    constexpr int kCases = 100000;
    Generator g(20240611);
    Differences d;
    // After the first round, each new value is paired with the value from the round before.
    NumericValue previous = num("1", 0);
    for (int i = 0; i < kCases && d.count < 10; i++) {
        std::string text = g.text();
        NumericValue n;
        compare_conversions(d, g, text, &n);
        compare_outputs(d, g, n);
        compare_pair(d, g, n, previous);
        compare_integers(d, g);
        previous = n;
    }
    EXPECT_EQ(d.count, 0);
}

} // namespace
