// UTF-8: the one decoder and encoder. Well-formed means shortest forms only,
// no surrogates and nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace movra::core::utf8 {

struct Decoded {
    char32_t cp = 0;
    std::size_t len = 0;  // 0: the bytes at the position are not one well-formed sequence
};

// The code point starting at s[i] (i < s.size()) and its length in bytes.
// An ASCII byte decodes as itself with length 1.
Decoded decode(std::string_view s, std::size_t i);

// Whether the whole of `s` is well-formed UTF-8.
bool valid(std::string_view s);

// Appends the encoding of `cp` (at most U+10FFFF, no check made).
void push(std::string& out, char32_t cp);

}  // namespace movra::core::utf8
