// The schedule and the random draws the swarm and nature-inspired components
// share: the progress fraction t of the budget, indices drawn apart from a
// given one, and standard normal and Levy steps, all from the caller's stream.
#pragma once

#include <cstdint>

#include "core/component.hpp"
#include "core/problem.hpp"
#include "core/rng.hpp"

namespace movra::components::swarm {

// The share of the budget already spent, E / B capped at 1, and 0 for a
// budget of 0. Read once at the start of a call: evaluations a component makes
// later in the same call do not change that call's t.
double progress(const core::Evaluator& eval);
inline double progress(const core::Ctx& ctx) { return progress(ctx.eval); }

// A uniform index in [0, n) other than `avoid`: the draw is repeated until it
// differs, every rejected draw spending stream output. No choice left (n = 1
// and avoid = 0) is a fault, as is n = 0 (the stream's own).
std::uint64_t index_other_than(core::RngStream& rng, std::uint64_t n, std::uint64_t avoid);

// One standard normal: the gaussian distribution with mean 0 and sigma 1.
double standard_normal(core::RngStream& rng);

// One Levy step: the Levy distribution (Mantegna) with alpha 1.5.
double levy_step(core::RngStream& rng);

}  // namespace movra::components::swarm
