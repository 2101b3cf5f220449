#include "logs/ioh.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "core/json.hpp"
#include "core/numfmt.hpp"
#include "core/order.hpp"

namespace movra::logs {

namespace fs = std::filesystem;
namespace json = core::json;
using core::Result;
using core::unexpected;

// ---------------------------------------------------------------- errors

IoError IoError::os(int code) { return {Kind::Os, code, std::strerror(code)}; }

std::string IoError::display() const {
    if (kind == Kind::Os) return message + " (os error " + std::to_string(code) + ")";
    return message;
}

namespace {

// A name as error texts quote it: in double quotes, with escapes.
std::string quote_name(std::string_view s) {
    static const char* hex = "0123456789abcdef";
    std::string out = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xf];
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

bool has_separator_or_nul(std::string_view s) {
    return s.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
}

// Whether `s` is well-formed UTF-8: shortest forms only, no surrogates,
// nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (s.size() - i < len) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return false;
        }
        i += len;
    }
    return true;
}

}  // namespace

Result<void, std::string> check_algo_name(std::string_view name) {
    std::string why;
    if (name.empty())
        why = "it is empty";
    else if (name == "." || name == "..")
        why = "it names a relative directory";
    else if (has_separator_or_nul(name))
        why = "it holds a path separator or a NUL character";
    if (why.empty()) return {};
    return unexpected("invalid algorithm name " + quote_name(name) + ": " + why +
                      "; an algorithm name must be a single folder name inside the log directory");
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
    if (has_separator_or_nul(function_name))
        return unexpected(IoError::invalid_input(
            "invalid function name " + quote_name(function_name) +
            ": it holds a path separator or a NUL character"));
    // The three texts go into the meta file, which must stay readable.
    const std::pair<const char*, const std::string*> texts[] = {
        {"algorithm", &algo}, {"suite", &suite}, {"function", &function_name}};
    for (const auto& [what, text] : texts)
        if (!valid_utf8(*text))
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

constexpr std::string_view kHeader = "\"evaluations\" \"raw_y\"";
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

// ---- files

bool path_exists(const fs::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// The whole file as UTF-8 text; other bytes are refused as invalid data.
Result<std::string, IoError> read_text_file(const fs::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return unexpected(IoError::os(errno));
    std::string text;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return unexpected(IoError::os(err));
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!valid_utf8(text))
        return unexpected(IoError::invalid_data(p.string() + ": file is not valid UTF-8 text"));
    return text;
}

// Writes `text` to a new file at `p` (which must not exist). On failure the
// partial file is removed.
Result<void, IoError> write_new_file(const fs::path& p, std::string_view text) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return unexpected(IoError::os(errno));
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            ::unlink(p.c_str());
            return unexpected(IoError::os(err));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(p.c_str());
        return unexpected(IoError::os(err));
    }
    return {};
}

// A temporary name beside `target`, unique within the process and between
// processes: ".<name>.tmp.<pid>.<counter>".
fs::path temp_beside(const fs::path& target) {
    static std::atomic<std::uint64_t> counter{0};
    const std::uint64_t k = counter.fetch_add(1, std::memory_order_relaxed);
    return target.parent_path() / ("." + target.filename().string() + ".tmp." +
                                   std::to_string(::getpid()) + "." + std::to_string(k));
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
    run.lines += kHeader;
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
    meta.emplace("best", json::Object{{"evals", integer(best.evals)}, {"y", real(best.y)}});
    if (!std::isnan(data.f_opt)) {
        meta.emplace("seed", integer(data.seed));
        meta.emplace("f_opt", real(data.f_opt));
        meta.emplace("budget", integer(data.budget));
    }
    run.meta = std::move(meta);
    run.instance = data.instance;
    run.seed = data.seed;
    run.budget = data.budget;
    return run;
}

// Cuts a data file into run blocks: each header line (trailing carriage
// returns aside) opens a block; lines before the first header are dropped.
// "\r\n" line ends are accepted and not kept.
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
        if (bare == kHeader) {
            blocks.emplace_back(kHeader);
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

}  // namespace

