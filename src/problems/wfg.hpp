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

    // The named transitions and the shape stage (defined in wfg_transforms.cpp
    // beside the transformations they are made of). y holds n values, k of
    // them position values; t holds one value per objective.
    static void wfg1_t1(std::span<double> y, std::size_t k);
    // Pairs of distance values reduced to one each, in place; returns the new
    // length k + (n - k)/2.
    static std::size_t wfg2_t2(std::span<double> y, std::size_t k);
    // One mean per position group, then the mean of the distance part: t.size() values.
    static void wfg2_t3(std::span<const double> y, std::size_t k, std::span<double> t);
    static void wfg6_t2(std::span<const double> y, std::size_t k, std::span<double> t);
    static void wfg4_t1(std::span<double> y);
    static void wfg5_t1(std::span<double> y);
    // Replaces every value v of y by f(v), keeping length and order.
    template <class F>
    static void elementwise(std::span<double> y, F f) {
        for (double& v : y) v = f(v);
    }
    // x_i = (t_i - 0.5) * max(t_M, A_i) + 0.5 for i < M, x_M = t_M.
    static void calculate_x(std::span<const double> t, std::span<const std::uint8_t> a,
                            std::span<double> x);
    // S = (2, 4, ..., 2M).
    static std::vector<double> s_vec(std::size_t m);
    // The shape stage of WFG4 to WFG9: x = calculate_x(t, all ones) (left in x),
    // concave shapes, f_m = h_m * 2m + x_M. M = t.size() = x.size() = f.size().
    static void eval_concave(std::span<const double> t, std::span<double> x, std::span<double> f);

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
    // Dispatches on `which` to the evaluator of the problem.
    void eval_into(std::span<const double> z, Scratch& s, std::span<double> f) const;
    // The evaluators: the m objectives of the n variables z into f, working in s.
    void eval_wfg1(std::span<const double> z, Scratch& s, std::span<double> f) const;
    void eval_wfg2(std::span<const double> z, Scratch& s, std::span<double> f) const;
    void eval_wfg3(std::span<const double> z, Scratch& s, std::span<double> f) const;
    void eval_wfg4(std::span<const double> z, Scratch& s, std::span<double> f) const;
    void eval_wfg5(std::span<const double> z, Scratch& s, std::span<double> f) const;
    void eval_wfg6(std::span<const double> z, Scratch& s, std::span<double> f) const;
    void eval_wfg7(std::span<const double> z, Scratch& s, std::span<double> f) const;
    void eval_wfg8(std::span<const double> z, Scratch& s, std::span<double> f) const;
    void eval_wfg9(std::span<const double> z, Scratch& s, std::span<double> f) const;
    // y = z_i / 2i, the variables on [0, 1], in s.y.
    std::span<double> normalise(std::span<const double> z, Scratch& s) const;
    // WFG1 to WFG3's shape stage: x = calculate_x(t, A), then f_m = h(x, m) * 2m + x_M.
    template <class H>
    void shape_stage(Scratch& s, std::span<double> f, H h) const;

    core::SearchSpace space_;
    std::size_t m_ = 0;
    std::size_t k_ = 0;
    std::size_t l_ = 0;
    std::uint32_t which_ = 0;
    std::vector<std::uint8_t> a_;
};

}  // namespace movra::problems
