// How the bias scans write numbers into their detail texts: the shortest
// scientific form that reads back to the same double (0.00123 -> "1.23e-3",
// 0.0 -> "0e0", 1.0 -> "1e0"), beside core::format_real's plain form.
#pragma once

#include <string>

namespace movra::bias {

// One leading digit, a point only before further digits, "e" and a bare
// exponent (a minus sign only when negative, no leading zeros). "NaN",
// "inf" and "-inf" for non-finite values.
std::string format_scientific(double x);

}  // namespace movra::bias
