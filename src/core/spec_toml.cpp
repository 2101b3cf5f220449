// Reading algorithm specs from TOML: the parsed document is walked key by key
// in document order, so the first problem met is the one reported, framed
// with the text it stands on.

#include <cmath>
#include <optional>

#include "core/spec.hpp"
#include "core/toml.hpp"

namespace movra::core {

namespace {

using toml::Range;
namespace msg = json::msg;

// Key of the one-member object that carries a TOML date-time's text into a component's JSON
// parameters.
constexpr const char* kDateTimeKey = "$__toml_private_datetime";

// A TOML value as a component parameter: integers keep their sign as their
// kind, non-finite floats become null, date-times an object holding their
// text.
json::Value param_value(const toml::Value& v) {
    // Each TOML kind maps to one JSON kind. Arrays and tables convert element by element through
    // this same function, so nesting is kept.
    switch (v.kind()) {
        case toml::Value::Kind::String: return json::Value(v.as_string());
        case toml::Value::Kind::Integer: return json::Value(v.as_integer());
        case toml::Value::Kind::Float:
            // NaN and the infinities have no JSON number form, so they become null.
            return std::isfinite(v.as_float()) ? json::Value(v.as_float()) : json::Value();
        case toml::Value::Kind::Boolean: return json::Value(v.as_boolean());
        case toml::Value::Kind::DateTime: {
            json::Object o;
            o.emplace(kDateTimeKey, json::Value(v.as_datetime().text()));
            return json::Value(std::move(o));
        }
        case toml::Value::Kind::Array: {
            json::Array a;
            a.reserve(v.as_array().size());
            for (const toml::Value& e : v.as_array()) a.push_back(param_value(e));
            return json::Value(std::move(a));
        }
        case toml::Value::Kind::Table: {
            json::Object o;
            for (const toml::Member& m : v.as_table().members())
                o.insert_or_assign(m.key, param_value(m.value));
            return json::Value(std::move(o));
        }
    }
    // Reached only if kind() returns a value outside the cases above; the result is then null.
    return json::Value();
}

// Walks a parsed TOML table into an AlgorithmSpec with the RecordReader helpers. Each helper
// records a failure through fail and returns false; the first false return stops the walk, and
// from_toml then reads the message from error().
class SpecReader : public toml::RecordReader {
public:
    using RecordReader::RecordReader;

    bool root(const toml::Table& t, AlgorithmSpec& out) {
        // Field names in AlgorithmSpec order. As with kAlgorithmForm, the 6 passed with them
        // leaves restart as the only field that may be missing.
        static constexpr std::string_view kFields[] = {
            "name", "pop_size", "init", "boundary", "stages", "termination", "restart"};
        // The root table's own text is the empty stretch at the start.
        return table_fields(t, Range{0, 0}, kFields, 6,
                            [&](std::size_t f, const toml::Value& v, Range key) {
                                switch (f) {
                                    case 0: return string(v, key, out.name);
                                    case 1: return size(v, key, "usize", out.pop_size);
                                    case 2: return component(v, key, out.init);
                                    case 3: return component(v, key, out.boundary);
                                    case 4: return stages(v, key, out.stages);
                                    case 5: return termination(v, key, out.termination);
                                    // restart becomes engaged only when its key appears, and it is
                                    // then filled in place.
                                    default: return component(v, key, out.restart.emplace());
                                }
                            });
    }

private:
    bool size(const toml::Value& v, Range key, std::string_view expected, std::uint64_t& out) {
        // The upper bound is toml::kMaxInteger, so pop_size and budget use the same ceiling as the
        // parser's integers.
        return unsigned_int(v, key, toml::kMaxInteger, expected, out);
    }

    bool target(const toml::Value& v, Range key, std::optional<double>& out) {
        // An integer target is widened to double, so `target = 10` reads as 10.0.
        if (v.is_integer())
            out = static_cast<double>(v.as_integer());
        else if (v.is_float())
            out = v.as_float();
        else
            return invalid_type(v, key, "f64");
        return true;
    }

    // A component table: "kind" and its parameters. A date-time reads as a
    // table holding one key other than "kind".
    bool component(const toml::Value& v, Range key, ComponentSpec& out) {
        // The reported range is the value's own range, or the key's range when the value has none.
        if (v.is_datetime()) return fail(toml::blame(v, key), msg::missing_field("kind"));
        if (!v.is_table()) return invalid_type(v, key, "struct ComponentSpec");
        bool have_kind = false;
        // A first pass finds and checks "kind", so a non-string or missing kind is reported before
        // any parameter is converted.
        for (const toml::Member& m : v.as_table().members()) {
            if (m.key != "kind") continue;
            if (!string(m.value, m.key_range, out.kind)) return false;
            have_kind = true;
        }
        if (!have_kind) return fail(toml::blame(v, key), msg::missing_field("kind"));
        // A second pass collects every other member, keeping the table's member order.
        json::Object params;
        for (const toml::Member& m : v.as_table().members())
            if (m.key != "kind") params.insert_or_assign(m.key, param_value(m.value));
        out.params = json::Value(std::move(params));
        return true;
    }

    bool stage(const toml::Value& v, Range key, StageSpec& out) {
        static constexpr std::string_view kFields[] = {"generator", "replacer", "adapter"};
        // generator and replacer are required; adapter is optional and is engaged only when
        // present.
        return record(v, key, "StageSpec", kFields, 2,
                      [&](std::size_t f, const toml::Value& e, Range k) {
                          switch (f) {
                              case 0: return component(e, k, out.generator);
                              case 1: return component(e, k, out.replacer);
                              default: return component(e, k, out.adapter.emplace());
                          }
                      });
    }

    bool stages(const toml::Value& v, Range key, std::vector<StageSpec>& out) {
        // Each array element is read into a new StageSpec, with `at` as that element's own range
        // for errors.
        return list(v, key, out,
                    [&](const toml::Value& e, Range at, StageSpec& s) { return stage(e, at, s); });
    }

    bool termination(const toml::Value& v, Range key, TerminationSpec& out) {
        static constexpr std::string_view kFields[] = {"budget", "target"};
        // Field 0 is budget, capped like pop_size; field 1 is target.
        return record(v, key, "TerminationSpec", kFields, 1,
                      [&](std::size_t f, const toml::Value& e, Range k) {
                          return f == 0 ? size(e, k, "u64", out.budget) : target(e, k, out.target);
                      });
    }
};

}  // namespace

// Syntax errors come from toml::parse, and shape errors from the reader; both become Parse errors
// carrying their displayed text.
Result<AlgorithmSpec, SpecError> AlgorithmSpec::from_toml(std::string_view text) {
    auto doc = toml::parse(text);
    if (!doc) return unexpected(SpecError::parse(doc.error().display()));
    // The reader keeps the text so that its errors can quote the offending line.
    SpecReader reader(text);
    AlgorithmSpec spec;
    if (!reader.root(*doc, spec)) return unexpected(SpecError::parse(reader.error().display()));
    return spec;
}

}  // namespace movra::core
