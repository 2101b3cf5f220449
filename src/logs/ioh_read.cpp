/*
 * Reads an archive of logged runs back into memory, then derives per-run views from it.
 * read_ioh_root lists the algorithm folders of a root and, in each folder, lists the meta files,
 * under the folder's shared lock when the folder has one or holds meta files. It decodes each meta
 * file's JSON. For each scenario it loads the data file the scenario names, splits it into blocks
 * at header lines and gives block i to run i. The functions after it work on the scenarios read:
 * they group runs by instance, seed and optionally budget to refuse runs that cannot be told
 * apart, pick one canonical run per instance and seed, or cut runs at given budgets into records.
 */
#include "logs/ioh_read.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "core/excerpt.hpp"
#include "core/json.hpp"
#include "core/json_record.hpp"
#include "core/numfmt.hpp"
#include "core/utf8.hpp"
#include "logs/files.hpp"

namespace movra::logs {

namespace fs = std::filesystem;
namespace json = core::json;
namespace msg = core::json::msg;
using core::Result;
using core::unexpected;

namespace {

// Every read failure becomes an IohRead error that carries only its message; callers build that
// message with the file's path in it.
ExperimentError read_error(std::string message) {
    return experiment_error::IohRead{std::move(message)};
}

// "<path>: <system error>"; errors of other kinds name their file already.
std::string io_text(const fs::path& path, const IoError& e) {
    // Only an operating-system error needs the path in front, so a failed open of "a/b.dat" shows
    // as "a/b.dat: " followed by the system text.
    if (e.kind == IoError::Kind::Os) return path.string() + ": " + e.display();
    return e.display();
}

// ---------------------------------------------------------------- meta files

struct MetaRun {
    std::uint32_t instance = 0;
    std::uint64_t evals = 0;
    // Stays empty unless the member holds a number; a JSON null leaves it empty too, which keeps
    // an absent value apart from a present zero.
    std::optional<std::uint64_t> seed;
    std::optional<std::uint64_t> budget;
    std::optional<double> f_opt;
};

// One entry of a meta file's "scenarios" list: a dimension, a data file path that must stay inside
// the algorithm folder, and the runs in the order their blocks appear in that data file.
struct MetaScenario {
    std::uint64_t dim = 0;
    std::string path;
    std::vector<MetaRun> runs;
};

// A decoded meta file; its suite, function id, function name and algorithm name are copied into
// every scenario built from it.
struct MetaFile {
    std::string suite;
    std::uint32_t fid = 0;
    std::string function_name;
    std::string algo;
    std::vector<MetaScenario> scenarios;
};

using json::Reader;

// An object of the record form `form` (core/json_record.hpp): members in
// any order, others skipped with their values, a member given twice or a
// required one missing refused. The meta file holds objects only: an array
// is not taken for one.
template <class Rec, std::size_t N>
bool read_object(Reader& r, Rec& out, const json::RecordForm<Rec, N>& form) {
    if (r.peek_ws() != '{') return r.invalid_type(form.expecting);
    if (!r.enter()) return false;
    return r.close_map(json::record_map(r, out, form));
}

// A JSON null leaves `out` as it was and succeeds; anything else must read as u64 and then fills
// `out`, with a failure left in the reader's error.
bool read_optional_u64(Reader& r, std::optional<std::uint64_t>& out) {
    bool is_null = false;
    if (!r.null_ahead(is_null)) return false;
    if (is_null) return true;
    std::uint64_t v = 0;
    if (!r.u64(v, "u64")) return false;
    out = v;
    return true;
}

// The double counterpart of read_optional_u64, used for f_opt.
bool read_optional_f64(Reader& r, std::optional<double>& out) {
    bool is_null = false;
    if (!r.null_ahead(is_null)) return false;
    if (is_null) return true;
    double v = 0.0;
    if (!r.f64(v)) return false;
    out = v;
    return true;
}

bool read_run(Reader& r, MetaRun& run) {
    // The lambda is given the index of the member's name in the name list, so its cases follow
    // that list (f_opt is 3, budget 4) and not the field order of MetaRun.
    static constexpr json::RecordForm<MetaRun, 5> form{
        "struct MetaRun", "struct MetaRun with 5 elements",
        {"instance", "evals", "seed", "f_opt", "budget"}, 2,
        [](Reader& r, MetaRun& run, std::size_t i) {
            switch (i) {
                case 0: return r.u32(run.instance);
                case 1: return r.u64(run.evals, "u64");
                case 2: return read_optional_u64(r, run.seed);
                case 3: return read_optional_f64(r, run.f_opt);
                default: return read_optional_u64(r, run.budget);
            }
        }};
    return read_object(r, run, form);
}

bool read_scenario(Reader& r, MetaScenario& s) {
    static constexpr json::RecordForm<MetaScenario, 3> form{
        "struct MetaScenario", "struct MetaScenario with 3 elements",
        {"dimension", "path", "runs"}, 3,
        [](Reader& r, MetaScenario& s, std::size_t i) {
            switch (i) {
                case 0: return r.u64(s.dim, "u64");
                case 1: return r.str(s.path);
                default:
                    // Each element gets a fresh MetaRun appended before it is read, so a failing
                    // element leaves a partly filled run at the back; the failed decode then
                    // discards the whole MetaFile.
                    return json::read_sequence(r, [&] {
                        s.runs.emplace_back();
                        return read_run(r, s.runs.back());
                    });
            }
        }};
    return read_object(r, s, form);
}

bool read_algorithm(Reader& r, std::string& name) {
    // The "algorithm" member is itself an object whose one member is "name"; the form writes
    // straight into the string.
    static constexpr json::RecordForm<std::string, 1> form{
        "struct MetaAlgorithm", "struct MetaAlgorithm with 1 element", {"name"}, 1,
        [](Reader& r, std::string& name, std::size_t) { return r.str(name); }};
    return read_object(r, name, form);
}

bool read_meta(Reader& r, MetaFile& m) {
    static constexpr json::RecordForm<MetaFile, 5> form{
        "struct MetaFile", "struct MetaFile with 5 elements",
        {"suite", "function_id", "function_name", "algorithm", "scenarios"}, 5,
        [](Reader& r, MetaFile& m, std::size_t i) {
            switch (i) {
                case 0: return r.str(m.suite);
                case 1: return r.u32(m.fid);
                case 2: return r.str(m.function_name);
                case 3: return read_algorithm(r, m.algo);
                default:
                    // Scenarios are read as a sequence in the same way as runs, each appended
                    // before it is read.
                    return json::read_sequence(r, [&] {
                        m.scenarios.emplace_back();
                        return read_scenario(r, m.scenarios.back());
                    });
            }
        }};
    return read_object(r, m, form);
}

// The text must read as one object and then pass r.finish(); on either failure the reader's own
// error text is returned, and the caller puts the meta path in front of it.
Result<MetaFile, std::string> decode_meta(std::string_view text) {
    Reader r(text);
    MetaFile m;
    if (!read_meta(r, m) || !r.finish()) return unexpected(r.error().display());
    return m;
}

// Why a scenario's "path" does not name a file inside its algorithm folder,
// or nothing when it does.
std::optional<std::string_view> path_fault(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return "holds a NUL character";
    const fs::path p(path);
    if (p.is_absolute()) return "is absolute";
    // Normalising resolves "." and ".." lexically: "runs/../d.dat" becomes "d.dat" and passes,
    // "x/../../d.dat" becomes "../d.dat" and is refused below, and "" or "a/.." end up empty or
    // "." and are refused here.
    const fs::path normal = p.lexically_normal();
    if (normal.empty() || normal == ".") return "names the algorithm folder itself";
    // Only the first element needs checking, since after normalising a relative path can hold ".."
    // only at its front.
    if (*normal.begin() == "..") return "leaves the algorithm folder";
    return std::nullopt;
}

// ---------------------------------------------------------------- data files

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// A data row: exactly two tokens split at blanks, a count and a value.
bool parse_row(std::string_view line, EvalPoint& out) {
    // Tokens are scanned left to right, and a third token refuses the row before it is stored, so
    // the array never overflows. "12 3.5" gives evals 12 and y 3.5, while "12" or "12 3.5 x" are
    // refused.
    std::string_view tokens[2];
    std::size_t count = 0, i = 0;
    const std::size_t n = line.size();
    for (;;) {
        while (i < n && is_blank(line[i])) ++i;
        if (i == n) break;
        const std::size_t start = i;
        while (i < n && !is_blank(line[i])) ++i;
        if (count == 2) return false;
        tokens[count++] = line.substr(start, i - start);
    }
    if (count != 2) return false;
    // Both tokens must be accepted by core::parse_count and core::parse_real; a refusal by either
    // refuses the row.
    const auto evals = core::parse_count(tokens[0]);
    const auto y = core::parse_real(tokens[1]);
    if (!evals || !y) return false;
    out.evals = *evals;
    out.y = *y;
    return true;
}

// The rows of a data file, flat, and where each block starts in them.
struct Blocks {
    // Every row of the file in order; each run's points are a slice of it.
    std::vector<EvalPoint> rows;
    // Index into rows where each header line opened a block; equal neighbouring values mean a
    // block with no rows, and starts.size() is the number of blocks.
    std::vector<std::size_t> starts;
};

Result<Blocks, std::string> split_data(std::string_view text) {
    Blocks out;
    // Only a capacity guess from the text length; rows beyond it still append.
    out.rows.reserve(text.size() / 16);
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Lines end at "\n". A final line without one is still read, and a text that ends in "\n"
        // yields no empty last line, because pos then equals the size.
        const void* nl = std::memchr(text.data() + pos, '\n', text.size() - pos);
        const std::size_t end =
            nl == nullptr ? text.size()
                          : static_cast<std::size_t>(static_cast<const char*>(nl) - text.data());
        std::string_view line = text.substr(pos, end - pos);
        pos = nl == nullptr ? text.size() : end + 1;
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A header line opens a new block at the current row count and is not itself a row.
        if (is_data_header(line)) {
            out.starts.push_back(out.rows.size());
            continue;
        }
        // Any non-header line before the first header, an empty one included, is refused; an empty
        // line after a header fails parse_row with zero tokens.
        if (out.starts.empty())
            return unexpected("data row " + core::excerpt(line, quote_name) +
                              " before any header line");
        EvalPoint p;
        if (!parse_row(line, p))
            return unexpected("malformed .dat row " + core::excerpt(line, quote_name) +
                              " (torn or corrupt final line?)");
        out.rows.push_back(p);
    }
    return out;
}

// ---------------------------------------------------------------- the archive

bool is_meta_name(std::string_view name) {
    constexpr std::string_view head = "IOHprofiler_f", tail = ".json";
    // The length check comes first so that both substr calls stay in range; a name that is exactly
    // head followed by tail passes, and a name that is not valid UTF-8 is skipped.
    return name.size() >= head.size() + tail.size() && name.substr(0, head.size()) == head &&
           name.substr(name.size() - tail.size()) == tail && core::utf8::valid(name);
}

bool exists_here(const fs::path& p) {
    struct stat st;
    // lstat does not follow links, so a link named like the lock file counts as present even when
    // it dangles.
    return ::lstat(p.c_str(), &st) == 0;
}

Result<void, ExperimentError> read_meta_file(const fs::path& algo_dir, const fs::path& meta_path,
                                             std::vector<IohScenario>& out) {
    // The meta file is read whole before any data file; its scenarios are handled in meta order,
    // and each is appended to `out` as soon as it is complete.
    auto text = read_text(meta_path);
    if (!text) return unexpected(read_error(io_text(meta_path, text.error())));
    auto meta = decode_meta(*text);
    if (!meta) return unexpected(read_error(meta_path.string() + ": " + meta.error()));
    for (MetaScenario& s : meta->scenarios) {
        // The path text is checked before it is joined, because joining an absolute s.path to
        // algo_dir would replace algo_dir entirely.
        if (const auto why = path_fault(s.path))
            return unexpected(read_error(
                meta_path.string() + ": the scenario of dimension " + std::to_string(s.dim) +
                " names the data file " + quote_name(s.path) + ", which " + std::string(*why) +
                "; a data file must lie inside the algorithm folder"));
        const fs::path data_path = algo_dir / s.path;
        // Nothing of a file outside the archive is read, nor shown in a
        // message.
        if (!resolves_inside(data_path, algo_dir))
            return unexpected(read_error(
                meta_path.string() + ": the scenario of dimension " + std::to_string(s.dim) +
                " names the data file " + quote_name(s.path) +
                ", which leads out of the algorithm folder through a link; a data file must lie "
                "inside the algorithm folder"));
        auto data = read_text(data_path);
        if (!data) return unexpected(read_error(io_text(data_path, data.error())));
        auto blocks = split_data(*data);
        if (!blocks) return unexpected(read_error(data_path.string() + ": " + blocks.error()));
        // The data file must hold exactly one block per run listed in meta; two header lines
        // against three meta runs, for example, are refused with both files named.
        if (blocks->starts.size() != s.runs.size())
            return unexpected(read_error(data_path.string() + ": " +
                                         std::to_string(blocks->starts.size()) +
                                         " run block(s) but meta " + meta_path.string() +
                                         " lists " + std::to_string(s.runs.size()) + " run(s)"));
        IohScenario scenario;
        scenario.algo = meta->algo;
        scenario.suite = meta->suite;
        scenario.fid = meta->fid;
        scenario.function_name = meta->function_name;
        scenario.dim = s.dim;
        scenario.runs.reserve(s.runs.size());
        const auto& rows = blocks->rows;
        // Run i takes the rows from its block start up to the next start, and the last run takes
        // the rest. With starts {0, 3, 3} and 5 rows, run 0 gets rows 0-2, run 1 none and run 2
        // rows 3-4.
        for (std::size_t i = 0; i < s.runs.size(); ++i) {
            const MetaRun& m = s.runs[i];
            const std::size_t begin = blocks->starts[i];
            const std::size_t end = i + 1 < s.runs.size() ? blocks->starts[i + 1] : rows.size();
            scenario.runs.push_back(IohRun{m.instance, m.evals, m.seed, m.budget, m.f_opt,
                                           std::vector<EvalPoint>(rows.begin() + begin,
                                                                  rows.begin() + end)});
        }
        out.push_back(std::move(scenario));
    }
    return {};
}

Result<void, ExperimentError> read_algorithm_folder(const fs::path& dir,
                                                    std::vector<IohScenario>& out) {
    // Only regular files with a meta name are read; links and folders with such names are passed
    // over.
    const auto keep = [](const FolderEntry& e) {
        return e.type == FolderEntry::Type::Regular && is_meta_name(e.name);
    };
    // A folder a writer has used holds its lock file; the meta files are
    // listed and read under the lock, so that a replacement a killed writer
    // left is completed first.
    std::optional<FolderLock> lock;
    const auto take_lock = [&]() -> Result<void, ExperimentError> {
        auto taken = FolderLock::acquire_shared(dir);
        if (!taken) return unexpected(read_error(io_text(dir, taken.error())));
        lock.emplace(std::move(*taken));
        return {};
    };
    // The lock file is looked for without the lock; when it exists, the lock is taken before the
    // first listing.
    if (exists_here(dir / FolderLock::kLockName))
        if (auto ok = take_lock(); !ok) return ok;
    auto metas = list_sorted(dir, keep);
    if (!metas) return unexpected(read_error(std::move(metas).error()));
    // A folder with meta files but no lock file seen is locked now and listed again, because the
    // first listing was taken without the lock and only the locked listing is read. A folder with
    // neither is read without a lock and yields nothing.
    if (!lock && !metas->empty()) {
        if (auto ok = take_lock(); !ok) return ok;
        metas = list_sorted(dir, keep);
        if (!metas) return unexpected(read_error(std::move(metas).error()));
    }
    // Scenarios from earlier meta files stay in `out` when a later one fails; read_ioh_root then
    // drops the whole vector.
    for (const fs::path& meta : *metas)
        if (auto ok = read_meta_file(dir, meta, out); !ok) return ok;
    return {};
}

// ---------------------------------------------------------------- run keys

// An absent seed or budget is a value of its own.
struct RunKey {
    std::uint32_t instance = 0;
    // The presence flags keep an absent value apart from a present zero: None and Some(0) differ,
    // while the zero stored for an absent value makes two absent ones equal.
    bool has_seed = false;
    bool has_budget = false;
    std::uint64_t seed = 0;
    std::uint64_t budget = 0;
    bool operator==(const RunKey&) const = default;
};

struct RunKeyHash {
    std::size_t operator()(const RunKey& k) const {
        // Every field that == compares goes into the hash, so equal keys hash equally. An absent
        // seed or budget hashes as a fixed constant, and the third part also mixes in the presence
        // bits.
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ k.instance;
        const std::uint64_t parts[] = {k.has_seed ? k.seed : 0x5EEDull,
                                       k.has_budget ? k.budget : 0xB0D6E7ull,
                                       (k.has_seed ? 1u : 0u) | (k.has_budget ? 2u : 0u)};
        for (const std::uint64_t v : parts) h = (h ^ v) * 0x100000001B3ull + (h >> 29);
        return static_cast<std::size_t>(h);
    }
};

// With with_budget false every key leaves the budget absent, so runs that differ only in budget
// share a key.
RunKey key_of(const IohRun& run, bool with_budget) {
    RunKey k;
    k.instance = run.instance;
    k.has_seed = run.seed.has_value();
    k.seed = run.seed.value_or(0);
    if (with_budget) {
        k.has_budget = run.budget.has_value();
        k.budget = run.budget.value_or(0);
    }
    return k;
}

// "Some(5)" or "None".
std::string shown(const std::optional<std::uint64_t>& v) {
    return v ? "Some(" + std::to_string(*v) + ")" : std::string("None");
}

std::string scenario_label(const IohScenario& s) {
    // For example algo "ga", fid 3 and dim 10 give "ga/f3d10"; error messages and record labels
    // build on it.
    return s.algo + "/f" + std::to_string(s.fid) + "d" + std::to_string(s.dim);
}

// The runs of a scenario grouped by key, groups in order of their first run.
std::vector<std::vector<std::size_t>> group_runs(const IohScenario& s, bool with_budget) {
    std::vector<std::vector<std::size_t>> groups;
    std::unordered_map<RunKey, std::size_t, RunKeyHash> at;
    at.reserve(s.runs.size());
    for (std::size_t i = 0; i < s.runs.size(); ++i) {
        // try_emplace offers the next group index, and only a new key takes it and opens a group.
        // For keys A, B, A the groups are {0, 2} and {1}, each listing run positions in increasing
        // order.
        const auto [it, fresh] = at.try_emplace(key_of(s.runs[i], with_budget), groups.size());
        if (fresh) groups.emplace_back();
        groups[it->second].push_back(i);
    }
    return groups;
}

}  // namespace

