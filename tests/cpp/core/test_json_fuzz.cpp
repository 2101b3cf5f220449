// Random and mutated texts thrown at the algorithm-spec and block-list readers and the
// plain JSON reader for a fixed time: nothing may crash, hang or throw, every
// failure is a message ending with a position inside the text, and every
// accepted text writes back stably.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "core/dist.hpp"
#include "core/json.hpp"
#include "core/space.hpp"
#include "core/spec.hpp"
#include "data/spec_samples.hpp"

using namespace movra::core;

namespace {

// Seeds are texts of several shapes: a shared sample spec, object and array forms of an algorithm
// spec, a block list, distributions and a component list. Starting from these, mutations reach
// deep into what the readers accept.
const char* const kSeeds[] = {
    movra::test_data::kCmaesIpopText,
    R"({"name":"es","pop_size":20,"init":{"kind":"init/uniform"},"boundary":{"kind":"boundary/clamp"},"stages":[{"generator":{"kind":"gen/step","dist":{"kind":"gaussian","mean":0.0,"sigma":0.1}},"replacer":{"kind":"replace/mu-plus-lambda"},"adapter":{"kind":"adapter/x","p":[1,-2,3.5e-7,"\u00e9",true,null]}}],"termination":{"budget":1000,"target":1e-8}})",
    R"(["de",4,{"kind":"init/uniform"},{"kind":"boundary/clamp"},[[{"kind":"gen/de","f":0.5,"cr":0.9},{"kind":"replace/greedy"},null]],[100,-1],{"kind":"restart/stagnation"}])",
    R"([{"type":"float","lo":-5.0,"hi":5.0,"n":3},{"type":"int","lo":-5,"hi":5,"n":2},["categorical",4,2],{"n":5,"type":"permutation"},["binary",8]])",
    R"({"kind":"levy","alpha":1.5})",
    R"(["gaussian",0,1])",
    R"([{"kind":"gen/a","x":{"b":[1,2]}},{"kind":"gen/b"}])",
};

// The tokens sit on error boundaries: structural characters, quoted keys, number edges such as
// "1e", "-0", "1e999" and 2^64, escape starts, a UTF-8 lead byte alone, an invalid byte and a
// control byte.
const char* const kTokens[] = {"{", "}", "[", "]", ",", ":", "\"", "\\", "\"kind\"", "\"type\"", "\"name\"",
                           "null", "true", "-", "0", "1e", "1.5", "-0", "1e999", "18446744073709551616",
                           " ", "\n", "\\u", "\xc3", "\xff", "\"float\"", "\"n\"", "\x01", "e", "."};

std::string mutate(std::mt19937_64& g, std::string s) {
    const int edits = 1 + static_cast<int>(g() % 4);
    for (int e = 0; e < edits; ++e) {
        // pos ranges over [0, size]. Replacing a byte uses pos % size, since pos may equal size,
        // and truncating at size changes nothing.
        const std::size_t pos = s.empty() ? 0 : g() % (s.size() + 1);
        switch (g() % 7) {
            case 0:  // replace a byte
                if (!s.empty()) s[pos % s.size()] = static_cast<char>(g() % 256);
                break;
            case 1:  // insert a token
                s.insert(pos, kTokens[g() % (sizeof kTokens / sizeof kTokens[0])]);
                break;
            case 2: {  // delete a range
                const std::size_t len = g() % 12;
                if (pos < s.size()) s.erase(pos, len);
                break;
            }
            case 3: {  // duplicate a range
                if (pos < s.size()) s.insert(pos, s.substr(pos, g() % 30));
                break;
            }
            case 4:  // truncate
                s.resize(pos);
                break;
            case 5: {  // nest deeply
                // Up to 299 openers of one kind, more than the 128 levels parse accepts.
                const std::size_t depth = g() % 300;
                s.insert(pos, std::string(depth, g() % 2 ? '[' : '{'));
                break;
            }
            default: {  // splice in part of another seed
                const std::string other = kSeeds[g() % (sizeof kSeeds / sizeof kSeeds[0])];
                const std::size_t from = g() % other.size();
                s.insert(pos, other.substr(from, g() % 40));
            }
        }
    }
    return s;
}

std::string random_tokens(std::mt19937_64& g) {
    std::string s;
    // n may be 0, so the empty text is also thrown at every reader.
    const int n = static_cast<int>(g() % 40);
    for (int i = 0; i < n; ++i) s += kTokens[g() % (sizeof kTokens / sizeof kTokens[0])];
    return s;
}

// A message must end with " at line L column C" and the position must lie in
// the text: L at most its line count, C at most the length of line L.
void check_positioned(const std::string& text, const std::string& message) {
    // [\s\S]+ lets the message itself span newlines. Being static, the regex is compiled once.
    static const std::regex tail(R"(^([\s\S]+) at line (\d+) column (\d+)$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(message, m, tail)) << "message: " << message;
    const std::uint64_t line = std::stoull(m[2].str());
    const std::uint64_t column = std::stoull(m[3].str());
    // lengths starts with one entry and gains one per '\n', so its size is the line count and
    // lengths[L-1] is the length of line L. For example, "a\nbc" gives {1,2}. C may equal that
    // length, the position after the last character.
    std::vector<std::size_t> lengths{0};
    for (char c : text) {
        if (c == '\n')
            lengths.push_back(0);
        else
            ++lengths.back();
    }
    ASSERT_GE(line, 1u) << message;
    ASSERT_LE(line, lengths.size()) << message;
    ASSERT_LE(column, lengths[line - 1]) << message;
}

void exercise(const std::string& text) {
    // An accepted spec must write out, read back as an equal spec and write the same text again.
    auto spec = AlgorithmSpec::from_json(text);
    if (spec) {
        const std::string out = spec->to_json();
        auto again = AlgorithmSpec::from_json(out);
        ASSERT_TRUE(again) << out;
        ASSERT_EQ(*again, *spec);
        ASSERT_EQ(again->to_json(), out);
    } else {
        ASSERT_EQ(spec.error().kind(), SpecError::Kind::Parse);
        const std::string d = spec.error().display();
        ASSERT_EQ(d.rfind("spec parse error: ", 0), 0u) << d;
        // 18 is the length of the "spec parse error: " prefix checked above.
        check_positioned(text, d.substr(18));
    }

    // The block-list reader returns its error as a plain string, which must also carry a position.
    auto blocks = blocks_from_json(text);
    if (!blocks) check_positioned(text, blocks.error());

    auto value = json::parse(text);
    if (!value) {
        check_positioned(text, value.error().display());
        return;
    }
    const std::string compact = json::write(*value);
    auto back = json::parse(compact);
    ASSERT_TRUE(back) << compact;
    ASSERT_EQ(json::write(*back), compact);
    // Position-free readers of parsed values.
    auto dist = Distribution::deserialize(*value);
    if (!dist) {
        ASSERT_FALSE(dist.error().empty());
    }
    auto list = component_list_from_json(*value);
    if (!list) {
        ASSERT_FALSE(list.error().empty());
    }
}

double fuzz_seconds() {
    // A value atof reads as 0, including text that is not a number, leaves the while loop
    // unentered, so only the seed texts are checked.
    if (const char* s = std::getenv("MOVRA_FUZZ_SECONDS")) return std::atof(s);
    return 2.0;
}

}  // namespace

TEST(JsonFuzz, RandomAndMutatedTextsGiveValuesOrPositionedMessages) {
    for (const char* seed : kSeeds) ASSERT_NO_FATAL_FAILURE(exercise(seed));
    std::mt19937_64 g(20260101);
    const auto stop = std::chrono::steady_clock::now() + std::chrono::duration<double>(fuzz_seconds());
    std::uint64_t cases = 0;
    while (std::chrono::steady_clock::now() < stop) {
        // Texts come in batches of 64 between clock reads. The seed fixes which texts are made,
        // but how many run depends on speed. About one in five is a random token string, and the
        // rest are mutated seeds.
        for (int k = 0; k < 64; ++k, ++cases) {
            std::string text = g() % 5 == 0 ? random_tokens(g)
                                            : mutate(g, kSeeds[g() % (sizeof kSeeds / sizeof kSeeds[0])]);
            // Any exception escaping a reader becomes a test failure that shows the text, rather
            // than aborting the run.
            try {
                ASSERT_NO_FATAL_FAILURE(exercise(text)) << "text: " << text;
            } catch (const std::exception& e) {
                FAIL() << "exception " << e.what() << " on text: " << text;
            }
        }
    }
    RecordProperty("cases", static_cast<int>(cases));
    std::printf("fuzzed %llu texts\n", static_cast<unsigned long long>(cases));
}
