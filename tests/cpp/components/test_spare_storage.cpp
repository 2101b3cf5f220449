// Generators that write their children into the run's spare genotypes, and
// replacers (and adapters) that give back what they drop, change no value:
// every pair below, with its adapter where it names one, runs a few
// generations twice, once with no spares and once with spares
// that hold the storage of earlier generations plus leftovers of the wrong
// kind, length and shape filled with NaN. Both runs must keep the same
// populations, bit for bit, and leave their streams in the same state; and
// the generator of the recycling run writes each child into a spare while
// any is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "components/builtins.hpp"
#include "components/general/init.hpp"
#include "core/component.hpp"
#include "core/spares.hpp"
#include "support/oracle_files.hpp"

using namespace movra;
using core::Block;
using core::BlockValues;
using core::Genotype;
using core::json::Object;
using core::json::Value;
using testkit::same_bits;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kDim = 6;
constexpr std::size_t kPop = 12;

// The sum of squares of the first block's floats; other kinds count their
// values' sum, so that every member has a value of its own.
struct Sphere : core::Problem {
    core::SearchSpace s;
    explicit Sphere(core::SearchSpace sp) : s(std::move(sp)) {}
    const core::SearchSpace& space() const override { return s; }
    std::vector<double> evaluate_batch(std::span<const Genotype> batch) const override {
        std::vector<double> out;
        for (const Genotype& g : batch) {
            double acc = 0.0;
            for (const BlockValues& b : g) {
                if (b.kind() == core::BlockKind::Float)
                    for (double x : b.as_float()) acc = acc + x * x;
                else if (b.kind() == core::BlockKind::Int)
                    for (std::int64_t x : b.as_int()) acc = acc + static_cast<double>(x);
            }
            out.push_back(acc);
        }
        return out;
    }
};

// Leftovers no generator may let through: NaN floats of the right length and
// of others, other kinds, and two blocks.
std::vector<Genotype> poisoned() {
    auto floats = [](std::size_t n) {
        Genotype g;
        g.push_back(BlockValues::floats(std::vector<double>(n, kNaN)));
        return g;
    };
    std::vector<Genotype> out = {floats(kDim), floats(1), floats(3 * kDim)};
    Genotype ints;
    ints.push_back(BlockValues::ints(std::vector<std::int64_t>(kDim, -7)));
    out.push_back(ints);
    Genotype two = floats(kDim);
    two.push_back(BlockValues::bits(std::vector<std::uint8_t>(5, 1)));
    out.push_back(two);
    return out;
}

// One side of the comparison: a population, its run state and, for the
// side that recycles, its spares.
struct Side {
    const Sphere& problem;
    core::Evaluator eval;
    core::Blackboard bb;
    core::RngStream gen_rng, rep_rng, ada_rng;
    core::GenotypeSpares spares{4 * kPop};
    core::Population pop;

    Side(const Sphere& p, const core::Population& start)
        : problem(p),
          eval(p, 1'000'000),
          gen_rng(core::RngStream::from_master(9, {1})),
          rep_rng(core::RngStream::from_master(9, {2})),
          ada_rng(core::RngStream::from_master(9, {3})),
          pop(start) {}

    core::Ctx ctx(core::RngStream& rng, std::uint64_t g, bool lend) {
        return core::Ctx{problem.space(), rng, bb, eval, g, nullptr, nullptr, lend ? &spares : nullptr};
    }

    // One generation; returns a copy of the children, winners and losers.
    std::vector<Genotype> generation(const core::Generator& gen, const core::Replacer& rep,
                                     const core::Adapter* ada, std::uint64_t g, bool lend) {
        if (lend) spares.give(poisoned());
        const std::size_t lent = spares.size();
        core::Ctx gctx = ctx(gen_rng, g, lend);
        std::vector<Genotype> kids = gen.generate(pop, gctx);
        // Every child was written into a spare while any was left.
        if (lend) {
            EXPECT_EQ(spares.size(), lent - std::min(lent, kids.size())) << "generation " << g;
        }
        std::vector<Genotype> seen = kids;
        std::vector<double> values = eval.evaluate(kids).value();
        core::Ctx rctx = ctx(rep_rng, g, lend);
        rep.replace(pop, std::move(kids), std::move(values), rctx);
        if (ada) {
            core::Ctx actx = ctx(ada_rng, g, lend);
            ada->adapt(pop, actx);
        }
        return seen;
    }
};

// The space a pair runs on: one block of a kind, or every kind in turn.
enum class Space { Float, Mixed, Int, Categorical, Permutation, Binary };

std::vector<Block> blocks_of(Space s) {
    switch (s) {
        case Space::Float: return {Block::float_block(-5.0, 5.0, kDim)};
        case Space::Mixed:
            return {Block::float_block(-5.0, 5.0, kDim), Block::int_block(-3, 9, 4), Block::categorical(5, 3),
                    Block::permutation(7), Block::binary(9)};
        case Space::Int: return {Block::int_block(-3, 9, kDim)};
        case Space::Categorical: return {Block::categorical(5, kDim)};
        case Space::Permutation: return {Block::permutation(kDim)};
        case Space::Binary: return {Block::binary(kDim)};
    }
    return {};
}

