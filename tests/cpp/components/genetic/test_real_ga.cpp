/*
 * Tests the real-coded GA generator and, through a shared oracle, every single-block genetic
 * component against recorded children and stream positions. The oracle test builds each component
 * from a registry holding all five operator families. It compares the children bit for bit and
 * checks the next u64 drawn afterwards, which proves both the values and the number of draws. The
 * GaReal tests pin defaults, aliases, parameter checks, meta(), space checks, the draw count with
 * operators switched off, and that mutation never yields NaN or leaves the bounds.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "components/data/ga_test_support.hpp"
#include "components/genetic/binary_ops.hpp"
#include "components/genetic/categorical_ops.hpp"
#include "components/genetic/integer_ops.hpp"
#include "components/genetic/permutation_ops.hpp"
#include "components/genetic/real_ga.hpp"
#include "core/fault.hpp"

using namespace movra;
using components::GaRealGenerator;
using core::Block;
using core::BlockValues;
using core::Genotype;
using core::SearchSpace;
using gatest::Harness;
using gatest::population;
using gatest::same_bits;

namespace {

// Registers the five single-block operator families that the oracle test builds from; gen/compound
// cases are skipped there.
core::Registry single_block_registry() {
    core::Registry r;
    components::register_real_ga(r);
    components::register_permutation_ops(r);
    components::register_binary_ops(r);
    components::register_integer_ops(r);
    components::register_categorical_ops(r);
    return r;
}

core::json::Value obj(core::json::Object o) { return core::json::Value(std::move(o)); }

// Builds a generator from a JSON object and assumes the parameters are accepted.
GaRealGenerator ga_real(core::json::Object o = {}) { return GaRealGenerator::from_params(obj(std::move(o))).value(); }

}  // namespace

// Every single-block generator and the permutation initialiser against the
// independent model: same children, and the stream left at the same place.
TEST(GeneticOracle, ChildrenAndDrawCountMatchTheModel) {
    const core::Registry reg = single_block_registry();
    std::size_t ran = 0;
    for (const gatest::OracleCase& c : gatest::load_cases()) {
        if (c.component == "gen/compound") continue;
        SCOPED_TRACE(c.label);
        Harness h(SearchSpace::checked(c.blocks), c.seed);
        std::vector<Genotype> kids;
        // The initialiser is asked for exactly as many members as the case records, so the counts
        // compare like for like.
        if (c.component == "init/perm-random") {
            auto init = reg.build_initializer(c.component, c.params);
            ASSERT_TRUE(init.has_value());
            kids = (*init)->initialize(c.children.size(), h.ctx);
        } else {
            auto gen = reg.build_generator(c.component, c.params);
            ASSERT_TRUE(gen.has_value()) << gen.error().display();
            kids = (*gen)->generate(c.pop, h.ctx);
        }
        ASSERT_EQ(kids.size(), c.children.size());
        for (std::size_t i = 0; i < kids.size(); ++i) EXPECT_TRUE(same_bits(kids[i], c.children[i])) << "child " << i;
        // An equal next u64 shows that the component made exactly the recorded number of draws.
        EXPECT_EQ(h.rng.next_u64(), c.next);
        ++ran;
    }
    // Keeps a missing or truncated case file from letting the loop pass with few or no cases.
    EXPECT_GE(ran, 25u);
}

TEST(GaReal, ParametersDefaultsAliasesAndChecks) {
    const GaRealGenerator d = ga_real();
    EXPECT_EQ(d.k, 2u);
    EXPECT_EQ(d.p_c, 0.9);
    EXPECT_FALSE(d.p_m.has_value());
    EXPECT_EQ(d.eta_c, 15.0);
    EXPECT_EQ(d.eta_m, 20.0);

    EXPECT_EQ(ga_real({{"pc", 0.5}}).p_c, 0.5);
    // A present p_c wins over pc even when it is not a number, and the default 0.9 is then used.
    EXPECT_EQ(ga_real({{"pc", 0.5}, {"p_c", "x"}}).p_c, 0.9);
    // An integer 1 is accepted as a rate.
    EXPECT_EQ(ga_real({{"p_c", 1}}).p_c, 1.0);
    // A tournament_k given as 3.0, as a negative number or as a string is ignored rather than
    // refused, leaving k at 2.
    EXPECT_EQ(ga_real({{"tournament_k", 3.0}}).k, 2u);
    EXPECT_EQ(ga_real({{"tournament_k", -3}}).k, 2u);
    EXPECT_EQ(ga_real({{"tournament_k", "3"}}).k, 2u);
    EXPECT_EQ(ga_real({{"pm_per_gene", 1.5}}).p_m, 1.5);  // no range test
    // eta_c is not range-checked here, unlike in the integer operators.
    EXPECT_EQ(ga_real({{"eta_c", -1}}).eta_c, -1.0);

    struct Bad {
        core::json::Object params;
        std::string message;
    };
    // tournament_k is checked before the rate, and the rate message names pc whichever key was
    // used; NaN counts as out of range.
    const Bad bad[] = {
        {{{"tournament_k", 0}, {"pc", 7.0}}, "tournament_k must be >= 1"},
        {{{"pc", 1.5}}, "pc outside [0,1]: 1.5"},
        {{{"p_c", 2.0}}, "pc outside [0,1]: 2"},
        {{{"p_c", -0.25}}, "pc outside [0,1]: -0.25"},
        {{{"p_c", std::nan("")}}, "pc outside [0,1]: NaN"},
    };
    for (const Bad& b : bad) {
        auto r = GaRealGenerator::from_params(obj(b.params));
        ASSERT_FALSE(r.has_value()) << b.message;
        EXPECT_EQ(r.error(), core::ComponentError::invalid_param("gen/ga-real", b.message));
    }
}

TEST(GaReal, MetaAndSpaceCheck) {
    const GaRealGenerator g = ga_real();
    const core::ComponentMeta m = g.meta();
    EXPECT_EQ(m.name, "gen/ga-real");
    EXPECT_EQ(m.min_pop, 1u);
    EXPECT_EQ(m.blocks, (std::vector<std::string>{"float"}));
    EXPECT_TRUE(m.requires_.empty() && m.provides.empty());

    EXPECT_TRUE(g.validate_space(SearchSpace::checked({Block::float_block(0, 1, 3)})).has_value());
    const core::ComponentError refused =
        core::ComponentError::invalid_param("gen/ga-real", "real-coded operators require a single Float block");
    // An empty space and a space with two Float blocks both get the same refusal.
    for (const SearchSpace& s : {SearchSpace::checked({}),
                                 SearchSpace::checked({Block::float_block(0, 1, 3), Block::float_block(0, 1, 2)})}) {
        auto r = g.validate_space(s);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), refused);
    }
    // A block of another kind is left to spec validation's block-kind check.
    for (const SearchSpace& s : {SearchSpace::checked({Block::int_block(0, 1, 3)}),
                                 SearchSpace::checked({Block::float_block(0, 1, 3), Block::int_block(0, 1, 3)})})
        EXPECT_TRUE(g.validate_space(s).has_value());
}

TEST(GaReal, EmptyPopulationDrawsNothing) {
    Harness h(SearchSpace::checked({Block::float_block(-1, 1, 3)}), 9);
    const core::RngStream before = h.rng;
    EXPECT_TRUE(ga_real().generate(core::Population{}, h.ctx).empty());
    EXPECT_EQ(h.rng, before);
}

// With the crossover and mutation switched off the children are the
// parents, and the draws are one crossover draw per pair plus one per gene.
TEST(GaReal, SwitchedOffOperatorsStillDraw) {
    Harness h(SearchSpace::checked({Block::float_block(-1, 1, 3)}), 9);
    const core::Population pop = population({{BlockValues::floats({0.1, 0.2, 0.3})}}, {1.0});
    const auto kids = ga_real({{"p_c", 0.0}, {"pm_per_gene", 0.0}, {"tournament_k", 1}}).generate(pop, h.ctx);
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_EQ(kids[0][0].as_float(), (std::vector<double>{0.1, 0.2, 0.3}));
    // The model starts from the same seed. It makes two next_below(1) draws, one per parent of the
    // pair, then seven next_f64: one crossover draw plus one per gene for both children, 1 + 2 x
    // 3, although only one child is returned.
    core::RngStream model = core::RngStream::from_master(9, {});
    model.next_below(1);
    model.next_below(1);
    for (int i = 0; i < 7; ++i) model.next_f64();
    EXPECT_EQ(h.rng, model);
}

// A child gene left far outside the bounds by crossover is brought inside
// before it is mutated: never NaN, always within the bounds.
TEST(GaReal, MutatedGenesOutsideTheBoundsNeverBecomeNaN) {
    Harness h(SearchSpace::checked({Block::float_block(0.0, 1.0, 4)}), 3);
    const core::Population pop = population(
        {{BlockValues::floats({0.0, 1.0, 0.0, 1.0})}, {BlockValues::floats({1.0, 0.0, 1.0, 0.0})}}, {0.0, 1.0});
    // eta_c 0.05 spreads crossover children far from their parents, and pm_per_gene 1 mutates
    // every gene, so genes often reach mutation from outside [0, 1].
    const auto g = ga_real({{"eta_c", 0.05}, {"eta_m", 2.5}, {"pm_per_gene", 1.0}, {"p_c", 1.0}});
    for (int gen = 0; gen < 200; ++gen)
        for (const Genotype& kid : g.generate(pop, h.ctx))
            for (double x : kid[0].as_float()) {
                ASSERT_FALSE(std::isnan(x));
                ASSERT_GE(x, 0.0);
                ASSERT_LE(x, 1.0);
            }
}

// Bounds whose width overflows to infinity: the mutation's arithmetic breaks
// down, and the gene then stays where it was rather than becoming NaN.
TEST(GaReal, MutationUnderAnOverflowingWidthNeverGivesNaN) {
    // hi - lo is 3.4e308, past the largest double, so the width overflows to infinity; one gene
    // sits exactly on hi.
    const double lo = -1.7e308, hi = 1.7e308;
    Harness h(SearchSpace::unchecked({Block::float_block(lo, hi, 4)}), 5);
    const core::Population pop = population(
        {{BlockValues::floats({1e308, -1e308, 0.0, hi})}, {BlockValues::floats({1e308, -1e308, 0.0, hi})}}, {0.0, 1.0});
    // p_c 0 isolates mutation, and every gene is mutated.
    const auto g = ga_real({{"p_c", 0.0}, {"pm_per_gene", 1.0}});
    for (int gen = 0; gen < 50; ++gen)
        for (const Genotype& kid : g.generate(pop, h.ctx))
            for (double x : kid[0].as_float()) {
                ASSERT_FALSE(std::isnan(x));
                ASSERT_GE(x, lo);
                ASSERT_LE(x, hi);
            }
}

// Kind mismatches between space and values, and NaN bounds, are Faults at generate time rather
// than refusals.
TEST(GaReal, BrokenPreconditionsAreFaults) {
    const core::Population floats = population({{BlockValues::floats({0.1, 0.2})}}, {0.0});
    {
        Harness h(SearchSpace::checked({Block::int_block(0, 3, 2)}), 1);
        EXPECT_THROW(ga_real().generate(floats, h.ctx), core::Fault);
    }
    {
        Harness h(SearchSpace::checked({Block::float_block(0, 1, 2)}), 1);
        const core::Population ints = population({{BlockValues::ints({1, 2})}}, {0.0});
        EXPECT_THROW(ga_real().generate(ints, h.ctx), core::Fault);
    }
    {  // NaN bounds: the first mutated gene's clamp refuses them.
        Harness h(SearchSpace::unchecked({Block::float_block(std::nan(""), 1.0, 2)}), 1);
        EXPECT_THROW(ga_real({{"pm_per_gene", 1.0}}).generate(floats, h.ctx), core::Fault);
    }
}
