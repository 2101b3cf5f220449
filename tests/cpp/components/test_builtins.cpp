// The built-in registrations: every name, its role, the component type it
// builds and the order in which register_builtins makes them, against the
// one table below.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "components/builtins.hpp"
#include "components/cma_es/cma_es.hpp"
#include "components/differential_evolution/differential_evolution.hpp"
#include "components/differential_evolution/shade.hpp"
#include "components/general/boundary.hpp"
#include "components/general/init.hpp"
#include "components/general/replace.hpp"
#include "components/general/resample.hpp"
#include "components/general/restart.hpp"
#include "components/general/step_mutation.hpp"
#include "components/genetic/binary_ops.hpp"
#include "components/genetic/categorical_ops.hpp"
#include "components/genetic/compound.hpp"
#include "components/genetic/integer_ops.hpp"
#include "components/genetic/permutation_ops.hpp"
#include "components/genetic/real_ga.hpp"
#include "components/local_search/nelder_mead.hpp"
#include "components/local_search/simulated_annealing.hpp"
#include "components/swarm/ant_lion.hpp"
#include "components/swarm/bat.hpp"
#include "components/swarm/bee_colony.hpp"
#include "components/swarm/cuckoo_search.hpp"
#include "components/swarm/firefly.hpp"
#include "components/swarm/flower_pollination.hpp"
#include "components/swarm/grasshopper.hpp"
#include "components/swarm/gravitational_search.hpp"
#include "components/swarm/grey_wolf.hpp"
#include "components/swarm/harmony_search.hpp"
#include "components/swarm/harris_hawks.hpp"
#include "components/swarm/jaya.hpp"
#include "components/swarm/moth_flame.hpp"
#include "components/swarm/particle_swarm.hpp"
#include "components/swarm/salp_swarm.hpp"
#include "components/swarm/sine_cosine.hpp"
#include "components/swarm/teaching_learning.hpp"
#include "components/swarm/whale.hpp"
#include "core/component.hpp"
#include "support/engine_runs.hpp"

using namespace movra;
using namespace movra::components;
using core::Role;
using core::json::Array;
using core::json::Object;
using core::json::Value;
using testkit::builtins;

