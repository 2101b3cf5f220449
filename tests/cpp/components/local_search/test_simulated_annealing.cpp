/*
 * Tests the Metropolis replacer of simulated annealing: its per-slot decisions against oracle
 * records, which children consume a random draw, the temperature schedule and parameter parsing.
 * Each oracle case gives an iteration, t0 and alpha, the expected temperature, the member and
 * child fitness, the expected fitness after replacement, acceptance flags and the generator's next
 * draw. Populations are tagged by slot index and children by 100+j, so a surviving individual
 * shows whether it was kept or replaced. Factory cases compare from_params with building through
 * the registry.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/data/general_ops_support.hpp"
#include "components/local_search/simulated_annealing.hpp"

using namespace movra;
using core::json::Object;
using core::json::Value;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Individual i holds the single float i, so the value left in a slot after replacement shows
// whether that slot kept its member.
core::Population tagged(const std::vector<double>& fitness) {
    core::Population p;
    for (std::size_t i = 0; i < fitness.size(); ++i)
        p.individuals.push_back(optest::floats({static_cast<double>(i)}));
    p.fitness = fitness;
    return p;
}

}  // namespace

TEST(Metropolis, MatchesOracleCases) {
    const char* names[] = {"first",     "cool",    "hot",         "frozen",  "negative_k",
                           "wrapped_k", "tiny_t0", "nan_and_inf", "surplus", "fewer",
                           "long_run"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const auto& recs = optest::oracle_case(std::string("metropolis/") + name);
        // Seven records per case: 0 gives iteration, t0 and alpha; 1 the temperature; 2 the member
        // fitness; 3 the child fitness; 4 the expected fitness; 5 the acceptance flags; 6 the next
        // u64 draw.
        ASSERT_EQ(recs.size(), 7u);
        const std::uint64_t iteration = optest::u64(recs[0][1]);
        const double t0 = optest::real(recs[0][2]);
        const double alpha = optest::real(recs[0][3]);
        EXPECT_TRUE(optest::same_bits(components::metropolis_temperature(iteration, t0, alpha),
                                      optest::real(recs[1][1])));

        const std::vector<double> members = optest::reals(recs[2]);
        const std::vector<double> children = optest::reals(recs[3]);
        const std::vector<double> want = optest::reals(recs[4]);
        std::vector<core::Genotype> kids;
        for (std::size_t j = 0; j < children.size(); ++j)
            kids.push_back(optest::floats({100.0 + static_cast<double>(j)}));

        // A fixed master seed and stream make the draws reproducible, so the final draw can be
        // checked against record 6.
        optest::CtxHolder h(optest::float_space({{0.0, 1.0}}, {1}),
                            core::RngStream::from_master(11, {0, 2}));
        core::Population pop = tagged(members);
        components::MetropolisReplacer rep(t0, alpha);
        // The iteration is passed through the context, and the replacer's temperature comes from
        // it.
        auto ctx = h.ctx(iteration);
        rep.replace(pop, kids, children, ctx);

        ASSERT_EQ(pop.fitness.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_TRUE(optest::same_bits(pop.fitness[i], want[i])) << i;
            // A flag that is missing counts as rejected. An accepted slot i must hold child i's
            // tag 100+i, so child j is matched to member j.
            const bool accepted = i + 1 < recs[5].size() && recs[5][i + 1] == "1";
            EXPECT_EQ(pop.individuals[i][0].as_float()[0],
                      accepted ? 100.0 + static_cast<double>(i) : static_cast<double>(i))
                << i;
        }
        // The next draw after replace must equal the oracle's, which proves that exactly as many
        // draws were consumed.
        EXPECT_EQ(h.rng.next_u64(), optest::u64(recs[6][1]));
    }
}

TEST(Metropolis, DrawsOnlyForChildrenThatAreNotBetter) {
    optest::CtxHolder h(optest::float_space({{0.0, 1.0}}, {1}));
    components::MetropolisReplacer rep(1.0, 0.995);
    // ref is advanced by hand once for each draw the replacer should make, then compared with the
    // stream the replacer used.
    core::RngStream ref = h.rng;

    // Better child: no draw. Equal child: one draw, always accepted.
    core::Population pop = tagged({2.0, 2.0});
    auto ctx = h.ctx();
    rep.replace(pop, {optest::floats({7.0}), optest::floats({8.0})}, {1.0, 2.0}, ctx);
    EXPECT_EQ(pop.individuals[0][0].as_float()[0], 7.0);
    EXPECT_EQ(pop.individuals[1][0].as_float()[0], 8.0);
    // Only the equal child drew; the better child was taken without a draw.
    ref.next_f64();
    EXPECT_EQ(h.rng, ref);

    // A number against a NaN member is taken without a draw; a NaN child
    // against a number draws and is refused.
    core::Population nan_pop = tagged({kNaN, 1.0});
    rep.replace(nan_pop, {optest::floats({7.0}), optest::floats({8.0})}, {50.0, kNaN}, ctx);
    EXPECT_EQ(nan_pop.fitness[0], 50.0);
    EXPECT_EQ(nan_pop.fitness[1], 1.0);
    // Again one draw, this time made by the NaN child alone.
    ref.next_f64();
    EXPECT_EQ(h.rng, ref);
}

TEST(Metropolis, TemperatureFollowsBinaryPowering) {
    // Reference: the same squaring chain written out for k = 13 = 0b1101.
    const double a = 0.995;
    // 13 = 8+4+1, so the temperature multiplies a, a⁴ and a⁸ in that order before scaling by t0.
    // The comparison is bit for bit, so a different multiplication order would fail it.
    const double a2 = a * a, a4 = a2 * a2, a8 = a4 * a4;
    const double want13 = ((a * a4) * a8) * 3.0;
    EXPECT_TRUE(optest::same_bits(components::metropolis_temperature(13, 3.0, a), want13));
    EXPECT_EQ(components::metropolis_temperature(0, 2.5, a), 2.5);
    // Any temperature below 1e-12 is raised to 1e-12, even at iteration 0.
    EXPECT_EQ(components::metropolis_temperature(0, 1e-30, a), 1e-12);
    // 0.995^20000 underflows far below the floor, so the result is 1e-12.
    EXPECT_EQ(components::metropolis_temperature(20000, 1.0, a), 1e-12);
    // The iteration is read as a 32-bit signed exponent: 0xFFFFFFFF becomes -1, giving 0.5^-1 = 2.
    EXPECT_EQ(components::metropolis_temperature(0xFFFFFFFFull, 1.0, 0.5), 2.0);     // k = -1
    EXPECT_EQ(components::metropolis_temperature((1ull << 32) + 2, 1.0, 0.5), 0.25);  // k = 2
    // k = -2^31: |k| does not overflow; 0.5^-(2^31) is +inf.
    EXPECT_EQ(components::metropolis_temperature(0x80000000ull, 1.0, 0.5),
              std::numeric_limits<double>::infinity());
    EXPECT_EQ(components::metropolis_temperature(5, std::numeric_limits<double>::infinity(), 0.0),
              1e-12);  // inf * 0 is NaN: the floor
}

// Parameters that are not an object, non-numeric fields and nulls fall back to the defaults t0 =
// 1.0 and alpha = 0.995. Integers are accepted. t0 is checked before alpha, so the t0 error is the
// one reported.
TEST(MetropolisFactory, Table) {
    struct Case {
        const char* name;
        Value params;
        const char* error;  // nullptr: builds
        double t0, alpha;
    };
    const Case cases[] = {
        {"defaults", Object{}, nullptr, 1.0, 0.995},
        {"null params", Value(), nullptr, 1.0, 0.995},
        {"array params", core::json::Array{Value(3.0)}, nullptr, 1.0, 0.995},
        {"strings ignored", Object{{"t0", "hot"}, {"alpha", true}}, nullptr, 1.0, 0.995},
        {"nulls ignored", Object{{"t0", Value()}, {"alpha", Value()}}, nullptr, 1.0, 0.995},
        {"integers read", Object{{"t0", 10}}, nullptr, 10.0, 0.995},
        {"subnormal t0", Object{{"t0", 5e-324}}, nullptr, 5e-324, 0.995},
        {"t0 zero", Object{{"t0", 0}}, "invalid parameter (replace/metropolis): t0 must be positive and finite, got 0", 0, 0},
        {"t0 negative", Object{{"t0", -1.5}}, "invalid parameter (replace/metropolis): t0 must be positive and finite, got -1.5", 0, 0},
        {"t0 infinite", Object{{"t0", 1e308 * 10}}, "invalid parameter (replace/metropolis): t0 must be positive and finite, got inf", 0, 0},
        {"alpha one", Object{{"alpha", 1}}, "invalid parameter (replace/metropolis): alpha must be in open interval (0, 1), got 1", 0, 0},
        {"alpha zero", Object{{"alpha", 0.0}}, "invalid parameter (replace/metropolis): alpha must be in open interval (0, 1), got 0", 0, 0},
        {"alpha NaN", Object{{"alpha", kNaN}}, "invalid parameter (replace/metropolis): alpha must be in open interval (0, 1), got NaN", 0, 0},
        {"t0 reported first", Object{{"t0", 0}, {"alpha", 1}}, "invalid parameter (replace/metropolis): t0 must be positive and finite, got 0", 0, 0},
    };
    core::Registry reg;
    components::register_simulated_annealing(reg);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = components::MetropolisReplacer::from_params(c.params);
        // Building through the registry must give the same error as from_params. On success the
        // component is named replace/metropolis and sets no block restriction.
        auto built = reg.build_replacer("replace/metropolis", c.params);
        if (c.error) {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().display(), c.error);
            ASSERT_FALSE(built.has_value());
            EXPECT_EQ(built.error(), r.error());
        } else {
            ASSERT_TRUE(r.has_value()) << r.error().display();
            EXPECT_EQ(r->t0(), c.t0);
            EXPECT_EQ(r->alpha(), c.alpha);
            ASSERT_TRUE(built.has_value());
            EXPECT_EQ((*built)->meta().name, "replace/metropolis");
            EXPECT_FALSE((*built)->meta().blocks.has_value());
        }
    }
}
