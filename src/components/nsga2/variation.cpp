/*
 * Implements the NSGA-II variation operators and the genotype conversions declared in the header.
 * Mixed genotypes are handled by walking the space's block list, checking each genotype block
 * against its space block's kind, and sending it to the matching shared operator: SBX or
 * polynomial mutation for Float, their rounded forms for Int, uniform crossover or reset for
 * Categorical, and two-point crossover or flips for Binary. The all-Float run moves between flat
 * vectors and per-block Float genotypes through the to_genotype and flatten pair. The all-Binary
 * run does the same with bit lists through the binary pair. Every operator consumes draws from the
 * caller's RngStream in block order, so the same stream state gives the same children.
 */
#include "components/nsga2/variation.hpp"

#include <algorithm>
#include <string>

#include "components/common/variation.hpp"
#include "components/genetic/categorical_ops.hpp"
#include "components/genetic/integer_ops.hpp"
#include "core/fault.hpp"
#include "core/interrupt.hpp"

namespace movra::components {

using core::BlockKind;
using core::BlockValues;
using core::Genotype;

namespace {

// Fault text shared by both Mixed dispatchers; a Permutation block reaching either switch is
// treated as a broken invariant, not as a parameter error.
constexpr const char* kPermutationInMixed =
    "internal error: entered unreachable code: classify_space rejects any Block::Permutation space "
    "before Mixed dispatch is ever reached";

// Used only to build the mismatch message in block_of; any kind without its own case is reported
// under the last name.
const char* expected_name(BlockKind k) {
    switch (k) {
        case BlockKind::Float: return "Float";
        case BlockKind::Int: return "Int";
        case BlockKind::Categorical: return "Categorical";
        default: return "Binary";
    }
}

// The values of block i of g, which must be of the space block's kind.
const BlockValues& block_of(const Genotype& g, std::size_t i, BlockKind kind) {
    // core::at bounds-checks, so a genotype with fewer blocks than the space faults here before
    // the kind is compared.
    const BlockValues& v = core::at(g, i);
    if (v.kind() != kind)
        core::fault("internal error: entered unreachable code: Mixed-space genotype/space block-kind "
                    "mismatch at block " + std::to_string(i) + " (expected " + expected_name(kind) + ")");
    return v;
}

// Mutable overload built on the const one so the check lives in one place; the const_cast is sound
// because the caller's genotype is itself non-const.
BlockValues& block_of(Genotype& g, std::size_t i, BlockKind kind) {
    return const_cast<BlockValues&>(block_of(static_cast<const Genotype&>(g), i, kind));
}

// The space stores one scalar bound per block, while the SBX and mutation operators take one bound
// per variable, so the bound is copied n times (for example flo = -1 with n = 3 gives {-1, -1,
// -1}).
std::vector<double> repeated(double v, std::uint64_t n) { return std::vector<double>(n, v); }
std::vector<std::int64_t> repeated(std::int64_t v, std::uint64_t n) {
    return std::vector<std::int64_t>(n, v);
}

}  // namespace

std::pair<BitBlocks, BitBlocks> bin_cross_genome(double p_c_bin, const BitBlocks& a, const BitBlocks& b,
                                                 core::RngStream& rng) {
    // Extra blocks in the longer parent are dropped, so both children have exactly min(a.size(),
    // b.size()) blocks.
    const std::size_t n = std::min(a.size(), b.size());
    std::pair<BitBlocks, BitBlocks> out;
    out.first.reserve(n);
    out.second.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Each block pair gets its own crossover decision and draws, made in block order.
        auto [c1, c2] = bin_cross_pair(a[i], b[i], rng, p_c_bin);
        out.first.push_back(std::move(c1));
        out.second.push_back(std::move(c2));
    }
    return out;
}

void bit_flip(BitBlocks& blocks, double p_m, core::RngStream& rng) {
    // Draws are taken bit by bit across all blocks in order, one per bit whether or not it flips.
    for (Bits& bits : blocks)
        for (std::uint8_t& bit : bits)
            if (rng.next_f64() <= p_m) bit = bit == 0 ? 1 : 0;
}

