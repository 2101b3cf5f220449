/*
 * Moves each hawk in member order toward the rabbit, which is the best member's start position.
 * Its escape energy E is drawn and shrinks with progress. E and a draw r choose between exploring,
 * a besiege with a direct move, or a besiege with dives. Moves are written back into the working
 * copy x, so later hawks' perches and column means see earlier hawks' new positions. Dives spend
 * up to two evaluations through the probe. Children come from x's rows.
 */
#include "components/swarm/harris_hawks.hpp"

#include <cmath>

#include "components/swarm/draws.hpp"
#include "components/swarm/rank.hpp"
#include "components/swarm/wide_boxes.hpp"
#include "core/order.hpp"

namespace movra::components {

namespace {

constexpr const char* kNotFloat = "internal error: entered unreachable code: gen/hho only supports float blocks";

// The mean of the working positions, coordinate by coordinate, summed in
// member order from +0.
void column_mean(const swarm::Points& x, std::vector<double>& mean) {
    // The mean is recomputed from the current x at each use, and wide_move keeps the sum within
    // the double range.
    const double n = static_cast<double>(x.rows());
    for (std::size_t d = 0; d < x.dim(); ++d) {
        mean[d] = swarm::wide_move([&](double s) {
            double sum = 0.0;
            for (std::size_t k = 0; k < x.rows(); ++k) sum = sum + x.row(k)[d] * s;
            return sum / n;
        });
    }
}

}  // namespace

// Evaluates the probe's point. If that does not improve on f, it adds s·L per coordinate to the
// same values in place and evaluates once more. It returns the first improving point. An
// evaluation with no value, or two non-improving ones, gives nullopt.
std::optional<std::vector<double>> hho_run_dive(swarm::PointProbe& probe, core::Ctx& ctx, double f) {
    std::vector<double>& point = probe.values();
    const auto y_value = probe.evaluate_repaired(ctx);
    if (!y_value) return std::nullopt;
    if (core::improves(*y_value, f)) return point;
    for (double& z : point) {
        const double s = ctx.rng.next_f64();
        const double l = swarm::levy_step(ctx.rng);
        z = s * l + z;
    }
    const auto z_value = probe.evaluate_repaired(ctx);
    if (!z_value) return std::nullopt;
    if (core::improves(*z_value, f)) return point;
    return std::nullopt;
}

core::ComponentMeta HhoGenerator::meta() const { return swarm::float_meta(kName, 2); }

std::vector<core::Genotype> HhoGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    swarm::require_population(pop, 2, kName);
    const swarm::Bounds bounds = swarm::first_block_bounds(ctx.space, kNotFloat);
    const std::size_t n = pop.individuals.size();
    const std::size_t dim = swarm::dimension(pop);
    const double t = swarm::progress(ctx);
    const auto rabbit = swarm::real_vector(pop, swarm::best_index(pop), dim);
    swarm::Points x = swarm::member_points(pop, dim);
    core::RngStream& rng = ctx.rng;

    std::vector<double> own(dim), next(dim), mean(dim);
    swarm::PointProbe probe(dim);
    for (std::size_t i = 0; i < n; ++i) {
        const auto row = x.row(i);
        own.assign(row.begin(), row.end());
        const double f = core::at(pop.fitness, i);
        // |E| ≤ 2(1 - t). Example: at t = 0.75, E lies within ±0.5. For t above one half no hawk
        // explores.
        const double e = (2.0 * rng.next_f64() - 1.0) * (2.0 * (1.0 - t));
        const double r = rng.next_f64();
        const double energy = std::fabs(e);
        bool moved = true;
        if (energy >= 1.0) {
            // k, u3 and u4 are drawn for both exploring moves, before r splits them.
            const std::size_t k = rng.next_below(n);
            const double u3 = rng.next_f64();
            const double u4 = rng.next_f64();
            if (r < 0.5) {
                // The perch is read from x, so it may be a hawk already moved in this call.
                const auto perch = x.row(k);
                for (std::size_t d = 0; d < dim; ++d)
                    next[d] = swarm::wide_move([&](double s) {
                        return perch[d] * s - u3 * std::fabs(perch[d] * s - (2.0 * u4) * (own[d] * s));
                    });
            } else {
                column_mean(x, mean);
                for (std::size_t d = 0; d < dim; ++d)
                    next[d] = swarm::wide_move([&](double s) {
                        // All coordinates use the first block's bounds for the random point.
                        return (rabbit[d] * s - mean[d] * s) -
                               u3 * ((bounds.hi * s - bounds.lo * s) * u4 + bounds.lo * s);
                    });
            }
        } else if (r >= 0.5 && energy < 0.5) {
            for (std::size_t d = 0; d < dim; ++d)
                next[d] = swarm::wide_move(
                    [&](double s) { return rabbit[d] * s - std::fabs(rabbit[d] * s - own[d] * s) * e; });
        } else {
            // J lies in (0, 2].
            const double jump = 2.0 * (1.0 - rng.next_f64());
            // The first move of a besiege with rapid dives, from `from` (the
            // hawk itself, or the hawks' mean): rabbit - |J·rabbit - from|·E.
            auto rush = [&](const std::vector<double>& from, std::size_t d) {
                return swarm::wide_move(
                    [&](double s) { return rabbit[d] * s - std::fabs(jump * (rabbit[d] * s) - from[d] * s) * e; });
            };
            // Here r ≥ 0.5 implies energy ≥ 0.5, so this direct move needs no evaluation.
            if (r >= 0.5) {
                for (std::size_t d = 0; d < dim; ++d)
                    next[d] = swarm::wide_move([&](double s) {
                        return (rabbit[d] * s - own[d] * s) - std::fabs(jump * (rabbit[d] * s) - own[d] * s) * e;
                    });
            } else {
                std::vector<double>& y = probe.values();
                y.resize(dim);
                // For r < 0.5 the dive starts from the hawk itself at energy ≥ 0.5, or from the
                // hawks' mean below it.
                if (energy >= 0.5) {
                    for (std::size_t d = 0; d < dim; ++d) y[d] = rush(own, d);
                } else {
                    column_mean(x, mean);
                    for (std::size_t d = 0; d < dim; ++d) y[d] = rush(mean, d);
                }
                // A failed dive leaves the hawk's row as it was.
                if (auto landed = hho_run_dive(probe, ctx, f)) next = std::move(*landed);
                else moved = false;
            }
        }
        // Written into x before the next hawk, which may perch on it or average it.
        if (moved) std::copy(next.begin(), next.end(), row.begin());
    }
    // The children are built from x's rows.
    return swarm::offspring_rows(x, ctx);
}

void register_harris_hawks(core::Registry& registry) { registry.add<core::Generator, HhoGenerator>(); }

}  // namespace movra::components
