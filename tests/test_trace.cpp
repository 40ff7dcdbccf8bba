// SPDX-License-Identifier: MIT
// The call trace through real profile and log files: the line format and
// every directive (golden text, the process id masked), where lines go, log
// files that are links, unwritable or removed, and lines of several
// processes appending to one file.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "internal.h"
#include "syscall_failure.h"

namespace fs = std::filesystem;

namespace {

// Packs the variadic arguments into a va_list and hands them to _log_message, with 0 as its third
// argument. It returns what _log_message returns: the tests below expect 0 for a written line and
// -1 for a dropped one.
int trace(Registry *registry, const char *source, int line, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int result = _log_message(source, line, 0, registry, format, arguments);
    va_end(arguments);
    return result;
}

// Reads the whole file as raw bytes. A file that does not exist reads as an empty string, so tests
// can compare a missing log with "".
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits on '\n' and keeps no text after the last newline. The EXPECT then flags a partial last
// line: for "a\nb\n", start ends at 4, the text's size, and the result is {"a", "b"}.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the last line has no newline";
    return lines;
}

// "%p" as printf writes it.
std::string P(const void *pointer)
{
    // 32 bytes hold any pointer printf writes with "%p". Comparing against this text keeps the
    // golden strings independent of how the platform formats pointers.
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

// The header the trace writes, "[pid]source@%04d" padded to 30, then ':'.
std::string header(const char *source, int line, pid_t pid = getpid())
{
    char text[512];
    std::snprintf(text, sizeof text, "[%d]%s@%04d", static_cast<int>(pid), source, line);
    std::string h = text;
    if (h.size() < 30)
        h.append(30 - h.size(), ' ');
    return h + ":";
}

// The text after the header, with the header checked.
std::string body(const std::string &line)
{
    // A header is at least 30 characters, so the search starts at index 29 and skips nothing the
    // header could hold. Shorter lines, which cannot carry a header, are searched from 0. Lines
    // with no ':' at all yield "<no header>", which fails the comparison visibly.
    std::size_t colon = line.find(':', 30 > line.size() ? 0 : 29);
    if (colon == std::string::npos)
        return "<no header>";
    return line.substr(colon + 1);
}

// Each test gets its own temporary directory, holding a profile that names trace.log in it as the
// log file, and a Registry opened on that profile.
class TraceTest : public ::testing::Test {
protected:
    // kv_test_trace_recheck follows each change to the profile or the log path throughout this
    // file. It lets the next trace see the change without the real-time wait that
    // SettingAndFileAreLookedAtAgainWithinASecond sleeps through.
    void SetUp() override
    {
        // mkdtemp rewrites the X's in place, so the pattern must be a writable array, not a string
        // literal.
        char pattern[] = "/tmp/kvtrace.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        profile = directory + "/odbc.ini";
        log = directory + "/trace.log";
        use_log_file(log);
        registry = open_registry();
        set_config(registry, profile.c_str());
        kv_test_trace_recheck();
    }
    // Clears a file the driver named and any pending allocation failure before the directory goes.
    // The final recheck keeps the next test from inheriting this test's open log file.
    void TearDown() override
    {
        set_trace_file(nullptr);
        kv_test_fail_allocation(0);
        close_registry(registry);
        fs::remove_all(directory);
        kv_test_trace_recheck();
    }
    void write_profile(const std::string &log_file)
    {
        // The [Sales] section also has a log_file key, pointing at a path that cannot exist. Every
        // expected line in trace.log therefore shows the value is taken from {settings} only.
        std::ofstream(profile) << "[Sales]\nlog_file = /wrong/section\n{settings}\nlog_file = " << log_file << "\n";
    }
    void use_log_file(const std::string &path)
    {
        write_profile(path);
        kv_test_trace_recheck();
    }
    // What one call wrote: its single line, after the header.
    std::string traced(const std::function<int()> &call)
    {
        // Removing the log first leaves the file holding only this call's output. The recheck
        // makes the trace open it afresh.
        fs::remove(log);
        kv_test_trace_recheck();
        EXPECT_EQ(call(), 0);
        std::vector<std::string> lines = lines_of(read_file(log));
        // Returning the line count as text puts the count into the failure message of the caller's
        // EXPECT_EQ.
        if (lines.size() != 1)
            return "<" + std::to_string(lines.size()) + " lines>";
        return body(lines[0]);
    }
    // Runs `call` with the standard error stream sent to a file; returns what
    // it received.
    std::string captured_stderr(const std::function<void()> &call)
    {
        std::string path = directory + "/stderr";
        // Flushing first keeps output already buffered for stderr from landing in the capture
        // file.
        std::fflush(stderr);
        int saved = dup(STDERR_FILENO);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The opened descriptor is duplicated onto descriptor 2 and then closed, so only
        // descriptor 2 holds the file. The saved duplicate restores the real standard error
        // afterwards.
        dup2(fd, STDERR_FILENO);
        close(fd);
        call();
        dup2(saved, STDERR_FILENO);
        close(saved);
        return read_file(path);
    }

    std::string directory, profile, log;
    Registry *registry = nullptr;
};

TEST_F(TraceTest, HeaderCarriesProcessSourceAndLinePaddedToColumn30)
{
    // The cases cover a short source, an empty one and one of 40 characters that overruns the
    // padding. Lines cover five digits, a negative value and INT_MIN.
    std::string long_source(40, 's');
    struct Case {
        const char *source;
        int line;
    } cases[] = {
        {"conn.c", 42}, {"c", 0}, {"stmt.c", 12345}, {"x.c", -5}, {long_source.c_str(), 7}, {"", INT_MIN},
    };
    for (const Case &c : cases) {
        // The log is not removed between calls, so the six lines accumulate in order and are
        // matched case by case.
        trace(registry, c.source, c.line, "SQLConnect(%p)", static_cast<void *>(registry));
    }
    std::vector<std::string> lines = lines_of(read_file(log));
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); i++)
        EXPECT_EQ(lines[i], header(cases[i].source, cases[i].line) + "SQLConnect(" + P(registry) + ")");
    // Only the first case's header, "[pid]conn.c@0042", is short enough to be padded, which puts
    // the ':' exactly at index 30.
    EXPECT_EQ(lines[0].find(':'), 30u);
}

