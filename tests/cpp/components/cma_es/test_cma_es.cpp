// CMA-ES sampling and update: the factory, metadata and space check (of
// Nelder-Mead too), the strategy constants against the published formulas,
// the first call's state, and whole generations bit for bit against the
// independent model in data/cma_oracle.py (sampling, ranking with ties, NaN
// and -0, a clamped mean, a flat generation).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "components/builtins.hpp"
#include "components/cma_es/cma_es.hpp"
#include "components/data/cma_checks.hpp"
#include "components/data/general_ops_support.hpp"
#include "core/dist.hpp"
#include "core/engine.hpp"
#include "core/fault.hpp"
#include "core/spares.hpp"

using namespace movra;
using cmatest::bits;
using cmatest::fault_of;
using cmatest::population;
using cmatest::values;
using components::CmaConstants;
using components::CmaGenerator;
using components::CmaUpdateReplacer;
using core::F64List;
using core::F64Matrix;
using core::json::Object;
using core::json::Value;
namespace keys = components::cma_keys;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();


}  // namespace

TEST(CmaFactory, Sigma0) {
    // Every factory refusal starts with this prefix.
    const std::string pre = "invalid parameter (gen/cma): ";
    struct Case {
        const char* name;
        Value params;
        std::optional<double> sigma0;
        std::string error;
    };
    // Absent, null or non-object params all leave sigma0 unset, and an integer is taken as a
    // double. Zero and negative values are rejected with the value printed, while strings and
    // booleans fail the type check before any range check.
    const Case cases[] = {
        {"empty", Object{}, std::nullopt, ""},
        {"null", Object{{"sigma0", Value()}}, std::nullopt, ""},
        {"not an object", Value(3), std::nullopt, ""},
        {"integer", Object{{"sigma0", 2}}, 2.0, ""},
        {"real", Object{{"sigma0", 0.25}}, 0.25, ""},
        {"zero", Object{{"sigma0", 0}}, std::nullopt, pre + "sigma0 must be finite and > 0: 0"},
        {"negative", Object{{"sigma0", -1.5}}, std::nullopt, pre + "sigma0 must be finite and > 0: -1.5"},
        {"string", Object{{"sigma0", "2"}}, std::nullopt, pre + "sigma0 must be a number"},
        {"bool", Object{{"sigma0", true}}, std::nullopt, pre + "sigma0 must be a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = CmaGenerator::from_params(c.params);
        if (c.error.empty()) {
            ASSERT_TRUE(made.has_value()) << made.error().display();
            EXPECT_EQ(made->sigma0(), c.sigma0);
        } else {
            ASSERT_FALSE(made.has_value());
            EXPECT_EQ(made.error().display(), c.error);
        }
    }
}

// The generator provides exactly the nine keys the replacer requires, in the same order and with
// the same types. A cma generator must therefore fill the blackboard before the update reads it.
TEST(CmaMeta, KeysBlocksAndPopulation) {
    const std::vector<std::pair<std::string, std::string>> want = {
        {"cma_mean", "f64-list"},   {"cma_sigma", "f64"},       {"cma_cov", "f64-matrix"},
        {"cma_ps", "f64-list"},     {"cma_pc", "f64-list"},     {"cma_gen", "u64"},
        {"cma_eig_b", "f64-matrix"}, {"cma_eig_d", "f64-list"}, {"cma_ys", "f64-matrix"},
    };
    std::vector<core::StateReq> reqs;
    for (const auto& [k, t] : want) reqs.push_back({k, t});
    const auto g = CmaGenerator().meta();
    EXPECT_EQ(g.name, "gen/cma");
    EXPECT_EQ(g.provides, reqs);
    EXPECT_TRUE(g.requires_.empty());
    EXPECT_EQ(g.blocks, (std::vector<std::string>{"float"}));
    // The generator needs at least 2 individuals, the replacer 1; CmaFaults checks the message for
    // a population of 1.
    EXPECT_EQ(g.min_pop, 2u);
    const auto r = CmaUpdateReplacer().meta();
    EXPECT_EQ(r.name, "replace/cma-update");
    EXPECT_EQ(r.requires_, reqs);
    EXPECT_TRUE(r.provides.empty());
    EXPECT_EQ(r.blocks, (std::vector<std::string>{"float"}));
    EXPECT_EQ(r.min_pop, 1u);
}

// Both one-vector methods take exactly one float block of at least one
// value; a space with a block of another kind is refused by spec validation's
// block-kind check, naming the block kind.
TEST(CmaSpace, OnlyOneFloatBlockOfLengthOneOrMore) {
    using core::Block;
    core::Registry reg;
    components::register_builtins(reg);
    struct Case {
        const char* name;
        std::vector<Block> blocks;
        // "?" in spec_error means spec validation refuses with the same text as validate_space.
        std::string error;  // after "<component> requires "; empty: accepted
        std::string spec_error;  // spec validation's verdict; empty: accepted
    };
    const Case cases[] = {
        {"one float block", {Block::float_block(-5, 5, 3)}, "", ""},
        {"one float", {Block::float_block(0, 1, 1)}, "", ""},
        {"no block", {}, "a search space of exactly one float block (this space has 0 blocks)", "?"},
        {"two float blocks", {Block::float_block(0, 1, 2), Block::float_block(0, 1, 2)},
         "a search space of exactly one float block (this space has 2 blocks)", "?"},
        {"empty float block", {Block::float_block(0, 1, 0)}, "a float block of length at least 1", "?"},
        {"int block", {Block::int_block(0, 3, 2)}, "", "component `{}` does not support block type `int`"},
        {"float and int", {Block::float_block(0, 1, 2), Block::int_block(0, 3, 1)}, "",
         "component `{}` does not support block type `int`"},
    };
    // Nelder-Mead runs the same table with its own replacer, so the shape rules are shared by both
    // one-vector methods.
    for (const char* name : {"gen/cma", "gen/nelder-mead"}) {
        const std::string replacer = std::string(name) == "gen/cma" ? "replace/cma-update" : "replace/nelder-mead";
        auto gen = reg.build_generator(name, Value(Object{})).value();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.name);
            const core::SearchSpace space = core::SearchSpace::checked(c.blocks);
            auto ok = gen->validate_space(space);
            std::string refusal;
            if (!c.error.empty()) {
                refusal = "invalid parameter (" + std::string(name) + "): " + name + " requires " + c.error;
                ASSERT_FALSE(ok.has_value());
                EXPECT_EQ(ok.error().display(), refusal);
            } else {
                EXPECT_TRUE(ok.has_value());
            }
            // A minimal one-stage spec (population 4, budget 100, no target) isolates the space
            // check. An empty expected string means the engine was built.
            core::AlgorithmSpec spec;
            spec.name = "one vector";
            spec.pop_size = 4;
            spec.init = {"init/uniform", Value(Object{})};
            spec.boundary = {"boundary/clamp", Value(Object{})};
            spec.stages.push_back(
                core::StageSpec{{name, Value(Object{})}, {replacer, Value(Object{})}, std::nullopt});
            spec.termination = {100, std::nullopt};
            auto engine = core::Engine::from_spec(spec, reg, space);
            std::string want = c.spec_error == "?" ? refusal : c.spec_error;
            if (const auto at = want.find("{}"); at != std::string::npos) want.replace(at, 2, name);
            EXPECT_EQ(engine ? std::string() : engine.error().display(), want);
        }
    }
}

