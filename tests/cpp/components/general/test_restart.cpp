/*
 * Tests `StagnationRestart`: parameter parsing, its blackboard state and the population sizes
 * `check()` asks for. Parsing goes through both `from_params` and the registry, which must agree
 * down to the error value. The restart keeps its reference best, the evaluation of the last
 * improvement and a restart count under three blackboard keys in the `CtxHolder`, so each new
 * `Driver` starts from empty state. `check` returns nullopt when no restart is due. Otherwise it
 * returns the next population size: grown from the current size (ipop) or alternated with a base
 * (bipop), and capped by `max_pop`.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/data/general_ops_support.hpp"
#include "components/general/restart.hpp"

using namespace movra;
using components::StagnationRestart;
using core::json::Object;
using core::json::Value;

namespace {

// Serves both as an invalid factor and as a best-so-far value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Only the size of these populations enters the restart sizes tested below; contents and fitness
// are uniform filler.
core::Population of_size(std::size_t n) {
    core::Population p;
    p.individuals.assign(n, optest::floats({0.0}));
    p.fitness.assign(n, 1.0);
    return p;
}

// Turns a parse error into an exception carrying the error's display text, so valid configurations
// take one line in each test.
StagnationRestart make(const Value& params) {
    auto r = StagnationRestart::from_params(params);
    if (!r) throw std::runtime_error(r.error().display());
    return *r;
}

// Drives check() with the evaluator in a chosen state.
struct Driver {
    optest::CtxHolder h{optest::float_space({{0.0, 1.0}}, {1})};

    // Sets the evaluation count and best-so-far before building the context, so each call replays
    // one moment of a run against the same blackboard.
    std::optional<std::uint64_t> at(const StagnationRestart& r, const core::Population& pop,
                                    std::uint64_t evals, std::optional<double> best) {
        h.eval.evals_used = evals;
        h.eval.best_so_far = best;
        auto ctx = h.ctx();
        return r.check(pop, ctx);
    }
};

}  // namespace

TEST(StagnationFactory, Table) {
    const std::string pre = "invalid parameter (restart/stagnation): ";
    struct Case {
        const char* name;
        Value params;
        std::string error;  // empty: builds
    };
    // The rows fix the order of checks where two could fail. Non-object parameters report patience
    // first, and a missing `max_pop` is reported before the unknown sizing kind. Patience and
    // `max_pop` must be integers (3.0 and 1e3 are refused), while factor accepts integers (1 fails
    // only on "> 1", uint 3 builds). Null factor means default; ipop ignores even a zero base.
    const Case cases[] = {
        {"ipop", Object{{"patience", 10}, {"sizing", "ipop"}, {"max_pop", 8}}, ""},
        {"bipop", Object{{"patience", 10}, {"sizing", "bipop"}, {"max_pop", 8}, {"base", 2}}, ""},
        {"factor null is default",
         Object{{"patience", 10}, {"sizing", "ipop"}, {"max_pop", 8}, {"factor", Value()}}, ""},
        {"patience missing", Object{{"sizing", "ipop"}, {"max_pop", 8}},
         pre + "patience must be a non-negative integer"},
        {"patience negative", Object{{"patience", -3}, {"sizing", "ipop"}, {"max_pop", 8}},
         pre + "patience must be a non-negative integer"},
        {"patience as float", Object{{"patience", 3.0}, {"sizing", "ipop"}, {"max_pop", 8}},
         pre + "patience must be a non-negative integer"},
        {"patience null", Object{{"patience", Value()}, {"sizing", "ipop"}, {"max_pop", 8}},
         pre + "patience must be a non-negative integer"},
        {"params not an object", Value(), pre + "patience must be a non-negative integer"},
        {"patience zero", Object{{"patience", 0}, {"sizing", "ipop"}, {"max_pop", 8}},
         pre + "patience must be >= 1: 0"},
        {"sizing missing", Object{{"patience", 10}, {"max_pop", 8}},
         pre + "sizing must be a string (\"ipop\" or \"bipop\")"},
        {"sizing null", Object{{"patience", 10}, {"sizing", Value()}, {"max_pop", 8}},
         pre + "sizing must be a string (\"ipop\" or \"bipop\")"},
        {"sizing a number", Object{{"patience", 10}, {"sizing", 1}, {"max_pop", 8}},
         pre + "sizing must be a string (\"ipop\" or \"bipop\")"},
        {"factor a string",
         Object{{"patience", 10}, {"sizing", "ipop"}, {"max_pop", 8}, {"factor", "2"}},
         pre + "factor must be a number"},
        {"factor one", Object{{"patience", 10}, {"sizing", "ipop"}, {"max_pop", 8}, {"factor", 1}},
         pre + "factor must be finite and > 1: 1"},
        {"factor NaN",
         Object{{"patience", 10}, {"sizing", "ipop"}, {"max_pop", 8}, {"factor", kNaN}},
         pre + "factor must be finite and > 1: NaN"},
        {"factor 0.5",
         Object{{"patience", 10}, {"sizing", "ipop"}, {"max_pop", 8}, {"factor", 0.5}},
         pre + "factor must be finite and > 1: 0.5"},
        {"max_pop missing before unknown sizing", Object{{"patience", 10}, {"sizing", "restart"}},
         pre + "max_pop must be a non-negative integer"},
        {"max_pop null", Object{{"patience", 10}, {"sizing", "ipop"}, {"max_pop", Value()}},
         pre + "max_pop must be a non-negative integer"},
        {"max_pop as exponent", Object{{"patience", 10}, {"sizing", "ipop"}, {"max_pop", 1e3}},
         pre + "max_pop must be a non-negative integer"},
        {"max_pop zero", Object{{"patience", 10}, {"sizing", "ipop"}, {"max_pop", 0}},
         pre + "max_pop must be >= 1: 0"},
        {"sizing wrong case", Object{{"patience", 10}, {"sizing", "IPOP"}, {"max_pop", 8}},
         pre + "unknown sizing kind: IPOP"},
        {"bipop without base", Object{{"patience", 10}, {"sizing", "bipop"}, {"max_pop", 8}},
         pre + "bipop sizing requires \"base\" (non-negative integer)"},
        {"bipop base null",
         Object{{"patience", 10}, {"sizing", "bipop"}, {"max_pop", 8}, {"base", Value()}},
         pre + "bipop sizing requires \"base\" (non-negative integer)"},
        {"bipop base zero",
         Object{{"patience", 10}, {"sizing", "bipop"}, {"max_pop", 8}, {"base", 0}},
         pre + "base must be >= 1: 0"},
        {"ipop ignores base",
         Object{{"patience", 10}, {"sizing", "ipop"}, {"max_pop", 8}, {"base", 0}}, ""},
    };
    core::Registry reg;
    components::register_restart(reg);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = StagnationRestart::from_params(c.params);
        auto built = reg.build_restart("restart/stagnation", c.params);
        if (!c.error.empty()) {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().display(), c.error);
            ASSERT_FALSE(built.has_value());
            // The registry must return the same error value as `from_params`, not just the same
            // text.
            EXPECT_EQ(built.error(), r.error());
        } else {
            ASSERT_TRUE(r.has_value()) << r.error().display();
            ASSERT_TRUE(built.has_value());
        }
    }
    // A null factor takes the default of 2.0; patience and `max_pop` are stored as given.
    const StagnationRestart d =
        make(Object{{"patience", 10}, {"sizing", "ipop"}, {"max_pop", 8}, {"factor", Value()}});
    EXPECT_EQ(d.sizing().factor, 2.0);
    EXPECT_EQ(d.patience(), 10u);
    EXPECT_EQ(d.max_pop(), 8u);
    const StagnationRestart i = make(Object{{"patience", 10}, {"sizing", "ipop"}, {"max_pop", 8},
                                            {"factor", std::uint64_t{3}}});
    EXPECT_EQ(i.sizing().factor, 3.0);
}

TEST(StagnationRestart, MetaProvidesItsThreeKeys) {
    // The three keys are published in this order with these type names, and nothing is required.
    const auto m = make(Object{{"patience", 1}, {"sizing", "ipop"}, {"max_pop", 8}}).meta();
    EXPECT_EQ(m.name, "restart/stagnation");
    EXPECT_FALSE(m.blocks.has_value());
    EXPECT_TRUE(m.requires_.empty());
    EXPECT_EQ(m.provides, (std::vector<core::StateReq>{{"restart_last_best", "f64"},
                                                        {"restart_last_improve_eval", "u64"},
                                                        {"restart_count", "u64"}}));
}

TEST(StagnationRestart, FirstCallRecordsAndNeverRestarts) {
    Driver d;
    const auto r = make(Object{{"patience", 1}, {"sizing", "ipop"}, {"max_pop", 8}});
    const auto pop = of_size(4);
    // With no best value nothing is stored. The call at 100 is the first with a best, so it
    // records 5.0 as an improvement at 100 with count 0 and does not restart.
    EXPECT_EQ(d.at(r, pop, 0, std::nullopt), std::nullopt);  // no best yet: nothing stored
    EXPECT_FALSE(d.h.bb.contains("restart_last_best"));
    EXPECT_EQ(d.at(r, pop, 100, 5.0), std::nullopt);
    EXPECT_EQ(*d.h.bb.get<double>("restart_last_best"), 5.0);
    EXPECT_EQ(*d.h.bb.get<std::uint64_t>("restart_last_improve_eval"), 100u);
    EXPECT_EQ(*d.h.bb.get<std::uint64_t>("restart_count"), 0u);
    EXPECT_EQ(d.at(r, pop, 101, 5.0), 8u);  // 4 * 2, the next call past patience
}

// Patience 100. Restarting needs 100 or more evaluations since the last improvement: 1099 - 1000 =
// 99 does not, 1100 - 1000 = 100 does, giving 10 × 2 = 20. The restart stores the current best and
// the current evaluation count as its new reference.
TEST(StagnationRestart, PatienceCountsEvaluationsSinceTheLastImprovement) {
    Driver d;
    const auto r = make(Object{{"patience", 100}, {"sizing", "ipop"}, {"max_pop", 512}});
    const auto pop = of_size(10);
    // 0x1p-41 is about 4.5e-13, under the 1e-12 threshold that a decrease must exceed to count as
    // an improvement.
    const double almost = 2.0 - 0x1p-41;  // a decrease of about 4.5e-13
    EXPECT_EQ(d.at(r, pop, 10, 3.0), std::nullopt);
    EXPECT_EQ(d.at(r, pop, 1000, 2.0), std::nullopt);   // improvement at 1000
    EXPECT_EQ(d.at(r, pop, 1050, almost), std::nullopt);  // not more than 1e-12: no improvement
    EXPECT_EQ(*d.h.bb.get<double>("restart_last_best"), 2.0);
    EXPECT_EQ(d.at(r, pop, 1099, almost), std::nullopt);
    EXPECT_EQ(d.at(r, pop, 1100, almost), 20u);
    EXPECT_EQ(*d.h.bb.get<std::uint64_t>("restart_count"), 1u);
    EXPECT_EQ(*d.h.bb.get<std::uint64_t>("restart_last_improve_eval"), 1100u);
    EXPECT_EQ(*d.h.bb.get<double>("restart_last_best"), almost);
    // An evaluation count below the stored one saturates to 0 since.
    EXPECT_EQ(d.at(r, pop, 5, almost), std::nullopt);
    // A decrease of a little more than 1e-12 is an improvement.
    const double better = almost - 0x1p-39;
    EXPECT_EQ(d.at(r, pop, 1500, better), std::nullopt);
    EXPECT_EQ(*d.h.bb.get<double>("restart_last_best"), better);
    EXPECT_EQ(*d.h.bb.get<std::uint64_t>("restart_last_improve_eval"), 1500u);
}

// Patience 1 with an unchanged best and one more evaluation per call makes every call restart. 10
// doubles to 320, then 640 is capped at 512, and 512 × 2 stays capped.
TEST(StagnationRestart, IpopGrowsUntilCapped) {
    Driver d;
    const auto r = make(Object{{"patience", 1}, {"sizing", "ipop"}, {"max_pop", 512}});
    std::size_t n = 10;
    std::uint64_t evals = 0;
    EXPECT_EQ(d.at(r, of_size(n), evals, 1.0), std::nullopt);
    std::vector<std::uint64_t> asked;
    for (int i = 0; i < 8; ++i) {
        const auto size = d.at(r, of_size(n), ++evals, 1.0);
        ASSERT_TRUE(size.has_value());
        asked.push_back(*size);
        n = *size;
    }
    EXPECT_EQ(asked, (std::vector<std::uint64_t>{20, 40, 80, 160, 320, 512, 512, 512}));
    EXPECT_EQ(*d.h.bb.get<std::uint64_t>("restart_count"), 8u);
}

TEST(StagnationRestart, SizingRoundsHalvesAwayAndCapsLargePopulations) {
    Driver d;
    const auto half = make(Object{{"patience", 1}, {"sizing", "ipop"}, {"max_pop", 512}, {"factor", 2.5}});
    d.at(half, of_size(5), 0, 1.0);
    // 5 × 2.5 = 12.5, which rounds up to 13.
    EXPECT_EQ(d.at(half, of_size(5), 1, 1.0), 13u);  // 12.5 -> 13

    Driver e;
    const auto cap = make(Object{{"patience", 1}, {"sizing", "ipop"}, {"max_pop", 8}});
    e.at(cap, of_size(50), 0, 1.0);
    // 50 × 2 = 100 exceeds `max_pop` 8, so the cap applies even though the start was already above
    // it.
    EXPECT_EQ(e.at(cap, of_size(50), 1, 1.0), 8u);  // a start above max_pop is cut down

    Driver f;  // a huge factor saturates before the cap
    const auto huge = make(Object{{"patience", 1}, {"sizing", "ipop"}, {"max_pop", 7}, {"factor", 1e300}});
    f.at(huge, of_size(3), 0, 1.0);
    // 3 × 1e300 cannot be a population size, so the result is the cap of 7.
    EXPECT_EQ(f.at(huge, of_size(3), 1, 1.0), 7u);
}

// Base 10 with the default factor 2, starting from 50. Restarts alternate between the base, 10,
// and a grown size, 20, and the start size 50 plays no part.
TEST(StagnationRestart, BipopAlternatesBaseAndGrownSize) {
    Driver d;
    const auto r = make(Object{{"patience", 1}, {"sizing", "bipop"}, {"max_pop", 512}, {"base", 10}});
    std::size_t n = 50;
    std::uint64_t evals = 0;
    d.at(r, of_size(n), evals, 1.0);
    std::vector<std::uint64_t> asked;
    for (int i = 0; i < 4; ++i) {
        const auto size = d.at(r, of_size(n), ++evals, 1.0);
        ASSERT_TRUE(size.has_value());
        asked.push_back(*size);
        n = *size;
    }
    EXPECT_EQ(asked, (std::vector<std::uint64_t>{10, 20, 10, 20}));
}

// The first call stores NaN as the reference best. 3.0 then counts as an improvement at 20, even
// though no numeric decrease from NaN exists. At 30, 10 evaluations have passed, meeting patience
// 10, so the next size is 4 × 2.
TEST(StagnationRestart, ANumberAfterANaNBestIsAnImprovement) {
    Driver d;
    const auto r = make(Object{{"patience", 10}, {"sizing", "ipop"}, {"max_pop", 64}});
    const auto pop = of_size(4);
    EXPECT_EQ(d.at(r, pop, 4, kNaN), std::nullopt);
    EXPECT_EQ(d.at(r, pop, 20, 3.0), std::nullopt);  // improvement, not a restart
    EXPECT_EQ(*d.h.bb.get<double>("restart_last_best"), 3.0);
    EXPECT_EQ(*d.h.bb.get<std::uint64_t>("restart_last_improve_eval"), 20u);
    EXPECT_EQ(d.at(r, pop, 30, 3.0), 8u);
}

// Each block uses a fresh `Driver`, so the inserted values are the only state under the three
// keys.
TEST(StagnationRestart, ForeignValuesUnderItsKeys) {
    const auto r = make(Object{{"patience", 1}, {"sizing", "ipop"}, {"max_pop", 64}});
    const auto pop = of_size(4);
    {
        Driver d;  // a count of another type reads as absent: the first restart is number 1
        d.h.bb.insert("restart_last_best", 1.0);
        d.h.bb.insert("restart_last_improve_eval", std::uint64_t{0});
        d.h.bb.insert("restart_count", 3.0);
        // The best 1.0 equals the stored reference, and 5 - 0 evaluations meet patience 1, so the
        // restart returns 4 × 2.
        EXPECT_EQ(d.at(r, pop, 5, 1.0), 8u);
        EXPECT_EQ(*d.h.bb.get<std::uint64_t>("restart_count"), 1u);
    }
    {
        Driver d;  // the reference point of another type is an internal fault
        d.h.bb.insert("restart_last_best", std::uint64_t{1});
        EXPECT_THROW(d.at(r, pop, 5, 1.0), core::Fault);
    }
}
