/*
 * Runs NSGA-II on a multi-objective problem. It checks the settings, classes the search space as
 * all-Float, all-Binary or mixed, and hands the matching variation mode to a single generation
 * loop. The loop evaluates an initial population, then each generation breeds pop_size offspring
 * by tournaments, crossover and mutation. It merges them with the parents, sorts all members into
 * fronts (constrained when constraint rows exist) and keeps pop_size by front and crowding
 * distance. It stops when the evaluator refuses a batch, reports each evaluated batch to an
 * optional observer and turns allocation failures into Nsga2OutOfMemory.
 */
#include "components/nsga2/nsga2.hpp"

#include <algorithm>
#include <numeric>
#include <type_traits>
#include <utility>

#include "components/common/variation.hpp"
#include "components/general/init.hpp"
#include "components/nsga2/selection.hpp"
#include "components/nsga2/variation.hpp"
#include "core/fault.hpp"
#include "core/interrupt.hpp"
#include "core/numfmt.hpp"
#include "core/rng.hpp"

namespace movra::components {

using core::BlockKind;
using core::Genotype;
using core::Rows;

// ---- errors and settings

std::string Nsga2Error::display() const {
    using namespace nsga2_error;
    auto num = [](std::uint64_t v) { return std::to_string(v); };
    // Tries each error alternative in turn. The last one is read with std::get, so every other
    // alternative needs its own branch above it.
    if (const auto* e = get_if<InvalidPopSize>())
        return "pop_size must be >= 4 and a multiple of 4 (the double-permutation tournament pairing "
               "requires it), got " + num(e->pop_size);
    if (const auto* e = get_if<ProbabilityOutOfRange>())
        return std::string(e->name) + " must lie in [0, 1], got " + core::format_real(e->value);
    if (const auto* e = get_if<NonPositiveEta>())
        return std::string(e->name) + " must be > 0, got " + core::format_real(e->value);
    if (const auto* e = get_if<UnsupportedBlock>())
        return "nsga2_run requires an all-Float or all-Binary search space; block " + num(e->block) +
               " is neither Block::Float nor Block::Binary";
    if (const auto* e = get_if<PermutationBlock>())
        return "nsga2_run does not support a search space containing a Block::Permutation block (block " +
               num(e->block) + "); multi-objective permutation search is out of scope";
    const auto& e = std::get<InitialPopulationOverBudget>(value());
    return "initial population (pop_size=" + num(e.pop_size) + ") exceeds the evaluation budget (" +
           num(e.budget) + ")";
}

// p_m, p_m_bin and p_m_cat are not set here; when empty, the run functions derive each as one over
// the count of values it mutates.
Nsga2Config nsga2_defaults(std::size_t pop_size, std::uint64_t budget, std::uint64_t seed) {
    Nsga2Config c;
    c.pop_size = pop_size;
    c.budget = budget;
    c.seed = seed;
    c.eta_c = 20.0;
    c.eta_m = 20.0;
    c.p_c = 0.9;
    c.p_c_bin = 0.9;
    c.p_c_cat = 0.9;
    return c;
}

std::optional<Nsga2Error> check_config(const Nsga2Config& cfg) {
    using namespace nsga2_error;
    // breed consumes the population in groups of four, so 12 passes this check while 10 or 2 fail.
    if (cfg.pop_size < 4 || cfg.pop_size % 4 != 0) return Nsga2Error(InvalidPopSize{cfg.pop_size});
    const std::pair<std::string_view, std::optional<double>> probabilities[] = {
        {"p_c", cfg.p_c},         {"p_m", cfg.p_m},         {"p_c_bin", cfg.p_c_bin},
        {"p_m_bin", cfg.p_m_bin}, {"p_c_cat", cfg.p_c_cat}, {"p_m_cat", cfg.p_m_cat}};
    // Only probabilities that are set get checked; the negated range test also rejects NaN, as the
    // eta checks below do.
    for (const auto& [name, value] : probabilities)
        if (value && !(*value >= 0.0 && *value <= 1.0))
            return Nsga2Error(ProbabilityOutOfRange{name, *value});
    if (!(cfg.eta_c > 0.0)) return Nsga2Error(NonPositiveEta{"eta_c", cfg.eta_c});
    if (!(cfg.eta_m > 0.0)) return Nsga2Error(NonPositiveEta{"eta_m", cfg.eta_m});
    return std::nullopt;
}

// Example: a space with no blocks satisfies all_of and counts as Float. A space of Float and Int
// blocks counts as Mixed, while a Permutation block anywhere is an error.
core::Result<SpaceClass, Nsga2Error> classify_space(const core::SearchSpace& space) {
    const auto& blocks = space.blocks();
    auto all = [&](BlockKind k) {
        return std::all_of(blocks.begin(), blocks.end(), [k](const core::Block& b) { return b.kind == k; });
    };
    if (all(BlockKind::Float)) return SpaceClass::Float;
    if (all(BlockKind::Binary)) return SpaceClass::Binary;
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].kind == BlockKind::Permutation)
            return core::unexpected(Nsga2Error(nsga2_error::PermutationBlock{i}));
    return SpaceClass::Mixed;
}

