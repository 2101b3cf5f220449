// Salp swarm: a chain in population order. The first half lead, each placed
// at random around the food source (the best member) in a box that shrinks
// over the run; each follower moves halfway to the salp before it.
// Registry name: "gen/ssa".
#pragma once

#include "components/swarm/space.hpp"

namespace movra::components {

// c1 = 2·e^(-(4t)²); leader j < floor(n/2) gets F[d] ± ((hi - lo)·U + lo)·c1
// (+ when the second draw is below 0.5), two draws per coordinate, with the
// first block's bounds; follower j gets (x_j[d] + y_(j-1)[d])·0.5 from the new
// position of the salp before it, drawing nothing.
class SsaGenerator final : public swarm::Generator {
public:
    static constexpr std::string_view kName = "gen/ssa";
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override { return swarm::float_meta(kName, 2); }
};

void register_salp_swarm(core::Registry& registry);

}  // namespace movra::components
