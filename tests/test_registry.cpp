// SPDX-License-Identifier: MIT
// The profile: lookups over real files that show the grammar, rewrites checked
// against the expected file text, and failures that must leave the file alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "file_size_limit.h"
#include "syscall_failure.h"
#include "internal.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary mode, so the text comes back byte for byte and can be compared
// with the exact expected file text.
std::string read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before the library reads it.
void write_file(const fs::path &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Sorting makes the result independent of directory order, so it can be compared with a literal
// list; an extra name means a leftover temporary file.
std::vector<std::string> directory_names(const fs::path &directory)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets its own fresh directory under /tmp and a registry aimed at odbc.ini inside it;
// the profile itself exists only once a test writes it.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array, not a
        // string literal.
        char pattern[] = "/tmp/kvprofile.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        profile = directory / "odbc.ini";
        registry = open_registry();
        ASSERT_NE(registry, nullptr);
        set_config(registry, profile.c_str());
    }
    void TearDown() override
    {
        // Allocation failures are switched off first, so a test that stopped while they were on
        // cannot disturb closing the registry or the next test.
        kv_test_fail_allocation(0);
        close_registry(registry);
        // Removes the profile, its "~" backup and anything a failed rewrite left behind.
        fs::remove_all(directory);
    }

    // The lookup's result and buffer, as one string "rc:text".
    std::string lookup(int mode, const char *section, const char *key, const char *fallback = "dflt",
                       int length = 256)
    {
        // At least one byte keeps data() pointing at storage for lengths of zero or less; the '@'
        // fill keeps unwritten bytes from passing for a value.
        std::vector<char> buffer(static_cast<std::size_t>(std::max(length, 1)), '@');
        int rc = get_profile_string(registry, mode, section, key, fallback, buffer.data(), length);
        // For example, rc 0 with the text "/data/x.fdb" becomes "0:/data/x.fdb", so one comparison
        // checks both the return code and the text.
        return std::to_string(rc) + ":" + buffer.data();
    }

    fs::path directory;
    fs::path profile;
    // Owned by the fixture: opened in SetUp and closed in TearDown.
    Registry *registry = nullptr;
};

// Covers comments, case, trimming, repeated keys and sections, the [ ], ( ) and { } families, an
// unclosed header, a 1000-character value longer than the default 256-byte buffer, and a last line
// with no newline.
const std::string grammar =
    "# Database = commented out, and [MyDSN] in a comment\n"
    "[MyDSN]\n"
    "Database = /data/x.fdb   \n"
    "  Indented = x\n"
    "role=admin\n"
    "Spaced = ab   cd\n"
    "Empty =   \n"
    "Empty = second\n"
    "OnlyEmpty =  \n"
    "{settings}\n"
    "log_file =\n"
    "log_file = /tmp/t.log\n"
    "(MyDSN)\n"
    "Database = paren\n"
    "{MyDSN}\n"
    "Database = brace\n"
    "[Other]\n"
    "#Database = commented\n"
    "Database = other\n"
    "[MyDSN]\n"
    "Extra = only in the second occurrence\n"
    "[Late]\n"
    "[CommentOnly]\n"
    "# nothing but a comment\n"
    "[Late]\n"
    "key = late\n"
    "[CommentOnly]\n"
    "key = found\n"
    "[Open]\n"
    "first = 1\n"
    "[Unclosed\n"
    "second = 2\n"
    "[Long]\n"
    "filler = " + std::string(600, 'f') + "\n"
    "value = " + std::string(1000, 'v') + "\n"
    "[Tail]\n"
    "last = no newline";

