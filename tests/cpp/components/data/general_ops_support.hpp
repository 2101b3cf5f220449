// Test helpers for the general operators: the oracle file written by
// general_ops_oracle.py, genotypes parsed from its records, a sphere problem
// and a call context built around a stream and a space.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/component.hpp"

namespace movra::optest {

using core::BlockValues;
using core::Genotype;

// Cases of the oracle file: name -> records, each record a list of tokens.
inline const std::map<std::string, std::vector<std::vector<std::string>>>& oracle() {
    static const auto cases = [] {
        std::map<std::string, std::vector<std::vector<std::string>>> out;
        std::ifstream in(MOVRA_SOURCE_DIR "/tests/cpp/components/data/general_ops_draws.txt");
        if (!in) throw std::runtime_error("oracle data missing");
        std::string line, current;
        while (std::getline(in, line)) {
            std::istringstream ss(line);
            std::vector<std::string> toks;
            for (std::string t; ss >> t;) toks.push_back(t);
            if (toks.empty()) continue;
            if (toks[0] == "case") {
                current = toks.at(1);
                out[current];
                continue;
            }
            out.at(current).push_back(std::move(toks));
        }
        return out;
    }();
    return cases;
}

inline const std::vector<std::vector<std::string>>& oracle_case(const std::string& name) {
    auto it = oracle().find(name);
    if (it == oracle().end()) throw std::runtime_error("no oracle case " + name);
    return it->second;
}

inline double real(const std::string& tok) { return std::strtod(tok.c_str(), nullptr); }
inline std::uint64_t u64(const std::string& tok) { return std::strtoull(tok.c_str(), nullptr, 10); }

inline std::vector<double> reals(const std::vector<std::string>& rec, std::size_t from = 1) {
    std::vector<double> out;
    for (std::size_t i = from; i < rec.size(); ++i) out.push_back(real(rec[i]));
    return out;
}

// "float 3 a b c int 2 x y ..." -> one BlockValues per block.
inline Genotype parse_genotype(const std::vector<std::string>& toks) {
    Genotype g;
    std::size_t i = 0;
    while (i < toks.size()) {
        const std::string kind = toks[i++];
        const std::size_t n = std::stoull(toks[i++]);
        if (kind == "float") {
            std::vector<double> v;
            for (std::size_t j = 0; j < n; ++j) v.push_back(real(toks[i++]));
            g.push_back(BlockValues::floats(std::move(v)));
        } else if (kind == "int") {
            std::vector<std::int64_t> v;
            for (std::size_t j = 0; j < n; ++j) v.push_back(std::stoll(toks[i++]));
            g.push_back(BlockValues::ints(std::move(v)));
        } else {
            std::vector<std::uint32_t> v;
            for (std::size_t j = 0; j < n; ++j) v.push_back(static_cast<std::uint32_t>(std::stoul(toks[i++])));
            if (kind == "cat") g.push_back(BlockValues::categories(std::move(v)));
            else if (kind == "perm") g.push_back(BlockValues::permutation(std::move(v)));
            else {
                std::vector<std::uint8_t> bits(v.begin(), v.end());
                g.push_back(BlockValues::bits(std::move(bits)));
            }
        }
    }
    return g;
}

// Bitwise equality of doubles, so NaN == NaN and -0 != +0.
inline bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Sum of squares over every float coordinate, in block and index order.
class Sphere final : public core::Problem {
public:
    explicit Sphere(core::SearchSpace space) : space_(std::move(space)) {}
    const core::SearchSpace& space() const override { return space_; }
    std::vector<double> evaluate_batch(std::span<const Genotype> batch) const override {
        std::vector<double> out;
        out.reserve(batch.size());
        for (const Genotype& g : batch) {
            double acc = 0.0;
            for (const BlockValues& b : g)
                if (b.kind() == core::BlockKind::Float)
                    for (double x : b.as_float()) acc = acc + x * x;
            out.push_back(acc);
        }
        return out;
    }
    std::optional<double> optimum() const override { return 0.0; }

private:
    core::SearchSpace space_;
};

// Everything a component call needs, owned in one place.
struct CtxHolder {
    explicit CtxHolder(core::SearchSpace s, core::RngStream r = core::RngStream::from_master(1, {0}),
                       std::uint64_t budget = 1'000'000)
        : space(std::move(s)), rng(r), problem(space), eval(problem, budget) {}

    core::Ctx ctx(std::uint64_t iteration = 0) { return core::Ctx{space, rng, bb, eval, iteration}; }

    core::SearchSpace space;
    core::RngStream rng;
    core::Blackboard bb;
    Sphere problem;
    core::Evaluator eval;
};

inline core::SearchSpace float_space(std::vector<std::pair<double, double>> bounds_per_block,
                                     std::vector<std::uint64_t> sizes) {
    std::vector<core::Block> blocks;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        blocks.push_back(core::Block::float_block(bounds_per_block[i].first,
                                                  bounds_per_block[i].second, sizes[i]));
    return core::SearchSpace::checked(std::move(blocks));
}

inline Genotype floats(std::vector<double> v) { return {BlockValues::floats(std::move(v))}; }

}  // namespace movra::optest
