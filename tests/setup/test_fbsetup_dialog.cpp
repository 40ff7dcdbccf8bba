// SPDX-License-Identifier: MIT
// The setup dialog in-process: the entry points run it with an event source
// of the test, whose `call` events look at the window between user actions.
// Profile writes go through unixODBC's real installer library into files of
// the test; the test connection goes through the attach seam.
#include "connect_test.h"
#include "dialog.h"
#include "dsn_settings.h"
#include "firebird_lock.h"
#include "fbsetup.h"
#include "profile.h"
#include "setup_test_support.h"
#include "toolkit_events.h"
#include "toolkit_headless.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

using namespace setup_test;
using tk::Event;
using tk::EventKind;

namespace {

// Each helper fills only the fields its kind reads: the target identifier, the text, the number,
// the command code and the function. The rest stay empty or zero. The parser's events in the last
// test carry the same fields.
Event type(const std::string &id, const std::string &text) { return Event{EventKind::type, id, text, 0, 0, {}}; }
// The number field holds 1 for on and 0 for off. answer uses the same field for yes and no.
Event check(const std::string &id, bool on) { return Event{EventKind::check, id, {}, on ? 1 : 0, 0, {}}; }
Event pick(const std::string &id, int item) { return Event{EventKind::pick, id, {}, item, 0, {}}; }
// Tabs count from 1: tab(1) shows the first pane, as the tests below check with shown_tab.
Event tab(int n) { return Event{EventKind::tab, {}, {}, n, 0, {}}; }
Event click(const std::string &id) { return Event{EventKind::click, id, {}, 0, 0, {}}; }
// The command code is whatever tk::command_by_name gives for the name. The dialog tests use OK,
// Cancel, Test, Next and Back.
Event command(const char *name) { return Event{EventKind::command, {}, {}, 0, tk::command_by_name(name), {}}; }
// The function runs when the event source reaches this event. Checks can then look at the open
// window between two user actions, inside the dialog's own loop.
Event call(std::function<void()> f) { return Event{EventKind::call, {}, {}, 0, 0, std::move(f)}; }
// Replies to the next question alert. A question that no answer event meets counts as No, as
// AddingOverAnExistingNameAsksFirst shows.
Event answer(bool yes) { return Event{EventKind::answer, {}, {}, yes ? 1 : 0, 0, {}}; }

// Looks the identifier up in whichever window is in front. During a dialog, that is the dialog.
tk::Control *control(const std::string &id) { return tk::find_control(tk::front_window(), id); }
std::string text_of(const std::string &id) { return tk::get_text(control(id)); }
bool shown(const std::string &id) { return tk::is_visible(control(id)); }

// The entries one after another, each ended by a NUL, then an empty entry.
std::string attribute_string(const std::vector<std::string> &entries)
{
    // Example: {"DSN=A", "X=1"} gives "DSN=A\0X=1\0\0". An empty list gives a single NUL, which
    // ConfigDSN reads as no attributes at all.
    std::string text;
    for (const std::string &e : entries) text += e + '\0';
    // The final NUL stays inside the string, so c_str() ends the list with two NULs even when the
    // last entry is empty.
    return text + '\0';
}

// The pane shown of the mode's list, and that every other one is hidden.
int shown_tab(const std::vector<std::string> &panes)
{
    // found starts at 0, takes the 1-based index of the first visible pane, and becomes -1 at any
    // second visible one. It stays -1 from then on. So panes 1 and 3 both shown give -1, and none
    // shown gives 0.
    int found = 0;
    for (std::size_t i = 0; i < panes.size(); ++i)
        if (shown(panes[i])) found = found ? -1 : int(i + 1);
    return found;
}

// The data-source dialog has four panes. The connection-only dialog of complete_info has three
// panes and no counterpart of the first one, which holds the name and description.
const std::vector<std::string> dsn_panes = {"tabs-101", "tabs-102", "tabs-103", "tabs-104"};
const std::vector<std::string> nodsn_panes = {"tabs-3102", "tabs-3103", "tabs-3104"};

// The messages of the stop and note alerts shown (questions left out).
std::vector<std::string> alert_messages()
{
    // The alerts come from the toolkit's record, which the fixture turns on and clears before each
    // test.
    std::vector<std::string> messages;
    for (const tk::Alert &a : tk::alerts()) {
        // Questions are left out, so a Yes or No asked along the way does not shift the positions
        // of the messages compared.
        if (a.kind == tk::AlertKind::question) continue;
        // EXPECT rather than ASSERT: a wrong title is reported, but the messages are still
        // collected.
        EXPECT_EQ(a.title, "Kestrova Firebird ODBC Driver");
        messages.push_back(a.message);
    }
    return messages;
}

// Each test starts from empty installer files and an empty alert record. TearDown removes every
// seam a test may have set, so one test's event source, attach function or installer calls never
// reach the next.
class SetupDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The directory and its files are shared by the whole program, because unixODBC keeps
        // ODBCSYSINI. Emptying them here is what isolates the tests.
        use_fresh_odbc_files();
        // Alerts are recorded and cleared, not left from an earlier test, so alert_messages and
        // tk::alerts see only this test's.
        tk::record_alerts(true);
        tk::clear_alerts();
    }
    void TearDown() override
    {
        // The event source is cleared again in case an assertion left a helper before its own
        // reset.
        tk::set_event_source(nullptr);
        fbsetup::set_attach_function(nullptr);
        // A default-constructed set undoes the write_string and remove_dsn replacements that the
        // failure tests install.
        fbsetup::installer_calls() = fbsetup::InstallerCalls{};
        tk::record_alerts(false);
    }

    // With events, the dialog of a program with a window (ODBC's parent
    // window); without, the request of a program without one: no dialog.
    BOOL config_dsn(WORD request, const std::vector<std::string> &entries, std::vector<Event> events)
    {
        // Any non-null parent makes ConfigDSN show the dialog. The address of a static byte gives
        // a non-null handle that is the same on every call.
        static char window;
        // No events means no parent window. ConfigDSN then works from the attributes alone and
        // asks nothing.
        HWND parent = events.empty() ? nullptr : &window;
        // The EventList lives in this frame. The source must be cleared before returning, or the
        // toolkit would keep a pointer to a destroyed list.
        tk::EventList source(std::move(events));
        tk::set_event_source(&source);
        // The attribute text is held in a local so its c_str() stays valid for the whole ConfigDSN
        // call.
        std::string attributes = attribute_string(entries);
        BOOL ok = ConfigDSN(parent, request, "Kestrova Firebird", attributes.c_str());
        tk::set_event_source(nullptr);
        return ok;
    }

    // Runs complete_info, the connection-time dialog, with the given events. The tests show
    // SQL_NO_DATA after Cancel or refused input and 0 after OK.
    int complete(ConnectInfo &info, std::vector<Event> events)
    {
        tk::EventList source(std::move(events));
        tk::set_event_source(&source);
        int rc = complete_info(&info);
        tk::set_event_source(nullptr);
        return rc;
    }

    std::vector<std::pair<std::string, std::string>> section(const std::string &name)
    {
        // Reads the user odbc.ini straight from disk, so the check does not go through anything
        // unixODBC has cached.
        return read_section(dir.file("user-odbc.ini"), name);
    }

    // The same program-wide directory that SetUp empties. The member is initialised before SetUp
    // runs.
    const TempDir &dir = odbc_files();
};

TEST_F(SetupDialog, BackAndNextFollowTheTabsOfTheDataSourceDialog)
{
    // Kept across calls: the tab control found while the dialog is open is compared again in later
    // call events of the same dialog.
    tk::Control *tabs = nullptr;
    int draws = 0;
    // An add with no attributes opens a blank data-source dialog on the first pane.
    config_dsn(ODBC_ADD_DSN, {}, {
        call([&] {
            tabs = control("tabs-100");
            EXPECT_EQ(shown_tab(dsn_panes), 1);
            // KVFB-1005 steps back and KVFB-1006 steps forward. On the first tab, back is
            // disabled, and focus is on the name field of the first pane.
            EXPECT_FALSE(tk::is_enabled(control("KVFB-1005")));
            EXPECT_TRUE(tk::is_enabled(control("KVFB-1006")));
            EXPECT_EQ(tk::identifier(tk::focused_control(tk::front_window())), "KVFB-1101");
        }),
        command("Back"),
        call([&] { EXPECT_EQ(shown_tab(dsn_panes), 1); }),
        click("KVFB-1006"),
        call([&] {
            EXPECT_EQ(shown_tab(dsn_panes), 2);
            // The tab control's value follows the pane shown, so a click on KVFB-1006 moves both.
            EXPECT_EQ(tk::get_value(tabs), 2);
            EXPECT_TRUE(tk::is_enabled(control("KVFB-1005")));
            // Focus moves to the first field of the pane now shown, here the database.
            EXPECT_EQ(tk::identifier(tk::focused_control(tk::front_window())), "KVFB-1201");
        }),
        command("Next"),
        command("Next"),
        call([&] {
            EXPECT_EQ(shown_tab(dsn_panes), 4);
            EXPECT_FALSE(tk::is_enabled(control("KVFB-1006")));
            // The draw count at the last tab is the baseline for showing that the following Next
            // and click redraw nothing.
            draws = tk::draw_count(tabs);
        }),
        command("Next"),
        click("KVFB-1006"),
        call([&] {
            EXPECT_EQ(shown_tab(dsn_panes), 4);
            EXPECT_EQ(tk::get_value(tabs), 4);
            EXPECT_EQ(tk::draw_count(tabs), draws) << "Next at the last tab must change nothing";
        }),
        command("Back"),
        call([&] {
            EXPECT_EQ(shown_tab(dsn_panes), 3);
            EXPECT_TRUE(tk::is_enabled(control("KVFB-1006")));
        }),
        command("Cancel"),
    });
    // Stepping past either end is ignored without an alert.
    EXPECT_TRUE(alert_messages().empty());
}

