// The one place where numbers become text.
//
// format_real: shortest decimal that reads back to the same double, never an
// exponent, no fractional part for integral values (2.0 -> "2"), "NaN",
// "inf", "-inf", "-0".
// format_real_point: the same digits with at least one fractional digit
// (2.0 -> "2.0", -0.0 -> "-0.0", 1e20 -> "100000000000000000000.0").
// shortest_decimal: the digits both lay out, for writers with a layout of
// their own (the JSON writer's exponent form).
//
// Reading back, for the plain-text files the logs write: parse_real,
// parse_count, and out_of_range_real for readers with a grammar of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace movra::core {

std::string format_real(double x);
std::string format_real_point(double x);

// |x| = 0.d1 d2 d3 ... * 10^point, with the fewest digits that read back to
// |x|. Finite x only; zero gives digits "0" and point 1.
struct Decimal {
    std::string digits;
    int point = 0;
};
Decimal shortest_decimal(double x);

// A whole token as a double: an optional sign, then decimal digits with an
// optional point and exponent, or one of the words inf, infinity and nan in
// any letter case. Nothing else (no blanks, no hexadecimal, no "nan(...)").
// Out of the double range it rounds as out_of_range_real does.
std::optional<double> parse_real(std::string_view token);

// A whole token of decimal digits with an optional leading '+', within 64
// bits.
std::optional<std::uint64_t> parse_count(std::string_view token);

// The value of a decimal literal (optional sign, digits, point, exponent)
// that std::from_chars finds out of the double range: an infinity or a zero
// of its sign, as strtod rounds it in the C locale whatever the process's
// locale.
double out_of_range_real(std::string_view literal);

}  // namespace movra::core
