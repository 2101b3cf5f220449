/*
 * Tests the BBOB problem set: construction errors and names, the instance data each function id
 * draws (optima, rotations, Gallagher peaks), values at and near the optimum, recentring, batch
 * handling, allocation counts, and agreement with a NumPy model's committed data. Instances come
 * from build, which records a failure and goes on rather than stopping the test. Values are read
 * through eval_one, eval_points and evaluate_batch; the tests require all three to agree bit for
 * bit with each other and with reference_value, a step-by-step model of each function, and hash
 * pins freeze them. A replaced global operator new counts every heap allocation in the binary.
 * allow_wide_vectors is a global switch that the kernel tests flip and always set back to true.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/fault.hpp"
#include "core/math.hpp"
#include "core/rng.hpp"
#include "problems/bbob.hpp"

using namespace movra;

// Heap allocations, counted so that a test can show that evaluation does not
// allocate per point.
namespace {
// Relaxed increments are enough here: only totals read before and after a call are compared, never
// the order of individual allocations.
std::atomic<long> g_allocs{0};
}
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // malloc-backed new and delete
// Replaces the program-wide allocator, so every new in the binary counts, gtest and standard
// containers included; tests therefore compare the counts of two calls of the same shape, never an
// absolute number. A zero-byte request asks malloc for one byte so a distinct pointer comes back,
// and a failed malloc throws bad_alloc.
void* operator new(std::size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Both deletes free what the malloc-backed new returned. The array forms are not replaced, and the
// standard defaults forward to these.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
using movra::problems::BbobError;
using movra::problems::BbobProblem;
using movra::problems::bbob::Matrix;

namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// Dimensions from 2 to 40 for the loops that sweep sizes.
const std::size_t kDims[] = {2, 3, 5, 10, 20, 40};

// Callers pass valid triples; on an error the failure message carries the error's display() text
// and the test continues.
BbobProblem build(std::uint32_t fid, std::size_t dim, std::uint32_t instance) {
    auto r = BbobProblem::make(fid, dim, instance);
    if (!r) ADD_FAILURE() << r.error().display();
    return std::move(r).value();
}

// A genotype of one float block, the shape evaluate_batch reads; blocks after the first are
// ignored (see EmptyIntBlockAndWrongLength).
core::Genotype floats(std::vector<double> x) { return {core::BlockValues::floats(std::move(x))}; }

// A draw u becomes (2u - 1) * half, so u = 0.75 with half = 5 gives 2.5. Half 5 keeps points in
// the [-5, 5] box; halves of 7, 8 or 9 reach outside it and exercise the boundary penalties.
std::vector<double> random_point(core::RngStream& rng, std::size_t d, double half) {
    std::vector<double> x(d);
    for (double& v : x) v = (rng.next_f64() * 2.0 - 1.0) * half;
    return x;
}

// Folds the bits of the values into an FNV-1a hash, byte by byte; every NaN
// as one pattern.
void hash_values(std::uint64_t& h, const std::vector<double>& values) {
    // h is taken by reference so that successive calls chain into one running hash across
    // instances and dimensions.
    for (double y : values) {
        std::uint64_t b;
        std::memcpy(&b, &y, sizeof b);
        // NaNs of any sign or payload hash alike, since their bits can differ between kernels.
        if (std::isnan(y)) b = 0x7ff8000000000000ull;
        // Low byte first: each byte is XORed in, then multiplied by the 64-bit FNV prime, wrapping
        // modulo 2^64 through unsigned overflow.
        for (int byte = 0; byte < 8; ++byte) {
            h ^= (b >> (8 * byte)) & 0xFF;
            h *= 0x100000001b3ull;
        }
    }
}

// Bit-identical values; NaNs count as equal whatever their payload (the
// payload of a NaN depends on operand order the compiler may swap).
bool same_bits(double a, double b) {
    // Beyond the NaN case the comparison is on raw bits, so 0.0 and -0.0 count as different,
    // unlike with ==.
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction, names, errors

TEST(BbobMake, ErrorsAndTheirOrder) {
    struct Case {
        std::uint32_t fid;
        std::size_t dim;
        BbobError err;
        const char* text;
    };
    // Order of the checks: {0, 1} reports the dimension, not the fid, so dim is validated first;
    // the largest fid is printed in full as an unsigned number.
    const Case cases[] = {
        {0, 1, BbobError::dim_too_small(), "dim must be >= 2"},
        {3, 0, BbobError::dim_too_small(), "dim must be >= 2"},
        {0, 2, BbobError::unknown_fid(0), "fid 0 is not implemented yet"},
        {25, 2, BbobError::unknown_fid(25), "fid 25 is not implemented yet"},
        {4000000000u, 7, BbobError::unknown_fid(4000000000u), "fid 4000000000 is not implemented yet"},
    };
    for (const Case& c : cases) {
        auto r = BbobProblem::make(c.fid, c.dim, 0);
        ASSERT_FALSE(r.has_value()) << c.fid << "/" << c.dim;
        EXPECT_EQ(r.error(), c.err);
        // Both the error value and its exact display text are pinned.
        EXPECT_EQ(r.error().display(), c.text);
    }
}

TEST(BbobMake, NamesAndInvariance) {
    const char* names[24] = {
        "Sphere", "Ellipsoidal", "Rastrigin", "BucheRastrigin", "LinearSlope", "AttractiveSector",
        "StepEllipsoidal", "Rosenbrock", "RosenbrockRotated", "EllipsoidalRotated", "Discus",
        "BentCigar", "SharpRidge", "DifferentPowers", "RastriginRotated", "Weierstrass",
        "SchaffersF7", "SchaffersF7Ill", "GriewankRosenbrock", "Schwefel", "Gallagher101",
        "Gallagher21", "Katsuura", "LunacekBiRastrigin"};
    // names is indexed by fid - 1.
    for (std::uint32_t fid = 1; fid <= 24; ++fid) {
        EXPECT_EQ(BbobProblem::name(fid), names[fid - 1]);
        // The fids that are not translation-invariant are 5, 6, 20 and 24, the same ones
        // recentered refuses below.
        const bool inv = !(fid == 5 || fid == 6 || fid == 20 || fid == 24);
        EXPECT_EQ(BbobProblem::is_translation_invariant(fid), inv) << fid;
    }
    // Outside 1..24, name() throws core::Fault with the unreachable-code message instead of
    // returning.
    for (std::uint32_t bad : {0u, 25u}) {
        try {
            (void)BbobProblem::name(bad);
            ADD_FAILURE() << "no fault for " << bad;
        } catch (const core::Fault& f) {
            EXPECT_EQ(f.message(), "internal error: entered unreachable code");
        }
    }
}

// For every fid at dim 7, instance 3: a single float block on [-5, 5]^7, the optimum reported as
// f_opt, and f_opt in [-200, 200).
TEST(BbobMake, SpaceOptimumAndWhatEachFidCarries) {
    for (std::uint32_t fid = 1; fid <= 24; ++fid) {
        const BbobProblem p = build(fid, 7, 3);
        ASSERT_EQ(p.space().blocks().size(), 1u);
        EXPECT_EQ(p.space().blocks()[0], core::Block::float_block(-5.0, 5.0, 7));
        EXPECT_EQ(p.dim(), 7u);
        EXPECT_EQ(p.fid, fid);
        EXPECT_EQ(p.instance, 3u);
        ASSERT_TRUE(p.optimum().has_value());
        EXPECT_EQ(*p.optimum(), p.f_opt);
        EXPECT_GE(p.f_opt, -200.0);
        EXPECT_LT(p.f_opt, 200.0);
        // R is absent only for fids 1, 4, 5 and 20; Q only for the listed fids; Gallagher data
        // only for 21 and 22.
        const bool r = !(fid == 1 || fid == 4 || fid == 5 || fid == 20);
        const bool q = fid == 6 || fid == 7 || fid == 13 || (fid >= 15 && fid <= 18) || fid == 23 ||
                       fid == 24;
        EXPECT_EQ(p.r_matrix.has_value(), r) << fid;
        EXPECT_EQ(p.q_matrix.has_value(), q) << fid;
        EXPECT_EQ(p.gallagher.has_value(), fid == 21 || fid == 22) << fid;
        // Fid 5 puts x_opt on a corner (each coordinate ±5), fids 20 and 24 take one of two
        // opposite values per coordinate, all others draw from [-4, 4).
        for (double v : p.x_opt) {
            if (fid == 5) EXPECT_TRUE(v == 5.0 || v == -5.0);
            else if (fid == 20) EXPECT_TRUE(v == 2.10484373165 || v == -2.10484373165);
            else if (fid == 24) EXPECT_TRUE(v == 1.25 || v == -1.25);
            else EXPECT_TRUE(v >= -4.0 && v < 4.0) << fid << ": " << v;
        }
    }
}

// Building twice from the same (fid, dim, instance) gives identical data; the next instance
// changes f_opt and, except for fid 24, x_opt.
TEST(BbobMake, SameTripleIsBitIdenticalOtherInstanceDiffers) {
    for (std::uint32_t fid : {1u, 6u, 21u, 22u, 24u}) {
        const BbobProblem a = build(fid, 6, 11), b = build(fid, 6, 11), c = build(fid, 6, 12);
        EXPECT_EQ(a.x_opt, b.x_opt);
        EXPECT_TRUE(same_bits(a.f_opt, b.f_opt));
        EXPECT_EQ(a.r_matrix, b.r_matrix);
        EXPECT_EQ(a.q_matrix, b.q_matrix);
        if (a.gallagher) {
            EXPECT_EQ(a.gallagher->peaks, b.gallagher->peaks);
            EXPECT_EQ(a.gallagher->conditioning, b.gallagher->conditioning);
        }
        EXPECT_NE(a.f_opt, c.f_opt);
        // Fid 24's coordinates are only ±1.25, so two instances are not required to differ in
        // x_opt.
        if (fid != 24) {
            EXPECT_NE(a.x_opt, c.x_opt);
        }
    }
    // Changing the instance, or only the fid with dim and instance fixed, changes f_opt.
    EXPECT_NE(build(3, 4, 0).f_opt, build(3, 4, 1).f_opt);
    // The fid is part of the seed.
    EXPECT_NE(build(2, 4, 0).f_opt, build(3, 4, 0).f_opt);
}

// Every pair of rows i, j <= i is checked once: a unit dot product on the diagonal, zero
// elsewhere, within 1e-9, for every size up to 40. For a square matrix orthonormal rows make it
// orthogonal.
TEST(BbobMake, RotationsAreOrthonormal) {
    for (std::uint32_t fid : {2u, 6u, 7u, 15u, 21u, 24u})
        for (std::size_t d : kDims) {
            const BbobProblem p = build(fid, d, 5);
            // Pointers to both optional fields let one loop cover R and Q; a matrix the fid does
            // not carry is skipped.
            for (const auto* m : {&p.r_matrix, &p.q_matrix}) {
                if (!m->has_value()) continue;
                const Matrix& r = **m;
                ASSERT_EQ(r.rows, d);
                ASSERT_EQ(r.cols, d);
                for (std::size_t i = 0; i < d; ++i)
                    for (std::size_t j = 0; j <= i; ++j) {
                        double dot = 0.0;
                        for (std::size_t c = 0; c < d; ++c) dot += r(i, c) * r(j, c);
                        ASSERT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-9) << fid << " d=" << d;
                    }
            }
        }
}

TEST(BbobMake, GallagherPeaksWeightsConditioning) {
    for (std::uint32_t fid : {21u, 22u}) {
        // 101 peaks for fid 21, 21 for fid 22.
        const std::size_t n = fid == 21 ? 101 : 21;
        const BbobProblem p = build(fid, 4, 9);
        const auto& g = *p.gallagher;
        ASSERT_EQ(g.peaks.rows, n);
        ASSERT_EQ(g.peaks.cols, 4u);
        ASSERT_EQ(g.weights.size(), n);
        ASSERT_EQ(g.conditioning.size(), n);
        // Peak 0 is the optimum itself, coordinate for coordinate; the other peaks lie in [-4.9,
        // 4.9).
        for (std::size_t j = 0; j < 4; ++j) EXPECT_EQ(g.peaks(0, j), p.x_opt[j]);
        for (std::size_t k = 1; k < n; ++k)
            for (std::size_t j = 0; j < 4; ++j) {
                EXPECT_GE(g.peaks(k, j), -4.9);
                EXPECT_LT(g.peaks(k, j), 4.9);
            }
        // Weights: 10 for peak 0, then an even ramp from 1.1 to 9.1 over the other n - 1 peaks.
        // With n = 101 the step is 8 / 99, and 1.1 + 99 * 8 / 99 = 9.1; with n = 21 the step is 8
        // / 19.
        EXPECT_EQ(g.weights[0], 10.0);
        EXPECT_EQ(g.weights[1], 1.1);
        EXPECT_DOUBLE_EQ(g.weights[n - 1], 9.1);
        const double step = 8.0 / static_cast<double>(n - 2);
        for (std::size_t k = 2; k < n; ++k) EXPECT_NEAR(g.weights[k] - g.weights[k - 1], step, 1e-12);
        // Peak 0 has conditioning 1000; every other peak's lies in [1, 1e6).
        EXPECT_EQ(g.conditioning[0], 1000.0);
        for (std::size_t k = 1; k < n; ++k) {
            EXPECT_GE(g.conditioning[k], 1.0);
            EXPECT_LT(g.conditioning[k], 1e6);
        }
    }
}

// Instance data locked bit for bit: a change in the order of draws shows here.
TEST(BbobMake, GoldenInstances) {
    {
        // Fid 6, dim 3, instance 0: x_opt, f_opt and the first row of R and of Q, compared exactly
        // as hexadecimal float literals.
        const BbobProblem p = build(6, 3, 0);
        EXPECT_EQ(p.x_opt, (std::vector<double>{-0x1.3938f9176fbcp-2, -0x1.7f7dfbd7759a8p+0,
                                                0x1.990a224e51234p+0}));
        EXPECT_EQ(p.f_opt, 0x1.210d2710b687p+3);
        // row() gives a view of the matrix row, copied into a vector for the comparison.
        EXPECT_EQ(std::vector<double>(p.r_matrix->row(0).begin(), p.r_matrix->row(0).end()),
                  (std::vector<double>{0x1.f06ebda5537dep-4, 0x1.bed892d54ffdp-1, 0x1.e43d4a52e8ea5p-2}));
        EXPECT_EQ(std::vector<double>(p.q_matrix->row(0).begin(), p.q_matrix->row(0).end()),
                  (std::vector<double>{-0x1.7f0b399e155a8p-1, 0x1.53ab4fc1d0c07p-1,
                                       0x1.b3450e1114a36p-7}));
    }
    {
        // Fid 21, dim 5, instance 3: besides x_opt, f_opt and R, the first and last random peaks
        // (rows 1 and 100) and their conditionings.
        const BbobProblem p = build(21, 5, 3);
        EXPECT_EQ(p.x_opt, (std::vector<double>{-0x1.2745f478bfd9cp+1, -0x1.700b2aabec45p-1,
                                                -0x1.4d16a90916feep+1, -0x1.3526ae3e983ap-2,
                                                -0x1.e84fa8c761acp+0}));
        EXPECT_EQ(p.f_opt, -0x1.e39cd7d7d322p+5);
        EXPECT_EQ(std::vector<double>(p.r_matrix->row(0).begin(), p.r_matrix->row(0).end()),
                  (std::vector<double>{0x1.09538c2e37856p-2, 0x1.9e172eedb1c8p-5, -0x1.b0127eb189347p-2,
                                       -0x1.5d99c8f9a0cddp-2, -0x1.9839ad975bb9ep-1}));
        const auto& g = *p.gallagher;
        EXPECT_EQ(std::vector<double>(g.peaks.row(1).begin(), g.peaks.row(1).end()),
                  (std::vector<double>{0x1.279289a3ebf7ap+2, 0x1.0353095398346p+2, -0x1.310f690362deep+0,
                                       0x1.01f55d2b75742p+1, 0x1.2170180adadaap+2}));
        EXPECT_EQ(std::vector<double>(g.peaks.row(100).begin(), g.peaks.row(100).end()),
                  (std::vector<double>{-0x1.c235e4247d48p+1, -0x1.0cb30775948e4p+1, 0x1.0742efe5429b6p+1,
                                       -0x1.8f3f5a33e099p-2, -0x1.dbe2530c0c6d6p+1}));
        EXPECT_EQ(g.conditioning[1], 0x1.02ce53e5c2e2ap+7);
        EXPECT_EQ(g.conditioning[100], 0x1.65f1448ac235cp+4);
    }
    {
        // Fid 22, dim 2, instance 7: the same items for 21 peaks, so the last is row 20.
        const BbobProblem p = build(22, 2, 7);
        EXPECT_EQ(p.x_opt, (std::vector<double>{-0x1.bc56358cb9eecp+0, -0x1.72958865110cp-1}));
        EXPECT_EQ(p.f_opt, 0x1.62084b612dadp+4);
        EXPECT_EQ(std::vector<double>(p.r_matrix->row(0).begin(), p.r_matrix->row(0).end()),
                  (std::vector<double>{-0x1.72181c1f257d3p-1, -0x1.61ccbfb41176fp-1}));
        const auto& g = *p.gallagher;
        EXPECT_EQ(std::vector<double>(g.peaks.row(1).begin(), g.peaks.row(1).end()),
                  (std::vector<double>{0x1.14ae45256dc7ap+2, -0x1.86e305ab5aa2ep+1}));
        EXPECT_EQ(std::vector<double>(g.peaks.row(20).begin(), g.peaks.row(20).end()),
                  (std::vector<double>{-0x1.e82dd7de16548p-1, -0x1.9c2ea48959a03p+1}));
        EXPECT_EQ(g.conditioning[1], 0x1.88ab697b9e347p+18);
        EXPECT_EQ(g.conditioning[20], 0x1.9bf792784981ep+2);
    }
    {
        // Fid 1 carries no matrices, so only x_opt and f_opt are pinned, at dim 10.
        const BbobProblem p = build(1, 10, 42);
        EXPECT_EQ(p.x_opt,
                  (std::vector<double>{0x1.54abdb4ced14p+1, -0x1.45cb9237a93d8p+1, -0x1.50da4bc88dfaep+1,
                                       0x1.6bc0246925738p+0, 0x1.a643d078fb3b2p+1, 0x1.131126b29554cp+0,
                                       -0x1.79dacccdbb4p-4, 0x1.7384996333ap+1, 0x1.2cc5e26e63866p+1,
                                       0x1.cf1e19041bc62p+1}));
        EXPECT_EQ(p.f_opt, -0x1.65070843f2722p+7);
    }
    {
        const BbobProblem p = build(24, 4, 2);
        // Fid 24's x_opt is exactly ±1.25 per coordinate.
        EXPECT_EQ(p.x_opt, (std::vector<double>{-1.25, 1.25, -1.25, -1.25}));
        EXPECT_EQ(p.f_opt, -0x1.2f8ea0aa8bd02p+7);
        EXPECT_EQ(std::vector<double>(p.r_matrix->row(0).begin(), p.r_matrix->row(0).end()),
                  (std::vector<double>{-0x1.c0b23e921eebbp-5, 0x1.f3afa7e72c62ep-1, -0x1.0633bdc419b54p-3,
                                       0x1.577f8522ca0dap-3}));
        EXPECT_EQ(std::vector<double>(p.q_matrix->row(0).begin(), p.q_matrix->row(0).end()),
                  (std::vector<double>{0x1.1b890b17403dbp-1, 0x1.cb32ff885626fp-2, 0x1.de755291cf421p-3,
                                       -0x1.52b721bec16b6p-1}));
    }
}

// ---------------------------------------------------------------------------
// Values

TEST(BbobEval, OptimumValueAtXopt) {
    // 24 fids × 6 dimensions × 5 instances, the largest instance included. Fids 16 and 19 may
    // differ from f_opt by 1e-12 scaled by max(1, |f_opt|), fid 20 by 1e-9 absolute; every other
    // fid must give f_opt exactly.
    for (std::uint32_t fid = 1; fid <= 24; ++fid)
        for (std::size_t d : kDims)
            for (std::uint32_t inst : {0u, 1u, 2u, 77u, 4000000000u}) {
                const BbobProblem p = build(fid, d, inst);
                const double v = p.eval_one(p.x_opt);
                if (fid == 16 || fid == 19)
                    EXPECT_NEAR(v, p.f_opt, 1e-12 * std::max(1.0, std::fabs(p.f_opt)))
                        << fid << " d=" << d << " i=" << inst;
                else if (fid == 20)
                    EXPECT_NEAR(v, p.f_opt, 1e-9) << " d=" << d << " i=" << inst;
                else
                    EXPECT_EQ(v, p.f_opt) << fid << " d=" << d << " i=" << inst;
            }
}

TEST(BbobEval, NothingBelowTheOptimumNearby) {
    // A fixed master seed with an empty path makes the 200 perturbations per fid the same on every
    // run.
    core::RngStream rng = core::RngStream::from_master(9, {});
    for (std::uint32_t fid = 1; fid <= 24; ++fid) {
        const BbobProblem p = build(fid, 5, 1);
        // The same three fids that miss f_opt slightly at the optimum get a 1e-9 allowance here;
        // all others must never go below f_opt.
        const double tol = (fid == 16 || fid == 19 || fid == 20) ? 1e-9 : 0.0;
        for (int k = 0; k < 200; ++k) {
            std::vector<double> x = p.x_opt;
            // Each coordinate moves by at most 0.005.
            for (double& v : x) v += (rng.next_f64() - 0.5) * 1e-2;
            // Fid 5's optimum sits on the box corner, so perturbed points are clamped back into
            // [-5, 5].
            if (fid == 5)
                for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::clamp(x[i], -5.0, 5.0);
            EXPECT_GE(p.eval_one(x), p.f_opt - tol) << fid;
        }
    }
}

TEST(BbobEval, HandComputedPoints) {
    {  // Sphere: exact differences (3, 4, 0, ...) give 25.
        const BbobProblem p = build(1, 6, 0);
        std::vector<double> x = p.x_opt;
        x[0] += 3.0;
        x[1] -= 4.0;
        // The shifts are exact only when x - x_opt reproduces them; check that first.
        ASSERT_EQ(x[0] - p.x_opt[0], 3.0);
        ASSERT_EQ(x[1] - p.x_opt[1], -4.0);
        EXPECT_EQ(p.eval_one(x), p.f_opt + 25.0);
    }
    // Adding row 7 of R makes s equal that row, so R s is the last unit vector because the rows
    // are orthonormal; its ellipsoid weight is the largest. The 1e-6 slack absorbs rounding in R
    // s.
    for (std::uint32_t fid : {2u, 10u}) {  // R s = last unit vector gives 10^6.
        const BbobProblem p = build(fid, 8, 4);
        std::vector<double> x = p.x_opt;
        for (std::size_t j = 0; j < 8; ++j) x[j] += (*p.r_matrix)(7, j);
        EXPECT_NEAR(p.eval_one(x), p.f_opt + 1e6, 1e-6) << fid;
    }
    {  // Linear slope: minimal at and beyond the corner, larger inside.
        // Scaling the corner by 1.7 moves beyond it and keeps f_opt; scaling by 0.99 moves inside
        // and must raise the value.
        const BbobProblem p = build(5, 6, 2);
        EXPECT_EQ(p.eval_one(p.x_opt), p.f_opt);
        std::vector<double> beyond = p.x_opt;
        for (double& v : beyond) v *= 1.7;
        EXPECT_EQ(p.eval_one(beyond), p.f_opt);
        std::vector<double> inside = p.x_opt;
        for (double& v : inside) v *= 0.99;
        EXPECT_GT(p.eval_one(inside), p.f_opt);
        // A NaN coordinate is held at the corner: its term is 0.
        std::vector<double> nan_pt = p.x_opt;
        nan_pt[3] = kNan;
        EXPECT_EQ(p.eval_one(nan_pt), p.f_opt);
    }
    {  // Buche-Rastrigin: one coordinate at 6 adds exactly 100 of penalty.
        // x[2] = 6 lies one unit outside the box, so the penalty is (6 - 5)^2 = 1, weighted by
        // 100.
        const BbobProblem p = build(4, 5, 3);
        std::vector<double> x = p.x_opt;
        x[2] = 6.0;
        std::vector<double> s = problems::bbob::shift(x, p.x_opt);
        std::vector<double> z = problems::bbob::t_osz(s);
        // The sums start at -0.0, the exact additive identity, matching the kernels bit for bit
        // even when every term is -0.0.
        double cs = -0.0, sq = -0.0;
        for (std::size_t i = 0; i < z.size(); ++i) {
            // Positive entries at even indices get a factor of 10; the scale is 10^(i / 8), i.e.
            // sqrt(10)^(i / 4) with 4 = D - 1 at D = 5.
            const double f = (z[i] > 0 && i % 2 == 0) ? 10.0 : 1.0;
            const double q = z[i] * std::pow(10.0, (static_cast<double>(i) * 0.5) / 4.0) * f;
            // 6.283185307179586 is 2π.
            cs += std::cos(6.283185307179586 * q);
            sq += q * q;
        }
        // 10 (D - Σcos) + Σq^2 with D = 5; the value is then compared as (buche + 100) + f_opt, an
        // order that fixes the rounding.
        const double buche = (5.0 - cs) * 10.0 + sq;
        EXPECT_EQ(p.eval_one(x), (buche + 100.0) + p.f_opt);
    }
    {  // Step ellipsoid is piecewise constant.
        // A nudge of 1e-10 to x[0] leaves the value unchanged at nearly every random point, since
        // the rounding step flattens it; at least 45 of 50 must match exactly.
        const BbobProblem p = build(7, 5, 1);
        core::RngStream rng = core::RngStream::from_master(3, {});
        int equal = 0;
        for (int k = 0; k < 50; ++k) {
            std::vector<double> x = random_point(rng, 5, 4.0), y = x;
            y[0] += 1e-10;
            if (p.eval_one(x) == p.eval_one(y)) ++equal;
        }
        EXPECT_GE(equal, 45);
    }
    // At peak k, that peak's own term gives at least w_k, so the best term is at least w_k and the
    // value at most T_osz(10 - w_k)^2 + f_opt. Peaks lie inside ±4.9, so no penalty applies; every
    // fifth peak from 1 is checked.
    for (std::uint32_t fid : {21u, 22u}) {  // At peak k the value is at most T_osz(10 - w_k)^2.
        const BbobProblem p = build(fid, 6, 2);
        const auto& g = *p.gallagher;
        for (std::size_t k = 1; k < g.peaks.rows; k += 5) {
            const std::vector<double> x(g.peaks.row(k).begin(), g.peaks.row(k).end());
            const double o = problems::bbob::t_osz_one(10.0 - g.weights[k]);
            EXPECT_LE(p.eval_one(x), o * o + p.f_opt + 1e-12) << fid << " peak " << k;
        }
    }
}

// A NaN coordinate reaches the result for every fid but the linear slope, whose clamping holds it
// at the corner.
TEST(BbobEval, NanCoordinateGivesNanExceptSlope) {
    for (std::uint32_t fid = 1; fid <= 24; ++fid) {
        if (fid == 5) continue;
        const BbobProblem p = build(fid, 4, 0);
        std::vector<double> x = p.x_opt;
        x[1] = kNan;
        EXPECT_TRUE(std::isnan(p.eval_one(x))) << fid;
    }
}

// Each function composed step by step from the transformations and base
// functions, one point at a time, exactly as its definition reads. The
// evaluation (several points at a time) must give the same bits.
namespace {

using problems::bbob::boundary_penalty;
using problems::bbob::lambda_alpha;
using problems::bbob::shift;
using problems::bbob::t_asy;
using problems::bbob::t_osz;
using V = std::vector<double>;

// Dereferences the optional without a check: each case in reference_value uses only matrices its
// fid carries (see SpaceOptimumAndWhatEachFidCarries).
V mv(const std::optional<Matrix>& m, const V& x) { return problems::bbob::apply(*m, x); }

// Term i is weighted 1e6^(i / den), with den taken from exponent_denominator; the multiplication
// order and the -0.0 start match the kernels so the bits agree.
double ellipsoid_sum(const V& z) {
    double acc = -0.0;
    const double den = problems::bbob::exponent_denominator(z.size());
    for (std::size_t i = 0; i < z.size(); ++i)
        acc += std::pow(1.0e6, static_cast<double>(i) / den) * (z[i] * z[i]);
    return acc;
}

// D - 1 terms over consecutive pairs; at D = 2 there is a single term.
double rosenbrock_sum(const V& w) {
    double acc = -0.0;
    for (std::size_t i = 0; i + 1 < w.size(); ++i) {
        const double a = w[i] - 1.0, b = w[i] * w[i] - w[i + 1];
        acc += a * a + 100.0 * (b * b);
    }
    return acc;
}

// For each of the D - 1 pairs, q = sqrt(z[i+1]^2 + z[i]^2) (that order) and the term is (sin^2(50
// q^0.2) + 1) sqrt(q); the mean of the terms is then squared.
double schaffers_value(const V& z) {
    double a = -0.0;
    for (std::size_t i = 0; i + 1 < z.size(); ++i) {
        const double q = std::sqrt(z[i + 1] * z[i + 1] + z[i] * z[i]);
        const double r = std::sqrt(q);
        const double s = core::math::sin1(50.0 * std::pow(q, 0.2));
        a += s * s * r + r;
    }
    const double m = a / static_cast<double>(z.size() - 1);
    return m * m;
}

// For each coordinate, 32 terms |2^j z - round(2^j z)| / 2^j, using ldexp for exact power-of-two
// scaling; the product over i of (1 + (i + 1) a)^(10 / D^1.2) is then scaled as (10 / D^2) · prod
// - 10 / D^2.
double katsuura_value(const V& z, double D) {
    double prod = 1.0;
    for (std::size_t i = 0; i < z.size(); ++i) {
        double a = -0.0;
        for (int j = 1; j <= 32; ++j) {
            const double v = std::ldexp(1.0, j) * z[i];
            a += std::fabs(v - std::round(v)) * std::ldexp(1.0, -j);
        }
        prod *= std::pow(1.0 + static_cast<double>(i + 1) * a, 10.0 / std::pow(D, 1.2));
    }
    const double k = 10.0 / (D * D);
    return prod * k - k;
}

// One point at a time, each case composes the transformations from the inside out in the order the
// kernels use, so rounding can match bit for bit. s is x minus x_opt, and the boundary penalty is
// taken from the raw x; f_opt is added last.
double reference_value(const BbobProblem& p, const V& x) {
    namespace fn = problems::bbob;
    const double D = static_cast<double>(x.size());
    const V s = shift(x, p.x_opt);
    const double pen = boundary_penalty(x);
    const auto& R = p.r_matrix;
    const auto& Q = p.q_matrix;
    double v = 0.0;
    switch (p.fid) {
        case 1: {
            double acc = -0.0;
            for (double e : s) acc += e * e;
            v = acc;
            break;
        }
        case 2: v = ellipsoid_sum(mv(R, s)); break;
        case 3: v = fn::rastrigin(mv(R, s)); break;
        // Fid 4 carries a 100-weighted penalty on top of Buche-Rastrigin of T_osz(s).
        case 4: v = fn::buche_rastrigin(t_osz(s)) + 100.0 * pen; break;
        case 5: v = fn::linear_slope(x, p.x_opt); break;
        case 6: v = fn::attractive_sector(fn::apply2(p, x), p.x_opt); break;
        case 7: {
            // zh = Λ^10 R s. Entries above 0.5 in size round to the nearest integer and the rest
            // to the nearest tenth: 0.73 gives 1.0, 0.34 gives floor(3.9) / 10 = 0.3. Then Q is
            // applied to the rounded vector, and zh[0] is passed along.
            const V zh = lambda_alpha(mv(R, s), 10.0);
            V zt(zh.size());
            for (std::size_t i = 0; i < zh.size(); ++i)
                zt[i] = std::fabs(zh[i]) > 0.5 ? std::floor(zh[i] + 0.5)
                                               : std::floor(zh[i] * 10.0 + 0.5) / 10.0;
            v = fn::step_ellipsoidal(mv(Q, zt), zh[0]) + pen;
            break;
        }
        case 8: {
            V w = mv(R, s);
            for (double& e : w) e = e + 1.0;
            v = rosenbrock_sum(w);
            break;
        }
        case 9:
        case 19: {
            // c = max(sqrt(D) / 8, 1) is 1 for D up to 64; at D = 70
            // (LargeDimensionsAreTheDefinitionToo) it is sqrt(70) / 8 ≈ 1.046.
            const double c = std::max(std::sqrt(D) * 0.125, 1.0);
            V w = mv(R, s);
            for (double& e : w) e = e * c + 1.0;
            v = p.fid == 9 ? rosenbrock_sum(w) : fn::griewank_rosenbrock(w);
            break;
        }
        case 10: v = ellipsoid_sum(t_osz(mv(R, s))); break;
        case 11: v = fn::discus(t_osz(mv(R, s))); break;
        // The rotation R is applied twice, once on each side of T_asy.
        case 12: v = fn::bent_cigar(mv(R, t_asy(mv(R, s), 0.5))); break;
        case 13: v = fn::sharp_ridge(fn::apply2(p, x)); break;
        case 14: v = fn::different_powers(mv(R, s)); break;
        // Read from the right: R s, T_osz, T_asy with 0.2, Q, Λ^10, R again, then Rastrigin.
        case 15: v = fn::rastrigin(mv(R, lambda_alpha(mv(Q, t_asy(t_osz(mv(R, s)), 0.2)), 10.0))); break;
        case 16:
            // Fid 16's penalty is weighted 10 / D.
            v = fn::weierstrass(mv(R, lambda_alpha(mv(Q, t_osz(mv(R, s))), 0.01))) + (10.0 / D) * pen;
            break;
        case 17:
        case 18: {
            // Fid 17 uses conditioning 10 and fid 18 uses 1000; both add a 10-weighted penalty.
            const V z = lambda_alpha(mv(Q, t_asy(mv(R, s), 0.5)), p.fid == 17 ? 10.0 : 1000.0);
            v = schaffers_value(z) + 10.0 * pen;
            break;
        }
        case 20: {
            V xh(x.size()), t(x.size());
            for (std::size_t i = 0; i < x.size(); ++i) {
                // xh flips each coordinate to the sign of x_opt and doubles it; t is twice
                // |x_opt|.
                xh[i] = 2.0 * std::copysign(1.0, p.x_opt[i]) * x[i];
                t[i] = 2.0 * std::fabs(p.x_opt[i]);
            }
            V zh = xh;
            // Each coordinate after the first takes a quarter of the previous coordinate's offset
            // from t; the loop reads xh, not the updated zh, so the coupling does not cascade.
            for (std::size_t i = 0; i + 1 < x.size(); ++i) zh[i + 1] = (xh[i] - t[i]) * 0.25 + xh[i + 1];
            V u(x.size());
            for (std::size_t i = 0; i < x.size(); ++i) u[i] = zh[i] - t[i];
            const V y = lambda_alpha(u, 10.0);
            V z(x.size()), z100(x.size());
            double acc = -0.0;
            for (std::size_t i = 0; i < x.size(); ++i) {
                z[i] = (y[i] + t[i]) * 100.0;
                // The penalty is taken on z / 100, not on x.
                z100[i] = z[i] / 100.0;
                acc += z[i] * core::math::sin1(std::sqrt(std::fabs(z[i])));
            }
            // The sum is divided by -100 D, and the penalty weighs 100.
            v = acc / (D * -100.0) + 4.189828872724339 + 100.0 * boundary_penalty(z100);
            break;
        }
        case 21:
        case 22: {
            const auto& g = *p.gallagher;
            // Starting from -inf, the first peak always replaces best.
            double best = -kInf;
            for (std::size_t k = 0; k < g.peaks.rows; ++k) {
                const V y(g.peaks.row(k).begin(), g.peaks.row(k).end());
                const V r = mv(R, shift(x, y));
                double e = -0.0;
                const double den = problems::bbob::exponent_denominator(r.size());
                for (std::size_t j = 0; j < r.size(); ++j)
                    e += (std::pow(g.conditioning[k], (static_cast<double>(j) * 0.5) / den) * r[j]) * r[j];
                const double cand =
                    g.weights[k] * std::exp((-e / std::pow(g.conditioning[k], 0.25)) / (D + D));
                if (cand > best) best = cand;
            }
            // 10 minus the best weighted peak goes through T_osz and is squared; the penalty here
            // has weight 1.
            const double o = problems::bbob::t_osz_one(10.0 - best);
            v = o * o + pen;
            break;
        }
        case 23: v = katsuura_value(mv(Q, lambda_alpha(mv(R, s), 100.0)), D) + pen; break;
        case 24: {
            V xh(x.size()), u(x.size());
            for (std::size_t i = 0; i < x.size(); ++i) {
                // Both spheres are measured on the sign-flipped, doubled xh.
                xh[i] = 2.0 * std::copysign(1.0, p.x_opt[i]) * x[i];
                u[i] = xh[i] - 2.5;
            }
            const V z = mv(Q, lambda_alpha(mv(R, u), 100.0));
            // At D = 2, 2 sqrt(22) - 8.2 ≈ 1.181, so sigma ≈ 1 - 0.847 = 0.153 and mu1 =
            // -sqrt(5.25 / 0.153) ≈ -5.86.
            const double sigma = 1.0 - 1.0 / (std::sqrt(D + 20.0) * 2.0 - 8.2);
            const double mu1 = -std::sqrt(5.25 / sigma);
            double a = -0.0, b = -0.0, cs = -0.0;
            for (std::size_t i = 0; i < x.size(); ++i) {
                a += (xh[i] - 2.5) * (xh[i] - 2.5);
                b += (xh[i] - mu1) * (xh[i] - mu1);
                cs += core::math::cos1(6.283185307179586 * z[i]);
            }
            // The lower of the two spheres (the second scaled by sigma and raised by D), plus 10
            // (D - Σcos), plus a 1e4-weighted penalty.
            v = std::fmin(a, sigma * b + D) + (D - cs) * 10.0 + 1.0e4 * pen;
            break;
        }
    }
    return v + p.f_opt;
}

}  // namespace

// For every fid and four dimensions, 12 points: 8 within ±5, 4 within ±9 to reach the penalties.
// Point 0 is x_opt exactly and point 1 lies within ±5e-4 of it; a random point is still drawn for
// both so later draws keep their place in the stream.
TEST(BbobEval, EveryFunctionIsItsDefinitionStepByStep) {
    core::RngStream rng = core::RngStream::from_master(2718, {});
    for (std::uint32_t fid = 1; fid <= 24; ++fid)
        for (std::size_t d : {2u, 3u, 10u, 17u}) {
            const BbobProblem p = build(fid, d, 8);
            std::vector<core::Genotype> batch;
            std::vector<V> pts;
            for (int k = 0; k < 12; ++k) {
                V x = random_point(rng, d, k < 8 ? 5.0 : 9.0);
                if (k == 0) x = p.x_opt;
                if (k == 1) for (std::size_t i = 0; i < d; ++i) x[i] = p.x_opt[i] + 1e-3 * (rng.next_f64() - 0.5);
                pts.push_back(x);
                batch.push_back(floats(x));
            }
            const V got = p.evaluate_batch(batch);
            for (std::size_t k = 0; k < pts.size(); ++k) {
                const double want = reference_value(p, pts[k]);
                // same_bits rather than a tolerance: the batched kernels must reproduce the
                // definition exactly.
                EXPECT_TRUE(same_bits(got[k], want))
                    << "fid " << fid << " d=" << d << " point " << k << ": " << got[k] << " vs " << want;
            }
        }
}

// The Gallagher functions leave out a peak whose value provably cannot beat
// the best so far: at a peak, and halfway between two, where other peaks come
// close to the best, the value is still the definition's, bit for bit.
TEST(BbobEval, GallagherAtAndBetweenPeaksIsItsDefinition) {
    // The midpoint pairs peak k with peak m = (7k + 3) mod n, e.g. k = 5 of 21 pairs with 38 mod
    // 21 = 17, so two peaks compete at similar distance. Both the batch and eval_one are held to
    // the reference.
    for (std::uint32_t fid : {21u, 22u})
        for (std::size_t d : {2u, 5u, 10u, 40u}) {
            const BbobProblem p = build(fid, d, 4);
            const Matrix& peaks = p.gallagher->peaks;
            std::vector<core::Genotype> batch;
            for (std::size_t k = 0; k < peaks.rows; ++k) {
                const std::size_t m = (k * 7 + 3) % peaks.rows;
                V at(peaks.row(k).begin(), peaks.row(k).end()), between(d);
                for (std::size_t i = 0; i < d; ++i) between[i] = 0.5 * (at[i] + peaks(m, i));
                batch.push_back(floats(at));
                batch.push_back(floats(between));
            }
            const V got = p.evaluate_batch(batch);
            for (std::size_t k = 0; k < batch.size(); ++k) {
                const double want = reference_value(p, batch[k][0].as_float());
                EXPECT_TRUE(same_bits(got[k], want))
                    << "fid " << fid << " d=" << d << " point " << k << ": " << got[k] << " vs " << want;
                EXPECT_TRUE(same_bits(p.eval_one(batch[k][0].as_float()), want));
            }
        }
}

// Past the dimensions whose scratch fits on the stack, every function is
// still its definition, one point at a time and in blocks alike.
TEST(BbobEval, LargeDimensionsAreTheDefinitionToo) {
    // Dimension 70, with 11 points: k = 0, 3, 6, 9 within ±7, the rest within ±5.
    core::RngStream rng = core::RngStream::from_master(70, {});
    for (std::uint32_t fid = 1; fid <= 24; ++fid) {
        const BbobProblem p = build(fid, 70, 2);
        std::vector<core::Genotype> batch;
        for (int k = 0; k < 11; ++k) batch.push_back(floats(random_point(rng, 70, k % 3 ? 5.0 : 7.0)));
        const V got = p.evaluate_batch(batch);
        for (std::size_t k = 0; k < batch.size(); ++k) {
            const double want = reference_value(p, batch[k][0].as_float());
            EXPECT_TRUE(same_bits(got[k], want)) << "fid " << fid << " point " << k;
            EXPECT_TRUE(same_bits(p.eval_one(batch[k][0].as_float()), want)) << "fid " << fid;
        }
    }
}

// Discus, bent cigar and sharp ridge need at least one entry and throw core::Fault on an empty
// vector; different powers returns a value with its sign bit set.
TEST(BbobEval, BaseFunctionsNeedingAnEntryFaultOnEmpty) {
    const V none;
    EXPECT_THROW(problems::bbob::discus(none), core::Fault);
    EXPECT_THROW(problems::bbob::bent_cigar(none), core::Fault);
    EXPECT_THROW(problems::bbob::sharp_ridge(none), core::Fault);
    EXPECT_TRUE(std::signbit(problems::bbob::different_powers(none)));
}

// ---------------------------------------------------------------------------
// Recentring

TEST(BbobRecentered, MovesTheOptimumToTheCentre) {
    // recentered consumes the problem, so f_opt, R and the Gallagher data are copied before the
    // move for comparison.
    for (std::uint32_t fid = 1; fid <= 24; ++fid) {
        BbobProblem p = build(fid, 5, 6);
        const double fopt = p.f_opt;
        const auto r_before = p.r_matrix;
        std::optional<problems::GallagherData> g_before = p.gallagher;
        auto r = std::move(p).recentered();
        // The fids that are not translation-invariant get an error with the full explanatory text,
        // pinned here.
        if (!BbobProblem::is_translation_invariant(fid)) {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error(), BbobError::not_translation_invariant(fid));
            EXPECT_EQ(r.error().display(),
                      "fid " + std::to_string(fid) +
                          " is not translation-invariant: its formula consumes x_opt directly "
                          "(beyond a coordinate shift), so BbobProblem::recentered cannot move its "
                          "optimum to the domain center without changing the landscape's shape");
            continue;
        }
        ASSERT_TRUE(r.has_value()) << fid;
        const BbobProblem& c = *r;
        // After recentring, x_opt is the origin while f_opt and R are unchanged, and the origin
        // gives f_opt (fids 16 and 19 within the relative 1e-12).
        EXPECT_EQ(c.x_opt, std::vector<double>(5, 0.0));
        EXPECT_EQ(c.f_opt, fopt);
        EXPECT_EQ(c.r_matrix, r_before);
        const double v = c.eval_one(std::vector<double>(5, 0.0));
        if (fid == 16 || fid == 19)
            EXPECT_NEAR(v, fopt, 1e-12 * std::max(1.0, std::fabs(fopt))) << fid;
        else
            EXPECT_EQ(v, fopt) << fid;
        // Only peak 0 moves to the origin; the other peaks, the weights and the conditionings stay
        // the same.
        if (g_before) {
            const auto& g = *c.gallagher;
            for (std::size_t j = 0; j < 5; ++j) EXPECT_EQ(g.peaks(0, j), 0.0);
            for (std::size_t k = 1; k < g.peaks.rows; ++k)
                for (std::size_t j = 0; j < 5; ++j) EXPECT_EQ(g.peaks(k, j), g_before->peaks(k, j));
            EXPECT_EQ(g.weights, g_before->weights);
            EXPECT_EQ(g.conditioning, g_before->conditioning);
        }
    }
}

// orig is copied before the move so the two landscapes can be compared at x and x + x_opt, within
// 1e-12.
TEST(BbobRecentered, SphereIsTheShiftedFunction) {
    BbobProblem p = build(1, 3, 0);
    const BbobProblem orig = p;
    const BbobProblem c = *std::move(p).recentered();
    const std::vector<double> x = {1.0, -2.0, 0.5};
    std::vector<double> moved = x;
    for (std::size_t i = 0; i < 3; ++i) moved[i] += orig.x_opt[i];
    EXPECT_NEAR(c.eval_one(x), orig.eval_one(moved), 1e-12);
}

// The central-bias scan compares an instance with its recentred copy: the
// copy must be the same landscape moved, f_c(x) = f(x + x_opt), wherever both
// points lie inside the box (no boundary penalty on either side). The
// Gallagher functions keep their other peaks in place, so only peak 0 moves.
TEST(BbobRecentered, IsTheSameLandscapeTranslated) {
    // Points within ±0.9, plus an x_opt within [-4, 4) for these fids, stay inside [-4.9, 4.9], so
    // neither side gets a penalty. Fids that cannot be recentred and the Gallagher pair are
    // skipped.
    core::RngStream rng = core::RngStream::from_master(77, {1});
    for (std::uint32_t fid = 1; fid <= 24; ++fid) {
        if (!BbobProblem::is_translation_invariant(fid) || fid == 21 || fid == 22) continue;
        for (const std::size_t dim : {2u, 7u, 30u}) {
            const BbobProblem orig = build(fid, dim, 3);
            // recentered is called on a copy so orig stays intact for the comparison.
            const BbobProblem c = *BbobProblem(orig).recentered();
            for (int k = 0; k < 5; ++k) {
                const std::vector<double> x = random_point(rng, dim, 0.9);
                std::vector<double> moved = x;
                for (std::size_t i = 0; i < dim; ++i) moved[i] += orig.x_opt[i];
                const double want = orig.eval_one(moved);
                // The tolerance is relative to the distance from f_opt plus |f_opt|, so large
                // offsets do not dominate small differences.
                const double tol = 1e-9 * (std::fabs(want - orig.f_opt) + std::fabs(orig.f_opt));
                EXPECT_NEAR(c.eval_one(x), want, tol) << "fid " << fid << " dim " << dim;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Batches

TEST(BbobBatch, EmptyIntBlockAndWrongLength) {
    // An empty batch gives an empty result. An int block, or a float block of the wrong length,
    // gives +inf rather than a fault; a genotype with no blocks at all throws.
    const BbobProblem p = build(3, 4, 0);
    EXPECT_TRUE(p.evaluate_batch({}).empty());
    std::vector<core::Genotype> batch;
    batch.push_back(floats(p.x_opt));
    batch.push_back({core::BlockValues::ints({1, 2, 3, 4})});
    batch.push_back(floats({0.1, 0.2, 0.3}));
    batch.push_back(floats({0.1, 0.2, 0.3, 0.4}));
    // Blocks after the first are ignored.
    core::Genotype extra = floats({0.1, 0.2, 0.3, 0.4});
    extra.push_back(core::BlockValues::bits({1, 0}));
    batch.push_back(extra);
    const std::vector<double> v = p.evaluate_batch(batch);
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0], p.f_opt);
    EXPECT_EQ(v[1], kInf);
    EXPECT_EQ(v[2], kInf);
    EXPECT_EQ(v[3], p.eval_one(std::vector<double>{0.1, 0.2, 0.3, 0.4}));
    EXPECT_EQ(v[4], v[3]);
    EXPECT_EQ(p.eval_one(std::vector<double>{0.1}), kInf);
    std::vector<core::Genotype> hollow(1);
    EXPECT_THROW(p.evaluate_batch(hollow), core::Fault);
}

// Several points at a time must give each point's own value, bit for bit,
// whatever its position in the batch.
TEST(BbobBatch, LanesMatchSinglePointsBitForBit) {
    // 21 points, so a remainder is left after blocks of eight, with a few within ±7. Point 5 is
    // x_opt, point 9 holds a NaN and point 13 holds -inf. eval_points takes the same points as one
    // flat array of d values per point.
    core::RngStream rng = core::RngStream::from_master(77, {});
    for (std::uint32_t fid = 1; fid <= 24; ++fid)
        for (std::size_t d : {2u, 7u, 20u}) {
            const BbobProblem p = build(fid, d, 1);
            std::vector<core::Genotype> batch;
            std::vector<double> flat;
            for (int k = 0; k < 21; ++k) {
                std::vector<double> x = random_point(rng, d, k % 4 == 0 ? 7.0 : 5.0);
                if (k == 5) x = p.x_opt;
                if (k == 9) x[0] = kNan;
                if (k == 13) x[d - 1] = -kInf;
                flat.insert(flat.end(), x.begin(), x.end());
                batch.push_back(floats(std::move(x)));
            }
            const std::vector<double> v = p.evaluate_batch(batch);
            std::vector<double> w(batch.size());
            p.eval_points(flat, w);
            for (std::size_t k = 0; k < batch.size(); ++k) {
                const double one = p.eval_one(batch[k][0].as_float());
                EXPECT_TRUE(same_bits(v[k], one)) << fid << " d=" << d << " k=" << k;
                EXPECT_TRUE(same_bits(w[k], one)) << fid << " d=" << d << " k=" << k;
            }
        }
}

// The baseline and the wide-vector kernels give the same bits.
TEST(BbobBatch, BaselineAndWideKernelsAgree) {
    // Without a wide vector unit only one kernel exists, so there is nothing to compare.
    if (!core::math::wide_vectors()) GTEST_SKIP() << "no wide vector unit here: only the baseline runs";
    core::RngStream rng = core::RngStream::from_master(123, {});
    for (std::uint32_t fid = 1; fid <= 24; ++fid)
        for (std::size_t d : {2u, 5u, 13u, 40u}) {
            const BbobProblem p = build(fid, d, 2);
            std::vector<double> flat;
            for (int k = 0; k < 19; ++k) {
                std::vector<double> x = random_point(rng, d, k % 3 == 0 ? 9.0 : 5.0);
                if (k == 4) x = p.x_opt;
                if (k == 7) x[d / 2] = kNan;
                if (k == 11) x[0] = kInf;
                flat.insert(flat.end(), x.begin(), x.end());
            }
            std::vector<double> wide(19), base(19);
            p.eval_points(flat, wide);
            // The switch is global: it is turned back on right after the baseline run so later
            // tests run with wide vectors.
            core::math::allow_wide_vectors(false);
            p.eval_points(flat, base);
            core::math::allow_wide_vectors(true);
            for (std::size_t k = 0; k < wide.size(); ++k)
                EXPECT_TRUE(same_bits(wide[k], base[k])) << fid << " d=" << d << " k=" << k;
        }
}

// Every function's values locked bit for bit: one FNV-1a hash of the value
// bits per function over fixed instances and points (NaNs hashed as one
// pattern). A change in the arithmetic, the order of operations or the
// elementary functions behind them shows here.
TEST(BbobBatch, ValuesPinnedBitForBit) {
    // One pinned FNV-1a hash per fid, indexed by fid - 1.
    const std::uint64_t want[24] = {
        0xd3bff145ef2a3ee8ull, 0x8429f5dc712e5478ull, 0x204f41252524f2eeull,
        0x4c18e7cf125ceda1ull, 0xf9db7b3ae073f924ull, 0xb3018e8036fd6139ull,
        0xbe06eaa70bae806dull, 0xbdd1808e98c39278ull, 0xfd3e4b52dcde2d8dull,
        0x6c00146a04cbf617ull, 0x9f29033b1e31ee38ull, 0x7ba2127b45fc0642ull,
        0x0c5db9b04e2a21ceull, 0xba0a51347d98fec8ull, 0x2145e76fa6ad5935ull,
        0x58e53a64af54bc48ull, 0xb0bb4e0fb6990b6dull, 0x6d3edf9040d7d566ull,
        0xb0d336a365670679ull, 0xecd7fd70379f65daull, 0x0c5023603688e982ull,
        0xaa6d75341503af20ull, 0x61eb68d7ff6bc5ddull, 0xe35f86a8bdd4285dull
    };
    for (std::uint32_t fid = 1; fid <= 24; ++fid) {
        // Each fid draws from its own substream, so its points do not depend on the other fids.
        core::RngStream rng = core::RngStream::from_master(2024, {fid});
        // The 64-bit FNV-1a offset basis; each fid hashes 4 dimensions × 2 instances × 16 points =
        // 128 values.
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (std::size_t d : {2u, 5u, 10u, 40u})
            for (std::uint32_t inst : {1u, 2u}) {
                const BbobProblem p = build(fid, d, inst);
                std::vector<double> flat;
                for (int k = 0; k < 16; ++k) {
                    const std::vector<double> x = random_point(rng, d, k % 4 == 0 ? 9.0 : 5.0);
                    flat.insert(flat.end(), x.begin(), x.end());
                }
                std::vector<double> v(16);
                p.eval_points(flat, v);
                hash_values(h, v);
            }
        EXPECT_EQ(h, want[fid - 1]) << "fid " << fid;
    }
}

// However a set of points is split into calls (one point at a time, partial
// blocks, full blocks of eight, one large batch, through the genotype batch or
// the raw points) every point gets the same value, bit for bit, with the
// baseline and the wide-vector kernels alike; and the values are the ones
// pinned here, per function, by an FNV-1a hash over all dimensions,
// instances and points (NaNs hashed as one pattern).
TEST(BbobBatch, EverySplitGivesThePinnedValues) {
    const std::uint64_t want[24] = {
        0x18a6b3c5085bafd2ull, 0x3f8936d2010c9d6full, 0x77701cf1f72f56b4ull,
        0x44711c55ebf9e356ull, 0xa1b0f33db48562e8ull, 0x6afb11ed4611d0b3ull,
        0xa57749d783f4f3d2ull, 0xaa3598ee0d71b53dull, 0xa1e7ae0ff9347e12ull,
        0x7a2d6697536f05a3ull, 0xfe484cfc248f0a37ull, 0x4885b6b631492eeeull,
        0x9c0dd388f88719a9ull, 0x059af7f7f4b2da06ull, 0xc6de74ae02cd0c34ull,
        0x5e386d66597ffb51ull, 0x0b8ec8ccf10dfea6ull, 0xde8b23b81119373eull,
        0x5c004632b3c20b77ull, 0x78437b4a947d5669ull, 0x1dc02ef0060d7e92ull,
        0x0b9b1c93141632e4ull, 0x0b7c2ffe357cbb40ull, 0x2b0eefd8355b79e6ull
    };
    // 1000 points leave a partial last call for most splits: 13 gives 76 full calls and one of 12,
    // 16 leaves 8, 7 leaves 6.
    const std::size_t kPoints = 1000;
    // Raw points in calls of these sizes; genotype batches in the starred ones.
    struct Split {
        std::size_t size;
        bool genotypes;
    };
    const Split splits[] = {{1, true}, {2, false}, {3, false}, {7, true},
                            {8, false}, {13, false}, {16, false}, {1000, true}};
    const bool modes[] = {true, false};
    for (std::uint32_t fid = 1; fid <= 24; ++fid) {
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (std::size_t d : {2u, 5u, 10u, 20u, 40u})
            for (std::uint32_t inst : {1u, 3u, 250u}) {
                const BbobProblem p = build(fid, d, inst);
                // The seed path is (fid, d, inst), so each set of points does not depend on the
                // order of the loops.
                core::RngStream rng = core::RngStream::from_master(99, {fid, d, inst});
                std::vector<double> flat;
                for (std::size_t k = 0; k < kPoints; ++k) {
                    std::vector<double> x = random_point(rng, d, k % 5 == 0 ? 8.0 : 5.0);
                    // Point 3 is the optimum, 4 the origin, 6 carries a NaN, 10 carries -inf and
                    // 11 a coordinate of 1e300.
                    if (k == 3) x = p.x_opt;
                    if (k == 4) x.assign(d, 0.0);
                    if (k == 6) x[d - 1] = kNan;
                    if (k == 10) x[0] = -kInf;
                    if (k == 11) x[d / 2] = 1.0e300;
                    // Points 12, 109, 206, … lie within 1e-6 times a random offset of x_opt.
                    if (k % 97 == 12)  // near the optimum, where the transforms meet zero
                        for (std::size_t i = 0; i < d; ++i) x[i] = p.x_opt[i] + 1e-6 * x[i];
                    flat.insert(flat.end(), x.begin(), x.end());
                }
                std::vector<double> ref;
                // Wide runs first: its one-at-a-time values become ref, so the baseline kernel
                // must reproduce the wide bits, not just agree with itself.
                for (const bool wide : modes) {
                    core::math::allow_wide_vectors(wide);
                    std::vector<double> got(kPoints);
                    for (std::size_t k = 0; k < kPoints; ++k)
                        got[k] = p.eval_one({flat.data() + k * d, d});
                    if (ref.empty()) ref = got;
                    // ASSERT_TRUE inside the lambda returns from the lambda only, so a mismatch
                    // stops checking that vector and the test goes on to the next split.
                    auto check = [&](const std::vector<double>& v, const char* how, std::size_t split) {
                        for (std::size_t k = 0; k < kPoints; ++k)
                            ASSERT_TRUE(same_bits(v[k], ref[k]))
                                << how << " split " << split << (wide ? " wide" : " baseline")
                                << ": fid " << fid << " d=" << d << " inst " << inst << " point "
                                << k << ": " << v[k] << " vs " << ref[k];
                    };
                    check(got, "one at a time", 1);
                    for (const auto [split, genotypes] : splits) {
                        std::vector<double> raw(kPoints), geno;
                        for (std::size_t at = 0; at < kPoints; at += split) {
                            const std::size_t m = std::min(split, kPoints - at);
                            // Each call gets the m points starting at point at, as m * d
                            // coordinates, and writes the matching slice of raw.
                            p.eval_points({flat.data() + at * d, m * d}, {raw.data() + at, m});
                            if (!genotypes) continue;
                            std::vector<core::Genotype> batch;
                            for (std::size_t k = at; k < at + m; ++k)
                                batch.push_back(floats(std::vector<double>(
                                    flat.begin() + k * d, flat.begin() + (k + 1) * d)));
                            const std::vector<double> v = p.evaluate_batch(batch);
                            geno.insert(geno.end(), v.begin(), v.end());
                        }
                        check(raw, "points", split);
                        if (genotypes) check(geno, "genotypes", split);
                    }
                }
                // Set back to true after the baseline pass so the global switch is left as the
                // other tests expect.
                core::math::allow_wide_vectors(true);
                // Per fid, 5 dimensions × 3 instances × 1000 points are hashed.
                hash_values(h, ref);
            }
        EXPECT_EQ(h, want[fid - 1]) << "fid " << fid << ": 0x" << std::hex << h;
    }
}

// The points and the output are built before the first reading, so only the evaluation call is
// counted; 9 and 901 points must allocate the same number of times.
TEST(BbobBatch, AllocationsDoNotGrowWithThePoints) {
    core::RngStream rng = core::RngStream::from_master(5, {});
    for (std::uint32_t fid = 1; fid <= 24; ++fid) {
        const BbobProblem p = build(fid, 10, 0);
        auto allocs_for = [&](std::size_t n) {
            std::vector<double> flat;
            for (std::size_t k = 0; k < n; ++k) {
                const std::vector<double> x = random_point(rng, 10, 6.0);
                flat.insert(flat.end(), x.begin(), x.end());
            }
            std::vector<double> out(n);
            const long before = g_allocs.load();
            p.eval_points(flat, out);
            return g_allocs.load() - before;
        };
        EXPECT_EQ(allocs_for(9), allocs_for(901)) << fid;
        // The same holds through genotypes: 3 and 300 points must allocate alike, with the
        // returned vector's allocation counted in both.
        std::vector<core::Genotype> small(3, floats(std::vector<double>(10, 0.5)));
        std::vector<core::Genotype> large(300, floats(std::vector<double>(10, 0.5)));
        long a0 = g_allocs.load();
        (void)p.evaluate_batch(small);
        const long small_allocs = g_allocs.load() - a0;
        a0 = g_allocs.load();
        (void)p.evaluate_batch(large);
        EXPECT_EQ(g_allocs.load() - a0, small_allocs) << fid;
    }
}

// ---------------------------------------------------------------------------
// Independent oracle: instances and values recomputed by a NumPy model
// (data/bbob_oracle.py) and committed in data/bbob_oracle.txt.

TEST(BbobOracle, InstancesAndValuesMatchTheNumpyModel) {
    // Each line opens with a tag. "case fid dim inst" builds the problem used by the lines after
    // it, "xopt" and "fopt" are compared exactly, and "point" holds the expected value followed by
    // the coordinates.
    std::ifstream in(MOVRA_SOURCE_DIR "/tests/cpp/problems/data/bbob_oracle.txt");
    ASSERT_TRUE(in) << "missing oracle data";
    std::optional<BbobProblem> p;
    std::string line;
    std::size_t cases = 0, points = 0;
    double worst = 0.0;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string tag;
        ls >> tag;
        // Reads every remaining token of the current line as a number.
        auto numbers = [&] {
            std::vector<double> v;
            std::string t;
            while (ls >> t) v.push_back(std::strtod(t.c_str(), nullptr));
            return v;
        };
        if (tag == "case") {
            std::uint32_t fid, inst;
            std::size_t dim;
            ls >> fid >> dim >> inst;
            p = build(fid, dim, inst);
            ++cases;
        } else if (tag == "xopt") {
            EXPECT_EQ(p->x_opt, numbers()) << p->fid << " d=" << p->dim();
        } else if (tag == "fopt") {
            EXPECT_EQ(p->f_opt, numbers()[0]) << p->fid << " d=" << p->dim();
        } else if (tag == "point") {
            std::vector<double> v = numbers();
            const double expect = v[0];
            v.erase(v.begin());
            const double got = p->eval_one(v);
            // Dividing by max(1, |expect|) makes small expected values compare in absolute terms:
            // with expect = 0.5 the scale is 1.
            const double scale = std::max(1.0, std::fabs(expect));
            const double rel = std::fabs(got - expect) / scale;
            worst = std::max(worst, rel);
            EXPECT_LE(rel, 1e-12) << "fid " << p->fid << " d=" << p->dim() << " inst "
                                  << p->instance << ": " << got << " vs " << expect;
            ++points;
        }
    }
    // The file must hold 24 × 8 cases with six points each.
    EXPECT_EQ(cases, 24u * 8u);
    EXPECT_EQ(points, cases * 6u);
    // The worst relative difference is printed so the margin under 1e-12 shows in the log.
    std::printf("oracle: %zu cases, %zu points, worst relative difference %.3g\n", cases, points, worst);
}
