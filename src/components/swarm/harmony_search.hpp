// Harmony search: the population is the harmony memory, and each call
// improvises one new harmony coordinate by coordinate, from memory (perhaps
// pitch-adjusted) or at random within the bounds.
// Registry name: "gen/hs".
#pragma once

#include <span>

#include "components/swarm/space.hpp"
#include "core/rng.hpp"

namespace movra::components {

// One coordinate of a new harmony, from the stored values of that coordinate
// (`column`, one per harmony): with probability hmcr a stored value column[k],
// k drawn below the column's length, shifted by bw·(2U - 1) with probability
// par; otherwise a uniform value (hi - lo)·U + lo. Draws U, then either k and
// U (and U again when pitch-adjusted) or U alone. An empty column is a fault
// of the stream's.
double hs_dim_step(std::span<const double> column, core::RngStream& rng, double hmcr, double par, double bw,
                   double lo, double hi);

// Returns one harmony: coordinate d from the memory's column d with rates 0.9
// and 0.3 and bandwidth 1% of coordinate d's range, coordinates in order.
class HsGenerator final : public swarm::Generator {
public:
    static constexpr std::string_view kName = "gen/hs";
    static constexpr double kMemoryRate = 0.9;
    static constexpr double kPitchRate = 0.3;
    static constexpr double kBandwidth = 0.01;

    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override { return swarm::float_meta(kName, 1); }
};

void register_harmony_search(core::Registry& registry);

}  // namespace movra::components