TEST_F(TraceTest, EveryDirectiveWritesItsGoldenText)
{
    char text[] = "hello world";
    char with_zero[] = {'a', '\0', 'b'};
    // %*S prints only the three bytes this array holds, though the length it points to says 10.
    char cut[] = "abc"; // an output cut to 3 bytes; the length says 10
    SQLSMALLINT three = 3, ten = 10, minus_one = -1, nts = SQL_NTS, four = 4;
    SQLINTEGER minus_seven = -7;
    SQLLEN big_negative = -5000000000LL;
    SQLULEN big = ULLONG_MAX;
    // A fixed pointer value gives %p and %*h a golden text that does not depend on where anything
    // was allocated.
    void *handle = reinterpret_cast<void *>(uintptr_t{0x7f123456789a});
    void *null_pointer = nullptr;
    // A format-like string passed as an argument must come out verbatim, showing %s arguments are
    // never read as directives.
    const char *literal = "%s%n%p";
    std::string pc = P(cut), p3 = P(&three), p10 = P(&ten), pm1 = P(&minus_one), pnts = P(&nts), p4 = P(&four);

    // Each case pairs a directive with the exact text after the header. The %i and %u cases show
    // values cut to 16 bits: 70000 - 65536 = 4464, 40000 - 65536 = -25536, -1 read unsigned is
    // 65535, and 65537 is 1. %S takes a pointer and an SQLINTEGER length, while %*S takes a
    // pointer to an SQLSMALLINT length and prints that pointer before the value.
    struct Case {
        const char *what;
        std::function<int(Registry *)> call;
        std::string expected;
    } cases[] = {
        {"%p", [&](Registry *r) { return trace(r, "t.c", 1, "SQLConnect(%p)", handle); }, "SQLConnect(0x7f123456789a)"},
        {"%h null", [&](Registry *r) { return trace(r, "t.c", 1, "%h", null_pointer); }, "(nil)"},
        {"%s", [&](Registry *r) { return trace(r, "t.c", 1, "%s", text); }, P(text) + "->hello world"},
        {"%s null", [&](Registry *r) { return trace(r, "t.c", 1, "%s", null_pointer); }, "<NULLPTR>"},
        {"%s is never a format", [&](Registry *r) { return trace(r, "t.c", 1, "%s", literal); },
         P(literal) + "->%s%n%p"},
        {"%S nts", [&](Registry *r) { return trace(r, "t.c", 1, "%S", text, SQLINTEGER{SQL_NTS}); },
         "\"hello world\"{SQL_NTS}"},
        {"%S nts null", [&](Registry *r) { return trace(r, "t.c", 1, "%S", null_pointer, SQLINTEGER{SQL_NTS}); },
         "<NULL>{SQL_NTS}"},
        {"%S 5", [&](Registry *r) { return trace(r, "t.c", 1, "%S", text, SQLINTEGER{5}); }, "\"hello\"{5}"},
        {"%S 0", [&](Registry *r) { return trace(r, "t.c", 1, "%S", text, SQLINTEGER{0}); }, "\"\"{0}"},
        {"%S zero byte", [&](Registry *r) { return trace(r, "t.c", 1, "%S", with_zero, SQLINTEGER{3}); },
         std::string("\"a\0b\"{3}", 8)},
        {"%S -1", [&](Registry *r) { return trace(r, "t.c", 1, "%S", text, SQLINTEGER{-1}); }, "\"????\"{-1}"},
        {"%S null 4", [&](Registry *r) { return trace(r, "t.c", 1, "%S", null_pointer, SQLINTEGER{4}); },
         "<NULL>{4}"},
        {"%i", [&](Registry *r) { return trace(r, "t.c", 1, "%i %i %i", 70000, -1, 40000); }, "4464 -1 -25536"},
        {"%u", [&](Registry *r) { return trace(r, "t.c", 1, "%u %u", -1, 65537); }, "65535 1"},
        {"%I %U", [&](Registry *r) { return trace(r, "t.c", 1, "%I %U", SQLINTEGER{INT_MIN}, SQLUINTEGER{UINT_MAX}); },
         "-2147483648 4294967295"},
        {"%l %L", [&](Registry *r) { return trace(r, "t.c", 1, "%l %L", big_negative, big); },
         "-5000000000 18446744073709551615"},
        {"%e", [&](Registry *r) { return trace(r, "t.c", 1, "%e %e %e %e %e %e %e %e", 0, 1, -1, -2, 2, 99, 100, 3); },
         "SQL_SUCCESS SQL_SUCESS_WITH_INFO SQL_ERROR SQL_INVALID_HANDLE SQL_STILL_EXECUTING SQL_NEED_DATA "
         "SQL_NO_DATA UNKNOWN=3"},
        {"%*S", [&](Registry *r) { return trace(r, "t.c", 1, "%*S", text, &three); }, "\"hel\"{" + p3 + "->3}"},
        {"%*S cut output", [&](Registry *r) { return trace(r, "t.c", 1, "%*S", cut, &ten); },
         "\"abc\"{" + p10 + "->10}"},
        {"%*S -1", [&](Registry *r) { return trace(r, "t.c", 1, "%*S", text, &minus_one); },
         "\"????\"{" + pm1 + "->-1}"},
        {"%*S nts", [&](Registry *r) { return trace(r, "t.c", 1, "%*S", cut, &nts); },
         "\"abc\"{" + pnts + "->SQL_NTS}"},
        {"%*S null string", [&](Registry *r) { return trace(r, "t.c", 1, "%*S", null_pointer, &four); },
         "<NULLSTR>{" + p4 + "->4}"},
        {"%*S both null", [&](Registry *r) { return trace(r, "t.c", 1, "%*S", null_pointer, null_pointer); },
         "<NULLSTR>{NULL}"},
        {"%*S no length", [&](Registry *r) { return trace(r, "t.c", 1, "%*S", text, null_pointer); }, "\"\"{NULL}"},
        {"%*I", [&](Registry *r) { return trace(r, "t.c", 1, "%*I %*I", &minus_seven, null_pointer); },
         P(&minus_seven) + "->-7 <NULLPTR>"},
        {"%*l %*L", [&](Registry *r) { return trace(r, "t.c", 1, "%*l %*L", &big_negative, &big); },
         P(&big_negative) + "->-5000000000 " + P(&big) + "->18446744073709551615"},
        {"%*h", [&](Registry *r) { return trace(r, "t.c", 1, "%*h %*h", &handle, null_pointer); },
         P(&handle) + "->0x7f123456789a <NULLPTR>"},
        {"unknown directives", [&](Registry *r) { return trace(r, "t.c", 1, "a%%b%*Xc%Qd%I", SQLINTEGER{5}); },
         "abcd5"},
        {"% at the end", [&](Registry *r) { return trace(r, "t.c", 1, "abc%"); }, "abc"},
        {"%* at the end", [&](Registry *r) { return trace(r, "t.c", 1, "abc%*"); }, "abc"},
        {"null format", [&](Registry *r) { return trace(r, "t.c", 1, nullptr); }, "<NULL FORMAT>"},
    };
    // traced empties the log before each case, so a case's line is compared alone. c.what names
    // the failing directive.
    for (const Case &c : cases)
        EXPECT_EQ(traced([&] { return c.call(registry); }), c.expected) << c.what;
}