Result<IohFinish, IoError> IohLogger::finish() && {
    // Loggers of different dimensions share one meta file: finishes in this
    // process take turns so that none of them loses another's scenario.
    static std::mutex finishing;
    std::lock_guard turn(finishing);
    const std::string fid_text = std::to_string(fid_);
    const fs::path algo_dir = root_ / algo_;
    const std::string data_dir_name = "data_f" + fid_text + "_" + function_name_;
    const fs::path data_dir = algo_dir / data_dir_name;
    {
        std::error_code ec;
        fs::create_directories(data_dir, ec);
        if (ec) return unexpected(IoError::os(ec.value()));
    }
    const std::string data_file_name =
        "IOHprofiler_f" + fid_text + "_DIM" + std::to_string(dim_) + ".dat";
    const fs::path data_path = data_dir / data_file_name;

    IohFinish done;
    std::vector<NewRun> fresh;
    for (const auto& data : runs_) {
        if (auto run = prepare(*data))
            fresh.push_back(std::move(*run));
        else
            ++done.skipped_empty_runs;
    }

    done.meta_path = algo_dir / ("IOHprofiler_f" + fid_text + "_" + function_name_ + ".json");
    const fs::path& meta_path = done.meta_path;
    const json::Value dimension = integer(dim_);
    const json::Value top_new[] = {json::Value(suite_), integer(fid_), json::Value(function_name_),
                                   json::Value(algo_)};

    json::Array scenarios;
    json::Array merged_runs;
    std::vector<Block> merged_blocks;
    if (path_exists(meta_path)) {
        auto text = read_text_file(meta_path);
        if (!text) return unexpected(std::move(text).error());
        auto existing = parse_json(*text);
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
            if (path_exists(data_path)) {
                auto data_text = read_text_file(data_path);
                if (!data_text) return unexpected(std::move(data_text).error());
                old_blocks = split_blocks(*data_text);
            }
            for (std::size_t i = 0; i < old_runs.size(); ++i) {
                const json::Value& run = old_runs[i];
                const std::uint64_t instance = u64_or_zero(run.find("instance"));
                const std::uint64_t seed = u64_or_zero(run.find("seed"));
                const std::uint64_t budget = u64_or_zero(run.find("budget"));
                NewRun* match = nullptr;
                for (NewRun& r : fresh) {
                    if (!r.used && r.instance == instance && r.seed == seed && r.budget == budget) {
                        match = &r;
                        break;
                    }
                }
                if (match != nullptr) {
                    match->used = true;
                    merged_runs.push_back(std::move(match->meta));
                    merged_blocks.push_back(std::move(match->lines));
                } else {
                    merged_runs.push_back(run);
                    if (i < old_blocks.size()) merged_blocks.push_back(std::move(old_blocks[i]));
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
        {"algorithm", json::Object{{"name", json::Value(algo_)}}},
        {"function_id", integer(fid_)},
        {"function_name", json::Value(function_name_)},
        {"maximization", json::Value(false)},
        {"scenarios", json::Value(std::move(scenarios))},
        {"suite", json::Value(suite_)},
        {"version", json::Value(kVersion)},
    });
    const std::string meta_text = pretty(top);

    // Both files go to temporary names first; only once both are complete
    // are they renamed into place, the data file first.
    const fs::path data_tmp = temp_beside(data_path);
    if (auto ok = write_new_file(data_tmp, data_text); !ok) return unexpected(ok.error());
    const fs::path meta_tmp = temp_beside(meta_path);
    if (auto ok = write_new_file(meta_tmp, meta_text); !ok) {
        ::unlink(data_tmp.c_str());
        return unexpected(ok.error());
    }
    if (::rename(data_tmp.c_str(), data_path.c_str()) != 0) {
        const int err = errno;
        ::unlink(data_tmp.c_str());
        ::unlink(meta_tmp.c_str());
        return unexpected(IoError::os(err));
    }
    if (::rename(meta_tmp.c_str(), meta_path.c_str()) != 0) {
        const int err = errno;
        ::unlink(meta_tmp.c_str());
        return unexpected(IoError::os(err));
    }
    return done;
}

}  // namespace movra::logs
