#include <gtest/gtest.h>

#include "core/fault.hpp"
#include "core/rng.hpp"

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
    EXPECT_THROW(r.next_below(0), movra::core::Fault);
    EXPECT_EQ(r, copy);
}

TEST(RngStream, NextBelowOneConsumesOneDraw) {
    RngStream r = RngStream::from_master(3, {});
    RngStream copy = r;
    EXPECT_EQ(r.next_below(1), 0u);
    copy.next_u64();
    EXPECT_EQ(r, copy);
}

TEST(RngStream, CopyContinuesIdentically) {
    RngStream a = RngStream::from_master(11, {1, 2});
    a.next_u64();
    RngStream b = a;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a.next_u64(), b.next_u64());
}
