/*
 * Tests the general hypervolume, the two-objective hypervolume and IGD in several ways: against
 * hand-computed fronts, against literal reference implementations that must match bit for bit, and
 * against oracle values read from a data file. Random fronts come from a local 64-bit linear
 * congruential generator with a fixed seed, so every run sees the same inputs. Refusal tests fix
 * both the wording and the order of checks: non-finite scans come before emptiness and shape
 * checks. Other tests run the indicators under a thread interrupt, to show that polling leaves
 * results unchanged and that a stop ends a long computation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "data/interrupt_test_support.hpp"
#include "stats/indicators.hpp"

using namespace movra::stats;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Rows may differ in length, which lets the refusal tests build ragged fronts.
Front rows(std::initializer_list<std::initializer_list<double>> r) { return Front(r); }

// Folds a result into one string so a refusal compares with a single EXPECT_EQ; an unexpected
// success shows its value in the failure text.
std::string refusal(const StatsResult<double>& r) {
    if (r) return "accepted with " + std::to_string(*r);
    return r.error().message();
}

// One case of indicators_oracle.txt (written by indicators_oracle.py beside
// the data, from moocore).
struct OracleCase {
    // "hv" selects the hypervolume check; any other kind is treated as IGD by the oracle test.
    std::string kind;
    std::size_t m = 0;
    // Filled only for hv cases; IGD cases use reference instead.
    std::vector<double> ref;
    Front front, reference;
    double expected = 0.0;
};

// Each line holds the kind, the objective count m, the front size n and the reference size n_ref.
// For hv a reference point of m values follows, then n*m front values, n_ref*m reference values
// and the expected result. Blank lines and lines starting with # are skipped. If the file cannot
// be opened, EXPECT_TRUE records a failure and an empty list comes back.
std::vector<OracleCase> oracle_cases() {
    std::ifstream in(MOVRA_TEST_DATA "/indicators_oracle.txt");
    EXPECT_TRUE(in) << "cannot open indicators_oracle.txt";
    std::vector<OracleCase> out;
    std::string line;
    auto read_rows = [](std::istringstream& words, std::size_t n, std::size_t m) {
        std::vector<double> v(n * m);
        for (double& x : v) {
            std::string w;
            words >> w;
            // Tokens are read as strings and converted with strtod, so an exhausted line yields 0
            // rather than leaving the stream in a failed state.
            x = std::strtod(w.c_str(), nullptr);
        }
        // The n*m flat values are cut into n rows of m objectives.
        return Front::rectangular(v, m);
    };
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        OracleCase c;
        std::size_t n = 0, n_ref = 0;
        words >> c.kind >> c.m >> n >> n_ref;
        if (c.kind == "hv") {
            const Front ref = read_rows(words, 1, c.m);
            c.ref.assign(ref.flat().begin(), ref.flat().end());
        }
        c.front = read_rows(words, n, c.m);
        c.reference = read_rows(words, n_ref, c.m);
        std::string w;
        words >> w;
        c.expected = std::strtod(w.c_str(), nullptr);
        out.push_back(std::move(c));
    }
    return out;
}

// The recursion exactly as written down, with no shortcut: every level
// sorts its copy, builds the whole limit set and filters it in one pass.
using Rows = std::vector<std::vector<double>>;

// Keeps the rows not weakly dominated under minimisation, in input order. A candidate is dropped
// if some kept row is <= it in every objective, so of two equal rows only the first survives.
// Otherwise every kept row the candidate weakly dominates is removed before the candidate is
// appended.
Rows prune_dominated_literal(const Rows& points) {
    Rows kept;
    for (const auto& c : points) {
        auto at_most = [](const std::vector<double>& a, const std::vector<double>& b) {
            for (std::size_t j = 0; j < a.size(); ++j)
                if (!(a[j] <= b[j])) return false;
            return true;
        };
        bool dropped = false;
        for (const auto& w : kept) dropped = dropped || at_most(w, c);
        if (dropped) continue;
        Rows next;
        for (auto& w : kept)
            if (!at_most(c, w)) next.push_back(w);
        next.push_back(c);
        kept = std::move(next);
    }
    return kept;
}

// Inclusion-exclusion over points sorted by the last objective: each point adds its box minus the
// hypervolume of its limit set, meaning every later point raised to at least this point in each
// objective, then pruned. Example, ref {4,4} and points {3,1},{2,2},{1,3}: box 3, limit
// {3,2},{3,3} prunes to {3,2} of volume 2, so sum 1. Next, box 4, limit {2,3} of volume 2, so sum
// 3. The last point adds its box 3, giving 6.
double hv_literal(Rows points, const std::vector<double>& ref) {
    if (points.empty()) return 0.0;
    const std::size_t m = ref.size();
    std::stable_sort(points.begin(), points.end(),
                     [m](const auto& a, const auto& b) { return a[m - 1] < b[m - 1]; });
    double sum = 0.0;
    for (std::size_t k = 0; k < points.size(); ++k) {
        double incl = 1.0;
        for (std::size_t j = 0; j < m; ++j) incl = incl * (ref[j] - points[k][j]);
        // The last point has no later points and so no limit set; its whole box counts.
        if (k + 1 == points.size()) return sum + incl;
        Rows limit;
        for (std::size_t i = k + 1; i < points.size(); ++i) {
            std::vector<double> q(m);
            for (std::size_t j = 0; j < m; ++j) q[j] = std::max(points[i][j], points[k][j]);
            limit.push_back(q);
        }
        sum = sum + (incl - hv_literal(prune_dominated_literal(limit), ref));
    }
    return sum;
}

}  // namespace

// The library must give exactly the bits of the literal recursion, so it has to add the same terms
// in the same order. Only the literal version gets the rows filtered to those strictly inside the
// reference.
TEST(Hypervolume, SameBitsAsTheRecursionWithoutShortcuts) {
    // Values on coarse grids force ties in every objective, the last one
    // included, and repeated rows; fine values give general positions.
    std::uint64_t state = 12345;
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Keeps the top 53 bits of the state, scaled by 2^-53 to a double in [0,1).
        return static_cast<double>(state >> 11) * 0x1.0p-53;
    };
    // A grid of 0 selects unrounded values.
    for (const double grid : {4.0, 16.0, 0.0}) {
        for (std::size_t m : {1, 3, 4, 5}) {
            for (int trial = 0; trial < 20; ++trial) {
                // Between 1 and 30 rows per trial.
                const std::size_t n = 1 + static_cast<std::size_t>(next() * 30);
                Rows pts(n, std::vector<double>(m));
                for (auto& row : pts)
                    for (double& v : row) v = grid > 0 ? std::floor(next() * grid) / grid : next();
                // With grid 16 the values reach 15/16, so the reference 0.875 = 14/16 puts some
                // rows exactly on it and some beyond; with grid 4 every value stays at or below
                // 0.75.
                const std::vector<double> ref(m, grid > 0 ? 0.875 : 1.0);
                Rows inside;
                for (const auto& row : pts) {
                    bool below = true;
                    for (std::size_t j = 0; j < m; ++j) below = below && row[j] < ref[j];
                    if (below) inside.push_back(row);
                }
                const auto hv = hypervolume(Front(pts), ref);
                ASSERT_TRUE(hv);
                // EXPECT_EQ on doubles demands identical bits, not closeness.
                EXPECT_EQ(*hv, hv_literal(inside, ref)) << "m=" << m << " n=" << n << " grid=" << grid;
            }
        }
    }
}

// Rows on or beyond the reference add nothing: in {{4,1},{1,4},{2,2}} with ref {4,4} only {2,2}
// lies inside, giving 2*2 = 4.
TEST(Hypervolume, SmallFrontsOfKnownVolume) {
    const struct {
        Front front;
        std::vector<double> ref;
        double volume;
    } cases[] = {
        {rows({{1, 3}, {2, 2}, {3, 1}}), {4, 4}, 6.0},
        {rows({{1, 3}, {2, 2}, {3, 1}, {2.5, 2.5}}), {4, 4}, 6.0},  // a dominated row
        {rows({{1, 3}, {2, 2}, {3, 1}, {1, 3}}), {4, 4}, 6.0},      // a repeated row
        {rows({{4, 1}, {1, 4}, {2, 2}}), {4, 4}, 4.0},              // rows on the reference
        {rows({{5, 5}, {4, 0}}), {4, 4}, 0.0},                      // nothing inside
        {rows({{1, 1, 0}, {0, 0, 1}}), {2, 2, 2}, 5.0},
        {rows({{1, 2, 3}, {2, 3, 1}, {3, 1, 2}}), {4, 4, 4}, 13.0},
        {rows({{1, 1, 1}}), {2, 2, 2}, 1.0},
        {rows({{1, 1, 1}, {1, 1, 1}, {1.5, 1.5, 1.5}}), {2, 2, 2}, 1.0},
        {rows({{3, 0, 0}, {0, 3, 3}}), {3, 4, 4}, 3.0},  // on the reference in one objective
        {rows({{3}, {1}, {2}}), {4}, 3.0},
        {rows({{1, 1, 1, 1}, {0, 2, 2, 2}}), {2, 2, 2, 2}, 1.0},
        {Front{}, {1, 1, 1}, 0.0},
    };
    for (const auto& c : cases) {
        const auto hv = hypervolume(c.front, c.ref);
        ASSERT_TRUE(hv) << hv.error().message();
        EXPECT_EQ(*hv, c.volume);
    }
    // The two-objective routine must agree on the plain staircase.
    const auto hv2 = hypervolume_2d(rows({{1, 3}, {2, 2}, {3, 1}}), {4, 4});
    ASSERT_TRUE(hv2);
    EXPECT_EQ(*hv2, 6.0);
}

// The front is scanned first, then the reference counted from 0 again. The scan precedes the shape
// checks, which is why the ragged front {1,2},{3} with a NaN reference reports index 0.
TEST(Hypervolume, RefusalsInCheckOrder) {
    const struct {
        Front front;
        std::vector<double> ref;
        const char* message;
    } cases[] = {
        {rows({{1, kNaN}}), {4, 4}, "hypervolume: non-finite value at flat index 1"},
        // The reference point counts from 0 again.
        {rows({{1, 2}}), {4, kInf}, "hypervolume: non-finite value at flat index 1"},
        {rows({{1, 2}, {3}}), {kNaN, 4}, "hypervolume: non-finite value at flat index 0"},
        {Front{}, {}, "hypervolume: ref_point must have at least 1 objective, got 0"},
        {rows({{1, 2}}), {}, "hypervolume: ref_point must have at least 1 objective, got 0"},
        {rows({{1, 2}, {1, 2, 3}}), {4, 4},
         "hypervolume: front row 1 has 3 objectives, expected 2 (matching ref_point)"},
        {rows({{1, 2, 3}, {}}), {4, 4, 4},
         "hypervolume: front row 1 has 0 objectives, expected 3 (matching ref_point)"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(hypervolume(c.front, c.ref)), c.message);

    // The two-objective routine refuses an empty front, where the general one returns 0, yet a
    // non-finite reference is reported even with an empty front.
    const struct {
        Front front;
        std::array<double, 2> ref;
        const char* message;
    } cases_2d[] = {
        {Front{}, {1, 1}, "hypervolume_2d: front is empty"},
        {Front{}, {1, kNaN}, "hypervolume_2d: non-finite value at flat index 1"},
        {rows({{1, 2}, {-kInf, 0}}), {4, 4}, "hypervolume_2d: non-finite value at flat index 2"},
        {rows({{1, 2}, {1, 2, 3}}), {4, 4},
         "hypervolume_2d: front row 1 has 3 objectives, expected exactly 2"},
    };
    for (const auto& c : cases_2d) EXPECT_EQ(refusal(hypervolume_2d(c.front, c.ref)), c.message);
}

TEST(Hypervolume, RowOrderDoesNotChangeTheVolume) {
    // Reversing the rows changes the order of the sums only where rows tie in
    // the last objective; here none do, so the bits stay.
    const Front a = rows({{0.1, 0.8, 0.5}, {0.4, 0.4, 0.6}, {0.8, 0.1, 0.3}, {0.3, 0.6, 0.2}});
    const Front b = rows({{0.3, 0.6, 0.2}, {0.8, 0.1, 0.3}, {0.4, 0.4, 0.6}, {0.1, 0.8, 0.5}});
    const std::vector<double> ref{1, 1, 1};
    EXPECT_EQ(*hypervolume(a, ref), *hypervolume(b, ref));
}

// The area as the sweep over the whole sorted front gives it.
double hv_2d_literal(std::vector<std::pair<double, double>> pts, double r1, double r2) {
    std::vector<std::pair<double, double>> inside;
    for (const auto& p : pts)
        if (p.first < r1 && p.second < r2) inside.push_back(p);
    // Pairs sort by the first objective, then by the second.
    std::sort(inside.begin(), inside.end());
    std::vector<std::pair<double, double>> steps;
    for (const auto& p : inside)
        if (steps.empty() || p.second < steps.back().second) steps.push_back(p);
    double sum = 0.0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Each step's rectangle runs to the next step's first objective, or to r1 for the last.
        // For {1,3},{2,2},{3,1} with r 4,4 the sum is 1*1 + 1*2 + 1*3 = 6.
        const double next = i + 1 < steps.size() ? steps[i + 1].first : r1;
        sum = sum + (next - steps[i].first) * (r2 - steps[i].second);
    }
    return sum;
}

// Large fronts are sorted in blocks and merged: the same bits as one sweep
// over the whole sorted front, whatever the row order, for fronts whose every
// point is a step, random fronts, and coarse grids full of equal rows and of
// zeros of both signs.
TEST(Hypervolume, LargeTwoObjectiveFrontsGiveTheSweepsBits) {
    std::uint64_t state = 99;
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) * 0x1.0p-53;
    };
    const std::size_t n = 700'000;  // three blocks and a part
    for (int kind = 0; kind < 3; ++kind) {
        std::vector<std::pair<double, double>> pts(n);
        for (auto& [a, b] : pts) {
            a = next();
            // Kind 0 puts every point on the line a + b = 1, so none dominates another; kind 1 is
            // random in both objectives.
            b = kind == 0 ? 1.0 - a : next();
            if (kind == 2) {
                // Kind 2 rounds to sixteenths and flips the sign of the first objective at random,
                // so a zero becomes either 0.0 or -0.0 and many rows repeat.
                a = std::floor(a * 16) / 16 * (next() < 0.5 ? -1.0 : 1.0);
                b = std::floor(b * 16) / 16;
            }
        }
        const double want = hv_2d_literal(pts, 1.0, 1.0);
        Front front, reversed;
        for (const auto& [a, b] : pts) front.push_row(std::vector<double>{a, b});
        for (auto it = pts.rbegin(); it != pts.rend(); ++it)
            reversed.push_row(std::vector<double>{it->first, it->second});
        const auto hv = hypervolume_2d(front, {1.0, 1.0});
        ASSERT_TRUE(hv);
        EXPECT_EQ(*hv, want) << "kind " << kind;
        // Reversed input must give the same bits, so the block sort and merge cannot depend on
        // input order.
        EXPECT_EQ(*hypervolume_2d(reversed, {1.0, 1.0}), want) << "kind " << kind;
        EXPECT_EQ(*statstest::under_patient_interrupt([&] { return hypervolume_2d(front, {1.0, 1.0}); }),
                  want)
            << "kind " << kind;
    }
}

// Every indicator polls the thread's interrupt: a stop ends a long
// computation, and polling changes nothing.
TEST(Indicators, AStopEndsTheWork) {
    std::uint64_t state = 7;
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) * 0x1.0p-53;
    };
    // Points on a sphere: none dominates another.
    Front sphere;
    // Each row is scaled to unit length, so every coordinate is at most 1 and every row lies
    // inside the reference 1.1.
    for (int i = 0; i < 60; ++i) {
        std::vector<double> row(5);
        double norm = 0.0;
        for (double& v : row) {
            v = next();
            norm += v * v;
        }
        for (double& v : row) v /= std::sqrt(norm);
        sphere.push_row(row);
    }
    const std::vector<double> ref(5, 1.1);
    const auto plain = hypervolume(sphere, ref);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*statstest::under_patient_interrupt([&] { return hypervolume(sphere, ref); }), *plain);
    EXPECT_TRUE(statstest::stops_when_interrupted([&] { return hypervolume(sphere, ref); }));

    Front line;
    // 1000 points on the line x + y = 1, none dominated, used as both front and reference for IGD.
    for (int i = 0; i < 1000; ++i) line.push_row(std::vector<double>{i / 1000.0, 1.0 - i / 1000.0});
    EXPECT_TRUE(statstest::stops_when_interrupted([&] { return hypervolume_2d(line, {2.0, 2.0}); }));
    EXPECT_TRUE(statstest::stops_when_interrupted([&] { return igd(line, line); }));
}

// The expected values are mean Euclidean distances from each reference row to its nearest front
// row: {3,4} is 5 from {0,0} and {0,0} is 0, so the mean is 2.5.
TEST(Igd, MeanDistanceToTheNearestRow) {
    const auto v = igd(rows({{0, 0}}), rows({{3, 4}, {0, 0}}));
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, 2.5);
    // The nearest row is taken per reference row; distances of the other
    // rows do not count.
    const auto w = igd(rows({{0, 0, 0}, {10, 10, 10}}), rows({{0, 0, 2}, {10, 10, 13}}));
    ASSERT_TRUE(w);
    EXPECT_EQ(*w, 2.5);
}

// The order is: front scan, reference scan, empty front, empty reference, zero objectives, ragged
// front, then a reference width that differs from the front's.
TEST(Igd, RefusalsInCheckOrder) {
    const struct {
        Front front, reference;
        const char* message;
    } cases[] = {
        {rows({{0, kNaN}}), rows({{1, 1}}), "igd: non-finite value at flat index 1"},
        {rows({{0, 0}}), rows({{kInf, 0}}), "igd: non-finite value at flat index 0"},
        {Front{}, rows({{kNaN}}), "igd: non-finite value at flat index 0"},
        {Front{}, Front{}, "igd: front is empty"},
        {rows({{0, 0}}), Front{}, "igd: reference_front is empty"},
        {rows({{}}), rows({{1}}), "igd: front rows must have at least 1 objective, got 0"},
        {rows({{0, 0}, {1, 2, 3}}), rows({{1, 1}}),
         "igd: ragged front, row 0 has 2 objectives, row 1 has 3"},
        {rows({{0, 0}}), rows({{1, 1}, {1}}),
         "igd: reference_front row 1 has 1 objectives, expected 2 (matching front)"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(igd(c.front, c.reference)), c.message);
}

TEST(Indicators, AgreeWithMoocoreOnRandomFronts) {
    int hv_cases = 0, igd_cases = 0;
    for (const auto& c : oracle_cases()) {
        const bool hv = c.kind == "hv";
        (hv ? hv_cases : igd_cases) += 1;
        const auto v = hv ? hypervolume(c.front, c.ref) : igd(c.front, c.reference);
        ASSERT_TRUE(v) << v.error().message();
        // The tolerance is relative, 1e-12 of the expected value.
        EXPECT_NEAR(*v, c.expected, 1e-12 * std::fabs(c.expected))
            << c.kind << " m=" << c.m << " n=" << c.front.n_rows();
    }
    // The fixed counts make a truncated or misread data file fail instead of passing on fewer
    // cases.
    EXPECT_EQ(hv_cases, 15);
    EXPECT_EQ(igd_cases, 8);
}
