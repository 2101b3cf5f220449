/*
 * Tests uniform sampling over a search space and the initializer built on it. `sample_uniform` is
 * checked draw for draw against recorded oracle cases on a mixed space, and on how far it advances
 * the stream for permutations, a full signed int range and a float range whose width overflows.
 * `UniformInit` must give the same members as repeated `sample_uniform` calls on an equal stream.
 * Its registry factory must accept any parameter value under its exact name. Results depend only
 * on the master seed, the stream path and the order of draws, so the block order and call order
 * here are fixed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "components/data/general_ops_support.hpp"
#include "components/general/init.hpp"

using namespace movra;
using core::Block;
using core::BlockValues;
using core::Genotype;
using core::RngStream;
using core::SearchSpace;

namespace {

// The mixed space of the oracle's uniform cases.
SearchSpace mixed_space() {
    // Because members are compared with the oracle in sequence, any change to this block list
    // changes every recorded uniform case. The list takes in empty blocks (a float block of count
    // 0 and `permutation(0)`), a one-element permutation and an int range of width 2^63, so these
    // edge cases run through the same comparison.
    return SearchSpace::checked({
        Block::float_block(-5.0, 5.0, 3),
        Block::int_block(-3, 3, 4),
        Block::categorical(5, 3),
        Block::permutation(6),
        Block::binary(7),
        Block::float_block(0.0, 1.0, 0),
        Block::permutation(1),
        Block::int_block(-(std::int64_t{1} << 62), std::int64_t{1} << 62, 2),
        Block::float_block(1e-3, 2e-3, 2),
        Block::permutation(0),
    });
}

}  // namespace

TEST(SampleUniform, MatchesOracleDrawForDraw) {
    const SearchSpace space = mixed_space();
    // The third seed has its top bit set, so the master seed is exercised above 2^63 as well.
    for (std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{42}, (std::uint64_t{1} << 63) + 5}) {
        SCOPED_TRACE(seed);
        // Each case holds five records: four genotypes, then a record whose field 1 is the
        // stream's next raw u64 after those four members.
        const auto& recs = optest::oracle_case("uniform/" + std::to_string(seed));
        RngStream rng = RngStream::from_master(seed, {0, 0});
        ASSERT_EQ(recs.size(), 5u);
        for (std::size_t i = 0; i < 4; ++i) {
            const Genotype g = components::sample_uniform(space, rng);
            EXPECT_EQ(g, optest::parse_genotype(recs[i])) << "member " << i;
        }
        // The stream advanced by exactly as many draws as the oracle's.
        EXPECT_EQ(rng.next_u64(), optest::u64(recs[4].at(1)));
    }
}

// The block asks for 1000 coordinates over seven values with a fixed seed. Comparing the whole set
// checks that both ends, -3 and 3, are produced and that nothing outside [-3, 3] appears.
TEST(SampleUniform, EveryIntegerOfTheRangeIncludingBothEnds) {
    const SearchSpace space = SearchSpace::checked({Block::int_block(-3, 3, 1000)});
    RngStream rng = RngStream::from_master(5, {});
    const Genotype g = components::sample_uniform(space, rng);
    const std::set<std::int64_t> seen(g[0].as_int().begin(), g[0].as_int().end());
    EXPECT_EQ(seen, (std::set<std::int64_t>{-3, -2, -1, 0, 1, 2, 3}));
}

// For each n, the reference stream replays `next_below(i)` for i = n down to 2. That is no draws
// for n of 0 or 1, and for n = 9 eight draws with bounds 9, 8, ..., 2. Stream equality then shows
// the permutation used exactly those draws.
TEST(SampleUniform, ShortPermutationsDrawNothingAndLongOnesDrawNMinusOne) {
    for (std::uint64_t n : {0u, 1u, 2u, 9u}) {
        SCOPED_TRACE(n);
        const SearchSpace space = SearchSpace::checked({Block::permutation(n)});
        RngStream rng = RngStream::from_master(9, {1});
        RngStream ref = rng;
        const Genotype g = components::sample_uniform(space, rng);
        ASSERT_EQ(g[0].as_permutation().size(), n);
        std::set<std::uint32_t> vals(g[0].as_permutation().begin(), g[0].as_permutation().end());
        // A set as large as n means no value repeats, so with the size check each result is a
        // permutation of n distinct values.
        EXPECT_EQ(vals.size(), n);
        for (std::uint64_t i = n; i > 1; --i) ref.next_below(i);
        EXPECT_EQ(rng, ref);
    }
}

// The width of the full int64 range is 2^64, which does not fit a u64. The expected value is
// therefore lo plus a raw draw in unsigned arithmetic, with lo = -2^63 seen as 2^63. A draw of 0
// gives INT64_MIN, and a draw of 2^63 wraps to 0.
TEST(SampleUniform, FullSignedRangeUsesOneRawDrawPerCoordinate) {
    const SearchSpace space = SearchSpace::checked(
        {Block::int_block(std::numeric_limits<std::int64_t>::min(),
                          std::numeric_limits<std::int64_t>::max(), 3)});
    RngStream rng = RngStream::from_master(2, {});
    RngStream ref = rng;
    const Genotype g = components::sample_uniform(space, rng);
    for (std::int64_t v : g[0].as_int())  // lo + r, wrapping
        EXPECT_EQ(v, static_cast<std::int64_t>((std::uint64_t{1} << 63) + ref.next_u64()));
    EXPECT_EQ(rng, ref);
}

TEST(SampleUniform, FiniteBoundsWhoseWidthOverflowsStayInside) {
    // Here hi - lo is 2.5e308, past the largest finite double, so a naive width is infinite. The
    // checks require every value to stay finite and inside the bounds anyway.
    const SearchSpace space = SearchSpace::unchecked({Block::float_block(-1e308, 1.5e308, 200)});
    RngStream rng = RngStream::from_master(4, {});
    RngStream ref = rng;
    const Genotype g = components::sample_uniform(space, rng);
    for (double v : g[0].as_float()) {
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_GE(v, -1e308);
        EXPECT_LE(v, 1.5e308);
    }
    for (int i = 0; i < 200; ++i) ref.next_u64();
    EXPECT_EQ(rng, ref);  // one draw per coordinate, as usual
}

// Both spaces pass 0 as the first argument. With 0 as the second argument the block has no
// coordinates; with 2 there are coordinates to fill, and the call must throw `Fault`.
TEST(SampleUniform, CategoricalWithoutCategories) {
    RngStream rng = RngStream::from_master(2, {});
    // No coordinates: nothing to draw, nothing refused.
    const Genotype empty = components::sample_uniform(
        SearchSpace::checked({Block::categorical(0, 0)}), rng);
    EXPECT_TRUE(empty[0].as_categorical().empty());
    EXPECT_THROW(components::sample_uniform(SearchSpace::checked({Block::categorical(0, 2)}), rng),
                 core::Fault);
}

TEST(UniformInit, MembersFollowOneAnotherOnTheStream) {
    // The stream uses the same seed and path as the oracle's `uniform/42` case. The context draws
    // from `h.rng`, so four members must equal the four records of that case.
    optest::CtxHolder h(mixed_space(), RngStream::from_master(42, {0, 0}));
    components::UniformInit init;
    auto ctx = h.ctx();
    const auto members = init.initialize(4, ctx);
    const auto& recs = optest::oracle_case("uniform/42");
    ASSERT_EQ(members.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(members[i], optest::parse_genotype(recs[i]));

    // This snapshot is taken after the four members were drawn, so the comparison isolates the
    // zero-member call.
    const RngStream before = h.rng;
    EXPECT_TRUE(init.initialize(0, ctx).empty());
    EXPECT_EQ(h.rng, before);  // zero members draw nothing
}

TEST(UniformInit, FactoryIgnoresParametersAndMetaIsPlain) {
    core::Registry reg;
    components::register_init(reg);
    // The values are an empty object, null, an object with an unknown key and a bare string; each
    // one must still build the same component.
    for (const core::json::Value& params :
         {core::json::Value(core::json::Object{}), core::json::Value(),
          core::json::Value(core::json::Object{{"anything", 3.5}}), core::json::Value("text")}) {
        auto built = reg.build_initializer("init/uniform", params);
        ASSERT_TRUE(built.has_value());
        const core::ComponentMeta m = (*built)->meta();
        EXPECT_EQ(m.name, "init/uniform");
        EXPECT_TRUE(m.requires_.empty());
        EXPECT_TRUE(m.provides.empty());
        EXPECT_FALSE(m.blocks.has_value());
        EXPECT_EQ(m.min_pop, 1u);
    }
    // The name lookup is case-sensitive: the same name in other capitals finds nothing.
    EXPECT_FALSE(reg.build_initializer("Init/Uniform", core::json::Object{}).has_value());
}
