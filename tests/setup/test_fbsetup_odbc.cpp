// SPDX-License-Identifier: MIT
// fbsetup.so reached as an installer reaches it: unixODBC's own
// SQLConfigDataSource finds the driver in the test's odbcinst.ini, loads the
// module named by its Setup key and calls ConfigDSN. The dialog is driven by
// an event script; the test connection attaches to a real embedded database.
#include "firebird_sandbox.h"

#include <odbcinstext.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace setup_test;

namespace {

// Must match the section name that SetUp writes into odbcinst.ini, since SQLConfigDataSource finds
// the Setup module by it; the module also stores it as the Driver key and compares it with a
// stored data source's Driver in the ownership errors below.
constexpr const char *driver = "Kestrova Firebird";

using Keys = std::vector<std::pair<std::string, std::string>>;

// What a program with a window passes to SQLConfigDataSource: the module only
// looks at whether there is one.
HWND parent_window()
{
    // Static, so every call returns the same non-null address that stays valid for the whole run;
    // nothing is ever read from or written to it.
    static char window;
    return &window;
}

// Builds the double-NUL list SQLConfigDataSource expects: {"DSN=A", "X=1"} gives "DSN=A\0X=1\0\0".
// With no entries the string is one NUL, and c_str() adds the second, so the list is still well
// terminated.
std::string attribute_string(const std::vector<std::string> &entries)
{
    std::string text;
    for (const std::string &e : entries) text += e + '\0';
    return text + '\0';
}

// Each test starts from fresh odbc files whose odbcinst.ini names this driver with the module
// under test as its Setup.
class ThroughUnixOdbc : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the Setup module is loaded by these requests, so the Driver path may name a file
        // that does not exist.
        use_fresh_odbc_files(std::string("[") + driver +
                             "]\nDescription = Kestrova Firebird ODBC driver\n"
                             "Driver = " + odbc_files().file("driver-not-needed.so") +
                             "\nSetup = " FBSETUP_MODULE "\n");
        // A script path left in the environment would otherwise answer the dialog of an unattended
        // request.
        unsetenv("FBSETUP_EVENTS");
    }
    void TearDown() override { unsetenv("FBSETUP_EVENTS"); }

    // With a script, the request gets a parent window and the dialog reads its answers from the
    // file; without one it goes with a null parent and is answered from the attributes alone.
    BOOL configure(WORD request, const std::vector<std::string> &entries, const std::string &script = {})
    {
        if (!script.empty()) {
            write_file(files.file("events"), script);
            setenv("FBSETUP_EVENTS", files.file("events").c_str(), 1);
        } else {
            // Also clears a script set by an earlier call in the same test.
            unsetenv("FBSETUP_EVENTS");
        }
        // Kept in a local so the buffer passed by c_str() outlives the call.
        std::string attributes = attribute_string(entries);
        // A script answers the dialog, which needs a parent window.
        return SQLConfigDataSource(script.empty() ? nullptr : parent_window(), request, driver, attributes.c_str());
    }

    // Writes the given user odbc.ini through the shared helper and returns the text that the table
    // compares with the file's bytes when a row expects it unchanged.
    std::string store_user_sources(const std::string &text)
    {
        return setup_test::store_user_sources(files.file("user-odbc.ini"), text, "Other", "Database",
                                              "/data/other.fdb");
    }

    // The tests index the returned keys by position, so they depend on the order the module writes
    // them in.
    Keys user_section(const std::string &name) { return read_section(files.file("user-odbc.ini"), name); }
    Keys system_section(const std::string &name) { return read_section(files.file("odbc.ini"), name); }

    // The sandbox and the directory are shared by every test; SetUp replaces the odbc files in it.
    FirebirdSandbox &firebird = firebird_sandbox();
    const TempDir &files = odbc_files();
};

// The stored forms of the passwords these tests type, written out once:
// "KVZ1:", two hexadecimal digits a byte, ":Z1".
const std::string kMasterkeyStored = "KVZ1:ac7945312c48c420ed:Z1";
// Ten digits are five bytes, one for each character of "plain"; the masterkey form has eighteen
// digits for its nine characters.
const std::string kPlainStored = "KVZ1:7da964e09c:Z1";

