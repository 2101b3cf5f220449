// Nelder-Mead as a generator and replacer pair: the trial points of every
// phase, the replacer's decisions at their boundaries (ties and NaN), lent
// storage, the faults, and whole runs against scipy's Nelder-Mead from the
// same initial simplex (data/nm_scipy_oracle.py).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "components/data/cma_checks.hpp"
#include "components/data/general_ops_support.hpp"
#include "components/general/boundary.hpp"
#include "components/local_search/nelder_mead.hpp"
#include "core/fault.hpp"
#include "core/spares.hpp"

using namespace movra;
using cmatest::fault_of;
using cmatest::population;
using cmatest::values;
using components::NmGenerator;
using components::NmPhase;
using components::NmReplacer;
using core::F64List;
namespace keys = components::nm_keys;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();


std::uint8_t phase(const core::Blackboard& bb) { return *bb.get<std::uint8_t>(keys::kPhase); }

// A 2-D simplex in a wide box, ready for calls.
struct Fixture {
    optest::CtxHolder h{optest::float_space({{-100.0, 100.0}}, {2})};
    core::Population pop = population({{0, 0}, {2, 0}, {0, 2}}, {1, 2, 3});

    std::vector<core::Genotype> gen() {
        auto ctx = h.ctx();
        return NmGenerator().generate(pop, ctx);
    }
    void rep(std::vector<core::Genotype> children, std::vector<double> f) {
        auto ctx = h.ctx();
        NmReplacer().replace(pop, std::move(children), std::move(f), ctx);
    }
    // One reflection answered with `f`.
    void reflect(double f) {
        auto children = gen();
        rep(std::move(children), {f});
    }
};

}  // namespace

TEST(NmMeta, KeysAndBlocks) {
    const std::vector<core::StateReq> want = {{"nm_phase", "u8"},
                                              {"nm_centroid", "f64-list"},
                                              {"nm_reflected", "f64-list"},
                                              {"nm_reflected_f", "f64"},
                                              {"nm_worst_idx", "usize"}};
    const auto g = NmGenerator().meta();
    EXPECT_EQ(g.name, "gen/nelder-mead");
    EXPECT_EQ(g.provides, want);
    EXPECT_EQ(g.min_pop, 1u);
    EXPECT_EQ(g.blocks, (std::vector<std::string>{"float"}));
    const auto r = NmReplacer().meta();
    EXPECT_EQ(r.name, "replace/nelder-mead");
    EXPECT_EQ(r.requires_, want);
    EXPECT_TRUE(r.provides.empty());
    EXPECT_EQ(r.blocks, (std::vector<std::string>{"float"}));
    auto two = NmGenerator().validate_space(
        core::SearchSpace::checked({core::Block::float_block(0, 1, 2), core::Block::float_block(0, 1, 1)}));
    ASSERT_FALSE(two.has_value());
    EXPECT_EQ(two.error().display(),
              "invalid parameter (gen/nelder-mead): gen/nelder-mead requires a search space of exactly one float "
              "block (this space has 2 blocks)");
    EXPECT_TRUE(NmGenerator().validate_space(optest::float_space({{0, 1}}, {3})).has_value());
}

