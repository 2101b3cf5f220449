/*
 * Writes and reads the text archives of multi-objective runs, one file per run label and seed. A
 * writer is created with its header text already in a buffer and is then fed batches of evaluated
 * points. It keeps the mutually non-dominated objective vectors seen so far in memory and appends
 * a record line for each feasible point that enters that set. finish stages the buffer and puts it
 * in place under the folder's lock. read_moa parses a file back, checking the header lines in the
 * order the writer emits them, and archive_at recomputes the non-dominated set up to a given
 * evaluation, because the file also keeps records that were dominated later.
 */
#include "logs/mo_archive.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "core/excerpt.hpp"
#include "core/fault.hpp"
#include "core/numfmt.hpp"
#include "core/order.hpp"
#include "core/utf8.hpp"

namespace movra::logs {

namespace fs = std::filesystem;
using core::Result;
using core::unexpected;
using namespace mo_archive_error;

namespace {

// a dominates b: nowhere worse and somewhere better, where a NaN is worse
// than every number and equal to another NaN (a NaN never wins) and -0
// equals +0. Vectors of one run all have its m values.
bool dominates(std::span<const double> a, std::span<const double> b) {
    // Vectors of different lengths are not compared; the mismatch goes to core::index_fault.
    if (a.size() != b.size()) core::index_fault(a.size(), b.size());
    bool better = false;
    for (std::size_t j = 0; j < a.size(); ++j) {
        // One worse objective ends the test at once; `better` only records that some objective
        // improved, so equal vectors dominate neither way.
        if (core::worse_than(a[j], b[j])) return false;
        better = better || core::improves(a[j], b[j]);
    }
    return better;
}

}  // namespace

std::string_view moa_kind_name(MoArchiveKind kind) {
    // Also the text of the header's "kind" line, which the parser matches back.
    return kind == MoArchiveKind::Binary ? "binary" : "float";
}

std::string MoArchiveError::display() const {
    if (const auto* e = get_if<Io>()) {
        // Some failures (a FIFO in the file's place) name the path already.
        std::string text = e->error.display();
        const std::string path = e->path.string() + ": ";
        // The path is put in front only when the text does not already start with it, so the path
        // never shows twice.
        return text.starts_with(path) ? text : path + text;
    }
    if (const auto* e = get_if<Parse>()) return e->path.string() + ": " + e->message;
    if (const auto* e = get_if<InvalidLabel>())
        return "invalid archive label " + quote_name(e->label) + ": " + e->reason +
               "; a label must be a single file name inside the log directory";
    // Reached only for UnloggableSpace, once the other alternatives have been handled.
    const auto& e = std::get<UnloggableSpace>(value());
    return "cannot log this run: a \"movra-moa v1\" archive holds the genes of an all-Float or "
           "all-Binary search space only, and block " + std::to_string(e.block) + " is a " +
           std::string(core::kind_name(e.kind)) + " block";
}

Result<MoArchiveKind, MoArchiveError> moa_kind_of(const core::SearchSpace& space) {
    const auto& blocks = space.blocks();
    // The first block decides the kind and every block must match it; a space with no blocks
    // counts as Float. Blocks [Binary, Binary, Float] fail with UnloggableSpace naming block 2 and
    // its Float kind.
    const bool binary = !blocks.empty() && blocks[0].kind == core::BlockKind::Binary;
    const core::BlockKind want = binary ? core::BlockKind::Binary : core::BlockKind::Float;
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].kind != want)
            return unexpected(MoArchiveError(UnloggableSpace{i, blocks[i].kind}));
    return binary ? MoArchiveKind::Binary : MoArchiveKind::Float;
}

std::string moa_file_name(std::string_view label, std::uint64_t seed) {
    // For label "run" and seed 7 the name is "run-s7.moa"; create refuses labels that are not a
    // single entry name, so the result stays one file name.
    return std::string(label) + "-s" + std::to_string(seed) + ".moa";
}