// The default constants as published (Hansen and Ostermeier 2001; Hansen's
// CMA-ES tutorial), written here in their own form: weights ln((mu + 1/2) / i)
// normalised, with mu = floor(lambda / 2) as in pycma (the tutorial's newer
// text uses (lambda + 1) / 2, which differs for odd lambda only), mu_eff =
// 1 / sum w^2, c_sigma = (mu_eff + 2) / (n + mu_eff + 5), d_sigma = 1 + 2
// max(0, sqrt((mu_eff - 1) / (n + 1)) - 1) + c_sigma, c_c = (4 + mu_eff / n) /
// (n + 4 + 2 mu_eff / n), c_1 = 2 / ((n + 1.3)^2 + mu_eff), c_mu = min(1 -
// c_1, 2 (mu_eff - 2 + 1 / mu_eff) / ((n + 2)^2 + mu_eff)), chi_n = sqrt(n)
// (1 - 1 / (4n) + 1 / (21 n^2)). Ours fix an evaluation order; they agree to
// rounding.
TEST(CmaConstants, AgreeWithThePublishedFormulas) {
    // Odd lambdas 7 and 15 are included because mu = floor(lambda/2) is where the formula variants
    // differ.
    for (std::size_t lambda : {2u, 4u, 6u, 10u, 16u, 50u, 7u, 15u}) {
        for (std::size_t n : {1u, 2u, 5u, 10u, 40u, 100u}) {
            SCOPED_TRACE(std::to_string(lambda) + " " + std::to_string(n));
            const CmaConstants k = CmaConstants::make(lambda, n);
            const double N = static_cast<double>(n);
            const std::size_t mu = lambda / 2;
            ASSERT_EQ(k.mu, mu);
            const double half = static_cast<double>(mu);
            std::vector<double> w(mu);
            double sum = 0.0, sq = 0.0;
            // Unnormalised weights ln((mu + 1/2) / i) for i = 1..mu, accumulated into sum for
            // normalising.
            for (std::size_t i = 0; i < mu; ++i) sum += w[i] = std::log((half + 0.5) / static_cast<double>(i + 1));
            for (double& x : w) x /= sum;
            for (double x : w) sq += x * x;
            const double me = 1.0 / sq;
            // A relative tolerance of 1e-13 allows for the differing order of evaluation but
            // nothing more.
            const double rel = 1e-13;
            auto near = [&](double got, double want, const char* what) {
                EXPECT_NEAR(got, want, rel * std::fabs(want)) << what;
            };
            for (std::size_t i = 0; i < mu; ++i) near(k.weights[i], w[i], "weight");
            near(k.mu_eff, me, "mu_eff");
            near(k.c_sigma, (me + 2) / (N + me + 5), "c_sigma");
            near(k.d_sigma, 1 + 2 * std::max(0.0, std::sqrt((me - 1) / (N + 1)) - 1) + (me + 2) / (N + me + 5),
                 "d_sigma");
            near(k.c_c, (4 + me / N) / (N + 4 + 2 * me / N), "c_c");
            const double c1 = 2 / (std::pow(N + 1.3, 2) + me);
            near(k.c_1, c1, "c_1");
            const double cmu = std::min(1 - c1, 2 * (me - 2 + 1 / me) / (std::pow(N + 2, 2) + me));
            // With lambda 2, mu = 1, so mu_eff = 1 and mu_eff - 2 + 1/mu_eff = 0. c_mu must then
            // be exactly 0, not just near it.
            if (cmu == 0.0) EXPECT_EQ(k.c_mu, 0.0);
            else near(k.c_mu, cmu, "c_mu");
            // chi_n grows like sqrt(n), so its tolerance scales with N rather than with chi_n
            // itself.
            EXPECT_NEAR(k.chi_n, std::sqrt(N) * (1 - 1 / (4 * N) + 1 / (21 * N * N)), 1e-14 * N);
            double total = 0.0;
            for (double x : k.weights) total += x;
            EXPECT_NEAR(total, 1.0, 1e-15);
        }
    }
    // The values quoted for lambda = 10, n = 2, and the lambda = 2 corner.
    const CmaConstants k = CmaConstants::make(10, 2);
    // For lambda 10, mu is 5. The raw weights ln(5.5/i) are about 1.7047, 1.0116, 0.6061, 0.3185
    // and 0.0953, summing to 3.7362, so the first weight is 1.7047/3.7362 ≈ 0.45627.
    const double w[] = {0.45627, 0.27075, 0.16223, 0.08523, 0.02551};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(k.weights[i], w[i], 5e-6);
    EXPECT_NEAR(k.mu_eff, 3.16730, 5e-6);
    EXPECT_NEAR(k.c_sigma, 0.50823, 5e-6);
    EXPECT_NEAR(k.d_sigma, 1.50823, 5e-6);
    EXPECT_NEAR(k.c_c, 0.60908, 5e-6);
    EXPECT_NEAR(k.c_1, 0.14227, 5e-6);
    EXPECT_NEAR(k.c_mu, 0.15475, 5e-6);
    EXPECT_NEAR(k.chi_n, 1.25427, 5e-6);
    // lambda 2 and n 3 give a single weight of 1 and mu_eff 1. The sqrt term in d_sigma is then 0,
    // leaving d_sigma = 1 + c_sigma exactly.
    const CmaConstants two = CmaConstants::make(2, 3);
    EXPECT_EQ(two.weights, std::vector<double>{1.0});
    EXPECT_EQ(two.mu_eff, 1.0);
    EXPECT_EQ(two.c_mu, 0.0);
    EXPECT_EQ(two.d_sigma, 1.0 + two.c_sigma);
}

