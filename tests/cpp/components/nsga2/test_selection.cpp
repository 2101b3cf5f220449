/*
 * Tests the pairing shuffle and the binary tournament used in NSGA-II selection. The shuffle is
 * replayed draw by draw against a copied stream, and its draw count is checked for several sizes.
 * The tournament is checked for its order of criteria: constraint violation, then dominance, then
 * crowding, then a coin. Each case also checks whether a draw was made, using streams chosen so
 * their draw falls on a known side of 0.5.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "components/data/ga_test_support.hpp"
#include "components/data/nsga2_test_support.hpp"
#include "components/nsga2/selection.hpp"

using namespace movra;
using components::shuffle_two_interleaved;
using components::tournament;
using gatest::draws_between;
using gatest::stream_where;
using Rows = std::vector<std::vector<double>>;
using Vec = std::vector<double>;
using Idx = std::vector<std::size_t>;

namespace {
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

// Two forward shuffles whose draws alternate: position k of A, then of B.
TEST(PairingShuffle, AlternatingForwardShuffles) {
    core::RngStream rng = core::RngStream::from_master(4, {});
    // A copy of the stream state, so the replay consumes exactly the draws the shuffle did.
    core::RngStream replay = rng;
    const auto [a, b] = shuffle_two_interleaved(6, rng);
    Idx ea(6), eb(6);
    std::iota(ea.begin(), ea.end(), std::size_t{0});
    std::iota(eb.begin(), eb.end(), std::size_t{0});
    // For k = 0 to 4, one draw picks j in [k, 5] for A, then one for B. The min keeps j at 5 or
    // below should the product reach 6 − k.
    for (std::size_t k = 0; k + 1 < 6; ++k) {
        for (Idx* p : {&ea, &eb}) {
            const std::size_t j = std::min<std::size_t>(k + static_cast<std::size_t>(std::floor(replay.next_f64() * (6 - k))), 5);
            std::swap((*p)[k], (*p)[j]);
        }
    }
    EXPECT_EQ(a, ea);
    EXPECT_EQ(b, eb);
    // Equal end states show the shuffle made no draws beyond these ten.
    EXPECT_EQ(replay, rng);
}

TEST(PairingShuffle, DrawCounts) {
    // Two draws per position except the last, 2(n − 1): 4 gives 6 and 100 gives 198, while 0 and 1
    // draw nothing. Both results must be permutations of 0 to n − 1.
    for (const auto& [n, draws] : {std::pair<std::size_t, std::size_t>{4, 6}, {1, 0}, {0, 0}, {100, 198}}) {
        core::RngStream rng = core::RngStream::from_master(9, {});
        const core::RngStream start = rng;
        const auto [a, b] = shuffle_two_interleaved(n, rng);
        EXPECT_EQ(draws_between(start, rng), draws) << n;
        Idx sa = a, sb = b;
        std::sort(sa.begin(), sa.end());
        std::sort(sb.begin(), sb.end());
        Idx id(n);
        std::iota(id.begin(), id.end(), std::size_t{0});
        EXPECT_EQ(sa, id);
        EXPECT_EQ(sb, id);
    }
}

TEST(Tournament, DominanceThenCrowdingThenACoin) {
    // Row 0 dominates row 1; rows 2 and 3 are mutually non-dominated with infinite distance; row 4
    // has a NaN distance.
    const Rows rows{{0, 0}, {1, 1}, {0, 1}, {1, 0}, {0.5, 0.5}};
    const Vec crowd{1.0, 5.0, kInf, kInf, kNaN};
    struct Case {
        std::size_t a, b, winner, draws;
    };
    const Case cases[] = {
        {0, 1, 0, 0},  // dominance, whatever the crowding
        {1, 0, 0, 0},
        {1, 2, 2, 0},  // non-dominated: the larger distance
        {4, 2, 2, 0},  // a NaN distance loses to any number
    };
    for (const Case& c : cases) {
        core::RngStream rng = core::RngStream::from_master(2, {});
        const core::RngStream start = rng;
        EXPECT_EQ(tournament(rows, crowd, c.a, c.b, rng, std::nullopt), c.winner) << c.a << " " << c.b;
        EXPECT_EQ(draws_between(start, rng), c.draws);
    }
    // Both +inf: one draw, a when it is at most 0.5.
    core::RngStream low = stream_where([](double u) { return u <= 0.5; });
    core::RngStream high = stream_where([](double u) { return u > 0.5; });
    EXPECT_EQ(tournament(rows, crowd, 2, 3, low, std::nullopt), 2u);
    EXPECT_EQ(tournament(rows, crowd, 2, 3, high, std::nullopt), 3u);
    const Vec nan_crowd{kNaN, kNaN, kNaN, kNaN, kNaN};
    core::RngStream coin = stream_where([](double u) { return u > 0.5; });
    // All-NaN distances also fall to the coin: a draw above 0.5 picks b.
    EXPECT_EQ(tournament(rows, nan_crowd, 2, 3, coin, std::nullopt), 3u);
}

TEST(Tournament, ConstrainedDominance) {
    const Rows rows{{0, 0}, {1, 1}};
    const Vec crowd{0.0, 0.0};
    core::RngStream rng = core::RngStream::from_master(2, {});
    const core::RngStream start = rng;
    // The dominated row is feasible: it wins.
    EXPECT_EQ(tournament(rows, crowd, 0, 1, rng, Vec{-1.0, 0.0}), 1u);
    // With both infeasible, the smaller violation (-0.5 against -1.0) wins, again before
    // dominance.
    EXPECT_EQ(tournament(rows, crowd, 0, 1, rng, Vec{-1.0, -0.5}), 1u);
    // -0.0 and 0.0 are both feasible, so dominance decides and member 0 wins.
    EXPECT_EQ(tournament(rows, crowd, 0, 1, rng, Vec{-0.0, 0.0}), 0u);
    EXPECT_EQ(draws_between(start, rng), 0u);
    // Equal violations: nobody dominates; equal crowding: a coin.
    tournament(rows, crowd, 0, 1, rng, Vec{-1.0, -1.0});
    EXPECT_EQ(draws_between(start, rng), 1u);
    // Index 2 lies past the two rows, which raises a core::Fault.
    EXPECT_THROW(tournament(rows, crowd, 0, 2, rng, std::nullopt), core::Fault);
}
