// Every preset through the engine: it validates against a problem of its kind
// (BBOB f1 at D = 5 for the float presets, the diagnostic problem of its
// block kind for the binary, integer and categorical GAs, berlin52 for the
// permutation GA), improves on the best of its initial population, and
// repeats bit for bit under the same seed.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "components/presets.hpp"
#include "core/dist.hpp"
#include "core/engine.hpp"
#include "problems/bbob.hpp"
#include "problems/diagnostics.hpp"
#include "problems/tsp.hpp"
#include "support/engine_runs.hpp"
#include "support/oracle_files.hpp"

using namespace movra;
using testkit::InitialBest;
using testkit::same_bits;
namespace presets = components::presets;

namespace {

// Every float preset runs on BBOB f1 in this dimension. lshade, cmaes_ipop and nelder_mead also
// receive it as their size argument.
constexpr std::uint64_t kDim = 5;
// With populations of 20 to 40, this budget covers many generations for every preset.
constexpr std::uint64_t kBudget = 2000;

// Selects the problem in problem_of and the kinds tried against each other in the refusal test.
enum class Kind { Float, Binary, Int, Categorical, Permutation };

struct Preset {
    const char* name;
    Kind kind;
    // Builds the preset's spec for a given budget. The population size is fixed inside each
    // lambda.
    std::function<core::AlgorithmSpec(std::uint64_t budget)> make;
};

// Sizes as a user would start: the suggested ones, or 20.
std::vector<Preset> all_presets() {
    using K = Kind;
    return {
        {"de_rand_1", K::Float, [](std::uint64_t b) { return presets::de_rand_1(20, b); }},
        {"de_best_1", K::Float, [](std::uint64_t b) { return presets::de_best_1(20, b); }},
        {"jde", K::Float, [](std::uint64_t b) { return presets::jde(20, b); }},
        {"shade", K::Float, [](std::uint64_t b) { return presets::shade(20, b); }},
        {"lshade", K::Float, [](std::uint64_t b) { return presets::lshade(kDim, b); }},
        {"cmaes", K::Float, [](std::uint64_t b) { return presets::cmaes(8, b); }},
        {"cmaes_ipop", K::Float, [](std::uint64_t b) { return presets::cmaes_ipop(kDim, b); }},
        {"nelder_mead", K::Float, [](std::uint64_t b) { return presets::nelder_mead(kDim, b); }},
        {"sa", K::Float, [](std::uint64_t b) { return presets::sa(b); }},
        {"es_mu_plus_lambda", K::Float,
         [](std::uint64_t b) {
             // The same preset appears twice, with Gaussian and Levy step distributions, which is
             // why the list holds 35 entries.
             return presets::es_mu_plus_lambda(20, b, core::Distribution::gaussian(0.0, 0.5));
         }},
        {"es_mu_plus_lambda/levy", K::Float,
         [](std::uint64_t b) { return presets::es_mu_plus_lambda(20, b, core::Distribution::levy(1.5)); }},
        {"random_search", K::Float, [](std::uint64_t b) { return presets::random_search(20, b); }},
        {"ga_real", K::Float, [](std::uint64_t b) { return presets::ga_real(20, b); }},
        {"ga_int", K::Int, [](std::uint64_t b) { return presets::ga_int(20, b); }},
        {"ga_bin", K::Binary, [](std::uint64_t b) { return presets::ga_bin(20, b); }},
        {"ga_cat", K::Categorical, [](std::uint64_t b) { return presets::ga_cat(20, b); }},
        {"ga_perm", K::Permutation, [](std::uint64_t b) { return presets::ga_perm(40, b); }},
        {"pso", K::Float, [](std::uint64_t b) { return presets::pso(20, b); }},
        {"tlbo", K::Float, [](std::uint64_t b) { return presets::tlbo(30, b); }},
        {"cuckoo_search", K::Float, [](std::uint64_t b) { return presets::cuckoo_search(25, b); }},
        {"abc", K::Float, [](std::uint64_t b) { return presets::abc(20, b); }},
        {"mfo", K::Float, [](std::uint64_t b) { return presets::mfo(30, b); }},
        {"harmony_search", K::Float, [](std::uint64_t b) { return presets::harmony_search(30, b); }},
        {"alo", K::Float, [](std::uint64_t b) { return presets::alo(25, b); }},
        {"bat", K::Float, [](std::uint64_t b) { return presets::bat(30, b); }},
        {"fpa", K::Float, [](std::uint64_t b) { return presets::fpa(25, b); }},
        {"jaya", K::Float, [](std::uint64_t b) { return presets::jaya(30, b); }},
        {"goa", K::Float, [](std::uint64_t b) { return presets::goa(30, b); }},
        {"gsa", K::Float, [](std::uint64_t b) { return presets::gsa(30, b); }},
        {"gwo", K::Float, [](std::uint64_t b) { return presets::gwo(30, b); }},
        {"hho", K::Float, [](std::uint64_t b) { return presets::hho(30, b); }},
        {"sca", K::Float, [](std::uint64_t b) { return presets::sca(30, b); }},
        {"ssa", K::Float, [](std::uint64_t b) { return presets::ssa(30, b); }},
        {"woa", K::Float, [](std::uint64_t b) { return presets::woa(30, b); }},
        {"firefly", K::Float, [](std::uint64_t b) { return presets::firefly(25, b); }},
    };
}

// The problem of each kind, made once.
const core::Problem* problem_of(Kind kind) {
    // Function-local statics are built on the first call and shared by both tests, so each problem
    // is constructed once per process.
    static const auto bbob = problems::BbobProblem::make(1, kDim, 1).value();
    static const problems::OneMax onemax(40);
    static const auto ints = problems::IntQuadratic::make(-20, 20, 6).value();
    static const auto cats = problems::CatMatch::make(5, 20, 3).value();
    switch (kind) {
        case Kind::Float: return &bbob;
        case Kind::Binary: return &onemax;
        case Kind::Int: return &ints;
        case Kind::Categorical: return &cats;
        case Kind::Permutation: {
            // Without built-in TSP data, Permutation yields nullptr, and the run test skips that
            // preset.
            if (!problems::tsp_builtin_available()) return nullptr;
            static const auto berlin = problems::Tsp::vendored("berlin52").value();
            return &berlin;
        }
    }
    // Reached only by a value outside the enumerators handled above.
    return nullptr;
}

}  // namespace