// The power by repeated multiplication, and its early stop once 1 - x^e is
// 1 in doubles.
TEST(CmaConstants, OneMinusPowerIsTheRepeatedProduct) {
    // The result must equal 1 - x^e built by e left-to-right multiplications, compared with ==.
    // Checking every e below 10 and every multiple of 13 up to 5000 covers exponents well past the
    // point where the early stop cuts in.
    for (double x : {0.0, 0.25, 0.5, 0.9, 0.99, 0.999, 1.0}) {
        double r = 1.0;
        for (std::int32_t e = 0; e <= 5000; ++e) {
            if (e > 0) r = r * x;
            if (e % 13 == 0 || e < 10) {
                ASSERT_EQ(components::one_minus_power(x, e), 1.0 - r) << x << " " << e;
            }
        }
    }
    // A negative exponent uses the reciprocal: 0.5 to the power -2 is 4, giving 1 - 4 = -3.
    EXPECT_EQ(components::one_minus_power(0.5, -2), 1.0 - 4.0);
}

// The first call of a run: the nine keys, an identity decomposition, and
// every child m + sigma * z with its own n normal draws.
TEST(CmaGenerate, FirstCallBuildsTheState) {
    optest::CtxHolder h(optest::float_space({{-5.0, 5.0}}, {3}), core::RngStream::from_master(9, {1}));
    // Two members tie at fitness 1. The mean becomes the first of them in population order, (0.5,
    // -1, 2), not (0.5, -1, 2.5).
    const auto pop = population({{1, 1, 1}, {0.5, -1, 2}, {3, 3, 3}, {0.5, -1, 2.5}}, {4.0, 1.0, 9.0, 1.0});
    auto ctx = h.ctx();
    // A copy of the stream taken before generate lets the test replay every normal draw, in the
    // same order, against the stored steps.
    core::RngStream copy = h.rng;
    const auto children = CmaGenerator().generate(pop, ctx);
    ASSERT_EQ(children.size(), 4u);
    const F64List mean = {0.5, -1, 2};  // the first of the two best
    EXPECT_EQ(*h.bb.get<F64List>(keys::kMean), mean);
    // No sigma0 is given, so this 3.0 is derived from the space's bounds.
    EXPECT_EQ(*h.bb.get<double>(keys::kSigma), 3.0);
    const F64Matrix id = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_EQ(*h.bb.get<F64Matrix>(keys::kCov), id);
    EXPECT_EQ(*h.bb.get<F64Matrix>(keys::kEigB), id);
    EXPECT_EQ(*h.bb.get<F64List>(keys::kEigD), (F64List{1, 1, 1}));
    EXPECT_EQ(*h.bb.get<F64List>(keys::kPs), (F64List{0, 0, 0}));
    EXPECT_EQ(*h.bb.get<F64List>(keys::kPc), (F64List{0, 0, 0}));
    EXPECT_EQ(*h.bb.get<std::uint64_t>(keys::kGen), 0u);
    const F64Matrix& ys = *h.bb.get<F64Matrix>(keys::kYs);
    ASSERT_EQ(ys.size(), 4u);
    const auto normal = core::Distribution::gaussian(0.0, 1.0);
    // The draws are child-major: child k uses draws 3k to 3k+2. With B and D the identity, each
    // step equals its draw and each child equals mean + 3 z.
    for (std::size_t k = 0; k < 4; ++k)
        for (std::size_t i = 0; i < 3; ++i) {
            const double z = normal.sample(copy);
            EXPECT_EQ(ys[k][i], z);
            EXPECT_EQ(values(children[k])[i], 3.0 * z + mean[i]);
        }
    // After 12 draws the streams match, so generate consumes exactly lambda * n normals and
    // nothing else.
    EXPECT_EQ(h.rng, copy);
}

