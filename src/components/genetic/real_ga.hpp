// The real-coded genetic algorithm: tournament pairs, simulated binary
// crossover without bounds, then bounded polynomial mutation of both
// children, on a space of one Float block.
// Registry name: "gen/ga-real".
#pragma once

#include "components/common/params.hpp"
#include "core/component.hpp"

namespace movra::components {

class GaRealGenerator final : public core::Generator,
                              public params::PairSettings,
                              public params::MutationSettings {
public:
    static constexpr std::string_view kName = "gen/ga-real";

    // "tournament_k" (2), "p_c"/"pc" (0.9), "pm_per_gene" (1/n when absent),
    // "eta_c" (15), "eta_m" (20).
    static core::Result<GaRealGenerator, core::ComponentError> from_params(const core::json::Value& p);

    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
    core::Result<void, core::ComponentError> validate_space(const core::SearchSpace& s) const override;

    double eta_c = 15.0;
    double eta_m = 20.0;
};

void register_real_ga(core::Registry& registry);

}  // namespace movra::components
