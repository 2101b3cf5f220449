/*
 * Exercises the JSON reading and writing of AlgorithmSpec and of component lists. Specs are built
 * in code or parsed from text, compared as records, then written with to_json and compared as
 * text, so a round trip must give back both the same record and the same bytes. Reading accepts an
 * object form keyed by field name and a positional array form. Errors are checked as exact display
 * strings naming the first problem in document order, with its line and column. A seeded generator
 * at the end builds random specs to check that writing, reading and writing again is stable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "core/fault.hpp"
#include "core/json.hpp"
#include "core/spec.hpp"
#include "data/spec_samples.hpp"

using namespace movra::core;
using json::Value;
using movra::test_data::kCmaesIpopText;

namespace {

// With no params the component holds an empty object, which is also what reading a bare
// {"kind":...} gives. So components built here compare equal to components that were parsed.
ComponentSpec comp(std::string kind, json::Object params = {}) {
    return ComponentSpec{std::move(kind), Value(std::move(params))};
}

// The algorithm spec that the CMA-ES preset with IPOP restarts builds for 10 dimensions and
// a budget of 20000.
AlgorithmSpec cmaes_ipop() {
    // Every field is set explicitly, so comparing with the parsed preset text checks each one. The
    // stage has no adapter and the termination no target.
    AlgorithmSpec s;
    s.name = "cma-es/ipop";
    s.pop_size = 10;
    s.init = comp("init/uniform");
    s.boundary = comp("boundary/clamp");
    s.stages.push_back(StageSpec{comp("gen/cma"), comp("replace/cma-update"), std::nullopt});
    s.termination = TerminationSpec{20000, std::nullopt};
    // The keys are listed in no particular order. The object keeps its keys sorted, as the
    // component-list test shows when it writes them back, so the written text does not depend on
    // this order.
    s.restart = comp("restart/stagnation", {{"sizing", Value("ipop")},
                                            {"patience", Value(2000)},
                                            {"max_pop", Value(512)},
                                            {"factor", Value(2.0)}});
    return s;
}

// A small valid spec in object form; `extra` is spliced in before the
// closing brace.
std::string spec_text(const std::string& extra = "") {
    // The pieces join into one line with no blanks, so error columns in later tests count straight
    // from the first brace. spec_text() alone is 213 characters, which is why a stray "}" after it
    // is reported at column 214, and " x" at column 215.
    return R"({"name":"de","pop_size":20,"init":{"kind":"init/uniform"},)"
           R"("boundary":{"kind":"boundary/clamp"},)"
           R"("stages":[{"generator":{"kind":"gen/de","f":0.5},"replacer":{"kind":"replace/greedy"}}],)"
           R"("termination":{"budget":1000})" +
           extra + "}";
}

// Returns "OK" on success, otherwise the error's display text. The EXPECT first checks that the
// error is a parse error; if that check fails it only records the failure and still returns the
// text, so the caller's comparison shows what went wrong.
std::string read_error(const std::string& text) {
    auto r = AlgorithmSpec::from_json(text);
    if (r) return "OK";
    EXPECT_EQ(r.error().kind(), SpecError::Kind::Parse);
    return r.error().display();
}

}  // namespace

// The preset text must equal to_json exactly, indentation and number spelling included. Reading it
// back must give an equal record, so the writer and the reader agree in both directions.
TEST(SpecJson, PresetExampleIsWrittenByteForByte) {
    EXPECT_EQ(cmaes_ipop().to_json(), kCmaesIpopText);
    auto back = AlgorithmSpec::from_json(kCmaesIpopText);
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(*back, cmaes_ipop());
}

// The shuffled text differs from spec_text() in member order, in an unknown "comment" member
// holding nested values, and in a target of -1.
TEST(SpecJson, MemberOrderDoesNotMatterAndUnknownMembersAreDropped) {
    const std::string shuffled =
        R"({"termination":{"target":-1,"budget":1000},"comment":{"any":[1,2,{"x":null}]},)"
        R"("stages":[{"replacer":{"kind":"replace/greedy"},"generator":{"f":0.5,"kind":"gen/de"}}],)"
        R"("boundary":{"kind":"boundary/clamp"},"init":{"kind":"init/uniform"},"pop_size":20,"name":"de"})";
    auto a = AlgorithmSpec::from_json(shuffled);
    auto b = AlgorithmSpec::from_json(spec_text());
    ASSERT_TRUE(a && b);
    // Setting the same target on b leaves member order and the unknown member as the only
    // differences left to ignore. The integer -1 must read as the float -1.0 for the records to
    // match.
    b->termination.target = -1.0;
    EXPECT_EQ(*a, *b);
    // The unknown member is not stored in the record, so it cannot reappear when the spec is
    // written.
    EXPECT_EQ(a->to_json().find("comment"), std::string::npos);
}

TEST(SpecJson, OptionalFieldsNullOrMissingReadAsAbsent) {
    // A missing restart and an explicit null restart both read as absent. The writer then leaves
    // restart out altogether but writes target as null, so the two optional fields are written
    // differently.
    for (const std::string& extra : {std::string(""), std::string(R"(,"restart":null)")}) {
        auto r = AlgorithmSpec::from_json(spec_text(extra));
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->restart);
        EXPECT_FALSE(r->termination.target);
        const std::string out = r->to_json();
        EXPECT_EQ(out.find("\"restart\""), std::string::npos);
        EXPECT_NE(out.find("\"target\": null"), std::string::npos);
    }
    // Positional form, in this order: name, pop_size, init, boundary, stages, termination. The
    // stage itself is an object with an explicit null adapter, and that adapter is left out on
    // output.
    auto with_null_adapter = AlgorithmSpec::from_json(
        R"(["n",1,{"kind":"i"},{"kind":"b"},[{"generator":{"kind":"g"},"replacer":{"kind":"r"},"adapter":null}],{"budget":5,"target":null}])");
    ASSERT_TRUE(with_null_adapter);
    EXPECT_FALSE(with_null_adapter->stages.at(0).adapter);
    EXPECT_EQ(with_null_adapter->to_json().find("adapter"), std::string::npos);

    // Here the stage uses its three-element array form (generator, replacer, adapter) and the
    // termination its two-element form (budget, target).
    auto with_adapter = AlgorithmSpec::from_json(
        R"(["n",1,{"kind":"i"},{"kind":"b"},[[{"kind":"g"},{"kind":"r"},{"kind":"a","x":1}]],[5, 0]])");
    ASSERT_TRUE(with_adapter) << with_adapter.error().display();
    ASSERT_TRUE(with_adapter->stages.at(0).adapter);
    EXPECT_EQ(with_adapter->stages[0].adapter->kind, "a");
    // A target written as the integer 0 is the float 0.0 and is written so.
    ASSERT_TRUE(with_adapter->termination.target);
    EXPECT_EQ(*with_adapter->termination.target, 0.0);
    EXPECT_NE(with_adapter->to_json().find("\"target\": 0.0"), std::string::npos);
}

// Six elements supply the required fields in declaration order and must read like spec_text(). A
// seventh element is read as the restart component.
TEST(SpecJson, ArrayFormReadsLikeTheObjectForm) {
    const std::string six =
        R"(["de",20,{"kind":"init/uniform"},{"kind":"boundary/clamp"},)"
        R"([{"generator":{"kind":"gen/de","f":0.5},"replacer":{"kind":"replace/greedy"}}],)"
        R"({"budget":1000}])";
    auto a = AlgorithmSpec::from_json(six);
    auto b = AlgorithmSpec::from_json(spec_text());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    std::string seven = six;
    // Inserting just before the closing bracket adds the seventh element.
    seven.insert(seven.size() - 1, R"(,{"kind":"restart/stagnation"})");
    auto c = AlgorithmSpec::from_json(seven);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->restart);
    EXPECT_EQ(c->restart->kind, "restart/stagnation");
}

// pop_size 0 and an empty stages list are accepted. The budget takes the full unsigned 64-bit
// range: 18446744073709551615 is 2^64 - 1.
TEST(SpecJson, ScalarRangesAndEdgeValues) {
    auto zero = AlgorithmSpec::from_json(
        R"(["n",0,{"kind":"i"},{"kind":"b"},[],{"budget":18446744073709551615}])");
    ASSERT_TRUE(zero) << zero.error().display();
    EXPECT_EQ(zero->pop_size, 0u);
    EXPECT_TRUE(zero->stages.empty());
    EXPECT_EQ(zero->termination.budget, 18446744073709551615ull);
    // Blanks after the closing brace are fine.
    EXPECT_EQ(read_error(spec_text() + " \n\t\r "), "OK");
}

// Each case pairs a text with the message expected after the "spec parse error: " prefix. Columns
// are 1-based and point at the last character read when the problem was found. For example, in
// {"name":"x","pop_size":-1} the 1 of -1 sits at column 25.
TEST(SpecJson, ReadingErrorsAreTheFirstProblemInDocumentOrder) {
    struct Case {
        std::string text;
        const char* error;
    };
    // head is 33 characters long, ending with the comma after boundary, so the fifth element
    // starts at column 34. In head + [],"t"] the string "t" ends at column 39.
    const std::string head = R"(["n",1,{"kind":"i"},{"kind":"b"},)";
    // 18446744073709551616 is 2^64, one more than a u64 holds. It is therefore read as a double
    // and rejected as a floating-point value, printed in its rounded form.
    const Case cases[] = {
        // scalars
        {R"({"name":"x","pop_size":20.0})",
         "invalid type: floating point `20.0`, expected usize at line 1 column 27"},
        {R"({"name":"x","pop_size":-1})", "invalid value: integer `-1`, expected usize at line 1 column 25"},
        {R"({"name":"x","pop_size":"20"})",
         "invalid type: string \"20\", expected usize at line 1 column 27"},
        {R"({"name":"x","pop_size":18446744073709551616})",
         "invalid type: floating point `18446744073709552000.0`, expected usize at line 1 column 43"},
        {head + R"([],{"budget":1e4}])",
         "invalid type: floating point `10000.0`, expected u64 at line 1 column 49"},
        {head + R"([],{"budget":-3}])", "invalid value: integer `-3`, expected u64 at line 1 column 48"},
        {head + R"([],{"budget":null}])", "invalid type: unit value, expected u64 at line 1 column 50"},
        {head + R"([],{"budget":1,"target":"x"}])",
         "invalid type: string \"x\", expected f64 at line 1 column 60"},
        {head + R"([],{"budget":1,"target":true}])",
         "invalid type: boolean `true`, expected f64 at line 1 column 61"},
        {R"({"name":5})", "invalid type: integer `5`, expected a string at line 1 column 9"},
        {R"({"name":null})", "invalid type: unit value, expected a string at line 1 column 12"},
        {R"({"name":[1]})", "invalid type: sequence, expected a string at line 1 column 8"},
        {R"({"name": {}})", "invalid type: map, expected a string at line 1 column 9"},
        // records
        {"5", "invalid type: integer `5`, expected struct AlgorithmSpec at line 1 column 1"},
        {"\"spec\"", "invalid type: string \"spec\", expected struct AlgorithmSpec at line 1 column 6"},
        {"null", "invalid type: unit value, expected struct AlgorithmSpec at line 1 column 4"},
        {head + R"({},{"budget":1}])", "invalid type: map, expected a sequence at line 1 column 33"},
        {head, "EOF while parsing a value at line 1 column 33"},
        {head + "  [", "EOF while parsing a list at line 1 column 36"},
        {head + R"([{"generator":{"kind":"g"},"replacer":{"kind":"r"}},)",
         "EOF while parsing a value at line 1 column 85"},
        {head + R"([5],{"budget":1}])",
         "invalid type: integer `5`, expected struct StageSpec at line 1 column 35"},
        {head + R"([],"t"])",
         "invalid type: string \"t\", expected struct TerminationSpec at line 1 column 39"},
        // missing and repeated fields
        {R"({"name":"a"})", "missing field `pop_size` at line 1 column 12"},
        {"{\"name\":\"a\",\n\"pop_size\":1\n}", "missing field `init` at line 3 column 1"},
        {head + R"([{"generator":{"kind":"g"}}],{"budget":1}])",
         "missing field `replacer` at line 1 column 60"},
        {head + R"([],{"target":1}])", "missing field `budget` at line 1 column 48"},
        {R"({"name":"a","name":"b"})", "duplicate field `name` at line 1 column 18"},
        {R"({"name":"a" , "name" : "b"})", "duplicate field `name` at line 1 column 21"},
        {head + R"([],{"budget":1,"budget":2}])", "duplicate field `budget` at line 1 column 56"},
        // array forms
        {"[]", "invalid length 0, expected struct AlgorithmSpec with 7 elements at line 1 column 2"},
        {head + "[]]", "invalid length 5, expected struct AlgorithmSpec with 7 elements at line 1 column 36"},
        {head + R"([[{"kind":"g"}]],[1]])",
         "invalid length 1, expected struct StageSpec with 3 elements at line 1 column 48"},
        {head + R"([],[]])", "invalid length 0, expected struct TerminationSpec with 2 elements at line 1 column 38"},
        {head + R"([],[5],null,1])", "trailing characters at line 1 column 46"},
        {head + R"([],[5],null,])", "trailing comma at line 1 column 46"},
        {head + R"([],[5,3,4]])", "trailing characters at line 1 column 42"},
        // components
        {R"(["n",1,{"k":"i"},{"kind":"b"},[],[5]])", "missing field `kind` at line 1 column 16"},
        {R"(["n",1,{"f":[1,{"g":2}]},{"kind":"b"},[],[5]])", "missing field `kind` at line 1 column 24"},
        {R"(["n",1,["i"],{"kind":"b"},[],[5]])",
         "invalid type: sequence, expected struct ComponentSpec at line 1 column 7"},
        {R"(["n",1,"init/uniform",{"kind":"b"},[],[5]])",
         "invalid type: string \"init/uniform\", expected struct ComponentSpec at line 1 column 21"},
        {R"(["n",1,{"kind":5},{"kind":"b"},[],[5]])",
         "invalid type: integer `5`, expected a string at line 1 column 16"},
        {R"(["n",1,{"kind":"a","kind":"b"},{"kind":"b"},[],[5]])",
         "duplicate field `kind` at line 1 column 25"},
        {head + R"([],[5],{"x":1}])", "missing field `kind` at line 1 column 47"},
        {head + R"([],[5],7])", "invalid type: integer `7`, expected struct ComponentSpec at line 1 column 41"},
        // syntax, trailing text
        {spec_text() + " x", "trailing characters at line 1 column 215"},
        {spec_text() + "}", "trailing characters at line 1 column 214"},
        {R"({"name":"a" "pop_size":1})", "expected `,` or `}` at line 1 column 13"},
        {R"({"name":"a","comment":[1,,2]})", "expected value at line 1 column 26"},
        {R"({"name":"a",)", "EOF while parsing a value at line 1 column 12"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {R"({"name":"a","init":{"kind":"i","p":[1,2}})", "expected `,` or `]` at line 1 column 40"},
        // the first problem wins even when a missing field would be found later
        {R"({"name":"a","pop_size":-1,"name":"b"})",
         "invalid value: integer `-1`, expected usize at line 1 column 25"},
        {R"({"name":"a","name":"b","pop_size":-1})", "duplicate field `name` at line 1 column 18"},
    };
    // display() adds the same prefix to every message. The case text is streamed on failure so the
    // broken case can be identified.
    for (const Case& c : cases) EXPECT_EQ(read_error(c.text), std::string("spec parse error: ") + c.error) << c.text;
}

TEST(SpecJson, SkippedMemberMayHoldAnyWellFormedValue) {
    // A member that names no field is skipped whatever its value: numbers
    // beyond the double range and unpaired surrogate escapes are well-formed
    // JSON, and nothing reads them.
    for (const std::string& comment :
         {std::string("1e400"), std::string("[-1e999,{\"x\":123456789012345678901234567890e400}]"),
          std::string(R"("\udc00")")}) {
        EXPECT_EQ(read_error(spec_text(",\"comment\":" + comment)), "OK") << comment;
    }
    // Inside a stage or the termination record too.
    EXPECT_EQ(read_error(R"(["n",1,{"kind":"i"},{"kind":"b"},[{"generator":{"kind":"g"},"replacer":{"kind":"r"},"x":1e500}],{"budget":1,"y":-1e500}])"),
              "OK");
    // A value that is read is still checked: a parameter, the target.
    EXPECT_EQ(read_error(spec_text(",\"restart\":{\"kind\":\"r\",\"p\":1e400}")),
              "spec parse error: number out of range at line 1 column 244");
    EXPECT_EQ(read_error(R"(["n",1,{"kind":"i"},{"kind":"b"},[],{"budget":1,"target":1e400}])"),
              "spec parse error: number out of range at line 1 column 62");
    // A malformed skipped value is still a syntax error.
    EXPECT_EQ(read_error(spec_text(",\"comment\":1e+")), "spec parse error: invalid number at line 1 column 227");
}

TEST(SpecJson, NestingLimitCountsTheOutermostObjectAsTheFirstLevel) {
    // spec object (1) > init component (2) > parameter arrays (3 ...).
    auto with_param_depth = [](int arrays) {
        // Opens `arrays` nested brackets and then closes them all, as the value of init's
        // parameter p.
        std::string p(static_cast<std::size_t>(arrays), '[');
        p += std::string(static_cast<std::size_t>(arrays), ']');
        return R"({"name":"n","pop_size":1,"init":{"kind":"i","p":)" + p + "}}";
    };
    // With 125 arrays, the spec object, the init component and the arrays reach 127 levels, which
    // is accepted; reading then fails later, at the closing brace in column 300, for the missing
    // boundary. With 126 arrays the 126th bracket, at column 174 (48 characters of prefix plus
    // 126), opens level 128 and is refused.
    EXPECT_EQ(read_error(with_param_depth(125)), "spec parse error: missing field `boundary` at line 1 column 300");
    EXPECT_EQ(read_error(with_param_depth(126)),
              "spec parse error: recursion limit exceeded at line 1 column 174");
    // Records count too: the stages list is level 2, a stage level 3, its
    // generator level 4, so 124 parameter arrays reach level 128.
    const std::string deep_stage =
        R"(["n",1,{"kind":"i"},{"kind":"b"},[[{"kind":"g","p":)" + std::string(124, '[') +
        std::string(124, ']') + R"(},{"kind":"r"}]],[1]])";
    // In the stage text the 124th bracket falls at column 175, just after the 51-character prefix,
    // and it opens level 128.
    EXPECT_EQ(read_error(deep_stage), "spec parse error: recursion limit exceeded at line 1 column 175");
    // A skipped member is checked for syntax but not limited in depth.
    EXPECT_EQ(read_error(spec_text(",\"comment\":" + std::string(300, '[') + std::string(300, ']'))), "OK");
}

// The init parameters mix unsigned, signed and float numbers in unsorted key order. Reading keeps
// each number's kind: 1.0 stays a float, 1 unsigned and -1 signed. Writing puts kind first, then
// the other keys sorted at every depth, with two-space indentation.
TEST(SpecJson, ParameterKindsAndKeyOrderSurviveARoundTrip) {
    const std::string text =
        R"({"name":"n","pop_size":1,"init":{"zeta":{"z":1,"y":[{"b":1.0,"a":1}],"x":-1},"kind":"i","alpha":1.0,"beta":1},)"
        R"("boundary":{"kind":"b"},"stages":[],"termination":{"budget":1}})";
    auto r = AlgorithmSpec::from_json(text);
    ASSERT_TRUE(r) << r.error().display();
    const json::Object& p = r->init.params.as_object();
    EXPECT_TRUE(p.at("alpha").is_f64());
    EXPECT_TRUE(p.at("beta").is_u64());
    EXPECT_TRUE(p.at("zeta").as_object().at("x").is_i64());
    const std::string out = r->to_json();
    EXPECT_NE(out.find(R"("alpha": 1.0,)"), std::string::npos);
    EXPECT_NE(out.find(R"("beta": 1,)"), std::string::npos);
    const std::string expected_init =
        "  \"init\": {\n"
        "    \"kind\": \"i\",\n"
        "    \"alpha\": 1.0,\n"
        "    \"beta\": 1,\n"
        "    \"zeta\": {\n"
        "      \"x\": -1,\n"
        "      \"y\": [\n"
        "        {\n"
        "          \"a\": 1,\n"
        "          \"b\": 1.0\n"
        "        }\n"
        "      ],\n"
        "      \"z\": 1\n"
        "    }\n"
        "  },\n";
    EXPECT_NE(out.find(expected_init), std::string::npos) << out;
    // A second read and write must reproduce both the record and the exact text.
    auto again = AlgorithmSpec::from_json(out);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *r);
    EXPECT_EQ(again->to_json(), out);
}

// Inside params, a repeated key replaces the earlier value instead of failing, unlike a repeated
// spec field such as name, which is rejected.
TEST(SpecJson, RepeatedParameterKeepsItsLastValue) {
    auto r = AlgorithmSpec::from_json(
        R"(["n",1,{"kind":"i","p":1,"q":true,"p":[2]},{"kind":"b"},[],[5]])");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->init.params, Value(json::Object{{"p", Value(json::Array{Value(2)})}, {"q", Value(true)}}));
}

// The writer places the params members beside kind in one object. Params that are an array, a
// scalar, or an object carrying its own kind therefore make to_json throw a Fault.
TEST(SpecJson, WriterRefusesParametersThatCannotBeMerged) {
    for (const Value& bad : {Value(json::Array{}), Value("x"), Value(1), Value(true),
                             Value(json::Object{{"kind", Value("other")}})}) {
        AlgorithmSpec s = cmaes_ipop();
        s.stages[0].generator.params = bad;
        try {
            (void)s.to_json();
            // Reached only if to_json did not throw; the bad value is printed so the case can be
            // found.
            ADD_FAILURE() << json::write(bad);
        } catch (const Fault& f) {
            EXPECT_STREQ(f.what(), "spec could not be serialized");
        }
    }
    // A null params means no parameters; it reads back as an empty object.
    AlgorithmSpec s = cmaes_ipop();
    s.init.params = Value();
    const std::string out = s.to_json();
    auto back = AlgorithmSpec::from_json(out);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->init.params, Value(json::Object{}));
    EXPECT_EQ(back->to_json(), out);
}

// NaN has no JSON spelling, so the writer puts null, and null reads as no target. The second write
// matches the first even though the record went from NaN to absent.
TEST(SpecJson, NonFiniteTargetIsWrittenAsNullAndReadsBackAbsent) {
    AlgorithmSpec s = cmaes_ipop();
    s.termination.target = std::nan("");
    const std::string out = s.to_json();
    EXPECT_NE(out.find("\"target\": null"), std::string::npos);
    auto back = AlgorithmSpec::from_json(out);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->termination.target);
    EXPECT_EQ(back->to_json(), out);
}

// Changing b's restart parameter and generator kind must leave a untouched, written text included.
TEST(SpecJson, CopiesAreDeep) {
    const AlgorithmSpec a = cmaes_ipop();
    AlgorithmSpec b = a;
    b.restart->params.as_object()["factor"] = Value(3.0);
    b.stages[0].generator.kind = "gen/other";
    EXPECT_EQ(a.restart->params.find("factor")->as_f64(), 2.0);
    EXPECT_EQ(a.stages[0].generator.kind, "gen/cma");
    EXPECT_EQ(a.to_json(), kCmaesIpopText);
}

// component_list_from_json takes a Value that is already parsed. Its errors are therefore bare
// messages with no line or column, unlike those of AlgorithmSpec::from_json.
TEST(ComponentListJson, ReadsAnArrayOfComponentObjects) {
    auto v = json::parse(R"([{"kind":"gen/a","z":1,"a":{"y":2,"x":1.0}},{"kind":"gen/b"}])");
    ASSERT_TRUE(v);
    auto r = component_list_from_json(*v);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0].kind, "gen/a");
    // The compact writer also sorts keys at every depth, so "a" comes before "z" and "x" before
    // "y".
    EXPECT_EQ(json::write((*r)[0].params), R"({"a":{"x":1.0,"y":2},"z":1})");
    EXPECT_EQ((*r)[1].params, Value(json::Object{}));

    struct Case {
        const char* text;
        const char* error;
    };
    // A null error marks a case that must succeed; an empty list is valid.
    const Case cases[] = {
        {R"({"kind":"x"})", "invalid type: map, expected a sequence"},
        {"null", "invalid type: unit value, expected a sequence"},
        {R"([{"kind":"a"},5])", "invalid type: integer `5`, expected struct ComponentSpec"},
        {R"([["gen/a"]])", "invalid type: sequence, expected struct ComponentSpec"},
        {R"([{"p":1}])", "missing field `kind`"},
        {R"([{"kind":true}])", "invalid type: boolean `true`, expected a string"},
        {"[]", nullptr},
    };
    for (const Case& c : cases) {
        auto parsed = json::parse(c.text);
        ASSERT_TRUE(parsed);
        auto list = component_list_from_json(*parsed);
        if (c.error) {
            ASSERT_FALSE(list) << c.text;
            EXPECT_EQ(list.error(), c.error);
        } else {
            EXPECT_TRUE(list);
        }
    }
}

namespace {

// Below depth 4 the switch picks from seven cases, including arrays and objects. At depth 4 and
// deeper it picks only from the five scalar cases, which bounds the recursion.
Value random_param(std::mt19937_64& g, int depth) {
    switch (g() % (depth > 3 ? 5 : 7)) {
        case 0: return Value(g() % 1000);
        case 1: return Value(-static_cast<std::int64_t>(g() % 1000) - 1);
        // Fills a double with 64 random bits and draws again until it is finite, so arbitrary
        // finite doubles reach the writer. Half the time a small whole-valued double is returned
        // instead, to check that integral floats keep their float kind.
        case 2: {
            double x;
            do {
                std::uint64_t bits = g();
                std::memcpy(&x, &bits, sizeof x);
            } while (!std::isfinite(x));
            return Value(g() % 2 ? x : static_cast<double>(g() % 100));
        }
        case 3: return Value(g() % 2 == 0);
        case 4: {
            // The words include a quote, a tab and non-ASCII bytes to exercise string escaping.
            const char* words[] = {"rand1", "ipop", "a\"b", "tab\there", "\xc3\xa9t\xc3\xa9", "/"};
            return Value(words[g() % 6]);
        }
        case 5: {
            json::Array a;
            for (std::uint64_t i = g() % 4; i > 0; --i) a.push_back(random_param(g, depth + 1));
            return Value(std::move(a));
        }
        default: {
            // Keys are single letters from 'u' to 'z'. insert_or_assign lets a repeated letter
            // replace the earlier value, so an object can end up with fewer members than were
            // drawn.
            json::Object o;
            for (std::uint64_t i = g() % 4; i > 0; --i)
                o.insert_or_assign(std::string(1, static_cast<char>('z' - g() % 6)), random_param(g, depth + 1));
            return Value(std::move(o));
        }
    }
}

ComponentSpec random_component(std::mt19937_64& g) {
    const char* kinds[] = {"gen/de", "replace/greedy", "init/uniform", "adapter/x", "restart/y"};
    ComponentSpec c;
    c.kind = kinds[g() % 5];
    json::Object p;
    for (std::uint64_t i = g() % 4; i > 0; --i) {
        // None of these keys is "kind", which the writer would refuse to place beside the
        // component's own kind.
        const char* keys[] = {"f", "cr", "p_c", "sigma0", "dist", "blocks", "zz"};
        p.insert_or_assign(keys[g() % 7], random_param(g, 0));
    }
    c.params = Value(std::move(p));
    return c;
}

}  // namespace

TEST(SpecJson, GeneratedSpecsWriteReadWriteIdentically) {
    // The fixed seed makes the 500 specs the same on every run. Some names contain a quote, a
    // backslash, a newline and non-ASCII bytes, and one spec in three gets a full-width pop_size.
    std::mt19937_64 g(2024);
    for (int i = 0; i < 500; ++i) {
        AlgorithmSpec s;
        s.name = i % 7 == 0 ? "n\"a\\m\xc3\xa9\n" : "spec-" + std::to_string(i);
        s.pop_size = g() % 3 == 0 ? g() : g() % 200;
        s.init = random_component(g);
        s.boundary = random_component(g);
        for (std::uint64_t k = g() % 3; k > 0; --k) {
            StageSpec st{random_component(g), random_component(g), std::nullopt};
            if (g() % 2) st.adapter = random_component(g);
            s.stages.push_back(std::move(st));
        }
        s.termination.budget = g();
        // Dividing by 8 keeps each target exactly representable in binary, between -60 and 64.875.
        if (g() % 2) s.termination.target = static_cast<double>(g() % 1000) / 8.0 - 60.0;
        if (g() % 2) s.restart = random_component(g);

        const std::string text = s.to_json();
        auto back = AlgorithmSpec::from_json(text);
        ASSERT_TRUE(back) << text << "\n" << back.error().display();
        EXPECT_EQ(*back, s);
        // Both the record and the text must survive, so any loss in number kind, key order or
        // escaping shows up here.
        EXPECT_EQ(back->to_json(), text);
    }
}
