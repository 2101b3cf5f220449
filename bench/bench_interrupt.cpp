// What watching for an interrupt costs the long native calls: each runs with
// no interrupt installed (its polls only count down) and with one installed
// whose check takes a mutex every 100 ms (what the Python bridge does with
// the interpreter lock to look for signals). The baseline is the same call
// without the interrupt, measured in the same process, after both calls are
// checked to give the same result bit for bit.
//
// - Engine runs of 1,000,000 evaluations on BBOB f1: a (1+1) ES in dimension
//   2, the worst case (one evaluation per generation, so per-generation and
//   per-batch polls weigh most against a cheap function), and a real-coded GA
//   (population 100, 2-tournaments, which poll too) in dimension 10.
// - NSGA-II runs: ZDT1 with 30 variables, population 100 and 250,000
//   evaluations (variation polls per child), and DTLZ2 with 4 objectives,
//   population 1,000 and 50,000 evaluations (the sort of more than three
//   objectives polls per member and per dominance test).
// - The Bayesian signed-rank test of 30 pairs with 1,000,000 draws (a poll
//   per batch of eight draws).
// Last, the cost of one poll on its fast path.
//
// Usage: bench_interrupt [pairs=21]   (--quick: 3 pairs, shorter calls)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "components/builtins.hpp"
#include "components/nsga2/nsga2.hpp"
#include "core/engine.hpp"
#include "core/interrupt.hpp"
#include "core/json.hpp"
#include "problems/bbob.hpp"
#include "problems/dtlz.hpp"
#include "problems/zdt.hpp"
#include "stats/bayesian.hpp"
#include "timing.hpp"

