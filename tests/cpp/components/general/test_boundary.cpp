/*
 * Tests clamp_into, which pulls float and integer genes back inside their block's bounds, and the
 * boundary/clamp component built from the registry. Value blocks and space blocks are paired in
 * order up to the shorter list, and a block is clamped only when its value kind matches the space
 * block. Categorical, permutation and binary values are left as they are. Infinities go to the
 * nearer bound while NaN passes through, NaN bounds fault only when there is a value to clamp, and
 * repair through the component draws no random numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/data/general_ops_support.hpp"
#include "components/general/boundary.hpp"

using namespace movra;
using core::Block;
using core::BlockValues;
using core::Genotype;
using core::SearchSpace;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

TEST(Clamp, FloatGenes) {
    struct Case {
        double in, out;
    };
    // Values beyond either bound, infinities included, go to that bound; in-range values and the
    // bounds themselves stay, and NaN stays NaN.
    const Case cases[] = {
        {-7.5, -2.0}, {9.0, 3.0}, {-2.0, -2.0}, {3.0, 3.0}, {0.25, 0.25},
        {-kInf, -2.0}, {kInf, 3.0}, {kNaN, kNaN},
    };
    const SearchSpace space = SearchSpace::checked({Block::float_block(-2.0, 3.0, 1)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        Genotype g = optest::floats({c.in});
        components::clamp_into(g, space);
        // same_bits lets NaN match NaN.
        EXPECT_TRUE(optest::same_bits(g[0].as_float()[0], c.out)) << g[0].as_float()[0];
    }
    // A zero keeps its sign inside bounds that straddle it.
    Genotype z = optest::floats({-0.0});
    components::clamp_into(z, space);
    EXPECT_TRUE(std::signbit(z[0].as_float()[0]));
}

TEST(Clamp, IntegerGenesAndUntouchedKinds) {
    const SearchSpace space = SearchSpace::checked({
        Block::int_block(-3, 3, 4),
        Block::categorical(3, 2),
        Block::permutation(3),
        Block::binary(2),
    });
    // Integers outside [-3, 3] go to the nearer bound: -9 to -3 and 9 to 3.
    Genotype g{BlockValues::ints({-9, 9, -3, 2}), BlockValues::categories({7, 1}),
               BlockValues::permutation({5, 5, 9}), BlockValues::bits({3, 0})};
    components::clamp_into(g, space);
    EXPECT_EQ(g[0].as_int(), (std::vector<std::int64_t>{-3, 3, -3, 2}));
    // Out-of-range categorical, permutation and binary values stay as they are.
    EXPECT_EQ(g[1].as_categorical(), (std::vector<std::uint32_t>{7, 1}));
    EXPECT_EQ(g[2].as_permutation(), (std::vector<std::uint32_t>{5, 5, 9}));
    EXPECT_EQ(g[3].as_binary(), (std::vector<std::uint8_t>{3, 0}));
}

TEST(Clamp, WalksTheShorterListAndSkipsMismatchedKinds) {
    const SearchSpace space = SearchSpace::checked(
        {Block::float_block(0.0, 1.0, 1), Block::int_block(0, 1, 1), Block::float_block(0.0, 1.0, 1)});
    // Second value block is reals under an int block: left alone; the third
    // block has no values in the genotype.
    Genotype g{BlockValues::floats({5.0}), BlockValues::floats({5.0})};
    components::clamp_into(g, space);
    EXPECT_EQ(g[0].as_float()[0], 1.0);
    EXPECT_EQ(g[1].as_float()[0], 5.0);

    // More value blocks than space blocks: the extra one is untouched.
    Genotype longer{BlockValues::floats({-1.0}), BlockValues::ints({7}), BlockValues::floats({-1.0}),
                    BlockValues::floats({-4.0})};
    // Blocks one to three are clamped in place: -1 to 0, 7 to 1 and -1 to 0.
    components::clamp_into(longer, space);
    EXPECT_EQ(longer[1].as_int()[0], 1);
    EXPECT_EQ(longer[2].as_float()[0], 0.0);
    EXPECT_EQ(longer[3].as_float()[0], -4.0);
}

TEST(Clamp, NaNBoundsFaultOnlyWhenThereAreValues) {
    // An unchecked space accepts a NaN bound.
    const SearchSpace space = SearchSpace::unchecked({Block::float_block(kNaN, 1.0, 1)});
    Genotype empty = optest::floats({});
    // An empty block has nothing to clamp, so no fault arises.
    EXPECT_NO_THROW(components::clamp_into(empty, space));
    Genotype one = optest::floats({0.5});
    EXPECT_THROW(components::clamp_into(one, space), core::Fault);
}

TEST(Clamp, RepairThroughTheContractDrawsNothing) {
    const SearchSpace space = SearchSpace::checked({Block::float_block(-1.0, 1.0, 2)});
    optest::CtxHolder h(space);
    core::Registry reg;
    components::register_boundary(reg);
    // An unknown parameter is accepted.
    auto built = reg.build_boundary("boundary/clamp", core::json::Object{{"ignored", true}});
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ((*built)->meta().name, "boundary/clamp");
    EXPECT_FALSE((*built)->meta().blocks.has_value());
    // A copy of the stream taken before the repair; equality afterwards shows no draw was made.
    const core::RngStream before = h.rng;
    Genotype g = optest::floats({3.0, -3.0});
    auto ctx = h.ctx();
    (*built)->repair(g, space, ctx);
    EXPECT_EQ(g[0].as_float(), (std::vector<double>{1.0, -1.0}));
    EXPECT_EQ(h.rng, before);
}
