/*
 * Tests the math module in four ways. The door functions must match the C++ standard library bit
 * for bit. The module's own sine and cosine kernels are pinned by a hash and by exact reference
 * points, checked for agreement between the baseline and wide-vector paths, and held within one
 * ulp of the library. round_to_count rounding and saturation is checked against a table. Inputs
 * come from seeded RngStream instances, so each run sees the same values. Any test that switches
 * wide vectors off with allow_wide_vectors switches them back on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/math.hpp"
#include "core/rng.hpp"

using namespace movra::core;
using namespace movra::core::math;

// The door forwards to the C library: every function gives the library's
// bits, sin and cos included (the benchmark functions' own kernels are
// separate names).
TEST(MathDoor, ForwardsToTheLibraryBitForBit) {
    using F1 = double (*)(double);
    const struct {
        const char* name;
        F1 door;
        F1 lib;
    } unary[] = {
        {"exp", math::exp, [](double x) { return std::exp(x); }},
        {"exp2", math::exp2, [](double x) { return std::exp2(x); }},
        {"expm1", math::expm1, [](double x) { return std::expm1(x); }},
        {"log", math::log, [](double x) { return std::log(x); }},
        {"log2", math::log2, [](double x) { return std::log2(x); }},
        {"log10", math::log10, [](double x) { return std::log10(x); }},
        {"log1p", math::log1p, [](double x) { return std::log1p(x); }},
        {"sqrt", math::sqrt, [](double x) { return std::sqrt(x); }},
        {"cbrt", math::cbrt, [](double x) { return std::cbrt(x); }},
        {"sin", math::sin, [](double x) { return std::sin(x); }},
        {"cos", math::cos, [](double x) { return std::cos(x); }},
        {"tan", math::tan, [](double x) { return std::tan(x); }},
        {"asin", math::asin, [](double x) { return std::asin(x); }},
        {"acos", math::acos, [](double x) { return std::acos(x); }},
        {"atan", math::atan, [](double x) { return std::atan(x); }},
        {"sinh", math::sinh, [](double x) { return std::sinh(x); }},
        {"cosh", math::cosh, [](double x) { return std::cosh(x); }},
        {"tanh", math::tanh, [](double x) { return std::tanh(x); }},
        {"erf", math::erf, [](double x) { return std::erf(x); }},
        {"erfc", math::erfc, [](double x) { return std::erfc(x); }},
        {"lgamma", math::lgamma, [](double x) { return std::lgamma(x); }},
        {"tgamma", math::tgamma, [](double x) { return std::tgamma(x); }},
    };
    RngStream rng = RngStream::from_master(5, {});
    // Fixed inputs cover signed zeros, tiny and huge magnitudes and 3e8. The random ones lie
    // within ±40.
    std::vector<double> xs = {0.0, -0.0, 1.0, -1.0, 0.5, 1e-300, 1e300, 3.0e8};
    for (int k = 0; k < 200; ++k) xs.push_back((rng.next_f64() * 2.0 - 1.0) * 40.0);
    // Every NaN maps to one pattern, so NaN results match whatever their sign or payload. Other
    // results, signed zeros included, must match exactly.
    const auto bits = [](double v) { return std::isnan(v) ? 0x7ff8000000000000ull : std::bit_cast<std::uint64_t>(v); };
    for (const auto& f : unary)
        for (double x : xs) ASSERT_EQ(bits(f.door(x)), bits(f.lib(x))) << f.name << "(" << x << ")";
    for (double x : xs)
        for (double y : {-2.5, -1.0, 0.0, 0.3, 2.0, 7.0}) {
            ASSERT_EQ(bits(math::pow(x, y)), bits(std::pow(x, y))) << x << " " << y;
            ASSERT_EQ(bits(math::atan2(x, y)), bits(std::atan2(x, y))) << x << " " << y;
            ASSERT_EQ(bits(math::hypot(x, y)), bits(std::hypot(x, y))) << x << " " << y;
            ASSERT_EQ(bits(math::fmod(x, y)), bits(std::fmod(x, y))) << x << " " << y;
        }
}

// The benchmark functions' sine and cosine are locked bit for bit: their
// values do not depend on the machine's math library, so any change in the
// kernels shows here (hash of the bits over every range below 1e8, where the
// kernels alone decide).
TEST(MathSinCos, BitsArePinned) {
    RngStream rng = RngStream::from_master(77, {});
    const double ranges[] = {1e-300, 1e-8, 0.5, 1.0, 3.2, 10.0, 1e3, 1e5, 1e6, 1.1e7, 9.9e7};
    std::vector<double> x(1000), s(x.size()), c(x.size());
    for (bool wide : {true, false}) {
        allow_wide_vectors(wide);
        std::uint64_t h = 0xcbf29ce484222325ull;
        // mix folds each result's eight bytes, low byte first, into h by xor and then multiply, so
        // one changed bit in any result changes the final hash.
        const auto mix = [&](double y) {
            const auto b = std::bit_cast<std::uint64_t>(y);
            for (int k = 0; k < 8; ++k) {
                h ^= (b >> (8 * k)) & 0xFF;
                h *= 0x100000001b3ull;
            }
        };
        for (double r : ranges) {
            for (double& v : x) v = (rng.next_f64() * 2.0 - 1.0) * r;
            sin_n(x.data(), s.data(), x.size());
            cos_n(x.data(), c.data(), x.size());
            for (std::size_t k = 0; k < x.size(); ++k) {
                mix(s[k]);
                mix(c[k]);
            }
        }
        EXPECT_EQ(h, 0xa370bccab9ffb456ull) << (wide ? "wide" : "baseline");
        // Reseeding makes the baseline pass hash the same inputs as the wide pass. Both passes are
        // compared against one constant, so the two paths must give identical bits.
        rng = RngStream::from_master(77, {});
    }
    allow_wide_vectors(true);
    const struct {
        double x, sin, cos;
    } points[] = {
        {0x1p-1, 0x1.eaee8744b05fp-2, 0x1.c1528065b7d5p-1},
        {0x1p+0, 0x1.aed548f090ceep-1, 0x1.14a280fb5068cp-1},
        {0x1.8p+1, 0x1.210386db6d55bp-3, -0x1.fae04be85e5d2p-1},
        {0x1.e848p+19, -0x1.6664b2568d867p-2, 0x1.df9df9906d32cp-1},
        {0x1.81cd6c8b43958p+13, -0x1.687d5890974a5p-1, 0x1.6b94c3bbe24b8p-1},
    };
    for (const auto& p : points) {
        EXPECT_EQ(sin1(p.x), p.sin) << p.x;
        EXPECT_EQ(cos1(p.x), p.cos) << p.x;
    }
}

// The baseline and the wide-vector kernels give the same bits.
TEST(MathSinCos, BaselineAndWideKernelsAgree) {
    // Without a wide unit, both calls would take the baseline path and the test would prove
    // nothing.
    if (!wide_vectors()) GTEST_SKIP() << "no wide vector unit here: only the baseline runs";
    RngStream rng = RngStream::from_master(123, {});
    std::vector<double> x(1001), a(x.size()), b(x.size());
    // Each input has a random sign and a magnitude up to 0.5 times 10^9, from a random power of
    // ten. The odd length 1001 leaves elements over after any even-width blocks.
    for (double& v : x) v = (rng.next_f64() - 0.5) * std::pow(10.0, rng.next_f64() * 9.0);
    sin_n(x.data(), a.data(), x.size());
    allow_wide_vectors(false);
    sin_n(x.data(), b.data(), x.size());
    allow_wide_vectors(true);
    EXPECT_EQ(a, b);
    cos_n(x.data(), a.data(), x.size());
    allow_wide_vectors(false);
    cos_n(x.data(), b.data(), x.size());
    allow_wide_vectors(true);
    EXPECT_EQ(a, b);
}

namespace {

std::int64_t ulp_distance(double a, double b) {
    std::int64_t ia, ib;
    std::memcpy(&ia, &a, sizeof a);
    std::memcpy(&ib, &b, sizeof b);
    // Negative patterns are mapped to INT64_MIN - ia so the integers run in the same order as the
    // values. -0.0, with pattern INT64_MIN, maps to 0 like +0.0, and the negative smallest
    // subnormal maps to -1.
    if (ia < 0) ia = std::numeric_limits<std::int64_t>::min() - ia;
    if (ib < 0) ib = std::numeric_limits<std::int64_t>::min() - ib;
    return ia > ib ? ia - ib : ib - ia;
}

}  // namespace

// The benchmark functions' own sine and cosine stay within one ulp of the
// math library (itself within one ulp of exact) over every range the
// functions use.
TEST(MathSinCos, WithinOneUlpOfTheLibrary) {
    RngStream rng = RngStream::from_master(31, {});
    // 1e9 and 1e300 go beyond the 1e8 limit of the hashed test.
    const double ranges[] = {1e-300, 1e-8, 0.5, 1.0, 3.2, 10.0, 1e3, 1e5, 1e6, 1.1e7, 9.9e7, 1e9, 1e300};
    std::vector<double> x(4099), s(x.size()), c(x.size());
    std::int64_t worst = 0;
    for (double range : ranges) {
        for (double& v : x) v = (rng.next_f64() * 2.0 - 1.0) * range;
        // Near multiples of pi/2, where the reduction cancels most.
        const double nmax = std::min(range, 1e8) / 1.5707963267948966;
        for (std::size_t k = 0; k < 256; ++k)
            x[k] = std::floor(rng.next_f64() * nmax) * 1.5707963267948966;
        sin_n(x.data(), s.data(), x.size());
        cos_n(x.data(), c.data(), x.size());
        for (std::size_t k = 0; k < x.size(); ++k) {
            const std::int64_t ds = ulp_distance(s[k], std::sin(x[k]));
            const std::int64_t dc = ulp_distance(c[k], std::cos(x[k]));
            worst = std::max({worst, ds, dc});
            ASSERT_LE(ds, 1) << "sin(" << x[k] << ") = " << s[k] << " vs " << std::sin(x[k]);
            ASSERT_LE(dc, 1) << "cos(" << x[k] << ") = " << c[k] << " vs " << std::cos(x[k]);
            // The scalar kernels must agree exactly with the array kernels at every input.
            ASSERT_EQ(sin1(x[k]), s[k]);
            ASSERT_EQ(cos1(x[k]), c[k]);
        }
    }
    std::printf("worst ulp distance to the library: %lld\n", static_cast<long long>(worst));
}

TEST(MathSinCos, SpecialValuesAndAliasing) {
    // The sign of zero survives sine, cosine of either zero is 1, and infinities and NaN give NaN.
    EXPECT_EQ(sin1(0.0), 0.0);
    EXPECT_FALSE(std::signbit(sin1(0.0)));
    EXPECT_TRUE(std::signbit(sin1(-0.0)));
    EXPECT_EQ(cos1(0.0), 1.0);
    EXPECT_EQ(cos1(-0.0), 1.0);
    const double inf = std::numeric_limits<double>::infinity();
    for (double v : {inf, -inf, std::nan("")}) {
        EXPECT_TRUE(std::isnan(sin1(v)));
        EXPECT_TRUE(std::isnan(cos1(v)));
    }
    std::vector<double> x = {0.1, 2.0, -3.0, 1e9, 5.0, 7.0, -0.5};
    const std::vector<double> orig = x;
    // Input and output are the same buffer, yet each result must equal the scalar result on the
    // original value.
    sin_n(x.data(), x.data(), x.size());
    for (std::size_t k = 0; k < x.size(); ++k) EXPECT_EQ(x[k], sin1(orig[k]));
}

// Counts from real values (population sizes grown by a factor, shares of a
// population): half away from zero, nothing below one half, NaN nothing, and
// the largest count for what lies beyond the counts.
TEST(MathRoundToCount, RoundsHalfAwayAndSaturates) {
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInf = std::numeric_limits<double>::infinity();
    constexpr std::uint64_t kMax = ~std::uint64_t{0};
    const struct {
        double x;
        std::uint64_t count;
    } cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.49999999999999994, 0},
        {0.5, 1},
        {1.5, 2},
        {2.5, 3},
        {7.0, 7},
        {-0.5, 0},
        {-3.0, 0},
        {-kInf, 0},
        {kNaN, 0},
        {-kNaN, 0},
        {9007199254740993.0, 9007199254740992u},  // the double nearest 2^53 + 1
        {18446744073709549568.0, 18446744073709549568u},  // the largest double below 2^64
        {18446744073709551616.0, kMax},
        {1e300, kMax},
        {kInf, kMax},
    };
    // 0.49999999999999994 is the double just below one half, so it gives 0. 18446744073709549568
    // still fits exactly, while 2^64 and above saturate to the largest count.
    for (const auto& c : cases) EXPECT_EQ(round_to_count(c.x), c.count) << c.x;
}
