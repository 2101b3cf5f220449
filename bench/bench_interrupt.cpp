// What watching for an interrupt costs a run: runs of 1,000,000 evaluations
// on BBOB f1 through the engine, with no interrupt installed (the polls only
// count down) and with one installed whose check takes a mutex every 100 ms
// (what the Python bridge does with the interpreter lock to look for
// signals). The baseline is the same run without the interrupt, measured in
// the same process, after both runs are checked to give the same result.
// Two algorithms: a (1+1) ES on f1 in dimension 2, the worst case (one
// evaluation per generation, so per-generation and per-batch polls weigh
// most against a cheap function), and a real-coded GA (population 100,
// 2-tournaments, which poll too) in dimension 10. Last, the cost of one poll
// on its fast path.
//
// Usage: bench_interrupt [evaluations=1000000] [pairs=21]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "components/builtins.hpp"
#include "core/engine.hpp"
#include "core/interrupt.hpp"
#include "core/json.hpp"
#include "problems/bbob.hpp"

namespace {

using namespace movra::core;
using movra::problems::BbobProblem;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

AlgorithmSpec parse(const std::string& text) {
    auto spec = AlgorithmSpec::from_json(text);
    if (!spec) {
        std::fprintf(stderr, "%s\n", spec.error().display().c_str());
        std::exit(1);
    }
    return std::move(spec).value();
}

std::string one_stage(const std::string& generator, std::uint64_t pop, std::uint64_t budget) {
    return R"({"name": "bench", "pop_size": )" + std::to_string(pop) +
           R"(, "init": {"kind": "init/uniform"}, "boundary": {"kind": "boundary/clamp"},)"
           R"( "stages": [{"generator": )" + generator +
           R"(, "replacer": {"kind": "replace/mu-plus-lambda"}}], "termination": {"budget": )" +
           std::to_string(budget) + "}}";
}

bool bench(const char* label, const std::string& spec_json, std::size_t dim, int repeats) {
    Registry reg;
    movra::components::register_builtins(reg);
    auto problem = BbobProblem::make(1, dim, 1);
    if (!problem) return false;
    auto engine = Engine::from_spec(parse(spec_json), reg, problem->space());
    if (!engine) {
        std::fprintf(stderr, "%s\n", engine.error().display().c_str());
        return false;
    }

    std::mutex interpreter_lock;
    long checks = 0;
    Interrupt watch([&] {
        std::lock_guard<std::mutex> held(interpreter_lock);
        ++checks;
        return false;
    });

    const auto plain = engine->run(*problem, 7, 0);
    RunResult watched;
    {
        InterruptScope scope(watch);
        auto r = engine->run(*problem, 7, 0);
        if (!r) return false;
        watched = std::move(r).value();
    }
    if (!plain || !(*plain == watched)) {
        std::fprintf(stderr, "%s: the watched run differs from the plain one\n", label);
        return false;
    }

    // Pairs of runs, in alternating order, so that the drifts of a shared
    // machine hit both alike; the overhead is the median of the pairs' ratios.
    double best_plain = 1e300, best_watched = 1e300;
    std::vector<double> ratios;
    checks = 0;
    for (int i = 0; i < repeats; ++i) {
        double t[2];
        for (int k = 0; k < 2; ++k) {
            const bool with_watch = (i + k) % 2 == 1;
            auto t0 = Clock::now();
            if (with_watch) {
                InterruptScope scope(watch);
                if (!engine->run(*problem, 7, 0)) return false;
            } else if (!engine->run(*problem, 7, 0)) {
                return false;
            }
            t[with_watch ? 1 : 0] = seconds_since(t0);
        }
        best_plain = std::min(best_plain, t[0]);
        best_watched = std::min(best_watched, t[1]);
        ratios.push_back(t[1] / t[0]);
    }
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    const double evals = static_cast<double>(plain->evals_used);
    std::printf("%s: %.0f evaluations, %d pairs of runs\n", label, evals, repeats);
    std::printf("  no interrupt (baseline) %8.2f ms  %6.1f ns/eval  (best run)\n", best_plain * 1e3,
                best_plain / evals * 1e9);
    std::printf("  watched every 100 ms    %8.2f ms  %6.1f ns/eval  (best run; %ld checks in all)\n",
                best_watched * 1e3, best_watched / evals * 1e9, checks);
    std::printf("  overhead                %+8.2f %%  (median of the pairs; spread %+.2f .. %+.2f %%)\n",
                (median - 1.0) * 100.0, (ratios.front() - 1.0) * 100.0, (ratios.back() - 1.0) * 100.0);
    return true;
}

void poll_cost() {
    constexpr long kPolls = 500'000'000;
    Interrupt watch;
    InterruptScope scope(watch);
    auto t0 = Clock::now();
    for (long i = 0; i < kPolls; ++i) {
        asm volatile("" ::: "memory");
    }
    const double empty = seconds_since(t0);
    t0 = Clock::now();
    for (long i = 0; i < kPolls; ++i) {
        asm volatile("" ::: "memory");
        poll_interrupt();
    }
    const double polled = seconds_since(t0);
    std::printf("one poll on its fast path: %.2f ns per iteration against %.2f ns for the empty loop "
                "(%ld iterations)\n",
                polled / kPolls * 1e9, empty / kPolls * 1e9, kPolls);
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t evals = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 21;
    const std::string es = R"({"kind": "gen/step", "rate": 1.0,
        "dist": {"kind": "gaussian", "mean": 0.0, "sigma": 0.3}})";
    const std::string ga = R"({"kind": "gen/ga-real", "tournament_k": 2, "pc": 0.9,
        "eta_c": 15.0, "eta_m": 20.0})";
    bool ok = bench("(1+1) ES on BBOB f1, dim 2", one_stage(es, 1, evals), 2, repeats);
    ok = bench("GA (pop 100, 2-tournaments) on BBOB f1, dim 10", one_stage(ga, 100, evals), 10,
               repeats) && ok;
    poll_cost();
    return ok ? 0 : 1;
}
