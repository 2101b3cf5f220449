// Run planning: an experiment spec becomes the ordered list of its runs,
// after every algorithm has been checked against every problem. A plan never
// holds two runs with the same identity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "core/spec.hpp"
#include "experiments/experiment.hpp"
#include "logs/errors.hpp"

namespace movra::experiments {

// The identity of one run; equal and hashed on all seven fields.
struct RunKey {
    std::string algo;  // the algorithm entry's name
    std::uint32_t fid = 0;
    std::uint64_t dim = 0;
    std::uint32_t instance = 0;
    std::uint64_t seed = 0;
    std::uint64_t budget = 0;
    std::string suite;  // "movra-bbob" for every planned run

    bool operator==(const RunKey&) const = default;
};

struct RunKeyHash {
    std::size_t operator()(const RunKey& k) const;
};

// One run ready to execute. `spec` is its own (built for its dimension and
// budget); `seed` is the engine's master seed and `seed_index` (the seed's
// position in the spec) its run id.
struct PlannedRun {
    core::AlgorithmSpec spec;
    RunKey key;
    std::uint32_t fid = 0;
    std::uint64_t dim = 0;
    std::uint32_t instance = 0;
    std::uint64_t seed = 0;
    std::uint64_t seed_index = 0;
};

// The suite every planned key carries: "movra-bbob".
std::string default_suite();

// "bbob/f{fid}d{dim}", the problem as messages name it.
std::string problem_label(std::uint32_t fid, std::uint64_t dim);

// The runs of `spec` in plan order: algorithms, problems, instances, seeds
// (seed_index counting from 0), budgets, outermost first. Checks first, in
// this order, the first failure ending planning:
//   - `budgets` is not empty;
//   - (nothing more when there are no algorithms or no problems: empty plan)
//   - every algorithm name is a single folder name and no two are equal;
//   - for each algorithm, each problem: the suite is "bbob", the instance
//     list is not empty, the BBOB problem builds on the first instance, the
//     entry builds with the first budget and its spec validates against the
//     problem's space;
//   - (nothing more when there are no seeds: empty plan)
//   - no seed, budget, or (fid, dim, instance) is listed twice, so no two
//     runs share a key.
core::Result<std::vector<PlannedRun>, logs::ExperimentError> enumerate(const ExperimentSpec& spec);

}  // namespace movra::experiments

template <>
struct std::hash<movra::experiments::RunKey> : movra::experiments::RunKeyHash {};
