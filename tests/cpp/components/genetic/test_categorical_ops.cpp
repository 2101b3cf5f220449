/*
 * Tests the categorical genetic operators: the cat_cross_pair uniform crossover helper and the
 * gen/cat-ux, gen/cat-reset and gen/ga-cat generators. A probe or model copy of the RngStream
 * replays the expected draws to prove which genes were swapped and how many draws each call took.
 * The tests also cover the order of parameter checks, the metadata and single-block space check,
 * reset behaviour at the extremes of p_m and k, and the faults raised during generation.
 */
#include <gtest/gtest.h>

#include <set>

#include "components/data/ga_test_support.hpp"
#include "components/genetic/categorical_ops.hpp"
#include "core/fault.hpp"

using namespace movra;
using components::CatResetGenerator;
using components::Categories;
using components::CatUxGenerator;
using components::GaCatGenerator;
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

core::Population cat_pop(std::vector<Categories> members) {
    return gatest::one_block_pop(std::move(members), BlockValues::categories);
}

}  // namespace

TEST(CatCrossPair, GenesExchangeIndependentlyAfterTheDecisionDraw) {
    RngStream rng = RngStream::from_master(4, {});
    RngStream probe = rng;
    auto [c1, c2] = components::cat_cross_pair(Categories{0, 1, 2, 3}, Categories{4, 5, 6, 7}, rng, 1.0);
    probe.next_f64();  // the decision
    for (std::size_t i = 0; i < 4; ++i) {
        const bool swap = probe.next_f64() < 0.5;
        // Parent b holds 4 + i at position i, so a swapped gene in child 1 reads 4 + i.
        EXPECT_EQ(c1[i], swap ? 4 + i : i);
        EXPECT_EQ(c2[i], swap ? i : 4 + i);
    }
    // One decision draw plus four gene draws, and no more.
    EXPECT_EQ(rng, probe);

    // Empty parents still consume the decision draw and give empty children.
    RngStream empty = RngStream::from_master(4, {});
    RngStream model = empty;
    auto [e1, e2] = components::cat_cross_pair(Categories{}, Categories{}, empty, 1.0);
    EXPECT_TRUE(e1.empty() && e2.empty());
    model.next_f64();
    EXPECT_EQ(empty, model);

    RngStream shorter = RngStream::from_master(4, {});
    // A shorter second parent throws core::Fault.
    EXPECT_THROW(components::cat_cross_pair(Categories{1, 2}, Categories{3}, shorter, 1.0), core::Fault);
}

// tournament_k is checked first and p_c before p_m; a valid tournament_k is stored as k.
TEST(CategoricalGenerators, ParameterChecksInOrder) {
    using C = core::ComponentError;
    EXPECT_EQ(refusal<CatUxGenerator>({{"tournament_k", 0}}), C::invalid_param("gen/cat-ux", "tournament_k must be >= 1"));
    EXPECT_EQ(refusal<GaCatGenerator>({{"p_c", -1}, {"p_m", 9.0}}), C::invalid_param("gen/ga-cat", "p_c outside [0,1]: -1"));
    EXPECT_EQ(refusal<GaCatGenerator>({{"p_m", 9.0}}), C::invalid_param("gen/ga-cat", "p_m outside [0,1]: 9"));
    EXPECT_EQ(refusal<CatResetGenerator>({{"p_m", 1.25}}), C::invalid_param("gen/cat-reset", "p_m outside [0,1]: 1.25"));
    EXPECT_EQ(GaCatGenerator::from_params(Value(Object{{"tournament_k", 4}}))->k, 4u);
}

TEST(CategoricalGenerators, MetaAndSpaceCheck) {
    const auto ux = CatUxGenerator::from_params(Value(Object{})).value();
    const auto reset = CatResetGenerator::from_params(Value(Object{})).value();
    const auto ga = GaCatGenerator::from_params(Value(Object{})).value();
    const core::Generator* gens[] = {&ux, &reset, &ga};
    // Uniform crossover and the full GA need two parents; reset works on a population of one.
    const std::uint64_t min_pop[] = {2, 1, 2};
    for (int i = 0; i < 3; ++i) {
        const core::ComponentMeta m = gens[i]->meta();
        EXPECT_EQ(m.min_pop, min_pop[i]);
        EXPECT_EQ(m.blocks, (std::vector<std::string>{"categorical"}));
        EXPECT_TRUE(gens[i]->validate_space(SearchSpace::checked({Block::categorical(3, 4)})).has_value());
        auto r = gens[i]->validate_space(SearchSpace::checked({Block::categorical(3, 4), Block::categorical(2, 1)}));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), core::ComponentError::invalid_param(
                                 std::string(m.name), "categorical operators require a single Categorical block"));
        // A block of another kind is left to spec validation's block-kind check.
        EXPECT_TRUE(gens[i]->validate_space(SearchSpace::checked({Block::binary(4)})).has_value());
    }
}

