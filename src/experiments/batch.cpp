#include "experiments/batch.hpp"

#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include "core/interrupt.hpp"
#include "experiments/journal.hpp"

namespace movra::experiments {

using logs::ExperimentError;
namespace error = logs::experiment_error;

namespace {

// ---------------------------------------------------------------- the pool

constexpr std::size_t kMaxPoolSize = 4096;

// The size of a pool left to choose its own: MOVRA_NUM_THREADS when it holds
// a positive number, else the CPUs this process may use.
int default_pool_size() {
    if (const char* env = std::getenv("MOVRA_NUM_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(env, &end, 10);
        if (end != env && *end == '\0' && n > 0 && static_cast<std::size_t>(n) <= kMaxPoolSize)
            return static_cast<int>(n);
    }
    return tbb::info::default_concurrency();
}

// The scheduler caps the workers of every pool at the CPU count unless it is
// told more; `room` tells it so for a pool of `size` while it is held.
void make_room(std::optional<tbb::global_control>& room, int size) {
    if (static_cast<std::size_t>(size) >
        tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism))
        room.emplace(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(size));
}

// The process-wide pool, built on first use and kept for the process. It has
// room for its workers whenever it runs (for_each_on_pool).
tbb::task_arena& process_pool() {
    static tbb::task_arena* pool = [] {
        const int size = default_pool_size();
        std::optional<tbb::global_control> room;
        make_room(room, size);
        auto* arena = new tbb::task_arena(size);
        arena->initialize();
        return arena;
    }();
    return *pool;
}

bool on_a_pool() {
    return tbb::this_task_arena::current_thread_index() != tbb::task_arena::not_initialized;
}

// Runs body(0), ..., body(n - 1), one task each, on the pool `how` names.
// Tasks take their run from a shared counter, so runs start in list order
// whichever worker is free. `body` must not throw.
template <class Body>
core::Result<void, std::string> for_each_on_pool(std::size_t n, const Execution& how,
                                                 const Body& body) {
    std::atomic<std::size_t> next{0};
    auto all = [&] {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, n, 1),
            [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t t = r.begin(); t != r.end(); ++t) body(next.fetch_add(1));
            },
            tbb::simple_partitioner());
    };
    if (!how.threads) {
        // A worker of a pool stays on its own pool.
        if (on_a_pool()) {
            all();
            return {};
        }
        tbb::task_arena& pool = process_pool();
        std::optional<tbb::global_control> room;
        make_room(room, pool.max_concurrency());
        pool.execute(all);
        return {};
    }
    auto refused = [&](std::string why) {
        return core::unexpected("could not build a pool of " + std::to_string(*how.threads) +
                                " threads: " + why);
    };
    if (*how.threads > kMaxPoolSize)
        return refused("at most " + std::to_string(kMaxPoolSize) + " are allowed");
    std::unique_ptr<tbb::task_arena> arena;
    std::optional<tbb::global_control> room;
    try {
        const int size = *how.threads == 0 ? default_pool_size() : static_cast<int>(*how.threads);
        make_room(room, size);
        arena = std::make_unique<tbb::task_arena>(size);
        arena->initialize();
    } catch (const std::exception& e) {
        return refused(e.what());
    }
    arena->execute(all);
    return {};
}

