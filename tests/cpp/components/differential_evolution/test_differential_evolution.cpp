// Differential evolution and jDE: parameters, the space check, trials and
// their draws against the independent model in data/de_oracle.py, jDE's
// parameter lists and commit, and whole runs through the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "components/data/de_support.hpp"
#include "components/data/ga_test_support.hpp"
#include "components/differential_evolution/differential_evolution.hpp"

using namespace movra;
using components::DeGenerator;
using components::DeStrategy;
using components::JdeCommitAdapter;
using components::JdeGenerator;
using core::F64List;
using core::json::Object;
using core::json::Value;
using detest::box;
using detest::kInf;
using detest::kNaN;
using detest::same_bits;
using gatest::fault_text;
using gatest::Harness;
using gatest::refusal;
using gatest::same_bits;

namespace {

// Members of one value each (member k holds values[k]), all worth `fit`.
core::Population scalars(std::vector<double> values, std::vector<double> fit) {
    // Each member becomes a one-block genotype holding a single value, and the fitness vector is
    // moved in as given, so callers pass one entry per value.
    core::Population p;
    for (double v : values) p.individuals.push_back(detest::floats({v}));
    p.fitness = std::move(fit);
    return p;
}

}  // namespace

// ----------------------------------------------------------------------------
// Parameters