// 70 times "\xc3\xa9" (e acute): the key's cycle of four bytes spans two
// characters, so the stored bytes repeat every eight digits.
std::string e_acute_70_stored()
{
    // 35 groups of eight digits make 280 digits, i.e. 140 bytes, which are the 70 two-byte
    // characters.
    std::string out = "KVZ1:";
    for (int i = 0; i < 35; ++i)
        out += "46f54eec";
    return out + ":Z1";
}

TEST_F(ThroughUnixOdbc, AddConfigureAndRemoveADataSource)
{
    std::string database = firebird.dir().file("sales.fdb");
    // An empty string from create_database means the database was made.
    ASSERT_EQ(firebird.create_database(database), "");
    // Lines starting with # are comments to the script reader; one field is checked on and then
    // off again, so only its final state is stored.
    std::string script = "# fill the four tabs, test the connection, press OK\n"
                         "type KVFB-1101 Sales\n"
                         "type KVFB-1102 Monthly figures\n"
                         "command Next\n"
                         "type KVFB-1201 " + database + "\n"
                         "type KVFB-1202 SYSDBA\n"
                         "type KVFB-1203 masterkey\n"
                         "tab 3\n"
                         "pick KVFB-1301 1\n"
                         "check KVFB-1304 on\n"
                         "check KVFB-1309 on\n"
                         "check KVFB-1309 off\n"
                         "click KVFB-1006\n"
                         "check KVFB-1401 on\n"
                         "pick KVFB-1402 2\n"
                         "type KVFB-1403 UTF8\n"
                         "command Test\n"
                         "command OK\n";
    // The connection test reports its outcome on stderr, so it is captured around the request.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(configure(ODBC_ADD_DSN, {}, script));
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Connect test completed successfully"), std::string::npos) << said;

    // All 27 keys in the order written: keys the script does not touch take their defaults, Role,
    // TraceFile and WireCrypt stay empty, and the password is stored in its encoded form, not as
    // typed.
    Keys expected = {
        {"Driver", driver}, {"Description", "Monthly figures"}, {"Database", database}, {"User", "SYSDBA"},
        {"Password", kMasterkeyStored}, {"Role", ""}, {"Dialect", "1"}, {"Uidoverride", "0"},
        {"Dquote", "0"}, {"Oldmetadata", "1"}, {"Readonly", "0"}, {"Execproc", "0"}, {"Commitselect", "0"},
        {"Flushcommit", "0"}, {"Withschema", "0"}, {"Nullschema", "0"}, {"Padvarchar", "0"},
        {"Withdefault", "0"}, {"Fixprecision", "0"}, {"Simpleunicode", "0"}, {"Wchardefaultc", "0"},
        {"Nowait", "1"}, {"Txnmode", "2"}, {"Charset", "UTF8"}, {"Trace", "0"}, {"TraceFile", ""}, {"WireCrypt", ""},
    };
    EXPECT_EQ(user_section("Sales"), expected);

    // Configure again: the dialog starts from the stored data source, the
    // attributes given go over it, the name is read-only.
    EXPECT_TRUE(configure(ODBC_CONFIG_DSN, {"DSN=Sales", "DIALECT=3", "readonly=Yes", "password=plain"},
                          "type KVFB-1101 Renamed\ntab 4\npick KVFB-1402 3\ncommand OK\n"));
    // Starts from the first result and changes only what this configure touched: index 4 Password
    // from password=plain, 6 Dialect from DIALECT=3, 10 Readonly from readonly=Yes, and 22 Txnmode
    // from the script's pick; attribute keywords match in any case.
    Keys again = expected;
    again[4].second = kPlainStored;
    again[6].second = "3";
    again[10].second = "1";
    again[22].second = "3";
    EXPECT_EQ(user_section("Sales"), again);
    // Typing into the read-only name field creates no second section.
    EXPECT_TRUE(user_section("Renamed").empty());

    // A trailing semicolon after the name is accepted, whereas a name with text after the
    // semicolon is refused in the table below.
    EXPECT_TRUE(configure(ODBC_REMOVE_DSN, {"DSN=Sales;"}));
    EXPECT_TRUE(user_section("Sales").empty());
}

