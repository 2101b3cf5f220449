// Search spaces: an ordered list of typed blocks. A genotype holds one value
// list per block, so continuous, discrete and mixed problems share one engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error_cases.hpp"
#include "core/result.hpp"

namespace movra::core {

enum class BlockKind : std::uint8_t { Float, Int, Categorical, Permutation, Binary };

// The five kind names, in kind order.
inline constexpr std::string_view kBlockKindNames[5] = {"float", "int", "categorical",
                                                        "permutation", "binary"};

inline std::string_view kind_name(BlockKind k) { return kBlockKindNames[static_cast<int>(k)]; }

struct Block {
    BlockKind kind = BlockKind::Float;
    double flo = 0.0, fhi = 0.0;          // Float bounds (inclusive)
    std::int64_t ilo = 0, ihi = 0;        // Int bounds (inclusive)
    std::uint32_t k = 0;                  // Categorical: number of categories
    std::uint64_t n = 0;                  // values contributed to a genotype

    static Block float_block(double lo, double hi, std::uint64_t n) {
        Block b; b.kind = BlockKind::Float; b.flo = lo; b.fhi = hi; b.n = n; return b;
    }
    static Block int_block(std::int64_t lo, std::int64_t hi, std::uint64_t n) {
        Block b; b.kind = BlockKind::Int; b.ilo = lo; b.ihi = hi; b.n = n; return b;
    }
    static Block categorical(std::uint32_t k, std::uint64_t n) {
        Block b; b.kind = BlockKind::Categorical; b.k = k; b.n = n; return b;
    }
    static Block permutation(std::uint64_t n) {
        Block b; b.kind = BlockKind::Permutation; b.n = n; return b;
    }
    static Block binary(std::uint64_t n) {
        Block b; b.kind = BlockKind::Binary; b.n = n; return b;
    }

    std::string_view kind_name() const { return core::kind_name(kind); }
    // Variant name and fields, for internal-fault messages only.
    std::string debug() const;
    bool operator==(const Block&) const = default;
};

namespace space_error {
// A Float or Int block whose lower bound is not below its upper bound (Int
// bounds converted to the nearest real).
struct InvalidBounds {
    std::uint64_t index = 0;
    double lo = 0.0, hi = 0.0;
    bool operator==(const InvalidBounds&) const = default;
};
// Kept for its text; nothing returns it.
struct InvalidGenotype {
    std::string reason;
    bool operator==(const InvalidGenotype&) const = default;
};
// A Float block whose width hi - lo is not finite: a bound is infinite or
// NaN, or the difference of two finite bounds overflows. Every operator
// draws and steps in proportion to the width.
struct NonFiniteWidth {
    std::uint64_t index = 0;
    double lo = 0.0, hi = 0.0;
    bool operator==(const NonFiniteWidth&) const = default;
};
}  // namespace space_error

class SpaceError : public ErrorCases<space_error::InvalidBounds, space_error::InvalidGenotype,
                                     space_error::NonFiniteWidth> {
public:
    using ErrorCases::ErrorCases;
    enum class Kind { InvalidBounds, InvalidGenotype, NonFiniteWidth };
    Kind kind() const { return static_cast<Kind>(index()); }
    std::string display() const;
    // The case name and its fields, for internal-fault messages only.
    std::string debug() const;
};

class SearchSpace {
public:
    // The one constructor that tests a space: every Float and Int block must
    // have lo below hi, and every Float block a finite width hi - lo; the
    // first offending block is reported.
    static Result<SearchSpace, SpaceError> make(std::vector<Block> blocks);
    // A space the caller knows to be valid (fixed benchmark bounds); a refusal
    // is an internal fault.
    static SearchSpace checked(std::vector<Block> blocks);
    // The blocks taken as given, untested: only for exercising how operators
    // defend themselves against bounds that make() refuses (NaN bounds, a
    // width beyond the doubles). No problem may expose such a space.
    static SearchSpace unchecked(std::vector<Block> blocks) { return SearchSpace(std::move(blocks)); }

    SearchSpace() = default;
    const std::vector<Block>& blocks() const { return blocks_; }
    std::uint64_t dim() const;
    bool operator==(const SearchSpace&) const = default;

private:
    explicit SearchSpace(std::vector<Block> b) : blocks_(std::move(b)) {}
    std::vector<Block> blocks_;
};

// The values of one block. Categorical and permutation values share the
// uint32 storage and are told apart by the kind; bits are bytes 0/1.
class BlockValues {
public:
    using Storage = std::variant<std::vector<double>, std::vector<std::int64_t>,
                                 std::vector<std::uint32_t>, std::vector<std::uint8_t>>;

    static BlockValues floats(std::vector<double> v) { return {BlockKind::Float, std::move(v)}; }
    static BlockValues ints(std::vector<std::int64_t> v) { return {BlockKind::Int, std::move(v)}; }
    static BlockValues categories(std::vector<std::uint32_t> v) {
        return {BlockKind::Categorical, std::move(v)};
    }
    static BlockValues permutation(std::vector<std::uint32_t> v) {
        return {BlockKind::Permutation, std::move(v)};
    }
    static BlockValues bits(std::vector<std::uint8_t> v) { return {BlockKind::Binary, std::move(v)}; }

    BlockKind kind() const { return kind_; }
    std::size_t size() const;

    // Typed access; asking for another kind is an internal fault. Inline:
    // components read values through these on every coordinate.
    std::vector<double>& as_float() { return get<0>(BlockKind::Float); }
    const std::vector<double>& as_float() const { return get<0>(BlockKind::Float); }
    std::vector<std::int64_t>& as_int() { return get<1>(BlockKind::Int); }
    const std::vector<std::int64_t>& as_int() const { return get<1>(BlockKind::Int); }
    std::vector<std::uint32_t>& as_categorical() { return get<2>(BlockKind::Categorical); }
    const std::vector<std::uint32_t>& as_categorical() const {
        return get<2>(BlockKind::Categorical);
    }
    std::vector<std::uint32_t>& as_permutation() { return get<2>(BlockKind::Permutation); }
    const std::vector<std::uint32_t>& as_permutation() const {
        return get<2>(BlockKind::Permutation);
    }
    std::vector<std::uint8_t>& as_binary() { return get<3>(BlockKind::Binary); }
    const std::vector<std::uint8_t>& as_binary() const { return get<3>(BlockKind::Binary); }

    bool operator==(const BlockValues&) const = default;

private:
    BlockValues(BlockKind k, Storage s) : kind_(k), data_(std::move(s)) {}

    // The kind decides the alternative: once it matches, the variant holds it.
    [[noreturn]] static void wrong_kind(BlockKind have, BlockKind want);
    template <std::size_t I>
    std::variant_alternative_t<I, Storage>& get(BlockKind want) {
        if (kind_ != want) wrong_kind(kind_, want);
        return *std::get_if<I>(&data_);
    }
    template <std::size_t I>
    const std::variant_alternative_t<I, Storage>& get(BlockKind want) const {
        if (kind_ != want) wrong_kind(kind_, want);
        return *std::get_if<I>(&data_);
    }

    BlockKind kind_;
    Storage data_;
};

using Genotype = std::vector<BlockValues>;

inline std::vector<Genotype> copies(const Genotype& g, std::size_t count) {
    return std::vector<Genotype>(count, g);
}

// The JSON form of a block list, read only. Defined with the JSON reader.
Result<std::vector<Block>, std::string> blocks_from_json(std::string_view text);

}  // namespace movra::core
