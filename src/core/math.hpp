// The one door to elementary functions. Every exp, log, pow, sine, ... that a
// component, problem or draw takes goes through here, so that how results are
// computed on every machine is decided in one place. Most of them forward to
// the C library; the sine and cosine of the benchmark functions (sin_n,
// cos_n, sin1, cos1) are our own, plain double arithmetic with the same bits
// everywhere.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace movra::core::math {

// pi and 2 pi rounded to the nearest double.
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;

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

// The benchmark functions' own sine and cosine ------------------------------
//
// Argument reduction by pi/2 in extended precision (four-part constant,
// error-free sums) and fixed minimax polynomials, all in plain IEEE double
// arithmetic: the same bits on every machine whatever its math library, and
// within one ulp of the exact value. Several values are computed at once with
// vector instructions where the processor has them; a value's bits never
// depend on its neighbours. Beyond |x| = 1e8, and for inf or NaN, sin and cos
// above (the library's) are used. sin and cos themselves stay the library's.

// `out` may be `x` itself.
void sin_n(const double* x, double* out, std::size_t n);
void cos_n(const double* x, double* out, std::size_t n);
double sin1(double x);
double cos1(double x);

// True where the processor has the wider vector unit (AVX2 on x86-64) that
// lane kernels (these and the benchmark functions' own) use when present;
// detected once. Either way the values are the same.
bool wide_vectors();
// false keeps the baseline kernels even where the wider unit exists (tests
// compare the two; the values do not change); true restores the detection.
void allow_wide_vectors(bool allowed);

// Exact operations (IEEE results that no library can change) need no door:
// fabs, floor, ceil, round, trunc, copysign, fmin, fmax, nextafter and
// friends may be called from <cmath> directly.

// x rounded half away from zero into an unsigned 64-bit count: 0 below zero
// and for NaN, the largest count beyond its range.
inline std::uint64_t round_to_count(double x) {
    const double r = std::round(x);
    if (!(r > 0.0)) return 0;
    if (r >= 18446744073709551616.0) return ~std::uint64_t{0};
    return static_cast<std::uint64_t>(r);
}

}  // namespace movra::core::math
