/*
 * Tests the permutation operators: order crossover (ox_child and the pair built on it), the
 * Fisher-Yates shuffle, and the OX, swap-mutation and combined GA generators plus the random
 * initialiser. Hand-built cases fix where the kept segment lands and the order in which the other
 * values are filled; randomised runs check only that children stay permutations. Draw counts are
 * proven against a model stream advanced by hand, and the generator tests pin check order,
 * defaults, meta() and faults.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "components/data/ga_test_support.hpp"
#include "components/genetic/permutation_ops.hpp"
#include "core/fault.hpp"

using namespace movra;
using components::GaPermGenerator;
using components::OxGenerator;
using components::Perm;
using components::PermRandomInit;
using components::PermSwapGenerator;
using core::Block;
using core::BlockValues;
using core::RngStream;
using core::SearchSpace;
using core::json::Object;
using core::json::Value;
using gatest::Harness;
using gatest::fault_text;
using gatest::population;
using gatest::refusal;

namespace {

// Wraps each Perm as a one-member permutation block value.
core::Population perm_pop(std::vector<Perm> members) {
    return gatest::one_block_pop(std::move(members), BlockValues::permutation);
}

// Sorts its by-value copy; a permutation of 0..n-1 then has i at index i, so repeats and
// out-of-range values fail. An empty Perm passes.
bool is_permutation(Perm p) {
    std::sort(p.begin(), p.end());
    for (std::size_t i = 0; i < p.size(); ++i)
        if (p[i] != i) return false;
    return true;
}

}  // namespace

// The cut is inclusive: the child keeps s[lo..hi] in place, then takes f's remaining values in f's
// own order and writes them from position hi + 1 onward, wrapping to the start. In the first case
// s keeps 1, 2, 3 at positions 1 to 3, and f gives 5, 4, 0, written at positions 4, 5 and then 0,
// so the child is 0 1 2 3 5 4.
TEST(OxChild, SegmentThenFillInTheFillParentsOrder) {
    struct Case {
        Perm s, f;
        std::size_t lo, hi;
        Perm child;
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, 1, 3, {0, 1, 2, 3, 5, 4}},
        {{5, 4, 3, 2, 1, 0}, {0, 1, 2, 3, 4, 5}, 1, 3, {5, 4, 3, 2, 0, 1}},
        {{3, 1, 0, 2}, {0, 1, 2, 3}, 0, 3, {3, 1, 0, 2}},
        {{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, 3, 4, {2, 1, 0, 3, 4}},
        {{0, 1, 2, 3, 4}, {2, 4, 0, 1, 3}, 0, 1, {0, 1, 2, 4, 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(components::ox_child(c.s, c.f, c.lo, c.hi), c.child);
}

TEST(OxChild, BrokenParentsEndInFaults) {
    EXPECT_THROW(components::ox_child(Perm{0, 1, 2}, Perm{0, 1, 7}, 0, 1), core::Fault);  // value beyond n
    EXPECT_THROW(components::ox_child(Perm{0, 1, 2}, Perm{0, 1}, 0, 1), core::Fault);     // too short to fill
    EXPECT_THROW(components::ox_child(Perm{0, 1, 2}, Perm{2, 2, 2}, 0, 0), core::Fault);  // repeated fill value
    EXPECT_THROW(components::ox_child(Perm{0, 1, 2}, Perm{2, 1, 0}, 1, 3), core::Fault);  // cut beyond n
}

TEST(OxPair, CutsAreDistinctAndChildrenArePermutations) {
    RngStream rng = RngStream::from_master(6, {});
    for (int rep = 0; rep < 200; ++rep) {
        auto [c1, c2] = components::ox_pair(Perm{0, 1, 2, 3, 4, 5, 6}, Perm{6, 2, 4, 0, 5, 1, 3}, rng);
        ASSERT_TRUE(is_permutation(c1));
        ASSERT_TRUE(is_permutation(c2));
    }
    // n = 2: the segment is the whole parent.
    auto [a, b] = components::ox_pair(Perm{1, 0}, Perm{0, 1}, rng);
    EXPECT_EQ(a, (Perm{1, 0}));
    EXPECT_EQ(b, (Perm{0, 1}));
    EXPECT_EQ(fault_text([&] { components::ox_pair(Perm{0, 1}, Perm{0, 1, 2}, rng); }),
              "gen/ox requires equal-length parents");
    EXPECT_EQ(fault_text([&] { components::ox_pair(Perm{0}, Perm{0}, rng); }),
              "gen/ox requires a permutation of length >= 2 (n=1)");
}

// Lengths 0 and 1 need no swap and must leave the stream untouched.
TEST(FisherYates, DrawsBelowShrinkingBounds) {
    for (std::uint64_t n : {0u, 1u}) {
        RngStream rng = RngStream::from_master(1, {});
        const RngStream before = rng;
        EXPECT_EQ(components::fisher_yates_shuffle(n, rng).size(), n);
        EXPECT_EQ(rng, before);
    }
    RngStream rng = RngStream::from_master(1, {});
    RngStream model = rng;
    // For n = 3 the model redoes the shuffle from the identity: it swaps slot 2 with a slot drawn
    // below 3, then slot 1 with one drawn below 2. That is two draws in all, and both the result
    // and the stream must match.
    Perm p = components::fisher_yates_shuffle(3, rng);
    Perm want{0, 1, 2};
    std::swap(want[2], want[model.next_below(3)]);
    std::swap(want[1], want[model.next_below(2)]);
    EXPECT_EQ(p, want);
    EXPECT_EQ(rng, model);
}

// tournament_k is checked before the crossover rate, and pc before p_m; messages name pc even when
// p_c was given. The OX default rate is 0.8, and a present non-number p_c falls back to that
// default instead of using pc.
TEST(PermutationGenerators, ParameterChecksAndDefaults) {
    using C = core::ComponentError;
    EXPECT_EQ(refusal<OxGenerator>({{"tournament_k", 0}}), C::invalid_param("gen/ox", "tournament_k must be >= 1"));
    EXPECT_EQ(refusal<OxGenerator>({{"p_c", 1.5}}), C::invalid_param("gen/ox", "pc outside [0,1]: 1.5"));
    EXPECT_EQ(refusal<GaPermGenerator>({{"pc", 2.0}, {"p_m", 2.0}}), C::invalid_param("gen/ga-perm", "pc outside [0,1]: 2"));
    EXPECT_EQ(refusal<GaPermGenerator>({{"p_m", 2.0}}), C::invalid_param("gen/ga-perm", "p_m outside [0,1]: 2"));
    EXPECT_EQ(refusal<PermSwapGenerator>({{"p_m", -1}}), C::invalid_param("gen/perm-swap", "p_m outside [0,1]: -1"));
    EXPECT_EQ(OxGenerator::from_params(Value(Object{}))->p_c, 0.8);
    EXPECT_EQ(GaPermGenerator::from_params(Value(Object{{"p_c", "x"}, {"pc", 0.1}}))->p_c, 0.8);
}

// Each generator refuses a second Permutation block and a length-1 permutation under its own name,
// while length 2 is accepted.
TEST(PermutationGenerators, MetaAndSpaceCheck) {
    const auto ox = OxGenerator::from_params(Value(Object{})).value();
    const auto swap = PermSwapGenerator::from_params(Value(Object{})).value();
    const auto ga = GaPermGenerator::from_params(Value(Object{})).value();
    const core::Generator* gens[] = {&ox, &swap, &ga};
    const std::uint64_t min_pop[] = {2, 1, 2};
    for (int i = 0; i < 3; ++i) {
        const core::ComponentMeta m = gens[i]->meta();
        const std::string name(m.name);
        EXPECT_EQ(m.min_pop, min_pop[i]);
        EXPECT_EQ(m.blocks, (std::vector<std::string>{"permutation"}));
        EXPECT_TRUE(gens[i]->validate_space(SearchSpace::checked({Block::permutation(2)})).has_value());
        auto two = gens[i]->validate_space(SearchSpace::checked({Block::permutation(3), Block::permutation(3)}));
        ASSERT_FALSE(two.has_value());
        EXPECT_EQ(two.error(), core::ComponentError::invalid_param(
                                   name, "permutation operators require a single Permutation block"));
        auto one = gens[i]->validate_space(SearchSpace::checked({Block::permutation(1)}));
        ASSERT_FALSE(one.has_value());
        EXPECT_EQ(one.error(),
                  core::ComponentError::invalid_param(name, name + " requires a permutation of length >= 2 (n=1)"));
    }
    // For the initialiser, only the name and block kind are checked.
    const core::ComponentMeta init = PermRandomInit{}.meta();
    EXPECT_EQ(init.name, "init/perm-random");
    EXPECT_EQ(init.blocks, (std::vector<std::string>{"permutation"}));
}

// With p_m 1, each child differs from its parent at exactly two positions, one swap of two
// distinct slots; kids[i] lines up with parents[i].
TEST(PermSwap, ProbabilityOneSwapsExactlyOnce) {
    Harness h(SearchSpace::checked({Block::permutation(5)}), 4);
    const auto kids = PermSwapGenerator::from_params(Value(Object{{"p_m", 1.0}}))
                          ->generate(perm_pop({{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}}), h.ctx);
    const Perm parents[] = {{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}};
    for (int i = 0; i < 2; ++i) {
        const Perm& c = kids[i][0].as_permutation();
        int moved = 0;
        for (std::size_t j = 0; j < 5; ++j) moved += c[j] != parents[i][j];
        EXPECT_EQ(moved, 2);
    }
}

// The initialiser takes several Permutation blocks of different lengths and shuffles each; five
// members come back, each with both blocks.
TEST(PermRandomInit, ShufflesEveryBlock) {
    Harness h(SearchSpace::checked({Block::permutation(4), Block::permutation(6)}), 8);
    const auto members = PermRandomInit{}.initialize(5, h.ctx);
    ASSERT_EQ(members.size(), 5u);
    for (const auto& g : members) {
        ASSERT_EQ(g.size(), 2u);
        EXPECT_EQ(g[0].size(), 4u);
        EXPECT_EQ(g[1].size(), 6u);
        EXPECT_TRUE(is_permutation(g[0].as_permutation()));
        EXPECT_TRUE(is_permutation(g[1].as_permutation()));
    }
    // A non-Permutation first block and a later non-Permutation block fault with different
    // messages, and an empty space is also a Fault.
    Harness wrong(SearchSpace::checked({Block::binary(4)}), 8);
    EXPECT_EQ(fault_text([&] { PermRandomInit{}.initialize(1, wrong.ctx); }),
              "permutation operators require a single Permutation block");
    Harness later(SearchSpace::checked({Block::permutation(3), Block::binary(4)}), 8);
    EXPECT_EQ(fault_text([&] { PermRandomInit{}.initialize(1, later.ctx); }),
              "permutation operators require Permutation blocks");
    Harness none(SearchSpace::checked({}), 8);
    EXPECT_THROW(PermRandomInit{}.initialize(1, none.ctx), core::Fault);
}

// The pair generators fault on one member, and the length-1 and wrong-kind checks also run at
// generate time, not only in validate_space.
TEST(PermutationGenerators, Faults) {
    Harness h(SearchSpace::checked({Block::permutation(3)}), 1);
    const auto ga = GaPermGenerator::from_params(Value(Object{})).value();
    EXPECT_EQ(fault_text([&] { ga.generate(perm_pop({{0, 1, 2}}), h.ctx); }),
              "gen/ga-perm requires a population of at least 2 (pop_size=1)");
    Harness one(SearchSpace::checked({Block::permutation(1)}), 1);
    EXPECT_EQ(fault_text([&] { ga.generate(perm_pop({{0}, {0}}), one.ctx); }),
              "gen/ga-perm requires a permutation of length >= 2 (n=1)");
    const auto swap = PermSwapGenerator::from_params(Value(Object{})).value();
    EXPECT_EQ(fault_text([&] { swap.generate(perm_pop({{0}}), one.ctx); }),
              "gen/perm-swap requires a permutation of length >= 2 (n=1)");
    Harness wrong(SearchSpace::checked({Block::categorical(3, 3)}), 1);
    EXPECT_EQ(fault_text([&] { swap.generate(perm_pop({{0, 1, 2}}), wrong.ctx); }),
              "permutation operators require a single Permutation block");
    const auto ox = OxGenerator::from_params(Value(Object{})).value();
    EXPECT_EQ(fault_text([&] { ox.generate(perm_pop({{0, 1, 2}}), h.ctx); }),
              "gen/ox requires a population of at least 2 (pop_size=1)");
    // Categorical values in a Permutation space fault on the value itself.
    const core::Population cats = population({{BlockValues::categories({0, 1, 2})}, {BlockValues::categories({0, 1, 2})}}, {0, 0});
    EXPECT_EQ(fault_text([&] { ox.generate(cats, h.ctx); }), "permutation operators require a Permutation block value");
}
