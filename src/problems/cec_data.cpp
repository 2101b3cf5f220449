/*
 * Turns the compiled-in CEC text files into the numeric arrays the benchmark functions read. Each
 * public reader builds a file name from (suite, fid, dim), finds it by a linear scan of
 * embedded_files(), and passes its text to the from_text reader of the same shape. The from_text
 * readers split the text on whitespace through parse_floats or parse_ints, then check value counts
 * and index ranges. A missing file, a malformed token, a wrong count or an out-of-range index all
 * go to core::fault with a message naming the suite and file. No state is kept between calls.
 */
#include "problems/cec_data.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

#include "core/fault.hpp"
#include "core/numfmt.hpp"
#include "problems/tsp.hpp"

namespace movra::problems::cec {

namespace {

std::string num(std::uint64_t v) { return std::to_string(v); }

// "cec2014 embedded data shift_data_1.txt: " and so on.
std::string prefix(Suite suite, std::string_view name) {
    return std::string(suite_word(suite)) + " embedded data " + std::string(name) + ": ";
}

// An equality assertion that failed: the message, then both sides.
[[noreturn]] void count_fault(std::string message, std::size_t found, std::size_t expected) {
    core::fault("assertion `left == right` failed: " + message + "\n  left: " + num(found) +
                "\n right: " + num(expected));
}

// Used when no embedded file matches a fid whose file name does not include the dimension.
[[noreturn]] void unsupported_fid(std::string_view reader, std::uint32_t fid) {
    core::fault("internal error: entered unreachable code: " + std::string(reader) +
                " called with unsupported fid " + num(fid));
}

// Used when no embedded file matches a name built from both fid and dim.
[[noreturn]] void unsupported_pair(std::string_view reader, std::uint32_t fid, std::size_t dim) {
    core::fault("internal error: entered unreachable code: " + std::string(reader) +
                " called with unsupported (fid=" + num(fid) + ", dim=" + num(dim) + ")");
}

// The six characters the C locale's isspace accepts, so tokens split on any line ending or tab.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

template <class F>
void for_each_token(std::string_view text, F&& f) {
    // Skips a run of whitespace, then takes the longest run of non-space characters. Only
    // non-empty runs reach f, so leading, trailing or repeated whitespace and an empty text
    // produce no tokens. Example: " 1.5\t-2\n" gives "1.5" then "-2".
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        if (i > start) f(text.substr(start, i - start));
    }
}

// The nearest double to a decimal token, or the reason it is not one. Accepts
// an optional sign, digits with an optional point and exponent, and the
// words inf, infinity and nan in any case.
bool parse_float(std::string_view tok, double& out, const char*& why) {
    std::string_view body = tok;
    // std::from_chars rejects a leading '+', so one is removed here. It is removed only when a
    // non-sign character follows, so "+-1" and "++1" stay as they are and then fail to parse. A
    // lone "+" is also kept and fails.
    if (body.size() > 1 && body[0] == '+' && body[1] != '-' && body[1] != '+') body.remove_prefix(1);
    // Reached only for an empty token; for_each_token never passes one.
    if (body.empty()) {
        why = "cannot parse float from empty string";
        return false;
    }
    const char* first = body.data();
    const char* last = first + body.size();
    // The general format accepts fixed and scientific notation and inf, infinity and nan in any
    // case, but not hexadecimal.
    const auto [ptr, ec] = std::from_chars(first, last, out, std::chars_format::general);
    const bool paren = std::find(first, last, '(') != last;  // "nan(...)" is not a number here
    // ptr short of the end means trailing characters such as "1.5x". invalid_argument means there
    // was no number at all.
    if (ptr != last || paren || ec == std::errc::invalid_argument) {
        why = "invalid float literal";
        return false;
    }
    // On result_out_of_range, from_chars leaves `out` unchanged, so the value is rebuilt from the
    // text.
    if (ec == std::errc::result_out_of_range) {
        // Overflow to infinity or underflow towards zero, rounded as strtod
        // does in the C locale.
        out = core::out_of_range_real(body);
    }
    return true;
}

// Builds the magnitude in unsigned 64 bits with the sign removed, so "-9223372036854775808" parses
// even though its magnitude does not fit in int64.
bool parse_int(std::string_view tok, std::int64_t& out, const char*& why) {
    std::string_view body = tok;
    bool neg = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        neg = body[0] == '-';
        body.remove_prefix(1);
    }
    if (body.empty()) {
        // A token that is only a sign, such as "-", reports an invalid digit rather than an empty
        // string.
        why = tok.empty() ? "cannot parse integer from empty string" : "invalid digit found in string";
        return false;
    }
    std::uint64_t mag = 0;
    // 2^63 for negatives and 2^63 - 1 for positives: the largest magnitude each sign allows.
    const std::uint64_t limit = neg ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    for (char c : body) {
        if (c < '0' || c > '9') {
            why = "invalid digit found in string";
            return false;
        }
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests mag * 10 + d <= limit without overflowing. Example, positive: for mag
        // 922337203685477580, d = 7 gives (limit - 7) / 10 = 922337203685477580 and is accepted,
        // reaching exactly limit. d = 8 gives 922337203685477579 and is rejected.
        if (mag > (limit - d) / 10) {
            why = neg ? "number too small to fit in target type" : "number too large to fit in target type";
            return false;
        }
        mag = mag * 10 + d;
    }
    // Unsigned 0 - mag wraps to the two's-complement pattern, and the conversion to int64 is
    // modular, so a magnitude of 2^63 becomes INT64_MIN.
    out = neg ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag);
    return true;
}

