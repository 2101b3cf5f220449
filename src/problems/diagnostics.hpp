// Small diagnostic problems that exercise the engine on discrete blocks, one
// block each, all minimised to a known optimum of 0: OneMax counts false bits,
// IntQuadratic is the squared distance to a seeded integer target, CatMatch
// counts the positions that differ from a seeded categorical target.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error_cases.hpp"
#include "core/problem.hpp"
#include "core/result.hpp"
#include "core/space.hpp"

namespace movra::problems {

// Master seed of every IntQuadratic target: the target depends only on
// (lo, hi, dim).
inline constexpr std::uint64_t INT_QUADRATIC_MASTER_SEED = 20260901;

// Arguments from which no target can be drawn.
namespace diagnostic_error {

// CatMatch: no categories for a non-empty target.
struct NoCategories {
    std::uint64_t n = 0;  // the dimension asked for
    bool operator==(const NoCategories&) const = default;
};
// IntQuadratic: hi - lo + 1 = 2^64, no uniform draw covers the range.
struct FullIntRange {
    std::int64_t lo = 0;
    std::int64_t hi = 0;
    bool operator==(const FullIntRange&) const = default;
};

}  // namespace diagnostic_error

class DiagnosticError
    : public core::ErrorCases<diagnostic_error::NoCategories, diagnostic_error::FullIntRange> {
public:
    enum class Kind { NoCategories, FullIntRange };
    using ErrorCases::ErrorCases;

    static DiagnosticError no_categories(std::uint64_t n) { return diagnostic_error::NoCategories{n}; }
    static DiagnosticError full_int_range(std::int64_t lo, std::int64_t hi) {
        return diagnostic_error::FullIntRange{lo, hi};
    }

    Kind kind() const { return static_cast<Kind>(index()); }
    std::string display() const;
};

class OneMax final : public core::Problem {
public:
    explicit OneMax(std::uint64_t n_bits);

    std::uint64_t n_bits() const { return n_bits_; }

    const core::SearchSpace& space() const override { return space_; }
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override;
    std::optional<double> optimum() const override { return 0.0; }

private:
    core::SearchSpace space_;
    std::uint64_t n_bits_;
};

class IntQuadratic final : public core::Problem {
public:
    // lo < hi is required (an internal fault otherwise); the full 64-bit
    // range is refused because no target can be drawn uniformly from it.
    static core::Result<IntQuadratic, DiagnosticError> make(std::int64_t lo, std::int64_t hi,
                                                            std::uint64_t dim);

    const std::vector<std::int64_t>& target() const { return target_; }

    const core::SearchSpace& space() const override { return space_; }
    // Sum of squared differences in index order, each difference and square
    // exact (128-bit) and rounded once to a double; the sum starts at -0.0.
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override;
    std::optional<double> optimum() const override { return 0.0; }

private:
    IntQuadratic() = default;
    std::vector<std::int64_t> target_;
    core::SearchSpace space_;
};

class CatMatch final : public core::Problem {
public:
    // k = 0 is refused unless dim = 0.
    static core::Result<CatMatch, DiagnosticError> make(std::uint32_t n_categories,
                                                        std::uint64_t dim, std::uint64_t seed);

    const std::vector<std::uint32_t>& target() const { return target_; }
    std::uint32_t n_categories() const { return n_categories_; }

    const core::SearchSpace& space() const override { return space_; }
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override;
    std::optional<double> optimum() const override { return 0.0; }

private:
    CatMatch() = default;
    std::vector<std::uint32_t> target_;
    core::SearchSpace space_;
    std::uint32_t n_categories_ = 0;
};

}  // namespace movra::problems
