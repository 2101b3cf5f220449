/*
 * Classic DE and jDE trial generation on one Float block, and the adapter that puts back jDE's
 * parameters for members whose trial lost. Both generators walk the members in order through
 * each_target, drawing donors, then j_rand, then crossover uniforms from one stream, so each
 * target's draw order is fixed. jDE keeps per-member F and CR lists on the blackboard; its
 * generate writes the current lists together with the previous lists and fitness. JdeCommitAdapter
 * requires those five keys and reads them after replacement.
 */
#include "components/differential_evolution/differential_evolution.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "components/common/blocks.hpp"
#include "components/common/params.hpp"
#include "core/numfmt.hpp"

namespace movra::components {

using core::F64List;
using core::Genotype;

namespace {

constexpr const char* kSingleBlock = "differential evolution requires a single Float block";
constexpr const char* kEmptyBlock = "differential evolution requires a Float block of at least one value";

constexpr std::string_view kJdeF = "jde_f";
constexpr std::string_view kJdeCr = "jde_cr";
constexpr std::string_view kJdeFPrev = "jde_f_prev";
constexpr std::string_view kJdeCrPrev = "jde_cr_prev";
constexpr std::string_view kJdeFitPrev = "jde_fit_prev";

// The five jDE keys, in the order the generator provides and the adapter
// requires them.
std::vector<core::StateReq> jde_keys() {
    // Both meta() of the generator (provides) and of the adapter (requires) use this list, so a
    // key added here is added to both.
    return {core::StateReq::of<F64List>(std::string(kJdeF)), core::StateReq::of<F64List>(std::string(kJdeCr)),
            core::StateReq::of<F64List>(std::string(kJdeFPrev)),
            core::StateReq::of<F64List>(std::string(kJdeCrPrev)),
            core::StateReq::of<F64List>(std::string(kJdeFitPrev))};
}

// Draws below the population size until the value is none of `taken`.
template <class... Taken>
std::size_t draw_other(core::RngStream& rng, const de::Below& np, Taken... taken) {
    // This ends only because a population of at least four leaves a value outside the at most
    // three taken, which require_four enforces before any draw.
    for (;;) {
        const auto r = static_cast<std::size_t>(np(rng));
        // The fold is true only when r differs from every taken index.
        if (((r != taken) && ...)) return r;
    }
}

struct Picks {
    std::size_t base, r1, r2;
};

// rand1: r0 != i, then r1 not in {i, r0}, then r2 not in {i, r0, r1}.
Picks pick_rand1(core::RngStream& rng, const de::Below& np, std::size_t i) {
    // Each pick depends on the earlier ones, so the three draws must stay in this order.
    const std::size_t r0 = draw_other(rng, np, i);
    const std::size_t r1 = draw_other(rng, np, i, r0);
    const std::size_t r2 = draw_other(rng, np, i, r0, r1);
    return {r0, r1, r2};
}

// best1: the base is `best` without a draw; r1 not in {i, best}, then r2 not
// in {i, best, r1}.
Picks pick_best1(core::RngStream& rng, const de::Below& np, std::size_t i, std::size_t best) {
    // When best equals i, the first exclusion set holds a single value.
    const std::size_t r1 = draw_other(rng, np, i, best);
    const std::size_t r2 = draw_other(rng, np, i, best, r1);
    return {best, r1, r2};
}

// The DE/x/1/bin trial of target i from the picked members: mutant
// (x_r1 - x_r2) * F + x_base, each operation rounded on its own.
Genotype rand_trial(Genotype spare, const core::Population& pop, std::size_t i, const Picks& k, double f,
                    double cr, core::RngStream& rng, de::Below& dims) {
    const std::vector<double>& xb = first_floats(core::at(pop.individuals, k.base));
    const std::vector<double>& x1 = first_floats(core::at(pop.individuals, k.r1));
    const std::vector<double>& x2 = first_floats(core::at(pop.individuals, k.r2));
    const std::vector<double>& xi = first_floats(core::at(pop.individuals, i));
    // D comes from the target. The donors must hold at least D values, and extra values are
    // ignored.
    const std::size_t d = xi.size();
    // Raw pointers are captured by value in the mutant lambda. They stay valid because the
    // population outlives the binomial_trial call.
    const double* b = de::with_at_least(xb, d).data();
    const double* p1 = de::with_at_least(x1, d).data();
    const double* p2 = de::with_at_least(x2, d).data();
    // The mutant is (p1 - p2) * f + b, for example p1 = 3, p2 = 1, f = 0.5, b = 2 gives 3.
    return de::binomial_trial(std::move(spare), xi, cr, rng, dims,
                              [=](std::size_t j) { return (p1[j] - p2[j]) * f + b[j]; });
}

}  // namespace

// --------------------------------------------------------------------------
// Shared helpers

core::Result<void, core::ComponentError> check_de_space(const core::SearchSpace& s, std::string_view component) {
    // The single-block check runs first, so an empty block is only reported once the space is one
    // Float block.
    if (auto one = check_single_block(s, core::BlockKind::Float, kSingleBlock, component); !one) return one;
    const auto& blocks = s.blocks();
    if (blocks.size() == 1 && blocks[0].kind == core::BlockKind::Float && blocks[0].n == 0)
        return core::unexpected(params::invalid(component, kEmptyBlock));
    return {};
}

namespace de {

// This backs the with_min_pop(4) that both generators declare, and it is checked at run time
// before any draw.
void require_four(std::string_view component, std::size_t np) {
    if (np < 4)
        core::fault(std::string(component) + " requires a population of at least 4 (pop_size=" +
                    std::to_string(np) + ")");
}

}  // namespace de

// --------------------------------------------------------------------------
// DE

core::Result<DeGenerator, core::ComponentError> DeGenerator::from_params(const core::json::Value& p) {
    DeGenerator g;
    // Without "strategy" the default Rand1 stays.
    if (auto s = params::text(p, "strategy")) {
        if (*s == "rand1") g.strategy = DeStrategy::Rand1;
        else if (*s == "best1") g.strategy = DeStrategy::Best1;
        else return core::unexpected(params::invalid(kName, "unknown strategy: " + std::string(*s)));
    }
    g.f = params::real(p, "f", 0.5);
    // The negated test also refuses NaN, which fails both comparisons.
    if (!(g.f >= 0.0 && g.f <= 2.0))
        return core::unexpected(params::invalid(kName, "f outside [0,2]: " + core::format_real(g.f)));
    g.cr = params::real(p, "cr", 0.9);
    if (auto e = params::check_unit(g.cr, "cr", kName)) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta DeGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"float"}).with_min_pop(4);
}

