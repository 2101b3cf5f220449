#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "core/engine.hpp"
#include "core/interrupt.hpp"
#include "support_test_components.hpp"

namespace {

using namespace movra::core;
using namespace std::chrono_literals;

// Polls until the poll throws Interrupted; returns the work counted before.
// Fails the test after `limit` units.
std::uint64_t work_until_interrupted(std::uint64_t limit, std::uint64_t step = 1) {
    std::uint64_t done = 0;
    try {
        while (done < limit) {
            poll_interrupt(step);
            done += step;
        }
    } catch (const Interrupted&) {
        return done;
    }
    ADD_FAILURE() << "no Interrupted after " << limit << " units of work";
    return done;
}

TEST(Interrupt, PollsWithoutAnInterruptDoNothing) {
    for (int i = 0; i < 1'000'000; ++i) poll_interrupt();
    poll_interrupt(std::uint64_t{1} << 62);
}

TEST(Interrupt, AStopIsSeenWithinOneStride) {
    Interrupt interrupt;
    InterruptScope scope(interrupt);
    for (int i = 0; i < 10'000; ++i) poll_interrupt();
    interrupt.request_stop();
    EXPECT_TRUE(interrupt.stop_requested());
    // The stride never exceeds 2^24 units of work.
    work_until_interrupted(std::uint64_t{1} << 25);
    // Every later poll that reaches the clock throws too.
    work_until_interrupted(std::uint64_t{1} << 25);
}

TEST(Interrupt, TheCheckStopsTheWorkAndIsCalledOncePerPeriod) {
    int calls = 0;
    Interrupt interrupt([&] { return ++calls == 3; }, 0ns);
    {
        InterruptScope scope(interrupt);
        work_until_interrupted(std::uint64_t{1} << 30, 1000);
    }
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(interrupt.stop_requested());

    // With a long period the check waits for it.
    int slow_calls = 0;
    Interrupt patient([&] { return ++slow_calls > 0; }, 1h);
    InterruptScope scope(patient);
    for (int i = 0; i < 1'000'000; ++i) poll_interrupt();
    EXPECT_EQ(slow_calls, 0);
}

TEST(Interrupt, TheCheckRunsOnlyOnTheThreadThatMadeIt) {
    std::atomic<int> calls{0};
    Interrupt interrupt([&] { return ++calls < 0; }, 0ns);
    std::atomic<bool> started{false};
    std::uint64_t worker_done = 0;
    std::thread worker([&] {
        InterruptScope scope(interrupt);
        started = true;
        worker_done = work_until_interrupted(std::uint64_t{1} << 40);
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(calls.load(), 0);
    interrupt.request_stop();
    worker.join();
    EXPECT_GT(worker_done, 0u);
}

TEST(Interrupt, AWaitingThreadChecksForItsWorkers) {
    // The thread that made the interrupt waits instead of polling: it runs
    // the check itself, and the workers stop.
    std::atomic<bool> asked{false};
    Interrupt interrupt([&] { return asked.load(); }, 1h);
    std::atomic<int> started{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w)
        workers.emplace_back([&] {
            InterruptScope scope(interrupt);
            ++started;
            work_until_interrupted(std::uint64_t{1} << 40);
        });
    while (started < 3) std::this_thread::yield();
    EXPECT_FALSE(interrupt.check_now());
    asked = true;
    EXPECT_TRUE(interrupt.check_now());
    for (auto& w : workers) w.join();
    // Elsewhere than on its own thread the check never runs.
    Interrupt other([] { return true; });
    std::thread([&] { EXPECT_FALSE(other.check_now()); }).join();
    EXPECT_TRUE(other.check_now());
}

TEST(Interrupt, ScopesNestAndRestore) {
    Interrupt outer;
    Interrupt inner;
    InterruptScope outer_scope(outer);
    {
        InterruptScope inner_scope(inner);
        outer.request_stop();
        // The inner interrupt is the one polled.
        for (int i = 0; i < 100'000; ++i) poll_interrupt(100);
    }
    work_until_interrupted(std::uint64_t{1} << 25);
}

TEST(Interrupt, AScopeOfTheInstalledInterruptKeepsTheCheckPace) {
    // Many short pieces of work, each in its own scope: the check still runs
    // once per period, as it would in one long piece.
    int calls = 0;
    Interrupt interrupt([&] { return ++calls < 0; }, 5ms);
    InterruptScope outer(interrupt);
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 40ms) {
        InterruptScope piece(interrupt);
        for (int i = 0; i < 100; ++i) poll_interrupt();
    }
    EXPECT_GE(calls, 2);
    // The scopes left the interrupt installed: a stop is still seen.
    interrupt.request_stop();
    work_until_interrupted(std::uint64_t{1} << 25);
}

TEST(Interrupt, ChecksOutsideThePolls) {
    // check_interrupt_now asks at once; check_interrupt_if_due only once a
    // period has passed since the last check, whatever work was counted.
    struct Case {
        const char* name;
        void (*check)();
        bool waits;
    };
    for (const Case& c : {Case{"now", check_interrupt_now, false},
                          Case{"if due", check_interrupt_if_due, true}}) {
        SCOPED_TRACE(c.name);
        c.check();  // no interrupt installed: nothing happens
        bool asked = false;
        int calls = 0;
        Interrupt interrupt(
            [&] {
                ++calls;
                return asked;
            },
            50ms);
        InterruptScope scope(interrupt);
        c.check();
        EXPECT_EQ(calls, c.waits ? 0 : 1);
        std::this_thread::sleep_for(60ms);
        c.check();
        c.check();
        EXPECT_EQ(calls, c.waits ? 1 : 3);
        asked = true;
        if (c.waits) std::this_thread::sleep_for(60ms);
        EXPECT_THROW(c.check(), Interrupted);
        EXPECT_EQ(calls, c.waits ? 2 : 4);
        // Once stopped, it throws without asking again.
        EXPECT_THROW(c.check(), Interrupted);
        EXPECT_EQ(calls, c.waits ? 2 : 4);
    }
}

TEST(Interrupt, ARunStopsAtItsNextPoll) {
    movra::core::Registry reg;
    movra::testing::register_engine_components(reg);
    movra::testing::SphereProblem sphere{movra::testing::float_space(3)};
    auto engine = Engine::from_spec(movra::testing::simple_spec(10, std::uint64_t{1} << 50), reg,
                                    sphere.space());
    ASSERT_TRUE(engine);
    struct Counter : EvalObserver {
        std::shared_ptr<std::uint64_t> seen = std::make_shared<std::uint64_t>(0);
        void on_eval(std::uint64_t evaluation, double, double) override { *seen = evaluation; }
    };
    auto observer = std::make_unique<Counter>();
    auto seen = observer->seen;
    int checks = 0;
    Interrupt interrupt([&] { return ++checks == 5; }, 0ns);
    InterruptScope scope(interrupt);
    EXPECT_THROW(static_cast<void>(engine->run(sphere, 1, 0, std::move(observer))), Interrupted);
    EXPECT_EQ(checks, 5);
    EXPECT_GT(*seen, 0u);
}

}  // namespace
