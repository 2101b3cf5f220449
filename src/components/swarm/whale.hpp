// Whale optimisation: each whale encircles the best whale, searches around
// randomly drawn whales, or spirals in towards the best, a coefficient
// shifting it from searching to encircling as the budget is spent.
// Registry name: "gen/woa".
#pragma once

#include "components/swarm/space.hpp"

namespace movra::components {

// Per whale: p and v drawn; p < 0.5 encircles (|A| < 1) or searches (|A| >= 1,
// a fresh random whale per coordinate) with A = 2a·v - a and C = 2·U; p >= 0.5
// spirals about the best with l = (a2 - 1)·v + 1. a = 2 - 2t, a2 = -1 - t.
class WoaGenerator final : public swarm::Generator {
public:
    static constexpr std::string_view kName = "gen/woa";
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override { return swarm::float_meta(kName, 2); }
};

void register_whale(core::Registry& registry);

}  // namespace movra::components
