// The shortest scientific form of the scans' detail texts.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "bias/number_text.hpp"

namespace {

// Mantissas use the shortest digits that round-trip, and exponents have no plus sign or padding.
// Zero keeps its sign, and non-finite values print as inf, -inf and NaN.
TEST(FormatScientific, ShortestDigitsAndABareExponent) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, std::string>> cases = {
        {0.00123, "1.23e-3"},
        {5e-10, "5e-10"},
        {0.001, "1e-3"},
        {0.0, "0e0"},
        {1.0, "1e0"},
        {0.03125, "3.125e-2"},
        {123456.0, "1.23456e5"},
        {1e21, "1e21"},
        {0.1 + 0.2, "3.0000000000000004e-1"},
        {-2.5e-7, "-2.5e-7"},
        {-0.0, "-0e0"},
        {5e-324, "5e-324"},
        {inf, "inf"},
        {-inf, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const auto& [x, text] : cases) EXPECT_EQ(movra::bias::format_scientific(x), text) << text;
}

}  // namespace
