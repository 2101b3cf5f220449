/*
 * Tests the binary genetic operators: the bin_cross_pair crossover helper and the gen/bin-2pt,
 * gen/bit-flip and gen/ga-bin generators. The tests cover which positions crossover may exchange,
 * how many RNG draws each call takes, the order in which parameters are checked, the metadata and
 * space check, and the faults raised during generation. Draw counts are checked by copying the
 * RngStream before a call, advancing the copy by the expected number of next_f64 calls, and
 * comparing the two streams.
 */
#include <gtest/gtest.h>

#include "components/data/ga_test_support.hpp"
#include "components/genetic/binary_ops.hpp"
#include "core/fault.hpp"

using namespace movra;
using components::BinTwoPointGenerator;
using components::BitFlipGenerator;
using components::Bits;
using components::GaBinGenerator;
using core::Block;
using core::BlockValues;
using core::RngStream;
using core::SearchSpace;
using core::json::Object;
using core::json::Value;
using gatest::Harness;
using gatest::population;
using gatest::refusal;

namespace {

// Wraps each bit vector as the single binary block of one member, using the shared helper.
core::Population bit_pop(std::vector<Bits> members) {
    return gatest::one_block_pop(std::move(members), BlockValues::bits);
}

}  // namespace

// With all-zero and all-one parents, each child bit shows which parent it came from.
TEST(BinCrossPair, SegmentRules) {
    const Bits a{0, 0, 0, 0, 0, 0}, b{1, 1, 1, 1, 1, 1};
    RngStream rng = RngStream::from_master(2, {});
    bool saw_exchange = false;
    for (int rep = 0; rep < 300; ++rep) {
        auto [c1, c2] = components::bin_cross_pair(a, b, rng, 1.0);
        ASSERT_EQ(c1.size(), 6u);
        // One contiguous exchanged run [lo, hi), never reaching the last bit.
        EXPECT_EQ(c1[5], 0);
        EXPECT_EQ(c2[5], 1);
        // Each position holds one bit from each parent, so crossover can only swap bits, never
        // duplicate them.
        for (std::size_t i = 0; i < 6; ++i) ASSERT_NE(c1[i], c2[i]);
        int runs = 0;
        // Counts the runs of ones in c1 by their starts; at most one run means the exchanged
        // region is contiguous.
        for (std::size_t i = 0; i < 6; ++i) runs += c1[i] == 1 && (i == 0 || c1[i - 1] == 0);
        EXPECT_LE(runs, 1);
        saw_exchange = saw_exchange || runs == 1;
    }
    // Across 300 tries at least one real exchange must occur, so a crossover that never swaps
    // would fail here.
    EXPECT_TRUE(saw_exchange);
}

TEST(BinCrossPair, ShortParentsAndDrawCounts) {
    struct Case {
        Bits a, b;
        std::size_t draws;
    };
    // Parents of fewer than two bits take only the decision draw; two-bit parents take three draws
    // in all.
    const Case cases[] = {{{}, {}, 1}, {{1}, {0}, 1}, {{1, 0}, {0, 1}, 3}};
    for (const Case& c : cases) {
        RngStream rng = RngStream::from_master(5, {});
        RngStream model = rng;
        auto [c1, c2] = components::bin_cross_pair(c.a, c.b, rng, 1.0);
        // Only parents shorter than two bits are required to come back unchanged.
        if (c.a.size() < 2) {
            EXPECT_EQ(c1, c.a);
            EXPECT_EQ(c2, c.b);
        }
        for (std::size_t i = 0; i < c.draws; ++i) model.next_f64();
        // Stream equality proves the call used exactly c.draws draws.
        EXPECT_EQ(rng, model) << c.a.size() << " bits";
    }
    // Two bits: the only exchangeable position is 0.
    RngStream rng = RngStream::from_master(6, {});
    for (int rep = 0; rep < 100; ++rep) {
        auto [c1, c2] = components::bin_cross_pair(Bits{1, 1}, Bits{0, 0}, rng, 1.0);
        EXPECT_EQ(c1[1], 1);
        EXPECT_EQ(c2[1], 0);
    }
    // p_c 0: no crossover on any draw above 0.
    RngStream r0 = RngStream::from_master(6, {});
    // Three-bit parents come back unchanged when p_c is 0.
    auto [k1, k2] = components::bin_cross_pair(Bits{1, 1, 1}, Bits{0, 0, 0}, r0, 0.0);
    EXPECT_EQ(k1, (Bits{1, 1, 1}));
    EXPECT_EQ(k2, (Bits{0, 0, 0}));
}

// A length mismatch throws core::Fault rather than returning an error value.
TEST(BinCrossPair, ShorterSecondParentIsAFault) {
    RngStream rng = RngStream::from_master(5, {});
    EXPECT_THROW(components::bin_cross_pair(Bits{1, 0, 1}, Bits{0, 1}, rng, 1.0), core::Fault);
}

