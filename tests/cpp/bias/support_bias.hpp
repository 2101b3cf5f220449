// What the bias tests share: algorithm specs, rows of positions, and the
// field-by-field comparison of scan results (bit for bit).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bias/central.hpp"
#include "bias/structural.hpp"
#include "core/spec.hpp"
#include "stats/rows.hpp"

namespace movra::bias::testing {

// Uniform random search, the algorithm that has no bias of its own.
core::AlgorithmSpec random_search(std::uint64_t pop_size = 10, std::uint64_t budget = 100);
// A (mu + lambda) ES with Gaussian steps of `sigma` and the clamp boundary
// rule: steps that leave the box land on its faces.
core::AlgorithmSpec es_clamp(std::uint64_t pop_size = 10, std::uint64_t budget = 100,
                             double sigma = 0.5);
// A spec whose initialiser builds permutations: refused on a float space.
core::AlgorithmSpec permutation_spec();

stats::Matrix rows(const std::vector<std::vector<double>>& r);

// Counts the calls of a scan's before-run check.
struct CountingCheck {
    int* calls;
    void operator()() const { ++*calls; }
};

void expect_same(const StructuralBiasResult& a, const StructuralBiasResult& b);
void expect_same(const CentralBiasResult& a, const CentralBiasResult& b);

}  // namespace movra::bias::testing
