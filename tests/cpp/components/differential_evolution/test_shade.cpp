// SHADE and L-SHADE: parameters, trials and whole runs against the
// independent model in data/de_oracle.py, the replacer and its archive, the
// history means, the population reduction, and an objective that is +inf on
// half the box.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <tuple>

#include "components/data/de_support.hpp"
#include "components/data/ga_test_support.hpp"
#include "components/differential_evolution/shade.hpp"
#include "core/spares.hpp"

using namespace movra;
using components::LpsrAdapter;
using components::ShadeGenerator;
using components::ShadeHistoryAdapter;
using components::ShadeLshadeAdapter;
using components::ShadeReplacer;
using core::F64List;
using core::Genotype;
using core::GenotypeList;
using core::Usize;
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

// Members holding their own index as their one value, with these fitnesses.
core::Population indexed(std::vector<double> fit) {
    // Member i holds the single float value i, so after a reorder, cut or replacement firsts()
    // shows which original members remain; the fitnesses are taken as given, NaN included.
    core::Population p;
    for (std::size_t i = 0; i < fit.size(); ++i) p.individuals.push_back(detest::floats({static_cast<double>(i)}));
    p.fitness = std::move(fit);
    return p;
}

// The one value of each genotype.
std::vector<double> firsts(const std::vector<Genotype>& gs) {
    std::vector<double> out;
    // Reads the first value of the first block, the layout that indexed() and detest::floats
    // build.
    for (const Genotype& g : gs) out.push_back(g.at(0).as_float().at(0));
    return out;
}

}  // namespace

// ----------------------------------------------------------------------------
// Parameters

TEST(ShadeParams, DefaultsReadingRulesAndRefusals) {
    struct Row {
        Object params;
        std::uint64_t h;
        double p;
    };
    // The defaults are h = 6 and p = 0.11. An h that is fractional, negative or a string, and a p
    // given as a string, are ignored rather than refused, so those rows read back the defaults.
    // The bounds h = 1 and p = 1 are accepted.
    const Row accepted[] = {
        {{}, 6, 0.11},
        {{{"h", 6.5}}, 6, 0.11},
        {{{"h", -3}}, 6, 0.11},
        {{{"h", "8"}}, 6, 0.11},
        {{{"h", 6.0}}, 6, 0.11},
        {{{"h", 1}, {"p", 1}}, 1, 1.0},
        {{{"p", "0.5"}}, 6, 0.11},
    };
    for (const Row& row : accepted) {
        auto g = ShadeGenerator::from_params(Value(row.params));
        ASSERT_TRUE(g.has_value()) << g.error().display();
        EXPECT_EQ(g->h, row.h);
        EXPECT_EQ(g->p, row.p);
    }
    // h is checked before p, since the row with h = 0 and p = 5 reports only h. p must lie in
    // (0,1]: zero, values above one, negatives and infinity are refused, and each is echoed in the
    // message.
    const std::pair<Object, const char*> refused[] = {
        {{{"h", 0}}, "h must be > 0"},
        {{{"h", 0}, {"p", 5}}, "h must be > 0"},
        {{{"p", 0}}, "p must be finite and in (0,1]: 0"},
        {{{"p", 1.25}}, "p must be finite and in (0,1]: 1.25"},
        {{{"p", -0.1}}, "p must be finite and in (0,1]: -0.1"},
        {{{"p", kInf}}, "p must be finite and in (0,1]: inf"},
    };
    for (const auto& [params, message] : refused)
        EXPECT_EQ(refusal<ShadeGenerator>(params).display(),
                  std::string("invalid parameter (gen/de-shade): ") + message);
}

