// The sphere the C++ benchmarks run on: the sum of (x_i - shift)^2 over one
// float block [-5, 5]^dim, one plain loop in coordinate order, so that the
// problem's own cost stays small and plain beside the engine's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/problem.hpp"
#include "core/space.hpp"

namespace movra::bench {

class Sphere final : public core::Problem {
public:
    explicit Sphere(std::uint64_t dim, double shift = 0.0)
        : space_(core::SearchSpace::checked({core::Block::float_block(-5.0, 5.0, dim)})), shift_(shift) {}
    const core::SearchSpace& space() const override { return space_; }
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override {
        std::vector<double> out(batch.size());
        for (std::size_t i = 0; i < batch.size(); ++i) {
            double acc = 0.0;
            for (double x : batch[i][0].as_float()) {
                const double d = x - shift_;
                acc = acc + d * d;
            }
            out[i] = acc;
        }
        return out;
    }

private:
    core::SearchSpace space_;
    double shift_;
};

}  // namespace movra::bench
