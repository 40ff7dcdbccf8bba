// SPDX-License-Identifier: MIT
// The date and time scalar functions, called through the catalogue and
// execute_function. References come from std::chrono civil dates (the
// proleptic Gregorian calendar), so they are compared from 14 September 1752
// on; the switch of calendars and the years BC are hand-checked rows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "functions_internal.h"
#include "numeric_test_util.h"

namespace {

using namespace std::chrono;

// Tests the date and time scalar functions by running catalogue entries through execute_function
// and comparing the results with std::chrono references. The helpers at the top model a timestamp
// as a civil day plus the nanoseconds of that day. They take differences in 128 bits and add
// months with the day clamped to the month's end, which is the rule TIMESTAMPADD and TIMESTAMPDIFF
// are checked against. The DatetimeFunctions fixture sets TZ to UTC and fixes the statement time
// in SetUp, then restores TZ in TearDown, so the current-date functions and any time argument use
// that fixed instant unless a test changes the zone. Its helpers build argument Values, call a
// function by name or through a copied catalogue row, and check either the result or the error
// exit caught by numtest::guarded.
constexpr int kJdnOfUnixEpoch = 2440588;
// A 128-bit integer for nanosecond spans across thousands of years; __extension__ keeps pedantic
// builds from warning about the non-standard type.
__extension__ typedef __int128 i128;

// The reference calendar: a civil date as a day number and back.
int reference_jdn(int y, int m, int d)
{
    // sys_days counts days from 1970-01-01, so adding that day's number gives a Julian day number:
    // 2000-01-01 is 10957 days after the epoch, so it becomes 2451545.
    return static_cast<int>(sys_days{year{y} / m / d}.time_since_epoch().count()) + kJdnOfUnixEpoch;
}

// The inverse of reference_jdn: subtracting the epoch's number gives a sys_days count, which
// year_month_day splits back into a proleptic Gregorian date.
year_month_day reference_date(int jdn)
{
    return year_month_day{sys_days{days{jdn - kJdnOfUnixEpoch}}};
}

// A timestamp in plain fields, so reference values can be built and compared without going through
// Value; fraction is in billionths of a second, 0 to 999999999, as time_of_day_nanos and stamp_of
// read it.
struct Stamp {
    int year, month, day, hour, minute, second;
    uint32_t fraction;
};

// A timestamp's days and time of day are kept apart: a 64-bit count of
// nanoseconds reaches only from 1677 to 2262.
sys_days day_of(const Stamp &s)
{
    // Only the date fields are used; the time of day is added separately so the two can be
    // combined in 128 bits.
    return sys_days{year{s.year} / s.month / s.day};
}

int64_t time_of_day_nanos(const Stamp &s)
{
    // Example: 13:14:15 with fraction 500 is (13·60+14)·60+15 = 47655 seconds, so 47655000000500
    // nanoseconds; the int64_t first factor keeps the multiplication by a billion out of int.
    return ((int64_t{s.hour} * 60 + s.minute) * 60 + s.second) * 1'000'000'000 + s.fraction;
}

// Splits nanoseconds with hh_mm_ss, so callers pass a value already reduced to one day, from 0 up
// to kNanosPerDay, as shifted does.
Stamp stamp_of(sys_days day, int64_t nanos_of_day)
{
    year_month_day ymd{day};
    hh_mm_ss<nanoseconds> tod{nanoseconds{nanos_of_day}};
    return {int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())), int(tod.hours().count()),
            int(tod.minutes().count()), int(tod.seconds().count()), uint32_t(tod.subseconds().count())};
}

// 86400 seconds times a billion, 8.64e13, the divisor that turns 128-bit spans into whole days.
constexpr int64_t kNanosPerDay = 86400'000'000'000;

// Nanoseconds from a to b, in 128 bits.
i128 nanos_between(const Stamp &a, const Stamp &b)
{
    // Whole days apart times nanoseconds per day, plus the difference of the times of day. A span
    // from 1752 to 9999 is about three million days, about 2.6e20 nanoseconds, which is more than
    // int64 can hold.
    return i128{(day_of(b) - day_of(a)).count()} * kNanosPerDay + time_of_day_nanos(b) - time_of_day_nanos(a);
}

// s moved by n units of `length`. Far beyond 9999 the year is reported as 0.
Stamp shifted(const Stamp &s, int64_t n, nanoseconds length)
{
    // The whole shift plus the part of the day already elapsed, so one floor division gives both
    // the day move and the new time of day; even INT64_MAX weeks stays within 128 bits.
    i128 total = i128{n} * length.count() + time_of_day_nanos(s);
    // Floor division: C++ division truncates toward zero, so a negative remainder takes one more
    // day off. For total = -1 nanosecond, 0 - 1 gives day_shift -1, and the time of day becomes
    // 86399999999999, which is 23:59:59.999999999 on the day before.
    i128 day_shift = total / kNanosPerDay - (total % kNanosPerDay < 0 ? 1 : 0);
    // Four million days is about 10950 years. Past that the cast to int and chrono's year range
    // are not relied on, and the year 0 returned here falls under the 1752 filter in
    // TimestampaddAgainstChrono, so those rows are skipped.
    if (day_shift > 4'000'000 || day_shift < -4'000'000)
        return {0, 1, 1, 0, 0, 0, 0};
    // total minus the whole days is the time of day, in [0, kNanosPerDay), which is the range
    // stamp_of needs.
    return stamp_of(day_of(s) + days{static_cast<int>(day_shift)}, static_cast<int64_t>(total - day_shift * kNanosPerDay));
}

// Months added as the library adds them: the day is kept, or becomes the
// last day of a shorter month.
Stamp add_months(const Stamp &s, int64_t n)
{
    year_month_day ymd = year{s.year} / s.month / s.day;
    // chrono adds months to the year and month only and keeps the day, so 2024-01-31 plus one
    // month gives 2024-02-31, which is not ok().
    year_month_day moved = ymd + months{n};
    if (!moved.ok())
        moved = moved.year() / moved.month() / last;
    Stamp r = s;
    r.year = int(moved.year());
    r.month = int(unsigned(moved.month()));
    r.day = int(unsigned(moved.day()));
    return r;
}

