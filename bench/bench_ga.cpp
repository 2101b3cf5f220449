// Per-child cost of each fused genetic generator ("gen/ga-real", "gen/ga-bin",
// "gen/ga-cat", "gen/ga-int", "gen/ga-perm") at dimension 10 and 100, with a
// population of 100 and default settings. The peer is the same operator
// written as a plain loop over one row-major matrix per population (no
// genotypes, no per-child allocation), drawing from the same stream; both
// must give the same children and leave the stream in the same state before
// either is timed. The generator is timed as the run loop drives it: its
// children come back as spares, as a generational replacer gives them back.
//
// Usage: bench_ga [children=2000000] [repeats=5]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "components/genetic/binary_ops.hpp"
#include "components/genetic/categorical_ops.hpp"
#include "components/genetic/integer_ops.hpp"
#include "components/genetic/permutation_ops.hpp"
#include "components/genetic/real_ga.hpp"
#include "core/component.hpp"
#include "core/problem.hpp"
#include "core/rng.hpp"
#include "core/state.hpp"
#include "timing.hpp"

namespace {

using namespace movra;
using core::Block;
using core::BlockValues;
using core::Genotype;
using core::RngStream;

constexpr std::size_t kPop = 100;

struct NullProblem : core::Problem {
    core::SearchSpace s;
    explicit NullProblem(core::SearchSpace sp) : s(std::move(sp)) {}
    const core::SearchSpace& space() const override { return s; }
    std::vector<double> evaluate_batch(std::span<const Genotype> b) const override {
        return std::vector<double>(b.size(), 0.0);
    }
};

// One population as a row-major matrix, the peer's form.
template <class T>
struct Matrix {
    std::size_t rows = 0, cols = 0;
    std::vector<T> v;
    T* row(std::size_t i) { return v.data() + i * cols; }
    const T* row(std::size_t i) const { return v.data() + i * cols; }
};

// Binary tournament for minimisation: it draws two indices with replacement and keeps the one with
// lower fitness. On a tie, or when both draws are the same index, the first draw wins. It always
// takes exactly two draws, and that count is part of the stream the generator must match.
std::size_t tournament(const std::vector<double>& fit, RngStream& rng) {
    std::size_t best = rng.next_below(fit.size());
    const std::size_t c = rng.next_below(fit.size());
    if (fit[c] < fit[best]) best = c;
    return best;
}

// Clamps x into [lo, hi]. A value exactly at either bound passes through unchanged.
double clamp(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

// ---- plain-loop peers, default settings

void peer_real(const Matrix<double>& P, const std::vector<double>& fit, double lo, double hi, RngStream& rng,
               Matrix<double>& C) {
    // pm = 1/n is the per-coordinate mutation chance. ec is the exponent applied to the crossover
    // spread draw. am and em = 1/am are the power and root used by the mutation below.
    const std::size_t n = P.cols, N = P.rows;
    const double span = hi - lo, pm = 1.0 / n, ec = 1.0 / 16.0, am = 21.0, em = 1.0 / 21.0;
    std::vector<double> c2(n);
    auto mutate = [&](double* c) {
        for (std::size_t j = 0; j < n; ++j) {
            // Every coordinate costs one draw for this test and one more only when it mutates, so
            // the total draw count depends on the data. The generator must draw in the same order.
            if (!(rng.next_f64() < pm)) continue;
            const double u = rng.next_f64();
            const double y = clamp(c[j], lo, hi);
            double dq;
            // A draw of u ≤ 0.5 gives dq ≤ 0, moving the coordinate down; otherwise it moves up.
            // For example, with lo=-5, hi=5, y=5 and u=0.25: v=0.5, dq = 0.5^(1/21)-1 ≈ -0.0325,
            // and the new value is about 4.675. With y=lo the same u gives dq=0.
            if (u <= 0.5) {
                const double v = std::pow(1.0 - (y - lo) / span, am) * (1.0 - (u + u)) + (u + u);
                dq = std::pow(v, em) - 1.0;
            } else {
                const double v = std::pow(1.0 - (hi - y) / span, am) * ((u + u) - 1.0) + ((1.0 - u) + (1.0 - u));
                dq = 1.0 - std::pow(v, em);
            }
            c[j] = clamp(y + dq * span, lo, hi);
        }
    };
    // Children are bred in pairs. When N is odd, the last pair's second child is bred, with all
    // its draws, but not stored.
    for (std::size_t out = 0; out < N; out += 2) {
        const double* x1 = P.row(tournament(fit, rng));
        const double* x2 = P.row(tournament(fit, rng));
        double* c1 = C.row(out);
        std::copy(x1, x1 + n, c1);
        std::copy(x2, x2 + n, c2.data());
        // Crossover happens with probability 0.9 (strict <) and takes one draw per coordinate.
        // Without it, the children start as copies of the parents.
        if (rng.next_f64() < 0.9) {
            for (std::size_t i = 0; i < n; ++i) {
                const double u = rng.next_f64();
                // At u=0.5, beta is 1 and the children equal their parents. At u=0.25, beta =
                // 0.5^(1/16) ≈ 0.957. Each pair keeps the parents' sum, c1+c2 = x1+x2, and nothing
                // is clamped here.
                const double beta = std::pow(u <= 0.5 ? u + u : 1.0 / ((1.0 - u) + (1.0 - u)), ec);
                c1[i] = ((1.0 + beta) * x1[i] + (1.0 - beta) * x2[i]) * 0.5;
                c2[i] = ((1.0 - beta) * x1[i] + (1.0 + beta) * x2[i]) * 0.5;
            }
        }
        // Child 1 is mutated fully before child 2. This order fixes where each draw lands in the
        // stream.
        mutate(c1);
        mutate(c2.data());
        // Child 2 is built in the scratch c2 because row out+1 may not exist.
        if (out + 1 < N) std::copy(c2.begin(), c2.end(), C.row(out + 1));
    }
}

// Binary peer: two-point crossover, then an independent bit flip per position.
void peer_bin(const Matrix<std::uint8_t>& P, const std::vector<double>& fit, RngStream& rng, Matrix<std::uint8_t>& C) {
    const std::size_t n = P.cols, N = P.rows;
    const double pm = 1.0 / n, L = static_cast<double>(n);
    std::vector<std::uint8_t> c2(n);
    for (std::size_t out = 0; out < N; out += 2) {
        const std::uint8_t* a = P.row(tournament(fit, rng));
        const std::uint8_t* b = P.row(tournament(fit, rng));
        std::uint8_t* c1 = C.row(out);
        std::copy(a, a + n, c1);
        std::copy(b, b + n, c2.data());
        // Crossover happens when the draw is at most 0.9, an inclusive bound unlike the real
        // peer's.
        if (!(rng.next_f64() > 0.9)) {
            // The cut points fall in [0, n-1], and min caps the floored product at n-1. The
            // swapped span is [min, max), so equal cuts swap nothing. For example, with n=10 and
            // draws 0.73 and 0.21, the cuts are 7 and 2 and positions 2 to 6 swap.
            const std::size_t t1 = std::min<std::size_t>(static_cast<std::size_t>(std::floor(rng.next_f64() * L)), n - 1);
            const std::size_t t2 = std::min<std::size_t>(static_cast<std::size_t>(std::floor(rng.next_f64() * L)), n - 1);
            for (std::size_t i = std::min(t1, t2); i < std::max(t1, t2); ++i) std::swap(c1[i], c2[i]);
        }
        // Each bit of c1 takes one draw and flips when the draw is ≤ pm; then all of c2's bits
        // follow.
        for (std::size_t i = 0; i < n; ++i)
            if (rng.next_f64() <= pm) c1[i] ^= 1;
        for (std::size_t i = 0; i < n; ++i)
            if (rng.next_f64() <= pm) c2[i] ^= 1;
        if (out + 1 < N) std::copy(c2.begin(), c2.end(), C.row(out + 1));
    }
}

// Categorical peer over k categories: uniform crossover, then reset mutation.
void peer_cat(const Matrix<std::uint32_t>& P, const std::vector<double>& fit, std::uint32_t k, RngStream& rng,
              Matrix<std::uint32_t>& C) {
    const std::size_t n = P.cols, N = P.rows;
    const double pm = 1.0 / n;
    std::vector<std::uint32_t> c2(n);
    for (std::size_t out = 0; out < N; out += 2) {
        const std::uint32_t* a = P.row(tournament(fit, rng));
        const std::uint32_t* b = P.row(tournament(fit, rng));
        std::uint32_t* c1 = C.row(out);
        std::copy(a, a + n, c1);
        std::copy(b, b + n, c2.data());
        // Once crossover is chosen, every position takes one more draw and swaps between the
        // children when that draw is below 0.5.
        if (!(rng.next_f64() > 0.9))
            for (std::size_t i = 0; i < n; ++i)
                if (rng.next_f64() < 0.5) std::swap(c1[i], c2[i]);
        // A mutated position is redrawn uniformly from [0, k) at the cost of an extra draw. It may
        // land on its old category.
        for (std::size_t i = 0; i < n; ++i)
            if (rng.next_f64() < pm) c1[i] = static_cast<std::uint32_t>(rng.next_below(k));
        for (std::size_t i = 0; i < n; ++i)
            if (rng.next_f64() < pm) c2[i] = static_cast<std::uint32_t>(rng.next_below(k));
        if (out + 1 < N) std::copy(c2.begin(), c2.end(), C.row(out + 1));
    }
}

// nearbyint follows the current rounding mode. Under the default, ties go to even, so 2.5 becomes
// 2 and 3.5 becomes 4.
std::int64_t round_back(double r) { return static_cast<std::int64_t>(std::nearbyint(r)); }  // within bounds

// Integer peer: values are worked on as doubles through bounded crossover, rounding, mutation and
// rounding again.
void peer_int(const Matrix<std::int64_t>& P, const std::vector<double>& fit, double lo, double hi, RngStream& rng,
              Matrix<std::int64_t>& C) {
    const std::size_t n = P.cols, N = P.rows;
    const double pm = 1.0 / n, e = 1.0 / 16.0, am = 21.0, em = 1.0 / 21.0, delta = hi - lo;
    std::vector<double> r1(n), r2(n);
    // Mutation fires when the draw is ≤ pm. Every coordinate is written to dst rounded, whether it
    // mutated or not.
    auto mutate = [&](std::vector<double>& x, std::int64_t* dst) {
        for (std::size_t i = 0; i < n; ++i) {
            if (!(rng.next_f64() > pm)) {
                const double u = rng.next_f64();
                const double y = clamp(x[i], lo, hi);
                double dq;
                if (u <= 0.5) {
                    // Same mutation as the real peer written in another form. For u ≤ 0.5, val ≤
                    // 1, so dq ≤ 0.
                    const double val = 2.0 * u + (1.0 - 2.0 * u) * std::pow(1.0 - (y - lo) / delta, am);
                    dq = std::pow(val, em) - 1.0;
                } else {
                    const double val = 2.0 * (1.0 - u) + 2.0 * (u - 0.5) * std::pow(1.0 - (hi - y) / delta, am);
                    dq = 1.0 - std::pow(val, em);
                }
                x[i] = clamp(y + dq * delta, lo, hi);
            }
            dst[i] = round_back(x[i]);
        }
    };
    std::vector<std::int64_t> c2(n);
    for (std::size_t out = 0; out < N; out += 2) {
        const std::int64_t* a = P.row(tournament(fit, rng));
        const std::int64_t* b = P.row(tournament(fit, rng));
        // The parents are widened to doubles so that crossover and mutation can work in real
        // arithmetic.
        for (std::size_t i = 0; i < n; ++i) {
            r1[i] = static_cast<double>(a[i]);
            r2[i] = static_cast<double>(b[i]);
        }
        if (!(rng.next_f64() > 0.9)) {
            for (std::size_t i = 0; i < n; ++i) {
                const double y1 = r1[i], y2 = r2[i];
                // Each coordinate crosses with probability 0.5. The draw is taken before the
                // equality test, so near-equal pairs still consume it. Skipping them keeps span
                // away from zero in the divisions below.
                if (rng.next_f64() > 0.5 || std::fabs(y1 - y2) <= 1e-14) continue;
                const double ymin = std::fmin(y1, y2), ymax = std::fmax(y1, y2), span = ymax - ymin;
                const double u = rng.next_f64();
                // a1 and a2 shrink the spread on the side of a nearby bound. When ymin equals lo,
                // pow(1, -16) = 1 gives a1 = 1, so q1 ≤ 1 and z1 ≥ (y1+y2-span)/2 = ymin. The
                // child cannot pass lo.
                const double a1 = 2.0 - std::pow(1.0 + 2.0 * (ymin - lo) / span, -16.0);
                const double a2 = 2.0 - std::pow(1.0 + 2.0 * (hi - ymax) / span, -16.0);
                const double q1 = u <= 1.0 / a1 ? std::pow(u * a1, e) : std::pow(1.0 / (2.0 - u * a1), e);
                const double q2 = u <= 1.0 / a2 ? std::pow(u * a2, e) : std::pow(1.0 / (2.0 - u * a2), e);
                const double z1 = clamp(0.5 * ((y1 + y2) - q1 * span), lo, hi);
                const double z2 = clamp(0.5 * ((y1 + y2) + q2 * span), lo, hi);
                // One more draw decides which child gets which value.
                const bool swap = rng.next_f64() <= 0.5;
                r1[i] = swap ? z2 : z1;
                r2[i] = swap ? z1 : z2;
            }
        }
        // Rounded after crossover, then mutated from the rounded values.
        for (std::size_t i = 0; i < n; ++i) {
            r1[i] = static_cast<double>(round_back(r1[i]));
            r2[i] = static_cast<double>(round_back(r2[i]));
        }
        // Child 1 is written straight into its output row; child 2 goes through c2.
        mutate(r1, C.row(out));
        mutate(r2, c2.data());
        if (out + 1 < N) std::copy(c2.begin(), c2.end(), C.row(out + 1));
    }
}

// Permutation peer: order crossover with probability 0.8, then at most one swap per child.
void peer_perm(const Matrix<std::uint32_t>& P, const std::vector<double>& fit, RngStream& rng, Matrix<std::uint32_t>& C) {
    const std::size_t n = P.cols, N = P.rows;
    const double pm = 1.0 / n;
    std::vector<std::uint32_t> c2(n);
    std::vector<char> used(n);
    // Copies s[lo..hi] inclusive into c at the same positions, then fills the rest with f's unused
    // values in f's order, starting after hi and wrapping. For example, with n=5, s=[0,1,2,3,4],
    // f=[4,3,2,1,0], lo=1 and hi=2, the result is [0,1,2,4,3]. used is indexed by value, so values
    // must lie in [0, n).
    auto ox = [&](const std::uint32_t* s, const std::uint32_t* f, std::size_t lo, std::size_t hi, std::uint32_t* c) {
        std::fill(used.begin(), used.end(), 0);
        for (std::size_t i = lo; i <= hi; ++i) {
            c[i] = s[i];
            used[s[i]] = 1;
        }
        // When the segment ends at the last position, filling starts at position 0.
        std::size_t pos = hi + 1 == n ? 0 : hi + 1;
        for (std::size_t j = 0; j < n; ++j) {
            if (used[f[j]]) continue;
            c[pos] = f[j];
            pos = pos + 1 == n ? 0 : pos + 1;
        }
    };
    // Swaps two positions with probability pm. j is redrawn until it differs from i, so the number
    // of draws varies.
    auto swap = [&](std::uint32_t* c) {
        if (!(rng.next_f64() < pm)) return;
        const std::size_t i = rng.next_below(n);
        std::size_t j = rng.next_below(n);
        while (j == i) j = rng.next_below(n);
        std::swap(c[i], c[j]);
    };
    for (std::size_t out = 0; out < N; out += 2) {
        const std::uint32_t* a = P.row(tournament(fit, rng));
        const std::uint32_t* b = P.row(tournament(fit, rng));
        std::uint32_t* c1 = C.row(out);
        // The cut points are forced distinct, so the kept inclusive segment covers at least two
        // positions.
        if (rng.next_f64() < 0.8) {
            const std::size_t x = rng.next_below(n);
            std::size_t y = rng.next_below(n);
            while (y == x) y = rng.next_below(n);
            ox(a, b, std::min(x, y), std::max(x, y), c1);
            // Child 2 uses the same cuts with the parents' roles exchanged.
            ox(b, a, std::min(x, y), std::max(x, y), c2.data());
        } else {
            std::copy(a, a + n, c1);
            std::copy(b, b + n, c2.data());
        }
        swap(c1);
        swap(c2.data());
        if (out + 1 < N) std::copy(c2.begin(), c2.end(), C.row(out + 1));
    }
}

// ---- one workload: a generator, its block, and the peer over flat storage

template <class T>
const std::vector<T>& values_of(const BlockValues& v);
template <>
const std::vector<double>& values_of(const BlockValues& v) { return v.as_float(); }
template <>
const std::vector<std::int64_t>& values_of(const BlockValues& v) { return v.as_int(); }
template <>
const std::vector<std::uint8_t>& values_of(const BlockValues& v) { return v.as_binary(); }
// One element type serves two block kinds, so the accessor is chosen by the block's kind at run
// time.
template <>
const std::vector<std::uint32_t>& values_of(const BlockValues& v) {
    return v.kind() == core::BlockKind::Permutation ? v.as_permutation() : v.as_categorical();
}

// Stacks block 0 of each genotype as one row. Each genotype must hold n values for the rows to
// line up.
template <class T>
Matrix<T> flatten(const std::vector<Genotype>& gs, std::size_t n) {
    Matrix<T> m{gs.size(), n, {}};
    m.v.reserve(gs.size() * n);
    for (const Genotype& g : gs) {
        const auto& v = values_of<T>(g[0]);
        m.v.insert(m.v.end(), v.begin(), v.end());
    }
    return m;
}

using movra::bench::seconds_since;

template <class T>
bool bench_one(const char* name, const core::Generator& gen, const Block& block, core::Population pop,
               const std::function<void(const Matrix<T>&, const std::vector<double>&, RngStream&, Matrix<T>&)>& peer,
               std::size_t children, int repeats) {
    // A search space of just this one block, matching the single-block genotypes.
    const core::SearchSpace space = core::SearchSpace::checked({block});
    NullProblem problem(space);
    core::Evaluator eval(problem, 1);
    core::Blackboard bb;
    const std::size_t n = block.n;
    const Matrix<T> flat = flatten<T>(pop.individuals, n);
    // Reused output for the peer, overwritten in every generation.
    Matrix<T> out{kPop, n, std::vector<T>(kPop * n)};
    // For example, 2,000,000 children give 20,000 generations. Fewer than 100 children still run
    // one generation.
    const std::size_t gens = std::max<std::size_t>(1, children / kPop);

    // Same children and same stream, over a few generations.
    {
        // b is a copy of a, so equal states at the end mean both sides took the same number of
        // draws.
        RngStream a = RngStream::from_master(3, {1}), b = a;
        core::Ctx ctx{space, a, bb, eval, 0};
        for (int g = 0; g < 5; ++g) {
            // Both sides always breed from the initial population, not from their own children,
            // while the streams carry on across the five rounds.
            const Matrix<T> ours = flatten<T>(gen.generate(pop, ctx), n);
            peer(flat, pop.fitness, b, out);
            // Checks both the children's values and the two stream states.
            if (ours.v != out.v || !(a == b)) {
                std::fprintf(stderr, "%s n=%zu: generator and plain loop disagree\n", name, n);
                return false;
            }
        }
    }
    // Keeps the fastest of the repeats. The huge start lets the first timing win.
    double t_ours = 1e300, t_peer = 1e300;
    // Summed child counts are printed so that the timed loops have a visible result.
    std::uint64_t sink = 0;
    for (int r = 0; r < repeats; ++r) {
        // A fresh seed per repeat, shared by both sides.
        RngStream a = RngStream::from_master(4, {static_cast<std::uint64_t>(r)}), b = a;
        // Spares for one population. Handing them to the Ctx lets generate reuse the recycled
        // children.
        core::GenotypeSpares spares(kPop);
        core::Ctx ctx{space, a, bb, eval, 0, nullptr, nullptr, &spares};
        auto t0 = std::chrono::steady_clock::now();
        for (std::size_t g = 0; g < gens; ++g) {
            std::vector<Genotype> children = gen.generate(pop, ctx);
            sink += children.size();
            ctx.recycle(std::move(children));
        }
        t_ours = std::min(t_ours, seconds_since(t0));
        t0 = std::chrono::steady_clock::now();
        for (std::size_t g = 0; g < gens; ++g) {
            peer(flat, pop.fitness, b, out);
            sink += out.rows;
        }
        t_peer = std::min(t_peer, seconds_since(t0));
        if (!(a == b)) {
            std::fprintf(stderr, "%s n=%zu: streams diverged while timing\n", name, n);
            return false;
        }
    }
    // Nanoseconds per child. For example, 20,000 generations of 100 children give 1e9/2e6 = 500,
    // so seconds times per gives ns/child.
    const double per = 1e9 / static_cast<double>(gens * kPop);
    std::printf("  %-12s n=%-4zu  generator %8.1f ns/child   plain loop %8.1f ns/child   ratio %.2f  (%llu)\n", name, n,
                t_ours * per, t_peer * per, t_ours / t_peer, static_cast<unsigned long long>(sink % 7));
    return true;
}

// Draws each individual's values and then its fitness from the one rng, so the call order in main
// fixes every population.
core::Population random_population(const Block& block, RngStream& rng) {
    core::Population pop;
    for (std::size_t i = 0; i < kPop; ++i) {
        switch (block.kind) {
            case core::BlockKind::Float: {
                std::vector<double> v(block.n);
                for (double& x : v) x = block.flo + rng.next_f64() * (block.fhi - block.flo);
                pop.individuals.push_back({BlockValues::floats(std::move(v))});
                break;
            }
            case core::BlockKind::Int: {
                std::vector<std::int64_t> v(block.n);
                // The range is inclusive: ihi-ilo+1 values, starting at ilo.
                for (auto& x : v) x = block.ilo + static_cast<std::int64_t>(rng.next_below(block.ihi - block.ilo + 1));
                pop.individuals.push_back({BlockValues::ints(std::move(v))});
                break;
            }
            case core::BlockKind::Binary: {
                std::vector<std::uint8_t> v(block.n);
                for (auto& x : v) x = static_cast<std::uint8_t>(rng.next_below(2));
                pop.individuals.push_back({BlockValues::bits(std::move(v))});
                break;
            }
            case core::BlockKind::Categorical: {
                std::vector<std::uint32_t> v(block.n);
                for (auto& x : v) x = static_cast<std::uint32_t>(rng.next_below(block.k));
                pop.individuals.push_back({BlockValues::categories(std::move(v))});
                break;
            }
            case core::BlockKind::Permutation:
                pop.individuals.push_back({BlockValues::permutation(components::fisher_yates_shuffle(block.n, rng))});
                break;
        }
        // Fitness is uniform, not computed from the values. Only tournament order depends on it.
        pop.fitness.push_back(rng.next_f64());
    }
    return pop;
}

// Builds a component from an empty parameter object, so every setting takes its default. The
// result is taken unchecked through value().
template <class G>
G defaults() {
    return G::from_params(core::json::Value(core::json::Object{})).value();
}

}  // namespace

int main(int argc, char** argv) {
    // Neither argument is validated. A child count below 100 still gives one generation per
    // workload.
    const std::size_t children = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2'000'000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
    std::printf("fused genetic generators, population %zu, default settings, best of %d\n", kPop, repeats);
    const auto real = defaults<components::GaRealGenerator>();
    const auto bin = defaults<components::GaBinGenerator>();
    const auto cat = defaults<components::GaCatGenerator>();
    const auto ints = defaults<components::GaIntGenerator>();
    const auto perm = defaults<components::GaPermGenerator>();
    bool ok = true;
    // One setup stream feeds every population in turn.
    RngStream setup = RngStream::from_master(1, {});
    for (std::size_t n : {std::size_t{10}, std::size_t{100}}) {
        // At dimension 100, a fifth of the children are used.
        const std::size_t count = n == 10 ? children : children / 5;
        const Block fb = Block::float_block(-5.0, 5.0, n);
        // The bench call comes before && ok, so every workload runs even after an earlier failure.
        ok = bench_one<double>("gen/ga-real", real, fb, random_population(fb, setup),
                               [&](auto& P, auto& f, auto& r, auto& C) { peer_real(P, f, -5.0, 5.0, r, C); }, count,
                               repeats) && ok;
        const Block bb = Block::binary(n);
        ok = bench_one<std::uint8_t>("gen/ga-bin", bin, bb, random_population(bb, setup),
                                     [&](auto& P, auto& f, auto& r, auto& C) { peer_bin(P, f, r, C); }, count, repeats) && ok;
        const Block cb = Block::categorical(7, n);
        ok = bench_one<std::uint32_t>("gen/ga-cat", cat, cb, random_population(cb, setup),
                                      [&](auto& P, auto& f, auto& r, auto& C) { peer_cat(P, f, 7, r, C); }, count, repeats) && ok;
        const Block ib = Block::int_block(-100, 100, n);
        ok = bench_one<std::int64_t>("gen/ga-int", ints, ib, random_population(ib, setup),
                                     [&](auto& P, auto& f, auto& r, auto& C) { peer_int(P, f, -100.0, 100.0, r, C); }, count,
                                     repeats) && ok;
        const Block pb = Block::permutation(n);
        ok = bench_one<std::uint32_t>("gen/ga-perm", perm, pb, random_population(pb, setup),
                                      [&](auto& P, auto& f, auto& r, auto& C) { peer_perm(P, f, r, C); }, count, repeats) && ok;
    }
    // The exit status is nonzero if any workload failed its checks.
    return ok ? 0 : 1;
}
