// What the three CEC suites share: the parsed data of one function at one
// dimension (read once per process and shared), the hybrid and composition
// schemes driven by per-suite tables, the shape of their construction errors,
// the one-point direct evaluation and the problem scaffold every suite's
// problem is built on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/error_cases.hpp"
#include "core/fault.hpp"
#include "core/problem.hpp"
#include "core/result.hpp"
#include "core/space.hpp"
#include "problems/cec_basics.hpp"
#include "problems/cec_data.hpp"

namespace movra::problems::cec {

// The largest dimension and component count any suite has data for: a
// point's working vectors fit on the stack.
inline constexpr std::size_t kMaxDim = 30;
inline constexpr std::size_t kMaxComponents = 10;

// Which files a function reads.
enum class Layout : std::uint8_t {
    Simple,                // shift, rotation
    Hybrid,                // shift, rotation, shuffle
    Composition,           // n shifts, n rotations
    CompositionOfHybrids,  // n shifts, n rotations, n shuffles
};

// The parsed data of one function at one dimension, contiguous and
// row-major. Fields a layout does not read stay empty.
struct FunctionData {
    std::size_t dim = 0;
    std::size_t components = 0;           // n of a composition, else 0
    std::vector<double> shift;            // dim; a composition's first shift row
    std::vector<double> rotation;         // dim x dim
    std::vector<std::size_t> shuffle;     // dim, 0-based
    std::vector<double> comp_shifts;      // n x dim
    std::vector<double> comp_rotations;   // n matrices of dim x dim
    std::vector<std::size_t> comp_shuffles;  // n x dim, 0-based
    // The rotations again, column by column (see MatrixView): derived once
    // at load for the evaluation's matrix products.
    std::vector<double> rotation_columns;
    std::vector<double> comp_rotation_columns;  // n blocks of column_stride(dim) x dim

