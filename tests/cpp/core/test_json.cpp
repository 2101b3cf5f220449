/*
 * Tests the JSON module through its parser, its streaming Reader, the value and streaming writers,
 * the float formatter and the message helpers. Parse failures are compared as display strings of a
 * message plus line and column. Numbers are checked for the kind they become: u64, i64 or f64.
 * Writing is checked for float spelling, escaping, key order and both layouts. A seeded random
 * value generator drives round trips that must give back the same value and the same text, with
 * object keys written sorted when they come from a Value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "core/json.hpp"

namespace json = movra::core::json;
using json::Value;

namespace {

// Folds success and failure into one string so each table row needs a single EXPECT_EQ. An
// unexpected success yields "OK " plus the compact text, so the log shows what was read.
std::string parse_error(std::string_view text) {
    auto r = json::parse(text);
    if (r) return "OK " + json::write(*r);
    return r.error().display();
}

}  // namespace

// The column is the count of characters consumed on the current line when the error is raised. So
// "" fails at column 0 and "   " at column 3, and a newline restarts the count at 0 on the next
// line.
TEST(JsonParse, SyntaxErrorsCarryTheReadersPosition) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"x", "expected value at line 1 column 1"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"{,}", "key must be a string at line 1 column 2"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\":}", "expected value at line 1 column 6"},
        {"[1] x", "trailing characters at line 1 column 5"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nulx", "expected ident at line 1 column 4"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"falsy", "expected ident at line 1 column 5"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-x", "invalid number at line 1 column 2"},
        {"01", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.e", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1e+x", "invalid number at line 1 column 4"},
        {"1e400", "number out of range at line 1 column 5"},
        {"-1e400", "number out of range at line 1 column 6"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\u12G4\"", "invalid escape at line 1 column 7"},
        {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
        {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xc3\"", "invalid unicode code point at line 1 column 2"},
        {"[\n  1,\n  x\n]", "expected value at line 3 column 3"},
        {"{\r\n\"a\": [1,\r\n 2,]}", "trailing comma at line 3 column 4"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.text;
}

TEST(JsonParse, NumbersKeepTheirKind) {
    struct Case {
        const char* text;
        Value value;
    };
    // Non-negative integers up to 2^64-1 become u64, and negatives down to -2^63 become i64. One
    // past either limit falls back to a double. Any fraction or exponent gives a double even when
    // the value is integral, so 1e2 reads as 100.0. Underflow such as 1e-400 becomes 0.0, while
    // overflow is an error in the table above.
    const Case cases[] = {
        {"0", Value(std::uint64_t{0})},
        {"18446744073709551615", Value(std::numeric_limits<std::uint64_t>::max())},
        {"18446744073709551616", Value(18446744073709551616.0)},
        {"-1", Value(std::int64_t{-1})},
        {"-9223372036854775808", Value(std::numeric_limits<std::int64_t>::min())},
        {"-9223372036854775809", Value(-9223372036854775809.0)},
        {"1.0", Value(1.0)},
        {"1e2", Value(100.0)},
        {"1E-2", Value(0.01)},
        {"2.5e+3", Value(2500.0)},
        {"1e-400", Value(0.0)},
        {"0.1", Value(0.1)},
        {"1.7976931348623157e308", Value(1.7976931348623157e308)},
        {"4.9406564584124654e-324", Value(4.9406564584124654e-324)},
    };
    for (const Case& c : cases) {
        auto r = json::parse(c.text);
        ASSERT_TRUE(r) << c.text << ": " << r.error().display();
        // The kind is compared on its own, so each row pins the kind and not just an equal value.
        EXPECT_EQ(r->type(), c.value.type()) << c.text;
        EXPECT_EQ(*r, c.value) << c.text;
    }
    // "-0" is an integer and not negative; "-0.0" keeps its sign.
    auto z = json::parse("-0");
    ASSERT_TRUE(z && z->is_u64());
    EXPECT_EQ(z->as_u64(), 0u);
    auto fz = json::parse("-0.0");
    ASSERT_TRUE(fz && fz->is_f64());
    EXPECT_TRUE(std::signbit(fz->as_f64()));
    EXPECT_EQ(json::write(*fz), "-0.0");
    // A negative underflow keeps its sign: -1e-400 reads as -0.0, not the +0.0 that 1e-400 gives.
    auto nz = json::parse("-1e-400");
    ASSERT_TRUE(nz && nz->is_f64());
    EXPECT_TRUE(std::signbit(nz->as_f64()));
}

TEST(JsonParse, StringsAndEscapes) {
    auto r = json::parse(R"("a\"b\\c\/d\b\f\n\r\t\u00e9\ud83d\ude00é")");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->as_string(), "a\"b\\c/d\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80\xc3\xa9");
}

// The later "b":3 replaces "b":1. Writing orders keys by byte value, so uppercase "B" comes before
// "a".
TEST(JsonParse, RepeatedKeyKeepsLastValueAndKeysAreSorted) {
    auto r = json::parse(R"({"b":1,"a":2,"b":3,"B":4})");
    ASSERT_TRUE(r);
    EXPECT_EQ(json::write(*r), R"({"B":4,"a":2,"b":3})");
}

TEST(JsonParse, NestingLimitBitesAtTheHundredTwentyEighthLevel) {
    for (const char* pair : {"[]", "{}"}) {
        // nest(n) wraps the literal 1 in n openers and n closers. For arrays the opener is "[",
        // and for objects it is the five bytes {"k": while the closer is pair[1].
        auto nest = [&](int levels) {
            std::string s;
            for (int i = 0; i < levels; ++i) s += pair[0] == '[' ? "[" : "{\"k\":";
            s += "1";
            for (int i = 0; i < levels; ++i) s += pair[1];
            return s;
        };
        EXPECT_TRUE(json::parse(nest(127))) << pair;
        auto r = json::parse(nest(128));
        ASSERT_FALSE(r) << pair;
        // The limit trips when the 128th opener is read, before its contents. For arrays that is
        // 128 one-byte openers. For objects it is 127 five-byte prefixes plus the '{' of the
        // 128th: 127*5+1 = 636.
        const std::uint64_t col = pair[0] == '[' ? 128 : 127 * 5 + 1;
        EXPECT_EQ(r.error().message, "recursion limit exceeded");
        EXPECT_EQ(r.error().line, 1u);
        EXPECT_EQ(r.error().column, col) << pair;
    }
    // Far deeper input fails the same way without exhausting the stack.
    EXPECT_EQ(json::parse(std::string(1000000, '[')).error().message, "recursion limit exceeded");
}

TEST(JsonReader, SkippedValuesAreCheckedButNotDepthLimited) {
    auto skip = [](std::string_view text) {
        // finish runs only after skip_value succeeds and must find nothing left in the text.
        // error() reports whichever of the two failed.
        json::Reader r(text);
        const bool ok = r.skip_value() && r.finish();
        return ok ? std::string("OK") : r.error().display();
    };
    // 500 levels are accepted, well past the 128 at which parse stops, because skipping keeps no
    // depth limit.
    EXPECT_EQ(skip(std::string(500, '[') + std::string(500, ']')), "OK");
    EXPECT_EQ(skip(R"({"a":[1,{"b":null}],"c":"x"})"), "OK");
    EXPECT_EQ(skip("[1,2"), "EOF while parsing a list at line 1 column 4");
    EXPECT_EQ(skip("[1 2]"), "expected `,` or `]` at line 1 column 4");
    EXPECT_EQ(skip("{\"a\" 1}"), "expected `:` at line 1 column 6");
    EXPECT_EQ(skip("{1:1}"), "key must be a string at line 1 column 2");
    // The same text reports "expected value" when skipped, but "trailing comma" when parsed.
    EXPECT_EQ(skip("[1,]"), "expected value at line 1 column 4");
    EXPECT_EQ(skip("[\"\\q\"]"), "invalid escape at line 1 column 4");
    // Only the syntax is checked: nothing reads a skipped number or escape.
    EXPECT_EQ(skip("[1e400,-1e999,123456789012345678901234567890e400]"), "OK");
    EXPECT_EQ(skip(R"(["\udc00","\ud800","\ud800\u0041"])"), "OK");
    // Unlike a bare "1e" at the end of the text, which is an EOF error, an exponent with no digits
    // before ']' is an invalid number at the ']'.
    EXPECT_EQ(skip("[1e]"), "invalid number at line 1 column 4");
    EXPECT_EQ(skip(R"(["\u12G4"])"), "invalid escape at line 1 column 8");
    // A value read afterwards by the same reader is range-checked again.
    json::Reader r("[1e400] 1e400");
    Value v;
    EXPECT_TRUE(r.skip_value());
    EXPECT_FALSE(r.value(v));
    // Column 13 is the end of the whole 13-character text, so positions keep counting across the
    // values one Reader reads.
    EXPECT_EQ(r.error().display(), "number out of range at line 1 column 13");
}

TEST(JsonWrite, FloatsUseShortestDigitsAndTheExponentRule) {
    struct Case {
        double x;
        const char* text;
    };
    // Exponent form is used below 1e-5 and from 1e16 up, with no ".0" and no "+", as in 1e-6 and
    // 1e16. Between those bounds the plain decimal is used, with ".0" added to integral values.
    // Either way the digits are the fewest that read back exactly. Non-finite values write as
    // null.
    const Case cases[] = {
        {2.0, "2.0"},
        {0.11, "0.11"},
        {1e-6, "1e-6"},
        {1e16, "1e16"},
        {2.5e-7, "2.5e-7"},
        {1e-5, "0.00001"},
        {1.5e-5, "0.000015"},
        {9.999e-6, "9.999e-6"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1.2345e16, "1.2345e16"},
        {123456.789, "123456.789"},
        {-2.5, "-2.5"},
        {0.30000000000000004, "0.30000000000000004"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.5e300, "1.5e300"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {5e-324, "5e-324"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json::format_f64(c.x), c.text);
        // The value writer must spell floats exactly as format_f64 does.
        EXPECT_EQ(json::write(Value(c.x)), c.text);
    }
}

// The fixed seed makes the 200000 bit patterns repeatable. Non-finite patterns are skipped because
// they write as null. Every other double must parse as an f64, which needs the text to always
// carry a '.' or an 'e', and must give back identical bits, including -0.0 and subnormals.
TEST(JsonWrite, FloatTextReadsBackBitForBit) {
    std::mt19937_64 gen(7);
    for (int i = 0; i < 200000; ++i) {
        std::uint64_t bits = gen();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        if (!std::isfinite(x)) continue;
        const std::string text = json::format_f64(x);
        auto r = json::parse(text);
        ASSERT_TRUE(r && r->is_f64()) << text;
        std::uint64_t back;
        const double y = r->as_f64();
        std::memcpy(&back, &y, sizeof back);
        ASSERT_EQ(back, bits) << text;
    }
}

TEST(JsonWrite, OnlyQuoteBackslashAndControlCharactersAreEscaped) {
    const std::string s = std::string("a\"b\\c/\xc3\xa9\x7f") + '\0' + "\x01\x1f\b\f\n\r\t<>&'";
    EXPECT_EQ(json::write(Value(s)),
              "\"a\\\"b\\\\c/\xc3\xa9\x7f\\u0000\\u0001\\u001f\\b\\f\\n\\r\\t<>&'\"");
    auto back = json::parse(json::write(Value(s)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->as_string(), s);
}

TEST(JsonWrite, CompactAndPrettyLayouts) {
    // Keys are given out of order (b before a, z before y), so both layouts show sorting at every
    // level.
    json::Object inner{{"z", Value()}, {"y", Value(json::Array{})}};
    json::Object o{{"b", Value(json::Array{Value(1), Value(2.0), Value(json::Object{})})},
                   {"a", Value(inner)},
                   {"c", Value("q")},
                   {"d", Value(std::int64_t{-7})},
                   {"e", Value(true)}};
    const Value v(o);
    EXPECT_EQ(json::write(v), R"({"a":{"y":[],"z":null},"b":[1,2.0,{}],"c":"q","d":-7,"e":true})");
    // Pretty output indents two spaces per level and puts ": " after each key. Empty containers
    // stay on one line as [] and {}, and there is no trailing newline.
    EXPECT_EQ(json::write_pretty(v),
              "{\n"
              "  \"a\": {\n"
              "    \"y\": [],\n"
              "    \"z\": null\n"
              "  },\n"
              "  \"b\": [\n"
              "    1,\n"
              "    2.0,\n"
              "    {}\n"
              "  ],\n"
              "  \"c\": \"q\",\n"
              "  \"d\": -7,\n"
              "  \"e\": true\n"
              "}");
    EXPECT_EQ(json::write_pretty(Value(json::Array{})), "[]");
    // A top-level empty array or scalar pretty-prints with no newline at all.
    EXPECT_EQ(json::write_pretty(Value(3)), "3");
}

TEST(JsonWrite, WriterKeepsTheCallersMemberOrder) {
    // With false, the output below has no whitespace.
    json::Writer w(false);
    w.begin_object();
    w.key("version");
    w.u64(2);
    w.key("alpha");
    w.begin_array();
    w.f64(0.5);
    w.i64(-1);
    w.null();
    w.boolean(false);
    w.string("x");
    w.end_array();
    w.key("meta");
    w.value(Value(json::Object{{"b", Value(1)}, {"a", Value(2)}}));
    w.end_object();
    // Members appear in call order ("version" before "alpha"). A Value passed through value() is
    // still written with sorted keys, so "a" comes before "b".
    EXPECT_EQ(w.str(), R"({"version":2,"alpha":[0.5,-1,null,false,"x"],"meta":{"a":2,"b":1}})");
}

TEST(JsonMessages, DescriptionsOfFoundValues) {
    struct Case {
        Value v;
        const char* text;
    };
    const Case cases[] = {
        {Value(), "unit value"},
        {Value(true), "boolean `true`"},
        {Value(std::uint64_t{5}), "integer `5`"},
        {Value(std::int64_t{-5}), "integer `-5`"},
        {Value(20.0), "floating point `20.0`"},
        {Value(1e3), "floating point `1000.0`"},
        {Value(1e20), "floating point `100000000000000000000.0`"},
        {Value(2.5e-7), "floating point `0.00000025`"},
        {Value(-0.0), "floating point `-0.0`"},
        {Value("a\"b\n\x01"), "string \"a\\\"b\\n\\u{1}\""},
        {Value(std::string("\0\t\r\\\b\x1f\x7f\xc3\xa9", 9)),
         "string \"\\0\\t\\r\\\\\\u{8}\\u{1f}\\u{7f}\xc3\xa9\""},
        {Value(json::Array{}), "sequence"},
        {Value(json::Object{}), "map"},
    };
    for (const Case& c : cases) EXPECT_EQ(json::msg::describe(c.v), c.text);
    const std::string_view names[] = {"a", "b"};
    // The count tells unknown_variant how many names to list. elements_in_sequence uses the
    // singular only for 1.
    EXPECT_EQ(json::msg::unknown_variant("c", names, 2), "unknown variant `c`, expected one of `a`, `b`");
    EXPECT_EQ(json::msg::elements_in_sequence(1), "1 element in sequence");
    EXPECT_EQ(json::msg::elements_in_sequence(0), "0 elements in sequence");
    EXPECT_EQ((json::Error{"m", 0, 0}).display(), "m");
    EXPECT_EQ((json::Error{"m", 2, 5}).display(), "m at line 2 column 5");
}

namespace {

Value random_value(std::mt19937_64& g, int depth) {
    // Below depth 5 all eight kinds can be picked. Deeper, only the six scalar and string kinds
    // are picked, so arrays and objects stop nesting.
    const int pick = static_cast<int>(g() % (depth > 4 ? 6 : 8));
    switch (pick) {
        case 0: return Value();
        case 1: return Value(g() % 2 == 0);
        // Shifting by a random amount spreads the u64 values over every bit width, not only near
        // 2^64.
        case 2: return Value(std::uint64_t{g()} >> (g() % 64));
        // The shift is 1 to 63, so the base is at most 2^63-1 and the result lies in [-2^63, -1].
        // It is always negative, so it stays i64 instead of being held unsigned.
        case 3: return Value(-static_cast<std::int64_t>(g() >> (1 + g() % 63)) - 1);
        case 4: {
            double x;
            do {
                std::uint64_t bits = g();
                std::memcpy(&x, &bits, sizeof x);
            } while (!std::isfinite(x));
            return Value(x);
        }
        case 5: {
            std::string s;
            const char alphabet[] = "ab\"\\/\n\t\x01 \xc3\xa9z";
            const int n = static_cast<int>(g() % 6);
            for (int i = 0; i < n; ++i) {
                // sizeof alphabet - 1 leaves out the terminating NUL. A pick of '\xc3' adds the
                // whole two-byte sequence and a lone '\xa9' is dropped, so strings stay valid
                // UTF-8, which parse requires.
                const std::size_t k = g() % (sizeof alphabet - 1);
                if (alphabet[k] == '\xc3') {
                    s += "\xc3\xa9";
                } else if (alphabet[k] != '\xa9') {
                    s += alphabet[k];
                }
            }
            return Value(s);
        }
        case 6: {
            json::Array a;
            const int n = static_cast<int>(g() % 4);
            for (int i = 0; i < n; ++i) a.push_back(random_value(g, depth + 1));
            return Value(std::move(a));
        }
        default: {
            json::Object o;
            const int n = static_cast<int>(g() % 4);
            // Keys come from "a" to "e", so repeats are likely. insert_or_assign keeps the last
            // value, as parse does with repeated keys.
            for (int i = 0; i < n; ++i)
                o.insert_or_assign(std::string(1, static_cast<char>('a' + g() % 5)),
                                   random_value(g, depth + 1));
            return Value(std::move(o));
        }
    }
}

}  // namespace

// With seed 11, each of 3000 values must read back equal in both layouts, and rewriting must
// reproduce the same text byte for byte.
TEST(JsonRoundTrip, WriteReadWriteIsStable) {
    std::mt19937_64 g(11);
    for (int i = 0; i < 3000; ++i) {
        const Value v = random_value(g, 0);
        for (bool pretty : {false, true}) {
            const std::string text = pretty ? json::write_pretty(v) : json::write(v);
            auto back = json::parse(text);
            ASSERT_TRUE(back) << text << ": " << back.error().display();
            EXPECT_EQ(*back, v) << text;
            EXPECT_EQ(pretty ? json::write_pretty(*back) : json::write(*back), text);
        }
    }
}

TEST(JsonValue, NonNegativeSignedIntegersAreHeldUnsigned) {
    using movra::core::json::Value;
    // A non-negative int64 is stored as u64, so these compare equal, consistent with "-0" parsing
    // as u64 above.
    EXPECT_EQ(Value(std::int64_t{5}), Value(std::uint64_t{5}));
    EXPECT_TRUE(Value(std::int64_t{0}).is_u64());
    EXPECT_TRUE(Value(std::int64_t{-5}).is_i64());
}
