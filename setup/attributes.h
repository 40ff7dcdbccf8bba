/* SPDX-License-Identifier: MIT */
/*
** The data-source attributes: one table row per attribute with its odbc.ini
** key, its attribute-string keys, its control, its ConnectInfo field and its
** limits; the values a request gathers for them (from the stored section and
** the attribute string) and the rules a value must pass before it is shown or
** written.
*/
#ifndef FBSETUP_ATTRIBUTES_H
#define FBSETUP_ATTRIBUTES_H

#include "dialog.h"
#include "dsn_settings.h"
#include "fbsetup.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The module's entry points leave it; everything else stays hidden.
#define FBSETUP_EXPORT __attribute__((visibility("default")))

namespace fbsetup {

// A setting is one of a few words or not given: a pop-up menu whose first
// item stands for "not given" (the empty text) and whose others for the
// words in order; it is stored as the word.
enum class Kind { text, password, flag, choice, setting };

struct Attribute {
    const char *ini_key;        // null for the data-source name, which names the section
    const char *attribute_key;  // key in an installer attribute string
    const char *synonym;        // the standard ODBC keyword, or null
    Kind kind;
    int control;
    std::ptrdiff_t info;        // offset of the ConnectInfo field, -1 for none
    int items;                  // choices: number of items; texts: character limit; settings: words + 1
    const char *help;           // one line for unixODBC's property list
    std::span<const char *const> words = {};  // settings: the words, in menu order
};

inline constexpr std::size_t attribute_count = 27;
inline constexpr std::size_t name_row = 0;  // the data-source name
inline constexpr int text_limit = 255;      // characters of a text field
inline constexpr int password_limit = 123;  // characters of the password
inline constexpr std::size_t info_text_limit = 127;  // bytes of a ConnectInfo text

// The data-source attributes in the order they are written.
extern const std::array<Attribute, attribute_count> attribute_table;

// An installer error: its code and text. Code 0 means no error.
struct Refusal {
    unsigned code = 0;
    std::string text;
    explicit operator bool() const { return code != 0; }
};

// What a request has gathered, by table row: the raw text of each attribute
// that was given or stored (passwords as stored, possibly scrambled).
using Values = std::array<std::optional<std::string>, attribute_count>;

// Reads an installer attribute string (NUL-ended key=value entries ended by
// an empty entry; null counts as empty) into `values`, over what they hold.
// Keys compare without case and may have blanks around them; values lose
// their surrounding blanks and the name a trailing ';'. Of repeated keys the
// last wins; "driver" is ODBC's and skipped. Returns a refusal: code 8 for a
// key that is not an attribute (a misspelt one would be lost), code 9 when
// the name is given but not valid; check_values checks the rest.
Refusal read_attribute_string(const char *attributes, Values &values);

// The data-source name of an attribute string (the last "dsn" entry), or "".
std::string name_in_attribute_string(const char *attributes);

// Sets `values` from a stored odbc.ini section (key, value pairs).
void read_stored_section(const std::vector<std::pair<std::string, std::string>> &section, Values &values);

// Checks every value present: texts and the password free of CR, LF and NUL
// and within their character limits, flags one of Yes/No, True/False,
// On/Off, 1/0, choices an item number, settings one of their words or
// empty. Returns the first refusal (code 8).
Refusal check_values(const Values &values);

// Checks a data-source name: not empty, at most SQL_MAX_DSN_LENGTH bytes, no
// line break and none of the characters the installer refuses. Code 9.
Refusal check_name(std::string_view name);

// The state of a flag text (nullopt when it is not one), the scrambled
// password form: the driver's own (dsn_settings.h).
using kvdsn::parse_flag;
using kvdsn::scramble;
using kvdsn::unscramble;

// The item number of a choice text (nullopt when it is not one of `items`).
std::optional<int> parse_choice(std::string_view text, int items);

// The menu item of a setting's text: 1 for the empty text, 2 for its first
// word and so on, from any case; nullopt when the text is none of them.
std::optional<int> setting_item(const Attribute &a, std::string_view text);

// The word of a setting's menu item: "" for item 1 and for a number that is
// no item.
std::string setting_word(const Attribute &a, int item);

// The attribute shown in control `control` (data-source numbers), or null.
const Attribute *attribute_of_control(int control);

// True when `text` holds CR, LF or NUL: it could start a line of odbc.ini.
bool has_line_break(std::string_view text);

// Characters of a UTF-8 text (bytes that do not continue a character).
std::size_t character_count(std::string_view text);

// Blanks (spaces and tabs) removed from both ends.
std::string_view trimmed(std::string_view text);

} // namespace fbsetup

#endif
