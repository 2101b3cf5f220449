// Running native work from Python with Ctrl-C watched: long calls with the
// interpreter lock released (run_unlocked) or held (run_watched_locked); the
// run bridge, which releases the lock around a run and turns every way a run
// can end into a result or one Python exception; and the run of a routine on
// a problem handle, optionally filed in an IOH archive, that every runner
// shares (solve, solve_with_py_generator).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "core/engine.hpp"
#include "core/interrupt.hpp"
#include "core/problem.hpp"
#include "core/result.hpp"
#include "python/binding.hpp"
#include "python/handle.hpp"

namespace movra::python {

// Watches for Python signals while native work runs with the interpreter
// lock released. Its interrupt, installed on the working thread, takes the
// lock every 100 ms of work to run the pending signal handlers; a handler
// that raises (Ctrl-C: KeyboardInterrupt) stops the work at its next poll,
// and rethrow() raises that same exception once the lock is back. Only the
// main thread runs signal handlers: elsewhere nothing is checked.
class SignalWatch {
public:
    SignalWatch();  // with the lock held
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    core::Interrupt& interrupt() { return interrupt_; }
    // With the lock held: rethrows `failure`, the work's exception, except
    // that core::Interrupted becomes the handler's Python exception.
    [[noreturn]] void rethrow(std::exception_ptr failure);

private:
    bool check();

    std::shared_ptr<SavedError> raised_;
    core::Interrupt interrupt_;
};

// Runs `work` with the lock released and the signals watched. Whatever work
// throws leaves once the lock is held again; an interrupted work leaves as
// the signal handler's exception (PyErrAlready). Every long native call from
// Python goes through here (or through run_with_bridge, which adds the run's
// own error conversions); its loops poll with core::poll_interrupt. A work
// that takes a `core::Interrupt&` is handed the watching interrupt, for the
// scopes of its worker threads and its own check_now() while it waits.
template <class F>
auto run_unlocked(F&& work) {
    constexpr bool kTakesInterrupt = std::is_invocable_v<F&, core::Interrupt&>;
    SignalWatch watch;
    auto call = [&]() -> decltype(auto) {
        if constexpr (kTakesInterrupt) return work(watch.interrupt());
        else return work();
    };
    using R = decltype(call());
    std::exception_ptr failure;
    if constexpr (std::is_void_v<R>) {
        {
            GilRelease nogil;
            core::InterruptScope scope(watch.interrupt());
            try {
                call();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (failure) watch.rethrow(std::move(failure));
    } else {
        std::optional<R> out;
        {
            GilRelease nogil;
            core::InterruptScope scope(watch.interrupt());
            try {
                out.emplace(call());
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (failure) watch.rethrow(std::move(failure));
        return std::move(*out);
    }
}

// Runs `work` with the lock held and the signals watched, for a long native
// call that keeps the interpreter lock for its whole length (a bias scan):
// the watching interrupt is installed on the calling thread, and its check
// runs the pending signal handlers every 100 ms of work, so that Ctrl-C
// stops the work at its next poll. An interrupted work leaves as the signal
// handler's exception (PyErrAlready); anything else it throws leaves as it
// is.
template <class F>
auto run_watched_locked(F&& work) -> decltype(work()) {
    SignalWatch watch;
    std::exception_ptr failure;
    try {
        core::InterruptScope scope(watch.interrupt());
        return work();
    } catch (core::Interrupted&) {
        failure = std::current_exception();
    }
    watch.rethrow(std::move(failure));
}

// With the lock held: raises the Python exception an internal fault of a
// run means. A PyFault's Python exception is raised again unchanged; any
// other fault becomes RuntimeError with its message ("unknown panic"
// without one).
[[noreturn]] void raise_run_fault(const core::Fault& fault);

// What a run routine gives back: the result, or a message for ValueError.
using RunOutcome = core::Result<core::RunResult, std::string>;

// Runs `work` through run_unlocked. A Python exception carried out of the
// run is re-raised unchanged, and so is the exception of an interrupting
// signal; an internal fault becomes RuntimeError with its message ("unknown
// panic" without one); memory running out MemoryError; an error value
// ValueError.
core::RunResult run_with_bridge(const std::function<RunOutcome()>& work);

// The run itself, given the problem and the observer to hand to the engine
// (null without a log). Runs with the interpreter lock released.
using RunRoutine =
    std::function<RunOutcome(const core::Problem&, std::unique_ptr<core::EvalObserver>)>;

// Where and as what a run is filed in an IOH archive.
struct IohLogRequest {
    std::string log_dir;    // the archive root
    std::string algo_name;  // the algorithm's folder and name in the archive
    std::uint64_t master_seed = 0;
    std::uint64_t budget = 0;
};

// Refuses an archive root that cannot name a folder (ValueError).
void check_log_dir(const std::string& log_dir);

struct HandleRun {
    core::RunResult result;
    std::optional<std::size_t> skipped_empty_runs;  // present with a log
};

// Runs `routine` once, through the bridge, on the problem the handle gives
// for a run. With `log`, the run is filed under the handle's identity and the
// archive is written, with the lock released, when the run succeeds and no
// signal is pending (nothing is written otherwise); the caller refuses
// handles that are not loggable first, with its own text. An empty log_dir
// or one holding NUL is a ValueError.
HandleRun run_on_handle(const ProblemHandle& handle, const RunRoutine& routine,
                        const std::optional<IohLogRequest>& log);

// The result dict of a run: "best_f", "best_x", "evals_used", "iterations",
// and "skipped_empty_runs" for a logged run.
Ref run_to_py(const HandleRun& run);

}  // namespace movra::python
