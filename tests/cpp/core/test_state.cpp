/*
 * Tests that a Blackboard keeps one value per string key and returns it only when read as the
 * exact type stored, that raw take and put move a type-erased value between boards, and that
 * StateReq::of picks its type tag from the type argument.
 */
#include <gtest/gtest.h>

#include "core/state.hpp"

using namespace movra::core;

TEST(Blackboard, TypedReadsAndReplacement) {
    Blackboard bb;
    EXPECT_EQ(bb.get<double>("x"), nullptr);
    EXPECT_EQ(bb.get_mut<F64List>("x"), nullptr);
    EXPECT_FALSE(bb.contains("x"));

    bb.insert("x", 1.5);
    EXPECT_EQ(bb.get<F64List>("x"), nullptr);  // another type reads as absent
    EXPECT_TRUE(bb.contains("x"));
    ASSERT_NE(bb.get<double>("x"), nullptr);
    EXPECT_EQ(*bb.get<double>("x"), 1.5);

    bb.insert("v", F64List{1, 2, 3});
    bb.insert("v", 4.0);  // replaces the list whatever its type
    EXPECT_EQ(bb.get<F64List>("v"), nullptr);
    EXPECT_EQ(*bb.get<double>("v"), 4.0);

    bb.insert("l", F64List{1, 2});
    // get_mut points into the stored list, so the pushed element shows in later reads.
    bb.get_mut<F64List>("l")->push_back(3);
    EXPECT_EQ(bb.get<F64List>("l")->size(), 3u);

    EXPECT_FALSE(bb.contains("L"));  // keys are case-sensitive
    // The empty string works as an ordinary key.
    bb.insert("", Usize{7});
    EXPECT_EQ(bb.get<Usize>("")->value, 7u);
    EXPECT_EQ(bb.get<std::uint64_t>(""), nullptr);  // usize and u64 are distinct
}

TEST(Blackboard, RawTakeAndPut) {
    Blackboard bb;
    EXPECT_FALSE(bb.take_raw("none").has_value());
    bb.insert("k", std::uint64_t{5});
    // put_raw over an existing key swaps the u64 for a matrix, so the typed u64 read finds
    // nothing.
    bb.put_raw("k", std::any(F64Matrix{{1.0}}));
    EXPECT_EQ(bb.get<std::uint64_t>("k"), nullptr);
    // take_raw hands back the stored std::any and removes the key.
    auto taken = bb.take_raw("k");
    ASSERT_TRUE(taken.has_value());
    EXPECT_FALSE(bb.contains("k"));
    Blackboard fresh;
    fresh.put_raw("k", std::move(*taken));
    ASSERT_NE(fresh.get<F64Matrix>("k"), nullptr);
    EXPECT_EQ((*fresh.get<F64Matrix>("k"))[0][0], 1.0);
}

TEST(StateReq, TagsFollowTheType) {
    EXPECT_EQ(StateReq::of<double>("a").type_tag, "f64");
    EXPECT_EQ(StateReq::of<std::uint64_t>("a").type_tag, "u64");
    EXPECT_EQ(StateReq::of<std::uint8_t>("a").type_tag, "u8");
    EXPECT_EQ(StateReq::of<Usize>("a").type_tag, "usize");
    EXPECT_EQ(StateReq::of<F64List>("a").type_tag, "f64-list");
    EXPECT_EQ(StateReq::of<F64Matrix>("a").type_tag, "f64-matrix");
    EXPECT_EQ(StateReq::of<GenotypeList>("a").type_tag, "genotype-list");
}
