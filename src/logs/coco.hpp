// Export of IOH archives of BBOB runs in the old data format of the COCO
// platform (what cocopp loads): per algorithm and function an index file
// "bbobexp_f{fid}.info", and per dimension a data file
// "data_f{fid}/bbobexp_f{fid}_DIM{dim}.dat" with its copy ".tdat". Only
// canonical runs are exported (one per instance and seed).
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "logs/errors.hpp"
#include "logs/files.hpp"
#include "logs/ioh_read.hpp"

namespace movra::logs {

// Writes the export under `out_dir` and returns the paths written, sorted
// component by component. The whole input is checked before anything is
// written: ambiguous runs (the IohRead error of canonical_positions), a
// suite other than "movra-bbob", a canonical run without f_opt or without
// points, an algorithm name that cannot be one folder name or one quoted
// field of an index line, a folder of the export that is a symbolic link
// leading out of `out_dir` (check_below_root; CocoExport errors). Scenarios
// without runs are left out; scenarios of one algorithm, function and
// dimension share one data file and one index entry. The files of one
// algorithm folder are replaced as one step under that folder's lock
// (FolderLock::replace_together), so that a killed export leaves its old
// files or, once the next holder of the lock has completed its work, its new
// ones; the temporaries a killed export left are removed. Folders are
// exported one after another: an I/O failure leaves the folders done before
// it exported and the one at hand as it was.
core::Result<std::vector<std::filesystem::path>, ExperimentError> coco_export(
    std::span<const IohScenario> scenarios, const std::filesystem::path& out_dir);

// `value` as printf's "%.{precision}e" writes it (correctly rounded, at least
// two exponent digits): fmt_exp(79.48, 15) is "7.948000000000000e+01". Not
// finite: "inf", "-inf", "nan".
std::string fmt_exp(double value, unsigned precision);

// The COCO export error of a failed file operation, with its text.
ExperimentError coco_err(const IoError& error);

}  // namespace movra::logs
