/*
 * Tests how `ExperimentSpec` is read from TOML and written back to canonical text. A worked
 * example fixes the canonical text and its `spec_hash`. Several reformatted forms of the same
 * document give that same text and hash, and reading the canonical text again gives back an equal
 * spec. Other tests cover how empty lists, inline specs, integer limits and string forms are
 * written, and the exact messages of read errors.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/fault.hpp"
#include "experiments/experiment.hpp"

using namespace movra;
using experiments::AlgoEntry;
using experiments::ExperimentSpec;
using experiments::ProblemEntry;
namespace algo_source = experiments::algo_source;

namespace {

// Shows inline tables for presets and one table each for problems and algorithms.
const char* kExample =
    "name = \"demo\"\n"
    "seeds = [1, 2]\n"
    "budgets = [1000]\n"
    "[[problems]]\n"
    "suite = \"bbob\"\n"
    "fid = 1\n"
    "dim = 5\n"
    "instances = [1, 2]\n"
    "[[algorithms]]\n"
    "name = \"de\"\n"
    "preset = { kind = \"de_rand_1\", pop_size = 20 }\n"
    "[[algorithms]]\n"
    "name = \"sa\"\n"
    "preset = { kind = \"sa\" }\n";

// Hashes from data/spec_hash_oracle.py, which hashes the same texts.
const char* kExampleCanonical =
    "name = \"demo\"\n"
    "seeds = [\n"
    "    1,\n"
    "    2,\n"
    "]\n"
    "budgets = [1000]\n"
    "\n"
    "[[algorithms]]\n"
    "name = \"de\"\n"
    "\n"
    "[algorithms.preset]\n"
    "kind = \"de_rand_1\"\n"
    "pop_size = 20\n"
    "\n"
    "[[algorithms]]\n"
    "name = \"sa\"\n"
    "\n"
    "[algorithms.preset]\n"
    "kind = \"sa\"\n"
    "\n"
    "[[problems]]\n"
    "suite = \"bbob\"\n"
    "fid = 1\n"
    "dim = 5\n"
    "instances = [\n"
    "    1,\n"
    "    2,\n"
    "]\n";
// `spec_hash` of the example; the reformatted variants must give the same value.
const char* kExampleHash = "24c9dd1e5dd02315";

ExperimentSpec read(const std::string& doc) {
    auto r = ExperimentSpec::from_toml(doc);
    // A read failure throws with the error text, so the test that called `read` fails and shows
    // it.
    if (!r) throw std::runtime_error(r.error().display());
    return *r;
}

std::string read_error(const std::string& doc) {
    auto r = ExperimentSpec::from_toml(doc);
    if (r) return "OK";
    // Every read failure here is expected to be of the SpecParse kind.
    EXPECT_EQ(r.error().kind(), logs::ExperimentError::Kind::SpecParse);
    return r.error().display();
}

// The last line of an error text: the reader's message.
std::string message_of(const std::string& text) {
    if (text == "OK") return text;
    // Assumes the text ends in a line feed. For "a\nmsg\n" the size is 6 and `end` is 5. The
    // previous line feed is found at 1, so the result is substr(2, 3), which is "msg".
    const std::size_t end = text.size() - 1;
    return text.substr(text.rfind('\n', end - 1) + 1, end - text.rfind('\n', end - 1) - 1);
}

}  // namespace

TEST(ExperimentSpec, WorkedExampleHasItsCanonicalTextAndHash) {
    const ExperimentSpec spec = read(kExample);
    EXPECT_EQ(spec.name, "demo");
    EXPECT_EQ(spec.seeds, (std::vector<std::uint64_t>{1, 2}));
    ASSERT_EQ(spec.algorithms.size(), 2u);
    EXPECT_EQ(spec.algorithms[0], (AlgoEntry{"de", algo_source::Preset{"de_rand_1", 20}}));
    EXPECT_EQ(spec.algorithms[1], (AlgoEntry{"sa", algo_source::Preset{"sa", std::nullopt}}));
    EXPECT_EQ(spec.problems[0], (ProblemEntry{"bbob", 1, 5, {1, 2}}));
    // In canonical form, arrays of two or more values take one line each with a trailing comma. A
    // one-element array stays inline, algorithms come before problems, and each preset becomes a
    // `[algorithms.preset]` table.
    EXPECT_EQ(spec.to_toml(), kExampleCanonical);
    EXPECT_EQ(experiments::spec_hash(spec), kExampleHash);
    // Reading the canonical text back gives an equal spec.
    EXPECT_EQ(read(spec.to_toml()), spec);
}

TEST(ExperimentSpec, InlineSpecIsWrittenAsAMultiLineString) {
    ExperimentSpec spec = read(kExample);
    spec.algorithms[1] = AlgoEntry{"rs", algo_source::Spec{"pop_size = 10\nname = \"rs\"\n"}};
    std::string expected = kExampleCanonical;
    const std::string sa = "name = \"sa\"\n\n[algorithms.preset]\nkind = \"sa\"\n";
    // Swaps the `sa` entry's name-and-preset lines for the `rs` name followed by a `spec_toml`
    // multi-line string.
    expected.replace(expected.find(sa), sa.size(),
                     "name = \"rs\"\nspec_toml = \"\"\"\npop_size = 10\nname = \"rs\"\n\"\"\"\n");
    EXPECT_EQ(spec.to_toml(), expected);
    EXPECT_EQ(experiments::spec_hash(spec), "8c98e783833336cb");
    EXPECT_EQ(read(spec.to_toml()), spec);
}

TEST(ExperimentSpec, EmptyListsWriteFiveLines) {
    const ExperimentSpec spec =
        read("name = \"x\"\nseeds = []\nbudgets = []\nalgorithms = []\nproblems = []\n");
    EXPECT_TRUE(spec.seeds.empty() && spec.budgets.empty() && spec.algorithms.empty() &&
                spec.problems.empty());
    // With every list empty, algorithms and problems are written inline as `key = []`, and no
    // table section follows.
    EXPECT_EQ(spec.to_toml(),
              "name = \"x\"\nseeds = []\nbudgets = []\nalgorithms = []\nproblems = []\n");
    EXPECT_EQ(experiments::spec_hash(spec), "be263973b0e6109d");
}

TEST(ExperimentSpec, EmptyListBeforeTheTablesOfTheOther) {
    ExperimentSpec spec = read(kExample);
    spec.algorithms.clear();
    // Only the first 100 characters are compared. The empty algorithms list is written inline just
    // after budgets and before the first `[[problems]]` table.
    EXPECT_EQ(spec.to_toml().substr(0, 100),
              std::string("name = \"demo\"\nseeds = [\n    1,\n    2,\n]\nbudgets = [1000]\n"
                          "algorithms = []\n\n[[problems]]\nsuite = \"bbob\"\n")
                  .substr(0, 100));
    spec = read(kExample);
    spec.problems.clear();
    const std::string text = spec.to_toml();
    // In the same way, an empty problems list goes inline before the algorithms tables, and no
    // problems table header remains.
    EXPECT_NE(text.find("budgets = [1000]\nproblems = []\n\n[[algorithms]]\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("[[problems]]"), std::string::npos);
}

// Comments, blanks, key order, inline versus table forms, line ends and
// skipped keys leave no trace in the canonical text.
TEST(ExperimentSpec, ReformattedDocumentsHashAlike) {
    // The second variant mixes comments, a literal string, an undeclared key, inline and dotted
    // forms and shuffled keys. The third uses CRLF line ends, with entries as positional arrays:
    // [name, [kind, pop_size]] and [suite, fid, dim, instances].
    const std::string variants[] = {
        kExample,
        "# an experiment\n"
        "budgets = [ 1000 ]   # one budget\n"
        "name = 'demo'\n"
        "comment = \"skipped\"\n"
        "seeds = [\n  1,\n  2, # trailing comma\n]\n"
        "problems = [ { instances = [1, 2], dim = 5, fid = 1, suite = \"bbob\", note = 3 } ]\n"
        "\n"
        "[[algorithms]]\n"
        "name = \"de\"\n"
        "[algorithms.preset]\n"
        "pop_size = 20\n"
        "kind = \"de_rand_1\"\n"
        "\n"
        "[[algorithms]]\n"
        "preset.kind = \"sa\"\n"
        "name = \"sa\"\n",
        "name = \"demo\"\r\nseeds = [1, 2]\r\nbudgets = [1000]\r\n"
        "algorithms = [[\"de\", [\"de_rand_1\", 20]], [\"sa\", [\"sa\"]]]\r\n"
        "problems = [[\"bbob\", 1, 5, [1, 2]]]\r\n",
    };
    for (const std::string& doc : variants) {
        const ExperimentSpec spec = read(doc);
        EXPECT_EQ(spec.to_toml(), kExampleCanonical) << doc;
        EXPECT_EQ(experiments::spec_hash(spec), kExampleHash);
    }
    // Any change of a value changes the hash.
    ExperimentSpec changed = read(kExample);
    // A one-value change in seeds and a new name each change the hash.
    changed.seeds[1] = 3;
    EXPECT_NE(experiments::spec_hash(changed), kExampleHash);
    changed = read(kExample);
    changed.name = "demo2";
    EXPECT_NE(experiments::spec_hash(changed), kExampleHash);
}

TEST(ExperimentSpec, UndeclaredKeysAreSkipped) {
    // `pop_siz` is misspelled, so it is skipped rather than rejected and the preset has no
    // pop_size.
    const ExperimentSpec spec = read(
        "name = \"x\"\nseeds = []\nbudgets = []\nproblems = []\n"
        "[[algorithms]]\nname = \"a\"\npreset = { kind = \"jde\", pop_siz = 5 }\n");
    EXPECT_EQ(spec.algorithms[0].source,
              (experiments::AlgoSource{algo_source::Preset{"jde", std::nullopt}}));
}

TEST(ExperimentSpec, LargestIntegersReadAndWriteBack) {
    // 9223372036854775807 is the largest signed 64-bit integer, the most a TOML integer can hold;
    // 4294967295 is the largest u32.
    const ExperimentSpec spec = read(
        "name = \"x\"\nseeds = [9223372036854775807]\nbudgets = [0]\nalgorithms = []\n"
        "problems = [{ suite = \"\", fid = 4294967295, dim = 0, instances = [4294967295, 0] }]\n");
    EXPECT_EQ(spec.seeds[0], 9223372036854775807u);
    EXPECT_EQ(spec.problems[0].fid, 4294967295u);
    const std::string text = spec.to_toml();
    EXPECT_NE(text.find("seeds = [9223372036854775807]\n"), std::string::npos);
    // Both limits survive a write and read back.
    EXPECT_EQ(read(text), spec);
    // Beyond what TOML holds there is no text.
    ExperimentSpec big = spec;
    // One past the TOML integer range: writing it must throw `core::Fault`.
    big.seeds[0] = 9223372036854775808u;
    try {
        (void)big.to_toml();
        // Reached only if `to_toml` returned without throwing.
        FAIL() << "no fault";
    } catch (const core::Fault& f) {
        EXPECT_STREQ(f.what(), "experiment spec could not be serialized");
    }
}

TEST(ExperimentSpec, NamesTakeTheFirstFittingStringForm) {
    struct Case {
        std::string name;
        std::string line;
    };
    // A double quote gives a literal string. An apostrophe together with double quotes gives a
    // multi-line basic string. A backslash gives a literal string, and a tab gives a basic string
    // with the `\t` escape.
    const Case cases[] = {
        {"say \"hi\"", "name = 'say \"hi\"'\n"},
        {"it's \"x\" y", "name = \"\"\"it's \"x\" y\"\"\"\n"},
        {"C:\\dir", "name = 'C:\\dir'\n"},
        {"tab\tname", "name = \"tab\\tname\"\n"},
    };
    for (const Case& c : cases) {
        ExperimentSpec spec;
        spec.name = c.name;
        const std::string text = spec.to_toml();
        // Compares only the first line, which holds the name.
        EXPECT_EQ(text.substr(0, text.find('\n') + 1), c.line);
        EXPECT_EQ(read(text).name, c.name);
    }
    ExperimentSpec spec = read(kExample);
    // Inline spec text with CRLF line ends.
    spec.algorithms[0].source = algo_source::Spec{"name = \"x\"\r\npop_size = 4\r\n"};
    const std::string text = spec.to_toml();
    // In the multi-line string each carriage return is written as the `\r` escape, while line
    // feeds stay literal.
    EXPECT_NE(text.find("spec_toml = \"\"\"\nname = \"x\"\\r\npop_size = 4\\r\n\"\"\"\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(read(text), spec);
}

TEST(ExperimentSpec, ReadErrors) {
    const std::string head = "name = \"x\"\nseeds = []\nbudgets = []\n";
    struct Case {
        std::string doc;
        std::string message;
    };
    // Each case gives the last line of the error text. The position line is checked only for its
    // shared prefix.
    const Case cases[] = {
        {"name = \"x\"\nseeds = []\nbudgets = []\nalgorithms = []\n", "missing field `problems`"},
        {"name = \"x\"\nbudgets = []\nalgorithms = []\n", "missing field `seeds`"},
        {head + "problems = []\n[algorithms]\nname = \"a\"\n",
         "invalid type: map, expected a sequence"},
        {head + "problems = []\nalgorithms = \"a\"\n",
         "invalid type: string \"a\", expected a sequence"},
        {head + "problems = []\nalgorithms = [\"a\"]\n",
         "invalid type: string \"a\", expected struct RawAlgoEntry"},
        {head + "problems = []\n[[algorithms]]\nname = \"x\"\npreset.kind = \"sa\"\nspec_toml = "
                "\"\"\n",
         "algorithm `x` must have either `preset` or `spec_toml`, not both"},
        {head + "problems = []\n[[algorithms]]\nname = \"x\"\n",
         "algorithm `x` must have either `preset` or `spec_toml`"},
        {head + "problems = []\n[[algorithms]]\npreset.kind = \"sa\"\n", "missing field `name`"},
        {head + "problems = []\n[[algorithms]]\nname = \"x\"\npreset = {}\n",
         "missing field `kind`"},
        {head + "problems = []\n[[algorithms]]\nname = \"x\"\npreset = { kind = \"jde\", pop_size "
                "= -3 }\n",
         "invalid value: integer `-3`, expected usize"},
        {head + "problems = []\n[[algorithms]]\nname = \"x\"\npreset = \"sa\"\n",
         "invalid type: string \"sa\", expected struct RawPreset"},
        {head + "problems = []\nalgorithms = [[]]\n",
         "invalid length 0, expected struct RawAlgoEntry with 3 elements"},
        {head + "problems = []\nalgorithms = [[\"x\", []]]\n",
         "invalid length 0, expected struct RawPreset with 2 elements"},
        {"name = \"x\"\nseeds = [-1]\nbudgets = []\n", "invalid value: integer `-1`, expected u64"},
        {"name = \"x\"\nseeds = [1.0]\n", "invalid type: floating point `1.0`, expected u64"},
        {"name = \"x\"\nseeds = 1\n", "invalid type: integer `1`, expected a sequence"},
        {"name = 1\n", "invalid type: integer `1`, expected a string"},
        {head + "algorithms = []\nproblems = [{ suite = \"bbob\", fid = 4294967296, dim = 2, "
                "instances = [] }]\n",
         "invalid value: integer `4294967296`, expected u32"},
        {head + "algorithms = []\nproblems = [{ suite = \"bbob\", fid = 1, dim = -2, instances = "
                "[] }]\n",
         "invalid value: integer `-2`, expected usize"},
        {head + "algorithms = []\nproblems = [{ suite = \"bbob\", fid = 1, dim = 2, instances = "
                "[1, -1] }]\n",
         "invalid value: integer `-1`, expected u32"},
        {head + "algorithms = []\nproblems = [{ suite = \"bbob\", fid = 1, dim = 2 }]\n",
         "missing field `instances`"},
        {head + "algorithms = []\nproblems = [[\"bbob\", 1, 2]]\n",
         "invalid length 3, expected struct ProblemEntry with 4 elements"},
        {head + "algorithms = []\nproblems = [1979-05-27]\n", "missing field `suite`"},
        {"name = \"x\"\nname = \"y\"\n", "duplicate key `name` in document root"},
    };
    for (const Case& c : cases) {
        const std::string text = read_error(c.doc);
        // The first 78 characters are the fixed prefix up to the line number, which differs from
        // case to case.
        EXPECT_EQ(text.substr(0, 78),
                  "could not parse experiment spec (TOML syntax error): TOML parse error at line ")
            << c.doc;
        EXPECT_EQ(message_of(text), c.message) << c.doc;
    }
}

TEST(ExperimentSpec, EntryErrorsPointAtTheEntry) {
    EXPECT_EQ(read_error("name = \"x\"\nseeds = []\nbudgets = []\nproblems = []\n"
                         "[[algorithms]]\nname = \"a\"\npreset.kind = \"sa\"\n"
                         "[[algorithms]]\nname = \"b\"\n"),
              "could not parse experiment spec (TOML syntax error): "
              "TOML parse error at line 8, column 1\n"
              "  |\n"
              "8 | [[algorithms]]\n"
              "  | ^^^^^^^^^^^^^^\n"
              "algorithm `b` must have either `preset` or `spec_toml`\n");
    // A value error points at the value itself: column 16, with two carets under `-7`.
    EXPECT_EQ(read_error("seeds = [1, 2, -7]\n"),
              "could not parse experiment spec (TOML syntax error): "
              "TOML parse error at line 1, column 16\n"
              "  |\n"
              "1 | seeds = [1, 2, -7]\n"
              "  |                ^^\n"
              "invalid value: integer `-7`, expected u64\n");
}
