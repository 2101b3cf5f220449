/*
 * Breeds a whole population of real vectors for a space of one Float block. breed_pairs picks
 * parents by tournament of size k, cross applies simulated binary crossover to each pair, mutate
 * applies bounded polynomial mutation to each child, and wrap turns each vector back into a Float
 * block value. from_params fills the settings that generate later reads. Crossover and mutation
 * share ctx.rng, so the order of the draws follows the order of the pairs.
 */
#include "components/genetic/real_ga.hpp"

#include "components/common/blocks.hpp"
#include "components/common/breeding.hpp"
#include "components/common/local_stream.hpp"
#include "components/common/params.hpp"
#include "components/common/variation.hpp"
#include "core/fault.hpp"
#include "core/math.hpp"

namespace movra::components {

using core::Genotype;

namespace {

constexpr const char* kSingleBlock = "real-coded operators require a single Float block";

constexpr auto wrap = [](std::vector<double>&& x) { return core::BlockValues::floats(std::move(x)); };

}  // namespace

core::Result<GaRealGenerator, core::ComponentError> GaRealGenerator::from_params(
    const core::json::Value& p) {
    GaRealGenerator g;
    // p_c defaults to 0.9 and may also be given under the key "pc". An error from reading the pair
    // settings is returned unchanged.
    if (auto e = params::read_pair_settings(p, g, 0.9, "pc")) return core::unexpected(std::move(*e));
    g.p_m = params::opt_real(p, "pm_per_gene");
    g.eta_c = params::real(p, "eta_c", 15.0);
    g.eta_m = params::real(p, "eta_m", 20.0);
    return g;
}

core::ComponentMeta GaRealGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"float"});
}

core::Result<void, core::ComponentError> GaRealGenerator::validate_space(
    const core::SearchSpace& s) const {
    return check_single_block(s, core::BlockKind::Float, kSingleBlock, kName);
}

std::vector<Genotype> GaRealGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const core::Block& block = first_block(ctx, core::BlockKind::Float, kSingleBlock);
    const SharedBounds bounds{block.flo, block.fhi};
    const std::size_t n = block.n;
    // Resolves the optional per-gene rate against the gene count n, so an unset pm_per_gene
    // follows the block length.
    const double p_m = per_gene_rate(this->p_m, n);
    // Exponent of the spread factor: with eta_c = 15 it is 1/16, and a larger eta_c pushes beta
    // toward 1, keeping children nearer their parents.
    const double e_c = 1.0 / (eta_c + 1.0);
    core::RngStream& rng = ctx.rng;

    // Simulated binary crossover without bounds: one decision draw, then one
    // draw per gene.
    auto cross = [&](std::size_t i1, std::size_t i2) {
        const std::vector<double>& x1 = core::at(core::at(pop.individuals, i1), 0).as_float();
        const std::vector<double>& x2 = core::at(core::at(pop.individuals, i2), 0).as_float();
        std::pair<std::vector<double>, std::vector<double>> children{x1, x2};
        // The decision draw is taken before n is checked, so even an empty block consumes one draw
        // per pair. Without crossover the children stay copies of the parents.
        if (rng.next_f64() < p_c && n > 0) {
            if (x1.size() < n) core::index_fault(x1.size(), x1.size());
            if (x2.size() < n) core::index_fault(x2.size(), x2.size());
            std::vector<double>& c1 = children.first;
            std::vector<double>& c2 = children.second;
            LocalStream local(rng);
            for (std::size_t i = 0; i < n; ++i) {
                const double ui = local.rng().next_f64();
                // Maps u to the spread base: u = 0.25 gives 0.5 and u = 0.75 gives 2, so beta is
                // below 1 for the lower half of draws and above 1 for the upper half.
                const double base = ui <= 0.5 ? ui + ui : 1.0 / ((1.0 - ui) + (1.0 - ui));
                const double beta = core::math::pow(base, e_c);
                // With beta = 0.5^(1/16) ≈ 0.958, parents 0 and 1 give children of about 0.021 and
                // 0.979, and the pair's mean is kept.
                c1[i] = ((1.0 + beta) * x1[i] + (1.0 - beta) * x2[i]) * 0.5;
                c2[i] = ((1.0 - beta) * x1[i] + (1.0 + beta) * x2[i]) * 0.5;
            }
        }
        return children;
    };

    // Bounded polynomial mutation: one decision draw per gene, mutating when
    // it is below p_m, and one more for each gene mutated.
    auto mutate = [&](std::vector<double>& c) {
        bounded_polynomial_mutation(c, bounds, eta_m, p_m, GeneTest::Below, rng);
    };

    return breed_pairs(pop, ctx, k, pop.individuals.size(), cross, mutate, wrap);
}

void register_real_ga(core::Registry& registry) { registry.add<core::Generator, GaRealGenerator>(); }

}  // namespace movra::components