std::optional<Nsga2Error> check_budget(const Nsga2Config& cfg) {
    // The initial population is evaluated as one batch, so it must fit inside the budget.
    if (cfg.pop_size > cfg.budget)
        return Nsga2Error(nsga2_error::InitialPopulationOverBudget{cfg.pop_size, cfg.budget});
    return std::nullopt;
}

// Reports only the first failure, checking in this order: settings, space, budget.
core::Result<SpaceClass, Nsga2Error> check_run(const core::MoProblem& problem, const Nsga2Config& cfg) {
    if (auto e = check_config(cfg)) return core::unexpected(std::move(*e));
    auto cls = classify_space(problem.space());
    if (!cls) return cls;
    if (auto e = check_budget(cfg)) return core::unexpected(std::move(*e));
    return cls;
}

// ---- entry points and setups

namespace {

double one_over(std::uint64_t count) { return 1.0 / static_cast<double>(count); }

core::Result<MoRunResult, Nsga2Error> run(const core::MoProblem& problem, const Nsga2Config& cfg,
                                          Nsga2Observer* observer) {
    auto cls = check_run(problem, cfg);
    if (!cls) return core::unexpected(std::move(cls).error());
    switch (*cls) {
        case SpaceClass::Float: return nsga2_run_float_impl(problem, cfg, observer);
        case SpaceClass::Binary: return nsga2_run_binary(problem, cfg, observer);
        default: return nsga2_run_mixed_impl(problem, cfg, observer);
    }
}

}  // namespace

core::Result<MoRunResult, Nsga2Error> nsga2_run(const core::MoProblem& problem, const Nsga2Config& cfg) {
    return run(problem, cfg, nullptr);
}

core::Result<MoRunResult, Nsga2Error> nsga2_run_observed(const core::MoProblem& problem,
                                                          const Nsga2Config& cfg, Nsga2Observer& observer) {
    return run(problem, cfg, &observer);
}

// Checks the settings itself, since callers can enter here without check_run. Example: blocks of n
// = 2 on [0,1] and n = 3 on [-5,5] give lower = (0,0,-5,-5,-5), lengths (2,3) and a default p_m of
// 1/5.
core::Result<MoRunResult, Nsga2Error> nsga2_run_float_impl(const core::MoProblem& problem,
                                                            const Nsga2Config& cfg, Nsga2Observer* observer) {
    if (auto e = check_config(cfg)) return core::unexpected(std::move(*e));
    std::vector<double> lower, upper;
    std::vector<std::size_t> lengths;
    const auto& blocks = problem.space().blocks();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const core::Block& b = blocks[i];
        if (b.kind != BlockKind::Float) return core::unexpected(Nsga2Error(nsga2_error::UnsupportedBlock{i}));
        lower.insert(lower.end(), b.n, b.flo);
        upper.insert(upper.end(), b.n, b.fhi);
        lengths.push_back(b.n);
    }
    const double p_m = cfg.p_m ? *cfg.p_m : one_over(lower.size());
    return nsga2_run_core(problem, cfg, FloatMode{p_m, lower, upper, lengths}, observer);
}

