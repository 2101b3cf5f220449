/*
 * Categorical-block genetic operators: a uniform pair crossover, a random-reset mutation, and a
 * generator that applies both. As with the binary operators, each generator reads the first
 * Categorical block of each member and passes crossover and mutation lambdas to breed_pairs or
 * mutate_each. The wrap lambda turns the results back into block values. Every space must be a
 * single Categorical block, and the pairing generators check the population first. Reset
 * categories are drawn below the block's k.
 */
#include "components/genetic/categorical_ops.hpp"

#include "components/common/blocks.hpp"
#include "components/common/breeding.hpp"
#include "components/common/params.hpp"
#include "core/fault.hpp"

namespace movra::components {

using core::Genotype;

namespace {

constexpr core::BlockKind kKind = core::BlockKind::Categorical;
constexpr const char* kSingleBlock = "categorical operators require a single Categorical block";

const Categories& genes_of(const core::Population& pop, std::size_t i) {
    return first_values(pop, i, kKind, "categorical operators require a Categorical block value").as_categorical();
}

// Moves finished gene vectors into categorical block values, so the children are not copied again.
constexpr auto wrap = [](Categories&& genes) { return core::BlockValues::categories(std::move(genes)); };

// Each gene spends one draw and is reset when that draw is strictly below p_m, whereas the binary
// flip uses an at-most test. The new category comes from next_below(k), which does not exclude the
// old value, so a reset may leave the gene unchanged.
void reset(Categories& genes, double p_m, std::uint32_t k, core::RngStream& rng) {
    for (std::uint32_t& g : genes)
        if (rng.next_f64() < p_m) g = static_cast<std::uint32_t>(rng.next_below(k));
}

}  // namespace

std::pair<Categories, Categories> cat_cross_pair(std::span<const std::uint32_t> a,
                                                 std::span<const std::uint32_t> b,
                                                 core::RngStream& rng, double p_c) {
    // When the decision draw is above p_c, plain copies are returned and no per-gene draws are
    // spent.
    if (rng.next_f64() > p_c) return {Categories(a.begin(), a.end()), Categories(b.begin(), b.end())};
    const std::size_t len = a.size();
    // Children take a's length; any extra genes in b are ignored.
    Categories c1(len), c2(len);
    for (std::size_t i = 0; i < len; ++i) {
        // One coin draw per gene. A draw below 0.5 gives c1 b's gene and c2 a's gene; otherwise
        // each child keeps its own parent's gene. Example: a = [1,2,3], b = [4,5,6] and draws 0.2,
        // 0.7, 0.4 give c1 = [4,2,6] and c2 = [1,5,3].
        const bool swap = rng.next_f64() < 0.5;
        const std::uint32_t bi = core::at(b, i);
        c1[i] = swap ? bi : a[i];
        c2[i] = swap ? a[i] : bi;
    }
    return {std::move(c1), std::move(c2)};
}

// ---- gen/cat-ux

core::Result<CatUxGenerator, core::ComponentError> CatUxGenerator::from_params(const core::json::Value& p) {
    CatUxGenerator g;
    // p_c defaults to 0.9 when absent, the same as in the binary crossover generators.
    if (auto e = params::read_pair_settings(p, g, 0.9, "p_c")) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta CatUxGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"categorical"}).with_min_pop(2);
}

core::Result<void, core::ComponentError> CatUxGenerator::validate_space(const core::SearchSpace& s) const {
    return check_single_block(s, kKind, kSingleBlock, kName);
}

std::vector<Genotype> CatUxGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::size_t count = pop.individuals.size();
    // Checked before any crossover draw. meta also declares a minimum population of 2.
    require_pair_pop(count, kName);
    auto cross = [&](std::size_t i1, std::size_t i2) {
        return cat_cross_pair(genes_of(pop, i1), genes_of(pop, i2), ctx.rng, p_c);
    };
    // Crossover only: no_mutation leaves each crossed child as it is.
    return breed_pairs(pop, ctx, k, count, cross, no_mutation, wrap);
}

// ---- gen/cat-reset

core::Result<CatResetGenerator, core::ComponentError> CatResetGenerator::from_params(
    const core::json::Value& p) {
    CatResetGenerator g;
    if (auto e = params::read_mutation_prob(p, g)) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta CatResetGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"categorical"});
}

core::Result<void, core::ComponentError> CatResetGenerator::validate_space(const core::SearchSpace& s) const {
    return check_single_block(s, kKind, kSingleBlock, kName);
}

std::vector<Genotype> CatResetGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const core::Block& block = first_block(ctx, kKind, kSingleBlock);
    // The per-gene rate is derived once from the block length. block.k bounds the categories that
    // reset can draw.
    const double pm = per_gene_rate(p_m, block.n);
    return mutate_each(
        pop, [&](std::size_t i) { return genes_of(pop, i); },
        [&](Categories& c) { reset(c, pm, block.k, ctx.rng); }, wrap);
}

// ---- gen/ga-cat

core::Result<GaCatGenerator, core::ComponentError> GaCatGenerator::from_params(const core::json::Value& p) {
    GaCatGenerator g;
    if (auto e = params::read_pair_settings(p, g, 0.9, "p_c")) return core::unexpected(std::move(*e));
    if (auto e = params::read_mutation_prob(p, g)) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta GaCatGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"categorical"}).with_min_pop(2);
}

core::Result<void, core::ComponentError> GaCatGenerator::validate_space(const core::SearchSpace& s) const {
    return check_single_block(s, kKind, kSingleBlock, kName);
}

std::vector<Genotype> GaCatGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::size_t count = pop.individuals.size();
    require_pair_pop(count, kName);
    const core::Block& block = first_block(ctx, kKind, kSingleBlock);
    // The block is looked up after the pair check, and its n and k serve every child in this call.
    const double pm = per_gene_rate(p_m, block.n);
    auto cross = [&](std::size_t i1, std::size_t i2) {
        return cat_cross_pair(genes_of(pop, i1), genes_of(pop, i2), ctx.rng, p_c);
    };
    // Pairs are crossed as in gen/cat-ux, and each child is then reset gene by gene with the
    // per-gene rate, drawing from the same ctx.rng.
    return breed_pairs(pop, ctx, k, count, cross, [&](Categories& c) { reset(c, pm, block.k, ctx.rng); }, wrap);
}

// Adds all three categorical generators under the Generator role, each registered by its kName.
void register_categorical_ops(core::Registry& registry) {
    registry.add<core::Generator, CatUxGenerator>();
    registry.add<core::Generator, CatResetGenerator>();
    registry.add<core::Generator, GaCatGenerator>();
}

}  // namespace movra::components
