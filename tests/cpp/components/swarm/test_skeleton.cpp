// What every swarm component shares: the space check and metadata, reading
// members and building offspring, bounds, the progress fraction and draws,
// ranking by fitness, blackboard state and evaluations made by a component.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "components/data/swarm_test_support.hpp"
#include "components/swarm/draws.hpp"
#include "components/swarm/eval.hpp"
#include "components/swarm/rank.hpp"
#include "components/swarm/space.hpp"
#include "components/swarm/state.hpp"
#include "core/dist.hpp"

using namespace movra;
using namespace movra::components::swarm;
using core::Block;
using core::SearchSpace;
using swarmtest::fault_text;
using swarmtest::Harness;

namespace {
// Infinity appears in the ranking rows, where it must still rank ahead of any NaN.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Quiet NaN fills the spares in the move_each checks, so any value a move leaves unwritten would
// show. It also serves as a fitness that must rank behind every number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

// ---------------------------------------------------------------- spaces

TEST(SwarmSpace, OnlyASingleFloatBlockPassesTheSpaceCheck) {
    // A labelled block list and whether check_space accepts it. For refused rows the error text is
    // checked too.
    struct Row {
        const char* label;
        std::vector<Block> blocks;
        bool accepted;
    };
    const Row rows[] = {
        {"one float block", {Block::float_block(-1, 1, 3)}, true},
        {"two float blocks", {Block::float_block(-1, 1, 2), Block::float_block(0, 1, 3)}, false},
        {"no block", {}, false},
        // Left to the block-kind check of spec validation, which names the kind.
        {"float and int", {Block::float_block(-1, 1, 2), Block::int_block(0, 3, 1)}, true},
    };
    // SCOPED_TRACE adds the row label to any failure, so a failing row can be told apart in the
    // loop.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        // The name passed here, "gen/x", is the one the refusal message quotes. Both the empty
        // list and the two-Float-block list give the same text.
        auto checked = check_space(SearchSpace::checked(r.blocks), "gen/x");
        EXPECT_EQ(checked.has_value(), r.accepted);
        // Only refused rows have an error to read. Calling error() on an accepted result is not
        // done.
        if (!checked) {
            EXPECT_EQ(checked.error().display(),
                      "invalid parameter (gen/x): swarm methods require a single Float block");
        }
    }
}

