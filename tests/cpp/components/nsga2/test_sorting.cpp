#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "components/nsga2/sorting.hpp"
#include "core/fault.hpp"
#include "core/rng.hpp"

using namespace movra;
using components::constrained_dominates;
using components::crowding_distance;
using components::dominates;
using components::fast_non_dominated_sort;
using components::fast_non_dominated_sort_constrained;
using components::Fronts;
using Rows = std::vector<std::vector<double>>;
using Vec = std::vector<double>;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The classic counting sort, written out plainly: the reference our sort
// must reproduce front by front and in order.
template <class Dom>
Fronts counting_sort(std::size_t n, Dom dom) {
    std::vector<std::vector<std::size_t>> s(n);
    std::vector<std::size_t> c(n, 0);
    std::vector<std::size_t> current;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            if (i == j) continue;
            if (dom(i, j))
                s[i].push_back(j);
            else if (dom(j, i))
                ++c[i];
        }
        if (c[i] == 0) current.push_back(i);
    }
    Fronts out;
    while (!current.empty()) {
        std::vector<std::size_t> next;
        for (std::size_t p : current)
            for (std::size_t q : s[p])
                if (--c[q] == 0) next.push_back(q);
        out.push_back(current);
        current = next;
    }
    return out;
}

// Rows from a few levels (ties and duplicates) or continuous (large fronts),
// with occasional NaN and infinities.
Rows random_rows(core::RngStream& rng, std::size_t n, std::size_t m, bool specials, bool continuous = false) {
    Rows rows(n, Vec(m));
    for (auto& r : rows)
        for (double& v : r) {
            v = continuous ? rng.next_f64() : static_cast<double>(rng.next_below(4));
            if (specials && rng.next_f64() < 0.05) {
                const double pick[] = {kNaN, kInf, -kInf, -0.0};
                v = pick[rng.next_below(4)];
            }
        }
    return rows;
}

}  // namespace

TEST(Dominance, ParetoWithNaNRankedLast) {
    struct Case {
        Vec a, b;
        bool a_dom_b, b_dom_a;
    };
    const Case cases[] = {
        {{1, 2}, {2, 2}, true, false},
        {{1, 2}, {2, 1}, false, false},
        {{1, 1}, {1, 1}, false, false},
        {{-0.0, 1}, {0.0, 1}, false, false},       // -0 == +0
        {{kNaN, 1}, {5, 2}, false, false},         // each is better somewhere
        {{kNaN, 1}, {5, 1}, false, true},          // a NaN is worse than any number
        {{kNaN, 1}, {kNaN, 2}, true, false},       // NaN equals NaN
        {{kInf, 0}, {kNaN, 0}, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dominates(c.a, c.b), c.a_dom_b);
        EXPECT_EQ(dominates(c.b, c.a), c.b_dom_a);
    }
    // The walk needs b as long as a, unless it stops earlier.
    EXPECT_THROW(dominates(Vec{1, 1}, Vec{2}), core::Fault);
    EXPECT_FALSE(dominates(Vec{3, 1}, Vec{2}));
}

TEST(Dominance, ConstrainedFeasibilityFirst) {
    const Vec lo{0, 0}, hi{1, 1};
    EXPECT_TRUE(constrained_dominates(hi, lo, 0.0, -1.0));    // feasible beats infeasible
    EXPECT_FALSE(constrained_dominates(lo, hi, -1.0, -0.0));
    EXPECT_TRUE(constrained_dominates(hi, lo, -0.5, -1.0));   // less violated wins
    EXPECT_FALSE(constrained_dominates(lo, hi, -1.0, -1.0));  // equal violations: nobody
    EXPECT_FALSE(constrained_dominates(hi, lo, -1.0, -1.0));
    EXPECT_TRUE(constrained_dominates(lo, hi, -0.0, 0.0));    // both feasible: Pareto
    EXPECT_TRUE(constrained_dominates(hi, lo, -1.0, kNaN));   // a NaN violation is the largest
    EXPECT_FALSE(constrained_dominates(lo, hi, kNaN, -1.0));
}

