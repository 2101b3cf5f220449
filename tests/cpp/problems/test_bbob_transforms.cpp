/*
 * Checks the BBOB transform helpers against fixed seeds and hand-worked numbers. Rotation matrices
 * must repeat for a seed, stay orthonormal within a tolerance and change with the seed. apply,
 * shift, t_osz, t_asy, lambda_alpha and boundary_penalty are checked on short vectors, including
 * mismatched lengths, signed zeros and NaN. No test shares state with another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/rng.hpp"
#include "problems/bbob_transforms.hpp"

using namespace movra::problems::bbob;

namespace {

// Compares the dot product of every pair of rows with 1 on the diagonal and 0 elsewhere; the
// square check is an ASSERT so a non-square matrix stops before indexing.
void expect_orthonormal(const Matrix& m, double tol) {
    ASSERT_EQ(m.rows, m.cols);
    for (std::size_t i = 0; i < m.rows; ++i)
        for (std::size_t j = 0; j < m.rows; ++j) {
            double dot = 0.0;
            for (std::size_t c = 0; c < m.cols; ++c) dot += m(i, c) * m(j, c);
            EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, tol) << "rows " << i << ", " << j;
        }
}

}  // namespace

TEST(BbobRotation, DeterministicOrthonormalAndSeedDependent) {
    for (std::size_t dim : {2u, 3u, 5u, 10u, 20u, 40u, 64u}) {
        const Matrix a = rotation_matrix(dim, 0xDEADBEEFull + dim);
        const Matrix b = rotation_matrix(dim, 0xDEADBEEFull + dim);
        EXPECT_EQ(a, b);
        // One Gram-Schmidt pass: the loss of orthogonality grows with the
        // conditioning of the Gaussian draw (up to ~1e-11 at dim 40).
        expect_orthonormal(a, 1e-9);
        // The next seed must give a different matrix, so the seed really feeds the draw.
        EXPECT_NE(a, rotation_matrix(dim, 0xDEADBEEFull + dim + 1));
    }
}

TEST(BbobRotation, DimOneIsPlusOrMinusOneAndDimZeroIsEmpty) {
    int plus = 0, minus = 0;
    // Forty seeds give both signs a chance to appear; a one-by-one orthonormal matrix can only
    // hold +1 or -1.
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        const Matrix m = rotation_matrix(1, seed);
        ASSERT_EQ(m.data.size(), 1u);
        EXPECT_EQ(std::fabs(m.data[0]), 1.0);
        (m.data[0] > 0 ? plus : minus)++;
    }
    EXPECT_GT(plus, 0);
    EXPECT_GT(minus, 0);
    const Matrix e = rotation_matrix(0, 5);
    EXPECT_EQ(e.rows, 0u);
    EXPECT_TRUE(e.data.empty());
}

TEST(BbobApply, SumsTheCommonPrefixFromNegativeZero) {
    Matrix m(3, 2);
    m.data = {1, 2, 3, 4, 5, 6};
    const std::vector<double> x = {10, 100};
    // Row-major 3 x 2: row 0 is 1*10 + 2*100 = 210, row 1 is 3*10 + 4*100 = 430.
    EXPECT_EQ(movra::problems::bbob::apply(m, x), (std::vector<double>{210, 430, 650}));
    const std::vector<double> shortx = {10};
    // Only the common prefix is summed: with one entry each row uses just its first column, so
    // 1*10, 3*10, 5*10; extra entries of longx are ignored.
    EXPECT_EQ(movra::problems::bbob::apply(m, shortx), (std::vector<double>{10, 30, 50}));
    const std::vector<double> longx = {10, 100, 1000};
    EXPECT_EQ(movra::problems::bbob::apply(m, longx), (std::vector<double>{210, 430, 650}));
    const std::vector<double> none = movra::problems::bbob::apply(m, std::vector<double>{});
    ASSERT_EQ(none.size(), 3u);
    // With no entries each sum keeps its starting value, which must be -0.0 rather than +0.0.
    for (double v : none) {
        EXPECT_EQ(v, 0.0);
        EXPECT_TRUE(std::signbit(v));
    }
}

TEST(BbobShift, UsesTheCommonLength) {
    const std::vector<double> x = {1, 2, 3}, o = {0.5, 0.25};
    // 1 - 0.5 = 0.5 and 2 - 0.25 = 1.75; the third entry of x is dropped.
    EXPECT_EQ(shift(x, o), (std::vector<double>{0.5, 1.75}));
}

TEST(BbobTosz, FixedPointsAndSigns) {
    const std::vector<double> in = {0.0, -0.0, 1.0, -1.0, 2.5, -2.5, 1e-3, -7.0};
    const std::vector<double> out = t_osz(in);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_FALSE(std::signbit(out[0]));
    EXPECT_EQ(out[1], 0.0);
    EXPECT_FALSE(std::signbit(out[1]));
    EXPECT_EQ(out[2], 1.0);
    EXPECT_EQ(out[3], -1.0);
    for (std::size_t i = 2; i < in.size(); ++i) {
        EXPECT_EQ(std::signbit(out[i]), std::signbit(in[i])) << i;
        // The oscillation only perturbs log|x|, so the log magnitude stays within 0.1.
        EXPECT_NEAR(std::log(std::fabs(out[i])), std::log(std::fabs(in[i])), 0.1) << i;
    }
    // Hand-computed: h = ln 2.5, sign +, c1 = 10, c2 = 7.9.
    const double h = std::log(2.5);
    // Exact equality holds only if the same sin1 and the same order of operations are used.
    EXPECT_EQ(out[4], std::exp((movra::core::math::sin1(10.0 * h) + movra::core::math::sin1(7.9 * h)) * 0.049 + h));
    EXPECT_TRUE(std::isnan(t_osz_one(std::nan(""))));
}

TEST(BbobTasy, FirstEntryAndNonPositiveEntriesUnchanged) {
    const std::vector<double> in = {3.0, -2.0, 0.0, 4.0, 2.0};
    for (double beta : {0.2, 0.5, 7.0}) {
        const std::vector<double> out = t_asy(in, beta);
        EXPECT_EQ(out[0], 3.0);
        EXPECT_EQ(out[1], -2.0);
        EXPECT_EQ(out[2], 0.0);
        // Entry 3 of 5 uses i/(D-1) = 3/4, so the exponent is 1 + beta * 0.75 * sqrt(4).
        EXPECT_EQ(out[3], std::pow(4.0, std::sqrt(4.0) * ((3.0 * beta) / 4.0) + 1.0));
        EXPECT_EQ(out[4], std::pow(2.0, std::sqrt(2.0) * ((4.0 * beta) / 4.0) + 1.0));
    }
    EXPECT_TRUE(std::isnan(t_asy(std::vector<double>{1.0, std::nan("")}, 0.5)[1]));
}

TEST(BbobLambda, FirstEntryUnchangedLastScaledBySqrtAlpha) {
    const std::vector<double> in = {2.0, 2.0, 2.0, 2.0, 2.0};
    for (double alpha : {10.0, 100.0, 0.01}) {
        const std::vector<double> out = lambda_alpha(in, alpha);
        EXPECT_EQ(out[0], 2.0);
        EXPECT_DOUBLE_EQ(out[4], 2.0 * std::sqrt(alpha));
        // Entry 2 of 5 gets alpha^(0.5 * 2/4) = alpha^(1/4).
        EXPECT_EQ(out[2], std::pow(alpha, 1.0 / 4.0) * 2.0);
    }
    // Length one: the denominator is 1, the only entry has exponent 0.
    EXPECT_EQ(lambda_alpha(std::vector<double>{3.0}, 100.0)[0], 3.0);
}

TEST(BbobPenalty, ZeroInsideSquaredExcessOutsideNanIgnored) {
    EXPECT_EQ(boundary_penalty(std::vector<double>{5.0, -5.0, 0.0, 4.99}), 0.0);
    EXPECT_EQ(boundary_penalty(std::vector<double>{6.0, 1.0, -2.0}), 1.0);
    EXPECT_EQ(boundary_penalty(std::vector<double>{1.0, -6.0}), 1.0);
    // 7 exceeds 5 by 2 and -8 exceeds -5 by 3, giving 4 + 9.
    EXPECT_EQ(boundary_penalty(std::vector<double>{7.0, -8.0}), 4.0 + 9.0);
    // A NaN entry adds nothing; only 6.0 contributes 1.
    EXPECT_EQ(boundary_penalty(std::vector<double>{std::nan(""), 6.0}), 1.0);
    // An empty sum starts at and stays -0.0.
    EXPECT_TRUE(std::signbit(boundary_penalty(std::vector<double>{})));
}
