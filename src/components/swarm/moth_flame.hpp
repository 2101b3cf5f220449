// Moth-flame optimisation: the generator moves every moth along a
// logarithmic spiral around a flame; the adapter keeps the best positions
// seen so far as the flames, in the run's blackboard.
// Registry names: "gen/mfo", "adapter/mfo-flame-update".
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "components/swarm/space.hpp"
#include "components/swarm/state.hpp"
#include "core/component.hpp"

namespace movra::components {

// The blackboard keys of the flames, sorted by ascending fitness.
inline constexpr std::string_view kMfoFlames = "mfo/flames";              // rows of reals
inline constexpr std::string_view kMfoFlameFitness = "mfo/flame_fitness";  // reals

struct Flames {
    swarm::RealList fitness;
    swarm::RealRows positions;
};

// The population's (fitness, position) pairs followed by the flames',
// stably sorted by ascending fitness (a NaN last, -0 before +0, a member
// ahead of an old flame of equal fitness), cut to as many pairs as the
// population has fitness values. Positions are copied. Fewer positions than
// fitness values on either side is an index fault.
Flames mfo_merge_and_truncate(std::span<const double> pop_fitness,
                              std::span<const std::span<const double>> pop_positions,
                              std::span<const double> flame_fitness,
                              std::span<const std::span<const double>> flame_positions);

// Flames in use: n - (n - 1) t rounded half away from zero, within 1..n.
std::size_t mfo_flame_count(std::size_t n, double t);

// Moth i circles flame min(i, m - 1), at the distance from flame i: one draw
// U per coordinate, l = (a - 1) U + 1 with a = -1 - t, and the new coordinate
// cos(2 pi l) e^l |F_i - x| + F_k. Without flames yet, the population sorted
// by fitness becomes the flames first.
class MfoGenerator final : public swarm::Generator {
public:
    static constexpr std::string_view kName = "gen/mfo";
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
};

// After the replacer: the best n of the population and the flames become the
// flames. Draws nothing and leaves the population as it is.
class MfoFlameAdapter final : public core::Adapter {
public:
    static constexpr std::string_view kName = "adapter/mfo-flame-update";
    void adapt(core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
};

void register_moth_flame(core::Registry& registry);

}  // namespace movra::components