TEST_F(TraceTest, LongTextIsWrittenWhole)
{
    // A 100000-byte value, 70000 of them selected by %S, and a 300-character source show that
    // neither the body nor the header is cut to any fixed size.
    std::string value(100000, 'v');
    std::string source(300, 's');
    std::string written = traced([&] {
        return trace(registry, source.c_str(), 1, "%S|%s", value.c_str(), SQLINTEGER{70000}, value.c_str());
    });
    EXPECT_EQ(written, "\"" + value.substr(0, 70000) + "\"{70000}|" + P(value.c_str()) + "->" + value);
    // rfind with a start of 0 can only match at position 0, making this a test that the file
    // begins with the full header.
    EXPECT_EQ(read_file(log).rfind(header(source.c_str(), 1), 0), 0u);
}

TEST_F(TraceTest, AnEmptySettingOrNoRegistrySendsTheLineToStandardError)
{
    // An empty log_file value sends lines to standard error. A null Registry does too, as the
    // second call shows.
    use_log_file("");
    std::string err = captured_stderr([&] {
        trace(registry, "conn.c", 42, "SQLConnect(%p)", nullptr);
        trace(nullptr, "conn.c", 43, "%I", SQLINTEGER{9});
    });
    EXPECT_EQ(err, header("conn.c", 42) + "SQLConnect((nil))\n" + header("conn.c", 43) + "9\n");

    // A profile with no log_file key behaves like an empty value, and nothing is created at the
    // log path.
    std::ofstream(profile) << "{settings}\n"; // no log_file at all
    kv_test_trace_recheck();
    EXPECT_EQ(captured_stderr([&] { trace(registry, "a.c", 1, "x"); }), header("a.c", 1) + "x\n");
    EXPECT_FALSE(fs::exists(log));
}

