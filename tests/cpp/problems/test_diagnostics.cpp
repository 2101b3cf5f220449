/*
 * Checks the diagnostic problems OneMax, IntQuadratic and CatMatch. Seeded targets and far-corner
 * values are compared exactly with an oracle text file. Scores are checked for well-formed
 * genotypes and for malformed ones (wrong block kind, wrong length, extra or missing blocks),
 * which all score infinity. Signed zeros are checked, and so are bad arguments, which are refused
 * either by returning an error value or by throwing core::Fault.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/fault.hpp"
#include "core/space.hpp"
#include "problems/diagnostics.hpp"

using namespace movra;
using core::BlockValues;
using core::Genotype;
using problems::CatMatch;
using problems::DiagnosticError;
using problems::IntQuadratic;
using problems::OneMax;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Takes the batch by value so brace-initialised lists can be passed; the scores come back in batch
// order.
std::vector<double> eval(const core::Problem& p, std::vector<Genotype> batch) {
    return p.evaluate_batch(batch);
}

// One line of diagnostics_cases.txt (made by diagnostics_oracle.py): the
// fields before the first '|', then each '|'-separated part.
struct OracleLine {
    std::string tag;
    std::vector<std::string> head;
    std::vector<std::string> parts;
};

// Splits on any run of whitespace; an empty or all-blank string gives an empty vector.
std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::vector<OracleLine> read_oracle() {
    std::ifstream f(MOVRA_SOURCE_DIR "/tests/cpp/problems/data/diagnostics_cases.txt");
    // EXPECT_TRUE only records a failure; a missing file yields no lines, and the count checks at
    // the end of the oracle test then fail too.
    EXPECT_TRUE(f);
    std::vector<OracleLine> out;
    for (std::string line; std::getline(f, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> parts;
        std::size_t start = 0;
        // Splits on every '|'. For example, "int -5 5 3|1 2 3|a|b" gives tag "int", head
        // {"-5","5","3"} and parts {"1 2 3","a","b"}. A line with no '|' gives no parts.
        for (std::size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
            parts.push_back(line.substr(start, bar - start));
        parts.push_back(line.substr(start));
        OracleLine o;
        o.head = words(parts.front());
        // The first word of the first field is the tag and is removed from head, so head keeps
        // only the numeric arguments.
        o.tag = o.head.front();
        o.head.erase(o.head.begin());
        o.parts.assign(parts.begin() + 1, parts.end());
        out.push_back(std::move(o));
    }
    return out;
}

}  // namespace

TEST(Diagnostics, SeededTargetsAndValuesMatchTheOracle) {
    const auto lines = read_oracle();
    int ints = 0, cats = 0;
    for (const OracleLine& o : lines) {
        // Reads head[0..2], so every oracle line needs at least three arguments after its tag.
        SCOPED_TRACE(o.tag + " " + o.head[0] + " " + o.head[1] + " " + o.head[2]);
        // Any tag other than "int" is handled as a categorical case.
        if (o.tag == "int") {
            ++ints;
            const std::int64_t lo = std::stoll(o.head[0]), hi = std::stoll(o.head[1]);
            const std::uint64_t dim = std::stoull(o.head[2]);
            std::vector<std::int64_t> want;
            for (const auto& w : words(o.parts[0])) want.push_back(std::stoll(w));
            auto p = IntQuadratic::make(lo, hi, dim);
            ASSERT_TRUE(p);
            EXPECT_EQ(p->target(), want);
            EXPECT_EQ(p->space().blocks(), std::vector<core::Block>{core::Block::int_block(lo, hi, dim)});
            // Far corners: squares beyond 64 bits are still exact before rounding.
            const double at_lo = std::strtod(o.parts[1].c_str(), nullptr);
            const double at_hi = std::strtod(o.parts[2].c_str(), nullptr);
            const auto v = eval(*p, {{BlockValues::ints(std::vector<std::int64_t>(dim, lo))},
                                     {BlockValues::ints(std::vector<std::int64_t>(dim, hi))}});
            // Exact double equality; the oracle values must match bit for bit apart from the sign
            // of zero.
            EXPECT_EQ(v[0], at_lo);
            EXPECT_EQ(v[1], at_hi);
            // EXPECT_EQ treats -0 and +0 as equal, so the sign is checked separately.
            EXPECT_EQ(std::signbit(v[0]), std::signbit(at_lo));
        } else {
            ++cats;
            const auto k = static_cast<std::uint32_t>(std::stoull(o.head[0]));
            const std::uint64_t dim = std::stoull(o.head[1]), seed = std::stoull(o.head[2]);
            std::vector<std::uint32_t> want;
            for (const auto& w : words(o.parts[0])) want.push_back(static_cast<std::uint32_t>(std::stoull(w)));
            auto p = CatMatch::make(k, dim, seed);
            ASSERT_TRUE(p);
            EXPECT_EQ(p->target(), want);
            EXPECT_EQ(p->n_categories(), k);
        }
    }
    // Minimum counts keep an empty or truncated data file from passing with no cases checked.
    EXPECT_GE(ints, 5);
    EXPECT_GE(cats, 5);
}

TEST(Diagnostics, OneMax) {
    const OneMax p(5);
    EXPECT_EQ(p.n_bits(), 5u);
    EXPECT_EQ(p.optimum(), 0.0);
    EXPECT_EQ(p.space().blocks(), std::vector<core::Block>{core::Block::binary(5)});
    // The score counts zero bits: all ones gives 0, all zeros gives 5, 10101 gives 2. Too few
    // bits, int values, no blocks, or an extra block each give infinity.
    const std::vector<double> want{0.0, 5.0, 2.0, kInf, kInf, kInf, 0.0};
    EXPECT_EQ(eval(p, {{BlockValues::bits({1, 1, 1, 1, 1})},
                       {BlockValues::bits({0, 0, 0, 0, 0})},
                       {BlockValues::bits({1, 0, 1, 0, 1})},
                       {BlockValues::bits({1, 1, 1, 1})},
                       {BlockValues::ints({1, 1, 1, 1, 1})},
                       {},
                       {BlockValues::bits({1, 1, 1, 1, 1}), BlockValues::bits({0})}}),
              want);
    const OneMax none(0);
    EXPECT_EQ(eval(none, {{BlockValues::bits({})}}), std::vector<double>{0.0});
    // A zero-length problem scores +0, not -0.
    EXPECT_FALSE(std::signbit(eval(none, {{BlockValues::bits({})}})[0]));
}

TEST(Diagnostics, IntQuadratic) {
    auto p = IntQuadratic::make(-5, 5, 3);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->optimum(), 0.0);
    // Equal arguments reproduce the same target, since make takes no seed here.
    EXPECT_EQ(IntQuadratic::make(-5, 5, 3)->target(), p->target());
    for (std::int64_t t : p->target()) {
        EXPECT_GE(t, -5);
        EXPECT_LE(t, 5);
    }
    auto off = p->target();
    off[1] += 1;
    auto far = p->target();
    far[0] -= 2;
    far[2] += 3;
    const auto v = eval(*p, {{BlockValues::ints(p->target())},
                             {BlockValues::ints(off)},
                             {BlockValues::ints(far)},
                             {BlockValues::floats({0.0, 0.0, 0.0})},
                             {BlockValues::ints({0, 0})},
                             {}});
    // The score is the squared distance to the target: off by one in one coordinate gives 1; far
    // gives 2*2 + 3*3 = 13. A float block, too few values, or no blocks give infinity.
    EXPECT_EQ(v, (std::vector<double>{0.0, 1.0, 13.0, kInf, kInf, kInf}));
    // An exact match gives +0, unlike the zero-dimension case below, which gives -0.
    EXPECT_FALSE(std::signbit(v[0]));

    // No coordinates: the empty sum is -0.
    auto empty = IntQuadratic::make(0, 1, 0);
    ASSERT_TRUE(empty);
    const double e = eval(*empty, {{BlockValues::ints({})}})[0];
    EXPECT_EQ(e, 0.0);
    EXPECT_TRUE(std::signbit(e));

    // An empty range (lo == hi) or an inverted one throws, rather than returning an error value.
    EXPECT_THROW(IntQuadratic::make(5, 5, 3), core::Fault);
    EXPECT_THROW(IntQuadratic::make(6, 5, 3), core::Fault);
}

TEST(Diagnostics, ArgumentsThatCannotDrawATargetAreRefused) {
    // The full int64 range is refused through the returned error, not by throwing.
    auto full = IntQuadratic::make(kMin, kMax, 2);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), DiagnosticError::full_int_range(kMin, kMax));
    EXPECT_EQ(full.error().display(),
              "int_quadratic: lo (-9223372036854775808) and hi (9223372036854775807) span all 2^64 "
              "integers; the range may hold at most 2^64 - 1 values");
    // Refused whatever the dimension: the bounds alone make the space unusable.
    EXPECT_FALSE(IntQuadratic::make(kMin, kMax, 0));

    auto none = CatMatch::make(0, 4, 1);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), DiagnosticError::no_categories(4));
    EXPECT_EQ(none.error().display(), "cat_match: k (0) must be >= 1 when n (4) is > 0");
    // k = 0 is accepted when there are no coordinates, and the empty genotype scores 0.
    auto empty = CatMatch::make(0, 0, 1);
    ASSERT_TRUE(empty);
    EXPECT_EQ(eval(*empty, {{BlockValues::categories({})}}), std::vector<double>{0.0});
}

TEST(Diagnostics, CatMatch) {
    auto p = CatMatch::make(4, 6, 11);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->optimum(), 0.0);
    EXPECT_EQ(p->space().blocks(), std::vector<core::Block>{core::Block::categorical(4, 6)});
    EXPECT_EQ(CatMatch::make(4, 6, 11)->target(), p->target());
    // For these arguments a different seed changes the target.
    EXPECT_NE(CatMatch::make(4, 6, 12)->target(), p->target());
    // With one category, every target entry must be 0.
    EXPECT_EQ(CatMatch::make(1, 5, 99)->target(), std::vector<std::uint32_t>(5, 0));

    std::vector<std::uint32_t> all_wrong = p->target(), one_wrong = p->target();
    // Adding 1 mod 4 changes every coordinate, so all 6 mismatch.
    for (auto& c : all_wrong) c = (c + 1) % 4;
    // Adding 2 mod 4 always changes the value, so exactly one coordinate mismatches.
    one_wrong[3] = (one_wrong[3] + 2) % 4;
    const auto v = eval(*p, {{BlockValues::categories(p->target())},
                             {BlockValues::categories(all_wrong)},
                             {BlockValues::categories(one_wrong)},
                             {BlockValues::permutation(p->target())},
                             {BlockValues::categories({0, 0, 0})},
                             {}});
    // The score is the mismatch count. A permutation block, a length of 3, or no blocks give
    // infinity.
    EXPECT_EQ(v, (std::vector<double>{0.0, 6.0, 1.0, kInf, kInf, kInf}));
}
