#include <gtest/gtest.h>

#include <string>

#include "core/utf8.hpp"

namespace utf8 = movra::core::utf8;

namespace {

// Length of the well-formed sequence at b[0..4) by the table of well-formed
// byte sequences (first byte, then the allowed range of the second byte), 0
// when there is none.
std::size_t table_length(const unsigned char* b, std::size_t avail) {
    const auto in = [](unsigned char c, int lo, int hi) { return c >= lo && c <= hi; };
    const auto cont = [&](std::size_t k) { return k < avail && in(b[k], 0x80, 0xBF); };
    const unsigned char c = b[0];
    if (c <= 0x7F) return 1;
    if (in(c, 0xC2, 0xDF)) return cont(1) ? 2 : 0;
    int lo = 0x80, hi = 0xBF;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
    const bool second = avail > 1 && in(b[1], lo, hi);
    if (in(c, 0xE0, 0xEF)) return second && cont(2) ? 3 : 0;
    if (in(c, 0xF0, 0xF4)) return second && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

}  // namespace

// Every sequence of up to three leading bytes (and a fourth byte that is or
// is not a continuation) is judged as the table of well-formed sequences
// judges it, cut short at each length.
TEST(Utf8, DecodeAgreesWithTheTableOfWellFormedSequences) {
    unsigned char b[4];
    for (int b0 = 0; b0 < 256; ++b0)
        for (int b1 = 0; b1 < 256; ++b1)
            for (int b2 = 0; b2 < 256; ++b2)
                for (int b3 : {0x80, 0xC0}) {
                    b[0] = static_cast<unsigned char>(b0);
                    b[1] = static_cast<unsigned char>(b1);
                    b[2] = static_cast<unsigned char>(b2);
                    b[3] = static_cast<unsigned char>(b3);
                    const std::string_view s(reinterpret_cast<const char*>(b), 4);
                    const std::size_t want = table_length(b, 4);
                    const utf8::Decoded d = utf8::decode(s, 0);
                    if (d.len != want) {
                        ADD_FAILURE() << std::hex << b0 << " " << b1 << " " << b2 << " " << b3;
                        return;
                    }
                    if (b2 == 0x80 && b3 == 0x80) {  // cut short: fewer bytes left
                        for (std::size_t avail = 1; avail < 4; ++avail)
                            ASSERT_EQ(utf8::decode(s.substr(0, avail), 0).len, table_length(b, avail));
                    }
                }
}

TEST(Utf8, CodePointsValidityAndEncoding) {
    const struct {
        const char* bytes;
        char32_t cp;
        std::size_t len;
    } cases[] = {
        {"A", U'A', 1},
        {"\xC2\xA0", 0xA0, 2},
        {"\xE2\x80\xA8", 0x2028, 3},
        {"\xEF\xBB\xBF", 0xFEFF, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\xC0\x80", 0, 0},          // overlong NUL
        {"\xED\xA0\x80", 0, 0},      // surrogate
        {"\xF4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
        {"\xE2\x80", 0, 0},          // cut short
        {"\x80", 0, 0},              // lone continuation
    };
    for (const auto& c : cases) {
        const std::string_view s(c.bytes);
        const utf8::Decoded d = utf8::decode(s, 0);
        EXPECT_EQ(d.len, c.len) << s;
        if (c.len == 0) {
            EXPECT_FALSE(utf8::valid(s)) << s;
            continue;
        }
        EXPECT_EQ(d.cp, c.cp) << s;
        EXPECT_TRUE(utf8::valid(s)) << s;
        std::string out;
        utf8::push(out, c.cp);
        EXPECT_EQ(out, s);
    }
    EXPECT_TRUE(utf8::valid(""));
    EXPECT_TRUE(utf8::valid("plain \xC3\xA9t\xC3\xA9"));
    EXPECT_FALSE(utf8::valid("ok then \xFF"));
}
