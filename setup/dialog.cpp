// SPDX-License-Identifier: MIT
/*
** The setup dialog: tab switching with Back and Next, the tab handler, the
** commands of the window and the database check. The state of the one dialog
** that runs at a time lives in `dialog` below.
*/
#include "dialog.h"
#include "attributes.h"
#include "toolkit.h"

#include <array>
#include <span>

namespace fbsetup {
namespace {

// Runs one tabbed setup dialog at a time. run_dialog resets the shared DialogState, loads the
// window for the mode, lets the fill hook set the fields, shows tab 1 and runs the event loop
// until OK or Cancel quits it. on_command moves between tabs through select_tab, runs the test
// connection, or asks the accept hook for a verdict. outcome then turns the loop's end and what
// accept recorded into a DialogOutcome. The field accessors take data-source control numbers and
// add 1000 in connection-only mode, so callers use one set of numbers.
constexpr std::uint32_t kvfb = tk::four_cc("KVFB");
constexpr std::uint32_t tabs = tk::four_cc("tabs");
constexpr std::uint32_t command_back = tk::four_cc("Back");
constexpr std::uint32_t command_next = tk::four_cc("Next");
constexpr std::uint32_t command_test = tk::four_cc("Test");

// Tab n shows panes[n - 1]. The connection-only window has three tabs, so tab_count is 4 or 3.
constexpr std::array<int, 4> data_source_panes = {101, 102, 103, 104};
constexpr std::array<int, 3> connection_panes = {3102, 3103, 3104};

struct DialogState {
    DialogMode mode = DialogMode::data_source;
    tk::Window *window = nullptr;
    tk::Control *tab_control = nullptr;
    // Tabs count from 1, matching the select_tab(1) in install_tab_handling.
    int lastTabIndex = 1;
    // Stays -1 unless OK is accepted; outcome treats only 1 as success.
    int exit_code = -1;
    DialogHooks hooks;
    std::string refusal;  // what the last refused OK said
    std::string failure;  // why OK failed
};

DialogState dialog;

std::span<const int> tab_list()
{
    if (dialog.mode == DialogMode::data_source) return data_source_panes;
    return connection_panes;
}

int tab_count() { return int(tab_list().size()); }

tk::Control *control(int number)
{
    // For example, user_field 1202 is found as control 2202 in the connection-only window.
    int offset = dialog.mode == DialogMode::data_source ? 0 : 1000;
    return tk::find_control(dialog.window, kvfb, number + offset);
}

void switch_to_tab(int n)
{
    dialog.lastTabIndex = n;
    std::span<const int> panes = tab_list();
    tk::Control *shown = nullptr;
    // The chosen pane is shown only after the others are hidden, and focus is cleared first so
    // that it does not stay in a pane being hidden.
    for (int i = 1; i <= tab_count(); ++i) {
        tk::Control *pane = tk::find_control(dialog.window, tabs, panes[std::size_t(i - 1)]);
        if (i == n) shown = pane;
        else tk::hide(pane);
    }
    if (shown) {
        tk::clear_focus(dialog.window);
        tk::show(shown);
    }
    tk::draw(dialog.tab_control);
    tk::Control *back = control(back_button);
    tk::Control *next = control(next_button);
    // Back is disabled on the first tab and Next on the last, which matches the bounds on_command
    // checks.
    if (n == 1) tk::disable(back);
    else tk::enable(back);
    if (n == tab_count()) tk::disable(next);
    else tk::enable(next);
    tk::advance_focus(dialog.window);
}

void select_tab(int n)
{
    // Setting the tab control's value keeps it in step when the change comes from Back, Next or
    // the database check rather than a click.
    tk::set_value(dialog.tab_control, n);
    switch_to_tab(n);
}

tk::Status on_tab_hit(tk::Control *tab_control, void *)
{
    int value = tk::get_value(tab_control);
    // A click on the tab already shown is left to the toolkit.
    if (value == dialog.lastTabIndex) return tk::Status::not_handled;
    switch_to_tab(value);
    return tk::Status::handled;
}

void install_tab_handling()
{
    int number = dialog.mode == DialogMode::data_source ? 100 : 2100;
    dialog.tab_control = tk::find_control(dialog.window, tabs, number);
    tk::install_control_hit_handler(dialog.tab_control, on_tab_hit, nullptr);
    select_tab(1);
}

void refuse(const std::string &reason)
{
    dialog.refusal = reason;
    tk::stop_alert(alert_title, reason);
}

bool database_given()
{
    // An empty database field stops both OK and Test, and tab 2 is selected.
    if (!field_text(database_field).empty()) return true;
    refuse("A target database must be specified");
    select_tab(2);
    return false;
}

// OK: the database check, then the entry point's verdict.
void accept()
{
    if (!database_given()) return;
    std::string reason;
    // With no accept hook, OK is accepted at once.
    Acceptance verdict = dialog.hooks.accept ? dialog.hooks.accept(dialog.hooks.data, reason) : Acceptance::accepted;
    if (verdict == Acceptance::refused) {
        refuse(reason);
        return;
    }
    // A declined OK shows nothing more and keeps the loop running. Its reason is kept so that an
    // unanswered end can report it.
    if (verdict == Acceptance::declined) {
        dialog.refusal = reason;
        return;
    }
    // Both a failed and an accepted OK end the loop. exit_code stays -1 on failure, and outcome
    // checks failure first.
    if (verdict == Acceptance::failed) {
        dialog.failure = reason.empty() ? "OK failed" : reason;
        tk::stop_alert(alert_title, dialog.failure);
    } else {
        dialog.exit_code = 1;
    }
    tk::quit_event_loop();
}

// The fields as the driver's attach parameters. The connection-only window
// has no WireCrypt menu: the client's default.
void run_test()
{
    kvdsn::AttachParameters parameters;
    parameters.user = field_text(user_field);
    parameters.password = field_password(password_field);
    parameters.role = field_text(role_field);
    parameters.charset = field_text(charset_field);
    parameters.dialect = field_value(dialect_menu);
    if (dialog.mode == DialogMode::data_source)
        parameters.wire_crypt = setting_word(*attribute_of_control(wire_crypt_menu), field_value(wire_crypt_menu));
    test_connection(field_text(database_field), parameters);
}

tk::Status on_command(tk::Window *, std::uint32_t command, void *)
{
    if (command == command_back) {
        if (dialog.lastTabIndex >= 2) select_tab(dialog.lastTabIndex - 1);
    } else if (command == command_next) {
        if (dialog.lastTabIndex < tab_count()) select_tab(dialog.lastTabIndex + 1);
    } else if (command == command_test) {
        if (database_given()) run_test();
    } else if (command == tk::command_ok) {
        accept();
    } else if (command == tk::command_cancel) {
        dialog.exit_code = -1;
        tk::quit_event_loop();
    } else {
        return tk::Status::not_handled;
    }
    return tk::Status::handled;
}

DialogOutcome outcome(tk::LoopEnd loop_end, std::string problem)
{
    // Precedence: a failed loop first, then a failed OK, then an accepted OK. An unanswered loop
    // reports the last refusal rather than the loop's own problem. Any other end counts as Cancel.
    if (loop_end == tk::LoopEnd::failed) return {DialogEnd::failed, std::move(problem)};
    if (!dialog.failure.empty()) return {DialogEnd::failed, dialog.failure};
    if (dialog.exit_code == 1) return {DialogEnd::ok, {}};
    if (loop_end == tk::LoopEnd::unanswered)
        return {DialogEnd::unanswered, dialog.refusal.empty() ? std::move(problem) : dialog.refusal};
    return {DialogEnd::cancel, {}};
}

} // namespace

DialogOutcome run_dialog(DialogMode mode, const DialogHooks &hooks)
{
    // The state is reset before and after each run, so nothing from one request reaches the next.
    dialog = DialogState{};
    dialog.mode = mode;
    dialog.hooks = hooks;
    std::string resources = tk::resource_dir(bundle_identifier);
    if (resources.empty())
        return {DialogEnd::failed,
                std::string("Cannot find the interface description files (") + bundle_identifier + ") of the module"};
    bool data_source = mode == DialogMode::data_source;
    std::string file = resources + (data_source ? "/ZUVazad.ui" : "/ZUVazadNoDsn.ui");
    const char *window_name = data_source ? "Dialog" : "DialogNoDsn";
    dialog.window = tk::create_window(file, window_name);
    if (!dialog.window) return {DialogEnd::failed, "Cannot read the window " + std::string(window_name) + " of " + file};

    tk::install_command_handler(dialog.window, on_command, nullptr);
    // Fields are filled before the window is shown. Tab handling is installed after that, so
    // select_tab(1) finds the window's controls.
    if (hooks.fill) hooks.fill(hooks.data);
    tk::show_window(dialog.window);
    install_tab_handling();
    std::string problem;
    tk::LoopEnd loop_end = tk::run_event_loop(problem);

    tk::hide_window(dialog.window);
    tk::dispose_window(dialog.window);
    DialogOutcome result = outcome(loop_end, std::move(problem));
    dialog = DialogState{};
    return result;
}

std::string field_text(int number) { return tk::get_text(control(number)); }
void set_field_text(int number, std::string_view text) { tk::set_text(control(number), text); }
std::string field_password(int number) { return tk::get_password(control(number)); }
void set_field_password(int number, std::string_view text) { tk::set_password(control(number), text); }
std::int32_t field_value(int number) { return tk::get_value(control(number)); }
void set_field_value(int number, std::int32_t value) { tk::set_value(control(number), value); }
void set_name_read_only() { tk::deactivate(control(name_field)); }

} // namespace fbsetup
