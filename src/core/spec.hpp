// Algorithm specs: the declarative description of one algorithm, read from
// JSON or TOML, validated against a registry and a space, written back as JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/component_error.hpp"
#include "core/error_cases.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "core/space.hpp"

namespace movra::core {

class Registry;

struct ComponentSpec {
    std::string kind;
    json::Value params = json::Object{};  // every member but "kind"; null means no parameters

    bool operator==(const ComponentSpec&) const = default;
};

struct StageSpec {
    ComponentSpec generator;
    ComponentSpec replacer;
    std::optional<ComponentSpec> adapter;

    bool operator==(const StageSpec&) const = default;
};

struct TerminationSpec {
    std::uint64_t budget = 0;
    std::optional<double> target;

    bool operator==(const TerminationSpec&) const = default;
};

// SpecError: why a spec could not be read or does not fit a registry and a
// space. The errors of the engine, the experiment runner and the bias scans
// carry it with its text unchanged.
namespace spec_error {

struct Parse {
    std::string message;  // the reader's own message, with its position
    bool operator==(const Parse&) const = default;
};
struct Component {
    ComponentError error;
    bool operator==(const Component&) const = default;
};
struct UnsupportedBlock {
    std::string component;
    std::string block;  // the block kind name
    bool operator==(const UnsupportedBlock&) const = default;
};
struct MissingState {
    std::string component;
    std::string key;
    bool operator==(const MissingState&) const = default;
};
struct StateTypeMismatch {
    std::string key;
    std::string expected;  // the reader's type tag
    std::string found;     // the provider's type tag
    bool operator==(const StateTypeMismatch&) const = default;
};
struct NoStages {
    bool operator==(const NoStages&) const = default;
};
struct PopTooSmall {
    std::string component;
    std::uint64_t min_pop = 0;
    std::uint64_t pop_size = 0;
    bool operator==(const PopTooSmall&) const = default;
};

}  // namespace spec_error

class SpecError
    : public ErrorCases<spec_error::Parse, spec_error::Component, spec_error::UnsupportedBlock,
                        spec_error::MissingState, spec_error::StateTypeMismatch,
                        spec_error::NoStages, spec_error::PopTooSmall> {
public:
    enum class Kind {
        Parse,
        Component,
        UnsupportedBlock,
        MissingState,
        StateTypeMismatch,
        NoStages,
        PopTooSmall
    };
    using ErrorCases::ErrorCases;

    static SpecError parse(std::string message) { return spec_error::Parse{std::move(message)}; }
    static SpecError from_component(ComponentError e) { return spec_error::Component{std::move(e)}; }
    static SpecError unsupported_block(std::string component, std::string block) {
        return spec_error::UnsupportedBlock{std::move(component), std::move(block)};
    }
    static SpecError missing_state(std::string component, std::string key) {
        return spec_error::MissingState{std::move(component), std::move(key)};
    }
    static SpecError state_type_mismatch(std::string key, std::string expected, std::string found) {
        return spec_error::StateTypeMismatch{std::move(key), std::move(expected), std::move(found)};
    }
    static SpecError no_stages() { return spec_error::NoStages{}; }
    static SpecError pop_too_small(std::string component, std::uint64_t min_pop, std::uint64_t pop_size) {
        return spec_error::PopTooSmall{std::move(component), min_pop, pop_size};
    }

    Kind kind() const { return static_cast<Kind>(index()); }
    std::string display() const;
};

struct AlgorithmSpec {
    std::string name;
    std::uint64_t pop_size = 0;
    ComponentSpec init;
    ComponentSpec boundary;
    std::vector<StageSpec> stages;
    TerminationSpec termination;
    std::optional<ComponentSpec> restart;

    static Result<AlgorithmSpec, SpecError> from_json(std::string_view text);
    static Result<AlgorithmSpec, SpecError> from_toml(std::string_view text);
    // Pretty JSON, two-space indent, fields in declaration order.
    std::string to_json() const;
    // Checks this algorithm spec against the registry and the problem's space.
    Result<void, SpecError> validate(const Registry& registry, const SearchSpace& space) const;

    bool operator==(const AlgorithmSpec&) const = default;
};

// Reads a list of component specs from an already parsed value (the
// "blocks" parameter of the compound generator); the message has no position.
Result<std::vector<ComponentSpec>, std::string> component_list_from_json(const json::Value& v);

}  // namespace movra::core
