// Gravitational search: masses (with NaN and infinite fitness values), the
// order and number of attracting agents, one move computed by hand, the
// velocity state, and runs on objectives that are not finite.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/data/swarm_test_support.hpp"
#include "components/presets.hpp"
#include "components/swarm/gravitational_search.hpp"
#include "components/swarm/state.hpp"
#include "core/math.hpp"

using namespace movra;
using components::GsaGenerator;
using components::swarm::RealRows;
using swarmtest::Harness;
using swarmtest::values;

namespace {
// Positive infinity, used as a fitness value in the mass rows and in the run with fitness values
// that are not finite.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

// Each row pairs a fitness vector with the masses expected for it. The rows cover NaN, both
// infinities, an overflowing range and an empty input, and no expected mass is NaN.
TEST(Gsa, MassesNeverTurnNaN) {
    struct Row {
        const char* label;
        std::vector<double> f, mass;
    };
    // Worked row: in "a NaN among numbers" the NaN gets +0 and the others are weighed as if it
    // were absent, so {1, 3} gives 1 and -0. In "-inf takes the whole mass", the two -inf entries
    // split 1 evenly and every finite entry gets +0.
    const Row rows[] = {
        {"all equal", {3, 3, 3, 3}, {0.25, 0.25, 0.25, 0.25}},
        // q = 1, 0.5, -0 over a sum of 1.5.
        {"best gets most", {1, 2, 3}, {1.0 / 1.5, 0.5 / 1.5, -0.0}},
        {"a NaN among numbers", {1, kNaN, 3}, {1.0, 0.0, -0.0}},
        {"+inf among numbers", {1, kInf, 3, 2}, {1.0 / 1.5, 0.0, -0.0, 0.5 / 1.5}},
        {"-inf takes the whole mass", {1, -kInf, 3, -kInf}, {0.0, 0.5, 0.0, 0.5}},
        {"all +inf", {kInf, kInf}, {0.5, 0.5}},
        {"+inf and NaN", {kInf, kNaN, kInf, kInf}, {1.0 / 3.0, 0.0, 1.0 / 3.0, 1.0 / 3.0}},
        {"all NaN", {kNaN, kNaN}, {0.0, 0.0}},
        // best - worst overflows: q = -0, 1, 0.5 all the same.
        {"a range wider than a double", {1e308, -1e308, 0}, {-0.0, 1.0 / 1.5, 0.5 / 1.5}},
        {"the widest range", {std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()},
         {-0.0, 1.0}},
        {"empty", {}, {}},
    };
    // SCOPED_TRACE prints the row label with any failure inside the loop.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        const std::vector<double> m = components::gsa_mass(r.f);
        // ASSERT stops the row before indexing if the lengths differ; the empty row must give an
        // empty result.
        ASSERT_EQ(m.size(), r.mass.size());
        // same_bits is used instead of ==, so +0 and -0 count as different and the -0.0 entries
        // are really checked.
        for (std::size_t i = 0; i < m.size(); ++i)
            EXPECT_TRUE(swarmtest::same_bits(m[i], r.mass[i])) << i << ": " << m[i] << " vs " << r.mass[i];
    }
}

// In the expected order, masses fall from largest to smallest. The equal 0.2 masses keep index
// order (0 before 2), and -0 comes after 0.1.
TEST(Gsa, HeaviestAttractFirstAndTheirNumberShrinks) {
    EXPECT_EQ(components::gsa_kbest_order(std::vector<double>{0.2, 0.5, 0.2, -0.0, 0.1}),
              (std::vector<std::size_t>{1, 0, 2, 4, 3}));
    struct Row {
        std::size_t n;
        double t;
        std::size_t kbest;
    };
    // The rows fit a share of (2 + 98(1 - t)) percent of n, rounded to the nearest whole number,
    // with halves going up. At n = 20 and t = 1 this gives 0, so no agent attracts.
    const Row rows[] = {
        {30, 0.0, 30}, {30, 0.5, 15}, {30, 1.0, 1},  // 30 * 51 / 100 = 15.3; 0.6 gives 1
        {25, 1.0, 1},                                // 0.5: the half goes up
        {20, 1.0, 0},                                // 0.4
        {7, 0.25, 5},                                // 7 * 75.5 / 100 = 5.285
        {1, 0.0, 1},
    };
    for (const Row& r : rows) EXPECT_EQ(components::gsa_kbest(r.n, r.t), r.kbest) << r.n << " " << r.t;
}

