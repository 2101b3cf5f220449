#include "core/numfmt.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include "core/fault.hpp"

namespace movra::core {

std::string format_real(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    // Fixed notation without a precision gives the shortest digits that
    // round-trip; the largest double needs 309 integer digits, the smallest
    // subnormal 767 fractional ones.
    char buf[800];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

}  // namespace movra::core
