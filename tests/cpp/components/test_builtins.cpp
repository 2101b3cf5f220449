// The built-in registrations: every name, its role and the order in which
// register_builtins makes them, against the one list below.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/builtins.hpp"
#include "core/component.hpp"

using namespace movra;
using core::Role;
using core::json::Object;
using core::json::Value;

namespace {

// Every built-in registration, in the order made.
const std::vector<core::Registry::Entry>& builtin_list() {
    static const std::vector<core::Registry::Entry> list = {
        {Role::Initializer, "init/uniform"},
        {Role::Boundary, "boundary/clamp"},
        {Role::Replacer, "replace/one-to-one-greedy"},
        {Role::Replacer, "replace/mu-plus-lambda"},
        {Role::Replacer, "replace/generational"},
        {Role::Replacer, "replace/worst-if-better"},
        {Role::Generator, "gen/step"},
        {Role::Generator, "gen/de"},
        {Role::Generator, "gen/de-jde"},
        {Role::Adapter, "adapter/jde-commit"},
        {Role::Generator, "gen/ga-real"},
        {Role::Generator, "gen/pso"},
        {Role::Replacer, "replace/pso-commit"},
        {Role::Replacer, "replace/metropolis"},
        {Role::Generator, "gen/uniform-resample"},
        {Role::Generator, "gen/de-shade"},
        {Role::Replacer, "replace/shade"},
        {Role::Adapter, "adapter/shade-history"},
        {Role::Adapter, "adapter/lpsr"},
        {Role::Adapter, "adapter/shade-lshade"},
        {Role::Generator, "gen/cma"},
        {Role::Replacer, "replace/cma-update"},
        {Role::Restart, "restart/stagnation"},
        {Role::Generator, "gen/nelder-mead"},
        {Role::Replacer, "replace/nelder-mead"},
        {Role::Generator, "gen/gwo"},
        {Role::Generator, "gen/woa"},
        {Role::Generator, "gen/hs"},
        {Role::Generator, "gen/cuckoo_levy"},
        {Role::Adapter, "adapter/abandon-worst-fraction"},
        {Role::Generator, "gen/goa"},
        {Role::Generator, "gen/sca"},
        {Role::Generator, "gen/jaya"},
        {Role::Generator, "gen/mfo"},
        {Role::Adapter, "adapter/mfo-flame-update"},
        {Role::Generator, "gen/ssa"},
        {Role::Generator, "gen/fa"},
        {Role::Generator, "gen/ba"},
        {Role::Replacer, "replace/bat-loudness-greedy"},
        {Role::Generator, "gen/fpa"},
        {Role::Generator, "gen/tlbo-teacher"},
        {Role::Generator, "gen/tlbo-learner"},
        {Role::Generator, "gen/hho"},
        {Role::Generator, "gen/alo"},
        {Role::Generator, "gen/abc-employed"},
        {Role::Replacer, "replace/abc-trial-greedy"},
        {Role::Adapter, "adapter/abc-onlooker-scout"},
        {Role::Generator, "gen/gsa"},
        {Role::Initializer, "init/perm-random"},
        {Role::Generator, "gen/ox"},
        {Role::Generator, "gen/perm-swap"},
        {Role::Generator, "gen/ga-perm"},
        {Role::Generator, "gen/bin-2pt"},
        {Role::Generator, "gen/bit-flip"},
        {Role::Generator, "gen/ga-bin"},
        {Role::Generator, "gen/int-sbx"},
        {Role::Generator, "gen/int-pm"},
        {Role::Generator, "gen/ga-int"},
        {Role::Generator, "gen/cat-ux"},
        {Role::Generator, "gen/cat-reset"},
        {Role::Generator, "gen/ga-cat"},
        {Role::Generator, "gen/compound"},
    };
    return list;
}

const core::Registry& builtins() {
    static const core::Registry reg = [] {
        core::Registry r;
        components::register_builtins(r);
        return r;
    }();
    return reg;
}

// Builds `name` under `role` with empty parameters: the built component's
// registry name, or the error's text.
std::string build_as(Role role, const std::string& name) {
    const Value none = Object{};
    auto named = [](const auto& built) -> std::string {
        if (built) return std::string((*built)->meta().name);
        return built.error().display();
    };
    switch (role) {
        case Role::Initializer: return named(builtins().build_initializer(name, none));
        case Role::Generator: return named(builtins().build_generator(name, none));
        case Role::Replacer: return named(builtins().build_replacer(name, none));
        case Role::Boundary: return named(builtins().build_boundary(name, none));
        case Role::Adapter: return named(builtins().build_adapter(name, none));
        case Role::Restart: return named(builtins().build_restart(name, none));
    }
    return {};
}

constexpr Role kRoles[] = {Role::Initializer, Role::Generator, Role::Replacer,
                           Role::Boundary,    Role::Adapter,   Role::Restart};

}  // namespace

TEST(Builtins, NamesRolesAndOrderAreTheList) {
    ASSERT_EQ(builtins().entries(), builtin_list());
    for (Role role : kRoles) {
        std::vector<std::string> want;
        for (const auto& e : builtin_list())
            if (e.role == role) want.push_back(e.name);
        EXPECT_EQ(builtins().names(role), want) << static_cast<int>(role);
    }
}

// Every name builds under its own role, as a component that reports that
// name (or is refused in that name: "restart/stagnation" and "adapter/lpsr"
// have required parameters; "adapter/shade-lshade" reads them with the
// reader of "adapter/lpsr" and is refused in that name), and is unknown
// under every other role.
TEST(Builtins, EveryNameBuildsUnderItsOwnRoleOnly) {
    for (const auto& [role, name] : builtin_list()) {
        SCOPED_TRACE(name);
        const std::string refused_as = name == "adapter/shade-lshade" ? "adapter/lpsr" : name;
        for (Role r : kRoles) {
            const std::string got = build_as(r, name);
            if (r != role)
                EXPECT_EQ(got, "unknown component kind: " + name) << static_cast<int>(r);
            else if (got != name)
                EXPECT_EQ(got.rfind("invalid parameter (" + refused_as + "): ", 0), 0u) << got;
        }
    }
}

// A name registered after the built-ins replaces the built-in factory and
// keeps its place in the list.
TEST(Builtins, ALaterRegistrationReplacesABuiltinInPlace) {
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
