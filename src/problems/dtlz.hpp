// The DTLZ suite of scalable test problems DTLZ1 to DTLZ9 with any number
// m >= 2 of objectives over one float block on [0, 1]; DTLZ8 and DTLZ9 are
// constrained. Each offers a sample of its Pareto front where one is known.
#pragma once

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

namespace dtlz_error {
struct InvalidWhich {
    std::uint32_t which = 0;
    bool operator==(const InvalidWhich&) const = default;
};
struct TooFewObjectives {
    std::size_t m = 0;
    bool operator==(const TooFewObjectives&) const = default;
};
struct DimBelowObjectives {
    std::size_t dim = 0;
    std::size_t m = 0;
    bool operator==(const DimBelowObjectives&) const = default;
};
struct DimNotAboveObjectives {
    std::size_t dim = 0;
    std::size_t m = 0;
    bool operator==(const DimNotAboveObjectives&) const = default;
};
}  // namespace dtlz_error

class DtlzError
    : public core::ErrorCases<dtlz_error::InvalidWhich, dtlz_error::TooFewObjectives,
                             dtlz_error::DimBelowObjectives, dtlz_error::DimNotAboveObjectives> {
public:
    using ErrorCases::ErrorCases;
    enum class Kind { InvalidWhich, TooFewObjectives, DimBelowObjectives, DimNotAboveObjectives };
    Kind kind() const { return static_cast<Kind>(index()); }
    std::string display() const;
};

class Dtlz final : public core::MoProblem {
public:
    // Checks in order: which in 1..9, m >= 2, dim >= m, and dim > m for
    // DTLZ8 and DTLZ9.
    static core::Result<Dtlz, DtlzError> make(std::uint32_t which, std::size_t m, std::size_t dim);

    std::uint32_t which() const { return which_; }
    std::size_t m() const { return m_; }
    std::size_t dim() const { return dim_; }

    // The m objectives of x (DTLZ1 to DTLZ7 need at least m - 1 values).
    std::vector<double> eval_one(std::span<const double> x) const;
    // The objectives of DTLZ8 and DTLZ9, one per block of x: block j is
    // x[j*N/m, (j+1)*N/m), N = x.size(), m = f.size().
    void dtlz89_blocks(std::span<const double> x, std::span<double> f) const;
    // The constraint values (>= 0 holds) of the objectives f (m >= 1 values):
    // m of them for DTLZ8, m - 1 for DTLZ9.
    static std::vector<double> dtlz8_constraints(std::span<const double> f);
    static std::vector<double> dtlz9_constraints(std::span<const double> f);

    // Objectives from the distance value g and the m - 1 positions y.
    static void cosine_cascade(double g, std::span<const double> y, std::span<double> f);
    static void dtlz1_f(double g, std::span<const double> y, std::span<double> f);
    static void dtlz7_f(std::span<const double> y, double g, std::span<double> f);

    const core::SearchSpace& space() const override { return space_; }
    std::size_t n_objectives() const override { return m_; }
    // A genotype without a real-valued first block gets m values +inf.
    core::Rows evaluate_batch(std::span<const core::Genotype> batch) const override;
    // Lattice fronts (DTLZ1-4, DTLZ7) hold q^(m-1) >= n points; DTLZ5, DTLZ6
    // and DTLZ9 exactly n, for m <= 3 only; DTLZ8 none. n = 0: empty.
    std::optional<core::Rows> pareto_front(std::size_t n) const override;
    // DTLZ8 and DTLZ9 only; a genotype without a real-valued first block gets
    // a row of -inf.
    std::optional<core::Rows> evaluate_constraints_batch(
        std::span<const core::Genotype> batch) const override;

private:
    Dtlz() = default;
    double g_value(std::span<const double> xm) const;
    core::SearchSpace space_;
    std::size_t m_ = 0;
    std::size_t dim_ = 0;
    std::uint32_t which_ = 0;
};

// The two pieces of DTLZ7's front along each of its first m - 1 axes.
std::vector<front_lattice::Segment> dtlz7_axis_segments();

// q values along one of DTLZ7's first m - 1 axes: the pieces found by the
// scan (on every call), sampled by their shares of q.
std::vector<double> sample_dtlz7_axis(std::size_t q);

}  // namespace movra::problems
