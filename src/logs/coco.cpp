#include "logs/coco.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace movra::logs {

namespace fs = std::filesystem;
using core::Result;
using core::unexpected;

namespace {

constexpr std::string_view kSuite = "movra-bbob";

ExperimentError export_error(std::string message) {
    return experiment_error::CocoExport{std::move(message)};
}

std::string where(const IohScenario& s) {
    return "algo `" + s.algo + "`, fid " + std::to_string(s.fid) + ", dim " +
           std::to_string(s.dim);
}

// Why `algo` cannot name an algorithm of the export, or nothing: it becomes
// a folder name and the quoted field "algId = '...'" of a line of the index
// file. Readers of that line end the field at the first quote that blanks
// and a comma follow, so such a quote would cut the name short.
std::optional<std::string_view> algo_name_fault(std::string_view algo) {
    if (const auto why = entry_name_fault(algo)) return why;
    for (const char c : algo)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return "it holds a control character";
    for (std::size_t q = algo.find('\''); q != std::string_view::npos;
         q = algo.find('\'', q + 1)) {
        const std::size_t next = algo.find_first_not_of(' ', q + 1);
        if (next != std::string_view::npos && algo[next] == ',')
            return "it holds a quote followed by a comma, which would end its field of the "
                   "index file";
    }
    return std::nullopt;
}

// The data folder of one algorithm and function, relative to the export.
fs::path data_folder(std::string_view algo, std::uint32_t fid) {
    return fs::path(algo) / ("data_f" + std::to_string(fid));
}

void append_count(std::string& out, std::uint64_t n) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// The data file's block of one run, and its entry on the index line.
void append_run(std::string& data, std::string& index_line, const IohRun& run) {
    const double f_opt = *run.f_opt;
    data += "% function evaluation | noise-free fitness - Fopt (";
    data += fmt_exp(f_opt, 15);
    data += ") | best noise-free fitness - Fopt\n";
    for (const EvalPoint& p : run.points) {
        const std::string gap = fmt_exp(p.y - f_opt, 9);
        append_count(data, p.evals);
        data += ' ';
        data += gap;
        data += ' ';
        data += gap;
        data += '\n';
    }
    index_line += ", ";
    append_count(index_line, run.instance);
    index_line += ':';
    append_count(index_line, run.evals);
    index_line += '|';
    index_line += fmt_exp(run.points.back().y - f_opt, 1);
}

// Stages `text` as the next file of a folder's export. Each is sealed at
// once, so that an export of many files never holds many open.
Result<void, ExperimentError> stage(const fs::path& path, std::string_view text,
                                    std::vector<StagedFile>& staged) {
    auto file = StagedFile::create(path);
    if (!file) return unexpected(coco_err(file.error()));
    if (auto ok = file->write(text); !ok) return unexpected(coco_err(ok.error()));
    if (auto ok = file->seal(); !ok) return unexpected(coco_err(ok.error()));
    staged.push_back(std::move(*file));
    return {};
}

}  // namespace

std::string fmt_exp(double value, unsigned precision) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // sign, digit, point, digits, "e", sign and up to three exponent digits
    std::string out(precision + 8, '\0');
    const auto end = std::to_chars(out.data(), out.data() + out.size(), value,
                                   std::chars_format::scientific, static_cast<int>(precision))
                         .ptr;
    out.resize(static_cast<std::size_t>(end - out.data()));
    // to_chars writes the exponent as printf does: a sign and at least two
    // digits ("e+00", "e-08", "e+100").
    return out;
}

ExperimentError coco_err(const IoError& error) { return export_error(error.display()); }

