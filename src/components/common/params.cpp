/*
 * Checks a probability against [0, 1]; both comparisons are false for NaN, so a NaN value is
 * refused and shown formatted.
 */
#include "components/common/params.hpp"

#include "core/numfmt.hpp"

namespace movra::components::params {

std::optional<core::ComponentError> check_unit(double value, std::string_view label, std::string_view component) {
    if (value >= 0.0 && value <= 1.0) return std::nullopt;
    return invalid(component, std::string(label) + " outside [0,1]: " + core::format_real(value));
}

}  // namespace movra::components::params
