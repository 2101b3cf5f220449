// Jaya: every candidate moves towards the best member and away from the
// worst, by two random coefficients per coordinate shared by the whole call.
// Registry name: "gen/jaya".
#pragma once

#include "components/swarm/space.hpp"

namespace movra::components {

// One coordinate of a Jaya move: ((B - |x|)·r1 + x) - (W - |x|)·r2.
double jaya_move(double x, double best, double worst, double r1, double r2);

// Draws r1[d], r2[d] for every coordinate first (interleaved, 2D draws), then
// moves each candidate with jaya_move; B is the best member and W the worst
// (the last of the highest fitness; a NaN is the worst there is).
class JayaGenerator final : public swarm::Generator {
public:
    static constexpr std::string_view kName = "gen/jaya";
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override { return swarm::float_meta(kName, 2); }
};

void register_jaya(core::Registry& registry);

}  // namespace movra::components
