/*
 * Parses TOML text into a tree of Tables and formats parse errors with the source line and carets.
 * It also supplies the typed checks RecordReader uses, and writes strings back in a TOML quoted
 * form. detail::Parser checks that the whole text is UTF-8, then makes one pass with a byte index,
 * building each value as it is read, with the byte Range it came from. Tables keep their members
 * in insertion order and record an origin and a section number. Those two decide whether a later
 * header or dotted key may extend a table or is a duplicate.
 */
#include "core/toml.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/escape.hpp"
#include "core/excerpt.hpp"
#include "core/json.hpp"
#include "core/numfmt.hpp"
#include "core/utf8.hpp"

namespace movra::core::toml {

// Linear search that returns the first match. The parser rejects duplicate keys, so there is at
// most one match.
const Member* Table::find_member(std::string_view key) const {
    for (const Member& m : members_)
        if (m.key == key) return &m;
    return nullptr;
}

const Value* Table::find(std::string_view key) const {
    const Member* m = find_member(key);
    return m ? &m->value : nullptr;
}

namespace {

// A byte that may not stand in a string or comment: controls other than tab.
bool is_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

// Writes exactly `width` digits, zero-padded, with higher digits dropped; for example, 7 with
// width 2 gives "07". The value is taken as non-negative.
void append_digits(std::string& out, int value, int width) {
    char buf[16];
    for (int k = width - 1; k >= 0; --k) {
        buf[k] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buf, static_cast<std::size_t>(width));
}

}  // namespace

// Writes the date, the time, or both, joined by 'T', then any offset.
std::string DateTime::text() const {
    std::string out;
    if (has_date) {
        append_digits(out, year, 4);
        out += '-';
        append_digits(out, month, 2);
        out += '-';
        append_digits(out, day, 2);
    }
    if (has_date && has_time) out += 'T';
    if (has_time) {
        append_digits(out, hour, 2);
        out += ':';
        append_digits(out, minute, 2);
        out += ':';
        append_digits(out, second, 2);
        // The fraction is written as nine digits with trailing zeros cut; 120000000 ns becomes
        // ".12". Because nanosecond is nonzero, the trimming stops at a nonzero digit.
        if (nanosecond != 0) {
            std::string frac;
            append_digits(frac, static_cast<int>(nanosecond), 9);
            while (frac.back() == '0') frac.pop_back();
            out += '.';
            out += frac;
        }
    }
    // 'Z' writes itself, '+' or '-' writes the sign and HH:MM, and 0 writes no offset.
    if (offset == 'Z') {
        out += 'Z';
    } else if (offset != 0) {
        out += offset;
        append_digits(out, offset_hour, 2);
        out += ':';
        append_digits(out, offset_minute, 2);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Errors

namespace {

// Characters of a stretch: code points when it is well-formed UTF-8, bytes
// otherwise.
std::size_t count_chars(std::string_view s) {
    // Counts every byte that is not a continuation byte (10xxxxxx), which gives one per code point
    // in valid UTF-8.
    if (!utf8::valid(s)) return s.size();
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

// Builds the line, column and caret count for a byte range. A range starting past the end is
// clamped to the last byte, and the excess is added to the column; for text "ab" and begin 3, pos
// becomes 1, excess 2, and the column 1+1+2 = 4.
Error error_at(std::string_view text, Range range, std::string message) {
    Error e;
    e.message = std::move(message);
    // Empty text yields the message alone, with line and column left at Error's defaults.
    if (text.empty()) return e;
    std::size_t pos = range.begin;
    std::size_t excess = 0;
    if (pos >= text.size()) {
        excess = pos - (text.size() - 1);
        pos = text.size() - 1;
    }
    // The search starts at pos-1, so a newline at pos belongs to the line it ends.
    const std::size_t before = pos == 0 ? std::string_view::npos : text.rfind('\n', pos - 1);
    const std::size_t line_start = before == std::string_view::npos ? 0 : before + 1;
    std::uint64_t line = 1;
    for (std::size_t k = 0; k < line_start; ++k)
        if (text[k] == '\n') ++line;
    std::size_t line_end = text.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = text.size();
    std::size_t content_end = line_end;
    // A CR is cut from the shown line only when an LF follows it; a lone CR at the very end of the
    // text stays.
    if (content_end > line_start && text[content_end - 1] == '\r' && content_end < text.size())
        --content_end;
    e.line = line;
    e.column = 1 + count_chars(text.substr(line_start, pos - line_start)) + excess;
    e.source_line = std::string(text.substr(line_start, content_end - line_start));
    std::size_t carets = 0;
    // The carets span the range clipped to the line's content and are counted in characters. There
    // is always at least one, so empty ranges and ranges at a line end still show a caret.
    if (range.begin < text.size() && range.begin < content_end) {
        const std::size_t stop = std::min(range.end, content_end);
        if (stop > range.begin) carets = count_chars(text.substr(range.begin, stop - range.begin));
    }
    e.carets = std::max<std::size_t>(carets, 1);
    return e;
}

std::string Error::display() const {
    const std::string l = std::to_string(line);
    const std::string gutter(l.size() + 1, ' ');
    std::string out = "TOML parse error at line " + l + ", column " + std::to_string(column) + "\n";
    out += gutter + "|\n";
    // A long line shows its excerpt; carets beyond it stand under the "…".
    std::uint64_t first = column, count = carets;
    // A shorter excerpt_head means the shown line is cut. The carets are then confined to columns
    // 1 through kExcerptChars+1, the last being where the ellipsis stands, and at least one is
    // kept.
    if (core::excerpt_head(source_line).size() < source_line.size()) {
        const std::uint64_t ellipsis = core::kExcerptChars + 1;
        first = std::min(column, ellipsis);
        const std::uint64_t last =
            std::max(first, std::min<std::uint64_t>(column + carets - 1, ellipsis));
        count = last - first + 1;
    }
    out += l + " | " + core::excerpt(source_line) + "\n";
    // The gutter, the bar and `first` spaces put the caret for column 1 directly under the first
    // character after "| ".
    out += gutter + "|" + std::string(first, ' ') + std::string(count, '^') + "\n";
    out += message + "\n";
    return out;
}

// ---------------------------------------------------------------------------
// Reading

namespace detail {

namespace {

// Bounds the recursion through value, array and inline_table, and also the number of parts in a
// key path.
constexpr int kMaxDepth = 80;  // inline containers nested this deep, and key paths this long
constexpr const char* kRecursion = "recursion limit exceeded";

struct KeyPart {
    std::string name;
    Range range;
};

bool is_bare_key_char(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A key written as TOML would: bare when it can be, else quoted.
std::string key_text(std::string_view k) {
    bool bare = !k.empty();
    for (char c : k) bare = bare && is_bare_key_char(static_cast<unsigned char>(c));
    if (bare) return std::string(k);
    std::string out;
    json::append_string(out, k);
    return out;
}

std::string path_text(const std::vector<std::string>& path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i) out += '.';
        out += key_text(path[i]);
    }
    return out;
}

// Gregorian leap rule: a year divisible by 100 is a leap year only if it is also divisible by 400.
// The year itself is never range-checked.
bool days_ok(int year, int month, int day) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int max = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= max;
}

}  // namespace

// A single-use, one-pass reader over s_ with byte index i_. current_ and current_path_ are the
// table that key/value lines fill, and each header moves them. sections_ numbers each header and
// inline table so that dotted keys can tell whose table they may extend.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    // Every failing path goes through fail, so err_ is always set when document returns false.
    Result<Table, Error> run() {
        root_.origin_ = Table::Origin::Root;
        if (!document()) return unexpected(std::move(*err_));
        return std::move(root_);
    }

private:
    // ------------------------------------------------------------ basics

    int peek(std::size_t k = 0) const {
        // Past the end this returns -1, so every comparison with a character simply fails.
        return i_ + k < s_.size() ? static_cast<unsigned char>(s_[i_ + k]) : -1;
    }
    bool eof() const { return i_ >= s_.size(); }

    bool fail(Range r, std::string message) {
        // Only the first error is kept; later failures return false without replacing it.
        if (!err_) err_ = error_at(s_, r, std::move(message));
        return false;
    }
    // One character at the reader's position, or the empty range at the end.
    bool fail_here(std::string message) {
        // At the end the range is empty (size, size), and error_at clamps it.
        return fail(Range{i_, std::min(i_ + 1, s_.size())}, std::move(message));
    }

    void skip_ws() {
        while (peek() == ' ' || peek() == '\t') ++i_;
    }

    bool at_newline() const { return peek() == '\n' || (peek() == '\r' && peek(1) == '\n'); }

    // A comment, when one starts here, up to (not including) its line end.
    bool comment() {
        // No comment is not an error. Reading stops before the LF or CRLF and leaves the line end
        // to the caller.
        if (peek() != '#') return true;
        ++i_;
        while (!eof() && peek() != '\n') {
            const int c = peek();
            if (c == '\r' && peek(1) == '\n') break;
            if (is_control(static_cast<unsigned char>(c)))
                return fail_here("control character in a comment");
            ++i_;
        }
        return true;
    }

    // Blanks, an optional comment, then a line end or the end of the text.
    bool end_of_line(const char* what) {
        skip_ws();
        if (!comment()) return false;
        if (eof()) return true;
        if (peek() == '\n') {
            ++i_;
            return true;
        }
        if (peek() == '\r' && peek(1) == '\n') {
            i_ += 2;
            return true;
        }
        // A CR not followed by LF is never accepted as a line end.
        if (peek() == '\r') return fail_here("carriage return without a line feed");
        return fail_here(std::string("expected a comment or a new line after ") + what);
    }

    // Blanks, comments and line ends between array elements.
    bool skip_array_space() {
        // Allows any number of blank lines and comments between elements, unlike key/value lines.
        for (;;) {
            skip_ws();
            if (!comment()) return false;
            if (peek() == '\n') {
                ++i_;
            } else if (peek() == '\r' && peek(1) == '\n') {
                i_ += 2;
            } else if (peek() == '\r') {
                return fail_here("carriage return without a line feed");
            } else {
                return true;
            }
        }
    }

    // ------------------------------------------------------------ document

    bool document() {
        // The whole text is checked first, so a bad byte anywhere is reported before any syntax
        // error. A byte-order mark is skipped only at the very start.
        if (!utf8_check()) return false;
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
        current_ = &root_;
        current_path_.clear();
        for (;;) {
            skip_ws();
            if (eof()) return true;
            const int c = peek();
            if (c == '[') {
                if (!header()) return false;
                if (!end_of_line("a table header")) return false;
            } else if (c == '#' || c == '\n' || c == '\r') {
                if (!end_of_line("a comment")) return false;
            } else {
                if (!keyval(*current_, current_->section_, current_path_, 0)) return false;
                if (!end_of_line("a key/value pair")) return false;
            }
        }
    }

    // ASCII bytes take the fast path. A decoded length of 0 marks invalid UTF-8, which is blamed
    // on that single byte.
    bool utf8_check() {
        std::size_t k = 0;
        while (k < s_.size()) {
            if (static_cast<unsigned char>(s_[k]) < 0x80) {
                ++k;
                continue;
            }
            const utf8::Decoded d = utf8::decode(s_, k);
            if (d.len == 0) return fail(Range{k, k + 1}, "invalid UTF-8");
            k += d.len;
        }
        return true;
    }

    // ------------------------------------------------------------ keys

    bool simple_key(KeyPart& out) {
        // Quoted keys go through the string readers, so escapes apply and an empty quoted key is
        // allowed. A bare key needs at least one character.
        const std::size_t start = i_;
        const int c = peek();
        if (c == '"') {
            if (!basic_string(out.name)) return false;
        } else if (c == '\'') {
            if (!literal_string(out.name)) return false;
        } else if (is_bare_key_char(c)) {
            while (is_bare_key_char(peek())) ++i_;
            out.name.assign(s_.substr(start, i_ - start));
        } else {
            return fail_here("invalid key");
        }
        // The range includes any quotes around the key.
        out.range = Range{start, i_};
        return true;
    }

    // A dotted key; blanks around the dots and around the whole are skipped.
    bool key(std::vector<KeyPart>& parts) {
        const std::size_t start = i_;
        for (;;) {
            skip_ws();
            parts.emplace_back();
            if (!simple_key(parts.back())) return false;
            // The check fails on the 80th part, so keys may have at most 79 parts. The error range
            // covers the key read so far.
            if (parts.size() >= static_cast<std::size_t>(kMaxDepth))
                return fail(Range{start, i_}, kRecursion);
            skip_ws();
            if (peek() != '.') return true;
            ++i_;
        }
    }

    // ------------------------------------------------------------ tables

    bool duplicate(const std::vector<std::string>& table_path, const KeyPart& k) {
        if (table_path.empty())
            return fail(k.range, "duplicate key `" + k.name + "` in document root");
        return fail(k.range,
                    "duplicate key `" + k.name + "` in table `" + path_text(table_path) + "`");
    }

    static Member* find(Table& t, std::string_view key) {
        for (Member& m : t.members_)
            if (m.key == key) return &m;
        return nullptr;
    }

    // The reference points into parent.members_ and stays valid only until that vector grows
    // again.
    static Table& add_table(Table& parent, const KeyPart& k, Table::Origin origin,
                            std::uint64_t section, std::optional<Range> range) {
        Table t;
        t.origin_ = origin;
        t.section_ = section;
        parent.members_.push_back(Member{k.name, k.range, Value(std::move(t), range)});
        return std::get<Table>(parent.members_.back().value.v_);
    }

    // [a.b.c] or [[a.b.c]].
    bool header() {
        const std::size_t start = i_;
        ++i_;
        const bool array = peek() == '[';
        if (array) ++i_;
        std::vector<KeyPart> parts;
        if (!key(parts)) return false;
        // key() skipped blanks on both sides, so `[ a . b ]` is accepted.
        if (peek() != ']')
            return fail_here(array ? "expected `]]` to close an array of tables header"
                                   : "expected `]` to close a table header");
        ++i_;
        if (array) {
            if (peek() != ']') return fail_here("expected `]]` to close an array of tables header");
            ++i_;
        }
        // The range spans the whole header, brackets included, and later serves as the table
        // value's range.
        const Range range{start, i_};

        std::vector<std::string> path;
        Table* cur = &root_;
        // For each part but the last: an absent name becomes an implicit table, and a non-inline
        // table is entered. Anything else is a duplicate; for example, `a = 1` followed by `[a.b]`
        // fails with "duplicate key `a` in document root".
        for (std::size_t p = 0; p + 1 < parts.size(); ++p) {
            const KeyPart& k = parts[p];
            Member* m = find(*cur, k.name);
            if (!m) {
                cur = &add_table(*cur, k, Table::Origin::Implicit, 0, std::nullopt);
            } else if (m->value.is_table() &&
                       std::get<Table>(m->value.v_).origin_ != Table::Origin::Inline) {
                cur = &std::get<Table>(m->value.v_);
            } else if (m->value.is_array_of_tables()) {
                // An array of tables is entered at its last element, so `[a.b]` after `[[a]]` goes
                // into the most recent `a`.
                cur = &std::get<Table>(std::get<Array>(m->value.v_).back().v_);
            } else {
                return duplicate(path, k);
            }
            path.push_back(k.name);
        }
        const KeyPart& last = parts.back();
        Member* m = find(*cur, last.name);
        // Every header takes a fresh section number, including array-of-tables headers.
        const std::uint64_t section = ++sections_;
        if (!array) {
            // A new name makes a header table. An implicit table is promoted: `[a.b]` then `[a]`
            // is accepted, but a second `[a]` is a duplicate, and so is a table made by dotted
            // keys.
            if (!m) {
                cur = &add_table(*cur, last, Table::Origin::Header, section, range);
            } else if (m->value.is_table() &&
                       std::get<Table>(m->value.v_).origin_ == Table::Origin::Implicit) {
                Table& t = std::get<Table>(m->value.v_);
                t.origin_ = Table::Origin::Header;
                t.section_ = section;
                m->value.range_ = range;
                cur = &t;
            } else {
                return duplicate(path, last);
            }
        } else {
            // Each `[[...]]` appends a fresh table. A name that holds a plain array or any other
            // value is a duplicate.
            Table fresh;
            fresh.origin_ = Table::Origin::Header;
            fresh.section_ = section;
            if (!m) {
                Array a;
                a.push_back(Value(std::move(fresh), range));
                cur->members_.push_back(
                    Member{last.name, last.range, Value(std::move(a), range, true)});
                cur = &std::get<Table>(std::get<Array>(cur->members_.back().value.v_).back().v_);
            } else if (m->value.is_array_of_tables()) {
                Array& a = std::get<Array>(m->value.v_);
                a.push_back(Value(std::move(fresh), range));
                cur = &std::get<Table>(a.back().v_);
            } else {
                return duplicate(path, last);
            }
        }
        path.push_back(last.name);
        current_ = cur;
        current_path_ = std::move(path);
        return true;
    }

    // key = value into `t`; dotted keys make tables that only this section
    // (or inline table) may extend.
    bool keyval(Table& t, std::uint64_t section, const std::vector<std::string>& path, int depth) {
        std::vector<KeyPart> parts;
        if (!key(parts)) return false;
        if (peek() != '=') return fail_here("expected `.` or `=` after a key");
        ++i_;
        skip_ws();
        std::vector<std::string> value_path = path;
        for (const KeyPart& k : parts) value_path.push_back(k.name);
        Value v;
        if (!value(v, depth, value_path)) return false;

        std::vector<std::string> table_path = path;
        Table* cur = &t;
        // An absent part becomes a dotted table owned by `section`. An implicit table is claimed
        // by this section, and only a dotted table of the same section is extended. For example,
        // under `[t]`, `a.b = 1` followed later by `[t.a]` fails as a duplicate of `a` in table
        // `t`.
        for (std::size_t p = 0; p + 1 < parts.size(); ++p) {
            const KeyPart& k = parts[p];
            Member* m = find(*cur, k.name);
            if (!m) {
                cur = &add_table(*cur, k, Table::Origin::Dotted, section, std::nullopt);
            } else if (m->value.is_table()) {
                Table& sub = std::get<Table>(m->value.v_);
                if (sub.origin_ == Table::Origin::Implicit) {
                    sub.origin_ = Table::Origin::Dotted;
                    sub.section_ = section;
                } else if (sub.origin_ != Table::Origin::Dotted || sub.section_ != section) {
                    return duplicate(table_path, k);
                }
                cur = &sub;
            } else {
                return duplicate(table_path, k);
            }
            table_path.push_back(k.name);
        }
        const KeyPart& last = parts.back();
        // The last part must be new in its table, whatever the existing member holds.
        if (find(*cur, last.name)) return duplicate(table_path, last);
        cur->members_.push_back(Member{last.name, last.range, std::move(v)});
        return true;
    }

    // ------------------------------------------------------------ values

    bool value(Value& out, int depth, const std::vector<std::string>& path) {
        const std::size_t start = i_;
        const int c = peek();
        switch (c) {
            case '"': {
                std::string s;
                // Three quotes open a multi-line string. `""` followed by anything else is an
                // empty basic string.
                const bool ok =
                    (peek(1) == '"' && peek(2) == '"') ? ml_string(s, '"') : basic_string(s);
                if (!ok) return false;
                out = Value(std::move(s), Range{start, i_});
                return true;
            }
            case '\'': {
                std::string s;
                const bool ok =
                    (peek(1) == '\'' && peek(2) == '\'') ? ml_string(s, '\'') : literal_string(s);
                if (!ok) return false;
                out = Value(std::move(s), Range{start, i_});
                return true;
            }
            case 't':
                // Only the four letters are checked here; trailing text such as "truex" is caught
                // by the caller's end-of-value check.
                if (s_.substr(i_, 4) != "true") return fail_here("invalid value");
                i_ += 4;
                out = Value(true, Range{start, i_});
                return true;
            case 'f':
                if (s_.substr(i_, 5) != "false") return fail_here("invalid value");
                i_ += 5;
                out = Value(false, Range{start, i_});
                return true;
            // Depth grows by one per container, and the container checks it against kMaxDepth.
            case '[': return array(out, depth + 1, path);
            case '{': return inline_table(out, depth + 1, path);
            default: break;
        }
        // Numbers and date-times start with a sign, a digit, or the i or n of inf and nan.
        if (c == '+' || c == '-' || c == 'i' || c == 'n' || is_digit(c))
            return number_or_datetime(out);
        return fail_here("expected a value");
    }

    bool array(Value& out, int depth, const std::vector<std::string>& path) {
        const std::size_t start = i_;
        // A top-level container has depth 1, so the 80th container nested inside one another
        // fails.
        if (depth >= kMaxDepth) return fail_here(kRecursion);
        ++i_;
        Array items;
        for (;;) {
            if (!skip_array_space()) return false;
            if (peek() == ']') break;
            items.emplace_back();
            if (!value(items.back(), depth, path)) return false;
            if (!skip_array_space()) return false;
            // A comma followed by `]` is accepted, so arrays may end with a trailing comma.
            if (peek() == ',') {
                ++i_;
                continue;
            }
            if (peek() == ']') break;
            return fail_here(eof() ? "unterminated array" : "expected `,` or `]` in an array");
        }
        ++i_;
        out = Value(std::move(items), Range{start, i_});
        return true;
    }

    bool inline_table(Value& out, int depth, const std::vector<std::string>& path) {
        const std::size_t start = i_;
        if (depth >= kMaxDepth) return fail_here(kRecursion);
        ++i_;
        Table t;
        t.origin_ = Table::Origin::Inline;
        // An inline table takes its own section, so dotted keys inside it build tables only it can
        // extend. Its Inline origin stops headers and outer dotted keys from entering it.
        const std::uint64_t section = ++sections_;
        skip_ws();
        if (peek() != '}') {
            for (;;) {
                if (!keyval(t, section, path, depth)) return false;
                skip_ws();
                if (peek() == ',') {
                    ++i_;
                    skip_ws();
                    // Unlike arrays, inline tables reject a trailing comma.
                    if (peek() == '}') return fail_here("trailing comma in an inline table");
                    continue;
                }
                if (peek() == '}') break;
                if (eof()) return fail_here("unterminated inline table");
                if (at_newline() || peek() == '\r')
                    return fail_here("line break in an inline table");
                return fail_here("expected `,` or `}` in an inline table");
            }
        }
        ++i_;
        out = Value(std::move(t), Range{start, i_});
        return true;
    }

    // ------------------------------------------------------------ strings

    // After a backslash in a basic string. `multiline` allows the
    // line-ending backslash, which swallows blanks and line ends.
    bool escape(std::string& out, bool multiline) {
        // `at` is the backslash's position; the error ranges below start there.
        const std::size_t at = i_;
        ++i_;
        const int c = peek();
        switch (c) {
            case 'b':
                out += '\b';
                ++i_;
                return true;
            case 't':
                out += '\t';
                ++i_;
                return true;
            case 'n':
                out += '\n';
                ++i_;
                return true;
            case 'f':
                out += '\f';
                ++i_;
                return true;
            case 'r':
                out += '\r';
                ++i_;
                return true;
            case '"':
                out += '"';
                ++i_;
                return true;
            case '\\':
                out += '\\';
                ++i_;
                return true;
            case 'u':
            case 'U': {
                const std::size_t n = c == 'u' ? 4 : 8;
                ++i_;
                std::uint32_t cp = 0;
                for (std::size_t k = 0; k < n; ++k) {
                    const int h = escape::hex_value(peek());
                    // A non-hex character, or the end of the text (-1), stops the escape.
                    if (h < 0) return fail(Range{at, i_ + 1}, "invalid unicode escape");
                    cp = cp * 16 + static_cast<std::uint32_t>(h);
                    ++i_;
                }
                // Surrogate halves and values above 0x10FFFF are not scalar values.
                if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                    return fail(Range{at, i_}, "escape is not a unicode scalar value");
                utf8::push(out, static_cast<char32_t>(cp));
                return true;
            }
            default: break;
        }
        // A backslash followed only by blanks up to a line end is a line-ending backslash. All
        // blanks and line ends up to the next other character are then swallowed; blanks that are
        // not followed by a line end still make an invalid escape.
        if (multiline) {
            std::size_t k = i_;
            while (k < s_.size() && (s_[k] == ' ' || s_[k] == '\t')) ++k;
            const bool nl =
                k < s_.size() &&
                (s_[k] == '\n' || (s_[k] == '\r' && k + 1 < s_.size() && s_[k + 1] == '\n'));
            if (nl) {
                i_ = k;
                while (!eof() && (peek() == ' ' || peek() == '\t' || peek() == '\n' ||
                                  (peek() == '\r' && peek(1) == '\n')))
                    ++i_;
                return true;
            }
        }
        // The error range covers the backslash and the character after it.
        return fail(Range{at, std::min(at + 2, s_.size())}, "invalid escape sequence");
    }

    bool basic_string(std::string& out) {
        ++i_;
        for (;;) {
            // Ordinary bytes are copied one run at a time, up to the next quote, backslash or
            // control character.
            const std::size_t run = i_;
            while (!eof()) {
                const auto c = static_cast<unsigned char>(s_[i_]);
                if (c == '"' || c == '\\' || is_control(c)) break;
                ++i_;
            }
            out.append(s_.substr(run, i_ - run));
            if (eof()) return fail_here("unterminated string");
            const int c = peek();
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c == '\\') {
                if (!escape(out, false)) return false;
                continue;
            }
            if (c == '\n' || c == '\r') return fail_here("line break in a single-line string");
            return fail_here("control character in a string");
        }
    }

    bool literal_string(std::string& out) {
        ++i_;
        // Literal strings take no escapes: the content is the raw bytes between the apostrophes.
        const std::size_t run = i_;
        for (;;) {
            if (eof()) return fail_here("unterminated string");
            const auto c = static_cast<unsigned char>(s_[i_]);
            if (c == '\'') break;
            if (c == '\n' || c == '\r') return fail_here("line break in a single-line string");
            if (is_control(c)) return fail_here("control character in a string");
            ++i_;
        }
        out.assign(s_.substr(run, i_ - run));
        ++i_;
        return true;
    }

    // After the opening triple quote: a line end right there is dropped.
    void skip_first_newline() {
        if (peek() == '\n')
            ++i_;
        else if (peek() == '\r' && peek(1) == '\n')
            i_ += 2;
    }

    // At a run of `q` delimiter characters inside a multi-line string: three
    // close it, one or two more before them belong to the text.
    bool close_multiline(std::string& out, char delim) {
        // For example, four quotes in a row keep one as text and close the string, and five keep
        // two.
        std::size_t q = 0;
        while (peek(q) == delim) ++q;
        // With fewer than three, the delimiters are text and reading continues; the false return
        // means the string is still open.
        if (q < 3) {
            out.append(q, delim);
            i_ += q;
            return false;
        }
        // At most two extra delimiters count as text.
        const std::size_t extra = std::min<std::size_t>(q - 3, 2);
        out.append(extra, delim);
        i_ += 3 + extra;
        return true;
    }

    // Line ends in multi-line strings read as line feeds.
    bool multiline_newline(std::string& out) {
        // A CRLF is stored as a single LF.
        if (peek() == '\r') {
            if (peek(1) != '\n') return fail_here("carriage return without a line feed");
            ++i_;
        }
        ++i_;
        out += '\n';
        return true;
    }

    // A multi-line string after its opening triple `delim`; basic strings
    // (delimited by double quotes) read escapes, literal ones do not.
    bool ml_string(std::string& out, char delim) {
        const bool escapes = delim == '"';
        i_ += 3;
        skip_first_newline();
        for (;;) {
            const std::size_t run = i_;
            while (!eof()) {
                const auto c = static_cast<unsigned char>(s_[i_]);
                // A run stops at the delimiter, a backslash (in basic strings only), a line end,
                // or a control character.
                if (c == delim || (escapes && c == '\\') || c == '\n' || c == '\r' || is_control(c))
                    break;
                ++i_;
            }
            out.append(s_.substr(run, i_ - run));
            if (eof()) return fail_here("unterminated multi-line string");
            const int c = peek();
            if (c == delim) {
                if (close_multiline(out, delim)) return true;
            } else if (c == '\\') {
                if (!escape(out, true)) return false;
            } else if (c == '\n' || c == '\r') {
                if (!multiline_newline(out)) return false;
            } else {
                return fail_here("control character in a string");
            }
        }
    }

    // ------------------------------------------------------------ numbers and date-times

    bool at_value_end() const {
        // The characters that may follow a number or date-time.
        const int c = peek();
        return c < 0 || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ']' ||
               c == '}' || c == '#';
    }

    bool digits_at(std::size_t k, std::size_t n) const {
        for (std::size_t j = 0; j < n; ++j)
            if (!is_digit(peek(k + j))) return false;
        return true;
    }

    // Callers check the digits first with digits_at; this only converts them and advances.
    int take_number(std::size_t n) {
        int v = 0;
        for (std::size_t j = 0; j < n; ++j) v = v * 10 + (s_[i_ + j] - '0');
        i_ += n;
        return v;
    }

    bool number_or_datetime(Value& out) {
        // Four digits and a dash start a date, and two digits and a colon start a bare time; so
        // `12:30:00` reads as a time, while `123` reads as a number.
        if (digits_at(0, 4) && peek(4) == '-') return datetime(out);
        if (digits_at(0, 2) && peek(2) == ':') return datetime(out);
        return number(out);
    }

    // HH:MM:SS with an optional fraction.
    bool time_part(DateTime& dt, std::size_t start) {
        // The fixed HH:MM:SS shape is checked before any digit is consumed.
        if (!digits_at(0, 2) || peek(2) != ':' || !digits_at(3, 2) || peek(5) != ':' ||
            !digits_at(6, 2))
            return fail(Range{start, i_ + 1}, "invalid date-time");
        dt.hour = take_number(2);
        ++i_;
        dt.minute = take_number(2);
        ++i_;
        dt.second = take_number(2);
        if (peek() == '.') {
            ++i_;
            if (!is_digit(peek())) return fail_here("invalid date-time");
            std::uint32_t ns = 0;
            std::size_t n = 0;
            while (is_digit(peek())) {
                // Digits beyond the ninth are consumed but dropped, which truncates the fraction.
                if (n < 9) ns = ns * 10 + static_cast<std::uint32_t>(peek() - '0');
                ++n;
                ++i_;
            }
            // A short fraction is scaled to nanoseconds: ".5" gives 500000000.
            for (; n < 9; ++n) ns *= 10;
            dt.nanosecond = ns;
        }
        dt.has_time = true;
        // Ranges are checked after reading, and a second of 60 is rejected.
        if (dt.hour > 23 || dt.minute > 59 || dt.second > 59)
            return fail(Range{start, i_}, "invalid time");
        return true;
    }

    bool datetime(Value& out) {
        const std::size_t start = i_;
        DateTime dt;
        // A date comes first; a time may follow it.
        if (peek(4) == '-') {
            if (!digits_at(5, 2) || peek(7) != '-' || !digits_at(8, 2))
                return fail(Range{start, std::min(i_ + 10, s_.size())}, "invalid date-time");
            dt.year = take_number(4);
            ++i_;
            dt.month = take_number(2);
            ++i_;
            dt.day = take_number(2);
            dt.has_date = true;
            if (!days_ok(dt.year, dt.month, dt.day)) return fail(Range{start, i_}, "invalid date");
            // 'T' or 't' always joins a time. A space joins one only when HH: follows it, so a
            // date followed by a blank and a comment stays a plain date.
            const int c = peek();
            if (c == 'T' || c == 't') {
                ++i_;
                if (!time_part(dt, start)) return false;
            } else if (c == ' ' && digits_at(1, 2) && peek(3) == ':') {
                ++i_;
                if (!time_part(dt, start)) return false;
            }
            // Only a value with a time can carry an offset.
            if (dt.has_time) {
                const int o = peek();
                if (o == 'Z' || o == 'z') {
                    dt.offset = 'Z';
                    ++i_;
                } else if (o == '+' || o == '-') {
                    if (!digits_at(1, 2) || peek(3) != ':' || !digits_at(4, 2))
                        return fail(Range{start, i_ + 1}, "invalid date-time offset");
                    dt.offset = static_cast<char>(o);
                    ++i_;
                    dt.offset_hour = take_number(2);
                    ++i_;
                    dt.offset_minute = take_number(2);
                    if (dt.offset_hour > 23 || dt.offset_minute > 59)
                        return fail(Range{start, i_}, "invalid date-time offset");
                }
            }
        } else if (!time_part(dt, start)) {
            return false;
        }
        // Anything other than a value end directly after the date-time is an error.
        if (!at_value_end()) return fail_here("invalid date-time");
        out = Value(dt, Range{start, i_});
        return true;
    }

    // Digits with single underscores between them; appends the digits.
    bool digit_run(std::string& digits, int (*digit)(int)) {
        // Underscores must stand between digits: "1_000" appends "1000", while "1__0" and "1_"
        // fail.
        if (digit(peek()) < 0) return fail_here("invalid number");
        for (;;) {
            digits += static_cast<char>(peek());
            ++i_;
            if (peek() == '_') {
                ++i_;
                if (digit(peek()) < 0)
                    return fail_here("an underscore in a number must stand between digits");
                continue;
            }
            if (digit(peek()) < 0) return true;
        }
    }

    static int dec_digit(int c) { return is_digit(c) ? c - '0' : -1; }
    static int hex_digit(int c) { return escape::hex_value(c); }
    static int oct_digit(int c) { return c >= '0' && c <= '7' ? c - '0' : -1; }
    static int bin_digit(int c) { return c == '0' || c == '1' ? c - '0' : -1; }

    bool number(Value& out) {
        const std::size_t start = i_;
        bool negative = false;
        const bool signed_ = peek() == '+' || peek() == '-';
        if (signed_) {
            negative = peek() == '-';
            ++i_;
        }
        // inf and nan take an optional sign; a minus negates both, nan included.
        if (s_.substr(i_, 3) == "inf" || s_.substr(i_, 3) == "nan") {
            const bool inf = peek() == 'i';
            i_ += 3;
            if (!at_value_end()) return fail_here("invalid number");
            double d = inf ? std::numeric_limits<double>::infinity()
                           : std::numeric_limits<double>::quiet_NaN();
            if (negative) d = -d;
            out = Value(d, Range{start, i_});
            return true;
        }
        // The prefixed forms take no sign. "+0x1" therefore falls to the decimal path, reads "0",
        // and fails at the 'x'.
        if (!signed_ && peek() == '0' && (peek(1) == 'x' || peek(1) == 'o' || peek(1) == 'b')) {
            const int p = peek(1);
            i_ += 2;
            std::string digits;
            int (*digit)(int) = p == 'x' ? hex_digit : p == 'o' ? oct_digit : bin_digit;
            const std::uint64_t base = p == 'x' ? 16 : p == 'o' ? 8 : 2;
            if (!digit_run(digits, digit)) return false;
            if (!at_value_end()) return fail_here("invalid number");
            std::uint64_t v = 0;
            for (char ch : digits) {
                const auto d = static_cast<std::uint64_t>(digit(static_cast<unsigned char>(ch)));
                // Rejects any step where v*base+d would exceed kMaxInteger, so the largest
                // accepted value is kMaxInteger itself.
                if (v > (kMaxInteger - d) / base)
                    return fail(Range{start, i_}, "integer out of the signed 64-bit range");
                v = v * base + d;
            }
            out = Value(static_cast<std::int64_t>(v), Range{start, i_});
            return true;
        }
        std::string text;
        if (negative) text += '-';
        if (!is_digit(peek())) return fail_here("invalid number");
        // "0" alone is accepted, as are "0.5" and "0e1", but "01" and "0_1" are rejected.
        if (peek() == '0' && (is_digit(peek(1)) || peek(1) == '_')) {
            ++i_;
            return fail_here("leading zeros are not allowed");
        }
        if (!digit_run(text, dec_digit)) return false;
        bool is_float = false;
        if (peek() == '.') {
            ++i_;
            text += '.';
            if (!digit_run(text, dec_digit)) return false;
            is_float = true;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++i_;
            text += 'e';
            if (peek() == '+' || peek() == '-') {
                text += static_cast<char>(peek());
                ++i_;
            }
            if (!digit_run(text, dec_digit)) return false;
            is_float = true;
        }
        if (!at_value_end()) return fail_here("invalid number");
        const Range range{start, i_};
        if (is_float) {
            double d = 0.0;
            const char* b = text.data();
            const char* e = b + text.size();
            // The text parsed here is the underscore-free copy built by digit_run.
            auto res = std::from_chars(b, e, d);
            if (res.ec == std::errc::result_out_of_range) {
                // Beyond the double range: overflow to infinity, underflow to zero.
                d = out_of_range_real(text);
            } else if (res.ec != std::errc() || res.ptr != e) {
                return fail(range, "invalid number");
            }
            out = Value(d, range);
            return true;
        }
        std::uint64_t v = 0;
        // A negative value may reach one more than kMaxInteger in magnitude, so the most negative
        // 64-bit integer still fits.
        const std::uint64_t limit = negative ? kMaxInteger + 1 : kMaxInteger;
        for (std::size_t k = negative ? 1 : 0; k < text.size(); ++k) {
            const auto d = static_cast<std::uint64_t>(text[k] - '0');
            if (v > (limit - d) / 10) return fail(range, "integer out of the signed 64-bit range");
            v = v * 10 + d;
        }
        // Negating in unsigned arithmetic and then casting gives the exact negative, even for the
        // minimum, where negating a signed value would overflow.
        const std::int64_t iv =
            negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
        out = Value(iv, range);
        return true;
    }

    std::string_view s_;
    std::size_t i_ = 0;
    std::optional<Error> err_;
    Table root_;
    // Points into root_'s tree; each header replaces it.
    Table* current_ = nullptr;
    std::vector<std::string> current_path_;
    // Starts at 0 and is incremented before each use, so headers and inline tables take numbers
    // from 1.
    std::uint64_t sections_ = 0;
};

}  // namespace detail

Result<Table, Error> parse(std::string_view text) { return detail::Parser(text).run(); }

// ---------------------------------------------------------------------------
// Record-reader helpers

std::string describe(const Value& v) {
    // The wording of each kind for type errors; arrays read as "sequence".
    switch (v.kind()) {
        case Value::Kind::String: return json::msg::describe_string(v.as_string());
        case Value::Kind::Integer: return "integer `" + std::to_string(v.as_integer()) + "`";
        case Value::Kind::Float: return json::msg::describe_float(v.as_float());
        case Value::Kind::Boolean: return v.as_boolean() ? "boolean `true`" : "boolean `false`";
        case Value::Kind::Array: return "sequence";
        // Date-times are described as maps, the same as tables.
        case Value::Kind::DateTime:
        case Value::Kind::Table: return "map";
    }
    return {};
}

// Falls back to the key's range when the value has none, as with implicit tables.
Range blame(const Value& v, Range key_range) { return v.range() ? *v.range() : key_range; }

// A non-integer is a type error. A negative value or one above `max` is an invalid value, for
// example -1 read as usize.
Result<std::uint64_t, std::string> to_unsigned(const Value& v, std::uint64_t max,
                                               std::string_view expected) {
    if (!v.is_integer()) return unexpected(json::msg::invalid_type(describe(v), expected));
    const std::int64_t i = v.as_integer();
    if (i < 0 || static_cast<std::uint64_t>(i) > max)
        return unexpected(json::msg::invalid_value(describe(v), expected));
    return static_cast<std::uint64_t>(i);
}

// Unlike Parser::fail, this replaces any earlier error, so the last recorded failure is the one
// kept.
bool RecordReader::fail(Range r, std::string message) {
    err_ = error_at(text_, r, std::move(message));
    return false;
}

bool RecordReader::invalid_type(const Value& v, Range key, std::string_view expected) {
    return fail(blame(v, key), json::msg::invalid_type(describe(v), expected));
}

bool RecordReader::string(const Value& v, Range key, std::string& out) {
    if (!v.is_string()) return invalid_type(v, key, "a string");
    out = v.as_string();
    return true;
}

bool RecordReader::unsigned_int(const Value& v, Range key, std::uint64_t max,
                                std::string_view expected, std::uint64_t& out) {
    auto r = to_unsigned(v, max, expected);
    if (!r) return fail(blame(v, key), std::move(r).error());
    out = *r;
    return true;
}

std::string RecordReader::missing_field(std::string_view field) {
    return json::msg::missing_field(field);
}

std::string RecordReader::invalid_length(std::size_t n, const std::string& expected) {
    return json::msg::invalid_length(n, expected);
}

// ---------------------------------------------------------------------------
// Writing

namespace {

struct StringScan {
    bool control = false, backslash = false, quote = false, apostrophe = false, newline = false;
    std::size_t quote_run = 0, apostrophe_run = 0;  // longest runs
};

// q and a count the current run of quotes and apostrophes; for `a""b"`, quote_run is 2.
StringScan scan(std::string_view s) {
    StringScan r;
    std::size_t q = 0, a = 0;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        q = c == '"' ? q + 1 : 0;
        a = c == '\'' ? a + 1 : 0;
        r.quote_run = std::max(r.quote_run, q);
        r.apostrophe_run = std::max(r.apostrophe_run, a);
        if (c == '\n')
            r.newline = true;
        else if (c == '\\')
            r.backslash = true;
        else if (c == '"')
            r.quote = true;
        else if (c == '\'')
            r.apostrophe = true;
        else if (is_control(c))
            r.control = true;
    }
    return r;
}

// Tabs are written as \t and every other byte unchanged; callers use this only on text free of
// other controls, backslashes and the relevant quotes.
void append_tabs_escaped(std::string& out, std::string_view s) {
    for (char c : s) {
        if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
}

// The escaped forms: quote runs longer than `max_quotes` are broken by
// escaping the quote that would lengthen them.
void append_escaped(std::string& out, std::string_view s, bool multiline) {
    // With multiline false every quote is escaped. With multiline true, a third quote in a row is
    // escaped and the run restarts, so `""""` becomes `""\""`.
    static const char* hex = "0123456789ABCDEF";
    const std::size_t max_quotes = multiline ? 2 : 0;
    std::size_t run = 0;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"') {
            if (run + 1 > max_quotes) {
                out += "\\\"";
                run = 0;
            } else {
                out += '"';
                ++run;
            }
            continue;
        }
        run = 0;
        switch (c) {
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += multiline ? "\n" : "\\n"; break;
            default:
                if (is_control(c)) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += ch;
                }
        }
    }
}

}  // namespace

