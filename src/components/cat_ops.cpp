/*
 * Three generators for a search space made of one categorical block: uniform crossover of
 * tournament-selected parents, per-gene random reset, and the two combined. Parameters are read
 * and checked in from_params, the space is checked in validate_space, and generate re-checks the
 * block kind and population size at run time before reading genes. All randomness comes from
 * ctx.rng, so the order of the draws fixes the results. register_cat_ops makes the three
 * generators available by name.
 */
#include "components/cat_ops.hpp"

#include <string>

#include "components/params.hpp"
#include "components/select.hpp"
#include "core/fault.hpp"

namespace movra::components {

using core::Genotype;

namespace {

// The same message serves both the space check and the fault raised at generation time.
constexpr const char* kSingleBlock = "categorical operators require a single Categorical block";

core::Result<void, core::ComponentError> one_categorical_block(const core::SearchSpace& s,
                                                               std::string_view name) {
    // The space must hold exactly one block and that block must be Categorical; an empty space
    // fails the size test before blocks()[0] is read.
    if (s.blocks().size() != 1 || s.blocks()[0].kind != core::BlockKind::Categorical)
        return core::unexpected(params::invalid(name, kSingleBlock));
    return {};
}

// Returns the genes of member i's first block, faulting when that value is not Categorical, so
// callers can rely on the kind the space check promised.
const Categories& genes_of(const core::Population& pop, std::size_t i) {
    const core::BlockValues& v = core::at(core::at(pop.individuals, i), 0);
    if (v.kind() != core::BlockKind::Categorical)
        core::fault("categorical operators require a Categorical block value");
    return v.as_categorical();
}

// validate_space should already have refused any other layout; a non-categorical first block at
// run time ends in a fault.
const core::Block& categorical_block(const core::Ctx& ctx) {
    const core::Block& b = core::at(ctx.space.blocks(), 0);
    if (b.kind != core::BlockKind::Categorical) core::fault(kSingleBlock);
    return b;
}

// Pairing needs two parents, so a population under 2 faults with the component name and size, e.g.
// "... (pop_size=1)".
void require_pair_pop(std::size_t n, std::string_view name) {
    if (n < 2)
        core::fault(std::string(name) + " requires a population of at least 2 (pop_size=" +
                    std::to_string(n) + ")");
}

// Each gene is redrawn independently with probability p_m from next_below(k), and a redraw can
// land on the old value; with p_m = 0.25 and 8 genes, about 2 are redrawn per call.
void reset(Categories& genes, double p_m, std::uint32_t k, core::RngStream& rng) {
    for (std::uint32_t& g : genes)
        if (rng.next_f64() < p_m) g = static_cast<std::uint32_t>(rng.next_below(k));
}

// Fills k from read_tournament_k, returning its error if any, then p_c with 0.9 as the fallback
// passed to crossover_prob; the result of check_unit on p_c is returned.
template <class G>
std::optional<core::ComponentError> read_pair_settings(const core::json::Value& p, G& g) {
    auto k = read_tournament_k(p, G::kName);
    if (!k) return k.error();
    g.k = *k;
    g.p_c = params::crossover_prob(p, 0.9);
    return check_unit(g.p_c, "p_c", G::kName);
}

template <class G>
std::optional<core::ComponentError> read_reset_prob(const core::json::Value& p, G& g) {
    // An absent p_m stays unset, so generate later uses 1 / n; a given value must pass check_unit.
    g.p_m = params::opt_real(p, "p_m");
    if (g.p_m) return check_unit(*g.p_m, "p_m", G::kName);
    return std::nullopt;
}

}  // namespace

std::pair<Categories, Categories> cat_cross_pair(std::span<const std::uint32_t> a,
                                                 std::span<const std::uint32_t> b,
                                                 core::RngStream& rng, double p_c) {
    // One draw decides whether to cross. When it exceeds p_c the parents are copied unchanged, and
    // that draw is used up either way.
    if (rng.next_f64() > p_c) return {Categories(a.begin(), a.end()), Categories(b.begin(), b.end())};
    // The length comes from a alone; b is read through core::at, while a is indexed directly.
    const std::size_t len = a.size();
    Categories c1(len), c2(len);
    for (std::size_t i = 0; i < len; ++i) {
        // Each gene gets its own coin, and on a swap the two children trade that gene, so c1 and
        // c2 always split the parents' genes between them; a = (1,2,3), b = (4,5,6) with swaps at
        // 0 and 2 give c1 = (4,2,6), c2 = (1,5,3).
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
    // A parameter error is returned before any generator is produced.
    if (auto e = read_pair_settings(p, g)) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta CatUxGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"categorical"}).with_min_pop(2);
}

