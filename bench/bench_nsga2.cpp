// Wall time of NSGA-II runs and of non-dominated sorting alone.
//
// Runs (population 100, 25,000 evaluations, the default settings of
// mo_nsga2): ZDT1 with 30 variables, DTLZ2 with 3 objectives and 12
// variables, WFG4 with 3 objectives, k = 4, l = 20. Sorting: 1,000 and 10,000
// random points with 2 and 3 objectives (or the points of a file).
//
//   bench_nsga2                      table, best of 5 (runs) or 7 (sorts)
//   bench_nsga2 --quick              one repetition each (smoke runs)
//   bench_nsga2 --csv                what,ms
//   bench_nsga2 --fronts DIR         also write each run's first front to DIR/<name>.txt
//   bench_nsga2 --sort FILE          sort the points of FILE (one row per line) and
//                                    print the rank of every point, then the time
//
// bench/bench_nsga2_peers.py runs this and prints pymoo's figures beside it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "components/nsga2/nsga2.hpp"
#include "components/nsga2/sorting.hpp"
#include "core/rng.hpp"
#include "problems/dtlz.hpp"
#include "problems/wfg.hpp"
#include "problems/zdt.hpp"
#include "timing.hpp"

using namespace movra;
using movra::bench::best_ms;

namespace {

core::Rows random_points(std::size_t n, std::size_t m, std::uint64_t seed) {
    core::RngStream rng = core::RngStream::from_master(seed, {n, m});
    core::Rows rows(n, std::vector<double>(m));
    for (auto& r : rows)
        for (double& v : r) v = rng.next_f64();
    return rows;
}

int sort_file(const char* path) {
    std::ifstream f(path);
    core::Rows rows;
    for (std::string line; std::getline(f, line);) {
        std::istringstream in(line);
        auto& r = rows.emplace_back();
        for (double v; in >> v;) r.push_back(v);
    }
    std::vector<std::size_t> rank(rows.size());
    const auto fronts = components::fast_non_dominated_sort(rows);
    for (std::size_t k = 0; k < fronts.size(); ++k)
        for (std::size_t i : fronts[k]) rank[i] = k;
    for (std::size_t r : rank) std::printf("%zu\n", r);
    std::printf("ms %.6f\n", best_ms(7, [&] { components::fast_non_dominated_sort(rows); }));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool csv = false, quick = false;
    const char* fronts_dir = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--csv") == 0) csv = true;
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
        if (std::strcmp(argv[i], "--fronts") == 0 && i + 1 < argc) fronts_dir = argv[++i];
        if (std::strcmp(argv[i], "--sort") == 0 && i + 1 < argc) return sort_file(argv[++i]);
    }
    struct Run {
        const char* name;
        std::unique_ptr<core::MoProblem> problem;
    };
    std::vector<Run> runs;
    runs.push_back({"zdt1", std::make_unique<problems::Zdt>(problems::Zdt::make(1, 30).value())});
    runs.push_back({"dtlz2", std::make_unique<problems::Dtlz>(problems::Dtlz::make(2, 3, 12).value())});
    runs.push_back({"wfg4", std::make_unique<problems::Wfg>(problems::Wfg::make(4, 3, 4, 20).value())});

    if (csv) std::printf("what,ms\n");
    for (const Run& r : runs) {
        components::MoRunResult last;
        const auto cfg = components::nsga2_defaults(100, 25000, 1);
        const double ms = best_ms(quick ? 1 : 5, [&] { last = components::nsga2_run(*r.problem, cfg).value(); });
        if (csv)
            std::printf("nsga2 %s,%.3f\n", r.name, ms);
        else
            std::printf("nsga2 %-6s pop 100, 25000 evals  %9.2f ms  (front of %zu)\n", r.name, ms,
                        last.front0.size());
        if (fronts_dir) {
            std::ofstream out(std::string(fronts_dir) + "/" + r.name + ".txt");
            out.precision(17);
            for (std::size_t i : last.front0) {
                for (double v : last.objectives[i]) out << ' ' << v;
                out << '\n';
            }
        }
    }
    for (std::size_t m : {2u, 3u})
        for (std::size_t n : {1000u, 10000u}) {
            const core::Rows rows = random_points(n, m, 1);
            std::size_t nfronts = 0;
            const double ms =
                best_ms(quick ? 1 : 7, [&] { nfronts = components::fast_non_dominated_sort(rows).size(); });
            if (csv)
                std::printf("sort %zu x %zu,%.3f\n", n, m, ms);
            else
                std::printf("sort %6zu points, %zu objectives      %9.3f ms  (%zu fronts)\n", n, m, ms,
                            nfronts);
        }
    return 0;
}