namespace {

// One registration: its 1-based place, checked against table order, and its role and registry
// name. It also holds the dynamic type that building must yield and that type's spelled name,
// which the README check compares.
struct Builtin {
    int no;  // the place of the registration, from 1
    Role role;
    std::string name;
    std::type_index type;
    std::string type_name;
};

// Expands to two initialisers, the type_index and the stringified type name, which fill the last
// two fields of a Builtin.
#define TYPE(T) typeid(T), #T

// Every built-in registration, in the order made.
const std::vector<Builtin>& builtin_table() {
    // A function-local static is built once on the first call. Every test then shares the same
    // table by reference.
    static const std::vector<Builtin> table = {
        {1, Role::Initializer, "init/uniform", TYPE(UniformInit)},
        {2, Role::Boundary, "boundary/clamp", TYPE(Clamp)},
        {3, Role::Replacer, "replace/one-to-one-greedy", TYPE(OneToOneGreedy)},
        {4, Role::Replacer, "replace/mu-plus-lambda", TYPE(MuPlusLambda)},
        {5, Role::Replacer, "replace/generational", TYPE(Generational)},
        {6, Role::Replacer, "replace/worst-if-better", TYPE(ReplaceWorstIfBetter)},
        {7, Role::Generator, "gen/step", TYPE(StepMutation)},
        {8, Role::Generator, "gen/de", TYPE(DeGenerator)},
        {9, Role::Generator, "gen/de-jde", TYPE(JdeGenerator)},
        {10, Role::Adapter, "adapter/jde-commit", TYPE(JdeCommitAdapter)},
        {11, Role::Generator, "gen/ga-real", TYPE(GaRealGenerator)},
        {12, Role::Generator, "gen/pso", TYPE(PsoGenerator)},
        {13, Role::Replacer, "replace/pso-commit", TYPE(PsoCommit)},
        {14, Role::Replacer, "replace/metropolis", TYPE(MetropolisReplacer)},
        {15, Role::Generator, "gen/uniform-resample", TYPE(UniformResampleGenerator)},
        {16, Role::Generator, "gen/de-shade", TYPE(ShadeGenerator)},
        {17, Role::Replacer, "replace/shade", TYPE(ShadeReplacer)},
        {18, Role::Adapter, "adapter/shade-history", TYPE(ShadeHistoryAdapter)},
        {19, Role::Adapter, "adapter/lpsr", TYPE(LpsrAdapter)},
        {20, Role::Adapter, "adapter/shade-lshade", TYPE(ShadeLshadeAdapter)},
        {21, Role::Generator, "gen/cma", TYPE(CmaGenerator)},
        {22, Role::Replacer, "replace/cma-update", TYPE(CmaUpdateReplacer)},
        {23, Role::Restart, "restart/stagnation", TYPE(StagnationRestart)},
        {24, Role::Generator, "gen/nelder-mead", TYPE(NmGenerator)},
        {25, Role::Replacer, "replace/nelder-mead", TYPE(NmReplacer)},
        {26, Role::Generator, "gen/gwo", TYPE(GwoGenerator)},
        {27, Role::Generator, "gen/woa", TYPE(WoaGenerator)},
        {28, Role::Generator, "gen/hs", TYPE(HsGenerator)},
        {29, Role::Generator, "gen/cuckoo_levy", TYPE(CsGenerator)},
        {30, Role::Adapter, "adapter/abandon-worst-fraction", TYPE(AbandonWorstFraction)},
        {31, Role::Generator, "gen/goa", TYPE(GoaGenerator)},
        {32, Role::Generator, "gen/sca", TYPE(ScaGenerator)},
        {33, Role::Generator, "gen/jaya", TYPE(JayaGenerator)},
        {34, Role::Generator, "gen/mfo", TYPE(MfoGenerator)},
        {35, Role::Adapter, "adapter/mfo-flame-update", TYPE(MfoFlameAdapter)},
        {36, Role::Generator, "gen/ssa", TYPE(SsaGenerator)},
        {37, Role::Generator, "gen/fa", TYPE(FaGenerator)},
        {38, Role::Generator, "gen/ba", TYPE(BaGenerator)},
        {39, Role::Replacer, "replace/bat-loudness-greedy", TYPE(BaLoudnessGreedy)},
        {40, Role::Generator, "gen/fpa", TYPE(FpaGenerator)},
        {41, Role::Generator, "gen/tlbo-teacher", TYPE(TlboTeacherGenerator)},
        {42, Role::Generator, "gen/tlbo-learner", TYPE(TlboLearnerGenerator)},
        {43, Role::Generator, "gen/hho", TYPE(HhoGenerator)},
        {44, Role::Generator, "gen/alo", TYPE(AloGenerator)},
        {45, Role::Generator, "gen/abc-employed", TYPE(AbcEmployedGenerator)},
        {46, Role::Replacer, "replace/abc-trial-greedy", TYPE(AbcTrialGreedy)},
        {47, Role::Adapter, "adapter/abc-onlooker-scout", TYPE(AbcOnlookerScout)},
        {48, Role::Generator, "gen/gsa", TYPE(GsaGenerator)},
        {49, Role::Initializer, "init/perm-random", TYPE(PermRandomInit)},
        {50, Role::Generator, "gen/ox", TYPE(OxGenerator)},
        {51, Role::Generator, "gen/perm-swap", TYPE(PermSwapGenerator)},
        {52, Role::Generator, "gen/ga-perm", TYPE(GaPermGenerator)},
        {53, Role::Generator, "gen/bin-2pt", TYPE(BinTwoPointGenerator)},
        {54, Role::Generator, "gen/bit-flip", TYPE(BitFlipGenerator)},
        {55, Role::Generator, "gen/ga-bin", TYPE(GaBinGenerator)},
        {56, Role::Generator, "gen/int-sbx", TYPE(IntSbxGenerator)},
        {57, Role::Generator, "gen/int-pm", TYPE(IntPmGenerator)},
        {58, Role::Generator, "gen/ga-int", TYPE(GaIntGenerator)},
        {59, Role::Generator, "gen/cat-ux", TYPE(CatUxGenerator)},
        {60, Role::Generator, "gen/cat-reset", TYPE(CatResetGenerator)},
        {61, Role::Generator, "gen/ga-cat", TYPE(GaCatGenerator)},
        {62, Role::Generator, "gen/compound", TYPE(CompoundGenerator)},
    };
    return table;
}
#undef TYPE

// Projects the table onto (role, name) pairs, the form Registry::entries returns, keeping table
// order.
std::vector<core::Registry::Entry> builtin_list() {
    std::vector<core::Registry::Entry> list;
    for (const Builtin& b : builtin_table()) list.push_back({b.role, b.name});
    return list;
}

// What building `name` under `role` from `params` gave: the component's
// registry name and its type, or the error's text.
struct Outcome {
    // On success, text is the built component's own meta name. On failure it is the error's
    // display text, and type stays void.
    std::string text;
    std::type_index type = typeid(void);
};

// Dispatches to the build method of the given role. Parameters default to an empty object, which
// some factories refuse.
Outcome build_as(const core::Registry& reg, Role role, const std::string& name,
                 const Value& params = Object{}) {
    // A generic lambda, so one body handles the result of each build method. typeid on the
    // dereferenced component, a polymorphic reference, gives its dynamic type rather than the
    // interface.
    auto seen = [](const auto& built) -> Outcome {
        if (!built) return {built.error().display()};
        const auto& component = **built;
        return {std::string(component.meta().name), typeid(component)};
    };
    switch (role) {
        case Role::Initializer: return seen(reg.build_initializer(name, params));
        case Role::Generator: return seen(reg.build_generator(name, params));
        case Role::Replacer: return seen(reg.build_replacer(name, params));
        case Role::Boundary: return seen(reg.build_boundary(name, params));
        case Role::Adapter: return seen(reg.build_adapter(name, params));
        case Role::Restart: return seen(reg.build_restart(name, params));
    }
    // Reached only for a value outside the six enumerators, giving empty text and void type.
    return {};
}

// All six roles. Tests loop over them to check names per role and that a name is unknown under the
// other roles.
constexpr Role kRoles[] = {Role::Initializer, Role::Generator, Role::Replacer,
                           Role::Boundary,    Role::Adapter,   Role::Restart};

// Parameters for the factories that refuse an empty object.
Value params_for(const std::string& name) {
    // The LPSR-style adapters need an initial size, the restart needs patience, sizing and maximum
    // population, and compound needs a block list. Each gets the smallest set that builds.
    if (name == "adapter/lpsr" || name == "adapter/shade-lshade") return Object{{"n_init", 20}};
    if (name == "restart/stagnation")
        return Object{{"patience", 10}, {"sizing", "ipop"}, {"max_pop", 64}};
    if (name == "gen/compound") return Object{{"blocks", Array{Object{{"kind", "gen/ga-real"}}}}};
    return Object{};
}

}  // namespace