TEST_F(SetupDialog, ConnectionOnlyDialogHasThreeTabsAndShiftedNumbers)
{
    // A zeroed record: no name, database or password, and every flag off.
    ConnectInfo info{};
    int rc = complete(info, {
        call([&] {
            // The connection-only dialog has no control KVFB-1201. Its numbers are shifted by
            // 1000, so its database field is KVFB-2201, and it has no name field KVFB-2101 at all.
            EXPECT_EQ(tk::front_window() ? tk::find_control(tk::front_window(), "KVFB-1201") : nullptr, nullptr);
            EXPECT_EQ(shown_tab(nodsn_panes), 1);
            EXPECT_FALSE(tk::is_enabled(control("KVFB-2005")));
            EXPECT_EQ(control("KVFB-2101"), nullptr);
        }),
        command("Next"),
        command("Next"),
        call([&] {
            EXPECT_EQ(shown_tab(nodsn_panes), 3);
            EXPECT_FALSE(tk::is_enabled(control("KVFB-2006")));
            // The connection-only dialog's tab control is tabs-2100, and its value is 3 on its
            // last pane.
            EXPECT_EQ(tk::get_value(control("tabs-2100")), 3);
        }),
        command("Next"),
        call([&] { EXPECT_EQ(shown_tab(nodsn_panes), 3); }),
        command("Cancel"),
    });
    // Cancel in complete_info gives SQL_NO_DATA.
    EXPECT_EQ(rc, SQL_NO_DATA);
}

TEST_F(SetupDialog, ClickingTheShownTabIsLeftToDefaultHandling)
{
    // The baseline draw count is taken once, before any tab event.
    int draws = 0;
    config_dsn(ODBC_ADD_DSN, {}, {
        call([&] { draws = tk::draw_count(control("tabs-100")); }),
        tab(1),
        call([&] {
            // A click on the tab already shown is not handled, so the toolkit's default handling
            // gets it and no redraw happens.
            EXPECT_EQ(tk::last_event_status(), tk::Status::not_handled);
            EXPECT_EQ(tk::draw_count(control("tabs-100")), draws);
            EXPECT_EQ(shown_tab(dsn_panes), 1);
        }),
        tab(3),
        call([&] {
            // Moving to another tab is handled with exactly one redraw. On the middle pane 3 both
            // step buttons are enabled.
            EXPECT_EQ(tk::last_event_status(), tk::Status::handled);
            EXPECT_EQ(tk::draw_count(control("tabs-100")), draws + 1);
            EXPECT_EQ(shown_tab(dsn_panes), 3);
            EXPECT_TRUE(tk::is_enabled(control("KVFB-1005")));
            EXPECT_TRUE(tk::is_enabled(control("KVFB-1006")));
        }),
        tab(4),
        call([&] { EXPECT_FALSE(tk::is_enabled(control("KVFB-1006"))); }),
        command("Cancel"),
    });
}

TEST_F(SetupDialog, OkAndTestWithoutDatabaseAreBlockedOnTabTwo)
{
    // A name is typed, but no database.
    BOOL ok = config_dsn(ODBC_ADD_DSN, {}, {
        type("KVFB-1101", "Sales"),
        command("OK"),
        call([&] {
            // OK without a database keeps the dialog open, shows tab 2 where the database field
            // is, and alerts once.
            EXPECT_TRUE(tk::window_visible(tk::front_window())) << "the dialog must stay open";
            EXPECT_EQ(shown_tab(dsn_panes), 2);
            EXPECT_EQ(tk::get_value(control("tabs-100")), 2);
            EXPECT_EQ(alert_messages(), std::vector<std::string>{"A target database must be specified"});
        }),
        tab(1),
        command("Test"),
        call([&] {
            EXPECT_EQ(shown_tab(dsn_panes), 2);
            EXPECT_EQ(alert_messages().size(), 2u);
        }),
        type("KVFB-1201", "/data/sales.fdb"),
        command("OK"),
    });
    EXPECT_TRUE(ok);
    auto keys = section("Sales");
    ASSERT_FALSE(keys.empty());
    // Keys in file order: Driver first, then Description, written even though it is empty, then
    // Database.
    EXPECT_EQ(keys[1], (std::pair<std::string, std::string>{"Description", ""}));
    EXPECT_EQ(keys[2], (std::pair<std::string, std::string>{"Database", "/data/sales.fdb"}));
}

TEST_F(SetupDialog, CancelWritesNothing)
{
    // The name and database given as attributes are not written, because the dialog is cancelled.
    BOOL ok = config_dsn(ODBC_ADD_DSN, {"DSN=Sales", "database=/data/x.fdb"}, {
        type("KVFB-1102", "changed"),
        command("Cancel"),
    });
    EXPECT_FALSE(ok);
    InstallerError last = last_installer_error();
    // Cancel fails ConfigDSN with the installer error ODBC_ERROR_USER_CANCELED.
    EXPECT_EQ(last.code, DWORD(ODBC_ERROR_USER_CANCELED));
    EXPECT_EQ(last.message, "The dialog was cancelled");
    EXPECT_TRUE(section("Sales").empty());
}

// OK in the data-source dialog writes every key in order under the name.
TEST_F(SetupDialog, OkWritesEveryKeyInOrder)
{
    // Each control is set on its own pane. The expected list below shows where each value ends up.
    BOOL ok = config_dsn(ODBC_ADD_DSN, {}, {
        type("KVFB-1101", "Warehouse"),
        type("KVFB-1102", "Stock and orders"),
        tab(2),
        type("KVFB-1201", "/srv/db/warehouse.fdb"),
        type("KVFB-1202", "SYSDBA"),
        type("KVFB-1203", "masterkey"),
        type("KVFB-1204", "CLERK"),
        pick("KVFB-1205", 4),
        tab(3),
        pick("KVFB-1301", 2),
        check("KVFB-1304", true),
        check("KVFB-1309", true),
        check("KVFB-1315", true),
        tab(4),
        check("KVFB-1401", true),
        pick("KVFB-1402", 3),
        type("KVFB-1403", "UTF8"),
        check("KVFB-1404", true),
        type("KVFB-1405", "/var/log/warehouse-odbc.log"),
        command("OK"),
    });
    EXPECT_TRUE(ok);
    // encrypt_pw writes 2 * n + 8 characters plus a NUL. For the 9 characters of masterkey that is
    // 26 + 1 = 27 bytes.
    char scrambled[2 * 9 + 9];
    // The Password key is stored scrambled, so the expected value is made with the same function.
    encrypt_pw("masterkey", scrambled);
    // Item 2 of KVFB-1301 is stored as Dialect 2, item 3 of KVFB-1402 as Txnmode 3, and item 4 of
    // KVFB-1205 as WireCrypt Required. KVFB-1304, 1309 and 1315 turn on Oldmetadata, Withschema
    // and Wchardefaultc. KVFB-1401 and 1404 turn on Nowait and Trace.
    std::vector<std::pair<std::string, std::string>> expected = {
        {"Driver", "Kestrova Firebird"}, {"Description", "Stock and orders"},
        {"Database", "/srv/db/warehouse.fdb"}, {"User", "SYSDBA"}, {"Password", scrambled}, {"Role", "CLERK"},
        {"Dialect", "2"}, {"Uidoverride", "0"}, {"Dquote", "0"}, {"Oldmetadata", "1"}, {"Readonly", "0"},
        {"Execproc", "0"}, {"Commitselect", "0"}, {"Flushcommit", "0"}, {"Withschema", "1"},
        {"Nullschema", "0"}, {"Padvarchar", "0"}, {"Withdefault", "0"}, {"Fixprecision", "0"},
        {"Simpleunicode", "0"}, {"Wchardefaultc", "1"}, {"Nowait", "1"}, {"Txnmode", "3"}, {"Charset", "UTF8"},
        {"Trace", "1"}, {"TraceFile", "/var/log/warehouse-odbc.log"}, {"WireCrypt", "Required"},
    };
    // Comparing whole sections checks the order and the count of all 27 keys, not only their
    // values.
    EXPECT_EQ(section("Warehouse"), expected);

    // Configured again, the dialog shows the trace and wire encryption
    // settings stored.
    ok = config_dsn(ODBC_CONFIG_DSN, {"DSN=Warehouse"}, {
        call([&] {
            EXPECT_EQ(tk::get_value(control("KVFB-1205")), 4);
            EXPECT_EQ(tk::get_value(control("KVFB-1404")), 1);
            EXPECT_EQ(text_of("KVFB-1405"), "/var/log/warehouse-odbc.log");
        }),
        tab(4),
        check("KVFB-1404", false),
        command("OK"),
    });
    EXPECT_TRUE(ok);
    auto keys = section("Warehouse");
    // Unchecking the trace box in the configure rewrites Trace as 0.
    EXPECT_NE(std::find(keys.begin(), keys.end(), std::pair<std::string, std::string>{"Trace", "0"}), keys.end());
}

