/*
 * Runs SHADE and L-SHADE as separate components that share their state only through the run's
 * blackboard under the shade_* keys. The generator creates the H-slot F and CR memories and the
 * archive if needed. It draws an F and a CR for each target and builds current-to-pbest/1 trials,
 * then stores the per-target F, CR and the fitness it saw. The replacer compares each trial with
 * that saved fitness, archives the parents that lose and records the winners' F, CR and gains. The
 * history update folds those records into one memory slot and empties them. The reduction shrinks
 * the population and trims the archive and per-member lists to the new size.
 */
#include "components/differential_evolution/shade.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "components/common/blocks.hpp"
#include "components/common/params.hpp"
#include "components/differential_evolution/differential_evolution.hpp"
#include "core/dist.hpp"
#include "core/math.hpp"
#include "core/numfmt.hpp"
#include "core/order.hpp"

namespace movra::components {

using core::F64List;
using core::Genotype;
using core::GenotypeList;
using core::StateReq;
using core::Usize;

namespace {

// Memory keys (mf, mcr, k) live across generations; f, cr and fit_prev are rewritten by every
// generate call; sf, scr and dw are rewritten by every replace call and emptied by the history
// update.
constexpr std::string_view kMf = "shade_mf";
constexpr std::string_view kMcr = "shade_mcr";
constexpr std::string_view kK = "shade_k";
constexpr std::string_view kArchive = "shade_archive";
constexpr std::string_view kF = "shade_f";
constexpr std::string_view kCr = "shade_cr";
constexpr std::string_view kFitPrev = "shade_fit_prev";
constexpr std::string_view kSf = "shade_sf";
constexpr std::string_view kScr = "shade_scr";
constexpr std::string_view kDw = "shade_dw";

// Builds the typed state requirement that the meta declarations list.
template <class T>
StateReq key(std::string_view k) {
    return StateReq::of<T>(std::string(k));
}

// The groups the meta() methods combine: the memories with their write cursor, the success
// records, and what one generation hands from generator to replacer and reduction.
std::vector<StateReq> memory_keys() { return {key<F64List>(kMf), key<F64List>(kMcr), key<Usize>(kK)}; }
std::vector<StateReq> success_keys() { return {key<F64List>(kSf), key<F64List>(kScr), key<F64List>(kDw)}; }
std::vector<StateReq> generation_keys() {
    return {key<GenotypeList>(kArchive), key<F64List>(kF), key<F64List>(kCr), key<F64List>(kFitPrev)};
}

// Concatenates the lists in argument order through a fold over the comma operator; duplicates are
// kept.
template <class... Lists>
std::vector<StateReq> joined(Lists... lists) {
    std::vector<StateReq> out;
    (out.insert(out.end(), lists.begin(), lists.end()), ...);
    return out;
}

// Removes archive members at random (one draw below the current length each,
// from ctx.rng) until at most `n` are left; the others keep their order. The
// removed genotypes go back to the run as spares.
void cap_archive(GenotypeList& archive, std::size_t n, const core::Ctx& ctx) {
    while (archive.size() > n) {
        const auto at = static_cast<std::ptrdiff_t>(ctx.rng.next_below(archive.size()));
        // The genotype is moved out before the erase so its storage is handed to ctx.recycle
        // rather than destroyed; with n of zero the loop empties the archive.
        ctx.recycle(std::move(archive[static_cast<std::size_t>(at)]));
        archive.erase(archive.begin() + at);
    }
}

// Standard deviation of the Gaussian CR draws and scale of the Cauchy F draws, around the chosen
// memory slot.
constexpr double kSigmaCr = 0.1;
constexpr double kScaleF = 0.1;

}  // namespace

// --------------------------------------------------------------------------
// Generator

core::Result<ShadeGenerator, core::ComponentError> ShadeGenerator::from_params(const core::json::Value& p) {
    ShadeGenerator g;
    g.h = params::integer(p, "h").value_or(6);
    // Zero is refused because generate draws a slot below h and the history update takes k modulo
    // the memory size.
    if (g.h == 0) return core::unexpected(params::invalid(kName, "h must be > 0"));
    g.p = params::real(p, "p", 0.11);
    // The negated form also refuses NaN, since every comparison with NaN is false.
    if (!(std::isfinite(g.p) && g.p > 0.0 && g.p <= 1.0))
        return core::unexpected(params::invalid(kName, "p must be finite and in (0,1]: " + core::format_real(g.p)));
    return g;
}

core::ComponentMeta ShadeGenerator::meta() const {
    // Provides the memory keys plus the archive, F, CR and saved-fitness lists, and declares a
    // minimum population of four.
    return core::ComponentMeta(kName)
        .with_blocks({"float"})
        .with_provides(joined(memory_keys(),
                              std::vector<StateReq>{key<GenotypeList>(kArchive), key<F64List>(kF),
                                                    key<F64List>(kCr), key<F64List>(kFitPrev)}))
        .with_min_pop(4);
}

core::Result<void, core::ComponentError> ShadeGenerator::validate_space(const core::SearchSpace& s) const {
    return check_de_space(s, kName);
}

std::size_t shade_pcount(std::size_t np, double p) {
    // Example: np = 50, p = 0.11 gives ceil(5.5) = 6; np = 4 gives ceil(0.44) = 1; p = 1 gives np.
    const std::uint64_t c = core::math::round_to_count(std::ceil(static_cast<double>(np) * p));
    // The floor of 1 keeps the pbest draw range non-empty, and max(np, 1) keeps the upper bound
    // from falling below that floor when np is 0.
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(c, 1, std::max<std::size_t>(np, 1)));
}

