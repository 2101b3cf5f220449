/*
 * Validates search spaces, formats blocks and space errors as text, and reads a block list from
 * JSON. SearchSpace::make tests Float and Int bounds block by block, and checked turns a refusal
 * into an internal fault. The JSON reader takes each element, in object or array form, into a
 * TaggedBlock and resolves its tag to a BlockKind. block_from_tagged then matches the stored
 * values to that kind's field table, and set_field converts and stores each one.
 */
#include "core/space.hpp"

#include <cmath>

#include "core/numfmt.hpp"

namespace movra::core {

std::string Block::debug() const {
    switch (kind) {
        case BlockKind::Float:
            return "Float { lo: " + format_real(flo) + ", hi: " + format_real(fhi) +
                   ", n: " + std::to_string(n) + " }";
        case BlockKind::Int:
            return "Int { lo: " + std::to_string(ilo) + ", hi: " + std::to_string(ihi) +
                   ", n: " + std::to_string(n) + " }";
        case BlockKind::Categorical:
            return "Categorical { k: " + std::to_string(k) + ", n: " + std::to_string(n) + " }";
        case BlockKind::Permutation:
            return "Permutation { n: " + std::to_string(n) + " }";
        case BlockKind::Binary:
            return "Binary { n: " + std::to_string(n) + " }";
    }
    // Reached only for a kind outside the five enumerators.
    return {};
}

namespace {

// verb is the text placed between the two bounds, " >= " or ", ".
std::string bounds_text(std::uint64_t index, std::string_view verb, double lo, double hi) {
    return "block " + std::to_string(index) + ": lo=" + format_real(lo) + std::string(verb) +
           "hi=" + format_real(hi);
}

}  // namespace

std::string SpaceError::display() const {
    using namespace space_error;
    if (const auto* e = get_if<InvalidBounds>())
        return "invalid bounds: " + bounds_text(e->index, " >= ", e->lo, e->hi);
    if (const auto* e = get_if<NonFiniteWidth>())
        return "invalid bounds: " + bounds_text(e->index, ", ", e->lo, e->hi) +
               ": the width hi - lo must be finite";
    // Neither earlier case matched, so the error holds its third case.
    return "invalid genotype: " + std::get<InvalidGenotype>(value()).reason;
}

std::string SpaceError::debug() const {
    using namespace space_error;
    auto fields = [](std::uint64_t index, double lo, double hi) {
        return " { index: " + std::to_string(index) + ", lo: " + format_real(lo) +
               ", hi: " + format_real(hi) + " }";
    };
    if (const auto* e = get_if<InvalidBounds>()) return "InvalidBounds" + fields(e->index, e->lo, e->hi);
    if (const auto* e = get_if<NonFiniteWidth>()) return "NonFiniteWidth" + fields(e->index, e->lo, e->hi);
    return "InvalidGenotype { reason: \"" + std::get<InvalidGenotype>(value()).reason + "\" }";
}

Result<SearchSpace, SpaceError> SearchSpace::make(std::vector<Block> blocks) {
    using namespace space_error;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        if (b.kind == BlockKind::Float) {
            // A NaN bound fails no comparison: its NaN width is caught next.
            if (b.flo >= b.fhi) return unexpected(SpaceError(InvalidBounds{i, b.flo, b.fhi}));
            // Finite bounds can still overflow: lo = -1e308 and hi = 1e308 give an infinite width.
            if (!std::isfinite(b.fhi - b.flo)) return unexpected(SpaceError(NonFiniteWidth{i, b.flo, b.fhi}));
        }
        // The error stores Int bounds as doubles, which may round bounds beyond 2^53.
        if (b.kind == BlockKind::Int && b.ilo >= b.ihi)
            return unexpected(
                SpaceError(InvalidBounds{i, static_cast<double>(b.ilo), static_cast<double>(b.ihi)}));
    }
    // Only Float and Int blocks are tested; the k and n of any block pass as given.
    return SearchSpace(std::move(blocks));
}

SearchSpace SearchSpace::checked(std::vector<Block> blocks) {
    auto r = make(std::move(blocks));
    if (!r) fault("SearchSpace::checked given blocks that SearchSpace::make refuses: " + r.error().debug());
    return std::move(r).value();
}

std::uint64_t SearchSpace::dim() const {
    // Saturates rather than wrapping: no space of that many values can be
    // held anyway, and a wrapped small count would pass for a real one.
    std::uint64_t d = 0;
    for (const Block& b : blocks_) {
        // Checked before adding so the sum cannot wrap: a running 2^64-2 plus n = 5 returns
        // UINT64_MAX.
        if (b.n > UINT64_MAX - d) return UINT64_MAX;
        d += b.n;
    }
    return d;
}