// Child k takes the k-th group of n draws whatever lambda is; a stored mean
// of another length rebuilds the state; sigma0 replaces the space's width.
TEST(CmaGenerate, DrawsPerChildAndRebuilding) {
    // Each call builds a fresh context (space [0, 2]^2, the same RNG) and sets sigma0 to 0.5.
    // Passing keep carries a blackboard in and out.
    auto run = [](std::size_t lambda, core::Blackboard* keep = nullptr) {
        optest::CtxHolder h(optest::float_space({{0.0, 2.0}}, {2}), core::RngStream::from_master(4, {1}));
        if (keep) h.bb = *keep;
        std::vector<std::vector<double>> xs(lambda, {1.0, 1.0});
        const auto pop = population(xs, std::vector<double>(lambda, 0.0));
        auto ctx = h.ctx();
        auto children = CmaGenerator(0.5).generate(pop, ctx);
        if (keep) *keep = h.bb;
        return children;
    };
    const auto three = run(3), five = run(5);
    // Three children match the first three of five, so a child's draws do not depend on lambda.
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(values(three[k]), values(five[k]));
    core::Blackboard bb;
    // A stored mean of length 3 cannot fit the 2-dimensional space, so generate rebuilds
    // everything. The stored sigma of 7 is dropped for sigma0, and the mean is reset to the best
    // member, (1, 1).
    bb.insert(keys::kMean, F64List{9, 9, 9});
    bb.insert(keys::kSigma, 7.0);
    run(3, &bb);
    EXPECT_EQ(*bb.get<F64List>(keys::kMean), (F64List{1, 1}));
    EXPECT_EQ(*bb.get<double>(keys::kSigma), 0.5);
}