std::vector<Genotype> ShadeGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::size_t np = pop.individuals.size();
    de::require_four(kName, np);
    core::Blackboard& bb = ctx.bb;
    // Memories that are missing or whose length differs from h are reset to 0.5 with the cursor at
    // 0; an existing archive is kept.
    if (const F64List* mf = bb.get<F64List>(kMf); !mf || mf->size() != h) {
        bb.insert(kMf, F64List(h, 0.5));
        bb.insert(kMcr, F64List(h, 0.5));
        bb.insert(kK, Usize{0});
    }
    if (!bb.contains(kArchive)) bb.insert(kArchive, GenotypeList{});
    // Nothing below writes these keys before the trials are built, so they
    // are read in place.
    const F64List& m_f = de::required<F64List>(bb, kMf);
    const F64List& m_cr = de::required<F64List>(bb, kMcr);
    const GenotypeList& archive = de::required<GenotypeList>(bb, kArchive);
    const std::size_t n_archive = archive.size();

    // The pcount best members by fitness (NaN last), ties by lower index.
    const std::size_t pcount = shade_pcount(np, p);
    std::vector<std::pair<std::uint64_t, std::size_t>> order;
    order.reserve(np);
    for (std::size_t i = 0; i < np; ++i) order.emplace_back(core::fitness_key(core::at(pop.fitness, i)), i);
    // Only the first pcount entries are put in order, which is all the pbest draw indexes; pairs
    // compare by key first, then by index.
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(pcount), order.end());

    // Filled per target inside the callback and published after all trials exist, for the
    // replacer.
    F64List fs(np, 0.0), crs(np, 0.0);
    // The donor range counts the archive as it stands before any trial is built, so every target
    // draws from the same np + archive size values.
    const de::Below slots(h), best(pcount), donors(np + n_archive);
    auto trials = de::each_target(np, ctx, [&](std::size_t i, core::RngStream& rng, const de::Below& members,
                                               de::Below& dims, Genotype spare) {
        // One slot serves both CR and F.
        const auto r = static_cast<std::size_t>(slots(rng));
        // Example: with M_CR[r] = 0.5, a draw of 1.12 is clipped to 1.0 and a draw of -0.03 to
        // 0.0.
        double cr = core::Distribution::gaussian(core::at(m_cr, r), kSigmaCr).sample(rng);
        if (cr < 0.0) cr = 0.0;
        if (cr > 1.0) cr = 1.0;
        const core::Distribution cauchy = core::Distribution::cauchy(core::at(m_f, r), kScaleF);
        // Non-positive draws, and NaN, are redrawn rather than clipped; values above 1 are then
        // cut to 1, so F ends in (0, 1].
        double f = cauchy.sample(rng);
        while (!(f > 0.0)) f = cauchy.sample(rng);
        f = std::min(f, 1.0);

        // pbest is not kept apart from i, r1 or r2.
        const std::size_t pbest = order[static_cast<std::size_t>(best(rng))].second;
        std::size_t r1;
        do r1 = static_cast<std::size_t>(members(rng));
        while (r1 == i);
        // r2 of np or more names archive member r2 - np, never refused.
        std::size_t r2;
        do r2 = static_cast<std::size_t>(donors(rng));
        while (r2 < np && (r2 == i || r2 == r1));

        const std::vector<double>& xi = first_floats(core::at(pop.individuals, i));
        const std::vector<double>& xp = first_floats(core::at(pop.individuals, pbest));
        const std::vector<double>& x1 = first_floats(core::at(pop.individuals, r1));
        const std::vector<double>& x2 =
            first_floats(r2 < np ? core::at(pop.individuals, r2) : core::at(archive, r2 - np));
        const std::size_t d = xi.size();
        const double* a = xi.data();
        const double* b = de::with_at_least(xp, d).data();
        const double* c = de::with_at_least(x1, d).data();
        const double* e = de::with_at_least(x2, d).data();
        // Recorded for every target, whether or not its trial later wins.
        fs[i] = f;
        crs[i] = cr;
        // current-to-pbest/1: t = (x_pbest - x_i) * F + x_i, then
        // v = (x_r1 - x_r2) * F + t, each operation rounded on its own.
        return de::binomial_trial(std::move(spare), xi, cr, rng, dims, [=](std::size_t j) {
            const double t = (b[j] - a[j]) * f + a[j];
            return (c[j] - e[j]) * f + t;
        });
    });

    bb.insert(kF, std::move(fs));
    bb.insert(kCr, std::move(crs));
    // The replacer compares trials against this copy, not against whatever pop.fitness holds when
    // it runs.
    bb.insert(kFitPrev, pop.fitness);
    return trials;
}

