// Per-child cost of a (mu+lambda) evolution strategy built from "gen/step"
// (Gaussian steps, sigma 0.1, every coordinate mutated), clamp repair and
// "replace/mu-plus-lambda", at dimension 10 and 100 and population 50 and
// 500, on a sphere. The cost covers generating, repairing, evaluating and
// replacing one child.
//
// The peer is the same strategy written as a plain loop over flat row-major
// arrays: the same streams, the same draws and arithmetic, a stable index
// sort for the selection. Both must end with the same population, bit for
// bit, before either is timed.
//
// Usage: bench_step [children per configuration=400000] [repeats=3]
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "components/general/boundary.hpp"
#include "components/general/init.hpp"
#include "components/general/replace.hpp"
#include "components/general/step_mutation.hpp"
#include "core/component.hpp"
#include "core/dist.hpp"
#include "core/order.hpp"
#include "core/problem.hpp"
#include "core/rng.hpp"
#include "sphere.hpp"
#include "timing.hpp"

namespace {

using movra::bench::best_seconds;
using movra::bench::Sphere;

using namespace movra::core;
namespace comps = movra::components;

constexpr double kLo = -5.0, kHi = 5.0;
constexpr std::uint64_t kSeed = 2024;

// A flat population: row i holds member i's coordinates.
struct Flat {
    std::size_t dim = 0;
    std::vector<double> x;
    std::vector<double> f;
};

Population initial(const Sphere& problem, std::size_t pop_size) {
    RngStream rng = RngStream::from_master(kSeed, {0, 0});
    Population pop;
    for (std::size_t i = 0; i < pop_size; ++i)
        pop.individuals.push_back(comps::sample_uniform(problem.space(), rng));
    pop.fitness = problem.evaluate_batch(pop.individuals);
    return pop;
}

// Ours: the components themselves, called as the run loop calls them, with
// the run's spare genotypes lent to both.
Population run_components(const Sphere& problem, std::size_t pop_size, std::size_t generations) {
    const comps::StepMutation gen(Distribution::gaussian(0.0, 0.1), 1.0);
    const comps::MuPlusLambda rep;
    const comps::Clamp clamp;
    Population pop = initial(problem, pop_size);
    RngStream gen_rng = RngStream::from_master(kSeed, {0, 1});
    RngStream other_rng = RngStream::from_master(kSeed, {0, 2});
    Blackboard bb;
    Evaluator eval(problem, 0);
    GenotypeSpares spares(pop_size);
    for (std::size_t g = 0; g < generations; ++g) {
        Ctx gctx{problem.space(), gen_rng, bb, eval, g, nullptr, nullptr, &spares};
        std::vector<Genotype> kids = gen.generate(pop, gctx);
        Ctx octx{problem.space(), other_rng, bb, eval, g, nullptr, nullptr, &spares};
        for (Genotype& k : kids) clamp.repair(k, problem.space(), octx);
        std::vector<double> fit = problem.evaluate_batch(kids);
        rep.replace(pop, std::move(kids), std::move(fit), octx);
    }
    return pop;
}

// The peer: one loop over flat arrays.
Flat run_flat(const Sphere& problem, std::size_t pop_size, std::size_t generations) {
    const Population start = initial(problem, pop_size);
    const std::size_t dim = problem.space().dim();
    Flat p{dim, {}, start.fitness};
    for (const Genotype& g : start.individuals)
        p.x.insert(p.x.end(), g[0].as_float().begin(), g[0].as_float().end());

    const Distribution step = Distribution::gaussian(0.0, 0.1);
    const double rate = 1.0;
    RngStream rng = RngStream::from_master(kSeed, {0, 1});
    std::vector<double> cx(pop_size * dim), cf(pop_size);
    std::vector<double> all_f(2 * pop_size);
    std::vector<std::size_t> order(2 * pop_size);
    std::vector<double> nx(pop_size * dim), nf(pop_size);
    for (std::size_t g = 0; g < generations; ++g) {
        for (std::size_t i = 0; i < pop_size * dim; ++i) {
            double v = p.x[i];
            const double u = rng.next_f64();
            if (rate > u) v = step.sample(rng) + v;
            cx[i] = v < kLo ? kLo : (v > kHi ? kHi : v);
        }
        for (std::size_t i = 0; i < pop_size; ++i) {
            double acc = 0.0;
            for (std::size_t j = 0; j < dim; ++j) acc = acc + cx[i * dim + j] * cx[i * dim + j];
            cf[i] = acc;
        }
        std::copy(p.f.begin(), p.f.end(), all_f.begin());
        std::copy(cf.begin(), cf.end(), all_f.begin() + static_cast<std::ptrdiff_t>(pop_size));
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return fitness_less(all_f[a], all_f[b]); });
        for (std::size_t r = 0; r < pop_size; ++r) {
            const std::size_t k = order[r];
            const double* src = k < pop_size ? &p.x[k * dim] : &cx[(k - pop_size) * dim];
            std::copy(src, src + dim, &nx[r * dim]);
            nf[r] = all_f[k];
        }
        std::swap(p.x, nx);
        std::swap(p.f, nf);
    }
    return p;
}

bool same(const Population& pop, const Flat& flat) {
    if (pop.size() != flat.f.size()) return false;
    for (std::size_t i = 0; i < pop.size(); ++i) {
        if (std::bit_cast<std::uint64_t>(pop.fitness[i]) != std::bit_cast<std::uint64_t>(flat.f[i]))
            return false;
        const auto& v = pop.individuals[i][0].as_float();
        for (std::size_t j = 0; j < flat.dim; ++j)
            if (std::bit_cast<std::uint64_t>(v[j]) != std::bit_cast<std::uint64_t>(flat.x[i * flat.dim + j]))
                return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t children = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 400000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    std::printf("(mu+lambda)-ES, gen/step gaussian(0, 0.1) rate 1, boundary/clamp, "
                "replace/mu-plus-lambda, sphere; best of %d\n", repeats);
    std::printf("%5s %5s %8s %14s %14s %8s\n", "dim", "pop", "gens", "ours ns/child",
                "peer ns/child", "ratio");
    bool ok = true;
    for (std::uint64_t dim : {10u, 100u}) {
        for (std::size_t pop : {50u, 500u}) {
            const Sphere problem(dim);
            const std::size_t gens = std::max<std::size_t>(1, children / pop);
            // Check that both compute the same thing before timing either.
            if (!same(run_components(problem, pop, gens), run_flat(problem, pop, gens))) {
                std::fprintf(stderr, "dim %llu pop %zu: components and flat loop disagree\n",
                             static_cast<unsigned long long>(dim), pop);
                ok = false;
                continue;
            }
            const double t_ours = best_seconds(repeats, [&] { (void)run_components(problem, pop, gens); });
            const double t_peer = best_seconds(repeats, [&] { (void)run_flat(problem, pop, gens); });
            const double n = static_cast<double>(gens * pop);
            std::printf("%5llu %5zu %8zu %14.1f %14.1f %8.2f\n", static_cast<unsigned long long>(dim), pop,
                        gens, t_ours / n * 1e9, t_peer / n * 1e9, t_ours / t_peer);
        }
    }
    std::printf("peer: the same strategy as one loop over flat arrays, same streams and draws\n");
    return ok ? 0 : 1;
}
