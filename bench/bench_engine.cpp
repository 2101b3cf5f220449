// The engine's own cost per evaluation: random search on a problem that costs
// nothing (its value is the first coordinate), dimension 10, population 100,
// built from the built-in "init/uniform", "boundary/clamp" and
// "gen/uniform-resample", with a generational and with a (mu+lambda)
// replacement; then population 1 with the one-to-one greedy replacement, one
// evaluation per generation, where every cost of a generation falls on a
// single evaluation. The peer is the same search written as one plain loop
// over the same streams, making every child a new genotype where the engine
// writes children into the storage its replacer dropped; both must end with
// the same best point and the same evaluation count before either is timed.
//
// Usage: bench_engine [budget=2000000] [repeats=5]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "components/general/boundary.hpp"
#include "components/general/init.hpp"
#include "components/general/replace.hpp"
#include "components/general/resample.hpp"
#include "core/component.hpp"
#include "core/engine.hpp"
#include "core/order.hpp"
#include "core/problem.hpp"
#include "core/rng.hpp"
#include "timing.hpp"

namespace {

using movra::bench::best_seconds;

using namespace movra::core;
namespace comps = movra::components;

constexpr std::uint64_t kDim = 10;

// The value is the first coordinate: varied enough for the best to move,
// cheap enough to cost nothing.
struct FirstCoordinate : Problem {
    SearchSpace space_ = SearchSpace::checked({Block::float_block(-5.0, 5.0, kDim)});
    const SearchSpace& space() const override { return space_; }
    std::vector<double> evaluate_batch(std::span<const Genotype> batch) const override {
        std::vector<double> out(batch.size());
        for (std::size_t i = 0; i < batch.size(); ++i) out[i] = batch[i][0].as_float()[0];
        return out;
    }
};

using ReplaceFn = void (*)(Population&, std::vector<Genotype>, std::vector<double>);

void generational(Population& pop, std::vector<Genotype> offspring, std::vector<double> fitness) {
    pop.individuals = std::move(offspring);
    pop.fitness = std::move(fitness);
}

struct Outcome {
    Genotype best_x;
    double best_f;
    std::uint64_t evals;
};

// The same random search as one loop: the initial population from the
// initialiser's stream, then generations drawn from stage 0's generator
// stream, clamped, evaluated and handed to the replacement.
Outcome direct(const FirstCoordinate& problem, std::uint64_t pop_size, std::uint64_t seed, std::uint64_t budget,
               ReplaceFn replace) {
    const SearchSpace& space = problem.space();
    RngStream init_rng = RngStream::from_master(seed, {0, role::kInitializer});
    RngStream gen_rng = RngStream::from_master(seed, {0, role::generator(0)});
    std::optional<double> best;
    Genotype best_x;
    std::uint64_t used = 0;
    auto evaluate = [&](const std::vector<Genotype>& batch) {
        std::vector<double> values = problem.evaluate_batch(batch);
        for (std::size_t i = 0; i < values.size(); ++i) {
            ++used;
            if (!best || improves(values[i], *best)) {
                best = values[i];
                best_x = batch[i];
            }
        }
        return values;
    };
    Population pop;
    for (std::uint64_t i = 0; i < pop_size; ++i) pop.individuals.push_back(comps::sample_uniform(space, init_rng));
    pop.fitness = evaluate(pop.individuals);
    while (budget - used >= pop.size()) {
        std::vector<Genotype> batch;
        batch.reserve(pop.size());
        for (std::size_t i = 0; i < pop.size(); ++i) batch.push_back(comps::sample_uniform(space, gen_rng));
        for (Genotype& g : batch) comps::clamp_into(g, space);
        std::vector<double> values = evaluate(batch);
        replace(pop, std::move(batch), std::move(values));
    }
    return {best_x, *best, used};
}

bool bench(const Registry& reg, const char* replacer, ReplaceFn peer_replace, std::uint64_t pop_size,
           std::uint64_t budget, int repeats) {
    AlgorithmSpec spec;
    spec.name = "random-search";
    spec.pop_size = pop_size;
    spec.init = {"init/uniform", json::Object{}};
    spec.boundary = {"boundary/clamp", json::Object{}};
    spec.stages.push_back({{"gen/uniform-resample", json::Object{}}, {replacer, json::Object{}}, {}});
    spec.termination.budget = budget;

    FirstCoordinate problem;
    auto built = Engine::from_spec(spec, reg, problem.space());
    if (!built) {
        std::fprintf(stderr, "%s\n", built.error().display().c_str());
        return false;
    }
    const Engine& engine = *built;
    const std::uint64_t seed = 12345;

    auto check = engine.run(problem, seed, 0);
    const Outcome peer = direct(problem, pop_size, seed, budget, peer_replace);
    if (!check || check->best_f != peer.best_f || check->best_x != peer.best_x ||
        check->evals_used != peer.evals) {
        std::fprintf(stderr, "%s: engine and plain loop disagree\n", replacer);
        return false;
    }

    const double t_engine = best_seconds(repeats, [&] {
        if (!engine.run(problem, seed, 0)) std::abort();
    });
    const double t_direct =
        best_seconds(repeats, [&] { (void)direct(problem, pop_size, seed, budget, peer_replace); });
    const double n = static_cast<double>(check->evals_used);
    std::printf("random search with %s: dim %llu, pop %llu, %llu evaluations, best of %d\n", replacer,
                static_cast<unsigned long long>(kDim), static_cast<unsigned long long>(pop_size),
                static_cast<unsigned long long>(check->evals_used), repeats);
    std::printf("  engine      %7.1f ns/eval\n", t_engine / n * 1e9);
    std::printf("  plain loop  %7.1f ns/eval  (peer: same components and streams, no engine, new genotypes)\n",
                t_direct / n * 1e9);
    std::printf("  engine cost %7.1f ns/eval  (difference)\n", (t_engine - t_direct) / n * 1e9);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t budget = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2'000'000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;

    Registry reg;
    comps::register_init(reg);
    comps::register_boundary(reg);
    comps::register_resample(reg);
    comps::register_replace(reg);

    bool ok = bench(reg, "replace/generational", &generational, 100, budget, repeats);
    ok = bench(reg, "replace/mu-plus-lambda", &comps::mu_plus_lambda, 100, budget, repeats) && ok;
    // One evaluation per generation: the figures are per generation too.
    ok = bench(reg, "replace/one-to-one-greedy", &comps::one_to_one, 1, budget / 4, repeats) && ok;
    return ok ? 0 : 1;
}
