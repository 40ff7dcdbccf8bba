// SPDX-License-Identifier: MIT
// The setup dialog as real GTK 3 windows on an X server of the test (Xvfb):
// the entry points run it in-process with the GTK back-end, an event source
// of the test plays a person's input through the widgets' own signals, and
// `call` events look at the widgets, the focus and the screen. Screenshots of
// every tab are kept in the build tree (FBSETUP_SCREENSHOT_DIR).
#include "connect_test.h"
#include "dialog.h"
#include "fbsetup.h"
#include "gtk_test_support.h"
#include "setup_test_support.h"
#include "toolkit_events.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

using namespace setup_test;
using tk::Event;
using tk::EventKind;

namespace {

Event type(const std::string &id, const std::string &text) { return Event{EventKind::type, id, text, 0, 0, {}}; }
Event tab(int n) { return Event{EventKind::tab, {}, {}, n, 0, {}}; }
Event click(const std::string &id) { return Event{EventKind::click, id, {}, 0, 0, {}}; }
Event command(const char *name) { return Event{EventKind::command, {}, {}, 0, tk::command_by_name(name), {}}; }
Event call(std::function<void()> f) { return Event{EventKind::call, {}, {}, 0, 0, std::move(f)}; }
// Runs while the alert or question just shown is on screen.
Event on_alert(std::function<void()> f) { return Event{EventKind::call, {}, {}, 0, 0, std::move(f), true}; }
Event check(const std::string &id, bool on) { return Event{EventKind::check, id, {}, on ? 1 : 0, 0, {}}; }
Event answer(bool yes) { return Event{EventKind::answer, {}, {}, yes ? 1 : 0, 0, {}}; }

std::string attribute_string(const std::vector<std::string> &entries)
{
    std::string text;
    for (const std::string &e : entries) text += e + '\0';
    return text + '\0';
}

// The shown toplevel GtkBuilder named `name` ("Dialog", "DialogNoDsn").
GtkWidget *dialog_window(const char *name = "Dialog")
{
    GList *windows = gtk_window_list_toplevels();
    GtkWidget *found = nullptr;
    for (GList *w = windows; w; w = w->next) {
        const char *id = gtk_buildable_get_name(GTK_BUILDABLE(w->data));
        if (id && std::string(id) == name && gtk_widget_get_visible(GTK_WIDGET(w->data))) found = GTK_WIDGET(w->data);
    }
    g_list_free(windows);
    return found;
}

void collect(GtkWidget *widget, std::vector<GtkWidget *> &all)
{
    all.push_back(widget);
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget *child, gpointer data) {
            collect(child, *static_cast<std::vector<GtkWidget *> *>(data));
        }, &all);
}

std::vector<GtkWidget *> widgets_of(GtkWidget *window)
{
    std::vector<GtkWidget *> all;
    if (window) collect(window, all);
    return all;
}

GtkWidget *widget(const std::string &id, const char *window = "Dialog")
{
    for (GtkWidget *w : widgets_of(dialog_window(window))) {
        const char *name = gtk_buildable_get_name(GTK_BUILDABLE(w));
        if (name && id == name) return w;
    }
    return nullptr;
}

// Runs GTK's loop for a while so that what is pending is drawn on the server.
void let_gtk_draw()
{
    for (int round = 0; round < 20; ++round) {
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        g_usleep(10 * 1000);
    }
    gdk_display_sync(gdk_display_get_default());
}

// The alert or question on screen (a GtkMessageDialog), or null.
GtkWidget *alert_on_screen()
{
    GList *windows = gtk_window_list_toplevels();
    GtkWidget *found = nullptr;
    for (GList *w = windows; w; w = w->next)
        if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) found = GTK_WIDGET(w->data);
    g_list_free(windows);
    return found;
}

// The button of an alert that gives `response`, or null.
GtkWidget *response_button(GtkWidget *alert, int response)
{
    return gtk_dialog_get_widget_for_response(GTK_DIALOG(alert), response);
}

