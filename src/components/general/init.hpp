// Uniform initialisation: every member drawn uniformly from the search space.
// `sample_uniform` is the shared sampler of one random genotype; other
// subsystems (multi-objective initial members, abandoned cuckoo nests) reuse it.
// Registry name: "init/uniform".
#pragma once

#include <cstddef>
#include <vector>

#include "core/component.hpp"

namespace movra::components {

// One uniformly random genotype: blocks in space order, coordinates in index
// order, all from `rng`. Float: lo + u*(hi-lo); int: lo + next_below(hi-lo+1);
// categorical: next_below(k); permutation: Fisher-Yates from the top;
// binary: next_f64() < 0.5.
core::Genotype sample_uniform(const core::SearchSpace& space, core::RngStream& rng);
// The same draws into g, reusing its storage (a spare from Ctx::spare):
// afterwards g holds exactly what sample_uniform would return.
void sample_uniform_into(core::Genotype& g, const core::SearchSpace& space, core::RngStream& rng);

// n members, each from sample_uniform, in list order.
class UniformInit final : public core::Initializer {
public:
    static constexpr std::string_view kName = "init/uniform";
    std::vector<core::Genotype> initialize(std::size_t n, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
};

void register_init(core::Registry& registry);

}  // namespace movra::components
