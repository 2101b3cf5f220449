/*
 * Runs NSGA-II on ZDT, DTLZ and WFG problems and checks what the runs return. A two-objective
 * hypervolume sweep, itself checked on rectangles, compares the median of five ZDT1 seeds with a
 * median read from a data file. A batch observer records where each evaluated batch starts and how
 * large it is, so the test can show that observed and plain runs are identical and that
 * evaluations are numbered without gaps. Further tests check ZDT5 genotype shapes, the feasibility
 * of DTLZ8's first front and how far WFG4's front lies from its known surface.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "components/nsga2/nsga2.hpp"
#include "components/nsga2/sorting.hpp"
#include "problems/dtlz.hpp"
#include "problems/wfg.hpp"
#include "problems/zdt.hpp"

using namespace movra;
using components::MoRunResult;
using components::Nsga2Config;

namespace {

Nsga2Config settings(std::size_t pop, std::uint64_t budget, std::uint64_t seed) {
    return components::nsga2_defaults(pop, budget, seed);
}

// Hypervolume of two-objective points against a reference point: the area
// they dominate inside it, swept in ascending f1.
double hypervolume2(core::Rows pts, double r1, double r2) {
    // Points not strictly inside the reference box on both objectives dominate no area there, so
    // they are dropped before the sweep.
    std::erase_if(pts, [&](const auto& p) { return !(p[0] < r1 && p[1] < r2); });
    // Lexicographic sort: ascending f1, and for equal f1 the smaller f2 comes first, so the
    // duplicate with larger f2 is then skipped.
    std::sort(pts.begin(), pts.end());
    double area = 0.0, level = r2;
    for (const auto& p : pts)
        if (p[1] < level) {
            area += (r1 - p[0]) * (level - p[1]);
            level = p[1];
        }
    return area;
}

core::Rows front_rows(const MoRunResult& r) {
    core::Rows out;
    // front0 holds indices into objectives, so the front's rows are copied out by index.
    for (std::size_t i : r.front0) out.push_back(r.objectives[i]);
    return out;
}

double pymoo_median() {
    // Only the first line whose first token is "median" is used. A missing file is reported but
    // not fatal, and the 0 returned then makes the ratio check fail.
    std::ifstream f(MOVRA_SOURCE_DIR "/tests/cpp/integration/data/nsga2_hv.txt");
    EXPECT_TRUE(f);
    for (std::string line; std::getline(f, line);) {
        std::istringstream in(line);
        std::string key;
        double v;
        if (in >> key >> v && key == "median") return v;
    }
    ADD_FAILURE() << "no median in nsga2_hv.txt";
    return 0.0;
}

}  // namespace

TEST(Nsga2Hypervolume, Rectangles) {
    EXPECT_DOUBLE_EQ(hypervolume2({{0.5, 0.5}}, 1.0, 1.0), 0.25);
    EXPECT_DOUBLE_EQ(hypervolume2({{0.0, 0.5}, {0.5, 0.0}, {0.6, 0.6}, {2.0, 0.0}}, 1.0, 1.0), 0.75);
}

// Population 100 and 25,000 evaluations on ZDT1 (30 variables): the median
// hypervolume over five seeds is within 1% of pymoo's NSGA-II with the same
// settings (nsga2_hv_oracle.py).
TEST(Nsga2OnZdt, HypervolumeMatchesPymoo) {
    const auto zdt1 = problems::Zdt::make(1, 30).value();
    std::vector<double> hv;
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        const auto r = components::nsga2_run(zdt1, settings(100, 25000, seed)).value();
        // 25000 is a multiple of the population of 100, so the whole budget is expected to be
        // spent.
        EXPECT_EQ(r.evals_used, 25000u);
        hv.push_back(hypervolume2(front_rows(r), 1.1, 1.1));
    }
    std::sort(hv.begin(), hv.end());
    // Five sorted values, so index 2 is the median.
    const double ours = hv[2], theirs = pymoo_median();
    EXPECT_NEAR(ours / theirs, 1.0, 0.01) << "ours " << ours << " pymoo " << theirs;
    std::printf("median hypervolume: ours %.6f, pymoo %.6f\n", ours, theirs);
}

namespace {

// Every batch the observer is shown: first evaluation numbers and sizes.
class Numbers : public components::Nsga2Observer {
public:
    void on_batch(std::uint64_t first, std::span<const core::Genotype> genotypes,
                  std::span<const std::vector<double>>, std::optional<std::span<const double>> violations) override {
        firsts.push_back(first);
        sizes.push_back(genotypes.size());
        // Stays true only while every batch so far has carried violations.
        with_violations = with_violations && violations.has_value();
        // Only exact zeros count as feasible.
        feasible_seen += violations ? std::count(violations->begin(), violations->end(), 0.0) : 0;
    }
    std::vector<std::uint64_t> firsts;
    std::vector<std::size_t> sizes;
    bool with_violations = true;
    std::size_t feasible_seen = 0;
};

bool same(const MoRunResult& a, const MoRunResult& b) {
    return a.individuals == b.individuals && a.objectives == b.objectives && a.front0 == b.front0 &&
           a.evals_used == b.evals_used && a.violations == b.violations;
}

}  // namespace

// The binary ZDT5 and the constrained DTLZ8: both entry points give the same
// run, and the observer is shown evaluations 1 to evals_used without a gap.
TEST(Nsga2OnProblems, ObservedRunsAreTheSameRuns) {
    const problems::Zdt5 zdt5;
    const auto dtlz8 = problems::Dtlz::make(8, 3, 10).value();
    const core::MoProblem* list[] = {&zdt5, &dtlz8};
    for (const core::MoProblem* p : list) {
        // 4010 is not a multiple of 40: the run is expected to stop at 4000, the largest multiple
        // within it, leaving the last ten evaluations unspent.
        const Nsga2Config cfg = settings(40, 4010, 9);
        Numbers seen;
        const MoRunResult observed = components::nsga2_run_observed(*p, cfg, seen).value();
        EXPECT_TRUE(same(observed, components::nsga2_run(*p, cfg).value()));
        EXPECT_EQ(observed.evals_used, 4000u);
        std::uint64_t next = 1;
        // Each batch must start right after the previous one ends, so next - 1 is the number of
        // the last evaluation.
        for (std::size_t i = 0; i < seen.firsts.size(); ++i) {
            EXPECT_EQ(seen.firsts[i], next);
            next += seen.sizes[i];
        }
        EXPECT_EQ(next - 1, observed.evals_used);
        EXPECT_EQ(observed.violations.has_value(), p == &dtlz8);
        EXPECT_EQ(seen.with_violations, p == &dtlz8);
    }
}

TEST(Nsga2OnProblems, BinaryAndConstrainedRuns) {
    const auto zdt5 = components::nsga2_run(problems::Zdt5{}, settings(40, 4000, 3)).value();
    for (const auto& g : zdt5.individuals) {
        ASSERT_EQ(g.size(), 11u);
        EXPECT_EQ(g[0].as_binary().size(), 30u);
    }
    // With no constraints, the run's first front must match a fresh non-dominated sort of the
    // final objectives.
    EXPECT_EQ(zdt5.front0, components::fast_non_dominated_sort(zdt5.objectives)[0]);

    // Once a feasible point exists, the first front holds feasible points only.
    const auto dtlz8 = problems::Dtlz::make(8, 3, 10).value();
    const auto r = components::nsga2_run(dtlz8, settings(40, 8000, 3)).value();
    ASSERT_TRUE(r.violations.has_value());
    // The ASSERT above guarantees the value; the empty fallback only keeps the copy well formed.
    const std::vector<double> v = r.violations.value_or(std::vector<double>{});
    ASSERT_GT(std::count(v.begin(), v.end(), 0.0), 0);
    for (std::size_t i : r.front0) EXPECT_EQ(v[i], 0.0);
    // Violations are expected never to be positive, with 0 meaning feasible.
    for (double x : v) EXPECT_LE(x, 0.0);
}

// WFG4 with three objectives: after 25,000 evaluations the first front lies
// close to the concave front sum (f_m / 2m)^2 = 1.
TEST(Nsga2OnProblems, Wfg4ApproachesItsFront) {
    const auto wfg4 = problems::Wfg::make(4, 3, 4, 20).value();
    const auto r = components::nsga2_run(wfg4, settings(100, 25000, 1)).value();
    // At least half of the population of 100 must lie on the first front.
    ASSERT_GE(r.front0.size(), 50u);
    double worst = 0.0;
    for (std::size_t i : r.front0) {
        const auto& f = r.objectives[i];
        // Scaling f_m by 2m (2, 4 and 6) maps the front onto the unit sphere. For example, (2,0,0)
        // gives s = 1 and a deviation of 0.
        const double s = (f[0] / 2) * (f[0] / 2) + (f[1] / 4) * (f[1] / 4) + (f[2] / 6) * (f[2] / 6);
        worst = std::fmax(worst, std::fabs(std::sqrt(s) - 1.0));
    }
    EXPECT_LT(worst, 0.1);
}
