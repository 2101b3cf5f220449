// The IOH run archive writer. An IohLogger collects the runs of one
// algorithm, one function and one dimension; each run is recorded by an
// IohRunObserver handed to the run's evaluator; IohLogger::finish writes the
// data and meta files in one go, merging with what an earlier finish left.
//
// Layout under the archive root R, for algorithm A, function F named N and
// dimension D:
//   R/A/IOHprofiler_fF_N.json          meta file, shared by all dimensions
//   R/A/data_fF_N/IOHprofiler_fF_DIMD.dat  data file of one dimension
// A data file is a run block after another, each opened by the header line
// "evaluations raw_y"; the meta file lists the runs in the same order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/problem.hpp"
#include "core/result.hpp"
#include "logs/files.hpp"

namespace movra::logs {

// The line that opens each run block of a data file.
inline constexpr std::string_view kDataHeader = "evaluations raw_y";
// The same header as archives written before held it, quoted; still read,
// and rewritten as kDataHeader when a finish merges such an archive.
inline constexpr std::string_view kQuotedDataHeader = "\"evaluations\" \"raw_y\"";

// Whether a data-file line (without its line end) opens a run block.
inline bool is_data_header(std::string_view line) {
    return line == kDataHeader || line == kQuotedDataHeader;
}

// Whether `name` can be an algorithm folder directly under an archive root.
// Refused: empty, ".", "..", absolute, or holding '/', '\\' or NUL. The error
// text quotes the name.
core::Result<void, std::string> check_algo_name(std::string_view name);

// The algorithm folder, and archive name, of a run whose spec is logged
// without a name given: the spec's name with every '/' replaced by '-'
// ("de/rand/1/bin" is filed as "de-rand-1-bin"). The logger checks it like
// any other name.
std::string default_algo_name(std::string_view spec_name);

// One evaluation as the archive records it.
struct EvalPoint {
    std::uint64_t evals = 0;
    double y = 0.0;
};

// The record of one run, written by its observer during the run and read by
// the logger's finish, behind `mutex`.
struct RunData {
    std::mutex mutex;
    std::optional<EvalPoint> last;  // the latest observed evaluation
    std::optional<EvalPoint> best;  // the last logged improvement
    std::vector<EvalPoint> improvements;
    std::uint64_t seed = 0;
    double f_opt = 0.0;  // NaN: no known optimum
    std::uint64_t budget = 0;
    std::uint64_t evals = 0;
    std::uint32_t instance = 0;
};

// Records one run: the first evaluation and every later one whose
// best-so-far value improves on the last logged one. Moved into the run's
// evaluator; may outlive its logger.
class IohRunObserver final : public core::EvalObserver {
public:
    explicit IohRunObserver(std::shared_ptr<RunData> data) : data_(std::move(data)) {}
    void on_eval(std::uint64_t evaluation, double value, double best) override;

private:
    std::optional<double> last_logged_;
    std::shared_ptr<RunData> data_;
};

struct IohFinish {
    std::filesystem::path meta_path;
    std::size_t skipped_empty_runs = 0;  // runs started but never evaluated
};

class IohLogger {
public:
    // Copies its arguments and touches no file. Refuses, as InvalidInput, an
    // algorithm name that check_algo_name refuses, a function name holding
    // '/', '\\' or NUL (both become parts of paths), an algorithm, suite or
    // function name that is not UTF-8 (all three go into the meta file), and
    // an algorithm or data folder that is a link out of the root
    // (check_below_root; finish checks again before it makes them).
    static core::Result<IohLogger, IoError> create(std::filesystem::path root, std::string algo,
                                                   std::string suite, std::uint32_t fid,
                                                   std::string function_name, std::size_t dim);

    // Starts a run. Pass f_opt = NaN when the optimum is unknown: the run is
    // then written without "seed", "f_opt" and "budget".
    IohRunObserver start_run_with(std::uint32_t instance, std::uint64_t seed,
                                  std::uint64_t budget, double f_opt);
    // The same, boxed for core::Evaluator / core::Engine::run.
    std::unique_ptr<core::EvalObserver> start_run(std::uint32_t instance, std::uint64_t seed,
                                                  std::uint64_t budget, double f_opt) {
        return std::make_unique<IohRunObserver>(start_run_with(instance, seed, budget, f_opt));
    }

    // Writes the data file of this dimension and the meta file, merged with
    // an existing archive: a run replaces, in the place of the first, every
    // earlier run of equal (instance, seed, budget), the old ones and those
    // started before it on this logger; others are appended. The read-merge-write runs under
    // the algorithm folder's lock (see FolderLock), so finishes of several
    // threads and processes into one archive keep every run; both files are
    // replaced as one step (FolderLock::replace_together), so a failure or a
    // kill leaves the earlier archive or, once the next finish or reader has
    // completed it, the new one. Existing files that are not UTF-8 text are
    // refused as InvalidData; a FIFO, device or socket in the place of
    // either file as NotRegularFile. Call on the thread that owns the
    // logger once its runs have ended.
    core::Result<IohFinish, IoError> finish() &&;

    const std::filesystem::path& root() const { return root_; }
    const std::string& algo() const { return algo_; }
    const std::string& suite() const { return suite_; }
    const std::string& function_name() const { return function_name_; }
    std::uint32_t fid() const { return fid_; }
    std::size_t dim() const { return dim_; }
    std::size_t run_count() const { return runs_.size(); }

private:
    IohLogger() = default;

    std::filesystem::path root_;
    std::string algo_;
    std::string suite_;
    std::string function_name_;
    std::vector<std::shared_ptr<RunData>> runs_;
    std::size_t dim_ = 0;
    std::uint32_t fid_ = 0;
};

}  // namespace movra::logs