core::Result<void, core::ComponentError> DeGenerator::validate_space(const core::SearchSpace& s) const {
    return check_de_space(s, kName);
}

std::vector<Genotype> DeGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::size_t np = pop.individuals.size();
    de::require_four(kName, np);
    // Only best/1 reads the best member; finding it draws nothing.
    const std::size_t best = strategy == DeStrategy::Best1 ? pop.best_index().value_or(0) : 0;
    return de::each_target(np, ctx, [&](std::size_t i, core::RngStream& rng, const de::Below& members,
                                        de::Below& dims, Genotype spare) {
        const Picks k =
            strategy == DeStrategy::Rand1 ? pick_rand1(rng, members, i) : pick_best1(rng, members, i, best);
        return rand_trial(std::move(spare), pop, i, k, f, cr, rng, dims);
    });
}

// --------------------------------------------------------------------------
// jDE

core::Result<JdeGenerator, core::ComponentError> JdeGenerator::from_params(const core::json::Value& p) {
    JdeGenerator g;
    // This refuses NaN, infinities, zero and negatives.
    auto positive = [](double v, const char* key) -> std::optional<core::ComponentError> {
        if (std::isfinite(v) && v > 0.0) return std::nullopt;
        return params::invalid(kName, std::string(key) + " must be finite and > 0: " + core::format_real(v));
    };
    auto unit = [](double v, const char* key) -> std::optional<core::ComponentError> {
        if (std::isfinite(v) && v >= 0.0 && v <= 1.0) return std::nullopt;
        return params::invalid(kName, std::string(key) + " must be finite and in [0,1]: " + core::format_real(v));
    };
    g.f_lower = params::real(p, "f_lower", 0.1);
    g.f_upper = params::real(p, "f_upper", 0.9);
    g.tau1 = params::real(p, "tau1", 0.1);
    g.tau2 = params::real(p, "tau2", 0.1);
    // Parameters are checked only after all four are read, in the order f_lower, f_upper, tau1,
    // tau2, so the first failing one is the one reported.
    if (auto e = positive(g.f_lower, "f_lower")) return core::unexpected(std::move(*e));
    if (auto e = positive(g.f_upper, "f_upper")) return core::unexpected(std::move(*e));
    if (auto e = unit(g.tau1, "tau1")) return core::unexpected(std::move(*e));
    if (auto e = unit(g.tau2, "tau2")) return core::unexpected(std::move(*e));
    return g;
}

