/*
 * Tests the StepMutation generator, which moves float coordinates by steps drawn from a
 * Distribution, gated per coordinate by a rate. The first test checks children bit for bit against
 * recorded oracle cases for every distribution and rate. It also reads the next u64 of the
 * generator's stream to prove the same number of draws was used. The second test shows that int
 * and binary blocks pass through without consuming draws. The third runs one table of parameters
 * through both StepMutation::from_params and the registry, which must agree on either the built
 * value or the exact error.
 */
#include <gtest/gtest.h>

#include <limits>

#include "components/data/general_ops_support.hpp"
#include "components/general/init.hpp"
#include "components/general/step_mutation.hpp"

using namespace movra;
using components::StepMutation;
using core::Distribution;
using core::json::Array;
using core::json::Object;
using core::json::Value;

namespace {

// Serves as a fitness value to show fitness is never read, and as a rate or nu value to check that
// NaN is refused.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Formats with %a so a failure message shows every bit of both values; two doubles that print
// alike in decimal can still differ in the last bit.
std::string hex(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", x);
    return buf;
}

}  // namespace

// Seven distributions times three rates gives 21 oracle cases, each keyed by distribution name and
// hex rate.
TEST(StepMutation, MatchesOracleForEveryDistributionAndRate) {
    // student_t appears with nu 3 and nu 1 so that two parameter values of the same variant are
    // covered.
    const std::pair<const char*, Distribution> dists[] = {
        {"uniform", Distribution::uniform()},
        {"gaussian", Distribution::gaussian(0.0, 0.1)},
        {"cauchy", Distribution::cauchy(0.0, 0.5)},
        {"levy", Distribution::levy(1.5)},
        {"student_t", Distribution::student_t(3.0)},
        {"student_t_small", Distribution::student_t(1.0)},
        {"laplace", Distribution::laplace(0.2, 0.3)},
    };
    // Two float blocks of 2 and 3 coordinates.
    const core::SearchSpace space = optest::float_space({{-5.0, 5.0}, {-1.0, 1.0}}, {2, 3});
    for (const auto& [name, dist] : dists) {
        for (double rate : {1.0, 0.5, 0.0}) {
            // The oracle writes the rate as Python's float.hex: 0x1.0000000000000p+0.
            const std::string key = std::string("step/") + name + "/" +
                                    (rate == 1.0   ? "0x1.0000000000000p+0"
                                     : rate == 0.5 ? "0x1.0000000000000p-1"
                                                   : "0x0.0p+0");
            SCOPED_TRACE(key);
            // Records 0 to 2 are the expected children in order, and element 1 of record 3 is the
            // u64 the oracle's stream produced next.
            const auto& recs = optest::oracle_case(key);
            ASSERT_EQ(recs.size(), 4u);

            // The population comes from stream {0, 0} and the generator draws from stream {0, 1}
            // of the same master seed, so sampling never shifts the mutation draws; both must
            // match the oracle's seeds.
            core::RngStream init_rng = core::RngStream::from_master(7, {0, 0});
            core::Population pop;
            for (int i = 0; i < 3; ++i) {
                pop.individuals.push_back(components::sample_uniform(space, init_rng));
                pop.fitness.push_back(0.0);
            }
            // The holder owns the RNG that the context borrows, so h.rng can be read after
            // generate to see where the stream stopped.
            optest::CtxHolder h(space, core::RngStream::from_master(7, {0, 1}));
            auto ctx = h.ctx();
            // One child per member, so three children for three parents.
            const auto kids = StepMutation(dist, rate).generate(pop, ctx);
            ASSERT_EQ(kids.size(), 3u);
            for (std::size_t i = 0; i < 3; ++i) {
                const core::Genotype want = optest::parse_genotype(recs[i]);
                ASSERT_EQ(kids[i].size(), want.size());
                for (std::size_t b = 0; b < want.size(); ++b) {
                    const auto& got_v = kids[i][b].as_float();
                    const auto& want_v = want[b].as_float();
                    ASSERT_EQ(got_v.size(), want_v.size());
                    for (std::size_t j = 0; j < want_v.size(); ++j)
                        EXPECT_TRUE(optest::same_bits(got_v[j], want_v[j]))
                            << "child " << i << " block " << b << " coord " << j << ": "
                            << hex(got_v[j]) << " vs " << hex(want_v[j]);
                }
            }
            // Equal next values mean the generator consumed exactly as many draws as the oracle
            // did.
            EXPECT_EQ(h.rng.next_u64(), optest::u64(recs[3].at(1)));
            // At rate 0 no coordinate moves, although draws are still checked against the oracle
            // above.
            if (rate == 0.0) {
                EXPECT_EQ(kids, pop.individuals);
            }
        }
    }
}

