// The general replacers: one-to-one greedy, (mu+lambda), generational and
// worst-if-better. Children are paired with the fitness at the same index;
// pairing stops at the shorter list. A NaN never wins: any number displaces a
// NaN member, and a NaN child displaces nothing. The replacer components give
// what they drop back to the run (Ctx::recycle); the free functions drop it.
// Registry names: "replace/one-to-one-greedy", "replace/mu-plus-lambda",
// "replace/generational", "replace/worst-if-better".
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/component.hpp"
#include "core/fault.hpp"
#include "core/order.hpp"

namespace movra::components {

// Child i replaces member i when it is better; children beyond the
// population are dropped. The population keeps its size and order.
void one_to_one(core::Population& pop, std::vector<core::Genotype> offspring,
                std::vector<double> offspring_fitness);

// The one-to-one rule on storage the caller keeps: for each index that the
// children, their fitness list and the population all hold, in order, child
// i takes member i's place when it improves on it (core::improves), and
// `outcome(i, replaced)` is told. The displaced member is left in
// offspring[i], as is a child that did not enter, for the caller to give back
// to the run or drop.
template <class Outcome>
void one_to_one_in_place(core::Population& pop, std::vector<core::Genotype>& offspring,
                         const std::vector<double>& offspring_fitness, Outcome&& outcome) {
    const std::size_t pairs = std::min(offspring.size(), offspring_fitness.size());
    const std::size_t n = std::min(pairs, pop.individuals.size());
    for (std::size_t i = 0; i < n; ++i) {
        const double f = offspring_fitness[i];
        const bool replaced = core::improves(f, core::at(pop.fitness, i));
        if (replaced) {
            std::swap(pop.individuals[i], offspring[i]);
            pop.fitness[i] = f;
        }
        outcome(i, replaced);
    }
}

// Members then children, stably sorted by fitness (NaN last, -0 before +0),
// cut to the former population size. Former members win ties.
void mu_plus_lambda(core::Population& pop, std::vector<core::Genotype> offspring,
                    std::vector<double> offspring_fitness);

// Each child in turn replaces the current worst member (the first of equal
// maxima; a NaN member is worse than any number) when it is better. An empty
// population with a child to place is an internal fault.
void replace_worst_if_better(core::Population& pop, std::vector<core::Genotype> offspring,
                             std::vector<double> offspring_fitness);

class OneToOneGreedy final : public core::Replacer {
public:
    static constexpr std::string_view kName = "replace/one-to-one-greedy";
    void replace(core::Population& pop, std::vector<core::Genotype> offspring,
                 std::vector<double> offspring_fitness, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
};

class MuPlusLambda final : public core::Replacer {
public:
    static constexpr std::string_view kName = "replace/mu-plus-lambda";
    void replace(core::Population& pop, std::vector<core::Genotype> offspring,
                 std::vector<double> offspring_fitness, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
};

// The offspring become the population as they are, whatever their number.
class Generational final : public core::Replacer {
public:
    static constexpr std::string_view kName = "replace/generational";
    void replace(core::Population& pop, std::vector<core::Genotype> offspring,
                 std::vector<double> offspring_fitness, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
};

class ReplaceWorstIfBetter final : public core::Replacer {
public:
    static constexpr std::string_view kName = "replace/worst-if-better";
    void replace(core::Population& pop, std::vector<core::Genotype> offspring,
                 std::vector<double> offspring_fitness, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
};

void register_replace(core::Registry& registry);

}  // namespace movra::components