// Takes a window (the dialog by default) as it is on the X server, keeps it
// as PNG and returns the number of distinct colours in it (1 for a blank one).
std::size_t screenshot(const std::string &name, GtkWidget *window = nullptr)
{
    let_gtk_draw();
    if (!window) window = dialog_window();
    if (!window) return 0;
    GdkWindow *on_screen = gtk_widget_get_window(window);
    GdkPixbuf *shot = gdk_pixbuf_get_from_window(on_screen, 0, 0, gdk_window_get_width(on_screen),
                                                 gdk_window_get_height(on_screen));
    if (!shot) return 0;
    std::filesystem::create_directories(FBSETUP_SCREENSHOT_DIR);
    std::string path = std::string(FBSETUP_SCREENSHOT_DIR) + "/" + name + ".png";
    EXPECT_TRUE(gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr)) << path;
    std::set<std::uint32_t> colours;
    int channels = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
    const guchar *pixels = gdk_pixbuf_read_pixels(shot);
    for (int y = 0; y < gdk_pixbuf_get_height(shot); ++y)
        for (int x = 0; x < gdk_pixbuf_get_width(shot); ++x) {
            const guchar *p = pixels + y * stride + x * channels;
            colours.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
        }
    g_object_unref(shot);
    return colours.size();
}

std::string focused_id()
{
    GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(dialog_window()));
    const char *name = focus ? gtk_buildable_get_name(GTK_BUILDABLE(focus)) : nullptr;
    return name ? name : "";
}

int current_tab(const char *tabs = "tabs-100", const char *window = "Dialog")
{
    return gtk_notebook_get_current_page(GTK_NOTEBOOK(widget(tabs, window))) + 1;
}

bool sensitive(const std::string &id) { return gtk_widget_is_sensitive(widget(id)); }

class GtkDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_FALSE(xvfb_display().empty()) << "Xvfb could not be started";
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK cannot open " << xvfb_display();
    }
    void SetUp() override
    {
        use_fresh_odbc_files();
        tk::set_backend_choice(tk::BackendChoice::gtk);
        tk::record_alerts(true);
        tk::clear_alerts();
    }
    void TearDown() override
    {
        tk::set_event_source(nullptr);
        tk::set_backend_choice(tk::BackendChoice::automatic);
        tk::record_alerts(false);
    }

    // With events, the dialog of a program with a window (ODBC's parent
    // window); without, the request of a program without one: no dialog.
    BOOL config_dsn(WORD request, const std::vector<std::string> &entries, std::vector<Event> events)
    {
        static char window;
        HWND parent = events.empty() ? nullptr : &window;
        tk::EventList source(std::move(events));
        tk::set_event_source(&source);
        std::string attributes = attribute_string(entries);
        BOOL ok = ConfigDSN(parent, request, "Kestrova Firebird", attributes.c_str());
        tk::set_event_source(nullptr);
        return ok;
    }

    std::vector<std::pair<std::string, std::string>> section(const std::string &name)
    {
        return read_section(dir.file("user-odbc.ini"), name);
    }

    const TempDir &dir = odbc_files();
};