// The user odbc.ini every row starts from: one data source of this driver,
// with a key the module does not know, and one of another driver.
const std::string stored_sources = "[Sales]\n"
                                   "Driver=Kestrova Firebird\n"
                                   "Description=Monthly figures\n"
                                   "Database=/data/sales.fdb\n"
                                   "User=ann\n"
                                   "Password=KVZ1:6c49:Z1\n"
                                   "Readonly=1\n"
                                   "Port=3050\n"
                                   "\n"
                                   "[Other]\n"
                                   "Driver=Another Driver\n"
                                   "Database=/data/other.fdb\n";

constexpr const char *unchanged = nullptr;

// Sales after a configure that changed only what `changes` name: the stored
// keys keep their place and value, the ones it lacked are added in order.
std::string sales_after(const std::map<std::string, std::string> &changes)
{
    // The seven keys of stored_sources keep their order and values, Port included though the
    // module does not know it, and the keys it lacks follow with their defaults.
    std::vector<std::pair<std::string, std::string>> keys = {
        {"Driver", "Kestrova Firebird"}, {"Description", "Monthly figures"}, {"Database", "/data/sales.fdb"},
        {"User", "ann"}, {"Password", "KVZ1:6c49:Z1"}, {"Readonly", "1"}, {"Port", "3050"}, {"Role", ""},
        {"Dialect", "3"}, {"Uidoverride", "0"}, {"Dquote", "0"}, {"Oldmetadata", "0"}, {"Execproc", "0"},
        {"Commitselect", "0"}, {"Flushcommit", "0"}, {"Withschema", "0"}, {"Nullschema", "0"},
        {"Padvarchar", "0"}, {"Withdefault", "0"}, {"Fixprecision", "0"}, {"Simpleunicode", "0"},
        {"Wchardefaultc", "0"}, {"Nowait", "0"}, {"Txnmode", "1"}, {"Charset", ""}, {"Trace", "0"}, {"TraceFile", ""},
        {"WireCrypt", ""}};
    std::string text = "[Sales]\n";
    for (const auto &[key, value] : keys) {
        auto change = changes.find(key);
        if (change == changes.end()) text += key + "=" + value + "\n";
        else if (!change->second.empty() || key != "Password") text += key + "=" + change->second + "\n";
    }
    // The other driver's section is expected back unchanged, after a blank line.
    return text + "\n[Other]\nDriver=Another Driver\nDatabase=/data/other.fdb\n\n";
}