// Children written into lent storage (leftovers of other shapes, full of
// NaN, included) carry the values of children in fresh storage, and the
// update gives the former members back for the next generation.
TEST(CmaGenerate, LentStorageChangesNoValue) {
    auto run = [](bool lend) {
        optest::CtxHolder h(optest::float_space({{-5.0, 5.0}}, {3}), core::RngStream::from_master(3, {1}));
        // The spares pool holds up to 64 genotypes; leftovers of other shapes are added each
        // generation when lend is set.
        core::GenotypeSpares spares(64);
        auto pop = population({{1, 2, 3}, {0, -1, 4}, {2, 2, 2}, {-3, 0, 1}, {4, -4, 0}, {1, 1, -1}},
                              {14, 17, 12, 10, 32, 3});
        std::vector<double> seen;
        for (std::uint64_t g = 0; g < 6; ++g) {
            if (lend) spares.give(cmatest::leftovers(3));
            // Six children take six spares, or all there are.
            const std::size_t left = spares.size() - std::min<std::size_t>(spares.size(), 6);
            // Generation g goes into the context; the spares pointer is null when not lending, so
            // generate then allocates fresh storage.
            core::Ctx ctx{h.space, h.rng, h.bb, h.eval, g, nullptr, nullptr, lend ? &spares : nullptr};
            auto children = CmaGenerator().generate(pop, ctx);
            EXPECT_EQ(spares.size(), left);
            std::vector<double> f;
            for (const auto& c : children) {
                EXPECT_EQ(c.size(), 1u);
                seen.insert(seen.end(), values(c).begin(), values(c).end());
                double sq = 0.0;
                for (double x : values(c)) sq = sq + (x - 0.5) * (x - 0.5);
                // A flat generation, where every fitness is 1.0, exercises the update's tie
                // handling. Every other generation uses squared distance to (0.5, 0.5, 0.5),
                // summed in a fixed order.
                f.push_back(g == 2 ? 1.0 : sq);  // generation 2 is flat
            }
            CmaUpdateReplacer().replace(pop, std::move(children), f, ctx);
            // The replacer returns the six replaced members to the pool only when one was lent.
            EXPECT_EQ(spares.size(), lend ? left + 6 : 0u);  // the six former members
        }
        const auto& m = *h.bb.get<F64List>(keys::kMean);
        seen.insert(seen.end(), m.begin(), m.end());
        return seen;
    };
    // Every child value from all six generations, followed by the final mean, must match to the
    // bit, so lent storage can change no value.
    EXPECT_EQ(bits(run(true)), bits(run(false)));
}

