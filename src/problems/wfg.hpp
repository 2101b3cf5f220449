// The WFG test suite, WFG1 to WFG9, with any number M >= 2 of objectives, k
// position-related and l distance-related variables (one float block of one
// variable each, variable i on [0, 2i]). Minimised, unconstrained; WFG3 to
// WFG9 offer a sample of their Pareto front.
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

namespace movra::problems {

namespace wfg_error {
struct WhichOutOfRange {
    std::uint32_t which = 0;
    bool operator==(const WhichOutOfRange&) const = default;
};
struct TooFewObjectives {
    std::size_t m = 0;
    bool operator==(const TooFewObjectives&) const = default;
};
struct BadPositionCount {
    std::size_t k = 0;
    std::size_t m = 0;
    bool operator==(const BadPositionCount&) const = default;
};
struct ZeroDistanceCount {
    std::size_t l = 0;
    bool operator==(const ZeroDistanceCount&) const = default;
};
struct OddDistanceCount {
    std::uint32_t which = 0;
    std::size_t l = 0;
    bool operator==(const OddDistanceCount&) const = default;
};
}  // namespace wfg_error

class WfgError
    : public core::ErrorCases<wfg_error::WhichOutOfRange, wfg_error::TooFewObjectives,
                             wfg_error::BadPositionCount, wfg_error::ZeroDistanceCount,
                             wfg_error::OddDistanceCount> {
public:
    using ErrorCases::ErrorCases;
    enum class Kind {
        WhichOutOfRange,
        TooFewObjectives,
        BadPositionCount,
        ZeroDistanceCount,
        OddDistanceCount
    };
    Kind kind() const { return static_cast<Kind>(index()); }
    std::string display() const;
};

class Wfg final : public core::MoProblem {
public:
    // Checks in order: which in 1..9, m >= 2, k > 0 and divisible by m - 1,
    // l > 0, and l even for WFG2 and WFG3.
    static core::Result<Wfg, WfgError> make(std::uint32_t which, std::size_t m, std::size_t k,
                                            std::size_t l);

    std::uint32_t which() const { return which_; }
    std::size_t m() const { return m_; }
    std::size_t k() const { return k_; }
    std::size_t l() const { return l_; }
    std::size_t n() const { return k_ + l_; }

    // The m objectives of the n variables z (not bound-checked).
    std::vector<double> eval_one(std::span<const double> z) const;

    // Front points: WFG3's degenerate line at parameter t, and the concave
    // front of WFG4 to WFG9 at position coordinates c (m - 1 values).
    static std::vector<double> wfg3_front_point(std::size_t m, double t);
    static std::vector<double> wfg_concave_front_point(std::size_t m, std::span<const double> c);

    const core::SearchSpace& space() const override { return space_; }
    std::size_t n_objectives() const override { return m_; }
    // A genotype that is not n float blocks of one value each gets m values +inf.
    core::Rows evaluate_batch(std::span<const core::Genotype> batch) const override;
    // Absent for WFG1 and WFG2; WFG3: exactly n points; WFG4 to WFG9: a
    // lattice of q^(m-1) >= n points. n = 0: empty for every problem.
    std::optional<core::Rows> pareto_front(std::size_t n) const override;

private:
    Wfg() = default;
    struct Scratch;
    void eval_into(std::span<const double> z, Scratch& s, std::span<double> f) const;

    core::SearchSpace space_;
    std::size_t m_ = 0;
    std::size_t k_ = 0;
    std::size_t l_ = 0;
    std::uint32_t which_ = 0;
    std::vector<std::uint8_t> a_;
};

}  // namespace movra::problems
