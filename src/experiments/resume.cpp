#include "experiments/resume.hpp"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "components/builtins.hpp"
#include "experiments/batch.hpp"
#include "experiments/journal.hpp"
#include "experiments/logged.hpp"
#include "logs/files.hpp"

namespace movra::experiments {

using logs::ExperimentError;
namespace error = logs::experiment_error;

namespace {

core::Unexpected<ExperimentError> write_error(std::string what, const logs::IoError& e) {
    return core::unexpected(ExperimentError(error::JournalWrite{what + ": " + e.display()}));
}

// Loads the journal again under its own lock, cuts a torn last line and
// writes the header of a journal still empty. Another process starting or
// resuming the same journal waits meanwhile: it then finds the header, and
// a line it appended is never cut.
core::Result<void, ExperimentError> mend_under_lock(logs::LineAppender& appender,
                                                    const std::filesystem::path& path,
                                                    const JournalHeader& header) {
    auto held = appender.hold();
    if (!held) return write_error("could not lock journal", held.error());
    auto loaded = load_journal(path, header.experiment, header.spec_hash);
    if (!loaded) return core::unexpected(std::move(loaded).error());
    if (loaded->torn) {
        if (auto cut = appender.truncate(*held, loaded->valid_len); !cut)
            return write_error("could not truncate torn tail", cut.error());
    }
    // One append of the whole line, the hold's last step: a header never
    // stands half-written beside a record.
    if (loaded->valid_len == 0) {
        if (auto ok = appender.append_line(header_line(header)); !ok)
            return write_error("could not write header", ok.error());
    }
    return {};
}

}  // namespace

core::Result<std::vector<RunRecord>, ExperimentError> run_experiment_with_checkpoint(
    const ExperimentSpec& spec, const std::filesystem::path& journal_path, bool parallel,
    std::optional<std::size_t> threads, const std::optional<std::filesystem::path>& log_dir,
    core::Interrupt* interrupt) {
    const std::string hash = spec_hash(spec);
    auto loaded = load_journal(journal_path, spec.name, hash);
    if (!loaded) return core::unexpected(std::move(loaded).error());
    std::unordered_set<RunKey> done;
    for (const RunRecord& r : loaded->records) done.insert(r.key);

    auto plan = enumerate(spec);
    if (!plan) return core::unexpected(std::move(plan).error());
    std::vector<RunKey> plan_keys;
    plan_keys.reserve(plan->size());
    std::vector<PlannedRun> todo;
    for (PlannedRun& run : *plan) {
        plan_keys.push_back(run.key);
        if (!done.contains(run.key)) todo.push_back(std::move(run));
    }

    std::vector<RunRecord> fresh;
    std::optional<logs::LineAppender> appender;
    if (!todo.empty() || loaded->torn) {
        // A header left without its line feed gets one before the first
        // record.
        const bool fresh_journal = loaded->valid_len == 0;
        auto opened = logs::LineAppender::open(journal_path, fresh_journal);
        if (!opened)
            return write_error(fresh_journal ? "could not create journal"
                                             : "could not open journal for append",
                               opened.error());
        appender.emplace(std::move(*opened));
        if (auto mended = mend_under_lock(*appender, journal_path, {spec.name, hash}); !mended)
            return core::unexpected(std::move(mended).error());
    }
    if (!todo.empty()) {
        core::Registry registry;
        components::register_builtins(registry);
        std::optional<RunLogs> logs;
        if (log_dir) {
            auto prepared = RunLogs::prepare(*log_dir, todo);
            if (!prepared) return core::unexpected(std::move(prepared).error());
            logs.emplace(std::move(*prepared));
        }
        auto ran = run_batch(registry, todo, Execution{parallel, threads, interrupt},
                             BatchFiling{logs ? &*logs : nullptr, &*appender});
        // The lines of this call reach the disk whatever happened to its runs.
        auto synced = appender->sync();
        if (!ran) return core::unexpected(std::move(ran).error());
        if (!synced) return write_error("could not write record", synced.error());
        fresh = std::move(ran->records);
    }

    // Each planned run takes the first record of its key: the journal's in
    // file order, then this call's.
    std::unordered_map<RunKey, const RunRecord*> first;
    for (const RunRecord& r : loaded->records) first.try_emplace(r.key, &r);
    for (const RunRecord& r : fresh) first.try_emplace(r.key, &r);
    std::vector<RunRecord> out;
    out.reserve(plan_keys.size());
    for (const RunKey& key : plan_keys) {
        auto it = first.find(key);
        if (it == first.end()) core::fault("resumed experiment: a planned run has no record");
        out.push_back(*it->second);
    }
    return out;
}

}  // namespace movra::experiments
