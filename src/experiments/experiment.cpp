/*
 * Reads an experiment document in two stages: a TOML parse, then a walk by ExperimentReader that
 * checks each table's keys and value types and fills an ExperimentSpec. Reader methods return
 * false at the first failure, and from_toml wraps the base reader's message in the spec-parse
 * error. CanonicalWriter appends the spec's values to one string in a fixed layout, so spec_hash
 * depends on the values alone.
 */
#include "experiments/experiment.hpp"

#include <limits>

#include "core/fault.hpp"
#include "core/toml.hpp"

namespace movra::experiments {

namespace {

using core::toml::Range;
namespace toml = core::toml;

// The upper bound handed to unsigned_int for the u32 fields (fid and instances). A too-large value
// is refused while still held in 64 bits, before any narrowing.
constexpr std::uint64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();

class ExperimentReader : public toml::RecordReader {
public:
    using RecordReader::RecordReader;

    bool root(const toml::Table& t, ExperimentSpec& out) {
        static constexpr std::string_view kFields[] = {"name", "seeds", "budgets", "algorithms",
                                                       "problems"};
        // The root table's own text is the empty stretch at the start.
        return table_fields(
            t, Range{0, 0}, kFields, 5, [&](std::size_t f, const toml::Value& v, Range key) {
                // The callback gets the index into kFields of each key found, so the case numbers
                // must stay in kFields order. Adding a key means extending both.
                switch (f) {
                    case 0: return string(v, key, out.name);
                    case 1: return u64_list(v, key, out.seeds);
                    case 2: return u64_list(v, key, out.budgets);
                    case 3: return each(v, key, out.algorithms, &ExperimentReader::algo);
                    default: return each(v, key, out.problems, &ExperimentReader::problem);
                }
            });
    }

private:
    // Each element read by the member function `read`.
    template <class T>
    bool each(const toml::Value& v, Range key, std::vector<T>& out,
              bool (ExperimentReader::*read)(const toml::Value&, Range, T&)) {
        // Adapts a pointer to one of this class's element readers into the callable that list()
        // expects, so each scalar reader also serves for lists.
        return list(v, key, out,
                    [&](const toml::Value& e, Range at, T& x) { return (this->*read)(e, at, x); });
    }

    bool u64_list(const toml::Value& v, Range key, std::vector<std::uint64_t>& out) {
        return each(v, key, out, &ExperimentReader::u64);
    }
    bool u64(const toml::Value& v, Range key, std::uint64_t& out) {
        return unsigned_int(v, key, toml::kMaxInteger, "u64", out);
    }
    bool u32(const toml::Value& v, Range key, std::uint32_t& out) {
        // Read wide and bounded by kMaxU32 first, so the narrowing cast below cannot drop bits.
        // `out` is left untouched when the read fails.
        std::uint64_t wide = 0;
        if (!unsigned_int(v, key, kMaxU32, "u32", wide)) return false;
        out = static_cast<std::uint32_t>(wide);
        return true;
    }
    bool usize(const toml::Value& v, Range key, std::uint64_t& out) {
        return unsigned_int(v, key, toml::kMaxInteger, "usize", out);
    }

    bool preset(const toml::Value& v, Range key, algo_source::Preset& out) {
        static constexpr std::string_view kFields[] = {"kind", "pop_size"};
        return record(v, key, "RawPreset", kFields, 1,
                      [&](std::size_t f, const toml::Value& e, Range k) {
                          if (f == 0) return string(e, k, out.kind);
                          // emplace() runs only when pop_size is present, so an absent key leaves
                          // the optional empty rather than 0.
                          return usize(e, k, out.pop_size.emplace());
                      });
    }

    // An algorithm table: its name and exactly one of `preset` and
    // `spec_toml`.
    bool algo(const toml::Value& v, Range key, AlgoEntry& out) {
        static constexpr std::string_view kFields[] = {"name", "preset", "spec_toml"};
        std::optional<algo_source::Preset> preset_;
        std::optional<std::string> spec_toml;
        const bool ok = record(v, key, "RawAlgoEntry", kFields, 1,
                               [&](std::size_t f, const toml::Value& e, Range k) {
                                   switch (f) {
                                       case 0: return string(e, k, out.name);
                                       case 1: return preset(e, k, preset_.emplace());
                                       default: return string(e, k, spec_toml.emplace());
                                   }
                               });
        // The pair checks run only after the record itself read cleanly, so a malformed key is
        // reported before the choice between preset and spec_toml.
        if (!ok) return false;
        const Range at = toml::blame(v, key);
        if (preset_ && spec_toml)
            return fail(at, "algorithm `" + out.name +
                                "` must have either `preset` or `spec_toml`, not both");
        if (preset_) {
            out.source = std::move(*preset_);
        } else if (spec_toml) {
            out.source = algo_source::Spec{std::move(*spec_toml)};
        } else {
            return fail(at,
                        "algorithm `" + out.name + "` must have either `preset` or `spec_toml`");
        }
        return true;
    }