void append_string(std::string& out, std::string_view s) {
    const StringScan k = scan(s);
    // The first form that fits is used, trying these in order: plain basic, literal, multi-line
    // basic, multi-line literal, escaped multi-line, and escaped basic.
    if (!k.control && !k.backslash && !k.quote && !k.newline) {
        out += '"';
        append_tabs_escaped(out, s);
        out += '"';
    } else if (!k.control && !k.newline && !k.apostrophe) {
        // A literal string keeps backslashes, quotes and tabs raw, so `C:\dir` becomes `'C:\dir'`.
        out += '\'';
        out += s;
        out += '\'';
    } else if (!k.control && !k.backslash && k.quote_run <= 2) {
        out += "\"\"\"";
        // The reader drops a line end right after the opening triple quote, so one is added to
        // keep text that itself starts with a line end.
        if (k.newline) out += '\n';
        append_tabs_escaped(out, s);
        out += "\"\"\"";
    } else if (!k.control && k.apostrophe_run <= 2) {
        // Multi-line literal strings take no escapes, so only runs of at most two apostrophes can
        // appear inside.
        out += "'''";
        if (k.newline) out += '\n';
        out += s;
        out += "'''";
    } else if (k.newline) {
        // Reached when controls are present, or when the quote runs rule out the forms above.
        out += "\"\"\"\n";
        append_escaped(out, s, true);
        out += "\"\"\"";
    } else {
        // A single-line form with every quote and control escaped.
        out += '"';
        append_escaped(out, s, false);
        out += '"';
    }
}

}  // namespace movra::core::toml
