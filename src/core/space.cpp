#include "core/space.hpp"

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
    return {};
}

std::string SpaceError::display() const {
    if (kind == Kind::InvalidBounds)
        return "invalid bounds: block " + std::to_string(index) + ": lo=" + format_real(lo) +
               " >= hi=" + format_real(hi);
    return "invalid genotype: " + reason;
}

std::string SpaceError::debug() const {
    if (kind == Kind::InvalidBounds)
        return "InvalidBounds { index: " + std::to_string(index) + ", lo: " + format_real(lo) +
               ", hi: " + format_real(hi) + " }";
    return "InvalidGenotype { reason: \"" + reason + "\" }";
}

Result<SearchSpace, SpaceError> SearchSpace::make(std::vector<Block> blocks) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        SpaceError e;
        e.index = i;
        if (b.kind == BlockKind::Float && b.flo >= b.fhi) {
            e.lo = b.flo;
            e.hi = b.fhi;
            return unexpected(e);
        }
        if (b.kind == BlockKind::Int && b.ilo >= b.ihi) {
            e.lo = static_cast<double>(b.ilo);
            e.hi = static_cast<double>(b.ihi);
            return unexpected(e);
        }
    }
    return SearchSpace(std::move(blocks));
}

SearchSpace SearchSpace::checked(std::vector<Block> blocks) {
    auto r = make(std::move(blocks));
    if (!r) fault("called `Result::unwrap()` on an `Err` value: " + r.error().debug());
    return std::move(r).value();
}

std::uint64_t SearchSpace::dim() const {
    std::uint64_t d = 0;
    for (const Block& b : blocks_) d += b.n;
    return d;
}

std::size_t BlockValues::size() const {
    return std::visit([](const auto& v) { return v.size(); }, data_);
}

namespace {
[[noreturn]] void wrong_kind(BlockKind have, BlockKind want) {
    fault("block values of kind " + std::string(kind_name(have)) + " read as " +
          std::string(kind_name(want)));
}
}  // namespace

#define MOVRA_BLOCK_ACCESS(fn, K, T, idx)                                 \
    T& BlockValues::fn() {                                                \
        if (kind_ != BlockKind::K) wrong_kind(kind_, BlockKind::K);       \
        return std::get<idx>(data_);                                      \
    }                                                                     \
    const T& BlockValues::fn() const {                                    \
        if (kind_ != BlockKind::K) wrong_kind(kind_, BlockKind::K);       \
        return std::get<idx>(data_);                                      \
    }
MOVRA_BLOCK_ACCESS(as_float, Float, std::vector<double>, 0)
MOVRA_BLOCK_ACCESS(as_int, Int, std::vector<std::int64_t>, 1)
MOVRA_BLOCK_ACCESS(as_categorical, Categorical, std::vector<std::uint32_t>, 2)
MOVRA_BLOCK_ACCESS(as_permutation, Permutation, std::vector<std::uint32_t>, 2)
MOVRA_BLOCK_ACCESS(as_binary, Binary, std::vector<std::uint8_t>, 3)
#undef MOVRA_BLOCK_ACCESS

}  // namespace movra::core