// A swarm generator checks the space under its own name.
TEST(SwarmSpace, GeneratorsCheckTheSpaceUnderTheirName) {
    // A minimal Generator whose generate returns nothing. It overrides only meta, so
    // validate_space is the inherited one, and its refusal carries the name from meta,
    // "gen/probe".
    struct Probe final : components::swarm::Generator {
        std::vector<core::Genotype> generate(const core::Population&, core::Ctx&) const override { return {}; }
        core::ComponentMeta meta() const override { return float_meta("gen/probe", 2); }
    };
    const Probe g;
    // The three-coordinate box is accepted. Two one-coordinate Float blocks are refused under the
    // probe's own name rather than a generic one.
    EXPECT_TRUE(g.validate_space(swarmtest::box(3)).has_value());
    auto refused = g.validate_space(SearchSpace::checked({Block::float_block(0, 1, 1), Block::float_block(0, 1, 1)}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().display(), "invalid parameter (gen/probe): swarm methods require a single Float block");
}

// float_meta fills the name, a single "float" block kind and the smallest population. It leaves
// required and provided state empty. The population size defaults to 1 when not given.
TEST(SwarmSpace, MetadataIsFloatOnlyWithItsSmallestPopulation) {
    const core::ComponentMeta m = float_meta("gen/x", 3);
    EXPECT_EQ(m.name, "gen/x");
    EXPECT_EQ(m.blocks, std::vector<std::string>{"float"});
    EXPECT_EQ(m.min_pop, 3u);
    EXPECT_TRUE(m.requires_.empty());
    EXPECT_TRUE(m.provides.empty());
    EXPECT_EQ(float_meta("gen/y").min_pop, 1u);
}

// The guard faults only when the population is smaller than the minimum: 2 members against 3
// faults, 2 against 2 passes. population_fault appends " (pop_size=N)" to whatever message it is
// given.
TEST(SwarmSpace, PopulationGuardNamesTheComponentAndTheSize) {
    const core::Population two = swarmtest::population({{0.0}, {1.0}}, {0.0, 1.0});
    EXPECT_EQ(fault_text([&] { require_population(two, 3, "gen/gwo"); }),
              "gen/gwo requires a population of at least 3 (pop_size=2)");
    EXPECT_EQ(fault_text([&] { require_population(two, 2, "gen/gwo"); }), "no fault");
    EXPECT_EQ(fault_text([] { population_fault("gen/hs requires a non-empty population", 0); }),
              "gen/hs requires a non-empty population (pop_size=0)");
}

// Member 0 has 3 floats; member 1 has 2 floats and an appended int block. dimension reads member
// 0's first block and gives 3. real_vector returns a member's first block, and with a length
// argument it faults when the block is shorter: asking 3 of a 2-value block faults at index 2. An
// index past the population faults the same way.
TEST(SwarmSpace, MembersAreReadAsTheirFirstFloatBlock) {
    core::Population pop = swarmtest::population({{1.0, 2.0, 3.0}, {4.0, 5.0}}, {0.0, 0.0});
    pop.individuals[1].push_back(core::BlockValues::ints({7}));
    EXPECT_EQ(dimension(pop), 3u);
    EXPECT_TRUE(swarmtest::same_bits(real_vector(pop, 0), std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_TRUE(swarmtest::same_bits(real_vector(pop, 1, 2), std::vector<double>{4.0, 5.0}));
    EXPECT_EQ(fault_text([&] { real_vector(pop, 1, 3); }),
              "index out of range: the len is 2 but the index is 2");
    EXPECT_EQ(fault_text([&] { real_vector(pop, 2); }), "index out of range: the len is 2 but the index is 2");

    // dimension needs member 0 to have a first block, and that block must be Float. An empty
    // genotype faults on index 0, and an int first block reaches the unreachable fault.
    core::Population odd = pop;
    odd.individuals[0] = core::Genotype{};
    EXPECT_EQ(fault_text([&] { dimension(odd); }), "index out of range: the len is 0 but the index is 0");
    odd.individuals[0] = core::Genotype{core::BlockValues::ints({1, 2})};
    EXPECT_EQ(fault_text([&] { dimension(odd); }), "internal error: entered unreachable code");

    // member_points copies the first 2 coordinates of each member into one row per member. Member
    // 0's third value is dropped, and a row past the last faults.
    const Points points = member_points(pop, 2);
    EXPECT_EQ(points.rows(), 2u);
    EXPECT_TRUE(swarmtest::same_bits(points.row(0), std::vector<double>{1.0, 2.0}));
    EXPECT_TRUE(swarmtest::same_bits(points.row(1), std::vector<double>{4.0, 5.0}));
    EXPECT_EQ(fault_text([&] { points.row(2); }), "index out of range: the len is 2 but the index is 2");
}

// offspring wraps the values as a single Float block. same_bits shows the sign of -0.0 survives.
TEST(SwarmSpace, OffspringHoldOneFloatBlock) {
    const core::Genotype g = offspring(std::vector<double>{1.5, -0.0});
    ASSERT_EQ(g.size(), 1u);
    EXPECT_TRUE(swarmtest::same_bits(swarmtest::values(g), std::vector<double>{1.5, -0.0}));
    // A fresh Points is zero-filled, so row 0 stays 0.0 while row 1 gets the written 4.0.
    Points p(2, 1);
    p.row(1)[0] = 4.0;
    const std::vector<core::Genotype> kids = offspring_rows(p);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(swarmtest::values(kids[0]), std::vector<double>{0.0});
    EXPECT_EQ(swarmtest::values(kids[1]), std::vector<double>{4.0});
}

// move_each reads each member before its move and returns one Float block
// of D values per member, in member order, in spares when it has a context.
TEST(SwarmSpace, MoveEachMakesOneOffspringPerMember) {
    // seen records the order of the calls. The move must be called once per member, in member
    // order, with x cut to D = 2 values.
    core::Population pop = swarmtest::population({{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}}, {0.0, 0.0});
    std::vector<std::size_t> seen;
    const auto kids = move_each(pop, 2, [&](std::size_t i, std::span<const double> x, std::span<double> y) {
        seen.push_back(i);
        EXPECT_EQ(x.size(), 2u);
        for (std::size_t d = 0; d < y.size(); ++d) y[d] = -x[d];
    });
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1}));
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(swarmtest::values(kids[0]), (std::vector<double>{-1.0, -2.0}));
    EXPECT_EQ(swarmtest::values(kids[1]), (std::vector<double>{-4.0, -5.0}));

    // With a context the children are written into the run's spares, and a
    // move still starts from D zeros, whatever a spare held.
    Harness h(swarmtest::box(2));
    // Two spares of the wrong lengths (3 and 1 values), both all NaN, are given. Each child still
    // comes out 2 values long and zero-filled.
    core::GenotypeSpares spares(4);
    spares.give(swarmtest::floats({kNaN, kNaN, kNaN}));
    spares.give(swarmtest::floats({kNaN}));
    core::Ctx ctx = h.ctx();
    ctx.spares = &spares;
    const auto lent = move_each(pop, 2, ctx, [](std::size_t, std::span<const double>, std::span<double>) {});
    ASSERT_EQ(lent.size(), 2u);
    for (const core::Genotype& kid : lent) EXPECT_EQ(swarmtest::values(kid), (std::vector<double>{0.0, 0.0}));
    // Both spares were taken for the two children, leaving none.
    EXPECT_EQ(spares.size(), 0u);

    // move_each_writing_all hands the move a spare as it was, uncleared: the
    // move writes every value, and the children hold just what it wrote.
    spares.give(swarmtest::floats({kNaN, kNaN}));
    // The 2-value and 3-value spares both reach the move as 2 NaNs, 4 in all. The longer one is
    // cut to D without clearing what it held.
    spares.give(swarmtest::floats({kNaN, kNaN, kNaN}));
    std::vector<double> found;
    const auto written =
        move_each_writing_all(pop, 2, ctx, [&](std::size_t, std::span<const double> x, std::span<double> y) {
            found.insert(found.end(), y.begin(), y.end());
            for (std::size_t d = 0; d < y.size(); ++d) y[d] = x[d] * 10.0;
        });
    EXPECT_EQ(found.size(), 4u);
    EXPECT_TRUE(std::all_of(found.begin(), found.end(), [](double v) { return std::isnan(v); }));
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(swarmtest::values(written[0]), (std::vector<double>{10.0, 20.0}));
    EXPECT_EQ(swarmtest::values(written[1]), (std::vector<double>{40.0, 50.0}));
    EXPECT_EQ(spares.size(), 0u);

    // Member 1 now holds one value, so reading D = 2 of it faults at index 1.
    pop.individuals[1] = swarmtest::floats({1.0});
    EXPECT_EQ(fault_text([&] { move_each(pop, 2, [](std::size_t, std::span<const double>, std::span<double>) {}); }),
              "index out of range: the len is 1 but the index is 1");
}

