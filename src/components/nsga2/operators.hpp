// Variation operators of the multi-objective engine that the integer genetic
// operators share: bounded simulated binary crossover of two real vectors and
// bounded polynomial mutation. Their draw order is fixed; callers rely on it.
// No registry names: these are operators, not components.
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "components/common/clamp.hpp"
#include "core/rng.hpp"

namespace movra::components {

// Bounded SBX. One pair draw; when it is at most p_c, per coordinate one draw
// (above 0.5, or parents within 1e-14: copied) or three (spread, then order).
// Crossed coordinates lie within their bounds. Both children have x1's length.
std::pair<std::vector<double>, std::vector<double>> sbx_pair(std::span<const double> x1,
                                                             std::span<const double> x2,
                                                             std::span<const double> lower,
                                                             std::span<const double> upper,
                                                             double eta_c, double p_c,
                                                             core::RngStream& rng);

// Bounded polynomial mutation in place (bounded_polynomial_mutation with one
// bound pair per coordinate). Per coordinate one draw, plus one more when it
// is at most p_m; mutated coordinates end within their bounds. A value outside
// its bounds is brought inside before it is mutated; a mutation never makes a
// NaN (bounds whose width overflows leave the value where it was).
void polynomial_mutation(std::span<double> x, std::span<const double> lower,
                         std::span<const double> upper, double eta_m, double p_m,
                         core::RngStream& rng);

}  // namespace movra::components