// Each tab on screen, reached by Next, a tab click and the Next button:
// pages, Back and Next follow the dialog logic, the focus lands in the
// first field, and the screenshot of each tab shows a drawn window.
TEST_F(GtkDialog, EveryTabOnScreen)
{
    auto on_tab = [](int n, const char *first_field) {
        return call([n, first_field] {
            EXPECT_EQ(tk::backend_in_use(), "gtk");
            EXPECT_EQ(current_tab(), n);
            EXPECT_EQ(sensitive("KVFB-1005"), n > 1) << "Back on tab " << n;
            EXPECT_EQ(sensitive("KVFB-1006"), n < 4) << "Next on tab " << n;
            if (first_field) {
                EXPECT_EQ(focused_id(), first_field) << "tab " << n;
            }
            EXPECT_GT(screenshot("fbsetup-tab-" + std::to_string(n)), 16u) << "tab " << n << " looks blank";
        });
    };
    BOOL ok = config_dsn(ODBC_ADD_DSN, {}, {
        type("KVFB-1101", "Sales"),
        type("KVFB-1102", "Monthly sales figures"),
        on_tab(1, nullptr),
        command("Next"),
        type("KVFB-1201", "/srv/firebird/sales.fdb"),
        type("KVFB-1202", "SYSDBA"),
        type("KVFB-1203", "masterkey"),
        on_tab(2, "KVFB-1201"),
        tab(3),
        on_tab(3, nullptr),
        click("KVFB-1006"),
        type("KVFB-1403", "UTF8"),
        on_tab(4, "KVFB-1403"),
        click("KVFB-1006"),  // disabled at the last tab: ignored
        call([] { EXPECT_EQ(current_tab(), 4); }),
        command("Back"),
        call([] { EXPECT_EQ(current_tab(), 3); }),
        command("OK"),
    });
    EXPECT_TRUE(ok);
    auto keys = section("Sales");
    ASSERT_EQ(keys.size(), 27u);
    EXPECT_EQ(keys[2], (std::pair<std::string, std::string>{"Database", "/srv/firebird/sales.fdb"}));
    EXPECT_EQ(dialog_window(), nullptr) << "the window is gone after OK";
}

// Keyboard alone: every field has a label whose mnemonic reaches it, every
// field and check box an accessible name, text fields press OK on Enter,
// and OK is the default button. Both description files.
TEST_F(GtkDialog, FieldsAreReachableByKeyboardAndNamed)
{
    auto check_window = [](const char *window) {
        int fields = 0;
        for (GtkWidget *w : widgets_of(dialog_window(window))) {
            const char *name = gtk_buildable_get_name(GTK_BUILDABLE(w));
            if (!name || std::string(name).rfind("KVFB-", 0) != 0) continue;
            bool entry = GTK_IS_ENTRY(w), menu = GTK_IS_COMBO_BOX(w), box = GTK_IS_CHECK_BUTTON(w);
            if (!entry && !menu && !box) continue;
            ++fields;
            const char *accessible = atk_object_get_name(gtk_widget_get_accessible(w));
            EXPECT_TRUE(accessible && *accessible) << name << " has no accessible name";
            if (entry || menu) {
                GList *labels = gtk_widget_list_mnemonic_labels(w);
                bool labelled = labels && gtk_label_get_mnemonic_keyval(GTK_LABEL(labels->data)) != GDK_KEY_VoidSymbol;
                EXPECT_TRUE(labelled) << name << " has no label with a mnemonic";
                g_list_free(labels);
            }
            if (box) {
                GtkWidget *label = gtk_bin_get_child(GTK_BIN(w));
                bool mnemonic = gtk_button_get_use_underline(GTK_BUTTON(w)) && GTK_IS_LABEL(label) &&
                                gtk_label_get_mnemonic_keyval(GTK_LABEL(label)) != GDK_KEY_VoidSymbol;
                EXPECT_TRUE(mnemonic) << name << " has no mnemonic";
            }
            if (entry) {
                EXPECT_TRUE(gtk_entry_get_activates_default(GTK_ENTRY(w))) << name;
            }
        }
        EXPECT_GT(fields, 20) << window;
    };
    config_dsn(ODBC_ADD_DSN, {}, {
        call([&] {
            check_window("Dialog");
            GtkWidget *ok = widget("KVFB-1001");
            EXPECT_TRUE(ok && gtk_widget_has_default(ok)) << "OK is the default button";
        }),
        command("Cancel"),
    });
    ConnectInfo info{};
    tk::EventList source({call([&] { check_window("DialogNoDsn"); }), command("Cancel")});
    tk::set_event_source(&source);
    EXPECT_EQ(complete_info(&info), SQL_NO_DATA);
}

