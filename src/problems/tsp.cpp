/*
 * Reads TSPLIB text into a Tsp instance and scores tours on it. from_tsplib walks the text line by
 * line, using trim and split_whitespace to break lines on Unicode white space. Lines of the form
 * key: value set the name, DIMENSION and EDGE_WEIGHT_TYPE, and NODE_COORD_SECTION opens a Section
 * that collects node lines until a keyword from ends_section closes it. Once the text is read, the
 * fields are checked and the entries are placed by node number into the city table. vendored and
 * load_tsp send compiled-in text through the same parser, and TspError::display turns each error
 * case into a message, quoting user text with quote_text.
 */
#include "problems/tsp.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <unordered_set>
#include <utility>

#include "core/escape.hpp"
#include "core/excerpt.hpp"
#include "core/fault.hpp"
#include "core/numfmt.hpp"
#include "core/utf8.hpp"

// The instances' text, compiled in when the build was configured with the
// TSPLIB data (cmake/tsplib.cmake).
#ifdef MOVRA_TSPLIB_BUILTIN
namespace movra::data {
extern const std::string_view tsplib_berlin52_tsp;
extern const std::string_view tsplib_eil51_tsp;
extern const std::string_view tsplib_st70_tsp;
}  // namespace movra::data
#endif

namespace movra::problems {

namespace {

// Returned in place of a length for any tour or genotype that cannot be scored, so it always loses
// a minimisation.
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// Text helpers. "White space" is Unicode White_Space, read from UTF-8.

// Unicode White_Space.
bool is_white_space(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Byte length of the white-space character starting at s[i], 0 if none.
std::size_t space_len(std::string_view s, std::size_t i) {
    // A decode length of 0 (bytes that are not valid UTF-8) counts as no white space, so such
    // bytes stay part of a token.
    const core::utf8::Decoded d = core::utf8::decode(s, i);
    return d.len != 0 && is_white_space(d.cp) ? d.len : 0;
}

// Byte length of a white-space character ending the text, 0 if none.
std::size_t trailing_space_len(std::string_view s) {
    // Tries to decode from 1, 2 and 3 bytes before the end and accepts a character only if its
    // length reaches exactly the last byte. Three bytes is enough because every White_Space code
    // point encodes in at most three UTF-8 bytes.
    for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len)
        if (space_len(s, s.size() - len) == len) return len;
    return 0;
}

std::string_view trim(std::string_view s) {
    // Strips whole characters from both ends, so a two-byte no-break space is removed as a unit
    // and never split into a stray byte.
    std::size_t k;
    while (!s.empty() && (k = space_len(s, 0)) != 0) s.remove_prefix(k);
    while (!s.empty() && (k = trailing_space_len(s)) != 0) s.remove_suffix(k);
    return s;
}

// Runs of white space of any length separate tokens and produce no empty tokens, so "1  2\t3"
// gives {"1", "2", "3"}. Non-space bytes advance one at a time, which keeps multibyte characters
// whole inside a token.
std::vector<std::string_view> split_whitespace(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0, start = 0;
    bool in_token = false;
    while (i < s.size()) {
        const std::size_t k = space_len(s, i);
        if (k != 0) {
            if (in_token) out.push_back(s.substr(start, i - start));
            in_token = false;
            i += k;
        } else {
            if (!in_token) start = i;
            in_token = true;
            ++i;
        }
    }
    if (in_token) out.push_back(s.substr(start));
    return out;
}

// Lines that end a coordinate section (and are then read as header lines).
bool ends_section(std::string_view line) {
    static constexpr std::string_view kKeywords[] = {
        "EOF",           "NODE_COORD_SECTION",  "TOUR_SECTION",
        "DEPOT_SECTION", "DEMAND_SECTION",      "EDGE_DATA_SECTION",
        "FIXED_EDGES_SECTION", "EDGE_WEIGHT_SECTION", "DISPLAY_DATA_SECTION"};
    // Matches the whole trimmed line exactly, so "EOF:" or "eof" is not a terminator and is read
    // as a node line.
    return std::find(std::begin(kKeywords), std::end(kKeywords), line) != std::end(kKeywords);
}

// One coordinate section. Entries are kept in the order given, not in a table
// sized from DIMENSION: the text decides how much is stored.
struct Section {
    // Node numbers in the section are range-checked against this copy, so a DIMENSION line
    // appearing after the section starts does not widen the range.
    std::uint64_t dimension = 0;  // DIMENSION when the section started
    std::vector<std::pair<std::uint64_t, City>> entries;
    // Rejects a repeated node number. Together with the range check, this lets the entry count
    // alone prove that every node is present.
    std::unordered_set<std::uint64_t> seen;
};

// The published optimal tour length of each of kVendoredTspNames.
constexpr double kVendoredOptimum[std::size(kVendoredTspNames)] = {7542.0, 426.0, 675.0};

// The compiled-in text of kVendoredTspNames[i], nullptr in a build without
// the data.
const std::string_view* vendored_text(std::size_t i) {
#ifdef MOVRA_TSPLIB_BUILTIN
    // Indexed in the same order as kVendoredTspNames and kVendoredOptimum; i must be below their
    // size.
    static const std::string_view* const kTexts[] = {&data::tsplib_berlin52_tsp, &data::tsplib_eil51_tsp,
                                                     &data::tsplib_st70_tsp};
    return kTexts[i];
#else
    (void)i;
    return nullptr;
#endif
}

}  // namespace

namespace {

// Characters beyond ASCII that a quoted value shows as \u{...} rather than
// as themselves, because they do not print visibly: the C1 controls, every
// space and line or paragraph separator other than the plain space, the
// format characters (soft hyphen, zero-width and direction marks, the byte
// order mark, ...), private-use characters and noncharacters.
bool shown_escaped(char32_t c) {
    static constexpr char32_t kRanges[][2] = {
        {0x80, 0x9F},       {0xA0, 0xA0},       {0xAD, 0xAD},       {0x600, 0x605},
        {0x61C, 0x61C},     {0x6DD, 0x6DD},     {0x70F, 0x70F},     {0x890, 0x891},
        {0x8E2, 0x8E2},     {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},
        {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},
        {0xE000, 0xF8FF},   {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
        {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
    };
    // The mask clears bit 0 and every bit above 15, so for example 0x1FFFE and 0x1FFFF both give
    // 0xFFFE.
    if ((c & 0xFFFE) == 0xFFFE) return true;  // U+xFFFE and U+xFFFF of every plane
    for (const auto& r : kRanges)
        if (c >= r[0] && c <= r[1]) return true;
    return false;
}

}  // namespace

std::string quote_text(std::string_view s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Each byte is first offered to the escape helper; only bytes it leaves alone reach the
        // UTF-8 handling below.
        if (core::escape::append_message_escape(out, c)) continue;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (const core::utf8::Decoded d = core::utf8::decode(s, i); d.len != 0) {
            if (shown_escaped(d.cp)) core::escape::append_braced(out, d.cp);
            else out.append(s.substr(i, d.len));
            // Skips the rest of the character's bytes, since the loop's own increment adds the
            // last one.
            i += d.len - 1;
        } else {
            out += static_cast<char>(c);  // not UTF-8: passed through
        }
    }
    out += '"';
    return out;
}

namespace {

using namespace tsp_error;

struct TspErrorText {
    std::string operator()(const MissingField& e) const { return "missing required TSPLIB field " + e.field; }
    std::string operator()(const MalformedField& e) const {
        return "malformed TSPLIB field " + e.field + ": " + core::excerpt(e.value, quote_text);
    }
    std::string operator()(const UnsupportedEdgeWeightType& e) const {
        return "unsupported EDGE_WEIGHT_TYPE " + core::excerpt(e.value, quote_text) +
               ": only EUC_2D is supported in v1 (see this module's doc)";
    }
    std::string operator()(const MalformedNodeLine& e) const {
        return "malformed NODE_COORD_SECTION line: " + core::excerpt(e.line, quote_text);
    }
    std::string operator()(const NodeOutOfRange& e) const {
        return "NODE_COORD_SECTION node index " + std::to_string(e.node) + " out of range for DIMENSION " +
               std::to_string(e.dimension) + " (TSPLIB node numbers are 1-based, 1..=" +
               std::to_string(e.dimension) + ")";
    }
    std::string operator()(const DuplicateNode& e) const {
        return "NODE_COORD_SECTION node " + std::to_string(e.node) + " listed more than once";
    }
    std::string operator()(const TooFewCoordinates& e) const {
        return "DIMENSION says " + std::to_string(e.dimension) +
               " cities but NODE_COORD_SECTION only supplied coordinates for " + std::to_string(e.supplied) +
               " of them";
    }
    std::string operator()(const UnknownInstance& e) const {
        return "unknown vendored TSPLIB instance " + quote_text(e.name) +
               " (expected one of \"berlin52\", \"eil51\", \"st70\")";
    }
    std::string operator()(const BuiltinDataMissing& e) const {
        return "TSPLIB instance " + quote_text(e.name) +
               " is not compiled into this build: it was built without the TSPLIB data files "
               "berlin52.tsp, eil51.tsp and st70.tsp (configure with MOVRA_TSPLIB_DIR naming the folder "
               "that holds them)";
    }
};

}  // namespace

// Selects the TspErrorText overload that matches the stored case.
std::string TspError::display() const { return visit(TspErrorText{}); }

// All three texts are compiled in under the same macro, so checking the first one answers for all
// of them.
bool tsp_builtin_available() { return vendored_text(0) != nullptr; }

Tsp::Tsp(std::string name, std::vector<City> coords)
    : name_(std::move(name)), coords_(std::move(coords)) {
    // One permutation block whose length is the city count. A tour is therefore an ordering of the
    // 0-based city indices.
    auto space = core::SearchSpace::make({core::Block::permutation(coords_.size())});
    if (!space) core::fault("Block::Permutation has no bounds to validate");
    space_ = std::move(space).value();
}

core::Result<Tsp, TspError> Tsp::from_tsplib(std::string_view text) {
    std::string name;
    std::optional<std::uint64_t> dimension;
    std::optional<std::string> edge_weight_type;
    std::optional<Section> table;    // the last completed section
    std::optional<Section> section;  // the section being read

    // Uses <= so that a last line with no trailing newline is still read. Setting pos to size + 1
    // when there is no newline ends the loop.
    std::size_t pos = 0;
    bool reading = true;
    while (reading && pos <= text.size()) {
        const std::size_t nl = text.find('\n', pos);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        const std::string_view line = trim(text.substr(pos, end - pos));
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        // Blank lines are skipped everywhere, including inside a coordinate section.
        if (line.empty()) continue;

        if (section) {
            if (ends_section(line)) {
                // The closing keyword then falls through to the header handling below, so EOF
                // stops reading and another NODE_COORD_SECTION opens a new section. When that
                // section closes, it replaces this table.
                table = std::move(section);
                section.reset();
            } else {
                // A node line must have exactly three tokens: a count followed by two reals.
                // Anything else, such as "1 2" or "1 2 3 4", is reported with the trimmed line.
                const auto tokens = split_whitespace(line);
                std::optional<std::uint64_t> node;
                std::optional<double> x, y;
                if (tokens.size() == 3) {
                    node = core::parse_count(tokens[0]);
                    x = core::parse_real(tokens[1]);
                    y = core::parse_real(tokens[2]);
                }
                if (!node || !x || !y) return core::unexpected(TspError::malformed_node_line(std::string(line)));
                // Node numbers are 1-based, so with a section dimension of 52, both 0 and 53 are
                // refused.
                if (*node == 0 || *node > section->dimension)
                    return core::unexpected(TspError::node_out_of_range(*node, section->dimension));
                if (!section->seen.insert(*node).second)
                    return core::unexpected(TspError::duplicate_node(*node));
                section->entries.push_back({*node, City{*x, *y}});
                continue;
            }
        }

        // Anything after EOF, including a further section, is never read.
        if (line == "EOF") {
            reading = false;
        } else if (line == "NODE_COORD_SECTION") {
            // DIMENSION must come before the section, since the range check needs it when the
            // section opens.
            if (!dimension) return core::unexpected(TspError::missing_field("DIMENSION"));
            section.emplace();
            section->dimension = *dimension;
        } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
            const std::string_view key = trim(line.substr(0, colon));
            const std::string_view value = trim(line.substr(colon + 1));
            if (key == "NAME") {
                name = std::string(value);
            } else if (key == "DIMENSION") {
                const auto d = core::parse_count(value);
                // A DIMENSION that is not a count, or that is above 2^32, is refused before any
                // table is sized from it.
                if (!d || *d > kMaxTspDimension)
                    return core::unexpected(TspError::malformed_field("DIMENSION", std::string(value)));
                dimension = *d;
            } else if (key == "EDGE_WEIGHT_TYPE") {
                edge_weight_type = std::string(value);
            }
        }
    }
    // A section still open when the text ends counts as completed, so EOF is optional.
    if (section) table = std::move(section);

