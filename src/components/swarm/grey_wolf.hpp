// Grey wolf optimiser: the three best wolves lead, and every wolf moves to
// the mean of three points drawn around them, closer as the budget is spent.
// Registry name: "gen/gwo".
#pragma once

#include "components/swarm/space.hpp"

namespace movra::components {

// Ranks the pack by fitness (alpha, beta, delta are ranks 0, 1, 2); with
// a = 2 - 2t, wolf i's coordinate d becomes the mean of the three points
// L[d] - |C·L[d] - x[d]|·A, one per leader, where A = r1·2a - a and C = 2·r2
// take fresh draws r1, r2 per leader. Six draws per wolf and coordinate.
class GwoGenerator final : public swarm::Generator {
public:
    static constexpr std::string_view kName = "gen/gwo";
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override { return swarm::float_meta(kName, 3); }
};

void register_grey_wolf(core::Registry& registry);

}  // namespace movra::components
