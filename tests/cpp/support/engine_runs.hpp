// Running the engine from tests: the built-in registry made once, component
// and one-stage algorithm specs, observers that keep a run's values or the
// best of its initial population, and a run that throws on any error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "components/builtins.hpp"
#include "core/component.hpp"
#include "core/engine.hpp"
#include "core/json.hpp"
#include "core/problem.hpp"
#include "core/spec.hpp"

namespace movra::testkit {

// Every built-in component, registered once for all the tests of a binary.
inline const core::Registry& builtins() {
    static const core::Registry reg = [] {
        core::Registry r;
        components::register_builtins(r);
        return r;
    }();
    return reg;
}

inline core::ComponentSpec comp(std::string kind, core::json::Object params = {}) {
    return core::ComponentSpec{std::move(kind), core::json::Value(std::move(params))};
}

// A one-stage spec over uniform initialisation and clamp repair, ending at
// the budget (or at the target, when one is given).
inline core::AlgorithmSpec one_stage(std::string name, std::uint64_t pop, core::ComponentSpec gen,
                                     core::ComponentSpec rep, std::optional<core::ComponentSpec> adapter,
                                     std::uint64_t budget, std::optional<double> target = std::nullopt) {
    core::AlgorithmSpec s;
    s.name = std::move(name);
    s.pop_size = pop;
    s.init = comp("init/uniform");
    s.boundary = comp("boundary/clamp");
    s.stages.push_back(core::StageSpec{std::move(gen), std::move(rep), std::move(adapter)});
    s.termination = {budget, target};
    return s;
}

// Records every value the evaluator sees.
class ValueRecorder final : public core::EvalObserver {
public:
    explicit ValueRecorder(std::vector<double>* out) : out_(out) {}
    void on_eval(std::uint64_t, double value, double) override { out_->push_back(value); }

private:
    std::vector<double>* out_;
};

// Keeps the best value among the first `n` evaluations (the initial
// population's).
class InitialBest final : public core::EvalObserver {
public:
    InitialBest(std::uint64_t n, double* out) : n_(n), out_(out) {}
    void on_eval(std::uint64_t evaluation, double value, double) override {
        if (evaluation <= n_ && !(*out_ <= value)) *out_ = value;
    }

private:
    std::uint64_t n_;
    double* out_;
};

// Runs `spec` on `problem` with the built-ins and the observer, if any; an
// error building or running it is thrown as its text.
inline core::RunResult run(const core::AlgorithmSpec& spec, const core::Problem& problem, std::uint64_t seed,
                           std::uint64_t run_id, std::unique_ptr<core::EvalObserver> observer) {
    auto engine = core::Engine::from_spec(spec, builtins(), problem.space());
    if (!engine) throw std::runtime_error(engine.error().display());
    auto r = engine->run(problem, seed, run_id, std::move(observer));
    if (!r) throw std::runtime_error(r.error().display());
    return *r;
}

// Runs `spec` on `problem`; the values evaluated go to `values` when given.
inline core::RunResult run(const core::AlgorithmSpec& spec, const core::Problem& problem, std::uint64_t seed,
                           std::uint64_t run_id = 0, std::vector<double>* values = nullptr) {
    return run(spec, problem, seed, run_id, values ? std::make_unique<ValueRecorder>(values) : nullptr);
}

}  // namespace movra::testkit
