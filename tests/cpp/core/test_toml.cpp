#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/json.hpp"
#include "core/toml.hpp"

using namespace movra::core;
using toml::Range;

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The tagged form the oracle script writes (see data/toml_oracle.py).
json::Value tagged(const toml::Value& v) {
    auto one = [](const char* tag, json::Value inner) {
        json::Object o;
        o.emplace(tag, std::move(inner));
        return json::Value(std::move(o));
    };
    switch (v.kind()) {
        case toml::Value::Kind::String: return one("string", v.as_string());
        case toml::Value::Kind::Integer: return one("integer", std::to_string(v.as_integer()));
        case toml::Value::Kind::Float: {
            if (std::isnan(v.as_float())) return one("float", "nan");
            char buf[17];
            std::snprintf(
                buf, sizeof buf, "%016llx",
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v.as_float())));
            return one("float", std::string(buf));
        }
        case toml::Value::Kind::Boolean: return one("bool", v.as_boolean());
        case toml::Value::Kind::DateTime: return one("datetime", v.as_datetime().text());
        case toml::Value::Kind::Array: {
            json::Array a;
            for (const toml::Value& e : v.as_array()) a.push_back(tagged(e));
            return one("array", std::move(a));
        }
        case toml::Value::Kind::Table: break;
    }
    json::Array pairs;
    for (const toml::Member& m : v.as_table().members())
        pairs.push_back(json::Array{json::Value(m.key), tagged(m.value)});
    return one("table", std::move(pairs));
}

std::string error_text(std::string_view doc) {
    auto r = toml::parse(doc);
    if (r) return "OK";
    return r.error().display();
}

std::string message(std::string_view doc) {
    auto r = toml::parse(doc);
    if (r) return "OK";
    return r.error().message;
}

const toml::Member& member(const toml::Table& t, std::string_view key) {
    const toml::Member* m = t.find_member(key);
    if (!m) throw std::runtime_error("no member " + std::string(key));
    return *m;
}

std::string text_of(std::string_view doc, Range r) {
    return std::string(doc.substr(r.begin, r.end - r.begin));
}

}  // namespace

// Every document of the table reads to what Python's tomllib reads, keys in
// the same order; every document tomllib refuses is refused.
TEST(Toml, AgreesWithTomllib) {
    auto cases = json::parse(read_file(MOVRA_TEST_DATA "/toml_values.json"));
    ASSERT_TRUE(cases) << cases.error().display();
    ASSERT_GT(cases->as_array().size(), 100u);
    for (const json::Value& c : cases->as_array()) {
        const std::string& doc = c.find("doc")->as_string();
        const json::Value& expect = *c.find("expect");
        auto r = toml::parse(doc);
        if (expect.is_null()) {
            EXPECT_FALSE(r) << "read a document tomllib refuses:\n" << doc;
            continue;
        }
        ASSERT_TRUE(r) << doc << "\n" << r.error().display();
        EXPECT_EQ(json::write(tagged(toml::Value(std::move(*r), std::nullopt))),
                  json::write(expect))
            << doc;
    }
}

