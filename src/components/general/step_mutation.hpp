// Step mutation: a generator that copies every member and adds a random step
// from a configurable distribution to each float coordinate with a given
// probability. With (mu+lambda) replacement it is an evolution strategy; with
// the Metropolis rule, simulated annealing.
// Registry name: "gen/step".
#pragma once

#include "core/component.hpp"
#include "core/dist.hpp"

namespace movra::components {

// Per float coordinate: one uniform draw u, and when rate > u a step s from
// `dist` (drawn right after u) gives x <- s + x. Other block kinds are copied
// and draw nothing. Children are not repaired here.
class StepMutation final : public core::Generator {
public:
    static constexpr std::string_view kName = "gen/step";

    StepMutation(core::Distribution dist, double rate) : dist_(dist), rate_(rate) {}

    // "dist" (a distribution in its JSON form, default gaussian(0, 0.1)) and
    // "rate" (default 1, within [0, 1]).
    static core::Result<StepMutation, core::ComponentError> from_params(const core::json::Value& params);

    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;

    const core::Distribution& dist() const { return dist_; }
    double rate() const { return rate_; }

private:
    core::Distribution dist_;
    double rate_;
};

void register_step_mutation(core::Registry& registry);

}  // namespace movra::components