// A file the driver names takes the place of the profile's setting, with
// or without a Registry, and a line meant for it never reaches the standard
// error stream; no name goes back to the profile.
TEST_F(TraceTest, AFileTheDriverNamesIsUsedAndNeverStandardError)
{
    // set_trace_file overrides even an empty profile setting. Lines written with or without a
    // Registry go to the named file, and nothing goes to stderr or trace.log.
    std::string named = directory + "/named.log";
    use_log_file("");
    ASSERT_EQ(set_trace_file(named.c_str()), 0);
    std::string err = captured_stderr([&] {
        EXPECT_EQ(trace(registry, "a.c", 1, "with a registry"), 0);
        EXPECT_EQ(trace(nullptr, "a.c", 2, "without one"), 0);
    });
    EXPECT_EQ(err, "");
    EXPECT_EQ(read_file(named), header("a.c", 1) + "with a registry\n" + header("a.c", 2) + "without one\n");
    EXPECT_FALSE(fs::exists(log));

    // A file that cannot be opened: -1 now, and lines are dropped, not
    // written to the standard error stream.
    std::string unusable = directory + "/no/such/dir/trace.log";
    // Naming an unopenable file fails at once with -1. Later lines return -1 and stay off stderr.
    EXPECT_EQ(set_trace_file(unusable.c_str()), -1);
    err = captured_stderr([&] { EXPECT_EQ(trace(nullptr, "a.c", 3, "dropped"), -1); });
    EXPECT_EQ(err, "");
    // Once the missing directories exist, a recheck lets the same named file open, with no new
    // set_trace_file call.
    fs::create_directories(directory + "/no/such/dir");
    kv_test_trace_recheck();
    EXPECT_EQ(trace(nullptr, "a.c", 4, "now it opens"), 0);
    EXPECT_EQ(read_file(unusable), header("a.c", 4) + "now it opens\n");

    // Back to the profile's setting.
    EXPECT_EQ(set_trace_file(nullptr), 0);
    // After set_trace_file(nullptr), the profile's log_file is consulted again.
    use_log_file(log);
    EXPECT_EQ(trace(registry, "a.c", 5, "profile"), 0);
    EXPECT_EQ(read_file(log), header("a.c", 5) + "profile\n");
    EXPECT_EQ(set_trace_file(""), 0);
}