Result<std::vector<fs::path>, ExperimentError> coco_export(std::span<const IohScenario> scenarios,
                                                           const fs::path& out_dir) {
    auto kept = canonical_positions(scenarios);
    if (!kept) return unexpected(std::move(kept).error());

    // Everything is checked before the first folder is made.
    for (const IohScenario& s : scenarios)
        if (s.suite != kSuite)
            return unexpected(export_error(
                "COCO export supports the BBOB suite only (`" + std::string(kSuite) +
                "`); scenario algo `" + s.algo + "` fid " + std::to_string(s.fid) + " dim " +
                std::to_string(s.dim) + " has suite `" + s.suite +
                "` -- COCO's \"old format\" has no CEC counterpart, so this tree cannot be "
                "exported as one COCO archive (filter to BBOB scenarios before calling "
                "coco_export)"));
    for (std::size_t si = 0; si < scenarios.size(); ++si) {
        const IohScenario& s = scenarios[si];
        for (const std::size_t i : (*kept)[si]) {
            const IohRun& run = s.runs[i];
            const std::string head =
                "run instance " + std::to_string(run.instance) + " (" + where(s) + ") has no ";
            if (!run.f_opt)
                return unexpected(export_error(
                    head + "f_opt (legacy log?) \u2014 COCO export requires f_opt on every run"));
            if (run.points.empty())
                return unexpected(export_error(
                    head + "data rows \u2014 COCO export requires at least one row per run"));
        }
    }
    for (const IohScenario& s : scenarios)
        if (const auto why = algo_name_fault(s.algo))
            return unexpected(export_error("algorithm name " + quote_name(s.algo) +
                                           " cannot be exported: " + std::string(*why) +
                                           "; it must be one folder name of the export"));

    // (algorithm, function) in byte order of the name, then by fid; within
    // one, the scenarios with runs by dimension, equal ones in list order.
    std::map<std::pair<std::string_view, std::uint32_t>, std::vector<ScenarioRuns>> groups;
    for (std::size_t si = 0; si < scenarios.size(); ++si)
        if (!(*kept)[si].empty())
            groups[{scenarios[si].algo, scenarios[si].fid}].push_back(
                ScenarioRuns{&scenarios[si], &(*kept)[si]});
    // No folder of the export may lead out of it: all are looked at before
    // the first is written.
    for (const auto& [id, parts] : groups)
        if (auto ok = check_below_root(out_dir, data_folder(id.first, id.second)); !ok)
            return unexpected(coco_err(ok.error()));

    // Each algorithm folder is exported as one step under its lock: its
    // files are staged, then replaced together, data files before index
    // files. Taking the lock completes an export killed half-way there, and
    // the temporaries a killed export left go.
    std::vector<fs::path> written;
    for (auto first = groups.begin(); first != groups.end();) {
        const std::string_view algo = first->first.first;
        auto last = first;
        while (last != groups.end() && last->first.first == algo) ++last;
        const fs::path algo_dir = out_dir / algo;
        std::vector<fs::path> data_dirs;
        for (auto g = first; g != last; ++g) {
            const fs::path below = data_folder(algo, g->first.second);
            data_dirs.push_back(out_dir / below);
            if (auto ok = make_directories_below(out_dir, below); !ok)
                return unexpected(coco_err(ok.error()));
        }
        auto lock = FolderLock::acquire(algo_dir);
        if (!lock) return unexpected(coco_err(lock.error()));
        if (auto swept = lock->remove_temporaries(algo_dir); !swept)
            return unexpected(coco_err(swept.error()));
        for (const fs::path& dir : data_dirs)
            if (auto swept = lock->remove_temporaries(dir); !swept)
                return unexpected(coco_err(swept.error()));

        std::vector<StagedFile> staged;
        for (; first != last; ++first) {
            auto& [id, parts] = *first;
            const std::uint32_t fid = id.second;
            std::stable_sort(parts.begin(), parts.end(), [](const ScenarioRuns& a, const ScenarioRuns& b) {
                return a.scenario->dim < b.scenario->dim;
            });
            const std::string fid_text = std::to_string(fid);
            const std::string data_dir_name = "data_f" + fid_text;
            std::string index;
            for (std::size_t k = 0; k < parts.size();) {
                const std::uint64_t dim = parts[k].scenario->dim;
                const std::string dim_text = std::to_string(dim);
                const std::string data_name = "bbobexp_f" + fid_text + "_DIM" + dim_text;
                index += "suite = 'bbob', funcId = " + fid_text + ", DIM = " + dim_text +
                         ", Precision = 1.000e-08, algId = '" + std::string(algo) +
                         "'\n% exported by movra\n" + data_dir_name + "/" + data_name + ".dat";
                std::string data;
                for (; k < parts.size() && parts[k].scenario->dim == dim; ++k)
                    for (const std::size_t i : *parts[k].runs)
                        append_run(data, index, parts[k].scenario->runs[i]);
                index += '\n';
                const fs::path data_dir = algo_dir / data_dir_name;
                for (const char* ext : {".dat", ".tdat"})
                    if (auto ok = stage(data_dir / (data_name + ext), data, staged); !ok)
                        return unexpected(std::move(ok).error());
            }
            if (auto ok = stage(algo_dir / ("bbobexp_f" + fid_text + ".info"), index, staged); !ok)
                return unexpected(std::move(ok).error());
        }
        if (auto ok = lock->replace_together(staged); !ok) return unexpected(coco_err(ok.error()));
        for (const StagedFile& f : staged) written.push_back(f.target());
    }
    std::sort(written.begin(), written.end());
    return written;
}

}  // namespace movra::logs