// The table's own numbering must run 1 to 62 with no gap. The registry's entries must match it in
// order, and names(role) must keep that order within each role. The per-role counts (2 + 40 + 11 +
// 1 + 7 + 1 = 62) guard against a row moving to another role.
TEST(Builtins, NamesRolesAndOrderAreTheTable) {
    const auto& table = builtin_table();
    ASSERT_EQ(table.size(), 62u);
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].no, static_cast<int>(i) + 1);
    ASSERT_EQ(builtins().entries(), builtin_list());
    std::map<Role, std::size_t> per_role;
    for (Role role : kRoles) {
        std::vector<std::string> want;
        for (const auto& e : builtin_list())
            if (e.role == role) want.push_back(e.name);
        EXPECT_EQ(builtins().names(role), want) << static_cast<int>(role);
        per_role[role] = want.size();
    }
    const std::map<Role, std::size_t> counts = {{Role::Initializer, 2}, {Role::Generator, 40},
                                                {Role::Replacer, 11},   {Role::Boundary, 1},
                                                {Role::Adapter, 7},     {Role::Restart, 1}};
    EXPECT_EQ(per_role, counts);
}

// Text equal to the name means the build succeeded and the component reports its registry name.
// The type check then catches a name wired to the wrong class.
TEST(Builtins, EveryNameBuildsItsComponentType) {
    for (const Builtin& b : builtin_table()) {
        SCOPED_TRACE(b.name);
        const Outcome got = build_as(builtins(), b.role, b.name, params_for(b.name));
        EXPECT_EQ(got.text, b.name);
        EXPECT_TRUE(got.type == b.type) << got.type.name();
    }
}

