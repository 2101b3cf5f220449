#include "logs/ioh.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <unordered_map>

#include "core/json.hpp"
#include "core/numfmt.hpp"
#include "core/order.hpp"
#include "core/utf8.hpp"

namespace movra::logs {

namespace fs = std::filesystem;
namespace json = core::json;
using core::Result;
using core::unexpected;

namespace {

// The data folder of one function inside the algorithm folder.
std::string data_folder_name(std::uint32_t fid, std::string_view function_name) {
    return "data_f" + std::to_string(fid) + "_" + std::string(function_name);
}

}  // namespace

Result<void, std::string> check_algo_name(std::string_view name) {
    const auto why = entry_name_fault(name);
    if (!why) return {};
    return unexpected("invalid algorithm name " + quote_name(name) + ": " + std::string(*why) +
                      "; an algorithm name must be a single folder name inside the log directory");
}

std::string default_algo_name(std::string_view spec_name) {
    std::string name(spec_name);
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

// ---------------------------------------------------------------- observer

void IohRunObserver::on_eval(std::uint64_t evaluation, double, double best) {
    std::lock_guard lock(data_->mutex);
    data_->evals = evaluation;
    data_->last = EvalPoint{evaluation, best};
    // A NaN best (only possible before the first number was seen) gives way
    // to the first number, as it does in the evaluator.
    if (!last_logged_ || core::improves(best, *last_logged_)) {
        data_->improvements.push_back(EvalPoint{evaluation, best});
        data_->best = EvalPoint{evaluation, best};
        last_logged_ = best;
    }
}

// ---------------------------------------------------------------- logger

Result<IohLogger, IoError> IohLogger::create(fs::path root, std::string algo, std::string suite,
                                             std::uint32_t fid, std::string function_name,
                                             std::size_t dim) {
    if (auto ok = check_algo_name(algo); !ok) return unexpected(IoError::invalid_input(ok.error()));
    // The function name is part of two entry names of the algorithm folder.
    if (const auto why = entry_name_fault(data_folder_name(fid, function_name)))
        return unexpected(IoError::invalid_input(
            "invalid function name " + quote_name(function_name) + ": " + std::string(*why)));
    // Refused before any run: folders below the root that lead out of it.
    const fs::path below = fs::path(algo) / data_folder_name(fid, function_name);
    if (auto ok = check_below_root(root, below); !ok) return unexpected(std::move(ok).error());
    // The three texts go into the meta file, which must stay readable.
    const std::pair<const char*, const std::string*> texts[] = {
        {"algorithm", &algo}, {"suite", &suite}, {"function", &function_name}};
    for (const auto& [what, text] : texts)
        if (!core::utf8::valid(*text))
            return unexpected(IoError::invalid_input(std::string("invalid ") + what +
                                                     " name: it is not valid UTF-8 text"));
    IohLogger logger;
    logger.root_ = std::move(root);
    logger.algo_ = std::move(algo);
    logger.suite_ = std::move(suite);
    logger.function_name_ = std::move(function_name);
    logger.dim_ = dim;
    logger.fid_ = fid;
    return logger;
}

IohRunObserver IohLogger::start_run_with(std::uint32_t instance, std::uint64_t seed,
                                         std::uint64_t budget, double f_opt) {
    auto data = std::make_shared<RunData>();
    data->instance = instance;
    data->seed = seed;
    data->budget = budget;
    data->f_opt = f_opt;
    runs_.push_back(data);
    return IohRunObserver(std::move(data));
}

namespace {

constexpr std::string_view kVersion = "movra-0.1";

// ---- JSON through the shared reader and writer

Result<json::Value, std::string> parse_json(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed) return unexpected(parsed.error().display());
    return std::move(*parsed);
}

std::string compact(const json::Value& v) { return json::write(v); }
std::string pretty(const json::Value& v) { return json::write_pretty(v); }

json::Value real(double x) { return std::isfinite(x) ? json::Value(x) : json::Value(nullptr); }
json::Value integer(std::uint64_t n) { return json::Value(n); }

std::uint64_t u64_or_zero(const json::Value* v) {
    return v != nullptr && v->is_u64() ? v->as_u64() : 0;
}

// ---- runs

// A run's block of the data file: its lines, each ended by "\n".
using Block = std::string;

struct NewRun {
    Block lines;
    json::Value meta;
    std::uint64_t instance = 0;
    std::uint64_t seed = 0;
    std::uint64_t budget = 0;
    bool used = false;
};

void append_row(Block& block, const EvalPoint& p) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, p.evals).ptr;
    block.append(digits, end);
    block += ' ';
    block += core::format_real(p.y);
    block += '\n';
}

