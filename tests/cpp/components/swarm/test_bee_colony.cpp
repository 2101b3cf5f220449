// The artificial bee colony: runs against the independent model (onlookers
// and scouts included), the limit parameter, onlooker probabilities, the
// employed and greedy phases, the onlooker scan and its end when no source
// can take an onlooker, the scout, the budget, and faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "components/data/swarm_test_support.hpp"
#include "components/presets.hpp"
#include "components/swarm/bee_colony.hpp"
#include "components/swarm/state.hpp"

using namespace movra;
using components::AbcEmployedGenerator;
using components::AbcOnlookerScout;
using components::AbcTrialGreedy;
using components::kAbcTrials;
using components::swarm::RealList;
using core::json::Array;
using core::json::Object;
using core::json::Value;
using swarmtest::fault_text;
using swarmtest::Harness;
using swarmtest::values;

namespace {

// Infinite and NaN fitness values drive the probability and scan tests: such qualities leave
// onlooker probabilities NaN or at the 0.1 floor, which is how several tests stop onlookers from
// being placed.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds the onlooker-scout adapter from a params document; value() assumes the params are
// accepted, so only documents the limit test shows as valid are passed here.
AbcOnlookerScout adapter(Value params = Object{}) { return AbcOnlookerScout::from_params(params).value(); }

// Takes the preset spec and replaces the params of its first stage's adapter with a single limit
// key. A limit of 1 lets counters pass it quickly, so scouts fire during a short run.
core::AlgorithmSpec abc_with_limit(std::uint64_t limit, std::uint64_t pop, std::uint64_t budget) {
    core::AlgorithmSpec s = components::presets::abc(pop, budget);
    s.stages[0].adapter->params = Object{{"limit", limit}};
    return s;
}

// The per-source failure counters live on the blackboard under kAbcTrials; the dereference assumes
// they are present, so each caller inserts them or runs the generator that creates them.
RealList trials(const Harness& h) { return *h.bb.get<RealList>(kAbcTrials); }

}  // namespace

// The plain preset must place onlookers, and a limit of 1 must send at least one scout, so both
// phases are checked against the model.
TEST(Abc, RunsMatchTheModelOnlookersAndScoutsIncluded) {
    const auto plain = swarmtest::expect_model_run("abc", components::presets::abc);
    EXPECT_GT(plain.at("onlookers"), 0);
    const auto scouting = swarmtest::expect_model_run(
        "abc_limit", [](std::uint64_t pop, std::uint64_t budget) { return abc_with_limit(1, pop, budget); });
    EXPECT_GT(scouting.at("scouts"), 0);
}

// A neighbour changes one coordinate: an empty float block is refused when
// the spec is validated, not met as a fault in the first generation.
TEST(Abc, TheSpaceIsOneFloatBlockOfAtLeastOneValue) {
    const AbcEmployedGenerator g;
    EXPECT_TRUE(g.validate_space(swarmtest::box(1)).has_value());
    const struct {
        core::SearchSpace space;
        const char* message;
    } refused[] = {
        {core::SearchSpace::checked({core::Block::float_block(-1, 1, 0)}),
         "invalid parameter (gen/abc-employed): gen/abc-employed requires a float block of length at least 1"},
        {core::SearchSpace::checked({core::Block::float_block(0, 1, 1), core::Block::float_block(0, 1, 1)}),
         "invalid parameter (gen/abc-employed): swarm methods require a single Float block"},
    };
    // Each refused space must produce exactly its message, which also labels the assertion if the
    // space is accepted.
    for (const auto& c : refused) {
        auto r = g.validate_space(c.space);
        ASSERT_FALSE(r.has_value()) << c.message;
        EXPECT_EQ(r.error().display(), c.message);
    }
}