TEST_F(TraceTest, TheLogFileIsCreatedOwnerOnlyAndAppendedTo)
{
    // Existing content is kept: the trace appends after "earlier" rather than truncating.
    std::ofstream(log) << "earlier\n";
    trace(registry, "a.c", 1, "one");
    trace(registry, "a.c", 2, "two");
    EXPECT_EQ(read_file(log), "earlier\n" + header("a.c", 1) + "one\n" + header("a.c", 2) + "two\n");

    fs::remove(log);
    kv_test_trace_recheck();
    // With the umask cleared, the file's mode bits come only from the mode the trace creates it
    // with, so 0600 proves owner-only creation. The old mask is restored before any assertion can
    // return early.
    mode_t old_mask = umask(0);
    trace(registry, "a.c", 3, "three");
    umask(old_mask);
    struct stat status;
    ASSERT_EQ(stat(log.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(TraceTest, APathLongerThan127CharactersIsUsedWhole)
{
    // Six components of 41 characters each, plus the temporary directory and "/trace.log", push
    // the path past 240 characters. The ASSERT_GT below checks this.
    std::string deep = directory;
    for (int i = 0; i < 6; i++)
        deep += "/" + std::string(40, static_cast<char>('a' + i));
    fs::create_directories(deep);
    std::string long_log = deep + "/trace.log";
    use_log_file(long_log);
    trace(registry, "a.c", 1, "deep");
    ASSERT_GT(long_log.size(), 240u);
    EXPECT_EQ(read_file(long_log), header("a.c", 1) + "deep\n");
}

TEST_F(TraceTest, ASymbolicLinkIsNeverFollowed)
{
    std::string target = directory + "/target";
    std::ofstream(target) << "precious\n";
    // The log path is a link to an existing file: the trace returns -1, leaves the target
    // unchanged and prints nothing.
    fs::create_symlink(target, log);
    std::string err = captured_stderr([&] { EXPECT_EQ(trace(registry, "a.c", 1, "x"), -1); });
    EXPECT_EQ(read_file(target), "precious\n");
    EXPECT_EQ(err, "") << "a log file that cannot be used is dropped quietly";

    // A link planted where an open log file was: the next look at the path
    // closes the old file and refuses the link.
    fs::remove(log);
    kv_test_trace_recheck();
    // A real log file is open here. It is then renamed away and a link put in its place. After the
    // recheck, the trace refuses the link, and the renamed file keeps only "before".
    EXPECT_EQ(trace(registry, "a.c", 2, "before"), 0);
    fs::rename(log, directory + "/rotated");
    fs::create_symlink(target, log);
    kv_test_trace_recheck();
    EXPECT_EQ(trace(registry, "a.c", 3, "after"), -1);
    EXPECT_EQ(read_file(target), "precious\n");
    EXPECT_EQ(read_file(directory + "/rotated"), header("a.c", 2) + "before\n");
}

TEST_F(TraceTest, UnusableLogFilesDropLinesQuietly)
{
    mkfifo((directory + "/fifo").c_str(), 0600);
    fs::create_directory(directory + "/dir");
    // A path under a missing directory, a directory, a FIFO and /dev/null each make the trace
    // return -1 with nothing on stderr.
    for (std::string path : {directory + "/missing/trace.log", directory + "/dir", directory + "/fifo",
                             std::string("/dev/null")}) {
        use_log_file(path);
        std::string err = captured_stderr([&] { EXPECT_EQ(trace(registry, "a.c", 1, "x"), -1) << path; });
        EXPECT_EQ(err, "") << path;
    }
    // A file the process may not write: its open is refused (through the
    // system-call seam, so that root, who writes through permission bits,
    // meets the refusal too).
    std::ofstream(log) << "";
    use_log_file(log);
    {
        // The SyscallFailure object limits the injected failure to this block. always makes every
        // open of the log path fail with EACCES, so the empty log must stay empty.
        SyscallFailure failure(0, 0);
        SyscallFailure::always("open", EACCES, log);
        std::string err = captured_stderr([&] { EXPECT_EQ(trace(registry, "a.c", 1, "x"), -1); });
        EXPECT_EQ(err, "");
    }
    EXPECT_EQ(read_file(log), "");
}

TEST_F(TraceTest, AWriteErrorDropsTheLineAndTracingResumesLater)
{
    EXPECT_EQ(trace(registry, "a.c", 1, "fits"), 0);
    {
        // Every write fails with EIO while the block runs, so only the "lost" line is dropped.
        // After the recheck, "again" is appended right after "fits".
        SyscallFailure failure(0, 0);
        SyscallFailure::always("write", EIO);
        EXPECT_EQ(trace(registry, "a.c", 2, "lost"), -1);
    }
    kv_test_trace_recheck();
    EXPECT_EQ(trace(registry, "a.c", 3, "again"), 0);
    EXPECT_EQ(read_file(log), header("a.c", 1) + "fits\n" + header("a.c", 3) + "again\n");
}

TEST_F(TraceTest, AFailedWriteDropsTheLineAndTracingResumesLater)
{
    trace(registry, "a.c", 1, "fits");
    std::size_t size = read_file(log).size();
    // The file-size limit is lowered to the log's current size, so any further byte is refused.
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    small.rlim_cur = size; // the file is full: every further byte fails with EFBIG
    // SIGXFSZ is ignored because exceeding the limit would otherwise end the process. Ignoring it
    // turns the overrun into a failed write.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    int dropped = trace(registry, "a.c", 2, "does not fit");
    // The limit and handler are restored before any assertion, so a failure cannot leave the rest
    // of the run limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(dropped, -1);
    // An unchanged size shows no partial line was written.
    EXPECT_EQ(read_file(log).size(), size);

    kv_test_trace_recheck();
    EXPECT_EQ(trace(registry, "a.c", 3, "again"), 0);
    EXPECT_EQ(read_file(log), header("a.c", 1) + "fits\n" + header("a.c", 3) + "again\n");
}

TEST_F(TraceTest, SettingAndFileAreLookedAtAgainWithinASecond)
{
    trace(registry, "a.c", 1, "first");
    std::string other = directory + "/other.log";
    // The profile now names other.log and the open log is removed. Only the real 1.1-second wait
    // makes the trace look at both again.
    write_profile(other);
    fs::remove(log);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100)); // no test hook: real time
    trace(registry, "a.c", 2, "second");
    EXPECT_EQ(read_file(other), header("a.c", 2) + "second\n");

    // other.log is removed while it is the open log. After a recheck, the next line creates it
    // again.
    fs::remove(other); // removed while tracing: created again
    kv_test_trace_recheck();
    trace(registry, "a.c", 3, "third");
    EXPECT_EQ(read_file(other), header("a.c", 3) + "third\n");
}

TEST_F(TraceTest, LinesOfSeveralProcessesDoNotInterleave)
{
    // Each of the 4 children writes 400 lines whose payload length depends on the child: 100, 800,
    // 1500 and 2200 bytes of 'A' to 'D'. The longer lines make a split write likely to show up as
    // mixed bytes.
    constexpr int kProcesses = 4, kLines = 400;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; p++) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::string payload(100 + 700 * p, static_cast<char>('A' + p));
            for (int i = 0; i < kLines; i++)
                trace(registry, "child.c", i, "%s", payload.c_str());
            // _exit leaves the child without running the test framework's or the process's exit
            // handlers, which belong to the parent.
            _exit(0);
        }
        children.push_back(child);
    }
    std::set<std::string> pids;
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        pids.insert("[" + std::to_string(child) + "]");
    }
    std::vector<std::string> lines = lines_of(read_file(log));
    // Exactly 4 × 400 = 1600 lines means none was lost or merged.
    ASSERT_EQ(lines.size(), std::size_t{kProcesses * kLines});
    for (const std::string &line : lines) {
        // Each line must carry its own child's pid. The payload, after the "->" that %s prints,
        // must match its letter: for 'C', 100 + 700 × 2 = 1500 bytes, all 'C'.
        std::string pid = line.substr(0, line.find(']') + 1);
        ASSERT_TRUE(pids.count(pid)) << "a line without its child's own process id: " << line.substr(0, 40);
        std::string text = body(line);
        std::string payload = text.substr(text.find("->") + 2);
        ASSERT_EQ(payload.size(), 100u + 700u * static_cast<unsigned>(payload[0] - 'A')) << line.substr(0, 40);
        ASSERT_EQ(payload.find_first_not_of(payload[0]), std::string::npos) << line.substr(0, 40);
    }
}

