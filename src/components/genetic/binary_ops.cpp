/*
 * Binary-block genetic operators: a two-point pair crossover, a per-bit flip mutation, and a
 * generator that applies both. Each generator reads the first Binary block of each member and
 * passes crossover and mutation lambdas to the shared breed_pairs or mutate_each helpers. The wrap
 * lambda turns the finished bit vectors back into block values. Every space must be a single
 * Binary block. The pairing generators check the population before breeding, and the mutation rate
 * comes from per_gene_rate using the block length n.
 */
#include "components/genetic/binary_ops.hpp"

#include <algorithm>
#include <cmath>

#include "components/common/blocks.hpp"
#include "components/common/breeding.hpp"
#include "components/common/local_stream.hpp"
#include "components/common/params.hpp"
#include "core/fault.hpp"

namespace movra::components {

using core::Genotype;

namespace {

constexpr core::BlockKind kKind = core::BlockKind::Binary;
constexpr const char* kSingleBlock = "binary operators require a single Binary block";

const Bits& bits_of(const core::Population& pop, std::size_t i) {
    return first_values(pop, i, kKind, "binary operators require a Binary block value").as_binary();
}

// Moves finished bit vectors into block values, so the children are built without another copy.
constexpr auto wrap = [](Bits&& bits) { return core::BlockValues::bits(std::move(bits)); };

// Each bit spends one draw and flips when that draw is at most p_m. A byte of 0 becomes 1, and any
// other byte becomes 0. The draws go through a LocalStream built on the given stream.
void flip(Bits& bits, double p_m, core::RngStream& stream) {
    LocalStream local(stream);
    core::RngStream& rng = local.rng();
    for (std::uint8_t& bit : bits)
        if (rng.next_f64() <= p_m) bit = bit == 0 ? 1 : 0;
}

}  // namespace

std::pair<Bits, Bits> bin_cross_pair(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                                     core::RngStream& rng, double p_c) {
    // The decision draw comes first. When it is above p_c, no cut draws are made and the children
    // copy their parents in full.
    if (rng.next_f64() > p_c) return {Bits(a.begin(), a.end()), Bits(b.begin(), b.end())};
    const std::size_t len = a.size();
    // b must be at least as long as a. A shorter b raises an index fault before anything is
    // copied.
    if (b.size() < len) core::index_fault(b.size(), b.size());
    std::size_t lo = 0, hi = 0;
    // With fewer than two bits, lo and hi stay 0. The swapped segment is then empty, no cut draws
    // are spent, and the children equal a and the first part of b.
    if (len >= 2) {
        const double l = static_cast<double>(len);
        // Each cut is floor(u * len), clamped to len - 1 in case the product reaches len. Example:
        // len 8 with draws 0.30 and 0.80 gives cuts 2 and 6, so bits 2 to 5 are exchanged. Equal
        // cuts exchange nothing.
        const std::size_t t1 = std::min<std::size_t>(static_cast<std::size_t>(std::floor(rng.next_f64() * l)), len - 1);
        const std::size_t t2 = std::min<std::size_t>(static_cast<std::size_t>(std::floor(rng.next_f64() * l)), len - 1);
        lo = std::min(t1, t2);
        hi = std::max(t1, t2);
    }
    // c2 takes only b's first len bits, so both crossed children have a's length.
    Bits c1(a.begin(), a.end()), c2(b.begin(), b.begin() + len);
    for (std::size_t i = lo; i < hi; ++i) std::swap(c1[i], c2[i]);
    return {std::move(c1), std::move(c2)};
}

// ---- gen/bin-2pt

core::Result<BinTwoPointGenerator, core::ComponentError> BinTwoPointGenerator::from_params(
    const core::json::Value& p) {
    BinTwoPointGenerator g;
    // p_c defaults to 0.9 when absent. Any error from reading the settings is returned as the
    // unexpected result.
    if (auto e = params::read_pair_settings(p, g, 0.9, "p_c")) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta BinTwoPointGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"binary"}).with_min_pop(2);
}

core::Result<void, core::ComponentError> BinTwoPointGenerator::validate_space(
    const core::SearchSpace& s) const {
    return check_single_block(s, kKind, kSingleBlock, kName);
}

std::vector<Genotype> BinTwoPointGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::size_t count = pop.individuals.size();
    // Checked before any crossover draw. meta also declares a minimum population of 2 for this
    // generator.
    require_pair_pop(count, kName);
    auto cross = [&](std::size_t i1, std::size_t i2) {
        return bin_cross_pair(bits_of(pop, i1), bits_of(pop, i2), ctx.rng, p_c);
    };
    // no_mutation leaves crossed children unchanged. The decision and cut draws come from ctx.rng
    // inside the cross lambda.
    return breed_pairs(pop, ctx, k, count, cross, no_mutation, wrap);
}

// ---- gen/bit-flip

core::Result<BitFlipGenerator, core::ComponentError> BitFlipGenerator::from_params(
    const core::json::Value& p) {
    BitFlipGenerator g;
    if (auto e = params::read_mutation_prob(p, g)) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta BitFlipGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"binary"});
}

core::Result<void, core::ComponentError> BitFlipGenerator::validate_space(const core::SearchSpace& s) const {
    return check_single_block(s, kKind, kSingleBlock, kName);
}

std::vector<Genotype> BitFlipGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    // The per-gene rate is derived once per call from the block length n and shared by every
    // member's flips.
    const double pm = per_gene_rate(p_m, first_block(ctx, kKind, kSingleBlock).n);
    return mutate_each(
        pop, [&](std::size_t i) { return bits_of(pop, i); }, [&](Bits& c) { flip(c, pm, ctx.rng); }, wrap);
}

// ---- gen/ga-bin

core::Result<GaBinGenerator, core::ComponentError> GaBinGenerator::from_params(const core::json::Value& p) {
    GaBinGenerator g;
    if (auto e = params::read_pair_settings(p, g, 0.9, "p_c")) return core::unexpected(std::move(*e));
    if (auto e = params::read_mutation_prob(p, g)) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta GaBinGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"binary"}).with_min_pop(2);
}

core::Result<void, core::ComponentError> GaBinGenerator::validate_space(const core::SearchSpace& s) const {
    return check_single_block(s, kKind, kSingleBlock, kName);
}

std::vector<Genotype> GaBinGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    // n is read once and gives the single per-gene rate that every child's flips use in this call.
    const std::uint64_t n = first_block(ctx, kKind, kSingleBlock).n;
    const std::size_t count = pop.individuals.size();
    require_pair_pop(count, kName);
    const double pm = per_gene_rate(p_m, n);
    auto cross = [&](std::size_t i1, std::size_t i2) {
        return bin_cross_pair(bits_of(pop, i1), bits_of(pop, i2), ctx.rng, p_c);
    };
    // Pairs are crossed as in gen/bin-2pt, and each child is then passed through flip with the
    // per-gene rate, drawing from the same ctx.rng.
    return breed_pairs(pop, ctx, k, count, cross, [&](Bits& c) { flip(c, pm, ctx.rng); }, wrap);
}

// Adds all three binary generators under the Generator role, each registered by its kName.
void register_binary_ops(core::Registry& registry) {
    registry.add<core::Generator, BinTwoPointGenerator>();
    registry.add<core::Generator, BitFlipGenerator>();
    registry.add<core::Generator, GaBinGenerator>();
}

}  // namespace movra::components
