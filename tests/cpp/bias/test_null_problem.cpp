// The null problem: one uniform draw per genotype from a stream seeded by
// seed + 45477 along [3000000], whatever the genotype.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "bias/null_problem.hpp"
#include "core/rng.hpp"

namespace {

using movra::bias::F0Random;
using movra::core::BlockValues;
using movra::core::Genotype;

// By default each batch holds n copies of one genotype with a single float block {0.5, 0.5}.
std::vector<Genotype> batch(std::size_t n, Genotype g = {BlockValues::floats({0.5, 0.5})}) {
    return std::vector<Genotype>(n, g);
}

// The space is one float block on [0, 1] whose length is the dimension, and there is no known
// optimum. Dimension 0 is accepted.
TEST(NullProblem, SpaceAndOptimum) {
    F0Random p(4, 7);
    ASSERT_EQ(p.space().blocks().size(), 1u);
    const auto& b = p.space().blocks()[0];
    EXPECT_EQ(b.kind, movra::core::BlockKind::Float);
    EXPECT_EQ(b.flo, 0.0);
    EXPECT_EQ(b.fhi, 1.0);
    EXPECT_EQ(b.n, 4u);
    EXPECT_FALSE(p.optimum().has_value());
    EXPECT_EQ(F0Random(0, 1).space().dim(), 0u);
}

TEST(NullProblem, DrawsFromTheSeededStream) {
    F0Random p(3, 11);
    // The expected values come from an independent stream built with the same master seed and
    // path.
    auto stream = movra::core::RngStream::from_master(11 + 45477, {3000000});
    const auto values = p.evaluate_batch(batch(5));
    ASSERT_EQ(values.size(), 5u);
    for (double v : values) {
        EXPECT_EQ(v, stream.next_f64());
        EXPECT_GE(v, 0.0);
        // next_f64 values lie in [0, 1), so every fitness does too.
        EXPECT_LT(v, 1.0);
    }
}

// The stream advances across calls: batches of 3 and 2 give the same values as one batch of 5,
// whatever the genotypes hold.
TEST(NullProblem, BatchesSplitTheSameSequenceAndIgnoreGenotypes) {
    F0Random whole(2, 3), split(2, 3);
    const auto all = whole.evaluate_batch(batch(5));
    auto first = split.evaluate_batch(batch(3, {BlockValues::floats({9.0, -9.0})}));
    const auto rest = split.evaluate_batch(batch(2, {BlockValues::bits({1, 0, 1})}));
    first.insert(first.end(), rest.begin(), rest.end());
    EXPECT_EQ(first, all);
    EXPECT_TRUE(split.evaluate_batch({}).empty());
    // Both sides take their sixth draw here: the empty batch consumed nothing, and an empty
    // genotype still draws a value.
    EXPECT_EQ(split.evaluate_batch(batch(1, {}))[0], whole.evaluate_batch(batch(1))[0]);
}

TEST(NullProblem, SeedsAreDistinctAndWrap) {
    F0Random a(2, 5), b(2, 6);
    EXPECT_NE(a.evaluate_batch(batch(3)), b.evaluate_batch(batch(3)));
    // seed + 45477 wraps modulo 2^64, so the largest seed gives master 45476.
    F0Random wrapped(2, std::numeric_limits<std::uint64_t>::max());
    auto stream = movra::core::RngStream::from_master(45476, {3000000});
    EXPECT_EQ(wrapped.evaluate_batch(batch(1))[0], stream.next_f64());
}

}  // namespace