core::Rows MoArchiveRun::archive_at(std::uint64_t evals) const {
    // Dominance is transitive, so the vectors no other one dominates are
    // those that survive a pass keeping the undominated ones so far: a
    // newcomer that a survivor dominates is dropped, the survivors it
    // dominates leave, and file order is kept.
    std::vector<const std::vector<double>*> kept;
    for (const auto& r : records) {
        // Only records up to and including eval `evals` take part; kept holds pointers into
        // records, which this const method leaves unchanged.
        if (r.eval_index > evals) continue;
        const std::vector<double>& y = r.objectives;
        if (std::any_of(kept.begin(), kept.end(), [&](const auto* a) { return dominates(*a, y); }))
            continue;
        std::erase_if(kept, [&](const auto* a) { return dominates(y, *a); });
        kept.push_back(&y);
    }
    core::Rows out;
    out.reserve(kept.size());
    for (const auto* y : kept) out.push_back(*y);
    return out;
}

// ---------------------------------------------------------------- writer

Result<MoArchiveWriter, MoArchiveError> MoArchiveWriter::create(const fs::path& dir, const Run& run,
                                                                const core::SearchSpace& space) {
    // The label checks run in turn (entry-name rule, then line breaks, then UTF-8) and the first
    // reason found is reported; a line break would split the header's problem line.
    std::optional<std::string_view> why = entry_name_fault(run.label);
    if (!why && run.label.find_first_of("\n\r") != std::string_view::npos) why = "it holds a line break";
    if (!why && !core::utf8::valid(run.label)) why = "it is not valid UTF-8 text";
    if (why) return unexpected(MoArchiveError(InvalidLabel{std::string(run.label), std::string(*why)}));
    auto kind = moa_kind_of(space);
    if (!kind) return unexpected(std::move(kind).error());

    // The label is one entry name: no folder lies below the log directory.
    if (auto made = make_directories_below(dir, {}); !made)
        return unexpected(MoArchiveError(Io{dir, made.error()}));
    const fs::path path = dir / moa_file_name(run.label, run.seed);
    // A target that can never be replaced (a folder, a FIFO) or a folder
    // where no file can be made is refused before the run, by staging a
    // file there and dropping it.
    if (auto file = StagedFile::create(path); !file)
        return unexpected(MoArchiveError(Io{path, file.error()}));
    // The header goes into buffer_ now and nothing touches the file until finish; its line order
    // must match what MoaParser::run reads: tag, algo, problem, m, seed, budget, kind.
    MoArchiveWriter writer(dir, path, run.m, *kind);
    std::string& h = writer.buffer_;
    h += kMoaFormatTag;
    h += "\nalgo ";
    h += kNsga2AlgoName;
    h += "\nproblem ";
    h += run.label;
    h += "\nm " + std::to_string(run.m);
    h += "\nseed " + std::to_string(run.seed);
    h += "\nbudget " + std::to_string(run.budget);
    h += "\nkind ";
    h += moa_kind_name(*kind);
    h += '\n';
    return writer;
}

Result<bool, MoArchiveError> MoArchiveWriter::consider(std::uint64_t eval, const core::Genotype& genotype,
                                                       std::span<const double> objectives) {
    // A vector of the wrong length is handed to core::index_fault before any comparison.
    if (objectives.size() != m_) core::index_fault(objectives.size(), m_);
    // A point dominated by an archive member is not written, and the call returns false. A point
    // that enters removes the members it dominates, but their lines already in buffer_ stay, so
    // readers must recompute the front, as archive_at does.
    for (const auto& a : archive_)
        if (dominates(a, objectives)) return false;
    std::erase_if(archive_, [&](const std::vector<double>& a) { return dominates(objectives, a); });
    archive_.emplace_back(objectives.begin(), objectives.end());

    std::string& out = buffer_;
    char digits[24];
    // The largest u64 has 20 digits, so it always fits in the 24-byte buffer; append takes the
    // digits up to the end that to_chars returns.
    out.append(digits, std::to_chars(digits, digits + sizeof digits, eval).ptr);
    for (const double y : objectives) {
        out += ' ';
        out += core::format_real(y);
    }
    // A record reads "eval y1 ... ym | genes": float genes are separated by spaces, binary genes
    // are written as one run of 0 and 1 with no spaces, and blocks of the other kind add nothing.
    out += " | ";
    bool first = true;
    for (const auto& block : genotype) {
        if (kind_ == MoArchiveKind::Float && block.kind() == core::BlockKind::Float) {
            for (const double x : block.as_float()) {
                if (!first) out += ' ';
                first = false;
                out += core::format_real(x);
            }
        } else if (kind_ == MoArchiveKind::Binary && block.kind() == core::BlockKind::Binary) {
            for (const auto bit : block.as_binary()) out += bit ? '1' : '0';
        }
    }
    out += '\n';
    return true;
}