TEST(LpsrParams, OneReaderForBothAdapters) {
    // n_init has no default, and a fractional, negative or string value counts as absent. n_min
    // defaults to 4; 0 gets its own message, and 1 to 3 are refused as too small. An n_init below
    // the effective n_min is refused, so n_min 2.0 falls back to 4 and n_init 0 reports 4.
    const std::pair<Object, std::string> refused[] = {
        {{}, "n_init is required"},
        {{{"n_init", 180.0}}, "n_init is required"},
        {{{"n_init", -5}}, "n_init is required"},
        {{{"n_init", "180"}}, "n_init is required"},
        {{{"n_init", 180}, {"n_min", 0}}, "n_min must be >= 1: 0"},
        {{{"n_init", 180}, {"n_min", 3}},
         "n_min must be >= 4, the smallest population differential evolution varies: 3"},
        {{{"n_init", 180}, {"n_min", 1}},
         "n_min must be >= 4, the smallest population differential evolution varies: 1"},
        {{{"n_init", 3}}, "n_init (3) must be >= n_min (4)"},
        {{{"n_init", 0}, {"n_min", 2.0}}, "n_init (0) must be >= n_min (4)"},
        {{{"n_init", 9}, {"n_min", 10}}, "n_init (9) must be >= n_min (10)"},
    };
    for (const auto& [params, message] : refused) {
        // Both adapters read their sizes through the same reader, so the refusal carries the
        // adapter/lpsr label even for ShadeLshadeAdapter.
        const std::string want = "invalid parameter (adapter/lpsr): " + message;
        EXPECT_EQ(refusal<LpsrAdapter>(params).display(), want);
        EXPECT_EQ(refusal<ShadeLshadeAdapter>(params).display(), want);
    }
    // A string n_min is ignored and the default 4 applies.
    auto a = ShadeLshadeAdapter::from_params(Value(Object{{"n_init", 180}, {"n_min", "x"}}));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->reduction.n_init, 180u);
    EXPECT_EQ(a->reduction.n_min, 4u);
    // n_init equal to n_min is allowed.
    auto b = LpsrAdapter::from_params(Value(Object{{"n_init", 4}, {"n_min", 4}}));
    ASSERT_TRUE(b.has_value());
}

TEST(ShadeSpec, ValidationRefusals) {
    using detest::comp;
    const core::SearchSpace space = box(3);
    // Builds an engine from the spec over a three-dimensional box and returns its error text, or
    // "accepted" when it builds.
    auto verdict = [&](const core::AlgorithmSpec& s) {
        auto e = core::Engine::from_spec(s, detest::builtins(), space);
        return e ? std::string("accepted") : e.error().display();
    };
    const auto gen = comp("gen/de-shade");
    // A parameter refusal from a stage's component comes through the engine unchanged.
    EXPECT_EQ(verdict(detest::one_stage(20, 1000, gen, comp("replace/shade"),
                                        comp("adapter/shade-lshade", Object{{"n_init", 20}, {"n_min", 3}}))),
              "invalid parameter (adapter/lpsr): n_min must be >= 4, the smallest population differential "
              "evolution varies: 3");
    // Components declare blackboard keys they need, and a spec is refused when no component in it
    // provides one; gen/de with replace/one-to-one-greedy provides no shade_archive for
    // adapter/lpsr.
    EXPECT_EQ(verdict(detest::one_stage(20, 1000, comp("gen/de"), comp("replace/one-to-one-greedy"),
                                        comp("adapter/lpsr", Object{{"n_init", 20}}))),
              "component `adapter/lpsr` requires state key `shade_archive` but no component provides it");
    EXPECT_EQ(verdict(detest::one_stage(20, 1000, comp("gen/de"), comp("replace/shade"), std::nullopt)),
              "component `replace/shade` requires state key `shade_f` but no component provides it");
    EXPECT_EQ(verdict(detest::one_stage(20, 1000, gen, comp("replace/one-to-one-greedy"),
                                        comp("adapter/shade-history"))),
              "component `adapter/shade-history` requires state key `shade_sf` but no component provides it");
    // The minimum population of four for gen/de-shade is checked when the engine is built.
    EXPECT_EQ(verdict(detest::oracle_spec("shade", 3, 1000)),
              "component `gen/de-shade` requires population size >= 4, but pop_size is 3");
    EXPECT_EQ(verdict(detest::oracle_spec("lshade", 20, 1000)), "accepted");
    // Plain adapter/lpsr needs only what gen/de-shade and replace/shade provide, not the history
    // keys.
    EXPECT_EQ(verdict(detest::one_stage(20, 1000, gen, comp("replace/shade"),
                                        comp("adapter/lpsr", Object{{"n_init", 20}}))),
              "accepted");
}

// ----------------------------------------------------------------------------
// Against the independent model

