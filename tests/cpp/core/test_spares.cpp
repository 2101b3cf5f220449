// The spare genotypes of a run, and how Ctx lends them: what is given back is
// taken again last-in first-out, up to the limit; a context without spares
// gives empty genotypes and drops what it is given.
#include <gtest/gtest.h>

#include <vector>

#include "core/component.hpp"
#include "core/spares.hpp"

using namespace movra::core;

namespace {

Genotype floats(std::vector<double> v) {
    Genotype g;
    g.push_back(BlockValues::floats(std::move(v)));
    return g;
}

struct NoProblem : Problem {
    SearchSpace s;
    const SearchSpace& space() const override { return s; }
    std::vector<double> evaluate_batch(std::span<const Genotype> b) const override {
        return std::vector<double>(b.size(), 0.0);
    }
};

}  // namespace

TEST(GenotypeSpares, TakesBackLastGivenFirstAndEmptyWhenNoneIsKept) {
    GenotypeSpares spares(4);
    EXPECT_TRUE(spares.take().empty());
    spares.give(floats({1.0}));
    spares.give(floats({2.0, 3.0}));
    EXPECT_EQ(spares.size(), 2u);
    EXPECT_EQ(spares.take(), floats({2.0, 3.0}));
    EXPECT_EQ(spares.take(), floats({1.0}));
    EXPECT_TRUE(spares.take().empty());
}

TEST(GenotypeSpares, KeepsNeitherEmptyGenotypesNorMoreThanItsLimit) {
    GenotypeSpares spares(2);
    std::vector<Genotype> list;
    list.push_back(Genotype{});  // a moved-from member: no storage to keep
    for (double v : {1.0, 2.0, 3.0}) list.push_back(floats({v}));
    spares.give(std::move(list));
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(spares.size(), 2u);
    EXPECT_EQ(spares.take(), floats({2.0}));

    spares.keep_at_least(1);  // never falls
    EXPECT_EQ(spares.limit(), 2u);
    spares.keep_at_least(3);
    EXPECT_EQ(spares.limit(), 3u);
    for (double v : {4.0, 5.0, 6.0}) spares.give(floats({v}));
    EXPECT_EQ(spares.size(), 3u);
}

TEST(GenotypeSpares, ContextLendsTheRunsSparesOrNone) {
    NoProblem problem;
    Evaluator eval(problem, 10);
    Blackboard bb;
    RngStream rng = RngStream::from_master(1, {});

    Ctx bare{problem.space(), rng, bb, eval, 0};
    bare.recycle(floats({1.0}));
    EXPECT_TRUE(bare.spare().empty());

    GenotypeSpares spares(3);
    Ctx lent{problem.space(), rng, bb, eval, 0, nullptr, nullptr, &spares};
    lent.recycle(floats({1.0}));
    std::vector<Genotype> dropped;
    dropped.push_back(floats({2.0}));
    lent.recycle(std::move(dropped));
    EXPECT_EQ(spares.size(), 2u);
    EXPECT_EQ(lent.spare(), floats({2.0}));
    EXPECT_EQ(lent.spare(), floats({1.0}));
    EXPECT_TRUE(lent.spare().empty());
}
