/*
 * Draws one uniform genotype per population member into storage from ctx.spare(), filled by
 * sample_uniform_into from the run's space and rng. The members' values are never read.
 */
#include "components/general/resample.hpp"

#include "components/general/init.hpp"

namespace movra::components {

std::vector<core::Genotype> UniformResampleGenerator::generate(const core::Population& pop,
                                                               core::Ctx& ctx) const {
    std::vector<core::Genotype> out;
    out.reserve(pop.size());
    // Only the population size is used, so an empty population yields no children and spends no
    // draws.
    for (std::size_t i = 0; i < pop.size(); ++i) {
        core::Genotype g = ctx.spare();
        sample_uniform_into(g, ctx.space, ctx.rng);
        out.push_back(std::move(g));
    }
    return out;
}

core::ComponentMeta UniformResampleGenerator::meta() const {
    return core::ComponentMeta(kName);
}

void register_resample(core::Registry& registry) { registry.add<core::Generator, UniformResampleGenerator>(); }

}  // namespace movra::components