// first_block_bounds gives block 0's low and high. coordinate_bounds repeats each block's bounds
// once per coordinate, so blocks of 2 and 3 give 5 entries.
TEST(SwarmSpace, BoundsOfTheFirstBlockAndOfEveryCoordinate) {
    const SearchSpace two = SearchSpace::checked({Block::float_block(-1, 1, 2), Block::float_block(0, 10, 3)});
    EXPECT_EQ(first_block_bounds(two, "m"), (Bounds{-1.0, 1.0}));
    const std::vector<Bounds> want = {{-1, 1}, {-1, 1}, {0, 10}, {0, 10}, {0, 10}};
    EXPECT_EQ(coordinate_bounds(two, "m"), want);

    // first_block_bounds looks only at block 0, so a trailing int block is ignored.
    // coordinate_bounds faults on any non-Float block, and its fault text is exactly the message
    // the caller passes. An empty space faults reading block 0.
    const SearchSpace mixed = SearchSpace::checked({Block::float_block(-1, 1, 2), Block::int_block(0, 3, 1)});
    EXPECT_EQ(first_block_bounds(mixed, "m"), (Bounds{-1.0, 1.0}));
    EXPECT_EQ(fault_text([&] { coordinate_bounds(mixed, "not float"); }), "not float");
    const SearchSpace ints = SearchSpace::checked({Block::int_block(0, 3, 1)});
    EXPECT_EQ(fault_text([&] { first_block_bounds(ints, "not float"); }), "not float");
    EXPECT_EQ(fault_text([&] { first_block_bounds(SearchSpace{}, "m"); }),
              "index out of range: the len is 0 but the index is 0");
}

