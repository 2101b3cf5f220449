// Fitness order. Values are ranked by the IEEE 754 total order except that
// every NaN, whatever its sign bit, ranks after +inf: a NaN never wins.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace movra::core {

// An unsigned key whose order is the fitness order: the IEEE total order on
// numbers (-0 before +0), every NaN after +inf and all NaNs equal. Sorting by
// it sorts by fitness.
inline std::uint64_t fitness_key(double x) {
    if (std::isnan(x)) return ~std::uint64_t{0};
    const auto bits = std::bit_cast<std::uint64_t>(x);
    return (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
}

// Strictly better (lower) under the fitness order; -0 ranks before +0.
inline bool fitness_less(double a, double b) { return fitness_key(a) < fitness_key(b); }

// Whether a new value displaces a best-so-far: an ordinary improvement, or
// any number replacing a NaN best. Equal values keep the earlier one.
inline bool improves(double value, double best) {
    if (std::isnan(best)) return !std::isnan(value);
    return value < best;
}

// The mirror of improves: a is strictly worse than b (an ordinary
// comparison, or a NaN against a number), so b would displace it.
inline bool worse_than(double a, double b) { return improves(b, a); }

}  // namespace movra::core
