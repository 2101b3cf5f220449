// The TOML text layer: a TOML 1.0 reader of our own that keeps what the record
// readers (algorithm specs, experiment specs) need: every table's keys in the
// order they were first defined, and the stretch of text behind every key and
// value, so an error can point at the offending text. Errors render as a
// five-line frame headed "TOML parse error at line L, column C".
//
// Writing: `append_string` writes a string value in the first of five fixed
// forms that fits it (the canonical experiment text depends on the choice).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"

namespace movra::core::toml {

// A stretch of the document in bytes, [begin, end).
struct Range {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const Range&) const = default;
};

// One of the four TOML date-time forms: a local date, a local time, a local
// date-time, or an offset date-time (date, time and offset).
struct DateTime {
    bool has_date = false;
    bool has_time = false;
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    std::uint32_t nanosecond = 0;  // digits past the ninth are dropped
    char offset = 0;               // 0 (none), 'Z', '+' or '-'
    int offset_hour = 0, offset_minute = 0;

    // YYYY-MM-DD, T, HH:MM:SS, a point and up to nine digits without trailing
    // zeros when the fraction is not zero, then Z or a sign and HH:MM; each
    // part only where the value has it.
    std::string text() const;
    bool operator==(const DateTime&) const = default;
};

class Value;
struct Member;
namespace detail {
class Parser;
}

// A table: its members in the order their keys were first defined.
class Table {
public:
    const std::vector<Member>& members() const { return members_; }
    // The member's value, or nullptr.
    const Value* find(std::string_view key) const;
    const Member* find_member(std::string_view key) const;

private:
    friend class detail::Parser;
    // How the table came to be; decides what may still add to it.
    enum class Origin { Root, Implicit, Header, Dotted, Inline };

    std::vector<Member> members_;
    Origin origin_ = Origin::Root;
    std::uint64_t section_ = 0;  // the section whose dotted keys made it
};

using Array = std::vector<Value>;

class Value {
public:
    enum class Kind { String, Integer, Float, Boolean, DateTime, Array, Table };

    Value() = default;
    Value(std::string s, std::optional<Range> r) : v_(std::move(s)), range_(r) {}
    Value(std::int64_t i, std::optional<Range> r) : v_(i), range_(r) {}
    Value(double d, std::optional<Range> r) : v_(d), range_(r) {}
    Value(bool b, std::optional<Range> r) : v_(b), range_(r) {}
    Value(DateTime d, std::optional<Range> r) : v_(d), range_(r) {}
    Value(Array a, std::optional<Range> r, bool of_tables = false)
        : v_(std::move(a)), range_(r), of_tables_(of_tables) {}
    Value(Table t, std::optional<Range> r) : v_(std::move(t)), range_(r) {}

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool is_string() const { return kind() == Kind::String; }
    bool is_integer() const { return kind() == Kind::Integer; }
    bool is_float() const { return kind() == Kind::Float; }
    bool is_boolean() const { return kind() == Kind::Boolean; }
    bool is_datetime() const { return kind() == Kind::DateTime; }
    bool is_array() const { return kind() == Kind::Array; }
    bool is_table() const { return kind() == Kind::Table; }
    // An array made by [[header]] sections rather than written in brackets.
    bool is_array_of_tables() const { return is_array() && of_tables_; }

    const std::string& as_string() const { return std::get<std::string>(v_); }
    std::int64_t as_integer() const { return std::get<std::int64_t>(v_); }
    double as_float() const { return std::get<double>(v_); }
    bool as_boolean() const { return std::get<bool>(v_); }
    const DateTime& as_datetime() const { return std::get<DateTime>(v_); }
    const Array& as_array() const { return std::get<Array>(v_); }
    const Table& as_table() const { return std::get<Table>(v_); }

    // The value's own text: a scalar's literal, an array's brackets, an
    // inline table's braces, a section's [header], an array of tables' first
    // [[header]]. None for a table made by dotted keys or only as the parent
    // of a deeper header.
    const std::optional<Range>& range() const { return range_; }

private:
    friend class detail::Parser;
    std::variant<std::string, std::int64_t, double, bool, DateTime, Array, Table> v_;
    std::optional<Range> range_;
    bool of_tables_ = false;
};

struct Member {
    std::string key;
    Range key_range;  // where the key was first written
    Value value;
};

// ---------------------------------------------------------------------------
// Errors

// A reading failure, laid out for the user: five lines (more when the
// message runs over several), each ending in a line feed:
//
//   TOML parse error at line 2, column 12
//     |
//   2 | pop_size = -5
//     |            ^^
//   invalid value: integer `-5`, expected usize
//
// A line longer than 200 characters shows its first 200 and "…"; carets
// that would stand beyond them stand under the "…" (the column in the
// first line stays the true one).
struct Error {
    std::string message;
    std::uint64_t line = 1;    // from 1
    std::uint64_t column = 1;  // from 1, in characters (bytes where not UTF-8)
    std::string source_line;   // line `line` of the text, without its line end
    std::uint64_t carets = 1;  // marks under the offending text, at least one

    std::string display() const;
    bool operator==(const Error&) const = default;
};