namespace {

using namespace movra;
using namespace movra::core;

using movra::bench::Clock;
using movra::bench::seconds_since;

// The interrupt the Python bridge installs, with a mutex for the lock.
struct Watch {
    std::mutex interpreter_lock;
    long checks = 0;
    Interrupt interrupt{[this] {
        std::lock_guard<std::mutex> held(interpreter_lock);
        ++checks;
        return false;
    }};
};

// Runs `call` (which returns whether it gave the expected result) without
// and with the watch, in pairs of alternating order so that the drifts of a
// shared machine hit both alike; the overhead is the median of the pairs'
// ratios.
bool compare(const char* label, const char* unit, double units, int pairs,
             const std::function<bool()>& call) {
    Watch watch;
    double best_plain = 1e300, best_watched = 1e300;
    std::vector<double> ratios;
    for (int i = 0; i < pairs; ++i) {
        double t[2];
        for (int k = 0; k < 2; ++k) {
            const bool with_watch = (i + k) % 2 == 1;
            std::optional<InterruptScope> scope;
            if (with_watch) scope.emplace(watch.interrupt);
            const auto t0 = Clock::now();
            const bool same = call();
            t[with_watch ? 1 : 0] = seconds_since(t0);
            if (!same) {
                std::fprintf(stderr, "%s: the %s call differs from the expected result\n", label,
                             with_watch ? "watched" : "plain");
                return false;
            }
        }
        best_plain = std::min(best_plain, t[0]);
        best_watched = std::min(best_watched, t[1]);
        ratios.push_back(t[1] / t[0]);
    }
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    std::printf("%s: %.0f %s, %d pairs of calls\n", label, units, unit, pairs);
    std::printf("  no interrupt (baseline) %8.2f ms  %8.1f ns/%s  (best call)\n", best_plain * 1e3,
                best_plain / units * 1e9, unit);
    std::printf("  watched every 100 ms    %8.2f ms  %8.1f ns/%s  (best call; %ld checks in all)\n",
                best_watched * 1e3, best_watched / units * 1e9, unit, watch.checks);
    std::printf("  overhead                %+8.2f %%  (median of the pairs; spread %+.2f .. %+.2f %%)\n",
                (median - 1.0) * 100.0, (ratios.front() - 1.0) * 100.0, (ratios.back() - 1.0) * 100.0);
    return true;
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

bool bench_engine(const char* label, const std::string& spec_json, std::size_t dim, int pairs) {
    Registry reg;
    components::register_builtins(reg);
    auto problem = problems::BbobProblem::make(1, dim, 1);
    if (!problem) return false;
    auto engine = Engine::from_spec(parse(spec_json), reg, problem->space());
    if (!engine) {
        std::fprintf(stderr, "%s\n", engine.error().display().c_str());
        return false;
    }
    const auto expected = engine->run(*problem, 7, 0);
    if (!expected) return false;
    return compare(label, "eval", static_cast<double>(expected->evals_used), pairs, [&] {
        const auto r = engine->run(*problem, 7, 0);
        return r && *r == *expected;
    });
}

bool same_run(const components::MoRunResult& a, const components::MoRunResult& b) {
    if (a.objectives != b.objectives || a.front0 != b.front0 || a.evals_used != b.evals_used ||
        a.individuals.size() != b.individuals.size())
        return false;
    for (std::size_t i = 0; i < a.individuals.size(); ++i)
        for (std::size_t j = 0; j < a.individuals[i].size(); ++j)
            if (a.individuals[i][j].as_float() != b.individuals[i][j].as_float()) return false;
    return true;
}

bool bench_nsga2(const char* label, const MoProblem& problem, std::size_t pop, std::uint64_t budget,
                 int pairs) {
    const components::Nsga2Config cfg = components::nsga2_defaults(pop, budget, 3);
    const auto expected = components::nsga2_run(problem, cfg);
    if (!expected) {
        std::fprintf(stderr, "%s: %s\n", label, expected.error().display().c_str());
        return false;
    }
    return compare(label, "eval", static_cast<double>(expected->evals_used), pairs, [&] {
        const auto r = components::nsga2_run(problem, cfg);
        return r && same_run(*r, *expected);
    });
}

bool bench_signed_rank(std::uint64_t samples, int pairs) {
    std::vector<double> x(30), y(30);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = 0.1 * static_cast<double>(i);
        y[i] = x[i] + 0.05 * static_cast<double>(i % 7) - 0.1;
    }
    const auto expected = stats::bayesian::bayesian_signed_rank(x, y, 0.02, samples, 1);
    if (!expected) return false;
    char label[96];
    std::snprintf(label, sizeof label, "Bayesian signed-rank, 30 pairs, %llu draws",
                  static_cast<unsigned long long>(samples));
    return compare(label, "draw", static_cast<double>(samples), pairs, [&] {
        const auto r = stats::bayesian::bayesian_signed_rank(x, y, 0.02, samples, 1);
        return r && r->p_left == expected->p_left && r->p_rope == expected->p_rope &&
               r->p_right == expected->p_right;
    });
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
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int pairs = quick ? 3 : argc > 1 ? std::atoi(argv[1]) : 21;
    const std::uint64_t scale = quick ? 10 : 1;

    const std::string es = R"({"kind": "gen/step", "rate": 1.0,
        "dist": {"kind": "gaussian", "mean": 0.0, "sigma": 0.3}})";
    const std::string ga = R"({"kind": "gen/ga-real", "tournament_k": 2, "pc": 0.9,
        "eta_c": 15.0, "eta_m": 20.0})";
    bool ok = bench_engine("(1+1) ES on BBOB f1, dim 2", one_stage(es, 1, 1'000'000 / scale), 2, pairs);
    ok = bench_engine("GA (pop 100, 2-tournaments) on BBOB f1, dim 10",
                      one_stage(ga, 100, 1'000'000 / scale), 10, pairs) && ok;

    const auto zdt1 = problems::Zdt::make(1, 30);
    const auto dtlz2 = problems::Dtlz::make(2, 4, 12);
    if (!zdt1 || !dtlz2) return 1;
    ok = bench_nsga2("NSGA-II on ZDT1, 30 variables, pop 100", *zdt1, 100, 250'000 / scale, pairs) && ok;
    ok = bench_nsga2("NSGA-II on DTLZ2, 4 objectives, pop 1000", *dtlz2, 1000, 50'000 / scale, pairs) && ok;
    ok = bench_signed_rank(1'000'000 / scale, pairs) && ok;

    poll_cost();
    return ok ? 0 : 1;
}
