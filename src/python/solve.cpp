/*
 * Runs an algorithm spec, given as JSON, on a problem handle for Python. fn_solve reads the
 * arguments, fills a registry with the builtin components, and runs the engine through
 * run_with_bridge with the interpreter lock released. Without log_dir, the problem comes from the
 * handle's variant via pick_problem. With log_dir, the handle's held problem runs under an IOH
 * logger whose archive is finished afterwards. The result becomes a dict holding best_f, best_x,
 * evals_used and iterations, plus skipped_empty_runs when logged.
 */
#include "python/solve.hpp"

#include <memory>
#include <optional>

#include "bias/null_problem.hpp"
#include "components/builtins.hpp"
#include "core/spec.hpp"
#include "logs/ioh.hpp"
#include "python/callable.hpp"
#include "python/convert.hpp"
#include "python/handle.hpp"

namespace movra::python {

// Failures are only recorded while the lock is released. They become Python exceptions after the
// GilRelease scope ends and the lock is held again. PyFault is caught before core::Fault so that
// its saved Python error is not lost.
core::RunResult run_with_bridge(const std::function<RunOutcome()>& work) {
    std::optional<RunOutcome> outcome;
    std::shared_ptr<SavedError> python_error;
    std::optional<std::string> fault_text;
    {
        GilRelease nogil;
        try {
            outcome.emplace(work());
        } catch (PyFault& f) {
            python_error = f.error;
            // A PyFault with no saved error becomes a RuntimeError using its own message, without
            // the "unknown panic" substitute.
            if (!python_error) fault_text = f.message();
        } catch (core::Fault& f) {
            fault_text = f.message().empty() ? std::string("unknown panic") : f.message();
        } catch (std::exception& e) {
            const std::string what = e.what();
            fault_text = what.empty() ? std::string("unknown panic") : what;
        } catch (...) {
            fault_text = "unknown panic";
        }
    }
    if (python_error) {
        python_error->restore();
        throw PyErrAlready{};
    }
    // outcome is unset only when a failure was caught, and each such case throws here before
    // outcome is dereferenced.
    if (fault_text) throw_error(PyExc_RuntimeError, *fault_text);
    if (!*outcome) throw_error(PyExc_ValueError, outcome->error());
    return std::move(*outcome).value();
}

namespace {

RunOutcome run_routine(const core::AlgorithmSpec& spec, const core::Registry& registry,
                       const core::Problem& problem, std::uint64_t master_seed,
                       std::uint64_t run_id, std::unique_ptr<core::EvalObserver> observer) {
    // The engine is built anew for each run. A failure in building or running it becomes the error
    // text that the bridge raises as ValueError.
    auto engine = core::Engine::from_spec(spec, registry, problem.space());
    if (!engine) return core::unexpected(engine.error().display());
    auto result = engine->run(problem, master_seed, run_id, std::move(observer));
    if (!result) return core::unexpected(result.error().display());
    return std::move(result).value();
}

// The problem a run evaluates, from the handle's variant.
struct RunProblem {
    // owned holds a problem built for this call only; problem points either into owned or at the
    // handle's held problem.
    std::unique_ptr<core::Problem> owned;
    const core::Problem* problem = nullptr;
};

RunProblem pick_problem(const Inner& in) {
    RunProblem rp;
    // The callable variants need the Python objective, and a null callable means it has already
    // been released.
    if ((in.variant == Variant::Callable || in.variant == Variant::CallableSpaced) && !in.callable)
        throw_error(PyExc_ValueError, "this problem's objective was released by the garbage "
                                      "collector");
    switch (in.variant) {
        case Variant::Callable:
            rp.owned = std::make_unique<CallableProblem>(in.callable.get(), in.stored_space,
                                                         in.vectorized);
            break;
        case Variant::CallableSpaced:
            rp.owned = std::make_unique<SpacedCallableProblem>(in.callable.get(),
                                                               in.stored_space, in.vectorized);
            break;
        case Variant::F0:
            rp.owned = std::make_unique<bias::F0Random>(in.f0_dim, in.f0_seed);
            break;
        default:
            // Any other variant runs the handle's held problem, which the handle keeps alive.
            rp.problem = in.held.get();
            return rp;
    }
    rp.problem = rp.owned.get();
    return rp;
}

// A failed insertion raises the Python error that is already set.
void put(PyObject* d, const char* key, Ref v) {
    if (PyDict_SetItemString(d, key, v.get()) < 0) throw_current();
}

}  // namespace

PyObject* fn_solve(Call& c) {
    const std::string spec_json = c.str(0);
    const Inner& inner = c.convert(1, problem_arg);
    // The borrowed reference keeps the handle, and so the Inner it holds, alive for the whole
    // call.
    Ref handle_ref = Ref::borrow(c.obj(1));  // keeps the handle alive for the call
    const std::uint64_t master_seed = c.u64(2);
    const std::uint64_t run_id = c.u64(3);
    const std::optional<std::string> log_dir = c.opt_str(4);
    const std::optional<std::string> algo_name = c.opt_str(5);

    auto parsed = core::AlgorithmSpec::from_json(spec_json);
    if (!parsed) throw_error(PyExc_ValueError, parsed.error().display());
    const core::AlgorithmSpec spec = std::move(parsed).value();
    core::Registry registry;
    components::register_builtins(registry);

    if (log_dir && !inner.log)
        throw_error(PyExc_ValueError, "log_dir is only supported for builtin (bbob) problems");
    // A NUL would cut the path short: the archive would land elsewhere.
    if (log_dir && log_dir->find('\0') != std::string::npos)
        throw_error(PyExc_ValueError,
                    "invalid log_dir: it holds a NUL character; the archive root must be a path");

    core::RunResult result;
    std::optional<std::size_t> skipped;
    // Only the unlogged path goes through pick_problem; the logged path uses inner.held directly.
    if (!log_dir) {
        RunProblem rp = pick_problem(inner);
        result = run_with_bridge([&] {
            return run_routine(spec, registry, *rp.problem, master_seed, run_id, nullptr);
        });
    } else {
        const LogIdentity& id = *inner.log;
        const core::Problem& problem = *inner.held;
        // The algorithm name defaults to the spec's name, and the logged budget is the spec's
        // termination budget.
        auto logger = logs::IohLogger::create(*log_dir, algo_name ? *algo_name : spec.name,
                                              id.suite, id.fid, id.function_name,
                                              problem.space().dim());
        if (!logger) throw_error(PyExc_ValueError, logger.error().display());
        auto observer = logger->start_run(id.instance, master_seed, spec.termination.budget,
                                          id.f_opt);
        result = run_with_bridge([&] {
            return run_routine(spec, registry, problem, master_seed, run_id, std::move(observer));
        });
        // This is reached only when the run returned a result, because the bridge throws
        // otherwise. In that case no archive is finished.
        auto finished = std::move(*logger).finish();
        if (!finished) throw_error(PyExc_ValueError, finished.error().display());
        skipped = finished->skipped_empty_runs;
    }

    // Each value is checked as it is created, so a failed allocation raises before it is inserted.
    Ref d = Ref::checked(PyDict_New());
    put(d.get(), "best_f", Ref::checked(PyFloat_FromDouble(result.best_f)));
    put(d.get(), "best_x", best_x_to_py(result.best_x));
    put(d.get(), "evals_used", Ref::checked(PyLong_FromUnsignedLongLong(result.evals_used)));
    put(d.get(), "iterations", Ref::checked(PyLong_FromUnsignedLongLong(result.iterations)));
    if (skipped) put(d.get(), "skipped_empty_runs", Ref::checked(PyLong_FromSize_t(*skipped)));
    return d.release();
}

}  // namespace movra::python