std::pair<Genotype, Genotype> cross_pair_mixed(const Genotype& a, const Genotype& b,
                                               const std::vector<core::Block>& blocks, const Nsga2Config& cfg,
                                               core::RngStream& rng) {
    std::pair<Genotype, Genotype> out;
    out.first.reserve(blocks.size());
    out.second.reserve(blocks.size());
    // Both parents must hold at least as many blocks as the space; block_of faults otherwise, and
    // the children get exactly blocks.size() blocks in space order.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const core::Block& blk = blocks[i];
        switch (blk.kind) {
            case BlockKind::Float: {
                const auto& x1 = block_of(a, i, blk.kind).as_float();
                const auto& x2 = block_of(b, i, blk.kind).as_float();
                // eta_c and p_c are shared by the Float and Int blocks, while Categorical and
                // Binary blocks use their own probabilities.
                auto [c1, c2] = sbx_pair(x1, x2, repeated(blk.flo, blk.n), repeated(blk.fhi, blk.n),
                                         cfg.eta_c, cfg.p_c, rng);
                out.first.push_back(BlockValues::floats(std::move(c1)));
                out.second.push_back(BlockValues::floats(std::move(c2)));
                break;
            }
            case BlockKind::Int: {
                const auto& x1 = block_of(a, i, blk.kind).as_int();
                const auto& x2 = block_of(b, i, blk.kind).as_int();
                auto [c1, c2] = sbx_round_pair(x1, x2, repeated(blk.ilo, blk.n), repeated(blk.ihi, blk.n),
                                               cfg.eta_c, cfg.p_c, rng);
                out.first.push_back(BlockValues::ints(std::move(c1)));
                out.second.push_back(BlockValues::ints(std::move(c2)));
                break;
            }
            case BlockKind::Categorical: {
                const auto& x1 = block_of(a, i, blk.kind).as_categorical();
                const auto& x2 = block_of(b, i, blk.kind).as_categorical();
                auto [c1, c2] = cat_cross_pair(x1, x2, rng, cfg.p_c_cat);
                out.first.push_back(BlockValues::categories(std::move(c1)));
                out.second.push_back(BlockValues::categories(std::move(c2)));
                break;
            }
            case BlockKind::Binary: {
                const auto& x1 = block_of(a, i, blk.kind).as_binary();
                const auto& x2 = block_of(b, i, blk.kind).as_binary();
                auto [c1, c2] = bin_cross_pair(x1, x2, rng, cfg.p_c_bin);
                out.first.push_back(BlockValues::bits(std::move(c1)));
                out.second.push_back(BlockValues::bits(std::move(c2)));
                break;
            }
            // classify_space is expected to keep Permutation spaces away, so this case only guards
            // that invariant; core::fault does not return normally here.
            case BlockKind::Permutation:
                core::fault(kPermutationInMixed);
        }
    }
    return out;
}

void mutate_mixed(Genotype& g, const std::vector<core::Block>& blocks, const MixedMode& mode, double eta_m,
                  core::RngStream& rng) {
    // Blocks are mutated in place and in space order, so the draw sequence follows the block
    // layout.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const core::Block& blk = blocks[i];
        switch (blk.kind) {
            case BlockKind::Float:
                polynomial_mutation(block_of(g, i, blk.kind).as_float(), repeated(blk.flo, blk.n),
                                    repeated(blk.fhi, blk.n), eta_m, mode.p_m, rng);
                break;
            case BlockKind::Int:
                pm_round_mutation(block_of(g, i, blk.kind).as_int(), repeated(blk.ilo, blk.n),
                                  repeated(blk.ihi, blk.n), eta_m, mode.p_m, rng);
                break;
            case BlockKind::Categorical:
                // A reset draws uniformly from all blk.k categories, so it can land on the gene's
                // current category; each gene consumes one draw, plus a second only when it is
                // reset.
                for (std::uint32_t& gene : block_of(g, i, blk.kind).as_categorical())
                    if (rng.next_f64() < mode.p_m_cat)
                        gene = static_cast<std::uint32_t>(rng.next_below(blk.k));
                break;
            case BlockKind::Binary:
                for (std::uint8_t& bit : block_of(g, i, blk.kind).as_binary())
                    if (rng.next_f64() <= mode.p_m_bin) bit = bit == 0 ? 1 : 0;
                break;
            case BlockKind::Permutation:
                core::fault(kPermutationInMixed);
        }
    }
}

