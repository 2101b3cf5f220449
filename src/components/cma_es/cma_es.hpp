// CMA-ES as a generator and replacer pair on one float block: the generator
// samples lambda points from N(m, sigma^2 C); the replacer ranks them and
// moves the mean, the evolution paths, the covariance and the step size.
// Their state lives on the blackboard. Registry names: "gen/cma",
// "replace/cma-update".
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/component.hpp"

namespace movra::components {

// The blackboard keys of the distribution state, written by "gen/cma" at
// (re)initialisation and by "replace/cma-update" after every generation that
// is not flat; the last three are rewritten by every "gen/cma" call.
namespace cma_keys {
inline constexpr std::string_view kMean = "cma_mean";    // f64-list, n
inline constexpr std::string_view kSigma = "cma_sigma";  // f64
inline constexpr std::string_view kCov = "cma_cov";      // f64-matrix, n x n
inline constexpr std::string_view kPs = "cma_ps";        // f64-list, conjugate path
inline constexpr std::string_view kPc = "cma_pc";        // f64-list, covariance path
inline constexpr std::string_view kGen = "cma_gen";      // u64, updates since (re)initialisation
inline constexpr std::string_view kEigB = "cma_eig_b";   // f64-matrix, eigenvectors in columns
inline constexpr std::string_view kEigD = "cma_eig_d";   // f64-list, sqrt(max(eigenvalue, 1e-20))
inline constexpr std::string_view kYs = "cma_ys";        // f64-matrix, lambda x n unrepaired steps
}  // namespace cma_keys

// The strategy constants for lambda offspring in n dimensions, in the
// evaluation order that fixes their last bits.
struct CmaConstants {
    std::size_t mu = 0;            // floor(lambda / 2)
    std::vector<double> weights;   // mu positive weights summing to 1
    double mu_eff = 0.0;
    double c_sigma = 0.0, d_sigma = 0.0, c_c = 0.0, c_1 = 0.0, c_mu = 0.0;
    double chi_n = 0.0;            // expected length of an n-dimensional standard normal
    double h_threshold = 0.0;      // the bound on the normalised |p_sigma| that keeps p_c running

    static CmaConstants make(std::size_t lambda, std::size_t n);
};

// 1 - x^e with x^e by repeated multiplication (1 / x^|e| for a negative e).
// For 0 <= x < 1 the product stops once it reaches 2^-54: from there on
// 1 - x^e is 1 in doubles.
double one_minus_power(double x, std::int32_t e);

// Samples lambda = population size children around the stored mean: child k
// is m + sigma * B (D o z_k) with n fresh standard normals z_k. The state is
// (re)built from the best member when the stored mean is missing or has
// another length: m its values, sigma from "sigma0" or 0.3 (hi - lo), C = I,
// zero paths. The children are not clamped; their unrepaired steps
// B (D o z_k) are stored for the update.
class CmaGenerator final : public core::Generator {
public:
    static constexpr std::string_view kName = "gen/cma";

    explicit CmaGenerator(std::optional<double> sigma0 = std::nullopt) : sigma0_(sigma0) {}

    // "sigma0": absent or null leaves it unset; otherwise a finite number > 0.
    static core::Result<CmaGenerator, core::ComponentError> from_params(const core::json::Value& params);

    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
    core::Result<void, core::ComponentError> validate_space(const core::SearchSpace& s) const override;

    std::optional<double> sigma0() const { return sigma0_; }

private:
    std::optional<double> sigma0_;
};

// One CMA-ES generation after "gen/cma": ranks the children (NaN last), moves
// the mean by the weighted best half of the stored steps (clamped into the
// box; a clamped mean restarts both paths), updates the paths, the
// covariance (rank one and rank mu, then symmetrised) and the step size, and
// makes the children the population. A flat generation (every value equal to
// the first) changes nothing but the population.
class CmaUpdateReplacer final : public core::Replacer {
public:
    static constexpr std::string_view kName = "replace/cma-update";

    void replace(core::Population& pop, std::vector<core::Genotype> offspring,
                 std::vector<double> offspring_fitness, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
};

void register_cma_es(core::Registry& registry);

}  // namespace movra::components
