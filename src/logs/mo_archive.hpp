// The "movra-moa v1" archive of one multi-objective run: a text file with a
// seven-line header and one record line per point that entered the run's
// non-dominated archive, so that the archive at any earlier evaluation count
// can be rebuilt from the file alone. The writer follows a run batch by batch
// and puts the file in place when the run ends, under the lock of its folder
// (FolderLock); read_moa parses one back.
//
// File "<dir>/<label>-s<seed>.moa", UTF-8, every line ended by "\n":
//   movra-moa v1
//   algo <name>          problem <label>     m <objectives>
//   seed <seed>          budget <budget>     kind float|binary
// (one header line each, in that order), then per record
//   <evaluation> <objective>... | <genotype>
// with the float genes separated by single spaces, or the bits as "0"/"1"
// with no separator. Reals are written as format_real writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error_cases.hpp"
#include "core/mo.hpp"
#include "core/result.hpp"
#include "core/space.hpp"
#include "logs/files.hpp"

namespace movra::logs {

inline constexpr std::string_view kMoaFormatTag = "movra-moa v1";
// The algorithm name the NSGA-II runs write.
inline constexpr std::string_view kNsga2AlgoName = "nsga2";

enum class MoArchiveKind { Float, Binary };

// "float" or "binary".
std::string_view moa_kind_name(MoArchiveKind kind);

// The genes of a record: the Float blocks' values, or the Binary blocks' bits
// (0 or 1), each in block order.
using MoArchiveGenotype = std::variant<std::vector<double>, std::vector<std::uint8_t>>;

struct MoArchiveRecord {
    std::uint64_t eval_index = 0;  // 1-based number of the evaluation that made the point
    std::vector<double> objectives;
    MoArchiveGenotype genotype;
};

struct MoArchiveRun {
    std::string algo;
    std::string problem;  // the run's label
    std::size_t m = 0;
    std::uint64_t seed = 0;
    std::uint64_t budget = 0;
    MoArchiveKind kind = MoArchiveKind::Float;
    std::vector<MoArchiveRecord> records;  // in file order

    // The objective vectors of the records up to evaluation `evals` that no
    // other of them dominates (equal vectors all stay), in file order.
    core::Rows archive_at(std::uint64_t evals) const;
};

namespace mo_archive_error {
// A file or folder operation failed; `path` is the one it was on.
struct Io {
    std::filesystem::path path;
    IoError error;
};
// The file is no "movra-moa v1" archive; `message` says where it is not.
struct Parse {
    std::filesystem::path path;
    std::string message;
};
// A label that cannot name a file inside the log directory, or that the
// one-line header could not hold.
struct InvalidLabel {
    std::string label;
    std::string reason;
};
// A space whose genes the format cannot hold: block `block` of kind `kind`
// in a space that is not all Float or all Binary.
struct UnloggableSpace {
    std::size_t block = 0;
    core::BlockKind kind = core::BlockKind::Float;
};
}  // namespace mo_archive_error

class MoArchiveError
    : public core::ErrorCases<mo_archive_error::Io, mo_archive_error::Parse,
                              mo_archive_error::InvalidLabel, mo_archive_error::UnloggableSpace> {
public:
    using ErrorCases::ErrorCases;
    enum class Kind { Io, Parse, InvalidLabel, UnloggableSpace };
    Kind kind() const { return static_cast<Kind>(index()); }
    std::string display() const;
};

// The archive's kind for a space: Binary when it has blocks and all are
// Binary, Float when all are Float (or there are none), otherwise refused.
core::Result<MoArchiveKind, MoArchiveError> moa_kind_of(const core::SearchSpace& space);

// "<label>-s<seed>.moa".
std::string moa_file_name(std::string_view label, std::uint64_t seed);

// Writes the archive of one run. Nothing reaches the folder before finish:
// the lines are kept in memory, and finish stages the file and puts it in
// place under the folder's lock, so a run that fails or is dropped leaves an
// earlier file of the same name as it was. (A temporary kept beside the
// target for the whole run could not be told from one a killed writer left,
// which every writer of the folder removes.)
class MoArchiveWriter {
public:
    struct Run {
        std::string_view label;
        std::size_t m = 0;  // objectives
        std::uint64_t seed = 0;
        std::uint64_t budget = 0;
    };

    // Checks the label (a single entry name: not empty, not "." or "..", no
    // separator, NUL or line break, UTF-8) and the space (moa_kind_of), and
    // touches nothing when either is refused; then creates `dir` and its
    // missing parents, checks that the file can be staged there (a folder or
    // a FIFO in its place is refused) and writes the header.
    static core::Result<MoArchiveWriter, MoArchiveError> create(const std::filesystem::path& dir,
                                                                const Run& run,
                                                                const core::SearchSpace& space);

    // Offers one evaluated point. A point that an archive member dominates
    // is not recorded; otherwise the members it dominates leave, it joins
    // (a point equal to a member joins too) and its record line is written.
    // Returns whether it joined. `objectives` must have m values. It does
    // not fail: the file is written by finish.
    core::Result<bool, MoArchiveError> consider(std::uint64_t eval, const core::Genotype& genotype,
                                                std::span<const double> objectives);

    // Offers an evaluated batch whose member j was evaluation first_eval + j;
    // with violations, only the feasible members (violation exactly 0). The
    // first failure is kept (see error()) and every later offer is ignored.
    void on_batch(std::uint64_t first_eval, std::span<const core::Genotype> genotypes,
                  std::span<const std::vector<double>> objectives,
                  std::optional<std::span<const double>> violations);

    // The first failure of on_batch, if any.
    const std::optional<MoArchiveError>& error() const { return error_; }

    // Takes the folder's lock, removes the temporaries a killed writer left
    // there, and replaces the file with the header and record lines (staged,
    // flushed, FolderLock::replace_together).
    core::Result<void, MoArchiveError> finish() &&;

    const std::filesystem::path& path() const { return path_; }
    // The current non-dominated objective vectors, in order of entry.
    const core::Rows& archive() const { return archive_; }

private:
    MoArchiveWriter(std::filesystem::path dir, std::filesystem::path path, std::size_t m,
                    MoArchiveKind kind)
        : dir_(std::move(dir)), path_(std::move(path)), m_(m), kind_(kind) {}

    std::filesystem::path dir_;
    std::filesystem::path path_;
    std::string buffer_;  // the header and record lines
    core::Rows archive_;
    std::size_t m_ = 0;
    MoArchiveKind kind_ = MoArchiveKind::Float;
    std::optional<MoArchiveError> error_;
};

// Parses a whole archive. The first malformed line ends the read with a
// Parse error naming it, and so does a last line without its "\n" (a copy
// cut short: the writer ends every line with one); a message shows at most
// the first 200 characters of a line, then "…". Evaluation order, genotype
// lengths and the algorithm name are not checked.
core::Result<MoArchiveRun, MoArchiveError> read_moa(const std::filesystem::path& path);

}  // namespace movra::logs
