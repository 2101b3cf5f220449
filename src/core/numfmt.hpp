// The one place where numbers become message text.
//
// format_real: shortest decimal that reads back to the same double, never an
// exponent, no fractional part for integral values (2.0 -> "2"), "NaN",
// "inf", "-inf", "-0".
#pragma once

#include <string>

namespace movra::core {

std::string format_real(double x);

}  // namespace movra::core
