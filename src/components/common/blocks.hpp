// One-block spaces and genotypes, as the single-block genetic generators see
// them: the space check of their validate_space, the checked access to the
// first block, and a genotype made of one block.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "core/component.hpp"
#include "core/fault.hpp"
#include "core/problem.hpp"
#include "core/result.hpp"
#include "core/space.hpp"
#include "core/spec.hpp"

namespace movra::components {

// A generator's own check of a space it serves only as one block of `kind`:
// a space whose blocks are all of `kind` but which is not exactly one block
// (several, or none) is refused with `message`. A space with a block of
// another kind is accepted here: spec validation's block-kind check refuses
// it later, naming the component and the kind, after every component of the
// spec has been built.
core::Result<void, core::ComponentError> check_single_block(const core::SearchSpace& s, core::BlockKind kind,
                                                            const char* message, std::string_view component);

// The check of the generators that work on one float vector (CMA-ES,
// Nelder-Mead): a space of float blocks only must be exactly one block of
// length at least 1, or it is refused naming `component`. As with
// check_single_block, a space with a block of another kind is accepted here
// and left to spec validation's block-kind check.
core::Result<void, core::ComponentError> check_one_float_block(const core::SearchSpace& s,
                                                               std::string_view component);

// The space's first block; a fault with `message` unless it is of `kind`.
inline const core::Block& first_block(const core::Ctx& ctx, core::BlockKind kind, const char* message) {
    const core::Block& b = core::at(ctx.space.blocks(), 0);
    if (b.kind != kind) core::fault(message);
    return b;
}

// Member i's first block; a fault with `message` unless it is of `kind`.
inline const core::BlockValues& first_values(const core::Population& pop, std::size_t i, core::BlockKind kind,
                                             const char* message) {
    const core::BlockValues& v = core::at(core::at(pop.individuals, i), 0);
    if (v.kind() != kind) core::fault(message);
    return v;
}

// A genotype's first block as real values. A genotype without blocks is an
// index fault; a first block of another kind the fault "internal error:
// entered unreachable code".
[[noreturn]] void not_float_fault();
inline const std::vector<double>& first_floats(const core::Genotype& g) {
    const core::BlockValues& b = core::at(g, 0);
    if (b.kind() != core::BlockKind::Float) not_float_fault();
    return b.as_float();
}

// Makes g one Float block of n values and returns them, keeping g's storage
// where it already is a Float block (a spare from Ctx::spare); the values are
// leftovers for the caller to overwrite.
inline std::vector<double>& one_float_block(core::Genotype& g, std::size_t n) {
    if (g.size() != 1 || g[0].kind() != core::BlockKind::Float) {
        g.clear();
        g.push_back(core::BlockValues::floats({}));
    }
    std::vector<double>& v = g[0].as_float();
    v.resize(n);
    return v;
}

// A one-block genotype that takes the values over (a braced list would copy),
// made in the storage of `g` when given one (a spare from Ctx::spare).
inline core::Genotype one_block(core::BlockValues values, core::Genotype g = {}) {
    g.clear();
    g.reserve(1);
    g.push_back(std::move(values));
    return g;
}

}  // namespace movra::components
