/*
 * Particle swarm runs as a generator and a replacer that share per-particle state in the
 * blackboard: velocities, personal best positions and their fitness, all indexed by particle. The
 * generator builds this state on its first call, takes the global best from the personal bests,
 * and rewrites each velocity in place as it moves the particle. The replacer then records the
 * personal bests that offspring improved and installs the offspring in the same order, keeping row
 * i aligned with member i.
 */
#include "components/swarm/particle_swarm.hpp"

#include <span>

#include "components/common/blocks.hpp"
#include "components/common/local_stream.hpp"
#include "components/common/params.hpp"
#include "components/swarm/state.hpp"
#include "components/swarm/wide_boxes.hpp"
#include "core/fault.hpp"
#include "core/order.hpp"

namespace movra::components {

using swarm::RealList;
using swarm::RealRows;

namespace {

std::vector<core::StateReq> pso_state() {
    return {swarm::rows_state(std::string(kPsoVelocity)), swarm::rows_state(std::string(kPsoPbest)),
            swarm::list_state(std::string(kPsoPbestF))};
}

// A state row checked to hold at least `dim` values.
template <class Row>
auto& row_of(Row& rows, std::size_t i, std::size_t dim) {
    // core::at faults past the last row, and a row shorter than dim is an index fault too, so
    // every later [d] read stays inside the row.
    auto& r = core::at(rows, i);
    if (r.size() < dim) core::index_fault(r.size(), r.size());
    return r;
}

}  // namespace

core::Result<PsoGenerator, core::ComponentError> PsoGenerator::from_params(const core::json::Value& p) {
    PsoGenerator g;
    g.w = params::real(p, "w", g.w);
    g.c1 = params::real(p, "c1", g.c1);
    g.c2 = params::real(p, "c2", g.c2);
    return g;
}

core::ComponentMeta PsoGenerator::meta() const { return swarm::float_meta(kName).with_provides(pso_state()); }

std::vector<core::Genotype> PsoGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::size_t dim = swarm::dimension(pop);
    const std::size_t n = pop.individuals.size();
    // The velocity key alone decides whether to build the state: zero velocities, personal bests
    // copied from the members, and their fitness.
    if (!ctx.bb.contains(kPsoVelocity)) {
        RealRows pbest;
        pbest.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto x = swarm::real_vector(pop, i);
            pbest.emplace_back(x.begin(), x.end());
        }
        ctx.bb.insert(kPsoVelocity, swarm::zero_rows(n, dim));
        ctx.bb.insert(kPsoPbest, std::move(pbest));
        ctx.bb.insert(kPsoPbestF, RealList(pop.fitness));
    }
    const RealList& pbest_f = swarm::state<RealList>(ctx.bb, kPsoPbestF, kName);
    const RealRows& pbest = swarm::state<RealRows>(ctx.bb, kPsoPbest, kName);
    RealRows& velocity = swarm::state_mut<RealRows>(ctx.bb, kPsoVelocity, kName);

    if (pbest_f.empty()) core::index_fault(0, 0);
    // The strict comparison keeps the first of equal lowest values. Under the fitness order a NaN
    // is never picked over a number.
    std::size_t g = 0;
    for (std::size_t i = 1; i < pbest_f.size(); ++i)
        if (core::fitness_less(pbest_f[i], pbest_f[g])) g = i;
    const RealList& gbest = row_of(pbest, g, dim);

    LocalStream local(ctx.rng);
    core::RngStream& rng = local.rng();
    const auto move = [&](std::size_t i, std::span<const double> x, std::span<double> y) {
        // The velocity row is overwritten in the same step that writes y, so the next call reads
        // the new velocity.
        RealList& v = row_of(velocity, i, dim);
        const RealList& pb = row_of(pbest, i, dim);
        for (std::size_t d = 0; d < dim; ++d) {
            const double r1 = rng.next_f64();
            const double r2 = rng.next_f64();
            // Position and velocity terms are all multiplied by the s that wide_move passes in.
            const double vd = swarm::wide_move([&](double s) {
                const double cognitive = (c1 * r1) * (pb[d] * s - x[d] * s);
                const double inertia = w * (v[d] * s);
                const double sum = cognitive + inertia;
                return sum + (c2 * r2) * (gbest[d] * s - x[d] * s);
            });
            v[d] = vd;
            y[d] = x[d] + vd;
        }
    };
    // Every y[d] is written in the loop, so the spare is not cleared first.
    return swarm::move_each_writing_all(pop, dim, ctx, move);
}

core::ComponentMeta PsoCommit::meta() const { return swarm::float_meta(kName).with_requires(pso_state()); }

void PsoCommit::replace(core::Population& pop, std::vector<core::Genotype> offspring,
                        std::vector<double> offspring_fitness, core::Ctx& ctx) const {
    const std::size_t m = offspring.size();
    for (const core::Genotype& g : offspring) first_floats(g);
    RealList& pbest_f = swarm::state_mut<RealList>(ctx.bb, kPsoPbestF, kName);
    RealRows& pbest = swarm::state_mut<RealRows>(ctx.bb, kPsoPbest, kName);
    for (std::size_t i = 0; i < m; ++i) {
        const double f = core::at(offspring_fitness, i);
        double& best = core::at(pbest_f, i);
        // Example: with best = 3.0 and f = 2.5, offspring i's values are copied into pbest row i
        // and best becomes 2.5.
        if (!core::improves(f, best)) continue;
        const std::vector<double>& x = first_floats(offspring[i]);
        core::at(pbest, i).assign(x.begin(), x.end());
        best = f;
    }
    // After the swap, `offspring` holds the old members, which are handed to ctx.recycle.
    pop.individuals.swap(offspring);
    pop.fitness = std::move(offspring_fitness);
    ctx.recycle(std::move(offspring));
}

void register_particle_swarm(core::Registry& registry) {
    registry.add<core::Generator, PsoGenerator>();
    registry.add<core::Replacer, PsoCommit>();
}

}  // namespace movra::components
