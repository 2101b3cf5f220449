#include "core/numfmt.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace movra::core {

Decimal shortest_decimal(double x) {
    // Shortest round-trip digits in scientific form, d.ddde[+-]x.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e_pos = sci.find('e');
    Decimal d;
    for (char c : sci.substr(0, e_pos))
        if (c != '.') d.digits.push_back(c);
    const std::size_t start = e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0);
    int exp10 = 0;
    std::from_chars(sci.data() + start, sci.data() + sci.size(), exp10);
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
    if (d.point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-d.point), '0');
        out += d.digits;
    } else if (d.point >= n) {
        out += d.digits;
        out.append(static_cast<std::size_t>(d.point - n), '0');
        if (point) out += ".0";
    } else {
        out.append(d.digits, 0, static_cast<std::size_t>(d.point));
        out.push_back('.');
        out.append(d.digits, static_cast<std::size_t>(d.point));
    }
    return out;
}

}  // namespace

std::string format_real(double x) { return positional(x, false); }

std::string format_real_point(double x) { return positional(x, true); }

}  // namespace movra::core
