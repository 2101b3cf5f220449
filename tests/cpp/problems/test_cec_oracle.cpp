// The three suites against values computed outside this library
// (data/cec_oracle.txt, written by data/cec_oracle.py):
//
// - "model": a plain Python transcription of the suites' definitions. Every
//   function must agree with it.
// - "ioh" (CEC 2022, D = 10 and 20) and "opfunu" (CEC 2014 and 2017, D = 10
//   and 30): independent packages over the same published data files. They
//   agree wherever they compute what the organisers' reference code computes;
//   the functions below where they compute something else are listed with the
//   reason, and for those the test checks that the difference is really there
//   (a peer that starts to agree, or a quirk of ours that disappears, shows).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "problems/cec2014.hpp"
#include "problems/cec2017.hpp"
#include "problems/cec2022.hpp"

using namespace movra::problems;

namespace {

struct Row {
    int suite = 0;
    std::uint32_t fid = 0;
    std::size_t dim = 0;
    std::string source;
    double value = 0.0;
    std::vector<double> x;
};

std::vector<Row> read_rows() {
    std::ifstream in(std::string(MOVRA_TEST_DATA) + "/cec_oracle.txt");
    EXPECT_TRUE(in) << "cec_oracle.txt";
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Row r;
        s >> r.suite >> r.fid >> r.dim >> r.source >> r.value;
        double v;
        while (s >> v) r.x.push_back(v);
        EXPECT_EQ(r.x.size(), r.dim) << line.substr(0, 40);
        rows.push_back(std::move(r));
    }
    return rows;
}

double ours(const Row& r) {
    switch (r.suite) {
        case 2014: return Cec2014::make(r.fid, r.dim)->eval_one(r.x);
        case 2017: return Cec2017::make(r.fid, r.dim)->eval_one(r.x);
        case 2022: return Cec2022::make(r.fid, r.dim)->eval_one(r.x);
    }
    ADD_FAILURE() << "suite " << r.suite;
    return 0.0;
}

double rel_diff(double a, double b) { return std::fabs(a - b) / std::fmax(1.0, std::fabs(b)); }

// Functions a peer computes differently on purpose, by (suite, fid).
//
// ioh, CEC 2022:
//   F3: ioh evaluates Schaffer F7 on the scaled and rotated point; the
//       reference code (and this library) evaluates it on x - o alone.
//   F5: ioh multiplies x - o by 5.12/100 before rotating; here Levy is taken
//       at M (x - o) unscaled.
//   F9: ioh leaves the second component (Elliptic, lambda 1e-6) unrotated;
//       here only the fifth is. The difference is small (about 1e-3
//       relative), the weights and the other components agree.
// opfunu, CEC 2014:
//   F17-F22: opfunu permutes x - o before rotating (and leaves most
//       sections unscaled); the hybrids here rotate, then permute, then scale
//       each section by its base function's factor.
//   F23-F27, F29, F30: opfunu's compositions build components its own way
//       (the Elliptic of F23 unshifted, components without their scale
//       factors, hybrids as above). F28 agrees.
// opfunu, CEC 2017 (its classes renumbered after the withdrawn F2 and given
// this suite's data files):
//   F3: opfunu's Zakharov drops the index weight (i + 1) of the linear sum.
//   F5, F8: opfunu's Rastrigin is unscaled (here 5.12/100), and its F8 is the
//       non-continuous Rastrigin where the reference code repeats F5.
//   F6: opfunu scales by 0.5/100 and rotates; the reference code takes
//       Schaffer F7 of x - o alone.
//   F7: opfunu's Lunacek bi-Rastrigin neither doubles the point nor takes
//       signs from o.
//   F9: opfunu scales by 5.12/100; here Levy at M (x - o) - 1 unscaled.
//   F11-F20: opfunu evaluates every hybrid section unscaled, its Schaffer F7
//       section on its own slice and its bi-Rastrigin as in F7; where an Elliptic or Bent Cigar section
//       dominates (F12, F14, F18) the difference is only 1e-6..1e-3.
//   F21-F30: compositions over opfunu's own components, as above.
const std::map<std::string, std::set<std::pair<int, std::uint32_t>>> kDiffers = {
    {"ioh", {{2022, 3}, {2022, 5}, {2022, 9}}},
    {"opfunu",
     [] {
         std::set<std::pair<int, std::uint32_t>> s;
         for (std::uint32_t f = 17; f <= 30; ++f)
             if (f != 28) s.insert({2014, f});
         for (std::uint32_t f = 3; f <= 30; ++f)
             if (f != 4 && f != 10) s.insert({2017, f});
         return s;
     }()},
};

}  // namespace

TEST(CecOracle, AgreesWithTheModelAndThePeers) {
    const std::vector<Row> rows = read_rows();
    ASSERT_GT(rows.size(), 800u);
    // Largest relative difference per (source, suite, fid).
    std::map<std::tuple<std::string, int, std::uint32_t>, double> worst;
    std::set<std::string> sources;
    for (const Row& r : rows) {
        double& w = worst[{r.source, r.suite, r.fid}];
        w = std::fmax(w, rel_diff(ours(r), r.value));
        sources.insert(r.source);
    }
    EXPECT_EQ(sources, (std::set<std::string>{"ioh", "model", "opfunu"}));
    std::size_t agreeing = 0;
    for (const auto& [key, w] : worst) {
        const auto& [source, suite, fid] = key;
        const auto it = kDiffers.find(source);
        const bool differs = it != kDiffers.end() && it->second.count({suite, fid});
        if (differs) {
            EXPECT_GT(w, 1e-7) << source << " now agrees on " << suite << " F" << fid;
        } else {
            EXPECT_LE(w, 1e-11) << source << " " << suite << " F" << fid;
            ++agreeing;
        }
    }
    // model: 30 + 29 + 12 functions; ioh: 9 of 12; opfunu: 17 of 30 and 3 of 29.
    EXPECT_EQ(agreeing, 71u + 9u + 20u);
}
