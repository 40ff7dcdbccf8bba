// SPDX-License-Identifier: MIT
/*
** The statement text as Firebird reads it. One pass over the application's
** text, token by token, knows string literals, quoted identifiers, -- and
** block comments (nothing inside them is an escape), and the ODBC escape
** clauses {d}, {t}, {ts}, {fn}, {oj}, {escape}, {call}, {?=call} and
** {INTERVAL}, which it rewrites for Firebird. It is the only reader of
** escapes in the driver. In a query or a change, an approximate numeric
** literal Firebird would read an ulp off (or refuse) is rewritten into a
** form Firebird reads as the same double.
**
** The output is a list of pieces (views of the input, or texts the scanner
** made), and an escape is rewritten by changing a few of its pieces when it
** closes: its head, the commas between its arguments and its close. Nothing
** is copied twice and nothing is read again, so the time is linear in the
** text at any nesting; open escapes are a stack bounded by escape_max_depth.
**
** A scalar function ({fn}) goes one of three ways:
** - every argument a literal (and the function not a clock or a random
**   number): the library evaluates it now with execute_function, and its
**   printer writes the result as a literal, after the result's size has been
**   checked against Firebird's limits;
** - otherwise, when Firebird has a form that gives the library's answer: the
**   call is rewritten into that form and the server evaluates it;
** - otherwise, when the call is a whole item of the outermost select list:
**   the server returns a placeholder column of the result's type and the
**   arguments as hidden columns, and the driver evaluates the function on
**   every row it fetches (RowFunction); anywhere else it is refused (HYC00).
*/
#include "sqltext.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <deque>
#include <limits>