std::size_t BlockValues::size() const {
    // Gives the length of whichever vector the variant holds; all four alternatives answer size().
    return std::visit([](const auto& v) { return v.size(); }, data_);
}

void BlockValues::wrong_kind(BlockKind have, BlockKind want) {
    fault("block values of kind " + std::string(kind_name(have)) + " read as " +
          std::string(kind_name(want)));
}

}  // namespace movra::core

// ---------------------------------------------------------------------------
// JSON form of a block list (read only)
//
// Each element is read whole first (tag, repeated tag and syntax problems
// show up in text order), then its field values are examined in the order
// they were written, and missing fields are reported last.

#include "core/json.hpp"
#include "core/json_record.hpp"

namespace movra::core {

namespace {

using json::Reader;
namespace jmsg = json::msg;

// The target type of a field value, which fixes the JSON numbers set_field accepts.
enum class FieldType { F64, I64, U32, Usize };

struct FieldForm {
    std::string_view name;
    FieldType type;
};

// The field table for one kind, in the order the array form expects its values.
struct KindForm {
    const char* expecting_len;  // array element with too few field values
    std::vector<FieldForm> fields;
};

// The table is indexed by the enumerator value, so its rows follow BlockKind's order: Float, Int,
// Categorical, Permutation, Binary.
const KindForm& kind_form(BlockKind k) {
    static const KindForm forms[5] = {
        {"struct variant Block::Float with 3 elements",
         {{"lo", FieldType::F64}, {"hi", FieldType::F64}, {"n", FieldType::Usize}}},
        {"struct variant Block::Int with 3 elements",
         {{"lo", FieldType::I64}, {"hi", FieldType::I64}, {"n", FieldType::Usize}}},
        {"struct variant Block::Categorical with 2 elements",
         {{"k", FieldType::U32}, {"n", FieldType::Usize}}},
        {"struct variant Block::Permutation with 1 element", {{"n", FieldType::Usize}}},
        {"struct variant Block::Binary with 1 element", {{"n", FieldType::Usize}}},
    };
    return forms[static_cast<int>(k)];
}

// Stores one field value of the block, or returns why it cannot.
std::optional<std::string> set_field(Block& b, std::size_t field, const json::Value& v) {
    // field indexes this kind's table, so it must be below that kind's field count.
    const FieldForm& f = kind_form(b.kind).fields[field];
    double real = 0.0;
    std::int64_t integer = 0;
    switch (f.type) {
        // Any JSON number is taken and converted with to_f64.
        case FieldType::F64:
            if (!v.is_number()) return jmsg::invalid_type(jmsg::describe(v), "f64");
            real = v.to_f64();
            break;
        case FieldType::I64:
            if (v.is_i64()) {
                integer = v.as_i64();
            } else if (v.is_u64()) {
                // An is_u64 value above INT64_MAX is refused as an invalid value, not as a wrong
                // type.
                if (v.as_u64() > static_cast<std::uint64_t>(INT64_MAX))
                    return jmsg::invalid_value(jmsg::describe(v), "i64");
                integer = static_cast<std::int64_t>(v.as_u64());
            } else {
                return jmsg::invalid_type(jmsg::describe(v), "i64");
            }
            break;
        case FieldType::U32:
            // An is_i64 value, or one above UINT32_MAX, is a wrong value; any other non-u64 is a
            // wrong type; k is stored at once.
            if (v.is_i64() || (v.is_u64() && v.as_u64() > UINT32_MAX))
                return jmsg::invalid_value(jmsg::describe(v), "u32");
            if (!v.is_u64()) return jmsg::invalid_type(jmsg::describe(v), "u32");
            b.k = static_cast<std::uint32_t>(v.as_u64());
            return std::nullopt;
        case FieldType::Usize:
            // The same split holds for n: an is_i64 value is a wrong value, and anything else that
            // is not u64 is a wrong type.
            if (v.is_i64()) return jmsg::invalid_value(jmsg::describe(v), "usize");
            if (!v.is_u64()) return jmsg::invalid_type(jmsg::describe(v), "usize");
            b.n = v.as_u64();
            return std::nullopt;
    }
    // Only F64 and I64 fields reach here. The field name picks the bound and the kind picks the
    // members, so an Int field "hi" of 7 sets ihi.
    const bool lo = f.name == "lo";
    if (b.kind == BlockKind::Float) (lo ? b.flo : b.fhi) = real;
    else (lo ? b.ilo : b.ihi) = integer;
    return std::nullopt;
}

// One element as written: its tag and the other members (object form) or
// the values after the tag (array form).
struct TaggedBlock {
    // Filled by read_tag; both readers fail unless it gets set, so block_from_tagged can
    // dereference it.
    std::optional<BlockKind> kind;
    bool array_form = false;
    // Holds the non-tag members in written order, including names that are no field of the kind.
    std::vector<std::pair<std::string, json::Value>> members;
    json::Array values;
};

bool read_tag(Reader& r, std::optional<BlockKind>& out) {
    std::string s;
    if (!r.str(s, "variant identifier")) return false;
    // Matched exactly against the lowercase names; the matching index is the BlockKind.
    for (int i = 0; i < 5; ++i) {
        if (s == kBlockKindNames[i]) {
            out = static_cast<BlockKind>(i);
            return true;
        }
    }
    return r.fail_here(jmsg::unknown_variant(s, kBlockKindNames, 5));
}

bool tagged_members(Reader& r, TaggedBlock& t) {
    bool first = true, more = false;
    std::string key;
    for (;;) {
        if (!r.next_key(first, more, key)) return false;
        if (!more) break;
        // The tag may appear at any position among the members, but a second one is refused.
        if (key == "type") {
            if (t.kind) return r.fail_unplaced(jmsg::duplicate_field("type"));
            if (!r.colon() || !read_tag(r, t.kind)) return false;
        } else {
            json::Value v;
            if (!r.colon() || !r.value(v)) return false;
            t.members.emplace_back(key, std::move(v));
        }
    }
    // A missing tag is reported only after the whole object has been read.
    if (!t.kind) return r.fail_unplaced(jmsg::missing_field("type"));
    return true;
}

bool tagged_values(Reader& r, TaggedBlock& t) {
    bool first = true, more = false;
    if (!r.next_element(first, more)) return false;
    // An empty array has no tag to read.
    if (!more) return r.fail_unplaced(jmsg::missing_field("type"));
    if (!read_tag(r, t.kind)) return false;
    for (;;) {
        if (!r.next_element(first, more)) return false;
        if (!more) return true;
        t.values.emplace_back();
        if (!r.value(t.values.back())) return false;
    }
}

std::optional<std::string> block_from_tagged(const TaggedBlock& t, Block& b) {
    // Reset so that fields the kind does not use keep their defaults.
    b = Block{};
    b.kind = *t.kind;
    const KindForm& form = kind_form(b.kind);
    const std::size_t nf = form.fields.size();
    if (t.array_form) {
        for (std::size_t i = 0; i < nf; ++i) {
            // Too few values: the error gives the count found so far and the kind's
            // expected-length text.
            if (i >= t.values.size()) return jmsg::invalid_length(i, form.expecting_len);
            if (auto e = set_field(b, i, t.values[i])) return e;
        }
        // Extra values are reported only after every expected value has converted.
        if (t.values.size() > nf)
            return jmsg::invalid_length(t.values.size(), jmsg::elements_in_sequence(nf));
        return std::nullopt;
    }
    std::vector<bool> seen(nf, false);
    for (const auto& [key, v] : t.members) {
        std::size_t i = 0;
        while (i < nf && form.fields[i].name != key) ++i;
        if (i == nf) continue;  // not a field of this kind: ignored
        // A field written twice is refused even when both values agree.
        if (seen[i]) return jmsg::duplicate_field(key);
        seen[i] = true;
        if (auto e = set_field(b, i, v)) return e;
    }
    // Missing fields are reported last, the first missing one in table order.
    for (std::size_t i = 0; i < nf; ++i)
        if (!seen[i]) return jmsg::missing_field(form.fields[i].name);
    return std::nullopt;
}

bool read_block(Reader& r, Block& out) {
    const int c = r.peek_ws();
    // A negative peek means no input is left.
    if (c < 0) return r.fail_next("EOF while parsing a value");
    TaggedBlock t;
    if (c == '{') {
        if (!r.enter() || !r.close_map(tagged_members(r, t))) return false;
    } else if (c == '[') {
        t.array_form = true;
        if (!r.enter() || !r.close_seq(tagged_values(r, t))) return false;
    } else {
        // Neither an object nor an array, so the element has the wrong type.
        return r.invalid_type("internally tagged enum Block");
    }
    if (auto e = block_from_tagged(t, out)) return r.fail_unplaced(std::move(*e));
    return true;
}

bool read_block_list(Reader& r, std::vector<Block>& out) {
    return json::read_sequence(r, [&] {
        // Appended before reading so that read_block fills the new element in place.
        out.emplace_back();
        return read_block(r, out.back());
    });
}

}  // namespace

Result<std::vector<Block>, std::string> blocks_from_json(std::string_view text) {
    Reader r(text);
    std::vector<Block> blocks;
    // A failure at any stage is turned into the reader's displayed error text.
    if (!read_block_list(r, blocks) || !r.finish()) return unexpected(r.error().display());
    return blocks;
}

}  // namespace movra::core
