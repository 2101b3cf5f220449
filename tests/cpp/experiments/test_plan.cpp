/*
 * Tests experiments::enumerate, which expands a spec's algorithms, problems with their instances,
 * seeds and budgets into an ordered list of planned runs after validating the spec. The cases fix
 * the run order and count, and check that each run carries the algorithm spec built for its
 * dimension and budget. They also pin the exact error text for empty lists, (algorithm, problem)
 * pairs that cannot be built, and repeated names, seeds, budgets or instances. Algorithm names
 * that are not single folder names are checked too. plan_error turns a result into "OK" or the
 * displayed error, so most tests are tables of a spec and its expected message.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "experiment_fixtures.hpp"
#include "experiments/entries.hpp"
#include "experiments/plan.hpp"

using namespace movra;
using experiments::AlgoEntry;
using experiments::ExperimentSpec;
using experiments::PlannedRun;
using experiments::ProblemEntry;
using fixtures::bbob;
using fixtures::preset;
using fixtures::spec_of;
namespace algo_source = experiments::algo_source;

namespace {

// An inline spec the registry can build: random search over uniform samples.
const char* kInlineSpec =
    "name = \"rs-inline\"\npop_size = 8\ninit.kind = \"init/uniform\"\n"
    "boundary.kind = \"boundary/clamp\"\n"
    "stages = [[{ kind = \"gen/uniform-resample\" }, { kind = \"replace/mu-plus-lambda\" }]]\n"
    "termination.budget = 1\n";

// Gives "OK" on success so that accepted specs can sit in the same comparisons as failing ones.
std::string plan_error(const ExperimentSpec& spec) {
    auto r = experiments::enumerate(spec);
    return r ? "OK" : r.error().display();
}

}  // namespace

TEST(Plan, OrderAndCount) {
    const ExperimentSpec spec =
        spec_of({preset("rs", "random_search"), AlgoEntry{"inl", algo_source::Spec{kInlineSpec}}},
                {bbob(1, 5, {3}), bbob(8, 2, {1})}, {11, 12}, {100, 200, 300});
    auto plan = experiments::enumerate(spec);
    ASSERT_TRUE(plan) << plan.error().display();
    ASSERT_EQ(plan->size(), 24u);
    // The first six: algorithm 1, problem 1; seed 11 with the three budgets,
    // then seed 12.
    const std::uint64_t seeds[] = {11, 11, 11, 12, 12, 12};
    const std::uint64_t budgets[] = {100, 200, 300, 100, 200, 300};
    for (std::size_t i = 0; i < 6; ++i) {
        const PlannedRun& run = (*plan)[i];
        EXPECT_EQ(run.key,
                  (experiments::RunKey{"rs", 1, 5, 3, seeds[i], budgets[i], "movra-bbob"}));
        // seed_index is the seed's position in the seeds list: 0 for 11, 1 for 12.
        EXPECT_EQ(run.seed_index, i < 3 ? 0u : 1u);
    }
    // One instance × 2 seeds × 3 budgets is 6 runs per problem, so index 6 starts the second
    // problem, fid 8.
    EXPECT_EQ((*plan)[6].key.fid, 8u);
    // Two problems × 6 runs is 12 runs per algorithm, so index 12 starts the inline algorithm.
    EXPECT_EQ((*plan)[12].key.algo, "inl");
    // Every run carries its own spec, the entry built for its dimension and
    // budget, and its fields agree with its key.
    for (const PlannedRun& run : *plan) {
        const AlgoEntry& entry = run.key.algo == "rs" ? spec.algorithms[0] : spec.algorithms[1];
        EXPECT_EQ(run.spec, *experiments::build_algo_spec(entry, run.dim, run.key.budget));
        // The inline spec's own termination.budget of 1 is replaced by the run's budget.
        EXPECT_EQ(run.spec.termination.budget, run.key.budget);
        EXPECT_EQ(run.fid, run.key.fid);
        EXPECT_EQ(run.dim, run.key.dim);
        EXPECT_EQ(run.instance, run.key.instance);
        EXPECT_EQ(run.seed, run.key.seed);
    }
    EXPECT_EQ((*plan)[12].spec.name, "rs-inline");
    // Keys tell every run apart.
    std::unordered_set<experiments::RunKey> keys;
    for (const PlannedRun& run : *plan) keys.insert(run.key);
    EXPECT_EQ(keys.size(), plan->size());
    EXPECT_EQ(experiments::default_suite(), "movra-bbob");
}

TEST(Plan, CountIsTheProductOfTheLists) {
    const ExperimentSpec spec = spec_of(
        {preset("a", "random_search"), preset("b", "ga_real"), preset("c", "sa"),
         preset("d", "es_mu_plus_lambda")},
        {bbob(1, 2, {1, 2, 3}), bbob(2, 3, {1}), bbob(1, 3, {4, 5})}, {1, 2, 3, 4, 5}, {10, 20});
    auto plan = experiments::enumerate(spec);
    ASSERT_TRUE(plan) << plan.error().display();
    // The instances sum over problems while the other lists multiply: 4 × 6 × 5 × 2 = 240.
    EXPECT_EQ(plan->size(), 4u * (3 + 1 + 2) * 5 * 2);
}

TEST(Plan, EmptyPlans) {
    // No budgets fails first, even with nothing else.
    EXPECT_EQ(plan_error(spec_of({}, {}, {}, {})),
              "invalid experiment spec: `budgets` must not be empty");
    // No algorithms or no problems: an empty plan, however wrong the rest.
    ProblemEntry odd{"BBOB", 1, 2, {}};
    for (const ExperimentSpec& spec :
         {spec_of({}, {odd}, {1}, {5}), spec_of({preset("a/b", "nope")}, {}, {1}, {5})}) {
        auto plan = experiments::enumerate(spec);
        ASSERT_TRUE(plan) << plan.error().display();
        EXPECT_TRUE(plan->empty());
    }
    // No seeds: empty once every pair has been checked.
    auto plan =
        experiments::enumerate(spec_of({preset("a", "random_search")}, {bbob(1, 2, {1})}, {}, {5}));
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->empty());
    EXPECT_EQ(plan_error(spec_of({preset("a", "random_search", 0)}, {bbob(1, 2, {1})}, {}, {5})),
              "algorithm `a` is invalid for problem `bbob/f1d2`: component `init/uniform` requires "
              "population size >= 1, but pop_size is 0");
}

TEST(Plan, PairChecks) {
    const AlgoEntry rs = preset("rs", "random_search");
    struct Case {
        ExperimentSpec spec;
        std::string error;
    };
    const Case cases[] = {
        {spec_of({rs}, {ProblemEntry{"BBOB", 1, 2, {1}}}, {1}, {5}),
         "invalid experiment spec: unsupported suite `BBOB` (M2c supports `bbob` only)"},
        {spec_of({rs}, {bbob(3, 10, {})}, {1}, {5}),
         "invalid experiment spec: problem bbob/f3d10 has no instances"},
        {spec_of({rs}, {bbob(25, 2, {1})}, {1}, {5}),
         "could not build problem: fid 25 is not implemented yet"},
        {spec_of({rs}, {bbob(1, 1, {1})}, {1}, {5}), "could not build problem: dim must be >= 2"},
        {spec_of({preset("x", "ga_bin")}, {bbob(1, 2, {1})}, {1}, {5}),
         "unknown preset kind `ga_bin` (valid kinds: " + experiments::valid_preset_kinds() + ")"},
        {spec_of({preset("x", "pso", std::nullopt)}, {bbob(1, 2, {1})}, {1}, {5}),
         "preset `pso` requires `pop_size` but none was given"},
        {spec_of({AlgoEntry{"bin", algo_source::Spec{std::string(kInlineSpec) +
                                                     "[restart]\nkind = \"restart/none\"\n"}}},
                 {bbob(1, 2, {1})}, {1}, {5}),
         "algorithm `bin` is invalid for problem `bbob/f1d2`: unknown component kind: "
         "restart/none"},
        // The first failing pair in (algorithm, problem) order decides.
        {spec_of({preset("A", "random_search", 0)}, {bbob(1, 5, {1}), ProblemEntry{"x", 1, 2, {1}}},
                 {1}, {5}),
         "algorithm `A` is invalid for problem `bbob/f1d5`: component `init/uniform` requires "
         "population size >= 1, but pop_size is 0"},
        {spec_of({rs, preset("B", "random_search", 0)}, {bbob(1, 5, {1}), bbob(2, 2, {})}, {1},
                 {5}),
         "invalid experiment spec: problem bbob/f2d2 has no instances"},
    };
    for (const Case& c : cases) EXPECT_EQ(plan_error(c.spec), c.error);
}

// A plan never holds two runs it cannot tell apart, and algorithm names are
// single folder names.
TEST(Plan, IdentityChecks) {
    const AlgoEntry rs = preset("rs", "random_search");
    struct Case {
        ExperimentSpec spec;
        std::string error;
    };
    const std::string invalid = "invalid experiment spec: ";
    const Case cases[] = {
        {spec_of({rs, preset("rs", "ga_real")}, {bbob(1, 2, {1})}, {1}, {5}),
         invalid + "algorithm name `rs` is given to more than one algorithm entry"},
        {spec_of({rs}, {bbob(1, 2, {1})}, {3, 3}, {5}),
         invalid + "seed 3 is listed more than once in `seeds`"},
        {spec_of({rs}, {bbob(1, 2, {1})}, {3}, {5, 7, 5}),
         invalid + "budget 5 is listed more than once in `budgets`"},
        {spec_of({rs}, {bbob(1, 2, {1, 2, 1})}, {3}, {5}),
         invalid + "instance 1 of problem bbob/f1d2 is listed more than once"},
        {spec_of({rs}, {bbob(1, 2, {1, 2}), bbob(1, 3, {2}), bbob(1, 2, {4, 2})}, {3}, {5}),
         invalid + "instance 2 of problem bbob/f1d2 is listed more than once"},
    };
    // The last case spreads bbob/f1d2 over two entries, and instance 2 repeats across them, so
    // repeats are counted per problem, not per entry.
    for (const Case& c : cases) EXPECT_EQ(plan_error(c.spec), c.error);
    // Names that would leave the log directory are refused before any pair
    // is checked.
    const std::vector<std::string> bad_names = {"",    ".",    "..",
                                                "a/b", "a\\b", std::string("a\0b", 3)};
    // Each problem has dim 1, which would fail a pair check, so the name error coming first shows
    // names are checked before any pair. The NUL name is built with an explicit length so the NUL
    // is kept.
    for (const std::string& name : bad_names) {
        const std::string text =
            plan_error(spec_of({preset(name, "random_search")}, {bbob(1, 1, {1})}, {1}, {5}));
        EXPECT_EQ(text.rfind(invalid + "invalid algorithm name \"", 0), 0u) << text;
    }
    EXPECT_EQ(plan_error(spec_of({preset("a/b", "random_search")}, {bbob(1, 2, {1})}, {1}, {5})),
              invalid +
                  "invalid algorithm name \"a/b\": it holds a path separator or a NUL character; "
                  "an algorithm name must be a single folder name inside the log directory");
    // Repeats only matter when there are runs; distinct problems may share
    // instances.
    EXPECT_EQ(plan_error(spec_of({rs}, {bbob(1, 2, {1, 1})}, {}, {5})), "OK");
    // Instance 1 under three different (fid, dim) problems is not a repeat.
    EXPECT_EQ(
        plan_error(spec_of({rs}, {bbob(1, 2, {1}), bbob(1, 3, {1}), bbob(2, 2, {1})}, {1}, {5})),
        "OK");
}
