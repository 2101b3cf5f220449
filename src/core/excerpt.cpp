/*
 * Cuts a row to at most kExcerptChars UTF-8 characters by stepping over decoded sequences, then
 * builds the message text from that head, quoted when a quoting function is given, with an
 * ellipsis when bytes were dropped.
 */
#include "core/excerpt.hpp"

#include "core/utf8.hpp"

namespace movra::core {

std::string_view excerpt_head(std::string_view row) {
    std::size_t i = 0;
    for (std::size_t chars = 0; i < row.size() && chars < kExcerptChars; ++chars) {
        const utf8::Decoded d = utf8::decode(row, i);
        // A decoded length of 0 still advances one byte, so a malformed byte counts as one
        // character and the loop always moves forward.
        i += d.len == 0 ? 1 : d.len;
    }
    return row.substr(0, i);
}

std::string excerpt(std::string_view row, std::string (*quote)(std::string_view)) {
    const std::string_view head = excerpt_head(row);
    std::string out = quote != nullptr ? quote(head) : std::string(head);
    if (head.size() < row.size()) out += kEllipsis;
    return out;
}

}  // namespace movra::core