// The run's block and meta entry, or nothing when it never saw an evaluation.
std::optional<NewRun> prepare(RunData& data) {
    std::lock_guard lock(data.mutex);
    if (!data.best) return std::nullopt;
    NewRun run;
    run.lines.reserve((data.improvements.size() + 2) * 24);
    run.lines += kDataHeader;
    run.lines += '\n';
    for (const EvalPoint& p : data.improvements) append_row(run.lines, p);
    const EvalPoint& best = *data.best;
    if (data.last) {
        const EvalPoint& last = *data.last;
        const bool repeats = last.evals == best.evals && last.y == best.y;  // NaN never repeats
        if (!repeats) append_row(run.lines, last);
    }
    json::Object meta;
    meta.emplace("instance", integer(data.instance));
    meta.emplace("evals", integer(data.evals));
    // The observer never sees points: "x" is there, empty, for the tools
    // that read this layout and require it.
    meta.emplace("best", json::Object{{"evals", integer(best.evals)},
                                      {"x", json::Value(json::Array{})},
                                      {"y", real(best.y)}});
    if (!std::isnan(data.f_opt)) {
        meta.emplace("seed", integer(data.seed));
        meta.emplace("f_opt", real(data.f_opt));
        meta.emplace("budget", integer(data.budget));
    }
    run.meta = std::move(meta);
    // The key a run is merged under is the one the archive reads back: a run
    // filed without its seed and budget reads as seed 0, budget 0, in this
    // finish as in a later one. Two such runs of one instance could not be
    // told apart in the archive, so the later replaces the earlier.
    const bool keyed = !std::isnan(data.f_opt);
    run.instance = data.instance;
    run.seed = keyed ? data.seed : 0;
    run.budget = keyed ? data.budget : 0;
    return run;
}

// Cuts a data file into run blocks: each header line, in either form
// (trailing carriage returns aside), opens a block that starts with the
// unquoted header; lines before the first header are dropped. "\r\n" line
// ends are accepted and not kept.
std::vector<Block> split_blocks(std::string_view text) {
    std::vector<Block> blocks;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        std::string_view line;
        if (nl == std::string_view::npos) {
            line = text.substr(pos);
            pos = text.size();
        } else {
            line = text.substr(pos, nl - pos);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            pos = nl + 1;
        }
        std::string_view bare = line;
        while (!bare.empty() && bare.back() == '\r') bare.remove_suffix(1);
        if (is_data_header(bare)) {
            blocks.emplace_back(kDataHeader);
            blocks.back() += '\n';
        } else if (!blocks.empty()) {
            blocks.back() += line;
            blocks.back() += '\n';
        }
    }
    return blocks;
}

const json::Value& member_or_null(const json::Value* object, std::string_view key) {
    static const json::Value null;
    const json::Value* v = object != nullptr ? object->find(key) : nullptr;
    return v != nullptr ? *v : null;
}

const json::Array* array_member(const json::Value& object, std::string_view key) {
    const json::Value* v = object.find(key);
    return v != nullptr && v->is_array() ? &v->as_array() : nullptr;
}

// An old run entry as this writer writes one: a "best" object without "x"
// gets the empty one.
json::Value current_form(json::Value run) {
    if (run.is_object()) {
        auto& members = run.as_object();
        if (auto best = members.find("best");
            best != members.end() && best->second.is_object())
            best->second.as_object().try_emplace("x", json::Value(json::Array{}));
    }
    return run;
}

