/*
 * Builds an engine from an algorithm spec and runs it on a problem. from_spec validates the spec,
 * builds each component through the registry and stops at the first failure, then records the
 * largest min_pop of all components. run gives each role its own random stream, initializes and
 * evaluates a population, then repeats generations: each stage generates offspring, repairs them,
 * evaluates them, replaces and optionally adapts, and an optional restart may then reinitialize
 * the population. A run ends when the target is reached, when the evaluator refuses a batch, or
 * when a generation neither evaluates nor restarts.
 */
#include "core/engine.hpp"

#include <algorithm>
#include <any>
#include <utility>

#include "core/fault.hpp"
#include "core/interrupt.hpp"
#include "core/rng.hpp"
#include "core/state.hpp"

namespace movra::core {

namespace {

// One overload per error case, picked by visit; for example budget 10 and population 20 give
// "budget (10) is smaller than population size (20)".
struct EngineErrorText {
    std::string operator()(const engine_error::Spec& e) const { return e.error.display(); }
    std::string operator()(const engine_error::EmptyPopulation&) const {
        return "initializer produced an empty population";
    }
    std::string operator()(const engine_error::BudgetTooSmall& e) const {
        return "budget (" + std::to_string(e.budget) + ") is smaller than population size (" +
               std::to_string(e.pop_size) + ")";
    }
};

}  // namespace

std::string EngineError::display() const { return visit(EngineErrorText{}); }

namespace {

// Unwraps one build, or records the first failure.
template <class C>
std::unique_ptr<C> take(Built<C> built, std::optional<ComponentError>& failure) {
    // Callers check failure after every take and return at once, so the failure reported is the
    // first one met.
    if (!built) {
        failure = std::move(built).error();
        return nullptr;
    }
    return std::move(*built);
}

}  // namespace

Result<Engine, EngineError> Engine::from_spec(const AlgorithmSpec& spec, const Registry& registry,
                                              const SearchSpace& space) {
    // Validation comes first, so no component is built from a spec that fails its checks.
    if (auto valid = spec.validate(registry, space); !valid)
        return unexpected(EngineError::from_spec_error(valid.error()));

    Engine engine;
    std::optional<ComponentError> failure;
    // Only called once take has set failure, so the dereference always has a value.
    auto failed = [&] { return unexpected(EngineError::from_spec_error(SpecError::from_component(*failure))); };

    engine.init_ = take(registry.build_initializer(spec.init.kind, spec.init.params), failure);
    if (failure) return failed();
    engine.boundary_ = take(registry.build_boundary(spec.boundary.kind, spec.boundary.params), failure);
    if (failure) return failed();
    engine.stages_.reserve(spec.stages.size());
    for (const StageSpec& s : spec.stages) {
        Stage stage;
        stage.generator = take(registry.build_generator(s.generator.kind, s.generator.params), failure);
        if (failure) return failed();
        stage.replacer = take(registry.build_replacer(s.replacer.kind, s.replacer.params), failure);
        if (failure) return failed();
        engine.stages_.push_back(std::move(stage));
    }
    // Adapters are built in a second pass, so a generator or replacer error in any stage is
    // reported before any adapter error.
    for (std::size_t i = 0; i < spec.stages.size(); ++i) {
        const auto& a = spec.stages[i].adapter;
        if (!a) continue;
        engine.stages_[i].adapter = take(registry.build_adapter(a->kind, a->params), failure);
        if (failure) return failed();
    }
    if (spec.restart) {
        engine.restart_ = take(registry.build_restart(spec.restart->kind, spec.restart->params), failure);
        if (failure) return failed();
    }

    engine.target_ = spec.termination.target;
    engine.budget_ = spec.termination.budget;
    engine.pop_size_ = spec.pop_size;

    // The floor is the largest min_pop over all components; for example an initializer at 1, a
    // generator at 4 and a replacer at 2 give 4.
    std::uint64_t floor = engine.init_->meta().min_pop;
    floor = std::max(floor, engine.boundary_->meta().min_pop);
    for (const Stage& s : engine.stages_) {
        floor = std::max(floor, s.generator->meta().min_pop);
        floor = std::max(floor, s.replacer->meta().min_pop);
        if (s.adapter) floor = std::max(floor, s.adapter->meta().min_pop);
    }
    if (engine.restart_) floor = std::max(floor, engine.restart_->meta().min_pop);
    engine.min_pop_floor_ = floor;
    return engine;
}

namespace {

// Everything one run owns besides the population.
struct RunState {
    // Every stream comes from the master seed along the path (run_id, role id), with separate
    // generator, replacer and adapter streams for each stage.
    RunState(const Problem& problem, std::uint64_t budget, std::unique_ptr<EvalObserver> observer,
             std::uint64_t master_seed, std::uint64_t run_id, std::size_t stages,
             const BoundaryHandler& boundary, std::uint64_t pop_size)
        : space(problem.space()),
          boundary(boundary),
          eval(problem, budget, std::move(observer)),
          spares(static_cast<std::size_t>(pop_size)),
          init_rng(RngStream::from_master(master_seed, {run_id, role::kInitializer})),
          boundary_rng(RngStream::from_master(master_seed, {run_id, role::kBoundary})),
          restart_rng(RngStream::from_master(master_seed, {run_id, role::kRestart})) {
        gen_rng.reserve(stages);
        rep_rng.reserve(stages);
        adapt_rng.reserve(stages);
        for (std::uint64_t s = 0; s < stages; ++s) {
            gen_rng.push_back(RngStream::from_master(master_seed, {run_id, role::generator(s)}));
            rep_rng.push_back(RngStream::from_master(master_seed, {run_id, role::replacer(s)}));
            adapt_rng.push_back(RngStream::from_master(master_seed, {run_id, role::adapter(s)}));
        }
    }

