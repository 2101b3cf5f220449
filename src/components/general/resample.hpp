// Uniform resampling: a generator that ignores the population and draws a
// fresh uniform sample of the same size. With a generational or greedy
// replacer it is random search.
// Registry name: "gen/uniform-resample".
#pragma once

#include "core/component.hpp"

namespace movra::components {

// One sample_uniform draw per member, in order.
class UniformResampleGenerator final : public core::Generator {
public:
    static constexpr std::string_view kName = "gen/uniform-resample";
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
};

void register_resample(core::Registry& registry);

}  // namespace movra::components