// Every request as an installer sends it: attribute bytes in, then the
// result, the installer's error record and odbc.ini as it lies on disk.
TEST_F(ThroughUnixOdbc, RequestsTable)
{
    // The embedded newlines would start a new section if the value were written as given.
    const std::string evil = "Description=hello\n[Evil]\nDriver=/tmp/evil.so";
    // 70 characters in 140 bytes: within the 123-character password limit, though more bytes than
    // that.
    const std::string e_acute_70 = [] { std::string t; for (int i = 0; i < 70; ++i) t += "\xc3\xa9"; return t; }();
    // A path inside the test directory that is never created.
    const std::string missing_script = files.file("no-such-events");
    struct Row {
        const char *what;
        WORD request;
        std::vector<std::string> entries;
        std::string script;  // "" unattended; "missing" names a script that does not exist
        bool result;
        DWORD code;
        std::string message;  // the installer's last record
        // When nullopt, the file must equal what store_user_sources returned for that row.
        std::optional<std::string> after;  // odbc.ini, nullopt: unchanged
    } rows[] = {
        // Nothing from data may start a line of odbc.ini.
        {"line break in a value", ODBC_ADD_DSN, {"DSN=New", "Database=/x.fdb", evil}, "", false, 8,
         "Invalid value for Description: line breaks are not allowed", std::nullopt},
        {"carriage return in a value", ODBC_CONFIG_DSN, {"DSN=Sales", "User=ann\r[Evil]"}, "", false, 8,
         "Invalid value for User: line breaks are not allowed", std::nullopt},
        {"line break in the name", ODBC_ADD_DSN, {"DSN=Evil\n[X]", "Database=/x.fdb"}, "", false, 9,
         "Invalid data source name: line breaks are not allowed", std::nullopt},
        {"bracket in the name", ODBC_ADD_DSN, {"DSN=a]b", "Database=/x.fdb"}, "", false, 9,
         "Invalid data source name: it may not contain any of []{}(),;?*=!@\\", std::nullopt},
        {"equals in the name", ODBC_ADD_DSN, {"DSN=a=b", "Database=/x.fdb"}, "", false, 9,
         "Invalid data source name: it may not contain any of []{}(),;?*=!@\\", std::nullopt},
        {"semicolon in the name", ODBC_REMOVE_DSN, {"DSN=Sales;Other"}, "", false, 9,
         "Invalid data source name: it may not contain any of []{}(),;?*=!@\\", std::nullopt},
        {"name too long", ODBC_ADD_DSN, {"DSN=" + std::string(33, 'n'), "Database=/x.fdb"}, "", false, 9,
         "Invalid data source name: longer than 32 bytes", std::nullopt},
        // A misspelt key would be lost: refused before anything is written.
        {"misspelt key", ODBC_CONFIG_DSN, {"DSN=Sales", "Databse=/data/new.fdb"}, "", false, 8,
         "Unknown attribute keyword: Databse", std::nullopt},
        // Configure starts from the stored data source.
        {"configure keeps what it is not given", ODBC_CONFIG_DSN, {"DSN=Sales", "Description=New text"}, "", true,
         0, "", sales_after({{"Description", "New text"}})},
        {"the last name counts", ODBC_CONFIG_DSN, {"DSN=a[b", "DSN = Sales ;", "Description=New text"}, "", true,
         0, "", sales_after({{"Description", "New text"}})},
        {"configure of a missing data source", ODBC_CONFIG_DSN, {"DSN=Nope", "Description=x"}, "", false, 9,
         "Data source Nope does not exist among the user data sources (a system one needs the system request)",
         std::nullopt},
        {"configure of another driver's data source", ODBC_CONFIG_DSN, {"DSN=Other", "Description=x"}, "", false,
         9, "Data source Other belongs to the driver Another Driver, not to Kestrova Firebird", std::nullopt},
        {"remove of another driver's data source", ODBC_REMOVE_DSN, {"DSN=Other"}, "", false, 9,
         "Data source Other belongs to the driver Another Driver, not to Kestrova Firebird", std::nullopt},
        {"remove of a missing data source", ODBC_REMOVE_DSN, {"DSN=Nope"}, "", false, 9,
         "Data source Nope does not exist among the user data sources (a system one needs the system request)",
         std::nullopt},
        {"add over another driver's data source", ODBC_ADD_DSN, {"DSN=other", "Database=/x.fdb"}, "", false, 9,
         "A data source named other already exists for another driver", std::nullopt},
        {"remove", ODBC_REMOVE_DSN, {"DSN=sales;"}, "", true, 0, "",
         "[Other]\nDriver=Another Driver\nDatabase=/data/other.fdb\n\n"},
        // Failures are reported as such.
        {"cancel", ODBC_CONFIG_DSN, {"DSN=Sales", "Description=x"}, "command Cancel\n", false, 16,
         "The dialog was cancelled", std::nullopt},
        {"unattended add without a database", ODBC_ADD_DSN, {"DSN=New"}, "", false, 11,
         "A target database must be specified", std::nullopt},
        {"add without a name", ODBC_ADD_DSN, {}, "tab 2\ntype KVFB-1201 /x.fdb\ncommand OK\n", false, 11,
         "Invalid data source name: it is empty", std::nullopt},
        {"events that run out", ODBC_CONFIG_DSN, {"DSN=Sales"}, "tab 2\n", false, 11,
         "Nobody answered the dialog: its events ran out before it was closed", std::nullopt},
        {"missing event script", ODBC_CONFIG_DSN, {"DSN=Sales"}, "missing", false, 11,
         "Cannot read the event script " + missing_script + ": No such file or directory", std::nullopt},
        {"unknown command in the script", ODBC_CONFIG_DSN, {"DSN=Sales"}, "tab 2\ncommand Stop\n", false, 11,
         "Event script " + files.file("events") + ", line 2: command wants Back, Next, Test, OK or Cancel",
         std::nullopt},
        // Values are read as a person writes them, or refused.
        {"flag words and keys with blanks", ODBC_CONFIG_DSN,
         {"DSN=Sales", "Readonly=No", " Nowait = true ", "Dquote=On", "Charset = UTF8", "UID=bob"}, "", true, 0, "",
         sales_after({{"Readonly", "0"}, {"Nowait", "1"}, {"Dquote", "1"}, {"Charset", "UTF8"}, {"User", "bob"}})},
        {"PWD is the password; empty stores none", ODBC_CONFIG_DSN, {"DSN=Sales", "PWD="}, "", true, 0, "",
         sales_after({{"Password", ""}})},
        {"flag that is no flag", ODBC_CONFIG_DSN, {"DSN=Sales", "Readonly=maybe"}, "", false, 8,
         "Invalid value for Readonly: \"maybe\" is not Yes or No (also True/False, On/Off, 1/0)", std::nullopt},
        {"dialect that is no number", ODBC_CONFIG_DSN, {"DSN=Sales", "Dialect=abc"}, "", false, 8,
         "Invalid value for Dialect: \"abc\" is not an item number from 1 to 3", std::nullopt},
        {"transaction mode out of range", ODBC_CONFIG_DSN, {"DSN=Sales", "Txnmode=9"}, "", false, 8,
         "Invalid value for Txnmode: \"9\" is not an item number from 1 to 3", std::nullopt},
        {"wire encryption in any case", ODBC_CONFIG_DSN, {"DSN=Sales", "wirecrypt = required "}, "", true, 0, "",
         sales_after({{"WireCrypt", "Required"}})},
        {"wire encryption picked in the dialog", ODBC_CONFIG_DSN, {"DSN=Sales", "WireCrypt=Required"},
         "tab 2\npick KVFB-1205 2\ncommand OK\n", true, 0, "", sales_after({{"WireCrypt", "Disabled"}})},
        {"wire encryption set back to the client's default", ODBC_CONFIG_DSN, {"DSN=Sales", "WireCrypt=Enabled"},
         "tab 2\npick KVFB-1205 1\ncommand OK\n", true, 0, "", sales_after({})},
        {"wire encryption that is none of its words", ODBC_CONFIG_DSN, {"DSN=Sales", "WireCrypt=Maybe"}, "", false, 8,
         "Invalid value for WireCrypt: \"Maybe\" is not Disabled, Enabled or Required (or empty)", std::nullopt},
        // Limits count characters; what does not fit is refused, not cut.
        {"database of 297 characters", ODBC_CONFIG_DSN, {"DSN=Sales", "Database=/" + std::string(296, 'd')}, "",
         false, 8, "Invalid value for Database: longer than 255 characters", std::nullopt},
        {"password of 124 characters", ODBC_CONFIG_DSN, {"DSN=Sales", "Password=" + std::string(124, 'p')}, "",
         false, 8, "Invalid value for Password: longer than 123 characters", std::nullopt},
        {"password of 70 two-byte characters", ODBC_CONFIG_DSN, {"DSN=Sales", "Password=" + e_acute_70}, "", true, 0,
         "", sales_after({{"Password", e_acute_70_stored()}})},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // The file is rewritten before every row, so each row starts from stored_sources whatever
        // the previous row left.
        std::string before = store_user_sources(stored_sources);
        BOOL result = 0;
        // Set by hand because configure would write the script file first; a parent window is
        // still passed so that the module goes looking for the script.
        if (row.script == "missing") {
            setenv("FBSETUP_EVENTS", missing_script.c_str(), 1);
            std::string attributes = attribute_string(row.entries);
            result = SQLConfigDataSource(parent_window(), row.request, driver, attributes.c_str());
        } else {
            result = configure(row.request, row.entries, row.script);
        }
        // The error record is read after every row, so successful rows also expect code 0 and an
        // empty message.
        EXPECT_EQ(bool(result), row.result);
        InstallerError last = last_installer_error();
        EXPECT_EQ(last.code, row.code);
        EXPECT_EQ(last.message, row.message);
        EXPECT_EQ(file_bytes(files.file("user-odbc.ini")), row.after.value_or(before));
    }
}

