// A small problem over a space mixing float, int, categorical and binary
// blocks, so that mixed-space algorithms can be run end to end from Python.
// Its value is a plain sum with a known minimum of -5*n_float - 5*n_int.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/problem.hpp"
#include "core/space.hpp"

namespace movra::python {

class MixedDiagnostic final : public core::Problem {
public:
    // Four blocks, always in this order and always all four: float [-5, 5]^n_float,
    // int [-5, 5]^n_int, categorical with k_cat categories of length n_cat,
    // binary of length n_bin.
    MixedDiagnostic(std::uint64_t n_float, std::uint64_t n_int, std::uint32_t k_cat,
                    std::uint64_t n_cat, std::uint64_t n_bin);

    const core::SearchSpace& space() const override { return space_; }
    // Per block, by the values' own kind: floats summed, ints summed, one per
    // non-zero category, one per false bit; permutations count nothing.
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override;

private:
    core::SearchSpace space_;
};

}  // namespace movra::python