namespace kvfb {

namespace {

constexpr size_t npos = std::string_view::npos;

enum class Token { space, comment, string, identifier, word, number, open_brace, close_brace, open_paren,
                   close_paren, comma, question, other, nul };

bool word_start(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool word_part(unsigned char c) { return word_start(c) || (c >= '0' && c <= '9') || c == '$'; }
bool digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Case-blind equality of a word of the text with an upper-case keyword.
bool is_word(std::string_view text, std::string_view keyword)
{
    return text.size() == keyword.size() && kv_ascii_ncasecmp(text.data(), keyword.data(), keyword.size()) == 0;
}

// The end of the token that starts at `i` (i < text.size()), and its kind.
size_t token_end(std::string_view text, size_t i, Token &kind)
{
    const size_t n = text.size();
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (blank(c)) {
        kind = Token::space;
        while (i < n && blank(static_cast<unsigned char>(text[i])))
            ++i;
        return i;
    }
    if (c == '-' && i + 1 < n && text[i + 1] == '-') {
        kind = Token::comment;
        size_t end = text.find('\n', i);
        return end == npos ? n : end;
    }
    if (c == '/' && i + 1 < n && text[i + 1] == '*') {
        kind = Token::comment;
        size_t end = text.find("*/", i + 2);
        return end == npos ? n : end + 2;
    }
    if (c == '\'' || c == '"') {
        kind = c == '\'' ? Token::string : Token::identifier;
        for (size_t j = i + 1; j < n; ++j)
            if (text[j] == char(c)) {
                if (j + 1 < n && text[j + 1] == char(c))
                    ++j;
                else
                    return j + 1;
            }
        return n; // not closed: the rest of the text (the server says so)
    }
    if (word_start(c)) {
        kind = Token::word;
        while (i < n && word_part(static_cast<unsigned char>(text[i])))
            ++i;
        return i;
    }
    if (digit(c) || (c == '.' && i + 1 < n && digit(static_cast<unsigned char>(text[i + 1])))) {
        kind = Token::number;
        while (i < n && digit(static_cast<unsigned char>(text[i])))
            ++i;
        if (i < n && text[i] == '.')
            for (++i; i < n && digit(static_cast<unsigned char>(text[i]));)
                ++i;
        if (i < n && (text[i] == 'e' || text[i] == 'E')) {
            size_t j = i + 1;
            if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
            if (j < n && digit(static_cast<unsigned char>(text[j]))) {
                i = j;
                while (i < n && digit(static_cast<unsigned char>(text[i])))
                    ++i;
            }
        }
        return i;
    }
    switch (c) {
    case '{': kind = Token::open_brace; break;
    case '}': kind = Token::close_brace; break;
    case '(': kind = Token::open_paren; break;
    case ')': kind = Token::close_paren; break;
    case ',': kind = Token::comma; break;
    case '?': kind = Token::question; break;
    case '\0': kind = Token::nul; break;
    default: kind = Token::other; break;
    }
    return i + 1;
}

// ---- Firebird's forms of the ODBC functions -----------------------------------

// A call NAME(a, b, c) becomes prefix a separator b separator c suffix: the
// arguments keep their order and are written once. Only forms that give the
// library's answer are here (the library keeps the functions' ODBC meaning:
// trailing blanks dropped where it drops them (LENGTH, RTRIM), its calendar,
// its units).
struct ServerForm {
    std::string_view name;
    const char *prefix;
    const char *separator; // between the arguments
    const char *suffix;
    int arguments; // -1: the text inside the parentheses is passed as it is
};

constexpr ServerForm server_forms[] = {
    {"ABS", "ABS(", ", ", ")", 1},
    {"ACOS", "ACOS(", ", ", ")", 1},
    {"ASCII", "ASCII_VAL(", ", ", ")", 1},
    {"ASIN", "ASIN(", ", ", ")", 1},
    {"ATAN", "ATAN(", ", ", ")", 1},
    {"ATAN2", "ATAN2(", ", ", ")", 2},
    {"BIT_LENGTH", "BIT_LENGTH(", ", ", ")", 1},
    {"CEILING", "CEILING(", ", ", ")", 1},
    {"CHAR", "ASCII_CHAR(", ", ", ")", 1},
    {"CHARACTER_LENGTH", "CHAR_LENGTH(", ", ", ")", 1},
    {"CHAR_LENGTH", "CHAR_LENGTH(", ", ", ")", 1},
    {"CONCAT", "(", " || ", ")", 2},
    {"CONVERT", "CAST(", " AS ", ")", 2},
    {"COS", "COS(", ", ", ")", 1},
    {"COT", "COT(", ", ", ")", 1},
    {"CURDATE", "CURRENT_DATE", "", "", 0},
    {"CURRENT_DATE", "CURRENT_DATE", "", "", 0},
    {"CURRENT_TIME", "CURRENT_TIME", "", "", 0},
    {"CURRENT_TIMESTAMP", "CURRENT_TIMESTAMP", "", "", 0},
    {"CURTIME", "CURRENT_TIME", "", "", 0},
    {"DAYOFMONTH", "EXTRACT(DAY FROM ", ", ", ")", 1},
    {"EXP", "EXP(", ", ", ")", 1},
    {"EXTRACT", "EXTRACT(", ", ", ")", -1},
    {"FLOOR", "FLOOR(", ", ", ")", 1},
    {"HOUR", "EXTRACT(HOUR FROM ", ", ", ")", 1},
    {"IFNULL", "COALESCE(", ", ", ")", 2},
    {"LCASE", "LOWER(", ", ", ")", 1},
    {"LEFT", "LEFT(", ", ", ")", 2},
    {"LENGTH", "CHAR_LENGTH(TRIM(TRAILING FROM ", ", ", "))", 1},
    {"LOCATE", "POSITION(", ", ", ")", 2},
    {"LOG", "LN(", ", ", ")", 1},
    {"LOG10", "LOG10(", ", ", ")", 1},
    {"LTRIM", "TRIM(LEADING FROM ", ", ", ")", 1},
    {"MINUTE", "EXTRACT(MINUTE FROM ", ", ", ")", 1},
    {"MOD", "MOD(", ", ", ")", 2},
    {"MONTH", "EXTRACT(MONTH FROM ", ", ", ")", 1},
    {"MONTHNAME",
     "TRIM(TRAILING FROM DECODE(EXTRACT(MONTH FROM ", ", ",
     "), 1, 'January', 2, 'February', 3, 'March', 4, 'April', 5, 'May', 6, 'June', 7, 'July', 8, 'August', "
     "9, 'September', 10, 'October', 11, 'November', 12, 'December'))",
     1},
    {"NOW", "CURRENT_TIMESTAMP", "", "", 0},
    {"OCTET_LENGTH", "OCTET_LENGTH(", ", ", ")", 1},
    {"PI", "PI()", "", "", 0},
    {"POSITION", "POSITION(", ", ", ")", -1},
    {"POWER", "POWER(", ", ", ")", 2},
    {"QUARTER", "((EXTRACT(MONTH FROM ", ", ", ") + 2) / 3)", 1},
    {"RAND", "RAND()", "", "", 0},
    {"REPLACE", "REPLACE(", ", ", ")", 3},
    {"RIGHT", "RIGHT(", ", ", ")", 2},
    {"ROUND", "ROUND(", ", ", ")", 2},
    {"RTRIM", "TRIM(TRAILING FROM ", ", ", ")", 1},
    {"SECOND", "CAST(FLOOR(EXTRACT(SECOND FROM ", ", ", ")) AS INTEGER)", 1},
    {"SIGN", "SIGN(", ", ", ")", 1},
    {"SIN", "SIN(", ", ", ")", 1},
    {"SPACE", "LPAD('', ", ", ", ")", 1},
    {"SQRT", "SQRT(", ", ", ")", 1},
    {"TAN", "TAN(", ", ", ")", 1},
    {"TRUNCATE", "TRUNC(", ", ", ")", 2},
    {"UCASE", "UPPER(", ", ", ")", 1},
    {"YEAR", "EXTRACT(YEAR FROM ", ", ", ")", 1},
};

// EXTRACT(SECOND FROM x) gives whole seconds, as the library's EXTRACT and
// SECOND do; Firebird's EXTRACT gives the fraction too.
const ServerForm extract_whole_seconds = {"EXTRACT", "CAST(FLOOR(EXTRACT(", ", ", ")) AS INTEGER)", -1};

const ServerForm *server_form(std::string_view name)
{
    for (const ServerForm &f : server_forms)
        if (is_word(name, f.name)) return &f;
    return nullptr;
}

// Functions whose answer changes from row to row or from one execution to
// the next: never evaluated when the statement is prepared.
bool volatile_function(std::string_view name)
{
    for (std::string_view n : {"CURDATE", "CURTIME", "NOW", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP"})
        if (is_word(name, n)) return true;
    return false;
}

// The ODBC type names of CONVERT and Firebird's types for them.
const char *firebird_type(std::string_view odbc)
{
    static const std::pair<std::string_view, const char *> types[] = {
        {"SQL_BIGINT", "BIGINT"},
        {"SQL_INTEGER", "INTEGER"},
        {"SQL_SMALLINT", "SMALLINT"},
        {"SQL_DOUBLE", "DOUBLE PRECISION"},
        {"SQL_FLOAT", "DOUBLE PRECISION"},
        {"SQL_REAL", "FLOAT"},
        {"SQL_CHAR", "VARCHAR(8191)"},
        {"SQL_VARCHAR", "VARCHAR(8191)"},
        {"SQL_WCHAR", "VARCHAR(8191)"},
        {"SQL_WVARCHAR", "VARCHAR(8191)"},
        {"SQL_DATE", "DATE"},
        {"SQL_TIME", "TIME"},
        {"SQL_TIMESTAMP", "TIMESTAMP"},
        {"SQL_TYPE_DATE", "DATE"},
        {"SQL_TYPE_TIME", "TIME"},
        {"SQL_TYPE_TIMESTAMP", "TIMESTAMP"},
        {"SQL_NUMERIC", "NUMERIC(18,4)"},
        {"SQL_DECIMAL", "DECIMAL(18,4)"},
        {"SQL_BIT", "BOOLEAN"},
    };
    for (auto [name, firebird] : types)
        if (is_word(odbc, name)) return firebird;
    return nullptr;
}

// The placeholder column of a per-row function: a NULL of its result's type.
const char *placeholder(const FunctionEntry *entry)
{
    uint32_t r = entry->result_type;
    if (r & 0x002) return "CAST(NULL AS INTEGER)";
    if (r & 0x008) return "CAST(NULL AS DOUBLE PRECISION)";
    if (r & 0x010) return "CAST(NULL AS DATE)";
    if (r & 0x020) return "CAST(NULL AS TIME)";
    if (r & 0x040) return "CAST(NULL AS TIMESTAMP)";
    return "CAST(NULL AS VARCHAR(8191))";
}

// ---- The scanner ----------------------------------------------------------------

// What an argument of a call consists of, as far as telling a literal goes.
struct Argument {
    size_t first_piece = 0, end_piece = 0;
    int tokens = 0;
    Token kinds[2] = {Token::other, Token::other};
    std::string_view texts[2];
    Value *value = nullptr; // an escape inside that became a literal
    bool has_marker = false;
};

enum class Escape { unknown, date, time, timestamp, fn, oj, escape, call, interval };

struct Frame {
    Escape kind = Escape::unknown;
    size_t open_piece = 0;     // '{'
    size_t size_at_open = 0;   // output bytes before the escape
    bool keyword_seen = false; // the escape's keyword (or "?=") was read
    bool returns = false;      // {?=call ...}
    int depth = 0;             // parentheses inside the escape
    // {fn}
    std::string_view name;
    size_t name_piece = npos, call_open = npos, call_close = npos;
    std::vector<size_t> commas;
    std::vector<Argument> arguments;
    // {d}, {t}, {ts}, {escape}
    int tokens = 0;
    std::string_view literal;
    // the whole escape is an item of the outermost select list
    bool select_item = false;
};

// The open escapes, innermost last. Frames are kept when popped and reset
// when pushed again, so their vectors keep their storage.
class FrameStack {
public:
    bool empty() const { return used_ == 0; }
    size_t size() const { return used_; }
    Frame &back() { return stack_[used_ - 1]; }
    Frame &push()
    {
        if (used_ == stack_.size()) stack_.emplace_back();
        Frame &f = stack_[used_++];
        std::vector<size_t> commas = std::move(f.commas);
        std::vector<Argument> arguments = std::move(f.arguments);
        commas.clear();
        arguments.clear();
        f = Frame{};
        f.commas = std::move(commas);
        f.arguments = std::move(arguments);
        return f;
    }
    void pop() { --used_; }

private:
    std::vector<Frame> stack_;
    size_t used_ = 0;
};

class Scanner {
public:
    Scanner(std::string_view text, const ScanContext &ctx, Translation &out) : text_(text), ctx_(ctx), out_(out) {}
    bool run();

private:
    bool fail(const char *sqlstate, const std::string &message);
    void emit(std::string_view piece);
    void set_piece(size_t index, std::string_view text);
    std::string_view own(std::string text);
    bool token(Token kind, std::string_view piece);
    bool significant(Token kind, std::string_view piece, Value *value);
    bool top_level(Token kind, std::string_view piece);
    bool order_by_sorts_by_row_function(Token kind, std::string_view piece);
    bool open_escape();
    bool close_escape();
    bool close_fn(Frame &f, Value *&result);
    bool close_literal(Frame &f, Value *&result);
    Value *argument_value(const Argument &a);
    bool evaluate(Frame &f, const FunctionEntry *entry, std::vector<Value *> &values, Value *&result);
    bool check_result_size(Frame &f, const FunctionEntry *entry, Value **values, size_t count);
    bool print_literal(Frame &f, Value *value);
    std::string_view server_number(std::string_view piece);
    bool server_call(Frame &f, const ServerForm &form);
    bool row_call(Frame &f, const FunctionEntry *entry);
    void replace_frame(Frame &f, std::string_view text);
    std::string argument_text(const Argument &a) const;

    std::string_view text_;
    const ScanContext &ctx_;
    Translation &out_;
    std::vector<std::string_view> pieces_;
    std::deque<std::string> owned_;
    size_t size_ = 0; // bytes of all pieces
    FrameStack frames_;
    EvalContext *eval_ = nullptr; // made at the first call evaluated
    // the outermost statement, outside every escape and parenthesis
    int depth_ = 0;
    bool first_word_ = true, in_select_ = false, item_start_ = false, skip_next_ = false;
    bool values_statement_ = false; // a query or a change: its literals are values
    bool star_ = false, union_ = false;
    size_t items_ = 0;             // select items so far (commas + 1)
    size_t from_piece_ = npos;     // the FROM ending the select list
    std::vector<std::string> hidden_;
    std::vector<size_t> row_items_; // select item of each row function
    bool item_check_ = false;       // a row function's item must end at the next token
    bool alias_next_ = false, distinct_ = false;
    int order_ = 0;                 // 1 after ORDER, 2 in ORDER BY
    std::vector<std::string_view> row_aliases_;
};

bool Scanner::fail(const char *sqlstate, const std::string &message)
{
    post_diagnostic(ctx_.stmt->error_header, ctx_.vendor, sqlstate, message);
    return false;
}

void Scanner::emit(std::string_view piece)
{
    pieces_.push_back(piece);
    size_ += piece.size();
}

void Scanner::set_piece(size_t index, std::string_view text)
{
    size_ = size_ - pieces_[index].size() + text.size();
    pieces_[index] = text;
}

std::string_view Scanner::own(std::string text)
{
    owned_.push_back(std::move(text));
    return owned_.back();
}

// The escape becomes one piece: `text`.
void Scanner::replace_frame(Frame &f, std::string_view text)
{
    for (size_t i = f.open_piece; i < pieces_.size(); ++i)
        size_ -= pieces_[i].size();
    pieces_.resize(f.open_piece);
    emit(text);
}

std::string Scanner::argument_text(const Argument &a) const
{
    std::string s;
    for (size_t i = a.first_piece; i < a.end_piece; ++i)
        s += pieces_[i];
    size_t b = s.find_first_not_of(" \t\r\n\f\v"), e = s.find_last_not_of(" \t\r\n\f\v");
    return b == npos ? std::string() : s.substr(b, e - b + 1);
}

bool Scanner::run()
{
    // Nothing longer reaches the server, so nothing longer is scanned.
    if (text_.size() > firebird_max_statement_bytes)
        return fail("54000", "Program limit exceeded: the statement is " + std::to_string(text_.size()) +
                                 " bytes, Firebird reads at most " + std::to_string(firebird_max_statement_bytes));
    pieces_.reserve(text_.size() / 8 + 8);
    for (size_t i = 0; i < text_.size();) {
        Token kind;
        size_t end = token_end(text_, i, kind);
        if (kind == Token::nul)
            return fail("42000", "Syntax error or access violation: the statement holds a NUL character at byte " +
                                     std::to_string(i + 1) + " of its given length");
        if (!token(kind, text_.substr(i, end - i))) return false;
        i = end;
    }
    if (!frames_.empty())
        return fail("42000", "Syntax error or access violation: an escape clause has no closing '}'");
    if (!out_.row_functions.empty()) {
        if (from_piece_ == npos || union_ || star_ || distinct_)
            return fail("HYC00", "Optional feature not implemented: a scalar function Firebird lacks is evaluated by "
                                 "the driver only in the select list of a single query without *, DISTINCT or "
                                 "UNION");
        std::string columns;
        for (const std::string &h : hidden_)
            columns += ", " + h;
        set_piece(from_piece_, own(columns + " " + std::string(pieces_[from_piece_])));
        for (RowFunction &r : out_.row_functions)
            for (size_t &a : r.arguments)
                if (a != npos) a += items_;
        out_.hidden_columns = hidden_.size();
    }
    if (size_ > firebird_max_statement_bytes)
        return fail("54000", "Program limit exceeded: the statement would be " + std::to_string(size_) +
                                 " bytes, Firebird reads at most " + std::to_string(firebird_max_statement_bytes));
    out_.text.clear();
    out_.text.reserve(size_);
    for (std::string_view p : pieces_)
        out_.text += p;
    return true;
}

bool Scanner::token(Token kind, std::string_view piece)
{
    if (kind == Token::open_brace) return open_escape();
    if (kind == Token::close_brace && !frames_.empty()) return close_escape();
    emit(kind == Token::number && values_statement_ ? server_number(piece) : piece);
    if (kind == Token::space || kind == Token::comment) return true;
    return significant(kind, piece, nullptr);
}

// A token that is not blank or a comment, at the innermost open escape or
// at the outermost level; `value` is set for an escape that became a literal.
bool Scanner::significant(Token kind, std::string_view piece, Value *value)
{
    if (frames_.empty()) return top_level(kind, piece);
    Frame &f = frames_.back();
    if (!f.keyword_seen) {
        f.keyword_seen = true;
        if (kind == Token::question && f.kind == Escape::unknown && !f.returns) { // {?=call}
            f.returns = true;
            f.keyword_seen = false;
            set_piece(pieces_.size() - 1, "");
            return true;
        }
        if (f.returns) {
            if (kind == Token::other && piece == "=") {
                f.keyword_seen = false;
                f.returns = false;
                f.kind = Escape::call;
                set_piece(pieces_.size() - 1, "");
                return true;
            }
            return fail("42000", "Syntax error or access violation: {? must be followed by = call");
        }
        if (f.kind == Escape::call) {
            if (!is_word(piece, "CALL")) return fail("42000", "Syntax error or access violation: {?= without call");
            set_piece(pieces_.size() - 1, "EXECUTE PROCEDURE");
            return true;
        }
        if (kind == Token::word) {
            set_piece(pieces_.size() - 1, "");
            if (is_word(piece, "D")) f.kind = Escape::date;
            else if (is_word(piece, "T")) f.kind = Escape::time;
            else if (is_word(piece, "TS")) f.kind = Escape::timestamp;
            else if (is_word(piece, "FN")) f.kind = Escape::fn;
            else if (is_word(piece, "OJ")) f.kind = Escape::oj;
            else if (is_word(piece, "ESCAPE")) {
                f.kind = Escape::escape;
                set_piece(pieces_.size() - 1, "ESCAPE");
            } else if (is_word(piece, "CALL")) {
                f.kind = Escape::call;
                set_piece(pieces_.size() - 1, "EXECUTE PROCEDURE");
            } else if (is_word(piece, "INTERVAL"))
                f.kind = Escape::interval;
            else
                return fail("42000", "Syntax error or access violation: unknown escape clause {" +
                                         std::string(piece.substr(0, 64)) + "}");
            return true;
        }
        return fail("42000", "Syntax error or access violation: an escape clause starts with { and a keyword");
    }
    switch (f.kind) {
    case Escape::date:
    case Escape::time:
    case Escape::timestamp:
    case Escape::escape:
        if (++f.tokens == 1 && kind == Token::string) f.literal = piece;
        return true;
    case Escape::interval:
        return fail("HYC00", "Optional feature not implemented: Firebird has no interval literals");
    case Escape::fn: break;
    default: return true; // {oj}, {call}: passed on as they are
    }
    // {fn name(arguments)}
    if (f.call_close != npos)
        return fail("42000", "Syntax error or access violation: text after the call in {fn " + std::string(f.name) + "}");
    if (f.name_piece == npos) {
        if (kind != Token::word) return fail("42000", "Syntax error or access violation: {fn without a function name");
        f.name = piece;
        f.name_piece = pieces_.size() - 1;
        return true;
    }
    if (f.call_open == npos) {
        if (kind != Token::open_paren)
            return fail("42000", "Syntax error or access violation: {fn " + std::string(f.name) + " without '('");
        f.call_open = pieces_.size() - 1;
        f.depth = 1;
        f.arguments.emplace_back();
        f.arguments.back().first_piece = pieces_.size();
        return true;
    }
    Argument &a = f.arguments.back();
    if (f.depth == 1 && (kind == Token::comma || kind == Token::close_paren)) {
        a.end_piece = pieces_.size() - 1;
        if (kind == Token::close_paren) {
            f.depth = 0;
            f.call_close = pieces_.size() - 1;
            if (f.arguments.size() == 1 && a.tokens == 0) f.arguments.clear(); // NAME()
            return true;
        }
        f.commas.push_back(pieces_.size() - 1);
        f.arguments.emplace_back();
        f.arguments.back().first_piece = pieces_.size();
        return true;
    }
    if (kind == Token::open_paren) ++f.depth;
    if (kind == Token::close_paren) --f.depth;
    if (kind == Token::question) a.has_marker = true;
    if (a.tokens < 2) {
        a.kinds[a.tokens] = kind;
        a.texts[a.tokens] = piece;
        if (value) a.value = value;
    }
    ++a.tokens;
    return true;
}

// The outermost statement: where its select list begins and ends, and
// whether an escape stands there as a whole item.
bool Scanner::top_level(Token kind, std::string_view piece)
{
    if (item_check_) {
        // After the item: a comma, FROM, or its alias (AS name, or name).
        item_check_ = false;
        bool ends_item = kind == Token::comma || (kind == Token::word && !is_word(piece, "COLLATE"));
        if (!ends_item) {
            return fail("HYC00", "Optional feature not implemented: a scalar function Firebird lacks is evaluated by "
                                 "the driver only as a whole item of the select list");
        }
        if (kind == Token::word && is_word(piece, "AS")) alias_next_ = true;
        else if (kind == Token::word && !is_word(piece, "FROM")) row_aliases_.push_back(piece);
    } else if (alias_next_) {
        alias_next_ = false;
        if (kind == Token::word || kind == Token::identifier) row_aliases_.push_back(piece);
    }
    bool start = item_start_;
    item_start_ = false;
    if (kind == Token::open_paren) ++depth_;
    if (kind == Token::close_paren) --depth_;
    if (kind == Token::word && first_word_) {
        first_word_ = false;
        if (is_word(piece, "SELECT")) in_select_ = item_start_ = true, items_ = 1;
        values_statement_ = is_word(piece, "SELECT") || is_word(piece, "INSERT") || is_word(piece, "UPDATE") ||
                            is_word(piece, "DELETE") || is_word(piece, "MERGE") || is_word(piece, "WITH");
        return true;
    }
    first_word_ = false;
    if (depth_ != 0) return true;
    if (kind == Token::word && is_word(piece, "UNION")) union_ = true;
    if (!out_.row_functions.empty() && !order_by_sorts_by_row_function(kind, piece)) return false;
    if (!in_select_) return true;
    if (skip_next_) {
        skip_next_ = false;
        item_start_ = true;
        return true;
    }
    if (kind == Token::word && start &&
        (is_word(piece, "DISTINCT") || is_word(piece, "ALL") || is_word(piece, "FIRST") || is_word(piece, "SKIP"))) {
        skip_next_ = is_word(piece, "FIRST") || is_word(piece, "SKIP");
        item_start_ = !skip_next_;
        if (is_word(piece, "DISTINCT")) distinct_ = true;
        return true;
    }
    if (kind == Token::word && is_word(piece, "FROM")) {
        in_select_ = false;
        from_piece_ = pieces_.size() - 1;
        return true;
    }
    if (kind == Token::comma) {
        ++items_;
        item_start_ = true;
    }
    if (kind == Token::other && piece == "*") star_ = true;
    return true;
}

// The server sorts before the driver evaluates: an ORDER BY naming a
// per-row column (by position or alias) would sort by its placeholder.
bool Scanner::order_by_sorts_by_row_function(Token kind, std::string_view piece)
{
    if (kind == Token::word && is_word(piece, "ORDER")) {
        order_ = 1;
        return true;
    }
    if (order_ == 1) order_ = kind == Token::word && is_word(piece, "BY") ? 2 : 0;
    if (order_ != 2) return true;
    bool named = false;
    if (kind == Token::number && piece.find_first_not_of("0123456789") == npos && piece.size() < 10) {
        size_t position = 0;
        for (char c : piece)
            position = position * 10 + size_t(c - '0');
        for (const RowFunction &r : out_.row_functions)
            named = named || r.column + 1 == position;
    }
    if (kind == Token::word || kind == Token::identifier)
        for (std::string_view alias : row_aliases_)
            named = named || (kind == Token::word ? is_word(piece, alias) : piece == alias);
    if (!named) return true;
    return fail("HYC00", "Optional feature not implemented: ORDER BY a column the driver evaluates on each row");
}

bool Scanner::open_escape()
{
    if (frames_.size() >= size_t(escape_max_depth))
        return fail("42000", "Syntax error or access violation: escape clauses nest deeper than " +
                                 std::to_string(escape_max_depth) + " levels");
    bool select_item = frames_.empty() && depth_ == 0 && in_select_ && item_start_;
    Frame &f = frames_.push();
    f.open_piece = pieces_.size();
    f.size_at_open = size_;
    f.select_item = select_item;
    emit("");
    return true;
}

bool Scanner::close_escape()
{
    Frame &f = frames_.back();
    emit("");
    if (!f.keyword_seen) return fail("42000", "Syntax error or access violation: an empty escape clause {}");
    Value *result = nullptr;
    bool ok = true;
    switch (f.kind) {
    case Escape::date:
    case Escape::time:
    case Escape::timestamp: ok = close_literal(f, result); break;
    case Escape::escape:
        if (f.tokens != 1 || f.literal.empty())
            ok = fail("42000", "Syntax error or access violation: {escape} takes one character literal");
        break;
    case Escape::fn: ok = close_fn(f, result); break;
    case Escape::interval: ok = fail("HYC00", "Optional feature not implemented: Firebird has no interval literals"); break;
    default: break;
    }
    if (!ok) return false;
    bool select_item = f.select_item && !out_.row_functions.empty() && out_.row_functions.back().column == npos;
    frames_.pop();
    if (select_item) {
        out_.row_functions.back().column = items_ - 1;
        item_check_ = true;
        item_start_ = false;
        return true;
    }
    return significant(result ? Token::string : Token::other, "", result);
}

bool Scanner::close_literal(Frame &f, Value *&result)
{
    static const int codes[] = {KV_LITERAL_DATE, KV_LITERAL_TIME, KV_LITERAL_TIMESTAMP};
    int code = codes[int(f.kind) - int(Escape::date)];
    Value *v = f.tokens == 1 && !f.literal.empty() ? MakeLiteral(code, std::string(f.literal).c_str(), ctx_.mem) : nullptr;
    if (!v) return fail("42000", "Syntax error or access violation: the escape {" +
                                     std::string(f.kind == Escape::date ? "d" : f.kind == Escape::time ? "t" : "ts") +
                                     "} holds no literal of its type");
    v->indicator = 0;
    result = v;
    return print_literal(f, v);
}

// The value of an argument that is a literal, or NULL.
Value *Scanner::argument_value(const Argument &a)
{
    std::string t0(a.texts[0]);
    if (a.tokens == 1) {
        if (a.value) return a.value;
        switch (a.kinds[0]) {
        case Token::string: return MakeLiteral(KV_LITERAL_STRING, t0.c_str(), ctx_.mem);
        case Token::number: break;
        case Token::word: {
            if (is_word(a.texts[0], "NULL")) {
                Value *v = MakeNull(ctx_.mem);
                if (v) v->indicator = SQL_NULL_DATA;
                return v;
            }
            // The interval keyword of TIMESTAMPADD and TIMESTAMPDIFF.
            if (a.texts[0].size() > 8 && kv_ascii_ncasecmp(t0.c_str(), "SQL_TSI_", 8) == 0)
                return MakeLiteral(KV_LITERAL_STRING, ("'" + t0 + "'").c_str(), ctx_.mem);
            return nullptr;
        }
        default: return nullptr;
        }
    } else if (a.tokens == 2 && a.kinds[0] == Token::word && a.kinds[1] == Token::string) {
        int code = is_word(a.texts[0], "DATE")        ? KV_LITERAL_DATE
                   : is_word(a.texts[0], "TIME")      ? KV_LITERAL_TIME
                   : is_word(a.texts[0], "TIMESTAMP") ? KV_LITERAL_TIMESTAMP
                                                      : 0;
        return code ? MakeLiteral(code, std::string(a.texts[1]).c_str(), ctx_.mem) : nullptr;
    } else if (!(a.tokens == 2 && a.kinds[0] == Token::other && (t0 == "-" || t0 == "+") &&
                 a.kinds[1] == Token::number)) {
        return nullptr;
    }
    // A number, with the sign before it.
    std::string_view number = a.tokens == 1 ? a.texts[0] : a.texts[1];
    bool negative = a.tokens == 2 && t0 == "-";
    std::string digits(number);
    Value *v;
    size_t e = digits.find_first_of("eE"), point = digits.find('.');
    if (e != npos)
        v = MakeFloat(digits.c_str(), ctx_.mem);
    else if (point == npos)
        v = MakeInteger(digits.c_str(), ctx_.mem);
    else
        v = MakeNumeric(point ? digits.substr(0, point).c_str() : nullptr, digits.substr(point + 1).c_str(), ctx_.mem);
    if (!v) return nullptr;
    if (negative) {
        if (v->type == VT_INTEGER) v->data.i = -v->data.i;
        else if (v->type == VT_DOUBLE) v->data.d = -v->data.d;
        else if (v->type == VT_NUMERIC) v->data.num.sign = 0;
    }
    return v;
}

// A date of the library's calendar that Firebird's (the Gregorian calendar
// throughout) has no literal for: 29 February of 1700, 1500, ...
bool julian_only(const Value *v)
{
    if (!v || v->indicator == SQL_NULL_DATA || (v->type != VT_DATE && v->type != VT_TIMESTAMP)) return false;
    int year = v->type == VT_DATE ? v->data.date.year : v->data.ts.year;
    int month = v->type == VT_DATE ? v->data.date.month : v->data.ts.month;
    int day = v->type == VT_DATE ? v->data.date.day : v->data.ts.day;
    return month == 2 && day == 29 && year % 100 == 0 && year % 400 != 0;
}

// The bytes of a string argument, trailing blanks included: the sizes below
// hold whether or not a function drops them.
size_t text_length(const Value *v)
{
    if (!v || v->type != VT_STRING || !v->data.s) return 0;
    return size_t(v->length < 0 ? 0 : v->length);
}

// A count argument, saturated at the 64-bit range (NaN as 0).
int64_t integer_of(const Value *v)
{
    double d = v ? get_double_from_value(v) : 0;
    if (!(d == d)) return 0;
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return INT64_MIN;
    return int64_t(d);
}

// The functions whose result can outgrow their arguments are sized before
// they run: a result beyond Firebird's literal limit, or one that would
// take the statement past its limit, is refused without being built.
bool Scanner::check_result_size(Frame &f, const FunctionEntry *entry, Value **v, size_t count)
{
    std::string_view name = entry->name;
    uint64_t bytes = 0;
    if (is_word(name, "SPACE") && count == 1) bytes = uint64_t(std::max<int64_t>(integer_of(v[0]), 0));
    else if (is_word(name, "REPEAT") && count == 2)
        bytes = uint64_t(text_length(v[0])) * uint64_t(std::clamp<int64_t>(integer_of(v[1]), 0, INT32_MAX));
    else if (is_word(name, "INSERT") && count == 4)
        bytes = 2 * uint64_t(text_length(v[0])) + text_length(v[3]);
    else if (is_word(name, "REPLACE") && count == 3) {
        size_t s = text_length(v[0]), t = text_length(v[1]), u = text_length(v[2]);
        uint64_t found = 0;
        if (t && u > t)
            for (std::string_view text(v[0]->data.s, s); (s = text.find(std::string_view(v[1]->data.s, t))) != npos;
                 text.remove_prefix(s + t))
                ++found;
        bytes = t ? text_length(v[0]) + found * (u > t ? u - t : 0) : text_length(v[0]) + (text_length(v[0]) + 1) * u;
    } else
        return true;
    for (size_t i = 0; i < count; ++i)
        if (v[i] && v[i]->indicator == SQL_NULL_DATA) return true;
    if (bytes > firebird_max_literal_bytes || f.size_at_open + bytes > firebird_max_statement_bytes)
        return fail("54000", "Program limit exceeded: {fn " + std::string(f.name) + "} would make a literal of " +
                                 std::to_string(bytes) + " bytes, Firebird reads at most " +
                                 std::to_string(firebird_max_literal_bytes));
    return true;
}

Value *identity(void *expression, EvalContext *, int, void *) { return static_cast<Value *>(expression); }

// execute_function under the context's jump buffer: NULL with *failed set
// after the error exit (the library posted the diagnostic).
Value *run_function(const FunctionEntry *entry, EvalContext *ctx, int32_t argc, Value **argv, bool *failed)
{
    if (setjmp(ctx->jump) != 0) {
        *failed = true;
        return nullptr;
    }
    return execute_function(entry, ctx, argc, argv, 0, nullptr);
}

bool Scanner::evaluate(Frame &f, const FunctionEntry *entry, std::vector<Value *> &values, Value *&result)
{
    if (!check_result_size(f, entry, values.data(), values.size())) return false;
    if (!eval_) {
        eval_ = static_cast<EvalContext *>(kv_mem_alloc(ctx_.mem, sizeof(EvalContext)));
        if (!eval_) return fail("HY001", "Memory allocation error");
        std::memset(static_cast<void *>(eval_), 0, sizeof *eval_);
        eval_->stmt = ctx_.stmt;
        eval_->mem = ctx_.mem;
        eval_->evaluate = identity;
    }
    bool failed = false;
    result = run_function(entry, eval_, int32_t(values.size()), values.data(), &failed);
    return !failed;
}

struct PrintBuffer {
    std::string text;
    static int append(const char *piece, void *self)
    {
        static_cast<PrintBuffer *>(self)->text += piece;
        return 0;
    }
};

// An approximate numeric literal of the application's as Firebird reads the
// double it denotes: as it is where Firebird reads it exactly, otherwise in
// the printer's Firebird form of that double. Only queries and changes are
// rewritten: a column default or a PSQL declaration takes no expression. A
// literal past the double's range is left for the server to refuse.
std::string_view Scanner::server_number(std::string_view piece)
{
    size_t exponent = piece.find_first_of("eE");
    if (exponent == npos || sql92_firebird_reads_exactly(piece.data(), piece.size())) return piece;
    Value *v = MakeFloat(std::string(piece).c_str(), ctx_.mem);
    bool underflow = v && v->data.d == 0 && piece.substr(0, exponent).find_first_of("123456789") != npos;
    if (!v || !std::isfinite(v->data.d) || underflow) return piece;
    PrintBuffer out;
    if (sql92_print_expression_ex(v, PrintBuffer::append, &out, KV_PRINT_FIREBIRD) != 0) return piece;
    return own(std::move(out.text));
}

// Writes `value` in place of the escape with the library's printer, in the
// forms Firebird reads back as the same value (doubles exact to the bit,
// timestamps to the ten-thousandth of a second).
bool Scanner::print_literal(Frame &f, Value *value)
{
    if (value->indicator != SQL_NULL_DATA) {
        if (value->type == VT_DOUBLE && !std::isfinite(value->data.d))
            return fail("22003", "Numeric value out of range: {fn " + std::string(f.name) + "} has no finite result");
        if (value->type == VT_STRING && size_t(std::max(value->length, 0)) > firebird_max_literal_bytes)
            return fail("54000", "Program limit exceeded: a literal of " + std::to_string(value->length) +
                                     " bytes, Firebird reads at most " + std::to_string(firebird_max_literal_bytes));
    }
    // The value becomes the timestamp Firebird holds, so that an enclosing
    // function computes with what a column would hold (finer digits gone).
    if (value->type == VT_TIMESTAMP) value->data.ts.fraction -= value->data.ts.fraction % KV_FIREBIRD_FRACTION_UNIT;
    PrintBuffer out;
    if (sql92_print_expression_ex(value, PrintBuffer::append, &out, KV_PRINT_FIREBIRD) != 0)
        return fail("HY000", "General error: the value has no literal");
    replace_frame(f, own(std::move(out.text)));
    return true;
}

// The call rewritten into Firebird's form: the head, the commas and the
// close of the call change; the arguments stay where they are.
bool Scanner::server_call(Frame &f, const ServerForm &form)
{
    for (size_t i = f.open_piece; i <= f.call_open && i < pieces_.size(); ++i)
        set_piece(i, "");
    set_piece(f.name_piece, form.prefix);
    if (form.arguments == 0) {
        // No arguments are written (CURRENT_TIME's precision is not Firebird's business).
        for (size_t i = f.name_piece + 1; i < pieces_.size(); ++i)
            set_piece(i, "");
        return true;
    }
    if (f.call_open == npos) return fail("42000", "Syntax error or access violation: {fn " + std::string(f.name) + "} needs its arguments");
    for (size_t c : f.commas) {
        set_piece(c, form.separator);
        if (c + 1 < pieces_.size() && !pieces_[c + 1].empty() && blank(static_cast<unsigned char>(pieces_[c + 1][0])))
            set_piece(c + 1, ""); // the separator brings its own blank
    }
    set_piece(f.call_close, form.suffix);
    if (is_word(form.name, "CONVERT")) {
        const Argument &type = f.arguments[1];
        const char *firebird = type.tokens == 1 ? firebird_type(type.texts[0]) : nullptr;
        if (!firebird)
            return fail("HYC00", "Optional feature not implemented: CONVERT to " + argument_text(type));
        for (size_t i = type.first_piece; i < type.end_piece; ++i)
            set_piece(i, "");
        set_piece(type.first_piece, firebird);
    }
    return true;
}

// A whole select item that the driver evaluates on every row.
bool Scanner::row_call(Frame &f, const FunctionEntry *entry)
{
    if (!f.select_item || !ctx_.row_functions_allowed)
        return fail("HYC00", "Optional feature not implemented: Firebird has no form of " + std::string(entry->name) +
                                 " that answers as ODBC does, and the driver evaluates it on column arguments only "
                                 "as a whole item of the select list");
    RowFunction r;
    r.entry = entry;
    r.column = npos;
    for (const Argument &a : f.arguments) {
        if (a.has_marker)
            return fail("HYC00", "Optional feature not implemented: a parameter marker in the arguments of " +
                                     std::string(entry->name));
        Value *v = argument_value(a);
        r.constants.push_back(v);
        if (v) {
            r.arguments.push_back(npos);
        } else {
            r.arguments.push_back(hidden_.size());
            hidden_.push_back(argument_text(a));
        }
    }
    out_.row_functions.push_back(std::move(r));
    replace_frame(f, placeholder(entry));
    return true;
}

bool Scanner::close_fn(Frame &f, Value *&result)
{
    if (f.name_piece == npos) return fail("42000", "Syntax error or access violation: {fn} without a function name");
    if (f.call_open != npos && f.call_close == npos)
        return fail("42000", "Syntax error or access violation: {fn " + std::string(f.name) + "} has no closing ')'");
    const ServerForm *form = server_form(f.name);
    if (form && form->arguments < 0) {
        bool seconds = is_word(f.name, "EXTRACT") && f.arguments.size() == 1 && f.arguments[0].tokens > 0 &&
                       is_word(f.arguments[0].texts[0], "SECOND");
        return server_call(f, seconds ? extract_whole_seconds : *form);
    }
    if (form && form->arguments == 0 && !f.arguments.empty() && !volatile_function(f.name))
        form = nullptr; // RAND(seed): the server's RAND takes none
    std::string name(f.name);
    int32_t id = sql92_get_function_id(name.c_str(), 0);
    const FunctionEntry *entry = id >= 0 ? sql92_get_function_info(id) : nullptr;
    if (!entry) return fail("42000", "Syntax error or access violation: unknown scalar function " + name);
    int32_t least = 0, most = 0;
    sql92_get_function_arg_range(id, &least, &most);
    int32_t given = int32_t(f.arguments.size());
    if (given < least || given > most)
        return fail("42000", "Syntax error or access violation: " + name + " takes " + std::to_string(least) +
                                 (least == most ? "" : " to " + std::to_string(most)) + " arguments, not " +
                                 std::to_string(given));
    if (!volatile_function(name) && !(is_word(name, "RAND") && given == 0)) {
        std::vector<Value *> values;
        for (const Argument &a : f.arguments) {
            if (a.has_marker) break;
            Value *v = argument_value(a);
            if (!v) break;
            values.push_back(v);
        }
        if (values.size() == f.arguments.size()) {
            if (!evaluate(f, entry, values, result)) return false;
            // A result the server could not read as text (half a UTF-8
            // character, say) is left to the server's own form.
            bool readable = !result || result->type != VT_STRING || result->indicator == SQL_NULL_DATA ||
                            kv_utf8_is_valid(result->data.s, size_t(std::max(result->length, 0)));
            if (result && julian_only(result)) {
                // No literal can carry it: the driver hands it out itself.
                if (f.select_item && ctx_.row_functions_allowed) return row_call(f, entry);
                return fail("22008", "Datetime field overflow: " + name +
                                         " gives a date of the Julian calendar that Firebird cannot hold");
            }
            if (result && (readable || !form)) {
                if (!readable)
                    return fail("22018", "Invalid character value: " + name + " gives text that is not UTF-8");
                return print_literal(f, result);
            }
            result = nullptr;
        }
    }
    if (form) return server_call(f, *form);
    return row_call(f, entry);
}

} // namespace

bool translate_sql(std::string_view text, const ScanContext &ctx, Translation &out)
{
    out = Translation{};
    Scanner scanner(text, ctx, out);
    return scanner.run();
}

} // namespace kvfb