// ---------------------------------------------------------------- listing

Result<std::vector<fs::path>, std::string> list_sorted(
    const fs::path& dir, const std::function<bool(const FolderEntry&)>& keep) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return unexpected(dir.string() + ": " + IoError::os(errno).display());
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry entry{name, FolderEntry::Type::Other};
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::lstat((dir / name).c_str(), &st) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
        }
        if (type == DT_DIR) entry.type = FolderEntry::Type::Directory;
        if (type == DT_REG) entry.type = FolderEntry::Type::Regular;
        if (keep(entry)) names.emplace_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    std::vector<fs::path> paths;
    paths.reserve(names.size());
    for (const std::string& name : names) paths.push_back(dir / name);
    return paths;
}

// ---------------------------------------------------------------- reading

Result<std::vector<IohScenario>, ExperimentError> read_ioh_root(const fs::path& root) {
    auto dirs = list_sorted(root, [](const FolderEntry& e) {
        return e.type == FolderEntry::Type::Directory;
    });
    if (!dirs) return unexpected(read_error(std::move(dirs).error()));
    std::vector<IohScenario> scenarios;
    for (const fs::path& dir : *dirs)
        if (auto ok = read_algorithm_folder(dir, scenarios); !ok)
            return unexpected(std::move(ok).error());
    return scenarios;
}

