// Uniform resampling: a generator that ignores the population and draws a
// fresh uniform sample of the same size. With a generational or greedy
// replacer it is random search.
#pragma once

#include "core/component.hpp"

namespace movra::components {

// "gen/uniform-resample": one sample_uniform draw per member, in order.
class UniformResampleGenerator final : public core::Generator {
public:
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
};

void register_resample(core::Registry& registry);

}  // namespace movra::components
