// The one place where numbers become text.
//
// format_real: shortest decimal that reads back to the same double, never an
// exponent, no fractional part for integral values (2.0 -> "2"), "NaN",
// "inf", "-inf", "-0".
// format_real_point: the same digits with at least one fractional digit
// (2.0 -> "2.0", -0.0 -> "-0.0", 1e20 -> "100000000000000000000.0").
// shortest_decimal: the digits both lay out, for writers with a layout of
// their own (the JSON writer's exponent form).
#pragma once

#include <string>

namespace movra::core {

std::string format_real(double x);
std::string format_real_point(double x);

// |x| = 0.d1 d2 d3 ... * 10^point, with the fewest digits that read back to
// |x|. Finite x only; zero gives digits "0" and point 1.
struct Decimal {
    std::string digits;
    int point = 0;
};
Decimal shortest_decimal(double x);

}  // namespace movra::core
