/*
 * Checks the number text helpers against exact expected strings and values. format_real writes a
 * double positionally with no exponent, using the fewest digits that still read back as the same
 * double, and format_real_point does the same but always shows a fractional part. shortest_decimal
 * exposes the digit string and point position behind both. parse_real and parse_count accept only
 * a whole token and report refusal as an empty optional.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/numfmt.hpp"

using movra::core::format_real;
using movra::core::format_real_point;
using movra::core::shortest_decimal;

TEST(FormatReal, ShortestPositionalForm) {
    // 9007199254740993.0 is not a double and rounds to 2^53, so it prints as 9007199254740992.
    // 2^64 prints its 17 shortest digits padded with zeros up to the point, not all 20 exact
    // digits. Negative zero keeps its sign, while NaN of either sign prints with none.
    const struct {
        double x;
        const char* text;
    } cases[] = {
        {2.0, "2"},
        {-5.0, "-5"},
        {0.5, "0.5"},
        {0.1, "0.1"},
        {0.11, "0.11"},
        {-0.0, "-0"},
        {0.0, "0"},
        {1e-6, "0.000001"},
        {2.5e-7, "0.00000025"},
        {1e16, "10000000000000000"},
        {9007199254740993.0, "9007199254740992"},
        {18446744073709551616.0, "18446744073709552000"},
        {1e22, "10000000000000000000000"},
        {123.456, "123.456"},
        {-1.5e-10, "-0.00000000015"},
        {1e21, "1000000000000000000000"},
        {1.0 / 3.0, "0.3333333333333333"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_real(c.x), c.text);
    // No magnitude switches to exponent form: 1e300 comes out as 301 digits.
    EXPECT_EQ(format_real(1e300), "1" + std::string(300, '0'));
}

TEST(FormatReal, ExtremesRoundTrip) {
    for (double x : {std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                     -std::numeric_limits<double>::min()}) {
        // The largest double, the smallest subnormal and the negated smallest normal lie at the
        // edges of the range, and even their long positional forms must read back through strtod
        // to the identical value.
        const std::string s = format_real(x);
        EXPECT_EQ(s.find('e'), std::string::npos);
        EXPECT_EQ(std::strtod(s.c_str(), nullptr), x);
    }
}

// The same digits with a fractional part always shown: the form the JSON
// readers quote floats in ("floating point `20.0`").
TEST(FormatReal, PointForm) {
    // A point and zero are added only when the digits have no fraction; 1e-7 and 123.456 are
    // unchanged, and NaN and infinities take no suffix.
    const struct {
        double x;
        const char* text;
    } cases[] = {
        {2.0, "2.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.5, "0.5"},
        {-1000.0, "-1000.0"},
        {1e20, "100000000000000000000.0"},
        {1e-7, "0.0000001"},
        {123.456, "123.456"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_real_point(c.x), c.text) << c.text;
}

TEST(FormatReal, ShortestDecimalDigitsAndPoint) {
    // point places the decimal point counted from the first digit: 0.001 is digits "1" with point
    // -2, that is 0.1 × 10^-2, and zero is "0" with point 1. The minus of -2.5e-7 is not part of
    // digits.
    const struct {
        double x;
        const char* digits;
        int point;
    } cases[] = {
        {123.456, "123456", 3}, {0.001, "1", -2}, {-2.5e-7, "25", -6}, {0.0, "0", 1},
        {1e300, "1", 301},      {1.0, "1", 1},     {9.5, "95", 1},
    };
    for (const auto& c : cases) {
        const auto d = shortest_decimal(c.x);
        EXPECT_EQ(d.digits, c.digits) << c.x;
        EXPECT_EQ(d.point, c.point) << c.x;
    }
}

TEST(ParseReal, WholeDecimalTokensAndTheWords) {
    using movra::core::parse_real;
    const double inf = std::numeric_limits<double>::infinity();
    // Accepted forms are an optional sign, digits with or without a point on either side, an
    // optional signed exponent after e or E, and the words inf, infinity and nan in any letter
    // case. Values beyond the double range saturate to infinity or zero instead of failing.
    const struct {
        const char* token;
        double value;
    } cases[] = {
        {"1.5", 1.5},
        {"+2", 2.0},
        {".25", 0.25},
        {"3.", 3.0},
        {"-7e-3", -0.007},
        {"1E+2", 100.0},
        {"007", 7.0},
        {"4.9e-324", std::numeric_limits<double>::denorm_min()},
        // Beyond the double range: the infinity or the zero of its sign.
        {"1e400", inf},
        {"-1.5e999", -inf},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"-0", -0.0},
        {"INF", inf},
        {"-Infinity", -inf},
    };
    for (const auto& c : cases) {
        const auto v = parse_real(c.token);
        ASSERT_TRUE(v.has_value()) << c.token;
        EXPECT_EQ(*v, c.value) << c.token;
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign is compared on its own.
        EXPECT_EQ(std::signbit(*v), std::signbit(c.value)) << c.token;
    }
    for (const char* token : {"nan", "NaN", "+nan", "-NAN"}) {
        const auto v = parse_real(token);
        ASSERT_TRUE(v.has_value()) << token;
        EXPECT_TRUE(std::isnan(*v)) << token;
    }
    for (const char* token : {"", "+", "-", ".", "e5", "1e", "1e+", "++1", "+-1", "-+1", " 1", "1 ",
                              "1,5", "0x10", "nan(1)", "infin", "1_000", "1.5.2"})
        EXPECT_FALSE(parse_real(token).has_value()) << '"' << token << '"';
}

TEST(ParseCount, DecimalDigitsWithin64Bits) {
    using movra::core::parse_count;
    // A leading plus and leading zeros are allowed. 2^64 - 1 is the largest count, and one more is
    // refused rather than wrapped, as are signs other than plus, points and exponents.
    EXPECT_EQ(parse_count("0"), 0u);
    EXPECT_EQ(parse_count("+7"), 7u);
    EXPECT_EQ(parse_count("0042"), 42u);
    EXPECT_EQ(parse_count("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
    for (const char* token : {"", "+", "-1", "18446744073709551616", "1.0", "1e3", " 1", "++1"})
        EXPECT_FALSE(parse_count(token).has_value()) << '"' << token << '"';
}
