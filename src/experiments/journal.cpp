/*
 * Writes journal lines with the JSON writer and reads them back through RecordForms that pair each
 * field name with an index-based field reader. The writers emit keys in the order the forms list
 * them, so a record written as an array reads positionally into the same fields. load_journal
 * checks the header first, then keeps each complete, parseable record line. It tracks the byte
 * length of that valid prefix so the caller can cut away a torn tail.
 */
#include "experiments/journal.hpp"

#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "core/json_record.hpp"
#include "logs/files.hpp"

namespace movra::experiments {

using logs::ExperimentError;
namespace error = logs::experiment_error;
namespace json = core::json;
namespace msg = json::msg;

// ---------------------------------------------------------------- writing

std::string header_line(const JournalHeader& header) {
    json::Writer w;
    w.begin_object();
    w.key("experiment");
    w.string(header.experiment);
    w.key("spec_hash");
    w.string(header.spec_hash);
    w.end_object();
    return w.take();
}

// Key fields are written in kKeyForm's order, with suite last: the one key field a reader may find
// left out.
std::string record_line(const RunRecord& record) {
    const RunKey& k = record.key;
    json::Writer w;
    auto text = [&w](const char* key, std::string_view v) {
        w.key(key);
        w.string(v);
    };
    auto count = [&w](const char* key, std::uint64_t v) {
        w.key(key);
        w.u64(v);
    };
    auto real = [&w](const char* key, double v) {
        w.key(key);
        w.f64(v);  // null when not finite
    };
    w.begin_object();
    w.key("key");
    w.begin_object();
    text("algo", k.algo);
    count("fid", k.fid);
    count("dim", k.dim);
    count("instance", k.instance);
    count("seed", k.seed);
    count("budget", k.budget);
    text("suite", k.suite);
    w.end_object();
    real("best_f", record.best_f);
    real("f_opt", record.f_opt);
    count("evals_used", record.evals_used);
    real("wall_secs", record.wall_secs);
    w.end_object();
    return w.take();
}

// ---------------------------------------------------------------- reading

namespace {

using json::read_record;
using json::Reader;

// A double, or null for a value that was not finite when written.
bool read_real(Reader& r, double& out) {
    // null_ahead only looks ahead, so a non-null value is still there for f64 to read. An
    // infinity, written as null, comes back as NaN and not as infinity.
    bool is_null = false;
    if (!r.null_ahead(is_null)) return false;
    if (is_null) {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    return r.f64(out);
}

// Index i is the field's position in kKeyForm's names. fid and instance are bounded to 32 bits,
// the other integers to 64.
bool read_key_field(Reader& r, RunKey& k, std::size_t i) {
    switch (i) {
        case 0: return r.str(k.algo);
        case 1: return r.u32(k.fid);
        case 2: return r.u64(k.dim, "u64");
        case 3: return r.u32(k.instance);
        case 4: return r.u64(k.seed, "u64");
        case 5: return r.u64(k.budget, "u64");
        default: return r.str(k.suite);
    }
}

// A key without its suite takes the default one.
const json::RecordForm<RunKey, 7> kKeyForm{
    "struct RunKey",
    "struct RunKey with 7 elements",
    {"algo", "fid", "dim", "instance", "seed", "budget", "suite"},
    6,
    read_key_field};

bool read_record_field(Reader& r, RunRecord& rec, std::size_t i) {
    switch (i) {
        case 0: return read_record(r, rec.key, kKeyForm);
        case 1: return read_real(r, rec.best_f);
        case 2: return read_real(r, rec.f_opt);
        case 3: return r.u64(rec.evals_used, "u64");
        default: return read_real(r, rec.wall_secs);
    }
}

const json::RecordForm<RunRecord, 5> kRecordForm{
    "struct RunRecord",
    "struct RunRecord with 5 elements",
    {"key", "best_f", "f_opt", "evals_used", "wall_secs"},
    5,
    read_record_field};

bool read_header_field(Reader& r, JournalHeader& h, std::size_t i) {
    return i == 0 ? r.str(h.experiment) : r.str(h.spec_hash);
}

const json::RecordForm<JournalHeader, 2> kHeaderForm{"struct JournalHeader",
                                                     "struct JournalHeader with 2 elements",
                                                     {"experiment", "spec_hash"},
                                                     2,
                                                     read_header_field};

// `out` holds the defaults of the fields that may be left out.
template <class Rec, std::size_t N>
core::Result<Rec, json::Error> parse_line(std::string_view line,
                                          const json::RecordForm<Rec, N>& form, Rec out) {
    Reader r(line);
    // finish() makes any text after the record other than blanks an error, such as a second object
    // on the same line.
    if (!read_record(r, out, form) || !r.finish()) return core::unexpected(r.error());
    return out;
}

}  // namespace

core::Result<JournalHeader, json::Error> parse_header(std::string_view line) {
    return parse_line(line, kHeaderForm, JournalHeader{});
}

core::Result<RunRecord, json::Error> parse_record(std::string_view line) {
    RunRecord defaults;
    defaults.key.suite = default_suite();
    return parse_line(line, kRecordForm, std::move(defaults));
}

// ---------------------------------------------------------------- loading

namespace {

// The UTF-8 encodings of the white-space characters beyond ASCII.
constexpr std::string_view kWideBlanks[] = {"\u0085", "\u00a0", "\u1680", "\u2000", "\u2001",
                                            "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
                                            "\u2007", "\u2008", "\u2009", "\u200a", "\u2028",
                                            "\u2029", "\u202f", "\u205f", "\u3000"};

// `line` without its trailing white space (Unicode's, "\r" included).
std::string_view trim_end(std::string_view line) {
    // Strips one blank per pass and repeats until neither an ASCII blank nor a wide blank ends the
    // line. A line ending in CR LF loses the LF on the first pass and the CR on the next.
    for (;;) {
        if (!line.empty()) {
            const char c = line.back();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
                line.remove_suffix(1);
                continue;
            }
        }
        bool cut = false;
        for (std::string_view blank : kWideBlanks) {
            if (line.ends_with(blank)) {
                line.remove_suffix(blank.size());
                cut = true;
                break;
            }
        }
        if (!cut) return line;
    }
}

core::Unexpected<ExperimentError> load_error(std::string message) {
    return core::unexpected(ExperimentError(error::JournalLoad{std::move(message)}));
}

}  // namespace

core::Result<LoadedJournal, ExperimentError> load_journal(const std::filesystem::path& path,
                                                          std::string_view name,
                                                          std::string_view hash) {
    LoadedJournal out;
    auto read = logs::read_text_if_present(path);
    if (!read) return load_error("could not read journal file: " + read.error().display());
    // An absent file and an empty one both give no records and a valid_len of 0. Only a read that
    // fails on an existing path is an error.
    if (!*read || (*read)->empty()) return out;
    const std::string& text = **read;

    std::size_t pos = 0;
    // Each slice keeps its line feed, so slice sizes add up to byte offsets, and a missing line
    // feed marks the final line.
    auto next_line = [&]() -> std::string_view {
        const std::size_t end = text.find('\n', pos);
        const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
        std::string_view line(text.data() + pos, stop - pos);
        pos = stop;
        return line;
    };

    const std::string_view first = next_line();
    auto header = parse_header(trim_end(first));
    if (!header) return load_error("header JSON parse failed: " + header.error().display());
    // The name is compared before the hash, so another experiment's journal reports the name
    // mismatch even when the hashes differ too.
    if (header->experiment != name)
        return load_error("journal experiment name mismatch: expected '" + std::string(name) +
                          "', got '" + header->experiment + "'");
    if (header->spec_hash != hash)
        return core::unexpected(
            ExperimentError(error::SpecHashMismatch{std::string(hash), header->spec_hash}));
    // valid_len now covers the header, including its line feed. Each kept record adds its full
    // length below.
    out.valid_len = first.size();

    while (pos < text.size()) {
        const std::string_view line = next_line();
        // line is never empty here, because pos < size held before the call, so back() is defined.
        const bool complete = line.back() == '\n';
        const bool last = pos == text.size();
        auto record = parse_record(trim_end(line));
        // A parseable line without its line feed can only be the last one, and it is still treated
        // as torn. A header, a full R1 line and an R2 with no line feed keep R1 only, set torn,
        // and leave valid_len at the bytes up to R1's line feed.
        if (record && complete) {
            out.records.push_back(std::move(*record));
            out.valid_len += line.size();
        } else if (last) {
            out.torn = true;
        } else {
            return load_error("unparseable line in middle of journal (likely corruption)");
        }
    }
    return out;
}

}  // namespace movra::experiments