TEST(DeParams, DefaultsAndReadingRules) {
    // One reading case: the params object, and the strategy, f and cr that from_params must
    // produce from it.
    struct Row {
        const char* label;
        Object params;
        DeStrategy strategy;
        double f, cr;
    };
    // Defaults are Rand1, f 0.5 and cr 0.9. An integer f is read as a double, so 1 gives 1.0. A
    // string f and a numeric strategy are skipped, so the defaults stay. Both ranges are closed: f
    // 0 and 2 and cr 0 and 1 are accepted.
    const Row rows[] = {
        {"empty", {}, DeStrategy::Rand1, 0.5, 0.9},
        {"integer f", {{"f", 1}}, DeStrategy::Rand1, 1.0, 0.9},
        {"string f ignored", {{"f", "0.7"}}, DeStrategy::Rand1, 0.5, 0.9},
        {"numeric strategy ignored", {{"strategy", 1}}, DeStrategy::Rand1, 0.5, 0.9},
        {"best1 and the upper ends", {{"strategy", "best1"}, {"f", 2}, {"cr", 1}}, DeStrategy::Best1, 2.0, 1.0},
        {"lower ends", {{"f", 0}, {"cr", 0.0}}, DeStrategy::Rand1, 0.0, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Every row must parse; the error text is shown if one does not.
        auto g = DeGenerator::from_params(Value(row.params));
        ASSERT_TRUE(g.has_value()) << g.error().display();
        EXPECT_EQ(g->strategy, row.strategy);
        EXPECT_EQ(g->f, row.f);
        EXPECT_EQ(g->cr, row.cr);
    }
    // A params value that is not an object is accepted and gives the defaults.
    auto not_object = DeGenerator::from_params(Value(3.0));
    ASSERT_TRUE(not_object.has_value());
    EXPECT_EQ(not_object->f, 0.5);
}

TEST(DeParams, RefusalsInCheckOrder) {
    // The messages show the order of the checks: strategy first, then f, then cr. For example,
    // "rand2" with f 3 reports the strategy, and f -0.5 with cr 7 reports f. Strategy names are
    // matched case-sensitively, so "Rand1" is refused. A value just above 2 is refused and echoed
    // as written.
    const std::pair<Object, const char*> rows[] = {
        {{{"strategy", "Rand1"}}, "unknown strategy: Rand1"},
        {{{"strategy", "rand2"}, {"f", 3}}, "unknown strategy: rand2"},
        {{{"f", 2.0000001}}, "f outside [0,2]: 2.0000001"},
        {{{"f", -0.5}, {"cr", 7}}, "f outside [0,2]: -0.5"},
        {{{"cr", -0.1}}, "cr outside [0,1]: -0.1"},
        {{{"cr", 1.5}}, "cr outside [0,1]: 1.5"},
    };
    for (const auto& [params, message] : rows)
        EXPECT_EQ(refusal<DeGenerator>(params).display(), std::string("invalid parameter (gen/de): ") + message);
    // NaN only arises in values built in code; it is refused too.
    EXPECT_EQ(refusal<DeGenerator>({{"f", kNaN}}).display(), "invalid parameter (gen/de): f outside [0,2]: NaN");
    // NaN fails the closed-range test for cr just as for f, and the message prints it as "NaN".
    EXPECT_EQ(refusal<DeGenerator>({{"cr", kNaN}}).display(), "invalid parameter (gen/de): cr outside [0,1]: NaN");
}

TEST(JdeParams, DefaultsChecksAndMessages) {
    // jDE defaults: F renewed in a range starting at 0.1 with width 0.9, and both renewal
    // probabilities 0.1.
    auto d = JdeGenerator::from_params(Value(Object{}));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->f_lower, 0.1);
    EXPECT_EQ(d->f_upper, 0.9);
    EXPECT_EQ(d->tau1, 0.1);
    EXPECT_EQ(d->tau2, 0.1);

    // Accepted: tau2 at either end of [0,1], f_lower above f_upper (the two are never compared),
    // and string values, which are skipped like non-numbers in gen/de.
    for (const Object& ok : {Object{{"tau2", 0}}, Object{{"tau2", 1}}, Object{{"f_lower", 0.9}, {"f_upper", 0.1}},
                             Object{{"tau1", "x"}, {"f_lower", "y"}}})
        EXPECT_TRUE(JdeGenerator::from_params(Value(ok)).has_value());

    // f_lower and f_upper must be finite and strictly positive; tau1 and tau2 must be finite and
    // in [0,1]. The row with tau2 2, tau1 3 and f_upper 0 reports f_upper, so the F bounds are
    // checked before the taus. Infinity and NaN are named in the message.
    const std::pair<Object, const char*> rows[] = {
        {{{"f_lower", 0}}, "f_lower must be finite and > 0: 0"},
        {{{"f_upper", -1}}, "f_upper must be finite and > 0: -1"},
        {{{"tau1", 1.5}}, "tau1 must be finite and in [0,1]: 1.5"},
        {{{"tau2", -0.25}}, "tau2 must be finite and in [0,1]: -0.25"},
        {{{"tau2", 2}, {"tau1", 3}, {"f_upper", 0}}, "f_upper must be finite and > 0: 0"},
        {{{"f_lower", kInf}}, "f_lower must be finite and > 0: inf"},
        {{{"tau1", kNaN}}, "tau1 must be finite and in [0,1]: NaN"},
    };
    // Every jDE refusal carries the gen/de-jde prefix ahead of the specific message.
    for (const auto& [params, message] : rows)
        EXPECT_EQ(refusal<JdeGenerator>(params).display(), std::string("invalid parameter (gen/de-jde): ") + message);
}

// ----------------------------------------------------------------------------
// Spaces and spec validation