// Adding a data source under a name that exists: with a parent window the
// dialog asks, and No keeps the dialog open with the stored data source
// untouched, Yes replaces it; without a parent window there is no dialog
// and no question, and the data source is replaced (ODBC's rule).
TEST_F(SetupDialog, AddingOverAnExistingNameAsksFirst)
{
    // The first data source carries a User key, so the Yes case below can show that replacing
    // drops keys the new request does not give.
    ASSERT_TRUE(config_dsn(ODBC_ADD_DSN, {"DSN=Sales", "Database=/data/old.fdb", "User=KEEPER"}, {command("OK")}));
    // The exact bytes are kept, so the No case can be shown to leave the file untouched.
    std::string before = file_bytes(dir.file("user-odbc.ini"));
    // Returns the first question recorded, or a default Alert when none was asked.
    auto question = [] {
        for (const tk::Alert &a : tk::alerts())
            if (a.kind == tk::AlertKind::question) return a;
        return tk::Alert{};
    };

    tk::clear_alerts();
    // The name typed into the dialog matches the stored one, so OK asks before writing.
    BOOL ok = config_dsn(ODBC_ADD_DSN, {}, {
        type("KVFB-1101", "Sales"),
        tab(2),
        type("KVFB-1201", "/data/new.fdb"),
        command("OK"),
        answer(false),
        call([&] { EXPECT_TRUE(tk::window_visible(tk::front_window())) << "No keeps the dialog open"; }),
        command("Cancel"),
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(question().message, "A data source named Sales already exists. Replace it?");
    EXPECT_EQ(question().title, "Kestrova Firebird ODBC Driver");
    // The recorded answer is the one the answer event gave.
    EXPECT_FALSE(question().answer);
    EXPECT_EQ(file_bytes(dir.file("user-odbc.ini")), before) << "No replaced the data source";

    // Given in the attribute string, the name is the same question.
    tk::clear_alerts();
    // Yes lets OK write, and the new source replaces the old one whole.
    ok = config_dsn(ODBC_ADD_DSN, {"DSN=Sales", "Database=/data/new.fdb"}, {command("OK"), answer(true)});
    EXPECT_TRUE(ok);
    EXPECT_TRUE(question().answer);
    auto keys = section("Sales");
    EXPECT_NE(std::find(keys.begin(), keys.end(), std::pair<std::string, std::string>{"Database", "/data/new.fdb"}),
              keys.end());
    EXPECT_EQ(std::find(keys.begin(), keys.end(), std::pair<std::string, std::string>{"User", "KEEPER"}), keys.end())
        << "Yes replaces the data source whole";

    // A question the events do not answer is No.
    tk::clear_alerts();
    // No answer event follows OK, so the question counts as No. The dialog stays open and the
    // Cancel that follows ends it.
    ok = config_dsn(ODBC_ADD_DSN, {"DSN=Sales", "Database=/data/other.fdb"}, {command("OK"), command("Cancel")});
    EXPECT_FALSE(ok);
    EXPECT_EQ(question().message, "A data source named Sales already exists. Replace it?");
    EXPECT_FALSE(question().answer);

    // No parent window: replaced without a question.
    tk::clear_alerts();
    // No events means no parent: no question is asked, and the attributes replace the stored
    // source.
    EXPECT_TRUE(config_dsn(ODBC_ADD_DSN, {"DSN=Sales", "Database=/data/unattended.fdb"}, {}));
    EXPECT_TRUE(tk::alerts().empty()) << "no question without a parent window";
    keys = section("Sales");
    EXPECT_NE(std::find(keys.begin(), keys.end(),
                        std::pair<std::string, std::string>{"Database", "/data/unattended.fdb"}),
              keys.end());
}

// Without a parent window nothing is shown, whatever would answer a dialog:
// the attributes given are written (ODBC's rule for ConfigDSN).
TEST_F(SetupDialog, NoParentWindowShowsNoDialog)
{
    // A Cancel is put in the event source on purpose. With no parent window, ConfigDSN must not
    // read it.
    tk::EventList source({command("Cancel")});
    tk::set_event_source(&source);
    std::string attributes = attribute_string({"DSN=Quiet", "Database=/data/quiet.fdb"});
    EXPECT_TRUE(ConfigDSN(nullptr, ODBC_ADD_DSN, "Kestrova Firebird", attributes.c_str()));
    tk::set_event_source(nullptr);
    Event unplayed;
    // next still returns the Cancel, so nothing took an event from the source.
    EXPECT_TRUE(source.next(unplayed)) << "the dialog took an event: it was shown";
    // 26 keys are the 27 the dialog writes less Password, which no attribute gave.
    EXPECT_EQ(section("Quiet").size(), 26u) << "every key but the password, which was not given";

    // Refused without a dialog: the reason is the installer error.
    attributes = attribute_string({"DSN=NoDatabase"});
    // Without a window there is no alert. The refusal reaches the caller only as the installer
    // error record.
    EXPECT_FALSE(ConfigDSN(nullptr, ODBC_ADD_DSN, "Kestrova Firebird", attributes.c_str()));
    EXPECT_EQ(last_installer_error().message, "A target database must be specified");
}

// A key that is no attribute (misspelt) is refused with error 8 before
// anything is shown or written; ODBC's "driver" is allowed and ignored.
TEST_F(SetupDialog, UnknownKeysAreRefused)
{
    // A misspelt key fails the whole request before anything is written.
    std::string attributes = attribute_string({"DSN=Typo", "Databse=/data/typo.fdb"});
    EXPECT_FALSE(ConfigDSN(nullptr, ODBC_ADD_DSN, "Kestrova Firebird", attributes.c_str()));
    InstallerError last = last_installer_error();
    // Unknown keys are refused with ODBC_ERROR_INVALID_KEYWORD_VALUE, and the message names the
    // key as it was spelt.
    EXPECT_EQ(last.code, DWORD(ODBC_ERROR_INVALID_KEYWORD_VALUE));
    EXPECT_EQ(last.message, "Unknown attribute keyword: Databse");
    EXPECT_TRUE(section("Typo").empty());
    attributes = attribute_string({"DSN=Typo", "Driver=Kestrova Firebird", "Database=/data/typo.fdb"});
    // Driver is accepted, although the section's Driver key is written from the driver name passed
    // to ConfigDSN.
    EXPECT_TRUE(ConfigDSN(nullptr, ODBC_ADD_DSN, "Kestrova Firebird", attributes.c_str()));
}

TEST_F(SetupDialog, NewDataSourceStartsWithDefaultChoicesAndEditableName)
{
    // A description given without a name does not reach the dialog: its field stays empty.
    config_dsn(ODBC_ADD_DSN, {"description=ignored without a name"}, {
        call([&] {
            // The name of a new data source can be edited. A name that comes from the attributes
            // cannot, as the next test shows.
            EXPECT_TRUE(tk::is_active(control("KVFB-1101")));
            // The dialect menu starts on item 3, and the mark follows the item chosen. The
            // transaction menu starts on item 1.
            EXPECT_EQ(tk::get_value(control("KVFB-1301")), 3);
            EXPECT_EQ(tk::marked_item(control("KVFB-1301")), 3);
            EXPECT_EQ(tk::get_value(control("KVFB-1402")), 1);
            EXPECT_EQ(tk::get_value(control("KVFB-1205")), 1) << "the client's default";
            EXPECT_EQ(text_of("KVFB-1102"), "");
            // Settings that cannot mean anything for Firebird are greyed.
            for (const char *greyed : {"KVFB-1303", "KVFB-1308", "KVFB-1312"})
                EXPECT_FALSE(tk::is_enabled(control(greyed))) << greyed;
            EXPECT_TRUE(tk::is_enabled(control("KVFB-1304")));
        }),
        command("Cancel"),
    });
}

// Attributes fill the dialog: keys in any case with blanks around them, the
// last "dsn" wins without its ';', UID and PWD stand for User and Password,
// passwords scrambled or plain, flags and settings as words in any case,
// entries without '=' skipped.
TEST_F(SetupDialog, AttributeStringFillsTheDialog)
{
    // 64 bytes hold the scrambled form of the six-character password: 2 * 6 + 8 + 1 = 21.
    char scrambled[64];
    encrypt_pw("s3cret", scrambled);
    // The bare "role" has no '=', so it is skipped and the role field stays empty. "dsn=Sales;"
    // comes after "DSN=First", so the name is Sales.
    config_dsn(ODBC_ADD_DSN,
               {"DSN=First", "DATABASE=/data/x.fdb", "Dialect=1", "txnmode=2", "dsn=Sales;", "UID=ann",
                std::string("PWD=") + scrambled, "dquote=1", "readonly=yes", "nowait=OFF", " charset = WIN1252 ",
                "role", "Description=Monthly figures", "WIRECRYPT=disabled"},
               {
                   call([&] {
                       EXPECT_EQ(text_of("KVFB-1101"), "Sales");
                       EXPECT_FALSE(tk::is_active(control("KVFB-1101")));
                       EXPECT_EQ(text_of("KVFB-1102"), "Monthly figures");
                       EXPECT_EQ(text_of("KVFB-1201"), "/data/x.fdb");
                       EXPECT_EQ(text_of("KVFB-1202"), "ann");
                       // A scrambled password given as PWD is shown plain in the password field.
                       EXPECT_EQ(tk::get_password(control("KVFB-1203")), "s3cret");
                       EXPECT_EQ(text_of("KVFB-1204"), "");
                       // Dialect=1 selects and marks item 1. txnmode=2 selects item 2 of
                       // KVFB-1402.
                       EXPECT_EQ(tk::get_value(control("KVFB-1301")), 1);
                       EXPECT_EQ(tk::marked_item(control("KVFB-1301")), 1);
                       EXPECT_EQ(tk::get_value(control("KVFB-1402")), 2);
                       // The word flags are read: dquote=1 and readonly=yes both set their boxes
                       // to 1.
                       EXPECT_EQ(tk::get_value(control("KVFB-1303")), 1);
                       EXPECT_EQ(tk::get_value(control("KVFB-1305")), 1);
                       EXPECT_EQ(text_of("KVFB-1403"), "WIN1252");
                       // WIRECRYPT=disabled selects item 2 of the encryption menu, as "Disabled".
                       EXPECT_EQ(tk::get_value(control("KVFB-1205")), 2);
                   }),
                   type("KVFB-1101", "Renamed"),  // read-only: ignored
                   command("OK"),
               });
    auto keys = section("Sales");
    // 27 keys, because this time a password was given.
    ASSERT_EQ(keys.size(), 27u);
    EXPECT_EQ(keys[3].second, "ann");
    // The password goes back to the file in the scrambled form it came in.
    EXPECT_EQ(keys[4].second, scrambled);
    EXPECT_EQ(keys[6], (std::pair<std::string, std::string>{"Dialect", "1"}));
    EXPECT_EQ(keys[22], (std::pair<std::string, std::string>{"Txnmode", "2"}));
    // The wire encryption word is written in its canonical spelling, Disabled, whatever the case
    // of the attribute.
    EXPECT_EQ(keys[26], (std::pair<std::string, std::string>{"WireCrypt", "Disabled"}));
    // Typing into the read-only name field changes nothing, so no section named Renamed appears.
    EXPECT_TRUE(section("Renamed").empty());
}

TEST_F(SetupDialog, PlainStoredPasswordIsShownAsItIs)
{
    // The value has the markers but no hexadecimal digits between them. decrypt_pw leaves such
    // text as it is, so the field shows it unchanged.
    config_dsn(ODBC_CONFIG_DSN, {"dsn=Plain", "password=KVZ1:zz:Z1"}, {
        call([&] { EXPECT_EQ(tk::get_password(control("KVFB-1203")), "KVZ1:zz:Z1"); }),
        command("Cancel"),
    });
}

TEST_F(SetupDialog, InstallerErrors)
{
    // Each case gives a request, its attribute entries, whether the attribute pointer is null, and
    // the installer error expected.
    struct Case {
        WORD request;
        std::vector<std::string> entries;
        bool null_attributes;
        DWORD code;
        const char *message;
    } cases[] = {
        {4, {"dsn=Sales"}, false, ODBC_ERROR_INVALID_REQUEST_TYPE, "Invalid type of request"},
        {0, {}, false, ODBC_ERROR_INVALID_REQUEST_TYPE, "Invalid type of request"},
        {ODBC_CONFIG_DSN, {}, false, ODBC_ERROR_INVALID_NAME, "Invalid lpszAttributes"},
        {ODBC_REMOVE_DSN, {}, true, ODBC_ERROR_INVALID_NAME, "Invalid lpszAttributes"},
        {ODBC_REMOVE_DSN, {"database=/x.fdb"}, false, ODBC_ERROR_INVALID_NAME,
         "Invalid DSN Specified to ODBC_REMOVE_DSN"},
        {ODBC_REMOVE_DSN, {"dsn=;"}, false, ODBC_ERROR_INVALID_NAME, "Invalid DSN Specified to ODBC_REMOVE_DSN"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        std::string attributes = attribute_string(c.entries);
        // null_attributes passes a null pointer instead of an empty list, so both forms are
        // checked.
        EXPECT_FALSE(ConfigDSN(nullptr, c.request, "Kestrova Firebird", c.null_attributes ? nullptr : attributes.c_str()));
        InstallerError last = last_installer_error();
        EXPECT_EQ(last.code, c.code);
        EXPECT_EQ(last.message, c.message);
    }
    // A refused request shows no dialog and no alert, only installer records.
    EXPECT_TRUE(tk::alerts().empty()) << "no dialog for a refused request";
}

TEST_F(SetupDialog, RemoveDropsTheSemicolonOfTheName)
{
    // Two sources are added, so the removal can be shown to touch only the one named.
    config_dsn(ODBC_ADD_DSN, {"dsn=Sales", "database=/x.fdb"}, {command("OK")});
    config_dsn(ODBC_ADD_DSN, {"dsn=Other", "database=/y.fdb"}, {command("OK")});
    ASSERT_FALSE(section("Sales").empty());
    // The trailing ';' is dropped from the name before the removal, as it is on an add.
    std::string attributes = attribute_string({"DSN=Sales;"});
    EXPECT_TRUE(ConfigDSN(nullptr, ODBC_REMOVE_DSN, "Kestrova Firebird", attributes.c_str()));
    EXPECT_TRUE(section("Sales").empty());
    EXPECT_FALSE(section("Other").empty());
}

// Declared ahead so CompleteErrorWaitsForAnOpenDialog can use it. The definition follows further
// down.
ConnectInfo sample_info(const char *dsn);

// The installer's write that fails, counting from 1, and how many were made.
int failing_write = 0;
// Reset to 0 before each call. failing_write then counts from 1, so a failing_write of 0 never
// matches and no write fails.
int writes = 0;

// Every profile write of the module passes through here once a test installs it. The write
// numbered failing_write posts an installer error and reports failure. All others go to unixODBC's
// SQLWritePrivateProfileString.
BOOL failing_write_string(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file)
{
    if (++writes == failing_write) {
        SQLPostInstallerError(ODBC_ERROR_REQUEST_FAILED, "General error request failed");
        return 0;
    }
    return SQLWritePrivateProfileString(section, key, value, file);
}

// A write that fails part-way puts the data source back as it was, or
// removes the half-written new one, and says which key failed.
TEST_F(SetupDialog, FailedWritesLeaveTheDataSourceAsItWas)
{
    // Port is a key the dialog never writes. Finding it still there after a failed write shows the
    // source was put back whole, not rebuilt from the dialog's keys.
    const std::string stored = "[Sales]\nDriver=Kestrova Firebird\nDatabase=/data/sales.fdb\nUser=ann\nPort=3050\n";
    struct Case {
        const char *what;
        WORD request;
        std::vector<std::string> entries;
        int fail_at;
        // fail_at counts the module's calls of the write function from 1. Each message names the
        // key of that call and says whether the source was restored or removed.
        const char *message;
    } cases[] = {
        {"configure, first key", ODBC_CONFIG_DSN, {"DSN=Sales", "Description=new"}, 1,
         "Could not write Description of data source Sales to odbc.ini (General error request failed); the data source was left as it was"},
        {"configure, last key", ODBC_CONFIG_DSN, {"DSN=Sales", "User=bob", "Charset=UTF8"}, 25,
         "Could not write TraceFile of data source Sales to odbc.ini (General error request failed); the data source was left as it was"},
        {"add over our own", ODBC_ADD_DSN, {"DSN=Sales", "Database=/x.fdb"}, 5,
         "Could not write Dialect of data source Sales to odbc.ini (General error request failed); the data source was left as it was"},
        {"add of a new one", ODBC_ADD_DSN, {"DSN=Fresh", "Database=/x.fdb"}, 3,
         "Could not write User of data source Fresh to odbc.ini (General error request failed); the half-written data source was removed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the same file, with unixODBC's cache of it dropped. The returned
        // bytes are what a failed write must leave.
        std::string before = store_user_sources(dir.file("user-odbc.ini"), stored, "Sales", "Port", "3050");
        // Installed after the file is set up, so only the module's writes are counted.
        fbsetup::installer_calls().write_string = failing_write_string;
        failing_write = c.fail_at;
        writes = 0;
        tk::clear_alerts();
        // Yes to replacing the data source, where the dialog asks.
        EXPECT_FALSE(config_dsn(c.request, c.entries, {command("OK"), answer(true)}));
        // The real installer calls are back before the checks. Nothing after the ConfigDSN call
        // goes through the counting wrapper.
        fbsetup::installer_calls() = fbsetup::InstallerCalls{};
        // unixODBC drops its own record on the next call; ours quotes it.
        auto records = installer_errors();
        // Exactly one record is left, the module's own. Its message quotes the installer's text
        // between the parentheses.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].code, DWORD(ODBC_ERROR_REQUEST_FAILED));
        EXPECT_EQ(records[0].message, c.message);
        // With a parent window, the same text is also shown as the one alert.
        EXPECT_EQ(alert_messages(), std::vector<std::string>{c.message});
        // Restored byte for byte, or the new source removed, so the file is exactly what it was
        // before the request.
        EXPECT_EQ(file_bytes(dir.file("user-odbc.ini")), before);
    }
}

// Posts its own installer record and fails, like an installer that refuses the removal.
BOOL refused_removal(LPCSTR)
{
    SQLPostInstallerError(ODBC_ERROR_REQUEST_FAILED, "General error request failed");
    return 0;
}
// Fails without posting anything. The module must then post the record itself.
BOOL silent_refused_removal(LPCSTR) { return 0; }

// A refused removal leaves the installer's own record as the only one; when
// the installer posted nothing the module says what failed.
TEST_F(SetupDialog, FailedRemovalPostsEachRecordOnce)
{
    struct Case {
        BOOL (*remove)(LPCSTR);
        const char *message;
    } cases[] = {
        {refused_removal, "General error request failed"},
        {silent_refused_removal, "Could not remove data source Sales from odbc.ini"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // The source must exist on disk and in unixODBC's view before each removal attempt.
        store_user_sources(dir.file("user-odbc.ini"), "[Sales]\nDriver=Kestrova Firebird\n", "Sales", "Driver",
                           "Kestrova Firebird");
        fbsetup::installer_calls().remove_dsn = c.remove;
        std::string attributes = attribute_string({"DSN=Sales"});
        EXPECT_FALSE(ConfigDSN(nullptr, ODBC_REMOVE_DSN, "Kestrova Firebird", attributes.c_str()));
        fbsetup::installer_calls() = fbsetup::InstallerCalls{};
        auto records = installer_errors();
        // In both cases there is one record. With refused_removal, the module adds nothing to the
        // installer's record.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].code, DWORD(ODBC_ERROR_REQUEST_FAILED));
        EXPECT_EQ(records[0].message, c.message);
        // The failed removal leaves the source in the file.
        EXPECT_FALSE(section("Sales").empty());
    }
}

// OK checks the fields as a request's values are checked: the alert says
// why and the dialog stays open for a correction.
TEST_F(SetupDialog, OkRefusesFieldsThatCannotBeWritten)
{
    // The first OK has a valid database but a name with '(' and ')', so it is refused on the name.
    // The second OK has a fixed name but a database with a carriage return, so it is refused on
    // the database.
    BOOL ok = config_dsn(ODBC_ADD_DSN, {}, {
        type("KVFB-1101", "Sales (old)"),
        tab(2),
        type("KVFB-1201", "/data/sales.fdb"),
        command("OK"),
        type("KVFB-1201", "/data/sales.fdb\r[Evil]"),
        tab(1),
        type("KVFB-1101", "Sales"),
        command("OK"),
        call([&] {
            EXPECT_TRUE(tk::window_visible(tk::front_window()));
            // One alert per refused OK, in order. Each names the first field that cannot be
            // written.
            EXPECT_EQ(alert_messages(),
                      (std::vector<std::string>{"Invalid data source name: it may not contain any of []{}(),;?*=!@\\",
                                                "Invalid value for Database: line breaks are not allowed"}));
        }),
        tab(2),
        type("KVFB-1201", "/data/sales.fdb"),
        command("OK"),
    });
    EXPECT_TRUE(ok);
    // Only the corrected values are written, under the corrected name.
    EXPECT_EQ(section("Sales")[2], (std::pair<std::string, std::string>{"Database", "/data/sales.fdb"}));
}

// An empty password stores no Password key, and clearing it in a configure
// removes the stored one: the driver then asks when it connects.
TEST_F(SetupDialog, EmptyPasswordStoresNone)
{
    // The stored password is encrypt_pw("ab"), the known form checked in the scrambling test
    // below. So the dialog must show ab.
    store_user_sources(dir.file("user-odbc.ini"),
                       "[Sales]\nDriver=Kestrova Firebird\nDatabase=/x.fdb\nPassword=KVZ1:6c49:Z1\n", "Sales",
                       "Database", "/x.fdb");
    EXPECT_TRUE(config_dsn(ODBC_CONFIG_DSN, {"DSN=Sales"}, {
        call([&] { EXPECT_EQ(tk::get_password(control("KVFB-1203")), "ab"); }),
        tab(2),
        type("KVFB-1203", ""),
        command("OK"),
    }));
    auto keys = section("Sales");
    // Clearing the field removes the stored Password key. The 26 keys left are all the others.
    EXPECT_EQ(keys.size(), 26u);
    for (const auto &key : keys) EXPECT_NE(key.first, "Password");
}

// complete_error from one thread while complete_info's dialog runs in
// another: the second waits for the first (run under AddressSanitizer).
TEST_F(SetupDialog, CompleteErrorWaitsForAnOpenDialog)
{
    // 200 calls from the other thread. tk::alert_memory, checked at the end, is expected to be
    // fewer.
    constexpr int calls = 200;
    std::atomic<bool> dialog_open{false};
    std::thread alerts_thread;
    // The first event runs inside the open dialog, so the thread starts only once complete_info's
    // dialog exists.
    std::vector<Event> events = {call([&] {
        dialog_open = true;
        alerts_thread = std::thread([] {
            for (int i = 0; i < calls; ++i) complete_error("Unable to complete network request");
        });
    })};
    // 500 Next and Back steps, starting with Next, keep the dialog busy while the other thread
    // calls complete_error.
    for (int i = 0; i < 500; ++i) events.push_back(command(i % 2 ? "Back" : "Next"));
    // No alert appears while the dialog runs, so each complete_error call waited instead of
    // showing one.
    events.push_back(call([&] { EXPECT_TRUE(tk::alerts().empty()) << "no alert while the dialog is open"; }));
    events.push_back(command("Cancel"));
    ConnectInfo info = sample_info("");
    EXPECT_EQ(complete(info, std::move(events)), SQL_NO_DATA);
    // Checked before join: a std::thread that was never started cannot be joined.
    ASSERT_TRUE(dialog_open);
    alerts_thread.join();
    // After join, all 200 calls have alerted, but the record keeps only tk::alert_memory of them.
    EXPECT_EQ(tk::alerts().size(), tk::alert_memory) << "alerts kept are bounded";
}

TEST(ConfigDriver, CopiesItsMessageCutToTheBuffer)
{
    char buffer[10];
    // Filled with 'x' so that a missing terminator would make the string comparison fail.
    std::memset(buffer, 'x', sizeof buffer);
    WORD length = 0;
    EXPECT_TRUE(ConfigDriver(nullptr, ODBC_INSTALL_DRIVER, "d", "", buffer, sizeof buffer, &length));
    // The message is cut to the 9 bytes that fit beside the NUL. length still reports its whole
    // length of 53.
    EXPECT_STREQ(buffer, "Return me");
    EXPECT_EQ(length, 53);

    char full[80];
    EXPECT_TRUE(ConfigDriver(nullptr, ODBC_REMOVE_DRIVER, nullptr, nullptr, full, sizeof full, &length));
    EXPECT_STREQ(full, "Return message from the Kestrova Firebird ODBC Driver");
    EXPECT_EQ(std::strlen(full), 53u);
    // A null buffer, or a size of 0, still succeeds and writes nothing into the buffer.
    EXPECT_TRUE(ConfigDriver(nullptr, ODBC_INSTALL_DRIVER, nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_TRUE(ConfigDriver(nullptr, ODBC_INSTALL_DRIVER, nullptr, nullptr, buffer, 0, &length));

    // Only installing and removing a driver are accepted. Configuring one fails with
    // ODBC_ERROR_INVALID_REQUEST_TYPE.
    EXPECT_FALSE(ConfigDriver(nullptr, ODBC_CONFIG_DRIVER, nullptr, nullptr, full, sizeof full, &length));
    InstallerError last = last_installer_error();
    EXPECT_EQ(last.code, DWORD(ODBC_ERROR_INVALID_REQUEST_TYPE));
    EXPECT_EQ(last.message, "Invalid type of request to ConfigDriver");
}

// Every text is far below the 128 bytes of a ConnectInfo text field. The record is zeroed first,
// so the flags not set here are 0.
ConnectInfo sample_info(const char *dsn)
{
    ConnectInfo info{};
    std::strcpy(info.dsn, dsn);
    std::strcpy(info.user, "ann");
    std::strcpy(info.password, "plain-pw");
    std::strcpy(info.database, "/data/x.fdb");
    std::strcpy(info.role, "CLERK");
    std::strcpy(info.charset, "UTF8");
    info.dialect = 1;
    info.txnmode = 2;
    info.dquote = 1;
    info.wchardefaultc = 1;
    return info;
}

TEST_F(SetupDialog, CompleteInfoCancelLeavesTheRecordAlone)
{
    ConnectInfo info = sample_info("");
    // A byte copy of the record, for the memcmp after Cancel.
    ConnectInfo before = info;
    int rc = complete(info, {
        call([&] {
            // The connection-only dialog uses the shifted numbers: KVFB-2201 is the database,
            // KVFB-2203 the password, and KVFB-2301 the dialect, whose item follows the record's
            // dialect of 1.
            EXPECT_EQ(text_of("KVFB-2201"), "/data/x.fdb");
            EXPECT_EQ(tk::get_password(control("KVFB-2203")), "plain-pw");
            EXPECT_EQ(tk::get_value(control("KVFB-2301")), 1);
        }),
        tab(2),
        type("KVFB-2201", "/changed.fdb"),
        command("Cancel"),
    });
    EXPECT_EQ(rc, SQL_NO_DATA);
    // Cancel leaves every byte of the record as it was, including the database typed before it.
    EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
}

TEST_F(SetupDialog, CompleteInfoOkFillsTheRecord)
{
    // The record has no description field, so the description shown must come from this section.
    write_file(dir.file("user-odbc.ini"), "[Sales]\nDriver=Kestrova Firebird\nDescription=Monthly figures\n");
    ConnectInfo info = sample_info("Sales");
    int rc = complete(info, {
        call([&] {
            EXPECT_EQ(text_of("KVFB-1101"), "Sales");
            // A name that comes from the record cannot be edited, as with a name given in the
            // attributes.
            EXPECT_FALSE(tk::is_active(control("KVFB-1101")));
            EXPECT_EQ(text_of("KVFB-1102"), "Monthly figures");
            EXPECT_EQ(text_of("KVFB-1204"), "CLERK");
            // The record's dquote of 1 shows as a checked box. Its txnmode of 2 shows as item 2.
            EXPECT_EQ(tk::get_value(control("KVFB-1303")), 1);
            EXPECT_EQ(tk::get_value(control("KVFB-1402")), 2);
        }),
        tab(2),
        type("KVFB-1202", "bob"),
        type("KVFB-1203", "n3w"),
        tab(3),
        check("KVFB-1304", true),
        check("KVFB-1313", true),
        command("OK"),
    });
    // OK in complete_info returns 0.
    EXPECT_EQ(rc, 0);
    char plain[128];
    EXPECT_STREQ(info.dsn, "Sales");
    EXPECT_STREQ(info.user, "bob");
    // The password goes back scrambled, and decrypt_pw restores what was typed.
    EXPECT_STRNE(info.password, "n3w");
    EXPECT_STREQ(decrypt_pw(info.password, plain), "n3w");
    EXPECT_STREQ(info.database, "/data/x.fdb");
    // Untouched menus and greyed flags keep the record's values. The boxes checked on tab 3 set
    // oldmetadata and fixprecision.
    EXPECT_EQ(info.dialect, 1) << "an untouched choice goes back as it came";
    EXPECT_EQ(info.txnmode, 2);
    EXPECT_EQ(info.dquote, 1) << "a greyed flag goes back as it came";
    EXPECT_EQ(info.oldmetadata, 1);
    EXPECT_EQ(info.fixprecision, 1);
    EXPECT_EQ(info.wchardefaultc, 1);
    // Still the two keys written above: complete_info changes only the record.
    EXPECT_EQ(section("Sales").size(), 2u) << "complete_info writes nothing";
}

// ConnectInfo texts hold 127 bytes. What does not fit whole is refused on OK
// (a cut database or password would connect wrongly); a password whose
// scrambled form would not fit goes back plain.
TEST_F(SetupDialog, CompleteInfoKeepsTextsWithinTheRecord)
{
    ConnectInfo info = sample_info("");
    ConnectInfo before = info;
    std::string e_acute_64;
    // Each "é" is 2 bytes in UTF-8, so 64 of them make 128 bytes, one more than a text field
    // holds.
    for (int i = 0; i < 64; ++i) e_acute_64 += "\xc3\xa9";  // 128 bytes
    // In the connection-only dialog the database is on the first pane, so tab(1) shows its field.
    int rc = complete(info, {tab(1), type("KVFB-2201", e_acute_64), command("OK"),
                             call([&] {
                                 EXPECT_EQ(alert_messages(), std::vector<std::string>{
                                     "The Database is too long for the connection: at most 127 bytes"});
                             })});
    // The refused OK ends like a Cancel: SQL_NO_DATA, and the record untouched.
    EXPECT_EQ(rc, SQL_NO_DATA);
    EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);

    std::string long_password(100, 'p');
    // Dropping one "é" leaves 126 bytes, which fit. A 100-byte password would scramble to 208
    // bytes, so it goes back plain.
    rc = complete(info, {type("KVFB-2201", e_acute_64.substr(2)), type("KVFB-2203", long_password), command("OK")});
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(std::string(info.database), e_acute_64.substr(2));
    EXPECT_EQ(std::string(info.password), long_password);
    char plain[128];
    // decrypt_pw returns plain text unchanged, so reading the record back gives the password in
    // either form.
    EXPECT_EQ(std::string(decrypt_pw(info.password, plain)), long_password);

    std::string fits(59, 'q');  // 2 * 59 + 8 = 126
    rc = complete(info, {type("KVFB-2203", fits), command("OK")});
    // 59 bytes scramble to exactly 126 characters, so this one goes back scrambled.
    EXPECT_EQ(std::strlen(info.password), 126u);
    EXPECT_EQ(std::string(decrypt_pw(info.password, plain)), fits);

    // 70 x "é" is 70 characters for the field but 140 bytes: neither form fits.
    rc = complete(info, {type("KVFB-2203", e_acute_64 + e_acute_64.substr(0, 12)), command("OK")});
    EXPECT_EQ(rc, SQL_NO_DATA);
    EXPECT_EQ(alert_messages().back(), "The Password is too long for the connection: at most 127 bytes");
    // A null record is refused with SQL_NO_DATA, without a dialog.
    EXPECT_EQ(complete_info(nullptr), SQL_NO_DATA);
}

TEST_F(SetupDialog, CompleteErrorShowsAStopAlert)
{
    // complete_error returns 0 after showing its stop alert.
    EXPECT_EQ(complete_error("Unable to connect"), 0);
    // 254 'a's, a two-byte "é" and a tail, 260 bytes in all. The alert keeps only the 254 'a's:
    // the "é" is not split, and nothing after it is kept.
    std::string long_message = std::string(254, 'a') + "\xc3\xa9" + "tail";
    complete_error(long_message.c_str());
    // A null message shows an alert with empty text.
    complete_error(nullptr);
    EXPECT_EQ(alert_messages(), (std::vector<std::string>{"Unable to connect", std::string(254, 'a'), ""}));
}

// The test connection sends exactly the parameter buffer the driver sends for
// the same settings.
struct Attach {
    // What the last attach received. A global, because the attach seam takes a plain function that
    // cannot carry a capture.
    std::string database;
    std::string dpb;
    int calls = 0;
};
Attach attach_seen;

ISC_STATUS fake_attach(ISC_STATUS *status, short name_length, const ISC_SCHAR *name, isc_db_handle *handle,
                       short dpb_length, const ISC_SCHAR *dpb)
{
    // The name and the parameter buffer are copied by their given lengths. The buffer may hold NUL
    // bytes, so it cannot be read as a C string.
    ++attach_seen.calls;
    attach_seen.database.assign(name, std::size_t(name_length));
    attach_seen.dpb.assign(dpb, std::size_t(dpb_length));
    // Firebird requires the handle to be zero before an attach.
    EXPECT_EQ(*handle, isc_db_handle(0));
    // A status vector of isc_arg_gds followed by a 0 code means success in Firebird's convention.
    status[0] = 1;
    status[1] = 0;
    status[2] = 0;
    return 0;
}

TEST_F(SetupDialog, TestSendsTheDriversParameterBuffer)
{
    fbsetup::set_attach_function(fake_attach);
    attach_seen = Attach{};
    // Every setting the parameter buffer can carry is given, with wirecrypt in lower case.
    config_dsn(ODBC_ADD_DSN, {"dsn=T", "database=/data/t.fdb", "user=SYSDBA", "password=masterkey",
                              "role=R1", "charset=WIN1252", "dialect=1", "wirecrypt=required"},
               {command("Test"), command("Cancel")});
    EXPECT_EQ(attach_seen.calls, 1);
    EXPECT_EQ(attach_seen.database, "/data/t.fdb");
    // The driver's own builder, given the same values with the canonical Required, must produce
    // exactly the same bytes.
    kvdsn::AttachParameters driver;
    driver.user = "SYSDBA";
    driver.password = "masterkey";
    driver.role = "R1";
    driver.charset = "WIN1252";
    driver.dialect = 1;
    driver.wire_crypt = "Required";
    EXPECT_EQ(attach_seen.dpb, kvdsn::attach_parameters(driver));
    // A successful test shows one note alert.
    EXPECT_EQ(alert_messages(), std::vector<std::string>{"Connect test completed successfully"});

    // Empty fields are left out as the driver leaves them out; the character
    // set is the driver's default and the dialect the dialog's default, 3.
    attach_seen = Attach{};
    config_dsn(ODBC_ADD_DSN, {"dsn=T", "database=/data/t.fdb"}, {command("Test"), command("Cancel")});
    // An empty AttachParameters gives the same buffer as a dialog with only a name and a database.
    EXPECT_EQ(attach_seen.dpb, kvdsn::attach_parameters({}));
    EXPECT_EQ(attach_seen.dpb, std::string("\x01\x30\x04UTF8\x3f\x04\x03\x00\x00\x00", 13));

    // The wire encryption picked in the menu, item by item.
    const std::pair<int, const char *> items[] = {{1, ""}, {2, "Disabled"}, {3, "Enabled"}, {4, "Required"}};
    for (const auto &[item, setting] : items) {
        attach_seen = Attach{};
        config_dsn(ODBC_ADD_DSN, {"dsn=T", "database=/data/t.fdb"},
                   {tab(2), pick("KVFB-1205", item), command("Test"), command("Cancel")});
        kvdsn::AttachParameters picked;
        picked.wire_crypt = setting;
        EXPECT_EQ(attach_seen.dpb, kvdsn::attach_parameters(picked)) << "item " << item;
    }

    // complete_info for a data source: the record has no wire encryption,
    // the data source's stored one is tested; without a data source the
    // client's default.
    write_file(dir.file("user-odbc.ini"), "[Sales]\nDriver=Kestrova Firebird\nWireCrypt=Enabled\n");
    for (const char *dsn : {"Sales", ""}) {
        attach_seen = Attach{};
        ConnectInfo info = sample_info(dsn);
        complete(info, {command("Test"), command("Cancel")});
        ASSERT_EQ(attach_seen.calls, 1) << dsn;
        // The setting text is found only for the named data source, and never for the empty name.
        EXPECT_EQ(attach_seen.dpb.find("WireCrypt = Enabled") != std::string::npos, *dsn != '\0') << dsn;
    }
}

// A failed test shows an error (stop) alert with Firebird's lines one a
// line; the embedded engine's lock directory of another user also says what
// to do about it. A successful one is a note (information) alert.
ISC_STATUS refused_lock_directory(ISC_STATUS *status, short, const ISC_SCHAR *, isc_db_handle *, short,
                                  const ISC_SCHAR *)
{
    // Static, because the status vector keeps pointers to these strings after the function
    // returns.
    static const char access[] = "access", directory[] = "/tmp/firebird/";
    // Two errors in Firebird's status vector form. First an operating-system directive naming
    // access, with the Unix errno EACCES. Then a second error carrying the directory as a string
    // argument.
    ISC_STATUS vector[] = {isc_arg_gds, isc_sys_request, isc_arg_string, ISC_STATUS(access), isc_arg_unix, EACCES,
                           isc_arg_gds, isc_random, isc_arg_string, ISC_STATUS(directory), isc_arg_end};
    // The caller's status buffer must hold these eleven entries. The test below passes twenty.
    std::memcpy(status, vector, sizeof vector);
    // Returns the first error code, so the attach reports failure.
    return status[1];
}

TEST_F(SetupDialog, TestAlertsSayWhetherItWorked)
{
    fbsetup::set_attach_function(fake_attach);
    config_dsn(ODBC_ADD_DSN, {"dsn=T", "database=/data/t.fdb"}, {command("Test"), command("Cancel")});
    ASSERT_FALSE(tk::alerts().empty());
    // A successful test is a note alert.
    EXPECT_EQ(tk::alerts()[0].kind, tk::AlertKind::note);

    tk::clear_alerts();
    fbsetup::set_attach_function(refused_lock_directory);
    config_dsn(ODBC_ADD_DSN, {"dsn=T", "database=/data/t.fdb"}, {command("Test"), command("Cancel")});
    ASSERT_FALSE(tk::alerts().empty());
    tk::Alert failed = tk::alerts()[0];
    EXPECT_EQ(failed.kind, tk::AlertKind::stop);
    EXPECT_EQ(failed.title, "Kestrova Firebird ODBC Driver");
    // rfind with position 0 matches only at the start, so the lock-directory advice must come
    // first.
    EXPECT_EQ(failed.message.rfind("The embedded Firebird engine may not use its lock directory /tmp/firebird/", 0), 0u)
        << failed.message;
    EXPECT_NE(failed.message.find("Set FIREBIRD_LOCK to a directory of your own"), std::string::npos);
    // Each argument of Firebird's status vector is turned into a line of its own, after the
    // advice.
    EXPECT_NE(failed.message.find("\noperating system directive access failed\nPermission denied\n/tmp/firebird/"),
              std::string::npos)
        << "Firebird's lines, one a line: " << failed.message;
}

TEST(LockDirectory, RecognisedOnlyWhenAccessIsRefused)
{
    char directory[64];
    ISC_STATUS refused[20] = {};
    // The status is filled by the same function the failing attach uses, so both tests read the
    // same vector.
    refused_lock_directory(refused, 0, nullptr, nullptr, 0, nullptr);
    // Recognised: 1 is returned, and the directory is copied into the buffer.
    EXPECT_EQ(fbsetup_lock_directory_refused(refused, directory, sizeof directory), 1);
    EXPECT_STREQ(directory, "/tmp/firebird/");
    // Another errno of the same directive, and a file that cannot be opened, are other faults.
    ISC_STATUS missing[20] = {};
    refused_lock_directory(missing, 0, nullptr, nullptr, 0, nullptr);
    // Entry 5 holds the errno. ENOENT, in place of EACCES, is another fault, not a refused
    // directory.
    missing[5] = ENOENT;
    EXPECT_EQ(fbsetup_lock_directory_refused(missing, directory, sizeof directory), 0);
    // EACCES under an I/O error, not under the system-call directive, is not recognised.
    ISC_STATUS io[] = {isc_arg_gds, isc_io_error, isc_arg_unix, EACCES, isc_arg_end};
    EXPECT_EQ(fbsetup_lock_directory_refused(io, directory, sizeof directory), 0);
    ISC_STATUS none[] = {isc_arg_gds, 0, isc_arg_end};
    EXPECT_EQ(fbsetup_lock_directory_refused(none, directory, sizeof directory), 0);
    // The advice is cut to the buffer, and says how long it is whole.
    char small[16];
    // A 16-byte buffer keeps 15 characters and the NUL. The value returned is the length of the
    // whole advice.
    std::size_t whole = fbsetup_lock_advice("/x/", small, sizeof small);
    EXPECT_GT(whole, sizeof small);
    EXPECT_EQ(std::strlen(small), sizeof small - 1);
}

// Scrambled passwords: markers of five and three characters around two
// lower-case hexadecimal digits a byte, and back again for every byte value.
TEST(PasswordScrambling, RoundTripsEveryByteAndLength)
{
    // Lengths run up to 123, the most the password field takes. The longest scrambled form is then
    // 2 * 123 + 8 = 254 characters.
    for (std::size_t n = 0; n <= 123; ++n) {
        std::string password;
        // The bytes run over 1 to 255 and never 0, since a NUL would end the C string early. The
        // pattern also changes with n.
        for (std::size_t i = 0; i < n; ++i) password += char(1 + (i * 37 + n) % 255);
        // Filled with 0xff, so the strlen check fails if encrypt_pw writes the wrong length or no
        // terminator.
        std::string out(2 * n + 9, '\xff');
        encrypt_pw(password.c_str(), out.data());
        ASSERT_EQ(std::strlen(out.c_str()), 2 * n + 8);
        std::string_view text(out.c_str());
        EXPECT_EQ(text.substr(0, 5), "KVZ1:");
        EXPECT_EQ(text.substr(text.size() - 3), ":Z1");
        // Only digits and lower-case a to f appear between the markers.
        for (char c : text.substr(5, 2 * n)) ASSERT_TRUE(std::isdigit(c) || (c >= 'a' && c <= 'f')) << c;
        std::string back(text.size() + 1, '\xff');
        ASSERT_EQ(std::string(decrypt_pw(out.c_str(), back.data())), password) << "length " << n;
    }
    // All 255 non-zero byte values in one password: 510 hex digits, 8 marker characters and a NUL.
    std::string all;
    for (int b = 1; b <= 255; ++b) all += char(b);
    std::string out(2 * all.size() + 9, '\0'), back(out.size(), '\0');
    encrypt_pw(all.c_str(), out.data());
    EXPECT_EQ(std::string(decrypt_pw(out.c_str(), back.data())), all);
}

TEST(PasswordScrambling, KnownFormAndPlainTexts)
{
    char out[64];
    // 'a' = 0x61 swaps to 0x16, xor 'z' (0x7a) = 0x6c; 'b' 0x62 -> 0x26 ^ 'o' 0x6f = 0x49.
    EXPECT_STREQ(encrypt_pw("ab", out), "KVZ1:6c49:Z1");
    // An empty password still gets both markers.
    EXPECT_STREQ(encrypt_pw("", out), "KVZ1::Z1");
    // Each text that is not exactly the scrambled form comes back unchanged. These include a
    // missing or lower-case marker, an odd or non-hexadecimal digit, and text before the marker.
    const char *plain[] = {"", "secret", "KVZ1:", "KVZ1:Z1", "KVZ1:6c4:Z1", "KVZ1:6g49:Z1", "kvz1:6c49:Z1",
                           "xKVZ1:6c49:Z1"};
    for (const char *text : plain) EXPECT_STREQ(decrypt_pw(text, out), text);
    // Upper-case digits are accepted when reading, though encrypt_pw writes lower case.
    EXPECT_STREQ(decrypt_pw("KVZ1:6C49:Z1", out), "ab");
    EXPECT_STREQ(decrypt_pw("KVZ1::Z1", out), "");
}

} // namespace

namespace {

// Both description files hold every control of the dialog under its
// identifier, with the kind the dialog code expects, and the tab panes.
TEST(DescriptionFiles, HoldEveryControlByIdentifier)
{
    // Per dialog: the description file, the window's name in it, the amount added to control
    // numbers, the panes, and the tab control.
    struct Mode {
        const char *file;
        const char *window;
        int offset;
        std::vector<std::string> panes;
        const char *tabs;
    } modes[] = {
        {"ZUVazad.ui", "Dialog", 0, {"tabs-101", "tabs-102", "tabs-103", "tabs-104"}, "tabs-100"},
        {"ZUVazadNoDsn.ui", "DialogNoDsn", 1000, {"tabs-3102", "tabs-3103", "tabs-3104"}, "tabs-2100"},
    };
    // An empty string means the toolkit found no resource directory for the bundle.
    std::string resources = tk::resource_dir(fbsetup::bundle_identifier);
    ASSERT_FALSE(resources.empty()) << "the build tree's resource directory";
    for (const Mode &m : modes) {
        SCOPED_TRACE(m.file);
        // Disposed by tk::dispose_window when it goes out of scope, even when an ASSERT leaves the
        // loop early.
        std::unique_ptr<tk::Window, void (*)(tk::Window *)> window(
            tk::create_window(resources + "/" + m.file, m.window), tk::dispose_window);
        ASSERT_NE(window, nullptr);
        // With the offset of 1000, id(1201) is "KVFB-2201". number drops the five-character
        // prefix, so "tabs-2100" gives 2100.
        auto id = [&](int number) { return "KVFB-" + std::to_string(number + m.offset); };
        auto number = [](const std::string &text) { return std::stoi(text.substr(5)); };
        std::vector<int> fields = {1201, 1202, 1204, 1403};
        // Only the data-source dialog has the name and description fields.
        if (m.offset == 0) fields.insert(fields.end(), {1101, 1102});
        for (int n : fields) {
            tk::Control *c = tk::find_control(window.get(), id(n));
            ASSERT_NE(c, nullptr) << id(n);
            // 300 characters are set, and at least the 127 a connection text field holds must be
            // kept.
            tk::set_text(c, std::string(300, 'x'));
            EXPECT_GE(tk::get_text(c).size(), 127u) << id(n);
        }
        tk::Control *password = tk::find_control(window.get(), id(1203));
        tk::set_password(password, std::string(200, 'p'));
        // The password field keeps 123 characters.
        EXPECT_EQ(tk::get_password(password).size(), 123u);
        // Limits count characters and never cut one in two.
        std::string e_acute_200;
        for (int i = 0; i < 200; ++i) e_acute_200 += "\xc3\xa9";
        tk::set_password(password, e_acute_200);
        // 123 two-byte characters are 246 bytes. The cut falls between characters, never inside
        // one.
        EXPECT_EQ(tk::get_password(password), e_acute_200.substr(0, 2 * 123));
        tk::Control *database = tk::find_control(window.get(), id(1201));
        tk::set_text(database, e_acute_200 + e_acute_200);
        // With 400 two-byte characters set, the database keeps 255 characters in the data-source
        // dialog and 127 in the connection one.
        std::size_t limit = m.offset ? 127 : 255;  // the connection's fields hold 127 characters
        EXPECT_EQ(tk::get_text(database), (e_acute_200 + e_acute_200).substr(0, 2 * limit));
        // Every box of the third pane and the nowait box start unchecked.
        for (int n = 1302; n <= 1315; ++n) EXPECT_EQ(tk::get_value(tk::find_control(window.get(), id(n))), 0) << n;
        EXPECT_EQ(tk::get_value(tk::find_control(window.get(), id(1401))), 0);
        // The dialect and transaction menus have three items each, in both dialogs.
        for (int n : {1301, 1402}) EXPECT_EQ(tk::item_count(tk::find_control(window.get(), id(n))), 3) << n;
        // The wire encryption: the client's default and the three words (the
        // connection's record has no field for it).
        EXPECT_EQ(tk::item_count(tk::find_control(window.get(), id(1205))), m.offset ? 0 : 4);
        // KVFB-1005 and 1006, shifted by the offset, are also found by their four-character
        // signature and number.
        for (int n : {1005, 1006}) EXPECT_NE(tk::find_control(window.get(), tk::four_cc("KVFB"), n + m.offset), nullptr);
        tk::Control *tabs = tk::find_control(window.get(), tk::four_cc("tabs"), number(m.tabs));
        ASSERT_NE(tabs, nullptr);
        // A value of 99 is clamped to the last tab, so the value read back is the number of tabs.
        tk::set_value(tabs, 99);
        EXPECT_EQ(tk::get_value(tabs), int(m.panes.size())) << "one tab per pane";
        for (const std::string &pane : m.panes) EXPECT_NE(tk::find_control(window.get(), pane), nullptr) << pane;
    }
}

TEST(DescriptionFiles, UnreadableOrMissingWindowsGiveNoWindow)
{
    // A missing file gives a null window.
    EXPECT_EQ(tk::create_window("/nonexistent/ZUVazad.ui", "Dialog"), nullptr);
    // The XML is cut off before its closing tags, so no window is made.
    EXPECT_EQ(tk::read_window("<interface><object class=\"GtkWindow\" id=\"Dialog\">", "Dialog"), nullptr);
    // The file is complete but has no window of the name asked for.
    EXPECT_EQ(tk::read_window("<interface><object class=\"GtkWindow\" id=\"Other\"/></interface>", "Dialog"), nullptr);
    // The smallest description that does give a window.
    EXPECT_NE(tk::read_window("<interface><object class=\"GtkWindow\" id=\"Dialog\"/></interface>", "Dialog"), nullptr);
}

TEST(EventScript, ReadsEachKindOfLineAndNamesTheFaultyOne)
{
    std::vector<Event> events;
    std::string error;
    // The script mixes a comment, a blank line, leading blanks and a CRLF ending. The type lines
    // carry text with a space and no text at all.
    ASSERT_TRUE(tk::parse_event_script("# comment\n\n  type KVFB-1201 /data/a b.fdb\r\ntype KVFB-1204\n"
                                       "check KVFB-1303 on\ncheck KVFB-1304 0\npick KVFB-1301 2\ntab 3\n"
                                       "click KVFB-1006\ncommand OK\ncommand Cancel\ncommand Test\nanswer yes\nanswer no",
                                       events, error))
        << error;
    // The comment and the blank line give no event, so the 14 lines give 12 events.
    ASSERT_EQ(events.size(), 12u);
    EXPECT_EQ(events[10].kind, EventKind::answer);
    // For answer, yes reads as 1 and no as 0. check reads on as 1 and 0 as 0.
    EXPECT_EQ(events[10].number, 1);
    EXPECT_EQ(events[11].number, 0);
    EXPECT_EQ(events[0].target, "KVFB-1201");
    // The text is the rest of the line after the identifier, space included. The CR of the CRLF
    // ending is not kept.
    EXPECT_EQ(events[0].text, "/data/a b.fdb");
    EXPECT_EQ(events[1].text, "");
    EXPECT_EQ(events[2].number, 1);
    EXPECT_EQ(events[3].number, 0);
    EXPECT_EQ(events[4].kind, EventKind::pick);
    EXPECT_EQ(events[5].number, 3);
    EXPECT_EQ(events[6].kind, EventKind::click);
    EXPECT_EQ(events[7].command, tk::command_ok);
    EXPECT_EQ(events[8].command, tk::command_cancel);
    EXPECT_EQ(events[9].command, tk::four_cc("Test"));

    // Each line fails differently: a bad tab number, an unknown command, a bad check word, a
    // missing item, an unknown kind, a missing target, an extra word, a bad answer.
    const char *faulty[] = {"tab x", "command Stop", "check KVFB-1303 maybe", "pick KVFB-1301", "press KVFB-1",
                            "type", "click KVFB-1006 twice", "answer maybe"};
    for (const char *line : faulty) {
        events.clear();
        EXPECT_FALSE(tk::parse_event_script(std::string("tab 1\n") + line + "\n", events, error)) << line;
        EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    }
}

} // namespace