TEST(BinaryGenerators, ParameterChecksInOrder) {
    using C = core::ComponentError;
    EXPECT_EQ(refusal<BinTwoPointGenerator>({{"tournament_k", 0}, {"p_c", 3.0}}),
              C::invalid_param("gen/bin-2pt", "tournament_k must be >= 1"));
    EXPECT_EQ(refusal<BinTwoPointGenerator>({{"p_c", 1.2}}), C::invalid_param("gen/bin-2pt", "p_c outside [0,1]: 1.2"));
    EXPECT_EQ(refusal<GaBinGenerator>({{"pc", 2}}), C::invalid_param("gen/ga-bin", "p_c outside [0,1]: 2"));
    EXPECT_EQ(refusal<GaBinGenerator>({{"p_c", 2.0}, {"p_m", -0.1}}),
              C::invalid_param("gen/ga-bin", "p_c outside [0,1]: 2"));
    EXPECT_EQ(refusal<GaBinGenerator>({{"p_m", -0.1}}), C::invalid_param("gen/ga-bin", "p_m outside [0,1]: -0.1"));
    EXPECT_EQ(refusal<BitFlipGenerator>({{"p_m", 1.5}}), C::invalid_param("gen/bit-flip", "p_m outside [0,1]: 1.5"));

    // "pc" sets p_c, and a null p_m leaves the optional p_m unset.
    const GaBinGenerator g = GaBinGenerator::from_params(Value(Object{{"pc", 0.7}, {"p_m", nullptr}})).value();
    EXPECT_EQ(g.p_c, 0.7);
    EXPECT_FALSE(g.p_m.has_value());
    // When both spellings are present, p_c wins; if p_c is not a number, the result is the default
    // 0.9, not the value of pc.
    EXPECT_EQ(BinTwoPointGenerator::from_params(Value(Object{{"p_c", 0.3}, {"pc", 0.7}}))->p_c, 0.3);
    EXPECT_EQ(BinTwoPointGenerator::from_params(Value(Object{{"p_c", "x"}, {"pc", 0.7}}))->p_c, 0.9);
}

TEST(BinaryGenerators, MetaAndSpaceCheck) {
    const BinTwoPointGenerator two = BinTwoPointGenerator::from_params(Value(Object{})).value();
    const BitFlipGenerator flip = BitFlipGenerator::from_params(Value(Object{})).value();
    const GaBinGenerator ga = GaBinGenerator::from_params(Value(Object{})).value();
    const core::Generator* gens[] = {&two, &flip, &ga};
    // The two crossover generators need two parents; bit-flip works on a population of one.
    const std::uint64_t min_pop[] = {2, 1, 2};
    for (int i = 0; i < 3; ++i) {
        const core::ComponentMeta m = gens[i]->meta();
        SCOPED_TRACE(std::string(m.name));
        EXPECT_EQ(m.min_pop, min_pop[i]);
        EXPECT_EQ(m.blocks, (std::vector<std::string>{"binary"}));
        EXPECT_TRUE(gens[i]->validate_space(SearchSpace::checked({Block::binary(4)})).has_value());
        // A space of two binary blocks is refused even though both blocks are binary.
        auto two_blocks = gens[i]->validate_space(SearchSpace::checked({Block::binary(4), Block::binary(2)}));
        ASSERT_FALSE(two_blocks.has_value());
        EXPECT_EQ(two_blocks.error(), core::ComponentError::invalid_param(
                                          std::string(m.name), "binary operators require a single Binary block"));
        // A block of another kind is left to spec validation's block-kind check.
        EXPECT_TRUE(gens[i]->validate_space(SearchSpace::checked({Block::categorical(2, 4)})).has_value());
    }
}

// At p_m 1 every bit inverts. Four bits times three members gives exactly 12 draws, one per bit.
TEST(BitFlip, ProbabilityOneInvertsEveryBitWithOneDrawPerBit) {
    Harness h(SearchSpace::checked({Block::binary(4)}), 3);
    RngStream model = h.rng;
    const auto kids = BitFlipGenerator::from_params(Value(Object{{"p_m", 1}}))
                          ->generate(bit_pop({{1, 0, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}}), h.ctx);
    ASSERT_EQ(kids.size(), 3u);
    EXPECT_EQ(kids[0][0].as_binary(), (Bits{0, 1, 0, 0}));
    EXPECT_EQ(kids[1][0].as_binary(), (Bits{1, 1, 1, 1}));
    EXPECT_EQ(kids[2][0].as_binary(), (Bits{0, 0, 0, 0}));
    for (int i = 0; i < 12; ++i) model.next_f64();
    EXPECT_EQ(h.rng, model);
}

// Faults at generation time: a population of one is refused by both two-parent generators, and the
// message carries the actual size.
TEST(BinaryGenerators, Faults) {
    const auto ga = GaBinGenerator::from_params(Value(Object{})).value();
    const auto two = BinTwoPointGenerator::from_params(Value(Object{})).value();
    Harness h(SearchSpace::checked({Block::binary(3)}), 1);
    try {
        ga.generate(bit_pop({{1, 0, 1}}), h.ctx);
        FAIL();
    } catch (const core::Fault& f) {
        EXPECT_STREQ(f.what(), "gen/ga-bin requires a population of at least 2 (pop_size=1)");
    }
    try {
        two.generate(bit_pop({{1, 0, 1}}), h.ctx);
        FAIL();
    } catch (const core::Fault& f) {
        EXPECT_STREQ(f.what(), "gen/bin-2pt requires a population of at least 2 (pop_size=1)");
    }
    // The space is checked before the population size.
    Harness wrong(SearchSpace::checked({Block::categorical(2, 3)}), 1);
    try {
        ga.generate(bit_pop({{1, 0, 1}}), wrong.ctx);
        FAIL();
    } catch (const core::Fault& f) {
        EXPECT_STREQ(f.what(), "binary operators require a single Binary block");
    }
    // The harness space is binary(3), so the space check passes and the fault comes from the
    // member values being categorical.
    const core::Population cats = population({{BlockValues::categories({1})}, {BlockValues::categories({0})}}, {0, 0});
    try {
        two.generate(cats, h.ctx);
        FAIL();
    } catch (const core::Fault& f) {
        EXPECT_STREQ(f.what(), "binary operators require a Binary block value");
    }
}