core::Result<void, core::ComponentError> CatUxGenerator::validate_space(const core::SearchSpace& s) const {
    return one_categorical_block(s, kName);
}

std::vector<Genotype> CatUxGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::size_t count = pop.individuals.size();
    require_pair_pop(count, kName);
    std::vector<Genotype> out;
    out.reserve(count);
    // Children come in pairs until the population size is reached; an odd count drops the last
    // pair's second child, e.g. 5 members take three pairs and keep five children.
    while (out.size() < count) {
        // The two tournaments are independent, so both can pick the same member, whose crossing
        // then yields two copies of it.
        const std::size_t i1 = tournament_select(pop, k, ctx.rng);
        const std::size_t i2 = tournament_select(pop, k, ctx.rng);
        auto [c1, c2] = cat_cross_pair(genes_of(pop, i1), genes_of(pop, i2), ctx.rng, p_c);
        out.push_back(one_block(core::BlockValues::categories(std::move(c1))));
        if (out.size() < count) out.push_back(one_block(core::BlockValues::categories(std::move(c2))));
    }
    return out;
}

// ---- gen/cat-reset

core::Result<CatResetGenerator, core::ComponentError> CatResetGenerator::from_params(
    const core::json::Value& p) {
    CatResetGenerator g;
    if (auto e = read_reset_prob(p, g)) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta CatResetGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"categorical"});
}

core::Result<void, core::ComponentError> CatResetGenerator::validate_space(const core::SearchSpace& s) const {
    return one_categorical_block(s, kName);
}

std::vector<Genotype> CatResetGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const core::Block& block = categorical_block(ctx);
    // With no configured p_m the rate is 1 / n, e.g. n = 20 genes gives 0.05, about one reset per
    // child.
    const double pm = p_m ? *p_m : 1.0 / static_cast<double>(block.n);
    std::vector<Genotype> out;
    out.reserve(pop.individuals.size());
    for (std::size_t i = 0; i < pop.individuals.size(); ++i) {
        // Each member gives exactly one mutated copy, in population order, with no selection step.
        Categories child = genes_of(pop, i);
        reset(child, pm, block.k, ctx.rng);
        out.push_back(one_block(core::BlockValues::categories(std::move(child))));
    }
    return out;
}

// ---- gen/ga-cat

core::Result<GaCatGenerator, core::ComponentError> GaCatGenerator::from_params(const core::json::Value& p) {
    GaCatGenerator g;
    if (auto e = read_pair_settings(p, g)) return core::unexpected(std::move(*e));
    // Pair settings are read first, so their error is reported before any p_m error.
    if (auto e = read_reset_prob(p, g)) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta GaCatGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"categorical"}).with_min_pop(2);
}

core::Result<void, core::ComponentError> GaCatGenerator::validate_space(const core::SearchSpace& s) const {
    return one_categorical_block(s, kName);
}

std::vector<Genotype> GaCatGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::size_t count = pop.individuals.size();
    require_pair_pop(count, kName);
    const core::Block& block = categorical_block(ctx);
    const double pm = p_m ? *p_m : 1.0 / static_cast<double>(block.n);
    std::vector<Genotype> out;
    out.reserve(count);
    while (out.size() < count) {
        const std::size_t i1 = tournament_select(pop, k, ctx.rng);
        const std::size_t i2 = tournament_select(pop, k, ctx.rng);
        auto [c1, c2] = cat_cross_pair(genes_of(pop, i1), genes_of(pop, i2), ctx.rng, p_c);
        // Both children are mutated even when the second is then dropped, so an odd count still
        // uses the same number of random draws.
        reset(c1, pm, block.k, ctx.rng);
        reset(c2, pm, block.k, ctx.rng);
        out.push_back(one_block(core::BlockValues::categories(std::move(c1))));
        if (out.size() < count) out.push_back(one_block(core::BlockValues::categories(std::move(c2))));
    }
    return out;
}

// Registers the three generators by name through generator_factory.
void register_cat_ops(core::Registry& registry) {
    registry.register_generator(CatUxGenerator::kName, generator_factory<CatUxGenerator>);
    registry.register_generator(CatResetGenerator::kName, generator_factory<CatResetGenerator>);
    registry.register_generator(GaCatGenerator::kName, generator_factory<GaCatGenerator>);
}

}  // namespace movra::components
