// Grasshopper optimisation: the social force, the independent model, and a
// generator that draws nothing and moves every grasshopper from the
// positions at the start of the call.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "components/data/swarm2_cases.hpp"
#include "components/swarm/grasshopper.hpp"
#include "core/math.hpp"

using namespace movra;
using namespace movra::swarmtest;
using namespace movra::components;

TEST(Goa, MatchesTheIndependentModel) {
    for (const GoldenCase* c : golden_cases_of("gen/goa")) EXPECT_EQ(check_case(*c), "") << c->name;
}

TEST(Goa, SharesTheSwarmContract) { EXPECT_EQ(check_contract("gen/goa", 2), ""); }

// Repulsion from r = 2 up to the zero at 3 ln 2, attraction beyond.
TEST(Goa, TheForceRepelsThenAttracts) {
    EXPECT_NEAR(goa_force(2.0), -0.0035, 1e-4);
    EXPECT_NEAR(goa_force(3.0 * core::math::log(2.0)), 0.0, 1e-16);
    EXPECT_LT(goa_force(2.05), 0.0);
    EXPECT_GT(goa_force(2.1), 0.0);
    EXPECT_GT(goa_force(3.9), 0.0);
}

// The output depends on the population and t only: two streams give the same
// offspring and neither is drawn from.
TEST(Goa, DrawsNothing) {
    const core::Population pop = population({{1.0, 2.0}, {-1.0, 0.5}, {3.0, -2.0}}, {2, 1, 3});
    Harness a(box(2), 1, 100), b(box(2), 2, 100);
    const core::RngStream a0 = a.rng, b0 = b.rng;
    core::Ctx ca = a.ctx(), cb = b.ctx();
    const auto ka = GoaGenerator{}.generate(pop, ca);
    const auto kb = GoaGenerator{}.generate(pop, cb);
    EXPECT_EQ(ka, kb);
    EXPECT_EQ(a.rng, a0);
    EXPECT_EQ(b.rng, b0);
}

// Identical grasshoppers exert nothing on each other (r = 2, zero
// difference): all become copies of the best. At distance 2 the mapped
// distance is 2 as at 0.
TEST(Goa, CoincidentMembersBecomeCopiesOfTheBest) {
    const core::Population same = population({{1.0, -1.0}, {1.0, -1.0}, {1.0, -1.0}}, {3, 1, 2});
    Harness h(box(2), 1, 100);
    core::Ctx ctx = h.ctx();
    for (const auto& kid : GoaGenerator{}.generate(same, ctx)) EXPECT_EQ(values(kid), (std::vector<double>{1.0, -1.0}));

    // Two members 2 apart on one coordinate: force s(2) pulls each along the
    // unit direction, scaled by h·c = 5 (c = 1), then by c again.
    const core::Population pair = population({{0.0}, {2.0}}, {1, 2});
    const auto kids = GoaGenerator{}.generate(pair, ctx);
    const double f = goa_force(2.0);
    EXPECT_EQ(values(kids[0])[0], ((f * 5.0) * 2.0) / (2.0 + 1e-12) * 1.0 + 0.0);
    EXPECT_EQ(values(kids[1])[0], ((f * 5.0) * -2.0) / (2.0 + 1e-12) * 1.0 + 0.0);
}

// t = 1: c is about 1e-5 and carried twice, so every offspring lies within
// about 1e-9 of the range from the best.
TEST(Goa, ASpentBudgetGathersOnTheBest) {
    const core::Population pop = population({{1.0, 2.0}, {-1.0, 0.5}, {3.0, -2.0}, {0.0, 4.0}}, {2, 1, 3, 4});
    Harness h(box(2), 1, 100);
    h.eval.evals_used = 100;
    core::Ctx ctx = h.ctx();
    for (const auto& kid : GoaGenerator{}.generate(pop, ctx)) {
        EXPECT_NEAR(values(kid)[0], -1.0, 1e-8);
        EXPECT_NEAR(values(kid)[1], 0.5, 1e-8);
    }
}

TEST(Goa, ANonFloatBlockIsAFault) {
    Harness h(core::SearchSpace::checked({core::Block::float_block(-1, 1, 1), core::Block::int_block(0, 3, 1)}));
    core::Ctx ctx = h.ctx();
    EXPECT_EQ(fault_text([&] { GoaGenerator{}.generate(population({{0.0}, {1.0}}, {1, 2}), ctx); }),
              "internal error: entered unreachable code: gen/goa requires a float-only space "
              "(meta().supported_blocks)");
}

// The distance keeps the plain sum of squares wherever it is finite and
// factors out the largest |difference| where the squares overflow.
TEST(Goa, DistancesOnAWideBox) {
    const double inf = std::numeric_limits<double>::infinity();
    const double root2 = core::math::sqrt(2.0);
    const struct {
        std::vector<double> a, b;
        GoaDistance distance;
    } cases[] = {
        {{3.0, 4.0}, {0.0, 0.0}, {5.0, 1.0, 5.0}},
        {{1.0, 2.0, 3.0}, {1.0, 2.0}, {0.0, 1.0, 0.0}},  // only the shared coordinates count
        {{0x1p500, 0.0}, {0.0, 0.0}, {0x1p500, 1.0, 0x1p500}},
        {{1e200}, {-1e200}, {2e200, 2e200, 1.0}},
        {{1e300, 1e300}, {-1e300, -1e300}, {2e300 * root2, 2e300, root2}},
        {{1e300, 0.0}, {-1e300, 1.0}, {2e300, 2e300, 1.0}},
        // Beyond the doubles: the length is inf, its two factors are not.
        {{8e307, 8e307}, {-8e307, -8e307}, {inf, 1.6e308, root2}},
    };
    for (const auto& c : cases) EXPECT_EQ(goa_distance(c.a, c.b), c.distance) << c.a[0];
}

// On boxes near the top of the double range every grasshopper still moves
// to a point whose coordinates are numbers: squared distances, the distances
// themselves and the force products would overflow to inf and then to NaN.
TEST(Goa, AWideBoxGivesNoNaNCoordinate) {
    const struct {
        double lo, hi;
        std::vector<std::vector<double>> xs;
    } boxes[] = {
        {-1e300, 1e300, {{-1e300, -1e300}, {1e300, 1e300}, {1e300, -9e299}, {0.0, 0.0}, {-3e299, 5e299}}},
        {-8.9e307, 8.9e307, {{-8.9e307, -8.9e307}, {8.9e307, 8.9e307}, {8.9e307, -8e307}, {0.0, 1.0}, {-3e307, 5e307}}},
        {-1.7e308, 0.0, {{-1.7e308, -1.7e308}, {0.0, 0.0}, {0.0, -1.7e308}, {-1.0, -2.0}, {-5e307, -1e308}}},
    };
    for (const auto& b : boxes)
        for (std::uint64_t used : {0u, 50u, 100u}) {
            Harness h(box(2, b.lo, b.hi), 1, 100);
            h.eval.evals_used = used;
            core::Ctx ctx = h.ctx();
            for (const auto& kid : GoaGenerator{}.generate(population(b.xs, {4, 1, 2, 3, 5}), ctx))
                for (double v : values(kid)) EXPECT_FALSE(std::isnan(v)) << b.hi << " " << used;
        }
}
