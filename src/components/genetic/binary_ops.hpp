// Genetic operators for spaces of one Binary block: two-point crossover,
// bit-flip mutation and the fused binary GA, with the pair crossover the
// multi-objective engine reuses.
// Registry names: "gen/bin-2pt", "gen/bit-flip", "gen/ga-bin".
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "components/common/params.hpp"
#include "core/component.hpp"

namespace movra::components {

using Bits = std::vector<std::uint8_t>;

// Two-point crossover: one decision draw (crossing when it is at most p_c),
// then, for two or more bits, two cut draws; the segment [lo, hi) is
// exchanged. Uncrossed children are copies of a and b.
std::pair<Bits, Bits> bin_cross_pair(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                                     core::RngStream& rng, double p_c);

class BinTwoPointGenerator final : public core::Generator, public params::PairSettings {
public:
    static constexpr std::string_view kName = "gen/bin-2pt";
    static core::Result<BinTwoPointGenerator, core::ComponentError> from_params(const core::json::Value& p);
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
    core::Result<void, core::ComponentError> validate_space(const core::SearchSpace& s) const override;
};

class BitFlipGenerator final : public core::Generator, public params::MutationSettings {
public:
    static constexpr std::string_view kName = "gen/bit-flip";
    static core::Result<BitFlipGenerator, core::ComponentError> from_params(const core::json::Value& p);
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
    core::Result<void, core::ComponentError> validate_space(const core::SearchSpace& s) const override;
};

class GaBinGenerator final : public core::Generator,
                             public params::PairSettings,
                             public params::MutationSettings {
public:
    static constexpr std::string_view kName = "gen/ga-bin";
    static core::Result<GaBinGenerator, core::ComponentError> from_params(const core::json::Value& p);
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
    core::Result<void, core::ComponentError> validate_space(const core::SearchSpace& s) const override;
};

void register_binary_ops(core::Registry& registry);

}  // namespace movra::components
