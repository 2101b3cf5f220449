/*
 * Checks Distribution sampling against a recorded reference file, the exact validation messages,
 * how many raw generator draws sampling consumes, and the gamma function in dist::levy_mantegna.
 * read_oracle loads one reference line per label from a data file. fnv1a hashes the exact bit
 * patterns of a draw vector, so ten thousand values can be compared through one number. The oracle
 * test needs the file to hold exactly one line per entry of kOracleCases, under the same labels.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include "core/dist.hpp"

using namespace movra::core;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Each case derives its RngStream from a master seed and a single path element; the label is the
// key of its reference line.
struct OracleCase {
    const char* label;
    Distribution dist;
    std::uint64_t seed;
    std::uint64_t path;
};

// The same cases as CASES in data/dist_oracle.py.
const OracleCase kOracleCases[] = {
    {"uniform", Distribution::uniform(), 1, 10},
    {"gaussian", Distribution::gaussian(0.5, 2.0), 2, 20},
    {"cauchy", Distribution::cauchy(-1.0, 0.5), 3, 30},
    {"levy15", Distribution::levy(1.5), 4, 40},
    {"levy1", Distribution::levy(1.0), 5, 41},
    {"student3", Distribution::student_t(3.0), 6, 60},
    {"student05", Distribution::student_t(0.5), 7, 61},
    {"laplace", Distribution::laplace(2.0, 3.0), 8, 80},
};

// raw_draws is the number of next_u64 calls that 10000 samples must consume, digest is the FNV-1a
// hash of all samples, and first holds the bit patterns of the leading samples.
struct OracleLine {
    std::uint64_t raw_draws = 0;
    std::uint64_t digest = 0;
    std::vector<std::uint64_t> first;
};

// Empty lines and lines starting with '#' are skipped. The others hold a label, a decimal draw
// count, a hex digest, then any number of hex bit patterns. A missing file gives an empty map,
// which the size assertion then reports. A repeated label keeps its last line, and a malformed hex
// token makes stoull throw.
std::map<std::string, OracleLine> read_oracle() {
    std::ifstream in(MOVRA_SOURCE_DIR "/tests/cpp/core/data/dist_draws.txt");
    std::map<std::string, OracleLine> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string label, digest, v;
        OracleLine o;
        s >> label >> o.raw_draws >> digest;
        o.digest = std::stoull(digest, nullptr, 16);
        while (s >> v) o.first.push_back(std::stoull(v, nullptr, 16));
        out[label] = o;
    }
    return out;
}

// 64-bit FNV-1a over the eight bytes of each double's bit pattern, lowest byte first, so -0.0 and
// 0.0 hash differently. An empty vector returns the offset basis unchanged.
std::uint64_t fnv1a(const std::vector<double>& values) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (double x : values) {
        const auto b = std::bit_cast<std::uint64_t>(x);
        for (int i = 0; i < 8; ++i) {
            h ^= (b >> (8 * i)) & 0xFF;
            h *= 0x100000001B3ull;
        }
    }
    return h;
}

}  // namespace

// Comparing the stream after sampling with a fresh stream advanced raw_draws times proves that
// sample_n consumed exactly that many raw draws, not merely produced the same values.
TEST(Distribution, TenThousandDrawsMatchTheIndependentModelBitForBit) {
    const auto oracle = read_oracle();
    ASSERT_EQ(oracle.size(), std::size(kOracleCases));
    for (const auto& c : kOracleCases) {
        SCOPED_TRACE(c.label);
        const OracleLine& o = oracle.at(c.label);
        RngStream r = RngStream::from_master(c.seed, {c.path});
        const auto draws = c.dist.sample_n(r, 10000);
        ASSERT_EQ(draws.size(), 10000u);
        for (std::size_t i = 0; i < o.first.size(); ++i)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(draws[i]), o.first[i]) << "draw " << i;
        EXPECT_EQ(fnv1a(draws), o.digest);
        RngStream expect = RngStream::from_master(c.seed, {c.path});
        for (std::uint64_t i = 0; i < o.raw_draws; ++i) expect.next_u64();
        EXPECT_EQ(r, expect) << "raw draws consumed";
    }
}

// A null message means validate must return nothing. Gaussian sigma 0 is valid, while cauchy and
// laplace need a scale above 0, and levy alpha may equal 2.
TEST(Distribution, ValidationMessages) {
    const struct {
        Distribution d;
        const char* message;  // nullptr: valid
    } cases[] = {
        {Distribution::uniform(), nullptr},
        {Distribution::gaussian(0, 0), nullptr},
        {Distribution::gaussian(kNaN, 1), "mean must be finite: NaN"},
        {Distribution::gaussian(0, kInf), "sigma must be finite: inf"},
        {Distribution::gaussian(0, -1), "sigma must be >= 0: -1"},
        {Distribution::cauchy(-kInf, 1), "loc must be finite: -inf"},
        {Distribution::cauchy(0, kNaN), "scale must be finite: NaN"},
        {Distribution::cauchy(0, 0), "scale must be > 0: 0"},
        {Distribution::laplace(0, -0.5), "scale must be > 0: -0.5"},
        {Distribution::laplace(1, 2), nullptr},
        {Distribution::levy(2), nullptr},
        {Distribution::levy(0), "alpha must be in (0,2]: 0"},
        {Distribution::levy(2.5), "alpha must be in (0,2]: 2.5"},
        {Distribution::levy(kInf), "alpha must be finite: inf"},
        {Distribution::student_t(kNaN), "nu must be finite: NaN"},
        {Distribution::student_t(0), "nu must be > 0: 0"},
        {Distribution::student_t(0.1), nullptr},
    };
    for (const auto& c : cases) {
        auto got = c.d.validate();
        if (c.message)
            EXPECT_EQ(got, std::optional<std::string>(c.message));
        else
            EXPECT_FALSE(got.has_value()) << *got;
    }
}

// The zero-count case must return an empty vector and leave the stream equal to its untouched
// copy.
TEST(Distribution, DrawCountsAndEdgeValues) {
    RngStream r = RngStream::from_master(3, {});
    RngStream copy = r;
    EXPECT_TRUE(Distribution::uniform().sample_n(r, 0).empty());
    EXPECT_EQ(r, copy);

    // sigma 0 returns the mean exactly, still consuming an accepted pair.
    RngStream a = RngStream::from_master(4, {});
    EXPECT_EQ(Distribution::gaussian(1.25, 0.0).sample(a), 1.25);
    // Sampling with sigma 0 must advance the stream exactly as one polar_normal call does.
    RngStream b = RngStream::from_master(4, {});
    (void)dist::polar_normal(b);
    EXPECT_EQ(a, b);

    // Two gaussian samples take at least four uniforms: the partner normal
    // of a pair is never reused.
    RngStream c = RngStream::from_master(5, {});
    Distribution::gaussian(0, 1).sample_n(c, 2);
    RngStream d = RngStream::from_master(5, {});
    int used = 0;
    // d is stepped one raw draw at a time until it matches c, so used counts the draws. The cap of
    // 1000 stops the loop if the states never meet. An even count follows from uniforms being
    // taken in pairs.
    while (!(d == c) && used < 1000) {
        d.next_u64();
        ++used;
    }
    EXPECT_GE(used, 4);
    EXPECT_EQ(used % 2, 0);
}

TEST(Distribution, GammaFunction) {
    // The checks are Γ(5) = 4! = 24, Γ(0.5) = √π and Γ(-0.5) = -2√π, which covers a negative
    // non-integer argument.
    EXPECT_NEAR(dist::levy_mantegna::gamma(5.0), 24.0, 1e-9);
    EXPECT_NEAR(dist::levy_mantegna::gamma(0.5), std::sqrt(3.141592653589793), 1e-12);
    EXPECT_NEAR(dist::levy_mantegna::gamma(-0.5), -2.0 * std::sqrt(3.141592653589793), 1e-11);
}