core::Result<MoRunResult, Nsga2Error> nsga2_run_binary(const core::MoProblem& problem, const Nsga2Config& cfg,
                                                        Nsga2Observer* observer) {
    const double p_m = cfg.p_m_bin ? *cfg.p_m_bin : one_over(problem.space().dim());
    return nsga2_run_core(problem, cfg, BinaryMode{p_m}, observer);
}

core::Result<MoRunResult, Nsga2Error> nsga2_run_mixed_impl(const core::MoProblem& problem,
                                                            const Nsga2Config& cfg, Nsga2Observer* observer) {
    std::uint64_t n_real = 0, n_bits = 0, n_cat = 0;
    for (const core::Block& b : problem.space().blocks()) {
        // Int values count with Float values toward the real-valued mutation rate.
        if (b.kind == BlockKind::Float || b.kind == BlockKind::Int) n_real += b.n;
        if (b.kind == BlockKind::Binary) n_bits += b.n;
        if (b.kind == BlockKind::Categorical) n_cat += b.n;
    }
    const MixedMode mode{cfg.p_m ? *cfg.p_m : one_over(n_real), cfg.p_m_bin ? *cfg.p_m_bin : one_over(n_bits),
                         cfg.p_m_cat ? *cfg.p_m_cat : one_over(n_cat)};
    return nsga2_run_core(problem, cfg, mode, observer);
}

// ---- the generation loop

std::optional<std::vector<double>> evaluate_violations(const core::MoProblem& problem,
                                                       std::span<const Genotype> genotypes) {
    // A nullopt result means the problem reports no constraints. Each row's violation is the sum
    // of its negative entries only; for example, (0.5, -1, -2) gives -3, and a row with no
    // negative entry gives -0.0.
    auto rows = problem.evaluate_constraints_batch(genotypes);
    if (!rows) return std::nullopt;
    if (rows->size() != genotypes.size())
        core::fault("MoProblem::evaluate_constraints_batch returned wrong length: " +
                    std::to_string(rows->size()) + " != " + std::to_string(genotypes.size()));
    std::vector<double> out;
    out.reserve(rows->size());
    for (const auto& row : *rows) {
        double v = -0.0;
        for (double c : row)
            if (c < 0.0) v += c;
        out.push_back(v);
    }
    return out;
}

// Takes whole fronts in order until n members are taken. The first front that does not fit is
// stable-sorted by crowding distance and cut. Example: n = 4 with two fronts of 3 keeps the first
// front whole and one member of the second. Each survivor carries the distance it was ranked by.
std::vector<Survivor> environmental_selection(const Fronts& fronts, ObjectiveRows rows, std::size_t n) {
    std::vector<Survivor> out;
    out.reserve(n);
    std::vector<std::size_t> order;
    for (const auto& front : fronts) {
        if (out.size() >= n) break;
        const std::vector<double> d = crowding_distance(front, rows);
        order.resize(front.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        if (out.size() + front.size() > n) {
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t a, std::size_t b) { return distance_greater(d[a], d[b]); });
            order.resize(n - out.size());
        }
        for (std::size_t j : order) out.push_back({front[j], d[j]});
    }
    return out;
}

namespace {

constexpr std::uint64_t kSeedOffset = 38193;

// The run's members with their rows, violations (when constrained) and the
// crowding distances the next tournaments read.
struct Members {
    // All four vectors are indexed by member: rows and violations always match individuals, and
    // crowding holds each member's distance from its own front.
    std::vector<Genotype> individuals;
    Rows rows;
    std::optional<std::vector<double>> violations;
    std::vector<double> crowding;

