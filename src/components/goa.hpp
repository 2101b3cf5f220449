// Grasshopper optimisation: every grasshopper moves to the best position
// plus the sum of the attraction and repulsion it feels from all others,
// scaled down as the budget is spent. Draws nothing.
// Registry name: "gen/goa".
#pragma once

#include "components/swarm_space.hpp"

namespace movra::components {

// The social force at mapped distance r: 0.5·e^(r/-1.5) - e^(-r), repulsion
// below r = 3 ln 2 and attraction above.
double goa_force(double r);

// With c = 1 - 0.99999·t, half-ranges h from the per-coordinate bounds and T
// the best member: grasshopper i's coordinate d becomes c·S + T[d], S summing
// over j != i the force s(2 + dist mod 2)·(h[d]·c) along the unit direction
// from x_i to x_j. All moves are taken from the positions at the call's start.
class GoaGenerator final : public swarm::Generator {
public:
    static constexpr std::string_view kName = "gen/goa";
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override { return swarm::float_meta(kName, 2); }
};

void register_goa(core::Registry& registry);

}  // namespace movra::components
