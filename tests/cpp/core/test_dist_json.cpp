/*
 * Checks the JSON form of Distribution: the exact text serialize writes, a round trip for each
 * kind, and the exact messages deserialize returns. The read helper parses, deserializes and
 * writes the result back, so one string holds either the normalised form or the error. The tables
 * show two accepted shapes: an object tagged by "kind", and an array with the tag first and
 * positional parameters. Unknown keys are ignored, and reading does not validate values, so a
 * sigma of -1 reads back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/dist.hpp"
#include "core/json.hpp"

using namespace movra::core;
using json::Value;

namespace {

// On a parse failure it records a test failure and returns a marker string. The caller's
// comparison then fails too, instead of the empty result being dereferenced.
std::string read(const char* text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v) << text;
    if (!v) return "bad test text";
    auto r = Distribution::deserialize(*v);
    return r ? json::write(r->serialize()) : r.error();
}

}  // namespace

// Keys come out in sorted order, so "alpha" precedes "kind" for levy. Whole numbers are written
// with ".0", as in mean 0.0.
TEST(DistJson, SerializeWritesTheTagAndParametersInKeyOrder) {
    EXPECT_EQ(json::write(Distribution::levy(1.5).serialize()), R"({"alpha":1.5,"kind":"levy"})");
    EXPECT_EQ(json::write(Distribution::gaussian(0.0, 0.1).serialize()),
              R"({"kind":"gaussian","mean":0.0,"sigma":0.1})");
    EXPECT_EQ(json::write(Distribution::uniform().serialize()), R"({"kind":"uniform"})");
    EXPECT_EQ(json::write(Distribution::student_t(3.0).serialize()), R"({"kind":"student_t","nu":3.0})");
    EXPECT_EQ(json::write(Distribution::cauchy(1.0, 2.0).serialize()),
              R"({"kind":"cauchy","loc":1.0,"scale":2.0})");
    EXPECT_EQ(json::write(Distribution::laplace(-1.0, 0.5).serialize()),
              R"({"kind":"laplace","loc":-1.0,"scale":0.5})");
    // A non-finite parameter is written as null, which the reader refuses.
    const std::string nan_text = json::write(Distribution::gaussian(std::nan(""), 1.0).serialize());
    EXPECT_EQ(nan_text, R"({"kind":"gaussian","mean":null,"sigma":1.0})");
    // The null written for NaN is reported on reading as a "unit value" that is not an f64.
    EXPECT_EQ(read(nan_text.c_str()), "invalid type: unit value, expected f64");
}

// Each kind must survive write, parse and deserialize unchanged. The cauchy scale of 1e-7 checks
// that a small value survives its text form. Dereferencing the parse result assumes that the
// writer's output always parses.
TEST(DistJson, EveryCaseReadsBackEqual) {
    for (const Distribution& d :
         {Distribution::uniform(), Distribution::gaussian(0.5, 0.25), Distribution::cauchy(-3.0, 1e-7),
          Distribution::levy(1.5), Distribution::student_t(7.0), Distribution::laplace(2.0, 4.0)}) {
        auto text = json::write(d.serialize());
        auto back = Distribution::deserialize(*json::parse(text));
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(*back, d) << text;
    }
}

// result is either the normalised JSON of a successful read or the expected error message.
TEST(DistJson, ReadingRulesAndMessages) {
    struct Case {
        const char* text;
        const char* result;
    };
    // In the array form, the reported length excludes the tag. Too few parameters name the struct
    // variant and its element count, while too many report the expected sequence length. An empty
    // array reports a missing kind.
    const Case cases[] = {
        {R"({"kind":"gaussian","mean":0,"sigma":1})", R"({"kind":"gaussian","mean":0.0,"sigma":1.0})"},
        {R"({"sigma":-1,"kind":"gaussian","mean":0})", R"({"kind":"gaussian","mean":0.0,"sigma":-1.0})"},
        {R"({"kind":"uniform","sigma":3})", R"({"kind":"uniform"})"},
        {R"({"kind":"levy","alpha":1.5,"extra":[1,{}]})", R"({"alpha":1.5,"kind":"levy"})"},
        {R"(["gaussian",0,1])", R"({"kind":"gaussian","mean":0.0,"sigma":1.0})"},
        {R"(["uniform"])", R"({"kind":"uniform"})"},
        {R"(["student_t",-2])", R"({"kind":"student_t","nu":-2.0})"},
        // tag
        {R"({"kind":"Gaussian","mean":0,"sigma":1})",
         "unknown variant `Gaussian`, expected one of `uniform`, `gaussian`, `cauchy`, `levy`, `student_t`, `laplace`"},
        {R"({"mean":0})", "missing field `kind`"},
        {R"({"kind":5})", "invalid type: integer `5`, expected variant identifier"},
        {R"({"kind":null})", "invalid type: unit value, expected variant identifier"},
        {R"({"alpha":"x","kind":"levi"})",
         "unknown variant `levi`, expected one of `uniform`, `gaussian`, `cauchy`, `levy`, `student_t`, `laplace`"},
        {"[]", "missing field `kind`"},
        {"[3]", "invalid type: integer `3`, expected variant identifier"},
        // parameters
        {R"({"kind":"gaussian","mean":0})", "missing field `sigma`"},
        {R"({"kind":"cauchy"})", "missing field `loc`"},
        {R"({"kind":"levy","alpha":"x"})", "invalid type: string \"x\", expected f64"},
        {R"({"kind":"laplace","loc":true,"scale":1})", "invalid type: boolean `true`, expected f64"},
        {R"({"kind":"student_t","nu":[3]})", "invalid type: sequence, expected f64"},
        {R"({"kind":"gaussian","sigma":"x"})", "invalid type: string \"x\", expected f64"},
        // array form lengths
        {R"(["gaussian",0])", "invalid length 1, expected struct variant Distribution::Gaussian with 2 elements"},
        {R"(["laplace"])", "invalid length 0, expected struct variant Distribution::Laplace with 2 elements"},
        {R"(["student_t"])", "invalid length 0, expected struct variant Distribution::StudentT with 1 element"},
        {R"(["gaussian",0,1,2])", "invalid length 3, expected 2 elements in sequence"},
        {R"(["levy",1,2])", "invalid length 2, expected 1 element in sequence"},
        {R"(["uniform",1])", "invalid length 1, expected 0 elements in sequence"},
        {R"(["cauchy","0",1])", "invalid type: string \"0\", expected f64"},
        // neither object nor array
        {"5", "invalid type: integer `5`, expected internally tagged enum Distribution"},
        {"-2.5", "invalid type: floating point `-2.5`, expected internally tagged enum Distribution"},
        {"null", "invalid type: unit value, expected internally tagged enum Distribution"},
        {"true", "invalid type: boolean `true`, expected internally tagged enum Distribution"},
        {R"("gaussian")", "invalid type: string \"gaussian\", expected internally tagged enum Distribution"},
    };
    // Successes and failures go through read alike, so both are compared as plain strings.
    for (const Case& c : cases) EXPECT_EQ(read(c.text), c.result) << c.text;
}
