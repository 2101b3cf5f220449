// Moves on boxes near the top of the double range. A box as wide as
// [-8.9e307, 8.9e307] is legal, but there the sums and products of a move
// overflow to inf and then meet -inf or 0: NaN. A move that is homogeneous of
// degree one in the positions it reads (positions, velocities, bounds: scaled
// together, they scale its result) is computed as written; only when that is
// not finite is it computed again on positions scaled down by a power of two,
// and scaled back, saturated to the largest finite doubles. Ordinary boxes
// never reach the second form, so their results are unchanged bit for bit.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>

#include "core/problem.hpp"

namespace movra::components::swarm {

// The factor the second form scales positions by: a power of two, so exact
// on the large values that need it, and small enough that no move of the
// swarm methods overflows on positions of any finite size (the largest
// factor a move applies is the ant lion's walk length, below 2^62).
inline constexpr double kWideScale = 0x1p-64;

// The largest |coordinate| among the first `dim` values of every member (0
// for none): a method whose moves grow a position at most K times can tell
// from K times it that none of them overflows, and skip the checks.
double largest_magnitude(const core::Population& pop, std::size_t dim);

// x clamped to the finite doubles: +-inf become +-DBL_MAX; NaN stays NaN.
inline double saturate(double x) {
    constexpr double kMax = std::numeric_limits<double>::max();
    return x > kMax ? kMax : (x < -kMax ? -kMax : x);
}

// `move(s)` computes the move with every position it reads multiplied by s
// and must draw nothing (a second call must see the same numbers). Returns
// move(1) when it is finite, otherwise saturate(move(kWideScale) /
// kWideScale). Everything inline and no call on either path: the callers'
// loops keep their state in registers.
template <class Move>
inline double wide_move(Move&& move) {
    const double plain = move(1.0);
    if (std::isfinite(plain)) [[likely]]
        return plain;
    return saturate(move(kWideScale) / kWideScale);
}

}  // namespace movra::components::swarm
