/*
 * Builds the user message of a ComponentError by visiting its held case with Display, which has
 * one overload per case.
 */
#include "core/component_error.hpp"

namespace movra::core {

namespace {

using namespace component_error;

struct Display {
    // Example: kind "gen/x" displays as "unknown component kind: gen/x".
    std::string operator()(const UnknownKind& e) const { return "unknown component kind: " + e.kind; }
    std::string operator()(const InvalidParam& e) const {
        return "invalid parameter (" + e.component + "): " + e.message;
    }
};

}  // namespace

std::string ComponentError::display() const { return visit(Display{}); }

}  // namespace movra::core
