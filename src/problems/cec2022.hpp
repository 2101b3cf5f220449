// The CEC 2022 single-objective suite: functions 1..=12 at dimension 2, 10 or
// 20 over [-100, 100]^dim, from the published data compiled into the
// library. A value is the base value plus the function's bias F_i*, its
// optimum value. The hybrids 6-8 do not exist at dimension 2. What is
// computed follows the organisers' reference code: F3 ignores its rotation,
// F4 is the plain shifted, scaled and rotated Rastrigin, F5 is Levy at
// M(x - o), and the hybrid section SchafferF7Buggy reads the first entries
// of the permuted point rather than its own section.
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

namespace cec2022_error {
using cec::InvalidFid;  // fid outside 1..=12
using cec::InvalidDim;  // dim other than 2, 10 and 20
// A hybrid function (6, 7 or 8) at dim 2.
struct HybridAtDim2 {
    std::uint32_t fid = 0;
    bool operator==(const HybridAtDim2&) const = default;
};
}  // namespace cec2022_error

class Cec2022Error : public core::ErrorCases<cec2022_error::InvalidFid, cec2022_error::InvalidDim,
                                           cec2022_error::HybridAtDim2> {
public:
    using ErrorCases::ErrorCases;
    enum class Kind { InvalidFid, InvalidDim, HybridAtDim2 };
    Kind kind() const { return static_cast<Kind>(index()); }
    // The message the user sees (Python: ValueError).
    std::string display() const;
};

namespace cec2022 {

// The base functions of the composition functions, each with the scale its
// input is multiplied by inside the shift-scale-rotate step.
enum class CompFn : std::uint8_t {
    Rosenbrock,
    Elliptic,
    BentCigar,
    Discus,
    Schwefel,
    Rastrigin,
    HGBat,
    EScaffer6,
    Griewank,
};

// The sections of the hybrid functions, each with the scale its slice is
// multiplied by (SchafferF7Buggy is unscaled and reads the first entries).
enum class HybridFn : std::uint8_t {
    BentCigar,
    HGBat,
    Rastrigin,
    Katsuura,
    Ackley,
    Schwefel,
    HappyCat,
    GrieRosen,
    SchafferF7Buggy,
};

double scale(CompFn c);
double eval(CompFn c, std::span<const double> z);
double scale(HybridFn c);

// The component count of composition function fid (9..=12).
std::size_t composition_size(std::uint32_t fid);

}  // namespace cec2022

class Cec2022 final : public cec::SuiteProblem<Cec2022, Cec2022Error> {
public:
    // fid, then dim, then the dimension-2 rule for hybrids; then the
    // function's data is read (once per process per (fid, dim)).
    static core::Result<Cec2022, Cec2022Error> make(std::uint32_t fid, std::size_t dim);
    // The refusal make() would give, without reading any data.
    static std::optional<Cec2022Error> check(std::uint32_t fid, std::size_t dim);
    // F_i* of fid: 300, 400, 600, 800, 900, 1800, 2000, 2200, 2300, 2400,
    // 2600, 2700; a fid outside 1..=12 is an internal fault.
    static double f_star(std::uint32_t fid);

private:
    friend class cec::SuiteProblem<Cec2022, Cec2022Error>;
    using SuiteProblem::SuiteProblem;
    double value(std::span<const double> x, cec::Scratch& s) const;
};

}  // namespace movra::problems
