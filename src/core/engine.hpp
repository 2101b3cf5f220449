// The engine: an algorithm spec built into components, and the run loop that
// drives them generation by generation on a problem. One engine serves any
// number of runs; the same problem, master seed and run id give the same
// result, bit for bit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/component.hpp"
#include "core/error_cases.hpp"
#include "core/problem.hpp"
#include "core/result.hpp"
#include "core/space.hpp"
#include "core/spec.hpp"

namespace movra::core {

// The stream ids of a run's roles: each role draws from the stream of the
// path (run id, role id) under the master seed.
namespace role {
inline constexpr std::uint64_t kInitializer = 0;
inline constexpr std::uint64_t kBoundary = 1000;
inline constexpr std::uint64_t kRestart = 2'000'000;
inline constexpr std::uint64_t generator(std::uint64_t stage) { return 2 * stage + 1; }
inline constexpr std::uint64_t replacer(std::uint64_t stage) { return 2 * stage + 2; }
inline constexpr std::uint64_t adapter(std::uint64_t stage) { return 1'000'000 + stage; }
}  // namespace role

// The outcome of one run: the best of the whole run, not of the final
// population.
struct RunResult {
    Genotype best_x;
    double best_f = 0.0;
    std::uint64_t evals_used = 0;
    std::uint64_t iterations = 0;  // completed generations

    bool operator==(const RunResult&) const = default;
};

// EngineError: why an engine could not be built or a run could not start.
namespace engine_error {

struct Spec {
    SpecError error;
    bool operator==(const Spec&) const = default;
};
struct EmptyPopulation {
    bool operator==(const EmptyPopulation&) const = default;
};
struct BudgetTooSmall {
    std::uint64_t budget = 0;
    std::uint64_t pop_size = 0;
    bool operator==(const BudgetTooSmall&) const = default;
};

}  // namespace engine_error

class EngineError
    : public ErrorCases<engine_error::Spec, engine_error::EmptyPopulation, engine_error::BudgetTooSmall> {
public:
    enum class Kind { Spec, EmptyPopulation, BudgetTooSmall };
    using ErrorCases::ErrorCases;

    static EngineError from_spec_error(SpecError e) { return engine_error::Spec{std::move(e)}; }
    static EngineError empty_population() { return engine_error::EmptyPopulation{}; }
    static EngineError budget_too_small(std::uint64_t budget, std::uint64_t pop_size) {
        return engine_error::BudgetTooSmall{budget, pop_size};
    }

    Kind kind() const { return static_cast<Kind>(index()); }
    std::string display() const;
};

class Engine {
public:
    struct Stage {
        std::unique_ptr<Generator> generator;
        std::unique_ptr<Replacer> replacer;
        std::unique_ptr<Adapter> adapter;  // null when the stage has none
    };

    // Validates an algorithm spec against the registry and the space of the problem
    // the engine will run on, then builds every component.
    static Result<Engine, EngineError> from_spec(const AlgorithmSpec& spec, const Registry& registry,
                                                 const SearchSpace& space);

    // Runs the algorithm once. The problem is borrowed for the run; the
    // observer, if any, goes to the run's evaluator and is dropped with it.
    // The run polls the thread's interrupt (core/interrupt.hpp) at every
    // generation, offspring and batch: a stop leaves as core::Interrupted.
    Result<RunResult, EngineError> run(const Problem& problem, std::uint64_t master_seed,
                                       std::uint64_t run_id,
                                       std::unique_ptr<EvalObserver> observer = nullptr) const;

    const std::optional<double>& target() const { return target_; }
    std::uint64_t pop_size() const { return pop_size_; }
    std::uint64_t budget() const { return budget_; }
    // The smallest population any component takes: the floor of every
    // restart's size.
    std::uint64_t min_pop_floor() const { return min_pop_floor_; }
    std::size_t stage_count() const { return stages_.size(); }

private:
    Engine() = default;

    std::optional<double> target_;
    std::vector<Stage> stages_;
    std::unique_ptr<Initializer> init_;
    std::unique_ptr<BoundaryHandler> boundary_;
    std::unique_ptr<Restart> restart_;
    std::uint64_t pop_size_ = 0;
    std::uint64_t budget_ = 0;
    std::uint64_t min_pop_floor_ = 1;
};

}  // namespace movra::core