    if (!dimension) return core::unexpected(TspError::missing_field("DIMENSION"));
    if (!edge_weight_type) return core::unexpected(TspError::missing_field("EDGE_WEIGHT_TYPE"));
    if (*edge_weight_type != "EUC_2D")
        return core::unexpected(TspError::unsupported_edge_weight_type(*edge_weight_type));
    if (!table) return core::unexpected(TspError::missing_field("NODE_COORD_SECTION"));
    const std::uint64_t filled = table->entries.size();
    // Entries are unique and within 1..=dimension, so a count equal to the dimension means every
    // node appeared. For example, DIMENSION 5 with four node lines gives TooFewCoordinates{5, 4}.
    // A DIMENSION changed after the section is reported the same way.
    if (filled != table->dimension || table->dimension != *dimension)
        return core::unexpected(TspError::too_few_coordinates(*dimension, filled));

    // Every node of 1..=DIMENSION appears exactly once.
    std::vector<City> coords(filled);
    // The range check guarantees that node - 1 is a valid index.
    for (const auto& [node, city] : table->entries) coords[node - 1] = city;
    return Tsp(std::move(name), std::move(coords));
}

bool Tsp::is_vendored_name(std::string_view name) {
    return std::find(std::begin(kVendoredTspNames), std::end(kVendoredTspNames), name) !=
           std::end(kVendoredTspNames);
}

core::Result<Tsp, TspError> Tsp::vendored(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kVendoredTspNames); ++i) {
        // Exact, case-sensitive match; "Berlin52" falls through to unknown_instance.
        if (kVendoredTspNames[i] != name) continue;
        const std::string_view* text = vendored_text(i);
        if (!text) return core::unexpected(TspError::builtin_data_missing(std::string(name)));
        auto tsp = from_tsplib(*text);
        if (!tsp) return tsp;
        // Only instances loaded this way carry an optimum; parsed text leaves it empty.
        tsp->known_optimum_ = kVendoredOptimum[i];
        return tsp;
    }
    return core::unexpected(TspError::unknown_instance(std::string(name)));
}