    // Every component sees the same blackboard, evaluator, generation counter, boundary handler,
    // boundary stream and spares; only the main stream differs.
    Ctx ctx(RngStream& rng) {
        return Ctx{space, rng, bb, eval, generation, &boundary, &boundary_rng, &spares};
    }

    // Borrowed from the problem, so a RunState must not outlive it.
    const SearchSpace& space;
    const BoundaryHandler& boundary;
    Evaluator eval;
    // What replacers drop comes back here as storage for the generators'
    // next offspring; a stage keeps as many as it makes.
    GenotypeSpares spares;
    Blackboard bb;
    RngStream init_rng, boundary_rng, restart_rng;
    std::vector<RngStream> gen_rng, rep_rng, adapt_rng;
    std::uint64_t generation = 0;
    std::uint64_t restarts = 0;
};

}  // namespace

Result<RunResult, EngineError> Engine::run(const Problem& problem, std::uint64_t master_seed,
                                           std::uint64_t run_id,
                                           std::unique_ptr<EvalObserver> observer) const {
    RunState st(problem, budget_, std::move(observer), master_seed, run_id, stages_.size(), *boundary_,
                pop_size_);

    // Lower is better: with target 1e-8, a best of 5e-9 counts as reached. With no target set,
    // this is never true.
    auto reached = [&] {
        return target_ && st.eval.best_so_far && *st.eval.best_so_far <= *target_;
    };
    // Called only after the initial batch was evaluated, so a missing best means a broken
    // invariant and faults.
    auto finish = [&]() -> Result<RunResult, EngineError> {
        if (!st.eval.best_so_far) fault("at least the initialization should have been evaluated");
        if (!st.eval.best_x_so_far)
            fault("best_so_far and best_x_so_far are set together, on the same evaluate() call");
        return RunResult{*st.eval.best_x_so_far, *st.eval.best_so_far, st.eval.evals_used,
                         st.generation};
    };

    // A population that cannot be evaluated is never made: it may not even
    // fit in memory.
    if (init_->returns_requested_count() && pop_size_ > budget_)
        return unexpected(EngineError::budget_too_small(budget_, pop_size_));
    Population pop;
    {
        Ctx ctx = st.ctx(st.init_rng);
        // The population is sized by pop_size_ and drawn from the initializer's own stream.
        pop.individuals = init_->initialize(pop_size_, ctx);
    }
    if (pop.individuals.empty()) return unexpected(EngineError::empty_population());
    {
        auto values = st.eval.evaluate(pop.individuals);
        // An empty result from the initial evaluate is reported as budget too small.
        if (!values) return unexpected(EngineError::budget_too_small(budget_, pop_size_));
        pop.fitness = std::move(*values);
    }
    // The initial population alone may already meet the target.
    if (reached()) return finish();

    for (;;) {
        poll_interrupt();
        // Kept to detect a generation that spent no evaluations.
        const std::uint64_t evals_before = st.eval.evals_used;
        bool restarted = false;

        for (std::size_t s = 0; s < stages_.size(); ++s) {
            const Stage& stage = stages_[s];
            std::vector<Genotype> offspring;
            {
                Ctx ctx = st.ctx(st.gen_rng[s]);
                offspring = stage.generator->generate(pop, ctx);
            }
            {
                // Repairs share one boundary stream across all stages, in offspring order, and the
                // interrupt is polled once per offspring.
                Ctx ctx = st.ctx(st.boundary_rng);
                for (Genotype& g : offspring) {
                    poll_interrupt();
                    boundary_->repair(g, st.space, ctx);
                }
            }
            // Before the replacer hands back the genotypes it drops, the spares are told to keep
            // at least as many as this stage produced.
            st.spares.keep_at_least(offspring.size());
            std::vector<double> values;
            // A stage that makes no offspring skips evaluation; the replacer then receives empty
            // vectors.
            if (!offspring.empty()) {
                auto evaluated = st.eval.evaluate(offspring);
                // When the batch is refused, the run ends with the best found so far, and these
                // offspring never join the population.
                if (!evaluated) return finish();
                values = std::move(*evaluated);
            }
            {
                Ctx ctx = st.ctx(st.rep_rng[s]);
                stage.replacer->replace(pop, std::move(offspring), std::move(values), ctx);
            }
            if (stage.adapter) {
                Ctx ctx = st.ctx(st.adapt_rng[s]);
                stage.adapter->adapt(pop, ctx);
            }
            // Checked after each stage, so once the target is met the later stages of the
            // generation do not run.
            if (reached()) return finish();
        }

        if (restart_) {
            std::optional<std::uint64_t> asked;
            {
                Ctx ctx = st.ctx(st.restart_rng);
                // No value means no restart; a value of 0 means keep the current population size.
                asked = restart_->check(pop, ctx);
            }
            if (asked) {
                // The restart component's own keys survive; everything else
                // starts over as on a fresh run.
                const ComponentMeta meta = restart_->meta();
                // The key pointers point into meta.provides, which is declared before kept and so
                // outlives it.
                std::vector<std::pair<const std::string*, std::any>> kept;
                for (const StateReq& req : meta.provides)
                    if (auto v = st.bb.take_raw(req.key)) kept.emplace_back(&req.key, std::move(*v));
                st.bb = Blackboard{};
                for (auto& [key, value] : kept) st.bb.put_raw(*key, std::move(value));

                // With asked 0, a population of 30 and a floor of 40, the size is 40; with asked
                // 10 and a floor of 4, it is 10.
                std::uint64_t size = *asked == 0 ? pop.size() : *asked;
                size = std::max(size, min_pop_floor_);
                // Members whose evaluation cannot fit are not made: the run
                // ends as it would when their batch is refused.
                if (init_->returns_requested_count() && size > st.eval.remaining()) return finish();
                // Split by the number of restarts so far, so each restart initializes from a
                // stream keyed by its index.
                RngStream reinit_rng = st.restart_rng.split(st.restarts);
                std::vector<Genotype> fresh;
                {
                    Ctx ctx = st.ctx(reinit_rng);
                    fresh = init_->initialize(size, ctx);
                }
                // An empty reinitialization is an error even in the middle of a run.
                if (fresh.empty()) return unexpected(EngineError::empty_population());
                auto values = st.eval.evaluate(fresh);
                // If the fresh batch is refused, the run ends with the old population left as it
                // was.
                if (!values) return finish();
                // The old members become spares only after the fresh batch has been evaluated.
                st.spares.give(std::move(pop.individuals));
                pop.individuals = std::move(fresh);
                pop.fitness = std::move(*values);
                if (reached()) return finish();
                // Counted only for restarts that did not end the run; the count keys the next
                // split.
                ++st.restarts;
                restarted = true;
            }
        }

        // A generation that neither evaluated nor restarted would repeat
        // forever: end the run as if the budget were spent, without counting it.
        if (!restarted && st.eval.evals_used == evals_before) return finish();

        // Counted only when a generation completes, so a run that ends mid-generation reports just
        // the completed ones.
        ++st.generation;
        if (reached()) return finish();
    }
}

}  // namespace movra::core
