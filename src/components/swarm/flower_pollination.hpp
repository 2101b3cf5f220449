// Flower pollination: each flower is pollinated globally, by a Levy flight
// scaled by its distance from the best flower, or locally, by a random share
// of the difference between two other flowers.
// Registry name: "gen/fpa".
#pragma once

#include "components/swarm/space.hpp"

namespace movra::components {

// Per flower one draw s: s > 0.8 is global, (x[d] - b[d])·(0.01·L) + x[d]
// with a Levy step L per coordinate; otherwise local, (x_j[d] - x_k[d])·ε + x[d]
// with ε, j and k != j drawn once for the flower.
class FpaGenerator final : public swarm::Generator {
public:
    static constexpr std::string_view kName = "gen/fpa";
    static constexpr double kSwitch = 0.8;
    static constexpr double kStepScale = 0.01;

    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override { return swarm::float_meta(kName, 2); }
};

void register_flower_pollination(core::Registry& registry);

}  // namespace movra::components