// Runs `work` on a thread of its own while the calling thread waits, waking
// every period of `interrupt` to run its check: the pool's workers see a stop
// at their polls, but only the thread that made the interrupt runs the check.
// What work throws is rethrown here. Without a thread to spare, work runs on
// the calling thread.
template <class Work>
auto beside_watching(core::Interrupt& interrupt, Work& work) -> decltype(work()) {
    std::optional<decltype(work())> out;
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread driver;
    try {
        driver = std::thread([&] {
            try {
                out.emplace(work());
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard lock(mutex);
            done = true;
            ended.notify_one();
        });
    } catch (const std::system_error&) {
        return work();
    }
    {
        std::unique_lock lock(mutex);
        while (!ended.wait_for(lock, interrupt.period(), [&] { return done; })) {
            lock.unlock();
            interrupt.check_now();
            lock.lock();
        }
    }
    driver.join();
    if (failure) std::rethrow_exception(failure);
    return std::move(*out);
}

// ---------------------------------------------------------------- filing

// What became of one run.
struct Slot {
    std::optional<core::Result<RunRecord, ExperimentError>> outcome;  // empty: not executed
    std::exception_ptr fault;  // an internal fault of the run or of its filing

    bool succeeded() const { return outcome && *outcome && !fault; }
};

ExperimentError journal_write_error(const logs::IoError& e) {
    return error::JournalWrite{"could not write record: " + e.display()};
}

// Files every run once it has ended: journals it at once when nothing is
// logged; otherwise finishes each writer once all its runs have ended, in
// writer order, and journals that writer's runs after its archive is
// written.
class Filing {
public:
    Filing(std::vector<Slot>& slots, BatchFiling where) : slots_(slots), where_(where) {
        if (!where_.logs) return;
        succeeded_.assign(slots_.size(), 0);
        remaining_.assign(where_.logs->writer_count(), 0);
        for (std::size_t i = 0; i < slots_.size(); ++i) ++remaining_[where_.logs->writer_of(i)];
    }

    // Run `i` has ended (executed, failed or skipped). On the thread that
    // ran it; may throw an internal fault.
    void run_ended(std::size_t i) {
        if (!where_.logs) {
            if (where_.journal && slots_[i].succeeded()) journal(i);
            return;
        }
        std::lock_guard lock(mutex_);
        succeeded_[i] = slots_[i].succeeded();
        --remaining_[where_.logs->writer_of(i)];
        while (!log_error_ && next_writer_ < remaining_.size() && remaining_[next_writer_] == 0)
            file_writer(next_writer_++);
    }

    // Whether filing has failed a run or stopped at a writer.
    bool failed() const { return failed_.load(); }
    std::optional<ExperimentError> take_log_error() { return std::move(log_error_); }
    std::vector<logs::IohFinish> take_finishes() { return std::move(finishes_); }

private:
    void journal(std::size_t i) {
        auto written = where_.journal->append_line(record_line(**slots_[i].outcome));
        if (written) return;
        slots_[i].outcome.emplace(core::unexpected(journal_write_error(written.error())));
        failed_ = true;
    }

    void file_writer(std::size_t w) {
        auto finished = where_.logs->finish(w, succeeded_);
        if (!finished) {
            log_error_ = std::move(finished).error();
            failed_ = true;
            return;
        }
        if (*finished) finishes_.push_back(std::move(**finished));
        if (!where_.journal) return;
        for (std::size_t i : where_.logs->runs_of(w))
            if (succeeded_[i]) journal(i);
    }

    std::vector<Slot>& slots_;
    BatchFiling where_;
    std::mutex mutex_;
    std::vector<char> succeeded_;         // runs that ended and succeeded
    std::vector<std::size_t> remaining_;  // runs of each writer not ended yet
    std::size_t next_writer_ = 0;         // the first writer not filed
    std::optional<ExperimentError> log_error_;
    std::vector<logs::IohFinish> finishes_;
    std::atomic<bool> failed_{false};
};

}  // namespace

core::Result<BatchOutcome, ExperimentError> run_batch(const core::Registry& registry,
                                                      std::span<const PlannedRun> runs,
                                                      const Execution& how, BatchFiling filing) {
    if (filing.logs && filing.logs->run_count() != runs.size())
        core::fault("run_batch: the archive writers were prepared for other runs");
    std::vector<Slot> slots(runs.size());
    Filing files(slots, filing);
    auto stopped = [&] { return how.interrupt && how.interrupt->stop_requested(); };
    // Installed on the calling thread for the whole batch, so that the check
    // keeps its pace from one run to the next: runs shorter than its period
    // would otherwise never reach it.
    std::optional<core::InterruptScope> watching;
    if (how.interrupt) watching.emplace(*how.interrupt);

    // One run and its filing; never throws (a fault is kept in the slot). A
    // run stopped part-way is left as one never executed: not filed. Before
    // the run starts, the interrupt is looked at (its check run when due):
    // after a stop no further run starts.
    auto one = [&](std::size_t i) {
        Slot& slot = slots[i];
        std::optional<core::InterruptScope> watched;
        if (how.interrupt) watched.emplace(*how.interrupt);
        try {
            if (how.interrupt) core::check_interrupt_if_due();
            auto observer = filing.logs ? filing.logs->observer(i) : nullptr;
            slot.outcome.emplace(execute_run(registry, runs[i], std::move(observer)));
        } catch (const core::Interrupted&) {
            slot.outcome.reset();
        } catch (...) {
            slot.fault = std::current_exception();
        }
        try {
            files.run_ended(i);
        } catch (...) {
            if (!slot.fault) slot.fault = std::current_exception();
        }
    };

    if (how.parallel) {
        auto pool = [&] { return for_each_on_pool(runs.size(), how, one); };
        auto pooled =
            how.interrupt && !on_a_pool() ? beside_watching(*how.interrupt, pool) : pool();
        if (!pooled) return core::unexpected(ExperimentError(error::EngineRun{pooled.error()}));
    } else {
        std::size_t i = 0;
        while (i < runs.size()) {
            one(i);
            if (!slots[i++].succeeded() || files.failed()) break;
        }
        // The runs never reached still end, so that their writers file the
        // runs that succeeded.
        for (; i < runs.size(); ++i) files.run_ended(i);
    }

    // An internal fault is never hidden behind another run's error.
    for (const Slot& slot : slots)
        if (slot.fault) std::rethrow_exception(slot.fault);
    BatchOutcome out;
    out.records.reserve(runs.size());
    for (Slot& slot : slots) {
        if (!slot.outcome) {
            if (stopped()) return core::unexpected(interrupted_error());
            // Skipped sequentially after an archive that could not be
            // written: that failure is reported below.
            continue;
        }
        if (!*slot.outcome) return core::unexpected(std::move(*slot.outcome).error());
        out.records.push_back(std::move(**slot.outcome));
    }
    if (auto e = files.take_log_error()) return core::unexpected(std::move(*e));
    if (out.records.size() != runs.size()) core::fault("run_batch: a run was skipped for no failure");
    out.finishes = files.take_finishes();
    return out;
}

}  // namespace movra::experiments
