/*
 * Builds the one fault message for unordered clamp bounds: reals are formatted through
 * format_real, integers through std::to_string, and both go through one shared builder.
 */
#include "components/common/clamp.hpp"

#include <string>

#include "core/fault.hpp"
#include "core/numfmt.hpp"

namespace movra::components {

namespace {

[[noreturn]] void unordered(const std::string& lo, const std::string& hi) {
    core::fault("clamp bounds are unordered: lo=" + lo + ", hi=" + hi);
}

}  // namespace

void unordered_clamp_bounds(double lo, double hi) { unordered(core::format_real(lo), core::format_real(hi)); }

void unordered_clamp_bounds(std::int64_t lo, std::int64_t hi) { unordered(std::to_string(lo), std::to_string(hi)); }

}  // namespace movra::components
