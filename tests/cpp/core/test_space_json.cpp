/*
 * Tests blocks_from_json, which reads a JSON list of blocks and returns either the Block vector or
 * an error string. Each block is either an object tagged by "type" or an array holding the tag
 * followed by its fields in order. Errors name the bad token and the expected type and end with a
 * line and column. The cases pin the order in which problems are found: the tag before the fields,
 * fields in written order with missing ones last, the first bad element, then trailing text. read
 * folds a result into "OK" or the error so cases compare as strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/space.hpp"

using namespace movra::core;

namespace {

std::string read(const std::string& text) {
    auto r = blocks_from_json(text);
    return r ? "OK" : r.error();
}

}  // namespace

TEST(SpaceJson, ReadsEveryKindInObjectAndArrayForm) {
    // Object keys may come in any order. i64 extremes, a u32 k and a u64 n are read exactly, an
    // integer hi is accepted for f64, and -0 counts as the integer 0. The array form lists fields
    // after the tag: [lo, hi, n] for float and int, [k, n] for categorical, [n] for permutation.
    auto r = blocks_from_json(R"([
  {"type":"float","lo":-5.0,"hi":5,"n":3},
  {"n":2,"hi":9223372036854775807,"type":"int","lo":-9223372036854775808},
  {"type":"categorical","k":4294967295,"n":18446744073709551615},
  ["permutation",7],
  {"type":"binary","n":-0},
  ["float",-1,1.5,2],
  ["int",-5,5,1],
  ["categorical",3,4]
])");
    ASSERT_TRUE(r) << r.error();
    const std::vector<Block> want = {
        Block::float_block(-5.0, 5.0, 3),
        Block::int_block(INT64_MIN, INT64_MAX, 2),
        Block::categorical(4294967295u, 18446744073709551615ull),
        Block::permutation(7),
        Block::binary(0),
        Block::float_block(-1.0, 1.5, 2),
        Block::int_block(-5, 5, 1),
        Block::categorical(3, 4),
    };
    EXPECT_EQ(*r, want);
    // An empty list and whitespace around it are accepted.
    EXPECT_EQ(read("[]"), "OK");
    EXPECT_EQ(read(" [ ] \n"), "OK");
}

TEST(SpaceJson, ExtraKeysAreIgnoredWhateverTheirValues) {
    // Unknown keys are skipped whatever their value, even when repeated, and so is a known key of
    // another kind, such as lo on a binary block or k on a float block.
    auto r = blocks_from_json(
        R"([{"n":1,"type":"binary","k":[1,{"a":2}],"zz":null,"zz":"again","lo":"not a number"}])");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->at(0), Block::binary(1));
    auto f = blocks_from_json(R"([{"type":"float","lo":0,"hi":1,"n":1,"k":-3}])");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->at(0), Block::float_block(0.0, 1.0, 1));
}

TEST(SpaceJson, ErrorsNameWhatWentWrongWithThePosition) {
    struct Case {
        std::string text;
        const char* error;
    };
    // For integer fields, a number written with a point or exponent is a type error even when
    // whole (1e3 is shown as `1000.0`), while a negative or too large integer is a value error.
    // Field errors carry a column past the element's closing bracket, since the element is read
    // whole before its fields are converted. A repeated type key is refused, though repeated
    // unknown keys pass.
    const Case cases[] = {
        // numbers by field
        {R"([{"type":"float","lo":-5,"hi":5,"n":3.0}])",
         "invalid type: floating point `3.0`, expected usize at line 1 column 41"},
        {R"([{"type":"float","lo":-5,"hi":5,"n":-1}])",
         "invalid value: integer `-1`, expected usize at line 1 column 40"},
        {R"([{"type":"int","lo":-5.0,"hi":5,"n":1}])",
         "invalid type: floating point `-5.0`, expected i64 at line 1 column 39"},
        {R"([{"type":"int","lo":-5,"hi":9223372036854775808,"n":1}])",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 55"},
        {R"([{"type":"int","lo":-5,"hi":1e3,"n":1}])",
         "invalid type: floating point `1000.0`, expected i64 at line 1 column 39"},
        {R"([{"type":"categorical","k":4294967296,"n":1}])",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 45"},
        {R"([{"type":"categorical","k":-1,"n":1}])",
         "invalid value: integer `-1`, expected u32 at line 1 column 37"},
        {R"([{"type":"categorical","k":2.5,"n":1}])",
         "invalid type: floating point `2.5`, expected u32 at line 1 column 38"},
        {R"([{"type":"float","lo":"0","hi":1,"n":1}])",
         "invalid type: string \"0\", expected f64 at line 1 column 40"},
        {R"([{"type":"float","lo":0,"hi":null,"n":1}])",
         "invalid type: unit value, expected f64 at line 1 column 41"},
        {R"([{"type":"binary","n":true}])", "invalid type: boolean `true`, expected usize at line 1 column 28"},
        {R"([{"type":"binary","n":[1]}])", "invalid type: sequence, expected usize at line 1 column 27"},
        // tags
        {R"([{"type":"Float","lo":1}])",
         "unknown variant `Float`, expected one of `float`, `int`, `categorical`, `permutation`, `binary` at line 1 column 16"},
        {R"([{"type":5}])", "invalid type: integer `5`, expected variant identifier at line 1 column 10"},
        {R"([[{"x":1}]])", "invalid type: map, expected variant identifier at line 1 column 2"},
        {R"([{"lo":1}])", "missing field `type` at line 1 column 9"},
        {R"([[]])", "missing field `type` at line 1 column 3"},
        {R"([{"type":"float","type":"int"}])", "duplicate field `type` at line 1 column 23"},
        // the tag pass comes before the fields, in text order
        {R"([{"n":-1,"type":"Binary"}])",
         "unknown variant `Binary`, expected one of `float`, `int`, `categorical`, `permutation`, `binary` at line 1 column 24"},
        {R"([{"n":-1,"type":"binary","type":"int"}])", "duplicate field `type` at line 1 column 31"},
        {R"([{"n":-1,"type":"binary","x":[1,}])", "expected value at line 1 column 33"},
        // fields: written order, missing last
        {R"([{"type":"binary","n":1,"n":2}])", "duplicate field `n` at line 1 column 31"},
        {R"([{"type":"float","lo":1,"n":1}])", "missing field `hi` at line 1 column 31"},
        {R"([{"type":"float"}])", "missing field `lo` at line 1 column 18"},
        {R"([{"type":"float","hi":"x"}])", "invalid type: string \"x\", expected f64 at line 1 column 27"},
        {R"([{"type":"float","n":-1,"lo":"x"}])",
         "invalid value: integer `-1`, expected usize at line 1 column 34"},
        // array elements
        {R"([["float",1,2,3,4]])", "invalid length 4, expected 3 elements in sequence at line 1 column 19"},
        {R"([["float",1,2]])",
         "invalid length 2, expected struct variant Block::Float with 3 elements at line 1 column 15"},
        {R"([["binary",1,2]])", "invalid length 2, expected 1 element in sequence at line 1 column 16"},
        {R"([["binary"]])",
         "invalid length 0, expected struct variant Block::Binary with 1 element at line 1 column 12"},
        {R"([["categorical",2]])",
         "invalid length 1, expected struct variant Block::Categorical with 2 elements at line 1 column 19"},
        {R"([["permutation","x"]])", "invalid type: string \"x\", expected usize at line 1 column 21"},
        // elements and the list itself
        {R"({"type":"float"})", "invalid type: map, expected a sequence at line 1 column 0"},
        {R"("float")", "invalid type: string \"float\", expected a sequence at line 1 column 7"},
        {R"([5])", "invalid type: integer `5`, expected internally tagged enum Block at line 1 column 2"},
        {R"([null])", "invalid type: unit value, expected internally tagged enum Block at line 1 column 5"},
        {R"(["float"])",
         "invalid type: string \"float\", expected internally tagged enum Block at line 1 column 8"},
        // the first bad element decides; the position is where the reader stopped
        {R"([{"type":"binary"}, {"type":"Binary"}])", "missing field `n` at line 1 column 20"},
        {"[\n  {\"type\":\"binary\",\"n\":1},\n  {\"type\":\"binary\"},\n  {\"type\":\"binary\",\"n\":1}\n]",
         "missing field `n` at line 4 column 2"},
        // syntax and trailing text
        {R"([{"type":"float","lo":1,"hi":2,"n":3}] x)", "trailing characters at line 1 column 40"},
        {R"([{"type":"float","lo":1,"hi":2,"n":3}]])", "trailing characters at line 1 column 39"},
        {R"([{"type":"float","lo":1,"hi":2,"n":3},])", "trailing comma at line 1 column 39"},
        {R"([{"type":"float","lo":1 "hi":2}])", "expected `,` or `}` at line 1 column 25"},
        {R"([{"type":"float","lo":1e999,"hi":2,"n":3}])", "number out of range at line 1 column 27"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"[", "EOF while parsing a list at line 1 column 1"},
        {"[[\"binary\"," + std::string(200, '['), "recursion limit exceeded at line 1 column 137"},
        {std::string(200, '['), "invalid type: sequence, expected variant identifier at line 1 column 2"},
    };
    // Nesting stops at 127 levels. In the recursion case, the list, the array element and 125 more
    // brackets fit, so the 126th bracket, at column 137, is refused. A bare run of 200 brackets
    // reports its non-string tag instead.
    for (const Case& c : cases) EXPECT_EQ(read(c.text), c.error) << c.text;
}

TEST(SpaceJson, NestingInsideAnElementCountsFromTheList) {
    // list (1) > element (2) > ignored value arrays (3 ...): the element is
    // read whole, so even an ignored value is limited.
    auto elem = [](int arrays) {
        return R"([{"type":"binary","n":1,"x":)" + std::string(static_cast<std::size_t>(arrays), '[') +
               std::string(static_cast<std::size_t>(arrays), ']') + "}]";
    };
    // 125 arrays bring the depth to 127 and pass. 126 make it 128, refused at the 126th bracket,
    // column 154.
    EXPECT_EQ(read(elem(125)), "OK");
    EXPECT_EQ(read(elem(126)), "recursion limit exceeded at line 1 column 154");
}
