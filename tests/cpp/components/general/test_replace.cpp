/*
 * Table-driven tests for the four replacement rules and their registered components, with lower
 * fitness better in every expectation. Member i carries tag i as its only gene and child j carries
 * 100 + j, so the resulting tags show which genotypes survived and where. Fitness is compared bit
 * for bit, so NaN and signed-zero placement is checked exactly. `one_to_one`, `mu_plus_lambda` and
 * `replace_worst_if_better` are called directly through one function-pointer type. The components
 * are called through `replace` with a context, and must leave the stream untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "components/data/general_ops_support.hpp"
#include "components/general/replace.hpp"
#include "core/order.hpp"

using namespace movra;
using core::Genotype;
using core::Population;

namespace {

// `kNaN` and its negation `-kNaN` (sign bit set) both appear as fitness values, to check NaN
// handling regardless of sign.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Members and children carry a tag as their only gene so moves can be traced.
Population pop_of(std::vector<double> fitness, double tag0 = 0.0) {
    Population p;
    for (std::size_t i = 0; i < fitness.size(); ++i)
        p.individuals.push_back(optest::floats({tag0 + static_cast<double>(i)}));
    p.fitness = std::move(fitness);
    return p;
}

std::vector<Genotype> kids(std::size_t n, double tag0 = 100.0) {
    std::vector<Genotype> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(optest::floats({tag0 + static_cast<double>(i)}));
    return out;
}

std::vector<double> tags(const Population& p) {
    std::vector<double> out;
    for (const Genotype& g : p.individuals) out.push_back(g[0].as_float()[0]);
    return out;
}

// `same_bits` is used instead of `==` so that expected NaNs can match, and so that the signed-zero
// rows can tell -0.0 from +0.0.
void expect_fitness(const Population& p, const std::vector<double>& want) {
    ASSERT_EQ(p.fitness.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(optest::same_bits(p.fitness[i], want[i]))
            << "index " << i << ": " << p.fitness[i] << " vs " << want[i];
}

using ReplaceFn = void (*)(Population&, std::vector<Genotype>, std::vector<double>);

// `kid_fitness` may be shorter than `n_kids`. The "unpaired child" rows show that a child without
// a fitness value is dropped.
struct Case {
    const char* name;
    ReplaceFn fn;
    std::vector<double> members;
    std::size_t n_kids;
    std::vector<double> kid_fitness;
    std::vector<double> want_fitness;
    std::vector<double> want_tags;  // member i has tag i, child j tag 100 + j
};

}  // namespace

TEST(Replacers, Table) {
    // Traces: one-to-one basic compares pairwise, so 2<3 replaces slot 0 (tag 100), 1 vs 1 keeps
    // the member, and 5>2 keeps it. Plus with members {3,1} and children {1,0.5} sorts stably to
    // 0.5(101), 1(member 1), 1(100), 3 and keeps two. Worst-sees-earlier starts at {1,5,5,2}:
    // child 0 replaces the first 5, then the second 5 is worst and goes too. One-to-one with NaN
    // lets 5 replace a NaN member, but a NaN child never replaces.
    const Case cases[] = {
        // one-to-one: strictly better only; equal keeps the member.
        {"one_to_one basic", &components::one_to_one, {3, 1, 2}, 3, {2, 1, 5},
         {2, 1, 2}, {100, 1, 2}},
        {"one_to_one surplus dropped", &components::one_to_one, {3, 3}, 4, {1, 1, 0, 0},
         {1, 1}, {100, 101}},
        {"one_to_one fewer children", &components::one_to_one, {3, 3, 3}, 1, {1}, {1, 3, 3},
         {100, 1, 2}},
        {"one_to_one unpaired child dropped", &components::one_to_one, {3, 3}, 2, {1}, {1, 3},
         {100, 1}},
        {"one_to_one NaN", &components::one_to_one, {kNaN, 1, kNaN}, 3, {5, kNaN, kNaN},
         {5, 1, kNaN}, {100, 1, 2}},
        {"one_to_one infinities", &components::one_to_one, {kInf, 1}, 2, {kInf, -kInf},
         {kInf, -kInf}, {0, 101}},

        // (mu+lambda): stable, members first on ties, NaN last, -0 before +0.
        {"plus members win ties", &components::mu_plus_lambda, {3, 1}, 2, {1, 0.5}, {0.5, 1},
         {101, 1}},
        {"plus NaN child cut", &components::mu_plus_lambda, {2, 1}, 2, {kNaN, 4}, {1, 2}, {1, 0}},
        {"plus NaN member cut", &components::mu_plus_lambda, {kNaN, 1}, 1, {7}, {1, 7}, {1, 100}},
        {"plus negative NaN also last", &components::mu_plus_lambda, {-kNaN, 1}, 1, {7}, {1, 7},
         {1, 100}},
        {"plus all NaN keeps order", &components::mu_plus_lambda, {kNaN, kNaN}, 1, {kNaN},
         {kNaN, kNaN}, {0, 1}},
        {"plus signed zero", &components::mu_plus_lambda, {0.0, 5}, 1, {-0.0}, {-0.0, 0.0},
         {100, 0}},
        {"plus unpaired child dropped", &components::mu_plus_lambda, {3, 2}, 3, {1}, {1, 2},
         {100, 1}},
        {"plus infinities", &components::mu_plus_lambda, {kInf, 2}, 2, {-kInf, kInf},
         {-kInf, 2}, {100, 1}},

        // worst-if-better: worst found afresh for every child.
        {"worst basic", &components::replace_worst_if_better, {1, 5, 5, 2}, 1, {4}, {1, 4, 5, 2},
         {0, 100, 2, 3}},
        {"worst equal does not replace", &components::replace_worst_if_better, {1, 5, 5, 2}, 1,
         {5}, {1, 5, 5, 2}, {0, 1, 2, 3}},
        {"worst sees earlier replacements", &components::replace_worst_if_better, {1, 5, 5, 2}, 2,
         {0, 0}, {1, 0, 0, 2}, {0, 100, 101, 3}},
        {"worst NaN at index 0 is replaced", &components::replace_worst_if_better, {kNaN, 5, 2},
         1, {9}, {9, 5, 2}, {100, 1, 2}},
        {"worst NaN later is the worst", &components::replace_worst_if_better, {3, kNaN, 2}, 1,
         {9}, {3, 9, 2}, {0, 100, 2}},
        {"worst NaN child never enters", &components::replace_worst_if_better, {kNaN, 5}, 1,
         {kNaN}, {kNaN, 5}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Population p = pop_of(c.members);
        // The children are passed by value; `kid_fitness` decides which children count, as the
        // unpaired rows show.
        c.fn(p, kids(c.n_kids), c.kid_fitness);
        expect_fitness(p, c.want_fitness);
        EXPECT_EQ(tags(p), c.want_tags);
        // Every rule must leave genotypes and fitness values of equal length.
        EXPECT_EQ(p.individuals.size(), p.fitness.size());
    }
}

// The worst member is found in several lanes at once: on memories of every
// length, with NaNs, infinities, signed zeros and repeats anywhere, it must
// be the member a plain scan picks (the first NaN, else the first of the
// largest), and a -inf child must take its place unless the worst is -inf.
TEST(Replacers, WorstIfBetterPicksTheMemberAPlainScanPicks) {
    // The pool mixes NaNs of both signs, both infinities, both zeros and small repeated values, so
    // ties and NaNs turn up often in the random populations.
    const double pool[] = {kNaN, -kNaN, kInf, -kInf, 0.0, -0.0, 1.0, 2.0, 3.0};
    std::uint64_t state = 7;
    // A fixed-seed 64-bit linear congruential step makes all 41 × 60 populations reproducible. The
    // high bits after the 33-bit shift pick the pool entry.
    const auto draw = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return pool[(state >> 33) % std::size(pool)];
    };
    for (std::size_t n = 1; n <= 41; ++n)
        for (int trial = 0; trial < 60; ++trial) {
            std::vector<double> fitness(n);
            for (double& f : fitness) f = draw();
            // The reference moves to j only when `worse_than` holds strictly, so among equally bad
            // members the earliest index is kept.
            std::size_t w = 0;
            for (std::size_t j = 1; j < n; ++j)
                if (core::worse_than(fitness[j], fitness[w])) w = j;
            std::vector<double> want = tags(pop_of(fitness));
            // The single -inf child replaces the worst only when `improves` says -inf beats it;
            // otherwise the expected tags stay unchanged.
            if (core::improves(-kInf, fitness[w])) want[w] = 100.0;
            Population p = pop_of(fitness);
            components::replace_worst_if_better(p, kids(1), {-kInf});
            ASSERT_EQ(tags(p), want) << "n = " << n << ", trial " << trial;
        }
}

// With one fitness value there is a child to place, so a worst member must be sought, and the
// empty population throws `Fault`. With no fitness values the call returns without looking, even
// though one child genotype is passed.
TEST(Replacers, WorstIfBetterOnEmptyPopulationFaults) {
    Population p;
    EXPECT_THROW(components::replace_worst_if_better(p, kids(1), {1.0}), core::Fault);
    // Nothing to place: nothing to look at.
    EXPECT_NO_THROW(components::replace_worst_if_better(p, kids(1), {}));
}

// Generational replacement swaps in the children wholesale. The population shrinks from 5 to 3
// members, and the child's NaN fitness is kept as is.
TEST(Replacers, GenerationalTakesTheOffspringAsTheyAre) {
    optest::CtxHolder h(optest::float_space({{0.0, 1.0}}, {1}));
    components::Generational gen;
    Population p = pop_of({1, 2, 3, 4, 5});
    auto ctx = h.ctx();
    gen.replace(p, kids(3), {9, kNaN, 7}, ctx);
    EXPECT_EQ(tags(p), (std::vector<double>{100, 101, 102}));
    expect_fitness(p, {9, kNaN, 7});
}

// Members {4,2,6} and children {3,1,5}. One-to-one: each child beats its slot. Plus: sorting all
// six keeps 1, 2, 3. Worst-if-better: 3 replaces 6, giving {4,2,3}; 1 replaces 4, giving {1,2,3};
// 5 does not beat 3. Generational: takes the children as they are.
TEST(Replacers, ComponentsForwardAndDrawNothing) {
    core::Registry reg;
    components::register_replace(reg);
    struct Row {
        const char* name;
        std::vector<double> want_fitness;
    };
    // Members {4, 2, 6}, children {3, 1, 5}.
    const Row rows[] = {
        {"replace/one-to-one-greedy", {3, 1, 5}},
        {"replace/mu-plus-lambda", {1, 2, 3}},
        {"replace/generational", {3, 1, 5}},
        {"replace/worst-if-better", {1, 2, 3}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        optest::CtxHolder h(optest::float_space({{0.0, 1.0}}, {1}));
        // A bare string is passed as parameters, and every replacer still builds from it.
        auto built = reg.build_replacer(r.name, core::json::Value("not an object"));
        ASSERT_TRUE(built.has_value());
        const core::ComponentMeta m = (*built)->meta();
        EXPECT_EQ(m.name, r.name);
        EXPECT_FALSE(m.blocks.has_value());
        EXPECT_TRUE(m.provides.empty() && m.requires_.empty());
        EXPECT_EQ(m.min_pop, 1u);
        Population p = pop_of({4, 2, 6});
        const core::RngStream before = h.rng;
        auto ctx = h.ctx();
        (*built)->replace(p, kids(3), {3, 1, 5}, ctx);
        expect_fitness(p, r.want_fitness);
        // A stream equal to the snapshot means no replacer drew from the context's generator.
        EXPECT_EQ(h.rng, before);
    }
}
