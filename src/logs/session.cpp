#include "logs/session.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "core/fault.hpp"
#include "core/interrupt.hpp"
#include "core/order.hpp"

namespace movra::logs {

using core::Result;
using core::unexpected;

EvalSession EvalSession::new_owned(std::shared_ptr<const core::Problem> problem,
                                   std::uint64_t budget, SessionMeta meta) {
    if (!problem) core::fault("EvalSession::new_owned needs a problem");
    return EvalSession(std::move(problem), budget, std::move(meta));
}

Result<EvalSession, ExperimentError> EvalSession::with_log(const std::filesystem::path& log_dir,
                                                           std::string algo,
                                                           std::uint64_t seed) && {
    if (used_ > 0) return unexpected(ExperimentError(experiment_error::LogAfterEval{used_}));
    if (!meta_.f_opt) return unexpected(ExperimentError(experiment_error::SessionNoOptimum{}));
    auto logger = IohLogger::create(log_dir, std::move(algo), meta_.suite, meta_.fid,
                                    meta_.function_name, problem_->space().dim());
    if (!logger)
        return unexpected(ExperimentError(experiment_error::IohWrite{logger.error().display()}));
    IohRunObserver observer = logger->start_run_with(meta_.instance, seed, budget_, *meta_.f_opt);
    log_.reset();
    log_.emplace(Log{std::move(logger).value(), std::move(observer)});
    return std::move(*this);
}

Result<std::vector<double>, ExperimentError> EvalSession::evaluate(const PointRows& rows) {
    const std::size_t n = rows.size();
    const std::size_t d = problem_->space().dim();
    for (std::size_t i = 0; i < n; ++i) {
        const auto row = rows[i];
        if (row.size() != d)
            return unexpected(
                ExperimentError(experiment_error::SessionDimension{i, d, row.size()}));
        for (const double x : row)
            if (!std::isfinite(x))
                return unexpected(ExperimentError(experiment_error::SessionNonFinite{i}));
    }

    // The budget rule of core::Evaluator (interrupt polled first, a batch
    // that does not fit refused whole), applied here: the session keeps its
    // own best point, so an evaluator's copy of the best genotype of every
    // call would be wasted work.
    core::poll_interrupt(n == 0 ? 1 : n);
    if (n > budget_ - used_)
        return unexpected(ExperimentError(experiment_error::SessionBudget{used_, budget_, n}));

    // One float block per row, written into genotypes kept from earlier
    // batches so that their storage is reused.
    if (batch_.size() < n) batch_.resize(n, core::Genotype{core::BlockValues::floats({})});
    for (std::size_t i = 0; i < n; ++i) {
        const auto row = rows[i];
        batch_[i][0].as_float().assign(row.begin(), row.end());
    }
    std::vector<double> values =
        problem_->evaluate_batch(std::span<const core::Genotype>(batch_.data(), n));
    if (values.size() != n)
        core::fault("Problem::evaluate_batch returned wrong length: " +
                    std::to_string(values.size()) + " != " + std::to_string(n));

    for (std::size_t i = 0; i < n; ++i) {
        const double v = values[i];
        ++used_;
        if (!best_ || core::improves(v, best_->f)) {
            // From the session's own copy: the caller's rows may have
            // changed while the problem ran.
            if (!best_) best_.emplace();
            const auto& x = batch_[i][0].as_float();
            best_->x.assign(x.begin(), x.end());
            best_->f = v;
        }
        if (log_) log_->observer.on_eval(used_, v, best_->f);
    }
    return values;
}

Result<void, ExperimentError> EvalSession::finish() && {
    if (!log_) return {};
    Log log = std::move(*log_);
    log_.reset();
    auto finished = std::move(log.logger).finish();
    if (!finished)
        return unexpected(ExperimentError(experiment_error::IohWrite{finished.error().display()}));
    return {};
}

}  // namespace movra::logs
