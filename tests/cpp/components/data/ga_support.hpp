// Test support for the genetic operators: a context to call components
// directly, and the reader of the oracle cases in ga_cases.txt (made by
// ga_oracle.py beside this file).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/component.hpp"
#include "core/json.hpp"
#include "core/problem.hpp"
#include "core/rng.hpp"
#include "core/space.hpp"
#include "core/state.hpp"
#include "support/oracle_files.hpp"

namespace gatest {

using namespace movra;
using testkit::real;

// Every genotype is worth 0; only the context needs a problem.
class ZeroProblem : public core::Problem {
public:
    explicit ZeroProblem(core::SearchSpace s) : space_(std::move(s)) {}
    const core::SearchSpace& space() const override { return space_; }
    // One zero per genotype; only the batch size is used, never its contents.
    std::vector<double> evaluate_batch(std::span<const core::Genotype> b) const override {
        return std::vector<double>(b.size(), 0.0);
    }

private:
    core::SearchSpace space_;
};

// Everything a component call needs, for one space and one stream.
struct Harness {
    // Members are initialised in this declaration order, so space is copied from s before problem
    // moves s, and problem exists before eval is built on it.
    core::SearchSpace space;
    ZeroProblem problem;
    core::Evaluator eval;
    core::Blackboard bb;
    core::RngStream rng;
    core::Ctx ctx;

