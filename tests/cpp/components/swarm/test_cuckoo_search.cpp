// Cuckoo search: the abandon order and count, eggs by hand, the adapter's
// fresh nests (every block of the space) and its budget, and faults.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/data/swarm_test_support.hpp"
#include "components/general/init.hpp"
#include "components/swarm/cuckoo_search.hpp"
#include "components/swarm/draws.hpp"

using namespace movra;
using components::AbandonWorstFraction;
using components::CsGenerator;
using swarmtest::Harness;
using swarmtest::values;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

// Nests are ordered with the highest fitness first, ties going to the higher index. NaN of either
// sign counts as the worst, and +0 ranks ahead of −0.
TEST(Cs, AbandonOrderIsWorstFirstAndItsCountAQuarter) {
    struct Row {
        const char* label;
        std::vector<double> f;
        std::vector<std::size_t> order;
        std::size_t count;
    };
    const Row rows[] = {
        {"ties: the higher index first", {2, 2, 1, 2}, {3, 1, 0, 2}, 1},
        {"NaN first", {1, kNaN, 3, 2}, {1, 2, 3, 0}, 1},
        {"negative NaN first as well", {1, -kNaN, -kInf}, {1, 0, 2}, 0},
        {"+0 before -0", {-0.0, 0.0}, {1, 0}, 0},
        {"eight nests", {8, 7, 6, 5, 4, 3, 2, 1}, {0, 1, 2, 3, 4, 5, 6, 7}, 2},
        {"empty", {}, {}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        const components::AbandonOrder a = components::abandon_order(r.f, 0.25);
        EXPECT_EQ(a.order, r.order);
        EXPECT_EQ(a.count, r.count);
    }
    // The count is n·fraction rounded down: 7 gives 1.75, which becomes 1, and 3 gives 0.75, which
    // becomes 0.
    const std::pair<std::size_t, std::size_t> counts[] = {{1, 0}, {2, 0}, {3, 0}, {4, 1}, {7, 1}, {8, 2}, {100, 25}};
    for (auto [n, k] : counts) EXPECT_EQ(components::abandon_order(std::vector<double>(n, 1.0), 0.25).count, k) << n;
    // A negative or NaN fraction abandons nothing, and 2.0 is capped at all 4 nests rather than 8.
    EXPECT_EQ(components::abandon_order(std::vector<double>(4, 1.0), -1.0).count, 0u);
    EXPECT_EQ(components::abandon_order(std::vector<double>(4, 1.0), kNaN).count, 0u);
    EXPECT_EQ(components::abandon_order(std::vector<double>(4, 1.0), 2.0).count, 4u);
}

TEST(Cs, EggsAreLevyFlightsScaledByTheDistanceFromTheBest) {
    Harness h(swarmtest::box(2), 4);
    const core::Population pop = swarmtest::population({{1, 1}, {0, 2}, {3, -1}}, {5, 2, 7});
    core::RngStream model = h.rng;
    core::Ctx ctx = h.ctx();
    const auto kids = CsGenerator().generate(pop, ctx);
    // The best nest is the one with the lowest fitness, 2 at index 1.
    const std::vector<double> best = {0, 2};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& x = values(pop.individuals[i]);
        std::vector<double> want(2);
        // Each egg is x + 0.01·levy·(x − best), with one Lévy step drawn per coordinate, nest by
        // nest in order.
        for (int d = 0; d < 2; ++d) want[d] = (x[d] - best[d]) * (0.01 * components::swarm::levy_step(model)) + x[d];
        EXPECT_EQ(values(kids[i]), want);
    }
    // The best nest still consumes its draws, but x − best is zero, so its egg is unchanged.
    EXPECT_EQ(values(kids[1]), best);  // the best nest's egg is itself
    EXPECT_EQ(h.rng, model);
}

TEST(Cs, AbandonedNestsAreFreshSamplesOfTheWholeSpace) {
    const core::SearchSpace two = core::SearchSpace::checked(
        {core::Block::float_block(-1, 1, 2), core::Block::float_block(0, 1, 1)});
    Harness h(two, 4, 100);
    core::Population pop = swarmtest::population({{0, 0}, {1, 1}, {0.5, 0.5}, {1, 0}, {0, 1}}, {0, 2, 0.5, 1, 1});
    core::RngStream model = h.rng;
    core::Ctx ctx = h.ctx();
    // Five nests at the default fraction give ⌊5·0.25⌋ = 1 abandoned nest, the worst being index 1
    // with fitness 2.
    AbandonWorstFraction().adapt(pop, ctx);
    // The replacement is sampled over both blocks, not just the first.
    const core::Genotype fresh = components::sample_uniform(two, model);
    EXPECT_EQ(pop.individuals[1], fresh);  // the one worst of five
    EXPECT_EQ(pop.individuals[1].size(), 2u);
    double sum = 0.0;
    for (double x : values(fresh)) sum = sum + x * x;
    // The fresh nest's fitness is the sum of squares over every coordinate of both blocks.
    EXPECT_EQ(pop.fitness[1], sum);
    EXPECT_EQ(h.eval.evals_used, 1u);
    EXPECT_EQ(h.rng, model);
}

TEST(Cs, ARefusedBatchChangesNothingButTheStream) {
    Harness h(swarmtest::box(2), 4, 1);
    const core::Population before =
        swarmtest::population({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}, {0, 1, 2, 3, 4, 5, 6, 7});
    core::Population pop = before;
    core::RngStream model = h.rng;
    core::Ctx ctx = h.ctx();
    // Eight nests give two fresh samples needing two evaluations; with only one left the whole
    // batch is refused.
    AbandonWorstFraction().adapt(pop, ctx);  // two nests, one evaluation left
    EXPECT_EQ(pop.individuals, before.individuals);
    EXPECT_EQ(pop.fitness, before.fitness);
    EXPECT_EQ(h.eval.evals_used, 0u);
    // Both replacements were still sampled, so the stream advanced by two samples even though
    // nothing changed.
    components::sample_uniform(h.space, model);
    components::sample_uniform(h.space, model);
    EXPECT_EQ(h.rng, model);
}

TEST(Cs, Faults) {
    Harness h(swarmtest::box(2));
    core::Ctx ctx = h.ctx();
    // A population of one nest is refused.
    EXPECT_EQ(swarmtest::fault_text([&] { CsGenerator().generate(swarmtest::population({{1, 2}}, {5}), ctx); }),
              "gen/cuckoo_levy requires a population of at least 2 (pop_size=1)");
}
