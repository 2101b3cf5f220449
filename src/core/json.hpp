// The JSON text layer shared by every JSON form of the system (specs,
// component parameters, spaces, distributions, log meta files, journals): the
// dynamic value, a reader and a writer of our own.
//
// Value: numbers keep their kind (unsigned 64-bit, signed 64-bit for
// negatives, 64-bit float for fractions, exponents and integers out of range),
// so `1` and `1.0` stay distinct; object keys are held in byte-wise sorted
// order.
//
// Reading: `parse` reads one value; errors carry the reader's message and the
// line and column it had reached ("expected `:` at line 3 column 7").
// Containers nest at most 127 deep. `Reader` is the streaming reader under
// it: record readers (specs, spaces) pull tokens from it directly so that the
// first problem in document order is the one reported.
//
// Writing: `write` (compact) and `write_pretty` (two-space indent); floats in
// the shortest digits that read back, non-finite floats as null; only quote,
// backslash and control characters are escaped. `Writer` streams values in a
// caller-chosen member order.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"

namespace movra::core::json {

class Value;
using Array = std::vector<Value>;
using Object = std::map<std::string, Value, std::less<>>;

class Value {
public:
    enum class Type { Null, Bool, U64, I64, F64, String, Array, Object };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(std::uint64_t u) : v_(u) {}
    Value(std::int64_t i) : v_(i) { normalise(); }
    Value(int i) : v_(static_cast<std::int64_t>(i)) { normalise(); }
    Value(unsigned u) : v_(static_cast<std::uint64_t>(u)) {}
    Value(double d) : v_(d) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Object o) : v_(std::move(o)) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool is_null() const { return type() == Type::Null; }
    bool is_bool() const { return type() == Type::Bool; }
    bool is_u64() const { return type() == Type::U64; }
    bool is_i64() const { return type() == Type::I64; }
    bool is_f64() const { return type() == Type::F64; }
    bool is_number() const { return is_u64() || is_i64() || is_f64(); }
    bool is_string() const { return type() == Type::String; }
    bool is_array() const { return type() == Type::Array; }
    bool is_object() const { return type() == Type::Object; }

    bool as_bool() const { return std::get<bool>(v_); }
    std::uint64_t as_u64() const { return std::get<std::uint64_t>(v_); }
    std::int64_t as_i64() const { return std::get<std::int64_t>(v_); }
    double as_f64() const { return std::get<double>(v_); }
    // Any number converted to the nearest double.
    double to_f64() const;
    const std::string& as_string() const { return std::get<std::string>(v_); }
    const Array& as_array() const { return std::get<Array>(v_); }
    Array& as_array() { return std::get<Array>(v_); }
    const Object& as_object() const { return std::get<Object>(v_); }
    Object& as_object() { return std::get<Object>(v_); }

    // Member of an object, or nullptr when absent or when this is no object.
    const Value* find(std::string_view key) const;

    bool operator==(const Value&) const = default;

private:
    // A non-negative signed integer is held as unsigned, as the reader does.
    void normalise() {
        if (auto* i = std::get_if<std::int64_t>(&v_); i && *i >= 0)
            v_ = static_cast<std::uint64_t>(*i);
    }
    std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array,
                 Object>
        v_;
};

// ---------------------------------------------------------------------------
// Reading

// A reading failure. `line` counts from 1; `column` is the number of bytes of
// that line up to the reader's position (1 for an offending first byte, 0 at
// the start of a line). Errors made from a value rather than text carry no
// position (line 0).
struct Error {
    std::string message;
    std::uint64_t line = 0;
    std::uint64_t column = 0;

    // "{message} at line {line} column {column}", or the bare message when
    // the error has no position.
    std::string display() const;
    bool operator==(const Error&) const = default;
};

// Reads exactly one JSON value, optionally surrounded by blanks (space, tab,
// carriage return, line feed). A key repeated in one object keeps its last
// value.
Result<Value, Error> parse(std::string_view text);

// Messages and value descriptions of the typed readers (spec records, blocks,
// distributions, component lists), shared so every form words them alike.
namespace msg {
// The found value of a type error: "unit value", "boolean `true`",
// "integer `5`", "floating point `20.0`", "string \"x\"", "sequence", "map".
std::string describe(const Value& v);
std::string describe_float(double x);   // "floating point `1000.0`"
// string "a\"b"; a string of more than 200 characters shows its first 200,
// then "…".
std::string describe_string(std::string_view s);
std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::uint64_t n, std::string_view expected);
std::string missing_field(std::string_view field);
std::string duplicate_field(std::string_view field);
// "unknown variant `x`, expected one of `a`, `b`"
std::string unknown_variant(std::string_view given, const std::string_view* names, std::size_t count);
// "{n} elements in sequence", "1 element in sequence"
std::string elements_in_sequence(std::uint64_t n);
}  // namespace msg