TEST(CatReset, StrictTestAndFullRedraw) {
    {  // p_m 0 never resets but draws once per gene.
        Harness h(SearchSpace::checked({Block::categorical(3, 2)}), 7);
        RngStream model = h.rng;
        const auto kids = CatResetGenerator::from_params(Value(Object{{"p_m", 0}}))->generate(cat_pop({{2, 1}, {0, 0}}), h.ctx);
        EXPECT_EQ(kids[0][0].as_categorical(), (Categories{2, 1}));
        EXPECT_EQ(kids[1][0].as_categorical(), (Categories{0, 0}));
        // Two members times two genes gives four draws, although nothing changes.
        for (int i = 0; i < 4; ++i) model.next_f64();
        EXPECT_EQ(h.rng, model);
    }
    {  // k = 1: every reset gives category 0.
        // Parent genes of 5 are outside k = 1; all zeros shows that a reset ignores the old value.
        Harness h(SearchSpace::checked({Block::categorical(1, 3)}), 7);
        const auto kids = CatResetGenerator::from_params(Value(Object{{"p_m", 1}}))->generate(cat_pop({{5, 5, 5}}), h.ctx);
        EXPECT_EQ(kids[0][0].as_categorical(), (Categories{0, 0, 0}));
    }
    {  // p_m 1 with k = 4 reaches every category.
        // Fifty genes all reset with k = 4 must yield every category 0 to 3 and none other.
        // Category 0 appears even though every parent gene was 0, so a reset may return the
        // current value.
        Harness h(SearchSpace::checked({Block::categorical(4, 50)}), 7);
        const auto kids = CatResetGenerator::from_params(Value(Object{{"p_m", 1}}))
                              ->generate(cat_pop({Categories(50, 0)}), h.ctx);
        const auto& v = kids[0][0].as_categorical();
        EXPECT_EQ(std::set<std::uint32_t>(v.begin(), v.end()), (std::set<std::uint32_t>{0, 1, 2, 3}));
    }
}

TEST(CategoricalGenerators, Faults) {
    const auto ga = GaCatGenerator::from_params(Value(Object{})).value();
    Harness wrong(SearchSpace::checked({Block::binary(3)}), 1);
    // For this generator the population size is tested before the space.
    EXPECT_EQ(fault_text([&] { ga.generate(cat_pop({{1}}), wrong.ctx); }),
              "gen/ga-cat requires a population of at least 2 (pop_size=1)");
    // With two members the size check passes and the space check fails.
    EXPECT_EQ(fault_text([&] { ga.generate(cat_pop({{1}, {0}}), wrong.ctx); }),
              "categorical operators require a single Categorical block");
    Harness h(SearchSpace::checked({Block::categorical(2, 1)}), 1);
    const auto ux = CatUxGenerator::from_params(Value(Object{})).value();
    EXPECT_EQ(fault_text([&] { ux.generate(cat_pop({{1}}), h.ctx); }),
              "gen/cat-ux requires a population of at least 2 (pop_size=1)");
    // The space is categorical, so the fault comes from the member values being bits.
    const core::Population bits = population({{BlockValues::bits({1})}, {BlockValues::bits({0})}}, {0, 0});
    EXPECT_EQ(fault_text([&] { ux.generate(bits, h.ctx); }), "categorical operators require a Categorical block value");
    // A categorical block with zero categories leaves a forced reset nothing to draw, and generate
    // throws.
    Harness none(SearchSpace::checked({Block::categorical(0, 2)}), 1);
    EXPECT_THROW(CatResetGenerator::from_params(Value(Object{{"p_m", 1}}))->generate(cat_pop({{0, 0}}), none.ctx),
                 core::Fault);
}
