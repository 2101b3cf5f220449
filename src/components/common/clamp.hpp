// Clamping a value into its bounds, and the one fault every clamp raises when
// the bounds themselves are out of order (lo above hi, or a NaN bound).
#pragma once

#include <cstdint>

namespace movra::components {

// The fault "clamp bounds are unordered: lo=<lo>, hi=<hi>".
[[noreturn]] void unordered_clamp_bounds(double lo, double hi);
[[noreturn]] void unordered_clamp_bounds(std::int64_t lo, std::int64_t hi);

// A fault unless lo <= hi (a NaN bound fails the test).
inline void check_clamp_bounds(double lo, double hi) {
    if (!(lo <= hi)) unordered_clamp_bounds(lo, hi);
}
inline void check_clamp_bounds(std::int64_t lo, std::int64_t hi) {
    if (lo > hi) unordered_clamp_bounds(lo, hi);
}

// x clamped to [lo, hi]; a NaN x stays NaN. Unordered or NaN bounds are a
// fault.
inline double clamp_bounded(double x, double lo, double hi) {
    check_clamp_bounds(lo, hi);
    if (x < lo) return lo;
    if (x > hi) return hi;
    return x;
}

}  // namespace movra::components