// Reflect: the worst vertex (the last of the greatest, NaN greatest) through
// the centroid of the others.
TEST(NmGenerate, ReflectionOfTheWorstVertex) {
    struct Case {
        const char* name;
        std::vector<double> f;
        std::size_t worst;
        std::vector<double> point;
    };
    const Case cases[] = {
        {"fitness 1 2 3", {1, 2, 3}, 2, {2, -2}},
        {"fitness 5 1 5: the last of the worst", {5, 1, 5}, 2, {2, -2}},
        {"fitness 3 1 2", {3, 1, 2}, 0, {2, 2}},
        {"NaN is the worst", {1, kNaN, 1e300}, 1, {-2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fx;
        fx.pop.fitness = c.f;
        const auto out = fx.gen();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(values(out[0]), c.point);
        EXPECT_EQ(phase(fx.h.bb), 0);
        EXPECT_EQ(fx.h.bb.get<core::Usize>(keys::kWorst)->value, c.worst);
        EXPECT_EQ(*fx.h.bb.get<F64List>(keys::kReflected), c.point);
    }
}

// The replacer's decision after a reflection on fitness (1, 2, 3).
TEST(NmReplace, AfterReflection) {
    struct Case {
        double f;
        NmPhase next;
        bool replaced;  // vertex 2 now holds the reflected point
    };
    const Case cases[] = {
        {0.5, NmPhase::TryExpand, false},         {1.0, NmPhase::Reflect, true},
        {1.5, NmPhase::Reflect, true},            {2.0, NmPhase::TryContractOutside, false},
        {2.5, NmPhase::TryContractOutside, false}, {3.0, NmPhase::TryContractInside, false},
        {4.0, NmPhase::TryContractInside, false},  {kNaN, NmPhase::TryContractInside, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        Fixture fx;
        fx.reflect(c.f);
        EXPECT_EQ(phase(fx.h.bb), static_cast<std::uint8_t>(c.next));
        EXPECT_EQ(values(fx.pop.individuals[2]), (c.replaced ? std::vector<double>{2, -2} : std::vector<double>{0, 2}));
        if (!c.replaced) EXPECT_EQ(fx.pop.fitness[2], 3.0);
        else EXPECT_EQ(fx.pop.fitness[2], c.f);
    }
}

// The follow-up phases: their points and the decision at the boundary.
TEST(NmReplace, ExpandContractShrink) {
    struct Case {
        const char* name;
        double reflected;               // the reflection's value on (1, 2, 3)
        double trial;                   // the follow-up point's value
        std::vector<double> point;      // the follow-up point
        std::vector<double> vertex2;    // vertex 2 afterwards
        double f2;
        NmPhase next;
    };
    const Case cases[] = {
        {"expansion better", 0.5, 0.25, {3, -4}, {3, -4}, 0.25, NmPhase::Reflect},
        {"expansion equal keeps the reflection", 0.5, 0.5, {3, -4}, {2, -2}, 0.5, NmPhase::Reflect},
        {"expansion NaN keeps the reflection", 0.5, kNaN, {3, -4}, {2, -2}, 0.5, NmPhase::Reflect},
        {"outside contraction equal accepted", 2.5, 2.5, {1.5, -1}, {1.5, -1}, 2.5, NmPhase::Reflect},
        {"outside contraction worse shrinks", 2.5, 2.6, {1.5, -1}, {0, 2}, 3, NmPhase::Shrink},
        {"outside contraction NaN shrinks", 2.5, kNaN, {1.5, -1}, {0, 2}, 3, NmPhase::Shrink},
        {"inside contraction better", 4, 2.9, {0.5, 1}, {0.5, 1}, 2.9, NmPhase::Reflect},
        {"inside contraction equal to the worst shrinks", 4, 3, {0.5, 1}, {0, 2}, 3, NmPhase::Shrink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fx;
        fx.reflect(c.reflected);
        auto out = fx.gen();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(values(out[0]), c.point);
        fx.rep(std::move(out), {c.trial});
        EXPECT_EQ(values(fx.pop.individuals[2]), c.vertex2);
        EXPECT_EQ(fx.pop.fitness[2], c.f2);
        EXPECT_EQ(phase(fx.h.bb), static_cast<std::uint8_t>(c.next));
    }
}

// A vertex whose value is NaN is displaced by any number.
TEST(NmReplace, ANumberBeatsANaNVertex) {
    Fixture fx;
    fx.pop.fitness = {1, 2, kNaN};
    fx.reflect(5.0);  // not below f_sw = 2, but below the NaN worst
    EXPECT_EQ(phase(fx.h.bb), static_cast<std::uint8_t>(NmPhase::TryContractOutside));
    fx.pop.fitness = {1, 2, kNaN};
    fx.h.bb.insert(keys::kPhase, static_cast<std::uint8_t>(NmPhase::TryContractInside));
    auto out = fx.gen();
    fx.rep(std::move(out), {7.0});
    EXPECT_EQ(fx.pop.fitness[2], 7.0);
    EXPECT_EQ(phase(fx.h.bb), 0);
}

// Shrink on fitness (4, 0, 2): vertex 1 stays, vertices 0 and 2 take the two
// shrunk points in order.
TEST(NmReplace, ShrinkKeepsTheBest) {
    Fixture fx;
    fx.pop.fitness = {4, 0, 2};
    fx.h.bb.insert(keys::kPhase, static_cast<std::uint8_t>(NmPhase::Shrink));
    auto out = fx.gen();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(values(out[0]), (std::vector<double>{1, 0}));
    EXPECT_EQ(values(out[1]), (std::vector<double>{1, 1}));
    fx.rep(std::move(out), {5, 6});
    EXPECT_EQ(fx.pop.fitness, (std::vector<double>{5, 0, 6}));
    EXPECT_EQ(values(fx.pop.individuals[0]), (std::vector<double>{1, 0}));
    EXPECT_EQ(values(fx.pop.individuals[1]), (std::vector<double>{2, 0}));
    EXPECT_EQ(values(fx.pop.individuals[2]), (std::vector<double>{1, 1}));
    EXPECT_EQ(phase(fx.h.bb), 0);
}

// A reflection outside the box is clamped before evaluation; the clamped
// point is what the expansion starts from.
TEST(NmReplace, TheRepairedReflectionIsKept) {
    Fixture fx;
    fx.h.space = optest::float_space({{-1.0, 1.0}}, {2});
    fx.pop = population({{0, 0}, {1, 0}, {0, 1}}, {1, 2, 3});
    auto out = fx.gen();
    EXPECT_EQ(values(out[0]), (std::vector<double>{1, -1}));
    fx.pop.individuals[1] = optest::floats({0.5, 0});
    out = fx.gen();  // reflection of (0, 1) through (0.25, 0): (0.5, -1)
    auto ctx = fx.h.ctx();
    out[0] = optest::floats({3.0, -3.0});
    components::Clamp().repair(out[0], fx.h.space, ctx);
    fx.rep(std::move(out), {0.5});
    EXPECT_EQ(*fx.h.bb.get<F64List>(keys::kReflected), (F64List{1, -1}));
    out = fx.gen();
    // (r - c) * 2 + c with c = (0.25, 0): (1.75, -2).
    EXPECT_EQ(values(out[0]), (std::vector<double>{1.75, -2}));
}

// Children written into lent storage (leftovers of other shapes, full of
// NaN, included) give the run of children in fresh storage, through every
// phase; the replacer gives back what it displaces.
TEST(NmReplace, LentStorageChangesNoValue) {
    auto run = [](bool lend) {
        optest::CtxHolder h(optest::float_space({{-5.0, 5.0}}, {3}));
        core::GenotypeSpares spares(64);
        auto pop = population({{1, 2, 3}, {0, -1, 4}, {2, 2, 2}, {-3, 0, 1}}, {});
        // A quadratic in steps of 1/2: its plateaus make contractions fail
        // and the simplex shrink.
        auto value = [](const std::vector<double>& x) {
            double total = 0.0;
            for (std::size_t i = 0; i < x.size(); ++i) total = total + (i + 1.0) * (x[i] - 0.5) * (x[i] - 0.5);
            return std::floor(total * 2.0) / 2.0;
        };
        for (const auto& g : pop.individuals) pop.fitness.push_back(value(values(g)));
        std::vector<double> seen;
        std::set<std::uint8_t> phases;
        for (std::uint64_t g = 0; g < 80; ++g) {
            if (lend) spares.give(cmatest::leftovers(3));
            core::Ctx ctx{h.space, h.rng, h.bb, h.eval, g, nullptr, nullptr, lend ? &spares : nullptr};
            phases.insert(h.bb.contains(keys::kPhase) ? phase(h.bb) : 0);
            auto children = NmGenerator().generate(pop, ctx);
            std::vector<double> f;
            for (const auto& c : children) {
                EXPECT_EQ(c.size(), 1u);
                f.push_back(value(values(c)));
            }
            NmReplacer().replace(pop, std::move(children), f, ctx);
            for (const auto& v : pop.individuals) seen.insert(seen.end(), values(v).begin(), values(v).end());
            seen.insert(seen.end(), pop.fitness.begin(), pop.fitness.end());
        }
        EXPECT_EQ(phases.size(), 5u);  // every phase ran
        return seen;
    };
    EXPECT_EQ(cmatest::bits(run(true)), cmatest::bits(run(false)));
}

TEST(NmFaults, Table) {
    Fixture fx;
    EXPECT_EQ(fault_of([&] { fx.rep({optest::floats({0, 0})}, {1}); }),
              "replace/nelder-mead requires nm_phase (run gen/nelder-mead first)");
    fx.pop = population({{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {1, 2, 3, 4});
    EXPECT_EQ(fault_of([&] { fx.gen(); }),
              "gen/nelder-mead: the population IS the simplex, so pop_size must equal dim+1 (dim=2 requires "
              "pop_size=3, got pop_size=4)");
    Fixture bad;
    bad.h.bb.insert(keys::kPhase, std::uint8_t{9});
    EXPECT_EQ(fault_of([&] { bad.gen(); }),
              "internal error: entered unreachable code: gen/nelder-mead: invalid nm_phase byte 9");
    EXPECT_EQ(fault_of([&] { bad.rep({optest::floats({0, 0})}, {1}); }),
              "internal error: entered unreachable code: replace/nelder-mead: invalid nm_phase byte 9");
    Fixture early;
    early.h.bb.insert(keys::kPhase, static_cast<std::uint8_t>(NmPhase::TryExpand));
    EXPECT_EQ(fault_of([&] { early.gen(); }), "gen/nelder-mead: TryExpand requires nm_centroid from a prior Reflect");
    EXPECT_EQ(fault_of([&] { early.rep({optest::floats({0, 0})}, {1}); }),
              "replace/nelder-mead: TryExpand requires nm_worst_idx");
    Fixture shrink;
    shrink.h.bb.insert(keys::kPhase, static_cast<std::uint8_t>(NmPhase::Shrink));
    EXPECT_EQ(fault_of([&] { shrink.rep({optest::floats({0, 0})}, {1}); }),
              "replace/nelder-mead: Shrink expects dim offspring individuals");
    EXPECT_EQ(fault_of([&] { shrink.rep({optest::floats({0, 0}), optest::floats({0, 0})}, {1}); }),
              "replace/nelder-mead: Shrink expects dim offspring fitness values");
    // A stored worst index beyond the simplex is a checked fault.
    Fixture far;
    far.reflect(2.5);
    far.h.bb.insert(keys::kWorst, core::Usize{7});
    EXPECT_EQ(fault_of([&] { far.rep({optest::floats({0, 0})}, {1}); }).rfind("index out of range", 0), 0u);
}

namespace {

double rosenbrock(const std::vector<double>& x) {
    return 100.0 * (x[1] - x[0] * x[0]) * (x[1] - x[0] * x[0]) + (1.0 - x[0]) * (1.0 - x[0]);
}

double quadratic(const std::vector<double>& x) {
    double total = 0.0, prev = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double d = x[i] - 0.5 - prev * 0.25;
        total = total + (static_cast<double>(i) + 1.0) * d * d;
        prev = x[i];
    }
    return total;
}

}  // namespace

// scipy evaluates the same points, up to rounding (it sorts the simplex and
// forms the trial points as 2 xbar - x_w and so on, where we keep vertex
// positions and write (c - x_w) + c). The comparison stops at the first tie
// among the simplex's values, where the two may order the vertices apart.
TEST(NmScipy, SameSequenceOfPoints) {
    std::ifstream in(MOVRA_TEST_DATA "/nm_scipy_cases.txt");
    ASSERT_TRUE(in) << "data/nm_scipy_cases.txt missing";
    struct Case {
        std::string name, function;
        std::size_t dim = 0;
        std::vector<std::vector<double>> vertices;
        std::vector<std::vector<double>> evals;  // f, then x
    };
    std::vector<Case> cases;
    for (std::string line; std::getline(in, line);) {
        std::istringstream ss(line);
        std::string tag;
        ss >> tag;
        if (tag == "case") {
            cases.emplace_back();
            ss >> cases.back().name >> cases.back().function >> cases.back().dim;
            continue;
        }
        std::vector<double> v;
        for (std::string t; ss >> t;) v.push_back(std::strtod(t.c_str(), nullptr));
        (tag == "vertex" ? cases.back().vertices : cases.back().evals).push_back(std::move(v));
    }
    ASSERT_EQ(cases.size(), 3u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = c.function == "rosenbrock" ? rosenbrock : quadratic;
        optest::CtxHolder h(optest::float_space({{-1e6, 1e6}}, {c.dim}));
        core::Population pop;
        for (const auto& v : c.vertices) {
            pop.individuals.push_back(optest::floats(v));
            pop.fitness.push_back(f(v));
        }
        std::size_t next = 0, steps = 0;
        while (next < c.evals.size()) {
            if (std::set<double>(pop.fitness.begin(), pop.fitness.end()).size() != pop.fitness.size()) break;
            auto ctx = h.ctx();
            auto children = NmGenerator().generate(pop, ctx);
            std::vector<double> fs;
            for (const auto& child : children) {
                if (next == c.evals.size()) break;
                const std::vector<double>& want = c.evals[next++];
                const std::vector<double>& got = values(child);
                for (std::size_t i = 0; i < c.dim; ++i)
                    ASSERT_NEAR(got[i], want[i + 1], 1e-9 * (1.0 + std::fabs(want[i + 1])))
                        << "evaluation " << next << " coordinate " << i;
                fs.push_back(f(got));
                ASSERT_NEAR(fs.back(), want[0], 1e-8 * (1.0 + std::fabs(want[0]))) << "evaluation " << next;
            }
            if (fs.size() < children.size()) break;
            NmReplacer().replace(pop, std::move(children), std::move(fs), ctx);
            ++steps;
        }
        // No tie arises in these cases: every evaluation is compared.
        EXPECT_EQ(next, c.evals.size()) << "compared only " << next << " evaluations";
        EXPECT_GT(steps, 50u);
    }
}
