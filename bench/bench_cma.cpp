// Cost per generation of CMA-ES ("gen/cma" + "replace/cma-update") through
// the engine at n = 10, 40 and 100, with lambda = 4 + floor(3 ln n), on a
// problem that costs next to nothing (a sum of squares), and the share of
// the eigen-decomposition in it. Runs with and without the wide-vector
// kernels, after checking that both give the same run bit for bit. The
// peers' figures: bench/bench_cma_peers.py.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include "components/builtins.hpp"
#include "components/cma_es/linalg.hpp"
#include "core/engine.hpp"
#include "core/math.hpp"
#include "core/rng.hpp"
#include "sphere.hpp"
#include "timing.hpp"

using namespace movra;
using core::json::Object;
using core::json::Value;

namespace {

// Builds the CMA-ES spec: population `lambda`, uniform initialisation, clamping at the bounds, and
// one stage pairing the "gen/cma" generator with the "replace/cma-update" replacer. The run ends
// on the evaluation budget alone, since the target is left empty.
core::AlgorithmSpec spec(std::uint64_t lambda, std::uint64_t budget) {
    core::AlgorithmSpec s;
    s.name = "cma-es";
    s.pop_size = lambda;
    s.init = {"init/uniform", Value(Object{})};
    s.boundary = {"boundary/clamp", Value(Object{})};
    s.stages.push_back({{"gen/cma", Value(Object{})}, {"replace/cma-update", Value(Object{})}, std::nullopt});
    s.termination = {budget, std::nullopt};
    return s;
}

using movra::bench::seconds_since;

// A covariance-like matrix: Q diag(10^u) Q^T, u in [-2, 2], made exactly
// symmetric.
std::vector<double> covariance(std::size_t n, core::RngStream& rng) {
    // `g` is uniform in [-1, 1). The lambda passes the eigen-solver `g + g^T`, which is symmetric,
    // so the vectors it returns stand for the orthogonal Q.
    std::vector<double> g(n * n), q(n * n, 0.0), a(n * n, 0.0);
    for (double& x : g) x = rng.next_f64() * 2.0 - 1.0;
    const auto e = components::linalg::eigh_jacobi_flat(
        [&] {
            std::vector<double> s(n * n);
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = 0; j < n; ++j) s[i * n + j] = g[i * n + j] + g[j * n + i];
            return s;
        }(),
        n);
    std::vector<double> d(n);
    // u = `next_f64() * 4 - 2` lies in [-2, 2), so each diagonal entry lies between 0.01 and 100,
    // and the spread is below 10^4.
    for (double& x : d) x = std::pow(10.0, rng.next_f64() * 4.0 - 2.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            double s = 0.0;
            // Sums, over k, entry (k, i) times `d[k]` times entry (k, j) of the eigenvector array,
            // giving entry (i, j) of the product with the diagonal.
            for (std::size_t k = 0; k < n; ++k) s += e.vectors[k * n + i] * d[k] * e.vectors[k * n + j];
            a[i * n + j] = s;
        }
    // The (i, j) and (j, i) sums multiply the same factors in a different order and can round
    // apart. Copying the upper triangle over the lower one makes the matrix symmetric to the bit.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) a[j * n + i] = a[i * n + j];
    return a;
}

}  // namespace

int main() {
    core::Registry reg;
    components::register_builtins(reg);
    std::printf("CMA-ES per generation through the engine (sum of squares, [-5,5]^n)\n");
    std::printf("%5s %7s %8s %14s %14s %16s\n", "n", "lambda", "gens", "us/gen avx2", "us/gen base",
                "eigh us (avx2)");
    for (std::size_t n : {10u, 40u, 100u}) {
        // For n = 10 this gives 4 + floor(6.91) = 10, for n = 40 it gives 15, and for n = 100 it
        // gives 17.
        const std::uint64_t lambda = 4 + static_cast<std::uint64_t>(std::floor(3.0 * std::log(double(n))));
        const std::uint64_t gens = n == 10 ? 4000 : n == 40 ? 800 : 200;
        const bench::Sphere problem(n, 1.0);
        // The budget is lambda times (gens + 1): one lambda for the initial population plus `gens`
        // generations. For n = 10 that is 10 * 4001 = 40010 evaluations.
        auto engine = core::Engine::from_spec(spec(lambda, lambda * (gens + 1)), reg, problem.space());
        if (!engine) {
            std::printf("spec refused: %s\n", engine.error().display().c_str());
            return 1;
        }
        double per_gen[2];
        core::RunResult results[2];
        // The wide run (index 1) goes first, then the baseline (index 0). Each is warmed up with
        // seed 1, and then seed 7 is timed.
        for (int wide = 1; wide >= 0; --wide) {
            core::math::allow_wide_vectors(wide == 1);
            (void)engine->run(problem, 1, 0);  // warm-up
            const auto t0 = std::chrono::steady_clock::now();
            auto r = engine->run(problem, 7, 0);
            const double t = seconds_since(t0);
            results[wide] = *r;
            // Microseconds per generation, using the generation count the run itself reports.
            per_gen[wide] = t / static_cast<double>(r->iterations) * 1e6;
        }
        // Wide vectors are switched back on, so the eigen-decomposition timing below runs with
        // them, as its column header says.
        core::math::allow_wide_vectors(true);
        if (!(results[0] == results[1])) {
            std::printf("n=%zu: the wide and baseline runs differ\n", n);
            return 1;
        }
        auto rng = core::RngStream::from_master(3, {n});
        const std::vector<double> c = covariance(n, rng);
        const int reps = n == 100 ? 20 : 200;
        const auto t0 = std::chrono::steady_clock::now();
        double sink = 0.0;
        for (int i = 0; i < reps; ++i) sink += components::linalg::eigh_jacobi_flat(c, n).values[0];
        const double eig = seconds_since(t0) / reps * 1e6;
        // `sink * 0.0` folds the eigenvalue sum into the printed figure, so the timed loop's
        // results are used.
        std::printf("%5zu %7llu %8llu %14.1f %14.1f %16.1f   (final best %.3g)\n", n,
                    static_cast<unsigned long long>(lambda), static_cast<unsigned long long>(results[1].iterations),
                    per_gen[1], per_gen[0], eig + sink * 0.0, results[1].best_f);
    }
    return 0;
}
