// Harris hawks optimisation: every hawk moves once per call, exploring around
// a random hawk or the family, or besieging the rabbit (the best member),
// softly or hard, with or without progressive rapid dives. A dive evaluates
// its trial points itself, after the run's boundary handler has repaired
// them, and moves the hawk only to a point that beats its fitness.
// Registry name: "gen/hho".
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "components/swarm/eval.hpp"
#include "components/swarm/space.hpp"
#include "core/component.hpp"

namespace movra::components {

// One rapid dive from the trial point in `probe` (its values, D of them): the
// point is repaired and evaluated; it is returned when it beats f. Otherwise
// Z = S L + Y (per coordinate a draw S, then a Levy step L, from the repaired
// Y) is repaired, evaluated and returned when it beats f. Nothing when neither
// does, or when the budget refuses an evaluation (no draw after a refused Y).
// A number beats a NaN f; a NaN never beats anything.
std::optional<std::vector<double>> hho_run_dive(swarm::PointProbe& probe, core::Ctx& ctx, double f);

class HhoGenerator final : public swarm::Generator {
public:
    static constexpr std::string_view kName = "gen/hho";
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
};

void register_harris_hawks(core::Registry& registry);

}  // namespace movra::components