// The error for `message` about the stretch `range` of `text`. A position at
// or past the end of the text is taken at its last character, the excess
// added to the column; an empty text gives line 1, column 1.
Error error_at(std::string_view text, Range range, std::string message);

// ---------------------------------------------------------------------------
// Reading

// Reads a whole TOML 1.0 document (a leading byte-order mark is skipped).
// The root table's members come in document order. Refused besides the
// grammar: a key or table defined twice ("duplicate key `k` in document
// root", "duplicate key `k` in table `a.b`"), inline arrays and tables nested
// 80 deep and key paths of 80 or more parts ("recursion limit exceeded"),
// integers beyond the signed 64-bit range, text that is not UTF-8.
Result<Table, Error> parse(std::string_view text);

// Helpers of the record readers, which word their messages alike.

// The found value of a type error: "string \"x\"", "integer `5`", "floating
// point `20.0`", "boolean `true`", "sequence" (arrays), "map" (tables and
// date-times).
std::string describe(const Value& v);

// The stretch to blame for a value: its own text, else the key it stands
// under.
Range blame(const Value& v, Range key_range);

// An integer from 0 to `max`: a negative or larger one is an invalid value,
// any other kind an invalid type; `expected` names the target type ("u64",
// "u32", "usize"). The error is the message.
Result<std::uint64_t, std::string> to_unsigned(const Value& v, std::uint64_t max,
                                               std::string_view expected);

// The largest value a TOML integer holds, 2^63 - 1.
inline constexpr std::uint64_t kMaxInteger = 9223372036854775807ULL;

// What the record readers share: the first failure, framed on the text, and
// the reading of a record from a table (keys in document order, undeclared
// keys skipped, then the first absent required field) or from an array (the
// field values in order, extra elements ignored).
class RecordReader {
public:
    explicit RecordReader(std::string_view text) : text_(text) {}

    const Error& error() const { return *err_; }

    bool fail(Range r, std::string message);
    bool invalid_type(const Value& v, Range key, std::string_view expected);
    bool string(const Value& v, Range key, std::string& out);
    bool unsigned_int(const Value& v, Range key, std::uint64_t max, std::string_view expected,
                      std::uint64_t& out);

    // The record `name` (as in "struct StageSpec") with `fields`, of which the
    // first `required` must be present; `read(field index, value, key range)`
    // reads one field. A date-time reads as a table holding one undeclared
    // key. `at` is the record's range: the value's own, else its key's.
    template <std::size_t N, class Read>
    bool record(const Value& v, Range key, std::string_view name,
                const std::string_view (&fields)[N], std::size_t required, Read&& read) {
        const Range at = blame(v, key);
        if (v.is_datetime()) return fail(at, missing_field(fields[0]));
        if (v.is_table()) return table_fields(v.as_table(), at, fields, required, read);
        if (!v.is_array()) return invalid_type(v, key, "struct " + std::string(name));
        const Array& a = v.as_array();
        for (std::size_t f = 0; f < N && f < a.size(); ++f)
            if (!read(f, a[f], at)) return false;
        if (a.size() < required)
            return fail(at, invalid_length(a.size(), "struct " + std::string(name) + " with " +
                                                         std::to_string(N) + " elements"));
        return true;
    }

    // The fields of a record held in table `t`; a missing one is reported at
    // `at`.
    template <std::size_t N, class Read>
    bool table_fields(const Table& t, Range at, const std::string_view (&fields)[N],
                      std::size_t required, Read&& read) {
        bool seen[N] = {};
        for (const Member& m : t.members()) {
            std::size_t f = 0;
            while (f < N && fields[f] != m.key) ++f;
            if (f == N) continue;
            seen[f] = true;
            if (!read(f, m.value, m.key_range)) return false;
        }
        for (std::size_t f = 0; f < required; ++f)
            if (!seen[f]) return fail(at, missing_field(fields[f]));
        return true;
    }

    // A list: each element read by `read(element, array range, out element)`.
    template <class T, class Read>
    bool list(const Value& v, Range key, std::vector<T>& out, Read&& read) {
        if (!v.is_array()) return invalid_type(v, key, "a sequence");
        const Range at = blame(v, key);
        out.clear();
        out.reserve(v.as_array().size());
        for (const Value& e : v.as_array()) {
            out.emplace_back();
            if (!read(e, at, out.back())) return false;
        }
        return true;
    }

private:
    static std::string missing_field(std::string_view field);
    static std::string invalid_length(std::size_t n, const std::string& expected);

    std::string_view text_;
    std::optional<Error> err_;
};

// ---------------------------------------------------------------------------
// Writing

// Appends `s` as a TOML string in the first form that fits:
//   1. basic "..." (no control byte, backslash, double quote or line feed;
//      tabs as \t);
//   2. literal '...' (no control byte, line feed or apostrophe);
//   3. multi-line basic """...""" (no control byte, backslash or run of more
//      than two double quotes; tabs as \t);
//   4. multi-line literal '''...''' (no control byte or run of more than two
//      apostrophes);
//   5. escaped: multi-line basic when `s` holds a line feed, else basic.
// Multi-line forms open with a line feed when `s` holds one. A control byte
// is a byte below 0x20 other than tab and line feed, or 0x7F.
void append_string(std::string& out, std::string_view s);

}  // namespace movra::core::toml