core::ComponentMeta JdeGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"float"}).with_provides(jde_keys()).with_min_pop(4);
}

core::Result<void, core::ComponentError> JdeGenerator::validate_space(const core::SearchSpace& s) const {
    return check_de_space(s, kName);
}

std::vector<Genotype> JdeGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::size_t np = pop.individuals.size();
    de::require_four(kName, np);
    core::Blackboard& bb = ctx.bb;
    // When the F list is absent or its length differs from the population, both lists restart at F
    // 0.5 and CR 0.9 for every member.
    if (const F64List* f = bb.get<F64List>(kJdeF); !f || f->size() != np) {
        bb.insert(kJdeF, F64List(np, 0.5));
        bb.insert(kJdeCr, F64List(np, 0.9));
    }
    // These are copies, so the previous values survive after the new lists replace the keys at the
    // end.
    F64List f_old = de::required<F64List>(bb, kJdeF);
    F64List cr_old = de::required<F64List>(bb, kJdeCr);
    // The new lists start as the old ones and change only for members whose renewal draw hits.
    F64List f_new = f_old;
    F64List cr_new = cr_old;

    auto trials = de::each_target(np, ctx, [&](std::size_t i, core::RngStream& rng, const de::Below& members,
                                               de::Below& dims, Genotype spare) {
        // F and CR are settled before the indices are drawn.
        if (rng.next_f64() < tau1) {
            const double u = rng.next_f64();
            // For example, f_lower = 0.1, f_upper = 0.9 and u = 0.5 give F = 0.55.
            core::at(f_new, i) = f_lower + u * f_upper;
        }
        // The CR value takes a draw only when renewal happens, so the number of draws per target
        // varies between two and four before the indices.
        if (rng.next_f64() < tau2) core::at(cr_new, i) = rng.next_f64();
        const Picks k = pick_rand1(rng, members, i);
        return rand_trial(std::move(spare), pop, i, k, core::at(f_new, i), core::at(cr_new, i), rng, dims);
    });

    // All five keys are written after every trial is built, so the lambda never sees half-updated
    // lists.
    bb.insert(kJdeF, std::move(f_new));
    bb.insert(kJdeCr, std::move(cr_new));
    bb.insert(kJdeFPrev, std::move(f_old));
    bb.insert(kJdeCrPrev, std::move(cr_old));
    // The fitness is copied as it stood before replacement, so the adapter can tell which members
    // kept their value.
    bb.insert(kJdeFitPrev, pop.fitness);
    return trials;
}

void JdeCommitAdapter::adapt(core::Population& pop, core::Ctx& ctx) const {
    core::Blackboard& bb = ctx.bb;
    const F64List* fit_prev = bb.get<F64List>(kJdeFitPrev);
    const F64List* f_prev = bb.get<F64List>(kJdeFPrev);
    const F64List* cr_prev = bb.get<F64List>(kJdeCrPrev);
    // Before any jDE generation has run, the previous keys are absent and nothing changes.
    if (!fit_prev || !f_prev || !cr_prev) return;
    // With mismatched lengths, only the common prefix is compared and restored.
    const std::size_t m =
        std::min({fit_prev->size(), f_prev->size(), cr_prev->size(), pop.fitness.size()});
    // Unchanged means the same bit pattern: -0 differs from +0, and a NaN
    // matches only the NaN with the same bits.
    auto restore = [&](std::string_view key, const F64List& prev) {
        F64List* now = bb.get_mut<F64List>(key);
        // A missing current list is skipped, so the other one can still be restored.
        if (!now) return;
        const std::size_t n = std::min(m, now->size());
        for (std::size_t i = 0; i < n; ++i)
            if (std::bit_cast<std::uint64_t>(pop.fitness[i]) == std::bit_cast<std::uint64_t>((*fit_prev)[i]))
                (*now)[i] = prev[i];
    };
    // F and CR are restored by the same fitness test, so a member gets both back or neither.
    restore(kJdeF, *f_prev);
    restore(kJdeCr, *cr_prev);
}

core::ComponentMeta JdeCommitAdapter::meta() const { return core::ComponentMeta(kName).with_requires(jde_keys()); }

void register_differential_evolution(core::Registry& registry) {
    // One Registry call per component, under each class's kName.
    registry.add<core::Generator, DeGenerator>();
    registry.add<core::Generator, JdeGenerator>();
    registry.add<core::Adapter, JdeCommitAdapter>();
}

}  // namespace movra::components
