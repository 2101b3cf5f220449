// The CEC 2014 single-objective suite: functions 1..=30 at dimension 10 or 30
// over [-100, 100]^dim, from the published shift vectors, rotations and
// permutations compiled into the library. A value is the function's base
// value plus the bias 100 * fid, so the optimum of function fid is 100 * fid.
// 1-16 are shifted (and, but for 8 and 10, rotated) base functions, 17-22
// hybrids over sections of a permuted point, 23-28 compositions of base
// functions and 29-30 compositions of hybrids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/problem.hpp"
#include "core/result.hpp"
#include "core/space.hpp"
#include "problems/cec_suite.hpp"

namespace movra::problems {

namespace cec2014_error {
// fid outside 1..=30.
struct InvalidFid {
    std::uint32_t fid = 0;
    bool operator==(const InvalidFid&) const = default;
};
// dim other than 10 and 30.
struct InvalidDim {
    std::size_t dim = 0;
    bool operator==(const InvalidDim&) const = default;
};
}  // namespace cec2014_error

class Cec2014Error : public cec::CaseError<cec2014_error::InvalidFid, cec2014_error::InvalidDim> {
public:
    using CaseError::CaseError;
    enum class Kind { InvalidFid, InvalidDim };
    Kind kind() const { return static_cast<Kind>(index()); }
    // The message the user sees (Python: ValueError).
    std::string display() const;
};

namespace cec2014 {

// The base functions of the hybrid and composition functions, each with the
// scale its input is multiplied by.
enum class HybridComponent : std::uint8_t {
    Elliptic,
    BentCigar,
    Discus,
    Rosenbrock,
    Ackley,
    Weierstrass,
    Griewank,
    Rastrigin,
    Schwefel,
    Katsuura,
    HappyCat,
    HGBat,
    GrieRosen,
    EScaffer6,
};

double scale(HybridComponent c);
cec::Base base(HybridComponent c);
// The base function of c at z (z already shifted, scaled and rotated).
double eval(HybridComponent c, std::span<const double> z);

// The component count of composition function fid (23..=30).
std::size_t composition_size(std::uint32_t fid);

}  // namespace cec2014

class Cec2014 final : public core::Problem {
public:
    // fid is tested first, then dim; then the function's data is read (once
    // per process per (fid, dim), shared afterwards).
    static core::Result<Cec2014, Cec2014Error> make(std::uint32_t fid, std::size_t dim);
    // The refusal make() would give, without reading any data.
    static std::optional<Cec2014Error> check(std::uint32_t fid, std::size_t dim);

    // 100 * fid: the optimum value of function fid at every dimension.
    static double f_star(std::uint32_t fid) { return 100.0 * static_cast<double>(fid); }
    // f_star after validating fid as make(fid, 10) does.
    static core::Result<double, Cec2014Error> checked_f_star(std::uint32_t fid);
    // One point, built afresh from (fid, dim): the suite's refusal, or
    // "x must have exactly {dim} coordinates (dim={dim}), got {len}".
    static core::Result<double, cec::EvaluateError<Cec2014Error>> evaluate(
        std::uint32_t fid, std::size_t dim, std::span<const double> x);

    // The hybrid part of function fid (17..=22) over dim entries of y, y
    // already shifted, rotated and permuted.
    static double hybrid_fitness(std::uint32_t fid, std::size_t dim, std::span<const double> y);

    std::uint32_t fid() const { return fid_; }
    std::size_t dim() const { return dim_; }
    // shift, rotation, shuffle, comp_shifts, comp_rotations, comp_shuffles.
    const cec::FunctionData& data() const { return *data_; }

    // The value at x (dim coordinates), bias included; +inf for another length.
    double eval_one(std::span<const double> x) const;
    // Row-major points (count x dim) into out (count values); the same
    // values as eval_one.
    void eval_points(std::span<const double> points, std::span<double> out) const;
    // The weighted mixtures of functions 23-28 and 29-30, without the bias.
    double composition_fitness(std::span<const double> x) const;
    double composition_hybrid_fitness(std::span<const double> x) const;

    const core::SearchSpace& space() const override { return space_; }
    // One value per genotype: +inf unless the first block is a float block
    // of length dim; later blocks are ignored.
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override;
    std::optional<double> optimum() const override { return f_star(fid_); }

private:
    Cec2014(std::uint32_t fid, std::size_t dim, std::shared_ptr<const cec::FunctionData> data);
    double value(std::span<const double> x, cec::Scratch& s) const;

    std::uint32_t fid_ = 0;
    std::size_t dim_ = 0;
    std::shared_ptr<const cec::FunctionData> data_;
    core::SearchSpace space_;
};

}  // namespace movra::problems
