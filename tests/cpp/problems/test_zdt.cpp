/*
 * Tests the ZDT benchmark problems end to end. Zdt::make checks its arguments and builds a
 * real-coded problem, while Zdt5 needs no arguments and is bit-coded. evaluate_batch turns each
 * genotype into a row of two objectives, and pareto_front(n) samples points on the true front. The
 * tests cover refusals, search spaces, exact objective values, genotypes that do not fit the
 * space, front sizes and ends, and agreement with pymoo reference data read through mo_oracle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "data/mo_oracle_support.hpp"
#include "problems/zdt.hpp"

using namespace movra;
using core::BlockValues;
using core::Genotype;
using problems::Zdt;
using problems::Zdt5;
using problems::ZdtError;

namespace {

// Both objectives take this value when a genotype does not fit the problem's space.
const double kInf = std::numeric_limits<double>::infinity();

// Called only with arguments that make accepts, so value() always finds a problem.
Zdt zdt(std::uint32_t which, std::size_t dim) { return Zdt::make(which, dim).value(); }

// One float block is the whole space for ZDT1, 2, 3 and 6; ZDT4 needs two blocks.
Genotype floats(std::vector<double> x) { return {BlockValues::floats(std::move(x))}; }

// Evaluates one genotype through the batch interface; at(0) takes its single row.
std::vector<double> eval(const core::MoProblem& p, const Genotype& g) {
    return p.evaluate_batch(std::vector<Genotype>{g}).at(0);
}

// A 30-bit block followed by ten 5-bit blocks gives 30 + 50 = 80 bits in 11 blocks, matching
// Zdt5's space.
Genotype zdt5_bits(bool first, bool rest) {
    Genotype g{BlockValues::bits(std::vector<std::uint8_t>(30, first))};
    for (int i = 0; i < 10; ++i) g.push_back(BlockValues::bits(std::vector<std::uint8_t>(5, rest)));
    return g;
}

}  // namespace

// A message must come from the first failing check, so one case breaks both rules and expects the
// which message.
TEST(ZdtMake, RefusalsInCheckOrder) {
    const std::string which_text =
        "which must be one of {1,2,3,4,6} (ZDT5 is a binary-coded deceptive problem, out of scope for "
        "this real-coded suite -- use `Zdt5::new()` instead), got ";
    struct Case {
        std::uint32_t which;
        std::size_t dim;
        std::string text;
    };
    // The largest uint32 value appears in the message in full, with no wrap or sign.
    const Case cases[] = {
        {5, 30, which_text + "5"},
        {0, 1, which_text + "0"},  // which is checked before dim
        {7, 10, which_text + "7"},
        {4294967295u, 2, which_text + "4294967295"},
        {1, 1, "dim must be >= 2"},
        {6, 0, "dim must be >= 2"},
    };
    for (const Case& c : cases) {
        auto r = Zdt::make(c.which, c.dim);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().display(), c.text);
    }
    // The error kind is checked apart from its display text.
    EXPECT_EQ(Zdt::make(5, 30).error().kind(), ZdtError::Kind::InvalidWhich);
    EXPECT_EQ(Zdt::make(1, 1).error().kind(), ZdtError::Kind::DimTooSmall);
}

TEST(ZdtMake, Spaces) {
    const auto z4 = zdt(4, 2);
    // ZDT4 keeps x1 in [0, 1] and the other variables in [-5, 5] as two blocks; the other
    // real-coded problems use one block of dim floats in [0, 1].
    ASSERT_EQ(z4.space().blocks().size(), 2u);
    EXPECT_EQ(z4.space().blocks()[0], core::Block::float_block(0, 1, 1));
    EXPECT_EQ(z4.space().blocks()[1], core::Block::float_block(-5, 5, 1));
    for (std::uint32_t w : {1u, 2u, 3u, 6u})
        EXPECT_EQ(zdt(w, 7).space().blocks(), std::vector<core::Block>{core::Block::float_block(0, 1, 7)});
    const Zdt5 z5;
    EXPECT_EQ(z5.space().blocks().size(), 11u);
    EXPECT_EQ(z5.space().dim(), 80u);
    EXPECT_EQ(z5.n_objectives(), 2u);
}

TEST(ZdtEval, ValuesOnTheFront) {
    // With x2..xN = 0, g = 1, so ZDT1 gives f2 = 1 - sqrt(0.5 / 1), and ZDT2 gives f2 = 1 - 0.5^2
    // = 0.75.
    EXPECT_EQ(eval(zdt(1, 5), floats({0.5, 0, 0, 0, 0})), (std::vector<double>{0.5, 1.0 - std::sqrt(0.5)}));
    EXPECT_EQ(eval(zdt(2, 3), floats({0.5, 0, 0})), (std::vector<double>{0.5, 0.75}));
    // ZDT4 with x2..xN = 0: T = -10(N-1), so g = 1.
    EXPECT_EQ(eval(zdt(4, 4), {BlockValues::floats({0.25}), BlockValues::floats({0, 0, 0})}),
              (std::vector<double>{0.25, 0.5}));
    // All ones: f1 = 1 + 30 = 31, each 5-bit block adds 1 to g, so g = 10 and f2 = 10 / 31.
    EXPECT_EQ(eval(Zdt5{}, zdt5_bits(true, true)), (std::vector<double>{31.0, 10.0 / 31.0}));
    // All zeros: f1 = 1 + 0, each zero block adds 2 to g, so g = 20 and f2 = 20 / 1.
    EXPECT_EQ(eval(Zdt5{}, zdt5_bits(false, false)), (std::vector<double>{1.0, 20.0}));
}

TEST(ZdtEval, GenotypesThatDoNotFitGetInfinities) {
    const std::vector<double> inf2{kInf, kInf};
    // The cases cover a missing block, an int block where floats belong, an empty genotype, and
    // ZDT5 short one bit block.
    EXPECT_EQ(eval(zdt(4, 3), floats({0.5, 0, 0})), inf2);  // one block only
    EXPECT_EQ(eval(zdt(1, 3), {BlockValues::ints({0, 0, 0})}), inf2);
    EXPECT_EQ(eval(zdt(1, 3), Genotype{}), inf2);
    Genotype ten = zdt5_bits(true, false);
    // Dropping the last 5-bit block leaves ten blocks where Zdt5 expects eleven.
    ten.pop_back();
    EXPECT_EQ(eval(Zdt5{}, ten), inf2);
    // The rest of the batch is evaluated normally.
    const auto rows = zdt(1, 2).evaluate_batch(std::vector<Genotype>{Genotype{}, floats({1, 0})});
    EXPECT_EQ(rows[0], inf2);
    EXPECT_EQ(rows[1], (std::vector<double>{1.0, 0.0}));
    // One value: the quotient -0/0 makes g NaN; no values at all is an index fault.
    EXPECT_TRUE(std::isnan(eval(zdt(1, 2), floats({0.5}))[1]));
    EXPECT_THROW(eval(zdt(1, 2), floats({})), core::Fault);
}

TEST(ZdtFront, SizesAndEnds) {
    for (std::uint32_t w : {1u, 2u, 3u, 4u, 6u}) {
        // pareto_front(n) returns exactly n points for each real-coded problem, and none for n =
        // 0.
        EXPECT_TRUE(zdt(w, 5).pareto_front(0)->empty()) << w;
        EXPECT_EQ(zdt(w, 5).pareto_front(100)->size(), 100u) << w;
    }
    EXPECT_TRUE(Zdt5{}.pareto_front(0)->empty());
    // A one-point front is the f1 = 0 end, (0, 1), for ZDT1 to ZDT4.
    for (std::uint32_t w : {1u, 2u, 3u, 4u}) EXPECT_EQ(*zdt(w, 5).pareto_front(1), (core::Rows{{0.0, 1.0}}));
    // Three ZDT2 points fall at f1 = 0, 0.5 and 1, with f2 = 1 - f1^2.
    EXPECT_EQ(*zdt(2, 5).pareto_front(3), (core::Rows{{0.0, 1.0}, {0.5, 0.75}, {1.0, 0.0}}));
    EXPECT_EQ(*Zdt5{}.pareto_front(1), (core::Rows{{1.0, 10.0}}));
    // Two points are the two ends, u = 0 and u = 30.
    EXPECT_EQ(*Zdt5{}.pareto_front(2), (core::Rows{{1.0, 10.0}, {31.0, 10.0 / 31.0}}));
    const auto z5 = *Zdt5{}.pareto_front(1000);
    // ZDT5's front has only 31 points, f1 = 1..31, so asking for 1000 still gives 31.
    ASSERT_EQ(z5.size(), 31u);
    for (std::size_t u = 0; u <= 30; ++u) EXPECT_EQ(z5[u][0], static_cast<double>(u + 1));
}

// ZDT6's front starts at the smallest f1 its x1 can reach, near x1 = 0.0814578.
TEST(ZdtFront, Zdt6StartsAtTheSmallestReachableF1) {
    const auto one = *zdt(6, 10).pareto_front(1);
    EXPECT_NEAR(one[0][0], 0.2807753188, 1e-10);
    // On the front g = 1, so f2 = 1 - f1^2 exactly.
    EXPECT_EQ(one[0][1], 1.0 - one[0][0] * one[0][0]);
    // No x1 does better: f1 at the reported minimiser and around it.
    std::vector<double> x(10, 0.0);
    // About 300 steps of 1e-5 around the minimiser; the 1e-15 slack allows for rounding in f1.
    for (double x1 = 0.08; x1 < 0.083; x1 += 1e-5) {
        x[0] = x1;
        EXPECT_GE(zdt(6, 10).eval_one(x)[0], one[0][0] - 1e-15);
    }
    const auto ten = *zdt(6, 10).pareto_front(10);
    // A longer front starts at the same minimum and ends at f1 = 1 up to rounding.
    EXPECT_EQ(ten.front()[0], one[0][0]);
    EXPECT_DOUBLE_EQ(ten.back()[0], 1.0);
}

TEST(ZdtFront, Zdt3PiecesAndTheirSampling) {
    const auto segs = problems::zdt3_segments();
    const double ends[5][2] = {{0.0, 0.083002},      {0.182229, 0.257762}, {0.409314, 0.453882},
                               {0.618397, 0.652512}, {0.823332, 0.851833}};
    ASSERT_EQ(segs.size(), 5u);
    for (std::size_t j = 0; j < 5; ++j) {
        EXPECT_EQ(segs[j].a, ends[j][0]);
        EXPECT_EQ(segs[j].b, ends[j][1]);
    }
    const auto z3 = zdt(3, 30);
    auto f1s = [&](std::size_t n) {
        std::vector<double> out;
        for (const auto& row : mo_oracle::front(z3, n)) out.push_back(row[0]);
        return out;
    };
    // With five or fewer points, each point is the start a of a piece, taken in order.
    EXPECT_EQ(f1s(3), (std::vector<double>{0.0, 0.182229, 0.409314}));
    EXPECT_EQ(f1s(5), (std::vector<double>{0.0, 0.182229, 0.409314, 0.618397, 0.823332}));
    // A sixth point goes to the longest piece (the first), as its end.
    EXPECT_EQ(f1s(6), (std::vector<double>{0.0, 0.083002, 0.182229, 0.409314, 0.618397, 0.823332}));
    const auto hundred = *z3.pareto_front(100);
    ASSERT_EQ(hundred.size(), 100u);
    // Evaluating x1 = f1 with x2 = 0 gives back each row, so each sampled point lies on a piece of
    // the curve.
    for (const auto& row : hundred) EXPECT_EQ(row, z3.evaluate_batch(std::vector<Genotype>{floats({row[0], 0.0})})[0]);
    EXPECT_EQ(*z3.pareto_front(1), (core::Rows{{0.0, 1.0}}));
}

// pymoo as the oracle: objective values at random points, corners and points
// near the front, to 1e-9 relative (they agree to about 1e-12).
TEST(ZdtOracle, ObjectivesMatchPymoo) {
    // The records named zdt and zdt5 are checked separately.
    mo_oracle::expect_values_match("zdt");
    mo_oracle::expect_values_match("zdt5");
}

TEST(ZdtOracle, FrontsMatchPymoo) {
    for (const auto& group : mo_oracle::grouped(mo_oracle::read("mo_fronts.txt", "zdt"))) {
        const auto p = mo_oracle::make(group[0]);
        // sizes[0] of a group's first record holds the problem's which.
        const auto which = group[0].sizes[0];
        if (which == 3) {
            // pymoo lists each piece by its two ends (given to 10 digits);
            // ours are grid values 1e-6 apart.
            const auto segs = problems::zdt3_segments();
            // Ten rows give two ends for each of the five pieces: row 2j is the start and row 2j +
            // 1 is the end.
            ASSERT_EQ(group.size(), 10u);
            for (std::size_t j = 0; j < 5; ++j) {
                EXPECT_NEAR(group[2 * j].parts[0][0], segs[j].a, 1e-6);
                EXPECT_NEAR(group[2 * j + 1].parts[0][0], segs[j].b, 1e-6);
            }
            continue;
        }
        // Sampling as many points as pymoo lists lets the rows be compared one by one.
        const auto ours = *p->pareto_front(group.size());
        ASSERT_EQ(ours.size(), group.size());
        // pymoo starts ZDT6's front at 0.2807753191, our minimum rounded to ten digits.
        const double tol = which == 6 ? 1e-9 : 1e-15;
        for (std::size_t i = 0; i < ours.size(); ++i)
            for (std::size_t k = 0; k < 2; ++k) EXPECT_NEAR(ours[i][k], group[i].parts[0][k], tol) << which;
    }
    // pymoo normalises ZDT5's front to [0, 1] in both objectives.
    const auto ref = mo_oracle::read("mo_fronts.txt", "zdt5");
    const auto ours = *Zdt5{}.pareto_front(ref.size());
    ASSERT_EQ(ours.size(), ref.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // f1 runs over [1, 31], so (f1 - 1) / 30 maps it onto [0, 1].
        EXPECT_NEAR((ours[i][0] - 1.0) / 30.0, ref[i].parts[0][0], 1e-15);
        // f2 runs from 10 / 31 up to 10, and is rescaled the same way.
        EXPECT_NEAR((ours[i][1] - 10.0 / 31.0) / (10.0 - 10.0 / 31.0), ref[i].parts[0][1], 1e-15);
    }
}