    std::optional<std::span<const double>> violation_view() const {
        if (!violations) return std::nullopt;
        return std::span<const double>(*violations);
    }
};

// enough is passed straight through: the maximum size_t for the initial ranking, n for selection
// and 1 for the final front.
Fronts fronts_of(const Rows& rows, const std::optional<std::vector<double>>& violations, std::size_t enough) {
    return violations ? fast_non_dominated_sort_constrained(rows, *violations, enough)
                      : fast_non_dominated_sort(rows, enough);
}

// Pairing, tournaments and crossover for the N offspring of one generation:
// offspring k, k+1 from the A permutation and k+2, k+3 from B, per group of four.
template <class Child, class Cross>
std::vector<Child> breed(const Members& pop, core::RngStream& rng, Cross cross) {
    const std::size_t n = pop.individuals.size();
    auto [a, b] = shuffle_two_interleaved(n, rng);
    const auto viol = pop.violation_view();
    auto pick = [&](std::size_t i, std::size_t j) {
        return tournament(pop.rows, pop.crowding, i, j, rng, viol);
    };
    std::vector<Child> kids(n);
    // Per group of four, each of the two permutations supplies two tournaments whose winners are
    // crossed into two children. Example: n = 8 fills children 0 and 1 from a, 2 and 3 from b,
    // then 4 to 7 in the same way. Because pop_size is a multiple of 4, every slot of kids gets
    // written.
    for (std::size_t k = 0; k + 4 <= n; k += 4) {
        core::poll_interrupt(4);
        for (const auto* perm : {&a, &b}) {
            const std::size_t at = perm == &a ? k : k + 2;
            const std::size_t p1 = pick((*perm)[k], (*perm)[k + 1]);
            const std::size_t p2 = pick((*perm)[k + 2], (*perm)[k + 3]);
            auto [c1, c2] = cross(p1, p2);
            kids[at] = std::move(c1);
            kids[at + 1] = std::move(c2);
        }
    }
    return kids;
}

// Storage a run carries from generation to generation so that an all-Float
// run allocates little: the parents' flat vectors, and the genotypes of the
// members the last selection dropped, overwritten by the next offspring.
struct Scratch {
    std::vector<std::vector<double>> flat;
    std::vector<Genotype> spare;
};

std::vector<Genotype> generate_offspring(const core::MoProblem& problem, const Nsga2Config& cfg,
                                         const VariationMode& mode, const Members& pop, core::RngStream& rng,
                                         Scratch& scratch) {
    const auto& parents = pop.individuals;
    return std::visit(
        [&](const auto& m) -> std::vector<Genotype> {
            using M = std::decay_t<decltype(m)>;
            std::vector<Genotype> out;
            out.reserve(parents.size());
            // Float parents are flattened into reused vectors, crossed by SBX, then mutated
            // polynomially within the bounds. They are finally written back into genotypes split
            // by block_lengths.
            if constexpr (std::is_same_v<M, FloatMode>) {
                auto& flat = scratch.flat;
                flat.resize(parents.size());
                for (std::size_t i = 0; i < parents.size(); ++i) flatten_into(parents[i], flat[i]);
                auto kids = breed<std::vector<double>>(pop, rng, [&](std::size_t i, std::size_t j) {
                    return sbx_pair(flat[i], flat[j], m.lower, m.upper, cfg.eta_c, cfg.p_c, rng);
                });
                for (auto& x : kids) {
                    core::poll_interrupt();
                    polynomial_mutation(x, m.lower, m.upper, cfg.eta_m, m.p_m, rng);
                }
                for (const auto& x : kids) {
                    Genotype g;
                    // Reuses a genotype dropped by the last selection when one is available;
                    // otherwise a fresh one is filled.
                    if (!scratch.spare.empty()) {
                        g = std::move(scratch.spare.back());
                        scratch.spare.pop_back();
                    }
                    to_genotype_into(x, m.block_lengths, g);
                    out.push_back(std::move(g));
                }
            } else if constexpr (std::is_same_v<M, BinaryMode>) {
                // Binary parents are crossed over their bit blocks and each child then gets bit
                // flips at rate p_m.
                auto kids = breed<BitBlocks>(pop, rng, [&](std::size_t i, std::size_t j) {
                    return bin_cross_genome(cfg.p_c_bin, genotype_binary_blocks(parents[i]),
                                            genotype_binary_blocks(parents[j]), rng);
                });
                for (auto& x : kids) {
                    core::poll_interrupt();
                    bit_flip(x, m.p_m, rng);
                    out.push_back(to_genotype_binary(std::move(x)));
                }
            } else {
                // Mixed spaces cross and mutate block by block, using the mode's separate real,
                // bit and categorical rates.
                const std::vector<core::Block> blocks = problem.space().blocks();
                out = breed<Genotype>(pop, rng, [&](std::size_t i, std::size_t j) {
                    return cross_pair_mixed(parents[i], parents[j], blocks, cfg, rng);
                });
                for (auto& g : out) {
                    core::poll_interrupt();
                    mutate_mixed(g, blocks, m, cfg.eta_m, rng);
                }
            }
            return out;
        },
        mode);
}

std::vector<Genotype> initial_population(const core::MoProblem& problem, std::size_t n,
                                         const VariationMode& mode, core::RngStream& rng) {
    std::vector<Genotype> out;
    out.reserve(n);
    // Float members are drawn within the bounds and split into blocks; every other mode samples
    // the space uniformly.
    if (const auto* m = std::get_if<FloatMode>(&mode)) {
        for (const auto& x : init_population(n, m->lower, m->upper, rng))
            out.push_back(to_genotype(x, m->block_lengths));
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            core::poll_interrupt();
            out.push_back(sample_uniform(problem.space(), rng));
        }
    }
    return out;
}