TEST(Toml, ErrorFramePointsAtTheOffendingText) {
    struct Case {
        const char* doc;
        Range range;
        const char* text;
    };
    const Case cases[] = {
        // the example frame: the value's text, two carets
        {"name = \"x\"\npop_size = -5\n",
         {22, 24},
         "TOML parse error at line 2, column 12\n  |\n2 | pop_size = -5\n  |            ^^\nM\n"},
        // an empty text: line 1, column 1, an empty source line
        {"", {0, 0}, "TOML parse error at line 1, column 1\n  |\n1 | \n  | ^\nM\n"},
        // past the end of a text without a final line feed: the excess is
        // added to the column of the last character
        {"a = 1", {5, 5}, "TOML parse error at line 1, column 6\n  |\n1 | a = 1\n  |      ^\nM\n"},
        {"a = 1",
         {7, 7},
         "TOML parse error at line 1, column 8\n  |\n1 | a = 1\n  |        ^\nM\n"},
        // at the end of a text that ends in a line feed: the line it ends
        {"a = 1\n",
         {6, 6},
         "TOML parse error at line 1, column 7\n  |\n1 | a = 1\n  |       ^\nM\n"},
        // columns count characters; carets too
        {"é = \"ü€\"\n",
         {5, 12},
         "TOML parse error at line 1, column 5\n  |\n1 | é = \"ü€\"\n  |     ^^^^\nM\n"},
        // a stretch running over several lines is cut at the line's end, and
        // a carriage return before the line feed is no part of the line
        {"a = [\r\n1]\r\n",
         {4, 10},
         "TOML parse error at line 1, column 5\n  |\n1 | a = [\n  |     ^\nM\n"},
        // the gutter widens with the line number
        {"\n\n\n\n\n\n\n\n\nx = 1\n",
         {13, 14},
         "TOML parse error at line 10, column 5\n   |\n10 | x = 1\n   |     ^\nM\n"},
        // an empty stretch still gets one caret; a line feed is no character
        {"a = \nb", {4, 5}, "TOML parse error at line 1, column 5\n  |\n1 | a = \n  |     ^\nM\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toml::error_at(c.doc, c.range, "M").display(), c.text) << c.doc;
    // Where the text is not UTF-8 the column counts bytes.
    EXPECT_EQ(toml::error_at("a\xff = 1", Range{3, 4}, "M").column, 4u);
    // A message of several lines keeps its lines.
    EXPECT_EQ(toml::error_at("a", Range{0, 1}, "one\ntwo").display(),
              "TOML parse error at line 1, column 1\n  |\n1 | a\n  | ^\none\ntwo\n");
}

// A line of more than 200 characters shows its first 200 and "…"; carets
// beyond them stand under the "…", and the column stays the true one.
TEST(Toml, ErrorFrameShowsAnExcerptOfALongLine) {
    const std::string value = "x = \"" + std::string(400, 'a') + "\"\n";  // 406 characters
    const std::string shown = "x = \"" + std::string(195, 'a') + "\u2026";
    const std::string frame = "TOML parse error at line 1, column ";
    const struct {
        std::string doc;
        Range range;
        std::string text;
    } cases[] = {
        // the value from column 5: carets to the "…"
        {value, {4, 406}, frame + "5\n  |\n1 | " + shown + "\n  |" + std::string(5, ' ') +
                              std::string(197, '^') + "\nM\n"},
        // wholly beyond the excerpt: one caret under the "…"
        {value, {300, 406}, frame + "301\n  |\n1 | " + shown + "\n  |" + std::string(201, ' ') +
                                "^\nM\n"},
        // from the 200th character on: the last shown one and the "…"
        {value, {199, 210}, frame + "200\n  |\n1 | " + shown + "\n  |" + std::string(200, ' ') +
                                "^^\nM\n"},
        // within the excerpt: as before
        {value, {10, 12}, frame + "11\n  |\n1 | " + shown + "\n  |" + std::string(11, ' ') +
                              "^^\nM\n"},
        // 200 characters exactly: the whole line
        {"x = " + std::string(196, '1') + "\n", {4, 200},
         frame + "5\n  |\n1 | x = " + std::string(196, '1') + "\n  |" + std::string(5, ' ') +
             std::string(196, '^') + "\nM\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toml::error_at(c.doc, c.range, "M").display(), c.text) << c.range.begin;

    // Characters, not bytes: a three-byte character is never cut in two.
    std::string wide = "x = ";
    for (int i = 0; i < 300; ++i) wide += "\xE2\x82\xAC";
    std::string wide_shown = "x = ";
    for (int i = 0; i < 196; ++i) wide_shown += "\xE2\x82\xAC";
    EXPECT_EQ(toml::error_at(wide, Range{0, 1}, "M").display(),
              frame + "1\n  |\n1 | " + wide_shown + "\u2026\n  | ^\nM\n");

    // A string found where something else belongs is quoted the same way.
    EXPECT_EQ(toml::describe(toml::Value(std::string(201, 'q'), std::nullopt)),
              "string \"" + std::string(200, 'q') + "\"\u2026");
    EXPECT_EQ(toml::describe(toml::Value(std::string(200, 'q'), std::nullopt)),
              "string \"" + std::string(200, 'q') + "\"");
}

TEST(Toml, SyntaxErrorsStopWhereTheReaderStopped) {
    EXPECT_EQ(error_text("a = 1\nb = \"open\n"),
              "TOML parse error at line 2, column 10\n  |\n2 | b = \"open\n  |          ^\n"
              "line break in a single-line string\n");
    EXPECT_EQ(error_text("a = [1, 2"),
              "TOML parse error at line 1, column 10\n  |\n1 | a = [1, 2\n  |          ^\n"
              "unterminated array\n");
    EXPECT_EQ(error_text("x = 1 y = 2\n"),
              "TOML parse error at line 1, column 7\n  |\n1 | x = 1 y = 2\n  |       ^\n"
              "expected a comment or a new line after a key/value pair\n");
    EXPECT_EQ(message("a = 0x\n"), "invalid number");
    EXPECT_EQ(message("a = \"\\q\"\n"), "invalid escape sequence");
    EXPECT_EQ(message("a = 1\rb = 2\n"), "carriage return without a line feed");
    EXPECT_EQ(message("a = \"x\xC3\"\n"), "invalid UTF-8");
}

TEST(Toml, KeysOrTablesDefinedTwice) {
    struct Case {
        const char* doc;
        const char* message;
    };
    const Case cases[] = {
        {"a = 1\na = 2\n", "duplicate key `a` in document root"},
        {"[a]\n[a]\n", "duplicate key `a` in document root"},
        {"[a.b]\n[a.b]\n", "duplicate key `b` in table `a`"},
        {"[t]\nx.y = 1\nx.y = 2\n", "duplicate key `y` in table `t.x`"},
        {"a.b = 1\n[a]\n", "duplicate key `a` in document root"},
        {"[a]\nb.c = 1\n[a.b]\n", "duplicate key `b` in table `a`"},
        {"[a.b]\n[a]\nb.c = 1\n", "duplicate key `b` in table `a`"},
        {"a = {x = 1}\n[a.b]\n", "duplicate key `a` in document root"},
        {"a = {x = 1}\na.y = 2\n", "duplicate key `a` in document root"},
        {"a = [1]\n[[a]]\n", "duplicate key `a` in document root"},
        {"[[a]]\n[a]\n", "duplicate key `a` in document root"},
        {"a = {x = 1, x = 2}\n", "duplicate key `x` in table `a`"},
        {"[\"a b\".c]\nd = 1\nd = 2\n", "duplicate key `d` in table `\"a b\".c`"},
    };
    for (const Case& c : cases) EXPECT_EQ(message(c.doc), c.message) << c.doc;
    // The frame points at the repeated key.
    EXPECT_EQ(error_text("[a]\n[b]\n[ a ]\n"),
              "TOML parse error at line 3, column 3\n  |\n3 | [ a ]\n  |   ^\n"
              "duplicate key `a` in document root\n");
}

TEST(Toml, NestingAndKeyPathLimits) {
    auto nested = [](int depth, char open, char close) {
        std::string v;
        for (int i = 0; i < depth; ++i) v += open;
        if (open == '{') {
            v.clear();
            for (int i = 0; i < depth; ++i) v += i + 1 < depth ? "{a = " : "{a = 1";
        }
        for (int i = 0; i < depth; ++i) v += close;
        return "x = " + v + "\n";
    };
    EXPECT_EQ(message(nested(79, '[', ']')), "OK");
    EXPECT_EQ(message(nested(80, '[', ']')), "recursion limit exceeded");
    EXPECT_EQ(message(nested(79, '{', '}')), "OK");
    EXPECT_EQ(message(nested(80, '{', '}')), "recursion limit exceeded");
    auto path = [](int parts) {
        std::string k = "k";
        for (int i = 1; i < parts; ++i) k += ".k";
        return k;
    };
    EXPECT_EQ(message(path(79) + " = 1\n"), "OK");
    EXPECT_EQ(message(path(80) + " = 1\n"), "recursion limit exceeded");
    EXPECT_EQ(message("[" + path(80) + "]\n"), "recursion limit exceeded");
}

TEST(Toml, IntegersStopAtTheSigned64BitRange) {
    EXPECT_EQ(
        message("a = 9223372036854775807\nb = -9223372036854775808\nc = 0x7FFFFFFFFFFFFFFF\n"),
        "OK");
    for (const char* doc : {"a = 9223372036854775808\n", "a = -9223372036854775809\n",
                            "a = 0x8000000000000000\n", "a = 0o1000000000000000000000\n"})
        EXPECT_EQ(message(doc), "integer out of the signed 64-bit range") << doc;
}

TEST(Toml, ByteOrderMarkIsSkipped) {
    auto r = toml::parse(
        "\xEF\xBB\xBF"
        "a = 1\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->find("a")->as_integer(), 1);
}

TEST(Toml, RangesOfKeysAndValues) {
    const std::string doc =
        "n = -5\n"
        "[sec]\n"
        "inl = { k = 1 }\n"
        "arr = [1,\n 2]\n"
        "dot.x = 1\n"
        "[[aot]]\n"
        "[[aot]]\n"
        "[deep.er]\n";
    auto r = toml::parse(doc);
    ASSERT_TRUE(r) << r.error().display();
    const toml::Table& root = *r;
    EXPECT_EQ(text_of(doc, *member(root, "n").value.range()), "-5");
    EXPECT_EQ(text_of(doc, member(root, "n").key_range), "n");
    const toml::Member& sec = member(root, "sec");
    EXPECT_EQ(text_of(doc, *sec.value.range()), "[sec]");
    const toml::Table& s = sec.value.as_table();
    EXPECT_EQ(text_of(doc, *member(s, "inl").value.range()), "{ k = 1 }");
    EXPECT_EQ(text_of(doc, *member(s, "arr").value.range()), "[1,\n 2]");
    // A table made by dotted keys has no text of its own; its key has.
    EXPECT_FALSE(member(s, "dot").value.range());
    EXPECT_EQ(text_of(doc, member(s, "dot").key_range), "dot");
    const toml::Value& aot = member(root, "aot").value;
    ASSERT_TRUE(aot.is_array_of_tables());
    ASSERT_EQ(aot.as_array().size(), 2u);
    EXPECT_EQ(aot.as_array()[1].range()->begin, doc.rfind("[[aot]]"));
    // An implicit parent has no text; its key is the one in the header.
    EXPECT_FALSE(member(root, "deep").value.range());
    EXPECT_EQ(text_of(doc, member(root, "deep").key_range), "deep");
    EXPECT_EQ(text_of(doc, *member(member(root, "deep").value.as_table(), "er").value.range()),
              "[deep.er]");
    // Keys come in the order of their first definition.
    std::string order;
    for (const toml::Member& m : root.members()) order += m.key + " ";
    EXPECT_EQ(order, "n sec aot deep ");
}

TEST(Toml, DateTimeText) {
    struct Case {
        const char* literal;
        const char* text;
    };
    const Case cases[] = {
        {"1979-05-27T07:32:00Z", "1979-05-27T07:32:00Z"},
        {"1979-05-27 07:32:00z", "1979-05-27T07:32:00Z"},
        {"1979-05-27T00:32:00.999999-07:00", "1979-05-27T00:32:00.999999-07:00"},
        {"1979-05-27T00:32:00.123456789123+00:00", "1979-05-27T00:32:00.123456789+00:00"},
        {"1979-05-27T00:32:00.500", "1979-05-27T00:32:00.5"},
        {"1979-05-27T00:32:00.000", "1979-05-27T00:32:00"},
        {"0001-01-01", "0001-01-01"},
        {"23:59:59.000000001", "23:59:59.000000001"},
    };
    for (const Case& c : cases) {
        auto r = toml::parse(std::string("a = ") + c.literal + "\n");
        ASSERT_TRUE(r) << c.literal << "\n" << r.error().display();
        EXPECT_EQ(r->find("a")->as_datetime().text(), c.text);
    }
}

TEST(Toml, StringsTakeTheFirstFittingForm) {
    struct Case {
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"", "\"\""},
        {"tab\there", "\"tab\\there\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"back\\slash", "'back\\slash'"},
        {"it's \"x\"", "\"\"\"it's \"x\"\"\"\""},
        {"two\nlines\n", "\"\"\"\ntwo\nlines\n\"\"\""},
        {"pop_size = 10\nname = \"rs\"\n", "\"\"\"\npop_size = 10\nname = \"rs\"\n\"\"\""},
        {"\\ and\nline", "'''\n\\ and\nline'''"},
        {"it's \"\"\"", "'''it's \"\"\"'''"},
        {"a\r\nb\r\n", "\"\"\"\na\\r\nb\\r\n\"\"\""},
        {"'''\"\"\"\\", "\"'''\\\"\\\"\\\"\\\\\""},
        {"\n'''\"\"\"", "\"\"\"\n\n'''\"\"\\\"\"\"\""},
        {std::string("nul\0x\x7f\b\f", 8), "\"nul\\u0000x\\u007F\\b\\f\""},
    };
    for (const Case& c : cases) {
        std::string out;
        toml::append_string(out, c.text);
        EXPECT_EQ(out, c.written);
        // Every form reads back to the exact text.
        auto r = toml::parse("k = " + out + "\n");
        ASSERT_TRUE(r) << out << "\n" << r.error().display();
        EXPECT_EQ(r->find("k")->as_string(), c.text) << out;
    }
}

// Texts built from the characters that decide the form read back unchanged.
TEST(Toml, WrittenStringsReadBack) {
    const char alphabet[] = {'a', '"', '\'', '\\', '\n', '\t', '\r', '\x01', ' ', '#'};
    std::uint64_t state = 12345;
    for (int n = 0; n < 3000; ++n) {
        std::string s;
        const int len = n % 12;
        for (int i = 0; i < len; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            s += alphabet[(state >> 33) % sizeof alphabet];
        }
        std::string out = "k = ";
        toml::append_string(out, s);
        out += "\n";
        auto r = toml::parse(out);
        ASSERT_TRUE(r) << out << "\n" << r.error().display();
        ASSERT_EQ(r->find("k")->as_string(), s) << out;
    }
}
