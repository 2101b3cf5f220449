// The CEC 2017 single-objective suite: functions 1 and 3..=30 at dimension 10
// or 30 over [-100, 100]^dim, from the published data compiled into the
// library. A value is the base value plus the bias 100 * fid. What is
// computed follows the organisers' reference code where it and the report
// differ: F6 ignores its rotation, F8 is F5's computation on F8's data, F9
// evaluates Levy at M(x - o) - 1, and the hybrid sections SchafferF7Buggy and
// BiRastriginBuggy read entries outside their own section.
//
// F2 ruling: "Sum of Different Powers" was withdrawn from the suite by its
// organisers. The reference code's case 2 only prints "Error: This function
// (F2) has been deleted" and never sets the result, so there is no value to
// reproduce; make(2, dim) returns the Withdrawn error for every dim instead.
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

namespace cec2017_error {
using cec::InvalidFid;  // fid outside 1 and 3..=30 (2 has its own case)
// fid 2, at any dim.
struct Withdrawn {
    bool operator==(const Withdrawn&) const = default;
};
using cec::InvalidDim;  // dim other than 10 and 30
}  // namespace cec2017_error

class Cec2017Error : public core::ErrorCases<cec2017_error::InvalidFid, cec2017_error::Withdrawn,
                                           cec2017_error::InvalidDim> {
public:
    using ErrorCases::ErrorCases;
    enum class Kind { InvalidFid, Withdrawn, InvalidDim };
    Kind kind() const { return static_cast<Kind>(index()); }
    // The message the user sees (Python: ValueError).
    std::string display() const;
};

namespace cec2017 {

// The base functions of the hybrid and composition functions, each with the
// scale its input is multiplied by.
enum class HybridComponent : std::uint8_t {
    Zakharov,
    Rosenbrock,
    Rastrigin,
    Elliptic,
    Schwefel,
    BentCigar,
    Ackley,
    HGBat,
    EScaffer6,
    Katsuura,
    GrieRosen,
    Weierstrass,
    Discus,
    SchafferF7Buggy,   // only inside hybrid functions
    BiRastriginBuggy,  // only inside hybrid functions
    Griewank,
    HappyCat,
};

double scale(HybridComponent c);
// The base function of c at z; the two Buggy sections fault (they read
// beyond their own input and exist only inside Cec2017::hybrid_fitness).
double eval(HybridComponent c, std::span<const double> z);

// The component count of composition function fid (21..=30).
std::size_t composition_size(std::uint32_t fid);

}  // namespace cec2017

class Cec2017 final : public cec::SuiteProblem<Cec2017, Cec2017Error> {
public:
    // fid is tested first (2 is Withdrawn whatever dim), then dim; then the
    // function's data is read (once per process per (fid, dim)).
    static core::Result<Cec2017, Cec2017Error> make(std::uint32_t fid, std::size_t dim);
    // The refusal make() would give, without reading any data.
    static std::optional<Cec2017Error> check(std::uint32_t fid, std::size_t dim);
    static double f_star(std::uint32_t fid) { return 100.0 * static_cast<double>(fid); }

    // The base value of hybrid function fid (11..=20) over dim entries of z
    // (already shifted, rotated and permuted); o is the sign source of a
    // BiRastriginBuggy section.
    static double hybrid_fitness(std::uint32_t fid, std::size_t dim, std::span<const double> z,
                                 std::span<const double> o);

private:
    friend class cec::SuiteProblem<Cec2017, Cec2017Error>;
    using SuiteProblem::SuiteProblem;
    double value(std::span<const double> x, cec::Scratch& s) const;
};

}  // namespace movra::problems
