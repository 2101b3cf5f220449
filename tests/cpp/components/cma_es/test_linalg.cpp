// The symmetric eigen-decomposition, the matrix-vector product and the
// rank-one update: worked cases, faults, random matrices against numpy's
// eigh (data/linalg_eigh_oracle.py), and the fast path against the
// element-by-element loop bit for bit, with and without wide vectors.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "components/cma_es/linalg.hpp"
#include "components/data/cma_checks.hpp"
#include "core/fault.hpp"
#include "core/math.hpp"
#include "core/rng.hpp"

using namespace movra;
using cmatest::bits;
using cmatest::fault_of;
using components::linalg::eigh_jacobi;
using components::linalg::eigh_jacobi_flat;
using components::linalg::eigh_jacobi_reference;
using components::linalg::mat_vec;
using components::linalg::mat_vec_columns;
using components::linalg::rank_one_update;
using core::F64Matrix;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A random symmetric matrix with entries of mixed scale (mirrored bits).
std::vector<double> random_symmetric(core::RngStream& rng, std::size_t n) {
    std::vector<double> a(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i; j < n; ++j) {
            const double scale = std::pow(10.0, rng.next_f64() * 4.0 - 2.0);
            a[i * n + j] = a[j * n + i] = (rng.next_f64() * 2.0 - 1.0) * scale;
        }
    return a;
}

}  // namespace

TEST(EighJacobi, WorkedCases) {
    const double h = 1.0 / std::sqrt(2.0);
    struct Case {
        const char* name;
        F64Matrix a;
        std::vector<double> values;
        F64Matrix vectors;  // columns are the eigenvectors
        double tol;         // 0: exact
    };
    const Case cases[] = {
        {"empty", {}, {}, {}, 0.0},
        {"one by one", {{-2.5}}, {-2.5}, {{1.0}}, 0.0},
        // No rotation: the diagonal sorted, the identity's columns permuted.
        {"diagonal", {{3, 0, 0}, {0, 1, 0}, {0, 0, 2}}, {1, 2, 3}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, 0.0},
        {"equal values keep diagonal order", {{2, 0, 0}, {0, 1, 0}, {0, 0, 2}}, {1, 2, 2},
         {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, 0.0},
        // Entries of magnitude up to 1e-14 are never rotated.
        {"tiny entries stay", {{2, 1e-14}, {1e-14, 1}}, {1, 2}, {{0, 1}, {1, 0}}, 0.0},
        // theta = 0: t = 1, c = s = 1/sqrt(2); the first column is (c, -s).
        {"two by two", {{2, 1}, {1, 2}}, {1, 3}, {{h, h}, {-h, h}}, 1e-15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = eigh_jacobi(c.a);
        ASSERT_EQ(e.values.size(), c.values.size());
        ASSERT_EQ(e.vectors.size(), c.vectors.size());
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_NEAR(e.values[i], c.values[i], c.tol * 3.0);
            ASSERT_EQ(e.vectors[i].size(), c.values.size());
            for (std::size_t j = 0; j < c.values.size(); ++j) EXPECT_NEAR(e.vectors[i][j], c.vectors[i][j], c.tol);
        }
        if (c.tol == 0.0) {
            EXPECT_EQ(e.values, c.values);
            EXPECT_EQ(e.vectors, c.vectors);
        }
    }
}

TEST(EighJacobi, ShapeFaults) {
    EXPECT_EQ(fault_of([] { eigh_jacobi({{1, 2}, {2}}); }), "Matrix must be square");
    EXPECT_EQ(fault_of([] { eigh_jacobi({{1, 2, 3}, {2, 1, 3}}); }), "Matrix must be square");
    EXPECT_EQ(fault_of([] { mat_vec({{1, 2}, {3, 4}, {5, 6}}, std::vector<double>{1, 2}); }),
              "Dimension mismatch");
    EXPECT_EQ(fault_of([] { mat_vec({{1, 2}, {3}}, std::vector<double>{1, 2}); }).rfind("index out of range", 0),
              0u);
    F64Matrix m = {{1, 2}, {3, 4}};
    EXPECT_EQ(fault_of([&] { rank_one_update(m, 1.0, std::vector<double>{1, 2, 3}); }), "Dimension mismatch");
    F64Matrix ragged = {{1, 2}, {3}};
    EXPECT_EQ(fault_of([&] { rank_one_update(ragged, 1.0, std::vector<double>{1, 2}); }), "Matrix must be square");
}

TEST(EighJacobi, InputIsLeftAlone) {
    const F64Matrix a = {{4, 1, 0.5}, {1, 3, 0.25}, {0.5, 0.25, 2}};
    const F64Matrix copy = a;
    eigh_jacobi(a);
    EXPECT_EQ(a, copy);
}

// A NaN entry is never rotated; NaN eigenvalues sort last and nothing faults.
TEST(EighJacobi, NaNEntriesPropagateAndSortLast) {
    const auto e = eigh_jacobi({{kNaN, 1}, {1, 2}});
    ASSERT_EQ(e.values.size(), 2u);
    EXPECT_TRUE(std::isnan(e.values[1]));
    const auto f = eigh_jacobi({{1, kNaN, 0}, {kNaN, 3, 0}, {0, 0, -1}});
    EXPECT_EQ(f.values[0], -1.0);
    EXPECT_EQ(f.values[1], 1.0);
    EXPECT_EQ(f.values[2], 3.0);
}

// numpy.linalg.eigh on random symmetric matrices: eigenvalues to 1e-12 of
// the largest, eigenvectors up to sign, within a tolerance that grows as
// the gap to the nearest other eigenvalue shrinks.
TEST(EighJacobi, AgreesWithNumpy) {
    std::ifstream in(MOVRA_TEST_DATA "/linalg_eigh_cases.txt");
    ASSERT_TRUE(in) << "data/linalg_eigh_cases.txt missing";
    auto reals = [](std::istringstream& ss) {
        std::vector<double> out;
        for (std::string t; ss >> t;) out.push_back(std::strtod(t.c_str(), nullptr));
        return out;
    };
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        std::istringstream head(line);
        std::string tag, name;
        std::size_t n = 0;
        head >> tag >> name >> n;
        ASSERT_EQ(tag, "case");
        SCOPED_TRACE(name);
        F64Matrix a;
        std::vector<double> values;
        F64Matrix vectors;
        for (std::size_t i = 0; i < 2 * n + 1; ++i) {
            ASSERT_TRUE(std::getline(in, line));
            std::istringstream ss(line);
            ss >> tag;
            if (tag == "a") a.push_back(reals(ss));
            else if (tag == "values") values = reals(ss);
            else vectors.push_back(reals(ss));
        }
        const auto e = eigh_jacobi(a);
        double scale = 0.0;
        for (double v : values) scale = std::max(scale, std::fabs(v));
        for (std::size_t m = 0; m < n; ++m) {
            EXPECT_NEAR(e.values[m], values[m], 1e-12 * scale) << "value " << m;
            double gap = std::numeric_limits<double>::infinity();
            if (m > 0) gap = std::min(gap, values[m] - values[m - 1]);
            if (m + 1 < n) gap = std::min(gap, values[m + 1] - values[m]);
            const double tol = std::max(1e-12, 1e-13 * scale / gap);
            double dot = 0.0;
            for (std::size_t t = 0; t < n; ++t) dot += e.vectors[t][m] * vectors[m][t];
            const double sign = dot < 0.0 ? -1.0 : 1.0;
            for (std::size_t t = 0; t < n; ++t)
                EXPECT_NEAR(e.vectors[t][m], sign * vectors[m][t], tol) << "vector " << m << " entry " << t;
        }
        ++cases;
    }
    EXPECT_EQ(cases, 18);
}