TEST(DeSpace, OnlyOneFloatBlockOfAtLeastOneValue) {
    using core::Block;
    // A space with no block gets the first message as well, because the count of blocks is checked
    // before the length of the one block.
    const std::string several = "differential evolution requires a single Float block";
    const std::string empty = "differential evolution requires a Float block of at least one value";
    struct Row {
        const char* label;
        std::vector<Block> blocks;
        // Empty means validate_space accepts the space; otherwise this is the text after the
        // parameter prefix.
        std::string refusal;  // empty: accepted by validate_space
    };
    const Row rows[] = {
        {"one block", {Block::float_block(-1, 1, 3)}, ""},
        {"one value", {Block::float_block(-1, 1, 1)}, ""},
        {"two float blocks", {Block::float_block(-1, 1, 2), Block::float_block(0, 1, 2)}, several},
        {"no block", {}, several},
        {"empty block", {Block::float_block(-1, 1, 0)}, empty},
        // Left to the block-kind check of spec validation.
        {"float and int", {Block::float_block(-1, 1, 2), Block::int_block(0, 3, 1)}, ""},
    };
    // All three DE-family generators share the same space check and messages, differing only in
    // the component name in the prefix.
    for (const char* name : {"gen/de", "gen/de-jde", "gen/de-shade"}) {
        auto gen = detest::builtins().build_generator(name, Value(Object{}));
        ASSERT_TRUE(gen.has_value());
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(name) + ": " + row.label);
            auto ok = (*gen)->validate_space(core::SearchSpace::checked(row.blocks));
            if (row.refusal.empty()) EXPECT_TRUE(ok.has_value());
            else {
                ASSERT_FALSE(ok.has_value());
                EXPECT_EQ(ok.error().display(), "invalid parameter (" + std::string(name) + "): " + row.refusal);
            }
        }
    }
}

TEST(DeSpace, SpecValidationRefusals) {
    using detest::comp;
    const core::SearchSpace space = box(3);
    // Builds an engine from the spec and returns "accepted", or the error text from the first
    // validation step that refuses.
    auto refused = [&](const core::AlgorithmSpec& s, const core::SearchSpace& sp) {
        auto e = core::Engine::from_spec(s, detest::builtins(), sp);
        return e ? std::string("accepted") : e.error().display();
    };
    // Population size is checked against each component's min_pop of 4 before the space is looked
    // at.
    EXPECT_EQ(refused(detest::oracle_spec("de_rand1", 3, 100), space),
              "component `gen/de` requires population size >= 4, but pop_size is 3");
    EXPECT_EQ(refused(detest::oracle_spec("jde", 3, 100), space),
              "component `gen/de-jde` requires population size >= 4, but pop_size is 3");
    // Plain gen/de provides no jde_f key, so the jde-commit adapter's required state key is unmet
    // and the spec is refused.
    EXPECT_EQ(refused(detest::one_stage(10, 100, comp("gen/de"), comp("replace/one-to-one-greedy"),
                                        comp("adapter/jde-commit")),
                      space),
              "component `adapter/jde-commit` requires state key `jde_f` but no component provides it");
    // The block-kind check refuses the int block, which validate_space itself would have let
    // through.
    EXPECT_EQ(refused(detest::oracle_spec("de_rand1", 10, 100),
                      core::SearchSpace::checked({core::Block::float_block(-1, 1, 2), core::Block::int_block(0, 3, 1)})),
              "component `gen/de` does not support block type `int`");
    // An empty Float block passes the block-kind check and reaches validate_space, whose refusal
    // is reported with its parameter prefix.
    EXPECT_EQ(refused(detest::oracle_spec("jde", 10, 100), core::SearchSpace::checked({core::Block::float_block(-1, 1, 0)})),
              "invalid parameter (gen/de-jde): differential evolution requires a Float block of at least one value");
    // Ten members over one three-value box satisfy every check.
    EXPECT_EQ(refused(detest::oracle_spec("jde", 10, 100), space), "accepted");
}

// ----------------------------------------------------------------------------
// Trials against the independent model

TEST(DeOracle, TrialsAndDrawsMatchTheModel) {
    // Every oracle case under the "de/" prefix is replayed, and at least five must exist.
    const auto names = detest::cases_from("de/");
    ASSERT_GE(names.size(), 5u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const detest::Case c = detest::load(name);
        auto g = DeGenerator::from_params(Value(c.params));
        ASSERT_TRUE(g.has_value());
        // The box dimension is taken from the first member's single block.
        Harness h(box(c.pop.individuals[0][0].size()), c.seed);
        const auto trials = g->generate(c.pop, h.ctx);
        EXPECT_TRUE(same_bits(trials, c.trials));
        // The next output after generate must match the model's, which shows the generator
        // consumed exactly the model's draws.
        EXPECT_EQ(h.rng.next_u64(), c.next);
    }
}

