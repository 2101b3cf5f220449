#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "data/oracle_records.hpp"
#include "stats/uniformity.hpp"

using namespace movra::stats;
using namespace movra::stats::uniformity;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

}  // namespace

TEST(UniformSample, ClampsWithinTheToleranceAndSorts) {
    const auto s = validate_uniform_sample(
        "ks_uniform", std::vector<double>{0.5, -5e-10, 1.0000000005, 0.25, -0.0, 1.0});
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, (std::vector<double>{0.0, 0.0, 0.25, 0.5, 1.0, 1.0}));
}

TEST(UniformSample, RefusalsInCheckOrder) {
    const struct {
        const char* name;
        std::vector<double> x;
        const char* message;
    } cases[] = {
        {"ks_uniform", {0.1, 0.2, 0.3, 0.4}, "ks_uniform requires at least 5 samples, got 4"},
        {"ad_uniform", {}, "ad_uniform requires at least 5 samples, got 0"},
        {"ad_uniform", {0.1, kNaN, 0.3, 0.4}, "ad_uniform: non-finite value at flat index 1"},
        {"ks_uniform", {0.1, 0.2, 0.3, 0.4, -kInf}, "ks_uniform: non-finite value at flat index 4"},
        {"ks_uniform", {0.5, 0.2, 1.5, 0.4, 0.6},
         "ks_uniform: value at index 2 = 1.5 is outside [0,1] (tolerance 0.000000001)"},
        {"ad_uniform", {0.5, 0.2, -2e-9, 7.0, 0.6},
         "ad_uniform: value at index 2 = -0.000000002 is outside [0,1] (tolerance 0.000000001)"},
        {"ks_uniform", {0.5, 0.2, 0.3, 0.4, 1.000000002},
         "ks_uniform: value at index 4 = 1.000000002 is outside [0,1] (tolerance 0.000000001)"},
    };
    for (const auto& c : cases) {
        const auto s = validate_uniform_sample(c.name, c.x);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().message(), c.message);
    }
    // The tests themselves report under their own names.
    EXPECT_EQ(ks_uniform(std::vector<double>{0.1}).error().message(),
              "ks_uniform requires at least 5 samples, got 1");
    EXPECT_EQ(ad_uniform(std::vector<double>{0.1}).error().message(),
              "ad_uniform requires at least 5 samples, got 1");
}

TEST(KsUniform, WorkedExamples) {
    const struct {
        std::vector<double> x;
        double d, p;
    } cases[] = {
        {{0.1, 0.3, 0.5, 0.7, 0.9}, 0.1, 0.9999999945629237},
        {{0.01, 0.02, 0.03, 0.04, 0.05}, 0.95, 5.833617325364261e-05},
        {{0.5, 0.5, 0.5, 0.5, 0.5}, 0.5, 0.11084033740334924},
        // Above 1 and returned unchanged.
        {{0.05, 0.15, 0.25, 0.35, 0.45, 0.55, 0.65, 0.75, 0.85, 0.95}, 0.05, 1.0000000005015584},
    };
    for (const auto& c : cases) {
        const auto r = ks_uniform(c.x);
        ASSERT_TRUE(r);
        EXPECT_NEAR(r->d, c.d, 1e-15);
        EXPECT_EQ(r->p_value, c.p);
        EXPECT_EQ(r->n, c.x.size());
    }
    // Values clamped to 0 or 1 are fine for this test.
    EXPECT_TRUE(ks_uniform(std::vector<double>{0.5, 0.2, -5e-10, 0.4, 0.6}));
    EXPECT_TRUE(ks_uniform(std::vector<double>{0.2, 0.4, 1.0000000005, 0.3, 0.1}));
}

TEST(AdUniform, WorkedExamples) {
    const struct {
        std::vector<double> x;
        double a2, p;
    } cases[] = {
        {{0.1, 0.3, 0.5, 0.7, 0.9}, 0.13008346290525719, 0.9995716562595469},
        {{0.01, 0.02, 0.03, 0.04, 0.05}, 11.785135442842353, 4.8297186472368026e-08},
    };
    for (const auto& c : cases) {
        const auto r = ad_uniform(c.x);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->a2, c.a2);
        EXPECT_EQ(r->p_value, c.p);
        EXPECT_EQ(r->n, 5u);
    }
}

TEST(AdUniform, RefusesValuesOnTheBoundary) {
    const std::string tail =
        " touches the domain boundary (0 or 1); the Anderson-Darling statistic requires ln(x) and "
        "ln(1-x), both undefined there";
    const struct {
        std::vector<double> x;
        std::string message;
    } cases[] = {
        {{0.5, 0.2, -5e-10, 0.4, 0.6}, "ad_uniform: sorted sample at index 0 = 0" + tail},
        {{0.2, 0.4, 1.0000000005, 0.3, 0.1}, "ad_uniform: sorted sample at index 4 = 1" + tail},
        {{0.2, 0.4, 1.0, 0.0, 0.1}, "ad_uniform: sorted sample at index 0 = 0" + tail},
        {{0.2, -0.0, 0.9, 0.5, 0.1}, "ad_uniform: sorted sample at index 0 = 0" + tail},
    };
    for (const auto& c : cases) EXPECT_EQ(ad_uniform(c.x).error().message(), c.message);
}

TEST(AdUniform, PValueStaysInTheUnitInterval) {
    // Tightly packed values: a huge statistic, p clamped at 0 rather than
    // negative; evenly spread ones: p at most 1.
    std::vector<double> packed(50, 0.5);
    for (std::size_t i = 0; i < packed.size(); ++i) packed[i] += 1e-6 * static_cast<double>(i);
    const auto r = ad_uniform(packed);
    ASSERT_TRUE(r);
    EXPECT_GE(r->p_value, 0.0);
    EXPECT_LT(r->p_value, 1e-10);
    std::vector<double> even;
    for (int i = 0; i < 40; ++i) even.push_back((i + 0.5) / 40.0);
    const auto e = ad_uniform(even);
    ASSERT_TRUE(e);
    EXPECT_LE(e->p_value, 1.0);
    EXPECT_GT(e->p_value, 0.99);
}

// scipy.stats.kstest against the uniform distribution gives the same D. Its
// p-value is the exact finite-sample distribution, where ours is the
// asymptotic Kolmogorov series at Stephens' lambda = (sqrt n + 0.12 +
// 0.11/sqrt n) D: that series (scipy.special.kolmogorov at the same lambda)
// agrees to the truncation of our sum (relative 1e-8), and the exact p-value
// lies within 0.006 of it on these samples (the largest gap at n = 12; at
// n = 5 and D = 0.95 the series gives 5.8e-5 against the exact 6.3e-7).
TEST(KsUniform, AgreesWithScipy) {
    const auto records = statstest::oracle_records("ks");
    ASSERT_FALSE(records.empty());
    for (const auto& rec : records) {
        const auto r = ks_uniform(rec.reals("x"));
        ASSERT_TRUE(r);
        EXPECT_NEAR(r->d, rec.real("d"), 1e-15);
        const double series = rec.real("p_series");
        EXPECT_NEAR(r->p_value, series, 1e-8 * series + 1e-15);
        EXPECT_NEAR(r->p_value, rec.real("p_scipy"), 0.006);
    }
}