// Every name builds under its own role, as a component that reports that
// name (or is refused in that name: "restart/stagnation" and "adapter/lpsr"
// have required parameters; "adapter/shade-lshade" reads them with the
// reader of "adapter/lpsr" and is refused in that name), and is unknown
// under every other role.
TEST(Builtins, EveryNameBuildsUnderItsOwnRoleOnly) {
    // Uses empty parameters throughout. Under any other role the name must be unknown. Under its
    // own role it either builds with its name or is refused with an "invalid parameter" message.
    for (const auto& [role, name] : builtin_list()) {
        SCOPED_TRACE(name);
        // "adapter/shade-lshade" is refused under the name "adapter/lpsr", so the expected prefix
        // switches for that one name.
        const std::string refused_as = name == "adapter/shade-lshade" ? "adapter/lpsr" : name;
        for (Role r : kRoles) {
            const std::string got = build_as(builtins(), r, name).text;
            if (r != role) {
                EXPECT_EQ(got, "unknown component kind: " + name) << static_cast<int>(r);
            } else if (got != name) {
                // rfind with position 0 is a starts-with test: the refusal must begin with the
                // invalid-parameter prefix for the expected name.
                EXPECT_EQ(got.rfind("invalid parameter (" + refused_as + "): ", 0), 0u) << got;
            }
        }
    }
}

// A name registered after the built-ins replaces the built-in factory and
// keeps its place in the list.
TEST(Builtins, ALaterRegistrationReplacesABuiltinInPlace) {
    // A fresh registry is filled with the built-ins, then "replace/generational" is registered
    // again with a factory that always refuses. Builds now take the new factory, while entries
    // still equal the built-in list, place unchanged.
    core::Registry reg;
    components::register_builtins(reg);
    reg.register_replacer("replace/generational", [](const Value&) -> core::Built<core::Replacer> {
        return core::unexpected(core::ComponentError::invalid_param("replaced", "x"));
    });
    auto built = reg.build_replacer("replace/generational", Value(Object{}));
    ASSERT_FALSE(built.has_value());
    EXPECT_EQ(built.error().display(), "invalid parameter (replaced): x");
    EXPECT_EQ(reg.entries(), builtin_list());
}

// Entries a caller adds under new names (as the Python generator and
// initialiser are) follow the built-ins and leave every one of them in place.
TEST(Builtins, EntriesAddedUnderNewNamesCoexistWithTheBuiltins) {
    // build_component builds the concrete class as the role's interface. The built components
    // report their own meta names, so the new names yield "gen/uniform-resample" and
    // "init/uniform" as text.
    core::Registry reg;
    components::register_builtins(reg);
    reg.register_generator("py/generator", [](const Value& p) -> core::Built<core::Generator> {
        return core::build_component<core::Generator, UniformResampleGenerator>(p);
    });
    reg.register_initializer("py/initializer", [](const Value& p) -> core::Built<core::Initializer> {
        return core::build_component<core::Initializer, UniformInit>(p);
    });
    // New names are appended after the 62 built-ins, in registration order.
    auto want = builtin_list();
    want.push_back({Role::Generator, "py/generator"});
    want.push_back({Role::Initializer, "py/initializer"});
    EXPECT_EQ(reg.entries(), want);
    EXPECT_EQ(build_as(reg, Role::Generator, "py/generator").text, "gen/uniform-resample");
    EXPECT_EQ(build_as(reg, Role::Initializer, "py/initializer").text, "init/uniform");
    // Every built-in still builds its own type with the extra entries present.
    for (const Builtin& b : builtin_table()) {
        EXPECT_TRUE(build_as(reg, b.role, b.name, params_for(b.name)).type == b.type) << b.name;
    }
}