TEST_F(ProfileTest, LookupFollowsTheGrammar)
{
    write_file(profile, grammar);
    struct Case {
        int mode;
        const char *section;
        const char *key;
        std::string expected;
    };
    // Mode picks the header family, as the rows show: 2 reads [ ] sections, 1 reads ( ) sections
    // and 0 reads { } sections.
    const Case cases[] = {
        {2, "mydsn", "DATABASE", "0:/data/x.fdb"},           // case-blind, trailing blanks trimmed
        {2, "MyDSN", "Indented", "0:dflt"},                  // leading blanks are part of the key
        {2, "MyDSN", "  indented", "0:x"},
        {2, "MyDSN", "role", "0:admin"},
        {2, "MyDSN", "Spaced", "0:ab   cd"},
        {2, "MyDSN", "Empty", "0:second"},                   // an empty value gives way to a value
        {2, "MyDSN", "OnlyEmpty", "0:"},                     // ... and else reads as the empty value
        {0, "settings", "log_file", "0:/tmp/t.log"},
        {2, "MyDSN", "log_file", "0:dflt"},                  // {settings} ends [MyDSN]
        {1, "mydsn", "database", "0:paren"},
        {0, "mydsn", "database", "0:brace"},
        {2, "Other", "Database", "0:other"},                 // comments are skipped
        {2, "MyDSN", "Extra", "0:dflt"},                     // the first occurrence wins
        {2, "Late", "key", "0:late"},                        // an occurrence with no line is passed over
        {2, "CommentOnly", "key", "0:found"},                // a comment does not enter a section
        {2, "Open", "second", "0:2"},                        // "[Unclosed" is not a header
        {2, "Unclosed", "second", "0:dflt"},
        {2, "MyDSN", "missing", "0:dflt"},
        {2, "NoSuchSection", "Database", "0:dflt"},
        {2, "Tail", "last", "0:no newline"},
        {2, "Long", "value", "0:" + std::string(1000, 'v')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        // A 2048-byte buffer lets the 1000-character value come back whole.
        EXPECT_EQ(lookup(c.mode, c.section, c.key, "dflt", 2048), c.expected);
        // "Unknown error" means no error was recorded; a key or section that is not found is not
        // an error either.
        EXPECT_STREQ(registry_error(registry), "Unknown error");
    }
}

// The length counts the terminating zero, so at most length − 1 characters are kept.
TEST_F(ProfileTest, ValuesAndDefaultsAreCutToTheBuffer)
{
    write_file(profile, grammar);
    // With length 5, "/data/x.fdb" keeps 4 characters, "/dat"; "ab   cd" is cut to "ab  " and then
    // trimmed to "ab".
    EXPECT_EQ(lookup(2, "MyDSN", "Database", "dflt", 5), "0:/dat");
    EXPECT_EQ(lookup(2, "MyDSN", "Spaced", "dflt", 5), "0:ab");      // cut, then trimmed
    // The default "a   b" with length 4 keeps "a  ", three characters with its blanks kept; a null
    // default gives the empty string.
    EXPECT_EQ(lookup(2, "MyDSN", "none", "a   b", 4), "0:a  ");      // the default is not trimmed
    EXPECT_EQ(lookup(2, "MyDSN", "none", nullptr), "0:");
    // Length 1 leaves room only for the terminator.
    EXPECT_EQ(lookup(2, "MyDSN", "Database", "dflt", 1), "0:");
    // A null buffer with length 0 is accepted and still returns 0.
    EXPECT_EQ(get_profile_string(registry, 2, "MyDSN", "Database", "x", nullptr, 0), 0);
}

// No file: the lookup returns −1, copies the default, and the error text names the path together
// with the system's message.
TEST_F(ProfileTest, MissingFileLeavesTheDefault)
{
    EXPECT_EQ(lookup(2, "MyDSN", "Database"), "-1:dflt");
    EXPECT_EQ(std::string(registry_error(registry)),
              "Failed to open " + profile.string() + " for input, No such file or directory");
    // The next call starts over.
    write_file(profile, grammar);
    // The same registry reads the file once it exists, so the earlier failure is not remembered.
    EXPECT_EQ(lookup(2, "MyDSN", "Database"), "0:/data/x.fdb");
    EXPECT_STREQ(registry_error(registry), "Unknown error");
}

// A plain function pointer carries no context, so the fake records its calls in file-scope
// variables.
int lookup_calls;
std::string lookup_arguments;
int fake_lookup(const char *section, const char *key, const char *fallback, char *buffer, int length,
                const char *file)
{
    lookup_calls++;
    lookup_arguments = std::string(section) + "," + key + "," + fallback + "," + std::to_string(length) +
                       "," + file;
    std::snprintf(buffer, static_cast<std::size_t>(length), "%s", "from driver");
    // The lookup still reports 0, as the test shows, so this −7 does not reach the caller.
    return -7;
}

// Only mode 2 is passed to the installed function; modes 0 and 1 still read the file, so the count
// stays at 1.
TEST_F(ProfileTest, DriverLookupAnswersForTheBracketFamilyOnly)
{
    write_file(profile, grammar);
    set_ini_function(registry, fake_lookup);
    lookup_calls = 0;
    EXPECT_EQ(lookup(2, "MyDSN", "Database", "d", 64), "0:from driver");
    // The function gets the section and key as given, the default, the caller's length 64, and the
    // fixed name "ODBC.INI" rather than the configured path.
    EXPECT_EQ(lookup_arguments, "MyDSN,Database,d,64,ODBC.INI");
    EXPECT_EQ(lookup(0, "settings", "log_file"), "0:/tmp/t.log");
    EXPECT_EQ(lookup(1, "MyDSN", "Database"), "0:paren");
    EXPECT_EQ(lookup_calls, 1);
    set_ini_function(registry, nullptr);
    EXPECT_EQ(lookup(2, "MyDSN", "Database"), "0:/data/x.fdb");
}

// With no data source set, the value comes from the {default} section, not from [default]; once
// set_dsn names Sales, it comes from [Sales].
TEST_F(ProfileTest, GetDefaultReadsTheDataSourceOrTheDefaultSection)
{
    write_file(profile, "{default}\nblob_path = /brace\n[default]\nblob_path = /bracket\n"
                        "[Sales]\nblob_path = /sales\n");
    char buffer[64];
    EXPECT_STREQ(get_default(registry, "blob_path", buffer, sizeof buffer), "/brace");
    EXPECT_STREQ(set_dsn(registry, "Sales"), "Sales");
    EXPECT_STREQ(get_default(registry, "blob_path", buffer, sizeof buffer), "/sales");
    // An unset key, or a null registry, gives the empty string.
    EXPECT_STREQ(get_default(registry, "unset", buffer, sizeof buffer), "");
    EXPECT_STREQ(get_default(nullptr, "blob_path", buffer, sizeof buffer), "");
}

// A new registry starts with config path "odbc.ini", an empty data source name and no driver
// function.
TEST_F(ProfileTest, RecordStartsWithTheDefaultsAndCutsLongNames)
{
    Registry *fresh = open_registry();
    ASSERT_NE(fresh, nullptr);
    EXPECT_STREQ(fresh->config_path, "odbc.ini");
    EXPECT_STREQ(fresh->dsn, "");
    EXPECT_EQ(fresh->ini_function, nullptr);
    // set_config returns the registry it was given; the 400-character path is kept as its first
    // 255 characters.
    EXPECT_EQ(set_config(fresh, std::string(400, 'p').c_str()), fresh);
    EXPECT_EQ(std::string(fresh->config_path), std::string(255, 'p'));
    EXPECT_EQ(std::string(set_dsn(fresh, std::string(300, 'd').c_str())), std::string(255, 'd'));
    close_registry(fresh);
    // Both calls accept a null registry; registry_error returns null for it.
    EXPECT_EQ(registry_error(nullptr), nullptr);
    close_registry(nullptr);

    // If the first allocation fails, open_registry returns null; TearDown switches the failure off
    // again.
    kv_test_fail_allocation(1);
    EXPECT_EQ(open_registry(), nullptr);
}

// One rewrite: the file text before, the set_profile_string arguments, and the exact text expected
// afterwards.
struct Rewrite {
    const char *name;
    std::string before;
    int mode;
    const char *section;
    const char *key;
    const char *value;
    std::string after;
};

TEST_F(ProfileTest, RewriteProducesTheExpectedText)
{
    // The rows show the rules: a set line is written as "key = value" and keeps the file's
    // spelling of the key. A new key goes after the section's last line, followed by a blank line
    // when a header follows, and a newline is added at the end of the file. A missing section, or
    // one with no lines, leaves the text as it was.
    const Rewrite cases[] = {
        {"missing key goes before the next header", "[A]\nx=1\n[B]\ny=2\n", 2, "a", "k", "v",
         "[A]\nx=1\nk = v\n\n[B]\ny=2\n"},
        {"existing entry; other lines stay as they are", "[A]\n  before =  b  \nrole=x\nafter =  a  \n", 2, "A",
         "role", "admin", "[A]\n  before =  b  \nrole = admin\nafter =  a  \n"},
        {"key keeps its own spelling", "[A]\nROLE=x\n", 2, "A", "role", "admin", "[A]\nROLE = admin\n"},
        {"missing key at the end of the file", "[A]\nx=1", 2, "A", "k", "v", "[A]\nx=1\nk = v\n"},
        {"percent signs", "# 100% %s %n\n[A]\npath=%s%d\nnote %x\n[B]\n%n=%s\n", 2, "A", "path", "%n%%",
         "# 100% %s %n\n[A]\npath = %n%%\nnote %x\n[B]\n%n=%s\n"},
        {"missing section", "[A]\nx=1\n", 2, "B", "k", "v", "[A]\nx=1\n"},
        {"section without lines", "[A]\n[B]\nx=1\n", 2, "A", "k", "v", "[A]\n[B]\nx=1\n"},
        {"headers are copied as they are", "[Z] note\n[A]\nx=1\n[Y] tail\n", 2, "A", "x", "2",
         "[Z] note\n[A]\nx = 2\n[Y] tail\n"},
        {"another family ends the section", "[A]\nx=1\n{A}\ny=2\n", 2, "A", "k", "v",
         "[A]\nx=1\nk = v\n\n{A}\ny=2\n"},
        {"brace family", "{settings}\nlog_file =  /old  \n[settings]\nlog_file=x\n", 0, "settings", "log_file",
         "/new", "{settings}\nlog_file = /new\n[settings]\nlog_file=x\n"},
        {"parenthesis family", "(p)\n#c\nk=1\n", 1, "P", "k", "2", "(p)\n#c\nk = 2\n"},
        {"an indented key is another key", "[A]\n  key = 1\n", 2, "A", "key", "2", "[A]\n  key = 1\nkey = 2\n"},
        {"an entry with an empty value is set in place", "[A]\nk =\nplain\n\n", 2, "A", "k", "v",
         "[A]\nk = v\nplain\n\n"},
        {"the entry with a value is the one set", "[A]\nk =\nk = x\n", 2, "A", "k", "y", "[A]\nk =\nk = y\n"},
        {"an empty value drops the entries that would read instead", "[A]\nk=1\nj=2\nk=3\n[B]\nk=4\n", 2, "A",
         "k", "", "[A]\nk = \nj=2\n[B]\nk=4\n"},
        {"an empty value stays one line", "[A]\nk = \n", 2, "A", "k", "", "[A]\nk = \n"},
        {"first occurrence only", "[A]\nk=1\n[A]\nk=2\n", 2, "A", "k", "3", "[A]\nk = 3\n[A]\nk=2\n"},
        {"unclosed header is an ordinary line", "[A]\nx=1\n[B\ny=2\n", 2, "A", "y", "3",
         "[A]\nx=1\n[B\ny = 3\n"},
        {"indented lines keep their meaning", "[MyDSN]\nUser = bob\n  [Old] = 1\nDatabase = /data/x.fdb\n", 2,
         "MyDSN", "Role", "admin", "[MyDSN]\nUser = bob\n  [Old] = 1\nDatabase = /data/x.fdb\nRole = admin\n"},
        {"long lines stay whole", "[A]\nlong=" + std::string(700, 'l') + "\n", 2, "A", "k", "v",
         "[A]\nlong=" + std::string(700, 'l') + "\nk = v\n"},
    };
    for (const Rewrite &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(profile, c.before);
        // A missing section still returns 0, and every row, even one that changes nothing, leaves
        // a backup.
        ASSERT_EQ(set_profile_string(registry, c.mode, c.section, c.key, c.value), 0) << registry_error(registry);
        EXPECT_EQ(read_file(profile), c.after);
        // The backup beside the profile, named with "~" added, holds the text from before the
        // rewrite.
        EXPECT_EQ(read_file(profile.string() + "~"), c.before);
        EXPECT_STREQ(registry_error(registry), "Unknown error");
        // Only the profile and its backup remain, so no temporary file is left behind.
        EXPECT_EQ(directory_names(directory), (std::vector<std::string>{"odbc.ini", "odbc.ini~"}));
    }
}

// Rewritten and added values are seen by the next lookup, and other families are left as they
// were.
TEST_F(ProfileTest, RewrittenValueReadsBack)
{
    write_file(profile, grammar);
    ASSERT_EQ(set_profile_string(registry, 2, "MyDSN", "Database", "/new/path.fdb"), 0);
    EXPECT_EQ(lookup(2, "MyDSN", "Database"), "0:/new/path.fdb");
    ASSERT_EQ(set_profile_string(registry, 2, "MyDSN", "Added", "yes"), 0);
    EXPECT_EQ(lookup(2, "MyDSN", "Added"), "0:yes");
    EXPECT_EQ(lookup(0, "settings", "log_file"), "0:/tmp/t.log");
    // The backup holds the text before the last rewrite.
    std::string previous = read_file(profile.string() + "~");
    // After two rewrites the backup already has the first change, so each rewrite replaces the
    // backup with the text it started from.
    EXPECT_NE(previous.find("Database = /new/path.fdb"), std::string::npos);
    EXPECT_EQ(previous.find("Added"), std::string::npos);
}

TEST_F(ProfileTest, RewriteKeepsThePermissions)
{
    write_file(profile, "[A]\nk=1\n");
    ASSERT_EQ(chmod(profile.c_str(), 0640), 0);
    ASSERT_EQ(set_profile_string(registry, 2, "A", "k", "2"), 0);
    struct stat status;
    ASSERT_EQ(stat(profile.c_str(), &status), 0);
    // Both the new profile and the backup keep mode 0640.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    ASSERT_EQ(stat((profile.string() + "~").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// Section names and keys compare without case.
std::string folded(std::string text)
{
    // The cast to unsigned char keeps std::toupper defined for bytes above 127.
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Every (mode, section, key) a text names, read through the library.
std::map<std::string, std::string> every_lookup(Registry *registry, const std::string &text,
                                                const std::vector<std::string> &extra_keys)
{
    std::set<std::string> sections, keys(extra_keys.begin(), extra_keys.end());
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::size_t close = line.find_first_of("])}", 1);
        if (!line.empty() && std::string("[{(").find(line[0]) != std::string::npos && close != std::string::npos)
            sections.insert(line.substr(1, close - 1));
        std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            std::string key = line.substr(0, equals);
            // Only trailing blanks and tabs are cut, so "  key" stays a different key from "key".
            // An all-blank key becomes empty, because npos + 1 wraps to 0.
            key.erase(key.find_last_not_of(" \t") + 1);
            keys.insert(key);
        }
    }
    std::map<std::string, std::string> found;
    for (int mode : {0, 1, 2})
        for (const std::string &section : sections)
            for (const std::string &key : keys) {
                char buffer[256];
                get_profile_string(registry, mode, section.c_str(), key.c_str(), "<none>", buffer, sizeof buffer);
                found[folded(std::to_string(mode) + section + "/" + key)] = buffer;
            }
    return found;
}

// After any rewrite every other entry reads as before; only the one set changes.
TEST_F(ProfileTest, RewriteChangesOnlyTheEntrySet)
{
    // Each text adds indented lookalikes of comments and headers, repeated sections, an unclosed
    // header, or another family of the same name.
    const std::string texts[] = {
        "[MyDSN]\nUser = bob\n  [Old] = 1\nDatabase = /data/x.fdb\n",
        "[A]\n  #x = 1\n  {B} = 2\n  (C) = 3\nk =\nk = v\n{A}\nk = brace\n[B]\n\n[A]\nk = late\n",
        "# [A]\n[A]\nk=1\nK = 2\n  k = 3\nplain line\n[A\nm = 4\n(A)\nk = paren\n[C]\nx=\n",
        grammar,
    };
    const struct {
        int mode;
        const char *section, *key, *value;
    } settings[] = {
        {2, "MyDSN", "Role", "admin"}, {2, "MyDSN", "User", "alice"}, {2, "A", "k", "new"}, {2, "A", "k", ""},
        {0, "A", "k", "braced"},       {1, "A", "k", ""},             {2, "C", "x", "9"},   {2, "A", "m", "5"},
        {0, "settings", "log_file", ""},
    };
    for (const std::string &text : texts) {
        for (const auto &set : settings) {
            SCOPED_TRACE(std::to_string(set.mode) + set.section + "/" + set.key + "=" + set.value + " in\n" + text);
            write_file(profile, text);
            // The key being set is always queried, even when the text does not name it, so an
            // added entry is compared too.
            auto before = every_lookup(registry, text, {set.key});
            ASSERT_EQ(set_profile_string(registry, set.mode, set.section, set.key, set.value), 0);
            std::string changed = folded(std::to_string(set.mode) + set.section + "/" + set.key);
            auto after = every_lookup(registry, text, {set.key});
            // The entry a lookup found, or one added to a section with lines,
            // now holds the new value; nothing else changes.
            auto was = before.find(changed), is = after.find(changed);
            if (was != before.end() && is != after.end() && (was->second != "<none>" || is->second != "<none>"))
                was->second = set.value;
            EXPECT_EQ(after, before);
            // Setting the same value again changes nothing.
            std::string once = read_file(profile);
            // Running the same call a second time must leave the file byte for byte the same.
            ASSERT_EQ(set_profile_string(registry, set.mode, set.section, set.key, set.value), 0);
            EXPECT_EQ(read_file(profile), once);
        }
    }
}

// An empty value is written as "k = ", reads back as empty, and an added key at the end of the
// file gets no blank line after it.
TEST_F(ProfileTest, EmptyValueReadsBackAsTheEmptyValue)
{
    write_file(profile, "[A]\nk = 1\n");
    ASSERT_EQ(set_profile_string(registry, 2, "A", "k", ""), 0);
    EXPECT_EQ(lookup(2, "A", "k"), "0:");
    ASSERT_EQ(set_profile_string(registry, 2, "A", "k", ""), 0);
    ASSERT_EQ(set_profile_string(registry, 2, "A", "new", ""), 0);
    EXPECT_EQ(lookup(2, "A", "new"), "0:");
    EXPECT_EQ(read_file(profile), "[A]\nk = \nnew = \n");
}

// A value of blanks alone reads as the empty value, so it too must drop the
// later entries of the key that would read instead (found by fuzzing).
TEST_F(ProfileTest, BlankValueReadsBackAsTheEmptyValue)
{
    // Form feed, tab and vertical tab count as blanks. If "k = 2" were left, it would read instead
    // of the blank value, so it must be dropped, while "other" keeps 3.
    for (const char *blanks : {" ", "\f", "\t \v"}) {
        SCOPED_TRACE(testing::PrintToString(blanks));
        write_file(profile, "[A]\nk = 1\nk = 2\nother = 3\n");
        ASSERT_EQ(set_profile_string(registry, 2, "A", "k", blanks), 0);
        EXPECT_EQ(lookup(2, "A", "k"), "0:");
        EXPECT_EQ(lookup(2, "A", "other"), "0:3");
    }
}

// A change written between two lookups is seen, however soon and however
// like the old text it is (same size, same directory entry).
TEST_F(ProfileTest, ChangesBetweenLookupsAreSeen)
{
    write_file(profile, "[A]\nk = 1\n");
    // Each pass writes text of the same length at offset 0 without truncating, so only the digit
    // changes and the file keeps its size and directory entry.
    for (int i = 0; i < 200; i++) {
        std::string value = std::to_string(i % 10);
        int fd = open(profile.c_str(), O_WRONLY); // the same file, rewritten in place
        ASSERT_GE(fd, 0);
        std::string text = "[A]\nk = " + value + "\n";
        ASSERT_EQ(pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
        close(fd);
        ASSERT_EQ(lookup(2, "A", "k"), "0:" + value) << "write " << i;
    }
    // Once the file has settled, lookups come from the cache and still see
    // a change that follows.
    usleep(150 * 1000);
    // Two lookups after the pause must still see the last digit, and a later write must still
    // show.
    EXPECT_EQ(lookup(2, "A", "k"), "0:9");
    EXPECT_EQ(lookup(2, "A", "k"), "0:9");
    write_file(profile, "[A]\nk = 7\n");
    EXPECT_EQ(lookup(2, "A", "k"), "0:7");
    // Once the file is removed, the lookup fails with −1 and the default instead of giving the old
    // value.
    fs::remove(profile);
    EXPECT_EQ(lookup(2, "A", "k"), "-1:dflt");
}

TEST_F(ProfileTest, LinkedProfileUpdatesTheRealFile)
{
    fs::create_directory(directory / "real");
    fs::path real = directory / "real" / "odbc.ini";
    write_file(real, "[A]\nk = 1\n");
    // A relative link: the profile name points into real/.
    fs::create_symlink("real/odbc.ini", profile);
    ASSERT_EQ(set_profile_string(registry, 2, "A", "k", "2"), 0) << registry_error(registry);
    EXPECT_TRUE(fs::is_symlink(profile));
    EXPECT_EQ(read_file(real), "[A]\nk = 2\n");
    EXPECT_EQ(read_file(real.string() + "~"), "[A]\nk = 1\n");
    EXPECT_EQ(lookup(2, "A", "k"), "0:2");
    // The link is kept, and the target and its backup are written inside real/; nothing new
    // appears beside the link.
    EXPECT_EQ(directory_names(directory), (std::vector<std::string>{"odbc.ini", "real"}));
}

// Runs `body` in a child process as user `uid` with primary group `gid` and
// the supplementary groups given; returns what the child exits with.
template <typename Body>
int as_user(uid_t uid, gid_t gid, std::vector<gid_t> groups, Body body)
{
    pid_t child = fork();
    if (child == 0) {
        // Groups and gid are changed before uid, because after setuid the process can no longer
        // change them; 99 reports that the switch failed.
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
            _exit(99);
        // _exit skips the exit handlers and stdio flushing the child copied from the test process.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // 98 stands for a child that did not exit normally, for example one killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

TEST_F(ProfileTest, RewriteKeepsTheGroupOfASharedProfile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to set up files of other users";
    constexpr uid_t owner = 4321, member = 4324, outsider = 4325;
    constexpr gid_t group = 4322, other_group = 4323;
    // The directory is opened to everyone so the other users can create files in it.
    ASSERT_EQ(chmod(directory.c_str(), 0777), 0);
    write_file(profile, "[A]\nk = 1\n");
    ASSERT_EQ(chown(profile.c_str(), owner, group), 0);
    ASSERT_EQ(chmod(profile.c_str(), 0664), 0);

    // A member of the group: the group and the mode stay, the owner cannot.
    std::string message;
    // The child's changes to the registry stay in the child, so the error text is checked there
    // and the result is passed back as the exit code.
    int rc = as_user(member, other_group, {group}, [&] {
        int r = set_profile_string(registry, 2, "A", "k", "2");
        return r == 0 && std::string(registry_error(registry)).rfind("Kept the group but not the owner of ", 0) == 0
                   ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
    struct stat status;
    ASSERT_EQ(stat(profile.c_str(), &status), 0);
    // The member's rewrite succeeds with a warning in the error text, and the file keeps the
    // shared group and mode 0664.
    EXPECT_EQ(status.st_gid, group);
    EXPECT_EQ(status.st_mode & 07777, 0664u);
    EXPECT_EQ(read_file(profile), "[A]\nk = 2\n");

    // Someone outside the group (the file world-writable) would lock the
    // group out: the rewrite is refused and the profile stays.
    ASSERT_EQ(chmod(profile.c_str(), 0666), 0);
    // The outsider's rewrite is refused with "Operation not permitted" on the rename, and the file
    // stays as it was with its group.
    rc = as_user(outsider, other_group, {}, [&] {
        int r = set_profile_string(registry, 2, "A", "k", "3");
        return r == -1 && std::string(registry_error(registry)) ==
                              "Failed to rename " + profile.string() + " to " + profile.string() +
                                  "~, Operation not permitted"
                   ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(read_file(profile), "[A]\nk = 2\n");
    ASSERT_EQ(stat(profile.c_str(), &status), 0);
    EXPECT_EQ(status.st_gid, group);
}

// Fixture state for the failure tests: a profile, an older backup, and a
// check that neither changed and no temporary file was left behind.
class ProfileFailureTest : public ProfileTest {
protected:
    // An older backup that differs from the profile shows whether a failed rewrite replaced it.
    void SetUp() override
    {
        ProfileTest::SetUp();
        // The added 3000-character line puts the text well past the 1 KiB limit used below.
        original = std::string(grammar) + "\n" + std::string(3000, '#') + "\n";
        write_file(profile, original);
        write_file(profile.string() + "~", "older backup\n");
    }
    void expect_untouched()
    {
        EXPECT_EQ(read_file(profile), original);
        EXPECT_EQ(read_file(profile.string() + "~"), "older backup\n");
        EXPECT_EQ(directory_names(directory), (std::vector<std::string>{"odbc.ini", "odbc.ini~"}));
    }
    std::string original;
};

TEST_F(ProfileFailureTest, WriteFailureInTheMiddleLeavesTheProfile)
{
    // Files may not grow past 1 KiB: the writes of the new text fail part-way.
    int rc;
    {
        // The block ends the limit before the checks read and write files.
        FileSizeLimit limit(1024);
        rc = set_profile_string(registry, 2, "MyDSN", "Database", "/new");
    }

    EXPECT_EQ(rc, -1);
    // The failed write is reported with the rename message and the system's "File too large".
    EXPECT_EQ(std::string(registry_error(registry)),
              "Failed to rename " + profile.string() + " to " + profile.string() + "~, File too large");
    expect_untouched();
}

TEST_F(ProfileFailureTest, MissingFileCreatesNothing)
{
    // With neither file present, the rewrite fails on opening for input and creates nothing, not
    // even a backup.
    fs::remove(profile);
    fs::remove(profile.string() + "~");
    EXPECT_EQ(set_profile_string(registry, 2, "MyDSN", "Database", "/new"), -1);
    EXPECT_EQ(std::string(registry_error(registry)),
              "Failed to open " + profile.string() + " for input, No such file or directory");
    EXPECT_TRUE(directory_names(directory).empty());
}

TEST_F(ProfileFailureTest, BackupThatCannotBeReplacedStopsTheRewrite)
{
    // The backup name is a directory that is not empty, so it cannot be replaced; the profile
    // stays whole.
    fs::remove(profile.string() + "~");
    fs::create_directory(profile.string() + "~");
    write_file(profile.string() + "~/keep", "x");
    EXPECT_EQ(set_profile_string(registry, 2, "MyDSN", "Database", "/new"), -1);
    EXPECT_EQ(std::string(registry_error(registry)),
              "Failed to rename " + profile.string() + " to " + profile.string() + "~, Is a directory");
    EXPECT_EQ(read_file(profile), original);
    EXPECT_EQ(directory_names(directory), (std::vector<std::string>{"odbc.ini", "odbc.ini~"}));
}

TEST_F(ProfileFailureTest, UnwritableDirectoryLeavesTheProfile)
{
    // /proc takes no new files, even from root.
    set_config(registry, "/proc/self/status");
    EXPECT_EQ(set_profile_string(registry, 2, "A", "k", "v"), -1);
    // The error names /proc/<pid>/status, not /proc/self, so the path is resolved before it is
    // reported. Only the prefix is checked, since the system's message can vary.
    std::string real = "/proc/" + std::to_string(getpid()) + "/status";
    EXPECT_EQ(std::string(registry_error(registry)).rfind("Failed to rename " + real + " to " + real + "~, ", 0), 0u)
        << registry_error(registry);
}

// An ordinary user cannot create the temporary files in a read-only
// directory. Run as root, the rewrite is made by a child process that has
// become nobody, so the directory's permissions hold there too.
TEST_F(ProfileFailureTest, UnwritableDirectoryForAnOrdinaryUser)
{
    // Removing write permission on the directory keeps new files from being created there.
    ASSERT_EQ(chmod(directory.c_str(), 0555), 0);
    auto rewrite_refused = [&] {
        int rc = set_profile_string(registry, 2, "MyDSN", "Database", "/new");
        return rc == -1 && std::string(registry_error(registry)) ==
                               "Failed to rename " + profile.string() + " to " + profile.string() +
                                   "~, Permission denied";
    };
    // Root ignores directory permissions, so under root the check runs in a child as uid and gid
    // 65534, and its result is passed back as the exit code.
    bool refused = geteuid() == 0 ? as_user(65534, 65534, {}, [&] { return rewrite_refused() ? 0 : 1; }) == 0
                                  : rewrite_refused();
    // Write permission comes back before any check, so TearDown can remove the directory.
    chmod(directory.c_str(), 0755);
    EXPECT_TRUE(refused);
    expect_untouched();
}

// Every call the rewrite makes through the system-call seam, failed in turn
// (writes fail part-way through a file too): the profile holds its old text
// or, once the call succeeded, its new text; the backup its old text or the
// profile's previous text. Only a failed unlink leaves a temporary file.
TEST_F(ProfileFailureTest, EverySystemCallFailureLeavesWholeFiles)
{
    // A clean run first captures the text that a successful rewrite produces.
    ASSERT_EQ(set_profile_string(registry, 2, "MyDSN", "Database", "/new"), 0);
    const std::string new_text = read_file(profile);
    ASSERT_NE(new_text, original);

    bool succeeded = false;
    // nth picks which call through the seam fails; the loop ends once a run has no failure left to
    // hit, with 1000 as a bound.
    for (long nth = 1; !succeeded && nth < 1000; nth++) {
        write_file(profile, original);
        write_file(profile.string() + "~", "older backup\n");
        // Each run starts from the same files and points the registry at the profile again.
        set_config(registry, profile.c_str());
        int rc;
        std::string failed;
        {
            SyscallFailure failure(nth, EIO);
            rc = set_profile_string(registry, 2, "MyDSN", "Database", "/new");
            // failed() names the call that failed and is empty when none did; it is read before
            // the block ends.
            failed = failure.failed();
            succeeded = failed.empty();
        }
        SCOPED_TRACE("call " + std::to_string(nth) + " (" + failed + ") failed");
        std::string backup = read_file(profile.string() + "~");
        // A run can return 0 even with a failed call, and then it must have written the new text
        // and a backup of the original.
        if (rc == 0) {
            EXPECT_EQ(read_file(profile), new_text);
            EXPECT_EQ(backup, original);
        } else {
            EXPECT_EQ(rc, -1);
            std::string message = registry_error(registry);
            EXPECT_TRUE(message.rfind("Failed to ", 0) == 0 && message.find("Input/output error") != std::string::npos)
                << message;
            EXPECT_EQ(read_file(profile), original);
            // On failure, the backup is either the older one or the profile's text from before the
            // rewrite, never a partial file.
            EXPECT_TRUE(backup == "older backup\n" || backup == original) << backup;
        }
        std::vector<std::string> names = directory_names(directory);
        // A failed unlink alone leaves exactly one extra name; extra files are removed so the next
        // run starts clean.
        if (failed == "unlink")
            EXPECT_EQ(names.size(), 3u);
        else
            EXPECT_EQ(names, (std::vector<std::string>{"odbc.ini", "odbc.ini~"}));
        for (const auto &name : names)
            if (name != "odbc.ini" && name != "odbc.ini~")
                fs::remove(directory / name);
    }
    EXPECT_TRUE(succeeded);
}

// A disk that fills up while the new text is written: the rewrite stops
// there, whether the system reports it at a write or only at the sync.
TEST_F(ProfileFailureTest, FullDiskAtWriteOrSyncLeavesTheProfile)
{
    // Each pass makes one of write, fsync or close fail with ENOSPC.
    for (const char *call : {"write", "fsync", "close"}) {
        SCOPED_TRACE(call);
        int rc;
        {
            // The counted failure is given zeros, so only the always() rule makes calls fail.
            SyscallFailure failure(0, 0);
            SyscallFailure::always(call, ENOSPC);
            rc = set_profile_string(registry, 2, "MyDSN", "Database", "/new");
        }
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(std::string(registry_error(registry)),
                  "Failed to rename " + profile.string() + " to " + profile.string() + "~, No space left on device");
        expect_untouched();
    }
}

TEST_F(ProfileFailureTest, UnsafeArgumentsAreRefused)
{
    // Refused keys: empty, containing '=' or a newline, starting with '#' or '[', with a leading
    // or trailing blank, or null.
    const char *const keys[] = {"", "a=b", "line\nbreak", "#comment", "[header]", " indented", "trailing ", nullptr};
    for (const char *key : keys) {
        SCOPED_TRACE(key ? key : "(null)");
        EXPECT_EQ(set_profile_string(registry, 2, "MyDSN", key, "v"), -1);
        expect_untouched();
    }
    // A value with a newline is refused, so it cannot add a header or a line.
    EXPECT_EQ(set_profile_string(registry, 2, "MyDSN", "Database", "x\n[Injected]\nk = v"), -1);
    EXPECT_EQ(set_profile_string(registry, 2, "My\nDSN", "Database", "x"), -1);
    // Only the last refusal, the section with a newline, has its message checked; it reads as a
    // failed open for output with "Invalid argument".
    EXPECT_EQ(std::string(registry_error(registry)),
              "Failed to open " + profile.string() + " for output, Invalid argument");
    expect_untouched();
    // A null registry is refused with −1.
    EXPECT_EQ(set_profile_string(nullptr, 2, "MyDSN", "Database", "x"), -1);
}

TEST_F(ProfileFailureTest, AllocationFailuresLeaveTheProfile)
{
    int rc = -1;
    // Each run fails the nth allocation until a run needs fewer allocations and succeeds.
    for (long nth = 1; rc != 0 && nth < 1000; nth++) {
        SCOPED_TRACE(nth);
        kv_test_fail_allocation(nth);
        rc = set_profile_string(registry, 2, "MyDSN", "Database", "/new");
        kv_test_fail_allocation(0);
        if (rc != 0) {
            std::string message = registry_error(registry);
            // Every failure is reported as a failed open or rename, and the files are left as they
            // were.
            EXPECT_TRUE(message.rfind("Failed to open ", 0) == 0 || message.rfind("Failed to rename ", 0) == 0)
                << message;
            expect_untouched();
        }
    }
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(lookup(2, "MyDSN", "Database"), "0:/new");

    set_config(registry, profile.c_str()); // drops the profile read last
    // With the earlier profile dropped, the lookup must allocate again; failing its first
    // allocation gives −1, the default, and "Cannot allocate memory".
    kv_test_fail_allocation(1);
    EXPECT_EQ(lookup(2, "MyDSN", "Database"), "-1:dflt");
    EXPECT_EQ(std::string(registry_error(registry)),
              "Failed to open " + profile.string() + " for input, Cannot allocate memory");
}

} // namespace