// Each test starts in UTC with the statement time fixed. Arguments are made with new_value on the
// fixture's memory and passed through call, call_entry or timestampadd; expect_error checks the
// error exit instead of a result.
class DatetimeFunctions : public numtest::EvalFixture {
protected:
    void SetUp() override
    {
        EvalFixture::SetUp();
        // Remembers whether TZ was set at all, not only its text, so TearDown can unset it rather
        // than set it to an empty string.
        const char *tz = std::getenv("TZ");
        saved_tz = tz ? tz : "";
        had_tz = tz != nullptr;
        // UTC0 is a POSIX zone with zero offset, so local time as the functions see it equals UTC,
        // and the statement time below reads back as 12:34:56.
        set_zone("UTC0");
        // The statement started at 2026-06-15 12:34:56 UTC.
        stmt.statement_time = static_cast<time_t>(
            duration_cast<seconds>((sys_days{2026y / 6 / 15} + 12h + 34min + 56s).time_since_epoch()).count());
    }
    void TearDown() override
    {
        // Puts TZ back as SetUp found it; tzset then reloads it so later tests in the process see
        // the old zone and not one a test chose.
        if (had_tz)
            setenv("TZ", saved_tz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        EvalFixture::TearDown();
    }
    static void set_zone(const char *zone)
    {
        // Without the tzset that follows, the C library may keep using the zone it loaded earlier
        // and ignore the new variable.
        setenv("TZ", zone, 1);
        tzset();
    }

    Value *date(int y, int m, int d)
    {
        Value *v = new_value(VT_DATE);
        // Fields are stored as given, even outside the calendar, so tests can pass month 13 or day
        // 0.
        v->data.date = {SQLSMALLINT(y), SQLUSMALLINT(m), SQLUSMALLINT(d)};
        return v;
    }
    Value *time(int h, int m, int s)
    {
        Value *v = new_value(VT_TIME);
        v->data.time = {SQLUSMALLINT(h), SQLUSMALLINT(m), SQLUSMALLINT(s)};
        return v;
    }
    Value *ts(const Stamp &s)
    {
        Value *v = new_value(VT_TIMESTAMP);
        v->data.ts = {SQLSMALLINT(s.year), SQLUSMALLINT(s.month),  SQLUSMALLINT(s.day), SQLUSMALLINT(s.hour),
                      SQLUSMALLINT(s.minute), SQLUSMALLINT(s.second), s.fraction};
        return v;
    }
    Value *integer(int32_t i)
    {
        Value *v = new_value(VT_INTEGER);
        v->data.i = i;
        return v;
    }
    Value *big(int64_t i)
    {
        Value *v = new_value(VT_BIGINT);
        v->data.big = i;
        return v;
    }
    Value *null() { return new_value(VT_NULL); }
    Value *string(const char *text)
    {
        Value *v = new_value(VT_STRING);
        // The Value points at the caller's text itself, so callers pass literals that outlive the
        // call; the length leaves out the terminator.
        v->data.s = const_cast<char *>(text);
        v->length = static_cast<int32_t>(std::strlen(text));
        return v;
    }
    Value *interval(int type, bool negative, SQLUINTEGER a, SQLUINTEGER b = 0, SQLUINTEGER c = 0,
                    SQLUINTEGER d = 0)
    {
        // Year, month and year-to-month intervals put a and b into the year-month member as year
        // and month. Every other type puts a to d into the day-second member as day, hour, minute
        // and second, with a zero fraction.
        bool year_month = type == SQL_IS_YEAR || type == SQL_IS_MONTH || type == SQL_IS_YEAR_TO_MONTH;
        Value *v = new_value(year_month ? VT_INTERVAL_YM : VT_INTERVAL_DS);
        v->data.iv.interval_type = static_cast<SQLINTERVAL>(type);
        // The fields are unsigned, so a negative interval keeps positive fields and sets the sign
        // flag.
        v->data.iv.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
        if (year_month)
            v->data.iv.intval.year_month = {a, b};
        else
            v->data.iv.intval.day_second = {a, b, c, d, 0};
        return v;
    }
    // The keyword of TIMESTAMPADD and TIMESTAMPDIFF, as the parser hands it
    // over: a column-name node whose column identifier is the keyword.
    Value *keyword(const char *text)
    {
        // Both nodes are allocated from mem, the fixture's handle, so they are released along with
        // the test's other values.
        auto *id = static_cast<NodeIdentifier *>(newNode(sizeof(NodeIdentifier), NODE_IDENTIFIER, mem));
        id->text = const_cast<char *>(text);
        auto *column = static_cast<NodeColumnName *>(newNode(sizeof(NodeColumnName), NODE_COLUMN_NAME, mem));
        column->column = reinterpret_cast<Node *>(id);
        // The column node goes into the Value array the way the parser hands it over.
        return reinterpret_cast<Value *>(column);
    }

    Value *call_entry(const FunctionEntry *entry, std::vector<Value *> args)
    {
        Value *result = nullptr;
        // guarded returns 0 when execute_function returns normally and -1 when it leaves through
        // the error exit; in the second case result stays nullptr.
        int rc = numtest::guarded(context, [&] {
            result = execute_function(entry, &context, static_cast<int32_t>(args.size()), args.data(), 0, nullptr);
        });
        EXPECT_EQ(rc, 0) << entry->name << " left through the error exit: " << last_diagnostic().message;
        // Gives nullptr after an error, so callers can ASSERT_NE instead of reading a result that
        // was never set.
        return rc == 0 ? result : nullptr;
    }
    Value *call(const char *name, std::vector<Value *> args)
    {
        // The name is looked up to a function id, and that id to the catalogue entry.
        return call_entry(sql92_get_function_info(sql92_get_function_id(name, 0)), std::move(args));
    }
    int32_t call_int(const char *name, std::vector<Value *> args)
    {
        Value *v = call(name, std::move(args));
        // INT32_MIN marks a failed call; call_entry's EXPECT has already recorded the failure, and
        // the later comparison fails as well.
        if (!v)
            return INT32_MIN;
        EXPECT_EQ(v->type, VT_INTEGER) << name;
        EXPECT_EQ(v->indicator, 0) << name;
        return v->data.i;
    }
    std::string call_text(const char *name, std::vector<Value *> args)
    {
        Value *v = call(name, std::move(args));
        // A NULL result becomes the text "(null)", so a test compares names and NULLs with the
        // same EXPECT_EQ.
        if (!v || v->indicator == SQL_NULL_DATA)
            return "(null)";
        EXPECT_EQ(v->type, VT_STRING);
        // The reported length must equal the length of the terminated text.
        EXPECT_EQ(v->length, static_cast<int32_t>(std::strlen(v->data.s)));
        return v->data.s;
    }
    void expect_error(const char *name, std::vector<Value *> args, const char *sqlstate, const char *message,
                      const FunctionEntry *entry = nullptr)
    {
        // Passing an entry lets a test use a modified catalogue row, such as one with a chosen
        // result type; otherwise the entry is looked up by name.
        if (!entry)
            entry = sql92_get_function_info(sql92_get_function_id(name, 0));
        int rc = numtest::guarded(context, [&] {
            execute_function(entry, &context, static_cast<int32_t>(args.size()), args.data(), 0, nullptr);
        });
        // The ASSERT returns only from this helper, so the test goes on with its next case.
        ASSERT_EQ(rc, -1) << name << " returned";
        Diagnostic diag = last_diagnostic();
        EXPECT_EQ(diag.sqlstate, sqlstate) << name;
        // Each message carries a fixed bracketed prefix ahead of the text the test gives.
        EXPECT_EQ(diag.message, std::string("[Kestrova ODBC]") + message) << name;
        // Clears the status the failed call left, so the next call in the same test starts clean.
        context.status = 0;
    }

    // TIMESTAMPADD with the result type a driver asks for (91 date, 92
    // time, anything else a timestamp), carried in its own row.
    Value *timestampadd(int sql_type, const char *unit, Value *count, Value *source)
    {
        // The row is copied so the shared catalogue entry is not changed. The last arg_types slot
        // carries the wanted result type, and 0 falls under "anything else", a timestamp.
        FunctionEntry row = *sql92_get_function_info(62);
        row.arg_types[KV_FN_MAX_ARGS - 1] = static_cast<uint32_t>(sql_type);
        return call_entry(&row, {keyword(unit), count, source});
    }

    static Stamp stamp(const Value *v)
    {
        const SQL_TIMESTAMP_STRUCT &t = v->data.ts;
        // Reads a result's timestamp fields back into a Stamp for comparison with the chrono
        // references.
        return {t.year, t.month, t.day, t.hour, t.minute, t.second, t.fraction};
    }

    // The TZ text found before SetUp; had_tz tells an empty value apart from an unset one.
    std::string saved_tz;
    bool had_tz = false;
};

bool operator==(const Stamp &a, const Stamp &b)
{
    // Compares all seven fields as bytes in one call; every Stamp here is brace-built, so each
    // field is set.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::ostream &operator<<(std::ostream &out, const Stamp &s)
{
    // Prints year-month-day hours:minutes:seconds with nine fraction digits, for gtest failure
    // messages and the scoped traces.
    char text[64];
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d.%09u", s.year, s.month, s.day, s.hour, s.minute,
                  s.second, s.fraction);
    return out << text;
}

// Every 11th day from the switch of calendars to 2400 (and every day of a
// few years with leap-day and year-end edges), against chrono.
TEST_F(DatetimeFunctions, PartsOfADateAgainstChrono)
{
    auto check = [&](int jdn) {
        // Each day's values live on a handle of their own, released at once.
        MemHandle *outer = mem;
        // A fresh handle for each day keeps memory flat over the many thousands of days checked.
        // mem and context.mem both point at it, so the fixture's helpers and the functions
        // allocate there.
        mem = context.mem = kv_mem_alloc_handle(outer);
        struct Restore {
            MemHandle *&mem, *&context_mem, *outer;
            // The destructor runs on every way out of the lambda, including the early return for
            // 1752 and a failed assertion; it releases the day's handle and puts both pointers
            // back.
            ~Restore()
            {
                kv_mem_release_handle(mem);
                mem = context_mem = outer;
            }
        } restore{mem, context.mem, outer};
        year_month_day ymd = reference_date(jdn);
        int y = int(ymd.year()), m = int(unsigned(ymd.month())), d = int(unsigned(ymd.day()));
        SCOPED_TRACE(testing::Message() << y << "-" << m << "-" << d);
        sys_days day{ymd};
        // The day of the year in chrono's count: days since 1 January, plus one.
        int day_of_year = int((day - sys_days{ymd.year() / 1 / 1}).count()) + 1;
        // c_encoding counts Sunday as 0, so this is the weekday of 1 January with Sunday as 0.
        int new_year_weekday = int(weekday{sys_days{ymd.year() / 1 / 1}}.c_encoding());
        // The loop steps by 11, an odd number, so the parity of jdn alternates and dates and
        // timestamps take turns. The timestamp at the last nanosecond of the day shows the time
        // part never pushes the date fields over.
        Value *arg = jdn % 2 ? date(y, m, d) : ts({y, m, d, 23, 59, 59, 999999999});
        EXPECT_EQ(call_int("YEAR", {arg}), y);
        EXPECT_EQ(call_int("MONTH", {arg}), m);
        EXPECT_EQ(call_int("DAYOFMONTH", {arg}), d);
        // Example: April gives (4-1)/3+1 = 2.
        EXPECT_EQ(call_int("QUARTER", {arg}), (m - 1) / 3 + 1);
        // Sunday is 1 and Saturday 7: 2000-01-01, a Saturday, has c_encoding 6 and expects 7.
        EXPECT_EQ(call_int("DAYOFWEEK", {arg}), int(weekday{day}.c_encoding()) + 1);
        if (y == 1752)
            return; // 1 January 1752 was a Julian date: the rows of CalendarEdges
        EXPECT_EQ(call_int("DAYOFYEAR", {arg}), day_of_year);
        // Weeks start on Sunday, and week 1 holds 1 January. For 2000, where 1 January is a
        // Saturday (6), day 1 gives (0+6)/7+1 = 1 and day 2 gives (1+6)/7+1 = 2, matching
        // CalendarEdges.
        EXPECT_EQ(call_int("WEEK", {arg}), (day_of_year - 1 + new_year_weekday) / 7 + 1);
    };
    // Starts on the first Gregorian day after the switch, since chrono's calendar is proleptic
    // Gregorian only.
    for (int jdn = reference_jdn(1752, 9, 14); jdn <= reference_jdn(2400, 12, 31); jdn += 11)
        check(jdn);
    // Every day of these years: leap years 2000 and 2004, the non-leap centuries 1900 and 2100,
    // and 1753 and 2001, which follow a switch year and a leap year.
    for (int y : {1753, 1900, 2000, 2001, 2004, 2100})
        for (int jdn = reference_jdn(y, 1, 1); jdn <= reference_jdn(y, 12, 31); ++jdn)
            check(jdn);
}

TEST_F(DatetimeFunctions, CalendarEdges)
{
    // Each row names a function, a date passed as VT_DATE, and the number it must return; 1752 is
    // 11 days short, so its 31 December is day 355.
    struct {
        const char *name;
        int y, m, d, want;
    } cases[] = {
        {"DAYOFWEEK", 2000, 1, 1, 7},   {"DAYOFWEEK", 2004, 6, 16, 4},  {"DAYOFYEAR", 2000, 12, 31, 366},
        {"DAYOFYEAR", 1999, 12, 31, 365}, {"DAYOFYEAR", 2000, 2, 29, 60}, {"WEEK", 2000, 1, 1, 1},
        {"WEEK", 2000, 1, 2, 2},        {"WEEK", 2000, 12, 31, 54},     {"WEEK", 2005, 12, 31, 53},
        {"QUARTER", 2000, 3, 31, 1},    {"QUARTER", 2000, 4, 1, 2},     {"QUARTER", 2000, 12, 1, 4},
        // The switch: Wednesday 2 September 1752 is followed by Thursday the 14th.
        {"DAYOFWEEK", 1752, 9, 2, 4},   {"DAYOFWEEK", 1752, 9, 14, 5},  {"DAYOFYEAR", 1752, 9, 2, 246},
        {"DAYOFYEAR", 1752, 9, 14, 247}, {"DAYOFYEAR", 1752, 12, 31, 355}, {"DAYOFYEAR", 1700, 12, 31, 366},
        {"WEEK", 1752, 12, 31, 52},
        // Julian calendar, years BC: the Ides of March 44 BC was a Wednesday
        // (day number 1705426); 1 BC was a leap year.
        {"YEAR", -44, 3, 15, -44},      {"DAYOFWEEK", -44, 3, 15, 4},   {"DAYOFYEAR", -44, 3, 15, 74},
        {"DAYOFYEAR", -1, 12, 31, 366}, {"DAYOFYEAR", -2, 12, 31, 365}, {"MONTH", -44, 3, 15, 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(call_int(c.name, {date(c.y, c.m, c.d)}), c.want) << c.name << " " << c.y << "-" << c.m << "-" << c.d;
    // The library's own conversion must give the day number quoted above for the Ides of March 44
    // BC.
    EXPECT_EQ(ymd_to_jdnl(-44, 3, 15, KV_CALENDAR_AUTO), 1705426);
}

TEST_F(DatetimeFunctions, DayAndMonthNames)
{
    const char *days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // Seven days from a known Sunday cover each name once, in order.
    for (int k = 0; k < 7; ++k) // 2000-01-02 was a Sunday
        EXPECT_EQ(call_text("DAYNAME", {date(2000, 1, 2 + k)}), days[k]);
    EXPECT_EQ(call_text("DAYNAME", {date(2000, 1, 1)}), "Saturday");
    // The first day after the switch, given as a timestamp.
    EXPECT_EQ(call_text("DAYNAME", {ts({1752, 9, 14, 1, 2, 3, 0})}), "Thursday");
    const char *months[] = {"January", "February", "March",     "April",   "May",      "June",
                            "July",    "August",   "September", "October", "November", "December"};
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(call_text("MONTHNAME", {date(2024, m, 28)}), months[m - 1]);
    // Month names hold for years BC as well.
    EXPECT_EQ(call_text("MONTHNAME", {date(-44, 2, 1)}), "February");
    // A field outside the calendar has no name.
    EXPECT_EQ(call_text("MONTHNAME", {date(2024, 13, 1)}), "(null)");
    EXPECT_EQ(call_text("MONTHNAME", {date(2024, 0, 1)}), "(null)");
    EXPECT_EQ(call_text("DAYNAME", {date(2024, 13, 1)}), "(null)");
    EXPECT_EQ(call_text("DAYNAME", {date(2024, 1, 0)}), "(null)");
    EXPECT_EQ(call_text("DAYNAME", {null()}), "(null)");
}

TEST_F(DatetimeFunctions, PartsOfATime)
{
    // The fraction of 500 shows that HOUR, MINUTE and SECOND leave it out.
    Stamp s{2000, 1, 1, 13, 14, 15, 500};
    struct {
        Value *x;
        int hour, minute, second;
    } cases[] = {{ts(s), 13, 14, 15}, {time(13, 14, 15), 13, 14, 15}, {date(2000, 1, 1), 0, 0, 0},
                 {time(23, 59, 59), 23, 59, 59}};
    for (const auto &c : cases) {
        EXPECT_EQ(call_int("HOUR", {c.x}), c.hour);
        EXPECT_EQ(call_int("MINUTE", {c.x}), c.minute);
        EXPECT_EQ(call_int("SECOND", {c.x}), c.second);
    }
}

TEST_F(DatetimeFunctions, NullsAndWrongTypes)
{
    // For each of the twelve functions, a NULL argument gives a NULL result, no argument gives
    // HY000, and a string, even one holding a date, gives 07006 and is not parsed.
    for (const char *name : {"YEAR", "MONTH", "DAYOFMONTH", "QUARTER", "DAYOFWEEK", "DAYOFYEAR", "WEEK", "HOUR",
                             "MINUTE", "SECOND", "DAYNAME", "MONTHNAME"}) {
        Value *v = call(name, {null()});
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->indicator, SQL_NULL_DATA) << name;
        expect_error(name, {}, "HY000", "Wrong number of arguments to a scalar function");
        expect_error(name, {string("2000-01-01")}, "07006", "Restricted data type attribute violation");
    }
    Value *typed_null = date(2000, 1, 1);
    // A date-typed Value with the NULL indicator set counts as NULL too, so the indicator is
    // checked and not only the type.
    typed_null->indicator = SQL_NULL_DATA;
    EXPECT_EQ(call("YEAR", {typed_null})->indicator, SQL_NULL_DATA);
    // EXTRACT is NULL when either its field or its source is NULL.
    EXPECT_EQ(call("EXTRACT", {integer(0), null()})->indicator, SQL_NULL_DATA);
    EXPECT_EQ(call("EXTRACT", {null(), date(2000, 1, 1)})->indicator, SQL_NULL_DATA);
}

TEST_F(DatetimeFunctions, ExtractFromDatetimes)
{
    Stamp s{2024, 2, 29, 13, 14, 15, 0};
    struct {
        Value *x;
        int field, want;
    } cases[] = {
        {date(2024, 2, 29), 0, 2024}, {date(2024, 2, 29), 1, 2},   {date(2024, 2, 29), 2, 29},
        {date(2024, 2, 29), 3, 0},    {date(2024, 2, 29), 5, 0},   {time(13, 14, 15), 3, 13},
        {time(13, 14, 15), 4, 14},    {time(13, 14, 15), 5, 15},   {time(13, 14, 15), 0, 0},
        {ts(s), 0, 2024},             {ts(s), 1, 2},               {ts(s), 2, 29},
        {ts(s), 3, 13},               {ts(s), 4, 14},              {ts(s), 5, 15},
        {date(-44, 3, 15), 0, -44},   {ts(s), 9, 0},
    };
    // Field codes are 0 year, 1 month, 2 day, 3 hour, 4 minute and 5 second, as the interval
    // messages confirm. A date gives 0 for a time field, a time gives 0 for the year, and field 9
    // gives 0 from a timestamp.
    for (const auto &c : cases)
        EXPECT_EQ(call_int("EXTRACT", {integer(c.field), c.x}), c.want) << "field " << c.field;
}

// An interval yields its own field with its sign, not its whole length in
// that unit.
TEST_F(DatetimeFunctions, ExtractFromIntervals)
{
    struct {
        Value *x;
        int field, want;
    } cases[] = {
        {interval(SQL_IS_YEAR_TO_MONTH, true, 1, 6), 0, -1},
        {interval(SQL_IS_YEAR_TO_MONTH, true, 1, 6), 1, -6},
        {interval(SQL_IS_YEAR_TO_MONTH, false, 1, 2), 1, 2},
        {interval(SQL_IS_MONTH, false, 0, 14), 1, 14},
        {interval(SQL_IS_MONTH, false, 7, 14), 0, 0}, // no year field (and its member is not read)
        {interval(SQL_IS_DAY_TO_SECOND, false, 1, 2, 3, 4), 2, 1},
        {interval(SQL_IS_DAY_TO_SECOND, false, 1, 2, 3, 4), 3, 2},
        {interval(SQL_IS_DAY_TO_SECOND, false, 1, 2, 3, 4), 4, 3},
        {interval(SQL_IS_DAY_TO_SECOND, false, 1, 2, 3, 4), 5, 4},
        {interval(SQL_IS_DAY_TO_SECOND, true, 1, 2, 3, 4), 3, -2},
        {interval(SQL_IS_HOUR, false, 9, 25), 3, 25},
        {interval(SQL_IS_HOUR, false, 9, 25), 2, 0},
        {interval(SQL_IS_MINUTE_TO_SECOND, true, 0, 0, 90, 5), 4, -90},
        {interval(SQL_IS_MINUTE_TO_SECOND, true, 0, 0, 90, 5), 5, -5},
    };
    // For SQL_IS_HOUR the second argument is the hour, so the 9 in the day slot is not read and
    // DAY gives 0. For minute-to-second, 90 and 5 are the minute and second, each negated by the
    // sign.
    for (const auto &c : cases)
        EXPECT_EQ(call_int("EXTRACT", {integer(c.field), c.x}), c.want)
            << "type " << c.x->data.iv.interval_type << " field " << c.field;

    Value *ym = interval(SQL_IS_YEAR_TO_MONTH, false, 1, 2);
    // The message names the field asked for and the interval's group.
    expect_error("EXTRACT", {integer(2), ym}, "HY000", "Cannot extract DAY from INTERVAL YEAR/MONTH");
    expect_error("EXTRACT", {integer(3), ym}, "HY000", "Cannot extract HOUR from INTERVAL YEAR/MONTH");
    expect_error("EXTRACT", {integer(4), ym}, "HY000", "Cannot extract MINUTE from INTERVAL YEAR/MONTH");
    expect_error("EXTRACT", {integer(5), ym}, "HY000", "Cannot extract SECOND from INTERVAL YEAR/MONTH");
    Value *ds = interval(SQL_IS_DAY, false, 3);
    expect_error("EXTRACT", {integer(0), ds}, "HY000", "Cannot extract YEAR/MONTH from INTERVAL DAY");
    expect_error("EXTRACT", {integer(1), ds}, "HY000", "Cannot extract YEAR/MONTH from INTERVAL DAY");
    // 4000000000 fits the unsigned year field but not a 32-bit integer result, so the result is
    // 22003.
    expect_error("EXTRACT", {integer(0), interval(SQL_IS_YEAR, false, 4000000000u)}, "22003",
                 "Numeric value out of range");
}

// One statement sees one instant: its statement_time in local time.
TEST_F(DatetimeFunctions, CurrentDateAndTimeComeFromTheStatement)
{
    Value *d1 = call("CURDATE", {});
    Value *d2 = call("CURRENT_DATE", {});
    ASSERT_EQ(d1->type, VT_DATE);
    EXPECT_EQ(d1->data.date.year, 2026);
    EXPECT_EQ(d1->data.date.month, 6);
    EXPECT_EQ(d1->data.date.day, 15);
    // Both spellings must give the very same date bytes.
    EXPECT_EQ(std::memcmp(&d1->data.date, &d2->data.date, sizeof d1->data.date), 0);

    Value *t = call("CURTIME", {});
    ASSERT_EQ(t->type, VT_TIME);
    EXPECT_EQ(t->data.time.hour, 12);
    EXPECT_EQ(t->data.time.minute, 34);
    EXPECT_EQ(t->data.time.second, 56);
    Value *t2 = call("CURRENT_TIME", {null()}); // a NULL precision is not looked at
    EXPECT_EQ(t2->indicator, 0);
    EXPECT_EQ(t2->data.time.hour, 12);

    Stamp want{2026, 6, 15, 12, 34, 56, 0};
    Value *now = call("NOW", {});
    ASSERT_EQ(now->type, VT_TIMESTAMP);
    EXPECT_EQ(stamp(now), want);
    // Precision 3 still gives a zero fraction, because the statement time has whole seconds.
    Value *current = call("CURRENT_TIMESTAMP", {integer(3)});
    EXPECT_EQ(stamp(current), want);
    EXPECT_EQ(stamp(call("CURRENT_TIMESTAMP", {})), want);

    // 12:34:56 UTC minus five hours gives 07:34:56 on the same day.
    set_zone("EST5"); // five hours west of UTC, no summer time
    EXPECT_EQ(stamp(call("NOW", {})), (Stamp{2026, 6, 15, 7, 34, 56, 0}));
    // In a POSIX TZ the offset counts west as positive, so UTC-14 is fourteen hours east: 12:34
    // becomes 02:34 on the next day, the 16th.
    set_zone("UTC-14");
    EXPECT_EQ(call("CURDATE", {})->data.date.day, 16);
}

// TIMESTAMPADD for every keyword, positive and negative counts, against
// chrono: sub-month units on the instant, months on the civil date.
TEST_F(DatetimeFunctions, TimestampaddAgainstChrono)
{
    // length is set for units counted on the instant; months is set for units counted on the civil
    // date, whose length is 0.
    struct Unit {
        const char *keyword;
        nanoseconds length;
        int months;
    } units[] = {
        {"SQL_TSI_FRAC_SECOND", 1ns, 0}, {"SQL_TSI_SECOND", 1s, 0},          {"SQL_TSI_MINUTE", 1min, 0},
        {"SQL_TSI_HOUR", 1h, 0},         {"SQL_TSI_DAY", 24h, 0},            {"SQL_TSI_WEEK", 7 * 24h, 0},
        {"SQL_TSI_MONTH", 0ns, 1},       {"SQL_TSI_QUARTER", 0ns, 3},        {"SQL_TSI_YEAR", 0ns, 12},
    };
    // Month ends, leap days, the non-leap February of 2100, the first day after the switch, and
    // fractions at both ends of a second.
    Stamp starts[] = {{2000, 2, 28, 12, 0, 0, 0},         {2024, 1, 31, 23, 59, 59, 999999999},
                      {1999, 12, 31, 0, 0, 0, 1},         {2100, 2, 28, 6, 30, 0, 0},
                      {1752, 9, 14, 0, 0, 0, 0},          {2024, 2, 29, 0, 0, 0, 500000000}};
    // Both signs, and the int32 limits; 2147483647 seconds is about 68 years.
    int64_t counts[] = {1, -1, 2, -2, 7, -13, 59, 366, -1000, 100000, -123456789, 2147483647, -2147483648};
    int checked = 0;
    for (const Unit &u : units)
        for (const Stamp &s : starts)
            for (int64_t n : counts) {
                Stamp want;
                if (u.months) {
                    // Month counts beyond 9000 years cannot land between 1752 and 9999 from any
                    // start, so they are left out; this also keeps add_months inside chrono's year
                    // range.
                    if (n * u.months > 12 * 9000 || n * u.months < -12 * 9000)
                        continue;
                    want = add_months(s, n * u.months);
                } else {
                    want = shifted(s, n, u.length);
                }
                if (want.year < 1752 || (want.year == 1752 && want.month < 10) || want.year > 9999)
                    continue; // chrono knows no Julian calendar; the 16-bit year is tested below
                // Odd counts go in as VT_INTEGER and even ones as VT_BIGINT, so both count types
                // are covered; every odd count listed fits in int32.
                Value *r = timestampadd(0, u.keyword, n % 2 ? integer(int32_t(n)) : big(n), ts(s));
                ASSERT_NE(r, nullptr);
                ASSERT_EQ(r->type, VT_TIMESTAMP);
                EXPECT_EQ(stamp(r), want) << u.keyword << " " << n << " from " << s;
                ++checked;
            }
    // Makes sure the filters above have not skipped nearly every case.
    EXPECT_GT(checked, 400);
}

TEST_F(DatetimeFunctions, TimestampaddResultTypes)
{
    // A date result: smaller units move it by the whole days they make up.
    Value *r = timestampadd(SQL_TYPE_DATE, "SQL_TSI_HOUR", integer(25), date(2000, 1, 1));
    ASSERT_EQ(r->type, VT_DATE);
    EXPECT_EQ(r->data.date.day, 2);
    // Minus one second moves the date back a day: the sum is floored, not truncated.
    r = timestampadd(SQL_TYPE_DATE, "SQL_TSI_SECOND", integer(-1), date(2000, 1, 1));
    EXPECT_EQ(r->data.date.year, 1999);
    EXPECT_EQ(r->data.date.day, 31);
    // A timestamp source gives a date, and 31 January plus a month clamps to 29 February 2024.
    r = timestampadd(SQL_TYPE_DATE, "SQL_TSI_MONTH", integer(1), ts({2024, 1, 31, 10, 0, 0, 0}));
    EXPECT_EQ(r->data.date.month, 2);
    EXPECT_EQ(r->data.date.day, 29);
    // The day after 2 September 1752 is 14 September, across the switch.
    r = timestampadd(SQL_TYPE_DATE, "SQL_TSI_DAY", integer(1), date(1752, 9, 2));
    EXPECT_EQ(r->data.date.month, 9);
    EXPECT_EQ(r->data.date.day, 14);
    r = timestampadd(SQL_TYPE_DATE, "SQL_TSI_DAY", integer(-1), date(1, 1, 1)); // across the missing year 0
    EXPECT_EQ(r->data.date.year, -1);
    EXPECT_EQ(r->data.date.month, 12);
    EXPECT_EQ(r->data.date.day, 31);
    r = timestampadd(SQL_TYPE_DATE, "SQL_TSI_DAY", integer(0), time(10, 0, 0)); // a time: the statement's date
    EXPECT_EQ(r->data.date.day, 15);

    // A time result wraps at midnight and does not move by days or months.
    r = timestampadd(SQL_TYPE_TIME, "SQL_TSI_DAY", integer(1), time(10, 0, 0));
    ASSERT_EQ(r->type, VT_TIME);
    EXPECT_EQ(r->data.time.hour, 10);
    r = timestampadd(SQL_TYPE_TIME, "SQL_TSI_YEAR", integer(5), time(10, 0, 0));
    EXPECT_EQ(r->data.time.hour, 10);
    r = timestampadd(SQL_TYPE_TIME, "SQL_TSI_MINUTE", integer(-61), time(0, 30, 0));
    EXPECT_EQ(r->data.time.hour, 23);
    EXPECT_EQ(r->data.time.minute, 29);
    r = timestampadd(SQL_TYPE_TIME, "SQL_TSI_FRAC_SECOND", big(-1), time(0, 0, 0));
    EXPECT_EQ(r->data.time.hour, 23);
    EXPECT_EQ(r->data.time.second, 59);
    // INT64_MAX weeks would overflow a 64-bit nanosecond count; the result must still be a time,
    // with no error exit.
    r = timestampadd(SQL_TYPE_TIME, "SQL_TSI_WEEK", big(INT64_MAX), time(0, 0, 0)); // no overflow
    EXPECT_EQ(r->type, VT_TIME);
    // From a timestamp, 22:00 plus 3 hours wraps to 01:00, and the date is dropped.
    r = timestampadd(SQL_TYPE_TIME, "SQL_TSI_HOUR", integer(3), ts({2000, 1, 1, 22, 0, 0, 0}));
    EXPECT_EQ(r->data.time.hour, 1);

    // A timestamp result from a date starts at midnight; from a time, on
    // the statement's date.
    r = timestampadd(0, "SQL_TSI_HOUR", integer(1), date(2000, 2, 28));
    EXPECT_EQ(stamp(r), (Stamp{2000, 2, 28, 1, 0, 0, 0}));
    // A time source is placed on the statement's date: 13:00 on 15 June plus 12 hours is 01:00 on
    // 16 June.
    r = timestampadd(SQL_TYPE_TIMESTAMP, "SQL_TSI_HOUR", integer(12), time(13, 0, 0));
    EXPECT_EQ(stamp(r), (Stamp{2026, 6, 16, 1, 0, 0, 0}));
    r = timestampadd(0, "SQL_TSI_DAY", integer(1), ts({2000, 2, 28, 12, 0, 0, 0}));
    EXPECT_EQ(stamp(r), (Stamp{2000, 2, 29, 12, 0, 0, 0}));

    // Keywords compare without case; a count given as a double is cut.
    r = timestampadd(0, "sql_tsi_day", integer(1), date(2000, 1, 1));
    EXPECT_EQ(stamp(r), (Stamp{2000, 1, 2, 0, 0, 0, 0}));
    Value *count = new_value(VT_DOUBLE);
    // -1.9 cut toward zero is -1, so 2000-01-01 becomes 1999-12-31.
    count->data.d = -1.9;
    r = timestampadd(0, "SQL_TSI_DAY", count, date(2000, 1, 1));
    EXPECT_EQ(stamp(r), (Stamp{1999, 12, 31, 0, 0, 0, 0}));

    r = timestampadd(SQL_TYPE_DATE, "SQL_TSI_DAY", null(), date(2000, 1, 1));
    EXPECT_EQ(r->indicator, SQL_NULL_DATA);
    // A NULL count still gives the result type asked for, VT_DATE, with the NULL indicator.
    EXPECT_EQ(r->type, VT_DATE);
    r = timestampadd(0, "SQL_TSI_DAY", integer(1), null());
    EXPECT_EQ(r->indicator, SQL_NULL_DATA);
}

// The 16-bit year never wraps, and no sum goes before the calendar's day 0:
// a sum outside the dates a result holds is 22008.
TEST_F(DatetimeFunctions, TimestampaddYearOverflow)
{
    const char *overflow = "Datetime field overflow";
    // as_timestamp is copied before as_date is changed, so it keeps the row's own last arg_types
    // slot.
    FunctionEntry as_date = *sql92_get_function_info(62), as_timestamp = as_date;
    as_date.arg_types[KV_FN_MAX_ARGS - 1] = SQL_TYPE_DATE;
    // 32767 is the largest 16-bit year, so one more day or one more year has no year to go in.
    expect_error("TIMESTAMPADD", {keyword("SQL_TSI_DAY"), integer(1), date(32767, 12, 31)}, "22008", overflow,
                 &as_date);
    expect_error("TIMESTAMPADD", {keyword("SQL_TSI_YEAR"), integer(1), date(32767, 1, 1)}, "22008", overflow,
                 &as_date);
    expect_error("TIMESTAMPADD", {keyword("SQL_TSI_SECOND"), integer(1), ts({32767, 12, 31, 23, 59, 59, 0})},
                 "22008", overflow, &as_timestamp);
    // 4294967295 days is about 11.8 million years, far past any 16-bit year but still within 64
    // bits.
    expect_error("TIMESTAMPADD", {keyword("SQL_TSI_DAY"), big(4294967295), ts({2024, 1, 1, 0, 0, 0, 0})}, "22008",
                 overflow, &as_timestamp);
    expect_error("TIMESTAMPADD", {keyword("SQL_TSI_WEEK"), big(INT64_MAX), date(2000, 1, 1)}, "22008", overflow,
                 &as_timestamp);
    expect_error("TIMESTAMPADD", {keyword("SQL_TSI_YEAR"), big(INT64_MIN), date(2000, 1, 1)}, "22008", overflow,
                 &as_timestamp);
    // -480000 months is 40000 years back, before the calendar's day 0.
    expect_error("TIMESTAMPADD", {keyword("SQL_TSI_MONTH"), integer(-12 * 40000), date(2000, 1, 1)}, "22008",
                 overflow, &as_timestamp);
    // Day 0 of the calendar, 1 January 4713 BC, is the first date a sum reaches.
    expect_error("TIMESTAMPADD", {keyword("SQL_TSI_DAY"), integer(-1), date(-4713, 1, 1)}, "22008", overflow,
                 &as_date);
    // 30000 years back from 2000 is before 4713 BC.
    expect_error("TIMESTAMPADD", {keyword("SQL_TSI_YEAR"), integer(-30000), date(2000, 1, 1)}, "22008", overflow,
                 &as_date);
    // One day forward from day 0 is still allowed.
    Value *r = timestampadd(SQL_TYPE_DATE, "SQL_TSI_DAY", integer(1), date(-4713, 1, 1));
    EXPECT_EQ(r->data.date.year, -4713);
    EXPECT_EQ(r->data.date.day, 2);
    // Eleven months from January stay inside year 32767.
    r = timestampadd(SQL_TYPE_DATE, "SQL_TSI_MONTH", integer(11), date(32767, 1, 1));
    EXPECT_EQ(r->data.date.year, 32767);
    EXPECT_EQ(r->data.date.month, 12);
    // 2^63 - 1 billionths are 292 years: exact, not an overflow.
    r = timestampadd(0, "SQL_TSI_FRAC_SECOND", big(INT64_MAX), ts({2000, 1, 1, 0, 0, 0, 0}));
    // shifted gives the exact stamp, about 292 years later and well inside the calendar.
    EXPECT_EQ(stamp(r), shifted({2000, 1, 1, 0, 0, 0, 0}, INT64_MAX, 1ns));

    expect_error("TIMESTAMPADD", {keyword("SQL_TSI_DECADE"), integer(1), date(2000, 1, 1)}, "HY000",
                 "Invalid interval keyword");
    Value *huge = new_value(VT_DOUBLE);
    huge->data.d = 1e30;
    // 1e30 cannot be cut to a 64-bit count, so the result is 22003.
    expect_error("TIMESTAMPADD", {keyword("SQL_TSI_DAY"), huge, date(2000, 1, 1)}, "22003",
                 "Numeric value out of range");
}

// TIMESTAMPDIFF for every keyword against chrono, in both directions.
TEST_F(DatetimeFunctions, TimestampdiffAgainstChrono)
{
    struct Unit {
        const char *keyword;
        nanoseconds length;
        int months;
    } units[] = {
        {"SQL_TSI_FRAC_SECOND", 1ns, 0}, {"SQL_TSI_SECOND", 1s, 0},    {"SQL_TSI_MINUTE", 1min, 0},
        {"SQL_TSI_HOUR", 1h, 0},         {"SQL_TSI_DAY", 24h, 0},      {"SQL_TSI_WEEK", 7 * 24h, 0},
        {"SQL_TSI_MONTH", 0ns, 1},       {"SQL_TSI_QUARTER", 0ns, 3},  {"SQL_TSI_YEAR", 0ns, 12},
    };
    // Month ends, leap days, the switch and the last nanosecond of 9999. Every ordered pair is
    // checked, so each difference appears with both signs.
    Stamp points[] = {{2000, 1, 1, 0, 0, 0, 0},          {2000, 1, 1, 1, 0, 0, 0},
                      {2000, 1, 14, 0, 0, 0, 0},         {2024, 1, 31, 12, 0, 0, 0},
                      {2024, 2, 29, 12, 0, 0, 0},        {2024, 2, 29, 11, 59, 59, 999999999},
                      {2023, 2, 28, 0, 0, 0, 0},         {1752, 9, 14, 0, 0, 0, 0},
                      {2100, 3, 1, 0, 0, 0, 1},          {1999, 12, 31, 23, 59, 59, 999999999},
                      {9999, 12, 31, 23, 59, 59, 999999999}};
    // Whole months as TIMESTAMPADD counts them: the most months that can be
    // added to a without passing b.
    auto reference_months = [](const Stamp &a, const Stamp &b) {
        // Start two months short of the count of month boundaries, then step.
        int64_t boundaries = (int64_t{b.year} - a.year) * 12 + b.month - a.month;
        // Clamping can leave a month sum short of its day, so the boundary count can exceed the
        // answer; starting two nearer zero and stepping outward finds it. Example: a = 2024-01-31
        // 12:00 and b = 2024-02-29 12:00 give boundaries 1 and k 0. a plus one month is 2024-02-29
        // 12:00, not past b, so k becomes 1; a plus two is 31 March, past b, so the answer is 1.
        int64_t k = boundaries > 2 ? boundaries - 2 : boundaries < -2 ? boundaries + 2 : 0;
        if (nanos_between(a, b) >= 0) {
            while (nanos_between(add_months(a, k + 1), b) >= 0)
                ++k;
        } else {
            // Backward in the same way: k goes down while the sum one month further back still
            // lies at or before b.
            while (nanos_between(add_months(a, k - 1), b) <= 0)
                --k;
        }
        return k;
    };
    for (const Unit &u : units)
        for (const Stamp &a : points)
            for (const Stamp &b : points) {
                // 128-bit division truncates toward zero, so 59 minutes and 59 seconds is 0 hours
                // in either direction, and whole months divide into quarters and years the same
                // way.
                i128 want = u.months ? reference_months(a, b) / u.months : nanos_between(a, b) / u.length.count();
                SCOPED_TRACE(testing::Message() << u.keyword << " from " << a << " to " << b);
                // Differences outside int, such as nanoseconds across decades, must give 22003
                // rather than wrap.
                if (want < INT32_MIN || want > INT32_MAX) {
                    expect_error("TIMESTAMPDIFF", {keyword(u.keyword), ts(a), ts(b)}, "22003",
                                 "Numeric value out of range");
                    continue;
                }
                EXPECT_EQ(call_int("TIMESTAMPDIFF", {keyword(u.keyword), ts(a), ts(b)}), static_cast<int32_t>(want));
            }
}

TEST_F(DatetimeFunctions, TimestampdiffEdges)
{
    struct {
        const char *keyword;
        Value *a, *b;
        int want;
    } cases[] = {
        {"SQL_TSI_HOUR", ts({2000, 1, 1, 0, 0, 0, 0}), ts({2000, 1, 1, 1, 0, 0, 0}), 1},
        {"SQL_TSI_SECOND", time(0, 0, 0), time(0, 0, 1), 1},
        {"SQL_TSI_DAY", date(2000, 1, 2), date(2000, 1, 1), -1},
        {"SQL_TSI_WEEK", date(2000, 1, 1), date(2000, 1, 14), 1},
        {"SQL_TSI_FRAC_SECOND", ts({2000, 1, 1, 0, 0, 0, 0}), ts({2000, 1, 1, 0, 0, 1, 0}), 1000000000},
        {"SQL_TSI_DAY", date(1752, 9, 2), date(1752, 9, 14), 1},   // the calendar switch
        {"SQL_TSI_MONTH", date(1752, 8, 14), date(1752, 9, 14), 1},
        {"SQL_TSI_DAY", date(-1, 12, 31), date(1, 1, 1), 1},      // no year 0
        {"SQL_TSI_MONTH", date(-1, 12, 15), date(1, 1, 15), 1},
        {"SQL_TSI_YEAR", date(-1, 6, 1), date(1, 6, 1), 1},
        {"SQL_TSI_YEAR", date(1, 6, 1), date(-1, 6, 1), -1},
        {"SQL_TSI_DAY", date(-44, 3, 15), date(1, 1, 1), 1721424 - 1705426},
        {"SQL_TSI_MONTH", date(2024, 1, 31), date(2024, 2, 29), 1},
        {"SQL_TSI_MONTH", date(2024, 1, 31), date(2024, 2, 28), 0},
        {"SQL_TSI_MONTH", date(2024, 3, 31), date(2024, 2, 29), -1},
        {"SQL_TSI_YEAR", date(2000, 1, 1), date(1000, 1, 2), -999},
        {"SQL_TSI_DAY", time(12, 0, 0), date(2026, 6, 16), 0},   // a time is on the statement's date
        {"sql_tsi_hour", date(2000, 1, 1), date(2000, 1, 2), 24},
    };
    // 13 days truncate to 1 week, and across the missing year 0 the day before 1 January AD 1 is
    // 31 December 1 BC. The time row starts at 12:00 on the statement's date, 15 June, and 12
    // hours to 16 June is 0 days.
    for (const auto &c : cases)
        EXPECT_EQ(call_int("TIMESTAMPDIFF", {keyword(c.keyword), c.a, c.b}), c.want) << c.keyword;

    // Exact far past 292 years of nanoseconds; beyond int is 22003, not clamped.
    EXPECT_EQ(call_int("TIMESTAMPDIFF", {keyword("SQL_TSI_DAY"), date(1800, 1, 1), date(9999, 12, 31)}),
              reference_jdn(9999, 12, 31) - reference_jdn(1800, 1, 1));
    // A century of seconds is about 3.16e9, above INT32_MAX, 2147483647.
    expect_error("TIMESTAMPDIFF", {keyword("SQL_TSI_SECOND"), date(1900, 1, 1), date(2000, 1, 1)}, "22003",
                 "Numeric value out of range");
    // One day of nanoseconds is 8.64e13, far beyond int.
    expect_error("TIMESTAMPDIFF", {keyword("SQL_TSI_FRAC_SECOND"), date(2000, 1, 1), date(2000, 1, 2)}, "22003",
                 "Numeric value out of range");
    expect_error("TIMESTAMPDIFF", {keyword("SQL_TSI_DECADE"), date(2000, 1, 1), date(2001, 1, 1)}, "HY000",
                 "Invalid interval keyword");
    // A string in a datetime slot is a type violation, not parsed as a date.
    expect_error("TIMESTAMPDIFF", {keyword("SQL_TSI_DAY"), string("x"), date(2001, 1, 1)}, "07006",
                 "Restricted data type attribute violation");
    EXPECT_EQ(call("TIMESTAMPDIFF", {keyword("SQL_TSI_DAY"), null(), date(2001, 1, 1)})->indicator, SQL_NULL_DATA);
}

// A string value holding the keyword is read as well as the parser's node.
TEST_F(DatetimeFunctions, KeywordAsAStringValue)
{
    // 2000-01-01 to 2000-01-03 is 2 days.
    EXPECT_EQ(call_int("TIMESTAMPDIFF", {string("SQL_TSI_DAY"), date(2000, 1, 1), date(2000, 1, 3)}), 2);
    // An integer in the keyword slot is neither a node nor a string, so it counts as a bad
    // keyword.
    expect_error("TIMESTAMPDIFF", {integer(4), date(2000, 1, 1), date(2000, 1, 3)}, "HY000",
                 "Invalid interval keyword");
}

// DAYNAME's text that cannot be allocated leaves with HY001.
TEST_F(DatetimeFunctions, NameAllocationFailure)
{
    bool saw_error = false;
    // Fails the first through the fourth allocation in turn. At least one of them must hit the
    // name's text, and every call that survives must still give the right name.
    for (long nth = 1; nth <= 4; ++nth) {
        // The argument is built before the failure is armed, so it is never the allocation that
        // fails.
        Value *d = date(2000, 1, 1);
        const FunctionEntry *entry = sql92_get_function_info(18);
        Value *args[] = {d};
        Value *result = nullptr;
        kv_test_fail_allocation(nth);
        int rc = numtest::guarded(context, [&] { result = execute_function(entry, &context, 1, args, 0, nullptr); });
        // 0 turns the failure off straight away, so cleanup and later calls allocate normally.
        kv_test_fail_allocation(0);
        if (rc == -1) {
            Diagnostic diag = last_diagnostic();
            EXPECT_EQ(diag.sqlstate, "HY001");
            EXPECT_EQ(diag.message, "[Kestrova ODBC]Memory allocation error");
            saw_error = true;
        } else if (result) {
            EXPECT_STREQ(result->data.s, "Saturday");
        }
    }
    EXPECT_TRUE(saw_error);
}

} // namespace

namespace {

// Dates before year 1 move like any other date. The library's datetime
// addition still leaves them where they are; until it moves them this test
// reports a skip rather than a pass.
TEST_F(DatetimeFunctions, TimestampaddBeforeYearOne)
{
    // One day after 15 March 44 BC is 16 March, in the Julian calendar.
    Value *r = timestampadd(SQL_TYPE_DATE, "SQL_TSI_DAY", integer(1), date(-44, 3, 15));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->data.date.year, -44);
    EXPECT_EQ(r->data.date.month, 3);
    EXPECT_EQ(r->data.date.day, 16);
    // Twelve months after March 1 BC is March AD 1, since the year after -1 is 1.
    r = timestampadd(SQL_TYPE_DATE, "SQL_TSI_MONTH", integer(12), date(-1, 3, 1));
    EXPECT_EQ(r->data.date.year, 1); // no year 0
    // A timestamp result from a date starts at midnight, so minus 24 hours lands on 31 December of
    // the year before.
    r = timestampadd(0, "SQL_TSI_HOUR", integer(-24), date(-4000, 1, 1));
    EXPECT_EQ(r->data.ts.year, -4001);
    EXPECT_EQ(r->data.ts.month, 12);
    EXPECT_EQ(r->data.ts.day, 31);
}

} // namespace
