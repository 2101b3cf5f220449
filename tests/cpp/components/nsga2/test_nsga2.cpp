/*
 * Checks the NSGA-II entry points from the outside: each configuration refusal and its exact text,
 * how a search space is classified, the budget and memory refusals, and the observer's view of
 * every evaluation. It also checks reproducibility by seed, interrupt polling, and results under
 * constraints. A middle group replays one generation by hand from the public operators: pairing
 * shuffle, tournaments, crossover and mutation, drawn from streams built the same way the run
 * builds its own. The replayed children are then compared bit for bit with the second batch the
 * recorder saw. The last tests check environmental selection's ordering by front and crowding, and
 * the summing of negative constraint values into one violation per member.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "components/common/variation.hpp"
#include "components/data/ga_test_support.hpp"
#include "components/data/nsga2_test_support.hpp"
#include "components/general/init.hpp"
#include "components/nsga2/nsga2.hpp"
#include "components/nsga2/selection.hpp"
#include "components/nsga2/variation.hpp"
#include "core/interrupt.hpp"

using namespace movra;
using namespace components;
using core::Block;
using core::BlockValues;
using core::Genotype;
using gatest::fault_text;
using gatest::same_bits;
using nsga2test::Recorder;
using nsga2test::settings;
using nsga2test::space;
using nsga2test::ToyProblem;
using Vec = std::vector<double>;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Five float values in all, three in [0, 1] and two in [-2, 2]; the expected text "5 values per
// member" and the lo, hi and lengths vectors of the float draw-order test depend on this layout.
const std::vector<Block> kFloat2{Block::float_block(0.0, 1.0, 3), Block::float_block(-2.0, 2.0, 2)};
// Ten bits in all (7 + 3), which is why the binary draw-order test mutates each bit with
// probability 1/10.
const std::vector<Block> kBinary{Block::binary(7), Block::binary(3)};
// One block of each of four kinds; block 1 is the first that is neither Float nor Binary, so the
// all-Float setup names block 1 when it refuses this space.
const std::vector<Block> kMixed{Block::float_block(0.0, 1.0, 2), Block::int_block(-3, 3, 2),
                                Block::categorical(3, 2), Block::binary(4)};

// Turns a run into one string, either "ran" or the error's display text, so that a single
// comparison checks both success and the exact message.
std::string error_text(const ToyProblem& p, const Nsga2Config& cfg) {
    auto r = nsga2_run(p, cfg);
    return r.has_value() ? "ran" : r.error().display();
}

// Two runs count as the same only if the genotypes match bit for bit and the objectives, first
// front, evaluation count and violations are exactly equal.
bool same_result(const MoRunResult& a, const MoRunResult& b) {
    return same_bits(a.individuals, b.individuals) && a.objectives == b.objectives && a.front0 == b.front0 &&
           a.evals_used == b.evals_used && a.violations == b.violations;
}

}  // namespace

// ---- settings, errors, classification

TEST(Nsga2Settings, FirstFailingCheckInFieldOrder) {
    // Every case below is refused before any evaluation, so this one problem can be reused and its
    // batch counter must still be zero afterwards.
    const ToyProblem p(space(kFloat2));
    // Starts from a valid baseline, settings(8, 100), and applies one edit, so each case differs
    // from a running configuration only in the fields it sets.
    auto with = [](auto change) {
        Nsga2Config c = settings(8, 100);
        change(c);
        return c;
    };
    const std::string pop = "pop_size must be >= 4 and a multiple of 4 (the double-permutation tournament "
                            "pairing requires it), got ";
    struct Case {
        Nsga2Config cfg;
        std::string text;
    };
    // Where a case breaks two fields, the text names the earlier one in the order pop_size, p_c,
    // p_m, p_c_bin, p_m_bin, p_c_cat, p_m_cat, eta_c, eta_m. For example, pop_size 6 with p_c 2
    // reports pop_size. The value is printed as given, so -0.0000001 and the double just above 1
    // appear in full.
    const Case cases[] = {
        {with([](auto& c) { c.pop_size = 0; }), pop + "0"},
        {with([](auto& c) { c.pop_size = 1; }), pop + "1"},
        {with([](auto& c) { c.pop_size = 2; }), pop + "2"},
        {with([](auto& c) { c.pop_size = 3; }), pop + "3"},
        {with([](auto& c) { c.pop_size = 10; }), pop + "10"},
        {with([](auto& c) { c.pop_size = 6; c.p_c = 2.0; }), pop + "6"},
        {with([](auto& c) { c.p_c = 1.5; }), "p_c must lie in [0, 1], got 1.5"},
        {with([](auto& c) { c.p_c = kNaN; }), "p_c must lie in [0, 1], got NaN"},
        {with([](auto& c) { c.p_c = 2.0; c.eta_c = 0.0; }), "p_c must lie in [0, 1], got 2"},
        {with([](auto& c) { c.p_m = -0.0000001; c.p_c_bin = 3; }), "p_m must lie in [0, 1], got -0.0000001"},
        {with([](auto& c) { c.p_c_bin = -kInf; c.p_m_bin = 2; }), "p_c_bin must lie in [0, 1], got -inf"},
        {with([](auto& c) { c.p_m_bin = 1.25; c.p_c_cat = 7; }), "p_m_bin must lie in [0, 1], got 1.25"},
        {with([](auto& c) { c.p_c_cat = 1.0000000000000002; }), "p_c_cat must lie in [0, 1], got 1.0000000000000002"},
        // The settings of kinds the space lacks are checked too.
        {with([](auto& c) { c.p_m_cat = kInf; c.eta_c = -1; }), "p_m_cat must lie in [0, 1], got inf"},
        {with([](auto& c) { c.eta_c = 0.0; c.eta_m = 0.0; }), "eta_c must be > 0, got 0"},
        {with([](auto& c) { c.eta_c = kNaN; }), "eta_c must be > 0, got NaN"},
        {with([](auto& c) { c.eta_m = -1.0; }), "eta_m must be > 0, got -1"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_text(p, c.cfg), c.text);
    EXPECT_EQ(p.batches, 0u);  // nothing evaluated before a refusal
    // 4, 8 and 100 are all multiples of 4 and at least 4, so each passes the pop_size check.
    for (std::size_t ok : {4u, 8u, 100u}) EXPECT_EQ(error_text(p, with([&](auto& c) { c.pop_size = ok; })), "ran");
    // The range [0, 1] is closed: 0 and 1 are accepted at the edges.
    EXPECT_EQ(error_text(p, with([](auto& c) { c.p_c = 0.0; c.p_m = 1.0; c.p_m_cat = 0.0; })), "ran");
    // check_config can also be called on its own, and its result carries a Kind as well as the
    // text.
    EXPECT_EQ(check_config(with([](auto& c) { c.eta_m = 0.0; }))->kind(), Nsga2Error::Kind::NonPositiveEta);
}

TEST(Nsga2Settings, SpaceAndBudgetRefusals) {
    struct Case {
        std::vector<Block> blocks;
        std::uint64_t budget;
        std::string text;
    };
    // The error names the first Permutation block only: block 1 in the third case, although block
    // 2 is a Permutation too. The two budget cases have fewer evaluations than one population of
    // 8.
    const Case cases[] = {
        {{Block::float_block(0, 1, 1), Block::int_block(0, 3, 1), Block::permutation(3)}, 100,
         "nsga2_run does not support a search space containing a Block::Permutation block (block 2); "
         "multi-objective permutation search is out of scope"},
        {{Block::permutation(4)}, 100,
         "nsga2_run does not support a search space containing a Block::Permutation block (block 0); "
         "multi-objective permutation search is out of scope"},
        {{Block::binary(3), Block::permutation(2), Block::permutation(2)}, 100,
         "nsga2_run does not support a search space containing a Block::Permutation block (block 1); "
         "multi-objective permutation search is out of scope"},
        {kFloat2, 7, "initial population (pop_size=8) exceeds the evaluation budget (7)"},
        {kBinary, 0, "initial population (pop_size=8) exceeds the evaluation budget (0)"},
    };
    for (const Case& c : cases) {
        const ToyProblem p(space(c.blocks));
        EXPECT_EQ(error_text(p, settings(8, c.budget)), c.text);
        EXPECT_EQ(p.batches, 0u);
    }
    // The all-Float setup checks its own input when called directly.
    const ToyProblem mixed(space(kMixed));
    auto r = nsga2_run_float_impl(mixed, settings(8, 100));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().display(),
              "nsga2_run requires an all-Float or all-Binary search space; block 1 is neither Block::Float nor "
              "Block::Binary");
    // With pop_size 6 the same call reports InvalidPopSize instead, so the pop_size check comes
    // before the space check.
    EXPECT_EQ(nsga2_run_float_impl(mixed, settings(6, 100)).error().kind(), Nsga2Error::Kind::InvalidPopSize);
}

// The budget is checked against the population before anything is drawn or
// allocated: a population far beyond any memory is refused at once, through
// every entry, for every class of space. The earlier checks keep their turn.
TEST(Nsga2Settings, HugePopulationsOverTheBudgetAreRefusedAtOnce) {
    // All three sizes are multiples of 4, so only the budget of 10 can refuse them; the run would
    // fail to allocate even the smallest of them if allocation came first.
    const std::size_t huge[] = {std::size_t{1} << 26, std::size_t{1} << 40, std::size_t{1} << 62};
    for (const auto* blocks : {&kFloat2, &kBinary, &kMixed})
        for (const std::size_t pop : huge) {
            const ToyProblem p(space(*blocks));
            const Nsga2Config cfg = settings(pop, 10);
            const std::string text = "initial population (pop_size=" + std::to_string(pop) +
                                     ") exceeds the evaluation budget (10)";
            Recorder rec;
            EXPECT_EQ(error_text(p, cfg), text);
            EXPECT_EQ(nsga2_run_observed(p, cfg, rec).error().display(), text);
            EXPECT_EQ(check_run(p, cfg).error().display(), text);
            // The setups and the loop refuse it too when called directly.
            if (blocks == &kFloat2) {
                EXPECT_EQ(nsga2_run_float_impl(p, cfg).error().display(), text);
            }
            // The binary and mixed loops report the budget error even when handed a space of
            // another class.
            EXPECT_EQ(nsga2_run_binary(p, cfg).error().display(), text);
            EXPECT_EQ(nsga2_run_mixed_impl(p, cfg).error().display(), text);
            EXPECT_EQ(p.batches, 0u);
            EXPECT_TRUE(rec.batches.empty());
        }
    const ToyProblem perm(space({Block::permutation(3)}));
    // The order is pop_size, then Permutation, then budget: a valid huge size reports the
    // Permutation block, and adding 2 breaks the multiple-of-4 rule, which is reported first.
    EXPECT_EQ(check_run(perm, settings(std::size_t{1} << 40, 10)).error().kind(), Nsga2Error::Kind::PermutationBlock);
    EXPECT_EQ(check_run(perm, settings((std::size_t{1} << 40) + 2, 10)).error().kind(),
              Nsga2Error::Kind::InvalidPopSize);
    // A budget equal to pop_size passes, and check_run then yields the space class.
    EXPECT_EQ(check_run(ToyProblem(space(kMixed)), settings(8, 8)).value(), SpaceClass::Mixed);
}

// A population that fits the budget but not in memory ends the run with
// Nsga2OutOfMemory (a std::bad_alloc) naming what could not be allocated.
TEST(Nsga2Run, MemoryRunningOutNamesThePopulation) {
    // batches counts the evaluate_batch calls made so far, so fail_at = k throws on batch k + 1,
    // which is generation k. The run turns this into Nsga2OutOfMemory naming that generation.
    class Exhausting final : public ToyProblem {
    public:
        using ToyProblem::ToyProblem;
        core::Rows evaluate_batch(std::span<const Genotype> batch) const override {
            if (batches == fail_at) throw std::bad_alloc();
            return ToyProblem::evaluate_batch(batch);
        }
        std::size_t fail_at = 0;
    };
    // 2^60 is a multiple of 4 and is below the budget of 2^62, so the budget check passes and only
    // the allocation itself can fail.
    const std::size_t pop = std::size_t{1} << 60;
    for (const auto& blocks : {kFloat2, kBinary, kMixed}) {
        const ToyProblem p(space(blocks));
        try {
            (void)nsga2_run(p, settings(pop, std::uint64_t{1} << 62));
            ADD_FAILURE() << "ran";
        } catch (const std::bad_alloc& e) {
            // Caught as std::bad_alloc, the object must still be an Nsga2OutOfMemory.
            EXPECT_NE(dynamic_cast<const Nsga2OutOfMemory*>(&e), nullptr);
            EXPECT_EQ(std::string(e.what()), "could not allocate the initial population of NSGA-II (pop_size=" +
                                                 std::to_string(pop) + ", " + std::to_string(p.space().dim()) +
                                                 " values per member)");
        }
    }
    // Which population was being built: the initial one is generation 0.
    const struct {
        std::size_t fail_at;
        const char* what;
    } cases[] = {
        {0, "could not allocate the initial population of NSGA-II (pop_size=8, 5 values per member)"},
        {1, "could not allocate generation 1 of NSGA-II (pop_size=8, 5 values per member)"},
        {3, "could not allocate generation 3 of NSGA-II (pop_size=8, 5 values per member)"},
    };
    for (const auto& c : cases) {
        Exhausting p(space(kFloat2));
        p.fail_at = c.fail_at;
        Recorder rec;
        try {
            (void)nsga2_run_observed(p, settings(8, 100), rec);
            ADD_FAILURE() << "ran";
        } catch (const Nsga2OutOfMemory& e) {
            EXPECT_STREQ(e.what(), c.what);
        }
        // The observer saw exactly the batches evaluated before the failing one.
        EXPECT_EQ(rec.batches.size(), c.fail_at);
    }
}

TEST(Nsga2Settings, Classification) {
    struct Case {
        std::vector<Block> blocks;
        SpaceClass cls;
    };
    // An empty block list counts as Float. Any Int or Categorical block, or Binary mixed with
    // Float, makes the space Mixed.
    const Case cases[] = {
        {{}, SpaceClass::Float},
        {kFloat2, SpaceClass::Float},
        {kBinary, SpaceClass::Binary},
        {kMixed, SpaceClass::Mixed},
        {{Block::int_block(0, 9, 3)}, SpaceClass::Mixed},
        {{Block::categorical(4, 3)}, SpaceClass::Mixed},
        {{Block::binary(2), Block::float_block(0, 1, 1)}, SpaceClass::Mixed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_space(space(c.blocks)).value(), c.cls);
        // Every class runs.
        const ToyProblem p(space(c.blocks));
        // A budget of 40 is five whole populations of 8, so every class uses all of it.
        EXPECT_EQ(nsga2_run(p, settings(8, 40)).value().evals_used, 40u);
    }
}

// ---- the run: budget, observer, reproducibility

TEST(Nsga2Run, BudgetAndObserverCalls) {
    struct Case {
        std::uint64_t budget;
        std::uint64_t evals;
        std::vector<std::uint64_t> firsts;
    };
    // Evaluations come in whole populations of 8, so the count rounds down: 20 and 23 give 16, and
    // 24 gives 24. firsts holds the 1-based number of the first evaluation in each batch.
    const Case cases[] = {
        {8, 8, {1}},
        {20, 16, {1, 9}},     // 2.5 N: one generation
        {23, 16, {1, 9}},     // 3N - 1
        {24, 24, {1, 9, 17}},
    };
    for (const auto& blocks : {kFloat2, kBinary, kMixed})
        for (const Case& c : cases) {
            const ToyProblem p(space(blocks));
            Recorder rec;
            const MoRunResult r = nsga2_run_observed(p, settings(8, c.budget, 3), rec).value();
            EXPECT_EQ(r.evals_used, c.evals);
            // The problem's own counter agrees with evals_used, so the leftover budget never
            // reaches evaluation.
            EXPECT_EQ(p.evaluated, c.evals);  // a refused batch is never evaluated
            ASSERT_EQ(rec.batches.size(), c.firsts.size());
            for (std::size_t i = 0; i < c.firsts.size(); ++i) {
                EXPECT_EQ(rec.batches[i].first, c.firsts[i]);
                EXPECT_EQ(rec.batches[i].genotypes.size(), 8u);
                // This toy problem is unconstrained, so no batch carries violations.
                EXPECT_FALSE(rec.batches[i].violations.has_value());
            }
            EXPECT_EQ(r.individuals.size(), 8u);
            EXPECT_FALSE(r.violations.has_value());
        }
}

TEST(Nsga2Run, BudgetOfOnePopulationReturnsTheInitialMembersInDrawingOrder) {
    const ToyProblem p(space(kFloat2));
    Recorder rec;
    // A budget equal to pop_size leaves no generation, so the result is the initial population
    // unchanged.
    const MoRunResult r = nsga2_run_observed(p, settings(8, 8, 11), rec).value();
    EXPECT_TRUE(same_bits(r.individuals, rec.batches.at(0).genotypes));
    EXPECT_EQ(r.objectives, rec.batches[0].objectives);
    // front0 is the first front of those initial rows, computed the same way.
    EXPECT_EQ(r.front0, fast_non_dominated_sort(r.objectives)[0]);
}

// Both entry points give the same result; the observer sees every evaluation
// once, in order, numbered 1 to evals_used, with the rows the run kept.
TEST(Nsga2Run, ObservedRunIsTheSameRunAndSeesEveryEvaluation) {
    for (const auto& blocks : {kFloat2, kBinary, kMixed})
        for (bool constrained : {false, true}) {
            ToyProblem p(space(blocks), constrained);
            p.limit = 3.0;
            // A budget of 113 funds nine populations of 12 (108 evaluations); the remaining 5
            // cannot fund a tenth.
            const Nsga2Config cfg = settings(12, 12 * 9 + 5, 77);
            const MoRunResult plain = nsga2_run(p, cfg).value();
            Recorder rec;
            const MoRunResult seen = nsga2_run_observed(p, cfg, rec).value();
            EXPECT_TRUE(same_result(plain, seen));
            std::uint64_t next = 1;
            for (const auto& b : rec.batches) {
                EXPECT_EQ(b.first, next);
                next += b.genotypes.size();
                // Evaluating each recorded batch again gives the recorded rows, so the observer is
                // shown the rows the run works with.
                EXPECT_EQ(b.objectives, p.evaluate_batch(b.genotypes));
                EXPECT_EQ(b.violations.has_value(), constrained);
            }
            EXPECT_EQ(next - 1, seen.evals_used);
            EXPECT_EQ(seen.evals_used, 12u * 9u);
            // Every survivor was evaluated in some batch, with the row it keeps.
            for (std::size_t i = 0; i < seen.individuals.size(); ++i) {
                bool found = false;
                for (const auto& b : rec.batches)
                    for (std::size_t j = 0; j < b.genotypes.size() && !found; ++j)
                        found = same_bits(b.genotypes[j], seen.individuals[i]) && b.objectives[j] == seen.objectives[i];
                EXPECT_TRUE(found);
            }
        }
}

// The run polls the thread's interrupt: a check that asks to stop ends it
// with core::Interrupted, and one that never does leaves every bit as it is
// (a period of 0 makes every clock read a check).
TEST(Nsga2Run, StopsAtAnInterruptAndPollsChangeNothing) {
    using namespace std::chrono_literals;
    for (const auto& blocks : {kFloat2, kBinary, kMixed})
        for (bool constrained : {false, true}) {
            ToyProblem p(space(blocks), constrained);
            p.limit = 3.0;
            const Nsga2Config cfg = settings(12, 12 * 40, 9);
            const MoRunResult plain = nsga2_run(p, cfg).value();
            int checks = 0;
            // The check increments checks and never returns true, so it counts polls without ever
            // asking to stop.
            core::Interrupt patient([&] { return ++checks < 0; }, 0ns);
            {
                core::InterruptScope scope(patient);
                EXPECT_TRUE(same_result(plain, nsga2_run(p, cfg).value()));
            }
            // The polled run did call the check at least once while producing an identical result.
            EXPECT_GT(checks, 0);

            core::Interrupt stopping;
            stopping.request_stop();
            core::InterruptScope scope(stopping);
            // Reset so that the counter measures only the interrupted run.
            p.evaluated = 0;
            // A budget of 2^30 would allow far more than 480 evaluations, so the count staying
            // below 480 shows the stop came from the interrupt and not from the budget.
            EXPECT_THROW(static_cast<void>(nsga2_run(p, settings(12, 1u << 30, 9))),
                         core::Interrupted);
            EXPECT_LT(p.evaluated, 12u * 40u);
        }
}

TEST(Nsga2Run, Reproducibility) {
    const ToyProblem p(space(kMixed));
    Nsga2Config cfg = settings(8, 80, 5);
    const MoRunResult a = nsga2_run(p, cfg).value();
    EXPECT_TRUE(same_result(a, nsga2_run(p, cfg).value()));
    cfg.seed = 6;
    // A different seed must change the result.
    EXPECT_FALSE(same_result(a, nsga2_run(p, cfg).value()));
    // The init stream serves the initial population only: p_c does not change it.
    cfg.seed = 5;
    Recorder r1, r2;
    nsga2_run_observed(p, cfg, r1).value();
    cfg.p_c = 0.2;
    nsga2_run_observed(p, cfg, r2).value();
    EXPECT_TRUE(same_bits(r1.batches[0].genotypes, r2.batches[0].genotypes));
    // The breeding draws do depend on p_c, so the second batch differs.
    EXPECT_FALSE(same_bits(r1.batches[1].genotypes, r2.batches[1].genotypes));
}

TEST(Nsga2Run, ConstrainedResults) {
    // Every member feasible: violations all -0.0, and the same run as without constraints.
    ToyProblem feasible(space(kFloat2), true);
    feasible.limit = 100.0;
    const MoRunResult r = nsga2_run(feasible, settings(8, 40, 2)).value();
    ASSERT_TRUE(r.violations.has_value());
    // Every violation is zero with the sign bit set, that is -0.0.
    for (double v : *r.violations) EXPECT_TRUE(v == 0.0 && std::signbit(v));
    const MoRunResult unconstrained = nsga2_run(ToyProblem(space(kFloat2)), settings(8, 40, 2)).value();
    // With the same seed, the feasible constrained run keeps the same members as the unconstrained
    // one, so violations of -0.0 do not change selection.
    EXPECT_TRUE(same_bits(r.individuals, unconstrained.individuals));
    // Tight constraint: the front lists the least violated first.
    ToyProblem tight(space({Block::float_block(0.0, 1.0, 3)}), true);
    tight.limit = -1.0;
    const MoRunResult t = nsga2_run(tight, settings(8, 64, 2)).value();
    // With a limit of -1, every member is infeasible, by at least 1.
    for (double v : *t.violations) EXPECT_LE(v, -1.0);
    // All members of the first front share the violation of its first member.
    for (std::size_t i : t.front0) EXPECT_EQ((*t.violations)[i], (*t.violations)[t.front0[0]]);
}

TEST(Nsga2Run, FirstFrontLeadsThePopulation) {
    const ToyProblem p(space(kFloat2));
    const MoRunResult r = nsga2_run(p, settings(16, 16 * 6, 1)).value();
    std::vector<std::size_t> expected(r.front0.size());
    std::iota(expected.begin(), expected.end(), std::size_t{0});
    // front0 is 0, 1, …, k - 1: the final population places the first front at its start.
    EXPECT_EQ(r.front0, expected);
    EXPECT_EQ(r.front0, fast_non_dominated_sort(r.objectives)[0]);
}

TEST(Nsga2Run, SpaceWithoutBlocks) {
    const ToyProblem p(space({}));
    // A budget of 12 is three populations of 4, and every genotype stays empty.
    const MoRunResult r = nsga2_run(p, settings(4, 12)).value();
    EXPECT_EQ(r.evals_used, 12u);
    for (const auto& g : r.individuals) EXPECT_TRUE(g.empty());
}

// ---- draw order: one generation replayed from the public operators

namespace {

// The replays below derive their streams from kSeed + 38193, with substream {1} for the initial
// population and {2} for breeding. The asserted equalities hold only if the run draws from the
// same streams.
const std::uint64_t kSeed = 21;

// The generation-0 state a tournament needs: members, their objective rows, and each member's
// crowding distance indexed by member.
struct Start {
    std::vector<Genotype> pop;
    std::vector<std::vector<double>> rows;
    Vec crowding;
};

// The initial members of a Binary or mixed run: sampled from the init stream.
std::vector<Genotype> sampled(const ToyProblem& p, std::size_t n) {
    core::RngStream init = core::RngStream::from_master(kSeed + 38193, {1});
    std::vector<Genotype> pop;
    for (std::size_t i = 0; i < n; ++i) pop.push_back(sample_uniform(p.space(), init));
    return pop;
}

// Each front's distances are computed within that front and written back through f[j], so crowding
// ends up indexed by member, not by front position.
Start start(const ToyProblem& p, std::vector<Genotype> pop) {
    Start s{std::move(pop), {}, {}};
    s.rows = p.evaluate_batch(s.pop);
    s.crowding.assign(s.pop.size(), 0.0);
    for (const auto& f : fast_non_dominated_sort(s.rows)) {
        const Vec d = crowding_distance(f, s.rows);
        for (std::size_t j = 0; j < f.size(); ++j) s.crowding[f[j]] = d[j];
    }
    return s;
}

// Pairing draws, then per group of four: two A tournaments, the A cross, two
// B tournaments, the B cross.
template <class Child, class Cross>
std::vector<Child> replay_breeding(const Start& s, core::RngStream& rng, Cross cross) {
    const std::size_t n = s.pop.size();
    // Both permutations are drawn before any tournament.
    auto [a, b] = shuffle_two_interleaved(n, rng);
    std::vector<Child> kids(n);
    for (std::size_t k = 0; k < n; k += 4) {
        for (int half = 0; half < 2; ++half) {
            const auto& perm = half == 0 ? a : b;
            const std::size_t p1 = tournament(s.rows, s.crowding, perm[k], perm[k + 1], rng, std::nullopt);
            const std::size_t p2 = tournament(s.rows, s.crowding, perm[k + 2], perm[k + 3], rng, std::nullopt);
            // cross captures the same rng, so its draws fall between the A and B tournaments of
            // each group; reordering these calls would shift every later draw.
            auto [c1, c2] = cross(p1, p2);
            kids[k + 2 * half] = std::move(c1);
            kids[k + 2 * half + 1] = std::move(c2);
        }
    }
    return kids;
}

}  // namespace

TEST(Nsga2DrawOrder, FloatGeneration) {
    const ToyProblem p(space(kFloat2));
    // A budget of 16 gives exactly two batches: the initial population and one bred generation.
    Nsga2Config cfg = settings(8, 16, kSeed);
    cfg.p_m = 0.3;
    Recorder rec;
    nsga2_run_observed(p, cfg, rec).value();

    core::RngStream init = core::RngStream::from_master(kSeed + 38193, {1});
    const Vec lo{0, 0, 0, -2, -2}, hi{1, 1, 1, 2, 2};
    const std::vector<std::size_t> lengths{3, 2};
    std::vector<Genotype> pop;
    // init_population gives flat five-value vectors, and to_genotype splits each into blocks of 3
    // and 2.
    for (const auto& x : init_population(8, lo, hi, init)) pop.push_back(to_genotype(x, lengths));
    ASSERT_TRUE(same_bits(pop, rec.batches[0].genotypes));

    const Start s = start(p, pop);
    core::RngStream rng = core::RngStream::from_master(kSeed + 38193, {2});
    auto kids = replay_breeding<Vec>(s, rng, [&](std::size_t i, std::size_t j) {
        // Uses eta 20 and crossover probability 0.9, the values the run applies here.
        return sbx_pair(flatten_genotype(s.pop[i]), flatten_genotype(s.pop[j]), lo, hi, 20.0, 0.9, rng);
    });
    std::vector<Genotype> want;
    // Every crossover completes before any mutation: mutation runs over all children, in order,
    // after breeding has finished.
    for (auto& x : kids) polynomial_mutation(x, lo, hi, 20.0, 0.3, rng);
    for (auto& x : kids) want.push_back(to_genotype(x, lengths));
    EXPECT_TRUE(same_bits(want, rec.batches.at(1).genotypes));
}

TEST(Nsga2DrawOrder, BinaryGeneration) {
    const ToyProblem p(space(kBinary));
    Recorder rec;
    nsga2_run_observed(p, settings(8, 16, kSeed), rec).value();

    const std::vector<Genotype> pop = sampled(p, 8);
    ASSERT_TRUE(same_bits(pop, rec.batches[0].genotypes));

    const Start s = start(p, pop);
    core::RngStream rng = core::RngStream::from_master(kSeed + 38193, {2});
    auto kids = replay_breeding<BitBlocks>(s, rng, [&](std::size_t i, std::size_t j) {
        // Binary crossover with probability 0.9 on the members' bit blocks.
        return bin_cross_genome(0.9, genotype_binary_blocks(s.pop[i]), genotype_binary_blocks(s.pop[j]), rng);
    });
    std::vector<Genotype> want;
    for (auto& x : kids) bit_flip(x, 1.0 / 10.0, rng);  // 1 over the number of bits
    for (auto& x : kids) want.push_back(to_genotype_binary(x));
    EXPECT_TRUE(same_bits(want, rec.batches.at(1).genotypes));
}

TEST(Nsga2DrawOrder, MixedGeneration) {
    const ToyProblem p(space(kMixed));
    const Nsga2Config cfg = settings(8, 16, kSeed);
    Recorder rec;
    nsga2_run_observed(p, cfg, rec).value();

    const std::vector<Genotype> pop = sampled(p, 8);
    ASSERT_TRUE(same_bits(pop, rec.batches[0].genotypes));

    const Start s = start(p, pop);
    core::RngStream rng = core::RngStream::from_master(kSeed + 38193, {2});
    auto kids = replay_breeding<Genotype>(s, rng, [&](std::size_t i, std::size_t j) {
        // cross_pair_mixed receives the whole config and applies the per-kind crossover settings
        // itself.
        return cross_pair_mixed(s.pop[i], s.pop[j], kMixed, cfg, rng);
    });
    // Resolved probabilities: 1/4 real variables, 1/4 bits, 1/2 categorical genes.
    for (auto& g : kids) mutate_mixed(g, kMixed, MixedMode{0.25, 0.25, 0.5}, 20.0, rng);
    EXPECT_TRUE(same_bits(kids, rec.batches.at(1).genotypes));
}

// ---- survivor selection and violations

TEST(Nsga2Selection, WholeFrontsThenTheMostCrowdedOfTheNext) {
    // Front 0 of five members; taking 3 keeps both ends (infinite distance,
    // ascending front position), then the largest interior distance: member 1
    // (1.25 against 1.0 for member 4 and 0.75 for member 2).
    const std::vector<std::vector<double>> rows{{0, 4}, {1, 3}, {3, 1}, {4, 0}, {2.5, 1.5}, {9, 9}};
    // The fronts are given, not computed; member 5 is alone in front 1.
    const Fronts fronts{{0, 1, 2, 3, 4}, {5}};
    auto members = [](const std::vector<Survivor>& s) {
        std::vector<std::size_t> out;
        for (const auto& x : s) out.push_back(x.member);
        return out;
    };
    const auto three = environmental_selection(fronts, rows, 3);
    EXPECT_EQ(members(three), (std::vector<std::size_t>{0, 3, 1}));
    // An end of the front has infinite distance.
    EXPECT_EQ(three[0].crowding, kInf);
    const auto six = environmental_selection(fronts, rows, 6);
    // Asking for all six takes both fronts whole.
    EXPECT_EQ(members(six), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    // A front of one member gets an infinite distance.
    EXPECT_EQ(six[5].crowding, kInf);
    // A survivor's crowding is the distance within its own front: member 1 sits at front position
    // 1.
    EXPECT_EQ(six[1].crowding, crowding_distance(fronts[0], rows)[1]);
    // No fronts give no survivors.
    EXPECT_TRUE(environmental_selection(Fronts{}, rows, 3).empty());
}

TEST(Nsga2Selection, NaNDistancesComeLast) {
    // -inf and +inf at both ends make interior gaps NaN; the numbers go first.
    const std::vector<std::vector<double>> rows{{-kInf, kInf}, {0, 5}, {kInf, -kInf}, {1, 1}, {2, 0.5}};
    const Fronts fronts{{0, 1, 2, 3, 4}};
    // d is used only in the failure message; there it is indexed by member, which matches front
    // position because the front is 0 to 4.
    const Vec d = crowding_distance(fronts[0], rows);
    const auto kept = environmental_selection(fronts, rows, 3);
    for (const auto& s : kept) EXPECT_FALSE(std::isnan(s.crowding)) << s.member << " " << d[s.member];
}

namespace {

// Returns the same rows whatever batch it is given, so a test controls both the values and the row
// count.
class FixedConstraints : public ToyProblem {
public:
    using ToyProblem::ToyProblem;
    std::optional<core::Rows> evaluate_constraints_batch(std::span<const Genotype>) const override {
        return fixed;
    }
    core::Rows fixed;
};

}  // namespace

TEST(Nsga2Violations, SumOfTheNegativeValues) {
    FixedConstraints p(space(kFloat2));
    // Only negative values add up: row 0 gives -0.5 + -0.25 = -0.75 and ignores 1.0. The empty row
    // and row 2 (0, NaN, 2) give -0.0, and row 3 gives -inf.
    p.fixed = {{1.0, -0.5, -0.25}, {}, {0.0, kNaN, 2.0}, {-kInf, -1.0}};
    const std::vector<Genotype> four(4);
    const auto v = evaluate_violations(p, four).value();
    EXPECT_EQ(v[0], -0.75);
    EXPECT_TRUE(v[1] == 0.0 && std::signbit(v[1]));
    EXPECT_TRUE(v[2] == 0.0 && std::signbit(v[2]));
    EXPECT_EQ(v[3], -kInf);
    // A problem without constraints gives no violations at all.
    EXPECT_FALSE(evaluate_violations(ToyProblem(space(kFloat2)), four).has_value());
    // Four rows for three genotypes is a fault naming both lengths.
    EXPECT_EQ(fault_text([&] { evaluate_violations(p, std::vector<Genotype>(3)); }),
              "MoProblem::evaluate_constraints_batch returned wrong length: 4 != 3");
    p.fixed.resize(2);
    // Inside a run, the same length check fires: 2 rows for a population of 4.
    EXPECT_EQ(fault_text([&] { nsga2_run(p, settings(4, 4)); }),
              "MoProblem::evaluate_constraints_batch returned wrong length: 2 != 4");
}
