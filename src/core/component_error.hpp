// ComponentError: why a component could not be built from its spec. Its kind
// is not registered, or its factory (or its check of the search space)
// refused a parameter. display() is the message the user sees.
#pragma once

#include <string>

#include "core/error_cases.hpp"

namespace movra::core {

namespace component_error {

struct UnknownKind {
    std::string kind;  // the kind asked for
    bool operator==(const UnknownKind&) const = default;
};
struct InvalidParam {
    std::string component;  // the registry name of the refusing component
    std::string message;
    bool operator==(const InvalidParam&) const = default;
};

}  // namespace component_error

class ComponentError : public ErrorCases<component_error::UnknownKind, component_error::InvalidParam> {
public:
    enum class Kind { UnknownKind, InvalidParam };
    using ErrorCases::ErrorCases;

    static ComponentError unknown_kind(std::string kind) {
        return component_error::UnknownKind{std::move(kind)};
    }
    static ComponentError invalid_param(std::string component, std::string message) {
        return component_error::InvalidParam{std::move(component), std::move(message)};
    }

    Kind kind() const { return static_cast<Kind>(index()); }
    std::string display() const;
};

}  // namespace movra::core