// The list of src/components/README.md is the same table: a row per
// registration, in order, with its role and component type.
TEST(Builtins, TheComponentsReadmeListsTheTable) {
    // MOVRA_SOURCE_DIR is a string-literal macro joined to the path, so the README is read from
    // the source tree.
    std::ifstream in(MOVRA_SOURCE_DIR "/src/components/README.md");
    ASSERT_TRUE(in) << "src/components/README.md missing";
    const std::map<Role, std::string> role_text = {
        {Role::Initializer, "initializer"}, {Role::Generator, "generator"},
        {Role::Replacer, "replacer"},       {Role::Boundary, "boundary"},
        {Role::Adapter, "adapter"},         {Role::Restart, "restart"}};
    // Each expected line is "name role Type", in table order, to compare with what the README rows
    // parse to.
    std::vector<std::string> want, got;
    for (const Builtin& b : builtin_table())
        want.push_back(b.name + " " + role_text.at(b.role) + " " + b.type_name);
    // Rows "| `name` | role | `Type` | `file` |" whose name has a role prefix.
    for (std::string line; std::getline(in, line);) {
        // Only lines starting "| `" and containing a slash are table rows worth parsing. Backticks
        // are dropped and bars become spaces, so "| `gen/pso` | generator | `PsoGenerator` | ..."
        // reads as the three tokens gen/pso, generator, PsoGenerator. A first token without a
        // slash, or with a dot, is not a registry name and is skipped.
        if (line.rfind("| `", 0) != 0 || line.find('/') == std::string::npos) continue;
        std::string cells;
        for (char ch : line)
            if (ch != '`') cells += ch == '|' ? ' ' : ch;
        std::istringstream row(cells);
        std::string name, role, type;
        row >> name >> role >> type;
        if (name.find('/') != std::string::npos && name.find('.') == std::string::npos)
            got.push_back(name + " " + role + " " + type);
    }
    // The whole list is compared, so a missing, extra or reordered README row fails.
    EXPECT_EQ(got, want);
}

// The file column of the same list leads to the module: its header, in the
// family's folder, declares the registry name as its kName, and its source
// sits beside it.
TEST(Builtins, TheComponentsReadmeNamesTheFileOfEachComponent) {
    const std::string dir = MOVRA_SOURCE_DIR "/src/components/";
    std::ifstream in(dir + "README.md");
    ASSERT_TRUE(in) << "src/components/README.md missing";
    // Reads a whole file into a string. It returns nullopt when the stream is in a failed state,
    // as it is when the file cannot be opened.
    const auto read = [](const std::string& path) {
        std::ifstream f(path);
        std::stringstream text;
        text << f.rdbuf();
        return f ? std::optional<std::string>(text.str()) : std::nullopt;
    };
    std::size_t rows = 0;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::string cell;
        // Each bar closes a cell, and backticks and spaces are dropped. A five-bar row gives five
        // cells, the first being the empty text before the first bar, and text after the last bar
        // is discarded.
        for (char ch : line) {
            if (ch == '|') {
                cells.push_back(cell);
                cell.clear();
            } else if (ch != '`' && ch != ' ') {
                cell += ch;
            }
        }
        // "| `name` | role | `Type` | `folder/module.{hpp,cpp}` |": cells[0] is
        // the empty text before the first bar.
        if (cells.size() != 5 || cells[1].find('/') == std::string::npos) continue;
        const std::string& name = cells[1];
        const std::string& file = cells[4];
        // A file cell such as "swarm/salp_swarm.{hpp,cpp}" gives the stem "swarm/salp_swarm". Rows
        // without that suffix are not counted.
        const std::size_t brace = file.find(".{hpp,cpp}");
        if (brace == std::string::npos) continue;
        SCOPED_TRACE(name + " in " + file);
        ++rows;
        const std::string stem = dir + file.substr(0, brace);
        const auto header = read(stem + ".hpp");
        if (!header) {
            ADD_FAILURE() << "no header " << stem << ".hpp";
            continue;
        }
        // The header must spell the registry name literally as kName = "name"; with that exact
        // spacing.
        EXPECT_NE(header->find("kName = \"" + name + "\";"), std::string::npos);
        EXPECT_TRUE(read(stem + ".cpp").has_value()) << "no source " << stem << ".cpp";
    }
    // Every registration must have a row with a file column, so the count of such rows must equal
    // the table's 62.
    EXPECT_EQ(rows, builtin_table().size());
}