// An eigenvalue below 1e-20 (here slightly negative) gives D = 1e-10.
TEST(CmaGenerate, TinyOrNegativeEigenvaluesAreFloored) {
    optest::CtxHolder h(optest::float_space({{-5.0, 5.0}}, {2}));
    h.bb.insert(keys::kMean, F64List{0, 0});
    h.bb.insert(keys::kSigma, 1.0);
    // The eigenvalues are -1e-18 and 4. D holds square roots, so the negative one is floored
    // first, giving sqrt(1e-20) = 1e-10, while 4 gives 2.
    h.bb.insert(keys::kCov, F64Matrix{{-1e-18, 0}, {0, 4}});
    const auto pop = population({{0, 0}, {1, 1}}, {0, 1});
    auto ctx = h.ctx();
    CmaGenerator().generate(pop, ctx);
    EXPECT_EQ(*h.bb.get<F64List>(keys::kEigD), (F64List{1e-10, 2.0}));
}

TEST(CmaFaults, Table) {
    optest::CtxHolder h(optest::float_space({{-5.0, 5.0}}, {2}));
    auto ctx = h.ctx();
    EXPECT_EQ(fault_of([&] { CmaGenerator().generate(population({{0, 0}}, {0}), ctx); }),
              "gen/cma requires a population of at least 2 (lambda=1)");
    core::Population ints;
    ints.individuals.assign(2, {core::BlockValues::ints({1, 2})});
    ints.fitness = {0, 1};
    // An int-block population passes the size check but reaches a branch the generator treats as
    // impossible.
    EXPECT_EQ(fault_of([&] { CmaGenerator().generate(ints, ctx); }), "internal error: entered unreachable code");

    // A state of two steps for three children: the third has none.
    const auto pop = population({{0, 0}, {1, 1}, {2, 2}}, {0, 1, 2});
    // This generate stores steps for two children only. The replace below then hands over three
    // children and fails on the third.
    CmaGenerator().generate(population({{0, 0}, {1, 1}}, {0, 1}), ctx);
    auto p = pop;
    EXPECT_EQ(fault_of([&] {
                  CmaUpdateReplacer().replace(p, pop.individuals, {2.0, 1.0, 0.0}, ctx);
              }),
              "replace/cma-update: child 2 has no stored step (2 stored)");
    // Empty children with empty fitness fail on indexing; only the start of that message is fixed.
    EXPECT_EQ(fault_of([&] { CmaUpdateReplacer().replace(p, {}, {}, ctx); }).rfind("index out of range", 0), 0u);
    core::Blackboard empty;
    // A context whose blackboard is empty shows that the replacer reads cma_ys before any other
    // key.
    core::Ctx bare{h.space, h.rng, empty, h.eval, 0};
    EXPECT_EQ(fault_of([&] { CmaUpdateReplacer().replace(p, pop.individuals, {2.0, 1.0, 0.0}, bare); }),
              "replace/cma-update: blackboard key `cma_ys` is missing");
}

