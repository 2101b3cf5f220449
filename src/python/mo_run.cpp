#include "python/mo_run.hpp"

#include <optional>
#include <utility>

namespace movra::python {

using components::MoRunResult;
using components::Nsga2Error;
using core::Result;
using core::unexpected;
using namespace mo_run_logged_error;

std::string MoRunLoggedError::display() const {
    if (const auto* e = get_if<Nsga2>()) return e->error.display();
    return std::get<Archive>(value()).error.display();
}

namespace {

// Feeds the archive writer (when there is one) and runs the check after
// every batch.
class BatchFollower final : public components::Nsga2Observer {
public:
    BatchFollower(logs::MoArchiveWriter* writer, const BatchCheck& check)
        : writer_(writer), check_(check) {}
    void on_batch(std::uint64_t first_eval, std::span<const core::Genotype> genotypes,
                  std::span<const std::vector<double>> objectives,
                  std::optional<std::span<const double>> violations) override {
        if (writer_) writer_->on_batch(first_eval, genotypes, objectives, violations);
        if (check_) check_();
    }

private:
    logs::MoArchiveWriter* writer_;
    const BatchCheck& check_;
};

// The refusals a run would meet before its first generation, in the order it
// meets them: the settings, the space, the budget for the initial population.
std::optional<Nsga2Error> refusal_before_run(const core::MoProblem& problem,
                                             const components::Nsga2Config& cfg) {
    if (auto e = components::check_config(cfg)) return e;
    if (auto cls = components::classify_space(problem.space()); !cls) return std::move(cls).error();
    if (cfg.pop_size > cfg.budget)
        return Nsga2Error(components::nsga2_error::InitialPopulationOverBudget{cfg.pop_size, cfg.budget});
    return std::nullopt;
}

}  // namespace

Result<MoRunResult, Nsga2Error> nsga2_run_checked(const core::MoProblem& problem,
                                                  const components::Nsga2Config& cfg,
                                                  const BatchCheck& check) {
    if (!check) return components::nsga2_run(problem, cfg);
    BatchFollower follower(nullptr, check);
    return components::nsga2_run_observed(problem, cfg, follower);
}

Result<MoRunResult, MoRunLoggedError> nsga2_run_logged(const core::MoProblem& problem,
                                                       const components::Nsga2Config& cfg,
                                                       const std::filesystem::path& dir,
                                                       std::string_view label, const BatchCheck& check) {
    if (auto e = refusal_before_run(problem, cfg)) return unexpected(MoRunLoggedError(Nsga2{std::move(*e)}));
    auto writer = logs::MoArchiveWriter::create(
        dir, {label, problem.n_objectives(), cfg.seed, cfg.budget}, problem.space());
    if (!writer) return unexpected(MoRunLoggedError(Archive{std::move(writer).error()}));
    BatchFollower follower(&*writer, check);
    auto result = components::nsga2_run_observed(problem, cfg, follower);
    if (!result) return unexpected(MoRunLoggedError(Nsga2{std::move(result).error()}));
    if (auto done = std::move(*writer).finish(); !done)
        return unexpected(MoRunLoggedError(Archive{std::move(done).error()}));
    return std::move(*result);
}

}  // namespace movra::python
