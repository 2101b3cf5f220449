// The metadata of the swarm components that keep state or evaluate inside:
// block kinds, smallest population and the state keys each requires and
// provides, with their type tags, as the registry builds them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "components/data/swarm_test_support.hpp"
#include "core/component.hpp"

using namespace movra;
using core::Role;
using core::StateReq;

namespace {

// The type tag expected for state that holds a list of doubles.
constexpr const char* kList = "f64-list";
// The type tag expected for state that holds rows of doubles.
constexpr const char* kRows = "f64-matrix";

// Builds the named component through the built-in registry, passing an empty JSON object as its
// parameters, and returns its metadata. The call to value() assumes the build succeeds.
core::ComponentMeta meta_of(Role role, const std::string& name) {
    const core::Registry& reg = swarmtest::builtins();
    const core::json::Value none = core::json::Object{};
    switch (role) {
        case Role::Generator: return reg.build_generator(name, none).value()->meta();
        case Role::Replacer: return reg.build_replacer(name, none).value()->meta();
        case Role::Adapter: return reg.build_adapter(name, none).value()->meta();
        // Only generators, replacers and adapters are covered; any other role throws.
        default: throw std::runtime_error("no swarm component in that role");
    }
}

}  // namespace

TEST(SwarmMeta, EveryComponentDeclaresItsBlocksPopulationAndState) {
    using Keys = std::vector<StateReq>;
    // The three PSO keys: gen/pso provides them and replace/pso-commit requires them, so the two
    // must be used together.
    const Keys pso = {{"pso_velocity", kRows}, {"pso_pbest", kRows}, {"pso_pbest_f", kList}};
    const Keys flames = {{"mfo/flames", kRows}, {"mfo/flame_fitness", kList}};
    const Keys trials = {{"abc/trials", kList}};
    struct Row {
        Role role;
        const char* name;
        bool float_only;
        std::uint64_t min_pop;
        Keys requires_, provides;
    };
    // If float_only is false, the blocks entry must be nullopt, which places no limit on block
    // kinds. If it is true, the only block kind listed must be "float".
    const Row rows[] = {
        {Role::Generator, "gen/pso", true, 1, {}, pso},
        {Role::Replacer, "replace/pso-commit", true, 1, pso, {}},
        {Role::Generator, "gen/cuckoo_levy", true, 2, {}, {}},
        {Role::Adapter, "adapter/abandon-worst-fraction", false, 1, {}, {}},
        {Role::Generator, "gen/mfo", true, 2, flames, {}},
        {Role::Adapter, "adapter/mfo-flame-update", true, 1, flames, flames},
        {Role::Generator, "gen/ba", true, 2, {}, {{"ba/velocity", kRows}}},
        {Role::Replacer, "replace/bat-loudness-greedy", false, 1, {}, {}},
        {Role::Generator, "gen/hho", true, 2, {}, {}},
        {Role::Generator, "gen/abc-employed", true, 2, trials, {}},
        {Role::Replacer, "replace/abc-trial-greedy", false, 1, trials, trials},
        {Role::Adapter, "adapter/abc-onlooker-scout", true, 2, trials, trials},
        {Role::Generator, "gen/gsa", true, 2, {}, {{"gsa/velocity", kRows}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const core::ComponentMeta m = meta_of(r.role, r.name);
        EXPECT_EQ(m.name, r.name);
        if (r.float_only)
            EXPECT_EQ(m.blocks, std::vector<std::string>{"float"});
        else
            EXPECT_EQ(m.blocks, std::nullopt);
        EXPECT_EQ(m.min_pop, r.min_pop);
        // Both key lists are compared in order, with their type tags, so reordering the keys a
        // component declares fails this test.
        EXPECT_EQ(m.requires_, r.requires_);
        EXPECT_EQ(m.provides, r.provides);
    }
}
