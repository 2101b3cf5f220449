// The dynamic JSON value shared by every JSON form of the system (specs,
// component parameters, spaces, distributions, log meta files, journals).
// Numbers keep their kind: unsigned 64-bit, signed 64-bit (negative only when
// read) or 64-bit float, so `1` and `1.0` stay distinct. Object keys are held
// in byte-wise sorted order.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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
    Value(std::int64_t i) : v_(i) {}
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

}  // namespace movra::core::json