struct Pair {
    const char* generator;
    Object gen_params;
    const char* replacer;
    Space space = Space::Float;
    const char* adapter = nullptr;  // run after the replacer when given
};

TEST(SpareStorage, RecyclingPairsKeepEveryValueOfARunWithoutSpares) {
    core::Registry reg;
    components::register_builtins(reg);
    const std::vector<Pair> pairs = {
        {"gen/de", {}, "replace/one-to-one-greedy"},
        {"gen/de", {{"strategy", "best1"}}, "replace/worst-if-better"},
        {"gen/de-jde", {}, "replace/one-to-one-greedy"},
        {"gen/de-shade", {}, "replace/shade"},
        {"gen/uniform-resample", {}, "replace/generational", Space::Mixed},
        {"gen/uniform-resample", {}, "replace/one-to-one-greedy", Space::Mixed},
        {"gen/ga-real", {}, "replace/generational"},
        {"gen/ga-int", {}, "replace/generational", Space::Int},
        {"gen/ga-cat", {}, "replace/generational", Space::Categorical},
        {"gen/ga-perm", {}, "replace/generational", Space::Permutation},
        {"gen/ga-bin", {}, "replace/generational", Space::Binary},
        {"gen/step", {}, "replace/mu-plus-lambda"},
        {"gen/step", {}, "replace/metropolis"},
        {"gen/pso", {}, "replace/pso-commit"},
        {"gen/ba", {}, "replace/bat-loudness-greedy"},
        {"gen/cuckoo_levy", {}, "replace/one-to-one-greedy"},
        {"gen/cuckoo_levy", {}, "replace/one-to-one-greedy", Space::Mixed, "adapter/abandon-worst-fraction"},
        {"gen/gsa", {}, "replace/generational"},
        {"gen/mfo", {}, "replace/one-to-one-greedy"},
        {"gen/mfo", {}, "replace/generational", Space::Float, "adapter/mfo-flame-update"},
        {"gen/abc-employed", {}, "replace/abc-trial-greedy"},
        {"gen/abc-employed", {}, "replace/abc-trial-greedy", Space::Float, "adapter/abc-onlooker-scout"},
        {"gen/hho", {}, "replace/one-to-one-greedy"},
        {"gen/gwo", {}, "replace/generational"},
        {"gen/woa", {}, "replace/generational"},
        {"gen/hs", {}, "replace/worst-if-better"},
        {"gen/goa", {}, "replace/generational"},
        {"gen/sca", {}, "replace/generational"},
        {"gen/jaya", {}, "replace/one-to-one-greedy"},
        {"gen/ssa", {}, "replace/generational"},
        {"gen/fa", {}, "replace/generational"},
        {"gen/fpa", {}, "replace/one-to-one-greedy"},
        {"gen/tlbo-teacher", {}, "replace/one-to-one-greedy"},
        {"gen/tlbo-learner", {}, "replace/one-to-one-greedy"},
        {"gen/alo", {}, "replace/mu-plus-lambda"},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(std::string(p.generator) + " + " + p.replacer + (p.adapter ? std::string(" + ") + p.adapter : ""));
        const Sphere problem(core::SearchSpace::checked(blocks_of(p.space)));
        core::Population start;
        core::RngStream init = core::RngStream::from_master(9, {0});
        for (std::size_t i = 0; i < kPop; ++i)
            start.individuals.push_back(components::sample_uniform(problem.space(), init));
        start.fitness = problem.evaluate_batch(start.individuals);

        auto gen = reg.build_generator(p.generator, Value(p.gen_params)).value();
        auto rep = reg.build_replacer(p.replacer, Value(Object{})).value();
        std::unique_ptr<core::Adapter> ada;
        if (p.adapter) ada = reg.build_adapter(p.adapter, Value(Object{})).value();
        Side plain(problem, start), recycling(problem, start);
        for (std::uint64_t g = 0; g < 4; ++g) {
            const std::vector<Genotype> kids = plain.generation(*gen, *rep, ada.get(), g, false);
            const std::vector<Genotype> kids_recycled = recycling.generation(*gen, *rep, ada.get(), g, true);
            ASSERT_EQ(kids.size(), kids_recycled.size());
            for (std::size_t i = 0; i < kids.size(); ++i)
                ASSERT_TRUE(same_bits(kids[i], kids_recycled[i])) << "child " << i;
            ASSERT_EQ(plain.pop.size(), recycling.pop.size());
            for (std::size_t i = 0; i < plain.pop.size(); ++i) {
                ASSERT_TRUE(same_bits(plain.pop.individuals[i], recycling.pop.individuals[i])) << "member " << i;
                ASSERT_EQ(std::bit_cast<std::uint64_t>(plain.pop.fitness[i]),
                          std::bit_cast<std::uint64_t>(recycling.pop.fitness[i]));
            }
            ASSERT_TRUE(plain.gen_rng == recycling.gen_rng);
            ASSERT_TRUE(plain.rep_rng == recycling.rep_rng);
            ASSERT_TRUE(plain.ada_rng == recycling.ada_rng);
        }
        EXPECT_EQ(plain.eval.evals_used, recycling.eval.evals_used);
    }
}

}  // namespace