// The streaming reader. Every call that can fail returns false and records
// the first failure; later failures never replace it. Callers walk the text
// the way a typed deserializer does:
//
//   int c = r.peek_ws();                 // '{', '[', '"', ... or -1 at the end
//   if (c != '{') return r.invalid_type("struct Foo");
//   if (!r.enter()) return false;        // depth check, consumes '{'
//   bool ok = ...; // next_key / colon / value ... loop
//   return r.close_map(ok);              // consumes '}', places the error
class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    bool failed() const { return failed_; }
    // The first failure, with its position filled in.
    Error error() const;

    // The next byte after any blanks, or -1 at the end of the text.
    int peek_ws();
    int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1; }
    void bump() { ++i_; }
    std::size_t offset() const { return i_; }

    // Failures. `fail_here` is positioned at the last byte consumed,
    // `fail_next` at the next byte (the end of the text when there is none),
    // `fail_unplaced` at wherever the enclosing container's reading stops
    // (a missing field is reported at the closing brace).
    bool fail_here(std::string message);
    bool fail_next(std::string message);
    bool fail_unplaced(std::string message);
    // Gives an unplaced failure the current position.
    void place();

    // Any value, stored; containers count against the nesting limit.
    bool value(Value& out);
    // Any well-formed value, not stored and not limited in depth. Only its
    // syntax is checked: numbers out of the double range and unpaired
    // surrogate escapes pass, since nothing reads them.
    bool skip_value();
    // A string's contents, the opening quote already consumed.
    bool string_body(std::string& out);
    // A number at '-' or a digit.
    bool number(Value& out);
    // The rest of a literal ("ull" after 'n').
    bool literal(std::string_view rest);

    // Typed reads. Each reports a value of another JSON kind as
    // "invalid type: {found}, expected {expected}".
    bool invalid_type(std::string_view expected);  // at the peeked value
    bool str(std::string& out, std::string_view expected = "a string");
    // A non-negative integer literal; negatives are invalid values, floats
    // invalid types. `expected` is "u64", "usize", ...
    bool u64(std::uint64_t& out, std::string_view expected);
    // The same, for a value that must also fit 32 bits ("u32").
    bool u32(std::uint32_t& out);
    bool f64(double& out, std::string_view expected = "f64");
    // An optional value: consumes a null ahead and sets `is_null`.
    bool null_ahead(bool& is_null);

    // Containers. `enter` checks the nesting limit and consumes the opening
    // bracket; `next_element` / `next_key` step through members (more=false
    // at the closing bracket, left for `close_*`); `close_seq` / `close_map`
    // consume the closing bracket, keep the first failure and place it.
    bool enter();
    bool next_element(bool& first, bool& more);
    bool next_key(bool& first, bool& more, std::string& key);
    bool colon();
    bool close_seq(bool ok);
    bool close_map(bool ok);
    // The elements of an entered array up to its closing bracket (left for
    // `close_seq`), each read by `read_item()`, which stores it.
    template <class ReadItem>
    bool elements(ReadItem&& read_item) {
        bool first = true, more = false;
        for (;;) {
            if (!next_element(first, more)) return false;
            if (!more) return true;
            if (!read_item()) return false;
        }
    }
    // Only blanks may follow the value.
    bool finish();

private:
    bool fail_at(std::size_t pos, std::string message);
    bool end_seq();
    bool end_map();
    bool seq_values(Array& out);
    bool map_values(Object& out);

    std::string_view s_;
    std::size_t i_ = 0;
    int depth_left_ = 128;
    bool failed_ = false;
    bool placed_ = false;
    bool syntax_only_ = false;  // inside skip_value
    std::size_t err_pos_ = 0;
    std::string err_msg_;
};

// ---------------------------------------------------------------------------
// Writing

// Compact: {"a":1,"b":[true,null]}.
std::string write(const Value& v);
// Pretty: two spaces per level, one member per line, "[]" and "{}" for empty
// containers, no final line break.
std::string write_pretty(const Value& v);

// A float in the shortest digits that read back to it: plain decimal with at
// least one fractional digit when 1e-5 <= |x| < 1e16 (2.0, 0.11), otherwise
// mantissa, "e" and exponent without plus sign (1e-6, 1e16, 2.5e-7);
// non-finite values give "null".
std::string format_f64(double x);
// Appends s as a JSON string: quote, backslash and control characters
// escaped, everything else unchanged.
void append_string(std::string& out, std::string_view s);

// Streams one value with members in the caller's order.
class Writer {
public:
    explicit Writer(bool pretty = false) : pretty_(pretty) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The key of the next object member.
    void key(std::string_view k);

    void null();
    void boolean(bool b);
    void u64(std::uint64_t u);
    void i64(std::int64_t i);
    void f64(double d);
    void string(std::string_view s);
    // Any value; object members in sorted key order.
    void value(const Value& v);

    const std::string& str() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    struct Frame {
        bool object;
        bool empty;
    };
    void before_value();
    void newline_indent();

    std::string out_;
    bool pretty_;
    bool after_key_ = false;
    std::vector<Frame> stack_;
};

}  // namespace movra::core::json