// ---------------------------------------------------------------- canonical runs

Result<void, ExperimentError> dedupe_same_budget(std::span<const IohScenario> scenarios) {
    // Scenarios and groups are checked in order, and the first group with two or more runs is
    // reported, with its first run supplying the key shown.
    for (const IohScenario& s : scenarios) {
        for (const auto& group : group_runs(s, true)) {
            if (group.size() < 2) continue;
            const IohRun& run = s.runs[group.front()];
            return unexpected(read_error(
                scenario_label(s) + ": ambiguous archive: " + std::to_string(group.size()) +
                " runs share instance " + std::to_string(run.instance) + " seed " +
                shown(run.seed) + " budget " + shown(run.budget) +
                " with no way to disambiguate them \u2014 re-log with a budget-aware archive "
                "(IohLogger::start_run_with) giving each run a distinct budget, or remove the "
                "duplicate"));
        }
    }
    return {};
}

Result<std::vector<std::vector<std::size_t>>, ExperimentError> canonical_positions(
    std::span<const IohScenario> scenarios) {
    // Exact duplicates are refused first, so the loops below see only groups whose runs differ in
    // budget or in its presence.
    if (auto ok = dedupe_same_budget(scenarios); !ok) return unexpected(std::move(ok).error());
    std::vector<std::vector<std::size_t>> kept(scenarios.size());
    for (std::size_t si = 0; si < scenarios.size(); ++si) {
        const IohScenario& s = scenarios[si];
        for (const auto& group : group_runs(s, false)) {
            // A lone run is canonical whatever its budget, even an absent one.
            if (group.size() == 1) {
                kept[si].push_back(group.front());
                continue;
            }
            // Every run of a larger group must have a budget. group.front() is checked first, so
            // longest's budget is known to be present before it is dereferenced. For budgets 100,
            // 500 and 200 the run with 500 is kept.
            std::size_t longest = group.front();
            for (const std::size_t i : group) {
                const IohRun& run = s.runs[i];
                if (!run.budget)
                    return unexpected(read_error(
                        scenario_label(s) + ": ambiguous pre-M2d-3 archive: " +
                        std::to_string(group.size()) + " runs share instance " +
                        std::to_string(run.instance) + " seed " + shown(run.seed) +
                        " with no budget key to disambiguate them \u2014 re-log with a "
                        "budget-aware archive (IohLogger::start_run_with) or read a "
                        "single-budget archive"));
                if (*run.budget >= *s.runs[longest].budget) longest = i;
            }
            kept[si].push_back(longest);
        }
        // Groups come in order of their first run, so the kept positions are sorted back into file
        // order.
        std::sort(kept[si].begin(), kept[si].end());
    }
    return kept;
}

