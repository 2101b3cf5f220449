/*
 * Provides the four registered replacement rules: pairwise greedy, elitist mu-plus-lambda, whole
 * generational swap and replace-the-worst. Each takes a population and the evaluated offspring and
 * rewrites the population in place. The classes only forward to free functions, which share an
 * ordering where lower fitness is better and NaN ranks last. register_replace adds the classes to
 * the registry under the same names their meta reports.
 */
#include "components/replace.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include "core/order.hpp"

namespace movra::components {

using core::Genotype;
using core::Population;

namespace {

// An unsigned key whose order is the fitness order: the IEEE total order on
// numbers (-0 before +0), every NaN after +inf.
std::uint64_t sort_key(double f) {
    // Every NaN, whatever its sign or payload, maps to the largest key, so it sorts after +inf.
    if (std::isnan(f)) return ~std::uint64_t{0};
    const auto bits = std::bit_cast<std::uint64_t>(f);
    // Negative values are bit-inverted, so a larger magnitude gives a smaller key. Non-negatives
    // get the top bit set, so they sit above every negative. -0 (bits 0x8000…) inverts to 0x7FFF…,
    // just below +0's key of 0x8000….
    return (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
}

// Strictly worse: an ordinary comparison, or a NaN against a number.
bool worse(double a, double b) {
    // A NaN is worse than any number but not worse than another NaN, and a number is never worse
    // than a NaN because a > NaN is false.
    if (std::isnan(a)) return !std::isnan(b);
    return a > b;
}

}  // namespace

void one_to_one(Population& pop, std::vector<Genotype> offspring,
                std::vector<double> offspring_fitness) {
    // Offspring are paired with members by position. Extra offspring, extra fitness values and
    // members without a counterpart are left untouched.
    const std::size_t pairs = std::min(offspring.size(), offspring_fitness.size());
    const std::size_t n = std::min(pairs, pop.individuals.size());
    for (std::size_t i = 0; i < n; ++i) {
        const double f = offspring_fitness[i];
        // Offspring i competes only with member i, so a good child cannot displace a member at
        // another index.
        if (core::improves(f, core::at(pop.fitness, i))) {
            pop.individuals[i] = std::move(offspring[i]);
            pop.fitness[i] = f;
        }
    }
}

void mu_plus_lambda(Population& pop, std::vector<Genotype> offspring,
                    std::vector<double> offspring_fitness) {
    const std::size_t mu = pop.individuals.size();
    // The combined ordering indexes fitness by member position, so a size mismatch is refused
    // before any reordering.
    if (pop.fitness.size() != mu) core::fault("population fitness list does not match its members");
    const std::size_t lambda = std::min(offspring.size(), offspring_fitness.size());

    // (key, position in the combined list); the position breaks ties, which
    // makes the sort stable with former members first.
    std::vector<std::pair<std::uint64_t, std::size_t>> order;
    order.reserve(mu + lambda);
    for (std::size_t i = 0; i < mu; ++i) order.emplace_back(sort_key(pop.fitness[i]), i);
    for (std::size_t j = 0; j < lambda; ++j) order.emplace_back(sort_key(offspring_fitness[j]), mu + j);
    // Only the first mu entries need ordering, because exactly mu survive and the population keeps
    // its size.
    const auto cut = order.begin() + static_cast<std::ptrdiff_t>(mu);
    std::partial_sort(order.begin(), cut, order.end());

    std::vector<Genotype> members;
    std::vector<double> fitness;
    members.reserve(mu);
    fitness.reserve(mu);
    // Each position appears once in order, so each genotype is moved out at most once.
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
    pop.individuals = std::move(members);
    pop.fitness = std::move(fitness);
}

void replace_worst_if_better(Population& pop, std::vector<Genotype> offspring,
                             std::vector<double> offspring_fitness) {
    const std::size_t pairs = std::min(offspring.size(), offspring_fitness.size());
    // The worst member is searched again for every offspring, because the previous replacement may
    // have changed which member is worst.
    for (std::size_t c = 0; c < pairs; ++c) {
        std::size_t w = 0;
        // The scan starts from member 0, so on ties the lowest index among the worst is the one
        // replaced.
        double worst = core::at(pop.fitness, 0);
        for (std::size_t j = 1; j < pop.fitness.size(); ++j) {
            if (worse(pop.fitness[j], worst)) {
                w = j;
                worst = pop.fitness[j];
            }
        }
        const double f = offspring_fitness[c];
        if (core::improves(f, worst)) {
            core::at(pop.individuals, w) = std::move(offspring[c]);
            pop.fitness[w] = f;
        }
    }
}

void OneToOneGreedy::replace(Population& pop, std::vector<Genotype> offspring,
                             std::vector<double> offspring_fitness, core::Ctx&) const {
    one_to_one(pop, std::move(offspring), std::move(offspring_fitness));
}
core::ComponentMeta OneToOneGreedy::meta() const {
    return core::ComponentMeta("replace/one-to-one-greedy");
}

void MuPlusLambda::replace(Population& pop, std::vector<Genotype> offspring,
                           std::vector<double> offspring_fitness, core::Ctx&) const {
    mu_plus_lambda(pop, std::move(offspring), std::move(offspring_fitness));
}
core::ComponentMeta MuPlusLambda::meta() const { return core::ComponentMeta("replace/mu-plus-lambda"); }

void Generational::replace(Population& pop, std::vector<Genotype> offspring,
                           std::vector<double> offspring_fitness, core::Ctx&) const {
    // The population takes the offspring lists as they are, so its size becomes the offspring
    // count.
    pop.individuals = std::move(offspring);
    pop.fitness = std::move(offspring_fitness);
}
core::ComponentMeta Generational::meta() const { return core::ComponentMeta("replace/generational"); }

void ReplaceWorstIfBetter::replace(Population& pop, std::vector<Genotype> offspring,
                                   std::vector<double> offspring_fitness, core::Ctx&) const {
    replace_worst_if_better(pop, std::move(offspring), std::move(offspring_fitness));
}
core::ComponentMeta ReplaceWorstIfBetter::meta() const {
    return core::ComponentMeta("replace/worst-if-better");
}

namespace {

template <class T>
core::Built<core::Replacer> make(const core::json::Value&) {
    return std::unique_ptr<core::Replacer>(std::make_unique<T>());
}

struct Entry {
    const char* name;
    core::Built<core::Replacer> (*factory)(const core::json::Value&);
};
// Each name here matches the one the class's meta returns, so a spec built from a preset's name
// resolves to the same class.
constexpr Entry kEntries[] = {
    {"replace/one-to-one-greedy", &make<OneToOneGreedy>},
    {"replace/mu-plus-lambda", &make<MuPlusLambda>},
    {"replace/generational", &make<Generational>},
    {"replace/worst-if-better", &make<ReplaceWorstIfBetter>},
};

}  // namespace

void register_replace(core::Registry& registry) {
    for (const Entry& e : kEntries) registry.register_replacer(e.name, e.factory);
}

}  // namespace movra::components
