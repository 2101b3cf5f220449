/*
 * Decodes the single UTF-8 sequence starting at one position, checks that a whole string is made
 * of such sequences, and encodes a code point. `valid` steps over ASCII bytes itself and hands
 * every other byte to `decode`, so a string passes only if each sequence is well-formed.
 */
#include "core/utf8.hpp"

namespace movra::core::utf8 {

Decoded decode(std::string_view s, std::size_t i) {
    // Reads byte k of the sequence; called past k = 0 only after the length check below.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    if (c < 0x80) return {c, 1};
    std::size_t len = 0;
    char32_t cp = 0, min = 0;
    // Lead bytes 80–C1 and F5–FF fall to the final else and return length 0.
    if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07, min = 0x10000;
    else return {};
    // A sequence cut off by the end of `s` fails here instead of reading past it.
    if (s.size() - i < len) return {};
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(k) & 0xC0) != 0x80) return {};
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    // E0 80 80 builds cp 0, below min 0x800, so it is rejected as overlong; ED A0 80 builds D800,
    // a surrogate.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    return {cp, len};
}

bool valid(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const Decoded d = decode(s, i);
        if (d.len == 0) return false;
        i += d.len;
    }
    return true;
}

// Length thresholds 0x80, 0x800 and 0x10000 match decode's `min` values, so output is always the
// shortest form.
void push(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace movra::core::utf8