// The row-wise fast path gives the bits of the element-by-element loop, with
// wide vectors and without, at every size (four-wide blocks and tails).
TEST(EighJacobi, FastPathMatchesTheElementLoopBitForBit) {
    auto rng = core::RngStream::from_master(2024, {5});
    for (std::size_t n : {2u, 3u, 4u, 5u, 7u, 8u, 13u, 31u, 40u}) {
        SCOPED_TRACE(n);
        for (int rep = 0; rep < 3; ++rep) {
            const std::vector<double> a = random_symmetric(rng, n);
            const auto ref = eigh_jacobi_reference(a, n);
            core::math::allow_wide_vectors(false);
            const auto base = eigh_jacobi_flat(a, n);
            core::math::allow_wide_vectors(true);
            const auto wide = eigh_jacobi_flat(a, n);
            EXPECT_EQ(bits(base.values), bits(ref.values));
            EXPECT_EQ(bits(base.vectors), bits(ref.vectors));
            EXPECT_EQ(bits(wide.values), bits(ref.values));
            EXPECT_EQ(bits(wide.vectors), bits(ref.vectors));
        }
    }
}

// A matrix that is not exactly symmetric goes through the element loop, which
// reads the lower triangle for the rotated columns.
TEST(EighJacobi, NonSymmetricInputFollowsTheElementLoop) {
    const std::vector<double> a = {2, 1, 0.5, 1.5, 3, 0.25, 0.5, 0.75, 4};
    const auto ref = eigh_jacobi_reference(a, 3);
    const auto got = eigh_jacobi_flat(a, 3);
    EXPECT_EQ(bits(got.values), bits(ref.values));
    EXPECT_EQ(bits(got.vectors), bits(ref.vectors));
}

TEST(MatVec, SumsInColumnOrderFromZero) {
    // -0 * 1 + 0 gives +0: the sum starts from zero.
    const auto r = mat_vec({{-0.0, -0.0}, {1e16, 1.0}}, std::vector<double>{1.0, 1.0});
    EXPECT_EQ(std::bit_cast<std::uint64_t>(r[0]), 0u);
    EXPECT_EQ(r[1], 1e16);  // (0 + 1e16) + 1 rounds back to 1e16
    // Entries beyond the vector's length are ignored.
    EXPECT_EQ(mat_vec({{1, 2, 99}, {3, 4, 99}}, std::vector<double>{1, 1}), (std::vector<double>{3, 7}));
}

TEST(MatVec, ColumnFormGivesTheRowFormsBits) {
    auto rng = core::RngStream::from_master(7, {1});
    for (std::size_t n : {1u, 3u, 4u, 9u, 17u}) {
        F64Matrix m(n, std::vector<double>(n));
        std::vector<double> cols(n * n), v(n), out(n);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) cols[j * n + i] = m[i][j] = rng.next_f64() * 2.0 - 1.0;
        for (double& x : v) x = rng.next_f64() * 10.0 - 5.0;
        const auto want = bits(mat_vec(m, v));
        for (bool wide : {false, true}) {
            core::math::allow_wide_vectors(wide);
            mat_vec_columns(cols, v, out);
            EXPECT_EQ(bits(out), want) << n << (wide ? " wide" : " baseline");
        }
    }
    core::math::allow_wide_vectors(true);
}

TEST(RankOneUpdate, AddsAlphaVVTransposed) {
    F64Matrix m = {{1, 0}, {0, 1}};
    rank_one_update(m, 0.5, std::vector<double>{2, -4});
    EXPECT_EQ(m, (F64Matrix{{3, -4}, {-4, 9}}));
    F64Matrix none;
    rank_one_update(none, 2.0, std::vector<double>{});
    EXPECT_TRUE(none.empty());
}
