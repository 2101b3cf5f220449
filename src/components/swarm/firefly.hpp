// Firefly algorithm: every firefly moves towards each brighter (lower
// fitness) one, attracted less with distance, plus a random step that shrinks
// over the run. Offspring come back in rank order, not member order.
// Registry name: "gen/fa".
#pragma once

#include "components/swarm/space.hpp"

namespace movra::components {

// The attractiveness at squared distance r2: 0.8·e^(-r2) + 0.2.
double fa_attraction(double r2);

// The random step's scale after the share t of the budget: 0.5·c^t, c the
// double nearest 1/9000.
double fa_step_scale(double t);

// Ranks the members by fitness (S: their positions in rank order, X: the
// moving copy). For rank i, then each brighter rank j < i: β from the squared
// distance between X[i] and X[j], and per coordinate one draw U:
// X[i][d] = (S[j][d]·β + X[i][d]·(1 - β)) + ((U - 0.5)·α)·(hi - lo), with the
// first block's bounds. A NaN is the dimmest there is: it attracts none and is
// drawn to every numeric firefly; equal values do not attract.
class FaGenerator final : public swarm::Generator {
public:
    static constexpr std::string_view kName = "gen/fa";
    static constexpr double kDecay = 1.0 / 9000.0;

    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override { return swarm::float_meta(kName, 2); }
};

void register_firefly(core::Registry& registry);

}  // namespace movra::components