// The space mixes an int block, a float block and a binary block so the test can show that only
// the float coordinate is touched or drawn for.
TEST(StepMutation, OtherBlockKindsAreCopiedWithoutDraws) {
    const core::SearchSpace space = core::SearchSpace::checked(
        {core::Block::int_block(0, 9, 2), core::Block::float_block(0.0, 1.0, 1),
         core::Block::binary(3)});
    core::Population pop;
    pop.individuals.push_back({core::BlockValues::ints({4, 5}), core::BlockValues::floats({0.5}),
                               core::BlockValues::bits({1, 0, 1})});
    pop.fitness.push_back(kNaN);  // fitness is not read
    optest::CtxHolder h(space);
    // A copy taken before generate acts as the model stream and is advanced by hand below.
    core::RngStream ref = h.rng;
    auto ctx = h.ctx();
    const auto kids = StepMutation(Distribution::uniform(), 1.0).generate(pop, ctx);
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_EQ(kids[0][0].as_int(), (std::vector<std::int64_t>{4, 5}));
    EXPECT_EQ(kids[0][2].as_binary(), (std::vector<std::uint8_t>{1, 0, 1}));
    // The one float coordinate: u, then the uniform step.
    ref.next_f64();
    // This second draw is the step itself; the first draw is spent on the per-coordinate decision.
    const double s = ref.next_f64();
    // The expected value is s + 0.5 with no clipping to the block's [0, 1] range, so a step above
    // 0.5 is expected to leave the range.
    EXPECT_EQ(kids[0][1].as_float()[0], s + 0.5);
    // Stream equality proves that the float coordinate took exactly two draws and the int and
    // binary blocks took none.
    EXPECT_EQ(h.rng, ref);
}

