/*
 * Tests SearchSpace::make and SearchSpace::checked, which validate a list of Blocks and either
 * build a space or report the first bad block. The tests also cover Block kind names and Genotype
 * copying and typed access. make returns a result that converts to bool and exposes error(), whose
 * display() text is compared; checked throws a Fault carrying a field-by-field form of the same
 * error. Float bounds must be ordered with a finite width, int bounds must be ordered, and zero
 * sizes are accepted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/fault.hpp"
#include "core/numfmt.hpp"
#include "core/space.hpp"

using namespace movra::core;

TEST(SearchSpace, AcceptsAndMeasures) {
    auto empty = SearchSpace::make({});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->dim(), 0u);
    EXPECT_TRUE(empty->blocks().empty());

    auto mixed = SearchSpace::make(
        {Block::float_block(-1, 1, 3), Block::categorical(4, 2), Block::permutation(5)});
    ASSERT_TRUE(mixed);
    // dim sums element counts: 3 floats, the categorical's n of 2 and a permutation of 5 give 10.
    EXPECT_EQ(mixed->dim(), 10u);

    auto huge = SearchSpace::make({Block::binary(UINT64_MAX), Block::permutation(2)});
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->dim(), UINT64_MAX);  // saturates, never wraps to a small count

    // Zero-sized blocks and a categorical with k of 0 are accepted, since only bounds are checked.
    EXPECT_TRUE(SearchSpace::make({Block::categorical(0, 3)}));
    EXPECT_TRUE(SearchSpace::make({Block::binary(0), Block::int_block(3, 4, 0)}));
}

TEST(SearchSpace, RefusesTheFirstBadBlock) {
    // 2^53 + 1 appears in the message as 9007199254740992, the nearest double.
    const std::int64_t big = (1ll << 53) + 1;
    const struct {
        std::vector<Block> blocks;
        const char* text;
    } cases[] = {
        {{Block::float_block(2, 2, 1)}, "invalid bounds: block 0: lo=2 >= hi=2"},
        {{Block::float_block(-5, 5, 1), Block::float_block(1.5, -0.25, 1)},
         "invalid bounds: block 1: lo=1.5 >= hi=-0.25"},
        {{Block::int_block(3, 3, 1), Block::float_block(1, 0, 1)},
         "invalid bounds: block 0: lo=3 >= hi=3"},
        {{Block::binary(4), Block::int_block(big, big, 1)},
         "invalid bounds: block 1: lo=9007199254740992 >= hi=9007199254740992"},
    };
    for (const auto& c : cases) {
        auto r = SearchSpace::make(c.blocks);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), c.text);
    }
    // lo < hi is enough for an int block, so a width of one passes.
    EXPECT_TRUE(SearchSpace::make({Block::int_block(3, 4, 1)}));
}

// A float block's width hi - lo must be finite: infinite and NaN bounds, and
// finite bounds whose difference overflows, are refused; widths up to the
// largest double pass.
TEST(SearchSpace, RefusesFloatBlocksWhoseWidthIsNotFinite) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double max = std::numeric_limits<double>::max();
    // format_real writes bounds without an exponent, so the expected text spells 1.7e308 out. The
    // width of 3.4e308 exceeds the largest double.
    const std::string big = "17" + std::string(307, '0');  // 1.7e308 written out
    const struct {
        std::vector<Block> blocks;
        std::string text;
    } refused[] = {
        {{Block::float_block(-1.7e308, 1.7e308, 3)},
         "invalid bounds: block 0: lo=-" + big + ", hi=" + big + ": the width hi - lo must be finite"},
        {{Block::float_block(-max, max, 1)}, "invalid bounds: block 0: lo=-" + format_real(max) + ", hi=" +
                                                 format_real(max) + ": the width hi - lo must be finite"},
        {{Block::float_block(0, 1, 1), Block::float_block(-inf, 0, 2)},
         "invalid bounds: block 1: lo=-inf, hi=0: the width hi - lo must be finite"},
        {{Block::float_block(-1, inf, 0)}, "invalid bounds: block 0: lo=-1, hi=inf: the width hi - lo must be finite"},
        {{Block::float_block(nan, 1, 2)}, "invalid bounds: block 0: lo=NaN, hi=1: the width hi - lo must be finite"},
        {{Block::float_block(-1, nan, 2)}, "invalid bounds: block 0: lo=-1, hi=NaN: the width hi - lo must be finite"},
        // Ordered bounds are checked first; the first bad block decides.
        {{Block::float_block(inf, inf, 1)}, "invalid bounds: block 0: lo=inf >= hi=inf"},
        {{Block::float_block(-inf, inf, 1), Block::float_block(1, 0, 1)},
         "invalid bounds: block 0: lo=-inf, hi=inf: the width hi - lo must be finite"},
        {{Block::float_block(1, 0, 1), Block::float_block(-inf, inf, 1)}, "invalid bounds: block 0: lo=1 >= hi=0"},
    };
    for (const auto& c : refused) {
        auto r = SearchSpace::make(c.blocks);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().display(), c.text);
    }
    // Widths up to the largest double pass; for -max to 1 the width rounds back down to max.
    for (const Block& b : {Block::float_block(-1e300, 1e300, 4), Block::float_block(-max / 2, max / 2, 1),
                           Block::float_block(-max, 0, 1), Block::float_block(-max, 1, 1)})
        EXPECT_TRUE(SearchSpace::make({b})) << b.debug();
    // Int widths are not limited.
    EXPECT_TRUE(SearchSpace::make({Block::int_block(INT64_MIN, INT64_MAX, 1)}));
}

TEST(SearchSpace, CheckedFaultsOnInvalidBounds) {
    EXPECT_THROW(SearchSpace::checked({Block::float_block(1, 0, 1)}), Fault);
    // The fault names this code's own functions and the refused block.
    try {
        SearchSpace::checked({Block::binary(2), Block::int_block(3, 3, 1)});
        ADD_FAILURE() << "no fault";
    } catch (const Fault& f) {
        EXPECT_STREQ(f.what(),
                     "SearchSpace::checked given blocks that SearchSpace::make refuses: "
                     "InvalidBounds { index: 1, lo: 3, hi: 3 }");
    }
    try {
        SearchSpace::checked({Block::float_block(-std::numeric_limits<double>::infinity(), 0, 1)});
        ADD_FAILURE() << "no fault";
    } catch (const Fault& f) {
        EXPECT_STREQ(f.what(),
                     "SearchSpace::checked given blocks that SearchSpace::make refuses: "
                     "NonFiniteWidth { index: 0, lo: -inf, hi: 0 }");
    }
}

TEST(Block, KindNamesInOrder) {
    EXPECT_EQ(Block::float_block(0, 1, 1).kind_name(), "float");
    EXPECT_EQ(Block::int_block(0, 1, 1).kind_name(), "int");
    EXPECT_EQ(Block::categorical(2, 1).kind_name(), "categorical");
    EXPECT_EQ(Block::permutation(3).kind_name(), "permutation");
    EXPECT_EQ(Block::binary(3).kind_name(), "binary");
}

TEST(Genotype, CopiesAreDeepAndAccessIsChecked) {
    Genotype g{BlockValues::floats({1.0, 2.0}), BlockValues::bits({1, 0, 1})};
    // copies(g, 3) gives three independent copies: writing into one leaves g and the others as
    // they were. Asking a block for the wrong kind throws a Fault, and size() counts elements,
    // here 3 bits.
    auto many = copies(g, 3);
    ASSERT_EQ(many.size(), 3u);
    many[0][0].as_float()[0] = 9.0;
    EXPECT_EQ(g[0].as_float()[0], 1.0);
    EXPECT_EQ(many[1], g);
    EXPECT_THROW(g[1].as_float(), Fault);
    EXPECT_THROW(BlockValues::categories({1}).as_permutation(), Fault);
    EXPECT_EQ(g[1].size(), 3u);
}