TEST(JdeOracle, FirstCallMatchesTheModel) {
    const detest::Case c = detest::load("jde/first");
    auto g = JdeGenerator::from_params(Value(c.params));
    ASSERT_TRUE(g.has_value());
    Harness h(box(3), c.seed);
    const auto trials = g->generate(c.pop, h.ctx);
    EXPECT_TRUE(same_bits(trials, c.trials));
    // Each list the model records after the first call must be on the blackboard as an F64List,
    // with the same length and the same bits.
    for (const auto& [key, want] : c.lists) {
        SCOPED_TRACE(key);
        const F64List* got = h.bb.get<F64List>(key);
        ASSERT_NE(got, nullptr);
        ASSERT_EQ(got->size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(same_bits((*got)[i], want[i])) << i;
    }
    EXPECT_EQ(h.rng.next_u64(), c.next);
}

TEST(DeOracle, WholeRunsMatchTheModel) {
    for (const char* name : {"run/de_rand1/weighted_sphere", "run/de_best1/weighted_sphere", "run/jde/weighted_sphere"}) {
        SCOPED_TRACE(name);
        const detest::Replay r = detest::replay(name);
        // The lengths are asserted equal first, so the loop below compares every recorded
        // evaluation.
        ASSERT_EQ(r.got.size(), r.want.size());
        for (std::size_t i = 0; i < r.want.size(); ++i)
            ASSERT_TRUE(same_bits(r.got[i], r.want[i])) << "evaluation " << i << ": " << r.got[i] << " vs " << r.want[i];
    }
}

// ----------------------------------------------------------------------------
// Trials: worked cases

// The draws of one target, in order: r0, r1, r2 (each redrawn while taken),
// j_rand, then one uniform for every other coordinate.
TEST(DeTrials, DrawOrderOfOneTarget) {
    // Member k holds (k, 10k, 100k), so each coordinate of a trial shows which members it came
    // from.
    core::Population pop;
    for (int k = 0; k < 4; ++k)
        pop.individuals.push_back(detest::floats({k * 1.0, k * 10.0, k * 100.0}));
    pop.fitness = {4, 3, 2, 1};
    DeGenerator g;
    g.f = 0.5;
    g.cr = 0.5;
    Harness h(box(3), 42);
    // The mirror starts where generate starts and replays only target 0's draws, which come first.
    core::RngStream mirror = h.rng;
    const auto trials = g.generate(pop, h.ctx);

    // Redraws below the population size until the index is not already taken; target 0 is always
    // taken.
    auto other = [&](std::vector<std::size_t> taken) {
        for (;;) {
            const auto r = static_cast<std::size_t>(mirror.next_below(4));
            if (std::find(taken.begin(), taken.end(), r) == taken.end()) return r;
        }
    };
    // r0, r1 and r2 are distinct from each other and from the target.
    const std::size_t r0 = other({0}), r1 = other({0, r0}), r2 = other({0, r0, r1});
    // j_rand is drawn below the dimension, 3.
    const auto j_rand = static_cast<std::size_t>(mirror.next_below(3));
    const auto& x = [&](std::size_t m) -> const std::vector<double>& { return pop.individuals[m][0].as_float(); };
    std::vector<double> want(3);
    for (std::size_t j = 0; j < 3; ++j) {
        // The || short-circuits, so coordinate j_rand consumes no uniform. The mutant is computed
        // as (x_r1 - x_r2) * F + x_r0 in that order so the bits match. For example, with r0=1,
        // r1=2, r2=3 and j=0, it gives (2 - 3) * 0.5 + 1 = 0.5.
        const bool mutant = j == j_rand || mirror.next_f64() < 0.5;
        want[j] = mutant ? (x(r1)[j] - x(r2)[j]) * 0.5 + x(r0)[j] : x(0)[j];
    }
    EXPECT_EQ(trials[0][0].as_float(), want);
}

TEST(DeTrials, ZeroScaleCopiesTheBase) {
    // F = 0 makes every mutant value the base value: rand1 takes another
    // member, best1 the first best member, never a NaN.
    const core::Population pop = scalars({10, 20, 30, 40, 50}, {5, kNaN, 1, 1, 3});
    // The fitness values put a NaN at member 1 and a tie at 1 between members 2 and 3; best1 must
    // pick member 2, worth 30.
    for (auto strategy : {DeStrategy::Rand1, DeStrategy::Best1}) {
        DeGenerator g;
        g.f = 0.0;
        g.strategy = strategy;
        // With one coordinate, j_rand is always 0, so every trial is exactly its mutant whatever
        // cr is.
        Harness h(box(1), 7);
        const auto trials = g.generate(pop, h.ctx);
        ASSERT_EQ(trials.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            const double v = trials[i][0].as_float().at(0);
            // Every trial, including the one for member 2 itself, must be 30. Under rand1 the base
            // is another member, and all values differ, so the trial never equals the target's
            // value.
            if (strategy == DeStrategy::Best1) EXPECT_EQ(v, 30.0) << i;
            else EXPECT_NE(v, pop.individuals[i][0].as_float()[0]) << i;
        }
    }
}

TEST(DeTrials, FourMembersUseTheThreeOthers) {
    // With one value per member, F = 1 and distinct powers of two, the
    // trial (x_r1 - x_r2) + x_base shows which members took part.
    const core::Population pop = scalars({1, 2, 4, 8}, {4, 3, 2, 1});
    DeGenerator g;
    g.f = 1.0;
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        Harness h(box(1), seed);
        const auto trials = g.generate(pop, h.ctx);
        for (std::size_t i = 0; i < 4; ++i) {
            const double v = trials[i][0].as_float()[0];
            double others = 0;
            for (std::size_t k = 0; k < 4; ++k)
                if (k != i) others += pop.individuals[k][0].as_float()[0];
            // base + r1 - r2 over the three others: some sign pattern of
            // them, never the target.
            bool found = false;
            for (std::size_t k = 0; k < 4; ++k) {
                if (k == i) continue;
                const double xk = pop.individuals[k][0].as_float()[0];
                // Powers of two make each sum unique, so a match can only come from the three
                // others.
                found = found || v == others - 2 * xk;
            }
            EXPECT_TRUE(found) << "seed " << seed << " target " << i << " trial " << v;
        }
    }
    // best1: best = member 3; r1 and r2 are the two members other than i and
    // the best.
    g.strategy = DeStrategy::Best1;
    // Under best1 the base is member 3 (value 8), and r1 and r2 are members 1 and 2, so trial 0 is
    // 8 + 2 - 4 = 6 or 8 + 4 - 2 = 10.
    Harness h(box(1), 3);
    const auto trials = g.generate(pop, h.ctx);
    const double t0 = trials[0][0].as_float()[0];
    EXPECT_TRUE(t0 == 8 + 2 - 4 || t0 == 8 + 4 - 2) << t0;
}

