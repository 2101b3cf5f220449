/*
 * Tests `build_algo_spec` on algorithm entries. A preset entry is looked up in a fixed kind table
 * and sized from either the entry's pop_size or the problem dimension, and unknown kinds are
 * listed in the error. An inline TOML spec is parsed as written, except that its budget is
 * replaced by the run's budget.
 */
#include <gtest/gtest.h>

#include <string>

#include "components/presets.hpp"
#include "core/dist.hpp"
#include "experiments/entries.hpp"

using namespace movra;
using core::AlgorithmSpec;
using experiments::AlgoEntry;
using experiments::build_algo_spec;
namespace algo_source = experiments::algo_source;
namespace presets = components::presets;

namespace {

// The valid kinds in table order, joined by ", "; the unknown-kind message embeds this exact text.
const char* kAllKinds =
    "de_rand_1, de_best_1, jde, es_mu_plus_lambda, ga_real, pso, gwo, woa, harmony_search, "
    "cuckoo_search, goa, sca, jaya, mfo, ssa, firefly, bat, fpa, tlbo, hho, alo, abc, gsa, shade, "
    "cmaes, random_search, lshade, cmaes_ipop, nelder_mead, sa";

// The entry name is fixed because none of these checks reads it.
AlgoEntry preset(std::string kind, std::optional<std::uint64_t> pop_size) {
    return AlgoEntry{"entry", algo_source::Preset{std::move(kind), pop_size}};
}

std::string error_of(const AlgoEntry& e) {
    auto r = build_algo_spec(e, 10, 1000);
    // "OK" stands for success, so a single string comparison covers both outcomes.
    return r ? "OK" : r.error().display();
}

}  // namespace

// Every kind of the table calls its preset with the entry's population size,
// the problem's dimension or nothing, and the run's budget.
TEST(AlgoEntries, EveryKindBuildsItsPreset) {
    // Pop, dimension and budget are all different, so passing the wrong one to a preset changes
    // the spec and fails the equality.
    const std::uint64_t pop = 24, dim = 7, budget = 3000;
    // Rows follow kAllKinds order; the joined names are compared against it, so the table and the
    // list must stay in the same order.
    const std::pair<const char*, AlgorithmSpec> rows[] = {
        {"de_rand_1", presets::de_rand_1(pop, budget)},
        {"de_best_1", presets::de_best_1(pop, budget)},
        {"jde", presets::jde(pop, budget)},
        {"es_mu_plus_lambda",
         presets::es_mu_plus_lambda(pop, budget, core::Distribution::gaussian(0.0, 0.5))},
        {"ga_real", presets::ga_real(pop, budget)},
        {"pso", presets::pso(pop, budget)},
        {"gwo", presets::gwo(pop, budget)},
        {"woa", presets::woa(pop, budget)},
        {"harmony_search", presets::harmony_search(pop, budget)},
        {"cuckoo_search", presets::cuckoo_search(pop, budget)},
        {"goa", presets::goa(pop, budget)},
        {"sca", presets::sca(pop, budget)},
        {"jaya", presets::jaya(pop, budget)},
        {"mfo", presets::mfo(pop, budget)},
        {"ssa", presets::ssa(pop, budget)},
        {"firefly", presets::firefly(pop, budget)},
        {"bat", presets::bat(pop, budget)},
        {"fpa", presets::fpa(pop, budget)},
        {"tlbo", presets::tlbo(pop, budget)},
        {"hho", presets::hho(pop, budget)},
        {"alo", presets::alo(pop, budget)},
        {"abc", presets::abc(pop, budget)},
        {"gsa", presets::gsa(pop, budget)},
        {"shade", presets::shade(pop, budget)},
        {"cmaes", presets::cmaes(pop, budget)},
        {"random_search", presets::random_search(pop, budget)},
        {"lshade", presets::lshade(dim, budget)},
        {"cmaes_ipop", presets::cmaes_ipop(dim, budget)},
        {"nelder_mead", presets::nelder_mead(dim, budget)},
        {"sa", presets::sa(budget)},
    };
    std::string kinds;
    for (const auto& [kind, expected] : rows) {
        // Every row gets pop 24, yet `lshade`, `cmaes_ipop` and `nelder_mead` must equal presets
        // built from dimension 7, and `sa` one built from the budget alone.
        auto r = build_algo_spec(preset(kind, pop), dim, budget);
        ASSERT_TRUE(r) << kind << ": " << r.error().display();
        EXPECT_EQ(*r, expected) << kind;
        // Joins the kind names as they come, with ", " between them, to rebuild the list of valid
        // kinds.
        kinds += (kinds.empty() ? "" : ", ") + std::string(kind);
    }
    EXPECT_EQ(experiments::valid_preset_kinds(), kinds);
    EXPECT_EQ(kinds, kAllKinds);
}

