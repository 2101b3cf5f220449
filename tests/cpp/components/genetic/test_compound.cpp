/*
 * Tests CompoundGenerator ("gen/compound"), which reads a `blocks` array holding one sub-generator
 * spec per space block, in order. It accepts only the five fused typed presets. The tests check
 * oracle cases for children and draw count, and that on a one-block space it gives exactly what
 * its sub-generator gives. They also cover each construction error message, min_pop taken as the
 * largest sub-generator minimum, and the order of space checks: block count, then every block
 * kind, then each sub-generator's own check. Generation reruns these checks and throws
 * core::Fault, and the generator is found in the builtin registry.
 */
#include <gtest/gtest.h>

#include "components/builtins.hpp"
#include "components/data/ga_test_support.hpp"
#include "components/genetic/binary_ops.hpp"
#include "components/genetic/categorical_ops.hpp"
#include "components/genetic/compound.hpp"
#include "components/genetic/integer_ops.hpp"
#include "components/genetic/permutation_ops.hpp"
#include "components/genetic/real_ga.hpp"
#include "core/fault.hpp"

using namespace movra;
using components::CompoundGenerator;
using core::Block;
using core::BlockValues;
using core::ComponentError;
using core::Genotype;
using core::SearchSpace;
using core::json::Array;
using core::json::Object;
using core::json::Value;
using gatest::Harness;
using gatest::same_bits;

namespace {

// Wraps an array of specs as the params object {"blocks": [...]}.
Value blocks(Array specs) { return Value(Object{{"blocks", Value(std::move(specs))}}); }
// Writes "kind" into the params object, replacing any kind key already there.
Value spec(std::string kind, Object params = {}) {
    params["kind"] = Value(kind);
    return Value(std::move(params));
}

// Calls .value() on the result, so use it only for specs that must build.
CompoundGenerator compound(Array specs) { return CompoundGenerator::from_params(blocks(std::move(specs))).value(); }

// If construction unexpectedly succeeds, returns unknown_kind(""), which matches none of the
// expected errors, so the caller's comparison fails.
ComponentError refusal(const Value& params) {
    auto r = CompoundGenerator::from_params(params);
    if (r.has_value()) return ComponentError::unknown_kind("");
    return r.error();
}

}  // namespace

// Runs every gen/compound case in the shared oracle data. Each case is validated, its children are
// compared bitwise, and the next u64 confirms the draw count.
TEST(CompoundOracle, MixedChildrenAndDrawCountMatchTheModel) {
    std::size_t ran = 0;
    for (const gatest::OracleCase& c : gatest::load_cases()) {
        if (c.component != "gen/compound") continue;
        SCOPED_TRACE(c.label);
        Harness h(SearchSpace::checked(c.blocks), c.seed);
        auto g = CompoundGenerator::from_params(c.params);
        ASSERT_TRUE(g.has_value()) << g.error().display();
        ASSERT_TRUE(g->validate_space(h.space).has_value());
        EXPECT_TRUE(same_bits(g->generate(c.pop, h.ctx), c.children));
        EXPECT_EQ(h.rng.next_u64(), c.next);
        ++ran;
    }
    // Counting the cases run makes the test fail if the filter matched fewer or more than the two
    // expected cases.
    EXPECT_EQ(ran, 2u);
}

