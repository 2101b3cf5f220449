// The one door to elementary functions. Every exp, log, pow, sine, ... that a
// component, problem or draw takes goes through here, so that how results are
// computed on every machine is decided in one place. Today most of them
// forward to the C library; the sine and cosine of the benchmark functions
// are our own (plain double arithmetic, the same bits everywhere), reached
// through sin_n / cos_n below once they move here.
#pragma once

#include <cmath>

namespace movra::core::math {

inline double exp(double x) { return std::exp(x); }
inline double exp2(double x) { return std::exp2(x); }
inline double expm1(double x) { return std::expm1(x); }
inline double log(double x) { return std::log(x); }
inline double log2(double x) { return std::log2(x); }
inline double log10(double x) { return std::log10(x); }
inline double log1p(double x) { return std::log1p(x); }
inline double pow(double x, double y) { return std::pow(x, y); }
inline double sqrt(double x) { return std::sqrt(x); }
inline double cbrt(double x) { return std::cbrt(x); }
inline double hypot(double x, double y) { return std::hypot(x, y); }
inline double sin(double x) { return std::sin(x); }
inline double cos(double x) { return std::cos(x); }
inline double tan(double x) { return std::tan(x); }
inline double asin(double x) { return std::asin(x); }
inline double acos(double x) { return std::acos(x); }
inline double atan(double x) { return std::atan(x); }
inline double atan2(double y, double x) { return std::atan2(y, x); }
inline double sinh(double x) { return std::sinh(x); }
inline double cosh(double x) { return std::cosh(x); }
inline double tanh(double x) { return std::tanh(x); }
inline double erf(double x) { return std::erf(x); }
inline double erfc(double x) { return std::erfc(x); }
inline double lgamma(double x) { return std::lgamma(x); }
inline double tgamma(double x) { return std::tgamma(x); }
inline double fmod(double x, double y) { return std::fmod(x, y); }

// Exact operations (IEEE results that no library can change) need no door:
// fabs, floor, ceil, round, trunc, copysign, fmin, fmax, nextafter and
// friends may be called from <cmath> directly.

}  // namespace movra::core::math
