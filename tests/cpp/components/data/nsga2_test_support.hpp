// Test support for NSGA-II: small multi-objective problems over any space
// (counting their evaluations), settings with every field filled, and an
// observer that records the batches it is shown. The stream helpers for draw
// counts are in ga_test_support.hpp.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "components/nsga2/nsga2.hpp"
#include "core/mo.hpp"
#include "core/space.hpp"

namespace nsga2test {

using namespace movra;
using core::BlockKind;
using core::Genotype;
using core::Rows;

// Two objectives from every value of every block (bits and categories as
// numbers): the sum of the values and the sum of their squared distance to
// 1. With `constrained`, one constraint row per genotype: 1 - sum (>= 0 holds)
// and a second that always holds.
class ToyProblem : public core::MoProblem {
public:
    explicit ToyProblem(core::SearchSpace space, bool constrained = false)
        : space_(std::move(space)), constrained_(constrained) {}

    const core::SearchSpace& space() const override { return space_; }
    std::size_t n_objectives() const override { return 2; }
    Rows evaluate_batch(std::span<const Genotype> batch) const override {
        ++batches;
        evaluated += batch.size();
        Rows rows;
        for (const Genotype& g : batch) {
            double s = 0.0, d = 0.0;
            for (double v : values(g)) {
                s += v;
                d += (v - 1.0) * (v - 1.0);
            }
            rows.push_back({s, d});
        }
        return rows;
    }
    std::optional<Rows> pareto_front(std::size_t) const override { return std::nullopt; }
    std::optional<Rows> evaluate_constraints_batch(std::span<const Genotype> batch) const override {
        if (!constrained_) return std::nullopt;
        Rows rows;
        for (const Genotype& g : batch) {
            double s = 0.0;
            for (double v : values(g)) s += v;
            rows.push_back({limit - s, 2.0});
        }
        return rows;
    }

    static std::vector<double> values(const Genotype& g) {
        std::vector<double> out;
        for (const auto& b : g) switch (b.kind()) {
                case BlockKind::Float: for (double v : b.as_float()) out.push_back(v); break;
                case BlockKind::Int: for (auto v : b.as_int()) out.push_back(static_cast<double>(v)); break;
                case BlockKind::Categorical: for (auto v : b.as_categorical()) out.push_back(v); break;
                case BlockKind::Binary: for (auto v : b.as_binary()) out.push_back(v); break;
                case BlockKind::Permutation: for (auto v : b.as_permutation()) out.push_back(v); break;
            }
        return out;
    }

    double limit = 1.0;
    mutable std::size_t batches = 0;
    mutable std::size_t evaluated = 0;

private:
    core::SearchSpace space_;
    bool constrained_;
};

inline core::SearchSpace space(std::vector<core::Block> blocks) {
    return core::SearchSpace::make(std::move(blocks)).value();
}

inline components::Nsga2Config settings(std::size_t pop, std::uint64_t budget, std::uint64_t seed = 0) {
    return components::nsga2_defaults(pop, budget, seed);
}

struct Batch {
    std::uint64_t first = 0;
    std::vector<Genotype> genotypes;
    Rows objectives;
    std::optional<std::vector<double>> violations;
};

class Recorder : public components::Nsga2Observer {
public:
    void on_batch(std::uint64_t first, std::span<const Genotype> genotypes,
                  std::span<const std::vector<double>> objectives,
                  std::optional<std::span<const double>> violations) override {
        Batch b{first, {genotypes.begin(), genotypes.end()}, {objectives.begin(), objectives.end()}, std::nullopt};
        if (violations) b.violations.emplace(violations->begin(), violations->end());
        batches.push_back(std::move(b));
    }
    std::vector<Batch> batches;
};

}  // namespace nsga2test
