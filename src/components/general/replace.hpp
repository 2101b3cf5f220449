// The general replacers: one-to-one greedy, (mu+lambda), generational and
// worst-if-better. Children are paired with the fitness at the same index;
// pairing stops at the shorter list. A NaN never wins: any number displaces a
// NaN member, and a NaN child displaces nothing. The replacer components give
// what they drop back to the run (Ctx::recycle); the free functions drop it.
// Registry names: "replace/one-to-one-greedy", "replace/mu-plus-lambda",
// "replace/generational", "replace/worst-if-better".
#pragma once

#include <vector>

#include "core/component.hpp"

namespace movra::components {

// Child i replaces member i when it is better; children beyond the
// population are dropped. The population keeps its size and order.
void one_to_one(core::Population& pop, std::vector<core::Genotype> offspring,
                std::vector<double> offspring_fitness);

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