TEST(DeTrials, ZeroCrossoverChangesOneCoordinate) {
    // Only the case's population is used; seed 1 and cr 0 are set here, so only the j_rand
    // coordinate can take the mutant value. The count can be 0 if the mutant equals the target.
    const detest::Case c = detest::load("de/rand1-np4-cr0");
    DeGenerator g;
    g.cr = 0.0;
    Harness h(box(5), 1);
    const auto trials = g.generate(c.pop, h.ctx);
    for (std::size_t i = 0; i < trials.size(); ++i) {
        std::size_t changed = 0;
        for (std::size_t j = 0; j < 5; ++j) changed += trials[i][0].as_float()[j] != c.pop.individuals[i][0].as_float()[j];
        EXPECT_LE(changed, 1u) << i;
    }
}

TEST(DeTrials, FaultsOnPopulationsThatValidationExcludes) {
    DeGenerator de;
    JdeGenerator jde;
    Harness h(box(2), 1);
    const core::Population three = scalars({1, 2, 3}, {0, 0, 0});
    // Below four members both generators fault from generate, which only populations kept out by
    // spec validation can trigger.
    EXPECT_EQ(fault_text([&] { de.generate(three, h.ctx); }), "gen/de requires a population of at least 4 (pop_size=3)");
    EXPECT_EQ(fault_text([&] { jde.generate(three, h.ctx); }),
              "gen/de-jde requires a population of at least 4 (pop_size=3)");

    core::Population ints = scalars({1, 2, 3, 4}, {0, 0, 0, 0});
    // A member whose block holds ints reaches the unreachable branch of the float read.
    ints.individuals[2] = {core::BlockValues::ints({1})};
    EXPECT_EQ(fault_text([&] { de.generate(ints, h.ctx); }), "internal error: entered unreachable code");

    core::Population blockless = scalars({1, 2, 3, 4}, {0, 0, 0, 0});
    blockless.individuals[1].clear();
    // rfind(..., 0) == 0 checks that the text starts with "index out of range"; a member with no
    // block is indexed past its end.
    EXPECT_EQ(fault_text([&] { de.generate(blockless, h.ctx); }).rfind("index out of range", 0), 0u);

    // A donor shorter than the target.
    core::Population ragged = scalars({1, 2, 3, 4}, {0, 0, 0, 0});
    // Every donor has two values and target 0 has three, so coordinate 2 of a donor is out of
    // range.
    for (std::size_t k = 0; k < 4; ++k) ragged.individuals[k] = detest::floats({1.0 * k, 2.0});
    ragged.individuals[0] = detest::floats({0.0, 1.0, 2.0});
    EXPECT_EQ(fault_text([&] { de.generate(ragged, h.ctx); }).rfind("index out of range", 0), 0u);
}

