// Stopping long computations from outside: an Interrupt is installed on the
// threads doing the work, and the work polls it at points where stopping is
// safe (the evaluator, the run loop, long inner loops). A poll costs a counter
// decrement; the clock is read every millisecond or so of work, and the
// interrupt's own check runs every period (100 ms by default).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>

namespace movra::core {

// Thrown by a poll once a stop is requested. It carries nothing: whoever
// installed the interrupt knows why it stopped, and catches it.
class Interrupted : public std::exception {
public:
    const char* what() const noexcept override { return "interrupted"; }
};

class Interrupt {
public:
    // Returns true to stop the work. Called only on the thread that made the
    // Interrupt, from inside a poll, at most once per period; an exception it
    // throws leaves through the poll.
    using Check = std::function<bool()>;

    static constexpr std::chrono::milliseconds kDefaultPeriod{100};

    explicit Interrupt(Check check = {}, std::chrono::nanoseconds period = kDefaultPeriod)
        : check_(std::move(check)), period_(period), owner_(std::this_thread::get_id()) {}
    Interrupt(const Interrupt&) = delete;
    Interrupt& operator=(const Interrupt&) = delete;

    // From any thread: the next poll of every thread that has this interrupt
    // installed throws Interrupted (within about a millisecond of work).
    void request_stop() noexcept { stop_.store(true, std::memory_order_relaxed); }
    bool stop_requested() const noexcept { return stop_.load(std::memory_order_relaxed); }
    // How often the check runs, at most.
    std::chrono::nanoseconds period() const noexcept { return period_; }

    // Runs the check now, on the thread that made the interrupt (elsewhere
    // it only reads the stop flag); a check asking to stop requests the stop.
    // Returns stop_requested(). For a thread that waits for workers instead
    // of polling: wake every period, call this, and let the workers' polls
    // end their work.
    bool check_now();

private:
    friend void poll_interrupt_slow(std::uint64_t work);
    friend class InterruptScope;

    Check check_;
    std::chrono::nanoseconds period_;
    std::thread::id owner_;
    std::atomic<bool> stop_{false};
};

namespace detail {

// What the polls of one thread keep. Constant-initialised and in the
// initial-exec model: the storage comes with the thread, so a poll never
// allocates (glibc hands the dynamic thread-local storage of a shared library
// out on first use, and aborts the process when memory is short).
struct PollState {
    Interrupt* current = nullptr;
    std::uint64_t countdown = 0;  // work left before the next clock read
    std::uint64_t stride = 0;     // work between clock reads, adapted to its speed
    std::int64_t last_clock = 0;  // steady clock, nanoseconds
    std::int64_t next_check = 0;
};

// Sanitizer builds keep the default model: when the linker turns an
// initial-exec access of an executable into a local-exec one, it rewrites the
// add whose flags the sanitizer's null check reads, and every poll is then
// reported as a null access.
#if defined(__SANITIZE_ADDRESS__)
#define MOVRA_POLL_TLS_MODEL
#else
#define MOVRA_POLL_TLS_MODEL [[gnu::tls_model("initial-exec")]]
#endif

MOVRA_POLL_TLS_MODEL extern constinit thread_local PollState t_poll;

}  // namespace detail

// Installs `interrupt` as the one this thread's polls look at, for the
// scope's lifetime; the previous one (if any) comes back afterwards. Each
// thread doing the work installs it: a check is made only on the thread that
// made the Interrupt, the others see request_stop. A scope of the interrupt
// the thread has installed already changes nothing: the check keeps its
// pace across the scopes of many short pieces of work (the runs of an
// experiment), instead of waiting a whole period afresh in each.
class InterruptScope {
public:
    explicit InterruptScope(Interrupt& interrupt);
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    detail::PollState saved_;
    bool installed_ = false;  // this scope installed the interrupt
};

void poll_interrupt_slow(std::uint64_t work);

// Counts `work` units (evaluations, draws, members: roughly equal costs)
// done since the last poll. Throws Interrupted when the installed interrupt
// is stopped; without one, it does nothing.
inline void poll_interrupt(std::uint64_t work = 1) {
    detail::PollState& s = detail::t_poll;
    if (work < s.countdown) {
        s.countdown -= work;
        return;
    }
    poll_interrupt_slow(work);
}

// Runs the installed interrupt's check at once, whatever work was counted
// since the last poll, and throws Interrupted when it asks to stop (or a stop
// was requested); without an interrupt it does nothing. For the last look
// before work puts its result somewhere for good (a file in place): a
// request that came since the last poll is not missed.
void check_interrupt_now();

// Runs the installed interrupt's check if a period has passed since the
// last one, whatever work was counted since the last poll, and throws
// Interrupted when it asks to stop (or a stop was requested); without an
// interrupt it does nothing. For the points between pieces of work (the
// runs of an experiment): a stop is seen there at the check's usual pace,
// before the next piece starts. It reads the clock on every call.
void check_interrupt_if_due();

// Allocates this thread's share of the runtime's thread-local storage
// (exception bookkeeping, the polls above) now, while memory is plentiful:
// otherwise the first exception thrown on a thread whose memory has run out
// (a std::bad_alloc) aborts the process instead of unwinding.
void reserve_thread_storage();

}  // namespace movra::core