    MatrixView rotation_view() const {
        if (rotation.empty()) return {};
        return {rotation.data(), dim, dim, rotation_columns.data(), column_stride(dim)};
    }
    MatrixView comp_shift_rows() const { return {comp_shifts.data(), components, dim}; }
    std::span<const double> comp_shift(std::size_t k) const {
        return {comp_shifts.data() + k * dim, dim};
    }
    MatrixView comp_rotation(std::size_t k) const {
        const std::size_t stride = column_stride(dim);
        return {comp_rotations.data() + k * dim * dim, dim, dim,
                comp_rotation_columns.data() + k * stride * dim, stride};
    }
    std::span<const std::size_t> comp_shuffle(std::size_t k) const {
        return {comp_shuffles.data() + k * dim, dim};
    }
};

// Reads the function's files in the order shift, rotation, shuffle, the
// first time a (suite, fid, dim) is asked for in this process; later calls,
// from any thread, share that immutable result. A malformed file faults and
// caches nothing.
std::shared_ptr<const FunctionData> function_data(Suite suite, std::uint32_t fid, std::size_t dim,
                                                  Layout layout, std::size_t components);

// Working vectors of one point.
struct Scratch {
    double a[kMaxDim];
    double b[kMaxDim];
    double c[kMaxDim];
    double d[kMaxDim];
    double weights[kMaxComponents];
    double values[kMaxComponents];
};

// Hybrid functions ------------------------------------------------------------

// How a section finds its input.
enum class SectionRule : std::uint8_t {
    Own,                     // its own slice times the scale
    SchafferF7Prefix,        // Schaffer F7 of the first `size` entries of y, unscaled
    BiRastriginPrefixSigns,  // its own slice times 0.1, signs from o[0..size], no rotation
};

struct Section {
    double proportion = 0.0;
    Base base = Base::Elliptic;
    double scale = 1.0;
    SectionRule rule = SectionRule::Own;
};

// ceil(p * dim) for every section but the last, which takes the rest.
void section_sizes(std::span<const Section> sections, std::size_t dim, std::size_t* sizes);

// The sum of the sections' values over y (already shifted, rotated and
// permuted) in section order; o is the sign source of a bi-Rastrigin
// section. `scratch` has room for len y values.
double hybrid_value(std::span<const Section> sections, std::span<const double> y,
                    std::span<const double> o, double* scratch);

// Shift, rotate (scale 1) and permute x into `y` (y_i = z[shuffle_i]), with
// `tmp` and `z` as scratch; returns len y.
std::size_t hybrid_input(std::span<const double> x, std::span<const double> o, MatrixView m,
                         std::span<const std::size_t> shuffle, double* tmp, double* z,
                         double* y);

// Compositions ----------------------------------------------------------------

struct Component {
    Base base = Base::Elliptic;
    double scale = 1.0;
    bool rotated = true;
    double lambda = 1.0;
};

// A composition's table: one entry per component in each list.
struct CompositionSpec {
    std::span<const Component> components;
    std::span<const double> sigma;
    std::span<const double> bias;
};

// The same with hybrid functions as components.
struct HybridCompositionSpec {
    std::span<const std::span<const Section>> hybrids;
    std::span<const double> sigma;
    std::span<const double> bias;
};

// Sum over components of weight_k * (lambda_k * base_k(z_k) + bias_k), z_k
// the component's shifted, scaled and (when rotated) rotated point.
double composition_value(const CompositionSpec& spec, const FunctionData& data,
                         std::span<const double> x, Scratch& s);

// Sum over components of weight_k * (hybrid_k(y_k) + bias_k), y_k the point
// shifted by o_k, rotated by M_k and permuted by the component's shuffle,
// with o_k as the sign source.
double composition_of_hybrids_value(const HybridCompositionSpec& spec, const FunctionData& data,
                                    std::span<const double> x, Scratch& s);

// "dim must be one of {10,30} (...), got {dim}" of the 2014 and 2017 suites.
std::string dim_10_30_text(std::string_view year, std::size_t dim);

// Problems ----------------------------------------------------------------------

// The search space of every CEC function: one float block [-100, 100]^dim.
core::SearchSpace box_space(std::size_t dim, const char* fault_message);

// One value per genotype: `eval` of the first block when it is a float block
// of length dim, +inf otherwise.
template <class Eval>
std::vector<double> evaluate_genotypes(std::span<const core::Genotype> batch, std::size_t dim,
                                       Eval&& eval) {
    std::vector<double> out;
    out.reserve(batch.size());
    for (const core::Genotype& g : batch) {
        if (g.empty() || g[0].kind() != core::BlockKind::Float || g[0].size() != dim)
            out.push_back(std::numeric_limits<double>::infinity());
        else
            out.push_back(eval(std::span<const double>(g[0].as_float())));
    }
    return out;
}

// Row-major points (count x dim) into out (count values): `eval` of each row
// with one Scratch for the whole batch.
template <class Eval>
void eval_rows(std::span<const double> points, std::span<double> out, std::size_t dim,
               Eval&& eval) {
    if (points.size() != out.size() * dim)
        core::fault("internal error: a CEC batch needs count x dim coordinates");
    Scratch s;
    for (std::size_t p = 0; p < out.size(); ++p) out[p] = eval(points.subspan(p * dim, dim), s);
}

// Errors ------------------------------------------------------------------------

// The refusals every suite's construction error holds among its cases; each
// suite's error namespace names them again and says which ids and
// dimensions it defines.

// A function id the suite does not define.
struct InvalidFid {
    std::uint32_t fid = 0;
    bool operator==(const InvalidFid&) const = default;
};
// A dimension the suite has no data for.
struct InvalidDim {
    std::size_t dim = 0;
    bool operator==(const InvalidDim&) const = default;
};

namespace evaluate_error {
// The suite refused (fid, dim).
template <class SuiteError>
struct Build {
    SuiteError error;
    bool operator==(const Build&) const = default;
};
// The point does not have dim coordinates.
struct PointLength {
    std::size_t dim = 0;
    std::size_t got = 0;
    bool operator==(const PointLength&) const = default;
};
}  // namespace evaluate_error

std::string point_length_text(const evaluate_error::PointLength& e);

// The error of a one-point direct evaluation (fid, dim, x).
template <class SuiteError>
class EvaluateError
    : public core::ErrorCases<evaluate_error::Build<SuiteError>, evaluate_error::PointLength> {
public:
    using Cases = core::ErrorCases<evaluate_error::Build<SuiteError>, evaluate_error::PointLength>;
    using Cases::Cases;
    EvaluateError(SuiteError e) : Cases(evaluate_error::Build<SuiteError>{std::move(e)}) {}

    enum class Kind { Build, PointLength };
    Kind kind() const { return static_cast<Kind>(this->index()); }

    std::string display() const {
        if (const auto* b = this->template get_if<evaluate_error::Build<SuiteError>>())
            return b->error.display();
        return point_length_text(*this->template get_if<evaluate_error::PointLength>());
    }
};

// Builds the suite's problem for (fid, dim), checks that x has dim
// coordinates and returns the value at x: what a direct evaluation does.
template <class P, class SuiteError>
core::Result<double, EvaluateError<SuiteError>> evaluate_point(std::uint32_t fid, std::size_t dim,
                                                               std::span<const double> x) {
    auto problem = P::make(fid, dim);
    if (!problem) return core::unexpected(EvaluateError<SuiteError>(problem.error()));
    if (x.size() != dim)
        return core::unexpected(
            EvaluateError<SuiteError>(evaluate_error::PointLength{dim, x.size()}));
    return problem->eval_one(x);
}

// What every suite's problem offers, over the suite's own pieces: Derived
// supplies check(fid, dim), f_star(fid), make(fid, dim) and
// value(x, scratch), the base value of a point.
template <class Derived, class Error>
class SuiteProblem : public core::Problem {
public:
    // f_star after validating fid as make(fid, 10) does.
    static core::Result<double, Error> checked_f_star(std::uint32_t fid) {
        if (auto e = Derived::check(fid, 10)) return core::unexpected(std::move(*e));
        return Derived::f_star(fid);
    }
    // One point, built afresh from (fid, dim): the suite's refusal, or
    // "x must have exactly {dim} coordinates (dim={dim}), got {len}".
    static core::Result<double, EvaluateError<Error>> evaluate(std::uint32_t fid, std::size_t dim,
                                                              std::span<const double> x) {
        return evaluate_point<Derived, Error>(fid, dim, x);
    }

