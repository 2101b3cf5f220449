// The bat algorithm: the generator gives every bat a random frequency, pulls
// its velocity toward the best bat and moves it, or with probability one half
// puts it on a small random walk around the best bat; the replacer accepts a
// new position with a fixed probability, the loudness, when it is not worse.
// Velocities live in the run's blackboard.
// Registry names: "gen/ba", "replace/bat-loudness-greedy".
#pragma once

#include <string_view>
#include <vector>

#include "components/swarm/space.hpp"
#include "core/component.hpp"

namespace movra::components {

inline constexpr std::string_view kBaVelocity = "ba/velocity";  // rows of reals

// Per bat: a frequency f = -2U in (-2, 0], the velocity v + (x - best) f, the
// candidate x + v; then a draw U and, when it exceeds 0.5, the candidate
// replaced coordinate by coordinate by best + 0.001 N (one standard normal
// per coordinate). The velocity is kept either way.
class BaGenerator final : public swarm::Generator {
public:
    static constexpr std::string_view kName = "gen/ba";
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
};

// Offspring i against member i: one draw U each (children beyond the
// population are dropped without one); accepted when loudness > U and the
// child is not worse (a NaN child never is accepted, any number replaces a
// NaN member).
class BaLoudnessGreedy final : public core::Replacer {
public:
    static constexpr std::string_view kName = "replace/bat-loudness-greedy";

    // "loudness" (0.5): finite and within [0, 1].
    static core::Result<BaLoudnessGreedy, core::ComponentError> from_params(const core::json::Value& p);

    void replace(core::Population& pop, std::vector<core::Genotype> offspring,
                 std::vector<double> offspring_fitness, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;

    double loudness = 0.5;
};

void register_bat(core::Registry& registry);

}  // namespace movra::components
