/*
 * Tests the escape helpers byte by byte. short_form returns the two-character escape for quote,
 * backslash, newline, carriage return and tab, and an empty string otherwise.
 * append_message_escape writes those forms, \0 for zero, or a braced hex code for other control
 * bytes and 0x7f. It returns false for printable and high bytes. append_u00 and append_braced are
 * checked for padded and unpadded lowercase hex.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/escape.hpp"

namespace escape = movra::core::escape;

namespace {

// The leading "<" shows whether anything was appended; "kept" marks the false return, so 'a'
// yields "<kept".
std::string message_escape(unsigned char c) {
    std::string out = "<";
    if (!escape::append_message_escape(out, c)) out += "kept";
    return out;
}

}  // namespace

// Each byte class: the shared short forms, what a message makes of it (a
// short form, \0, the braced code, or nothing), and what the others are not.
TEST(Escape, ShortFormsAndMessageEscapesByteByByte) {
    const struct {
        unsigned char c;
        const char* short_form;
        const char* message;
    } cases[] = {
        {'"', "\\\"", "<\\\""},
        {'\\', "\\\\", "<\\\\"},
        {'\n', "\\n", "<\\n"},
        {'\r', "\\r", "<\\r"},
        {'\t', "\\t", "<\\t"},
        {0x00, "", "<\\0"},
        {'\b', "", "<\\u{8}"},
        {'\f', "", "<\\u{c}"},
        {0x01, "", "<\\u{1}"},
        {0x1f, "", "<\\u{1f}"},
        {0x7f, "", "<\\u{7f}"},
        {' ', "", "<kept"},
        {'\'', "", "<kept"},
        {'a', "", "<kept"},
        {0x80, "", "<kept"},
        {0xff, "", "<kept"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escape::short_form(c.c), c.short_form) << int(c.c);
        EXPECT_EQ(message_escape(c.c), c.message) << int(c.c);
    }
}

// The u00 spelling always has four zero-padded lowercase digits, while the braced spelling drops
// leading zeros and reaches six digits at 0x10ffff.
TEST(Escape, CodesInBothSpellings) {
    const struct {
        unsigned char c;
        const char* u00;
    } bytes[] = {{0x00, "\\u0000"}, {0x08, "\\u0008"}, {0x1f, "\\u001f"}, {0x7f, "\\u007f"}, {0xff, "\\u00ff"}};
    for (const auto& b : bytes) {
        std::string out = "x";
        escape::append_u00(out, b.c);
        EXPECT_EQ(out, std::string("x") + b.u00) << int(b.c);
    }
    const struct {
        char32_t cp;
        const char* braced;
    } points[] = {{0, "\\u{0}"},         {0xa, "\\u{a}"},         {0x10, "\\u{10}"},
                  {0x2003, "\\u{2003}"}, {0xfeff, "\\u{feff}"},   {0x10ffff, "\\u{10ffff}"}};
    for (const auto& p : points) {
        std::string out = "x";
        escape::append_braced(out, p.cp);
        EXPECT_EQ(out, std::string("x") + p.braced) << std::uint32_t(p.cp);
    }
}
