#include "core/escape.hpp"

namespace movra::core::escape {

namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

std::string_view short_form(unsigned char c) {
    switch (c) {
        case '"': return "\\\"";
        case '\\': return "\\\\";
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        default: return {};
    }
}

void append_u00(std::string& out, unsigned char c) {
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

void append_braced(std::string& out, char32_t cp) {
    char digits[8];
    std::size_t n = 0;
    do {
        digits[n++] = kHex[cp & 15];
        cp >>= 4;
    } while (cp != 0);
    out += "\\u{";
    while (n > 0) out += digits[--n];
    out += '}';
}

bool append_message_escape(std::string& out, unsigned char c) {
    if (const std::string_view e = short_form(c); !e.empty()) {
        out += e;
    } else if (c == 0) {
        out += "\\0";
    } else if (c < 0x20 || c == 0x7f) {
        append_braced(out, c);
    } else {
        return false;
    }
    return true;
}

}  // namespace movra::core::escape
