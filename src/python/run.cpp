#include "python/run.hpp"

#include <exception>
#include <limits>
#include <utility>

#include "logs/ioh.hpp"
#include "python/convert.hpp"

namespace movra::python {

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
    if (fault_text) throw_error(PyExc_RuntimeError, *fault_text);
    if (!*outcome) throw_error(PyExc_ValueError, outcome->error());
    return std::move(*outcome).value();
}

void check_log_dir(const std::string& log_dir) {
    // A NUL would cut the path short: the archive would land elsewhere.
    if (log_dir.find('\0') != std::string::npos)
        throw_error(PyExc_ValueError,
                    "invalid log_dir: it holds a NUL character; the archive root must be a path");
}

HandleRun run_on_handle(const ProblemHandle& handle, const RunRoutine& routine,
                        const std::optional<IohLogRequest>& log) {
    if (log) check_log_dir(log->log_dir);
    const std::shared_ptr<const core::Problem> problem = handle.problem();
    HandleRun run;
    if (!log) {
        run.result = run_with_bridge([&] { return routine(*problem, nullptr); });
        return run;
    }
    const ProblemIdentity& id = handle.identity();
    if (!id.loggable) core::fault("run_on_handle: a log was asked for a problem that is never logged");
    auto logger = logs::IohLogger::create(log->log_dir, log->algo_name, id.suite, id.fid,
                                          id.function_name, problem->space().dim());
    if (!logger) throw_error(PyExc_ValueError, logger.error().display());
    auto observer = logger->start_run(id.instance, log->master_seed, log->budget,
                                      id.optimum.value_or(std::numeric_limits<double>::quiet_NaN()));
    run.result = run_with_bridge([&] { return routine(*problem, std::move(observer)); });
    auto finished = std::move(*logger).finish();
    if (!finished) throw_error(PyExc_ValueError, finished.error().display());
    run.skipped_empty_runs = finished->skipped_empty_runs;
    return run;
}

Ref run_to_py(const HandleRun& run) {
    const core::RunResult& r = run.result;
    DictBuilder d;
    d.set("best_f", r.best_f)
        .set_ref("best_x", best_x_to_py(r.best_x))
        .set("evals_used", r.evals_used)
        .set("iterations", r.iterations);
    if (run.skipped_empty_runs) d.set("skipped_empty_runs", *run.skipped_empty_runs);
    return d.done();
}

}  // namespace movra::python
