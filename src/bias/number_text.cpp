/*
 * Formats a double from the digits and decimal point that core::shortest_decimal returns, with the
 * sign taken from the double itself.
 */
#include "bias/number_text.hpp"

#include <cmath>
#include <string>

#include "core/numfmt.hpp"

namespace movra::bias {

std::string format_scientific(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    const core::Decimal d = core::shortest_decimal(x);
    std::string out = std::signbit(x) ? "-" : "";
    out.push_back(d.digits.front());
    if (d.digits.size() > 1) {
        out.push_back('.');
        out.append(d.digits, 1);
    }
    // The exponent is point minus one because one digit stands before the dot. For 0.00123, digits
    // "123" and point -2 give "1.23e-3".
    out += "e" + std::to_string(d.point - 1);
    return out;
}

}  // namespace movra::bias
