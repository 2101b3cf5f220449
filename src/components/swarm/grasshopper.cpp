#include "components/swarm/grasshopper.hpp"

#include <algorithm>
#include <cmath>

#include "components/common/blocks.hpp"
#include "components/swarm/draws.hpp"
#include "components/swarm/rank.hpp"
#include "core/fault.hpp"
#include "core/math.hpp"

namespace movra::components {

namespace {
constexpr const char* kFloatOnly =
    "internal error: entered unreachable code: gen/goa requires a float-only space (meta().supported_blocks)";
constexpr double kGuard = 1e-12;
}  // namespace

double goa_force(double r) { return core::math::exp(r / -1.5) * 0.5 - core::math::exp(-r); }

GoaDistance goa_distance(std::span<const double> a, std::span<const double> b) {
    const std::size_t shared = std::min(a.size(), b.size());
    double sq = 0.0;
    for (std::size_t d = 0; d < shared; ++d) {
        const double diff = a[d] - b[d];
        sq = sq + diff * diff;
    }
    if (!std::isinf(sq)) {
        const double length = core::math::sqrt(sq);
        return {length, 1.0, length};
    }
    // The squares overflow: with the largest |difference| m factored out,
    // every scaled square is at most 1.
    double m = 0.0;
    for (std::size_t d = 0; d < shared; ++d) m = std::max(m, std::fabs(a[d] - b[d]));
    double scaled = 0.0;
    for (std::size_t d = 0; d < shared; ++d) {
        const double q = (a[d] - b[d]) / m;
        scaled = scaled + q * q;
    }
    const double root = core::math::sqrt(scaled);
    return {m * root, m, root};
}

std::vector<core::Genotype> GoaGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    swarm::require_population(pop, 2, kName);
    const std::size_t n = pop.individuals.size();
    const std::size_t dim = swarm::dimension(pop);
    const std::vector<swarm::Bounds> bounds = swarm::coordinate_bounds(ctx.space, kFloatOnly);
    const double c = 1.0 - swarm::progress(ctx) * 0.99999;
    // h[d]·c, the factor every force on coordinate d carries.
    std::vector<double> reach(dim);
    double widest = 0.0;
    for (std::size_t d = 0; d < dim; ++d) {
        const swarm::Bounds b = core::at(bounds, d);
        reach[d] = ((b.hi - b.lo) * 0.5) * c;
        widest = std::max(widest, std::fabs(reach[d]));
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
        std::fill(y.begin(), y.end(), 0.0);
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            const std::span<const double> xj = xs[j];
            const GoaDistance dist = goa_distance(xi, xj);
            // Doubles from 2^53 up are even integers: a distance beyond the
            // double range maps to 2 as all of them do.
            const double mapped = std::isinf(dist.length) ? 0.0 : core::math::fmod(dist.length, 2.0);
            const double force = goa_force(2.0 + mapped);
            const double span = dist.length + kGuard;
            // |force| < 1 and every |difference| is at most the distance: no
            // product can overflow while widest·span is finite, as on every
            // ordinary box.
            if (std::isfinite(widest * span)) {
                for (std::size_t d = 0; d < dim; ++d)
                    y[d] = y[d] + ((force * reach[d]) * (xj[d] - xi[d])) / span;
                continue;
            }
            for (std::size_t d = 0; d < dim; ++d) {
                double pull = ((force * reach[d]) * (xj[d] - xi[d])) / span;
                // Near the top of the double range the product overflows
                // before the division, or the distance itself does: the unit
                // direction, taken first, keeps the pull within force·reach.
                if (!std::isfinite(pull) || std::isinf(span))
                    pull = (force * reach[d]) * (((xj[d] - xi[d]) / dist.scale) / dist.root);
                y[d] = y[d] + pull;
            }
        }
        for (std::size_t d = 0; d < dim; ++d) y[d] = y[d] * c + target[d];
        out.push_back(std::move(child));
    }
    return out;
}

void register_grasshopper(core::Registry& registry) { registry.add<core::Generator, GoaGenerator>(); }

}  // namespace movra::components
