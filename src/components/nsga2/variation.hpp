// Variation of NSGA-II offspring beyond the shared SBX and polynomial
// mutation: block-wise crossover and bit flips of all-Binary genotypes, the
// block-by-block crossover and mutation of mixed genotypes, the uniform
// initial vectors of all-Float runs, and the conversions between genotypes
// and the flat forms the all-Float and all-Binary runs work on.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "components/genetic/binary_ops.hpp"
#include "components/nsga2/nsga2.hpp"
#include "core/rng.hpp"
#include "core/space.hpp"

namespace movra::components {

using BitBlocks = std::vector<Bits>;

// Two-point crossover of each pair of blocks (over the shorter block list),
// each block deciding for itself with p_c_bin.
std::pair<BitBlocks, BitBlocks> bin_cross_genome(double p_c_bin, const BitBlocks& a, const BitBlocks& b,
                                                 core::RngStream& rng);

// Per bit, block by block: one draw, a flip when it is <= p_m.
void bit_flip(BitBlocks& blocks, double p_m, core::RngStream& rng);

// Block by block over the space: SBX (Float), rounded SBX (Int) with p_c and
// eta_c; uniform crossover (Categorical) with p_c_cat; two-point crossover
// (Binary) with p_c_bin. Each block decides for itself.
std::pair<core::Genotype, core::Genotype> cross_pair_mixed(const core::Genotype& a, const core::Genotype& b,
                                                           const std::vector<core::Block>& blocks,
                                                           const Nsga2Config& cfg, core::RngStream& rng);

// Block by block over the space: polynomial mutation (Float) and its rounded
// form (Int) with p_m and eta_m; per gene a reset to a uniform category when
// its draw is below p_m_cat; per bit a flip when its draw is <= p_m_bin.
void mutate_mixed(core::Genotype& g, const std::vector<core::Block>& blocks, const MixedMode& mode,
                  double eta_m, core::RngStream& rng);

// n vectors, variable by variable: U * (hi - lo) + lo.
std::vector<std::vector<double>> init_population(std::size_t n, std::span<const double> lower,
                                                 std::span<const double> upper, core::RngStream& rng);

// Consecutive slices of the given lengths, each a Float block. The _into
// form writes over `g`, reusing its storage.
core::Genotype to_genotype(std::span<const double> flat, std::span<const std::size_t> lengths);
void to_genotype_into(std::span<const double> flat, std::span<const std::size_t> lengths, core::Genotype& g);
// The values of all blocks, which must be Float, in order. The _into form
// replaces the contents of `out`, reusing its storage.
std::vector<double> flatten_genotype(const core::Genotype& g);
void flatten_into(const core::Genotype& g, std::vector<double>& out);
// The bit lists of all blocks, which must be Binary, in order.
BitBlocks genotype_binary_blocks(const core::Genotype& g);
core::Genotype to_genotype_binary(BitBlocks blocks);

}  // namespace movra::components