// --------------------------------------------------------------------------
// Replacer

void ShadeReplacer::replace(core::Population& pop, std::vector<Genotype> offspring,
                            std::vector<double> offspring_fitness, core::Ctx& ctx) const {
    core::Blackboard& bb = ctx.bb;
    const F64List& f = de::required<F64List>(bb, kF);
    const F64List& cr = de::required<F64List>(bb, kCr);
    // These three lists are indexed by population position; the archive may still be absent here.
    const F64List& fit_prev = de::required<F64List>(bb, kFitPrev);
    GenotypeList* archive = bb.get_mut<GenotypeList>(kArchive);
    const std::size_t np = pop.individuals.size();
    // Only positions that have a trial, a trial fitness and a member are judged; surplus entries
    // are ignored.
    const std::size_t n = std::min({offspring.size(), offspring_fitness.size(), np});

    F64List s_f, s_cr, gains;
    for (std::size_t pos = 0; pos < n; ++pos) {
        const double f_old = core::at(fit_prev, pos);
        const double f_new = offspring_fitness[pos];
        // A NaN never wins: a number beats a NaN parent, a NaN trial nothing.
        if (!core::improves(f_new, f_old)) continue;
        // The trial takes the member's slot and the parent comes out whole, ready to be archived.
        Genotype parent = std::exchange(pop.individuals[pos], std::move(offspring[pos]));
        core::at(pop.fitness, pos) = f_new;
        s_f.push_back(core::at(f, pos));
        s_cr.push_back(core::at(cr, pos));
        // Example: parent 10, trial 7 gives a gain of 3; a NaN or +inf parent gives a non-finite
        // gain that the history update then refuses.
        gains.push_back(f_old - f_new);
        // The archive is only required once some trial has won.
        if (!archive) archive = &de::required<GenotypeList>(bb, kArchive);
        archive->push_back(std::move(parent));
        // Capping after each insertion keeps the archive at most np long throughout.
        cap_archive(*archive, np, ctx);
    }
    // Written even when empty, so that a generation with no winner leaves the memories unchanged.
    bb.insert(kSf, std::move(s_f));
    bb.insert(kScr, std::move(s_cr));
    bb.insert(kDw, std::move(gains));
    // The losing trials and the moved-from slots of the winners go back as spares.
    ctx.recycle(std::move(offspring));
}

