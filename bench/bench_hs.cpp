// The engine's own cost per generation, shown by harmony search: one new
// harmony and one evaluation per generation, so nothing hides the loop.
// Dimension 10 on [-5, 5], the ready-made spec ("gen/hs" with
// "replace/worst-if-better", uniform initialiser, clamp), a sphere written as
// one plain loop.
//
// Three figures per population size: the engine's run per generation; the
// same components called one after another in a plain loop over the same
// streams (the peer, which must end with the same best point, value and
// evaluation count); and the problem's own cost for one point. Then where a
// generation's time goes: the generator, the clamp, the evaluator (problem
// included) and the replacer, each timed alone on a fixed memory.
//
// Usage: bench_hs [generations=2000000] [repeats=5]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "components/builtins.hpp"
#include "components/general/boundary.hpp"
#include "components/general/init.hpp"
#include "components/general/replace.hpp"
#include "components/presets.hpp"
#include "components/swarm/harmony_search.hpp"
#include "core/component.hpp"
#include "core/engine.hpp"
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

constexpr std::uint64_t kDim = 10;

// Keeps a value alive so that a timed loop is not optimised away.
volatile double g_sink = 0.0;

// The same run as the engine's, its components called in a plain loop: the
// initial population from the initialiser's stream, then one generation per
// evaluation from stage 0's generator stream, clamped, evaluated through an
// evaluator and handed to the replacement.
RunResult direct(const Sphere& problem, std::uint64_t pop_size, std::uint64_t seed, std::uint64_t budget) {
    const SearchSpace& space = problem.space();
    RngStream init_rng = RngStream::from_master(seed, {0, role::kInitializer});
    RngStream gen_rng = RngStream::from_master(seed, {0, role::generator(0)});
    Evaluator eval(problem, budget);
    Blackboard bb;
    Population pop;
    for (std::uint64_t i = 0; i < pop_size; ++i) pop.individuals.push_back(comps::sample_uniform(space, init_rng));
    pop.fitness = *eval.evaluate(pop.individuals);
    const comps::HsGenerator hs;
    std::uint64_t generations = 0;
    for (;;) {
        Ctx ctx{space, gen_rng, bb, eval, generations};
        std::vector<Genotype> harmony = hs.generate(pop, ctx);
        comps::clamp_into(harmony[0], space);
        auto values = eval.evaluate(harmony);
        if (!values) break;
        comps::replace_worst_if_better(pop, std::move(harmony), std::move(*values));
        ++generations;
    }
    return RunResult{*eval.best_x_so_far, *eval.best_so_far, eval.evals_used, generations};
}

// A memory of pop_size harmonies drawn once, for the parts timed alone.
Population memory(const Sphere& problem, std::uint64_t pop_size) {
    RngStream rng = RngStream::from_master(5, {0});
    Population pop;
    for (std::uint64_t i = 0; i < pop_size; ++i) pop.individuals.push_back(comps::sample_uniform(problem.space(), rng));
    pop.fitness = problem.evaluate_batch(pop.individuals);
    return pop;
}

