/*
 * Checks how the parameter readers pull values out of a JSON parameter object: reals, integers,
 * text, nullable reals, the crossover-probability alias and the error built for an invalid
 * parameter. A table of value kinds is turned into one-key objects, and each reader's result is
 * compared with an expected optional, so absent and wrong-kind keys read as nullopt or the
 * caller's default. Non-object parameters are checked to act as objects with no keys. Parsed JSON
 * text shows that the integer reader goes by how a number was written, not by its value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/common/params.hpp"

using namespace movra;
using namespace movra::components;
using core::json::Array;
using core::json::Object;
using core::json::Value;

namespace {

// Each value a key may hold, with what the real and integer readers make of it.
struct Kind {
    const char* name;
    Value v;
    // What opt_real should return; nullopt also means real falls back to the caller's default.
    std::optional<double> as_real;
    // What integer should return: only values held as non-negative integers, signed or unsigned,
    // read as integers, and floats never do, even when integral.
    std::optional<std::uint64_t> as_integer;
};

// The integer 2^53 + 1 has no exact double. It lies halfway between 2^53 and 2^53 + 2 and rounds
// to the even 2^53, so the real reader gives 9007199254740992 while the integer reader keeps it
// exact.
std::vector<Kind> kinds() {
    return {
        {"non-negative integer", Value(std::uint64_t{3}), 3.0, 3},
        {"zero", Value(std::uint64_t{0}), 0.0, 0},
        // A value built in code from a signed integer that is not negative.
        {"non-negative integer held as signed", Value(std::int64_t{3}), 3.0, 3},
        {"zero held as signed", Value(std::int64_t{0}), 0.0, 0},
        {"negative integer", Value(std::int64_t{-3}), -3.0, std::nullopt},
        {"float with fraction", Value(2.5), 2.5, std::nullopt},
        {"integral float (2.0, 1e3)", Value(1000.0), 1000.0, std::nullopt},
        {"integer beyond 2^53", Value(std::uint64_t{(1ull << 53) + 1}), 9007199254740992.0,
         (1ull << 53) + 1},
        {"string", Value("3"), std::nullopt, std::nullopt},
        {"boolean", Value(true), std::nullopt, std::nullopt},
        {"null", Value(), std::nullopt, std::nullopt},
        {"list", Value(Array{Value(1)}), std::nullopt, std::nullopt},
        {"object", Value(Object{{"a", 1}}), std::nullopt, std::nullopt},
    };
}

}  // namespace

TEST(Params, RealAndIntegerKeysByValueKind) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        const Value p = Object{{"key", k.v}};
        EXPECT_EQ(params::opt_real(p, "key"), k.as_real);
        // -7.0 matches no kind's real value, so a wrong fallback would show.
        EXPECT_EQ(params::real(p, "key", -7.0), k.as_real.value_or(-7.0));
        EXPECT_EQ(params::integer(p, "key"), k.as_integer);
        // The key is looked up by exact name only.
        EXPECT_EQ(params::opt_real(p, "Key"), std::nullopt);
        EXPECT_EQ(params::integer(p, "key "), std::nullopt);
    }
}

TEST(Params, NonObjectParametersHaveNoKeys) {
    // Null, a number, a string equal to the key name, and a list holding the key name: none is an
    // object.
    for (const Value& p : {Value(), Value(3.0), Value("key"), Value(Array{Value("key")})}) {
        EXPECT_EQ(params::lookup(p, "key"), nullptr);
        EXPECT_EQ(params::real(p, "key", 0.5), 0.5);
        EXPECT_EQ(params::integer(p, "key"), std::nullopt);
        EXPECT_EQ(params::text(p, "key"), std::nullopt);
        // With no key to read, nothing is refused; a refusal needs a present value of the wrong
        // type.
        EXPECT_FALSE(params::nullable_real(p, "key").refused);
        EXPECT_EQ(params::crossover_prob(p, 0.9), 0.9);
    }
}

TEST(Params, TextKeysOnlyReadStrings) {
    EXPECT_EQ(params::text(Object{{"s", "ipop"}}, "s"), "ipop");
    EXPECT_EQ(params::text(Object{{"s", 1}}, "s"), std::nullopt);
    EXPECT_EQ(params::text(Object{{"s", Value()}}, "s"), std::nullopt);
    EXPECT_EQ(params::text(Object{}, "s"), std::nullopt);
}

TEST(Params, NullableRealsRefuseOtherTypes) {
    struct Case {
        const char* name;
        Value p;
        bool refused;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"absent", Object{}, false, std::nullopt},
        {"null", Object{{"k", Value()}}, false, std::nullopt},
        {"integer", Object{{"k", 4}}, false, 4.0},
        {"negative", Object{{"k", -4}}, false, -4.0},
        {"float", Object{{"k", 0.25}}, false, 0.25},
        {"string", Object{{"k", "2"}}, true, std::nullopt},
        {"boolean", Object{{"k", false}}, true, std::nullopt},
        {"list", Object{{"k", Array{}}}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = params::nullable_real(c.p, "k");
        EXPECT_EQ(r.refused, c.refused);
        EXPECT_EQ(r.value, c.value);
    }
}

TEST(Params, CrossoverProbabilityAlias) {
    struct Case {
        const char* name;
        Value p;
        double want;
    };
    // p_c is read first. Once it is present, even as a string or null, it decides the result and
    // pc is ignored, so the 0.9 default comes back instead of 0.7.
    const Case cases[] = {
        {"p_c only", Object{{"p_c", 0.3}}, 0.3},
        {"pc only", Object{{"pc", 0.7}}, 0.7},
        {"both: p_c wins", Object{{"p_c", 0.3}, {"pc", 0.7}}, 0.3},
        {"p_c not a number: default, pc not consulted", Object{{"p_c", "x"}, {"pc", 0.7}}, 0.9},
        {"p_c null: default", Object{{"p_c", Value()}, {"pc", 0.7}}, 0.9},
        {"pc not a number: default", Object{{"pc", "x"}}, 0.9},
        {"neither", Object{}, 0.9},
        {"integer", Object{{"pc", 1}}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(params::crossover_prob(c.p, 0.9), c.want);
    }
}

TEST(Params, InvalidNamesTheComponent) {
    const core::ComponentError e = params::invalid("gen/step", "rate outside [0,1]: 2");
    EXPECT_EQ(e.kind(), core::ComponentError::Kind::InvalidParam);
    EXPECT_EQ(e.display(), "invalid parameter (gen/step): rate outside [0,1]: 2");
}

TEST(Params, IntegerRuleFollowsHowTheNumberWasWritten) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> want;
    };
    // 3.0 and 1e3 are integral in value but written as floats, so they read as no integer, unlike
    // 3.
    const Case cases[] = {
        {R"({"k": 3})", 3}, {R"({"k": 0})", 0}, {R"({"k": 3.0})", std::nullopt},
        {R"({"k": 1e3})", std::nullopt}, {R"({"k": -3})", std::nullopt},
        {R"({"k": "3"})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = core::json::parse(c.text);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(params::integer(*v, "k"), c.want);
    }
}
