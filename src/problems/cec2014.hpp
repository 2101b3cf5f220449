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

#include "core/error_cases.hpp"
#include "core/problem.hpp"
#include "core/result.hpp"
#include "core/space.hpp"
#include "problems/cec_suite.hpp"

namespace movra::problems {

namespace cec2014_error {
using cec::InvalidFid;  // fid outside 1..=30
using cec::InvalidDim;  // dim other than 10 and 30
}  // namespace cec2014_error

class Cec2014Error : public core::ErrorCases<cec2014_error::InvalidFid, cec2014_error::InvalidDim> {
public:
    using ErrorCases::ErrorCases;
    enum class Kind { InvalidFid, InvalidDim };
    Kind kind() const { return static_cast<Kind>(index()); }
    // The message the user sees (Python: ValueError).
    std::string display() const;
};

namespace cec2014 {

// The base functions of the hybrid and composition functions: every base
// function but Zakharov, each with the scale its input is multiplied by.
using HybridComponent = cec::Base;

// The scale of c; Zakharov, which the suite does not use, is an internal fault.
double scale(HybridComponent c);
// The base function of c at z (z already shifted, scaled and rotated).
double eval(HybridComponent c, std::span<const double> z);

// The component count of composition function fid (23..=30).
std::size_t composition_size(std::uint32_t fid);

}  // namespace cec2014

class Cec2014 final : public cec::SuiteProblem<Cec2014, Cec2014Error> {
public:
    // fid is tested first, then dim; then the function's data is read (once
    // per process per (fid, dim), shared afterwards).
    static core::Result<Cec2014, Cec2014Error> make(std::uint32_t fid, std::size_t dim);
    // The refusal make() would give, without reading any data.
    static std::optional<Cec2014Error> check(std::uint32_t fid, std::size_t dim);
    // 100 * fid: the optimum value of function fid at every dimension.
    static double f_star(std::uint32_t fid) { return 100.0 * static_cast<double>(fid); }

    // The hybrid part of function fid (17..=22) over dim entries of y, y
    // already shifted, rotated and permuted.
    static double hybrid_fitness(std::uint32_t fid, std::size_t dim, std::span<const double> y);

    // The weighted mixtures of functions 23-28 and 29-30, without the bias.
    double composition_fitness(std::span<const double> x) const;
    double composition_hybrid_fitness(std::span<const double> x) const;

private:
    friend class cec::SuiteProblem<Cec2014, Cec2014Error>;
    using SuiteProblem::SuiteProblem;
    double value(std::span<const double> x, cec::Scratch& s) const;
};

}  // namespace movra::problems
