/*
 * Provides three generators for spaces made of one Binary block. They are two-point crossover on
 * tournament-chosen parents, per-bit flip mutation, and the two combined. from_params reads and
 * checks the settings, validate_space refuses other spaces as an error, and generate returns
 * exactly as many children as the population holds. All randomness comes from ctx.rng in a fixed
 * order per child or pair. register_bin_ops adds all three factories to a registry.
 */
#include "components/bin_ops.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "components/params.hpp"
#include "components/select.hpp"
#include "core/fault.hpp"

namespace movra::components {

using core::Genotype;

namespace {

constexpr const char* kSingleBlock = "binary operators require a single Binary block";

// A wrong space is refused here as a ComponentError. Later, bits_of and binary_len treat the same
// condition as a fault.
core::Result<void, core::ComponentError> one_binary_block(const core::SearchSpace& s,
                                                          std::string_view name) {
    if (s.blocks().size() != 1 || s.blocks()[0].kind != core::BlockKind::Binary)
        return core::unexpected(params::invalid(name, kSingleBlock));
    return {};
}

const Bits& bits_of(const core::Population& pop, std::size_t i) {
    const core::BlockValues& v = core::at(core::at(pop.individuals, i), 0);
    if (v.kind() != core::BlockKind::Binary) core::fault("binary operators require a Binary block value");
    return v.as_binary();
}

// The bit count n is the source of the default flip rate 1/n.
std::uint64_t binary_len(const core::Ctx& ctx) {
    const core::Block& b = core::at(ctx.space.blocks(), 0);
    if (b.kind != core::BlockKind::Binary) core::fault(kSingleBlock);
    return b.n;
}

// meta declares a minimum population of 2. This guard faults if generate is still reached with
// fewer individuals.
void require_pair_pop(std::size_t n, std::string_view name) {
    if (n < 2)
        core::fault(std::string(name) + " requires a population of at least 2 (pop_size=" +
                    std::to_string(n) + ")");
}

void flip(Bits& bits, double p_m, core::RngStream& rng) {
    // One draw is made per bit whatever p_m is, so every call advances the stream by the bit
    // count.
    for (std::uint8_t& bit : bits)
        if (rng.next_f64() <= p_m) bit = bit == 0 ? 1 : 0;
}

// Reads "tournament_k" and the crossover probability, in that order.
template <class G>
std::optional<core::ComponentError> read_pair_settings(const core::json::Value& p, G& g) {
    // The tournament size is read and checked first, so its error is the one reported when both
    // settings are bad.
    auto k = read_tournament_k(p, G::kName);
    if (!k) return k.error();
    g.k = *k;
    // The crossover probability defaults to 0.9 and must lie in the unit interval.
    g.p_c = params::crossover_prob(p, 0.9);
    return check_unit(g.p_c, "p_c", G::kName);
}

template <class G>
std::optional<core::ComponentError> read_flip_prob(const core::json::Value& p, G& g) {
    // When p_m is absent it stays empty, and the generators then use 1/n.
    g.p_m = params::opt_real(p, "p_m");
    if (g.p_m) return check_unit(*g.p_m, "p_m", G::kName);
    return std::nullopt;
}

}  // namespace

std::pair<Bits, Bits> bin_cross_pair(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                                     core::RngStream& rng, double p_c) {
    // When the draw exceeds p_c, the parents are copied and no cut points are drawn. For example,
    // p_c 0.9 with a draw of 0.95 copies the parents.
    if (rng.next_f64() > p_c) return {Bits(a.begin(), a.end()), Bits(b.begin(), b.end())};
    const std::size_t len = a.size();
    // Parent b must be at least as long as parent a; a shorter b faults.
    if (b.size() < len) core::index_fault(b.size(), b.size());
    std::size_t lo = 0, hi = 0;
    // With fewer than two bits, lo = hi = 0 and nothing is swapped.
    if (len >= 2) {
        const double l = static_cast<double>(len);
        // The min keeps the cut index below len even if u * len rounds up to len.
        const std::size_t t1 = std::min<std::size_t>(static_cast<std::size_t>(std::floor(rng.next_f64() * l)), len - 1);
        const std::size_t t2 = std::min<std::size_t>(static_cast<std::size_t>(std::floor(rng.next_f64() * l)), len - 1);
        lo = std::min(t1, t2);
        hi = std::max(t1, t2);
    }
    // c2 takes only the first len bits of b, so both children have a's length.
    Bits c1(a.begin(), a.end()), c2(b.begin(), b.begin() + len);
    // The bits in [lo, hi) are swapped. With len 8 and cuts 5 and 2, positions 2, 3 and 4 swap;
    // equal cuts swap nothing.
    for (std::size_t i = lo; i < hi; ++i) std::swap(c1[i], c2[i]);
    return {std::move(c1), std::move(c2)};
}

// ---- gen/bin-2pt

core::Result<BinTwoPointGenerator, core::ComponentError> BinTwoPointGenerator::from_params(
    const core::json::Value& p) {
    BinTwoPointGenerator g;
    if (auto e = read_pair_settings(p, g)) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta BinTwoPointGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"binary"}).with_min_pop(2);
}

