/*
 * Tests ComponentMeta's defaults, builders and block support, ComponentError's cases and texts,
 * and the Registry's lookup, replacement, ordering and add<> registration. Registry tests build
 * components and compare their meta names, so a name shows which factory ran; the meta components
 * from the support file provide one kind per role and a live-object count, while local generators
 * carry a chosen name or a static kName.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <string>

#include "core/component.hpp"
#include "support_test_components.hpp"

namespace {

using namespace movra::core;

// Stores a view, so the name must outlive the generator; gen_named is only given string literals.
struct NamedGen : Generator {
    explicit NamedGen(std::string_view n) : name(n) {}
    std::vector<Genotype> generate(const Population&, Ctx&) const override { return {}; }
    ComponentMeta meta() const override { return ComponentMeta(name); }
    std::string_view name;
};

Factory<Generator> gen_named(std::string_view name) {
    return [name](const json::Value&) { return make_built<Generator, NamedGen>(name); };
}

// Gives nullopt for a failed build and otherwise the built component's meta name, so one
// comparison checks both success and which factory answered.
template <class C>
std::optional<std::string> meta_name(Built<C> built) {
    if (!built) return std::nullopt;
    return std::string((*built)->meta().name);
}

TEST(ComponentMeta, DefaultsAndBuilders) {
    ComponentMeta m("gen/x");
    EXPECT_EQ(m.name, "gen/x");
    EXPECT_TRUE(m.requires_.empty());
    EXPECT_TRUE(m.provides.empty());
    EXPECT_FALSE(m.blocks.has_value());
    EXPECT_EQ(m.min_pop, 1u);

    // The final with_provides({}) leaves provides empty, showing that each builder call replaces
    // the list instead of appending to it.
    ComponentMeta p = ComponentMeta("gen/x")
                          .with_provides({StateReq::of<double>("a"), StateReq::of<F64List>("b")})
                          .with_requires({StateReq::of<Usize>("c")})
                          .with_provides({});
    EXPECT_TRUE(p.provides.empty());
    ASSERT_EQ(p.requires_.size(), 1u);
    EXPECT_EQ(p.requires_[0], (StateReq{"c", "usize"}));
}

TEST(ComponentMeta, SupportsBlock) {
    // With no block list, every string is supported, even one that names no block kind.
    ComponentMeta any("x");
    EXPECT_TRUE(any.supports_block("float"));
    EXPECT_TRUE(any.supports_block("not-a-kind"));

    ComponentMeta bin = ComponentMeta("gen/ga-bin").with_blocks({"binary"});
    for (std::string_view kind : kBlockKindNames) EXPECT_EQ(bin.supports_block(kind), kind == "binary") << kind;
    // Matching is exact, so a difference in case is rejected.
    EXPECT_FALSE(bin.supports_block("Binary"));

    // An engaged empty list differs from no list: it supports nothing.
    ComponentMeta none = ComponentMeta("x").with_blocks({});
    for (std::string_view kind : kBlockKindNames) EXPECT_FALSE(none.supports_block(kind)) << kind;
}

TEST(ComponentError, DisplayTexts) {
    EXPECT_EQ(ComponentError::unknown_kind("gen/nope").display(), "unknown component kind: gen/nope");
    EXPECT_EQ(ComponentError::invalid_param("gen/de", "`f` must be in (0, 2]").display(),
              "invalid parameter (gen/de): `f` must be in (0, 2]");
}

// Each case carries its own fields: the named constructors, the case
// structs and kind() agree, and only the case held answers get_if.
TEST(ComponentError, CasesCarryTheirFields) {
    const ComponentError unknown = ComponentError::unknown_kind("gen/nope");
    EXPECT_EQ(unknown.kind(), ComponentError::Kind::UnknownKind);
    ASSERT_NE(unknown.get_if<component_error::UnknownKind>(), nullptr);
    EXPECT_EQ(unknown.get_if<component_error::UnknownKind>()->kind, "gen/nope");
    EXPECT_EQ(unknown.get_if<component_error::InvalidParam>(), nullptr);

    // A case struct converts directly to ComponentError and compares equal to the named
    // constructor's result.
    const ComponentError invalid = component_error::InvalidParam{"gen/de", "bad"};
    EXPECT_EQ(invalid, ComponentError::invalid_param("gen/de", "bad"));
    EXPECT_EQ(invalid.kind(), ComponentError::Kind::InvalidParam);
    EXPECT_NE(invalid, ComponentError::invalid_param("gen/de", "worse"));
    // Errors of different kinds are unequal even when they name the same component.
    EXPECT_NE(ComponentError::unknown_kind("x"), ComponentError::invalid_param("x", ""));

    // A spec error wrapping it keeps the text and the value.
    const SpecError wrapped = SpecError::from_component(invalid);
    EXPECT_EQ(wrapped.kind(), SpecError::Kind::Component);
    EXPECT_EQ(wrapped.display(), invalid.display());
    EXPECT_EQ(wrapped.get_if<spec_error::Component>()->error, invalid);
}

TEST(Registry, EachContractHasItsOwnMap) {
    Registry reg;
    movra::testing::register_meta_components(reg);
    const json::Value params = json::Object{};
    // A replacer's name is unknown to the generator map; the error names the kind that was asked
    // for.
    auto wrong = reg.build_generator("replace/meta", params);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error(), ComponentError::unknown_kind("replace/meta"));

    struct Case {
        const char* kind;
        std::function<std::optional<std::string>(const std::string&)> build;
    } cases[] = {
        {"init/meta", [&](const std::string& k) { return meta_name(reg.build_initializer(k, params)); }},
        {"boundary/meta", [&](const std::string& k) { return meta_name(reg.build_boundary(k, params)); }},
        {"gen/meta", [&](const std::string& k) { return meta_name(reg.build_generator(k, params)); }},
        {"replace/meta", [&](const std::string& k) { return meta_name(reg.build_replacer(k, params)); }},
        {"adapter/meta", [&](const std::string& k) { return meta_name(reg.build_adapter(k, params)); }},
        {"restart/meta", [&](const std::string& k) { return meta_name(reg.build_restart(k, params)); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.build(c.kind), std::optional<std::string>(c.kind)) << c.kind;
        // Lookup is exact and case-sensitive.
        std::string upper = c.kind;
        // Capitalises only the first letter, turning "init/meta" into "Init/meta".
        upper[0] = static_cast<char>(std::toupper(upper[0]));
        EXPECT_EQ(c.build(upper), std::nullopt) << upper;
        // A trailing space also fails, so names are not trimmed.
        EXPECT_EQ(c.build(std::string(c.kind) + " "), std::nullopt) << c.kind;
    }
}

TEST(Registry, LastRegistrationWins) {
    Registry reg;
    reg.register_generator("gen/x", gen_named("first"));
    reg.register_generator("gen/x", gen_named("second"));
    auto g = reg.build_generator("gen/x", json::Value{});
    ASSERT_TRUE(g);
    // The second factory replaced the first, so the built generator reports "second".
    EXPECT_EQ((*g)->meta().name, "second");
}

TEST(Registry, FactoryResultPassesThroughAndEveryBuildIsNew) {
    Registry reg;
    movra::testing::register_meta_components(reg);
    auto refused = reg.build_replacer("replace/meta", json::Object{{"refuse", "bad value"}});
    ASSERT_FALSE(refused);
    // The factory's error comes back unchanged, naming replace/meta and carrying the refusal text.
    EXPECT_EQ(refused.error(), ComponentError::invalid_param("replace/meta", "bad value"));

    auto a = reg.build_adapter("adapter/meta", json::Object{});
    auto b = reg.build_adapter("adapter/meta", json::Object{});
    ASSERT_TRUE(a && b);
    // Two builds yield two distinct objects. The live count is exactly 2 because the refused build
    // constructed nothing and the meta components of earlier tests died with their scopes.
    EXPECT_NE(a->get(), b->get());
    EXPECT_EQ(movra::testing::live_meta_components(), 2);
}

TEST(Registry, ListsRegistrationsInTheOrderMade) {
    Registry reg;
    reg.register_generator("gen/x", gen_named("first"));
    reg.register_replacer("replace/y", [](const json::Value&) -> Built<Replacer> {
        return unexpected(ComponentError::unknown_kind("unused"));
    });
    reg.register_generator("gen/z", gen_named("z"));
    // Registering under an existing name keeps the entry's first position, which is why gen/x
    // still lists before gen/z.
    reg.register_generator("gen/x", gen_named("second"));  // replaced, keeps its place
    // The same name under another role is a separate entry with its own place at the end.
    reg.register_adapter("gen/x", [](const json::Value&) -> Built<Adapter> {
        return unexpected(ComponentError::unknown_kind("unused"));
    });
    const std::vector<Registry::Entry> want = {{Role::Generator, "gen/x"},
                                               {Role::Replacer, "replace/y"},
                                               {Role::Generator, "gen/z"},
                                               {Role::Adapter, "gen/x"}};
    EXPECT_EQ(reg.entries(), want);
    EXPECT_EQ(reg.names(Role::Generator), (std::vector<std::string>{"gen/x", "gen/z"}));
    EXPECT_EQ(reg.names(Role::Adapter), (std::vector<std::string>{"gen/x"}));
    // A role with nothing registered lists no names.
    EXPECT_TRUE(reg.names(Role::Restart).empty());
    EXPECT_EQ((*reg.build_generator("gen/x", json::Value{}))->meta().name, "second");
}

// add<C, T>: the name is T::kName; a type with from_params is built from it
// (its refusal passed on unchanged), any other is default-constructed.
struct PlainGen : Generator {
    static constexpr std::string_view kName = "gen/plain";
    std::vector<Genotype> generate(const Population&, Ctx&) const override { return {}; }
    ComponentMeta meta() const override { return ComponentMeta(kName); }
};
struct ReadGen : Generator {
    static constexpr std::string_view kName = "gen/read";
    // Refuses whenever "bad" is present, whatever its value.
    static Result<ReadGen, ComponentError> from_params(const json::Value& p) {
        if (p.find("bad")) return unexpected(ComponentError::invalid_param(std::string(kName), "bad"));
        return ReadGen{};
    }
    std::vector<Genotype> generate(const Population&, Ctx&) const override { return {}; }
    ComponentMeta meta() const override { return ComponentMeta(kName); }
};

TEST(Registry, AddRegistersATypeUnderItsName) {
    Registry reg;
    reg.add<Generator, PlainGen>();
    reg.add<Generator, ReadGen>();
    EXPECT_EQ(reg.names(Role::Generator), (std::vector<std::string>{"gen/plain", "gen/read"}));
    // PlainGen has no from_params, so it is default-constructed and "bad" has no effect.
    EXPECT_EQ(meta_name(reg.build_generator("gen/plain", json::Object{{"bad", 1}})), "gen/plain");
    EXPECT_EQ(meta_name(reg.build_generator("gen/read", json::Object{})), "gen/read");
    auto refused = reg.build_generator("gen/read", json::Object{{"bad", 1}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), ComponentError::invalid_param("gen/read", "bad"));
    // add registers the type only under the role given, so the replacer map does not know
    // gen/read.
    EXPECT_FALSE(reg.build_replacer("gen/read", json::Object{}));
}

}  // namespace
