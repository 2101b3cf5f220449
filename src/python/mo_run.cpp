/*
 * Runs NSGA-II with an observer that forwards every evaluated batch to an archive writer. The
 * writer is finished only when the run has succeeded and no interrupt is pending. A failure on
 * either side comes back wrapped in MoRunLoggedError.
 */
#include "python/mo_run.hpp"

#include <optional>
#include <utility>

#include "core/interrupt.hpp"

namespace movra::python {

using components::MoRunResult;
using components::Nsga2Error;
using core::Result;
using core::unexpected;
using namespace mo_run_logged_error;

// Dispatches on which case the error holds and shows that error's own text.
std::string MoRunLoggedError::display() const {
    if (const auto* e = get_if<Nsga2>()) return e->error.display();
    return std::get<Archive>(value()).error.display();
}

namespace {

// Feeds every evaluated batch to the archive writer.
class ArchiveFollower final : public components::Nsga2Observer {
public:
    // Holds only a reference: the writer must outlive the follower, and both are locals of
    // nsga2_run_logged.
    explicit ArchiveFollower(logs::MoArchiveWriter& writer) : writer_(writer) {}
    void on_batch(std::uint64_t first_eval, std::span<const core::Genotype> genotypes,
                  std::span<const std::vector<double>> objectives,
                  std::optional<std::span<const double>> violations) override {
        writer_.on_batch(first_eval, genotypes, objectives, violations);
    }

private:
    logs::MoArchiveWriter& writer_;
};

}  // namespace

Result<MoRunResult, MoRunLoggedError> nsga2_run_logged(const core::MoProblem& problem,
                                                       const components::Nsga2Config& cfg,
                                                       const std::filesystem::path& dir,
                                                       std::string_view label) {
    // Checking the run before the writer is created means refused settings never reach the
    // directory.
    if (auto checked = components::check_run(problem, cfg); !checked)
        return unexpected(MoRunLoggedError(Nsga2{std::move(checked).error()}));
    auto writer = logs::MoArchiveWriter::create(
        dir, {label, problem.n_objectives(), cfg.seed, cfg.budget}, problem.space());
    if (!writer) return unexpected(MoRunLoggedError(Archive{std::move(writer).error()}));
    ArchiveFollower follower(*writer);
    auto result = components::nsga2_run_observed(problem, cfg, follower);
    // On a failed run the writer is dropped without finish, so nothing is put in place.
    if (!result) return unexpected(MoRunLoggedError(Nsga2{std::move(result).error()}));
    // A stop asked for as the run ended stops it all the same: the staged
    // file is dropped with the writer.
    core::check_interrupt_now();
    // finish consumes the writer; it is reached only after the run succeeded and the interrupt
    // check passed.
    if (auto done = std::move(*writer).finish(); !done)
        return unexpected(MoRunLoggedError(Archive{std::move(done).error()}));
    return std::move(*result);
}

}  // namespace movra::python