TEST(Abc, LimitIsAbsentOrANonNegativeInteger) {
    struct Row {
        const char* label;
        Value params;
        std::optional<std::uint64_t> limit;  // absent: refused
        bool accepted;
    };
    const Row rows[] = {
        {"absent", Object{}, std::nullopt, true},
        {"ten", Object{{"limit", 10}}, 10, true},
        {"zero", Object{{"limit", 0}}, 0, true},
        {"an array document", Array{1}, std::nullopt, true},
        {"extra keys", Object{{"kind", "x"}, {"trials", -1}}, std::nullopt, true},
        {"written as a real", core::json::parse("{\"limit\": 10.0}").value(), std::nullopt, false},
        {"negative", Object{{"limit", -1}}, std::nullopt, false},
        {"null", Object{{"limit", nullptr}}, std::nullopt, false},
        {"text", Object{{"limit", "5"}}, std::nullopt, false},
        {"boolean", Object{{"limit", true}}, std::nullopt, false},
        {"array", Object{{"limit", Array{5}}}, std::nullopt, false},
    };
    // Documents with no limit key, including a non-object document, are accepted with no limit. A
    // real such as 10.0 is refused although it is integral, so the check is on the JSON type, not
    // the value.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        auto made = AbcOnlookerScout::from_params(r.params);
        ASSERT_EQ(made.has_value(), r.accepted);
        if (made) {
            // No limit here means the adapter falls back to n·D, as the scout test shows.
            EXPECT_EQ(made->limit, r.limit);
        } else {
            EXPECT_EQ(made.error().display(),
                      "invalid parameter (adapter/abc-onlooker-scout): limit must be a non-negative integer");
        }
    }
}