TEST(AlgoEntries, SizingRules) {
    // Sized from the dimension whatever pop_size says; with or without it.
    EXPECT_EQ(build_algo_spec(preset("lshade", 50), 10, 1)->pop_size, 180u);
    // LSHADE population is 18 per dimension: 10 gives 180 and 20 gives 360.
    EXPECT_EQ(build_algo_spec(preset("lshade", std::nullopt), 20, 1)->pop_size, 360u);
    // Nelder–Mead with dimension 3 gives 4 points.
    EXPECT_EQ(build_algo_spec(preset("nelder_mead", std::nullopt), 3, 1)->pop_size, 4u);
    // sa runs one point; a given pop_size is not used.
    EXPECT_EQ(*build_algo_spec(preset("sa", 50), 10, 1), presets::sa(1));
    // Nothing is tested here: 0 reaches the preset.
    EXPECT_EQ(build_algo_spec(preset("random_search", 0), 10, 1)->pop_size, 0u);
    // A zero dimension passes through to give a zero LSHADE population.
    EXPECT_EQ(build_algo_spec(preset("lshade", std::nullopt), 0, 1)->pop_size, 0u);
}

TEST(AlgoEntries, PresetErrors) {
    // `{}` marks where the rejected kind goes in the expected message.
    const std::string unknown =
        "unknown preset kind `{}` (valid kinds: " + std::string(kAllKinds) + ")";
    auto unknown_text = [&](const std::string& kind) {
        std::string t = unknown;
        // Replaces the first `{}` with the kind, so the empty kind leaves "``" in the text.
        return t.replace(t.find("{}"), 2, kind);
    };
    // Presets that exist but that experiments cannot name, and near misses.
    for (const char* kind :
         {"ga_bin", "ga_int", "ga_cat", "ga_perm", "DE_RAND_1", "de_rand_1 ", ""}) {
        // The unknown-kind error is the same whether or not pop_size is given.
        EXPECT_EQ(error_of(preset(kind, 10)), unknown_text(kind));
        EXPECT_EQ(error_of(preset(kind, std::nullopt)), unknown_text(kind));
    }
    // `jde` is sized from pop_size, so leaving it out is an error and not a default.
    EXPECT_EQ(error_of(preset("jde", std::nullopt)),
              "preset `jde` requires `pop_size` but none was given");
    EXPECT_EQ(build_algo_spec(preset("jde", std::nullopt), 10, 1).error().kind(),
              logs::ExperimentError::Kind::MissingPopSize);
    // With a value present, `require_pop_size` returns it unchanged.
    EXPECT_EQ(*experiments::require_pop_size("x", 5), 5u);
}

TEST(AlgoEntries, InlineSpecKeepsAllButTheBudget) {
    // The inline text sets budget 100 and target 1e-8.
    const AlgoEntry entry{
        "mine", algo_source::Spec{"name = \"own\"\npop_size = 12\ninit.kind = \"init/uniform\"\n"
                                  "boundary.kind = \"boundary/clamp\"\n"
                                  "stages = [[{ kind = \"gen/uniform-resample\" }, { kind = "
                                  "\"replace/mu-plus-lambda\" }]]\n"
                                  "termination = { budget = 100, target = 1e-8 }\n"}};
    auto r = build_algo_spec(entry, 10, 5000);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->name, "own");
    EXPECT_EQ(r->pop_size, 12u);
    // The budget becomes the run's 5000; the target from the inline text stays.
    EXPECT_EQ(r->termination.budget, 5000u);
    EXPECT_EQ(r->termination.target, 1e-8);
    // Building with dimension 30 gives the same spec, so an inline spec never depends on the
    // dimension.
    EXPECT_EQ(*build_algo_spec(entry, 30, 5000), *r);  // the dimension is not used

    // Positions in the error refer to the inline text.
    const AlgoEntry broken{"b", algo_source::Spec{"name = \"x\"\npop_size = = 3\n"}};
    auto e = build_algo_spec(broken, 10, 5000);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().kind(), logs::ExperimentError::Kind::SpecParse);
    EXPECT_EQ(e.error().display(),
              "could not parse experiment spec (TOML syntax error): spec parse error: "
              "TOML parse error at line 2, column 12\n"
              "  |\n"
              "2 | pop_size = = 3\n"
              "  |            ^\n"
              "expected a value\n");
}
