// How an error message shows a row or line of input: its first
// kExcerptChars characters, then "…" when there was more, so that a
// malformed row of any length gives a message of bounded length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace movra::core {

// The characters of a row a message shows at most.
inline constexpr std::size_t kExcerptChars = 200;
// What stands after the excerpt of a longer row: U+2026 HORIZONTAL ELLIPSIS.
inline constexpr std::string_view kEllipsis = "\u2026";

// The first kExcerptChars characters of `row` (the whole row when it is not
// longer). Characters are UTF-8 sequences, never cut in two; a byte that
// starts no well-formed sequence counts as one character.
std::string_view excerpt_head(std::string_view row);

// `quote` applied to excerpt_head(row) (the head itself when `quote` is
// null), followed by kEllipsis when the row was longer: the text a reader's
// message puts in the place of the row.
std::string excerpt(std::string_view row, std::string (*quote)(std::string_view) = nullptr);

}  // namespace movra::core
