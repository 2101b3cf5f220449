#include "python/run.hpp"

#include <exception>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "logs/ioh.hpp"
#include "python/convert.hpp"

namespace movra::python {

namespace {

// Whether the calling thread is Python's main thread, the only one that
// runs signal handlers. Unknown counts as yes.
bool on_main_thread() {
    // threading.main_thread, looked up once (a strong reference kept for the
    // life of the process): it follows a fork, where the forking thread
    // becomes the main one.
    static PyObject* const main_thread = [] {
        Ref threading = Ref::steal(PyImport_ImportModule("threading"));
        PyObject* fn = threading ? PyObject_GetAttrString(threading.get(), "main_thread") : nullptr;
        if (!fn) PyErr_Clear();
        return fn;
    }();
    Ref main = main_thread ? Ref::steal(PyObject_CallNoArgs(main_thread)) : Ref();
    Ref ident = main ? Ref::steal(PyObject_GetAttrString(main.get(), "ident")) : Ref();
    if (!ident) {
        PyErr_Clear();
        return true;
    }
    const unsigned long main_ident = PyLong_AsUnsignedLong(ident.get());
    if (PyErr_Occurred()) {
        PyErr_Clear();
        return true;
    }
    return main_ident == PyThread_get_thread_ident();
}

}  // namespace

SignalWatch::SignalWatch()
    : interrupt_(on_main_thread() ? core::Interrupt::Check([this] { return check(); })
                                  : core::Interrupt::Check()) {}

bool SignalWatch::check() {
    GilAcquire gil;
    if (PyErr_CheckSignals() == 0) return false;
    raised_ = SavedError::fetch();
    return true;
}

void SignalWatch::rethrow(std::exception_ptr failure) {
    try {
        std::rethrow_exception(std::move(failure));
    } catch (core::Interrupted&) {
        if (raised_) {
            raised_->restore();
            raised_.reset();
        } else {
            PyErr_SetNone(PyExc_KeyboardInterrupt);
        }
        throw PyErrAlready{};
    }
}

void raise_run_fault(const core::Fault& fault) {
    if (const auto* carried = dynamic_cast<const PyFault*>(&fault); carried && carried->error) {
        carried->error->restore();
        throw PyErrAlready{};
    }
    throw_error(PyExc_RuntimeError,
                fault.message().empty() ? std::string("unknown panic") : fault.message());
}

core::RunResult run_with_bridge(const std::function<RunOutcome()>& work) {
    std::optional<RunOutcome> outcome;
    try {
        outcome.emplace(run_unlocked(work));
    } catch (PyErrAlready&) {
        throw;
    } catch (core::Fault& f) {
        raise_run_fault(f);
    } catch (std::bad_alloc&) {
        PyErr_NoMemory();
        throw PyErrAlready{};
    } catch (std::length_error&) {
        PyErr_NoMemory();
        throw PyErrAlready{};
    } catch (std::exception& e) {
        const std::string what = e.what();
        throw_error(PyExc_RuntimeError, what.empty() ? std::string("unknown panic") : what);
    } catch (...) {
        throw_error(PyExc_RuntimeError, "unknown panic");
    }
    if (!*outcome) throw_error(PyExc_ValueError, outcome->error());
    return std::move(*outcome).value();
}

void check_log_dir(const std::string& log_dir) {
    // An empty root would be the current folder, and a NUL would cut the
    // path short: either way the archive would land elsewhere.
    if (log_dir.empty())
        throw_error(PyExc_ValueError,
                    "invalid log_dir: it is empty; the archive root must be a path");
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
    // A signal that came as the run ended interrupts it all the same: nothing
    // is written.
    if (PyErr_CheckSignals() < 0) throw PyErrAlready{};
    // The finish waits for the folder's lock and syncs files: other Python
    // threads run meanwhile, and Ctrl-C while it waits files nothing.
    auto finished = run_unlocked([&] { return std::move(*logger).finish(); });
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