TEST(NonDominatedSort, SmallSets) {
    struct Case {
        Rows rows;
        Fronts fronts;
    };
    const Case cases[] = {
        {{}, {}},
        {{{4, 4}}, {{0}}},
        {{{1, 1}, {1, 1}, {1, 1}}, {{0, 1, 2}}},
        {{{1, 2}, {2, 1}, {2, 2}, {3, 3}}, {{0, 1}, {2}, {3}}},
        {{{3, 3}, {1, 1}, {2, 2}}, {{1}, {2}, {0}}},
        // Released by the last dominator in the front before: member 3 by 1, member 4 by 0.
        {{{0, 5}, {5, 0}, {6, 6}, {6, 1}, {1, 6}}, {{0, 1}, {4, 3}, {2}}},
        {{{kNaN, 1}, {5, 1}, {5, 2}}, {{1}, {0, 2}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fast_non_dominated_sort(c.rows), c.fronts);
        EXPECT_EQ(counting_sort(c.rows.size(), [&](std::size_t i, std::size_t j) {
                      return dominates(c.rows[i], c.rows[j]);
                  }),
                  c.fronts);
    }
}

TEST(NonDominatedSort, Constrained) {
    const Rows rows{{5, 5}, {0, 0}, {1, 0}, {9, 9}};
    EXPECT_EQ(fast_non_dominated_sort_constrained(rows, Vec{0.0, -1.0, -1.0, -0.5}),
              (Fronts{{0}, {3}, {1, 2}}));
    const Rows plain{{1, 2}, {2, 1}, {2, 2}, {3, 3}};
    EXPECT_EQ(fast_non_dominated_sort_constrained(plain, Vec{0.0, -0.0, 0.0, -0.0}),
              fast_non_dominated_sort(plain));
    EXPECT_THROW(fast_non_dominated_sort_constrained(plain, Vec{0.0, 0.0}), core::Fault);
}

TEST(NonDominatedSort, StopsListingOnceEnoughArePlaced) {
    const Rows rows{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
    EXPECT_EQ(fast_non_dominated_sort(rows, 2), (Fronts{{0}, {1}}));
    EXPECT_EQ(fast_non_dominated_sort(rows, 3).size(), 3u);
    EXPECT_THROW(fast_non_dominated_sort(Rows{{1, 1}, {2}}), core::Fault);
}

// The same fronts, in the same order, as the plain counting sort, on random
// sets with ties, duplicates, NaN, infinities and signed zeros, with and
// without constraints.
TEST(NonDominatedSort, AgreesWithTheCountingSort) {
    core::RngStream rng = core::RngStream::from_master(17, {});
    for (int rep = 0; rep < 330; ++rep) {
        const bool large = rep >= 300;
        const std::size_t n = large ? 300 : 1 + rng.next_below(60), m = 1 + rng.next_below(large ? 5 : 4);
        const Rows rows = random_rows(rng, n, m, rep % 2 == 0, large);
        ASSERT_EQ(fast_non_dominated_sort(rows),
                  counting_sort(n, [&](std::size_t i, std::size_t j) { return dominates(rows[i], rows[j]); }));
        Vec viol(n);
        for (double& v : viol) v = rng.next_f64() < 0.5 ? (rng.next_f64() < 0.5 ? 0.0 : -0.0)
                                                        : -static_cast<double>(rng.next_below(3) + 1);
        ASSERT_EQ(fast_non_dominated_sort_constrained(rows, viol),
                  counting_sort(n, [&](std::size_t i, std::size_t j) {
                      return constrained_dominates(rows[i], rows[j], viol[i], viol[j]);
                  }));
    }
}

// pymoo's counting sort on sets of up to 300 rows (nsga2_sort_oracle.py).
TEST(NonDominatedSort, AgreesWithPymoo) {
    std::ifstream f(MOVRA_SOURCE_DIR "/tests/cpp/components/data/nsga2_sort_cases.txt");
    ASSERT_TRUE(f);
    int checked = 0;
    for (std::string line; std::getline(f, line);) {
        if (line.rfind("case", 0) != 0) continue;
        std::istringstream head(line.substr(4));
        std::size_t n, m;
        head >> n >> m;
        Rows rows(n, Vec(m));
        for (auto& r : rows) {
            std::getline(f, line);
            std::istringstream in(line);
            for (double& v : r) in >> v;
        }
        std::getline(f, line);
        Fronts expected;
        std::istringstream fronts(line.substr(7));
        for (std::string part; std::getline(fronts, part, ';');) {
            std::istringstream in(part);
            auto& front = expected.emplace_back();
            for (std::size_t i; in >> i;) front.push_back(i);
        }
        EXPECT_EQ(fast_non_dominated_sort(rows), expected) << n << " rows of " << m;
        ++checked;
    }
    EXPECT_EQ(checked, 13);
}

TEST(Crowding, PartsOfOneFront) {
    struct Case {
        Rows rows;
        Vec expected;
    };
    const Case cases[] = {
        {{}, {}},
        {{{1, 2}}, {kInf}},
        {{{1, 2}, {2, 1}}, {kInf, kInf}},
        {{{0}, {1}, {3}}, {kInf, 1.0, kInf}},
        {{{0, 3}, {1, 2}, {3, 0}}, {kInf, 2.0, kInf}},
        // Equal in the only objective: nothing, but both ends still +inf.
        {{{2}, {2}, {2}, {2}}, {kInf, 0.0, 0.0, kInf}},
        // Ties at the low end: position 0 is the boundary, 1 and 2 interior.
        {{{5}, {5}, {5}, {7}}, {kInf, 0.0, 1.0, kInf}},
        // A NaN member gets nothing from that objective and is no boundary.
        {{{0}, {kNaN}, {1}, {3}}, {kInf, 0.0, 1.0, kInf}},
        // Equal infinities at both ends count as equal values.
        {{{kInf}, {kInf}, {kInf}}, {kInf, 0.0, kInf}},
    };
    for (const Case& c : cases) {
        std::vector<std::size_t> front(c.rows.size());
        for (std::size_t i = 0; i < front.size(); ++i) front[i] = i;
        EXPECT_EQ(crowding_distance(front, c.rows), c.expected);
    }
}

TEST(Crowding, FrontPositionsMapThroughTheRows) {
    const Rows rows{{9, 9}, {3, 0}, {9, 9}, {0, 3}, {1, 2}};
    EXPECT_EQ(crowding_distance(std::vector<std::size_t>{3, 4, 1}, rows), (Vec{kInf, 2.0, kInf}));
    EXPECT_THROW(crowding_distance(std::vector<std::size_t>{3, 4, 7}, rows), core::Fault);
    EXPECT_TRUE(components::distance_greater(1.0, kNaN));
    EXPECT_FALSE(components::distance_greater(kNaN, 1.0));
    EXPECT_FALSE(components::distance_greater(kNaN, kNaN));
    EXPECT_TRUE(components::distance_greater(kInf, 1.0));
}
