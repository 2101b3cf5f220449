/*
 * Tests the NSGA-II variation operators for binary, mixed-kind and all-float genotypes by
 * replaying one random stream. Each test copies the stream into `replay`, runs the composite
 * operator on the original, then calls the per-block primitives on `replay` in the order the
 * composite is expected to use. Matching children show that each block went to the right operator
 * with the right bounds and probability. The final `EXPECT_EQ(replay, rng)` shows that no draw was
 * added, skipped or reordered. Fault cases compare the exact message text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "components/common/variation.hpp"
#include "components/data/ga_test_support.hpp"
#include "components/data/nsga2_test_support.hpp"
#include "components/general/init.hpp"
#include "components/genetic/binary_ops.hpp"
#include "components/genetic/categorical_ops.hpp"
#include "components/genetic/integer_ops.hpp"
#include "components/nsga2/variation.hpp"

using namespace movra;
using namespace components;
using core::Block;
using core::BlockValues;
using core::Genotype;
using gatest::draws_between;
using gatest::fault_text;
using Vec = std::vector<double>;

namespace {

// One block of each kind plus a second float block, so the dispatch order float, int, categorical,
// binary, float is fully checked; for categorical the first argument is the number of categories
// and the second the gene count, as `CategoricalResetIsStrict` relies on.
const std::vector<Block> kMixedBlocks{Block::float_block(-1.0, 1.0, 3), Block::int_block(-5, 5, 2),
                                      Block::categorical(4, 3), Block::binary(6), Block::float_block(0.0, 2.0, 2)};

// Both parents are drawn from the one `init` stream in turn, so `a` and `b` differ while staying
// the same for every seed.
Genotype mixed_member(core::RngStream& rng) {
    return sample_uniform(nsga2test::space(kMixedBlocks), rng);
}

}  // namespace

// With probability 1.0 every block pair crosses. `a` has three blocks and `b` two, so only the
// first two pairs are crossed and the unmatched block is dropped from both children.
TEST(BinaryVariation, BlockWiseTwoPointCrossover) {
    const BitBlocks a{{1, 1, 1, 1}, {1, 1}, {1}}, b{{0, 0, 0, 0}, {0, 0}};
    core::RngStream rng = core::RngStream::from_master(6, {});
    core::RngStream replay = rng;
    const auto [c1, c2] = bin_cross_genome(1.0, a, b, rng);
    ASSERT_EQ(c1.size(), 2u);  // over the shorter block list
    for (std::size_t i = 0; i < 2; ++i) {
        const auto [e1, e2] = bin_cross_pair(a[i], b[i], replay, 1.0);
        EXPECT_EQ(c1[i], e1);
        EXPECT_EQ(c2[i], e2);
    }
    EXPECT_EQ(replay, rng);
}

// At probability 1.0 all five bits flip and exactly one draw is consumed per bit (3 + 2 = 5), so
// the draw count does not depend on the outcome.
TEST(BinaryVariation, BitFlipOneDrawPerBit) {
    BitBlocks blocks{{0, 1, 0}, {1, 1}};
    core::RngStream rng = core::RngStream::from_master(6, {});
    const core::RngStream start = rng;
    bit_flip(blocks, 1.0, rng);
    EXPECT_EQ(blocks, (BitBlocks{{1, 0, 1}, {0, 0}}));
    EXPECT_EQ(draws_between(start, rng), 5u);
    bit_flip(blocks, 0.0, rng);  // flips only on a draw of exactly 0
    EXPECT_EQ(blocks, (BitBlocks{{1, 0, 1}, {0, 0}}));
}

// Every block makes its own crossover decision with its own operator, in
// block order, from the one stream.
TEST(MixedVariation, CrossoverBlockByBlock) {
    core::RngStream init = core::RngStream::from_master(1, {});
    const Genotype a = mixed_member(init), b = mixed_member(init);
    // Float, categorical and binary blocks get distinct crossover probabilities, so a block
    // crossed with another kind's probability would diverge from the replay; int blocks share
    // `p_c` with float blocks.
    Nsga2Config cfg = nsga2test::settings(4, 100);
    cfg.p_c = 0.7;
    cfg.p_c_cat = 0.6;
    cfg.p_c_bin = 0.8;
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        core::RngStream rng = core::RngStream::from_master(seed, {});
        core::RngStream replay = rng;
        const auto [c1, c2] = cross_pair_mixed(a, b, kMixedBlocks, cfg, rng);
        // SBX uses the block's own bounds broadcast per gene, distribution index 20.0 and `p_c`;
        // the int block uses the rounding variant with the same index and probability.
        const auto f0 = sbx_pair(a[0].as_float(), b[0].as_float(), Vec(3, -1.0), Vec(3, 1.0), 20.0, 0.7, replay);
        const auto i1 = sbx_round_pair(a[1].as_int(), b[1].as_int(), Ints(2, -5), Ints(2, 5), 20.0, 0.7, replay);
        const auto k2 = cat_cross_pair(a[2].as_categorical(), b[2].as_categorical(), replay, 0.6);
        const auto b3 = bin_cross_pair(a[3].as_binary(), b[3].as_binary(), replay, 0.8);
        const auto f4 = sbx_pair(a[4].as_float(), b[4].as_float(), Vec(2, 0.0), Vec(2, 2.0), 20.0, 0.7, replay);
        const Genotype e1{BlockValues::floats(f0.first), BlockValues::ints(i1.first),
                          BlockValues::categories(k2.first), BlockValues::bits(b3.first), BlockValues::floats(f4.first)};
        const Genotype e2{BlockValues::floats(f0.second), BlockValues::ints(i1.second),
                          BlockValues::categories(k2.second), BlockValues::bits(b3.second),
                          BlockValues::floats(f4.second)};
        EXPECT_TRUE(gatest::same_bits(c1, e1));
        EXPECT_TRUE(gatest::same_bits(c2, e2));
        EXPECT_EQ(replay, rng);
    }
}

TEST(MixedVariation, MutationBlockByBlock) {
    core::RngStream init = core::RngStream::from_master(2, {});
    const Genotype g = mixed_member(init);
    // The expected calls below fix the mapping: 0.4 drives polynomial mutation of float and int
    // blocks, 0.3 the per-bit flip and 0.5 the categorical reset.
    const MixedMode mode{0.4, 0.3, 0.5};
    core::RngStream rng = core::RngStream::from_master(8, {});
    core::RngStream replay = rng;
    Genotype got = g;
    mutate_mixed(got, kMixedBlocks, mode, 20.0, rng);
    Genotype want = g;
    polynomial_mutation(want[0].as_float(), Vec(3, -1.0), Vec(3, 1.0), 20.0, 0.4, replay);
    pm_round_mutation(want[1].as_int(), Ints(2, -5), Ints(2, 5), 20.0, 0.4, replay);
    // A reset draws one uniform per gene and only draws a new category from `next_below(4)` when
    // it falls below 0.5, so the new value may equal the old one and the draw count depends on the
    // outcome.
    for (auto& gene : want[2].as_categorical())
        if (replay.next_f64() < 0.5) gene = static_cast<std::uint32_t>(replay.next_below(4));
    for (auto& bit : want[3].as_binary())
        if (replay.next_f64() <= 0.3) bit = bit == 0 ? 1 : 0;
    polynomial_mutation(want[4].as_float(), Vec(2, 0.0), Vec(2, 2.0), 20.0, 0.4, replay);
    EXPECT_TRUE(gatest::same_bits(got, want));
    EXPECT_EQ(replay, rng);
}

// Categorical reset compares with a strict `<`, so p = 0 never resets even on a draw of exactly 0.
TEST(MixedVariation, CategoricalResetIsStrict) {
    const std::vector<Block> blocks{Block::categorical(1, 4), Block::categorical(3, 4)};
    Genotype g{BlockValues::categories({0, 0, 0, 0}), BlockValues::categories({2, 2, 2, 2})};
    core::RngStream rng = core::RngStream::from_master(5, {});
    const core::RngStream start = rng;
    mutate_mixed(g, blocks, MixedMode{0.0, 0.0, 0.0}, 20.0, rng);  // p = 0: never
    EXPECT_EQ(g[1].as_categorical(), (std::vector<std::uint32_t>{2, 2, 2, 2}));
    // Every gene still consumes its uniform at p = 0: four genes in each of two blocks gives 8
    // draws.
    EXPECT_EQ(draws_between(start, rng), 8u);
    mutate_mixed(g, blocks, MixedMode{0.0, 0.0, 1.0}, 20.0, rng);  // p = 1: always, k = 1 gives 0
    EXPECT_EQ(g[0].as_categorical(), (std::vector<std::uint32_t>{0, 0, 0, 0}));
}

// Permutation blocks must never reach mixed dispatch, and both crossover and mutation report the
// same unreachable message.
TEST(MixedVariation, Faults) {
    core::RngStream rng = core::RngStream::from_master(5, {});
    const Nsga2Config cfg = nsga2test::settings(4, 100);
    const std::vector<Block> perm{Block::float_block(0, 1, 1), Block::permutation(3)};
    const Genotype fp{BlockValues::floats({0.5}), BlockValues::permutation({0, 1, 2})};
    const std::string unreachable = "internal error: entered unreachable code: ";
    EXPECT_EQ(fault_text([&] { cross_pair_mixed(fp, fp, perm, cfg, rng); }),
              unreachable + "classify_space rejects any Block::Permutation space before Mixed dispatch is ever reached");
    Genotype fpm = fp;
    EXPECT_EQ(fault_text([&] { mutate_mixed(fpm, perm, MixedMode{1, 1, 1}, 20.0, rng); }),
              unreachable + "classify_space rejects any Block::Permutation space before Mixed dispatch is ever reached");
    struct Case {
        Block block;
        BlockValues wrong;
        const char* expected;
    };
    const Case cases[] = {
        {Block::float_block(0, 1, 1), BlockValues::ints({0}), "Float"},
        {Block::int_block(0, 1, 1), BlockValues::floats({0}), "Int"},
        {Block::categorical(2, 1), BlockValues::bits({0}), "Categorical"},
        {Block::binary(1), BlockValues::categories({0}), "Binary"},
    };
    // Block 0 is a matching binary block, so the mismatch is always found at index 1 and the
    // message names the kind the space expected.
    for (const Case& c : cases) {
        const std::vector<Block> blocks{Block::binary(1), c.block};
        const Genotype g{BlockValues::bits({1}), c.wrong};
        const std::string text = unreachable + "Mixed-space genotype/space block-kind mismatch at block 1 (expected " +
                                 c.expected + ")";
        EXPECT_EQ(fault_text([&] { cross_pair_mixed(g, g, blocks, cfg, rng); }), text);
        Genotype m = g;
        EXPECT_EQ(fault_text([&] { mutate_mixed(m, blocks, MixedMode{1, 1, 1}, 20.0, rng); }), text);
    }
}

// `init_population` draws one uniform per coordinate in row-major order and scales it as `u * (hi
// - lo) + lo`.
TEST(FlatForms, InitialVectorsAndConversions) {
    core::RngStream rng = core::RngStream::from_master(3, {});
    core::RngStream replay = rng;
    const auto pop = init_population(2, Vec{0.0, -5.0}, Vec{1.0, 5.0}, rng);
    ASSERT_EQ(pop.size(), 2u);
    for (const auto& x : pop) {
        EXPECT_EQ(x[0], replay.next_f64() * (1.0 - 0.0) + 0.0);
        EXPECT_EQ(x[1], replay.next_f64() * (5.0 - -5.0) + -5.0);
    }
    // `to_genotype` cuts the flat vector into consecutive float blocks of these lengths, so a zero
    // length gives an empty block; a vector whose size differs from the sum (here 2 against 3) is
    // a fault.
    const std::vector<std::size_t> lengths{2, 0, 1};
    const Genotype g = to_genotype(Vec{1, 2, 3}, lengths);
    EXPECT_EQ(g, (Genotype{BlockValues::floats({1, 2}), BlockValues::floats({}), BlockValues::floats({3})}));
    EXPECT_EQ(flatten_genotype(g), (Vec{1, 2, 3}));
    EXPECT_THROW(to_genotype(Vec{1, 2}, lengths), core::Fault);
    EXPECT_EQ(fault_text([] { flatten_genotype(Genotype{BlockValues::floats({1}), BlockValues::bits({1})}); }),
              "internal error: entered unreachable code: nsga2_run validated an all-Float space before ever "
              "constructing a Genotype");
    const Genotype bits = to_genotype_binary(BitBlocks{{1, 0}, {1}});
    EXPECT_EQ(bits, (Genotype{BlockValues::bits({1, 0}), BlockValues::bits({1})}));
    EXPECT_EQ(genotype_binary_blocks(bits), (BitBlocks{{1, 0}, {1}}));
    EXPECT_EQ(fault_text([] { genotype_binary_blocks(Genotype{BlockValues::floats({1})}); }),
              "internal error: entered unreachable code: nsga2_run_binary validated an all-Binary space before "
              "ever constructing a Genotype");
}
