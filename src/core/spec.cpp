/*
 * Converts AlgorithmSpec records to and from JSON text, and turns each SpecError case into its
 * message. from_json reads straight off a json::Reader token stream. Each record is driven by a
 * RecordForm, which lists the field names in order, how many of the leading ones are required, and
 * a callback that fills the struct by field index. A component is an object whose string "kind"
 * sits beside any other members, and those members become its params. component_list_from_json
 * builds the same components from an already parsed value, and to_json writes every field back in
 * declaration order.
 */
#include "core/spec.hpp"

#include <array>

#include "core/json_record.hpp"

namespace movra::core {

namespace {

// One overload per SpecError case, each building a single-line message; the Component case reuses
// the ComponentError's own display text unchanged.
struct SpecErrorText {
    std::string operator()(const spec_error::Parse& e) const { return "spec parse error: " + e.message; }
    std::string operator()(const spec_error::Component& e) const { return e.error.display(); }
    std::string operator()(const spec_error::UnsupportedBlock& e) const {
        return "component `" + e.component + "` does not support block type `" + e.block + "`";
    }
    std::string operator()(const spec_error::MissingState& e) const {
        return "component `" + e.component + "` requires state key `" + e.key +
               "` but no component provides it";
    }
    std::string operator()(const spec_error::StateTypeMismatch& e) const {
        return "state key `" + e.key + "` type mismatch: expected " + e.expected + ", found " + e.found;
    }
    std::string operator()(const spec_error::NoStages&) const {
        return "spec must contain at least one stage";
    }
    // For min_pop 4 and pop_size 2 this reads "component `x` requires population size >= 4, but
    // pop_size is 2".
    std::string operator()(const spec_error::PopTooSmall& e) const {
        return "component `" + e.component + "` requires population size >= " +
               std::to_string(e.min_pop) + ", but pop_size is " + std::to_string(e.pop_size);
    }
};

}  // namespace

std::string SpecError::display() const { return visit(SpecErrorText{}); }

// ---------------------------------------------------------------------------
// Reading JSON text
//
// The records are read straight from the token stream, so the first problem
// in document order is the one reported: a syntax error, a wrong type, a
// repeated field or a short array where it stands; a missing field when its
// object closes.

namespace {

using json::Reader;
using json::read_record;
using json::RecordForm;
namespace msg = json::msg;

// Reported when the text ends where a component value should begin.
constexpr const char* kEofValue = "EOF while parsing a value";

// Declared ahead because read_opt_component, defined first, calls it.
bool read_component(Reader& r, ComponentSpec& out);

// An optional component: null or nothing reads as absent.
bool read_opt_component(Reader& r, std::optional<ComponentSpec>& out) {
    bool is_null = false;
    // A false return means the reader has already recorded an error, which is passed up as it
    // stands.
    if (!r.null_ahead(is_null)) return false;
    if (is_null) {
        out.reset();
        return true;
    }
    // The component is built in place before it is read, so `out` is engaged even when reading
    // then fails; the failure still ends the whole parse.
    out.emplace();
    return read_component(r, *out);
}

// A component: "kind" plus every other member as a parameter.
bool component_members(Reader& r, ComponentSpec& out) {
    // Members other than "kind" are collected here by name. insert_or_assign keeps the last of any
    // repeated parameter name, whereas a repeated "kind" is an error.
    json::Object params;
    bool have_kind = false, first = true, more = false;
    std::string key;
    for (;;) {
        // The loop ends when next_key reports no further key (`more` false), that is, at the end
        // of the object's members.
        if (!r.next_key(first, more, key)) return false;
        if (!more) break;
        if (key == "kind") {
            // A second "kind" is rejected where it stands rather than overwriting the first.
            if (have_kind) return r.fail_unplaced(msg::duplicate_field("kind"));
            have_kind = true;
            if (!r.colon() || !r.str(out.kind)) return false;
        } else {
            json::Value v;
            if (!r.colon() || !r.value(v)) return false;
            params.insert_or_assign(key, std::move(v));
        }
    }
    // The check runs only after every member has been read, so an earlier member's error wins over
    // the missing kind.
    if (!have_kind) return r.fail_unplaced(msg::missing_field("kind"));
    // params always ends up as an object, empty when "kind" was the only member, and never null.
    out.params = json::Value(std::move(params));
    return true;
}

bool read_component(Reader& r, ComponentSpec& out) {
    const int c = r.peek_ws();
    if (c < 0) return r.fail_next(kEofValue);
    // Any other value, null included, is a type error naming the expected struct; a negative peek
    // above means the text ran out.
    if (c != '{') return r.invalid_type("struct ComponentSpec");
    if (!r.enter()) return false;
    // close_map is passed the members' success flag, so a failure inside the object still goes
    // through it.
    return r.close_map(component_members(r, out));
}

// The index follows kStageForm's name order: 0 is generator, 1 is replacer, and any other index is
// adapter.
bool read_stage_field(Reader& r, StageSpec& s, std::size_t i) {
    switch (i) {
        case 0: return read_component(r, s.generator);
        case 1: return read_component(r, s.replacer);
        default: return read_opt_component(r, s.adapter);
    }
}

// The last field of each spec record may be left out.
const RecordForm<StageSpec, 3> kStageForm{
    "struct StageSpec", "struct StageSpec with 3 elements", {"generator", "replacer", "adapter"}, 2,
    read_stage_field};

// Index 0 is budget, read as u64. Any other index is target: null clears it, and any number is
// read as f64.
bool read_termination_field(Reader& r, TerminationSpec& t, std::size_t i) {
    if (i == 0) return r.u64(t.budget, "u64");
    bool is_null = false;
    if (!r.null_ahead(is_null)) return false;
    if (is_null) {
        t.target.reset();
        return true;
    }
    double d = 0.0;
    if (!r.f64(d)) return false;
    t.target = d;
    return true;
}

// Budget is required; target, the last field, may be left out.
const RecordForm<TerminationSpec, 2> kTerminationForm{
    "struct TerminationSpec", "struct TerminationSpec with 2 elements", {"budget", "target"}, 1,
    read_termination_field};

// Each stage is appended before it is read, so a failure leaves the partly read stage last in the
// list.
bool read_stages(Reader& r, std::vector<StageSpec>& out) {
    out.clear();
    return json::read_sequence(r, [&] {
        out.emplace_back();
        return read_record(r, out.back(), kStageForm);
    });
}

bool read_algorithm_field(Reader& r, AlgorithmSpec& s, std::size_t i) {
    switch (i) {
        case 0: return r.str(s.name);
        // pop_size and budget are both u64 fields, but they pass different type names ("usize" and
        // "u64") for error messages.
        case 1: return r.u64(s.pop_size, "usize");
        case 2: return read_component(r, s.init);
        case 3: return read_component(r, s.boundary);
        case 4: return read_stages(r, s.stages);
        case 5: return read_record(r, s.termination, kTerminationForm);
        default: return read_opt_component(r, s.restart);
    }
}

// Six of the seven fields are required, so only restart may be left out.
const RecordForm<AlgorithmSpec, 7> kAlgorithmForm{
    "struct AlgorithmSpec",
    "struct AlgorithmSpec with 7 elements",
    {"name", "pop_size", "init", "boundary", "stages", "termination", "restart"},
    6,
    read_algorithm_field};

}  // namespace

Result<AlgorithmSpec, SpecError> AlgorithmSpec::from_json(std::string_view text) {
    Reader r(text);
    AlgorithmSpec spec;
    // Both the record and r.finish() must succeed; either failure becomes a Parse error carrying
    // the reader's displayed message.
    if (!read_record(r, spec, kAlgorithmForm) || !r.finish())
        return unexpected(SpecError::parse(r.error().display()));
    return spec;
}

// ---------------------------------------------------------------------------
// Reading a component list from a parsed value

namespace {

// Returns the error message, or nullopt on success. Unlike the token reader, it reports no
// position, and a bad "kind" is reported as soon as it is met while walking the members.
std::optional<std::string> component_from_value(const json::Value& v, ComponentSpec& out) {
    if (!v.is_object()) return msg::invalid_type(msg::describe(v), "struct ComponentSpec");
    json::Object params;
    const json::Value* kind = nullptr;
    for (const auto& [k, member] : v.as_object()) {
        if (k == "kind") {
            if (!member.is_string()) return msg::invalid_type(msg::describe(member), "a string");
            kind = &member;
        } else {
            params.emplace(k, member);
        }
    }
    // A missing kind is known only after every member has been seen.
    if (!kind) return msg::missing_field("kind");
    out.kind = kind->as_string();
    out.params = json::Value(std::move(params));
    return std::nullopt;
}

}  // namespace

Result<std::vector<ComponentSpec>, std::string> component_list_from_json(const json::Value& v) {
    // The first bad element stops the read, and its message does not say which element it was.
    if (!v.is_array()) return unexpected(msg::invalid_type(msg::describe(v), "a sequence"));
    std::vector<ComponentSpec> out;
    out.reserve(v.as_array().size());
    for (const json::Value& e : v.as_array()) {
        out.emplace_back();
        if (auto err = component_from_value(e, out.back())) return unexpected(std::move(*err));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Writing JSON text

namespace {

void write_component(json::Writer& w, const ComponentSpec& c) {
    // The parameters are merged into the component object beside "kind";
    // anything but an object (or null, no parameters) cannot be, and neither
    // can a parameter named "kind", which would not read back.
    if (!c.params.is_null() && (!c.params.is_object() || c.params.find("kind")))
        fault("spec could not be serialized");
    // "kind" is always written first, followed by the parameters in the object's own iteration
    // order.
    w.begin_object();
    w.key("kind");
    w.string(c.kind);
    // Null params add nothing beyond "kind"; when read back, they come as an empty object.
    if (c.params.is_object()) {
        for (const auto& [k, v] : c.params.as_object()) {
            w.key(k);
            w.value(v);
        }
    }
    w.end_object();
}

}  // namespace

std::string AlgorithmSpec::to_json() const {
    json::Writer w(true);
    w.begin_object();
    w.key("name");
    w.string(name);
    w.key("pop_size");
    w.u64(pop_size);
    w.key("init");
    write_component(w, init);
    w.key("boundary");
    write_component(w, boundary);
    w.key("stages");
    w.begin_array();
    for (const StageSpec& s : stages) {
        w.begin_object();
        w.key("generator");
        write_component(w, s.generator);
        w.key("replacer");
        write_component(w, s.replacer);
        // An absent adapter, like an absent restart below, is left out entirely, and the readers
        // treat the missing key as absent.
        if (s.adapter) {
            w.key("adapter");
            write_component(w, *s.adapter);
        }
        w.end_object();
    }
    w.end_array();
    w.key("termination");
    w.begin_object();
    w.key("budget");
    w.u64(termination.budget);
    w.key("target");
    // The target key is always written, as null when unset, and from_json reads a null target back
    // as reset.
    if (termination.target)
        w.f64(*termination.target);
    else
        w.null();
    w.end_object();
    if (restart) {
        w.key("restart");
        write_component(w, *restart);
    }
    w.end_object();
    return w.take();
}

}  // namespace movra::core
