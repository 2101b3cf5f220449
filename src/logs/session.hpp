// The budgeted ask-and-tell evaluation session: code outside the engine
// proposes batches of points, and the session alone evaluates them, counts
// them against a fixed budget, keeps the best point so far and, when asked,
// files the evaluations as one run of an IOH archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/problem.hpp"
#include "core/result.hpp"
#include "logs/errors.hpp"
#include "logs/ioh.hpp"

namespace movra::logs {

// Who a session's problem is in an IOH archive.
struct SessionMeta {
    std::optional<double> f_opt;  // absent when no optimum is known
    std::string suite;            // "movra-bbob", "movra-cec2022", ...
    std::string function_name;
    std::uint32_t fid = 0;
    std::uint32_t instance = 0;
};

// A batch of points stored one row after another in `data`: a matrix of
// equal rows, or rows of any lengths given by where each one ends.
class PointRows {
public:
    static PointRows matrix(std::span<const double> data, std::size_t rows, std::size_t cols) {
        return PointRows(data, {}, rows, cols);
    }
    // Row i is data[ends[i-1], ends[i]) (from 0 for the first).
    static PointRows ragged(std::span<const double> data, std::span<const std::size_t> ends) {
        return PointRows(data, ends, ends.size(), 0);
    }

    std::size_t size() const { return rows_; }
    std::span<const double> operator[](std::size_t i) const {
        if (ends_.empty()) return data_.subspan(i * cols_, cols_);
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return data_.subspan(begin, ends_[i] - begin);
    }

private:
    PointRows(std::span<const double> data, std::span<const std::size_t> ends, std::size_t rows,
              std::size_t cols)
        : data_(data), ends_(ends), rows_(rows), cols_(cols) {}
    std::span<const double> data_;
    std::span<const std::size_t> ends_;
    std::size_t rows_;
    std::size_t cols_;
};

struct BestPoint {
    std::vector<double> x;
    double f = 0.0;
};

class EvalSession {
public:
    // A session over a continuous problem (one float block), of which it
    // keeps a share: nothing evaluated, no best, no log.
    static EvalSession new_owned(std::shared_ptr<const core::Problem> problem,
                                 std::uint64_t budget, SessionMeta meta);

    // Attaches an IOH log: one run of (the meta's instance, `seed`, the
    // budget, the meta's f_opt) for algorithm `algo` under `log_dir`,
    // written by finish(). Refused after an evaluation (LogAfterEval), for a
    // problem without a known optimum (SessionNoOptimum), and for names the
    // archive cannot hold as folders (IohWrite with the refusal's text).
    core::Result<EvalSession, ExperimentError> with_log(const std::filesystem::path& log_dir,
                                                        std::string algo, std::uint64_t seed) &&;

    // Evaluates every row, or none: rows are checked in order (length, then
    // finite coordinates) and the batch must fit the remaining budget before
    // anything is evaluated. Each value then counts one evaluation, may
    // become the best (NaN never displaces a number; any number displaces a
    // NaN; ties keep the earlier point) and is reported to the log. A fault
    // escaping the problem leaves the session as it was. `rows` is read
    // only before the problem is called.
    core::Result<std::vector<double>, ExperimentError> evaluate(const PointRows& rows);

    // Writes the log, if any (IohWrite when it cannot be written). The
    // session is spent either way.
    core::Result<void, ExperimentError> finish() &&;

    const SessionMeta& meta() const { return meta_; }
    const std::optional<BestPoint>& best() const { return best_; }
    std::uint64_t budget() const { return budget_; }
    std::uint64_t used() const { return used_; }
    bool logged() const { return log_.has_value(); }
    const std::shared_ptr<const core::Problem>& problem() const { return problem_; }

private:
    struct Log {
        IohLogger logger;
        IohRunObserver observer;
    };

    EvalSession(std::shared_ptr<const core::Problem> problem, std::uint64_t budget,
                SessionMeta meta)
        : meta_(std::move(meta)), problem_(std::move(problem)), budget_(budget) {}

    SessionMeta meta_;
    std::optional<Log> log_;
    std::optional<BestPoint> best_;
    std::shared_ptr<const core::Problem> problem_;
    std::uint64_t budget_ = 0;
    std::uint64_t used_ = 0;
    std::vector<core::Genotype> batch_;  // reused from call to call
};

}  // namespace movra::logs