void MoArchiveWriter::on_batch(std::uint64_t first_eval, std::span<const core::Genotype> genotypes,
                               std::span<const std::vector<double>> objectives,
                               std::optional<std::span<const double>> violations) {
    // After the first error the writer records nothing more, and finish reports that error.
    if (error_) return;
    for (std::size_t i = 0; i < genotypes.size(); ++i) {
        // A point with a nonzero violation is skipped entirely: it neither enters the archive nor
        // removes others. Point i of the batch is evaluation first_eval + i.
        if (violations && core::at(*violations, i) != 0.0) continue;
        auto joined = consider(first_eval + i, genotypes[i], core::at(objectives, i));
        if (!joined) {
            error_ = std::move(joined).error();
            return;
        }
    }
}

Result<void, MoArchiveError> MoArchiveWriter::finish() && {
    // Rvalue-qualified, so finishing consumes the writer; a stored batch error is returned before
    // any locking.
    if (error_) return unexpected(std::move(*error_));
    // Other processes write into the same folder: the file is staged and put
    // in place under its lock. Taking it completes a replacement a killed
    // writer left half-way, and the temporaries one left are rubbish now.
    const fs::path folder = dir_.empty() ? fs::path(".") : dir_;
    auto lock = FolderLock::acquire(folder);
    if (!lock) return unexpected(MoArchiveError(Io{folder / FolderLock::kLockName, lock.error()}));
    // Temporaries are swept only once the lock is held.
    if (auto swept = lock->remove_temporaries(folder); !swept)
        return unexpected(MoArchiveError(Io{dir_, swept.error()}));
    auto file = StagedFile::create(path_);
    if (!file) return unexpected(MoArchiveError(Io{path_, file.error()}));
    if (auto ok = file->write(buffer_); !ok) return unexpected(MoArchiveError(Io{path_, ok.error()}));
    // The staged file takes the place of path_ through the lock; nothing is written to path_
    // directly.
    if (auto ok = lock->replace_together(std::span(&*file, 1)); !ok)
        return unexpected(MoArchiveError(Io{path_, ok.error()}));
    return {};
}

// ---------------------------------------------------------------- reader

namespace {

// Unicode White_Space.
bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
           c == 0x205f || c == 0x3000;
}

