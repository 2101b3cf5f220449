/*
 * Builds the algorithm specs and position matrices that the bias tests share, and compares two
 * scan results field by field. Floating fields are compared by bit pattern through same_bits;
 * counts, vectors, matrices and detail texts use ==. The expect_same overloads stop at a size
 * mismatch before indexing, and stream the dimension index into each failure message.
 */
#include "support_bias.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "components/presets.hpp"
#include "core/dist.hpp"

namespace movra::bias::testing {

namespace {

// Equal bit patterns: NaN equals NaN, 0.0 differs from -0.0.
::testing::AssertionResult same_bits(double a, double b) {
    // bit_cast compares representations, so two NaN values with the same payload are equal and 0.0
    // differs from -0.0, which == would not distinguish.
    if (std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " and " << b << " differ";
}

}  // namespace

core::AlgorithmSpec random_search(std::uint64_t pop_size, std::uint64_t budget) {
    return components::presets::random_search(pop_size, budget);
}

// The spec uses Gaussian steps centred on 0 with standard deviation sigma.
core::AlgorithmSpec es_clamp(std::uint64_t pop_size, std::uint64_t budget, double sigma) {
    return components::presets::es_mu_plus_lambda(pop_size, budget,
                                                  core::Distribution::gaussian(0.0, sigma));
}

core::AlgorithmSpec permutation_spec() {
    // The spec starts from the random-search preset and swaps only the initialiser kind, so any
    // refusal comes from that initialiser.
    core::AlgorithmSpec spec = components::presets::random_search(10, 100);
    spec.init.kind = "init/perm-random";
    return spec;
}

stats::Matrix rows(const std::vector<std::vector<double>>& r) { return stats::Matrix(r); }

void expect_same(const StructuralBiasResult& a, const StructuralBiasResult& b) {
    // ASSERT leaves the function on a size mismatch, so the loop never indexes past the shorter
    // vector.
    ASSERT_EQ(a.per_dim_ks.size(), b.per_dim_ks.size());
    for (std::size_t d = 0; d < a.per_dim_ks.size(); ++d) {
        EXPECT_TRUE(same_bits(a.per_dim_ks[d].d, b.per_dim_ks[d].d)) << d;
        EXPECT_TRUE(same_bits(a.per_dim_ks[d].p_value, b.per_dim_ks[d].p_value)) << d;
        EXPECT_EQ(a.per_dim_ks[d].n, b.per_dim_ks[d].n) << d;
    }
    ASSERT_EQ(a.per_dim_ad.size(), b.per_dim_ad.size());
    for (std::size_t d = 0; d < a.per_dim_ad.size(); ++d) {
        EXPECT_TRUE(same_bits(a.per_dim_ad[d].a2, b.per_dim_ad[d].a2)) << d;
        EXPECT_TRUE(same_bits(a.per_dim_ad[d].p_value, b.per_dim_ad[d].p_value)) << d;
        EXPECT_EQ(a.per_dim_ad[d].n, b.per_dim_ad[d].n) << d;
    }
    // These fields use ==, not bit comparison; a NaN inside the positions would compare unequal.
    EXPECT_EQ(a.final_positions, b.final_positions);
    EXPECT_EQ(a.detail, b.detail);
    EXPECT_EQ(a.holm_rejections_ks, b.holm_rejections_ks);
    EXPECT_EQ(a.holm_rejections_ad, b.holm_rejections_ad);
}

void expect_same(const CentralBiasResult& a, const CentralBiasResult& b) {
    EXPECT_EQ(a.gap_centered, b.gap_centered);
    EXPECT_EQ(a.gap_shifted, b.gap_shifted);
    EXPECT_EQ(a.detail, b.detail);
    EXPECT_TRUE(same_bits(a.wilcoxon.w_statistic, b.wilcoxon.w_statistic));
    EXPECT_TRUE(same_bits(a.wilcoxon.z, b.wilcoxon.z));
    EXPECT_TRUE(same_bits(a.wilcoxon.p_value, b.wilcoxon.p_value));
    EXPECT_EQ(a.wilcoxon.n_effective, b.wilcoxon.n_effective);
    EXPECT_EQ(a.wilcoxon.method, b.wilcoxon.method);
    // effect is a Cliff's delta, compared bit for bit like the Wilcoxon values.
    EXPECT_TRUE(same_bits(a.effect, b.effect));
}

}  // namespace movra::bias::testing
