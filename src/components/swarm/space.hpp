// How the swarm and nature-inspired components see the search space and the
// population: one Float block, members read as real vectors, offspring made
// of one Float block, the bounds of the space, and the metadata, space check
// and population guard every swarm component starts from.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "components/common/blocks.hpp"
#include "core/component.hpp"
#include "core/fault.hpp"
#include "core/problem.hpp"
#include "core/space.hpp"

namespace movra::components::swarm {

// The bounds of one coordinate.
struct Bounds {
    double lo = 0.0;
    double hi = 0.0;
    bool operator==(const Bounds&) const = default;
};

// Metadata of a swarm component that works on Float blocks only: its name,
// the block list ["float"], no state keys yet, and the smallest population.
core::ComponentMeta float_meta(std::string_view name, std::uint64_t min_pop = 1);

// validate_space of every swarm generator: the space must be one Float block
// (offspring carry one block, which a space of several blocks could not
// take), refused otherwise as an invalid parameter of `component`. A space
// holding a block of another kind passes here: spec validation's block check
// refuses it, naming the kind.
core::Result<void, core::ComponentError> check_space(const core::SearchSpace& space,
                                                     std::string_view component);

// The base of every swarm generator: the generator contract with check_space
// as its validate_space, under the name its meta() gives.
class Generator : public core::Generator {
public:
    core::Result<void, core::ComponentError> validate_space(const core::SearchSpace& space) const override {
        return check_space(space, meta().name);
    }
};

// The fault "<requirement> (pop_size=<n>)".
[[noreturn]] void population_fault(std::string_view requirement, std::size_t n);

// The usual population guard: the fault "<component> requires a population
// of at least <min> (pop_size=<n>)" when the population has fewer members.
void require_population(const core::Population& pop, std::size_t min, std::string_view component);

// Member i's real vector: its first block's values (first_floats); an index
// fault when there is no member i.
inline std::span<const double> real_vector(const core::Population& pop, std::size_t i) {
    return first_floats(core::at(pop.individuals, i));
}

// Member i's real vector cut to its first `dim` values; a shorter vector is
// an index fault.
std::span<const double> real_vector(const core::Population& pop, std::size_t i, std::size_t dim);

// D of a call: the length of member 0's real vector, read once.
inline std::size_t dimension(const core::Population& pop) { return real_vector(pop, 0).size(); }

// Points of `dim` reals each, stored row after row in one buffer.
class Points {
public:
    Points() = default;
    Points(std::size_t rows, std::size_t dim) : rows_(rows), dim_(dim), data_(rows * dim, 0.0) {}

    std::size_t rows() const { return rows_; }
    std::size_t dim() const { return dim_; }
    // Row i; an index fault past the last row.
    std::span<double> row(std::size_t i) {
        if (i >= rows_) core::index_fault(i, rows_);
        return {data_.data() + i * dim_, dim_};
    }
    std::span<const double> row(std::size_t i) const {
        if (i >= rows_) core::index_fault(i, rows_);
        return {data_.data() + i * dim_, dim_};
    }

private:
    std::size_t rows_ = 0;
    std::size_t dim_ = 0;
    std::vector<double> data_;
};

// The first `dim` values of every member, in member order.
Points member_points(const core::Population& pop, std::size_t dim);

// An offspring genotype: one Float block holding the values.
core::Genotype offspring(std::vector<double> x);
inline core::Genotype offspring(std::span<const double> x) {
    return offspring(std::vector<double>(x.begin(), x.end()));
}

// Every row as an offspring genotype, in row order; with a context, written
// into spares of the run (Ctx::spare).
std::vector<core::Genotype> offspring_rows(const Points& points);
std::vector<core::Genotype> offspring_rows(const Points& points, const core::Ctx& ctx);

namespace detail {
template <bool kClear, class Move>
std::vector<core::Genotype> move_each(const core::Population& pop, std::size_t dim, const core::Ctx* ctx,
                                      Move&& move) {
    const std::size_t n = pop.individuals.size();
    std::vector<core::Genotype> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::span<const double> x = real_vector(pop, i, dim);
        core::Genotype child = ctx ? ctx->spare() : core::Genotype{};
        std::vector<double>& y = one_float_block(child, dim);
        if constexpr (kClear) std::fill(y.begin(), y.end(), 0.0);
        move(i, x, std::span<double>(y));
        out.push_back(std::move(child));
    }
    return out;
}
}  // namespace detail

// One offspring per member, in member order: for each member i,
// `move(i, x, y)` writes the new position into y (D zeros to start), x being
// member i's first D values, read before the move draws anything. With a
// context, the offspring are written into spares of the run (Ctx::spare).
template <class Move>
std::vector<core::Genotype> move_each(const core::Population& pop, std::size_t dim, Move&& move) {
    return detail::move_each<true>(pop, dim, nullptr, std::forward<Move>(move));
}
template <class Move>
std::vector<core::Genotype> move_each(const core::Population& pop, std::size_t dim, const core::Ctx& ctx,
                                      Move&& move) {
    return detail::move_each<true>(pop, dim, &ctx, std::forward<Move>(move));
}

// move_each for a move that writes every one of the D values of y itself: y
// starts with whatever the spare held, and clearing it first is saved.
template <class Move>
std::vector<core::Genotype> move_each_writing_all(const core::Population& pop, std::size_t dim,
                                                  const core::Ctx& ctx, Move&& move) {
    return detail::move_each<false>(pop, dim, &ctx, std::forward<Move>(move));
}

// The bounds of the space's first block, for every coordinate. A space
// without blocks is an index fault; a first block that is not a Float block
// the fault `message`.
Bounds first_block_bounds(const core::SearchSpace& space, const char* message);

// One bound pair per coordinate of the whole space: each block's (lo, hi)
// repeated for its length, blocks in order. A block that is not a Float
// block is the fault `message`.
std::vector<Bounds> coordinate_bounds(const core::SearchSpace& space, const char* message);

}  // namespace movra::components::swarm