    // The evaluator gets a budget of one million; the stream comes from the master seed with an
    // empty path.
    Harness(core::SearchSpace s, std::uint64_t seed)
        : space(s), problem(std::move(s)), eval(problem, 1'000'000),
          rng(core::RngStream::from_master(seed, {})), ctx{space, rng, bb, eval, 0} {}
    // Declaring the copy constructor deleted also suppresses the implicit move constructor, so a
    // Harness can be neither copied nor moved once built.
    Harness(const Harness&) = delete;
};

inline core::Population population(std::vector<core::Genotype> g, std::vector<double> f) {
    core::Population p;
    p.individuals = std::move(g);
    p.fitness = std::move(f);
    return p;
}

// label, component and seed come from the header line; params starts as an empty object and is
// replaced by {"blocks": [...]} when the case has sub-blocks.
struct OracleCase {
    std::string label, component;
    std::uint64_t seed = 0;
    core::json::Value params = core::json::Object{};
    std::vector<core::Block> blocks;
    core::Population pop;
    std::vector<core::Genotype> children;
    std::uint64_t next = 0;
};

// Reads "count key type value ..."; type "u" stores an unsigned integer and any other type a
// double via real, e.g. "2 k u 3 rate f 0.5" gives {k: 3, rate: 0.5}, and a count of 0 gives an
// empty object.
inline core::json::Object read_params(std::istringstream& in) {
    core::json::Object o;
    std::size_t count = 0;
    in >> count;
    for (std::size_t i = 0; i < count; ++i) {
        std::string key, type, value;
        in >> key >> type >> value;
        if (type == "u")
            o[key] = core::json::Value(static_cast<std::uint64_t>(std::stoull(value)));
        else
            o[key] = core::json::Value(real(value));
    }
    return o;
}

// Float bounds are read as strings so real can parse them; "int" takes lo hi n and "cat" takes k
// n.
inline core::Block read_block(std::istringstream& in) {
    std::string kind;
    in >> kind;
    if (kind == "float") {
        std::string lo, hi;
        std::uint64_t n;
        in >> lo >> hi >> n;
        return core::Block::float_block(real(lo), real(hi), n);
    }
    if (kind == "int") {
        std::int64_t lo, hi;
        std::uint64_t n;
        in >> lo >> hi >> n;
        return core::Block::int_block(lo, hi, n);
    }
    if (kind == "cat") {
        std::uint32_t k;
        std::uint64_t n;
        in >> k >> n;
        return core::Block::categorical(k, n);
    }
    // Every other kind reads only n: "perm" gives a permutation and any other word a binary block,
    // e.g. "bin 8" gives binary(8).
    std::uint64_t n;
    in >> n;
    return kind == "perm" ? core::Block::permutation(n) : core::Block::binary(n);
}

// Reads b.n tokens per block in the order of `blocks`, so the record must follow the space's block
// order.
inline core::Genotype read_genotype(std::istringstream& in, const std::vector<core::Block>& blocks) {
    core::Genotype g;
    for (const core::Block& b : blocks) {
        switch (b.kind) {
            case core::BlockKind::Float: {
                std::vector<double> v(b.n);
                for (double& x : v) {
                    std::string t;
                    in >> t;
                    x = real(t);
                }
                g.push_back(core::BlockValues::floats(std::move(v)));
                break;
            }
            case core::BlockKind::Int: {
                std::vector<std::int64_t> v(b.n);
                for (auto& x : v) in >> x;
                g.push_back(core::BlockValues::ints(std::move(v)));
                break;
            }
            // Categorical and permutation values are both read as 32-bit unsigned integers and
            // differ only in the BlockValues constructor.
            case core::BlockKind::Categorical:
            case core::BlockKind::Permutation: {
                std::vector<std::uint32_t> v(b.n);
                for (auto& x : v) in >> x;
                g.push_back(b.kind == core::BlockKind::Permutation ? core::BlockValues::permutation(std::move(v))
                                                                   : core::BlockValues::categories(std::move(v)));
                break;
            }
            case core::BlockKind::Binary: {
                std::vector<std::uint8_t> v(b.n);
                for (auto& x : v) {
                    // Read as unsigned and then narrowed, because extracting straight into uint8_t
                    // would read a character instead of a number.
                    unsigned bit;
                    in >> bit;
                    x = static_cast<std::uint8_t>(bit);
                }
                g.push_back(core::BlockValues::bits(std::move(v)));
                break;
            }
        }
    }
    return g;
}

// Each case is a header "case label component seed" followed by lines params, subs, space, pop,
// children (each count line followed by that many lines), next and end; blank lines are skipped
// only where a header is expected.
inline std::vector<OracleCase> load_cases() {
    std::ifstream file(MOVRA_SOURCE_DIR "/tests/cpp/components/data/ga_cases.txt");
    if (!file) throw std::runtime_error("cannot open ga_cases.txt");
    std::vector<OracleCase> cases;
    std::string line;
    // Each call returns a fresh stream over the next line; reaching end of file inside a case
    // throws.
    auto next_line = [&]() {
        if (!std::getline(file, line)) throw std::runtime_error("ga_cases.txt ends early");
        return std::istringstream(line);
    };
    auto expect = [](std::istringstream& in, const char* word) {
        std::string w;
        in >> w;
        if (w != word) throw std::runtime_error(std::string("ga_cases.txt: expected ") + word);
    };
    while (std::getline(file, line)) {
        if (line.empty()) continue;
        OracleCase c;
        std::istringstream head(line);
        expect(head, "case");
        head >> c.label >> c.component >> c.seed;
        {
            auto in = next_line();
            expect(in, "params");
            c.params = read_params(in);
        }
        {
            auto in = next_line();
            expect(in, "subs");
            std::size_t n;
            in >> n;
            // Each sub line is a kind followed by read_params' format; the kind is added to the
            // object, and the resulting {"blocks": ...} replaces the params line's object
            // entirely.
            if (n > 0) {
                core::json::Array subs;
                for (std::size_t i = 0; i < n; ++i) {
                    auto s = next_line();
                    std::string kind;
                    s >> kind;
                    core::json::Object o = read_params(s);
                    o["kind"] = core::json::Value(kind);
                    subs.emplace_back(std::move(o));
                }
                core::json::Object p;
                p["blocks"] = core::json::Value(std::move(subs));
                c.params = std::move(p);
            }
        }
        {
            auto in = next_line();
            expect(in, "space");
            std::size_t n;
            in >> n;
            for (std::size_t i = 0; i < n; ++i) {
                auto b = next_line();
                c.blocks.push_back(read_block(b));
            }
        }
        {
            auto in = next_line();
            expect(in, "pop");
            std::size_t n;
            in >> n;
            for (std::size_t i = 0; i < n; ++i) {
                auto m = next_line();
                std::string f;
                // A member line starts with its fitness and then holds the genotype laid out by
                // c.blocks, which is why the space section must come before pop.
                m >> f;
                c.pop.fitness.push_back(real(f));
                c.pop.individuals.push_back(read_genotype(m, c.blocks));
            }
        }
        {
            auto in = next_line();
            expect(in, "children");
            std::size_t n;
            in >> n;
            for (std::size_t i = 0; i < n; ++i) {
                auto m = next_line();
                // Child lines carry the genotype only, with no fitness.
                c.children.push_back(read_genotype(m, c.blocks));
            }
        }
        {
            auto in = next_line();
            expect(in, "next");
            in >> c.next;
        }
        {
            auto in = next_line();
            // The closing "end" line must be present, so a wrong count earlier in the case throws
            // instead of shifting into the next case.
            expect(in, "end");
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

}  // namespace gatest