// ----------------------------------------------------------------- draws

TEST(SwarmDraws, ProgressIsTheSpentShareOfTheBudget) {
    // A row gives the budget, the evaluations used and the expected fraction. EXPECT_EQ is exact,
    // so 1 of 3 must equal 1.0 / 3.0 bit for bit. A zero budget gives 0, not a division by zero.
    struct Row {
        std::uint64_t budget, used;
        double t;
    };
    const Row rows[] = {{0, 0, 0.0}, {10, 0, 0.0}, {10, 5, 0.5}, {10, 10, 1.0}, {3, 1, 1.0 / 3.0}};
    for (const Row& r : rows) {
        Harness h(swarmtest::box(1), 1, r.budget);
        h.eval.evals_used = r.used;
        EXPECT_EQ(progress(h.ctx()), r.t) << r.budget << " " << r.used;
    }
}

// index_other_than redraws until the draw differs from the excluded index. Stream b replays that
// loop by hand, and both streams must end at the same place for every seed. This holds even though
// the number of draws varies from seed to seed.
TEST(SwarmDraws, IndexOtherThanRedrawsUntilItDiffers) {
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        core::RngStream a = core::RngStream::from_master(seed, {3});
        core::RngStream b = a;
        const std::uint64_t k = index_other_than(a, 2, 0);
        EXPECT_EQ(k, 1u);
        std::uint64_t drawn;
        do drawn = b.next_below(2);
        while (drawn == 0);
        EXPECT_EQ(a, b) << "stream left at another place, seed " << seed;
    }
    // With n = 1 and 0 excluded no index can qualify, so it faults. Excluding 5, which is out of
    // range, leaves 0 as the answer.
    core::RngStream r = core::RngStream::from_master(1, {3});
    EXPECT_EQ(fault_text([&] { index_other_than(r, 1, 0); }), "no index below 1 differs from 0");
    EXPECT_EQ(index_other_than(r, 1, 5), 0u);
}

// Each helper must give the same bits as sampling the matching Distribution: standard normal, and
// Lévy with index 1.5. It must also use the same number of draws, which the final stream
// comparison checks after 50 rounds.
TEST(SwarmDraws, NormalAndLevyStepsAreTheDistributionsDraws) {
    core::RngStream a = core::RngStream::from_master(9, {1});
    core::RngStream b = a;
    const core::Distribution normal = core::Distribution::gaussian(0.0, 1.0);
    const core::Distribution levy = core::Distribution::levy(1.5);
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(swarmtest::same_bits(standard_normal(a), normal.sample(b)));
        EXPECT_TRUE(swarmtest::same_bits(levy_step(a), levy.sample(b)));
    }
    EXPECT_EQ(a, b);
}

// ------------------------------------------------------------------ ranks