TEST_F(TraceTest, LogMessageWritesOnlyWhenTheMaskSharesABit)
{
    // log_message reads the profile path from default_config, so the global is pointed at this
    // test's profile and restored afterwards.
    char saved_default[sizeof default_config];
    std::memcpy(saved_default, default_config, sizeof default_config);
    std::snprintf(default_config, sizeof default_config, "%s", profile.c_str());

    // set_trace_mask returns the previous mask: 0 here, and 0x4 when it is cleared below.
    EXPECT_EQ(set_trace_mask(0x4), 0u);
    long allocations = kv_test_allocation_count();
    // 0x3 shares no bit with 0x4. 0x6 does, so only the line from a.c:2 is written, and the
    // allocation-failure and zero-mask calls write nothing.
    log_message("a.c", 1, 0x3, "filtered out");
    EXPECT_EQ(kv_test_allocation_count(), allocations) << "no Registry is made for a filtered call";
    log_message("a.c", 2, 0x6, "SQLExecDirect(%p, %S)", nullptr, "select 1", SQLINTEGER{SQL_NTS});
    kv_test_fail_allocation(1); // no memory for the Registry: dropped
    log_message("a.c", 3, 0x4, "dropped");
    kv_test_fail_allocation(0);
    EXPECT_EQ(set_trace_mask(0), 0x4u);
    EXPECT_EQ(get_trace_mask(), 0u);
    log_message("a.c", 4, 0xFFFFFFFF, "mask is zero");

    std::memcpy(default_config, saved_default, sizeof default_config);
    EXPECT_EQ(read_file(log), header("a.c", 2) + "SQLExecDirect((nil), \"select 1\"{SQL_NTS})\n");
}