core::Result<void, core::ComponentError> BinTwoPointGenerator::validate_space(
    const core::SearchSpace& s) const {
    return one_binary_block(s, kName);
}

std::vector<Genotype> BinTwoPointGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::size_t count = pop.individuals.size();
    require_pair_pop(count, kName);
    std::vector<Genotype> out;
    out.reserve(count);
    // Each pair yields two children, but the second is dropped when the count is already full. A
    // population of 5 uses three pairs and keeps 5 children.
    while (out.size() < count) {
        const std::size_t i1 = tournament_select(pop, k, ctx.rng);
        const std::size_t i2 = tournament_select(pop, k, ctx.rng);
        auto [c1, c2] = bin_cross_pair(bits_of(pop, i1), bits_of(pop, i2), ctx.rng, p_c);
        out.push_back(one_block(core::BlockValues::bits(std::move(c1))));
        if (out.size() < count) out.push_back(one_block(core::BlockValues::bits(std::move(c2))));
    }
    return out;
}

// ---- gen/bit-flip

core::Result<BitFlipGenerator, core::ComponentError> BitFlipGenerator::from_params(
    const core::json::Value& p) {
    BitFlipGenerator g;
    if (auto e = read_flip_prob(p, g)) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta BitFlipGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"binary"});
}

core::Result<void, core::ComponentError> BitFlipGenerator::validate_space(const core::SearchSpace& s) const {
    return one_binary_block(s, kName);
}

std::vector<Genotype> BitFlipGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::uint64_t n = binary_len(ctx);
    const double pm = p_m ? *p_m : 1.0 / static_cast<double>(n);
    std::vector<Genotype> out;
    out.reserve(pop.individuals.size());
    for (std::size_t i = 0; i < pop.individuals.size(); ++i) {
        // Each child is a mutated copy of the parent at the same index; there is no selection.
        Bits child = bits_of(pop, i);
        flip(child, pm, ctx.rng);
        out.push_back(one_block(core::BlockValues::bits(std::move(child))));
    }
    return out;
}

// ---- gen/ga-bin

core::Result<GaBinGenerator, core::ComponentError> GaBinGenerator::from_params(const core::json::Value& p) {
    GaBinGenerator g;
    if (auto e = read_pair_settings(p, g)) return core::unexpected(std::move(*e));
    if (auto e = read_flip_prob(p, g)) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta GaBinGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"binary"}).with_min_pop(2);
}

core::Result<void, core::ComponentError> GaBinGenerator::validate_space(const core::SearchSpace& s) const {
    return one_binary_block(s, kName);
}

std::vector<Genotype> GaBinGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::uint64_t n = binary_len(ctx);
    const std::size_t count = pop.individuals.size();
    require_pair_pop(count, kName);
    const double pm = p_m ? *p_m : 1.0 / static_cast<double>(n);
    std::vector<Genotype> out;
    out.reserve(count);
    while (out.size() < count) {
        const std::size_t i1 = tournament_select(pop, k, ctx.rng);
        const std::size_t i2 = tournament_select(pop, k, ctx.rng);
        // Both children are mutated before the second may be dropped, so every pair draws the same
        // amount from the stream.
        auto [c1, c2] = bin_cross_pair(bits_of(pop, i1), bits_of(pop, i2), ctx.rng, p_c);
        flip(c1, pm, ctx.rng);
        flip(c2, pm, ctx.rng);
        out.push_back(one_block(core::BlockValues::bits(std::move(c1))));
        if (out.size() < count) out.push_back(one_block(core::BlockValues::bits(std::move(c2))));
    }
    return out;
}

// Each generator is registered under its own kName with the shared generator_factory.
void register_bin_ops(core::Registry& registry) {
    registry.register_generator(BinTwoPointGenerator::kName, generator_factory<BinTwoPointGenerator>);
    registry.register_generator(BitFlipGenerator::kName, generator_factory<BitFlipGenerator>);
    registry.register_generator(GaBinGenerator::kName, generator_factory<GaBinGenerator>);
}

}  // namespace movra::components