// The pieces of `s` between runs of white space.
std::vector<std::string_view> split_white(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0, start = std::string_view::npos;
    while (i < s.size()) {
        // A byte that does not decode (len 0) is stepped over as one byte and counted inside a
        // piece, so the loop always advances.
        const auto d = core::utf8::decode(s, i);
        const std::size_t len = d.len == 0 ? 1 : d.len;
        if (d.len != 0 && is_space(d.cp)) {
            if (start != std::string_view::npos) out.push_back(s.substr(start, i - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = i;
        }
        i += len;
    }
    if (start != std::string_view::npos) out.push_back(s.substr(start));
    return out;
}

std::string_view trim_white(std::string_view s) {
    const auto pieces = split_white(s);
    if (pieces.empty()) return {};
    // The result spans from the first piece's start to the last piece's end, so inner white space
    // is kept: "  0 1 " gives "0 1", and all white space gives an empty view.
    const char* begin = pieces.front().data();
    const char* end = pieces.back().data() + pieces.back().size();
    return {begin, static_cast<std::size_t>(end - begin)};
}

// One character in single quotes, escaped as names are.
std::string quote_char(std::string_view ch) {
    // The two quote characters are handled directly; for any other character, the outer two
    // characters of quote_name's result are replaced by single quotes.
    if (ch == "'") return "'\\''";
    if (ch == "\"") return "'\"'";
    const std::string q = quote_name(ch);
    return "'" + q.substr(1, q.size() - 2) + "'";
}

class MoaParser {
public:
    // path_ keeps a reference to `path` and text_ views `text`, so both must outlive the parser,
    // as they do for the temporary in read_moa.
    MoaParser(const fs::path& path, std::string_view text) : path_(path), text_(text) {}

    Result<MoArchiveRun, MoArchiveError> run() {
        MoArchiveRun out;
        const auto tag = next_line();
        if (!tag) return fail(tag.error());
        // An empty file has no first line and is refused here; a file holding only the tag fails
        // at the missing algo header.
        if (!*tag) return fail("empty file: expected a \"movra-moa v1\" header");
        if (**tag != kMoaFormatTag)
            return fail("unexpected format tag " + core::excerpt(**tag, quote_name) +
                        ", expected " + quote_name(kMoaFormatTag));
        // Each header line is read, and its value checked, in turn.
        const auto algo = header("algo");
        if (!algo) return fail(algo.error());
        out.algo = std::string(*algo);
        const auto problem = header("problem");
        if (!problem) return fail(problem.error());
        out.problem = std::string(*problem);
        const auto m = number_header("m");
        if (!m) return fail(m.error());
        out.m = static_cast<std::size_t>(*m);
        const auto seed = number_header("seed");
        if (!seed) return fail(seed.error());
        out.seed = *seed;
        const auto budget = number_header("budget");
        if (!budget) return fail(budget.error());
        out.budget = *budget;
        const auto kind = header("kind");
        if (!kind) return fail(kind.error());
        if (*kind == "float") {
            out.kind = MoArchiveKind::Float;
        } else if (*kind == "binary") {
            out.kind = MoArchiveKind::Binary;
        } else {
            return fail("unknown kind " + core::excerpt(*kind, quote_name) +
                        ", expected \"float\" or \"binary\"");
        }
        // After the header, empty lines are skipped and every other line must be a record; the
        // loop ends only at the end of the text.
        for (;;) {
            const auto line = next_line();
            if (!line) return fail(line.error());
            if (!*line) break;
            if ((*line)->empty()) continue;
            auto record = parse_record(**line, out.m, out.kind);
            // parse_record already builds a MoArchiveError, so it is passed on unchanged.
            if (!record) return unexpected(std::move(record).error());
            out.records.push_back(std::move(*record));
        }
        return out;
    }

private:
    // The next line without its "\n" (and a "\r" before it); none at the
    // end. The writer ends every line with "\n" and replaces the file whole,
    // so a last line without one is damage (a copy cut short): refused, with
    // the line's number and text.
    Result<std::optional<std::string_view>, std::string> next_line() {
        if (pos_ >= text_.size()) return std::optional<std::string_view>();
        // number_ is advanced before the cut-short check, so the message gives the number of the
        // broken line as well.
        ++number_;
        const std::size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos)
            return unexpected("line " + std::to_string(number_) +
                              " is cut short (no line feed at its end): " +
                              core::excerpt(text_.substr(pos_), quote_name));
        std::string_view line = text_.substr(pos_, end - pos_);
        pos_ = end + 1;
        // Only one "\r" before the "\n" is removed.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return std::optional<std::string_view>(line);
    }

    // The value of the next line, which must be the header line of `key`
    // (the key and one space); otherwise the message of its refusal.
    Result<std::string_view, std::string> header(std::string_view key) {
        const auto next = next_line();
        if (!next) return unexpected(next.error());
        const auto& line = *next;
        if (!line) return unexpected("missing " + quote_name(key) + " header line");
        // A key with nothing after it is refused, but "seed " with an empty value passes here, and
        // the caller checks the value. For "seed 42" the value is "42".
        if (line->size() <= key.size() || line->substr(0, key.size()) != key || (*line)[key.size()] != ' ')
            return unexpected("expected a " + quote_name(key) + " header line, got " +
                              core::excerpt(*line, quote_name));
        return line->substr(key.size() + 1);
    }

    // The same for a header whose value is an unsigned decimal number.
    Result<std::uint64_t, std::string> number_header(std::string_view key) {
        const auto value = header(key);
        if (!value) return unexpected(value.error());
        const auto number = core::parse_count(*value);
        // Any refusal by core::parse_count gives this one message.
        if (!number) return unexpected("invalid " + std::string(key) + " header value");
        return *number;
    }

    Result<MoArchiveRecord, MoArchiveError> parse_record(std::string_view line, std::size_t m,
                                                         MoArchiveKind kind) const {
        const std::string quoted = core::excerpt(line, quote_name);
        // The first '|' splits the line. Left of it, the first piece is the eval index and the
        // rest are objectives, whose count must equal the header's m. For m = 2, "12 0.5 1.25 |
        // 011" gives eval 12, objectives 0.5 and 1.25, and bits 0, 1, 1.
        const std::size_t bar = line.find('|');
        if (bar == std::string_view::npos) return fail("record line missing '|' separator: " + quoted);
        const auto left = split_white(line.substr(0, bar));
        if (left.empty()) return fail("record line missing eval index: " + quoted);
        MoArchiveRecord r;
        const auto eval = core::parse_count(left[0]);
        if (!eval) return fail("invalid eval index in record: " + quoted);
        r.eval_index = *eval;
        for (std::size_t i = 1; i < left.size(); ++i) {
            const auto y = core::parse_real(left[i]);
            if (!y) return fail("invalid objective value in record: " + quoted);
            r.objectives.push_back(*y);
        }
        if (r.objectives.size() != m)
            return fail("record has " + std::to_string(r.objectives.size()) + " objectives, expected m=" +
                        std::to_string(m) + ": " + quoted);
        const std::string_view genes = trim_white(line.substr(bar + 1));
        if (kind == MoArchiveKind::Float) {
            std::vector<double> x;
            for (const auto piece : split_white(genes)) {
                const auto v = core::parse_real(piece);
                if (!v) return fail("invalid genotype value in record: " + quoted);
                x.push_back(*v);
            }
            r.genotype = std::move(x);
        } else {
            std::vector<std::uint8_t> bits;
            // Each decoded character must be one byte and either '0' or '1'; a space among the
            // genes or a multi-byte character is refused and shown whole.
            for (std::size_t i = 0; i < genes.size();) {
                const auto d = core::utf8::decode(genes, i);
                const std::size_t len = d.len == 0 ? 1 : d.len;
                const char c = genes[i];
                if (len != 1 || (c != '0' && c != '1'))
                    return fail("invalid binary genotype character " + quote_char(genes.substr(i, len)) +
                                " in record: " + quoted);
                bits.push_back(c == '1' ? 1 : 0);
                i += len;
            }
            r.genotype = std::move(bits);
        }
        return r;
    }

    MoArchiveError fail_error(std::string message) const { return Parse{path_, std::move(message)}; }
    core::Unexpected<MoArchiveError> fail(std::string message) const {
        return unexpected(fail_error(std::move(message)));
    }

    const fs::path& path_;
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t number_ = 0;  // of the line last read, from 1
};

}  // namespace

Result<MoArchiveRun, MoArchiveError> read_moa(const fs::path& path) {
    auto text = read_file(path);
    if (!text) return unexpected(MoArchiveError(Io{path, text.error()}));
    // The whole file is checked as UTF-8 before parsing, so the parser decodes valid text; invalid
    // text is an Io error, not a Parse error.
    if (!core::utf8::valid(*text))
        return unexpected(MoArchiveError(Io{path, IoError::invalid_data("file is not valid UTF-8 text")}));
    return MoaParser(path, *text).run();
}

}  // namespace movra::logs