core::ComponentMeta ShadeReplacer::meta() const {
    return core::ComponentMeta(kName)
        .with_requires({key<F64List>(kF), key<F64List>(kCr), key<F64List>(kFitPrev), key<GenotypeList>(kArchive)})
        .with_provides(success_keys());
}

// --------------------------------------------------------------------------
// History update

void shade_history_update(core::Blackboard& bb) {
    const F64List* s_f = bb.get<F64List>(kSf);
    // With no successful F, the memories and the cursor stay as they are.
    if (!s_f || s_f->empty()) return;
    static const F64List kNone;
    const F64List* s_cr = bb.get<F64List>(kScr);
    const F64List* dw = bb.get<F64List>(kDw);
    // A missing CR or gain list is read as empty.
    if (!s_cr) s_cr = &kNone;
    if (!dw) dw = &kNone;

    double total = 0.0;
    for (double g : *dw) total += g;
    double num = 0.0, den = 0.0, mean_cr = 0.0;
    // The weight of each success is its share of the total gain; num / den is then the weighted
    // Lehmer mean of F. Example: F {0.5, 1.0}, gains {1, 3}: weights 0.25 and 0.75, num 0.8125,
    // den 0.875, mean F ≈ 0.929.
    for (std::size_t i = 0; i < s_f->size(); ++i) {
        const double sf = (*s_f)[i];
        const double w = core::at(*dw, i) / total;
        num = num + sf * (sf * w);
        den = den + sf * w;
        mean_cr = mean_cr + core::at(*s_cr, i) * w;
    }

    Usize& k = de::required<Usize>(bb, kK);
    F64List& m_f = de::required<F64List>(bb, kMf);
    if (m_f.empty()) core::fault("attempt to calculate the remainder with a divisor of zero");
    // The cursor is taken modulo the current memory length, so a cursor left over from a longer
    // memory still lands on a valid slot.
    const std::size_t slot = static_cast<std::size_t>(k.value % m_f.size());
    const double mean_f = num / den;
    // A gain that is not finite (a parent at +inf or NaN) would make every
    // weight NaN; the memories keep their numbers instead.
    if (std::isfinite(total) && std::isfinite(mean_f) && std::isfinite(mean_cr)) {
        m_f[slot] = mean_f;
        core::at(de::required<F64List>(bb, kMcr), slot) = mean_cr;
        // The cursor advances round-robin only when a slot was actually written.
        k.value = (k.value + 1) % m_f.size();
    }
    // Emptied in every case, so a second update with no new replace call cannot fold in the same
    // successes again.
    bb.insert(kSf, F64List{});
    bb.insert(kScr, F64List{});
    bb.insert(kDw, F64List{});
}

// Only the blackboard is used; the population is not touched.
void ShadeHistoryAdapter::adapt(core::Population&, core::Ctx& ctx) const { shade_history_update(ctx.bb); }

core::ComponentMeta ShadeHistoryAdapter::meta() const {
    return core::ComponentMeta(kName).with_requires(joined(memory_keys(), success_keys()));
}

// --------------------------------------------------------------------------
// Linear population size reduction

core::Result<LpsrAdapter, core::ComponentError> LpsrAdapter::from_params(const core::json::Value& p) {
    auto refuse = [](std::string message) { return core::unexpected(params::invalid(kName, std::move(message))); };
    LpsrAdapter a;
    const auto n_init = params::integer(p, "n_init");
    // n_init has no default; n_min's zero case is tested first so it gets its own message.
    if (!n_init) return refuse("n_init is required");
    a.n_init = *n_init;
    a.n_min = params::integer(p, "n_min").value_or(4);
    if (a.n_min == 0) return refuse("n_min must be >= 1: 0");
    if (a.n_min < 4)
        return refuse("n_min must be >= 4, the smallest population differential evolution varies: " +
                      std::to_string(a.n_min));
    if (a.n_init < a.n_min)
        return refuse("n_init (" + std::to_string(a.n_init) + ") must be >= n_min (" + std::to_string(a.n_min) +
                      ")");
    return a;
}