// The shift file name depends only on fid, e.g. 17 gives "shift_data_17.txt". One file serves
// every dimension.
std::string shift_name(std::uint32_t fid) { return "shift_data_" + num(fid) + ".txt"; }
std::string rotation_name(std::uint32_t fid, std::size_t dim) {
    // Example: fid 3, dim 10 gives "M_3_D10.txt".
    return "M_" + num(fid) + "_D" + num(dim) + ".txt";
}
std::string shuffle_name(std::uint32_t fid, std::size_t dim) {
    return "shuffle_data_" + num(fid) + "_D" + num(dim) + ".txt";
}

// `count` 1-based indices from values[from..], each in 1..=dim, made 0-based.
void take_indices(Suite suite, std::string_view name, const std::vector<std::int64_t>& values,
                  std::size_t from, std::size_t count, std::size_t dim,
                  std::vector<std::size_t>& out) {
    // Appends to `out` without clearing it, so the composition reader can call this once per block
    // and get the blocks one after another. Example: with dim 10, the value 10 becomes 9, while 0
    // or 11 faults.
    for (std::size_t i = from; i < from + count; ++i) {
        const std::int64_t v = values[i];
        if (v < 1 || static_cast<std::uint64_t>(v) > dim)
            core::fault(prefix(suite, name) + "shuffle index " + std::to_string(v) +
                        " out of range 1..=" + num(dim));
        out.push_back(static_cast<std::size_t>(v - 1));
    }
}

}  // namespace

std::string_view suite_word(Suite suite) {
    switch (suite) {
        case Suite::Cec2014: return "cec2014";
        case Suite::Cec2017: return "cec2017";
        case Suite::Cec2022: return "cec2022";
    }
    // Reached only for a Suite value outside the three enumerators, which an enum class with an
    // underlying integer type can hold.
    core::fault("internal error: unknown CEC suite " + num(static_cast<std::uint16_t>(suite)));
}

const EmbeddedFile* find_embedded_file(Suite suite, std::string_view name) {
    // The first entry matching both suite and name wins.
    for (const EmbeddedFile& f : embedded_files())
        if (f.suite == suite && f.name == name) return &f;
    return nullptr;
}