    std::uint32_t fid() const { return fid_; }
    std::size_t dim() const { return dim_; }
    // shift, rotation, shuffle, comp_shifts, comp_rotations, comp_shuffles.
    const FunctionData& data() const { return *data_; }

    // The value at x (dim coordinates), bias included; +inf for another length.
    double eval_one(std::span<const double> x) const {
        if (x.size() != dim_) return std::numeric_limits<double>::infinity();
        Scratch s;
        return point_value(x, s);
    }
    // Row-major points (count x dim) into out (count values); the same
    // values as eval_one.
    void eval_points(std::span<const double> points, std::span<double> out) const {
        eval_rows(points, out, dim_,
                  [&](std::span<const double> x, Scratch& s) { return point_value(x, s); });
    }

    const core::SearchSpace& space() const override { return space_; }
    // One value per genotype: +inf unless the first block is a float block
    // of length dim; later blocks are ignored.
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override {
        Scratch s;
        return evaluate_genotypes(batch, dim_,
                                  [&](std::span<const double> x) { return point_value(x, s); });
    }
    std::optional<double> optimum() const override { return bias_; }

protected:
    SuiteProblem(std::uint32_t fid, std::size_t dim, std::shared_ptr<const FunctionData> data,
                 const char* bounds_fault)
        : fid_(fid),
          dim_(dim),
          bias_(Derived::f_star(fid)),
          data_(std::move(data)),
          space_(box_space(dim, bounds_fault)) {}

private:
    double point_value(std::span<const double> x, Scratch& s) const {
        return static_cast<const Derived&>(*this).value(x, s) + bias_;
    }

    std::uint32_t fid_ = 0;
    std::size_t dim_ = 0;
    double bias_ = 0.0;
    std::shared_ptr<const FunctionData> data_;
    core::SearchSpace space_;
};

}  // namespace movra::problems::cec
