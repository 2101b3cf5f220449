// Algorithm specs: the declarative description of one algorithm, read from
// JSON or TOML, validated against a registry and a space, written back as JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "core/space.hpp"

namespace movra::core {

class Registry;

struct ComponentError {
    enum class Kind { UnknownKind, InvalidParam } kind = Kind::UnknownKind;
    std::string component;  // UnknownKind: the kind asked for; InvalidParam: the registry name
    std::string message;    // InvalidParam only

    static ComponentError unknown_kind(std::string kind) {
        return {Kind::UnknownKind, std::move(kind), {}};
    }
    static ComponentError invalid_param(std::string component, std::string message) {
        return {Kind::InvalidParam, std::move(component), std::move(message)};
    }
    std::string display() const {
        if (kind == Kind::UnknownKind) return "unknown component kind: " + component;
        return "invalid parameter (" + component + "): " + message;
    }
    bool operator==(const ComponentError&) const = default;
};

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

struct SpecError {
    enum class Kind {
        Parse,
        Component,
        UnsupportedBlock,
        MissingState,
        StateTypeMismatch,
        NoStages,
        PopTooSmall
    } kind = Kind::Parse;
    // Text fields in payload order; which ones are used depends on the kind:
    // Parse {message}; UnsupportedBlock {component, block}; MissingState
    // {component, key}; StateTypeMismatch {key, expected, found};
    // PopTooSmall {component} with min_pop and pop_size.
    std::string a, b, c;
    ComponentError component;
    std::uint64_t min_pop = 0, pop_size = 0;

    static SpecError parse(std::string message) {
        SpecError s;
        s.a = std::move(message);
        return s;
    }
    static SpecError from_component(ComponentError e) {
        SpecError s;
        s.kind = Kind::Component;
        s.component = std::move(e);
        return s;
    }
    std::string display() const;
    bool operator==(const SpecError&) const = default;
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