// A profile that could not be read for lack of memory says nothing about
// the setting: the line is dropped, never written to the standard error
// stream in place of the log file (found by the allocation-failure test).
TEST_F(TraceTest, RunningOutOfMemoryReadingTheProfileDropsTheLine)
{
    int rc = -1;
    // Fails the first allocation, then the second and so on. Each round resets the profile and
    // config so that the failing allocation falls inside the profile read. The loop stops at the
    // first round whose trace returns 0, or after 49 rounds.
    for (long nth = 1; rc != 0 && nth < 50; nth++) {
        use_log_file(log);
        set_config(registry, profile.c_str()); // the next lookup reads the file
        std::string err = captured_stderr([&] {
            kv_test_fail_allocation(nth);
            rc = trace(registry, "a.c", 1, "SQLDriverConnect(PWD=secret)");
            kv_test_fail_allocation(0);
        });
        // Every round, failing or not, must leave stderr empty. The log is kept across rounds, so
        // finding exactly one line afterwards shows no failed round wrote anything.
        EXPECT_EQ(err, "") << "allocation " << nth;
    }
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(lines_of(read_file(log)).size(), 1u);
}

TEST_F(TraceTest, RunningOutOfMemoryDropsALongLine)
{
    // A 4000-byte value makes the line long. With the first allocation failing, the call returns
    // -1 and nothing is written. The next call succeeds, leaving one line.
    std::string value(4000, 'v');
    kv_test_fail_allocation(1);
    EXPECT_EQ(trace(registry, "a.c", 1, "%s", value.c_str()), -1);
    kv_test_fail_allocation(0);
    EXPECT_EQ(trace(registry, "a.c", 2, "%s", value.c_str()), 0);
    EXPECT_EQ(lines_of(read_file(log)).size(), 1u);
}

} // namespace