// ----------------------------------------------------------------------------
// jDE

TEST(Jde, FirstGenerationStartsFromTheDefaults) {
    const detest::Case c = detest::load("jde/first");
    JdeGenerator g;
    Harness h(box(3), 2);
    g.generate(c.pop, h.ctx);
    // With an empty blackboard, the previous lists are the defaults, one per member (the case has
    // 7), and the previous fitness is a copy of the population's.
    EXPECT_EQ(*h.bb.get<F64List>("jde_f_prev"), F64List(7, 0.5));
    EXPECT_EQ(*h.bb.get<F64List>("jde_cr_prev"), F64List(7, 0.9));
    EXPECT_EQ(*h.bb.get<F64List>("jde_fit_prev"), c.pop.fitness);
}

TEST(Jde, RenewalProbabilities) {
    const detest::Case c = detest::load("jde/first");
    // tau1 = 0: F never renewed, though its test draw is still taken (the
    // stream ends where the same generation with tau1 = 1e-300 ends).
    JdeGenerator never;
    never.tau1 = 0.0;
    JdeGenerator almost = never;
    almost.tau1 = 1e-300;
    Harness a(box(3), 9), b(box(3), 9);
    // The same seed is used for both. Equal streams afterwards show that tau1 = 0 still takes the
    // renewal test draw, since 1e-300 almost never renews.
    never.generate(c.pop, a.ctx);
    almost.generate(c.pop, b.ctx);
    EXPECT_EQ(*a.bb.get<F64List>("jde_f"), F64List(7, 0.5));
    EXPECT_EQ(a.rng, b.rng);

    // tau1 = 1: every F renewed, in [f_lower, f_lower + f_upper).
    JdeGenerator always;
    always.tau1 = 1.0;
    // With every F renewed as f_lower + u * f_upper, each F lies in [0.9, 1.0). Over five
    // generations the lists persist on the blackboard, and none may remain at the default 0.5.
    always.f_lower = 0.9;
    always.f_upper = 0.1;
    Harness h(box(3), 9);
    for (int gen = 0; gen < 5; ++gen) {
        always.generate(c.pop, h.ctx);
        for (double f : *h.bb.get<F64List>("jde_f")) {
            EXPECT_GE(f, 0.9);
            EXPECT_LT(f, 1.0);
            EXPECT_NE(f, 0.5);
        }
    }
}

