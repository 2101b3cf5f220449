// The Nelder-Mead simplex method as a generator and replacer pair on one
// float block: the population is the simplex (dim + 1 vertices), and each
// engine generation runs one step (reflect, expand, contract or shrink),
// with the phase and its points on the blackboard. No random draws.
// Registry names: "gen/nelder-mead", "replace/nelder-mead".
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/component.hpp"

namespace movra::components {

namespace nm_keys {
inline constexpr std::string_view kPhase = "nm_phase";            // u8, the phase below
inline constexpr std::string_view kCentroid = "nm_centroid";      // f64-list, all vertices but the worst
inline constexpr std::string_view kReflected = "nm_reflected";    // f64-list, the (evaluated) reflected point
inline constexpr std::string_view kReflectedF = "nm_reflected_f"; // f64, its value
inline constexpr std::string_view kWorst = "nm_worst_idx";        // usize, the worst vertex of the last reflection
}  // namespace nm_keys

// The phase byte stored under nm_phase.
enum class NmPhase : std::uint8_t { Reflect = 0, TryExpand = 1, TryContractOutside = 2, TryContractInside = 3, Shrink = 4 };

// The trial point of the current phase: the reflection of the worst vertex
// through the centroid of the others (coefficient 1), the expansion (2), the
// outside or inside contraction (0.5), or, in Shrink, every vertex but the
// best halfway towards the best. The population must be exactly dim + 1.
class NmGenerator final : public core::Generator {
public:
    static constexpr std::string_view kName = "gen/nelder-mead";

    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
    core::Result<void, core::ComponentError> validate_space(const core::SearchSpace& s) const override;
};

// Accepts or rejects the phase's point and picks the next phase. Ranking
// (best and worst vertex) follows the fitness order, NaN last; acceptance
// tests are plain comparisons, except that any number beats a NaN vertex.
class NmReplacer final : public core::Replacer {
public:
    static constexpr std::string_view kName = "replace/nelder-mead";

    void replace(core::Population& pop, std::vector<core::Genotype> offspring,
                 std::vector<double> offspring_fitness, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
};

void register_nelder_mead(core::Registry& registry);

}  // namespace movra::components
