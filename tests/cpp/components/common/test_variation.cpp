// The shared bounded polynomial mutation: its two decision tests, its two
// forms of bounds, and the one fault every clamp raises on unordered bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "components/common/clamp.hpp"
#include "components/common/variation.hpp"
#include "components/data/ga_test_support.hpp"
#include "components/general/boundary.hpp"
#include "core/rng.hpp"

using namespace movra;
using components::GeneBounds;
using components::GeneTest;
using components::SharedBounds;
using core::RngStream;

namespace {

RngStream stream() { return RngStream::from_master(11, {3}); }

// How many draws `rng` is past `start` (at most 16).
int draws_since(RngStream start, const RngStream& rng) {
    for (int n = 0; n <= 16; ++n) {
        if (start == rng) return n;
        start.next_u64();
    }
    return -1;
}

}  // namespace

// A decision draw equal to the probability mutates under "at most" and not
// under "below"; either way the gene costs its decision draw.
TEST(PolynomialMutation, TheDecisionTestIsTheOnlyDifference) {
    const double first = stream().next_f64();
    struct Row {
        GeneTest test;
        bool mutates;
    };
    for (const Row row : {Row{GeneTest::Below, false}, Row{GeneTest::AtMost, true}}) {
        SCOPED_TRACE(static_cast<int>(row.test));
        RngStream rng = stream();
        std::vector<double> x{0.25};
        components::bounded_polynomial_mutation(x, SharedBounds{0.0, 1.0}, 20.0, first, row.test, rng);
        EXPECT_EQ(x[0] != 0.25, row.mutates);
        EXPECT_EQ(draws_since(stream(), rng), row.mutates ? 2 : 1);
    }
}

// The same bounds for every gene, or one pair per gene holding the same
// values: the same genes and the same draws.
TEST(PolynomialMutation, SharedAndPerGeneBoundsAgree) {
    const std::vector<double> lo(6, -2.0), hi(6, 3.0);
    for (const GeneTest test : {GeneTest::Below, GeneTest::AtMost}) {
        const std::vector<double> start{-2.0, -1.0, 0.0, 1.5, 3.0, 2.0};
        std::vector<double> a = start, b = start;
        RngStream ra = stream(), rb = stream();
        components::bounded_polynomial_mutation(a, SharedBounds{-2.0, 3.0}, 5.0, 0.7, test, ra);
        components::bounded_polynomial_mutation(b, GeneBounds{lo, hi}, 5.0, 0.7, test, rb);
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0);
        EXPECT_EQ(ra, rb);
        EXPECT_NE(a, start);
        for (double v : a) EXPECT_TRUE(v >= -2.0 && v <= 3.0) << v;
    }
}

TEST(Clamp, UnorderedBoundsFaultWithOneText) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(gatest::fault_text([] { components::clamp_bounded(0.5, 2.0, 1.5); }),
              "clamp bounds are unordered: lo=2, hi=1.5");
    EXPECT_EQ(gatest::fault_text([&] { components::clamp_bounded(0.5, nan, 1.0); }),
              "clamp bounds are unordered: lo=NaN, hi=1");
    EXPECT_EQ(gatest::fault_text([] { components::check_clamp_bounds(std::int64_t{4}, std::int64_t{-3}); }),
              "clamp bounds are unordered: lo=4, hi=-3");
    // The boundary handler raises the same fault.
    const core::SearchSpace space = core::SearchSpace::unchecked({core::Block::float_block(nan, 1.0, 1)});
    core::Genotype g{core::BlockValues::floats({0.5})};
    EXPECT_EQ(gatest::fault_text([&] { components::clamp_into(g, space); }),
              "clamp bounds are unordered: lo=NaN, hi=1");
}
