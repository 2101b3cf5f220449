/*
 * Produces real-coded genetic algorithm offspring for a single float block. The settings are read
 * once: crossover pairing, an optional per-gene mutation rate and the two distribution indices.
 * generate precomputes the exponents, then hands breed_pairs a crossover callback, a mutation
 * callback and a wrapper; breed_pairs picks the parents and runs each pair through them. Children
 * are built from copies of the parents and clamped into the block only during mutation.
 */
#include "components/ga.hpp"

#include <cmath>

#include "components/breed.hpp"
#include "components/nsga2_ops.hpp"
#include "components/params.hpp"
#include "components/select.hpp"
#include "core/fault.hpp"

namespace movra::components {

using core::Genotype;

namespace {

constexpr const char* kSingleBlock = "real-coded operators require a single Float block";

// Turns a finished child vector into a float BlockValues for breed_pairs.
constexpr auto wrap = [](std::vector<double>&& x) { return core::BlockValues::floats(std::move(x)); };

}  // namespace

core::Result<GaRealGenerator, core::ComponentError> GaRealGenerator::from_params(
    const core::json::Value& p) {
    GaRealGenerator g;
    // Any error from reading the pairing settings (crossover default 0.9 under "pc") is returned
    // as it is.
    if (auto e = read_pair_settings(p, g, 0.9, "pc")) return core::unexpected(std::move(*e));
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
    const double lo = block.flo, hi = block.fhi, span = hi - lo;
    const std::size_t n = block.n;
    const double p_m = per_gene_rate(this->p_m, n);
    // Precomputed exponents: with eta_c = 15, e_c = 1/16; with eta_m = 20, a_m = 21 and e_m =
    // 1/21.
    const double e_c = 1.0 / (eta_c + 1.0);
    const double a_m = eta_m + 1.0;
    const double e_m = 1.0 / a_m;
    core::RngStream& rng = ctx.rng;

    // Simulated binary crossover without bounds: one decision draw, then one
    // draw per gene.
    auto cross = [&](std::size_t i1, std::size_t i2) {
        const std::vector<double>& x1 = core::at(core::at(pop.individuals, i1), 0).as_float();
        const std::vector<double>& x2 = core::at(core::at(pop.individuals, i2), 0).as_float();
        std::pair<std::vector<double>, std::vector<double>> children{x1, x2};
        // The decision draw is taken on every call; when it fails, or n is 0, the children are
        // unchanged copies of their parents.
        if (rng.next_f64() < p_c && n > 0) {
            // A parent shorter than the block faults before any gene is read.
            if (x1.size() < n) core::index_fault(x1.size(), x1.size());
            if (x2.size() < n) core::index_fault(x2.size(), x2.size());
            std::vector<double>& c1 = children.first;
            std::vector<double>& c2 = children.second;
            LocalStream local(rng);
            for (std::size_t i = 0; i < n; ++i) {
                const double ui = local.rng().next_f64();
                // Example: u = 0.25 gives base 0.5 and beta = 0.5^(1/16) ≈ 0.958. The two children
                // always sum to x1 + x2 per gene.
                const double base = ui <= 0.5 ? ui + ui : 1.0 / ((1.0 - ui) + (1.0 - ui));
                const double beta = std::pow(base, e_c);
                c1[i] = ((1.0 + beta) * x1[i] + (1.0 - beta) * x2[i]) * 0.5;
                c2[i] = ((1.0 - beta) * x1[i] + (1.0 + beta) * x2[i]) * 0.5;
            }
        }
        return children;
    };

    // Bounded polynomial mutation: one decision draw per gene, and one more
    // for each gene mutated.
    auto mutate = [&](std::vector<double>& c) {
        LocalStream local(rng);
        for (double& gene : c) {
            // A rate of 0 never mutates; the negated test also skips when the rate is NaN.
            if (!(local.rng().next_f64() < p_m)) continue;
            const double u = local.rng().next_f64();
            // Genes left outside the bounds by crossover are brought inside
            // first, so the power never sees a negative base.
            const double y = clamp_bounded(gene, lo, hi);
            double dq;
            if (u <= 0.5) {
                // For u ≤ 0.5, dq lies in [-1, 0] and moves the gene toward lo; the other branch
                // gives a dq in [0, 1] toward hi.
                const double d1 = (y - lo) / span;
                const double v = std::pow(1.0 - d1, a_m) * (1.0 - (u + u)) + (u + u);
                dq = std::pow(v, e_m) - 1.0;
            } else {
                const double d2 = (hi - y) / span;
                const double v = std::pow(1.0 - d2, a_m) * ((u + u) - 1.0) + ((1.0 - u) + (1.0 - u));
                dq = 1.0 - std::pow(v, e_m);
            }
            // Where the bounds' width overflows, the formula's arithmetic can
            // break down into NaN: the gene then stays where it was.
            const double moved = y + dq * span;
            gene = std::isnan(moved) ? y : clamp_bounded(moved, lo, hi);
        }
    };

    // Offspring count equals the population size.
    return breed_pairs(pop, ctx, k, pop.individuals.size(), cross, mutate, wrap);
}

void register_ga(core::Registry& registry) {
    registry.register_generator(GaRealGenerator::kName, generator_factory<GaRealGenerator>);
}

}  // namespace movra::components
