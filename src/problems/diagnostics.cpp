/*
 * Scores three single-block discrete test problems, each minimised to 0. Each evaluate_batch hands
 * a scoring lambda to first_block_values, which scores only genotypes whose first block has the
 * expected kind and length. IntQuadratic and CatMatch draw their targets once in make from a
 * seeded RNG stream and only read them afterwards. Refused arguments come back as DiagnosticError
 * cases, which a visitor turns into text.
 */
#include "problems/diagnostics.hpp"

#include <limits>

#include "core/fault.hpp"
#include "core/rng.hpp"

namespace movra::problems {

namespace {

// +inf is the score of a genotype that cannot be evaluated, worse than any real score when
// minimising.
constexpr double kInf = std::numeric_limits<double>::infinity();

// One value per genotype: `value` of its first block when that block has
// the expected kind and length, +inf otherwise.
template <class Value>
std::vector<double> first_block_values(std::span<const core::Genotype> batch, core::BlockKind kind,
                                       std::size_t len, Value&& value) {
    std::vector<double> out;
    out.reserve(batch.size());
    for (const core::Genotype& g : batch) {
        // The length check lets the scoring lambdas index target_ by block position without bounds
        // checks; an empty genotype also scores +inf.
        if (g.empty() || g.front().kind() != kind || g.front().size() != len)
            out.push_back(kInf);
        else
            out.push_back(value(g.front()));
    }
    return out;
}

}  // namespace

namespace {

struct DiagnosticErrorText {
    // One overload per error case, and display picks the one for the held case through visit. k is
    // printed as 0 because make builds this case only when n_categories is 0.
    std::string operator()(const diagnostic_error::NoCategories& e) const {
        return "cat_match: k (0) must be >= 1 when n (" + std::to_string(e.n) + ") is > 0";
    }
    std::string operator()(const diagnostic_error::FullIntRange& e) const {
        return "int_quadratic: lo (" + std::to_string(e.lo) + ") and hi (" + std::to_string(e.hi) +
               ") span all 2^64 integers; the range may hold at most 2^64 - 1 values";
    }
};

}  // namespace

std::string DiagnosticError::display() const { return visit(DiagnosticErrorText{}); }

// --- OneMax ----------------------------------------------------------------

OneMax::OneMax(std::uint64_t n_bits) : n_bits_(n_bits) {
    auto space = core::SearchSpace::make({core::Block::binary(n_bits)});
    if (!space) core::fault("Block::Binary has no bounds for SearchSpace::new to reject");
    space_ = std::move(space).value();
}

std::vector<double> OneMax::evaluate_batch(std::span<const core::Genotype> batch) const {
    const auto zeros = [](const core::BlockValues& b) {
        std::uint64_t n = 0;
        // Each 0 bit adds one, so an all-ones block scores 0, the optimum.
        for (std::uint8_t bit : b.as_binary()) n += bit == 0;
        return static_cast<double>(n);
    };
    return first_block_values(batch, core::BlockKind::Binary, n_bits_, zeros);
}

// --- IntQuadratic ----------------------------------------------------------

core::Result<IntQuadratic, DiagnosticError> IntQuadratic::make(std::int64_t lo, std::int64_t hi,
                                                               std::uint64_t dim) {
    auto space = core::SearchSpace::make({core::Block::int_block(lo, hi, dim)});
    // The search space is built before the range check, so lo >= hi faults here before any
    // DiagnosticError can be returned.
    if (!space) core::fault("Block::Int bounds validated by SearchSpace::new (lo must be < hi)");
    // hi - lo + 1 in unsigned arithmetic; it wraps to 0 only for the full range.
    const std::uint64_t ulo = static_cast<std::uint64_t>(lo);
    // Example: lo = -1, hi = 1 gives ulo = 2^64 - 1, and 1 - (2^64 - 1) + 1 wraps to 3, the count
    // of the values -1, 0, 1.
    const std::uint64_t range = static_cast<std::uint64_t>(hi) - ulo + 1;
    if (range == 0) return core::unexpected(DiagnosticError::full_int_range(lo, hi));
    IntQuadratic p;
    p.space_ = std::move(space).value();
    // The stream comes from the fixed master seed and (lo, hi, dim), so equal arguments always
    // draw the same target.
    auto rng = core::RngStream::from_master(INT_QUADRATIC_MASTER_SEED,
                                            {ulo, static_cast<std::uint64_t>(hi), dim});
    p.target_.reserve(dim);
    for (std::uint64_t i = 0; i < dim; ++i)
        p.target_.push_back(static_cast<std::int64_t>(ulo + rng.next_below(range)));
    return p;
}

std::vector<double> IntQuadratic::evaluate_batch(std::span<const core::Genotype> batch) const {
    const auto squared_distance = [&](const core::BlockValues& b) {
        const std::vector<std::int64_t>& x = b.as_int();
        // Because the sum starts at -0.0, a zero-length block scores -0.0.
        double sum = -0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            // |x_i - t_i| < 2^64, so its square fits unsigned 128 bits exactly;
            // where it fits 64 bits the rounding to double is the same.
            const __int128 diff = static_cast<__int128>(x[i]) - target_[i];
            const auto mag = static_cast<unsigned __int128>(diff < 0 ? -diff : diff);
            sum += static_cast<double>(mag * mag);
        }
        return sum;
    };
    return first_block_values(batch, core::BlockKind::Int, target_.size(), squared_distance);
}

// --- CatMatch --------------------------------------------------------------

core::Result<CatMatch, DiagnosticError> CatMatch::make(std::uint32_t n_categories,
                                                       std::uint64_t dim, std::uint64_t seed) {
    // With dim = 0 no draw is made, so k = 0 is accepted then and next_below never receives 0.
    if (n_categories == 0 && dim > 0) return core::unexpected(DiagnosticError::no_categories(dim));
    auto space = core::SearchSpace::make({core::Block::categorical(n_categories, dim)});
    if (!space) core::fault("Block::Categorical has no bounds for SearchSpace::new to reject");
    CatMatch p;
    p.space_ = std::move(space).value();
    p.n_categories_ = n_categories;
    // The stream depends on seed, k and dim together, so changing any one of them changes the
    // target.
    auto rng = core::RngStream::from_master(seed, {std::uint64_t{n_categories}, dim});
    p.target_.reserve(dim);
    for (std::uint64_t i = 0; i < dim; ++i)
        p.target_.push_back(static_cast<std::uint32_t>(rng.next_below(n_categories)));
    return p;
}

std::vector<double> CatMatch::evaluate_batch(std::span<const core::Genotype> batch) const {
    const auto mismatches = [&](const core::BlockValues& b) {
        const std::vector<std::uint32_t>& x = b.as_categorical();
        std::uint64_t n = 0;
        // Each differing position adds 1, so the score runs from 0 to dim.
        for (std::size_t i = 0; i < x.size(); ++i) n += x[i] != target_[i];
        return static_cast<double>(n);
    };
    return first_block_values(batch, core::BlockKind::Categorical, target_.size(), mismatches);
}

}  // namespace movra::problems
