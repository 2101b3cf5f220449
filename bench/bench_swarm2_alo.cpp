// What an ant lion run costs. Every generation draws n(5 + 2·D·T) numbers
// with T = budget / n, so a run draws about 2·D·budget²/n; every one of them
// is part of the result. Measured: the ready-made spec ("gen/alo" with
// "replace/mu-plus-lambda") on BBOB f1 at D = 10 with n = 40, at budgets
// 10^4 and 10^5, and one walk step beside one bare stream output (the peer:
// the same number of outputs drawn in a plain loop, which must leave the
// stream in the same state as the walks).
//
// Usage: bench_swarm2_alo [largest budget=100000]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "components/builtins.hpp"
#include "components/presets.hpp"
#include "components/swarm/ant_lion.hpp"
#include "core/engine.hpp"
#include "problems/bbob.hpp"

namespace {

using namespace movra;

template <class F>
double seconds(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

volatile std::int64_t g_sink = 0;

bool steps() {
    constexpr std::uint64_t kWalk = 100000, kWalks = 5000;
    const core::RngStream start = core::RngStream::from_master(3, {1});
    core::RngStream walked = start, bare = start;
    double best_walk = 1e300, best_bare = 1e300;
    for (int r = 0; r < 5; ++r) {
        best_walk = std::min(best_walk, seconds([&] {
            for (std::uint64_t k = 0; k < kWalks; ++k) g_sink = components::alo_walk(walked, kWalk, kWalk / 2).at;
        }));
        best_bare = std::min(best_bare, seconds([&] {
            std::uint64_t acc = 0;
            for (std::uint64_t k = 0; k < kWalks * kWalk; ++k) acc += bare.next_u64();
            g_sink = static_cast<std::int64_t>(acc);
        }));
    }
    if (!(walked == bare)) {
        std::fprintf(stderr, "the walks and the bare loop drew different numbers of outputs\n");
        return false;
    }
    const double n = static_cast<double>(kWalks * kWalk);
    std::printf("one walk step      %6.2f ns  (coin from the raw output, running min and max)\n", best_walk / n * 1e9);
    std::printf("one stream output  %6.2f ns  (peer: the bare stream, same outputs)\n", best_bare / n * 1e9);
    return true;
}

bool run(const core::Registry& reg, std::uint64_t budget) {
    constexpr std::uint64_t kPop = 40, kDim = 10;
    auto problem = problems::BbobProblem::make(1, kDim, 1);
    auto engine = core::Engine::from_spec(components::presets::alo(kPop, budget), reg, problem->space());
    if (!engine) {
        std::fprintf(stderr, "%s\n", engine.error().display().c_str());
        return false;
    }
    core::Result<core::RunResult, core::EngineError> result = core::unexpected(core::EngineError::empty_population());
    const double secs = seconds([&] { result = engine->run(*problem, 1, 0); });
    if (!result) return false;
    const double t = static_cast<double>(budget / kPop);
    const double draws = static_cast<double>(result->iterations) * kPop * (5.0 + 2.0 * kDim * t);
    std::printf("ant lion, D %llu, n %llu, budget %llu: %llu generations, %.3g draws, %.2f s (%.2f ns per draw), "
                "f - f_opt %.3g\n",
                static_cast<unsigned long long>(kDim), static_cast<unsigned long long>(kPop),
                static_cast<unsigned long long>(budget), static_cast<unsigned long long>(result->iterations), draws,
                secs, secs / draws * 1e9, result->best_f - problem->f_opt);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t largest = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    core::Registry reg;
    components::register_builtins(reg);
    bool ok = steps();
    for (std::uint64_t budget = 10000; budget <= largest; budget *= 10) ok = run(reg, budget) && ok;
    return ok ? 0 : 1;
}
