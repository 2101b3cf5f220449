// Moth-flame optimisation: merging flames, the number of flames in use, the
// bootstrap, one move by hand, the adapter, and faults.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/data/swarm_test_support.hpp"
#include "components/swarm/moth_flame.hpp"
#include "core/math.hpp"

using namespace movra;
using components::MfoFlameAdapter;
using components::MfoGenerator;
using components::swarm::RealList;
using components::swarm::RealRows;
using swarmtest::Harness;
using swarmtest::values;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<std::span<const double>> views(const RealRows& rows) { return {rows.begin(), rows.end()}; }

}  // namespace

TEST(Mfo, MergeKeepsTheBestAndMembersAheadOfEqualFlames) {
    struct Row {
        const char* label;
        RealList pf;
        RealRows px;
        RealList ff;
        RealRows fx;
        RealList want_f;
        RealRows want_x;
    };
    // The merge keeps as many entries as there are members. In row two, the sorted candidates are
    // flame 1 (-10), member 2 (20) and flame 2 (-20), and the first two are kept. In row three,
    // the NaN member is dropped and flame -0 comes ahead of member +0.
    const Row rows[] = {
        {"bootstrap sorts the population", {3, 1, 2}, {{30}, {10}, {20}}, {}, {}, {1, 2, 3}, {{10}, {20}, {30}}},
        {"a member ahead of an equal flame", {2, 5}, {{20}, {50}}, {2, 1}, {{-20}, {-10}}, {1, 2}, {{-10}, {20}}},
        {"NaN dropped first, -0 before +0", {kNaN, 0.0, 4}, {{1}, {2}, {3}}, {-0.0, 4}, {{4}, {5}},
         {-0.0, 0.0, 4}, {{4}, {2}, {3}}},
        {"three and three keep three", {1, 3, 5}, {{1}, {3}, {5}}, {2, 4, 6}, {{2}, {4}, {6}}, {1, 2, 3}, {{1}, {2}, {3}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        const components::Flames got = components::mfo_merge_and_truncate(r.pf, views(r.px), r.ff, views(r.fx));
        ASSERT_EQ(got.fitness.size(), r.want_f.size());
        // Compared bit for bit so that -0 and +0 are told apart.
        for (std::size_t i = 0; i < got.fitness.size(); ++i)
            EXPECT_TRUE(swarmtest::same_bits(got.fitness[i], r.want_f[i])) << i;
        EXPECT_EQ(got.positions, r.want_x);
    }
    // Two fitness values but only one position row, so reading the second member's position
    // faults.
    const RealRows one = {{1}};
    EXPECT_EQ(swarmtest::fault_text([&] {
                  components::mfo_merge_and_truncate(RealList{1, 2}, views(one), RealList{}, views(RealRows{}));
              }),
              "index out of range: the len is 1 but the index is 1");
}

TEST(Mfo, FlamesInUseFallFromNToOne) {
    struct Row {
        std::size_t n;
        double t;
        std::size_t m;
    };
    // The rows fit round(n - t(n - 1)) with halves going up. For example, 4 - 0.5 * 3 = 2.5 gives
    // 3, and 2 - 0.75 * 1 = 1.25 gives 1.
    const Row rows[] = {{10, 0.0, 10}, {10, 1.0, 1}, {4, 0.5, 3} /* 2.5 goes up */, {5, 0.5, 3}, {2, 0.75, 1}, {1, 0.3, 1}};
    for (const Row& r : rows) EXPECT_EQ(components::mfo_flame_count(r.n, r.t), r.m) << r.n << " " << r.t;
}

TEST(Mfo, BootstrapThenSpiralAroundTheFlames) {
    // Half the budget spent: t = 0.5, a = -1.5, and with n = 4, 3 flames.
    Harness h(swarmtest::box(1), 9, 20);
    // 10 of 20 evaluations used gives t = 0.5; the slope a = -1 - t = -1.5.
    h.eval.evals_used = 10;
    const core::Population pop = swarmtest::population({{3}, {1}, {2}, {4}}, {3, 1, 2, 4});
    core::RngStream model = h.rng;
    core::Ctx ctx = h.ctx();
    const auto kids = MfoGenerator().generate(pop, ctx);
    // On the first call the flames are the population itself, sorted by fitness.
    const RealRows flames = {{1}, {2}, {3}, {4}};
    EXPECT_EQ(*h.bb.get<RealRows>(components::kMfoFlames), flames);
    EXPECT_EQ(*h.bb.get<RealList>(components::kMfoFlameFitness), (RealList{1, 2, 3, 4}));
    // With 3 flames in use, moths 0 to 2 circle the flame of their own rank, and moth 3 circles
    // the last flame in use, index 2.
    const std::size_t circled[] = {0, 1, 2, 2};
    for (std::size_t i = 0; i < 4; ++i) {
        // One draw per moth in this one-dimensional space.
        const double u = model.next_f64();
        // l = (a - 1)u + 1, so l lies between a = -1.5 and 1.
        const double l = (-1.5 - 1.0) * u + 1.0;
        // The distance is measured to flame i even when the moth circles flame 2. For moth 3 this
        // is |4 - 4| = 0, so its offspring lands exactly on flame 2, at 3.
        const double dist = std::fabs(flames[i][0] - values(pop.individuals[i])[0]);
        const double want =
            core::math::cos((2.0 * l) * 3.141592653589793) * (core::math::exp(l) * dist) + flames[circled[i]][0];
        EXPECT_EQ(values(kids[i])[0], want) << i;
    }
    // Exactly one draw per moth was used.
    EXPECT_EQ(h.rng, model);
}

TEST(Mfo, AdapterMergesThePopulationIntoTheFlames) {
    Harness h(swarmtest::box(1));
    // The flames are at 0 and 5 and the members at 1 and 6, so the best two of the four are 0 and
    // 1.
    h.bb.insert(components::kMfoFlames, RealRows{{0}, {5}});
    h.bb.insert(components::kMfoFlameFitness, RealList{0, 5});
    core::Population pop = swarmtest::population({{1}, {6}}, {1, 6});
    const core::RngStream before = h.rng;
    core::Ctx ctx = h.ctx();
    MfoFlameAdapter().adapt(pop, ctx);
    EXPECT_EQ(*h.bb.get<RealRows>(components::kMfoFlames), (RealRows{{0}, {1}}));
    EXPECT_EQ(*h.bb.get<RealList>(components::kMfoFlameFitness), (RealList{0, 1}));
    // Merging draws nothing from the stream.
    EXPECT_EQ(h.rng, before);
}

TEST(Mfo, Faults) {
    Harness h(swarmtest::box(1));
    core::Ctx ctx = h.ctx();
    core::Population two = swarmtest::population({{1}, {2}}, {1, 2});
    EXPECT_EQ(swarmtest::fault_text([&] { MfoGenerator().generate(swarmtest::population({{1}}, {5}), ctx); }),
              "gen/mfo requires a population of at least 2 (pop_size=1)");
    // Run on an empty blackboard, the adapter reports the missing flames.
    EXPECT_EQ(swarmtest::fault_text([&] { MfoFlameAdapter().adapt(two, ctx); }),
              "adapter/mfo-flame-update requires state `mfo/flames` (f64-matrix), which is missing or holds another type");
    // The flames key now holds a list, not rows, so the generator reports a wrong type in the same
    // words it uses for a missing key.
    h.bb.insert(components::kMfoFlames, RealList{1, 2});
    EXPECT_EQ(swarmtest::fault_text([&] { MfoGenerator().generate(two, ctx); }),
              "gen/mfo requires state `mfo/flames` (f64-matrix), which is missing or holds another type");
}
