/*
 * Provides the uniform resampling generator, which returns as many fresh uniform samples of the
 * search space as the population has members, and registers it under "gen/uniform-resample".
 */
#include "components/resample.hpp"

#include <memory>

#include "components/init.hpp"

namespace movra::components {

std::vector<core::Genotype> UniformResampleGenerator::generate(const core::Population& pop,
                                                               core::Ctx& ctx) const {
    std::vector<core::Genotype> out;
    out.reserve(pop.size());
    // Only the population's size is read; the draws come from ctx.rng in member order, so the same
    // stream state gives the same samples.
    for (std::size_t i = 0; i < pop.size(); ++i) out.push_back(sample_uniform(ctx.space, ctx.rng));
    return out;
}

core::ComponentMeta UniformResampleGenerator::meta() const {
    return core::ComponentMeta("gen/uniform-resample");
}

namespace {

// The parameters are ignored; the generator has no settings.
core::Built<core::Generator> make_resample(const core::json::Value&) {
    return std::unique_ptr<core::Generator>(std::make_unique<UniformResampleGenerator>());
}

struct Entry {
    const char* name;
    core::Built<core::Generator> (*factory)(const core::json::Value&);
};
constexpr Entry kEntries[] = {
    {"gen/uniform-resample", &make_resample},
};

}  // namespace

void register_resample(core::Registry& registry) {
    for (const Entry& e : kEntries) registry.register_generator(e.name, e.factory);
}

}  // namespace movra::components
