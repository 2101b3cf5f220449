#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "components/nsga2.hpp"
#include "problems/dtlz.hpp"
#include "problems/wfg.hpp"
#include "problems/zdt.hpp"

using namespace movra;
using components::MoRunResult;
using components::Nsga2Config;

namespace {

Nsga2Config settings(std::size_t pop, std::uint64_t budget, std::uint64_t seed) {
    Nsga2Config c;
    c.pop_size = pop;
    c.budget = budget;
    c.seed = seed;
    c.eta_c = 20.0;
    c.eta_m = 20.0;
    c.p_c = 0.9;
    c.p_c_bin = 0.9;
    c.p_c_cat = 0.9;
    return c;
}

// Hypervolume of two-objective points against a reference point: the area
// they dominate inside it, swept in ascending f1.
double hypervolume2(core::Rows pts, double r1, double r2) {
    std::erase_if(pts, [&](const auto& p) { return !(p[0] < r1 && p[1] < r2); });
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
    for (std::size_t i : r.front0) out.push_back(r.objectives[i]);
    return out;
}

double pymoo_median() {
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
        EXPECT_EQ(r.evals_used, 25000u);
        hv.push_back(hypervolume2(front_rows(r), 1.1, 1.1));
    }
    std::sort(hv.begin(), hv.end());
    const double ours = hv[2], theirs = pymoo_median();
    EXPECT_NEAR(ours / theirs, 1.0, 0.01) << "ours " << ours << " pymoo " << theirs;
    std::printf("median hypervolume: ours %.6f, pymoo %.6f\n", ours, theirs);
}
