#include "components/general/replace.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/order.hpp"

namespace movra::components {

using core::Genotype;
using core::Population;

namespace {

// The replacements themselves. Each leaves the genotypes it drops in
// `offspring`: a member displaced by child i takes the child's place, and a
// child that does not enter stays where it is. Storage moves, values never do.

void one_to_one_in(Population& pop, std::vector<Genotype>& offspring, const std::vector<double>& offspring_fitness) {
    one_to_one_in_place(pop, offspring, offspring_fitness, [](std::size_t, bool) {});
}

// Also leaves the former member list in `former`, holding the members cut.
void mu_plus_lambda_in(Population& pop, std::vector<Genotype>& offspring, const std::vector<double>& offspring_fitness,
                       std::vector<Genotype>& former) {
    const std::size_t mu = pop.individuals.size();
    if (pop.fitness.size() != mu) core::fault("population fitness list does not match its members");
    const std::size_t lambda = std::min(offspring.size(), offspring_fitness.size());

    // (key, position in the combined list); the position breaks ties, which
    // makes the sort stable with former members first.
    std::vector<std::pair<std::uint64_t, std::size_t>> order;
    order.reserve(mu + lambda);
    for (std::size_t i = 0; i < mu; ++i) order.emplace_back(core::fitness_key(pop.fitness[i]), i);
    for (std::size_t j = 0; j < lambda; ++j) order.emplace_back(core::fitness_key(offspring_fitness[j]), mu + j);
    const auto cut = order.begin() + static_cast<std::ptrdiff_t>(mu);
    std::partial_sort(order.begin(), cut, order.end());

    std::vector<Genotype> members;
    std::vector<double> fitness;
    members.reserve(mu);
    fitness.reserve(mu);
    for (auto it = order.begin(); it != cut; ++it) {
        const std::size_t k = it->second;
        if (k < mu) {
            members.push_back(std::move(pop.individuals[k]));
            fitness.push_back(pop.fitness[k]);
        } else {
            members.push_back(std::move(offspring[k - mu]));
            fitness.push_back(offspring_fitness[k - mu]);
        }
    }
    former = std::exchange(pop.individuals, std::move(members));
    pop.fitness = std::move(fitness);
}

// The member a scan with core::worse_than would pick, the first of equals:
// the first NaN when there is one, else the first of the largest values.
// Four running maxima instead of one chain of dependent comparisons (a
// memory of a hundred harmonies is scanned at every generation).
std::size_t worst_index(const std::vector<double>& fitness) {
    const std::size_t n = fitness.size();
    if (n == 0) core::index_fault(0, 0);
    const double* f = fitness.data();
    // A NaN never takes the place of a number in a running maximum.
    double t0 = f[0], t1 = f[0], t2 = f[0], t3 = f[0];
    bool nan = f[0] != f[0];
    std::size_t j = 1;
    for (; j + 4 <= n; j += 4) {
        const double a = f[j], b = f[j + 1], c = f[j + 2], d = f[j + 3];
        nan |= (a != a) | (b != b) | (c != c) | (d != d);
        t0 = a > t0 ? a : t0;
        t1 = b > t1 ? b : t1;
        t2 = c > t2 ? c : t2;
        t3 = d > t3 ? d : t3;
    }
    for (; j < n; ++j) {
        nan |= f[j] != f[j];
        t0 = f[j] > t0 ? f[j] : t0;
    }
    if (nan) {
        std::size_t i = 0;
        while (f[i] == f[i]) ++i;
        return i;
    }
    const double worst = std::max(std::max(t0, t1), std::max(t2, t3));
    std::size_t i = 0;
    while (!(f[i] == worst)) ++i;
    return i;
}

void worst_if_better_in(Population& pop, std::vector<Genotype>& offspring,
                        const std::vector<double>& offspring_fitness) {
    const std::size_t pairs = std::min(offspring.size(), offspring_fitness.size());
    for (std::size_t c = 0; c < pairs; ++c) {
        const std::size_t w = worst_index(pop.fitness);
        const double worst = pop.fitness[w];
        const double f = offspring_fitness[c];
        if (core::improves(f, worst)) {
            std::swap(core::at(pop.individuals, w), offspring[c]);
            pop.fitness[w] = f;
        }
    }
}

}  // namespace

void one_to_one(Population& pop, std::vector<Genotype> offspring, std::vector<double> offspring_fitness) {
    one_to_one_in(pop, offspring, offspring_fitness);
}

void mu_plus_lambda(Population& pop, std::vector<Genotype> offspring, std::vector<double> offspring_fitness) {
    std::vector<Genotype> former;
    mu_plus_lambda_in(pop, offspring, offspring_fitness, former);
}

void replace_worst_if_better(Population& pop, std::vector<Genotype> offspring,
                             std::vector<double> offspring_fitness) {
    worst_if_better_in(pop, offspring, offspring_fitness);
}

void OneToOneGreedy::replace(Population& pop, std::vector<Genotype> offspring,
                             std::vector<double> offspring_fitness, core::Ctx& ctx) const {
    one_to_one_in(pop, offspring, offspring_fitness);
    ctx.recycle(std::move(offspring));
}
core::ComponentMeta OneToOneGreedy::meta() const { return core::ComponentMeta(kName); }

void MuPlusLambda::replace(Population& pop, std::vector<Genotype> offspring,
                           std::vector<double> offspring_fitness, core::Ctx& ctx) const {
    std::vector<Genotype> former;
    mu_plus_lambda_in(pop, offspring, offspring_fitness, former);
    ctx.recycle(std::move(former));
    ctx.recycle(std::move(offspring));
}
core::ComponentMeta MuPlusLambda::meta() const { return core::ComponentMeta(kName); }

void Generational::replace(Population& pop, std::vector<Genotype> offspring,
                           std::vector<double> offspring_fitness, core::Ctx& ctx) const {
    pop.individuals.swap(offspring);
    pop.fitness = std::move(offspring_fitness);
    ctx.recycle(std::move(offspring));
}
core::ComponentMeta Generational::meta() const { return core::ComponentMeta(kName); }

void ReplaceWorstIfBetter::replace(Population& pop, std::vector<Genotype> offspring,
                                   std::vector<double> offspring_fitness, core::Ctx& ctx) const {
    worst_if_better_in(pop, offspring, offspring_fitness);
    ctx.recycle(std::move(offspring));
}
core::ComponentMeta ReplaceWorstIfBetter::meta() const { return core::ComponentMeta(kName); }

void register_replace(core::Registry& registry) {
    registry.add<core::Replacer, OneToOneGreedy>();
    registry.add<core::Replacer, MuPlusLambda>();
    registry.add<core::Replacer, Generational>();
    registry.add<core::Replacer, ReplaceWorstIfBetter>();
}

}  // namespace movra::components