std::vector<std::vector<double>> init_population(std::size_t n, std::span<const double> lower,
                                                 std::span<const double> upper, core::RngStream& rng) {
    std::vector<std::vector<double>> out(n);
    for (auto& v : out) {
        // Polled once per vector, so a long initialisation can be interrupted between individuals.
        core::poll_interrupt();
        // The length comes from lower; upper is read through core::at, so a shorter upper faults
        // rather than being read past its end.
        v.resize(lower.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            const double lo = lower[i], hi = core::at(upper, i);
            // One draw per variable in order; for example lo = 2, hi = 6 and a draw of 0.25 give
            // 0.25 * 4 + 2 = 3.
            v[i] = rng.next_f64() * (hi - lo) + lo;
        }
    }
    return out;
}

void to_genotype_into(std::span<const double> flat, std::span<const std::size_t> lengths, Genotype& g) {
    // The block count is rebuilt only when it differs, so repeated calls with the same layout keep
    // each block's storage.
    if (g.size() != lengths.size()) g.assign(lengths.size(), BlockValues::floats({}));
    std::size_t at = 0;
    for (std::size_t b = 0; b < lengths.size(); ++b) {
        const std::size_t len = lengths[b];
        // Written as len > size - at so the test cannot overflow; at never exceeds flat.size()
        // because it only grows by lengths that passed this check. For example flat of 5 with
        // lengths {3, 3} faults on the second block, since 3 > 5 - 3. Values left over after the
        // last length are ignored.
        if (len > flat.size() - at) core::index_fault(flat.size(), flat.size());
        // A block of another kind is replaced by an empty Float block before the assign, so
        // as_float() is never called on the wrong kind.
        if (g[b].kind() != BlockKind::Float) g[b] = BlockValues::floats({});
        g[b].as_float().assign(flat.begin() + at, flat.begin() + at + len);
        at += len;
    }
}

Genotype to_genotype(std::span<const double> flat, std::span<const std::size_t> lengths) {
    Genotype g;
    to_genotype_into(flat, lengths, g);
    return g;
}

void flatten_into(const Genotype& g, std::vector<double>& out) {
    // The contents are cleared first so the vector's capacity is reused across calls; the result
    // is the concatenation of the block values in block order.
    out.clear();
    for (const BlockValues& v : g) {
        if (v.kind() != BlockKind::Float)
            core::fault("internal error: entered unreachable code: nsga2_run validated an all-Float space "
                        "before ever constructing a Genotype");
        out.insert(out.end(), v.as_float().begin(), v.as_float().end());
    }
}

std::vector<double> flatten_genotype(const Genotype& g) {
    std::vector<double> out;
    flatten_into(g, out);
    return out;
}

BitBlocks genotype_binary_blocks(const Genotype& g) {
    BitBlocks out;
    out.reserve(g.size());
    for (const BlockValues& v : g) {
        if (v.kind() != BlockKind::Binary)
            core::fault("internal error: entered unreachable code: nsga2_run_binary validated an all-Binary "
                        "space before ever constructing a Genotype");
        // Each block's bits are copied, so the genotype is left unchanged.
        out.push_back(v.as_binary());
    }
    return out;
}

Genotype to_genotype_binary(BitBlocks blocks) {
    Genotype g;
    g.reserve(blocks.size());
    // The blocks are taken by value and their bit lists moved in, so a caller that passes an
    // rvalue avoids any copy.
    for (Bits& bits : blocks) g.push_back(BlockValues::bits(std::move(bits)));
    return g;
}

}  // namespace movra::components