// first is the one-based evaluation number of the batch's first member; nothing is reported
// without an observer.
void tell(Nsga2Observer* observer, std::uint64_t first, const Members& batch) {
    if (observer)
        observer->on_batch(first, batch.individuals, batch.rows, batch.violation_view());
}

// The run proper, its settings checked. `generation` tells which population
// is being built: 0 for the initial one.
MoRunResult run_generations(const core::MoProblem& problem, const Nsga2Config& cfg, const VariationMode& mode,
                            Nsga2Observer* observer, std::uint64_t& generation) {
    const std::size_t n = cfg.pop_size;
    // The master seed is cfg.seed plus kSeedOffset. Stream {1} draws only the initial population,
    // and stream {2} draws all breeding.
    const std::uint64_t master = cfg.seed + kSeedOffset;
    core::RngStream init_rng = core::RngStream::from_master(master, {1});
    core::RngStream rng = core::RngStream::from_master(master, {2});
    core::MoEvaluator evaluator(problem, cfg.budget);

    Members pop;
    pop.individuals = initial_population(problem, n, mode, init_rng);
    auto first = evaluator.evaluate(pop.individuals);
    // check_budget has already passed pop_size against the budget, so a refusal here means the
    // evaluator and that check disagree.
    if (!first) core::fault("nsga2: the budget refused the initial population after check_budget passed it");
    pop.rows = std::move(*first);
    pop.violations = evaluate_violations(problem, pop.individuals);
    tell(observer, 1, pop);
    // Ranks every front so each initial member gets a crowding distance before the first
    // tournaments read it.
    pop.crowding.assign(n, 0.0);
    for (const auto& front : fronts_of(pop.rows, pop.violations, std::numeric_limits<std::size_t>::max())) {
        const std::vector<double> d = crowding_distance(front, pop.rows);
        for (std::size_t j = 0; j < front.size(); ++j) pop.crowding[front[j]] = d[j];
    }

    Scratch scratch;
    const bool recycle = std::holds_alternative<FloatMode>(mode);
    std::vector<char> taken;
    for (;;) {
        // Incremented before any of the generation's allocations, so an out-of-memory error names
        // the generation being built.
        ++generation;
        Members kids;
        kids.individuals = generate_offspring(problem, cfg, mode, pop, rng, scratch);
        const std::uint64_t before = evaluator.evals_used;
        auto rows = evaluator.evaluate(kids.individuals);
        // A refused batch ends the run; those offspring are discarded and the last selected
        // population becomes the result.
        if (!rows) break;
        kids.rows = std::move(*rows);
        kids.violations = evaluate_violations(problem, kids.individuals);
        // Every batch must agree with the initial population on whether constraint rows exist,
        // since violations are merged by index.
        if (kids.violations.has_value() != pop.violations.has_value())
            core::fault("MoProblem::evaluate_constraints_batch reported constraints for some batches only");
        // Example: with pop_size 100, the initial batch is reported from 1 and the first offspring
        // batch from 101.
        tell(observer, before + 1, kids);

        // Merge: parents at 0..N-1, offspring at N..2N-1.
        for (auto& g : kids.individuals) pop.individuals.push_back(std::move(g));
        for (auto& r : kids.rows) pop.rows.push_back(std::move(r));
        if (pop.violations)
            pop.violations->insert(pop.violations->end(), kids.violations->begin(), kids.violations->end());

        const Fronts fronts = fronts_of(pop.rows, pop.violations, n);
        Members next;
        next.individuals.reserve(n);
        next.rows.reserve(n);
        if (pop.violations) next.violations.emplace().reserve(n);
        next.crowding.reserve(n);
        // taken marks survivors by merged index; in Float runs, the unmarked members' genotypes go
        // to scratch.spare for the next offspring to overwrite.
        taken.assign(pop.individuals.size(), 0);
        for (const Survivor& s : environmental_selection(fronts, pop.rows, n)) {
            taken[s.member] = 1;
            next.individuals.push_back(std::move(pop.individuals[s.member]));
            next.rows.push_back(std::move(pop.rows[s.member]));
            if (pop.violations) next.violations->push_back((*pop.violations)[s.member]);
            next.crowding.push_back(s.crowding);
        }
        if (recycle)
            for (std::size_t i = 0; i < taken.size(); ++i)
                if (!taken[i]) scratch.spare.push_back(std::move(pop.individuals[i]));
        pop = std::move(next);
    }

    MoRunResult result;
    // Only the first front is needed for the result; it stays empty if the sort yields no fronts.
    const Fronts fronts = fronts_of(pop.rows, pop.violations, 1);
    if (!fronts.empty()) result.front0 = fronts[0];
    result.individuals = std::move(pop.individuals);
    result.objectives = std::move(pop.rows);
    result.violations = std::move(pop.violations);
    result.evals_used = evaluator.evals_used;
    return result;
}