TEST(ShadeOracle, GeneratorCallsMatchTheModel) {
    for (const char* name : {"shade/first", "shade/archive"}) {
        SCOPED_TRACE(name);
        const detest::Case c = detest::load(name);
        auto g = ShadeGenerator::from_params(Value(c.params));
        ASSERT_TRUE(g.has_value());
        Harness h(box(c.pop.individuals[0][0].size()), c.seed);
        // An empty state means the first generation, where the generator creates its memories;
        // otherwise memories, slot index and archive are seeded so that the generator reads them.
        if (!c.state.empty()) {
            h.bb.insert("shade_mf", c.state.at("shade_mf"));
            h.bb.insert("shade_mcr", c.state.at("shade_mcr"));
            h.bb.insert("shade_k", Usize{2});
            h.bb.insert("shade_archive", c.archive);
        }
        // Trials are compared bit for bit, so any difference in draw order or arithmetic shows.
        const auto trials = g->generate(c.pop, h.ctx);
        EXPECT_TRUE(same_bits(trials, c.trials));
        // Every per-member list the model recorded, keyed by blackboard name, must exist with the
        // same length and bits.
        for (const auto& [key, want] : c.lists) {
            SCOPED_TRACE(key);
            const F64List* got = h.bb.get<F64List>(key);
            ASSERT_NE(got, nullptr);
            ASSERT_EQ(got->size(), want.size());
            for (std::size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(same_bits((*got)[i], want[i])) << i;
        }
        // The next draw after generation matches the model's, so the generator consumed exactly as
        // many random numbers.
        EXPECT_EQ(h.rng.next_u64(), c.next);
    }
}

TEST(ShadeOracle, WholeRunsMatchTheModel) {
    // Each replay runs a whole algorithm and collects objective values in evaluation order; the
    // half_inf runs include +inf values, which same_bits compares exactly.
    for (const char* name : {"run/shade/weighted_sphere", "run/lshade/weighted_sphere", "run/shade/half_inf",
                             "run/lshade/half_inf"}) {
        SCOPED_TRACE(name);
        const detest::Replay r = detest::replay(name);
        ASSERT_EQ(r.got.size(), r.want.size());
        for (std::size_t i = 0; i < r.want.size(); ++i)
            ASSERT_TRUE(same_bits(r.got[i], r.want[i])) << "evaluation " << i << ": " << r.got[i] << " vs " << r.want[i];
    }
}

// ----------------------------------------------------------------------------
// Generator

TEST(ShadeGenerator, PbestCount) {
    // The rows follow np·p rounded up: 4·0.11 = 0.44 gives 1, 10·0.11 = 1.1 gives 2, 50·0.02 = 1.0
    // gives 1 while 50·0.021 = 1.05 gives 2, and 18·0.11 = 1.98 gives 2.
    const std::tuple<std::size_t, double, std::size_t> rows[] = {
        {4, 0.11, 1}, {10, 0.11, 2}, {100, 0.11, 11}, {7, 1.0, 7}, {50, 0.02, 1}, {50, 0.021, 2}, {18, 0.11, 2},
    };
    for (const auto& [np, p, want] : rows) EXPECT_EQ(components::shade_pcount(np, p), want) << np << " " << p;
}

TEST(ShadeGenerator, FirstGenerationCreatesTheState) {
    const detest::Case c = detest::load("shade/first");
    ShadeGenerator g;
    // The generator is default-constructed, so h = 6 and the memories get six slots.
    Harness h(box(3), 8);
    g.generate(c.pop, h.ctx);
    // Memories start at 0.5 in each of the h slots, the slot index at 0 and the archive empty.
    EXPECT_EQ(*h.bb.get<F64List>("shade_mf"), F64List(6, 0.5));
    EXPECT_EQ(*h.bb.get<F64List>("shade_mcr"), F64List(6, 0.5));
    EXPECT_EQ(h.bb.get<Usize>("shade_k")->value, 0u);
    EXPECT_TRUE(h.bb.get<GenotypeList>("shade_archive")->empty());
    // Each drawn F lies in (0,1] and each CR in [0,1].
    for (double f : *h.bb.get<F64List>("shade_f")) {
        EXPECT_GT(f, 0.0);
        EXPECT_LE(f, 1.0);
    }
    for (double cr : *h.bb.get<F64List>("shade_cr")) {
        EXPECT_GE(cr, 0.0);
        EXPECT_LE(cr, 1.0);
    }
    // Memories of another size start over; an archive of another type is a
    // fault.
    h.bb.insert("shade_mf", F64List(2, 0.9));
    // A stale slot index is reset as well when the memories are rebuilt.
    h.bb.insert("shade_k", Usize{1});
    g.generate(c.pop, h.ctx);
    EXPECT_EQ(*h.bb.get<F64List>("shade_mf"), F64List(6, 0.5));
    EXPECT_EQ(h.bb.get<Usize>("shade_k")->value, 0u);
    h.bb.insert("shade_archive", F64List{});
    EXPECT_EQ(fault_text([&] { g.generate(c.pop, h.ctx); }),
              "blackboard key `shade_archive` does not hold a genotype-list");
    // The generator rechecks the minimum population of four at call time, apart from spec
    // validation.
    EXPECT_EQ(fault_text([&] { g.generate(indexed({1, 2, 3}), h.ctx); }),
              "gen/de-shade requires a population of at least 4 (pop_size=3)");
}

// ----------------------------------------------------------------------------
// Replacer

struct ReplacerFixture {
    Harness h{box(1), 21};
    // Member 1 has a NaN fitness, to show how the replacer compares against it.
    core::Population pop = indexed({1.0, kNaN, 3.0, 4.0});
    ReplacerFixture(GenotypeList archive = {}) {
        // Per-member F and CR and the parents' fitnesses before replacement: the state the
        // replacer reads, and the source of its gains.
        h.bb.insert("shade_f", F64List{0.1, 0.2, 0.3, 0.4});
        h.bb.insert("shade_cr", F64List{0.5, 0.6, 0.7, 0.8});
        h.bb.insert("shade_fit_prev", pop.fitness);
        h.bb.insert("shade_archive", std::move(archive));
    }
    void replace(std::vector<double> tfit) {
        std::vector<Genotype> trials;
        // Trial i holds 10 + i, apart from members (0 to 3) and archive entries (100 up), so
        // firsts() tells where each genotype ended.
        for (std::size_t i = 0; i < tfit.size(); ++i) trials.push_back(detest::floats({10.0 + i}));
        ShadeReplacer().replace(pop, std::move(trials), std::move(tfit), h.ctx);
    }
    const F64List& list(const char* key) { return *h.bb.get<F64List>(key); }
};

TEST(ShadeReplacer, SuccessesArchiveAndRecords) {
    ReplacerFixture fx;
    // Trial 0 ties its parent, trial 1 is a number against a NaN parent,
    // trial 2 is NaN, trial 3 improves by 2; a fifth trial has no member.
    fx.replace({1.0, 7.0, kNaN, 2.0, -100.0});
    // Only trials 1 and 3 replace their parents: a tie keeps the parent, as does a NaN trial,
    // while any number beats a NaN parent.
    EXPECT_EQ(firsts(fx.pop.individuals), (std::vector<double>{0, 11, 2, 13}));
    EXPECT_TRUE(same_bits(fx.pop.fitness[1], 7.0));
    EXPECT_EQ(fx.pop.fitness[3], 2.0);
    // Replaced parents, not losing trials, go to the archive, in member order.
    EXPECT_EQ(firsts(*fx.h.bb.get<GenotypeList>("shade_archive")), (std::vector<double>{1, 3}));
    // Only successful members' F and CR are recorded; the tie contributes nothing.
    EXPECT_EQ(fx.list("shade_sf"), (F64List{0.2, 0.4}));
    EXPECT_EQ(fx.list("shade_scr"), (F64List{0.6, 0.8}));
    ASSERT_EQ(fx.list("shade_dw").size(), 2u);
    // The gain for member 1 is NaN since its parent's fitness is NaN; member 3 gains 4 − 2 = 2.
    EXPECT_TRUE(std::isnan(fx.list("shade_dw")[0]));
    EXPECT_EQ(fx.list("shade_dw")[1], 2.0);
}

TEST(ShadeReplacer, ArchiveIsCappedAtThePopulationSize) {
    GenotypeList full;
    for (double v : {100.0, 101.0, 102.0, 103.0}) full.push_back(detest::floats({v}));
    // The archive starts at its cap, the population size of four.
    ReplacerFixture fx(full);
    core::GenotypeSpares spares(16);
    fx.h.ctx.spares = &spares;
    // A copy of the stream predicts the replacer's draw.
    core::RngStream mirror = fx.h.rng;
    // Only trial 3 (3.5 against 4) succeeds: trials 0 and 2 lose at 5, and a NaN trial against a
    // NaN parent keeps the parent.
    fx.replace({5.0, kNaN, 5.0, 3.5});
    // The fifth genotype (parent 3) went in, then one of the five left, at a
    // position drawn from the replacer's stream.
    std::vector<double> want{100, 101, 102, 103, 3};
    const auto gone = static_cast<std::ptrdiff_t>(mirror.next_below(5));
    const double removed = want[static_cast<std::size_t>(gone)];
    want.erase(want.begin() + gone);
    EXPECT_EQ(firsts(*fx.h.bb.get<GenotypeList>("shade_archive")), want);
    // Equal streams afterwards show the replacer drew exactly one number.
    EXPECT_EQ(fx.h.rng, mirror);
    // The removed genotype went back to the run, then the three losing
    // trials (given back last, taken first).
    std::vector<double> back;
    while (spares.size() > 0) back.push_back(spares.take().at(0).as_float().at(0));
    EXPECT_EQ(back, (std::vector<double>{12, 11, 10, removed}));
}

TEST(ShadeReplacer, MissingStateIsAFault) {
    ReplacerFixture fx;
    // shade_cr holding a plain number instead of a list.
    fx.h.bb.insert("shade_cr", 0.5);
    EXPECT_EQ(fault_text([&] { fx.replace({0.0}); }), "blackboard key `shade_cr` does not hold a f64-list");
}

// ----------------------------------------------------------------------------
// History update

struct History {
    Harness h{box(1), 1};
    // Every slot starts at 0.5, and k names the slot the next write goes to.
    explicit History(std::size_t slots, std::uint64_t k = 0) {
        h.bb.insert("shade_mf", F64List(slots, 0.5));
        h.bb.insert("shade_mcr", F64List(slots, 0.5));
        h.bb.insert("shade_k", Usize{k});
    }
    // Writes the success lists, then runs the history adapter, which works from the blackboard
    // alone, so an empty population serves.
    void update(F64List sf, F64List scr, F64List dw) {
        h.bb.insert("shade_sf", std::move(sf));
        h.bb.insert("shade_scr", std::move(scr));
        h.bb.insert("shade_dw", std::move(dw));
        core::Population none;
        ShadeHistoryAdapter().adapt(none, h.ctx);
    }
    const F64List& mf() { return *h.bb.get<F64List>("shade_mf"); }
    const F64List& mcr() { return *h.bb.get<F64List>("shade_mcr"); }
    std::uint64_t k() { return h.bb.get<Usize>("shade_k")->value; }
};

TEST(ShadeHistory, WeightedMeans) {
    History one(6, 2);
    // A single success writes its own F and CR into slot k = 2 and advances k to 3; the success
    // lists are cleared afterwards.
    one.update({0.6}, {0.3}, {12.5});
    EXPECT_EQ(one.mf(), (F64List{0.5, 0.5, 0.6, 0.5, 0.5, 0.5}));
    EXPECT_EQ(one.mcr(), (F64List{0.5, 0.5, 0.3, 0.5, 0.5, 0.5}));
    EXPECT_EQ(one.k(), 3u);
    EXPECT_TRUE(one.h.bb.get<F64List>("shade_sf")->empty());
    EXPECT_TRUE(one.h.bb.get<F64List>("shade_scr")->empty());
    EXPECT_TRUE(one.h.bb.get<F64List>("shade_dw")->empty());

    // Gains 1 and 3: weights 0.25 and 0.75; the Lehmer mean is
    // 0.52 / 0.7 as accumulated in index order.
    History two(6, 5);
    two.update({0.4, 0.8}, {0.2, 0.6}, {1.0, 3.0});
    // F uses the Lehmer mean: (0.25·0.16 + 0.75·0.64) / (0.25·0.4 + 0.75·0.8) = 0.52 / 0.7.
    EXPECT_EQ(two.mf()[5], 0.742857142857143);
    // CR uses the plain weighted mean 0.25·0.2 + 0.75·0.6 = 0.5, one rounding step short in
    // floating point; k wraps from 5 to 0 with six slots.
    EXPECT_EQ(two.mcr()[5], 0.49999999999999994);
    EXPECT_EQ(two.k(), 0u);

    // One slot: always slot 0, k stays 0.
    History single(1);
    single.update({0.6}, {0.3}, {1.0});
    single.update({0.9}, {0.1}, {1.0});
    EXPECT_EQ(single.mf(), F64List{0.9});
    EXPECT_EQ(single.k(), 0u);
}

TEST(ShadeHistory, MemoriesStayWhenThereIsNothingFiniteToWrite) {
    struct Row {
        const char* label;
        F64List sf, scr, dw;
    };
    // No row has a finite weighted mean: no successes, an infinite or NaN gain, or two gains of
    // 1e308 whose sum overflows to infinity.
    const Row rows[] = {
        {"no success", {}, {}, {}},
        {"a parent at +inf", {0.6, 0.2}, {0.3, 0.9}, {kInf, 1.0}},
        {"a NaN parent", {0.6}, {0.3}, {kNaN}},
        {"gains whose sum overflows", {0.6, 0.2}, {0.3, 0.9}, {1e308, 1e308}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        History hist(4, 1);
        hist.update(row.sf, row.scr, row.dw);
        // None of them writes a slot or advances k, yet the success lists are still cleared.
        EXPECT_EQ(hist.mf(), F64List(4, 0.5));
        EXPECT_EQ(hist.mcr(), F64List(4, 0.5));
        EXPECT_EQ(hist.k(), 1u);
        EXPECT_TRUE(hist.h.bb.get<F64List>("shade_sf")->empty());
    }
    History bare(4);
    core::Population none;
    ShadeHistoryAdapter().adapt(none, bare.h.ctx);  // absent lists count as empty
    EXPECT_EQ(bare.k(), 0u);
}

TEST(ShadeHistory, FaultsOnMissingState) {
    History hist(3);
    // sf and scr have two entries but dw one; the mismatch faults with a text starting "index out
    // of range", which rfind from position 0 checks as a prefix.
    EXPECT_EQ(fault_text([&] { hist.update({0.5, 0.5}, {0.5, 0.5}, {1.0}); }).rfind("index out of range", 0), 0u);
    // k stored as a double instead of a usize.
    hist.h.bb.insert("shade_k", 0.0);
    EXPECT_EQ(fault_text([&] { hist.update({0.5}, {0.5}, {1.0}); }), "blackboard key `shade_k` does not hold a usize");
}

// ----------------------------------------------------------------------------
// Linear population size reduction

TEST(Lpsr, TargetSizes) {
    const std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t> rows[] = {
        // n_init, n_min, used, budget, target
        {180, 4, 360, 100000, 179}, {180, 4, 50000, 100000, 92}, {180, 4, 100000, 100000, 4},
        {10, 4, 25, 100, 9},        {10, 4, 0, 100, 10},         {10, 4, 5, 0, 4},
        {10, 4, 200, 100, 4},
    };
    for (const auto& [n_init, n_min, used, budget, want] : rows)
        EXPECT_EQ(components::lpsr_target(n_init, n_min, used, budget), want) << used << "/" << budget;
}

struct Reduction {
    Harness h{box(1), 33};
    LpsrAdapter a;
    // Sets the sizes directly, along with the evaluation counters that set the target.
    Reduction(std::uint64_t n_init, std::uint64_t n_min, std::uint64_t used, std::uint64_t budget) {
        a.n_init = n_init;
        a.n_min = n_min;
        h.eval.evals_used = used;
        h.eval.budget = budget;
    }
};

TEST(Lpsr, DropsTheWorstLastOfEqualsNaNFirst) {
    // used equals budget, so the target is n_min = 4 and two of the six go.
    Reduction r(6, 4, 100, 100);
    core::Population pop = indexed({1.0, kNaN, 5.0, 5.0, 0.0, 2.0});
    r.a.adapt(pop, r.h.ctx);
    // The NaN member goes first, then the worst finite one, and of the two 5.0s the later index
    // goes; survivors keep their order.
    EXPECT_EQ(firsts(pop.individuals), (std::vector<double>{0, 2, 4, 5}));
    EXPECT_EQ(pop.fitness, (std::vector<double>{1.0, 5.0, 0.0, 2.0}));

    // Three members 1, 5, 5 cut to two: the later 5 goes.
    LpsrAdapter two;
    two.n_init = 3;
    two.n_min = 2;
    core::Population small = indexed({1.0, 5.0, 5.0});
    r.h.eval.evals_used = 100;
    two.adapt(small, r.h.ctx);
    EXPECT_EQ(firsts(small.individuals), (std::vector<double>{0, 1}));
}

TEST(Lpsr, ArchiveAndPerMemberListsFollowTheSize) {
    // 8 − 4·50/100 = 6, so members 0 and 1, the worst with fitness 8 and 7, go.
    Reduction r(8, 4, 50, 100);  // target 6
    core::GenotypeSpares spares(16);
    r.h.ctx.spares = &spares;
    core::Population pop = indexed({8, 7, 6, 5, 4, 3, 2, 1});
    GenotypeList archive;
    for (double v : {100.0, 101.0, 102.0, 103.0, 104.0, 105.0, 106.0, 107.0}) archive.push_back(detest::floats({v}));
    r.h.bb.insert("shade_archive", archive);
    r.h.bb.insert("shade_f", F64List{1, 2, 3, 4, 5, 6, 7, 8});
    r.h.bb.insert("shade_cr", F64List{1, 2, 3});
    r.h.bb.insert("shade_fit_prev", F64List{1, 2, 3, 4, 5, 6, 7, 8});
    core::RngStream mirror = r.h.rng;
    r.a.adapt(pop, r.h.ctx);
    EXPECT_EQ(firsts(pop.individuals), (std::vector<double>{2, 3, 4, 5, 6, 7}));
    std::vector<double> want = firsts(archive), removed;
    // Mirrors the trim: each removal draws a position below the archive's current size until six
    // remain. Removed entries are prepended because the spares hand back the last one given first.
    while (want.size() > 6) {
        const auto at = static_cast<std::ptrdiff_t>(mirror.next_below(want.size()));
        removed.insert(removed.begin(), want[static_cast<std::size_t>(at)]);
        want.erase(want.begin() + at);
    }
    EXPECT_EQ(firsts(*r.h.bb.get<GenotypeList>("shade_archive")), want);
    // The dropped members (0, then 1) and archive entries went back to the
    // run; the last given back is taken first.
    removed.push_back(1);
    removed.push_back(0);
    std::vector<double> back;
    while (spares.size() > 0) back.push_back(spares.take().at(0).as_float().at(0));
    EXPECT_EQ(back, removed);
    // Per-member lists are cut to the new size by keeping their first six entries; a list already
    // shorter, like shade_cr, stays as it is.
    EXPECT_EQ(*r.h.bb.get<F64List>("shade_f"), (F64List{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(*r.h.bb.get<F64List>("shade_cr"), (F64List{1, 2, 3}));
    EXPECT_EQ(*r.h.bb.get<F64List>("shade_fit_prev"), (F64List{1, 2, 3, 4, 5, 6}));
}

TEST(Lpsr, NothingLeavesAPopulationBelowTheTarget) {
    // Nothing used yet, so the target is n_init = 100, above the five members.
    Reduction r(100, 4, 0, 1000);
    core::Population pop = indexed({3, 1, 2, 5, 4});
    GenotypeList archive(7, detest::floats({9.0}));
    r.h.bb.insert("shade_archive", archive);
    r.a.adapt(pop, r.h.ctx);
    EXPECT_EQ(pop.size(), 5u);
    // The archive is still trimmed to the population.
    EXPECT_EQ(r.h.bb.get<GenotypeList>("shade_archive")->size(), 5u);
}

TEST(Lpsr, LshadeAdapterUpdatesHistoryThenReduces) {
    // n_init 6 with the default n_min 4; used equals budget, so the target is 4.
    auto a = ShadeLshadeAdapter::from_params(Value(Object{{"n_init", 6}}));
    ASSERT_TRUE(a.has_value());
    History hist(3);
    hist.h.eval.evals_used = 1000;
    hist.h.eval.budget = 1000;
    core::Population pop = indexed({6, 5, 4, 3, 2, 1});
    // A generation without success: memories untouched, population reduced.
    hist.h.bb.insert("shade_sf", F64List{});
    a->adapt(pop, hist.h.ctx);
    EXPECT_EQ(pop.size(), 4u);
    // With no success, memories and k are unchanged, and the population still drops to 4.
    EXPECT_EQ(hist.mf(), F64List(3, 0.5));
    EXPECT_EQ(hist.k(), 0u);
    // With one success: slot 0 written, then nothing left to reduce.
    hist.h.bb.insert("shade_sf", F64List{0.7});
    hist.h.bb.insert("shade_scr", F64List{0.2});
    hist.h.bb.insert("shade_dw", F64List{0.5});
    a->adapt(pop, hist.h.ctx);
    // The history update runs first, and 0.7 lands in slot 0.
    EXPECT_EQ(hist.mf(), (F64List{0.7, 0.5, 0.5}));
    EXPECT_EQ(pop.size(), 4u);
}

// ----------------------------------------------------------------------------
// An objective that is +inf on half the box

TEST(ShadeInfinity, MemoriesStayFiniteGenerationAfterGeneration) {
    // Stage by hand so that the memories can be looked at after every
    // generation: parents at +inf give infinite gains, which must never reach
    // a memory slot (a NaN there would make the F redraws endless).
    const detest::WeightedSphere problem(3, true);
    Harness h(box(3), 17);
    // The initial population uses its own stream from the master seed, apart from the harness
    // stream the components draw from.
    core::RngStream init = core::RngStream::from_master(17, {9});
    core::Population pop;
    for (int i = 0; i < 20; ++i) {
        std::vector<double> x(3);
        for (double& v : x) v = init.next_f64() * 10.0 - 5.0;
        pop.fitness.push_back(problem.value(x));
        pop.individuals.push_back(detest::floats(std::move(x)));
    }
    ShadeGenerator gen;
    ShadeReplacer rep;
    ShadeHistoryAdapter hist;
    std::size_t infinite_generations = 0, updates = 0;
    for (int g = 0; g < 200; ++g) {
        auto trials = gen.generate(pop, h.ctx);
        std::vector<double> tfit;
        for (Genotype& t : trials) {
            // Trials are clamped to the box here, since this hand-built loop has no boundary
            // stage.
            for (double& v : t[0].as_float()) v = std::clamp(v, -5.0, 5.0);
            tfit.push_back(problem.value(t[0].as_float()));
        }
        // k changes whenever the history writes a slot, so comparing it before and after counts
        // updates.
        const std::uint64_t k_before = h.bb.get<Usize>("shade_k")->value;
        rep.replace(pop, std::move(trials), std::move(tfit), h.ctx);
        bool infinite = false;
        // A generation counts as infinite if any recorded gain is not finite.
        for (double d : *h.bb.get<F64List>("shade_dw")) infinite = infinite || !std::isfinite(d);
        infinite_generations += infinite;
        hist.adapt(pop, h.ctx);
        updates += h.bb.get<Usize>("shade_k")->value != k_before;
        for (double m : *h.bb.get<F64List>("shade_mf")) {
            // Checked after every generation, so a bad value is caught in the generation that
            // wrote it.
            ASSERT_TRUE(m > 0.0 && m <= 1.0) << "generation " << g << ": " << m;
        }
        for (double m : *h.bb.get<F64List>("shade_mcr")) {
            ASSERT_TRUE(m >= 0.0 && m <= 1.0) << "generation " << g << ": " << m;
        }
    }
    // Both counts confirm that the loop met infinite gains and still updated the memories often.
    EXPECT_GT(infinite_generations, 0u);
    EXPECT_GT(updates, 20u);
    // Every member has left the infinite half, and the best sits at the
    // optimum on its edge, (0, 0.5, 0.5), worth 0.25.
    for (double f : pop.fitness) EXPECT_TRUE(std::isfinite(f));
    // Only the upper side is checked: the best must come within 1e-6 of 0.25.
    EXPECT_LT(*std::min_element(pop.fitness.begin(), pop.fitness.end()) - 0.25, 1e-6);
}

TEST(ShadeInfinity, RunsThroughTheEngineToTheOptimum) {
    const detest::WeightedSphere problem(4, true);
    for (const char* algo : {"shade", "lshade"}) {
        SCOPED_TRACE(algo);
        for (std::uint64_t id = 0; id < 3; ++id) {
            // Each of the three run ids gets 30 members and a budget of 15000 evaluations.
            const core::RunResult r = detest::run(detest::oracle_spec(algo, 30, 15000), problem, 5, id);
            EXPECT_LE(r.evals_used, 15000u);
            // The run must use nearly all its budget without going over.
            EXPECT_GT(r.evals_used, 14900u);
            EXPECT_LT(r.best_f - 0.25, 1e-8) << "run " << id;  // the optimum on the edge
        }
    }
}
