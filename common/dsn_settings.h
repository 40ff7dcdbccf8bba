/* SPDX-License-Identifier: MIT */
/*
** The settings of a Firebird data source as the setup module writes them and
** the driver reads them: the odbc.ini keys, the words of a flag, the
** scrambled form of a stored password and the parameters of an attach. Both
** modules link this code, so a setting means one thing on both sides and the
** dialog's "Test connection" attaches exactly as the driver does.
*/
#ifndef KVFB_DSN_SETTINGS_H
#define KVFB_DSN_SETTINGS_H

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kvdsn {

// The keys of a data source's odbc.ini section (also the driver's
// connection-string keywords, compared without case).
namespace key {
inline constexpr const char *description = "Description";
inline constexpr const char *database = "Database";
inline constexpr const char *user = "User";
inline constexpr const char *password = "Password";
inline constexpr const char *role = "Role";
inline constexpr const char *dialect = "Dialect";
inline constexpr const char *uidoverride = "Uidoverride";
inline constexpr const char *dquote = "Dquote";
inline constexpr const char *oldmetadata = "Oldmetadata";
inline constexpr const char *readonly = "Readonly";
inline constexpr const char *execproc = "Execproc";
inline constexpr const char *commitselect = "Commitselect";
inline constexpr const char *flushcommit = "Flushcommit";
inline constexpr const char *withschema = "Withschema";
inline constexpr const char *nullschema = "Nullschema";
inline constexpr const char *padvarchar = "Padvarchar";
inline constexpr const char *withdefault = "Withdefault";
inline constexpr const char *fixprecision = "Fixprecision";
inline constexpr const char *simpleunicode = "Simpleunicode";
inline constexpr const char *wchardefaultc = "Wchardefaultc";
inline constexpr const char *nowait = "Nowait";
inline constexpr const char *txnmode = "Txnmode";
inline constexpr const char *charset = "Charset";
inline constexpr const char *trace = "Trace";          // the driver's call trace on or off (a flag)
inline constexpr const char *trace_file = "TraceFile"; // the file the trace writes to
inline constexpr const char *wire_crypt = "WireCrypt"; // Required, Enabled or Disabled (a server's wire encryption)
} // namespace key

// Every key the driver reads from a data source's section.
inline constexpr std::array stored_keys = {
    key::database,     key::user,        key::password,  key::role,         key::dialect,      key::uidoverride,
    key::dquote,       key::oldmetadata, key::readonly,  key::execproc,     key::commitselect, key::flushcommit,
    key::withschema,   key::nullschema,  key::padvarchar, key::withdefault, key::fixprecision, key::simpleunicode,
    key::wchardefaultc, key::nowait,     key::txnmode,   key::charset,      key::trace,        key::trace_file,
    key::wire_crypt};

// The character set a connection uses when the data source names none.
inline constexpr const char *default_charset = "UTF8";

// The state of a flag text: Yes/No (as unixODBC's tools write them),
// True/False, On/Off, 1/0, without case and surrounding blanks; nullopt for
// any other text.
std::optional<bool> parse_flag(std::string_view text);

// The stored password form: "KVZ1:", two lower-case hexadecimal digits a
// byte, ":Z1". It is reversible obfuscation with a fixed key, not
// encryption: it keeps a password from being read at a glance, nothing
// more. unscramble gives any text but this form back unchanged.
std::string scramble(std::string_view password);
std::string unscramble(std::string_view text);

// What an attach sends besides the database name.
struct AttachParameters {
    std::string user, password, role;
    std::string charset;          // empty: default_charset
    int dialect = 3;              // 1, 2 or 3; anything else counts as 3
    unsigned connect_timeout = 0; // seconds to reach a server; 0 the client's default
    std::string wire_crypt;       // Required, Enabled or Disabled; empty: the client's configuration decides
};

// The Firebird database parameter buffer of `p`: the version byte, then
// items of a code byte, a length byte and the value (texts cut to 255
// bytes): the user name, password and role when not empty, the character
// set, the dialect (4 bytes), the connect time-out when not 0, and the
// wire encryption when given (isc_dpb_config "WireCrypt = ...", the
// client's own setting for this attachment).
std::string attach_parameters(const AttachParameters &p);

// The words of a setting that names one of a few words, and how a text
// reads as one: the word as `words` spells it, from any case and with blanks
// around it; "" for an empty text (the setting is not given); nullopt for
// any other text.
std::optional<std::string> parse_setting(std::string_view text, std::span<const char *const> words);

// The WireCrypt settings, in the order a menu lists them.
inline constexpr std::array<const char *, 3> wire_crypt_settings = {"Disabled", "Enabled", "Required"};

// A WireCrypt text as the client spells it ("Required", "Enabled",
// "Disabled", from any case); "" for an empty text; nullopt for another.
std::optional<std::string> parse_wire_crypt(std::string_view text);

// The dialect of a stored Dialect text: 1, 2 or 3, and 3 for anything else.
int parse_dialect(std::string_view text);

} // namespace kvdsn

#endif
