// Operators for permutation blocks (orderings such as tours): random
// initialisation, order crossover, swap mutation and the fused permutation GA.
// Registry names: "init/perm-random", "gen/ox", "gen/perm-swap", "gen/ga-perm".
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "components/common/params.hpp"
#include "core/component.hpp"

namespace movra::components {

using Perm = std::vector<std::uint32_t>;

// A uniformly random permutation of 0 .. n-1: the identity, then for i from
// n-1 down to 1 a swap with a position drawn below i+1 (n-1 draws).
Perm fisher_yates_shuffle(std::uint64_t n, core::RngStream& rng);

// Order crossover, one child: positions lo..hi (inclusive) from the segment
// parent, the remaining values in the fill parent's order written from hi+1
// onwards, wrapping around. Draws nothing.
Perm ox_child(std::span<const std::uint32_t> segment, std::span<const std::uint32_t> fill, std::size_t lo,
              std::size_t hi);

// Two distinct cut points below n, then the two children of the pair.
std::pair<Perm, Perm> ox_pair(std::span<const std::uint32_t> p1, std::span<const std::uint32_t> p2,
                              core::RngStream& rng);

class PermRandomInit final : public core::Initializer {
public:
    static constexpr std::string_view kName = "init/perm-random";
    // Every genotype holds one shuffle per block of the space, in block order.
    std::vector<core::Genotype> initialize(std::size_t count, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
};

// Crosses with probability 0.8 unless told otherwise.
class OxGenerator final : public core::Generator, public params::PairSettings {
public:
    static constexpr std::string_view kName = "gen/ox";
    OxGenerator() : PairSettings{.k = 2, .p_c = 0.8} {}
    static core::Result<OxGenerator, core::ComponentError> from_params(const core::json::Value& p);
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
    core::Result<void, core::ComponentError> validate_space(const core::SearchSpace& s) const override;
};

class PermSwapGenerator final : public core::Generator, public params::MutationSettings {
public:
    static constexpr std::string_view kName = "gen/perm-swap";
    static core::Result<PermSwapGenerator, core::ComponentError> from_params(const core::json::Value& p);
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
    core::Result<void, core::ComponentError> validate_space(const core::SearchSpace& s) const override;
};

// Crosses with probability 0.8 unless told otherwise, like OxGenerator.
class GaPermGenerator final : public core::Generator,
                              public params::PairSettings,
                              public params::MutationSettings {
public:
    static constexpr std::string_view kName = "gen/ga-perm";
    GaPermGenerator() : PairSettings{.k = 2, .p_c = 0.8} {}
    static core::Result<GaPermGenerator, core::ComponentError> from_params(const core::json::Value& p);
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
    core::Result<void, core::ComponentError> validate_space(const core::SearchSpace& s) const override;
};

void register_permutation_ops(core::Registry& registry);

}  // namespace movra::components
