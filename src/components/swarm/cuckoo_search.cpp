/*
 * Implements cuckoo search over real vectors. The generator builds each egg from its nest, the
 * best nest and per-coordinate Levy steps, drawn from a local stream derived from the context's
 * generator. The adapter orders nests worst first and keeps the first quarter of that order. It
 * draws that many fresh genotypes over the whole space and evaluates them as one batch. It swaps
 * them in only when the budget accepts the batch, and it recycles whichever set is left over.
 */
#include "components/swarm/cuckoo_search.hpp"

#include <algorithm>
#include <cmath>

#include "components/common/blocks.hpp"
#include "components/common/local_stream.hpp"
#include "components/general/init.hpp"
#include "components/swarm/draws.hpp"
#include "components/swarm/eval.hpp"
#include "components/swarm/rank.hpp"

namespace movra::components {

core::ComponentMeta CsGenerator::meta() const { return swarm::float_meta(kName, 2); }

std::vector<core::Genotype> CsGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    swarm::require_population(pop, 2, kName);
    const std::size_t n = pop.individuals.size();
    const std::size_t dim = swarm::dimension(pop);
    // The best nest's own egg has x - best = 0, so it equals the nest when the step is finite.
    const auto best = swarm::real_vector(pop, swarm::best_index(pop), dim);
    LocalStream local(ctx.rng);
    std::vector<core::Genotype> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = swarm::real_vector(pop, i, dim);
        core::Genotype child = ctx.spare();
        std::vector<double>& y = one_float_block(child, dim);
        for (std::size_t d = 0; d < dim; ++d) {
            // Example: x = 2, best = 1 and a Levy step of 3 give a step of 0.03 and y = 1 * 0.03 +
            // 2 = 2.03.
            const double step = 0.01 * swarm::levy_step(local.rng());
            y[d] = (x[d] - best[d]) * step + x[d];
        }
        out.push_back(std::move(child));
    }
    return out;
}

AbandonOrder abandon_order(std::span<const double> fitness, double fraction) {
    AbandonOrder out;
    out.order = swarm::rank_ascending(fitness);
    // Reversing the ascending ranking puts the worst nest first.
    std::reverse(out.order.begin(), out.order.end());
    const double n = static_cast<double>(fitness.size());
    const double k = std::floor(fraction * n);
    // For instance, 10 nests at 0.25 give floor(2.5) = 2, while 3 nests give 0 and nothing is
    // abandoned. The k > 0 test also leaves the count at 0 for a NaN or negative product.
    if (k > 0.0) out.count = k >= n ? fitness.size() : static_cast<std::size_t>(k);
    return out;
}

core::ComponentMeta AbandonWorstFraction::meta() const { return core::ComponentMeta(kName); }

void AbandonWorstFraction::adapt(core::Population& pop, core::Ctx& ctx) const {
    const AbandonOrder abandon = abandon_order(pop.fitness, kFraction);
    // Returning early skips both the draws and the evaluation.
    if (abandon.count == 0) return;
    std::vector<core::Genotype> fresh(abandon.count);
    for (core::Genotype& g : fresh) {
        g = ctx.spare();
        sample_uniform_into(g, ctx.space, ctx.rng);
    }
    auto values = swarm::evaluate_batch(ctx, fresh);
    if (values) {
        for (std::size_t j = 0; j < abandon.count; ++j) {
            const std::size_t i = abandon.order[j];
            // After the swap, fresh[j] holds the abandoned nest, which the recycle below returns.
            std::swap(core::at(pop.individuals, i), fresh[j]);
            pop.fitness[i] = core::at(*values, j);
        }
    }
    // The abandoned nests, or the refused fresh ones.
    ctx.recycle(std::move(fresh));
}

void register_cuckoo_search(core::Registry& registry) {
    registry.add<core::Generator, CsGenerator>();
    registry.add<core::Adapter, AbandonWorstFraction>();
}

}  // namespace movra::components
