// Genetic operators for spaces of one Categorical block: uniform crossover,
// random reset and the fused categorical GA, with the pair crossover the
// multi-objective engine reuses.
// Registry names: "gen/cat-ux", "gen/cat-reset", "gen/ga-cat".
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "components/common/params.hpp"
#include "core/component.hpp"

namespace movra::components {

using Categories = std::vector<std::uint32_t>;

// Uniform crossover: one decision draw (crossing when it is at most p_c), then
// one draw per gene of a; below 0.5 the gene is exchanged.
std::pair<Categories, Categories> cat_cross_pair(std::span<const std::uint32_t> a,
                                                 std::span<const std::uint32_t> b,
                                                 core::RngStream& rng, double p_c);

class CatUxGenerator final : public core::Generator, public params::PairSettings {
public:
    static constexpr std::string_view kName = "gen/cat-ux";
    static core::Result<CatUxGenerator, core::ComponentError> from_params(const core::json::Value& p);
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
    core::Result<void, core::ComponentError> validate_space(const core::SearchSpace& s) const override;
};

class CatResetGenerator final : public core::Generator, public params::MutationSettings {
public:
    static constexpr std::string_view kName = "gen/cat-reset";
    static core::Result<CatResetGenerator, core::ComponentError> from_params(const core::json::Value& p);
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
    core::Result<void, core::ComponentError> validate_space(const core::SearchSpace& s) const override;
};

class GaCatGenerator final : public core::Generator,
                             public params::PairSettings,
                             public params::MutationSettings {
public:
    static constexpr std::string_view kName = "gen/ga-cat";
    static core::Result<GaCatGenerator, core::ComponentError> from_params(const core::json::Value& p);
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
    core::Result<void, core::ComponentError> validate_space(const core::SearchSpace& s) const override;
};

void register_categorical_ops(core::Registry& registry);

}  // namespace movra::components
