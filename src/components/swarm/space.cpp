/*
 * Helpers that every swarm component builds on: Float-only metadata and the space check, the
 * population-size guard, members read as real vectors cut to D, offspring built fresh or in the
 * run's spares, and the bounds of Float blocks.
 */
#include "components/swarm/space.hpp"

#include <algorithm>
#include <string>

#include "components/common/blocks.hpp"

namespace movra::components::swarm {

namespace {
constexpr const char* kSingleFloatBlock = "swarm methods require a single Float block";
}  // namespace

core::ComponentMeta float_meta(std::string_view name, std::uint64_t min_pop) {
    return core::ComponentMeta(name).with_blocks({"float"}).with_min_pop(min_pop);
}

core::Result<void, core::ComponentError> check_space(const core::SearchSpace& space,
                                                     std::string_view component) {
    return check_single_block(space, core::BlockKind::Float, kSingleFloatBlock, component);
}

void population_fault(std::string_view requirement, std::size_t n) {
    core::fault(std::string(requirement) + " (pop_size=" + std::to_string(n) + ")");
}

void require_population(const core::Population& pop, std::size_t min, std::string_view component) {
    const std::size_t n = pop.individuals.size();
    if (n < min)
        population_fault(std::string(component) + " requires a population of at least " + std::to_string(min), n);
}

std::span<const double> real_vector(const core::Population& pop, std::size_t i, std::size_t dim) {
    const std::span<const double> x = real_vector(pop, i);
    // The cut gives callers exactly dim values even when a member holds more: dim 3 against a
    // member of 5 values keeps the first 3.
    if (x.size() < dim) core::index_fault(x.size(), x.size());
    return x.first(dim);
}

Points member_points(const core::Population& pop, std::size_t dim) {
    const std::size_t n = pop.individuals.size();
    // Points starts zeroed, and each row is then overwritten with a member's first dim values.
    Points points(n, dim);
    for (std::size_t i = 0; i < n; ++i) {
        const std::span<const double> x = real_vector(pop, i, dim);
        std::copy(x.begin(), x.end(), points.row(i).begin());
    }
    return points;
}

core::Genotype offspring(std::vector<double> x) { return one_block(core::BlockValues::floats(std::move(x))); }

std::vector<core::Genotype> offspring_rows(const Points& points) {
    std::vector<core::Genotype> out;
    out.reserve(points.rows());
    for (std::size_t i = 0; i < points.rows(); ++i) out.push_back(offspring(points.row(i)));
    return out;
}

std::vector<core::Genotype> offspring_rows(const Points& points, const core::Ctx& ctx) {
    std::vector<core::Genotype> out;
    out.reserve(points.rows());
    for (std::size_t i = 0; i < points.rows(); ++i) {
        // A spare may hold earlier values. The block is sized to the row, and the copy writes
        // every value.
        core::Genotype child = ctx.spare();
        const auto row = points.row(i);
        std::copy(row.begin(), row.end(), one_float_block(child, row.size()).begin());
        out.push_back(std::move(child));
    }
    return out;
}

Bounds first_block_bounds(const core::SearchSpace& space, const char* message) {
    // core::at faults on a space without blocks. Only the first block's bounds are read.
    const core::Block& b = core::at(space.blocks(), 0);
    if (b.kind != core::BlockKind::Float) core::fault(message);
    return {b.flo, b.fhi};
}

std::vector<Bounds> coordinate_bounds(const core::SearchSpace& space, const char* message) {
    std::vector<Bounds> out;
    out.reserve(space.dim());
    for (const core::Block& b : space.blocks()) {
        if (b.kind != core::BlockKind::Float) core::fault(message);
        // Each block adds b.n copies of its pair: blocks of 2 and 3 coordinates give 5 entries,
        // the first two with block 0's bounds.
        out.insert(out.end(), b.n, Bounds{b.flo, b.fhi});
    }
    return out;
}

}  // namespace movra::components::swarm
