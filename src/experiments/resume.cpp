#include "experiments/resume.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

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

// Cuts the journal back to its usable lines. The file is opened as it is:
// never created, never truncated on opening.
core::Result<void, ExperimentError> cut_torn_tail(const std::filesystem::path& path,
                                                  std::uint64_t valid_len) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return write_error("could not open journal to truncate torn tail",
                           logs::IoError::os(errno));
    struct stat st;
    int err = 0;
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;  // a file swapped for something else since it was read
    else if (::ftruncate(fd, static_cast<off_t>(valid_len)) != 0)
        err = errno;
    ::close(fd);
    if (err != 0) return write_error("could not truncate torn tail", logs::IoError::os(err));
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
    if (loaded->torn) {
        if (auto cut = cut_torn_tail(journal_path, loaded->valid_len); !cut)
            return core::unexpected(std::move(cut).error());
    }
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
    if (!todo.empty()) {
        // One append of the whole line: a header never stands half-written
        // beside a record, and a header left without its line feed gets one
        // before the first record.
        std::optional<logs::LineAppender> appender;
        if (loaded->valid_len == 0) {
            auto created = logs::LineAppender::open(journal_path, true);
            if (!created) return write_error("could not create journal", created.error());
            appender.emplace(std::move(*created));
            if (auto ok = appender->append_line(header_line({spec.name, hash})); !ok)
                return write_error("could not write header", ok.error());
        }
        core::Registry registry;
        components::register_builtins(registry);
        std::optional<RunLogs> logs;
        if (log_dir) {
            auto prepared = RunLogs::prepare(*log_dir, todo);
            if (!prepared) return core::unexpected(std::move(prepared).error());
            logs.emplace(std::move(*prepared));
        }
        if (!appender) {
            auto opened = logs::LineAppender::open(journal_path, false);
            if (!opened) return write_error("could not open journal for append", opened.error());
            appender.emplace(std::move(*opened));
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