std::uint64_t lpsr_target(std::uint64_t n_init, std::uint64_t n_min, std::uint64_t used, std::uint64_t budget) {
    // Example: n_init 100, n_min 4, 5000 of 10000 evaluations used gives -96 * 0.5 + 100 = 52. A
    // zero budget counts as fully spent and gives n_min.
    const double ratio = budget == 0 ? 1.0 : static_cast<double>(used) / static_cast<double>(budget);
    const double lo = static_cast<double>(n_min);
    const double hi = static_cast<double>(n_init);
    const double x = (lo - hi) * ratio + hi;
    // Use beyond the budget pushes x below n_min; the max lifts it back.
    return std::max(core::math::round_to_count(x), n_min);
}

void LpsrAdapter::adapt(core::Population& pop, core::Ctx& ctx) const {
    const std::uint64_t target = lpsr_target(n_init, n_min, ctx.eval.evals_used, ctx.eval.budget);
    // The worst is the largest fitness (NaN above +inf), the last of equals.
    while (pop.individuals.size() > target) {
        std::size_t worst = 0;
        std::uint64_t worst_key = core::fitness_key(core::at(pop.fitness, 0));
        for (std::size_t i = 1; i < pop.individuals.size(); ++i) {
            const std::uint64_t k = core::fitness_key(core::at(pop.fitness, i));
            // The >= lets a later equal key replace the earlier one, which picks the last of
            // equals; each removal rescans the whole population.
            if (k >= worst_key) {
                worst = i;
                worst_key = k;
            }
        }
        // Members and fitness are erased at the same position so the two lists stay aligned.
        ctx.recycle(std::move(pop.individuals[worst]));
        pop.individuals.erase(pop.individuals.begin() + static_cast<std::ptrdiff_t>(worst));
        pop.fitness.erase(pop.fitness.begin() + static_cast<std::ptrdiff_t>(worst));
    }
    const std::size_t n = pop.individuals.size();
    core::Blackboard& bb = ctx.bb;
    // The archive is capped at the new population size, as the replacer does after each insertion.
    if (GenotypeList* archive = bb.get_mut<GenotypeList>(kArchive)) cap_archive(*archive, n, ctx);
    for (std::string_view k : {kF, kCr, kFitPrev})
        if (F64List* list = bb.get_mut<F64List>(k); list && list->size() > n) list->resize(n);
}

// Requires the generator's per-generation keys, because it trims them.
core::ComponentMeta LpsrAdapter::meta() const { return core::ComponentMeta(kName).with_requires(generation_keys()); }

core::Result<ShadeLshadeAdapter, core::ComponentError> ShadeLshadeAdapter::from_params(const core::json::Value& p) {
    // Parameter reading and its error messages are those of the plain reduction.
    auto reduction = LpsrAdapter::from_params(p);
    if (!reduction) return core::unexpected(std::move(reduction).error());
    ShadeLshadeAdapter a;
    a.reduction = *reduction;
    return a;
}

void ShadeLshadeAdapter::adapt(core::Population& pop, core::Ctx& ctx) const {
    // The history update runs before the reduction.
    shade_history_update(ctx.bb);
    reduction.adapt(pop, ctx);
}

core::ComponentMeta ShadeLshadeAdapter::meta() const {
    return core::ComponentMeta(kName).with_requires(joined(memory_keys(), success_keys(), generation_keys()));
}

// Registers all five components under their kName values.
void register_shade(core::Registry& registry) {
    registry.add<core::Generator, ShadeGenerator>();
    registry.add<core::Replacer, ShadeReplacer>();
    registry.add<core::Adapter, ShadeHistoryAdapter>();
    registry.add<core::Adapter, LpsrAdapter>();
    registry.add<core::Adapter, ShadeLshadeAdapter>();
}

}  // namespace movra::components