// Each case goes through StepMutation::from_params and through the registry under "gen/step". A
// case with no error must give the expected dist and rate, which default to gaussian(0, 0.1) and
// 1.0.
TEST(StepMutation, FactoryTable) {
    const std::string pre = "invalid parameter (gen/step): ";
    struct Case {
        const char* name;
        Value params;
        std::string error;  // empty: builds
        Distribution dist = Distribution::gaussian(0.0, 0.1);
        double rate = 1.0;
    };
    // Params that are not an object (null, an array) fall back to defaults, and so does a rate of
    // the wrong type or null. Integers are accepted where doubles are expected. A dist may be a
    // kind-tagged object or an array of kind then arguments, and extra keys are ignored. Rates
    // outside [0, 1], including NaN, are refused, and 2.0 prints as "2". The last case shows that
    // an invalid dist is reported before an invalid rate.
    const Case cases[] = {
        {"defaults", Object{}, ""},
        {"null params", Value(), ""},
        {"array params", Array{Value(1), Value(2)}, ""},
        {"rate as string ignored", Object{{"rate", "half"}}, ""},
        {"rate null ignored", Object{{"rate", Value()}}, ""},
        {"rate integer", Object{{"rate", 1}}, ""},
        {"rate zero", Object{{"rate", 0}}, "", Distribution::gaussian(0.0, 0.1), 0.0},
        {"rate inside", Object{{"rate", 0.25}}, "", Distribution::gaussian(0.0, 0.1), 0.25},
        {"levy", Object{{"dist", Object{{"kind", "levy"}, {"alpha", 1.5}}}}, "",
         Distribution::levy(1.5)},
        {"gaussian from integers",
         Object{{"dist", Object{{"kind", "gaussian"}, {"mean", 0}, {"sigma", 1}}}}, "",
         Distribution::gaussian(0.0, 1.0)},
        {"array form", Object{{"dist", Array{Value("laplace"), Value(0.5), Value(2)}}}, "",
         Distribution::laplace(0.5, 2.0)},
        {"sigma zero allowed",
         Object{{"dist", Object{{"kind", "gaussian"}, {"mean", 1.0}, {"sigma", 0}}}}, "",
         Distribution::gaussian(1.0, 0.0)},
        {"extra keys ignored", Object{{"dist", Object{{"kind", "uniform"}, {"sigma", 3}}}, {"x", 1}},
         "", Distribution::uniform()},
        {"rate negative", Object{{"rate", -0.1}}, pre + "rate outside [0,1]: -0.1"},
        {"rate above one", Object{{"rate", 1.5}}, pre + "rate outside [0,1]: 1.5"},
        {"rate two", Object{{"rate", 2.0}}, pre + "rate outside [0,1]: 2"},
        {"rate NaN", Object{{"rate", kNaN}}, pre + "rate outside [0,1]: NaN"},
        {"cauchy scale zero",
         Object{{"dist", Object{{"kind", "cauchy"}, {"loc", 0}, {"scale", 0}}}},
         pre + "scale must be > 0: 0"},
        {"gaussian negative sigma",
         Object{{"dist", Object{{"kind", "gaussian"}, {"mean", 0}, {"sigma", -1}}}},
         pre + "sigma must be >= 0: -1"},
        {"levy alpha zero", Object{{"dist", Object{{"kind", "levy"}, {"alpha", 0}}}},
         pre + "alpha must be in (0,2]: 0"},
        {"student_t nu NaN", Object{{"dist", Object{{"kind", "student_t"}, {"nu", kNaN}}}},
         pre + "nu must be finite: NaN"},
        {"unknown variant", Object{{"dist", Object{{"kind", "Gaussian"}}}},
         pre + "unknown variant `Gaussian`, expected one of `uniform`, `gaussian`, `cauchy`, "
               "`levy`, `student_t`, `laplace`"},
        {"dist null", Object{{"dist", Value()}},
         pre + "invalid type: unit value, expected internally tagged enum Distribution"},
        {"missing kind", Object{{"dist", Object{{"mean", 0}}}}, pre + "missing field `kind`"},
        {"missing sigma", Object{{"dist", Object{{"kind", "gaussian"}, {"mean", 0}}}},
         pre + "missing field `sigma`"},
        {"dist reported before rate",
         Object{{"dist", Object{{"kind", "levy"}, {"alpha", 3}}}, {"rate", 7}},
         pre + "alpha must be in (0,2]: 3"},
    };
    core::Registry reg;
    components::register_step_mutation(reg);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = StepMutation::from_params(c.params);
        // The registry path must behave like the direct factory; it is compared case by case
        // below.
        auto built = reg.build_generator("gen/step", c.params);
        if (!c.error.empty()) {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().display(), c.error);
            ASSERT_FALSE(built.has_value());
            // On refusal the registry returns exactly the error that from_params gave.
            EXPECT_EQ(built.error(), r.error());
        } else {
            ASSERT_TRUE(r.has_value()) << r.error().display();
            EXPECT_EQ(r->dist(), c.dist);
            EXPECT_EQ(r->rate(), c.rate);
            ASSERT_TRUE(built.has_value());
            // The built generator declares only float blocks and needs a population of at least
            // one.
            const core::ComponentMeta m = (*built)->meta();
            EXPECT_EQ(m.name, "gen/step");
            EXPECT_EQ(m.blocks, (std::vector<std::string>{"float"}));
            EXPECT_TRUE(m.supports_block("float"));
            EXPECT_FALSE(m.supports_block("int"));
            EXPECT_EQ(m.min_pop, 1u);
        }
    }
}