// Whole generations against the model: children, steps, D, and the state
// after each update, bit for bit.
TEST(CmaOracle, GenerationsBitForBit) {
    // Line format: "case <name>" opens a case. A setup line follows with n, lambda, lo, hi, sigma0
    // or "none", the master seed, then the path values. Next come member lines (fitness then
    // values). Each generation then has a header, lambda child lines, lambda step lines, D,
    // fitness, mean, sigma, n covariance rows, p_sigma, p_c and the counter.
    std::ifstream in(MOVRA_TEST_DATA "/cma_cases.txt");
    ASSERT_TRUE(in) << "data/cma_cases.txt missing";
    struct Record {
        std::string tag;
        std::vector<std::string> toks;
        std::vector<double> reals() const {
            std::vector<double> out;
            // strtod reads the nan and -0 tokens the cases contain. Values are compared through
            // bits because == would equate -0 with 0 and never match a NaN.
            for (const auto& t : toks) out.push_back(std::strtod(t.c_str(), nullptr));
            return out;
        }
    };
    std::vector<std::pair<std::string, std::vector<Record>>> cases;
    for (std::string line; std::getline(in, line);) {
        std::istringstream ss(line);
        Record r;
        ss >> r.tag;
        for (std::string t; ss >> t;) r.toks.push_back(t);
        if (r.tag == "case") cases.push_back({r.toks.at(0), {}});
        else cases.back().second.push_back(std::move(r));
    }
    ASSERT_EQ(cases.size(), 4u);
    for (const auto& [name, recs] : cases) {
        SCOPED_TRACE(name);
        std::size_t at = 0;
        const Record& setup = recs.at(at++);
        const std::size_t n = std::stoul(setup.toks[0]), lambda = std::stoul(setup.toks[1]);
        const double lo = std::strtod(setup.toks[2].c_str(), nullptr), hi = std::strtod(setup.toks[3].c_str(), nullptr);
        std::optional<double> sigma0;
        if (setup.toks[4] != "none") sigma0 = std::strtod(setup.toks[4].c_str(), nullptr);
        std::vector<std::uint64_t> path;
        for (std::size_t i = 6; i < setup.toks.size(); ++i) path.push_back(std::stoull(setup.toks[i]));
        optest::CtxHolder h(optest::float_space({{lo, hi}}, {n}),
                            core::RngStream::from_master(std::stoull(setup.toks[5]), path));
        core::Population pop;
        // Members are read until the first non-member record, which is the first generation
        // header.
        while (recs.at(at).tag == "member") {
            auto v = recs[at++].reals();
            pop.fitness.push_back(v[0]);
            pop.individuals.push_back(optest::floats(std::vector<double>(v.begin() + 1, v.end())));
        }
        const CmaGenerator gen(sigma0);
        int gens = 0;
        while (at < recs.size()) {
            SCOPED_TRACE("generation " + recs.at(at).toks.at(0));
            ++at;
            auto ctx = h.ctx();
            auto children = gen.generate(pop, ctx);
            ASSERT_EQ(children.size(), lambda);
            // Child k's values, then each step y_k, must reproduce the model's bits; both come
            // from the same child-major draws.
            for (std::size_t k = 0; k < lambda; ++k) EXPECT_EQ(bits(values(children[k])), bits(recs.at(at++).reals()));
            const F64Matrix& ys = *h.bb.get<F64Matrix>(keys::kYs);
            for (std::size_t k = 0; k < lambda; ++k) EXPECT_EQ(bits(ys.at(k)), bits(recs.at(at++).reals()));
            EXPECT_EQ(bits(*h.bb.get<F64List>(keys::kEigD)), bits(recs.at(at++).reals()));
            const std::vector<double> f = recs.at(at++).reals();
            CmaUpdateReplacer().replace(pop, children, f, ctx);
            EXPECT_EQ(pop.size(), lambda);
            // After the update the population is exactly the children with the given fitness, in
            // the same order.
            EXPECT_EQ(bits(pop.fitness), bits(f));
            EXPECT_EQ(bits(*h.bb.get<F64List>(keys::kMean)), bits(recs.at(at++).reals()));
            EXPECT_EQ(bits({*h.bb.get<double>(keys::kSigma)}), bits(recs.at(at++).reals()));
            const F64Matrix& cov = *h.bb.get<F64Matrix>(keys::kCov);
            for (std::size_t i = 0; i < n; ++i) {
                EXPECT_EQ(bits(cov.at(i)), bits(recs.at(at++).reals()));
                // The covariance must also be exactly symmetric, entry for entry.
                for (std::size_t j = 0; j < n; ++j) EXPECT_EQ(cov[i][j], cov[j][i]);
            }
            EXPECT_EQ(bits(*h.bb.get<F64List>(keys::kPs)), bits(recs.at(at++).reals()));
            EXPECT_EQ(bits(*h.bb.get<F64List>(keys::kPc)), bits(recs.at(at++).reals()));
            EXPECT_EQ(*h.bb.get<std::uint64_t>(keys::kGen), std::stoull(recs.at(at++).toks.at(0)));
            ++gens;
        }
        EXPECT_GE(gens, 3);
    }
}