TEST(SwarmRank, BestWorstAndAscendingOrder) {
    struct Row {
        const char* label;
        std::vector<double> f;
        std::size_t best, worst;
        std::vector<std::size_t> ascending;
    };
    // best_index takes the first minimum and worst_index the last maximum. rank_ascending keeps
    // input order among equals. NaN of either sign ranks after +inf. -0.0 ranks before 0.0, unlike
    // ==. An empty list gives index 0 for both and an empty order.
    const Row rows[] = {
        {"ties", {5, 1, 1, 3}, 1, 0, {1, 2, 3, 0}},
        {"worst ties take the last", {3, 1, 3}, 1, 2, {1, 0, 2}},
        {"all equal", {2, 2, 2}, 0, 2, {0, 1, 2}},
        {"NaN never wins", {kNaN, kInf, 1}, 2, 0, {2, 1, 0}},
        {"negative NaN ranks last too", {-kNaN, -kInf}, 1, 0, {1, 0}},
        {"signed zeros", {0.0, -0.0}, 1, 0, {1, 0}},
        {"empty", {}, 0, 0, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        // best_index takes a Population and reads only its fitness. The other two take the fitness
        // vector directly.
        core::Population pop;
        pop.fitness = r.f;
        EXPECT_EQ(best_index(pop), r.best);
        EXPECT_EQ(worst_index(r.f), r.worst);
        EXPECT_EQ(rank_ascending(r.f), r.ascending);
    }
}

// ------------------------------------------------------------------ state

TEST(SwarmState, MissingOrMistypedStateIsAFault) {
    // A missing key faults with the component name, the key and the expected type name. Key "k"
    // then holds rows, so asking for it as a list, even mutably, gives the same fault. Asking for
    // rows returns 2 rows of 3 zeros.
    core::Blackboard bb;
    EXPECT_EQ(fault_text([&] { state<RealList>(bb, "k", "gen/x"); }),
              "gen/x requires state `k` (f64-list), which is missing or holds another type");
    bb.insert("k", zero_rows(2, 3));
    EXPECT_EQ(fault_text([&] { state_mut<RealList>(bb, "k", "gen/x"); }),
              "gen/x requires state `k` (f64-list), which is missing or holds another type");
    EXPECT_EQ(state<RealRows>(bb, "k", "gen/x"), RealRows(2, RealList(3, 0.0)));
    // list_state and rows_state declare F64List and F64Matrix requirements. The same key gets
    // different type tags under the two.
    EXPECT_EQ(list_state("a"), core::StateReq::of<core::F64List>("a"));
    EXPECT_EQ(rows_state("b"), core::StateReq::of<core::F64Matrix>("b"));
    EXPECT_NE(list_state("a").type_tag, rows_state("a").type_tag);
}

// ------------------------------------------------------------ evaluations

TEST(SwarmEval, ComponentEvaluationsCountAgainstTheBudget) {
    std::vector<double> seen;
    // The budget is 3. The Recorder collects every fitness the evaluator sees. The objective here
    // gives the sum of squares: (1,2) gives 5, (1,1) gives 2 and (0,3) gives 9.
    Harness h(swarmtest::box(2), 1, 3);
    h.eval.observer = std::make_unique<swarmtest::Recorder>(&seen);
    core::Ctx ctx = h.ctx();
    PointProbe probe(2);
    probe.values() = {1.0, 2.0};
    EXPECT_EQ(probe.evaluate(ctx), 5.0);
    const std::vector<core::Genotype> two = {swarmtest::floats({1, 1}), swarmtest::floats({0, 3})};
    EXPECT_EQ(evaluate_batch(ctx, two), (std::vector<double>{2.0, 9.0}));
    // One probe plus a batch of two uses the whole budget of 3.
    EXPECT_EQ(h.eval.evals_used, 3u);
    // Full: refused whole, nothing counted or seen.
    EXPECT_EQ(probe.evaluate(ctx), std::nullopt);
    EXPECT_EQ(evaluate_batch(ctx, two), std::nullopt);
    EXPECT_EQ(h.eval.evals_used, 3u);
    EXPECT_EQ(seen, (std::vector<double>{5.0, 2.0, 9.0}));
    // best_so_far tracks the lowest fitness seen, 2 from the batch.
    EXPECT_EQ(*h.eval.best_so_far, 2.0);
}

TEST(SwarmEval, RepairedProbesPassThroughTheRunsBoundaryHandler) {
    // The box is [-1, 1] on both coordinates.
    Harness h(swarmtest::box(2, -1.0, 1.0));
    PointProbe probe(2);
    probe.values() = {3.0, -0.5};
    core::Ctx bare = h.ctx();
    // Outside a run the point is evaluated as given: 3² + 0.5² = 9.25.
    EXPECT_EQ(probe.evaluate_repaired(bare), 9.25);  // no handler outside a run
    probe.values() = {3.0, -0.5};
    // Inside a run the handler moves 3 to the bound 1, giving 1 + 0.25 = 1.25. The repaired values
    // are written back into the probe and recorded as the best point.
    core::Ctx run = h.ctx(0, true);
    EXPECT_EQ(probe.evaluate_repaired(run), 1.25);
    EXPECT_EQ(probe.values(), (std::vector<double>{1.0, -0.5}));
    EXPECT_EQ(swarmtest::values(*h.eval.best_x_so_far), (std::vector<double>{1.0, -0.5}));
}
