/*
 * Builds the fixed four-block space of MixedDiagnostic and scores each genotype as a sum of
 * per-block contributions. The space is made once, in the constructor. evaluate_batch then runs
 * value_of on each genotype on its own, with no state shared between points.
 */
#include "python/mixed.hpp"

#include "core/fault.hpp"

namespace movra::python {

namespace {

// The float and int bounds are fixed at [-5, 5] and only the lengths vary, so a refusal from
// SearchSpace::make ends in core::fault rather than an error returned to the caller.
core::SearchSpace mixed_space(std::uint64_t n_float, std::uint64_t n_int, std::uint32_t k_cat,
                              std::uint64_t n_cat, std::uint64_t n_bin) {
    auto space = core::SearchSpace::make({core::Block::float_block(-5.0, 5.0, n_float),
                                          core::Block::int_block(-5, 5, n_int),
                                          core::Block::categorical(k_cat, n_cat),
                                          core::Block::binary(n_bin)});
    if (!space)
        core::fault(
            "Float{-5,5,..}/Int{-5,5,..} bounds are fixed and valid (lo < hi); Categorical/Binary "
            "have no bounds for SearchSpace::new to reject");
    return std::move(space).value();
}

double value_of(const core::Genotype& g) {
    double f = 0.0;
    for (const auto& b : g) {
        switch (b.kind()) {
            case core::BlockKind::Float: {
                double s = -0.0;
                for (double x : b.as_float()) s += x;
                f += s;
                break;
            }
            case core::BlockKind::Int: {
                // Wrapping sum: no signed overflow, whatever the values.
                std::uint64_t s = 0;
                for (std::int64_t x : b.as_int()) s += static_cast<std::uint64_t>(x);
                // Reading the wrapped unsigned sum back as int64 restores the signed total: for 3
                // and -5 the unsigned sum is 2^64 - 2, which reads back as -2.
                f += static_cast<double>(static_cast<std::int64_t>(s));
                break;
            }
            case core::BlockKind::Categorical: {
                std::uint64_t c = 0;
                // Counts the non-zero categories: {0, 2, 1} adds 2.
                for (std::uint32_t x : b.as_categorical()) c += x != 0;
                f += static_cast<double>(c);
                break;
            }
            case core::BlockKind::Binary: {
                std::uint64_t c = 0;
                // Counts the zero bits: {1, 0, 0} adds 2.
                for (std::uint8_t x : b.as_binary()) c += x == 0;
                f += static_cast<double>(c);
                break;
            }
            // A genotype of permutation blocks alone scores 0.0.
            case core::BlockKind::Permutation:
                break;
        }
    }
    return f;
}

}  // namespace

MixedDiagnostic::MixedDiagnostic(std::uint64_t n_float, std::uint64_t n_int, std::uint32_t k_cat,
                                 std::uint64_t n_cat, std::uint64_t n_bin)
    : space_(mixed_space(n_float, n_int, k_cat, n_cat, n_bin)) {}

// out[i] is the value of batch[i]; an empty batch gives an empty vector.
std::vector<double> MixedDiagnostic::evaluate_batch(std::span<const core::Genotype> batch) const {
    std::vector<double> out;
    out.reserve(batch.size());
    for (const auto& g : batch) out.push_back(value_of(g));
    return out;
}

}  // namespace movra::python
