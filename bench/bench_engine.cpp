// The engine's own cost per evaluation: random search on a problem that costs
// nothing (its value is the first coordinate), dimension 10, population 100.
// The peer is the same random search written as one plain loop over the same
// streams; both must find the same best point before either is timed. The
// initialiser and the clamp are the built-in ones; the resampling generator
// and the generational replacer are written here, as small as they can be.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/component.hpp"
#include "core/engine.hpp"
#include "core/order.hpp"
#include "core/problem.hpp"
#include "core/rng.hpp"
#include "components/boundary.hpp"
#include "components/init.hpp"

namespace {

using namespace movra::core;
using movra::components::sample_uniform;

constexpr std::uint64_t kDim = 10;
constexpr std::uint64_t kPop = 100;
constexpr double kLo = -5.0, kHi = 5.0;

struct UniformResample : Generator {
    std::vector<Genotype> generate(const Population& pop, Ctx& ctx) const override {
        std::vector<Genotype> out;
        out.reserve(pop.size());
        for (std::size_t i = 0; i < pop.size(); ++i) out.push_back(sample_uniform(ctx.space, ctx.rng));
        return out;
    }
    ComponentMeta meta() const override { return ComponentMeta("gen/bench-resample"); }
};

struct Generational : Replacer {
    void replace(Population& pop, std::vector<Genotype> offspring, std::vector<double> fitness,
                 Ctx&) const override {
        pop.individuals = std::move(offspring);
        pop.fitness = std::move(fitness);
    }
    ComponentMeta meta() const override { return ComponentMeta("replace/bench-generational"); }
};

// The value is the first coordinate: varied enough for the best to move,
// cheap enough to cost nothing.
struct FirstCoordinate : Problem {
    SearchSpace space_ = SearchSpace::checked({Block::float_block(kLo, kHi, kDim)});
    const SearchSpace& space() const override { return space_; }
    std::vector<double> evaluate_batch(std::span<const Genotype> batch) const override {
        std::vector<double> out(batch.size());
        for (std::size_t i = 0; i < batch.size(); ++i) out[i] = batch[i][0].as_float()[0];
        return out;
    }
};

struct Outcome {
    Genotype best_x;
    double best_f;
    std::uint64_t evals;
};

// The same random search as one loop: the initial population from the
// initialiser's stream, then generations drawn from stage 0's generator stream.
Outcome direct(const FirstCoordinate& problem, std::uint64_t seed, std::uint64_t budget) {
    const SearchSpace& space = problem.space();
    RngStream init_rng = RngStream::from_master(seed, {0, role::kInitializer});
    RngStream gen_rng = RngStream::from_master(seed, {0, role::generator(0)});
    std::optional<double> best;
    Genotype best_x;
    std::uint64_t used = 0;
    std::vector<Genotype> batch;
    auto evaluate = [&] {
        for (Genotype& g : batch) movra::components::clamp_into(g, space);
        std::vector<double> values = problem.evaluate_batch(batch);
        for (std::size_t i = 0; i < values.size(); ++i) {
            ++used;
            if (!best || improves(values[i], *best)) {
                best = values[i];
                best_x = batch[i];
            }
        }
    };
    for (std::uint64_t i = 0; i < kPop; ++i) batch.push_back(sample_uniform(space, init_rng));
    evaluate();
    while (budget - used >= kPop) {
        batch.clear();
        for (std::uint64_t i = 0; i < kPop; ++i) batch.push_back(sample_uniform(space, gen_rng));
        evaluate();
    }
    return {best_x, *best, used};
}

template <class F>
double best_seconds(int repeats, F&& f) {
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t budget = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2'000'000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;

    Registry reg;
    movra::components::register_init(reg);
    movra::components::register_boundary(reg);
    reg.register_generator("gen/bench-resample",
                           [](const json::Value&) { return make_built<Generator, UniformResample>(); });
    reg.register_replacer("replace/bench-generational",
                          [](const json::Value&) { return make_built<Replacer, Generational>(); });

    AlgorithmSpec spec;
    spec.name = "random-search";
    spec.pop_size = kPop;
    spec.init = {"init/uniform", json::Object{}};
    spec.boundary = {"boundary/clamp", json::Object{}};
    spec.stages.push_back({{"gen/bench-resample", json::Object{}}, {"replace/bench-generational", json::Object{}}, {}});
    spec.termination.budget = budget;

    FirstCoordinate problem;
    auto built = Engine::from_spec(spec, reg, problem.space());
    if (!built) {
        std::fprintf(stderr, "%s\n", built.error().display().c_str());
        return 1;
    }
    const Engine& engine = *built;
    const std::uint64_t seed = 12345;

    // Both compute the same thing before anything is timed.
    auto check = engine.run(problem, seed, 0);
    const Outcome peer = direct(problem, seed, budget);
    if (!check || check->best_f != peer.best_f || check->best_x != peer.best_x ||
        check->evals_used != peer.evals) {
        std::fprintf(stderr, "engine and direct loop disagree\n");
        return 1;
    }

    const double t_engine = best_seconds(repeats, [&] {
        auto r = engine.run(problem, seed, 0);
        if (!r) std::abort();
    });
    const double t_direct = best_seconds(repeats, [&] { (void)direct(problem, seed, budget); });
    const double n = static_cast<double>(check->evals_used);
    std::printf("random search, dim %llu, pop %llu, %llu evaluations, best of %d runs\n",
                static_cast<unsigned long long>(kDim), static_cast<unsigned long long>(kPop),
                static_cast<unsigned long long>(check->evals_used), repeats);
    std::printf("  engine       %8.1f ns/eval\n", t_engine / n * 1e9);
    std::printf("  direct loop  %8.1f ns/eval  (peer: same streams, no engine)\n", t_direct / n * 1e9);
    std::printf("  engine cost  %8.1f ns/eval  (difference)\n", (t_engine - t_direct) / n * 1e9);
    return 0;
}
