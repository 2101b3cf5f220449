// NSGA-II as a run function of its own (not an engine component): settings
// and their checks, the error values, the run result, the batch observer, and
// the generation loop over all-Float, all-Binary and mixed search spaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "components/nsga2/sorting.hpp"
#include "core/error_cases.hpp"
#include "core/mo.hpp"
#include "core/result.hpp"

namespace movra::components {

// Every field is supplied by the caller; every one is checked, whatever the
// space holds. An absent mutation probability is 1 over the number of real
// variables (p_m), of bits (p_m_bin) or of categorical genes (p_m_cat).
struct Nsga2Config {
    std::size_t pop_size = 0;  // >= 4 and a multiple of 4; also the offspring per generation
    std::uint64_t budget = 0;
    std::uint64_t seed = 0;
    double eta_c = 0.0;  // > 0
    double eta_m = 0.0;  // > 0
    double p_c = 0.0;    // probabilities in [0, 1]
    std::optional<double> p_m;
    double p_c_bin = 0.0;
    std::optional<double> p_m_bin;
    double p_c_cat = 0.0;
    std::optional<double> p_m_cat;
};

// Every field filled with what mo_nsga2 passes when its caller leaves the
// argument out: eta_c = eta_m = 20, p_c = p_c_bin = p_c_cat = 0.9, mutation
// probabilities absent.
Nsga2Config nsga2_defaults(std::size_t pop_size, std::uint64_t budget, std::uint64_t seed = 0);

namespace nsga2_error {
struct InvalidPopSize {
    std::size_t pop_size = 0;
    bool operator==(const InvalidPopSize&) const = default;
};
struct ProbabilityOutOfRange {
    std::string_view name;  // the setting's field name
    double value = 0.0;
    bool operator==(const ProbabilityOutOfRange&) const = default;
};
struct NonPositiveEta {
    std::string_view name;
    double value = 0.0;
    bool operator==(const NonPositiveEta&) const = default;
};
struct UnsupportedBlock {
    std::size_t block = 0;
    bool operator==(const UnsupportedBlock&) const = default;
};
struct PermutationBlock {
    std::size_t block = 0;
    bool operator==(const PermutationBlock&) const = default;
};
struct InitialPopulationOverBudget {
    std::size_t pop_size = 0;
    std::uint64_t budget = 0;
    bool operator==(const InitialPopulationOverBudget&) const = default;
};
}  // namespace nsga2_error

class Nsga2Error
    : public core::ErrorCases<nsga2_error::InvalidPopSize, nsga2_error::ProbabilityOutOfRange,
                             nsga2_error::NonPositiveEta, nsga2_error::UnsupportedBlock,
                             nsga2_error::PermutationBlock, nsga2_error::InitialPopulationOverBudget> {
public:
    using ErrorCases::ErrorCases;
    enum class Kind {
        InvalidPopSize,
        ProbabilityOutOfRange,
        NonPositiveEta,
        UnsupportedBlock,
        PermutationBlock,
        InitialPopulationOverBudget
    };
    Kind kind() const { return static_cast<Kind>(index()); }
    std::string display() const;
};

struct MoRunResult {
    std::vector<core::Genotype> individuals;  // the final population
    core::Rows objectives;                    // parallel to individuals
    std::vector<std::size_t> front0;          // positions of the first non-dominated front
    std::uint64_t evals_used = 0;
    // Present exactly when the problem reports constraints; each <= 0, 0 feasible.
    std::optional<std::vector<double>> violations;
};

// Told of every evaluated batch, in evaluation order: the initial population,
// then each generation's offspring (never a batch the budget refused). Member
// j of a batch was evaluation number first_eval + j (1-based, over the run).
// The caller owns the observer; the run only borrows it.
class Nsga2Observer {
public:
    virtual ~Nsga2Observer() = default;
    virtual void on_batch(std::uint64_t first_eval, std::span<const core::Genotype> genotypes,
                          std::span<const std::vector<double>> objectives,
                          std::optional<std::span<const double>> violations) = 0;
};

// The first failing check, in field order: pop_size, p_c, p_m, p_c_bin,
// p_m_bin, p_c_cat, p_m_cat, eta_c, eta_m. NaN fails every check.
std::optional<Nsga2Error> check_config(const Nsga2Config& cfg);

enum class SpaceClass { Float, Binary, Mixed };

// All Float (or no blocks), else all Binary, else refused at the first
// Permutation block, else mixed Float/Int/Categorical/Binary.
core::Result<SpaceClass, Nsga2Error> classify_space(const core::SearchSpace& space);

// InitialPopulationOverBudget when the initial population (pop_size
// evaluations) does not fit the budget.
std::optional<Nsga2Error> check_budget(const Nsga2Config& cfg);

// Every refusal a run meets, in the order it meets them: the settings
// (check_config), the space (classify_space) and the budget (check_budget).
// All come before anything is drawn or allocated for the population, so a
// huge pop_size is refused at once. The space's class when none applies.
core::Result<SpaceClass, Nsga2Error> check_run(const core::MoProblem& problem, const Nsga2Config& cfg);

// Memory ran out during a run. A std::bad_alloc, so that callers that do not
// know it still see memory running out; what() says what could not be
// allocated: "could not allocate the initial population of NSGA-II
// (pop_size=..., ... values per member)", or the same for generation g, which
// holds pop_size parents and as many offspring.
class Nsga2OutOfMemory : public std::bad_alloc {
public:
    explicit Nsga2OutOfMemory(const std::string& what) : what_(what) {}
    const char* what() const noexcept override { return what_.what(); }

private:
    std::runtime_error what_;  // a text whose copies cannot throw
};

// What the setup hands the generation loop; the vectors are borrowed.
struct FloatMode {
    double p_m = 0.0;
    std::span<const double> lower, upper;      // per variable, over the Float blocks
    std::span<const std::size_t> block_lengths;
};
struct BinaryMode {
    double p_m = 0.0;  // per-bit flip probability
};
struct MixedMode {
    double p_m = 0.0;  // Float and Int variables
    double p_m_bin = 0.0;
    double p_m_cat = 0.0;
};
using VariationMode = std::variant<FloatMode, BinaryMode, MixedMode>;

// Runs until an offspring batch no longer fits the budget. Memory running
// out is thrown as Nsga2OutOfMemory.
core::Result<MoRunResult, Nsga2Error> nsga2_run(const core::MoProblem& problem, const Nsga2Config& cfg);
// The same run, with the same draws and result, reporting every batch.
core::Result<MoRunResult, Nsga2Error> nsga2_run_observed(const core::MoProblem& problem,
                                                          const Nsga2Config& cfg, Nsga2Observer& observer);

// The three setups and the loop they share. The all-Float setup checks the
// settings and the space itself, so that it can be called directly; the
// other two rely on the entry points' checks.
core::Result<MoRunResult, Nsga2Error> nsga2_run_float_impl(const core::MoProblem& problem,
                                                            const Nsga2Config& cfg,
                                                            Nsga2Observer* observer = nullptr);
core::Result<MoRunResult, Nsga2Error> nsga2_run_binary(const core::MoProblem& problem,
                                                        const Nsga2Config& cfg,
                                                        Nsga2Observer* observer = nullptr);
core::Result<MoRunResult, Nsga2Error> nsga2_run_mixed_impl(const core::MoProblem& problem,
                                                            const Nsga2Config& cfg,
                                                            Nsga2Observer* observer = nullptr);
core::Result<MoRunResult, Nsga2Error> nsga2_run_core(const core::MoProblem& problem,
                                                      const Nsga2Config& cfg, const VariationMode& mode,
                                                      Nsga2Observer* observer);

// One violation per genotype (the sum of the negative constraint values,
// from -0), or absent for an unconstrained problem.
std::optional<std::vector<double>> evaluate_violations(const core::MoProblem& problem,
                                                       std::span<const core::Genotype> genotypes);

// The survivors of a merged set, in population order, with the crowding
// distance each keeps: whole fronts while they fit, then the members of the
// next front of largest crowding distance (stable; NaN distances last).
struct Survivor {
    std::size_t member = 0;
    double crowding = 0.0;
};
std::vector<Survivor> environmental_selection(const Fronts& fronts, ObjectiveRows rows, std::size_t n);

}  // namespace movra::components
