// The ZDT suite of two-objective test problems: ZDT1, ZDT2, ZDT3, ZDT4 and
// ZDT6 over float blocks (`Zdt`) and the binary-coded ZDT5 (`Zdt5`), all
// minimised and unconstrained, each with a sample of its Pareto front.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error_cases.hpp"
#include "core/mo.hpp"
#include "core/result.hpp"
#include "problems/front_lattice.hpp"

namespace movra::problems {

namespace zdt_error {
struct InvalidWhich {
    std::uint32_t which = 0;
    bool operator==(const InvalidWhich&) const = default;
};
struct DimTooSmall {
    bool operator==(const DimTooSmall&) const = default;
};
}  // namespace zdt_error

class ZdtError : public core::ErrorCases<zdt_error::InvalidWhich, zdt_error::DimTooSmall> {
public:
    using ErrorCases::ErrorCases;
    enum class Kind { InvalidWhich, DimTooSmall };
    Kind kind() const { return static_cast<Kind>(index()); }
    std::string display() const;
};

class Zdt final : public core::MoProblem {
public:
    // `which` is checked first (1, 2, 3, 4 or 6), then dim >= 2.
    static core::Result<Zdt, ZdtError> make(std::uint32_t which, std::size_t dim);

    std::uint32_t which() const { return which_; }
    std::size_t dim() const { return dim_; }

    // (f1, f2) of the decision values x (at least one value; the formulas
    // use x's own length).
    std::array<double, 2> eval_one(std::span<const double> x) const;

    const core::SearchSpace& space() const override { return space_; }
    std::size_t n_objectives() const override { return 2; }
    // A genotype whose blocks do not fit gets (+inf, +inf).
    core::Rows evaluate_batch(std::span<const core::Genotype> batch) const override;
    // Exactly n points in ascending f1 (never absent).
    std::optional<core::Rows> pareto_front(std::size_t n) const override;

private:
    Zdt() = default;
    core::SearchSpace space_;
    std::size_t dim_ = 0;
    std::uint32_t which_ = 0;
};

// ZDT5 over one 30-bit block followed by ten 5-bit blocks.
class Zdt5 final : public core::MoProblem {
public:
    Zdt5();

    // (f1, f2) from the first block's bits and the other blocks' bit lists.
    static std::array<double, 2> eval_one(std::span<const std::uint8_t> first,
                                          std::span<const core::BlockValues> rest);

    const core::SearchSpace& space() const override { return space_; }
    std::size_t n_objectives() const override { return 2; }
    core::Rows evaluate_batch(std::span<const core::Genotype> batch) const override;
    // min(n, 31) points, one per number of ones in the first block (n = 1: (1, 10)).
    std::optional<core::Rows> pareto_front(std::size_t n) const override;

private:
    core::SearchSpace space_;
};

// The five pieces of ZDT3's disconnected front along f1, as the grid scan
// finds them.
std::vector<front_lattice::Segment> zdt3_segments();

// n points of ZDT3's front in ascending f1: the pieces found by the scan
// (on every call), sampled by their shares of n.
core::Rows sample_zdt3(std::size_t n);

}  // namespace movra::problems
