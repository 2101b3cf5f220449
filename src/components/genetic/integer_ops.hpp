// Genetic operators for spaces of one Int block. Integers go through the
// real-valued bounded SBX and polynomial mutation and are rounded back (to
// nearest, ties to even, saturating). The two rounding wrappers also serve the
// multi-objective engine's mixed spaces.
// Registry names: "gen/int-sbx", "gen/int-pm", "gen/ga-int".
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "components/common/params.hpp"
#include "core/component.hpp"

namespace movra::components {

using Ints = std::vector<std::int64_t>;

// Rounds to the nearest integer, ties to even; NaN gives 0, out-of-range
// values saturate.
std::int64_t round_to_int(double r);

// n copies of the first block's lo and of its hi; the first block must be Int.
std::pair<Ints, Ints> int_bounds(const std::vector<core::Block>& blocks);

std::pair<Ints, Ints> sbx_round_pair(std::span<const std::int64_t> x1, std::span<const std::int64_t> x2,
                                     std::span<const std::int64_t> lower,
                                     std::span<const std::int64_t> upper, double eta_c, double p_c,
                                     core::RngStream& rng);

void pm_round_mutation(std::span<std::int64_t> x, std::span<const std::int64_t> lower,
                       std::span<const std::int64_t> upper, double eta_m, double p_m,
                       core::RngStream& rng);

class IntSbxGenerator final : public core::Generator, public params::PairSettings {
public:
    static constexpr std::string_view kName = "gen/int-sbx";
    static core::Result<IntSbxGenerator, core::ComponentError> from_params(const core::json::Value& p);
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
    core::Result<void, core::ComponentError> validate_space(const core::SearchSpace& s) const override;

    double eta_c = 15.0;
};

class IntPmGenerator final : public core::Generator, public params::MutationSettings {
public:
    static constexpr std::string_view kName = "gen/int-pm";
    static core::Result<IntPmGenerator, core::ComponentError> from_params(const core::json::Value& p);
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
    core::Result<void, core::ComponentError> validate_space(const core::SearchSpace& s) const override;

    double eta_m = 20.0;
};

class GaIntGenerator final : public core::Generator,
                             public params::PairSettings,
                             public params::MutationSettings {
public:
    static constexpr std::string_view kName = "gen/ga-int";
    static core::Result<GaIntGenerator, core::ComponentError> from_params(const core::json::Value& p);
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
    core::Result<void, core::ComponentError> validate_space(const core::SearchSpace& s) const override;

    double eta_c = 15.0;
    double eta_m = 20.0;
};

void register_integer_ops(core::Registry& registry);

}  // namespace movra::components
