// Cuckoo search: the generator lays one egg per nest by a Levy flight scaled
// by the nest's distance from the best nest; the adapter abandons the worst
// quarter of the nests for uniformly random ones, evaluated at once.
// Registry names: "gen/cuckoo_levy", "adapter/abandon-worst-fraction".
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "components/swarm/space.hpp"
#include "core/component.hpp"

namespace movra::components {

// Egg of nest i, coordinate by coordinate: (x - best)(0.01 L) + x with one
// Levy step L (alpha 1.5) per coordinate, nests in order.
class CsGenerator final : public swarm::Generator {
public:
    static constexpr std::string_view kName = "gen/cuckoo_levy";
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
};

// Every member index, worst first (a NaN is the worst; of equal values the
// higher index first), and how many of them to abandon: floor(fraction n),
// 0 for a negative or NaN product, at most n.
struct AbandonOrder {
    std::vector<std::size_t> order;
    std::size_t count = 0;
};
AbandonOrder abandon_order(std::span<const double> fitness, double fraction);

// After the replacer: the worst floor(n/4) nests are drawn anew over the
// whole space (every block), worst first, and evaluated as one batch. A batch
// the budget refuses leaves the population as it was, the draws made.
class AbandonWorstFraction final : public core::Adapter {
public:
    static constexpr std::string_view kName = "adapter/abandon-worst-fraction";
    static constexpr double kFraction = 0.25;
    void adapt(core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
};

void register_cuckoo_search(core::Registry& registry);

}  // namespace movra::components