// On a one-block space the compound generator is its sub-generator.
TEST(Compound, OneBlockGivesExactlyWhatTheSubGeneratorGives) {
    struct Case {
        const char* kind;
        Object params;
        Block block;
        std::size_t pop_size;
    };
    const Case cases[] = {
        {"gen/ga-real", {{"eta_c", 4.0}}, Block::float_block(-2, 3, 5), 7},
        {"gen/ga-int", {{"p_m", 0.5}}, Block::int_block(-9, 9, 6), 5},
        {"gen/ga-bin", {}, Block::binary(12), 6},
        {"gen/ga-cat", {{"tournament_k", 3}}, Block::categorical(4, 5), 5},
        {"gen/ga-perm", {{"p_m", 0.7}}, Block::permutation(8), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const SearchSpace space = SearchSpace::checked({c.block});
        // A population drawn by the permutation or uniform sampler of the harness.
        Harness seed_h(space, 99);
        core::Population pop;
        for (std::size_t i = 0; i < c.pop_size; ++i) {
            core::RngStream& r = seed_h.rng;
            switch (c.block.kind) {
                case core::BlockKind::Float: {
                    std::vector<double> v(c.block.n);
                    // Float genes fall in [flo, fhi) of the block.
                    for (double& x : v) x = c.block.flo + r.next_f64() * (c.block.fhi - c.block.flo);
                    pop.individuals.push_back({BlockValues::floats(v)});
                    break;
                }
                case core::BlockKind::Int: {
                    std::vector<std::int64_t> v(c.block.n);
                    // next_below(19) added to ilo -9 gives -9 to 9, matching the int_block(-9, 9,
                    // 6) case; other bounds would need another count.
                    for (auto& x : v) x = c.block.ilo + static_cast<std::int64_t>(r.next_below(19));
                    pop.individuals.push_back({BlockValues::ints(v)});
                    break;
                }
                case core::BlockKind::Binary: {
                    std::vector<std::uint8_t> v(c.block.n);
                    for (auto& x : v) x = static_cast<std::uint8_t>(r.next_below(2));
                    pop.individuals.push_back({BlockValues::bits(v)});
                    break;
                }
                case core::BlockKind::Categorical: {
                    std::vector<std::uint32_t> v(c.block.n);
                    for (auto& x : v) x = static_cast<std::uint32_t>(r.next_below(c.block.k));
                    pop.individuals.push_back({BlockValues::categories(v)});
                    break;
                }
                case core::BlockKind::Permutation:
                    pop.individuals.push_back({BlockValues::permutation(components::fisher_yates_shuffle(c.block.n, r))});
                    break;
            }
            // Fitness values are small integers 0 to 4, drawn after the genes.
            pop.fitness.push_back(static_cast<double>(r.next_below(5)));
        }
        // The sub-generator is built directly from the same kind and params that the compound spec
        // uses.
        auto direct = components::build_sub_generator({c.kind, Value(c.params)});
        ASSERT_TRUE(direct.has_value());
        const CompoundGenerator both = compound({spec(c.kind, c.params)});
        // Two harnesses with the same seed run three generations on the same population. Equal
        // children and equal final streams show that the compound wrapper adds no draws and
        // changes nothing.
        Harness a(space, 5), b(space, 5);
        for (int gen = 0; gen < 3; ++gen) EXPECT_TRUE(same_bits(both.generate(pop, a.ctx), (*direct)->generate(pop, b.ctx)));
        EXPECT_EQ(a.rng, b.rng);
    }
}

TEST(Compound, ConstructionErrors) {
    // Shared prefix of the messages for a non-array `blocks` value and for a spec without "kind".
    // The rest of the message varies, so only the prefix and the presence of further text are
    // checked.
    const std::string array_msg = "`blocks` must be an array of {\"kind\": ..., ...} sub-generator specs: ";
    EXPECT_EQ(refusal(Value(Object{})),
              ComponentError::invalid_param("gen/compound",
                                            "missing required `blocks` array (one sub-generator spec per space block)"));
    EXPECT_EQ(refusal(blocks({})),
              ComponentError::invalid_param("gen/compound", "`blocks` must contain at least one sub-generator spec"));
    // `blocks` is given as a single spec object instead of an array.
    const ComponentError not_array = refusal(Value(Object{{"blocks", spec("gen/ga-int")}}));
    const auto* not_array_case = not_array.get_if<core::component_error::InvalidParam>();
    ASSERT_NE(not_array_case, nullptr);
    EXPECT_EQ(not_array_case->component, "gen/compound");
    EXPECT_EQ(not_array_case->message.rfind(array_msg, 0), 0u) << not_array_case->message;
    EXPECT_GT(not_array_case->message.size(), array_msg.size());
    // An array element with parameters but no kind.
    const ComponentError no_kind = refusal(blocks({Value(Object{{"eta_c", 2.0}})}));
    const auto* no_kind_case = no_kind.get_if<core::component_error::InvalidParam>();
    ASSERT_NE(no_kind_case, nullptr);
    EXPECT_EQ(no_kind_case->message.rfind(array_msg, 0), 0u) << no_kind_case->message;

    const std::string unsupported =
        " (gen/compound accepts only the fused typed presets: gen/ga-bin, gen/ga-int, gen/ga-cat, gen/ga-real, "
        "gen/ga-perm)";
    // gen/step and a nested gen/compound are both outside the accepted presets.
    EXPECT_EQ(refusal(blocks({spec("gen/step")})),
              ComponentError::invalid_param("gen/compound", "unsupported sub-generator kind `gen/step`" + unsupported));
    EXPECT_EQ(refusal(blocks({spec("gen/ga-real"), spec("gen/compound")})),
              ComponentError::invalid_param("gen/compound", "unsupported sub-generator kind `gen/compound`" + unsupported));
    // A sub-generator's own refusal passes through under its own name.
    EXPECT_EQ(refusal(blocks({spec("gen/ga-real"), spec("gen/ga-int", {{"tournament_k", 0}})})),
              ComponentError::invalid_param("gen/ga-int", "tournament_k must be >= 1"));
}

TEST(Compound, MetaTakesTheLargestMinimumPopulation) {
    // gen/ga-int raises min_pop to 2, while gen/ga-real alone allows 1.
    EXPECT_EQ(compound({spec("gen/ga-real"), spec("gen/ga-int")}).meta().min_pop, 2u);
    EXPECT_EQ(compound({spec("gen/ga-real")}).meta().min_pop, 1u);
    const core::ComponentMeta m = compound({spec("gen/ga-real")}).meta();
    EXPECT_EQ(m.name, "gen/compound");
    // blocks is left unset because the accepted kinds vary per block.
    EXPECT_FALSE(m.blocks.has_value());
}

TEST(Compound, SpaceValidation) {
    const CompoundGenerator two = compound({spec("gen/ga-real"), spec("gen/ga-int")});
    EXPECT_TRUE(two.validate_space(SearchSpace::checked({Block::float_block(0, 1, 2), Block::int_block(0, 5, 3)})).has_value());
    // Three blocks against two specs fails on the count before any kind is looked at.
    auto count = two.validate_space(
        SearchSpace::checked({Block::float_block(0, 1, 2), Block::int_block(0, 5, 3), Block::binary(2)}));
    ASSERT_FALSE(count.has_value());
    EXPECT_EQ(count.error().display(),
              "invalid parameter (gen/compound): blocks list length 2 does not match the space's block count 3 "
              "(one sub-generator spec is required per block, in order)");
    auto kind = two.validate_space(SearchSpace::checked({Block::float_block(0, 1, 2), Block::float_block(0, 5, 3)}));
    ASSERT_FALSE(kind.has_value());
    EXPECT_EQ(kind.error().display(),
              "invalid parameter (gen/compound): sub-generator `gen/ga-int` at block index 1 does not support block "
              "type `float`");

    // Each sub-generator's own check of its block alone: a permutation too
    // short to cross is refused here, not at the first generation.
    const CompoundGenerator with_perm = compound({spec("gen/ga-real"), spec("gen/ga-perm")});
    EXPECT_TRUE(with_perm.validate_space(SearchSpace::checked({Block::float_block(0, 1, 2), Block::permutation(2)})).has_value());
    auto short_perm = with_perm.validate_space(SearchSpace::checked({Block::float_block(0, 1, 2), Block::permutation(1)}));
    ASSERT_FALSE(short_perm.has_value());
    EXPECT_EQ(short_perm.error().display(),
              "invalid parameter (gen/compound): sub-generator `gen/ga-perm` at block index 1 refuses its block: "
              "gen/ga-perm requires a permutation of length >= 2 (n=1)");
    // generate on a space that validate_space refuses throws a Fault whose text is "gen/compound:
    // " followed by the same error, so generation repeats the space validation.
    Harness h(SearchSpace::checked({Block::float_block(0, 1, 2), Block::permutation(1)}), 1);
    core::Population pop;
    pop.individuals = {{BlockValues::floats({0.5, 0.5}), BlockValues::permutation({0})},
                       {BlockValues::floats({0.1, 0.2}), BlockValues::permutation({0})}};
    pop.fitness = {0, 0};
    EXPECT_EQ(gatest::fault_text([&] { with_perm.generate(pop, h.ctx); }), "gen/compound: " + short_perm.error().display());
    // Block kinds are checked for every block before any sub-generator's own check.
    auto kind_first = with_perm.validate_space(SearchSpace::checked({Block::permutation(1), Block::permutation(1)}));
    ASSERT_FALSE(kind_first.has_value());
    EXPECT_EQ(kind_first.error(),
              ComponentError::invalid_param(
                  "gen/compound", "sub-generator `gen/ga-real` at block index 0 does not support block type `permutation`"));
}

TEST(Compound, GenerationFaults) {
    const CompoundGenerator two = compound({spec("gen/ga-real"), spec("gen/ga-int")});
    Harness wrong(SearchSpace::checked({Block::float_block(0, 1, 2)}), 1);
    core::Population pop;
    pop.individuals = {{BlockValues::floats({0.5, 0.5})}, {BlockValues::floats({0.1, 0.2})}};
    pop.fitness = {0, 0};
    try {
        // A one-block space against two specs gives the count error, prefixed as in the previous
        // test.
        two.generate(pop, wrong.ctx);
        FAIL();
    } catch (const core::Fault& f) {
        EXPECT_EQ(std::string(f.what()),
                  "gen/compound: invalid parameter (gen/compound): blocks list length 2 does not match the space's "
                  "block count 1 (one sub-generator spec is required per block, in order)");
    }
    // Members with fewer blocks than the space.
    Harness h(SearchSpace::checked({Block::float_block(0, 1, 2), Block::int_block(0, 5, 1)}), 1);
    EXPECT_THROW(two.generate(pop, h.ctx), core::Fault);
}

TEST(Compound, RegisteredWithTheBuiltins) {
    core::Registry reg;
    components::register_builtins(reg);
    // gen/compound builds through the registry filled by register_builtins.
    EXPECT_TRUE(reg.build_generator("gen/compound", blocks({spec("gen/ga-bin")})).has_value());
    // init/perm-random builds even from a plain string as params.
    EXPECT_TRUE(reg.build_initializer("init/perm-random", Value("anything")).has_value());
    // gen/ga-real is a generator, not a replacer, so build_replacer refuses it.
    EXPECT_FALSE(reg.build_replacer("gen/ga-real", Value(Object{})).has_value());
}