std::vector<double> parse_floats(Suite suite, std::string_view text, std::string_view name) {
    std::vector<double> out;
    // A capacity guess of one value per 24 bytes of text. The vector still grows past it if
    // needed.
    out.reserve(text.size() / 24 + 1);
    for_each_token(text, [&](std::string_view tok) {
        double v = 0.0;
        const char* why = "";
        // Faults on the first malformed token, quoting it in the message.
        if (!parse_float(tok, v, why))
            core::fault(prefix(suite, name) + "malformed float " + quote_text(tok) + ": " + why);
        out.push_back(v);
    });
    return out;
}

std::vector<std::int64_t> parse_ints(Suite suite, std::string_view text, std::string_view name) {
    std::vector<std::int64_t> out;
    for_each_token(text, [&](std::string_view tok) {
        std::int64_t v = 0;
        const char* why = "";
        if (!parse_int(tok, v, why))
            core::fault(prefix(suite, name) + "malformed int " + quote_text(tok) + ": " + why);
        out.push_back(v);
    });
    return out;
}

namespace from_text {

std::vector<double> shift_vector(Suite suite, std::string_view text, std::string_view name,
                                 std::size_t dim) {
    std::vector<double> v = parse_floats(suite, text, name);
    // Values are counted across line breaks. For a multi-line file, the first dim values come from
    // its first line only when that line holds at least dim of them.
    if (v.size() < dim)
        core::fault(prefix(suite, name) + "only " + num(v.size()) + " values, need at least " +
                    num(dim));
    // Values beyond the first dim are dropped.
    v.resize(dim);
    return v;
}

std::vector<double> rotation_matrix(Suite suite, std::string_view text, std::string_view name,
                                    std::size_t dim) {
    std::vector<double> v = parse_floats(suite, text, name);
    // Unlike the shift reader, the count must be exact. The fault shows the found count as left
    // and dim * dim as right.
    if (v.size() != dim * dim)
        count_fault(prefix(suite, name) + "expected " + num(dim * dim) + " values (" + num(dim) +
                        "x" + num(dim) + "), got " + num(v.size()),
                    v.size(), dim * dim);
    return v;
}

std::vector<std::size_t> shuffle_indices(Suite suite, std::string_view text,
                                         std::string_view name, std::size_t dim) {
    const std::vector<std::int64_t> v = parse_ints(suite, text, name);
    // Exactly dim indices: more or fewer faults.
    if (v.size() != dim)
        count_fault(prefix(suite, name) + "expected " + num(dim) +
                        " 1-based shuffle indices, got " + num(v.size()),
                    v.size(), dim);
    std::vector<std::size_t> out;
    out.reserve(dim);
    take_indices(suite, name, v, 0, dim, dim, out);
    return out;
}

std::vector<double> composition_shift_blocks(Suite suite, std::string_view text,
                                             std::string_view name, std::size_t dim,
                                             std::size_t n) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // Uses <= so that a final line without a trailing newline is still read. When the text ends in
    // '\n', an empty last piece is produced here and then dropped as blank.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Removes the '\r' of a CRLF ending before the blank test.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Lines holding only whitespace do not count as rows.
        if (std::any_of(line.begin(), line.end(), [](char c) { return !is_space(c); }))
            lines.push_back(line);
        start = end + 1;
    }
    // Only the first n non-blank lines are read. Any extra lines are ignored.
    if (lines.size() < n)
        core::fault(prefix(suite, name) + "only " + num(lines.size()) +
                    " shift rows, need at least " + num(n));
    std::vector<double> out;
    out.reserve(n * dim);
    for (std::size_t k = 0; k < n; ++k) {
        const std::vector<double> row = parse_floats(suite, lines[k], name);
        // Each row must hold at least dim values. Example: with dim 10, a row of 100 values
        // contributes its first 10, and row k lands at k * dim.
        if (row.size() < dim)
            core::fault(prefix(suite, name) + "shift row has only " + num(row.size()) +
                        " values, need at least " + num(dim));
        out.insert(out.end(), row.begin(), row.begin() + static_cast<std::ptrdiff_t>(dim));
    }
    return out;
}

