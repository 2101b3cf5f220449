/*
 * Tests that the uniform resampling generator produces the same children, from a population of n
 * members, as `UniformInit` produces for n members from an identical stream. Two context holders
 * built from the same seed and path carry the two equal streams, and their final states must
 * match. The registration test checks the generator's name, its meta data, and that its name is
 * found only among generators.
 */
#include <gtest/gtest.h>

#include "components/data/general_ops_support.hpp"
#include "components/general/init.hpp"
#include "components/general/resample.hpp"

using namespace movra;
using core::Block;
using core::SearchSpace;

TEST(UniformResample, SameDrawsAsTheInitialiserFromTheSameStreamState) {
    const SearchSpace space = SearchSpace::checked(
        {Block::float_block(-1.0, 2.0, 3), Block::binary(4), Block::permutation(5)});
    optest::CtxHolder a(space, core::RngStream::from_master(8, {0, 1}));
    optest::CtxHolder b(space, core::RngStream::from_master(8, {0, 1}));

    // The population's contents and fitness are not read, only its size.
    core::Population pop;
    pop.individuals.assign(6, core::Genotype{});
    pop.fitness.assign(6, 0.0);

    components::UniformResampleGenerator gen;
    components::UniformInit init;
    auto ca = a.ctx();
    auto cb = b.ctx();
    // Each holder owns its stream, so the two calls do not interfere and may run in either order.
    const auto kids = gen.generate(pop, ca);
    const auto members = init.initialize(6, cb);
    EXPECT_EQ(kids, members);
    // Equal final streams show both paths consumed the same number of draws, not only produced
    // equal genotypes.
    EXPECT_EQ(a.rng, b.rng);

    core::Population empty;
    // This call follows draws already made on `ca`, yet an empty population still yields no
    // children.
    EXPECT_TRUE(gen.generate(empty, ca).empty());
}

TEST(UniformResample, RegisteredWithoutParameters) {
    core::Registry reg;
    components::register_resample(reg);
    // A parameter object with an unrelated key still builds.
    auto built = reg.build_generator("gen/uniform-resample", core::json::Object{{"n", 5u}});
    ASSERT_TRUE(built.has_value());
    const core::ComponentMeta m = (*built)->meta();
    EXPECT_EQ(m.name, "gen/uniform-resample");
    EXPECT_FALSE(m.blocks.has_value());
    EXPECT_EQ(m.min_pop, 1u);
    EXPECT_TRUE((*built)->validate_space(SearchSpace::checked({Block::binary(3)})).has_value());
    // The name is registered only as a generator, so the replacer lookup fails.
    EXPECT_FALSE(reg.build_replacer("gen/uniform-resample", core::json::Object{}).has_value());
}
