/*
 * Checks that each preset factory yields the AlgorithmSpec it is expected to. A shared table pairs
 * each factory with the one-line outline its spec should print. Three tests walk that table: they
 * compare outlines, check that a JSON round trip keeps the spec, and check that every named
 * component builds from the builtin registry. Other tests pin exact JSON text, the population
 * sizes derived from the dimension, and how validation refuses specs that do not suit a search
 * space.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "components/builtins.hpp"
#include "components/presets.hpp"
#include "core/component.hpp"
#include "core/data/spec_samples.hpp"
#include "core/dist.hpp"
#include "core/json.hpp"
#include "core/space.hpp"

using namespace movra;
using core::AlgorithmSpec;
namespace presets = components::presets;
namespace json = core::json;

namespace {

// Joins the kind and its parameters in compact JSON with nothing between them, so "gen/de" with cr
// 0.9 becomes gen/de{"cr":0.9,...}. Empty parameters print as {}, as in "init/uniform{}".
std::string component_text(const core::ComponentSpec& c) {
    return c.kind + core::json::write(c.params);
}

// One line per algorithm: name, population, initialiser, then each stage as
// generator > replacer [> adapter] with parameters in compact JSON (sorted
// keys, integers and reals as stored), then the restart.
std::string outline(const AlgorithmSpec& s) {
    // The termination target adds only the bare word " target" when set, so the outline shows
    // whether a target exists but not its value.
    std::string out =
        s.name + " pop=" + std::to_string(s.pop_size) + " init=" + component_text(s.init) +
        " boundary=" + component_text(s.boundary) +
        " budget=" + std::to_string(s.termination.budget) + (s.termination.target ? " target" : "");
    for (const core::StageSpec& st : s.stages) {
        out += " | " + component_text(st.generator) + " > " + component_text(st.replacer);
        // The adapter is optional and adds a third "> " segment only when present, e.g.
        // "gen/de-jde{...} > replace/one-to-one-greedy{} > adapter/jde-commit{}".
        if (st.adapter) out += " > " + component_text(*st.adapter);
    }
    // The restart comes after every stage, behind its own " | restart=" separator, so multi-stage
    // presets like tlbo still show it last.
    if (s.restart) out += " | restart=" + component_text(*s.restart);
    return out;
}

// The middle of most outlines, shared because every row below builds with budget 500. ga-perm
// spells out its own middle, since its initialiser is init/perm-random.
const char* kU = "init=init/uniform{} boundary=boundary/clamp{} budget=500";

// make builds a fresh spec on each call, so a test can build, change or compare specs without
// touching another test's copy.
struct Row {
    std::function<AlgorithmSpec()> make;
    std::string outline;
};

// The population in an outline is not always the size argument: lshade(10) prints pop=180,
// nelder_mead(5) prints pop=6, and sa takes no size and prints pop=1. Reals print with a decimal
// point (2.0, 15.0), while integers such as h=6 or max_pop=512 do not.
std::vector<Row> all_presets() {
    // Held as std::string so that "literal" + u compiles; adding two const char* would not.
    const std::string u = kU;
    return {
        {[] { return presets::de_rand_1(30, 500); },
         "de/rand/1/bin pop=30 " + u +
             " | gen/de{\"cr\":0.9,\"f\":0.5,\"strategy\":\"rand1\"} > "
             "replace/one-to-one-greedy{}"},
        {[] { return presets::de_best_1(30, 500); },
         "de/best/1/bin pop=30 " + u +
             " | gen/de{\"cr\":0.9,\"f\":0.5,\"strategy\":\"best1\"} > "
             "replace/one-to-one-greedy{}"},
        {[] { return presets::jde(30, 500); },
         "de/jde pop=30 " + u +
             " | gen/de-jde{\"f_lower\":0.1,\"f_upper\":0.9,\"tau1\":0.1,\"tau2\":0.1} > "
             "replace/one-to-one-greedy{} > adapter/jde-commit{}"},
        {[] { return presets::shade(30, 500); },
         "de/shade pop=30 " + u +
             " | gen/de-shade{\"h\":6,\"p\":0.11} > replace/shade{} > adapter/shade-history{}"},
        {[] { return presets::lshade(10, 500); },
         "de/l-shade pop=180 " + u +
             " | gen/de-shade{\"h\":6,\"p\":0.11} > replace/shade{} > "
             "adapter/shade-lshade{\"n_init\":180,\"n_min\":4}"},
        {[] { return presets::cmaes(30, 500); },
         "cma-es pop=30 " + u + " | gen/cma{} > replace/cma-update{}"},
        {[] { return presets::cmaes_ipop(10, 500); },
         "cma-es/ipop pop=10 " + u +
             " | gen/cma{} > replace/cma-update{} | restart=restart/stagnation"
             "{\"factor\":2.0,\"max_pop\":512,\"patience\":2000,\"sizing\":\"ipop\"}"},
        {[] { return presets::nelder_mead(5, 500); },
         "nelder-mead pop=6 " + u + " | gen/nelder-mead{} > replace/nelder-mead{}"},
        {[] { return presets::sa(500); },
         "sa/metropolis-geometric pop=1 " + u +
             " | "
             "gen/step{\"dist\":{\"kind\":\"gaussian\",\"mean\":0.0,\"sigma\":0.5},\"rate\":1.0} > "
             "replace/metropolis{\"alpha\":0.999,\"t0\":1.0}"},
        {[] { return presets::es_mu_plus_lambda(30, 500, core::Distribution::levy(1.5)); },
         "es/mu+lambda pop=30 " + u +
             " | gen/step{\"dist\":{\"alpha\":1.5,\"kind\":\"levy\"},\"rate\":1.0} > "
             "replace/mu-plus-lambda{}"},
        {[] { return presets::random_search(30, 500); },
         "random-search pop=30 " + u + " | gen/uniform-resample{} > replace/mu-plus-lambda{}"},
        {[] { return presets::ga_real(30, 500); },
         "ga/real-sbx pop=30 " + u +
             " | gen/ga-real{\"eta_c\":15.0,\"eta_m\":20.0,\"pc\":0.9,\"tournament_k\":2} > "
             "replace/mu-plus-lambda{}"},
        {[] { return presets::ga_int(30, 500); },
         "ga-int pop=30 " + u +
             " | gen/ga-int{\"eta_c\":15.0,\"eta_m\":20.0,\"p_c\":0.9,\"tournament_k\":2} > "
             "replace/mu-plus-lambda{}"},
        {[] { return presets::ga_bin(30, 500); },
         "ga-bin pop=30 " + u +
             " | gen/ga-bin{\"p_c\":0.9,\"tournament_k\":2} > replace/mu-plus-lambda{}"},
        {[] { return presets::ga_cat(30, 500); },
         "ga-cat pop=30 " + u + " | gen/ga-cat{\"tournament_k\":2} > replace/mu-plus-lambda{}"},
        {[] { return presets::ga_perm(30, 500); },
         "ga-perm pop=30 init=init/perm-random{} boundary=boundary/clamp{} budget=500"
         " | gen/ga-perm{\"pc\":0.8,\"tournament_k\":2} > replace/mu-plus-lambda{}"},
        {[] { return presets::pso(30, 500); },
         "pso/clerc-kennedy pop=30 " + u +
             " | gen/pso{\"c1\":1.49618,\"c2\":1.49618,\"w\":0.7298} > replace/pso-commit{}"},
        {[] { return presets::tlbo(30, 500); },
         "tlbo pop=30 " + u +
             " | gen/tlbo-teacher{} > replace/one-to-one-greedy{} | gen/tlbo-learner{} > "
             "replace/one-to-one-greedy{}"},
        {[] { return presets::cuckoo_search(30, 500); },
         "cuckoo-search pop=30 " + u +
             " | gen/cuckoo_levy{} > replace/one-to-one-greedy{} > "
             "adapter/abandon-worst-fraction{}"},
        {[] { return presets::abc(30, 500); },
         "abc pop=30 " + u +
             " | gen/abc-employed{} > replace/abc-trial-greedy{} > adapter/abc-onlooker-scout{}"},
        {[] { return presets::mfo(30, 500); },
         "mfo pop=30 " + u + " | gen/mfo{} > replace/generational{} > adapter/mfo-flame-update{}"},
        {[] { return presets::harmony_search(30, 500); },
         "harmony pop=30 " + u + " | gen/hs{} > replace/worst-if-better{}"},
        {[] { return presets::alo(30, 500); },
         "alo pop=30 " + u + " | gen/alo{} > replace/mu-plus-lambda{}"},
        {[] { return presets::bat(30, 500); },
         "bat pop=30 " + u + " | gen/ba{} > replace/bat-loudness-greedy{}"},
        {[] { return presets::fpa(30, 500); },
         "fpa pop=30 " + u + " | gen/fpa{} > replace/one-to-one-greedy{}"},
        {[] { return presets::jaya(30, 500); },
         "jaya pop=30 " + u + " | gen/jaya{} > replace/one-to-one-greedy{}"},
        {[] { return presets::goa(30, 500); },
         "goa pop=30 " + u + " | gen/goa{} > replace/generational{}"},
        {[] { return presets::gsa(30, 500); },
         "gsa pop=30 " + u + " | gen/gsa{} > replace/generational{}"},
        {[] { return presets::gwo(30, 500); },
         "gwo pop=30 " + u + " | gen/gwo{} > replace/generational{}"},
        {[] { return presets::hho(30, 500); },
         "hho pop=30 " + u + " | gen/hho{} > replace/generational{}"},
        {[] { return presets::sca(30, 500); },
         "sca pop=30 " + u + " | gen/sca{} > replace/generational{}"},
        {[] { return presets::ssa(30, 500); },
         "ssa pop=30 " + u + " | gen/ssa{} > replace/generational{}"},
        {[] { return presets::woa(30, 500); },
         "woa pop=30 " + u + " | gen/woa{} > replace/generational{}"},
        {[] { return presets::firefly(30, 500); },
         "firefly pop=30 " + u + " | gen/fa{} > replace/generational{}"},
    };
}

}  // namespace

// Compares the whole pretty-printed text with the stored sample. Any change in key order,
// indentation or number format fails here, even when the values are the same.
TEST(Presets, CmaesIpopIsWrittenByteForByte) {
    EXPECT_EQ(presets::cmaes_ipop(10, 20000).to_json(), movra::test_data::kCmaesIpopText);
}

TEST(Presets, EveryPresetBuildsItsSpec) {
    const std::vector<Row> rows = all_presets();
    // The count guards the table. A new preset needs a row in all_presets, and this number raised
    // with it.
    ASSERT_EQ(rows.size(), 34u);
    for (const Row& row : rows) EXPECT_EQ(outline(row.make()), row.outline);
}

// Written by to_json and read back, every preset gives its own spec: integers
// stay integers and reals stay reals.
TEST(Presets, JsonRoundTripKeepsNumberKinds) {
    for (const Row& row : all_presets()) {
        const AlgorithmSpec s = row.make();
        // from_json returns either a spec or an error. On failure the error's display text is
        // streamed, so the message says what the reader refused.
        auto back = AlgorithmSpec::from_json(s.to_json());
        ASSERT_TRUE(back) << back.error().display();
        // Compares the whole spec, parameters included, so an integer read back as a real, or the
        // reverse, shows up as a difference. The name identifies the failing preset.
        EXPECT_EQ(*back, s) << s.name;
    }
    const AlgorithmSpec ipop = presets::cmaes_ipop(10, 1);
    // patience is written as 2000 and must come back as an unsigned integer, while factor, written
    // as 2.0, must come back as a real.
    EXPECT_TRUE(ipop.restart->params.find("patience")->is_u64());
    EXPECT_TRUE(ipop.restart->params.find("factor")->is_f64());
}

TEST(Presets, DeRand1WritesSortedParametersAndANullTarget) {
    const std::string text = presets::de_rand_1(50, 10000).to_json();
    // Searches for a pretty-printed fragment: kind comes first inside the generator, then the
    // remaining parameters in sorted order (cr, f, strategy), eight spaces deep.
    EXPECT_NE(text.find("\"generator\": {\n        \"kind\": \"gen/de\",\n        \"cr\": 0.9,\n"
                        "        \"f\": 0.5,\n        \"strategy\": \"rand1\"\n      }"),
              std::string::npos)
        << text;
    // A spec with no target writes the key anyway, with the value null, directly after budget.
    EXPECT_NE(text.find("\"budget\": 10000,\n    \"target\": null"), std::string::npos) << text;
}

TEST(Presets, SizesDerivedFromTheDimension) {
    // Expected pop_size of cmaes_ipop for each dimension. Dimensions 0 and 1 both give 4, the
    // sizes grow slowly from there (10 gives 10, 1000 gives 24), and 40 and 50 give the same 15.
    const std::pair<std::uint64_t, std::uint64_t> ipop[] = {
        {0, 4},   {1, 4},   {2, 6},   {3, 7},   {5, 8},    {10, 10},
        {20, 12}, {30, 14}, {40, 15}, {50, 15}, {100, 17}, {1000, 24}};
    for (const auto& [dim, pop] : ipop) EXPECT_EQ(presets::cmaes_ipop(dim, 1).pop_size, pop) << dim;
    // lshade puts no floor under dimension 0: both pop_size and the adapter's n_init come out as
    // 0, and n_init is stored as an unsigned integer.
    EXPECT_EQ(presets::lshade(0, 1).pop_size, 0u);
    EXPECT_EQ(*presets::lshade(0, 1).stages[0].adapter->params.find("n_init"), json::Value(0u));
    // nelder_mead gives 1 for dimension 0, as it gives 6 for dimension 5 in the table.
    EXPECT_EQ(presets::nelder_mead(0, 1).pop_size, 1u);
    // sa's population is 1 whatever budget it gets.
    EXPECT_EQ(presets::sa(7).pop_size, 1u);
    // Arguments are written as given.
    EXPECT_EQ(presets::random_search(0, 0).pop_size, 0u);
    EXPECT_EQ(presets::random_search(0, 0).termination.budget, 0u);
}

// Presets never validate; what does not suit a problem shows when the spec is
// validated against the problem's space.
TEST(Presets, UnsuitableSpecsAreRefusedByValidation) {
    // validate looks components up by kind, so the registry needs the builtins before any case can
    // pass.
    core::Registry registry;
    components::register_builtins(registry);
    // Three floats in [-5, 5]; the bits space below holds eight binary values. Together they test
    // components for the block types they accept.
    const core::SearchSpace floats =
        core::SearchSpace::checked({core::Block::float_block(-5.0, 5.0, 3)});
    const core::SearchSpace bits = core::SearchSpace::checked({core::Block::binary(8)});
    struct Case {
        AlgorithmSpec spec;
        const core::SearchSpace* space;
        std::string error;  // empty: valid
    };
    // Each case pairs a spec with a space. A zero population, a real-coded generator on bits, and
    // a negative Gaussian sigma each fail; the other cases must pass.
    const Case cases[] = {
        {presets::random_search(10, 100), &floats, ""},
        {presets::es_mu_plus_lambda(10, 100, core::Distribution::cauchy(0.0, 0.1)), &floats, ""},
        {presets::ga_real(10, 100), &floats, ""},
        {presets::sa(100), &floats, ""},
        {presets::ga_bin(10, 100), &bits, ""},
        {presets::random_search(0, 100), &floats,
         "component `init/uniform` requires population size >= 1, but pop_size is 0"},
        {presets::ga_real(10, 100), &bits, "component `gen/ga-real` does not support block type `binary`"},
        {presets::es_mu_plus_lambda(10, 100, core::Distribution::gaussian(0.0, -1.0)), &floats,
         "invalid parameter (gen/step): "},
    };
    for (const Case& c : cases) {
        auto r = c.spec.validate(registry, *c.space);
        if (c.error.empty()) {
            EXPECT_TRUE(r) << c.spec.name << ": " << r.error().display();
        } else {
            ASSERT_FALSE(r) << c.spec.name;
            // Only the start of the message is compared, so the gen/step case just has to begin
            // with "invalid parameter (gen/step): ", and whatever follows may change.
            EXPECT_EQ(r.error().display().substr(0, c.error.size()), c.error);
        }
    }
}

// Every component a preset names is registered under the role the preset
// uses it in, and builds from the parameters the preset gives it.
TEST(Presets, EveryComponentNamedIsBuiltFromItsParameters) {
    core::Registry registry;
    components::register_builtins(registry);
    // Gives an empty string on success and the error text on failure, so a failing EXPECT_EQ
    // prints the reason rather than a bare false.
    auto fails = [](const auto& built) { return built ? std::string() : built.error().display(); };
    for (const Row& row : all_presets()) {
        const AlgorithmSpec s = row.make();
        // Labels every failure in this loop with the preset's name, since the expectations below
        // do not mention it.
        SCOPED_TRACE(s.name);
        // Each build_* call is the one for the role the spec gives the component, so a kind
        // registered only under another role fails here.
        EXPECT_EQ(fails(registry.build_initializer(s.init.kind, s.init.params)), "");
        EXPECT_EQ(fails(registry.build_boundary(s.boundary.kind, s.boundary.params)), "");
        for (const core::StageSpec& st : s.stages) {
            EXPECT_EQ(fails(registry.build_generator(st.generator.kind, st.generator.params)), "");
            EXPECT_EQ(fails(registry.build_replacer(st.replacer.kind, st.replacer.params)), "");
            // Adapters and restarts are optional and are built only when the preset names one.
            if (st.adapter) {
                EXPECT_EQ(fails(registry.build_adapter(st.adapter->kind, st.adapter->params)), "");
            }
        }
        if (s.restart) {
            EXPECT_EQ(fails(registry.build_restart(s.restart->kind, s.restart->params)), "");
        }
    }
}