// A new user odbc.ini holds a password: only its owner may read it. A file
// that exists keeps the mode it has.
TEST_F(ThroughUnixOdbc, NewUserFileIsReadableByItsOwnerOnly)
{
    const std::string path = files.file("user-odbc.ini");
    // The file must not exist yet for the first request to create it.
    ASSERT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(configure(ODBC_ADD_DSN, {"DSN=Sales", "Database=/x.fdb", "PWD=secret"}));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Only the permission bits are compared; file-type bits are masked off.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A mode set on an existing file must survive the next write.
    chmod(path.c_str(), 0640);
    EXPECT_TRUE(configure(ODBC_ADD_DSN, {"DSN=Other", "Database=/y.fdb"}));
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// An odbc.ini that cannot be written (here a directory stands in its place,
// which stops root too) fails the request and says so.
TEST_F(ThroughUnixOdbc, UnwritableFileFailsTheRequest)
{
    std::filesystem::create_directory(files.file("odbc-dir"));
    // Points unixODBC's user odbc.ini at the directory, so the module's write cannot succeed.
    setenv("ODBCINI", files.file("odbc-dir").c_str(), 1);
    EXPECT_FALSE(configure(ODBC_ADD_DSN, {"DSN=Sales", "Database=/x.fdb"}));
    InstallerError last = last_installer_error();
    EXPECT_EQ(last.code, DWORD(ODBC_ERROR_REQUEST_FAILED));
    EXPECT_EQ(last.message, "Could not write the section of data source Sales to odbc.ini "
                            "(General error request failed); nothing was changed");
    // Removes the directory again so it does not stay behind in the shared test directory.
    std::filesystem::remove(files.file("odbc-dir"));
}

// A module installed without its interface description files fails every
// request that needs the dialog, naming what it missed.
TEST_F(ThroughUnixOdbc, MissingDescriptionFilesFailTheRequest)
{
    // A copy of the module in a directory of its own, with nothing installed beside it.
    std::filesystem::create_directories(files.file("bare/lib"));
    std::filesystem::copy_file(FBSETUP_MODULE, files.file("bare/lib/fbsetup.so"),
                               std::filesystem::copy_options::overwrite_existing);
    // Overwrites the fresh odbcinst.ini so that the Setup key names the copy instead of the built
    // module.
    write_file(files.file("odbcinst.ini"), std::string("[") + driver + "]\nDriver = /none.so\nSetup = " +
                                               files.file("bare/lib/fbsetup.so") + "\n");
    EXPECT_FALSE(configure(ODBC_ADD_DSN, {"DSN=Sales", "Database=/x.fdb"}));
    InstallerError last = last_installer_error();
    EXPECT_EQ(last.code, DWORD(ODBC_ERROR_REQUEST_FAILED));
    EXPECT_EQ(last.message, "Cannot find the interface description files (com.kestrova.fbsetup) of the module");
    // Failing before the dialog also leaves the user file without the section.
    EXPECT_TRUE(user_section("Sales").empty());
}

// unixODBC's configuration tools build their form from the module's property
// list: the installer's Name, Description and Driver, then every attribute.
TEST_F(ThroughUnixOdbc, PropertyListForUnixOdbcTools)
{
    HODBCINSTPROPERTY first = nullptr;
    std::string name = driver;
    // ODBCINSTConstructProperties loads the Setup module named for the driver and chains its
    // properties after the installer's own.
    ASSERT_EQ(ODBCINSTConstructProperties(name.data(), &first), ODBCINST_SUCCESS);
    struct Seen {
        std::string name, value;
        int type;
        std::vector<std::string> items;
        bool help;
    };
    std::vector<Seen> seen;
    // The properties form a singly linked list through pNext; aPromptData, when present, is a
    // null-terminated array of item strings.
    for (HODBCINSTPROPERTY p = first; p; p = p->pNext) {
        // help is true only when a help text exists and is not empty.
        Seen s{p->szName, p->szValue, p->nPromptType, {}, p->pszHelp && *p->pszHelp};
        for (char **item = p->aPromptData; item && *item; ++item) s.items.emplace_back(*item);
        seen.push_back(s);
    }
    ODBCINSTDestructProperties(&first);
    // Destruction must free the whole chain and reset the head to null.
    EXPECT_EQ(first, nullptr);

    const std::vector<std::string> yes_no = {"Yes", "No"}, items = {"1", "2", "3"};
    const std::vector<std::string> flags = {"Uidoverride", "Dquote", "Oldmetadata", "Readonly", "Execproc",
                                            "Commitselect", "Flushcommit", "Withschema", "Nullschema", "Padvarchar",
                                            "Withdefault", "Fixprecision", "Simpleunicode", "Wchardefaultc"};
    std::vector<std::string> names;
    for (const Seen &s : seen) names.push_back(s.name);
    // The three leading entries come from the installer; the module's 24 attributes follow in the
    // order they are written to odbc.ini.
    std::vector<std::string> expected = {"Name", "Description", "Driver", "Database", "User", "Password", "Role",
                                         "Dialect"};
    expected.insert(expected.end(), flags.begin(), flags.end());
    expected.insert(expected.end(), {"Nowait", "Txnmode", "Charset", "Trace", "TraceFile", "WireCrypt"});
    ASSERT_EQ(names, expected);
    // Starts at 3 to skip the installer's own three entries, whose types the module does not set.
    for (std::size_t i = 3; i < seen.size(); ++i) {
        const Seen &s = seen[i];
        SCOPED_TRACE(s.name);
        EXPECT_TRUE(s.help);
        if (s.name == "Password") {
            EXPECT_EQ(s.type, ODBCINST_PROMPTTYPE_TEXTEDIT_PASSWORD);
        } else if (s.name == "Dialect" || s.name == "Txnmode") {
            EXPECT_EQ(s.type, ODBCINST_PROMPTTYPE_LISTBOX);
            EXPECT_EQ(s.items, items);
            // Defaults differ: Dialect offers 3 first, Txnmode 1.
            EXPECT_EQ(s.value, s.name == "Dialect" ? "3" : "1");
        } else if (s.name == "WireCrypt") {
            // Editable, so that it can be left empty (the client's default).
            EXPECT_EQ(s.type, ODBCINST_PROMPTTYPE_COMBOBOX);
            EXPECT_EQ(s.items, (std::vector<std::string>{"Disabled", "Enabled", "Required"}));
            EXPECT_EQ(s.value, "");
        } else if (s.name == "Database" || s.name == "User" || s.name == "Role" || s.name == "Charset" ||
                   s.name == "TraceFile") {
            EXPECT_EQ(s.type, ODBCINST_PROMPTTYPE_TEXTEDIT);
            EXPECT_EQ(s.value, "");
        } else {
            EXPECT_EQ(s.type, ODBCINST_PROMPTTYPE_LISTBOX);
            EXPECT_EQ(s.items, yes_no);
            // The 14 flags plus Nowait end up here, each a Yes/No list defaulting to No.
            EXPECT_EQ(s.value, "No");
        }
    }
}

// What unixODBC's tools store (Yes/No flags, the password typed, a setting's
// word in any case) reads back in a configure.
TEST_F(ThroughUnixOdbc, ConfigureReadsWhatTheToolsStore)
{
    // Written as unixODBC's tools would write them: plain password, Yes/No flags, a lower-case
    // setting word.
    setup_test::store_user_sources(files.file("user-odbc.ini"),
                                   "[Sales]\nDriver=Kestrova Firebird\nDatabase=/x.fdb\nPassword=plain\n"
                                   "Readonly=Yes\nNowait=No\nDialect=1\nWireCrypt=enabled\n",
                                   "Sales", "Dialect", "1");
    // An unattended configure with only the name rewrites every stored value in the module's own
    // form.
    EXPECT_TRUE(configure(ODBC_CONFIG_DSN, {"DSN=Sales"}));
    Keys keys = user_section("Sales");
    // The stored keys keep their places (Driver, Database, Password, Readonly, Nowait, Dialect,
    // WireCrypt at 0 to 6) and the other 20 are appended.
    ASSERT_EQ(keys.size(), 27u);
    // The plain password read back is stored encoded, the same form that typing "plain" gives.
    EXPECT_EQ(keys[2], (std::pair<std::string, std::string>{"Password", kPlainStored}));
    EXPECT_EQ(keys[3], (std::pair<std::string, std::string>{"Readonly", "1"}));
    EXPECT_EQ(keys[4], (std::pair<std::string, std::string>{"Nowait", "0"}));
    EXPECT_EQ(keys[5], (std::pair<std::string, std::string>{"Dialect", "1"}));
    // The word read in any case is written back in its canonical spelling.
    EXPECT_EQ(keys[6], (std::pair<std::string, std::string>{"WireCrypt", "Enabled"}));
}

// A system data source: the installer sets the system mode, each profile
// write resets it, and the module restores it before every write, so all
// keys land in the system odbc.ini.
TEST_F(ThroughUnixOdbc, SystemDataSourceKeepsTheConfigurationMode)
{
    // Keywords are matched in any case; the system request sends all keys to odbc.ini instead of
    // the user file.
    EXPECT_TRUE(configure(ODBC_ADD_SYS_DSN, {"dsn=Central", "database=/srv/central.fdb", "nowait=1"}));
    Keys keys = system_section("Central");
    // Without a password the Password key is left out, so every key after Database moves up one:
    // Nowait is at 20, Charset at 22.
    ASSERT_EQ(keys.size(), 26u) << "no password given: none stored";
    EXPECT_EQ(keys[0], (std::pair<std::string, std::string>{"Driver", driver}));
    EXPECT_EQ(keys[20], (std::pair<std::string, std::string>{"Nowait", "1"}));
    EXPECT_EQ(keys[22], (std::pair<std::string, std::string>{"Charset", ""}));
    EXPECT_TRUE(user_section("Central").empty());

    // Configure and remove look for it in the system file too.
    EXPECT_TRUE(configure(ODBC_CONFIG_SYS_DSN, {"dsn=Central", "charset=UTF8"}));
    EXPECT_EQ(system_section("Central")[22], (std::pair<std::string, std::string>{"Charset", "UTF8"}));
    // A user configure looks only among the user data sources and so fails for a system one.
    EXPECT_FALSE(configure(ODBC_CONFIG_DSN, {"dsn=Central", "charset=NONE"})) << "not a user data source";
    EXPECT_TRUE(configure(ODBC_REMOVE_SYS_DSN, {"dsn=Central"}));
    EXPECT_TRUE(system_section("Central").empty());
}

TEST_F(ThroughUnixOdbc, InstallerErrorsReadBack)
{
    // Requests refused before they reach any data source, each with the message the installer
    // records.
    struct Case {
        WORD request;
        std::vector<std::string> entries;
        DWORD code;
        const char *message;
    } cases[] = {
        {ODBC_CONFIG_DSN, {}, ODBC_ERROR_INVALID_NAME, "Invalid lpszAttributes"},
        {ODBC_REMOVE_DSN, {}, ODBC_ERROR_INVALID_NAME, "Invalid lpszAttributes"},
        {ODBC_REMOVE_DSN, {"database=/x.fdb"}, ODBC_ERROR_INVALID_NAME, "Invalid DSN Specified to ODBC_REMOVE_DSN"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_FALSE(configure(c.request, c.entries));
        // Each refused request must leave exactly one error record, not a stack of them.
        auto records = installer_errors();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].code, c.code);
        EXPECT_EQ(records[0].message, c.message);
    }
}

} // namespace