TEST(Abc, OnlookerProbabilitiesFollowQuality) {
    struct Row {
        const char* label;
        std::vector<double> f, p;  // NaN in p: no quality to compare
    };
    // Expected values have the form 0.9·ratio + 0.1, so the weakest finite source sits at the 0.1
    // floor. In the second row a fitness of 0 or -0 gets a quarter of the ratio of -3, giving
    // 0.325.
    const Row rows[] = {
        {"all equal", {2, 2, 2}, {1.0, 1.0, 1.0}},
        {"negative is better", {-3, 0, -0.0}, {1.0, (1.0 / 4.0) * 0.9 + 0.1, (1.0 / 4.0) * 0.9 + 0.1}},
        {"+inf gets the floor", {1, kInf}, {1.0, 0.1}},
        {"NaN has none", {1, kNaN}, {1.0, kNaN}},
        {"all +inf", {kInf, kInf}, {kNaN, kNaN}},
        {"all -inf", {-kInf, -kInf}, {kNaN, kNaN}},
        {"-inf beside a number", {-kInf, 3}, {kNaN, 0.1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        const std::vector<double> p = components::abc_probabilities(r.f);
        ASSERT_EQ(p.size(), r.p.size());
        // A NaN expectation matches only a NaN; every other value must be reproduced exactly with
        // ==.
        for (std::size_t i = 0; i < p.size(); ++i)
            EXPECT_TRUE(std::isnan(r.p[i]) ? std::isnan(p[i]) : p[i] == r.p[i]) << i << ": " << p[i];
    }
}

TEST(Abc, EmployedBeesOfTwoSourcesPartnerEachOther) {
    Harness h(swarmtest::box(3));
    const core::Population pop = swarmtest::population({{1, 2, 3}, {-1, 0, 4}}, {14, 17});
    // The copy is taken before generation so that its replay can be compared with the harness
    // stream at the end. This shows the generator draws exactly these values and no more.
    core::RngStream model = h.rng;
    core::Ctx ctx = h.ctx();
    const auto kids = AbcEmployedGenerator().generate(pop, ctx);
    // generate creates the counters itself, one zero per source, when they are missing.
    EXPECT_EQ(trials(h), (RealList{0, 0}));
    for (std::size_t i = 0; i < 2; ++i) {
        // The replay order is a coordinate below D = 3, then partners redrawn until one differs
        // from i, then u. With two sources the partner is always the other one.
        const std::size_t j = model.next_below(3);
        std::uint64_t k;
        do k = model.next_below(2);
        while (k == i);
        EXPECT_EQ(k, 1 - i);
        const double u = model.next_f64();
        std::vector<double> want = values(pop.individuals[i]);
        // u in [0, 1) becomes φ = (u − 0.5)·2 in [-1, 1); only coordinate j moves, by φ times its
        // distance from the partner's coordinate.
        want[j] = ((u - 0.5) * 2.0) * (want[j] - values(pop.individuals[k])[j]) + want[j];
        EXPECT_EQ(values(kids[i]), want);
    }
    EXPECT_EQ(h.rng, model);
}

TEST(Abc, GreedyKeepsStrictImprovementsAndCountsFailures) {
    Harness h(swarmtest::box(1));
    h.bb.insert(kAbcTrials, RealList{3, 3, 3, 3});
    core::Population pop = swarmtest::population({{0}, {1}, {2}, {3}}, {1.0, 1.0, kNaN, 1.0});
    core::Ctx ctx = h.ctx();
    // Equal: a failure; better: taken; a number beats a NaN; NaN: a failure;
    // a fifth child has no member.
    AbcTrialGreedy().replace(pop,
                             {swarmtest::floats({10}), swarmtest::floats({11}), swarmtest::floats({12}),
                              swarmtest::floats({13}), swarmtest::floats({14})},
                             {1.0, 0.5, 9.0, kNaN, 0.0}, ctx);
    // A failure adds one to the counter (3 becomes 4), and a taken child resets it to 0. Members 0
    // and 3 fail, while members 1 and 2 are replaced.
    EXPECT_EQ(trials(h), (RealList{4, 0, 0, 4}));
    EXPECT_EQ(values(pop.individuals[1]), std::vector<double>{11});
    EXPECT_EQ(values(pop.individuals[2]), std::vector<double>{12});
    EXPECT_EQ(values(pop.individuals[3]), std::vector<double>{3});
    // The taken child's fitness is written back together with its genotype.
    EXPECT_EQ(pop.fitness[2], 9.0);
}

TEST(Abc, EqualQualitiesPlaceAnOnlookerAtEveryStep) {
    Harness h(swarmtest::box(2), 5, 100, std::make_unique<swarmtest::Flat>(swarmtest::box(2), 4.0));
    h.bb.insert(kAbcTrials, RealList{0, 0, 0});
    core::Population pop = swarmtest::population({{1, 1}, {2, 2}, {3, 3}}, {4, 4, 4});
    core::Ctx ctx = h.ctx();
    // Equal qualities give every source a probability of 1.0, so each of the n = 3 steps places an
    // onlooker. Counters reach only 1, below the default limit n·D = 6, so no scout is sent.
    adapter().adapt(pop, ctx);
    EXPECT_EQ(h.eval.evals_used, 3u);      // one onlooker per source, no scout
    EXPECT_EQ(trials(h), (RealList{1, 1, 1}));  // equal values do not improve
}

// When no source can take an onlooker (every probability NaN), the scan
// ends after n steps without a placement; the scout phase runs as usual.
TEST(Abc, AScanThatCannotPlaceEndsAfterNSteps) {
    // Every probability is NaN for each of these values, so no scan step can place an onlooker.
    for (double value : {kInf, -kInf, kNaN}) {
        SCOPED_TRACE(value);
        Harness h(swarmtest::box(2), 5, 100, std::make_unique<swarmtest::Flat>(swarmtest::box(2), value));
        h.bb.insert(kAbcTrials, RealList{0, 5, 1, 5});
        core::Population pop = swarmtest::population({{1, 1}, {2, 2}, {3, 3}, {4, 4}}, {value, value, value, value});
        core::RngStream model = h.rng;
        core::Ctx ctx = h.ctx();
        adapter(Object{{"limit", 4}}).adapt(pop, ctx);
        // Each scan step consumes one uniform even when it places nothing.
        for (int i = 0; i < 4; ++i) model.next_f64();  // the n steps
        std::vector<double> z;
        // The scout's point takes one uniform per coordinate, mapped as u·10 − 5.
        for (int d = 0; d < 2; ++d) z.push_back(model.next_f64() * 10.0 - 5.0);
        EXPECT_EQ(h.rng, model);
        EXPECT_EQ(h.eval.evals_used, 1u);  // the scout only
        // With limit 4, sources 1 and 3 both exceed it at 5, yet only one is abandoned per call:
        // index 3, the later of the tied highest. Its counter resets to 0, while source 1 keeps 5.
        EXPECT_EQ(trials(h), (RealList{0, 5, 1, 0}));  // the last of the equal highest
        EXPECT_EQ(values(pop.individuals[3]), z);
    }
}

// A -inf source has no probability (inf / inf), the other one 0.1: a pass
// over both that places nothing does not end the scan, which goes on until
// n onlookers are placed.
TEST(Abc, AScanGoesOnWhileASourceCanTakeAnOnlooker) {
    Harness h(swarmtest::box(1), 5, 1000);
    h.bb.insert(kAbcTrials, RealList{0, 0});
    core::Population pop = swarmtest::population({{1}, {2}}, {-kInf, 4});
    // These are preconditions of the replay below: source 0 can never take an onlooker, and source
    // 1 takes one when u < 0.1.
    EXPECT_TRUE(std::isnan(components::abc_probabilities(pop.fitness)[0]));
    EXPECT_EQ(components::abc_probabilities(pop.fitness)[1], 0.1);
    core::RngStream model = h.rng;
    core::Ctx ctx = h.ctx();
    adapter(Object{{"limit", 1000}}).adapt(pop, ctx);

    std::size_t placed = 0, at = 0, since_placed = 0, longest_dry = 0;
    // The replay alternates between the two sources, one uniform per step. A placement also draws
    // a coordinate (D = 1), redraws the partner until it is not 1, and draws φ. The loop ends
    // after n = 2 placements.
    while (placed < 2) {
        const double u = model.next_f64();
        if (at == 1 && 0.1 > u) {
            model.next_below(1);
            while (model.next_below(2) == 1) {
            }
            model.next_f64();
            ++placed;
            since_placed = 0;
        } else {
            longest_dry = std::max(longest_dry, ++since_placed);
        }
        at ^= 1;
    }
    // A dry run of two or more steps covers a whole pass over both sources, which shows such a
    // pass does not end the scan.
    EXPECT_GE(longest_dry, 2u);  // the seed gives a whole pass without a placement
    EXPECT_EQ(h.rng, model);
    // One evaluation is used per onlooker; the limit of 1000 keeps the scout away.
    EXPECT_EQ(h.eval.evals_used, 2u);
}

TEST(Abc, TheScoutAbandonsOnlyAboveTheLimit) {
    struct Row {
        const char* label;
        Value params;
        double counter;
        bool abandoned;
    };
    // n = 10 sources, D = 5: without a limit, n D = 50.
    const Row rows[] = {
        {"n D, at it", Object{}, 50, false},
        {"n D, above it", Object{}, 51, true},
        {"limit 0, counter 0", Object{{"limit", 0}}, 0, false},
        {"limit 0, counter 1", Object{{"limit", 0}}, 1, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        // +inf everywhere: no onlooker can be placed, so the counters stay.
        Harness h(swarmtest::box(5), 5, 100, std::make_unique<swarmtest::Flat>(swarmtest::box(5), kInf));
        // Only source 4 carries a counter, so it is the only candidate for abandonment.
        RealList t(10, 0.0);
        t[4] = r.counter;
        h.bb.insert(kAbcTrials, t);
        core::Population pop = swarmtest::population(std::vector<std::vector<double>>(10, {0, 0, 0, 0, 0}),
                                                     std::vector<double>(10, kInf));
        core::Ctx ctx = h.ctx();
        adapter(r.params).adapt(pop, ctx);
        // A source is abandoned only when its counter is strictly above the limit: 51 > 50
        // triggers it but 50 does not, and with limit 0 a counter of 1 triggers it. The scout's
        // evaluation is the only one used, and its counter resets to 0.
        EXPECT_EQ(h.eval.evals_used, r.abandoned ? 1u : 0u);
        EXPECT_EQ(trials(h)[4], r.abandoned ? 0.0 : r.counter);
    }
}

TEST(Abc, ABudgetRefusedAmidTheOnlookersKeepsTheImprovementsAndSendsNoScout) {
    // Equal fitness: every step places an onlooker. Two evaluations left:
    // the third onlooker is refused, and the scan ends there.
    Harness h(swarmtest::box(1), 5, 2);
    // Every counter starts above limit 0, so a scout would be due if the scan finished normally.
    h.bb.insert(kAbcTrials, RealList{100, 100, 100});
    core::Population pop = swarmtest::population({{4}, {-4}, {3}}, {16, 16, 16});
    core::RngStream model = h.rng;
    core::Ctx ctx = h.ctx();
    adapter(Object{{"limit", 0}}).adapt(pop, ctx);
    // The three onlooker steps, each consuming u, a coordinate, partner redraws until the partner
    // differs from the current source, and φ. The third step's draws are taken even though its
    // evaluation is refused.
    for (std::uint64_t at = 0; at < 3; ++at) {
        model.next_f64();
        model.next_below(1);
        while (model.next_below(3) == at) {
        }
        model.next_f64();
    }
    EXPECT_EQ(h.rng, model);  // no scout drew its point
    EXPECT_EQ(h.eval.evals_used, 2u);
    const RealList t = trials(h);
    // Each of the first two onlookers either improved its source, resetting the counter to 0 and
    // writing back the sphere value x², or failed and raised the counter from 100 to 101.
    for (std::size_t i = 0; i < 2; ++i) {
        if (t[i] == 0.0) {
            EXPECT_LT(pop.fitness[i], 16.0);  // written back
            EXPECT_EQ(pop.fitness[i], values(pop.individuals[i])[0] * values(pop.individuals[i])[0]);
        } else {
            EXPECT_EQ(t[i], 101.0);
        }
    }
    // The refused onlooker leaves its source's counter unchanged.
    EXPECT_EQ(t[2], 100.0);
}

TEST(Abc, OnlookerNeighboursAreClampedIntoTheBox) {
    // A partner far beyond the box of [0, 1]: the neighbour overshoots.
    Harness h(swarmtest::box(1, 0.0, 1.0), 2, 1000);
    h.bb.insert(kAbcTrials, RealList{0, 0});
    core::Population pop;
    pop.individuals = {swarmtest::floats({1.0}), swarmtest::floats({-50.0})};
    pop.fitness = {1.0, 1.0};
    std::vector<double> seen;
    // The recorder collects the value of every evaluation, so the evaluated points can be checked.
    h.eval.observer = std::make_unique<swarmtest::Recorder>(&seen);
    core::Ctx ctx = h.ctx();
    // The neighbour is 1 + φ·(1 − (−50)), far outside [0, 1] for most φ. Equal fitness gives n = 2
    // onlookers, and the limit of 1000 prevents a scout.
    adapter(Object{{"limit", 1000}}).adapt(pop, ctx);
    ASSERT_EQ(seen.size(), 2u);
    for (double v : seen) EXPECT_LE(v, 1.0);  // the sphere of a point of [0, 1]
    EXPECT_EQ(values(*h.eval.best_x_so_far).size(), 1u);
}

TEST(Abc, Faults) {
    Harness h(swarmtest::box(2));
    core::Ctx ctx = h.ctx();
    core::Population one = swarmtest::population({{1, 2}}, {5});
    core::Population two = swarmtest::population({{1, 2}, {0, 0}}, {5, 0});
    // Both the generator and the adapter need a partner distinct from each source, so a single
    // source is refused.
    EXPECT_EQ(fault_text([&] { AbcEmployedGenerator().generate(one, ctx); }),
              "gen/abc-employed requires at least 2 food sources (pop_size=1)");
    EXPECT_EQ(fault_text([&] { adapter().adapt(one, ctx); }),
              "adapter/abc-onlooker-scout requires at least 2 food sources (pop_size=1)");
    // Neither the greedy replacement nor the adapter creates the counters; only the generator
    // does.
    EXPECT_EQ(fault_text([&] { AbcTrialGreedy().replace(two, {}, {}, ctx); }),
              "replace/abc-trial-greedy requires abc/trials -- pair with a component that provides it (e.g. "
              "gen/abc-employed's bootstrap)");
    EXPECT_EQ(fault_text([&] { adapter().adapt(two, ctx); }),
              "adapter/abc-onlooker-scout requires abc/trials -- pair with gen/abc-employed");
    Harness ints(core::SearchSpace::checked({core::Block::int_block(0, 3, 2)}));
    core::Ctx ictx = ints.ctx();
    // The adapter is called directly on an integer space, skipping validation, so it reaches its
    // float-only branch as an internal error.
    EXPECT_EQ(fault_text([&] { adapter().adapt(two, ictx); }),
              "internal error: entered unreachable code: ABC components only support float blocks");
    core::Population empty_vectors = swarmtest::population({{}, {}}, {0, 0});
    // Vectors of zero coordinates give no coordinate to change.
    EXPECT_EQ(fault_text([&] { AbcEmployedGenerator().generate(empty_vectors, ctx); }), "assertion failed: n > 0");
}
