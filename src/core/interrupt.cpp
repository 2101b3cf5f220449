#include "core/interrupt.hpp"

#include <cxxabi.h>

#include <algorithm>

namespace movra::core {

namespace detail {

constinit thread_local PollState t_poll;

}  // namespace detail

namespace {

// Work between clock reads adapts so that the clock is read about once per
// kClockStep of work: cheap work is counted in long strides, slow work in
// short ones. A sudden slow-down of the work stretches one stride at most.
constexpr std::int64_t kClockStep = 1'000'000;  // ns
constexpr std::uint64_t kFirstStride = 64;
constexpr std::uint64_t kMaxStride = std::uint64_t{1} << 24;
// Without an interrupt installed a poll only counts down.
constexpr std::uint64_t kIdleStride = std::uint64_t{1} << 40;

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs the check of `in`, installed in `s`, when its period is over at `now`.
void check_if_due(detail::PollState& s, Interrupt& in, std::int64_t now) {
    if (now < s.next_check) return;
    s.next_check = now + in.period().count();
    if (in.check_now()) throw Interrupted{};
}

}  // namespace

void poll_interrupt_slow(std::uint64_t) {
    detail::PollState& s = detail::t_poll;
    Interrupt* in = s.current;
    if (!in) {
        s.countdown = kIdleStride;
        return;
    }
    if (in->stop_requested()) throw Interrupted{};

    const std::int64_t now = now_ns();
    const std::int64_t elapsed = now - s.last_clock;
    s.last_clock = now;
    if (elapsed < kClockStep / 2) {
        s.stride = std::min(s.stride * 2, kMaxStride);
    } else if (elapsed > 2 * kClockStep) {
        s.stride = std::max<std::uint64_t>(
            1, s.stride * static_cast<std::uint64_t>(kClockStep) / static_cast<std::uint64_t>(elapsed));
    }
    s.countdown = s.stride;
    check_if_due(s, *in, now);
}

void check_interrupt_now() {
    Interrupt* in = detail::t_poll.current;
    if (in && in->check_now()) throw Interrupted{};
}

void check_interrupt_if_due() {
    detail::PollState& s = detail::t_poll;
    Interrupt* in = s.current;
    if (!in) return;
    if (in->stop_requested()) throw Interrupted{};
    check_if_due(s, *in, now_ns());
}

bool Interrupt::check_now() {
    if (!stop_requested() && check_ && std::this_thread::get_id() == owner_ && check_())
        request_stop();
    return stop_requested();
}

InterruptScope::InterruptScope(Interrupt& interrupt) : saved_(detail::t_poll) {
    reserve_thread_storage();
    detail::PollState& s = detail::t_poll;
    if (s.current == &interrupt) return;
    installed_ = true;
    const std::int64_t now = now_ns();
    s.current = &interrupt;
    s.stride = kFirstStride;
    s.countdown = kFirstStride;
    s.last_clock = now;
    s.next_check = now + interrupt.period_.count();
}

InterruptScope::~InterruptScope() {
    if (installed_) detail::t_poll = saved_;
}

void reserve_thread_storage() {
    // The runtime's exception bookkeeping is thread-local; the first access
    // on a thread allocates the runtime's whole thread-local block.
    void* volatile globals = abi::__cxa_get_globals();
    static_cast<void>(globals);
}

}  // namespace movra::core
