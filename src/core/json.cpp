/*
 * Reads JSON text into Value trees, writes Values back as compact or indented text, and builds the
 * error messages both sides use. Reader keeps a byte position into the text and a single
 * first-failure record: each parsing method returns false on failure, later failures are ignored,
 * and error() turns the recorded position into a line and column only when asked. Building a Value
 * (value, seq_values, map_values) and skipping one without building it (skip_value) share the same
 * scanners for literals, strings and numbers. The typed readers (str, u64, u32, f64) report a
 * wrong kind through invalid_type. Writer appends to one string and tracks open containers on a
 * stack to place commas, keys and indentation.
 */
#include "core/json.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/escape.hpp"
#include "core/excerpt.hpp"
#include "core/numfmt.hpp"
#include "core/utf8.hpp"

namespace movra::core::json {

// An integer above 2^53 rounds to the nearest double, and each non-numeric kind gives 0.0 rather
// than failing.
double Value::to_f64() const {
    switch (type()) {
        case Type::U64: return static_cast<double>(as_u64());
        case Type::I64: return static_cast<double>(as_i64());
        case Type::F64: return as_f64();
        default: return 0.0;
    }
}

// Null both when this value is not an object and when the key is absent, so lookups can be chained
// without checking the type first.
const Value* Value::find(std::string_view key) const {
    if (!is_object()) return nullptr;
    const Object& o = as_object();
    auto it = o.find(key);
    return it == o.end() ? nullptr : &it->second;
}

// A line of 0 means the error has no position, as from a Reader that never failed, so only the
// message is shown.
std::string Error::display() const {
    if (line == 0) return message;
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// ---------------------------------------------------------------------------
// Messages

namespace msg {

std::string describe_float(double x) { return "floating point `" + format_real_point(x) + "`"; }

namespace {

// `s` in double quotes, with quote, backslash and control characters escaped.
std::string escaped(std::string_view s) {
    std::string out = "\"";
    for (char ch : s)
        if (!escape::append_message_escape(out, static_cast<unsigned char>(ch))) out += ch;
    out += '"';
    return out;
}

}  // namespace

// A string found in a document is part of one of its lines: a long one
// shows its excerpt.
std::string describe_string(std::string_view s) { return "string " + excerpt(s, escaped); }

// Gives the wording used in type and value errors: JSON null is the unit value, arrays are
// sequences and objects are maps, while scalars show their text in backticks.
std::string describe(const Value& v) {
    switch (v.type()) {
        case Value::Type::Null: return "unit value";
        case Value::Type::Bool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
        case Value::Type::U64: return "integer `" + std::to_string(v.as_u64()) + "`";
        case Value::Type::I64: return "integer `" + std::to_string(v.as_i64()) + "`";
        case Value::Type::F64: return describe_float(v.as_f64());
        case Value::Type::String: return describe_string(v.as_string());
        case Value::Type::Array: return "sequence";
        case Value::Type::Object: return "map";
    }
    return {};
}

std::string invalid_type(std::string_view found, std::string_view expected) {
    return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
    return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_length(std::uint64_t n, std::string_view expected) {
    return "invalid length " + std::to_string(n) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view field) {
    return "missing field `" + std::string(field) + "`";
}

std::string duplicate_field(std::string_view field) {
    return "duplicate field `" + std::string(field) + "`";
}

// E.g. given "x" with names a and b: "unknown variant `x`, expected one of `a`, `b`"; with no
// names the expectation reads "nothing".
std::string unknown_variant(std::string_view given, const std::string_view* names,
                            std::size_t count) {
    std::string out = "unknown variant `" + std::string(given) + "`, expected ";
    if (count == 0) return out + "nothing";
    out += "one of ";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += ", ";
        out += '`';
        out += names[i];
        out += '`';
    }
    return out;
}

std::string elements_in_sequence(std::uint64_t n) {
    return n == 1 ? "1 element in sequence" : std::to_string(n) + " elements in sequence";
}

}  // namespace msg

// ---------------------------------------------------------------------------
// Reader

namespace {

constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kEofString = "EOF while parsing a string";

bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

Error Reader::error() const {
    Error e;
    e.message = err_msg_;
    if (!failed_) return e;
    // A failure recorded unplaced, and not yet positioned by place(), takes the reader's current
    // position.
    const std::size_t pos = placed_ ? err_pos_ : i_;
    std::size_t start = 0;
    std::uint64_t line = 1;
    for (std::size_t k = 0; k < pos && k < s_.size(); ++k) {
        if (s_[k] == '\n') {
            ++line;
            start = k + 1;
        }
    }
    e.line = line;
    e.column = pos - start;
    return e;
}

// Only the first failure is kept: later calls, including those made while unwinding from it,
// change nothing. Returns false so callers can write return fail_at(...).
bool Reader::fail_at(std::size_t pos, std::string message) {
    if (!failed_) {
        failed_ = true;
        placed_ = true;
        err_pos_ = pos;
        err_msg_ = std::move(message);
    }
    return false;
}

bool Reader::fail_here(std::string message) { return fail_at(i_, std::move(message)); }

bool Reader::fail_next(std::string message) {
    return fail_at(std::min(s_.size(), i_ + 1), std::move(message));
}

// Records the message now and leaves the position to a later place().
bool Reader::fail_unplaced(std::string message) {
    if (!failed_) {
        failed_ = true;
        placed_ = false;
        err_msg_ = std::move(message);
    }
    return false;
}

void Reader::place() {
    if (failed_ && !placed_) {
        placed_ = true;
        err_pos_ = i_;
    }
}

// Skips only the four JSON whitespace bytes and returns the next byte as 0..255 without consuming
// it, or -1 at the end of the text.
int Reader::peek_ws() {
    while (i_ < s_.size()) {
        const char c = s_[i_];
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
        ++i_;
    }
    return -1;
}

// Matches the rest of true, false or null after its first byte; a mismatching byte is consumed
// before failing, so the error points at it.
bool Reader::literal(std::string_view rest) {
    for (char want : rest) {
        if (i_ >= s_.size()) return fail_here(kEofValue);
        const char got = s_[i_++];
        if (got != want) return fail_here("expected ident");
    }
    return true;
}

// Called just after the opening quote; appends the decoded contents to out and leaves the reader
// after the closing quote. Unescaped bytes are copied in runs between escapes, not one by one.
bool Reader::string_body(std::string& out) {
    std::size_t start = i_;
    for (;;) {
        // Plain bytes in one stretch.
        while (i_ < s_.size()) {
            const unsigned char c = static_cast<unsigned char>(s_[i_]);
            if (c == '"' || c == '\\' || c < 0x20) break;
            // A byte at or above 0x80 must start a sequence utf8::decode accepts; a length of 0
            // rejects it, otherwise the whole sequence is skipped at once.
            if (c >= 0x80) {
                const std::size_t len = utf8::decode(s_, i_).len;
                if (len == 0) {
                    ++i_;
                    return fail_here("invalid unicode code point");
                }
                i_ += len;
            } else {
                ++i_;
            }
        }
        if (i_ >= s_.size()) return fail_here(kEofString);
        const char c = s_[i_];
        if (c == '"') {
            out.append(s_.data() + start, i_ - start);
            ++i_;
            return true;
        }
        if (c != '\\') {
            ++i_;
            return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
        }
        out.append(s_.data() + start, i_ - start);
        ++i_;
        if (i_ >= s_.size()) return fail_here(kEofString);
        const char e = s_[i_++];
        switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                const auto hex4 = [&](std::uint32_t& v) {
                    // With fewer than four bytes left the reader jumps to the end, so the EOF
                    // error is placed there. Invalid hex digits still consume all four, and the
                    // error is placed after them.
                    if (s_.size() - i_ < 4) {
                        i_ = s_.size();
                        return fail_here(kEofString);
                    }
                    v = 0;
                    bool ok = true;
                    for (int k = 0; k < 4; ++k) {
                        const int h = escape::hex_value(static_cast<unsigned char>(s_[i_ + k]));
                        if (h < 0) ok = false;
                        v = v * 16 + static_cast<std::uint32_t>(h < 0 ? 0 : h);
                    }
                    i_ += 4;
                    return ok ? true : fail_here("invalid escape");
                };
                std::uint32_t n = 0;
                if (!hex4(n)) return false;
                // When the text is only being skipped, the surrogate rules and the appended code
                // point are not needed.
                if (syntax_only_) break;
                if (n >= 0xDC00 && n <= 0xDFFF)
                    return fail_here("lone leading surrogate in hex escape");
                if (n >= 0xD800 && n <= 0xDBFF) {
                    for (char want : {'\\', 'u'}) {
                        if (i_ >= s_.size()) return fail_here(kEofString);
                        if (s_[i_] != want) {
                            ++i_;
                            return fail_here("unexpected end of hex escape");
                        }
                        ++i_;
                    }
                    std::uint32_t n2 = 0;
                    if (!hex4(n2)) return false;
                    if (n2 < 0xDC00 || n2 > 0xDFFF)
                        return fail_here("lone leading surrogate in hex escape");
                    n = (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000;
                }
                utf8::push(out, n);
                break;
            }
            default: return fail_here("invalid escape");
        }
        start = i_;
    }
}

// Validates the number grammar byte by byte, then picks the kind: u64 for non-negative integers,
// i64 for negative ones down to -2^63, and double for the rest, including integers too large for
// either.
bool Reader::number(Value& out) {
    const std::size_t start = i_;
    bool neg = false;
    if (peek() == '-') {
        ++i_;
        neg = true;
    }
    if (i_ >= s_.size()) return fail_here(kEofValue);
    const char first = s_[i_++];
    std::uint64_t sig = 0;
    bool overflow = false;
    // A leading zero may not be followed by another digit: "01" fails while "0", "0.5" and "0e3"
    // pass.
    if (first == '0') {
        if (is_digit(peek())) return fail_next("invalid number");
    } else if (first >= '1' && first <= '9') {
        sig = static_cast<std::uint64_t>(first - '0');
        while (is_digit(peek())) {
            const auto d = static_cast<std::uint64_t>(s_[i_] - '0');
            // Stops accumulating once the next digit would pass 2^64-1 but keeps consuming digits,
            // and such an integer becomes a double; 18446744073709551616 overflows on its last
            // digit.
            if (!overflow) {
                if (sig > (std::numeric_limits<std::uint64_t>::max() - d) / 10)
                    overflow = true;
                else
                    sig = sig * 10 + d;
            }
            ++i_;
        }
    } else {
        return fail_here("invalid number");
    }
    bool is_float = overflow;
    if (peek() == '.') {
        ++i_;
        if (!is_digit(peek())) return i_ >= s_.size() ? fail_next(kEofValue) : fail_next("invalid number");
        while (is_digit(peek())) ++i_;
        is_float = true;
    }
    if (peek() == 'e' || peek() == 'E') {
        ++i_;
        if (peek() == '+' || peek() == '-') ++i_;
        if (i_ >= s_.size()) return fail_here(kEofValue);
        if (!is_digit(static_cast<unsigned char>(s_[i_]))) {
            ++i_;
            return fail_here("invalid number");
        }
        while (is_digit(peek())) ++i_;
        is_float = true;
    }
    if (syntax_only_) return true;
    if (!is_float) {
        if (!neg) {
            out = Value(sig);
            return true;
        }
        // "-0" is the non-negative integer 0.
        if (sig == 0) {
            out = Value(std::uint64_t{0});
            return true;
        }
        // Magnitudes up to 2^63 fit: 0 - sig wraps modulo 2^64 and the cast gives the negative
        // value, so -9223372036854775808 becomes the smallest i64, while -9223372036854775809
        // falls through to a double.
        if (sig <= (std::uint64_t{1} << 63)) {
            out = Value(static_cast<std::int64_t>(0 - sig));
            return true;
        }
    }
    const char* b = s_.data() + start;
    const char* e = s_.data() + i_;
    double d = 0.0;
    auto res = std::from_chars(b, e, d);
    // from_chars does not tell whether the value was too large or too small, so the token's
    // decimal magnitude decides: the digits read as 0.d × 10^(mag + exp).
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow or underflow: the decimal magnitude tells which.
        const char* p = b + (neg ? 1 : 0);
        // "123.4" gives 3; "0.001" gives -2, minus the zeros between the point and the first
        // significant digit.
        long long mag = 0;  // position of the first significant digit relative to the point
        bool seen_point = false, seen_sig = false;
        long long exp = 0;
        for (; p < e; ++p) {
            if (*p == '.') { seen_point = true; continue; }
            if (*p == 'e' || *p == 'E') {
                ++p;
                bool eneg = false;
                if (*p == '+' || *p == '-') { eneg = *p == '-'; ++p; }
                for (; p < e; ++p) {
                    // The cap keeps exp from overflowing; an exponent that large already decides
                    // the sign of mag + exp.
                    if (exp < 100000000) exp = exp * 10 + (*p - '0');
                }
                if (eneg) exp = -exp;
                break;
            }
            if (!seen_sig) {
                if (*p != '0') {
                    seen_sig = true;
                    if (!seen_point) ++mag;
                } else if (seen_point) {
                    --mag;
                }
            } else if (!seen_point) {
                ++mag;
            }
        }
        // A positive sum means a value of at least 1, so too large: "1e400" gives 1 + 400.
        // Otherwise it underflowed, e.g. "1e-400" gives -399, and becomes a zero keeping the sign.
        if (seen_sig && mag + exp > 0) return fail_here("number out of range");
        d = neg ? -0.0 : 0.0;
    } else if (res.ec != std::errc() || !std::isfinite(d)) {
        return fail_here("number out of range");
    }
    out = Value(d);
    return true;
}

// Consumes an opening bracket and counts the nesting down; close_seq or close_map counts it back
// up. Reaching zero fails with the bracket unconsumed.
bool Reader::enter() {
    if (--depth_left_ == 0) return fail_next("recursion limit exceeded");
    ++i_;
    return true;
}

// Decides whether another array element follows; first records whether one has been read. A ']'
// gives more false and is left for end_seq; a comma is needed between elements and rejected before
// the first one; a comma followed by ']' is a trailing comma.
bool Reader::next_element(bool& first, bool& more) {
    more = false;
    int c = peek_ws();
    if (c == ']') return true;
    if (c == ',' && !first) {
        ++i_;
        c = peek_ws();
    } else if (c >= 0) {
        if (!first) return fail_next("expected `,` or `]`");
        first = false;
    } else {
        return fail_next(kEofList);
    }
    if (c == ']') return fail_next("trailing comma");
    if (c < 0) return fail_next(kEofValue);
    more = true;
    return true;
}

// As next_element, for objects; when more is true the key has been read into key and the reader
// stands just after its closing quote.
bool Reader::next_key(bool& first, bool& more, std::string& key) {
    more = false;
    int c = peek_ws();
    if (c == '}') return true;
    if (c == ',' && !first) {
        ++i_;
        c = peek_ws();
    } else if (c >= 0) {
        if (!first) return fail_next("expected `,` or `}`");
        first = false;
    } else {
        return fail_next(kEofObject);
    }
    if (c == '"') {
        ++i_;
        key.clear();
        if (!string_body(key)) return false;
        more = true;
        return true;
    }
    if (c == '}') return fail_next("trailing comma");
    if (c < 0) return fail_next(kEofValue);
    return fail_next("key must be a string");
}

bool Reader::colon() {
    const int c = peek_ws();
    if (c == ':') {
        ++i_;
        return true;
    }
    return fail_next(c < 0 ? kEofObject : "expected `:`");
}

// A comma here means elements remain that were not read: a trailing comma when ']' follows,
// trailing characters otherwise.
bool Reader::end_seq() {
    const int c = peek_ws();
    if (c == ']') {
        ++i_;
        return true;
    }
    if (c == ',') {
        ++i_;
        return fail_next(peek_ws() == ']' ? "trailing comma" : "trailing characters");
    }
    return fail_next(c < 0 ? kEofList : "trailing characters");
}

bool Reader::end_map() {
    const int c = peek_ws();
    if (c == '}') {
        ++i_;
        return true;
    }
    if (c == ',') return fail_next("trailing comma");
    return fail_next(c < 0 ? kEofObject : "trailing characters");
}

// Runs even when the contents failed, so the nesting count is restored; place() then positions an
// unplaced failure from the contents where the close left the reader, just after ']' when present.
bool Reader::close_seq(bool ok) {
    ++depth_left_;
    const bool closed = end_seq();
    place();
    return ok && closed;
}

bool Reader::close_map(bool ok) {
    ++depth_left_;
    const bool closed = end_map();
    place();
    return ok && closed;
}

// Only whitespace may follow the top-level value; any failure recorded earlier also makes this
// false.
bool Reader::finish() {
    if (peek_ws() >= 0) return fail_next("trailing characters");
    return !failed_;
}

bool Reader::seq_values(Array& out) {
    return elements([&] {
        out.emplace_back();
        return value(out.back());
    });
}

bool Reader::map_values(Object& out) {
    bool first = true, more = false;
    std::string key;
    for (;;) {
        if (!next_key(first, more, key)) return false;
        if (!more) return true;
        if (!colon()) return false;
        Value v;
        if (!value(v)) return false;
        // A repeated key replaces the earlier value, so the last occurrence wins.
        out.insert_or_assign(key, std::move(v));
    }
}

bool Reader::value(Value& out) {
    const int c = peek_ws();
    switch (c) {
        case -1: return fail_next(kEofValue);
        case 'n':
            ++i_;
            if (!literal("ull")) return false;
            out = Value();
            return true;
        case 't':
            ++i_;
            if (!literal("rue")) return false;
            out = Value(true);
            return true;
        case 'f':
            ++i_;
            if (!literal("alse")) return false;
            out = Value(false);
            return true;
        case '"': {
            ++i_;
            std::string s;
            if (!string_body(s)) return false;
            out = Value(std::move(s));
            return true;
        }
        case '[': {
            if (!enter()) return false;
            Array a;
            if (!close_seq(seq_values(a))) return false;
            out = Value(std::move(a));
            return true;
        }
        case '{': {
            if (!enter()) return false;
            Object o;
            if (!close_map(map_values(o))) return false;
            out = Value(std::move(o));
            return true;
        }
        default:
            if (c == '-' || is_digit(c)) return number(out);
            return fail_next("expected value");
    }
}

// Each pass reads one scalar or opens a container, then closes as many containers as end there
// and, inside an object, reads the next key and colon. The stack holds a bracket character for
// each enclosing container still open.
bool Reader::skip_value() {
    // Iterative, with an explicit stack of open containers, so ignored
    // members may nest to any depth.
    std::string stack;
    std::string scratch;
    // Restores syntax_only_ on every return, failures included; meanwhile string_body and number
    // only validate.
    struct SyntaxOnly {
        bool& flag;
        bool saved;
        ~SyntaxOnly() { flag = saved; }
    } syntax_only{syntax_only_, syntax_only_};
    syntax_only_ = true;
    for (;;) {
        int c = peek_ws();
        char frame = 0;
        switch (c) {
            case -1: return fail_next(kEofValue);
            case 'n': ++i_; if (!literal("ull")) return false; break;
            case 't': ++i_; if (!literal("rue")) return false; break;
            case 'f': ++i_; if (!literal("alse")) return false; break;
            case '"':
                ++i_;
                scratch.clear();
                if (!string_body(scratch)) return false;
                break;
            case '[': ++i_; frame = '['; break;
            case '{': ++i_; frame = '{'; break;
            default:
                if (c == '-' || is_digit(c)) {
                    Value ignored;
                    if (!number(ignored)) return false;
                    break;
                }
                return fail_next("expected value");
        }
        bool accept_comma;
        // A container just opened may close at once, as in "[]", but may not start with a comma;
        // after a value, the enclosing container needs a comma or its close.
        if (frame) {
            accept_comma = false;
        } else {
            if (stack.empty()) return true;
            frame = stack.back();
            stack.pop_back();
            accept_comma = true;
        }
        // Close as many containers as end here.
        for (;;) {
            c = peek_ws();
            if (c == ',' && accept_comma) {
                ++i_;
                break;
            }
            // E.g. "[[1]]": after 1 the inner ']' closes the inner frame, the outer frame is
            // popped and its ']' closes it, and with the stack empty the value is done.
            if ((c == ']' && frame == '[') || (c == '}' && frame == '{')) {
                ++i_;
                if (stack.empty()) return true;
                frame = stack.back();
                stack.pop_back();
                accept_comma = true;
                continue;
            }
            if (c < 0) return fail_next(frame == '[' ? kEofList : kEofObject);
            if (accept_comma)
                return fail_next(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
            break;
        }
        if (frame == '{') {
            c = peek_ws();
            if (c != '"') return fail_next(c < 0 ? kEofObject : "key must be a string");
            ++i_;
            scratch.clear();
            if (!string_body(scratch)) return false;
            c = peek_ws();
            if (c != ':') return fail_next(c < 0 ? kEofObject : "expected `:`");
            ++i_;
        }
        stack.push_back(frame);
    }
}

// Names what actually stands where a value of another type was expected. Scalars are read whole to
// describe them, so the error is placed just after them; an array or object is not consumed and
// the error sits at its bracket. Malformed input fails with its syntax error instead.
bool Reader::invalid_type(std::string_view expected) {
    const int c = peek_ws();
    std::string found;
    switch (c) {
        case -1: return fail_next(kEofValue);
        case 'n':
            ++i_;
            if (!literal("ull")) return false;
            found = "unit value";
            break;
        case 't':
            ++i_;
            if (!literal("rue")) return false;
            found = "boolean `true`";
            break;
        case 'f':
            ++i_;
            if (!literal("alse")) return false;
            found = "boolean `false`";
            break;
        case '"': {
            ++i_;
            std::string s;
            if (!string_body(s)) return false;
            found = msg::describe_string(s);
            break;
        }
        case '[': found = "sequence"; break;
        case '{': found = "map"; break;
        default:
            if (c == '-' || is_digit(c)) {
                Value v;
                if (!number(v)) return false;
                found = msg::describe(v);
                break;
            }
            return fail_next("expected value");
    }
    return fail_here(msg::invalid_type(found, expected));
}

bool Reader::str(std::string& out, std::string_view expected) {
    const int c = peek_ws();
    if (c < 0) return fail_next(kEofValue);
    if (c != '"') return invalid_type(expected);
    ++i_;
    out.clear();
    return string_body(out);
}

// A negative integer is an invalid value (right type, wrong range); a float, or an integer above
// 2^64-1 that number turned into a double, is an invalid type.
bool Reader::u64(std::uint64_t& out, std::string_view expected) {
    const int c = peek_ws();
    if (c < 0) return fail_next(kEofValue);
    if (c != '-' && !is_digit(c)) return invalid_type(expected);
    Value v;
    if (!number(v)) return false;
    if (v.is_u64()) {
        out = v.as_u64();
        return true;
    }
    if (v.is_i64()) return fail_here(msg::invalid_value(msg::describe(v), expected));
    return fail_here(msg::invalid_type(msg::describe(v), expected));
}

// E.g. 4294967296 passes the u64 read and then fails as an invalid value, placed after the number.
bool Reader::u32(std::uint32_t& out) {
    std::uint64_t v = 0;
    if (!u64(v, "u32")) return false;
    if (v > std::numeric_limits<std::uint32_t>::max())
        return fail_here(msg::invalid_value(msg::describe(Value(v)), "u32"));
    out = static_cast<std::uint32_t>(v);
    return true;
}

bool Reader::f64(double& out, std::string_view expected) {
    const int c = peek_ws();
    if (c < 0) return fail_next(kEofValue);
    if (c != '-' && !is_digit(c)) return invalid_type(expected);
    Value v;
    if (!number(v)) return false;
    out = v.to_f64();
    return true;
}

// Consumes a null when one comes next; any other value is left unread. Fails only on a malformed
// literal starting with n.
bool Reader::null_ahead(bool& is_null) {
    is_null = false;
    if (peek_ws() != 'n') return true;
    ++i_;
    if (!literal("ull")) return false;
    is_null = true;
    return true;
}

// On failure returns the first recorded error with its line and column.
Result<Value, Error> parse(std::string_view text) {
    Reader r(text);
    Result<Value, Error> out{Value()};
    if (!r.value(*out) || !r.finish()) return unexpected(r.error());
    return out;
}

// ---------------------------------------------------------------------------
// Writing

std::string format_f64(double x) {
    // Infinities and NaN have no JSON form and are written as null; zeros keep their sign and a
    // ".0", so they read back as doubles.
    if (!std::isfinite(x)) return "null";
    if (x == 0.0) return std::signbit(x) ? "-0.0" : "0.0";
    std::string out = std::signbit(x) ? "-" : "";
    const Decimal d = shortest_decimal(x);
    const std::string& digits = d.digits;
    const int len = static_cast<int>(digits.size());
    const int kk = d.point;  // 10^(kk-1) <= |x| < 10^kk
    // Integral values below 10^16 get trailing zeros and ".0": 1500 has digits "15" and point 4,
    // giving "1500.0".
    if (kk >= len && kk <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(kk - len), '0');
        out += ".0";
    } else if (kk > 0 && kk <= 16) {
        out.append(digits, 0, static_cast<std::size_t>(kk));
        out += '.';
        out.append(digits, static_cast<std::size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        out += digits[0];
        if (len > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

// Only quote, backslash and bytes below 0x20 are escaped; all other bytes, including those of
// multi-byte sequences, are copied in runs between escapes.
void append_string(std::string& out, std::string_view s) {
    out += '"';
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.data() + start, i - start);
        start = i + 1;
        if (const std::string_view e = escape::short_form(c); !e.empty())
            out += e;
        else if (c == '\b')
            out += "\\b";
        else if (c == '\f')
            out += "\\f";
        else
            escape::append_u00(out, c);
    }
    out.append(s.data() + start, s.size() - start);
    out += '"';
}

// Two spaces per open container; called after a container is popped, so a closing bracket lines up
// with the line that opened it.
void Writer::newline_indent() {
    out_ += '\n';
    out_.append(2 * stack_.size(), ' ');
}

// Nothing is emitted straight after a key, so the value follows on the same line, nor at top
// level; otherwise a comma unless the container is still empty, then in pretty mode a newline and
// indent.
void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (stack_.empty()) return;
    Frame& f = stack_.back();
    if (!f.empty) out_ += ',';
    f.empty = false;
    if (pretty_) newline_indent();
}

void Writer::begin_object() {
    before_value();
    out_ += '{';
    stack_.push_back({true, true});
}

void Writer::begin_array() {
    before_value();
    out_ += '[';
    stack_.push_back({false, true});
}

// Pops first, so a non-empty container closes on its own line at the parent's indent, while an
// empty one prints as "{}".
void Writer::end_object() {
    const bool empty = stack_.back().empty;
    stack_.pop_back();
    if (pretty_ && !empty) newline_indent();
    out_ += '}';
}

void Writer::end_array() {
    const bool empty = stack_.back().empty;
    stack_.pop_back();
    if (pretty_ && !empty) newline_indent();
    out_ += ']';
}

// Exactly one value call must follow: after_key_ stops that value from adding a comma or line
// break.
void Writer::key(std::string_view k) {
    before_value();
    append_string(out_, k);
    out_ += pretty_ ? ": " : ":";
    after_key_ = true;
}

void Writer::null() {
    before_value();
    out_ += "null";
}

void Writer::boolean(bool b) {
    before_value();
    out_ += b ? "true" : "false";
}

void Writer::u64(std::uint64_t u) {
    before_value();
    out_ += std::to_string(u);
}

void Writer::i64(std::int64_t i) {
    before_value();
    out_ += std::to_string(i);
}

void Writer::f64(double d) {
    before_value();
    out_ += format_f64(d);
}

void Writer::string(std::string_view s) {
    before_value();
    append_string(out_, s);
}

// Members come in the Object's iteration order. Pretty output of {"a":[1]} takes five lines: "{",
// "  \"a\": [", "    1", "  ]", "}".
void Writer::value(const Value& v) {
    switch (v.type()) {
        case Value::Type::Null: null(); break;
        case Value::Type::Bool: boolean(v.as_bool()); break;
        case Value::Type::U64: u64(v.as_u64()); break;
        case Value::Type::I64: i64(v.as_i64()); break;
        case Value::Type::F64: f64(v.as_f64()); break;
        case Value::Type::String: string(v.as_string()); break;
        case Value::Type::Array:
            begin_array();
            for (const Value& e : v.as_array()) value(e);
            end_array();
            break;
        case Value::Type::Object:
            begin_object();
            for (const auto& [k, e] : v.as_object()) {
                key(k);
                value(e);
            }
            end_object();
            break;
    }
}

std::string write(const Value& v) {
    Writer w(false);
    w.value(v);
    return w.take();
}

std::string write_pretty(const Value& v) {
    Writer w(true);
    w.value(v);
    return w.take();
}

}  // namespace movra::core::json