TEST(PresetsRun, EveryPresetImprovesOnItsInitialPopulationAndRepeats) {
    const std::vector<Preset> list = all_presets();
    ASSERT_EQ(list.size(), 35u);  // the 34 presets, the evolution strategy twice
    for (const Preset& p : list) {
        SCOPED_TRACE(p.name);
        const core::Problem* problem = problem_of(p.kind);
        // Only the permutation kind can come back null.
        if (!problem) {
            std::cout << "[ SKIPPED  ] " << p.name << ": this build has no TSPLIB data\n";
            continue;
        }
        const core::AlgorithmSpec spec = p.make(kBudget);
        auto engine = core::Engine::from_spec(spec, testkit::builtins(), problem->space());
        ASSERT_TRUE(engine) << engine.error().display();

        // InitialBest fills this with the best of the first pop_size evaluations. If it never
        // does, the NaN makes the improvement check below fail, since any comparison with NaN is
        // false.
        double initial = std::numeric_limits<double>::quiet_NaN();
        auto r = engine->run(*problem, 7, 0, std::make_unique<InitialBest>(spec.pop_size, &initial));
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_LE(r->evals_used, kBudget);
        // The run must end within two populations of the budget. For example, with pop 20 and
        // budget 2000, more than 1960 evaluations must be used.
        EXPECT_GT(r->evals_used, kBudget - 2 * spec.pop_size);
        EXPECT_LT(r->best_f, initial);

        // The same engine is run again with the same seed and must give the same result, so no run
        // state may carry over. same_bits additionally compares best_f's exact bits.
        auto again = engine->run(*problem, 7, 0);
        ASSERT_TRUE(again);
        EXPECT_TRUE(same_bits(again->best_f, r->best_f));
        EXPECT_EQ(*again, *r);
    }
}

// A preset's spec validates only against a space of its block kind, except
// random search: uniform resampling suits every kind.
TEST(PresetsRun, EachKindOfPresetIsRefusedOnTheOthers) {
    // Permutation is left out, so problem_of never returns null in this loop and berlin52 is never
    // loaded for it.
    const Kind kinds[] = {Kind::Float, Kind::Binary, Kind::Int, Kind::Categorical};
    for (const Preset& p : all_presets()) {
        SCOPED_TRACE(p.name);
        const core::AlgorithmSpec spec = p.make(kBudget);
        // Only random_search is expected to validate against every other kind; every other preset
        // must be refused.
        const bool any_kind = std::string(p.name) == "random_search";
        for (Kind k : kinds) {
            if (k == p.kind) continue;
            // has_value() is true when the spec is accepted. The kind's number is printed on
            // failure.
            EXPECT_EQ(spec.validate(testkit::builtins(), problem_of(k)->space()).has_value(), any_kind)
                << static_cast<int>(k);
        }
    }
}