// (instance, seed, budget): the key under which runs replace each other.
using MergeKey = std::array<std::uint64_t, 3>;

struct MergeKeyHash {
    std::size_t operator()(const MergeKey& k) const {
        std::uint64_t h = 0x9E3779B97F4A7C15ull;
        for (const std::uint64_t v : k) h = (h ^ v) * 0x100000001B3ull + (h >> 29);
        return static_cast<std::size_t>(h);
    }
};

}  // namespace

Result<IohFinish, IoError> IohLogger::finish() && {
    // Loggers of different dimensions share one meta file: finishes in this
    // process take turns so that none of them loses another's scenario.
    static std::mutex finishing;
    std::lock_guard turn(finishing);
    const std::string fid_text = std::to_string(fid_);
    const fs::path algo_dir = root_ / algo_;
    const std::string data_dir_name = data_folder_name(fid_, function_name_);
    const fs::path data_dir = algo_dir / data_dir_name;
    if (auto ok = make_directories_below(root_, fs::path(algo_) / data_dir_name); !ok)
        return unexpected(std::move(ok).error());
    // Other processes may finish into the same folder: the whole
    // read-merge-write happens under its lock. Taking it completes what a
    // finish killed half-way left, and whatever temporaries one left are
    // rubbish now.
    auto lock = FolderLock::acquire(algo_dir);
    if (!lock) return unexpected(std::move(lock).error());
    for (const fs::path& dir : {algo_dir, data_dir})
        if (auto swept = lock->remove_temporaries(dir); !swept)
            return unexpected(std::move(swept).error());

    const std::string data_file_name =
        "IOHprofiler_f" + fid_text + "_DIM" + std::to_string(dim_) + ".dat";
    const fs::path data_path = data_dir / data_file_name;

    IohFinish done;
    // A run replaces an earlier one of its key started on this logger, in
    // its place, as it would replace one of an earlier finish.
    std::vector<NewRun> fresh;
    std::unordered_map<MergeKey, std::size_t, MergeKeyHash> fresh_at;
    for (const auto& data : runs_) {
        auto run = prepare(*data);
        if (!run) {
            ++done.skipped_empty_runs;
            continue;
        }
        const auto [at, first] =
            fresh_at.try_emplace(MergeKey{run->instance, run->seed, run->budget}, fresh.size());
        if (first)
            fresh.push_back(std::move(*run));
        else
            fresh[at->second] = std::move(*run);
    }

    done.meta_path = algo_dir / ("IOHprofiler_f" + fid_text + "_" + function_name_ + ".json");
    const fs::path& meta_path = done.meta_path;
    const json::Value dimension = integer(dim_);
    const json::Value top_new[] = {json::Value(suite_), integer(fid_), json::Value(function_name_),
                                   json::Value(algo_)};

    json::Array scenarios;
    json::Array merged_runs;
    std::vector<Block> merged_blocks;
    auto meta_text_old = read_text_if_present(meta_path);
    if (!meta_text_old) return unexpected(std::move(meta_text_old).error());
    if (*meta_text_old) {
        auto existing = parse_json(**meta_text_old);
        if (!existing)
            return unexpected(IoError::invalid_data(
                meta_path.string() + ": could not parse existing meta file for merge: " +
                existing.error()));
        const json::Value& old = *existing;
        const json::Value* top_old[] = {&member_or_null(&old, "suite"),
                                        &member_or_null(&old, "function_id"),
                                        &member_or_null(&old, "function_name"),
                                        &member_or_null(old.find("algorithm"), "name")};
        static const char* const keys[] = {"suite", "function_id", "function_name",
                                           "algorithm.name"};
        for (std::size_t i = 0; i < 4; ++i) {
            if (*top_old[i] == top_new[i]) continue;
            const std::string key = keys[i];
            return unexpected(IoError::invalid_data(
                meta_path.string() + ": existing meta file has " + key + " = " +
                compact(*top_old[i]) + ", but this finish() call has " + key + " = " +
                compact(top_new[i]) +
                " \u2014 one meta file is shared per (algo, fid) across all dimensions, so its "
                "top-level fields must agree on every finish()"));
        }
        if (const json::Array* s = array_member(old, "scenarios")) scenarios = *s;
        const json::Value* scenario = nullptr;
        for (const json::Value& s : scenarios) {
            if (const json::Value* d = s.find("dimension"); d != nullptr && *d == dimension) {
                scenario = &s;
                break;
            }
        }
        if (scenario != nullptr) {
            static const json::Array none;
            const json::Array* found = array_member(*scenario, "runs");
            const json::Array& old_runs = found != nullptr ? *found : none;
            std::vector<Block> old_blocks;
            auto data_text = read_text_if_present(data_path);
            if (!data_text) return unexpected(std::move(data_text).error());
            if (*data_text) old_blocks = split_blocks(**data_text);
            for (std::size_t i = 0; i < old_runs.size(); ++i) {
                const json::Value& run = old_runs[i];
                const std::uint64_t instance = u64_or_zero(run.find("instance"));
                const std::uint64_t seed = u64_or_zero(run.find("seed"));
                const std::uint64_t budget = u64_or_zero(run.find("budget"));
                const auto found = fresh_at.find(MergeKey{instance, seed, budget});
                NewRun* match = found == fresh_at.end() ? nullptr : &fresh[found->second];
                if (match == nullptr) {
                    merged_runs.push_back(current_form(run));
                    if (i < old_blocks.size()) merged_blocks.push_back(std::move(old_blocks[i]));
                } else if (!match->used) {
                    // The new run takes the place of the first old run of
                    // its key; any further old run of that key goes.
                    match->used = true;
                    merged_runs.push_back(std::move(match->meta));
                    merged_blocks.push_back(std::move(match->lines));
                }
            }
        }
    }
    for (NewRun& r : fresh) {
        if (r.used) continue;
        merged_runs.push_back(std::move(r.meta));
        merged_blocks.push_back(std::move(r.lines));
    }

    std::string data_text;
    for (const Block& block : merged_blocks) data_text += block;

    json::Object scenario_new{{"dimension", dimension},
                              {"path", json::Value(data_dir_name + "/" + data_file_name)},
                              {"runs", json::Value(std::move(merged_runs))}};
    bool replaced = false;
    for (json::Value& s : scenarios) {
        if (const json::Value* d = s.find("dimension"); d != nullptr && *d == dimension) {
            s = json::Value(std::move(scenario_new));
            replaced = true;
            break;
        }
    }
    if (!replaced) scenarios.emplace_back(std::move(scenario_new));
    const json::Value top(json::Object{
        {"algorithm", json::Object{{"info", json::Value("")}, {"name", json::Value(algo_)}}},
        {"attributes", json::Value(json::Array{})},
        {"function_id", integer(fid_)},
        {"function_name", json::Value(function_name_)},
        {"maximization", json::Value(false)},
        {"scenarios", json::Value(std::move(scenarios))},
        {"suite", json::Value(suite_)},
        {"version", json::Value(kVersion)},
    });
    const std::string meta_text = pretty(top);

    // Both files are written in full beside their targets, then put in
    // place as one step: data file first, then meta file.
    std::vector<StagedFile> staged;
    const std::pair<const fs::path*, const std::string*> outputs[] = {{&data_path, &data_text},
                                                                      {&meta_path, &meta_text}};
    for (const auto& [path, text] : outputs) {
        auto file = StagedFile::create(*path);
        if (!file) return unexpected(std::move(file).error());
        if (auto ok = file->write(*text); !ok) return unexpected(std::move(ok).error());
        staged.push_back(std::move(*file));
    }
    if (auto ok = lock->replace_together(staged); !ok) return unexpected(std::move(ok).error());
    return done;
}

}  // namespace movra::logs
