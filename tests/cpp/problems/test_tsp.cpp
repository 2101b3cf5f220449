/*
 * Tests the TSP problem: parsing TSPLIB text with Tsp::from_tsplib, the compiled-in instances with
 * Tsp::vendored, and load_tsp, which takes a compiled-in name or otherwise parses its argument as
 * text. Results are checked through name, n_cities, coords and the known optimum, and tours are
 * scored through evaluate_batch, which gives infinity to genotypes it cannot read as a tour. Error
 * cases compare both the error kind and the full display text, including how quoted values are
 * escaped and cut. Local helpers read files from the configured TSPLIB folder and wrap tours as
 * single-block permutation genotypes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "core/space.hpp"
#include "problems/tsp.hpp"

using namespace movra;
using problems::Tsp;
using problems::TspError;

namespace {

// Length expected for genotypes that are not a readable tour.
const double kInf = std::numeric_limits<double>::infinity();

// Concatenates unit n times, for the long multi-byte lines in the truncation cases.
std::string repeat(std::size_t n, std::string_view unit) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

// Reads the file as raw bytes; if it cannot be opened, a test failure is recorded and the function
// still returns, with an empty string.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    EXPECT_TRUE(f) << path;
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The node numbers of a TOUR_SECTION, made 0-based, up to the closing -1.
std::vector<std::uint32_t> read_tour(const std::string& path) {
    std::istringstream in(read_file(path));
    std::string line;
    // rfind with position 0 matches only at the start of the line, so this skips lines until one
    // beginning with TOUR_SECTION.
    while (std::getline(in, line) && line.rfind("TOUR_SECTION", 0) != 0) {
    }
    std::vector<std::uint32_t> tour;
    // long long holds the -1 end marker; each TSPLIB node number is 1-based and shifted down by
    // one. Reading also ends at the end of the text or at the first token that is not a number.
    long long node = 0;
    while (in >> node && node != -1) tour.push_back(static_cast<std::uint32_t>(node - 1));
    return tour;
}

// One permutation block: the genotype shape Tsp scores as a tour.
core::Genotype perm(std::vector<std::uint32_t> p) {
    return {core::BlockValues::permutation(std::move(p))};
}

// Scores one genotype through the batch interface; at(0) throws if no result came back instead of
// reading past the end.
double eval1(const Tsp& tsp, core::Genotype g) {
    const std::vector<core::Genotype> batch{std::move(g)};
    return tsp.evaluate_batch(batch).at(0);
}

// Records a test failure with the error's display text when the text is refused, then unwraps the
// result.
Tsp parse_ok(std::string_view text) {
    auto r = Tsp::from_tsplib(text);
    if (!r) ADD_FAILURE() << r.error().display();
    return std::move(r).value();
}

// The tour that visits cities in file order.
std::vector<std::uint32_t> identity(std::size_t n) {
    std::vector<std::uint32_t> p(n);
    std::iota(p.begin(), p.end(), 0u);
    return p;
}

}  // namespace

// The public TSPLIB files, when this build was configured with them; the
// test that needs them skips otherwise.
const std::string kTsplibDir = MOVRA_TSPLIB_PATH;

TEST(Tsp, VendoredInstances) {
    // Runs only in builds where the TSPLIB data was compiled in.
    if (!problems::tsp_builtin_available())
        GTEST_SKIP() << "this build has no TSPLIB data (MOVRA_TSPLIB_DIR names no folder holding it)";
    // Per instance: city count, known optimal length, and the length of the tour that visits
    // cities in file order.
    const struct {
        const char* name;
        std::size_t n;
        double optimum;
        double identity_length;
    } cases[] = {
        {"berlin52", 52, 7542, 22205},
        {"eil51", 51, 426, 1308},
        {"st70", 70, 675, 3410},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tsp = Tsp::vendored(c.name);
        ASSERT_TRUE(tsp) << tsp.error().display();
        EXPECT_EQ(tsp->name(), c.name);
        EXPECT_EQ(tsp->n_cities(), c.n);
        EXPECT_EQ(tsp->known_optimum(), c.optimum);
        EXPECT_EQ(tsp->optimum(), c.optimum);
        // The search space is one permutation block over all cities.
        EXPECT_EQ(tsp->space().blocks(), std::vector<core::Block>{core::Block::permutation(c.n)});
        // The compiled-in instance is the data file's (its bytes are checked
        // against the published sha256 when they are embedded).
        const Tsp file = parse_ok(read_file(kTsplibDir + "/" + c.name + ".tsp"));
        EXPECT_EQ(tsp->coords(), file.coords());

        const auto opt = read_tour(kTsplibDir + "/" + c.name + ".opt.tour");
        ASSERT_EQ(opt.size(), c.n);
        // The published optimal tour must score exactly the known optimum through both
        // evaluate_batch and tour_length, so per-edge rounding has to agree with the rounding
        // behind the published value.
        EXPECT_EQ(eval1(*tsp, perm(opt)), c.optimum);
        EXPECT_EQ(tsp->tour_length(opt), c.optimum);
        EXPECT_EQ(eval1(*tsp, perm(identity(c.n))), c.identity_length);

        // The same instance through the name-or-text loader.
        auto loaded = problems::load_tsp(c.name);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->known_optimum(), c.optimum);
        EXPECT_EQ(loaded->coords(), tsp->coords());
    }
    // Dereferenced without a check because the loop has already asserted that berlin52 loads.
    auto berlin = Tsp::vendored("berlin52");
    EXPECT_EQ(berlin->coords().front(), (problems::City{565.0, 575.0}));
    EXPECT_EQ(berlin->coords()[10], (problems::City{1605.0, 620.0}));  // a line ending in a space
    EXPECT_EQ(berlin->coords().back(), (problems::City{1740.0, 245.0}));
    EXPECT_EQ(Tsp::vendored("eil51")->coords().front(), (problems::City{37.0, 52.0}));
}

// Without the data the three names are refused, by name and through the
// loader, with a message naming what the build lacks; other names keep
// their own errors.
TEST(Tsp, VendoredNamesWithoutTheData) {
    if (problems::tsp_builtin_available()) GTEST_SKIP() << "this build has the TSPLIB data";
    EXPECT_EQ(kTsplibDir, "");
    for (std::string_view name : problems::kVendoredTspNames) {
        SCOPED_TRACE(name);
        auto r = Tsp::vendored(name);
        ASSERT_FALSE(r);
        // The error is builtin_data_missing rather than the unknown-name error, so the message
        // says what the build lacks instead of calling the name wrong.
        EXPECT_EQ(r.error(), TspError::builtin_data_missing(std::string(name)));
        EXPECT_EQ(r.error().display(),
                  "TSPLIB instance \"" + std::string(name) +
                      "\" is not compiled into this build: it was built without the TSPLIB data files "
                      "berlin52.tsp, eil51.tsp and st70.tsp (configure with MOVRA_TSPLIB_DIR naming the "
                      "folder that holds them)");
        // load_tsp passes on that error instead of trying to parse the name as TSPLIB text.
        auto loaded = problems::load_tsp(name);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error(), r.error());
        // The name still counts as vendored without its data.
        EXPECT_TRUE(Tsp::is_vendored_name(name));
    }
}

// Each case feeds text to from_tsplib, or for vendored cases a name to Tsp::vendored, and must
// fail with the given kind and exact message; together the cases pin down the order of checks.
TEST(Tsp, EveryErrorCase) {
    using K = TspError::Kind;
    // A valid header ending at the section keyword, so node-line cases only add their own lines.
    const std::string ok_head = "EDGE_WEIGHT_TYPE: EUC_2D\nDIMENSION: 3\nNODE_COORD_SECTION\n";
    // Header rules shown: DIMENSION must come before the section keyword, and a keyword followed
    // by a colon is not the section; DIMENSION must be a plain unsigned integer, so a sign without
    // digits, a decimal point, an empty value, -3 and values past 32 bits such as 2^32 + 1 are
    // malformed. EDGE_WEIGHT_TYPE must equal EUC_2D exactly, letter case included, and is checked
    // only once the whole text is read, so a node out of range is reported first, as in the GEO
    // case with node 4.
    const struct {
        const char* what;
        bool vendored;
        std::string text;
        K kind;
        std::string message;
    } cases[] = {
        {"section before DIMENSION", false, "NAME: a\nNODE_COORD_SECTION\n1 0 0\n", K::MissingField,
         "missing required TSPLIB field DIMENSION"},
        {"no DIMENSION at all", false, "EDGE_WEIGHT_TYPE: EUC_2D\nEOF\n", K::MissingField,
         "missing required TSPLIB field DIMENSION"},
        {"no EDGE_WEIGHT_TYPE", false, "DIMENSION: 1\nNODE_COORD_SECTION\n1 0 0\n", K::MissingField,
         "missing required TSPLIB field EDGE_WEIGHT_TYPE"},
        {"no section", false, "DIMENSION: 1\nEDGE_WEIGHT_TYPE: EUC_2D\n", K::MissingField,
         "missing required TSPLIB field NODE_COORD_SECTION"},
        {"section keyword with a colon", false,
         "DIMENSION: 1\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION:\n1 0 0\nEOF\n", K::MissingField,
         "missing required TSPLIB field NODE_COORD_SECTION"},
        {"negative DIMENSION", false, "DIMENSION: -3\n", K::MalformedField,
         "malformed TSPLIB field DIMENSION: \"-3\""},
        {"fractional DIMENSION", false, "DIMENSION : 3.0\n", K::MalformedField,
         "malformed TSPLIB field DIMENSION: \"3.0\""},
        {"empty DIMENSION", false, "DIMENSION:   \n", K::MalformedField,
         "malformed TSPLIB field DIMENSION: \"\""},
        {"lone plus sign", false, "DIMENSION: +\n", K::MalformedField,
         "malformed TSPLIB field DIMENSION: \"+\""},
        {"DIMENSION beyond 64 bits", false, "DIMENSION: 18446744073709551616\n", K::MalformedField,
         "malformed TSPLIB field DIMENSION: \"18446744073709551616\""},
        {"DIMENSION beyond 2^32", false, "DIMENSION: 4294967297\n", K::MalformedField,
         "malformed TSPLIB field DIMENSION: \"4294967297\""},
        {"value escaped in the message", false, "DIMENSION: a\"b\\c\td\x01\n", K::MalformedField,
         "malformed TSPLIB field DIMENSION: \"a\\\"b\\\\c\\td\\u{1}\""},
        {"invisible characters escaped, letters kept", false,
         "DIMENSION: \xC3\xA9\xC2\xA0x\xE2\x80\x83y\xE2\x80\x8Bz\xEF\xBB\xBF\xE2\x80\xA8\xEE\x80\x80\xF0\x9F\x98\x80\xFF\n",
         K::MalformedField,
         "malformed TSPLIB field DIMENSION: \"\xC3\xA9\\u{a0}x\\u{2003}y\\u{200b}z\\u{feff}\\u{2028}\\u{e000}"
         "\xF0\x9F\x98\x80\xFF\""},
        {"separators inside a node line", false, ok_head + "1\xC2\xA0" "2\xE3\x80\x80" "3\xE2\x80\xAF" "4\n",
         K::MalformedNodeLine, "malformed NODE_COORD_SECTION line: \"1\\u{a0}2\\u{3000}3\\u{202f}4\""},
        {"GEO after the whole text", false,
         "EDGE_WEIGHT_TYPE: GEO\nDIMENSION: 1\nNODE_COORD_SECTION\n1 0 0\nEOF\n",
         K::UnsupportedEdgeWeightType,
         "unsupported EDGE_WEIGHT_TYPE \"GEO\": only EUC_2D is supported in v1 (see this module's doc)"},
        {"edge weight type compared exactly", false,
         "EDGE_WEIGHT_TYPE: euc_2d\nDIMENSION: 1\nNODE_COORD_SECTION\n1 0 0\n",
         K::UnsupportedEdgeWeightType,
         "unsupported EDGE_WEIGHT_TYPE \"euc_2d\": only EUC_2D is supported in v1 (see this module's "
         "doc)"},
        {"four tokens", false, ok_head + "1 0 0 0\n", K::MalformedNodeLine,
         "malformed NODE_COORD_SECTION line: \"1 0 0 0\""},
        {"third token not a number", false, ok_head + "1  0\tx \n", K::MalformedNodeLine,
         "malformed NODE_COORD_SECTION line: \"1  0\\tx\""},
        {"fractional node number", false, ok_head + "1.0 0 0\n", K::MalformedNodeLine,
         "malformed NODE_COORD_SECTION line: \"1.0 0 0\""},
        {"header line inside a section", false, ok_head + "1 0 0\nDIMENSION: 3\n", K::MalformedNodeLine,
         "malformed NODE_COORD_SECTION line: \"DIMENSION: 3\""},
        {"bare exponent", false, ok_head + "1 1e 0\n", K::MalformedNodeLine,
         "malformed NODE_COORD_SECTION line: \"1 1e 0\""},
        {"node 0", false, ok_head + "0 1 1\n", K::NodeOutOfRange,
         "NODE_COORD_SECTION node index 0 out of range for DIMENSION 3 (TSPLIB node numbers are "
         "1-based, 1..=3)"},
        {"node DIMENSION + 1, before the GEO check", false,
         "EDGE_WEIGHT_TYPE: GEO\nDIMENSION: 3\nNODE_COORD_SECTION\n4 1 1\n", K::NodeOutOfRange,
         "NODE_COORD_SECTION node index 4 out of range for DIMENSION 3 (TSPLIB node numbers are "
         "1-based, 1..=3)"},
        {"repeated node", false, ok_head + "2 0 0\n1 1 1\n2 5 5\n3 x y\n", K::DuplicateNode,
         "NODE_COORD_SECTION node 2 listed more than once"},
        {"missing coordinates", false, ok_head + "1 0 0\n3 1 1\nEOF\n", K::TooFewCoordinates,
         "DIMENSION says 3 cities but NODE_COORD_SECTION only supplied coordinates for 2 of them"},
        {"DIMENSION lowered after the section", false,
         ok_head + "1 0 0\n3 1 1\nTOUR_SECTION\nDIMENSION: 2\n",
         K::TooFewCoordinates,
         "DIMENSION says 2 cities but NODE_COORD_SECTION only supplied coordinates for 2 of them"},
        {"DIMENSION raised after the section", false,
         ok_head + "1 0 0\n2 1 1\n3 2 2\nDISPLAY_DATA_SECTION\nDIMENSION: 4\n", K::TooFewCoordinates,
         "DIMENSION says 4 cities but NODE_COORD_SECTION only supplied coordinates for 3 of them"},
        // A line, or a value from one, is quoted up to its 200th character.
        {"long node line", false, ok_head + "1 0 " + std::string(300, '9') + "x\n", K::MalformedNodeLine,
         "malformed NODE_COORD_SECTION line: \"1 0 " + std::string(196, '9') + "\"\u2026"},
        {"long node line of wide characters", false,
         ok_head + std::string(50, ' ') + repeat(201, "\xE2\x82\xAC") + "\n", K::MalformedNodeLine,
         "malformed NODE_COORD_SECTION line: \"" + repeat(200, "\xE2\x82\xAC") + "\"\u2026"},
        {"long DIMENSION", false, "DIMENSION: " + std::string(1000, '1') + "\n", K::MalformedField,
         "malformed TSPLIB field DIMENSION: \"" + std::string(200, '1') + "\"\u2026"},
        {"long EDGE_WEIGHT_TYPE", false,
         "EDGE_WEIGHT_TYPE: " + std::string(201, 'G') + "\nDIMENSION: 1\nNODE_COORD_SECTION\n1 0 0\n",
         K::UnsupportedEdgeWeightType,
         "unsupported EDGE_WEIGHT_TYPE \"" + std::string(200, 'G') +
             "\"\u2026: only EUC_2D is supported in v1 (see this module's doc)"},
        {"a name is quoted whole", true, std::string(300, 'b'), K::UnknownInstance,
         "unknown vendored TSPLIB instance \"" + std::string(300, 'b') +
             "\" (expected one of \"berlin52\", \"eil51\", \"st70\")"},
        {"unknown name: letter case", true, "Berlin52", K::UnknownInstance,
         "unknown vendored TSPLIB instance \"Berlin52\" (expected one of \"berlin52\", \"eil51\", "
         "\"st70\")"},
        {"unknown name: trailing space", true, "berlin52 ", K::UnknownInstance,
         "unknown vendored TSPLIB instance \"berlin52 \" (expected one of \"berlin52\", \"eil51\", "
         "\"st70\")"},
    };
    // Node-line rules shown: a line needs exactly three tokens and an integer node number, a bare
    // exponent such as 1e is not a number, and a header line after the section starts is read as a
    // node line. Node numbers run from 1 to DIMENSION, a repeat is reported before a later bad
    // line is reached, and a shortfall is counted once reading stops. Quoted lines lose leading
    // and trailing whitespace and are cut at 200 characters, not bytes, with an ellipsis after the
    // closing quote: "1 0 " plus 196 nines makes the 200. Instance names are quoted whole.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = c.vendored ? Tsp::vendored(c.text) : Tsp::from_tsplib(c.text);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), c.kind);
        EXPECT_EQ(r.error().display(), c.message);
    }
}

TEST(Tsp, MessagesQuoteEveryControlCharacter) {
    EXPECT_EQ(problems::quote_text(std::string("\0\n\r\b\x1f\x7f.", 7)),
              "\"\\0\\n\\r\\u{8}\\u{1f}\\u{7f}.\"");
}

// A DIMENSION as large as kMaxTspDimension is accepted as a header value, and the node numbered
// dim is in range, so the run ends in too_few_coordinates(dim, 2); the 100 ms limit requires that
// the parser does not allocate or walk storage for every declared city.
TEST(Tsp, HugeDimensionFailsFastWithoutAllocating) {
    for (std::uint64_t dim : {std::uint64_t{2000000000}, problems::kMaxTspDimension}) {
        const std::string text = "DIMENSION: " + std::to_string(dim) +
                                 "\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 0 0\n" +
                                 std::to_string(dim) + " 5 5\nEOF\n";
        const auto t0 = std::chrono::steady_clock::now();
        auto r = Tsp::from_tsplib(text);
        const auto took = std::chrono::steady_clock::now() - t0;
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), TspError::too_few_coordinates(dim, 2));
        EXPECT_LT(took, std::chrono::milliseconds(100));
    }
}

TEST(Tsp, ParsesTheTextFormat) {
    // A space before the colon, CRLF endings, blank and indented lines, nodes
    // out of order, every float form, other sections ignored, TYPE unchecked.
    const std::string text =
        "NAME : tiny \r\n"
        "TYPE: ATSP\r\n"
        "COMMENT: a: b\r\n"
        "\r\n"
        "DIMENSION:9\r\n"
        "EDGE_WEIGHT_TYPE :  EUC_2D\r\n"
        "NODE_COORD_SECTION\r\n"
        "  3 1e2 -.5\r\n"
        "1\t+3. 0.25E1\r\n"
        "2 -0 7\r\n"
        "4 inf -Infinity\r\n"
        "5 nan 1\r\n"
        "6 1e400 1e-400\r\n"
        "7\xC2\xA0" "8 9\r\n"
        "8 +1 -1\r\n"
        "DISPLAY_DATA_SECTION\r\n"
        "1 99 99\r\n"
        "NODE_COORD_SECTION\r\n"
        "1 3 2.5\r\n2 0 7\r\n3 100 -0.5\r\n4 inf -inf\r\n5 NaN 1\r\n6 1e400 0\r\n7 8 9\r\n"
        "9 4 4\r\n8 1 -1\r\n"
        "EOF\r\n"
        "this line is never read\n";
    // Nodes listed again in the second NODE_COORD_SECTION are not reported as duplicates, the
    // DISPLAY_DATA_SECTION line is skipped, and node 9 appears only in the second section.
    const Tsp tsp = parse_ok(text);
    EXPECT_EQ(tsp.name(), "tiny");
    ASSERT_EQ(tsp.n_cities(), 9u);
    EXPECT_EQ(tsp.known_optimum(), std::nullopt);
    EXPECT_EQ(tsp.optimum(), std::nullopt);
    const auto& c = tsp.coords();
    EXPECT_EQ(c[0], (problems::City{3.0, 2.5}));
    EXPECT_EQ(c[1], (problems::City{0.0, 7.0}));
    EXPECT_EQ(c[2], (problems::City{100.0, -0.5}));
    // Infinities and NaN are accepted in the spellings inf, Infinity, nan and NaN, and 1e400
    // overflows to infinity instead of failing.
    EXPECT_EQ(c[3], (problems::City{kInf, -kInf}));
    EXPECT_TRUE(std::isnan(c[4].x));
    EXPECT_EQ(c[5], (problems::City{kInf, 0.0}));
    EXPECT_EQ(c[6], (problems::City{8.0, 9.0}));
    EXPECT_EQ(c[7], (problems::City{1.0, -1.0}));
    EXPECT_EQ(c[8], (problems::City{4.0, 4.0}));

    // The first section's float forms, read on their own.
    const Tsp first = parse_ok(
        "DIMENSION: 6\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n"
        "3 1e2 -.5\n1\t+3. 0.25E1\n2 -0 7\n4 inf -Infinity\n5 1e400 -1e-400\n6\xC2\xA0" "8 9\n");
    EXPECT_EQ(first.coords()[0], (problems::City{3.0, 2.5}));
    // "-0" keeps its sign bit.
    EXPECT_TRUE(std::signbit(first.coords()[1].x));
    EXPECT_EQ(first.coords()[2], (problems::City{100.0, -0.5}));
    EXPECT_EQ(first.coords()[3], (problems::City{kInf, -kInf}));
    EXPECT_EQ(first.coords()[4].x, kInf);
    EXPECT_EQ(first.coords()[4].y, 0.0);
    // -1e-400 underflows to a zero that keeps its negative sign.
    EXPECT_TRUE(std::signbit(first.coords()[4].y));
    EXPECT_EQ(first.coords()[5], (problems::City{8.0, 9.0}));
    EXPECT_EQ(first.name(), "");
}

TEST(Tsp, SmallInstancesAndRounding) {
    // No cities: the empty permutation is a tour of length 0.
    const Tsp empty = parse_ok("DIMENSION: 0\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\nEOF\n");
    EXPECT_EQ(empty.n_cities(), 0u);
    EXPECT_EQ(eval1(empty, perm({})), 0.0);

    const Tsp one = parse_ok("DIMENSION: 1\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 7 7\n");
    // With one city the tour returns to its start, so its length is 0.
    EXPECT_EQ(eval1(one, perm({0})), 0.0);

    // Edges of exactly 0.5 round up (TSPLIB's nint), not to even.
    const Tsp half = parse_ok(
        "DIMENSION: 2\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 0 0\n2 0.5 0\n");
    // The single 0.5 edge rounds to 1 and is walked there and back: 1 + 1 = 2.
    EXPECT_EQ(eval1(half, perm({0, 1})), 2.0);

    // A 3-4-5 triangle and a point 1.49 away from its first corner.
    const Tsp tri = parse_ok(
        "DIMENSION: 4\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 0 0\n2 3 4\n3 3 0\n4 1.49 0\n");
    const std::vector<core::Genotype> batch{
        perm({0, 1, 2, 3}),                               // 5 + 4 + 1.51 -> 2 + 1.49 -> 1
        perm({0, 0, 1, 1}),                               // the walk 0-0-1-1-0: 5 + 5
        perm({0, 1, 2}),                                  // too short
        perm({0, 1, 2, 4}),                               // not a city
        {core::BlockValues::categories({0, 1, 2, 3})},    // another kind
        {},                                               // no block
        {core::BlockValues::permutation({3, 2, 1, 0}), core::BlockValues::floats({1.0})},
    };
    // Wrong length, an index past the last city, a non-permutation block and an empty genotype
    // each score infinity; a valid permutation followed by another block still scores, and the
    // reversed tour's edges round alike, giving 12 again.
    const std::vector<double> want{12.0, 10.0, kInf, kInf, kInf, kInf, 12.0};
    EXPECT_EQ(tri.evaluate_batch(batch), want);

    const Tsp three = parse_ok(
        "DIMENSION: 3\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 0 0\n2 3 4\n3 9 9\n");
    // Repeats are not refused: 0-0-1 is scored as the closed walk 0, 0, 1, back to 0, so 0 + 5 + 5
    // = 10.
    EXPECT_EQ(eval1(three, perm({0, 0, 1})), 10.0);
}

TEST(Tsp, LoadsByNameOrText) {
    // Text that is not a compiled-in name is parsed directly.
    auto parsed = problems::load_tsp("NAME: x\nDIMENSION: 1\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 0 0\n");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->name(), "x");
    EXPECT_EQ(parsed->known_optimum(), std::nullopt);

    // Not a compiled-in name, so read as text: the parse error is reported.
    auto unknown = problems::load_tsp("no-such-instance");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), TspError::missing_field("DIMENSION"));
    EXPECT_TRUE(Tsp::is_vendored_name("st70"));
    // Name matching is case-sensitive.
    EXPECT_FALSE(Tsp::is_vendored_name("ST70"));
}
