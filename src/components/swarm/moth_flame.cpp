/*
 * Moth-flame optimisation runs in two stages that share the flames in the blackboard. The
 * generator moves each moth on a spiral around a flame. The adapter runs after the replacer,
 * merges the population into the old flames and keeps the best n. Both stages rank with
 * mfo_merge_and_truncate, and when the generator finds no flames it stores the sorted population
 * as the first ones. mfo_flame_count narrows the set of flames circled as progress t grows.
 */
#include "components/swarm/moth_flame.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>

#include "components/common/blocks.hpp"
#include "components/common/local_stream.hpp"
#include "components/swarm/draws.hpp"
#include "core/fault.hpp"
#include "core/math.hpp"
#include "core/order.hpp"

namespace movra::components {

using swarm::RealList;
using swarm::RealRows;

namespace {

using core::math::kPi;

std::vector<core::StateReq> flame_state() {
    return {swarm::rows_state(std::string(kMfoFlames)), swarm::list_state(std::string(kMfoFlameFitness))};
}

// Every member's real vector, in member order.
std::vector<std::span<const double>> member_vectors(const core::Population& pop) {
    std::vector<std::span<const double>> out;
    out.reserve(pop.individuals.size());
    for (std::size_t i = 0; i < pop.individuals.size(); ++i) out.push_back(swarm::real_vector(pop, i));
    return out;
}

std::vector<std::span<const double>> row_views(const RealRows& rows) {
    return std::vector<std::span<const double>>(rows.begin(), rows.end());
}

void store(core::Blackboard& bb, Flames flames) {
    bb.insert(kMfoFlames, std::move(flames.positions));
    bb.insert(kMfoFlameFitness, std::move(flames.fitness));
}

}  // namespace

Flames mfo_merge_and_truncate(std::span<const double> pop_fitness,
                              std::span<const std::span<const double>> pop_positions,
                              std::span<const double> flame_fitness,
                              std::span<const std::span<const double>> flame_positions) {
    // Every fitness value needs a position on each side, so the copy loop below never reads past a
    // position list.
    if (pop_positions.size() < pop_fitness.size()) core::index_fault(pop_positions.size(), pop_positions.size());
    if (flame_positions.size() < flame_fitness.size())
        core::index_fault(flame_positions.size(), flame_positions.size());
    // (fitness key, place in the merged list): sorting these is the stable sort.
    const std::size_t p = pop_fitness.size();
    // Members take merged places 0..p-1 and flames take p onwards. A pair compares by key, then by
    // place, so a member stays ahead of an old flame of equal fitness.
    std::vector<std::pair<std::uint64_t, std::size_t>> keyed;
    keyed.reserve(p + flame_fitness.size());
    for (std::size_t i = 0; i < p; ++i) keyed.emplace_back(core::fitness_key(pop_fitness[i]), i);
    for (std::size_t k = 0; k < flame_fitness.size(); ++k)
        keyed.emplace_back(core::fitness_key(flame_fitness[k]), p + k);
    // Example: 4 members and 4 flames make 8 pairs, and partial_sort orders only the lowest 4 of
    // them. With no flames, every member is kept, sorted.
    const std::size_t kept = std::min(p, keyed.size());
    std::partial_sort(keyed.begin(), keyed.begin() + static_cast<std::ptrdiff_t>(kept), keyed.end());

    Flames out;
    out.fitness.reserve(kept);
    out.positions.reserve(kept);
    for (std::size_t j = 0; j < kept; ++j) {
        const std::size_t at = keyed[j].second;
        const bool member = at < p;
        out.fitness.push_back(member ? pop_fitness[at] : flame_fitness[at - p]);
        // Positions are copied because the adapter's flame views point into the blackboard rows
        // that store then replaces.
        const std::span<const double> x = member ? pop_positions[at] : flame_positions[at - p];
        out.positions.emplace_back(x.begin(), x.end());
    }
    return out;
}

// Example: n = 10 and t = 0.5 give 10 - 4.5 = 5.5, rounded to 6. t = 0 gives 10 and t = 1 gives 1.
// A NaN or anything below 1 gives 1.
std::size_t mfo_flame_count(std::size_t n, double t) {
    const double nn = static_cast<double>(n);
    const double m = std::round(nn - (nn - 1.0) * t);
    if (!(m >= 1.0)) return 1;
    return m >= nn ? n : static_cast<std::size_t>(m);
}

core::ComponentMeta MfoGenerator::meta() const { return swarm::float_meta(kName, 2).with_requires(flame_state()); }

std::vector<core::Genotype> MfoGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    swarm::require_population(pop, 2, kName);
    const std::size_t n = pop.individuals.size();
    const std::size_t dim = swarm::dimension(pop);
    if (!ctx.bb.contains(kMfoFlames))
        store(ctx.bb, mfo_merge_and_truncate(pop.fitness, member_vectors(pop), {}, {}));
    const RealRows& flames = swarm::state<RealRows>(ctx.bb, kMfoFlames, kName);

    const double t = swarm::progress(ctx);
    // a goes from -1 at t = 0 to -2 at t = 1. With a = -1 and U = 0.5, l = 0, so the spiral factor
    // is e^0 = 1 and cos 0 = 1, which puts the coordinate at F_k + |F_i - x|.
    const double a = -1.0 - t;
    const std::size_t m = mfo_flame_count(n, t);
    LocalStream local(ctx.rng);
    std::vector<core::Genotype> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = swarm::real_vector(pop, i, dim);
        const RealList& own = core::at(flames, i);
        // Moths past the first m all circle flame m - 1. core::at faults when there are fewer
        // flames than moths.
        const RealList& circled = core::at(flames, std::min(i, m - 1));
        if (own.size() < dim) core::index_fault(own.size(), own.size());
        if (circled.size() < dim) core::index_fault(circled.size(), circled.size());
        core::Genotype child = ctx.spare();
        std::vector<double>& y = one_float_block(child, dim);
        for (std::size_t d = 0; d < dim; ++d) {
            const double u = local.rng().next_f64();
            const double l = (a - 1.0) * u + 1.0;
            const double dist = std::fabs(own[d] - x[d]);
            const double spiral = core::math::exp(l) * dist;
            y[d] = core::math::cos((2.0 * l) * kPi) * spiral + circled[d];
        }
        out.push_back(std::move(child));
    }
    return out;
}

core::ComponentMeta MfoFlameAdapter::meta() const {
    return swarm::float_meta(kName).with_requires(flame_state()).with_provides(flame_state());
}

void MfoFlameAdapter::adapt(core::Population& pop, core::Ctx& ctx) const {
    // The old flames are read as views and only copied by the merge, before store writes the new
    // ones over both keys.
    const std::vector<std::span<const double>> members = member_vectors(pop);
    const RealRows& flames = swarm::state<RealRows>(ctx.bb, kMfoFlames, kName);
    const RealList& flame_fitness = swarm::state<RealList>(ctx.bb, kMfoFlameFitness, kName);
    store(ctx.bb, mfo_merge_and_truncate(pop.fitness, members, flame_fitness, row_views(flames)));
}

void register_moth_flame(core::Registry& registry) {
    registry.add<core::Generator, MfoGenerator>();
    registry.add<core::Adapter, MfoFlameAdapter>();
}

}  // namespace movra::components
