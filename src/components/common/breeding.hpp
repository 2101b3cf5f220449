// The breeding loops the genetic generators of every block kind share, and
// the checks and the per-gene rate around them: pairs of tournament winners
// crossed and mutated ("gen/ga-*", "gen/bin-2pt", "gen/cat-ux",
// "gen/int-sbx", "gen/ox"), or every member mutated on its own
// ("gen/bit-flip", "gen/cat-reset", "gen/int-pm", "gen/perm-swap"). The
// operators are passed in as callables and inlined, so the loops add no call
// per coordinate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "components/common/blocks.hpp"
#include "components/common/selection.hpp"
#include "core/component.hpp"
#include "core/interrupt.hpp"
#include "core/problem.hpp"

namespace movra::components {

// A fault "<component> requires a population of at least 2 (pop_size=<n>)"
// below two members.
void require_pair_pop(std::size_t n, std::string_view component);

// The per-gene mutation probability: the one given, else 1/n.
inline double per_gene_rate(const std::optional<double>& p_m, std::uint64_t n) {
    return p_m ? *p_m : 1.0 / static_cast<double>(n);
}

// Leaves a child as the crossover made it.
inline constexpr auto no_mutation = [](auto&) {};

// Breeds `count` children in pairs: two k-tournaments (first parent first),
// cross(i1, i2) giving the pair, mutate on the first child then the second,
// and wrap turning each into its block values, held in a spare genotype of
// the run. The second child of the last pair is dropped when count is odd,
// after its mutation has drawn.
template <class Cross, class Mutate, class Wrap>
std::vector<core::Genotype> breed_pairs(const core::Population& pop, core::Ctx& ctx, std::uint64_t k,
                                        std::size_t count, Cross&& cross, Mutate&& mutate, Wrap&& wrap) {
    std::vector<core::Genotype> out;
    out.reserve(count);
    while (out.size() < count) {
        const std::size_t i1 = tournament_select(pop, k, ctx.rng);
        const std::size_t i2 = tournament_select(pop, k, ctx.rng);
        auto [c1, c2] = cross(i1, i2);
        mutate(c1);
        mutate(c2);
        out.push_back(one_block(wrap(std::move(c1)), ctx.spare()));
        if (out.size() < count) out.push_back(one_block(wrap(std::move(c2)), ctx.spare()));
    }
    return out;
}

// One child per member, in member order: copy(i) gives member i's values,
// mutate changes them and wrap turns them into block values.
template <class Copy, class Mutate, class Wrap>
std::vector<core::Genotype> mutate_each(const core::Population& pop, Copy&& copy, Mutate&& mutate, Wrap&& wrap) {
    const std::size_t count = pop.individuals.size();
    std::vector<core::Genotype> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        core::poll_interrupt();
        auto child = copy(i);
        mutate(child);
        out.push_back(one_block(wrap(std::move(child))));
    }
    return out;
}

}  // namespace movra::components
