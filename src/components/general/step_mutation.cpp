/*
 * Parses the step distribution and rate, then makes one child per member by copying it and moving
 * chosen float coordinates. The draw order is fixed: member by member, block by block, coordinate
 * by coordinate, with each step drawn right after its decision draw.
 */
#include "components/general/step_mutation.hpp"

#include "components/common/params.hpp"
#include "core/numfmt.hpp"

namespace movra::components {

core::Result<StepMutation, core::ComponentError> StepMutation::from_params(
    const core::json::Value& p) {
    // This default is used when "dist" is absent. A given distribution must both parse and pass
    // validate, or the error is reported under this component's name.
    core::Distribution dist = core::Distribution::gaussian(0.0, 0.1);
    if (const core::json::Value* d = params::lookup(p, "dist")) {
        auto read = core::Distribution::deserialize(*d);
        if (!read) return core::unexpected(params::invalid(kName, read.error()));
        if (auto bad = read->validate()) return core::unexpected(params::invalid(kName, *bad));
        dist = *read;
    }
    const double rate = params::real(p, "rate", 1.0);
    // The negated test also rejects a NaN rate. A rate of 0 moves no coordinate but still spends
    // one draw per coordinate.
    if (!(rate >= 0.0 && rate <= 1.0))
        return core::unexpected(params::invalid(kName, "rate outside [0,1]: " + core::format_real(rate)));
    return StepMutation(dist, rate);
}

std::vector<core::Genotype> StepMutation::generate(const core::Population& pop, core::Ctx& ctx) const {
    std::vector<core::Genotype> out;
    out.reserve(pop.size());
    for (const core::Genotype& member : pop.individuals) {
        core::Genotype child = ctx.spare();
        // Copy-assigned into spare storage, so the child starts equal to its member, with the same
        // blocks.
        child = member;
        for (core::BlockValues& block : child) {
            if (block.kind() != core::BlockKind::Float) continue;
            for (double& x : block.as_float()) {
                const double u = ctx.rng.next_f64();
                if (rate_ > u) {
                    const double s = dist_.sample(ctx.rng);
                    x = s + x;
                }
            }
        }
        out.push_back(std::move(child));
    }
    return out;
}

core::ComponentMeta StepMutation::meta() const {
    return core::ComponentMeta(kName).with_blocks({"float"});
}

void register_step_mutation(core::Registry& registry) { registry.add<core::Generator, StepMutation>(); }

}  // namespace movra::components
