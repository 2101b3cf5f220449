/*
 * Checks AlgorithmSpec::from_toml against the JSON reader. TOML documents in any table form must
 * read to the same record as an equivalent JSON text. Errors must come out as a framed message
 * that quotes the offending line, with carets under the bad text. The helpers throw on a failed
 * read so tests can compare records directly, and frame rebuilds the expected error layout from
 * its parts. Parameter values also cover TOML-only kinds: inf and nan in params become null, while
 * dates become a marker object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/json.hpp"
#include "core/spec.hpp"
#include "data/spec_samples.hpp"

using namespace movra::core;

namespace {

// A document with every required key; `extra` is appended at the end.
std::string spec_doc(const std::string& extra = "") {
    // Holds only the required keys, as inline tables. Callers cut it at "termination" or "stages"
    // to put a different tail in place.
    return "name = \"es\"\n"
           "pop_size = 20\n"
           "init = { kind = \"init/uniform\" }\n"
           "boundary = { kind = \"boundary/clamp\" }\n"
           "stages = [{ generator = { kind = \"gen/step\" }, replacer = { kind = "
           "\"replace/mu-plus-lambda\" } }]\n"
           "termination = { budget = 1000 }\n" +
           extra;
}

// The same spec as spec_doc() in JSON, used as the expected record.
const char* kSpecJson =
    R"({"name": "es", "pop_size": 20, "init": {"kind": "init/uniform"},
        "boundary": {"kind": "boundary/clamp"},
        "stages": [{"generator": {"kind": "gen/step"}, "replacer": {"kind": "replace/mu-plus-lambda"}}],
        "termination": {"budget": 1000}})";

// Throws with the display text, so a failed read shows its error in the test output and never
// touches an empty result.
AlgorithmSpec from_json(const std::string& text) {
    auto r = AlgorithmSpec::from_json(text);
    if (!r) throw std::runtime_error(r.error().display());
    return *r;
}

AlgorithmSpec from_toml(const std::string& text) {
    auto r = AlgorithmSpec::from_toml(text);
    if (!r) throw std::runtime_error(r.error().display());
    return *r;
}

// Returns "OK" or the display text, after checking that the error is a parse error.
std::string toml_error(const std::string& text) {
    auto r = AlgorithmSpec::from_toml(text);
    if (r) return "OK";
    EXPECT_EQ(r.error().kind(), SpecError::Kind::Parse);
    return r.error().display();
}

// The error text the reader frames (the frame itself is tested with the
// TOML reader).
std::string frame(int line, int column, const std::string& source, int carets,
                  const std::string& message) {
    const std::string l = std::to_string(line);
    const std::string gutter(l.size() + 1, ' ');
    return "spec parse error: TOML parse error at line " + l + ", column " +
           std::to_string(column) + "\n" + gutter + "|\n" + l + " | " + source + "\n" + gutter +
           "|" + std::string(column, ' ') + std::string(carets, '^') + "\n" + message + "\n";
}

}  // namespace

// Sections, inline tables, an array of tables and a subtable of it must give the same record as
// the JSON text, nested dist table included.
TEST(SpecToml, WorkedExampleReadsLikeItsJsonForm) {
    const std::string doc = R"(name = "es/mu+lambda"
pop_size = 20

[init]
kind = "init/uniform"

[boundary]
kind = "boundary/clamp"

[[stages]]
replacer = { kind = "replace/mu-plus-lambda" }

[stages.generator]
kind = "gen/step"
rate = 1.0
dist = { kind = "cauchy", loc = 0.0, scale = 0.1 }

[termination]
budget = 20000
target = 1e-8

[restart]
kind = "restart/stagnation"
patience = 2000
sizing = "ipop"
factor = 2.0
max_pop = 512
)";
    const std::string json = R"({"name": "es/mu+lambda", "pop_size": 20,
 "init": {"kind": "init/uniform"}, "boundary": {"kind": "boundary/clamp"},
 "stages": [{"generator": {"kind": "gen/step", "dist": {"kind": "cauchy", "loc": 0.0, "scale": 0.1}, "rate": 1.0},
             "replacer": {"kind": "replace/mu-plus-lambda"}}],
 "termination": {"budget": 20000, "target": 1e-8},
 "restart": {"kind": "restart/stagnation", "factor": 2.0, "max_pop": 512, "patience": 2000, "sizing": "ipop"}})";
    const AlgorithmSpec s = from_toml(doc);
    EXPECT_EQ(s, from_json(json));
    // Number kinds: the counts are integers, the rest floats.
    EXPECT_TRUE(s.restart->params.find("patience")->is_u64());
    EXPECT_TRUE(s.restart->params.find("max_pop")->is_u64());
    EXPECT_TRUE(s.restart->params.find("factor")->is_f64());
    EXPECT_TRUE(s.stages[0].generator.params.find("rate")->is_f64());
    EXPECT_EQ(s.termination.target, 1e-8);
}

// Mixes dotted keys, positional arrays for the stage and the termination, and a restart table in
// unsorted key order. The written JSON must still equal the preset text byte for byte.
TEST(SpecToml, CmaesIpopReadsToThePresetText) {
    const std::string doc = R"(name = "cma-es/ipop"
pop_size = 10
init.kind = "init/uniform"
boundary.kind = "boundary/clamp"
stages = [[{ kind = "gen/cma" }, { kind = "replace/cma-update" }]]
termination = [20000]
[restart]
sizing = "ipop"
max_pop = 512
kind = "restart/stagnation"
patience = 2000
factor = 2.0
)";
    EXPECT_EQ(from_toml(doc).to_json(), movra::test_data::kCmaesIpopText);
}

// The same spec written in every table form reads to the same record.
TEST(SpecToml, TableFormsAndArrayFormsReadAlike) {
    const AlgorithmSpec expected = from_json(kSpecJson);
    const std::string head = "name = \"es\"\npop_size = 20\n";
    const std::string forms[] = {
        spec_doc(),
        // sections and an array of tables
        head +
            "[init]\nkind = \"init/uniform\"\n[boundary]\nkind = \"boundary/clamp\"\n"
            "[[stages]]\n[stages.generator]\nkind = \"gen/step\"\n[stages.replacer]\n"
            "kind = \"replace/mu-plus-lambda\"\n[termination]\nbudget = 1000\n",
        // dotted keys, in another key order
        "termination.budget = 1000\ninit.kind = \"init/uniform\"\n" + head +
            "boundary.kind = \"boundary/clamp\"\n"
            "stages = [{ generator.kind = \"gen/step\", replacer.kind = \"replace/mu-plus-lambda\" "
            "}]\n",
        // array forms of the stage and the termination
        head +
            "init = { kind = \"init/uniform\" }\nboundary = { kind = \"boundary/clamp\" }\n"
            "stages = [[{ kind = \"gen/step\" }, { kind = \"replace/mu-plus-lambda\" }]]\n"
            "termination = [1000]\n",
    };
    // The failing form is streamed so it can be told apart from the others.
    for (const std::string& doc : forms) EXPECT_EQ(from_toml(doc), expected) << doc;

    // Extra elements of the array forms are ignored.
    AlgorithmSpec s =
        from_toml(head +
                  "init.kind = \"init/uniform\"\nboundary.kind = \"boundary/clamp\"\n"
                  "stages = [[{ kind = \"g\" }, { kind = \"r\" }, { kind = \"a\" }, 7]]\n"
                  "termination = [5000, 1e-8, 7]\n");
    // The third stage element is the adapter, so only the 7 after it and the termination's third
    // element are extra.
    EXPECT_EQ(s.stages[0].adapter->kind, "a");
    EXPECT_EQ(s.termination.budget, 5000u);
    EXPECT_EQ(s.termination.target, 1e-8);
}

// Optional fields stay absent when their keys are missing. The second document gives pop_size 0,
// an empty stages array and a budget of 2^63 - 1, the largest signed 64-bit integer, which is the
// TOML integer range.
TEST(SpecToml, OptionalFieldsAndEmptyStages) {
    AlgorithmSpec s = from_toml(spec_doc());
    EXPECT_FALSE(s.restart);
    EXPECT_FALSE(s.stages[0].adapter);
    EXPECT_FALSE(s.termination.target);
    s = from_toml(
        "name = \"x\"\npop_size = 0\ninit.kind = \"i\"\nboundary.kind = \"b\"\nstages = []\n"
        "termination.budget = 9223372036854775807\n");
    EXPECT_TRUE(s.stages.empty());
    EXPECT_EQ(s.termination.budget, 9223372036854775807u);
}

// base is the document up to the termination line. An integer target 0 becomes the float 0.0 and
// is written so. nan, -inf and negative integers are accepted as targets too, and nan stays NaN in
// the record.
TEST(SpecToml, TargetNumbers) {
    const std::string base = spec_doc().substr(0, spec_doc().find("termination"));
    const AlgorithmSpec zero = from_toml(base + "termination = { budget = 1, target = 0 }\n");
    ASSERT_TRUE(zero.termination.target);
    EXPECT_EQ(*zero.termination.target, 0.0);
    EXPECT_NE(zero.to_json().find("\"target\": 0.0"), std::string::npos);
    EXPECT_TRUE(std::isnan(*from_toml(base + "termination = [1, nan]\n").termination.target));
    EXPECT_EQ(*from_toml(base + "termination = [1, -inf]\n").termination.target, -INFINITY);
    EXPECT_EQ(*from_toml(base + "termination = [1, -3]\n").termination.target, -3.0);
}

TEST(SpecToml, ParameterValues) {
    // base ends before stages, so the stage and the termination are written in the tail.
    const std::string base = spec_doc().substr(0, spec_doc().find("stages"));
    const AlgorithmSpec s =
        from_toml(base +
                  "termination.budget = 1\n"
                  "[[stages]]\nreplacer.kind = \"r\"\n"
                  "[stages.generator]\n"
                  "kind = \"gen/step\"\nrate = inf\nz = nan\nneg = -3\nbig = 9223372036854775807\n"
                  "dist = { kind = \"cauchy\", loc = 0, scale = 0.1 }\n"
                  "when = 1979-05-27T07:32:00Z\nlocal = 1979-05-27 07:32:00\nflag = true\n"
                  "list = [1, 1.0, \"s\", [2], { b = 1, a = 2 }]\n"
                  "[[stages.generator.blocks]]\nkind = \"gen/ga-real\"\ntournament_k = 2\npc = "
                  "0.9\neta_c = 15.0\neta_m = 20.0\n"
                  "[[stages.generator.blocks]]\nkind = \"gen/bit-flip\"\n");
    const json::Value& p = s.stages[0].generator.params;
    // In the written params, inf and nan become null. Dates become an object with a single marker
    // key holding their text, and the two [[stages.generator.blocks]] tables become an array of
    // objects. Integers stay integers, so loc = 0 is unsigned and neg = -3 signed, and all keys
    // come out sorted.
    EXPECT_EQ(
        json::write(p),
        R"({"big":9223372036854775807,"blocks":[{"eta_c":15.0,"eta_m":20.0,"kind":"gen/ga-real",)"
        R"("pc":0.9,"tournament_k":2},{"kind":"gen/bit-flip"}],)"
        R"("dist":{"kind":"cauchy","loc":0,"scale":0.1},"flag":true,)"
        R"("list":[1,1.0,"s",[2],{"a":2,"b":1}],)"
        R"("local":{"$__toml_private_datetime":"1979-05-27T07:32:00"},"neg":-3,"rate":null,)"
        R"("when":{"$__toml_private_datetime":"1979-05-27T07:32:00Z"},"z":null})");
    EXPECT_TRUE(p.find("neg")->is_i64());
    EXPECT_TRUE(p.find("dist")->find("loc")->is_u64());
    // A component table with nothing but its kind has an empty object.
    EXPECT_TRUE(s.init.params.is_object());
    EXPECT_TRUE(s.init.params.as_object().empty());
}

// Unknown top-level keys, unknown keys in a stage or the termination, and a section named like a
// field but with a different capital letter are all skipped. The result therefore equals the plain
// spec.
TEST(SpecToml, UndeclaredKeysAreSkippedWhateverTheirValue) {
    const std::string doc =
        "comment = [1, { x = 1979-05-27 }]\n"
        "name = \"es\"\npop_size = 20\n"
        "init = { kind = \"init/uniform\" }\nboundary = { kind = \"boundary/clamp\" }\n"
        "[[stages]]\nnote = \"skipped\"\ngenerator.kind = \"gen/step\"\n"
        "replacer.kind = \"replace/mu-plus-lambda\"\n"
        "[termination]\nbudget = 1000\nmax_time = 3.5\n"
        "[Name]\nx = 1\n";
    EXPECT_EQ(from_toml(doc), from_json(kSpecJson));
}

// head, comps and stage are valid pieces, so each case breaks one thing. The caret count spans the
// offending value: for example, 14 carets cover "{ target = 1 }" for the missing budget, and ten
// cover a date given where a table is expected.
TEST(SpecToml, ErrorsPointAtTheOffendingText) {
    const std::string head = "name = \"es\"\npop_size = 20\n";
    const std::string comps = "init.kind = \"i\"\nboundary.kind = \"b\"\n";
    const std::string stage = "stages = [[{ kind = \"g\" }, { kind = \"r\" }]]\n";
    const std::string term = "termination = [1000]\n";
    struct Case {
        std::string doc;
        std::string text;
    };
    const Case cases[] = {
        {"", frame(1, 1, "", 1, "missing field `name`")},
        // a misspelt section is skipped, and the missing key reported at the start
        {head + comps + stage + "[terminaton]\nbudget = 1\n",
         frame(1, 1, "name = \"es\"", 1, "missing field `termination`")},
        // a wrong value is reported before a missing key of the same table
        {"pop_size = -5\n",
         frame(1, 12, "pop_size = -5", 2, "invalid value: integer `-5`, expected usize")},
        {"name = \"x\"\npop_size = -1\n",
         frame(2, 12, "pop_size = -1", 2, "invalid value: integer `-1`, expected usize")},
        {"pop_size = 20.0\n",
         frame(1, 12, "pop_size = 20.0", 4, "invalid type: floating point `20.0`, expected usize")},
        {"name = 5\n", frame(1, 8, "name = 5", 1, "invalid type: integer `5`, expected a string")},
        {"name = 1979-05-27\n",
         frame(1, 8, "name = 1979-05-27", 10, "invalid type: map, expected a string")},
        {head + comps + stage + "termination.budget = 1e3\n",
         frame(6, 22, "termination.budget = 1e3", 3,
               "invalid type: floating point `1000.0`, expected u64")},
        {head + comps + stage + "termination = { budget = -2 }\n",
         frame(6, 26, "termination = { budget = -2 }", 2,
               "invalid value: integer `-2`, expected u64")},
        {head + comps + stage + "termination = []\n",
         frame(6, 15, "termination = []", 2,
               "invalid length 0, expected struct TerminationSpec with 2 elements")},
        {head + comps + stage + "termination = 5\n",
         frame(6, 15, "termination = 5", 1,
               "invalid type: integer `5`, expected struct TerminationSpec")},
        {head + comps + stage + "termination = { target = 1 }\n",
         frame(6, 15, "termination = { target = 1 }", 14, "missing field `budget`")},
        {head + comps + stage + "termination = 1979-05-27\n",
         frame(6, 15, "termination = 1979-05-27", 10, "missing field `budget`")},
        {head + comps + stage + "termination = { budget = 1, target = \"a\\\"b\" }\n",
         frame(6, 38, "termination = { budget = 1, target = \"a\\\"b\" }", 6,
               "invalid type: string \"a\\\"b\", expected f64")},
        {head + comps + stage + "termination = [1, true]\n",
         frame(6, 19, "termination = [1, true]", 4, "invalid type: boolean `true`, expected f64")},
        // [stages] as one section instead of [[stages]]
        {head + comps + "[stages]\ngenerator.kind = \"g\"\n",
         frame(5, 1, "[stages]", 8, "invalid type: map, expected a sequence")},
        {head + comps + "stages = 5\n",
         frame(5, 10, "stages = 5", 1, "invalid type: integer `5`, expected a sequence")},
        {head + comps + "stages = [\"x\"]\n",
         frame(5, 11, "stages = [\"x\"]", 3,
               "invalid type: string \"x\", expected struct StageSpec")},
        {head + comps + "stages = [[{ kind = \"g\" }]]\n",
         frame(5, 11, "stages = [[{ kind = \"g\" }]]", 16,
               "invalid length 1, expected struct StageSpec with 3 elements")},
        {head + comps + "stages = [1979-05-27]\n",
         frame(5, 11, "stages = [1979-05-27]", 10, "missing field `generator`")},
        {head + comps + "[[stages]]\ngenerator.kind = \"g\"\n",
         frame(5, 1, "[[stages]]", 10, "missing field `replacer`")},
        // components
        {head + "restart = \"restart/stagnation\"\n",
         frame(3, 11, "restart = \"restart/stagnation\"", 20,
               "invalid type: string \"restart/stagnation\", expected struct ComponentSpec")},
        {head + "[init]\nrate = 1.0\n", frame(3, 1, "[init]", 6, "missing field `kind`")},
        {head + "init.rate = 1.0\n", frame(3, 1, "init.rate = 1.0", 4, "missing field `kind`")},
        {head + "init = { kind = 3 }\n",
         frame(3, 17, "init = { kind = 3 }", 1, "invalid type: integer `3`, expected a string")},
        {head + "init = [\"init/uniform\"]\n",
         frame(3, 8, "init = [\"init/uniform\"]", 16,
               "invalid type: sequence, expected struct ComponentSpec")},
        {head + "init = 1979-05-27T07:32:00Z\n",
         frame(3, 8, "init = 1979-05-27T07:32:00Z", 20, "missing field `kind`")},
        {head + comps + "stages = [{ generator = { kind = \"g\" }, replacer = {}, adapter = 1 }]\n",
         frame(5, 52, "stages = [{ generator = { kind = \"g\" }, replacer = {}, adapter = 1 }]", 2,
               "missing field `kind`")},
    };
    // toml_error also checks, for every case, that the error kind is Parse.
    for (const Case& c : cases) EXPECT_EQ(toml_error(c.doc), c.text) << c.doc;
}

TEST(SpecToml, SyntaxErrorsComeBeforeRecordErrors) {
    // A valid spec followed by a syntax error fails with the syntax error.
    EXPECT_EQ(toml_error(spec_doc("oops = \n")), frame(7, 8, "oops = ", 1, "expected a value"));
    // A wrong value before the syntax error is not reported either.
    EXPECT_EQ(toml_error("pop_size = -5\nname = \"x\"\nname = \"y\"\n"),
              frame(3, 1, "name = \"y\"", 4, "duplicate key `name` in document root"));
}