TEST(Jde, StateRestartsWhenThePopulationSizeChanges) {
    const detest::Case c = detest::load("jde/first");
    JdeGenerator g;
    Harness h(box(3), 4);
    // Lists of 3 entries do not match the 7 members, so they are discarded and the previous lists
    // restart from the defaults.
    h.bb.insert("jde_f", F64List(3, 0.25));
    h.bb.insert("jde_cr", F64List(3, 0.25));
    g.generate(c.pop, h.ctx);
    EXPECT_EQ(*h.bb.get<F64List>("jde_f_prev"), F64List(7, 0.5));
    EXPECT_EQ(*h.bb.get<F64List>("jde_cr_prev"), F64List(7, 0.9));
    // A valid jde_f without jde_cr is a fault.
    Harness k(box(3), 4);
    k.bb.insert("jde_f", F64List(7, 0.25));
    // A jde_f of the right length makes jde_cr mandatory.
    EXPECT_EQ(fault_text([&] { g.generate(c.pop, k.ctx); }), "blackboard key `jde_cr` does not hold a f64-list");
}

TEST(Jde, CommitRestoresMembersWhoseFitnessKeptItsBits) {
    // Members 0 and 2 kept their bit patterns (their trials lost); member 1
    // improved; member 3 went from +0 to -0 and member 4 from one NaN to
    // another with other bits: both count as changed. Member 5 kept its
    // value but lies beyond the shortest list, so it is left alone.
    const double other_nan = std::bit_cast<double>(std::bit_cast<std::uint64_t>(kNaN) | 1);
    core::Population pop = scalars({0, 0, 0, 0, 0, 0}, {3.0, 2.0, kNaN, -0.0, other_nan, 5.0});
    Harness h(box(1), 1);
    h.bb.insert("jde_fit_prev", F64List{3.0, 3.0, kNaN, 0.0, kNaN, 5.0});
    h.bb.insert("jde_f_prev", F64List{0.1, 0.2, 0.3, 0.4, 0.5, 0.55});
    // jde_cr_prev has five entries, the shortest list, so only members 0 to 4 are compared. Member
    // 0 (3.0 then 3.0) and member 2 (NaN then the same NaN) get back 0.1/0.6 and 0.3/0.8. Member 1
    // (3.0 then 2.0), member 3 (+0 then -0) and member 4 keep 1 and 2.
    h.bb.insert("jde_cr_prev", F64List{0.6, 0.7, 0.8, 0.9, 0.95});
    h.bb.insert("jde_f", F64List{1, 1, 1, 1, 1, 1});
    h.bb.insert("jde_cr", F64List{2, 2, 2, 2, 2, 2});
    JdeCommitAdapter().adapt(pop, h.ctx);
    EXPECT_EQ(*h.bb.get<F64List>("jde_f"), (F64List{0.1, 1, 0.3, 1, 1, 1}));
    EXPECT_EQ(*h.bb.get<F64List>("jde_cr"), (F64List{0.6, 2, 0.8, 2, 2, 2}));
}

TEST(Jde, CommitWithoutItsKeysChangesNothing) {
    core::Population pop = scalars({0, 0}, {1.0, 2.0});
    // If any one of the three previous lists is missing, jde_f and jde_cr stay as they were.
    for (const char* missing : {"jde_fit_prev", "jde_f_prev", "jde_cr_prev"}) {
        SCOPED_TRACE(missing);
        Harness h(box(1), 1);
        for (const char* key : {"jde_fit_prev", "jde_f_prev", "jde_cr_prev"})
            if (std::string(key) != missing) h.bb.insert(key, F64List{1.0, 2.0});
        h.bb.insert("jde_f", F64List{7, 7});
        h.bb.insert("jde_cr", F64List{8, 8});
        JdeCommitAdapter().adapt(pop, h.ctx);
        EXPECT_EQ(*h.bb.get<F64List>("jde_f"), (F64List{7, 7}));
        EXPECT_EQ(*h.bb.get<F64List>("jde_cr"), (F64List{8, 8}));
    }
}