// A mean pushed out of the box lands on the face and restarts both paths:
// p_sigma is then exactly sqrt(c_sigma (2 - c_sigma) mu_eff) z_w, here with
// C = I, so z_w = y_w.
TEST(CmaUpdate, ClampedMeanRestartsThePaths) {
    optest::CtxHolder h(optest::float_space({{0.0, 1.0}}, {2}));
    auto ctx = h.ctx();
    // Members lie on the line x2 = 0.9, ranked by fitness 1 to 4. With sigma0 5, generate sets the
    // mean to (0.9, 0.9).
    const auto pop = population({{0.9, 0.9}, {0.8, 0.9}, {0.7, 0.9}, {0.6, 0.9}}, {1, 2, 3, 4});
    CmaGenerator(5.0).generate(pop, ctx);
    h.bb.insert(keys::kPs, F64List{7, 7});
    h.bb.insert(keys::kPc, F64List{7, 7});
    // Unit steps ranked by the fitness below: with mu 2, y_w = w0 (1, 0) + w1 (0, 1) = (w0, w1).
    // For lambda 4 and n 2 that is about (0.80, 0.20), so the raw mean 0.9 + 5 y_w leaves the box
    // on both axes.
    h.bb.insert(keys::kYs, F64Matrix{{1, 0}, {0, 1}, {-1, 0}, {0, -1}});
    auto p = pop;
    CmaUpdateReplacer().replace(p, pop.individuals, {1.0, 2.0, 3.0, 4.0}, ctx);
    const CmaConstants k = CmaConstants::make(4, 2);
    const F64List yw = {1.0 * k.weights[0], 1.0 * k.weights[1]};
    EXPECT_EQ(*h.bb.get<F64List>(keys::kMean), (F64List{1.0, 1.0}));  // 0.9 + 5 * yw, clamped
    const double rate = std::sqrt(((2.0 - k.c_sigma) * k.c_sigma) * k.mu_eff);
    const F64List& ps = *h.bb.get<F64List>(keys::kPs);
    // The old p_sigma of 7 contributes 0, not 7 times (1 - c_sigma), so the path restarted. The
    // expression keeps the update's own operation order so that == can hold.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(ps[i], yw[i] * rate + 0.0 * (1.0 - k.c_sigma));
}

// The step size never leaves [1e-12, 1e12].
TEST(CmaUpdate, SigmaStaysInItsRange) {
    // Each start sits on one end of the range: the update would push it further out, and the clamp
    // must return it exactly.
    for (double start : {1e-12, 1e12}) {
        optest::CtxHolder h(optest::float_space({{-5.0, 5.0}}, {2}));
        auto ctx = h.ctx();
        const auto pop = population({{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {1, 2, 3, 4});
        CmaGenerator(start).generate(pop, ctx);
        // Tiny steps shrink sigma, huge ones grow it.
        const double y = start < 1.0 ? 0.0 : 1e3;
        // Zero steps leave p_sigma short of chi_n, so sigma would shrink; steps of 1e3 make it far
        // longer, so sigma would grow.
        h.bb.insert(keys::kYs, F64Matrix{{y, y}, {y, 0}, {0, y}, {y, y}});
        auto p = pop;
        CmaUpdateReplacer().replace(p, pop.individuals, {1.0, 2.0, 3.0, 4.0}, ctx);
        EXPECT_EQ(*h.bb.get<double>(keys::kSigma), start);
    }
}
