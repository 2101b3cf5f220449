// Test helpers for the general operators: the oracle file written by
// general_ops_oracle.py, genotypes parsed from its records, a sphere problem
// and a call context built around a stream and a space.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/component.hpp"
#include "support/oracle_files.hpp"

namespace movra::optest {

using core::BlockValues;
using core::Genotype;
using testkit::real;
using testkit::reals;
using testkit::same_bits;
using testkit::u64;

// Cases of the oracle file: name -> records, each record a list of tokens.
inline const testkit::OracleCases& oracle() {
    static const testkit::OracleCases cases =
        testkit::read_oracle(MOVRA_SOURCE_DIR "/tests/cpp/components/data/general_ops_draws.txt");
    return cases;
}

inline const std::vector<testkit::OracleRecord>& oracle_case(const std::string& name) {
    return testkit::oracle_case(oracle(), name);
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