Nsga2OutOfMemory out_of_memory(const core::MoProblem& problem, const Nsga2Config& cfg, std::uint64_t generation) {
    // Generation 0 means the initial population was being built.
    const std::string what = generation == 0 ? "the initial population" : "generation " + std::to_string(generation);
    return Nsga2OutOfMemory("could not allocate " + what + " of NSGA-II (pop_size=" + std::to_string(cfg.pop_size) +
                            ", " + std::to_string(problem.space().dim()) + " values per member)");
}

}  // namespace

core::Result<MoRunResult, Nsga2Error> nsga2_run_core(const core::MoProblem& problem, const Nsga2Config& cfg,
                                                      const VariationMode& mode, Nsga2Observer* observer) {
    // The impl functions reach this point without check_run, so the budget check is repeated here.
    if (auto e = check_budget(cfg)) return core::unexpected(std::move(*e));
    // What a failed allocation held is freed by the time it is caught here.
    std::uint64_t generation = 0;
    // generation is passed by reference, so the handlers read how far the loop got. Both
    // allocation failures are rethrown as the same Nsga2OutOfMemory.
    try {
        return run_generations(problem, cfg, mode, observer, generation);
    } catch (const std::bad_alloc&) {
        throw out_of_memory(problem, cfg, generation);
    } catch (const std::length_error&) {
        throw out_of_memory(problem, cfg, generation);
    }
}

}  // namespace movra::components