TEST(Jde, PresetStageKeepsTheWinnersParameters) {
    // One generation with the preset stage by hand: generate, replace
    // greedily, commit. Winners keep the F and CR of their trials, losers
    // get back the ones they had.
    const detest::Case c = detest::load("jde/first");
    // tau1 = tau2 = 1 renews every F and CR, so the renewed values differ from the previous
    // defaults of 0.5 and 0.9.
    auto g = JdeGenerator::from_params(Value(Object{{"tau1", 1.0}, {"tau2", 1.0}}));
    Harness h(box(3), 5);
    core::Population pop = c.pop;
    const auto trials = g->generate(pop, h.ctx);
    const F64List renewed_f = *h.bb.get<F64List>("jde_f");
    const F64List renewed_cr = *h.bb.get<F64List>("jde_cr");
    std::vector<double> tfit;
    // The trials are scored with the same sphere the case's fitness uses, so the greedy replacer
    // compares like with like.
    for (const auto& t : trials) tfit.push_back(detest::WeightedSphere::sphere(t[0].as_float()));
    const core::Population before = pop;
    auto rep = detest::builtins().build_replacer("replace/one-to-one-greedy", Value(Object{}));
    (*rep)->replace(pop, trials, tfit, h.ctx);
    JdeCommitAdapter().adapt(pop, h.ctx);
    std::size_t winners = 0;
    for (std::size_t i = 0; i < pop.size(); ++i) {
        // A winner is a trial with strictly lower fitness. Losers and ties keep their old member,
        // whose fitness bits are unchanged, so commit restores 0.5 and 0.9.
        const bool won = tfit[i] < before.fitness[i];
        winners += won;
        EXPECT_EQ(h.bb.get<F64List>("jde_f")->at(i), won ? renewed_f[i] : 0.5) << i;
        EXPECT_EQ(h.bb.get<F64List>("jde_cr")->at(i), won ? renewed_cr[i] : 0.9) << i;
    }
    // With seed 5 the generation must have both winners and losers, so both branches of the check
    // run.
    EXPECT_GT(winners, 0u);
    EXPECT_LT(winners, pop.size());
}

// The index draws reuse the stream's rejection zone per bound; they must be
// the stream's own draws, rejections included (bounds near 2^64 reject
// often).
TEST(DeDraws, BelowIsTheStreamsOwnDraw) {
    // The bounds range from trivial (1) to ones whose rejection zone is large: just above 2^63
    // about half of the raw outputs are rejected.
    for (std::uint64_t n : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{3}, std::uint64_t{100},
                            (std::uint64_t{1} << 63) + 1, ~std::uint64_t{0} - 5, ~std::uint64_t{0}}) {
        SCOPED_TRACE(n);
        // Each bound seeds its own stream, and b replays it with the stream's own next_below.
        core::RngStream a = core::RngStream::from_master(n, {});
        core::RngStream b = a;
        const components::de::Below below(n);
        // 2000 equal results, followed by equal stream states, show that Below consumes exactly
        // the draws next_below consumes, rejections included.
        for (int k = 0; k < 2000; ++k) ASSERT_EQ(below(a), b.next_below(n)) << k;
        EXPECT_EQ(a, b);
    }
    core::RngStream r = core::RngStream::from_master(1, {});
    const core::RngStream before = r;
    // A default Below has n = 0, and it fails the assertion before drawing, so r is unchanged.
    EXPECT_EQ(fault_text([&] { components::de::Below()(r); }), "assertion failed: n > 0");
    EXPECT_EQ(r, before);
}
