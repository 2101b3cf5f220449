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

namespace movra::components::swarm {

// The factor the second form scales positions by: exact, and small enough
// for every move of the swarm methods to stay finite on positions of any
// finite size.
inline constexpr double kWideScale = 0x1p-6;

// x clamped to the finite doubles: +-inf become +-DBL_MAX; NaN stays NaN.
double saturate(double x);

// `move(s)` computes the move with every position it reads multiplied by s
// and must draw nothing (a second call must see the same numbers). Returns
// move(1) when it is finite, otherwise saturate(move(kWideScale) /
// kWideScale).
template <class Move>
double wide_move(Move&& move) {
    const double plain = move(1.0);
    if (std::isfinite(plain)) return plain;
    return saturate(move(kWideScale) / kWideScale);
}

}  // namespace movra::components::swarm
