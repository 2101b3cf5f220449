/*
 * Table-driven tests of `AlgorithmSpec::validate`, using the meta components that
 * `register_meta_components` adds to a `Registry`. Each case edits a copy of `base_spec()` and
 * expects either success or one exact error text. Together the cases pin down the order of the
 * checks: the stage count comes first, then kind lookup and parameter checks, then block types in
 * space order, then state keys, and the population minimum last. After every case the loop also
 * checks three things: no meta component instance is still alive, the spec is unchanged, and a
 * second validation gives the same result. A second test reads the typed payload of one error and
 * compares errors built by their factories.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/component.hpp"
#include "core/spec.hpp"
#include "support_test_components.hpp"

namespace {

using namespace movra::core;
using movra::testing::comp;
using movra::testing::live_meta_components;
using json::Array;
using json::Object;

// Builds the requirement/provision list that the meta components read from `requires` and
// `provides`: one two-element array `[key, type tag]` for each pair, kept in the given order.
Array reqs(std::initializer_list<std::pair<const char*, const char*>> list) {
    Array out;
    for (auto [k, t] : list) {
        Array pair;
        pair.emplace_back(std::string(k));
        pair.emplace_back(std::string(t));
        out.emplace_back(std::move(pair));
    }
    return out;
}

// Builds the `blocks` parameter, a plain array of block type names; `kinds({})` gives an empty
// array, which the cases use to refuse every block.
Array kinds(std::initializer_list<const char*> list) {
    Array out;
    for (const char* k : list) out.emplace_back(std::string(k));
    return out;
}

// A valid spec of meta components: one stage, no adapter, no restart.
AlgorithmSpec base_spec() {
    AlgorithmSpec s;
    s.name = "meta";
    s.pop_size = 10;
    s.init = comp("init/meta");
    s.boundary = comp("boundary/meta");
    s.stages.push_back(StageSpec{comp("gen/meta"), comp("replace/meta"), std::nullopt});
    s.termination.budget = 100;
    return s;
}

SearchSpace float_binary() {
    // The expected errors always name `float` before `binary` when both are refused, because
    // blocks are checked in this order.
    return SearchSpace::checked({Block::float_block(0, 1, 2), Block::binary(3)});
}

struct Case {
    const char* name;
    std::function<void(AlgorithmSpec&)> edit;
    // When `expect` is set, it must equal the `display()` text of the first error in full.
    std::string expect;  // empty: valid
    // Most cases run against the float-plus-binary space; the empty-space case overrides it.
    SearchSpace space = float_binary();
};

TEST(Validate, ReportsTheFirstProblemInCheckOrder) {
    const Case cases[] = {
        {"valid", [](AlgorithmSpec&) {}, ""},
        // Stages are checked before anything is built.
        {"no stages even with an unknown initializer",
         [](AlgorithmSpec& s) {
             // An unknown initializer is present too, yet the empty stage list is what gets
             // reported.
             s.stages.clear();
             s.init = comp("init/nope");
         },
         "spec must contain at least one stage"},
        {"unknown initializer before everything else",
         [](AlgorithmSpec& s) {
             s.init = comp("init/nope");
             // A minimum of 99 against pop_size 10 would fail later, but the unknown kind is
             // reported first.
             s.stages[0].generator = comp("gen/meta", {{"min_pop", 99u}});
         },
         "unknown component kind: init/nope"},
        {"kinds are looked up per contract",
         [](AlgorithmSpec& s) { s.stages[0].generator = comp("replace/meta"); },
         "unknown component kind: replace/meta"},
        {"refused parameter",
         [](AlgorithmSpec& s) { s.boundary = comp("boundary/meta", {{"refuse", "`x` must be > 0"}}); },
         "invalid parameter (boundary/meta): `x` must be > 0"},
        {"generator's own space check",
         [](AlgorithmSpec& s) { s.stages[0].generator = comp("gen/meta", {{"reject_space", "too many blocks"}}); },
         "invalid parameter (gen/meta): too many blocks"},
        {"unknown restart before a block kind the initializer refuses",
         [](AlgorithmSpec& s) {
             // This initializer would refuse the binary block, but the unknown restart ends
             // validation before any block check.
             s.init = comp("init/meta", {{"blocks", kinds({"float"})}});
             s.restart = comp("restart/nope");
         },
         "unknown component kind: restart/nope"},
        {"unknown adapter in the last stage",
         [](AlgorithmSpec& s) {
             // An empty blocks list would refuse every block, yet the unknown adapter in the
             // appended second stage is reported first.
             s.init = comp("init/meta", {{"blocks", kinds({})}});
             s.stages.push_back(StageSpec{comp("gen/meta"), comp("replace/meta"), comp("adapter/nope")});
         },
         "unknown component kind: adapter/nope"},
        {"generator refuses the binary block",
         [](AlgorithmSpec& s) { s.stages[0].generator = comp("gen/meta", {{"blocks", kinds({"float"})}}); },
         "component `gen/meta` does not support block type `binary`"},
        {"initializer is checked before the generator",
         [](AlgorithmSpec& s) {
             // Both components refuse a block, and only the initializer's refusal (of `float`) is
             // reported.
             s.init = comp("init/meta", {{"blocks", kinds({"binary"})}});
             s.stages[0].generator = comp("gen/meta", {{"blocks", kinds({"float"})}});
         },
         "component `init/meta` does not support block type `float`"},
        {"block kinds are compared exactly",
         [](AlgorithmSpec& s) { s.boundary = comp("boundary/meta", {{"blocks", kinds({"Float", "binary"})}}); },
         "component `boundary/meta` does not support block type `float`"},
        {"an empty blocks list refuses every block",
         [](AlgorithmSpec& s) { s.stages[0].replacer = comp("replace/meta", {{"blocks", kinds({})}}); },
         "component `replace/meta` does not support block type `float`"},
        {"an empty space passes any blocks list",
         [](AlgorithmSpec& s) { s.stages[0].replacer = comp("replace/meta", {{"blocks", kinds({})}}); },
         "", SearchSpace::checked({})},
        {"block kinds before state keys",
         [](AlgorithmSpec& s) {
             // Three problems are set up here: a missing key for init, an acceptable block list
             // for restart, and an adapter that allows only `int`. The adapter's block refusal
             // wins.
             s.init = comp("init/meta", {{"requires", reqs({{"k", "f64"}})}});
             // The order of names in a blocks list does not matter; `binary, float` covers both
             // blocks.
             s.restart = comp("restart/meta", {{"blocks", kinds({"binary", "float"})}});
             s.stages[0].adapter = comp("adapter/meta", {{"blocks", kinds({"int"})}});
         },
         "component `adapter/meta` does not support block type `float`"},
        {"key that only the requirer provides",
         [](AlgorithmSpec& s) {
             // A component can satisfy its own requirement, so this spec is valid.
             s.stages[0].generator =
                 comp("gen/meta", {{"requires", reqs({{"k", "f64"}})}, {"provides", reqs({{"k", "f64"}})}});
         },
         ""},
        {"replacer reads what the generator provides",
         [](AlgorithmSpec& s) {
             // The replacer lists the keys in the reverse order, so a key is matched by name, not
             // by position.
             s.stages[0].generator = comp("gen/meta", {{"provides", reqs({{"a", "f64-list"}, {"b", "u8"}})}});
             s.stages[0].replacer = comp("replace/meta", {{"requires", reqs({{"b", "u8"}, {"a", "f64-list"}})}});
         },
         ""},
        {"provided by a later stage",
         [](AlgorithmSpec& s) {
             // The second stage provides the key, so the provider does not have to come before the
             // requirer.
             s.stages[0].replacer = comp("replace/meta", {{"requires", reqs({{"m", "f64-matrix"}})}});
             s.stages.push_back(StageSpec{comp("gen/meta2", {{"provides", reqs({{"m", "f64-matrix"}})}}),
                                          comp("replace/meta"), std::nullopt});
         },
         ""},
        {"provided by the restart",
         [](AlgorithmSpec& s) {
             // The init requirement is met by the restart component.
             s.init = comp("init/meta", {{"requires", reqs({{"r", "usize"}})}});
             s.restart = comp("restart/meta", {{"provides", reqs({{"r", "usize"}})}});
         },
         ""},
        {"missing key",
         [](AlgorithmSpec& s) {
             // The key appears in the error in backticks.
             s.stages[0].replacer = comp("replace/meta", {{"requires", reqs({{"shade_f", "f64-list"}})}});
         },
         "component `replace/meta` requires state key `shade_f` but no component provides it"},
        {"earlier component's missing key first",
         [](AlgorithmSpec& s) {
             // Although it is set later in this lambda, the boundary requirement is reported, so
             // boundary is checked before the stage's replacer.
             s.stages[0].replacer = comp("replace/meta", {{"requires", reqs({{"late", "f64"}})}});
             s.boundary = comp("boundary/meta", {{"requires", reqs({{"early", "f64"}})}});
         },
         "component `boundary/meta` requires state key `early` but no component provides it"},
        {"earlier requirement first within a component",
         [](AlgorithmSpec& s) {
             // `x` is self-provided, `y` is the first unmet key and is reported, and `z` is never
             // reached.
             s.stages[0].generator =
                 comp("gen/meta", {{"requires", reqs({{"x", "u64"}, {"y", "u64"}, {"z", "u64"}})},
                                   {"provides", reqs({{"x", "u64"}})}});
         },
         "component `gen/meta` requires state key `y` but no component provides it"},
        {"keys are compared exactly",
         [](AlgorithmSpec& s) {
             // Key case matters: `Key` is not satisfied by `key`.
             s.stages[0].generator =
                 comp("gen/meta", {{"requires", reqs({{"Key", "u64"}})}, {"provides", reqs({{"key", "u64"}})}});
         },
         "component `gen/meta` requires state key `Key` but no component provides it"},
        {"type mismatch names the requirer's tag, then the provider's",
         [](AlgorithmSpec& s) {
             // The error gives the requirer's tag as "expected" and the provider's tag as "found".
             s.stages[0].generator = comp("gen/meta", {{"provides", reqs({{"k", "u64"}})}});
             s.stages[0].replacer = comp("replace/meta", {{"requires", reqs({{"k", "f64"}})}});
         },
         "state key `k` type mismatch: expected f64, found u64"},
        {"only the first provider counts",
         [](AlgorithmSpec& s) {
             // Init and generator both provide `k`; init's `genotype-list` is the one compared,
             // even though the generator's `f64` would match.
             s.init = comp("init/meta", {{"provides", reqs({{"k", "genotype-list"}})}});
             s.stages[0].generator = comp("gen/meta", {{"provides", reqs({{"k", "f64"}})}});
             s.stages[0].replacer = comp("replace/meta", {{"requires", reqs({{"k", "f64"}})}});
         },
         "state key `k` type mismatch: expected f64, found genotype-list"},
        {"state keys before population",
         [](AlgorithmSpec& s) {
             // Pop size 0 would fail, but the missing key comes first.
             s.pop_size = 0;
             s.stages[0].replacer = comp("replace/meta", {{"requires", reqs({{"k", "f64"}})}});
         },
         "component `replace/meta` requires state key `k` but no component provides it"},
        {"pop_size 0 against the default minimum",
         [](AlgorithmSpec& s) { s.pop_size = 0; },
         "component `init/meta` requires population size >= 1, but pop_size is 0"},
        {"generator minimum",
         [](AlgorithmSpec& s) {
             // A minimum of 4 against pop_size 3 fails; the text carries both numbers.
             s.pop_size = 3;
             s.stages[0].generator = comp("gen/meta", {{"min_pop", 4u}});
         },
         "component `gen/meta` requires population size >= 4, but pop_size is 3"},
        {"earlier entry's minimum first",
         [](AlgorithmSpec& s) {
             // The generator's minimum of 4 also fails, but boundary is checked before it.
             s.pop_size = 3;
             s.stages[0].generator = comp("gen/meta", {{"min_pop", 4u}});
             s.boundary = comp("boundary/meta", {{"min_pop", 5u}});
         },
         "component `boundary/meta` requires population size >= 5, but pop_size is 3"},
        {"restart minimum",
         [](AlgorithmSpec& s) { s.restart = comp("restart/meta", {{"min_pop", 11u}}); },
         "component `restart/meta` requires population size >= 11, but pop_size is 10"},
        {"minimum equal to pop_size",
         [](AlgorithmSpec& s) { s.stages[0].adapter = comp("adapter/meta", {{"min_pop", 10u}}); },
         ""},
    };

    // One registry serves every case; each case starts from a fresh `base_spec()`.
    Registry reg;
    movra::testing::register_meta_components(reg);
    for (const Case& c : cases) {
        AlgorithmSpec spec = base_spec();
        c.edit(spec);
        // Copy taken before validating, to show that `validate` leaves the spec as it was.
        const AlgorithmSpec before = spec;
        auto r = spec.validate(reg, c.space);
        if (c.expect.empty()) {
            // The error text is only produced when `r` holds an error, so a success never reads
            // `error()`.
            EXPECT_TRUE(r) << c.name << ": " << (r ? "" : r.error().display());
        } else {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error().display(), c.expect) << c.name;
        }
        // Validation keeps nothing and changes nothing.
        EXPECT_EQ(live_meta_components(), 0) << c.name;
        EXPECT_EQ(spec, before) << c.name;
        // A second run on the same inputs must give the same outcome and, on failure, an equal
        // error value.
        auto again = spec.validate(reg, c.space);
        EXPECT_EQ(bool(again), bool(r)) << c.name;
        if (!again && !r) {
            EXPECT_EQ(again.error(), r.error()) << c.name;
        }
    }
}

// A `PopTooSmall` error keeps its component, minimum and pop size as fields. A refused parameter
// error equals a `ComponentError` wrapped by `from_component`.
TEST(Validate, ErrorsCarryTheirPayload) {
    Registry reg;
    movra::testing::register_meta_components(reg);
    AlgorithmSpec spec = base_spec();
    spec.pop_size = 2;
    spec.stages[0].generator = comp("gen/meta", {{"min_pop", 4u}});
    auto r = spec.validate(reg, float_binary());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), SpecError::Kind::PopTooSmall);
    // `get_if` gives a pointer to the payload of the matching kind; the next assertion stops the
    // test if it is null.
    const auto* small = r.error().get_if<movra::core::spec_error::PopTooSmall>();
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->component, "gen/meta");
    EXPECT_EQ(small->min_pop, 4u);
    EXPECT_EQ(small->pop_size, 2u);
    EXPECT_EQ(r.error(), SpecError::pop_too_small("gen/meta", 4, 2));

    spec = base_spec();
    spec.init = comp("init/meta", {{"refuse", "no"}});
    r = spec.validate(reg, float_binary());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), SpecError::from_component(ComponentError::invalid_param("init/meta", "no")));
}

}  // namespace