    bool problem(const toml::Value& v, Range key, ProblemEntry& out) {
        static constexpr std::string_view kFields[] = {"suite", "fid", "dim", "instances"};
        // fid and each instance go through u32, while dim goes through usize. A fid of 2^32 is
        // therefore refused here rather than wrapped.
        return record(v, key, "ProblemEntry", kFields, 4,
                      [&](std::size_t f, const toml::Value& e, Range k) {
                          switch (f) {
                              case 0: return string(e, k, out.suite);
                              case 1: return u32(e, k, out.fid);
                              case 2: return usize(e, k, out.dim);
                              default: return each(e, k, out.instances, &ExperimentReader::u32);
                          }
                      });
    }
};

// ---------------------------------------------------------------------------
// The canonical text

class CanonicalWriter {
public:
    void line(std::string_view text) {
        out_ += text;
        out_ += '\n';
    }
    void blank() { out_ += '\n'; }

    void string(std::string_view key, std::string_view s) {
        start(key);
        toml::append_string(out_, s);
        out_ += '\n';
    }
    void integer(std::string_view key, std::uint64_t v) {
        start(key);
        append_integer(v);
        out_ += '\n';
    }
    template <class T>
    void integers(std::string_view key, const std::vector<T>& list) {
        start(key);
        // There are three fixed shapes. One element stays inline, as [7]. No elements give []. Two
        // or more go one per line with a four-space indent and a comma after each: seeds {1, 2}
        // become an opening bracket, the lines "    1," and "    2,", and a closing bracket on its
        // own line.
        if (list.size() == 1) {
            out_ += '[';
            append_integer(list[0]);
            out_ += ']';
        } else if (list.empty()) {
            out_ += "[]";
        } else {
            out_ += '[';
            for (const T v : list) {
                out_ += "\n    ";
                append_integer(v);
                out_ += ',';
            }
            out_ += "\n]";
        }
        out_ += '\n';
    }

    std::string take() { return std::move(out_); }

private:
    void start(std::string_view key) {
        out_ += key;
        out_ += " = ";
    }
    void append_integer(std::uint64_t v) {
        // TOML integers stop at 2^63 - 1: a larger value has no text.
        if (v > toml::kMaxInteger) core::fault("experiment spec could not be serialized");
        out_ += std::to_string(v);
    }

    std::string out_;
};

}  // namespace

core::Result<ExperimentSpec, logs::ExperimentError> ExperimentSpec::from_toml(
    std::string_view text) {
    // Syntax errors come from the parser. The reader then gets the same text, so its shape errors
    // can be framed against the source.
    auto doc = toml::parse(text);
    if (!doc) return core::unexpected(logs::experiment_error::SpecParse{doc.error().display()});
    ExperimentReader reader(text);
    ExperimentSpec spec;
    if (!reader.root(*doc, spec))
        return core::unexpected(logs::experiment_error::SpecParse{reader.error().display()});
    return spec;
}

std::string ExperimentSpec::to_toml() const {
    CanonicalWriter w;
    w.string("name", name);
    w.integers("seeds", seeds);
    w.integers("budgets", budgets);
    // Empty lists are written as root keys here, before any table header. A key written after
    // [[algorithms]] would belong to that table, and an array of tables with no entries produces
    // no text at all.
    if (algorithms.empty()) w.line("algorithms = []");
    if (problems.empty()) w.line("problems = []");
    for (const AlgoEntry& a : algorithms) {
        w.blank();
        w.line("[[algorithms]]");
        w.string("name", a.name);
        // name is written before the [algorithms.preset] header because every key after that
        // header belongs to the sub-table.
        if (const auto* spec = std::get_if<algo_source::Spec>(&a.source)) {
            w.string("spec_toml", spec->spec_toml);
        } else {
            const auto& preset = std::get<algo_source::Preset>(a.source);
            w.blank();
            w.line("[algorithms.preset]");
            w.string("kind", preset.kind);
            // An absent pop_size writes no line, so it reads back as an empty optional.
            if (preset.pop_size) w.integer("pop_size", *preset.pop_size);
        }
    }
    for (const ProblemEntry& p : problems) {
        w.blank();
        w.line("[[problems]]");
        w.string("suite", p.suite);
        w.integer("fid", p.fid);
        w.integer("dim", p.dim);
        w.integers("instances", p.instances);
    }
    return w.take();
}

std::string spec_hash(const ExperimentSpec& spec) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    // FNV-1a over each byte of the canonical text. The unsigned char cast keeps bytes of 0x80 and
    // above from sign-extending into the xor.
    for (const char c : spec.to_toml()) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    static const char* hex = "0123456789abcdef";
    std::string out(16, '0');
    // The lowest nibble goes into the last slot first, so the string reads most significant digit
    // first and is zero-padded to 16 digits. For example, h = 0xab gives fourteen zeros and then
    // "ab".
    for (int k = 15; k >= 0; --k) {
        out[static_cast<std::size_t>(k)] = hex[h & 15];
        h >>= 4;
    }
    return out;
}

}  // namespace movra::experiments
