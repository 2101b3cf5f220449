/*
 * Moves every member of a float population at once by the grasshopper rule described on
 * GoaGenerator. The force each other member exerts is summed per coordinate into the child, then
 * shrunk by c and shifted onto the best member. All positions are read from pop into xs before any
 * child is written, so the order of i does not change the result, and no random draws are taken.
 */
#include "components/goa.hpp"

#include <algorithm>

#include "components/common/blocks.hpp"
#include "components/swarm_draws.hpp"
#include "components/swarm_rank.hpp"
#include "core/fault.hpp"
#include "core/math.hpp"

namespace movra::components {

namespace {
constexpr const char* kFloatOnly =
    "internal error: entered unreachable code: gen/goa requires a float-only space (meta().supported_blocks)";
constexpr double kGuard = 1e-12;
}  // namespace

// generate maps r into [2, 4). At r = 2.5 the force is about 0.5·0.189 - 0.082 ≈ 0.012, a slight
// attraction.
double goa_force(double r) { return core::math::exp(r / -1.5) * 0.5 - core::math::exp(-r); }

std::vector<core::Genotype> GoaGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    swarm::require_population(pop, 2, kName);
    const std::size_t n = pop.individuals.size();
    const std::size_t dim = swarm::dimension(pop);
    const std::vector<swarm::Bounds> bounds = swarm::coordinate_bounds(ctx.space, kFloatOnly);
    // As progress goes from 0 to 1, c goes from 1 down to 0.00001, never reaching zero.
    const double c = 1.0 - swarm::progress(ctx) * 0.99999;
    // h[d]·c, the factor every force on coordinate d carries.
    std::vector<double> reach(dim);
    for (std::size_t d = 0; d < dim; ++d) {
        const swarm::Bounds b = core::at(bounds, d);
        reach[d] = ((b.hi - b.lo) * 0.5) * c;
    }
    const std::span<const double> target = swarm::real_vector(pop, swarm::best_index(pop), dim);

    // Every member whole, for the distances, which run over all the
    // coordinates two members share.
    std::vector<std::span<const double>> xs(n);
    for (std::size_t j = 0; j < n; ++j) {
        xs[j] = swarm::real_vector(pop, j);
        if (xs[j].size() < dim) core::index_fault(xs[j].size(), xs[j].size());
    }

    std::vector<core::Genotype> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::span<const double> xi = xs[i];
        // The sums S, one per coordinate, each over j ascending, kept in
        // the child's own values.
        core::Genotype child = ctx.spare();
        std::vector<double>& y = one_float_block(child, dim);
        // y is the accumulator for S, so it must start at zero whatever the spare genotype held.
        std::fill(y.begin(), y.end(), 0.0);
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            const std::span<const double> xj = xs[j];
            const std::size_t shared = std::min(xi.size(), xj.size());
            double sq = 0.0;
            for (std::size_t d = 0; d < shared; ++d) {
                const double diff = xi[d] - xj[d];
                sq = sq + diff * diff;
            }
            const double dist = core::math::sqrt(sq);
            // Folding the distance by mod 2 keeps r in [2, 4). Pairs with r just below about 2.08
            // repel and the rest attract, whatever their true distance.
            const double force = goa_force(2.0 + core::math::fmod(dist, 2.0));
            // kGuard keeps the division defined when two members coincide. In that case xj - xi is
            // zero and the term adds nothing.
            const double span = dist + kGuard;
            for (std::size_t d = 0; d < dim; ++d) y[d] = y[d] + ((force * reach[d]) * (xj[d] - xi[d])) / span;
        }
        for (std::size_t d = 0; d < dim; ++d) y[d] = y[d] * c + target[d];
        out.push_back(std::move(child));
    }
    return out;
}

void register_goa(core::Registry& registry) { registry.add<core::Generator, GoaGenerator>(); }

}  // namespace movra::components
