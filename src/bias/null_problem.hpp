// The null problem of the structural-bias analysis: the unit hypercube, and
// every evaluation an independent uniform draw that ignores the point. An
// algorithm without structural bias ends its runs uniformly spread on it.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "core/problem.hpp"
#include "core/rng.hpp"
#include "core/space.hpp"

namespace movra::bias {

inline constexpr double F0_LO = 0.0;
inline constexpr double F0_HI = 1.0;
inline constexpr std::uint64_t kF0SeedOffset = 45477;
inline constexpr std::uint64_t kF0StreamId = 3000000;

class F0Random final : public core::Problem {
public:
    // The stream is seeded from seed + 45477 (mod 2^64) along the path
    // [3000000]; dim 0 gives an empty float block.
    F0Random(std::size_t dim, std::uint64_t seed);

    const core::SearchSpace& space() const override { return space_; }
    // One draw per genotype, the whole batch under one lock.
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override;
    std::optional<double> optimum() const override { return std::nullopt; }

private:
    core::SearchSpace space_;
    mutable std::mutex mutex_;
    mutable core::RngStream rng_;
    mutable bool poisoned_ = false;
};

}  // namespace movra::bias
