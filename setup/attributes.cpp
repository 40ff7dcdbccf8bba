// SPDX-License-Identifier: MIT
/*
** The attribute table and the rules of attribute values. A request gathers
** raw texts by table row (stored section first, attribute string over it);
** check_values then refuses anything that could not be shown faithfully or
** written safely, before a field is filled or a byte reaches odbc.ini.
*/
#include "attributes.h"

#include <odbcinst.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include <strings.h>

namespace fbsetup {

// INFO gives a field's byte offset in ConnectInfo as a signed ptrdiff_t, so that rows with no
// ConnectInfo field can hold -1 instead. Those rows are description, uidoverride, trace, tracefile
// and wirecrypt.
#define INFO(field) std::ptrdiff_t(offsetof(ConnectInfo, field))
// FLAG fills a yes/no row with no synonym and items set to 2. check_value never reads items for
// flags; it decides through parse_flag.
#define FLAG(key, attr, control, info, help) {key, attr, nullptr, Kind::flag, control, info, 2, help}

// A row's position is its index into Values: read_attribute_string, read_stored_section and
// check_values all address values[row] by it. Reordering rows therefore changes which slot each
// key fills, and name_row must stay the dsn row. The dsn row has no ini key, so
// read_stored_section never fills it. For a choice row, items is the highest accepted item. The
// wirecrypt row has one more item than it has words, because item 1 is the empty setting.
const std::array<Attribute, attribute_count> attribute_table = {{
    {nullptr, "dsn", nullptr, Kind::text, name_field, INFO(dsn), SQL_MAX_DSN_LENGTH, "Name of the data source"},
    {kvdsn::key::description, "description", nullptr, Kind::text, description_field, -1, text_limit,
     "What the data source is for"},
    {kvdsn::key::database, "database", nullptr, Kind::text, database_field, INFO(database), text_limit,
     "Database file or alias, optionally host[/port]: in front"},
    {kvdsn::key::user, "user", "uid", Kind::text, user_field, INFO(user), text_limit, "User name to connect as"},
    {kvdsn::key::password, "password", "pwd", Kind::password, password_field, INFO(password), password_limit,
     "Password; leave empty to be asked when connecting. Stored obfuscated, not encrypted"},
    {kvdsn::key::role, "role", nullptr, Kind::text, role_field, INFO(role), text_limit, "SQL role to connect with"},
    {kvdsn::key::dialect, "dialect", nullptr, Kind::choice, dialect_menu, INFO(dialect), 3,
     "SQL dialect: 1 (InterBase 5 and earlier), 2 (migration), 3 (current)"},
    FLAG(kvdsn::key::uidoverride, "uidoverride", 1302, -1, "Let the connection's user name override this one"),
    FLAG(kvdsn::key::dquote, "dquote", 1303, INFO(dquote), "No effect: the dialect decides (dialect 3 identifiers, dialect 1 strings)"),
    FLAG(kvdsn::key::oldmetadata, "oldmetadata", 1304, INFO(oldmetadata), "Name catalog result columns as ODBC 2 did (TABLE_QUALIFIER, PRECISION, ...)"),
    FLAG(kvdsn::key::readonly, "readonly", 1305, INFO(readonly), "Open read-only transactions"),
    FLAG(kvdsn::key::execproc, "execproc", 1306, INFO(execproc), "Run {call p(...)} as SELECT * FROM p(...): every row of a selectable procedure"),
    FLAG(kvdsn::key::commitselect, "commitselect", 1307, INFO(commitselect), "Autocommit: commit a query as soon as its last row is fetched"),
    FLAG(kvdsn::key::flushcommit, "flushcommit", 1308, INFO(flushcommit), "No effect: Firebird flushes per database (forced writes), not per commit"),
    FLAG(kvdsn::key::withschema, "withschema", 1309, INFO(withschema), "Report the table owner as the schema in catalog results"),
    FLAG(kvdsn::key::nullschema, "nullschema", 1310, INFO(nullschema), "With Withschema: ignore a schema given to the catalog functions"),
    FLAG(kvdsn::key::padvarchar, "padvarchar", 1311, INFO(padvarchar), "Pad VARCHAR values with blanks"),
    FLAG(kvdsn::key::withdefault, "withdefault", 1312, INFO(withdefault), "No effect: column defaults are always reported"),
    FLAG(kvdsn::key::fixprecision, "fixprecision", 1313, INFO(fixprecision), "Report the declared precision of numerics"),
    FLAG(kvdsn::key::simpleunicode, "simpleunicode", 1314, INFO(simpleunicode), "Map Unicode columns to simple types"),
    FLAG(kvdsn::key::wchardefaultc, "wchardefaultc", 1315, INFO(wchardefaultc), "Bind wide characters by default"),
    FLAG(kvdsn::key::nowait, "nowait", nowait_box, INFO(nowait), "Fail at once on a lock conflict instead of waiting"),
    {kvdsn::key::txnmode, "txnmode", nullptr, Kind::choice, txnmode_menu, INFO(txnmode), 3,
     "Transaction isolation: 1 read committed, 2 snapshot (concurrency), 3 snapshot table stability"},
    {kvdsn::key::charset, "charset", nullptr, Kind::text, charset_field, INFO(charset), text_limit,
     "Character set of the connection, for example UTF8"},
    FLAG(kvdsn::key::trace, "trace", trace_box, -1, "Trace every ODBC call of the connection"),
    {kvdsn::key::trace_file, "tracefile", nullptr, Kind::text, trace_file_field, -1, text_limit,
     "File the trace is written to; empty: standard error"},
    {kvdsn::key::wire_crypt, "wirecrypt", nullptr, Kind::setting, wire_crypt_menu, -1,
     int(kvdsn::wire_crypt_settings.size()) + 1,
     "Wire encryption asked of a server: Disabled, Enabled or Required; empty: the client's default",
     kvdsn::wire_crypt_settings},
}};

#undef FLAG
#undef INFO

namespace {

// Whole-key, case-insensitive match: "PWD" matches "pwd" but "pw" does not. A null b, which is a
// row without an ini key or synonym, never matches.
bool same_key(std::string_view a, const char *b)
{
    return b && a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// Returns the first row matching by attribute key or synonym, so "uid" finds the user row and
// "pwd" the password row.
const Attribute *row_for_key(std::string_view key)
{
    for (const Attribute &a : attribute_table)
        if (same_key(key, a.attribute_key) || same_key(key, a.synonym)) return &a;
    return nullptr;
}

// Works by pointer difference, so `a` must be an element of attribute_table itself, not a copy.
std::size_t row_index(const Attribute &a) { return std::size_t(&a - attribute_table.data()); }

const char *display_name(const Attribute &a) { return a.ini_key ? a.ini_key : "DSN"; }

// The ';' is removed before trimming, so "MyDsn ;" ends as "MyDsn". Only one trailing semicolon is
// dropped.
std::string without_semicolon(std::string_view name)
{
    if (!name.empty() && name.back() == ';') name.remove_suffix(1);
    return std::string(trimmed(name));
}

// Calls visit(key, value) for every key=value entry; entries without '='
// have no value and are skipped.
template <typename Visit> void for_each_entry(const char *attributes, Visit visit)
{
    // Entries are NUL-terminated strings laid end to end, with an empty entry ending the list. The
    // loop steps past each terminator and stops at that empty entry or at a null pointer. The
    // split is at the first '=', so "a=b=c" gives key "a" and value "b=c".
    for (const char *entry = attributes; entry && *entry; entry += std::strlen(entry) + 1) {
        std::string_view text(entry);
        std::size_t equals = text.find('=');
        if (equals != text.npos) visit(trimmed(text.substr(0, equals)), trimmed(text.substr(equals + 1)));
    }
}

Refusal invalid_value(const Attribute &a, const std::string &why)
{
    return {ODBC_ERROR_INVALID_KEYWORD_VALUE, std::string("Invalid value for ") + display_name(a) + ": " + why};
}

std::string word_list(const Attribute &a)
{
    std::string list;
    // Joins words with commas and " or " before the last, so three words give "A, B or C" and a
    // single word stands alone.
    for (std::size_t i = 0; i < a.words.size(); ++i)
        list += (i == 0 ? "" : i + 1 == a.words.size() ? " or " : ", ") + std::string(a.words[i]);
    return list;
}

std::string quoted(std::string_view value)
{
    // Cuts the value to 40 characters and marks the cut with "...", which keeps a long bad value
    // from swamping the message.
    return "\"" + std::string(value.substr(0, 40)) + (value.size() > 40 ? "...\"" : "\"");
}

Refusal check_value(const Attribute &a, std::string_view value)
{
    switch (a.kind) {
    case Kind::text:
    case Kind::password:
        // Checked before the length, so a short value that holds a carriage return, line feed or
        // NUL is still refused.
        if (has_line_break(value)) return invalid_value(a, "line breaks are not allowed");
        // A scrambled password is checked as the password it stands for.
        if (character_count(a.kind == Kind::password ? unscramble(value) : std::string(value)) > std::size_t(a.items))
            return invalid_value(a, "longer than " + std::to_string(a.items) + " characters");
        return {};
    case Kind::flag:
        // Whether a flag text is accepted is left entirely to parse_flag.
        if (parse_flag(value)) return {};
        return invalid_value(a, quoted(value) + " is not Yes or No (also True/False, On/Off, 1/0)");
    case Kind::choice:
        // The row's items is the upper bound, so dialect accepts 1, 2 or 3.
        if (parse_choice(value, a.items)) return {};
        return invalid_value(a, quoted(value) + " is not an item number from 1 to " + std::to_string(a.items));
    case Kind::setting:
        if (setting_item(a, value)) return {};
        return invalid_value(a, quoted(value) + " is not " + word_list(a) + " (or empty)");
    }
    // Reached only for a kind outside the switch, which is accepted unchecked.
    return {};
}

} // namespace

// The view is built with length 3 so that the NUL is part of the search set; a plain literal would
// stop at its first NUL.
bool has_line_break(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos; }

std::string_view trimmed(std::string_view text)
{
    // Only blanks and tabs are trimmed. Empty or all-blank text gives an empty view.
    std::size_t start = text.find_first_not_of(" \t");
    if (start == text.npos) return {};
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

std::size_t character_count(std::string_view text)
{
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a two-byte "é" counts
    // as one. Ill-formed input is counted the same way, without validation.
    return std::size_t(std::count_if(text.begin(), text.end(),
                                     [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::optional<int> parse_choice(std::string_view text, int items)
{
    text = trimmed(text);
    int item = 0;
    // The whole trimmed text must parse as the number: " 3 " with items 3 gives 3, while "3x",
    // "+3" and "4" give nothing.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), item);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || item < 1 || item > items)
        return std::nullopt;
    return item;
}

std::optional<int> setting_item(const Attribute &a, std::string_view text)
{
    // An accepted empty setting is item 1, and word i (counting from 0) of the row's list is item
    // i + 2. With the words Disabled, Enabled and Required, Disabled is 2 and Required is 4.
    std::optional<std::string> word = kvdsn::parse_setting(text, a.words);
    if (!word) return std::nullopt;
    if (word->empty()) return 1;
    auto at = std::find(a.words.begin(), a.words.end(), std::string_view(*word));
    return int(at - a.words.begin()) + 2;
}

std::string setting_word(const Attribute &a, int item)
{
    // The inverse of setting_item: item 1, and any item outside the word list, gives an empty
    // string.
    if (item < 2 || std::size_t(item - 2) >= a.words.size()) return {};
    return a.words[std::size_t(item - 2)];
}

const Attribute *attribute_of_control(int control)
{
    // Rows are searched in table order, and the first row with that control id is returned.
    for (const Attribute &a : attribute_table)
        if (a.control == control) return &a;
    return nullptr;
}

Refusal check_name(std::string_view name)
{
    // Checks run in order: empty, line breaks, length in bytes (not characters, unlike
    // check_value), then SQLValidDSN for forbidden characters.
    auto refuse = [](const std::string &why) { return Refusal{ODBC_ERROR_INVALID_DSN, "Invalid data source name: " + why}; };
    if (name.empty()) return refuse("it is empty");
    if (has_line_break(name)) return refuse("line breaks are not allowed");
    if (name.size() > SQL_MAX_DSN_LENGTH) return refuse("longer than " + std::to_string(SQL_MAX_DSN_LENGTH) + " bytes");
    std::string text(name);
    if (!SQLValidDSN(text.c_str())) return refuse("it may not contain any of []{}(),;?*=!@\\");
    return {};
}

std::string name_in_attribute_string(const char *attributes)
{
    std::string name;
    for_each_entry(attributes, [&](std::string_view key, std::string_view value) {
        // A later dsn entry overrides an earlier one; with no dsn entry the result is empty.
        if (same_key(key, "dsn")) name = without_semicolon(value);
    });
    return name;
}

Refusal read_attribute_string(const char *attributes, Values &values)
{
    std::string unknown;
    // Each matching entry overwrites its row, so the last occurrence wins, and "uid" and "user"
    // share one slot. A "driver" key is ignored. Only the first unknown key is kept, cut to 40
    // characters, and it is reported only after every entry has been read.
    for_each_entry(attributes, [&](std::string_view key, std::string_view value) {
        if (const Attribute *a = row_for_key(key)) {
            std::size_t row = row_index(*a);
            values[row] = row == name_row ? without_semicolon(value) : std::string(value);
        } else if (!same_key(key, "driver") && unknown.empty()) {
            unknown = std::string(key.substr(0, 40));
        }
    });
    if (!unknown.empty())
        return {ODBC_ERROR_INVALID_KEYWORD_VALUE, "Unknown attribute keyword: " + unknown};
    // A name present but empty is not refused here.
    if (values[name_row] && !values[name_row]->empty()) return check_name(*values[name_row]);
    return {};
}

// Keys are matched only against ini keys, never against attribute keys or synonyms. This must run
// before read_attribute_string, so that the attribute string's values overwrite the stored ones.
void read_stored_section(const std::vector<std::pair<std::string, std::string>> &section, Values &values)
{
    for (const auto &[key, value] : section)
        for (const Attribute &a : attribute_table)
            if (same_key(key, a.ini_key)) values[row_index(a)] = value;
}

Refusal check_values(const Values &values)
{
    // Only rows holding a value are checked, in table order, and the first refusal is returned.
    // The name row is skipped because check_name judges it.
    for (std::size_t row = 0; row < attribute_count; ++row) {
        if (!values[row] || row == name_row) continue;
        if (Refusal r = check_value(attribute_table[row], *values[row])) return r;
    }
    return {};
}

} // namespace fbsetup