// The description files are valid GtkBuilder for GTK's own checker.
TEST_F(GtkDialog, DescriptionFilesValidate)
{
    for (const char *file : {"ZUVazad.ui", "ZUVazadNoDsn.ui"}) {
        std::string command = "gtk-builder-tool validate " FBSETUP_SOURCE_DIR "/" + std::string(file);
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
}

// The window's close button is Cancel: FALSE with error 16, nothing written.
TEST_F(GtkDialog, CloseButtonCancelsAndWritesNothing)
{
    BOOL ok = config_dsn(ODBC_ADD_DSN, {"DSN=Closed", "Database=/x.fdb"}, {
        call([] { gtk_window_close(GTK_WINDOW(dialog_window())); }),
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(last_installer_error().code, DWORD(ODBC_ERROR_USER_CANCELED));
    EXPECT_TRUE(section("Closed").empty());
    EXPECT_TRUE(tk::alerts().empty());
}

// OK without a database: the alert is shown, the dialog stays on tab 2 for
// the correction, and the corrected dialog is written.
TEST_F(GtkDialog, RefusedOkShowsAnAlertAndTabTwo)
{
    BOOL ok = config_dsn(ODBC_ADD_DSN, {"DSN=Later"}, {
        command("OK"),
        call([] {
            EXPECT_EQ(current_tab(), 2);
            EXPECT_EQ(focused_id(), "KVFB-1201");
        }),
        type("KVFB-1201", "/data/later.fdb"),
        click("KVFB-1001"),
    });
    EXPECT_TRUE(ok);
    ASSERT_EQ(tk::alerts().size(), 1u);
    EXPECT_EQ(tk::alerts()[0].message, "A target database must be specified");
    EXPECT_EQ(section("Later").at(2).second, "/data/later.fdb");
}

// GTK shows only UTF-8. A stored text in another encoding is shown with
// replacement characters, and written back as it was unless edited.
TEST_F(GtkDialog, TextsGtkCannotShowComeBackUnchanged)
{
    const std::string latin1 = "Caf\xe9 figures";
    store_user_sources(dir.file("user-odbc.ini"),
                       "[Sales]\nDriver=Kestrova Firebird\nDescription=" + latin1 + "\nDatabase=/data/s.fdb\n",
                       "Sales", "Database", "/data/s.fdb");
    BOOL ok = config_dsn(ODBC_CONFIG_DSN, {"DSN=Sales"}, {
        call([] {
            const char *shown = gtk_entry_get_text(GTK_ENTRY(widget("KVFB-1102")));
            EXPECT_TRUE(g_utf8_validate(shown, -1, nullptr));
            EXPECT_EQ(std::string(shown), "Caf\xef\xbf\xbd figures");
        }),
        command("OK"),
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(section("Sales").at(1).second, latin1);

    ok = config_dsn(ODBC_CONFIG_DSN, {"DSN=Sales"}, {type("KVFB-1102", "Caf\xc3\xa9 figures"), command("OK")});
    EXPECT_TRUE(ok);
    EXPECT_EQ(section("Sales").at(1).second, "Caf\xc3\xa9 figures");
}

// complete_info in the connection-only window: a tab clicked by a person
// goes through the dialog, and OK fills the record.
TEST_F(GtkDialog, ConnectionOnlyWindowCompletesTheRecord)
{
    ConnectInfo info{};
    std::snprintf(info.database, sizeof info.database, "%s", "/data/x.fdb");
    info.dialect = 3;
    info.txnmode = 1;
    tk::EventList source({
        call([] {
            EXPECT_EQ(current_tab("tabs-2100", "DialogNoDsn"), 1);
            // A person's click on the third tab.
            gtk_notebook_set_current_page(GTK_NOTEBOOK(widget("tabs-2100", "DialogNoDsn")), 2);
        }),
        call([] {
            EXPECT_TRUE(gtk_widget_is_sensitive(widget("KVFB-2005", "DialogNoDsn")));
            EXPECT_FALSE(gtk_widget_is_sensitive(widget("KVFB-2006", "DialogNoDsn")));
        }),
        type("KVFB-2403", "WIN1252"),
        tab(1),
        type("KVFB-2202", "ann"),
        command("OK"),
    });
    tk::set_event_source(&source);
    EXPECT_EQ(complete_info(&info), 0);
    EXPECT_STREQ(info.charset, "WIN1252");
    EXPECT_STREQ(info.user, "ann");
    EXPECT_STREQ(info.database, "/data/x.fdb");
    EXPECT_EQ(info.dialect, 3);
}


// Mnemonics of the check boxes on one tab do not clash with each other or
// with what is always on screen (tab labels, buttons).
TEST_F(GtkDialog, MnemonicsOfATabAreDistinct)
{
    config_dsn(ODBC_ADD_DSN, {}, {
        call([&] {
            auto keyval = [](GtkWidget *w) -> guint {
                GtkWidget *label = GTK_IS_LABEL(w) ? w : GTK_IS_BIN(w) ? gtk_bin_get_child(GTK_BIN(w)) : nullptr;
                return GTK_IS_LABEL(label) ? gdk_keyval_to_lower(gtk_label_get_mnemonic_keyval(GTK_LABEL(label)))
                                           : GDK_KEY_VoidSymbol;
            };
            std::map<guint, std::string> always;
            for (GtkWidget *w : widgets_of(dialog_window())) {
                const char *name = gtk_buildable_get_name(GTK_BUILDABLE(w));
                bool button = GTK_IS_BUTTON(w) && !GTK_IS_CHECK_BUTTON(w);
                bool tab_label = GTK_IS_LABEL(w) && GTK_IS_NOTEBOOK(gtk_widget_get_parent(w));
                if ((button || tab_label) && keyval(w) != GDK_KEY_VoidSymbol) always[keyval(w)] = name ? name : "tab";
            }
            for (const char *pane : {"tabs-101", "tabs-102", "tabs-103", "tabs-104"}) {
                std::map<guint, std::string> seen = always;
                for (GtkWidget *w : widgets_of(widget(pane))) {
                    if (!GTK_IS_CHECK_BUTTON(w) && !GTK_IS_LABEL(w)) continue;
                    guint key = keyval(w);
                    if (key == GDK_KEY_VoidSymbol || (GTK_IS_LABEL(w) && GTK_IS_CHECK_BUTTON(gtk_widget_get_parent(w))))
                        continue;
                    const char *name = gtk_buildable_get_name(GTK_BUILDABLE(w));
                    auto [at, fresh] = seen.emplace(key, name ? name : "?");
                    EXPECT_TRUE(fresh) << pane << ": " << (name ? name : "?") << " shares Alt+" << gdk_keyval_name(key)
                                       << " with " << at->second;
                }
            }
        }),
        command("Cancel"),
    });
}

// Test connection: success is an information alert, failure an error alert
// with Firebird's lines kept, each with its icon; screenshots of both.
ISC_STATUS attach_succeeds(ISC_STATUS *status, short, const ISC_SCHAR *, isc_db_handle *, short, const ISC_SCHAR *)
{
    status[0] = 1;
    status[1] = 0;
    status[2] = 0;
    return 0;
}

ISC_STATUS attach_fails(ISC_STATUS *status, short, const ISC_SCHAR *, isc_db_handle *, short, const ISC_SCHAR *)
{
    static const char file[] = "/data/t.fdb", call[] = "open";
    ISC_STATUS vector[] = {isc_arg_gds, isc_io_error, isc_arg_string, ISC_STATUS(call), isc_arg_string,
                           ISC_STATUS(file), isc_arg_gds, isc_io_open_err, isc_arg_unix, 2, isc_arg_end};
    std::memcpy(status, vector, sizeof vector);
    return status[1];
}

TEST_F(GtkDialog, TestConnectionAlertsOfTwoKinds)
{
    auto look = [](GtkMessageType type, const char *shot) {
        return on_alert([type, shot] {
            GtkWidget *alert = alert_on_screen();
            ASSERT_NE(alert, nullptr) << "no alert on screen";
            GtkMessageType shown = GTK_MESSAGE_OTHER;
            g_object_get(alert, "message-type", &shown, nullptr);
            EXPECT_EQ(shown, type);
            EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(alert)), "Kestrova Firebird ODBC Driver");
            bool icon = false;
            for (GtkWidget *w : widgets_of(alert)) icon = icon || GTK_IS_IMAGE(w);
            EXPECT_TRUE(icon) << "the alert has no icon";
            EXPECT_GT(screenshot(shot, alert), 16u) << shot << " looks blank";
        });
    };
    fbsetup::set_attach_function(attach_succeeds);
    config_dsn(ODBC_ADD_DSN, {"DSN=T", "Database=/data/t.fdb"},
               {command("Test"), look(GTK_MESSAGE_INFO, "fbsetup-test-succeeded"), command("Cancel")});
    fbsetup::set_attach_function(attach_fails);
    config_dsn(ODBC_ADD_DSN, {"DSN=T", "Database=/data/t.fdb"}, {
        command("Test"),
        look(GTK_MESSAGE_ERROR, "fbsetup-test-failed"),
        on_alert([] {
            // The first line bold, the others below it, line for line.
            gchar *secondary = nullptr;
            g_object_get(alert_on_screen(), "secondary-text", &secondary, nullptr);
            EXPECT_NE(std::string(secondary ? secondary : "").find("\n"), std::string::npos)
                << "Firebird's lines run together: " << (secondary ? secondary : "");
            g_free(secondary);
        }),
        command("Cancel"),
    });
    fbsetup::set_attach_function(nullptr);
    ASSERT_EQ(tk::alerts().size(), 2u);
    EXPECT_EQ(tk::alerts()[0].kind, tk::AlertKind::note);
    EXPECT_EQ(tk::alerts()[1].kind, tk::AlertKind::stop);
}

// Adding over an existing data source: the question on screen (Yes/No, No
// the default), answered Yes, replaces it.
TEST_F(GtkDialog, ReplacingADataSourceIsAskedFirst)
{
    store_user_sources(dir.file("user-odbc.ini"), "[Sales]\nDriver=Kestrova Firebird\nDatabase=/data/old.fdb\n",
                       "Sales", "Database", "/data/old.fdb");
    BOOL ok = config_dsn(ODBC_ADD_DSN, {"DSN=Sales", "Database=/data/new.fdb"}, {
        command("OK"),
        on_alert([] {
            GtkWidget *question = alert_on_screen();
            ASSERT_NE(question, nullptr) << "no question on screen";
            GtkMessageType type = GTK_MESSAGE_OTHER;
            g_object_get(question, "message-type", &type, nullptr);
            EXPECT_EQ(type, GTK_MESSAGE_QUESTION);
            EXPECT_NE(response_button(question, GTK_RESPONSE_YES), nullptr);
            GtkWidget *no = response_button(question, GTK_RESPONSE_NO);
            ASSERT_NE(no, nullptr);
            EXPECT_TRUE(gtk_widget_has_default(no)) << "No is the default answer";
            EXPECT_GT(screenshot("fbsetup-replace-question", question), 16u);
        }),
        answer(true),
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(section("Sales").at(2).second, "/data/new.fdb");
}

// The name of a data source being configured is read-only and looks it: not
// editable, no frame, the read-only style. The Trace field and its log file
// are on the last tab and written.
TEST_F(GtkDialog, ReadOnlyNameAndTraceFields)
{
    store_user_sources(dir.file("user-odbc.ini"), "[Sales]\nDriver=Kestrova Firebird\nDatabase=/data/s.fdb\n",
                       "Sales", "Database", "/data/s.fdb");
    BOOL ok = config_dsn(ODBC_CONFIG_DSN, {"DSN=Sales"}, {
        call([] {
            GtkWidget *name = widget("KVFB-1101");
            EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(name)));
            EXPECT_FALSE(gtk_entry_get_has_frame(GTK_ENTRY(name)));
            EXPECT_TRUE(gtk_style_context_has_class(gtk_widget_get_style_context(name), "read-only"));
            EXPECT_TRUE(gtk_widget_get_can_focus(name)) << "its text can still be selected";
            EXPECT_TRUE(gtk_editable_get_editable(GTK_EDITABLE(widget("KVFB-1102"))));
            EXPECT_GT(screenshot("fbsetup-configure-read-only-name"), 16u);
        }),
        tab(4),
        check("KVFB-1404", true),
        type("KVFB-1405", "/tmp/sales-trace.log"),
        call([] { EXPECT_GT(screenshot("fbsetup-tab-4-trace"), 16u); }),
        command("OK"),
    });
    EXPECT_TRUE(ok);
    auto keys = section("Sales");
    auto has = [&](const char *key, const char *value) {
        return std::find(keys.begin(), keys.end(), std::pair<std::string, std::string>{key, value}) != keys.end();
    };
    EXPECT_TRUE(has("Trace", "1"));
    EXPECT_TRUE(has("TraceFile", "/tmp/sales-trace.log"));
}

// The wire encryption menu on the connection tab: Alt+E reaches it, a
// person's choice is what Test connection sends and what OK stores, and a
// configure shows the stored word again.
std::string dpb_seen;
ISC_STATUS attach_recorded(ISC_STATUS *status, short, const ISC_SCHAR *, isc_db_handle *, short dpb_length,
                           const ISC_SCHAR *dpb)
{
    dpb_seen.assign(dpb, std::size_t(dpb_length));
    return attach_succeeds(status, 0, nullptr, nullptr, 0, nullptr);
}

TEST_F(GtkDialog, WireEncryptionMenu)
{
    fbsetup::set_attach_function(attach_recorded);
    BOOL ok = config_dsn(ODBC_ADD_DSN, {"DSN=Sales", "Database=/data/s.fdb"}, {
        tab(2),
        call([] {
            GtkWidget *menu = widget("KVFB-1205");
            ASSERT_TRUE(GTK_IS_COMBO_BOX_TEXT(menu));
            EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(menu)), 0) << "the client's default";
            EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_combo_box_get_model(GTK_COMBO_BOX(menu)), nullptr), 4);
            EXPECT_TRUE(gtk_window_mnemonic_activate(GTK_WINDOW(dialog_window()), GDK_KEY_e, GDK_MOD1_MASK));
            GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(dialog_window()));
            EXPECT_TRUE(focus && (focus == menu || gtk_widget_is_ancestor(focus, menu))) << focused_id();
            // A person's choice: the third word.
            gtk_combo_box_set_active(GTK_COMBO_BOX(menu), 3);
            gchar *shown = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(menu));
            EXPECT_STREQ(shown, "Required");
            g_free(shown);
            EXPECT_GT(screenshot("fbsetup-tab-2-wire-encryption"), 16u);
        }),
        command("Test"),
        command("OK"),
    });
    fbsetup::set_attach_function(nullptr);
    EXPECT_TRUE(ok);
    EXPECT_NE(dpb_seen.find("WireCrypt = Required"), std::string::npos) << "Test connection did not send it";
    auto keys = section("Sales");
    EXPECT_NE(std::find(keys.begin(), keys.end(), std::pair<std::string, std::string>{"WireCrypt", "Required"}),
              keys.end());

    ok = config_dsn(ODBC_CONFIG_DSN, {"DSN=Sales"}, {
        call([] { EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(widget("KVFB-1205"))), 3); }),
        command("Cancel"),
    });
    EXPECT_FALSE(ok);
}

} // namespace
