/*
 * Turns doubles into positional decimal text and reads decimal tokens back. shortest_decimal
 * recasts the shortest round-trip scientific digits as a digit string plus a point position.
 * positional pads those digits with zeros and adds a sign and a point. parse_real checks the whole
 * token by hand before std::from_chars converts it, and parse_count builds its value digit by
 * digit under an overflow test.
 */
#include "core/numfmt.hpp"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace movra::core {

Decimal shortest_decimal(double x) {
    // Shortest round-trip digits in scientific form, d.ddde[+-]x.
    char buf[64];
    // Scientific form without a precision gives the fewest digits that round-trip. fabs keeps the
    // sign out of the digits, which callers add themselves; 1234.5 prints as 1.2345e+03.
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e_pos = sci.find('e');
    Decimal d;
    for (char c : sci.substr(0, e_pos))
        if (c != '.') d.digits.push_back(c);
    // std::from_chars for integers refuses a leading '+' but takes '-', so only '+' is skipped.
    const std::size_t start = e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0);
    int exp10 = 0;
    std::from_chars(sci.data() + start, sci.data() + sci.size(), exp10);
    // d.ddd times 10^e equals 0.dddd times 10^(e+1): 1.2345e+03 gives digits 12345 and point 4,
    // and 0e+00 gives digits 0 and point 1.
    d.point = exp10 + 1;
    return d;
}

namespace {

// The shortest digits laid out positionally: 2^64 prints as
// 18446744073709552000, 1e-7 as 0.0000001; `point` adds ".0" to integral
// values.
std::string positional(double x, bool point) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    std::string out = std::signbit(x) ? "-" : "";
    const Decimal d = shortest_decimal(x);
    const int n = static_cast<int>(d.digits.size());
    // Point at or before the first digit: 1e-7 has digits 1 and point -6, so six zeros follow
    // "0.".
    if (d.point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-d.point), '0');
        out += d.digits;
    } else if (d.point >= n) {
        // Point at or past the last digit: 2^64 has 17 digits and point 20, so three zeros are
        // padded.
        out += d.digits;
        out.append(static_cast<std::size_t>(d.point - n), '0');
        if (point) out += ".0";
    } else {
        // Point inside the digits: 12345 with point 4 splits into 1234.5.
        out.append(d.digits, 0, static_cast<std::size_t>(d.point));
        out.push_back('.');
        out.append(d.digits, static_cast<std::size_t>(d.point));
    }
    return out;
}

}  // namespace

std::string format_real(double x) { return positional(x, false); }

std::string format_real_point(double x) { return positional(x, true); }

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_lower(std::string_view s, std::string_view word) {
    if (s.size() != word.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

}  // namespace

double out_of_range_real(std::string_view literal) {
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string text(literal);
    return ::strtod_l(text.c_str(), nullptr, c_locale);
}

std::optional<double> parse_real(std::string_view t) {
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    double v = 0.0;
    if (equals_lower(t, "inf") || equals_lower(t, "infinity")) {
        v = std::numeric_limits<double>::infinity();
    } else if (equals_lower(t, "nan")) {
        v = std::numeric_limits<double>::quiet_NaN();
    } else {
        std::size_t i = 0, digits = 0;
        const std::size_t n = t.size();
        while (i < n && is_digit(t[i])) ++i, ++digits;
        if (i < n && t[i] == '.')
            for (++i; i < n && is_digit(t[i]);) ++i, ++digits;
        // At least one mantissa digit is needed: ".5" and "5." pass, while "." and "e5" do not.
        if (digits == 0) return std::nullopt;
        if (i < n && (t[i] == 'e' || t[i] == 'E')) {
            ++i;
            if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
            const std::size_t start = i;
            while (i < n && is_digit(t[i])) ++i;
            if (i == start) return std::nullopt;
        }
        if (i != n) return std::nullopt;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + n, v);
        // On out-of-range, from_chars leaves v untouched, so strtod in the C locale supplies the
        // infinity or zero.
        if (ec == std::errc::result_out_of_range)
            v = out_of_range_real(t);
        else if (ec != std::errc() || end != t.data() + n)
            return std::nullopt;
    }
    return negative ? -v : v;
}

std::optional<std::uint64_t> parse_count(std::string_view t) {
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : t) {
        if (!is_digit(c)) return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // v*10+d fits only when v <= (max-d)/10: v = 1844674407370955161 takes d = 5, which gives
        // the maximum, but refuses d = 6.
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

}  // namespace movra::core
