// Clamping a value into its bounds, and the one fault every clamp raises when
// the bounds themselves are out of order (lo above hi, or a NaN bound).
#pragma once

#include <cstdint>
#include <span>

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

// Every value of v clamped into [lo, hi], which the caller has checked to be
// ordered. The same values as clamp_bounded (NaN stays NaN, a zero keeps its
// sign), written as two selections per value with no branch, so that a value
// that strays at random costs no misprediction and the loop can run on whole
// registers of values.
template <class T>
void clamp_all(std::span<T> v, T lo, T hi) {
    for (T& x : v) {
        const T above = x < lo ? lo : x;
        x = above > hi ? hi : above;
    }
}

}  // namespace movra::components