Result<void, ExperimentError> canonical_anytime(std::vector<IohScenario>& scenarios) {
    // All positions are found, and every check has passed, before any scenario is touched, so a
    // failure leaves `scenarios` as it was.
    auto kept = canonical_positions(scenarios);
    if (!kept) return unexpected(std::move(kept).error());
    for (std::size_t si = 0; si < scenarios.size(); ++si) {
        std::vector<IohRun>& runs = scenarios[si].runs;
        const auto& positions = (*kept)[si];
        // Kept positions are distinct, so an equal count means every run is kept and the scenario
        // is left alone.
        if (positions.size() == runs.size()) continue;
        std::vector<IohRun> canonical;
        canonical.reserve(positions.size());
        // Runs are moved out, which leaves runs[i] hollow; the whole vector is replaced on the
        // next line.
        for (const std::size_t i : positions) canonical.push_back(std::move(runs[i]));
        runs = std::move(canonical);
    }
    return {};
}

// ---------------------------------------------------------------- records

Result<std::vector<IohRecord>, ExperimentError> ioh_records(
    std::span<const IohScenario> scenarios, std::span<const std::uint64_t> budgets) {
    // The ambiguity check runs even for an empty budget list, so an ambiguous archive fails either
    // way.
    if (auto ok = dedupe_same_budget(scenarios); !ok) return unexpected(std::move(ok).error());
    std::vector<IohRecord> records;
    if (budgets.empty()) return records;
    for (const IohScenario& s : scenarios) {
        // Groups ignore the budget, so each (instance, seed) yields one record per budget.
        for (const auto& group : group_runs(s, false)) {
            const std::uint32_t instance = s.runs[group.front()].instance;
            for (const std::uint64_t b : budgets) {
                const IohRun* source = nullptr;
                // A run logged with exactly budget b is preferred; comparing the optional with b
                // never matches an absent budget.
                for (const std::size_t i : group)
                    if (s.runs[i].budget == b) {
                        source = &s.runs[i];
                        break;
                    }
                if (source == nullptr) {
                    // The longest run, cut at b; an absent budget is the
                    // shortest, and of equal budgets the later run counts.
                    source = &s.runs[group.front()];
                    for (const std::size_t i : group)
                        if (s.runs[i].budget >= source->budget) source = &s.runs[i];
                }
                const std::string label = scenario_label(s) + "i" + std::to_string(instance);
                const char* const self_contained =
                    " in meta (ioh_records requires self-contained archives written by "
                    "IohLogger::start_run_with)";
                // Seed and f_opt are required of the chosen source run only; another run of the
                // group that lacks them does not matter.
                if (!source->seed)
                    return unexpected(read_error(label + ": missing `seed`" + self_contained));
                const std::string run_label = label + "/s" + std::to_string(*source->seed);
                if (!source->f_opt)
                    return unexpected(
                        read_error(run_label + ": missing `f_opt`" + self_contained));
                const auto& points = source->points;
                // Searching from the back finds the last point whose eval count is within b, which
                // relies on the points' increasing eval order. For points at evals 1, 5 and 20 and
                // b = 10, best_f is the y at eval 5.
                const auto within = std::find_if(points.rbegin(), points.rend(),
                                                 [b](const EvalPoint& p) { return p.evals <= b; });
                if (within == points.rend())
                    return unexpected(read_error(
                        run_label + ": no row with evals <= budget " + std::to_string(b) +
                        " (the run's first recorded eval count already exceeds this budget)"));
                records.push_back(IohRecord{
                    IohRecordKey{s.algo, s.fid, s.dim, instance, *source->seed, b, s.suite},
                    within->y, *source->f_opt, std::min(source->evals, b), 0.0});
            }
        }
    }
    return records;
}

}  // namespace movra::logs