std::vector<double> composition_rotation_blocks(Suite suite, std::string_view text,
                                                std::string_view name, std::size_t dim,
                                                std::size_t n) {
    // Line structure is ignored here: the values are one flat sequence cut into n consecutive dim
    // x dim blocks. Example: n 10, dim 10 needs at least 1000 values.
    std::vector<double> v = parse_floats(suite, text, name);
    const std::size_t need = n * dim * dim;
    if (v.size() < need)
        core::fault(prefix(suite, name) + "only " + num(v.size()) + " values, need at least " +
                    num(need) + " (" + num(n) + " blocks of " + num(dim) + "x" + num(dim) + ")");
    v.resize(need);
    return v;
}

std::vector<std::size_t> composition_shuffle_blocks(Suite suite, std::string_view text,
                                                    std::string_view name, std::size_t dim,
                                                    std::size_t n) {
    const std::vector<std::int64_t> v = parse_ints(suite, text, name);
    const std::size_t need = n * dim;
    if (v.size() < need)
        core::fault(prefix(suite, name) + "only " + num(v.size()) + " values, need at least " +
                    num(need) + " (" + num(n) + " blocks of " + num(dim) + ")");
    std::vector<std::size_t> out;
    out.reserve(need);
    // Block k is read from k * dim, and each index is checked against 1..=dim on its own.
    for (std::size_t k = 0; k < n; ++k) take_indices(suite, name, v, k * dim, dim, dim, out);
    return out;
}

}  // namespace from_text

// The file readers: the key names the file; a key without one faults.

std::vector<double> shift_vector(Suite suite, std::uint32_t fid, std::size_t dim) {
    // The shift file is keyed by fid alone, so a missing file is reported without the dimension.
    const EmbeddedFile* f = find_embedded_file(suite, shift_name(fid));
    if (f == nullptr) unsupported_fid("shift_vector", fid);
    return from_text::shift_vector(suite, f->text, f->name, dim);
}

std::vector<double> rotation_matrix(Suite suite, std::uint32_t fid, std::size_t dim) {
    const EmbeddedFile* f = find_embedded_file(suite, rotation_name(fid, dim));
    if (f == nullptr) unsupported_pair("rotation_matrix", fid, dim);
    return from_text::rotation_matrix(suite, f->text, f->name, dim);
}

std::vector<std::size_t> shuffle_indices(Suite suite, std::uint32_t fid, std::size_t dim) {
    const EmbeddedFile* f = find_embedded_file(suite, shuffle_name(fid, dim));
    if (f == nullptr) unsupported_pair("shuffle_indices", fid, dim);
    return from_text::shuffle_indices(suite, f->text, f->name, dim);
}

std::vector<double> composition_shift_blocks(Suite suite, std::uint32_t fid, std::size_t dim,
                                             std::size_t n) {
    // Reads the same shift_data file as shift_vector, but row by row instead of as one flat list.
    const EmbeddedFile* f = find_embedded_file(suite, shift_name(fid));
    if (f == nullptr) unsupported_fid("composition_shift_blocks", fid);
    return from_text::composition_shift_blocks(suite, f->text, f->name, dim, n);
}

std::vector<double> composition_rotation_blocks(Suite suite, std::uint32_t fid, std::size_t dim,
                                                std::size_t n) {
    const EmbeddedFile* f = find_embedded_file(suite, rotation_name(fid, dim));
    if (f == nullptr) unsupported_pair("composition_rotation_blocks", fid, dim);
    return from_text::composition_rotation_blocks(suite, f->text, f->name, dim, n);
}

std::vector<std::size_t> composition_shuffle_blocks(Suite suite, std::uint32_t fid,
                                                    std::size_t dim, std::size_t n) {
    const EmbeddedFile* f = find_embedded_file(suite, shuffle_name(fid, dim));
    if (f == nullptr) unsupported_pair("composition_shuffle_blocks", fid, dim);
    return from_text::composition_shuffle_blocks(suite, f->text, f->name, dim, n);
}

}  // namespace movra::problems::cec
