/*
 * Produces teaching-learning offspring for populations of at least two real-vector members. The
 * teacher phase moves each member relative to the best member and the class mean; the learner
 * phase moves it relative to one random partner. Both fill offspring coordinates through the
 * callback of swarm::move_each and draw from ctx.rng in a fixed order per member.
 */
#include "components/swarm/teaching_learning.hpp"

#include "components/swarm/draws.hpp"
#include "components/swarm/rank.hpp"
#include "core/order.hpp"

namespace movra::components {

// Example: members (1, 2) and (3, 6) sum to (4, 8), giving mean (2, 4). With n = 0 each mean is
// 0/0, which is NaN; both generators require two members before calling it.
std::vector<double> class_mean(const core::Population& pop, std::size_t dim) {
    std::vector<double> mean(dim, 0.0);
    const std::size_t n = pop.individuals.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::span<const double> x = swarm::real_vector(pop, i, dim);
        for (std::size_t d = 0; d < dim; ++d) mean[d] = mean[d] + x[d];
    }
    for (double& m : mean) m = m / static_cast<double>(n);
    return mean;
}

std::vector<core::Genotype> TlboTeacherGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    swarm::require_population(pop, 2, kName);
    const std::size_t dim = swarm::dimension(pop);
    const std::vector<double> mean = class_mean(pop, dim);
    const std::span<const double> teacher = swarm::real_vector(pop, swarm::best_index(pop), dim);

    return swarm::move_each(pop, dim, ctx, [&](std::size_t, std::span<const double> x, std::span<double> y) {
        // Drawn once per learner, before its coordinate draws, so each learner takes tf and then
        // dim uniforms.
        const double tf = static_cast<double>(ctx.rng.next_below(2) + 1);
        for (std::size_t d = 0; d < dim; ++d) {
            const double u = ctx.rng.next_f64();
            // Example: teacher 5, mean 3, tf 2, u 0.5 and x 1 give (5 - 6)·0.5 + 1 = 0.5.
            y[d] = (teacher[d] - mean[d] * tf) * u + x[d];
        }
    });
}

std::vector<core::Genotype> TlboLearnerGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    swarm::require_population(pop, 2, kName);
    const std::size_t n = pop.individuals.size();
    const std::size_t dim = swarm::dimension(pop);

    return swarm::move_each(pop, dim, ctx, [&](std::size_t i, std::span<const double> x, std::span<double> y) {
        const std::uint64_t j = swarm::index_other_than(ctx.rng, n, i);
        const std::span<const double> partner = swarm::real_vector(pop, j, dim);
        // towards is true when i is worse than j. Example: x 1, partner 3 and u 0.5 give 2 when
        // moving towards the partner, and 0 when moving away.
        const bool towards = core::worse_than(core::at(pop.fitness, i), core::at(pop.fitness, j));
        for (std::size_t d = 0; d < dim; ++d) {
            const double u = ctx.rng.next_f64();
            y[d] = towards ? x[d] + u * (partner[d] - x[d]) : x[d] + u * (x[d] - partner[d]);
        }
    });
}

void register_teaching_learning(core::Registry& registry) {
    registry.add<core::Generator, TlboTeacherGenerator>();
    registry.add<core::Generator, TlboLearnerGenerator>();
}

}  // namespace movra::components
