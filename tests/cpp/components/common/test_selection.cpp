/*
 * Checks tournament selection on populations that carry only fitness values. The winner is the
 * lowest fitness among k members drawn with replacement, and ties and NaN keep the incumbent.
 * Exactly k bounded draws are taken from the stream. Streams are found by a seed search so that
 * their first draws are known, and a copy advanced by hand confirms the draw count. Reading
 * tournament_k from parameters is checked as well, with its default and the error for zero.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "components/common/selection.hpp"
#include "core/fault.hpp"

using namespace movra;
using components::tournament_select;
using core::RngStream;

namespace {

// Individuals are left default-constructed; only their count is set, to match the fitness list.
core::Population fitness_only(std::vector<double> f) {
    core::Population p;
    p.individuals.resize(f.size());
    p.fitness = std::move(f);
    return p;
}

// A stream seeded so that its first bounded draws below n are the wanted ones.
RngStream stream_starting_with(std::uint64_t n, std::vector<std::uint64_t> wanted) {
    // Seeds are tried upward from 0 with no limit. The draws are taken from a copy, so the stream
    // returned is still at its start.
    for (std::uint64_t seed = 0;; ++seed) {
        RngStream r = RngStream::from_master(seed, {});
        RngStream probe = r;
        bool ok = true;
        for (std::uint64_t w : wanted) ok = ok && probe.next_below(n) == w;
        if (ok) return r;
    }
}

}  // namespace

TEST(Tournament, WinnerAndDrawsFollowTheDrawOrder) {
    struct Case {
        const char* label;
        std::vector<double> fitness;
        std::uint64_t k;
        std::vector<std::uint64_t> draws;
        std::size_t winner;
    };
    const double nan = std::nan("");
    // For example, draws 0 then 1 on fitness 3, 1, 2 give winner 1 because 1 < 3. With fitness 0
    // and -0, the test -0 < 0 is false, so index 0 stays.
    const Case cases[] = {
        {"k=1 takes the drawn member", {3, 1, 2}, 1, {0}, 0},
        {"strictly lower replaces", {3, 1, 2}, 2, {0, 1}, 1},
        {"higher does not", {3, 1, 2}, 2, {1, 0}, 1},
        {"ties keep the incumbent", {5, 5, 5}, 3, {2, 0, 1}, 2},
        {"a number replaces a NaN drawn first", {nan, 1, 2}, 2, {0, 1}, 1},
        {"NaN never replaces", {nan, 1, 2}, 2, {1, 0}, 1},
        {"NaN loses even to +inf", {nan, INFINITY, nan}, 3, {0, 1, 2}, 1},
        {"all NaN: the first drawn", {nan, nan, nan}, 3, {2, 0, 1}, 2},
        {"-0 and +0 tie", {0.0, -0.0, 1}, 2, {0, 1}, 0},
        {"drawing with replacement", {4, 3, 2}, 3, {1, 1, 2}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const core::Population pop = fitness_only(c.fitness);
        RngStream rng = stream_starting_with(pop.size(), c.draws);
        RngStream model = rng;
        EXPECT_EQ(tournament_select(pop, c.k, rng), c.winner);
        // Advancing a copy by k draws and comparing the two states shows that the call took
        // exactly k bounded draws below the population size.
        for (std::uint64_t i = 0; i < c.k; ++i) model.next_below(pop.size());
        EXPECT_EQ(rng, model);  // exactly k bounded draws
    }
}

TEST(Tournament, OneMemberAndLargeK) {
    const core::Population one = fitness_only({7.0});
    RngStream rng = RngStream::from_master(1, {});
    RngStream model = rng;
    // A k larger than the population still costs all ten draws.
    EXPECT_EQ(tournament_select(one, 10, rng), 0u);
    for (int i = 0; i < 10; ++i) model.next_below(1);
    EXPECT_EQ(rng, model);
}

TEST(Tournament, EmptyPopulationAndShortFitnessAreFaults) {
    RngStream rng = RngStream::from_master(1, {});
    EXPECT_THROW(tournament_select(core::Population{}, 2, rng), core::Fault);
    core::Population broken;
    broken.individuals.resize(4);
    broken.fitness = {1.0};
    // Some draw beyond index 0 is looked up in a one-entry fitness list.
    EXPECT_THROW(for (int i = 0; i < 50; ++i) tournament_select(broken, 4, rng), core::Fault);
}

TEST(TournamentK, ReadingRules) {
    using core::json::Object;
    using core::json::Value;
    struct Case {
        Value params;
        std::uint64_t k;
    };
    // Only a non-negative integer written as one is taken. A float, a negative, a string, a null
    // or a non-object parameter falls back to 2.
    const Case cases[] = {
        {Value(Object{}), 2},
        {Value(Object{{"tournament_k", 5}}), 5},
        {Value(Object{{"tournament_k", 3.0}}), 2},
        {Value(Object{{"tournament_k", -3}}), 2},
        {Value(Object{{"tournament_k", "3"}}), 2},
        {Value(Object{{"tournament_k", nullptr}}), 2},
        {Value(nullptr), 2},
    };
    for (const Case& c : cases) EXPECT_EQ(components::read_tournament_k(c.params, "gen/x").value(), c.k);
    auto zero = components::read_tournament_k(Value(Object{{"tournament_k", 0}}), "gen/ox");
    ASSERT_FALSE(zero.has_value());
    EXPECT_EQ(zero.error().display(), "invalid parameter (gen/ox): tournament_k must be >= 1");
}
