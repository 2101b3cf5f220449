// Escapes inside double-quoted text: the short forms every quoted text of
// the system shares (file names, JSON strings, TOML strings, messages) and
// the two spellings of a character by its code, `\u00hh` (JSON's) and
// `\u{h...}` (messages').
#pragma once

#include <string>
#include <string_view>

namespace movra::core::escape {

// The two-character escape of a quote, a backslash, a line feed, a carriage
// return or a tab: \" \\ \n \r \t. Empty for any other byte.
std::string_view short_form(unsigned char c);

// Appends \u00 and c in two lower-case hex digits.
void append_u00(std::string& out, unsigned char c);

// Appends \u{, cp in lower-case hex digits without leading zeros, and }.
void append_braced(std::string& out, char32_t cp);

// Appends the escape a message shows for c when c is a quote, a backslash,
// an ASCII control character or DEL: its short form, \0 for NUL, otherwise
// the braced code. Returns false, having appended nothing, for any other
// byte.
bool append_message_escape(std::string& out, unsigned char c);

// The value of the hex digit c (either case), or -1 when c is none: for
// the readers of \u escapes and hex literals.
inline int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace movra::core::escape
