// Sine cosine algorithm: every member moves coordinate by coordinate by a
// sine or cosine step relative to the best member, with an amplitude that
// falls from 2 to 0 as the budget is spent.
// Registry name: "gen/sca".
#pragma once

#include "components/swarm/space.hpp"

namespace movra::components {

// Coordinate d of member x becomes |r3·P[d] - x[d]|·(r1·s) + x[d], with
// r1 = 2(1 - t), P the best member, r3 = 2U and s the sine or (U >= 0.5) the
// cosine of 2π·U: three draws per member and coordinate.
class ScaGenerator final : public swarm::Generator {
public:
    static constexpr std::string_view kName = "gen/sca";
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override { return swarm::float_meta(kName, 2); }
};

void register_sine_cosine(core::Registry& registry);

}  // namespace movra::components
