// Small components and problems for exercising the registry, validation and
// the engine without the built-in operators. Each component is configured
// through its parameters; a shared CallLog, when given, records every call
// with the stream the call started and ended with.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/component.hpp"
#include "core/json.hpp"
#include "core/problem.hpp"
#include "core/rng.hpp"
#include "core/space.hpp"
#include "core/spec.hpp"

namespace movra::testing {

struct Call {
    std::string component;  // registry name
    std::uint64_t iteration = 0;
    std::uint64_t n = 0;  // initialize: members asked for
    core::RngStream entry, exit;
    // Which of the probe keys ("adapt_count", "restart_count", "ghost") the
    // blackboard held when the call began.
    bool has_adapt_count = false, has_restart_count = false, has_ghost = false;
};

struct CallLog {
    std::vector<Call> calls;
    std::vector<Call> of(std::string_view component) const;
};

// Fills a registry with the engine test components:
//   init/test-uniform    uniform floats; "count" overrides the size asked for,
//                        "empty_from_iteration" k returns nothing from generation k on.
//   boundary/test-clamp  clamps floats into the bounds; draws one number per repair.
//   gen/test-perturb     "count" offspring (default: population size), each a
//                        random parent moved by up to "sigma" per coordinate;
//                        "evals" extra points evaluated through the context;
//                        "min_pop" its minimum population. Nothing for an empty population.
//   replace/test-plus    keeps the best "keep" (default: population size) of
//                        parents and offspring.
//   adapter/test-count   counts its calls under "adapt_count" (u64).
//   restart/test-every   asks every "every" generations for "size" members;
//                        provides "restart_count" (u64) and "ghost" (never written).
void register_engine_components(core::Registry& reg, std::shared_ptr<CallLog> log = nullptr);

// Components whose metadata comes from their parameters, for validation:
// "requires"/"provides" (arrays of [key, tag]), "blocks" (array of kind
// names), "min_pop", "refuse" (the factory fails with this message),
// "reject_space" (a generator's space check fails with this message).
// Registered as init/meta, boundary/meta, gen/meta, gen/meta2, replace/meta,
// adapter/meta and restart/meta.
void register_meta_components(core::Registry& reg);
// Number of meta components alive right now.
long live_meta_components();

core::ComponentSpec comp(std::string kind, core::json::Object params = {});

// A spec with one stage of the engine test components.
core::AlgorithmSpec simple_spec(std::uint64_t pop_size, std::uint64_t budget);

core::SearchSpace float_space(std::uint64_t n, double lo = -5.0, double hi = 5.0);

// Sum of squares over every float value.
class SphereProblem : public core::Problem {
public:
    explicit SphereProblem(core::SearchSpace space) : space_(std::move(space)) {}
    const core::SearchSpace& space() const override { return space_; }
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override;

private:
    core::SearchSpace space_;
};

// Values given by a function of the genotype and of the 0-based number of
// the evaluation within this problem's lifetime.
class FnProblem : public core::Problem {
public:
    using Fn = std::function<double(const core::Genotype&, std::uint64_t)>;
    FnProblem(core::SearchSpace space, Fn fn) : space_(std::move(space)), fn_(std::move(fn)) {}
    const core::SearchSpace& space() const override { return space_; }
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override;

private:
    core::SearchSpace space_;
    Fn fn_;
    mutable std::uint64_t count_ = 0;
};

// Records every evaluation it is shown.
struct RecordingObserver : core::EvalObserver {
    struct Shared {
        std::vector<double> values, bests;
        std::vector<std::uint64_t> numbers;
    };
    explicit RecordingObserver(std::shared_ptr<Shared> s) : shared(std::move(s)) {}
    void on_eval(std::uint64_t evaluation, double value, double best) override {
        shared->numbers.push_back(evaluation);
        shared->values.push_back(value);
        shared->bests.push_back(best);
    }
    std::shared_ptr<Shared> shared;
};

}  // namespace movra::testing
