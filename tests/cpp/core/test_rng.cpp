/*
 * Pins RngStream to fixed outputs. A stream is built from a master seed and a path of integers,
 * split derives a child by extending that path, and next_u64, next_below and next_f64 advance a
 * four-word state. Streams compare equal by state, which the tests use to count exactly how many
 * raw draws a call consumed.
 */
#include <gtest/gtest.h>

#include "core/fault.hpp"
#include "core/rng.hpp"

#include <vector>

using movra::core::RngStream;

TEST(RngStream, SeedZeroEmptyPathIsPublishedSplitMix64) {
    RngStream r = RngStream::from_master(0, {});
    EXPECT_EQ(r.key(), 0u);
    EXPECT_EQ(r.state()[0], 0xE220A8397B1DCDAFull);
    EXPECT_EQ(r.state()[1], 0x6E789E6AA1B965F4ull);
    EXPECT_EQ(r.state()[2], 0x06C45D188009454Full);
    EXPECT_EQ(r.state()[3], 0xF88BB8A8724C81ECull);
}

TEST(RngStream, SplitEqualsLongerPath) {
    RngStream parent = RngStream::from_master(42, {7});
    RngStream before = parent;
    // Splitting leaves the parent untouched, and a child keeps its root's master seed.
    EXPECT_EQ(parent.split(9), RngStream::from_master(42, {7, 9}));
    EXPECT_EQ(parent, before);
    RngStream root = RngStream::from_master(0, {});
    RngStream child = root.split(5);
    EXPECT_EQ(child.master_seed(), 0u);
    EXPECT_EQ(child, RngStream::from_master(0, {5}));
}

TEST(RngStream, NextBelowZeroFaultsWithoutDrawing) {
    RngStream r = RngStream::from_master(1, {});
    RngStream copy = r;
    try {
        // The n > 0 assertion fires before any draw, so the state is unchanged.
        r.next_below(0);
        FAIL();
    } catch (const movra::core::Fault& f) {
        EXPECT_STREQ(f.what(), "assertion failed: n > 0");
    }
    EXPECT_EQ(r, copy);
}

TEST(RngStream, NextBelowOneConsumesOneDraw) {
    RngStream r = RngStream::from_master(3, {});
    RngStream copy = r;
    // n = 1 can only give 0 yet still uses one draw, which keeps streams aligned whatever n is.
    EXPECT_EQ(r.next_below(1), 0u);
    copy.next_u64();
    EXPECT_EQ(r, copy);
}

TEST(RngStream, CopyContinuesIdentically) {
    RngStream a = RngStream::from_master(11, {1, 2});
    a.next_u64();
    // The copy holds its own state, so both streams advance in lockstep.
    RngStream b = a;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a.next_u64(), b.next_u64());
}

// Reference values below come from data/dist_oracle.py, an independent model
// of the generator.
TEST(RngStream, XoshiroDrawsMatchIndependentModel) {
    RngStream r = RngStream::from_master(0, {});
    const std::uint64_t want[] = {0x53175d61490b23dfull, 0x61da6f3dc380d507ull,
                                  0x5c0fdf91ec9a7bfcull, 0x02eebf8c3bbe5e1aull};
    for (std::uint64_t w : want) EXPECT_EQ(r.next_u64(), w);

    RngStream p = RngStream::from_master(123, {7, 9});
    EXPECT_EQ(p.state()[0], 1840113463566907424ull);
    EXPECT_EQ(p.state()[3], 10739952109778414039ull);
    EXPECT_EQ(p.next_u64(), 0x97dc94a31a2902cfull);
}

TEST(RngStream, NextBelowRejectsAboveTheZone) {
    struct Case {
        std::uint64_t n;
        std::vector<std::uint64_t> values;
        int raw_draws;
    };
    const Case cases[] = {
        // Half the range lies above the zone: two of eight draws are rejected.
        {(1ull << 63) + 1,
         {7927237411517153328ull, 3664442462039124215ull, 1272461461737519393ull,
          2470557167122761178ull, 7750982322070162851ull, 3978030481873500001ull},
         8},
        {3, {0, 0, 2, 1, 0, 1}, 6},
        {1ull << 40,
         {958325861587ull, 467810304048ull, 4591921399ull, 714846475467ull, 1052958865697ull,
          718998455770ull},
         6},
    };
    // For n = 3 and n = 2^40 each value costs one draw here; because 2^40 divides 2^64, every draw
    // lies in its zone.
    for (const Case& c : cases) {
        RngStream r = RngStream::from_master(9, {});
        for (std::uint64_t v : c.values) EXPECT_EQ(r.next_below(c.n), v) << c.n;
        RngStream expect = RngStream::from_master(9, {});
        // Advancing a fresh stream by raw_draws and comparing shows exactly how many draws
        // next_below consumed.
        for (int i = 0; i < c.raw_draws; ++i) expect.next_u64();
        EXPECT_EQ(r, expect) << "draws consumed for n = " << c.n;
    }
}

TEST(RngStream, NextF64Range) {
    RngStream r = RngStream::from_master(77, {});
    for (int i = 0; i < 100000; ++i) {
        const double u = r.next_f64();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
    // The largest value is 1 - 2^-53: a draw of all ones.
    EXPECT_EQ(static_cast<double>(~0ull >> 11) * 0x1.0p-53, 1.0 - 0x1.0p-53);
}