TEST(Gsa, FirstMoveByHand) {
    // Two agents, t = 0: G = 100, both attract; velocities start at zero.
    Harness h(swarmtest::box(2), 6, 100);
    const core::Population pop = swarmtest::population({{0, 0}, {3, 4}}, {1.0, 2.0});
    // A copy of the stream, replayed in the generator's draw order; the later equality check
    // proves that no draw was added or skipped.
    core::RngStream model = h.rng;
    core::Ctx ctx = h.ctx();
    const auto kids = GsaGenerator().generate(pop, ctx);

    const double m0 = 1.0, m1 = -0.0;  // q = 1 and -0 over a sum of 1
    // The distance between the agents, sqrt(9 + 16) = 5, plus epsilon, built exactly as the
    // divisor so the result matches bit for bit.
    const double r = core::math::sqrt(25.0) + std::numeric_limits<double>::epsilon();
    const std::vector<double> x0 = {0, 0}, x1 = {3, 4};
    std::vector<double> a0(2, 0.0), a1(2, 0.0);
    // Agent 0 is pulled by agent 1's mass of -0, so each term is (3 or 4) * (u * -0) / r = -0, and
    // -0 + 0 gives +0. Agent 0's draws come before agent 1's.
    for (int d = 0; d < 2; ++d) a0[d] = ((x1[d] - x0[d]) * (model.next_f64() * m1)) / r + a0[d];
    for (int d = 0; d < 2; ++d) a1[d] = ((x0[d] - x1[d]) * (model.next_f64() * m0)) / r + a1[d];
    // Scaling by G = 100 comes after the sum over attractors, not inside each term.
    for (int d = 0; d < 2; ++d) {
        a0[d] = a0[d] * 100.0;
        a1[d] = a1[d] * 100.0;
    }
    std::vector<double> v0(2), v1(2), y0(2), y1(2);
    for (int d = 0; d < 2; ++d) {
        // The draw is taken even though the old velocity is zero, which keeps the stream in step
        // with the generator.
        v0[d] = model.next_f64() * 0.0 + a0[d];
        y0[d] = v0[d] + x0[d];
    }
    for (int d = 0; d < 2; ++d) {
        v1[d] = model.next_f64() * 0.0 + a1[d];
        y1[d] = v1[d] + x1[d];
    }
    EXPECT_EQ(values(kids[0]), y0);
    EXPECT_EQ(values(kids[1]), y1);
    // The new velocities are stored under kGsaVelocity for the next call, one row per agent.
    EXPECT_EQ(*h.bb.get<RealRows>(components::kGsaVelocity), (RealRows{v0, v1}));
    EXPECT_EQ(h.rng, model);
}

TEST(Gsa, WithNoAttractorsAgentsOnlyDrift) {
    // n = 20 at t = 1: kbest 0, so no acceleration draw; each agent moves by
    // U v with the velocity it has.
    Harness h(swarmtest::box(1), 2, 10);
    // All 10 evaluations used, so t = 1 and gsa_kbest(20, 1) = 0.
    h.eval.evals_used = 10;
    std::vector<std::vector<double>> xs;
    RealRows v;
    for (int i = 0; i < 20; ++i) {
        xs.push_back({static_cast<double>(i)});
        v.push_back({1.0});
    }
    // A stored velocity of 1 for each of the 20 agents, so the generator moves them by it rather
    // than starting from zero.
    h.bb.insert(components::kGsaVelocity, v);
    const core::Population pop = swarmtest::population(xs, std::vector<double>(20, 1.0));
    core::RngStream model = h.rng;
    core::Ctx ctx = h.ctx();
    const auto kids = GsaGenerator().generate(pop, ctx);
    // The acceleration is +0, so agent i lands at U * 1 + 0 + i, with one draw per agent in index
    // order.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(values(kids[i])[0], model.next_f64() * 1.0 + 0.0 + i);
    EXPECT_EQ(h.rng, model);
}

// NaN and +inf fitness values give finite masses, as in the first test, so every coordinate stays
// finite.
TEST(Gsa, NonFiniteFitnessKeepsPositionsFinite) {
    Harness h(swarmtest::box(2), 6, 100);
    const core::Population pop =
        swarmtest::population({{0, 0}, {1, 1}, {2, -1}, {-3, 2}}, {1.0, kNaN, kInf, 2.0});
    core::Ctx ctx = h.ctx();
    const auto kids = GsaGenerator().generate(pop, ctx);
    for (const auto& k : kids)
        for (double x : values(k)) EXPECT_TRUE(std::isfinite(x));
}

TEST(Gsa, Faults) {
    Harness h(swarmtest::box(2));
    core::Ctx ctx = h.ctx();
    EXPECT_EQ(swarmtest::fault_text([&] { GsaGenerator().generate(swarmtest::population({{1, 2}}, {5}), ctx); }),
              "gen/gsa requires a population of at least 2 (pop_size=1)");
    // A stored velocity with one row, against a population of two, is read at row 1 and faults; it
    // is not rebuilt.
    h.bb.insert(components::kGsaVelocity, RealRows{{0, 0}});
    EXPECT_EQ(swarmtest::fault_text([&] {
                  GsaGenerator().generate(swarmtest::population({{1, 2}, {3, 4}}, {5, 1}), ctx);
              }),
              "index out of range: the len is 1 but the index is 1");
}