core::Result<Tsp, TspError> load_tsp(std::string_view name_or_text) {
    // A text equal to an instance name is never parsed, so this name check decides between the two
    // paths.
    if (Tsp::is_vendored_name(name_or_text)) return Tsp::vendored(name_or_text);
    return Tsp::from_tsplib(name_or_text);
}

double Tsp::tour_length(std::span<const std::uint32_t> tour) const {
    const std::size_t n = coords_.size();
    // An empty tour on zero cities passes this check and scores 0.
    if (tour.size() != n) return kInf;
    double total = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        const std::uint32_t a = tour[j];
        // The last step wraps back to tour[0]: with n = 3, the edges are 0-1, 1-2 and 2-0.
        const std::uint32_t b = tour[j + 1 == n ? 0 : j + 1];
        if (a >= n || b >= n) return kInf;
        const double dx = coords_[a].x - coords_[b].x;
        const double dy = coords_[a].y - coords_[b].y;
        // Each edge is rounded to the nearest integer before adding, so 3.5 counts as 4 and 3.49
        // as 3.
        total += std::floor(std::sqrt(dx * dx + dy * dy) + 0.5);
    }
    return total;
}

std::vector<double> Tsp::evaluate_batch(std::span<const core::Genotype> batch) const {
    std::vector<double> out;
    out.reserve(batch.size());
    for (const core::Genotype& g : batch) {
        // Only the first block is read; a genotype that has no block, or whose first block is not
        // a permutation, scores +inf.
        if (g.empty() || g.front().kind() != core::BlockKind::Permutation) {
            out.push_back(kInf);
            continue;
        }
        out.push_back(tour_length(g.front().as_permutation()));
    }
    return out;
}

}  // namespace movra::problems
