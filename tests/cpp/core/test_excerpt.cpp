#include <gtest/gtest.h>

#include <string>

#include "core/excerpt.hpp"

using movra::core::excerpt;
using movra::core::excerpt_head;
using movra::core::kExcerptChars;

namespace {

std::string times(std::size_t n, std::string_view unit) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

std::string brackets(std::string_view s) { return "[" + std::string(s) + "]"; }

}  // namespace

// Rows are cut after their 200th character, whatever the width of the
// characters in bytes; a character is never cut in two.
TEST(Excerpt, CutsAfterTheTwoHundredthCharacter) {
    const std::string e_acute = "\xc3\xa9", euro = "\xe2\x82\xac", clef = "\xf0\x9d\x84\x9e";
    const struct {
        std::string row;
        std::string head;
    } cases[] = {
        {"", ""},
        {"1 0.5", "1 0.5"},
        {times(200, "a"), times(200, "a")},
        {times(201, "a"), times(200, "a")},
        {times(20'000, "a"), times(200, "a")},
        {times(300, e_acute), times(200, e_acute)},
        {times(300, euro), times(200, euro)},
        {times(300, clef), times(200, clef)},
        // The 200th character is a two-byte one straddling byte 200.
        {times(199, "a") + e_acute + "b", times(199, "a") + e_acute},
        // Bytes that start no well-formed sequence count one each.
        {times(250, "\xff"), times(200, "\xff")},
        {times(199, "a") + "\xe2\x82" + "z", times(199, "a") + "\xe2"},
    };
    for (const auto& c : cases) EXPECT_EQ(excerpt_head(c.row), c.head) << c.row.size();
}

TEST(Excerpt, QuotesTheHeadAndMarksWhatWasLeftOut) {
    const std::string long_row = times(kExcerptChars, "x") + "yz";
    EXPECT_EQ(excerpt("1 2"), "1 2");
    EXPECT_EQ(excerpt("1 2", brackets), "[1 2]");
    EXPECT_EQ(excerpt(times(kExcerptChars, "x"), brackets), "[" + times(kExcerptChars, "x") + "]");
    EXPECT_EQ(excerpt(long_row), times(kExcerptChars, "x") + "\u2026");
    EXPECT_EQ(excerpt(long_row, brackets), "[" + times(kExcerptChars, "x") + "]\u2026");
}