void breakdown(const Sphere& problem, std::uint64_t pop_size, std::uint64_t n, int repeats) {
    const SearchSpace& space = problem.space();
    const Population pop = memory(problem, pop_size);
    RngStream rng = RngStream::from_master(6, {1});
    Blackboard bb;
    Evaluator eval(problem, ~std::uint64_t{0});
    Ctx ctx{space, rng, bb, eval, 0};
    const comps::HsGenerator hs;

    const double t_gen = best_seconds(repeats, [&] {
        for (std::uint64_t k = 0; k < n; ++k) g_sink = hs.generate(pop, ctx)[0][0].as_float()[0];
    });
    std::vector<Genotype> one = hs.generate(pop, ctx);
    const double t_clamp = best_seconds(repeats, [&] {
        for (std::uint64_t k = 0; k < n; ++k) {
            one[0][0].as_float()[0] = 7.0;
            comps::clamp_into(one[0], space);
        }
        g_sink = one[0][0].as_float()[0];
    });
    const double t_problem = best_seconds(repeats, [&] {
        for (std::uint64_t k = 0; k < n; ++k) g_sink = problem.evaluate_batch(one)[0];
    });
    const double t_eval = best_seconds(repeats, [&] {
        for (std::uint64_t k = 0; k < n; ++k) g_sink = (*eval.evaluate(one))[0];
    });
    // The replacer on a copy of the memory, each time with a harmony worse
    // than every member (the scan for the worst, no exchange) and, in the
    // second loop, better than the worst (the exchange too).
    Population work = pop;
    const double t_keep = best_seconds(repeats, [&] {
        for (std::uint64_t k = 0; k < n; ++k) {
            std::vector<Genotype> kid = one;
            comps::replace_worst_if_better(work, std::move(kid), std::vector<double>{1e300});
        }
    });
    const double t_swap = best_seconds(repeats, [&] {
        for (std::uint64_t k = 0; k < n; ++k) {
            std::vector<Genotype> kid = one;
            comps::replace_worst_if_better(work, std::move(kid), std::vector<double>{-static_cast<double>(k)});
        }
    });
    const double per = 1e9 / static_cast<double>(n);
    std::printf("    where the time goes (each part alone, %llu calls):\n", static_cast<unsigned long long>(n));
    std::printf("      generate (10 coordinates, draws) %7.1f ns\n", t_gen * per);
    std::printf("      clamp                            %7.1f ns\n", t_clamp * per);
    std::printf("      evaluate (problem included)      %7.1f ns   of which the problem %5.1f ns\n", t_eval * per,
                t_problem * per);
    std::printf("      replace: harmony kept out        %7.1f ns   (copy of the harmony included)\n", t_keep * per);
    std::printf("      replace: harmony taken in        %7.1f ns   (copy of the harmony included)\n", t_swap * per);
}

bool bench(const Registry& reg, std::uint64_t pop_size, std::uint64_t generations, int repeats) {
    const Sphere problem(kDim);
    const std::uint64_t budget = pop_size + generations;
    const AlgorithmSpec spec = comps::presets::harmony_search(pop_size, budget);
    auto built = Engine::from_spec(spec, reg, problem.space());
    if (!built) {
        std::fprintf(stderr, "%s\n", built.error().display().c_str());
        return false;
    }
    const Engine& engine = *built;
    const std::uint64_t seed = 2024;

    auto check = engine.run(problem, seed, 0);
    const RunResult peer = direct(problem, pop_size, seed, budget);
    if (!check || *check != peer) {
        std::fprintf(stderr, "pop %llu: engine and plain loop disagree\n", static_cast<unsigned long long>(pop_size));
        return false;
    }

    const double t_engine = best_seconds(repeats, [&] {
        if (!engine.run(problem, seed, 0)) std::abort();
    });
    const double t_direct = best_seconds(repeats, [&] { (void)direct(problem, pop_size, seed, budget); });
    const Population pop = memory(problem, pop_size);
    const std::uint64_t probes = 2'000'000;
    const std::vector<Genotype> one(1, pop.individuals[0]);
    const double t_problem = best_seconds(repeats, [&] {
        for (std::uint64_t k = 0; k < probes; ++k) g_sink = problem.evaluate_batch(one)[0];
    });

    const double g = static_cast<double>(check->iterations);
    const double problem_ns = t_problem / static_cast<double>(probes) * 1e9;
    std::printf("harmony search, dim %llu, memory %llu: %llu generations (one evaluation each), best of %d\n",
                static_cast<unsigned long long>(kDim), static_cast<unsigned long long>(pop_size),
                static_cast<unsigned long long>(check->iterations), repeats);
    std::printf("  engine run         %7.1f ns/generation\n", t_engine / g * 1e9);
    std::printf("  plain loop         %7.1f ns/generation  (peer: same components and streams, no engine)\n",
                t_direct / g * 1e9);
    std::printf("  problem, one point %7.1f ns/call\n", problem_ns);
    std::printf("  engine beyond the problem %7.1f ns/generation  (aim: under 200)\n", t_engine / g * 1e9 - problem_ns);
    std::printf("  engine beyond the plain loop %7.1f ns/generation\n", (t_engine - t_direct) / g * 1e9);
    breakdown(problem, pop_size, 1'000'000, repeats);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t generations = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2'000'000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
    Registry reg;
    comps::register_builtins(reg);
    bool ok = true;
    for (std::uint64_t pop : {10u, 30u, 100u}) ok = bench(reg, pop, generations, repeats) && ok;
    return ok ? 0 : 1;
}
