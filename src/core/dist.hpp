// Step-size distributions: the one-dimensional variates components draw
// random steps from. The number and order of uniform draws per case are part
// of the contract.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "core/rng.hpp"

namespace movra::core {

class Distribution {
public:
    enum class Kind { Uniform, Gaussian, Cauchy, Levy, StudentT, Laplace };

    static Distribution uniform() { return {Kind::Uniform, 0, 0}; }
    static Distribution gaussian(double mean, double sigma) { return {Kind::Gaussian, mean, sigma}; }
    static Distribution cauchy(double loc, double scale) { return {Kind::Cauchy, loc, scale}; }
    static Distribution levy(double alpha) {
        Distribution d{Kind::Levy, alpha, 0};
        d.levy_sigma_u_ = levy_sigma_u(alpha);
        return d;
    }
    static Distribution student_t(double nu) { return {Kind::StudentT, nu, 0}; }
    static Distribution laplace(double loc, double scale) { return {Kind::Laplace, loc, scale}; }

    Kind kind() const { return kind_; }
    // Parameters in declaration order: (mean, sigma), (loc, scale), (alpha), (nu).
    double p0() const { return p0_; }
    double p1() const { return p1_; }

    double sample(RngStream& rng) const;
    std::vector<double> sample_n(RngStream& rng, std::size_t n) const;
    // The message of the first failed check, if any.
    std::optional<std::string> validate() const;

    // JSON form: an object tagged by "kind" (or an array: tag then parameters).
    json::Value serialize() const;
    static Result<Distribution, std::string> deserialize(const json::Value& v);

    bool operator==(const Distribution&) const = default;

private:
    Distribution(Kind k, double a, double b) : kind_(k), p0_(a), p1_(b) {}
    // Mantegna's sigma_u for index alpha; it takes no draws, so it is worked
    // out once when a Levy value is made rather than on every sample.
    static double levy_sigma_u(double alpha);
    Kind kind_;
    double p0_, p1_;
    double levy_sigma_u_ = 0.0;
};

namespace dist {
// A standard normal by the polar method; the partner normal is discarded.
double polar_normal(RngStream& rng);
// Marsaglia-Tsang gamma variate of the given shape, scale 1.
double gamma_mt(RngStream& rng, double shape);
namespace levy_mantegna {
// The gamma function by the Lanczos approximation (g = 7, n = 9).
double gamma(double x);
}  // namespace levy_mantegna
}  // namespace dist

}  // namespace movra::core
