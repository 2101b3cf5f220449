/*
 * Breeds children for mixed spaces from a list of fused sub-generator specs, one per space block,
 * in block order. from_params builds each sub-generator through build_sub_generator and keeps the
 * largest minimum population. validate_against_space checks the block count, then each block's
 * kind, then each sub-generator's own check of its lone block. generate revalidates, runs the
 * sub-generators in block order on one-block views of the population, and requires each to return
 * exactly one child per individual. It then assembles child i from the i-th child of every block;
 * since all blocks share ctx.rng, reordering the blocks changes every later draw.
 */
#include "components/genetic/compound.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "components/common/params.hpp"
#include "components/genetic/binary_ops.hpp"
#include "components/genetic/categorical_ops.hpp"
#include "components/genetic/integer_ops.hpp"
#include "components/genetic/permutation_ops.hpp"
#include "components/genetic/real_ga.hpp"
#include "core/fault.hpp"

namespace movra::components {

using core::Genotype;

namespace {

// The generator types a block may name, by their kName, each built by
// core::build_component exactly as the registry builds it. The refusal of
// another kind lists them in this order.
template <class... Gs>
struct SubGenerators {
    // The generator `spec` names, built from its parameters (a refusal
    // included); nothing when it names none of Gs. The types are tried in
    // turn and the first whose name matches is built.
    static std::optional<core::Built<core::Generator>> build(const core::ComponentSpec& spec) {
        // The `||` fold stops at the first type whose kName equals spec.kind. The trailing `,
        // true` makes a refused build still count as a match, so built then holds that refusal and
        // no later type is tried. It stays empty only when no name matches.
        std::optional<core::Built<core::Generator>> built;
        ((spec.kind == Gs::kName && (built = core::build_component<core::Generator, Gs>(spec.params), true)) ||
         ...);
        return built;
    }
    // "gen/ga-bin, gen/ga-int, ..."
    static std::string kinds() {
        std::string out;
        ((out += (out.empty() ? "" : ", ") + std::string(Gs::kName)), ...);
        return out;
    }
};
using Accepted = SubGenerators<GaBinGenerator, GaIntGenerator, GaCatGenerator, GaRealGenerator, GaPermGenerator>;

// Block b alone as a space, as each sub-generator sees it.
core::SearchSpace block_space(const core::Block& b) {
    auto one = core::SearchSpace::make({b});
    // Failing here is a fault, not a refusal, because each block passed in comes from a space that
    // has already been built.
    if (!one) core::fault("a single block taken from an already-valid SearchSpace is itself valid");
    return std::move(*one);
}

}  // namespace

core::Built<core::Generator> build_sub_generator(const core::ComponentSpec& spec) {
    // A matched kind returns its build result as it is, a refusal included; the InvalidParam below
    // is produced only when no accepted name matched.
    if (auto built = Accepted::build(spec)) return std::move(*built);
    return core::unexpected(params::invalid(CompoundGenerator::kName,
                                            "unsupported sub-generator kind `" + spec.kind + "` (" +
                                                std::string(CompoundGenerator::kName) +
                                                " accepts only the fused typed presets: " + Accepted::kinds() + ")"));
}

core::Result<CompoundGenerator, core::ComponentError> CompoundGenerator::from_params(
    const core::json::Value& p) {
    const core::json::Value* blocks = params::lookup(p, "blocks");
    // The key is required; there is no default block list.
    if (!blocks)
        return core::unexpected(params::invalid(
            kName, "missing required `blocks` array (one sub-generator spec per space block)"));
    auto specs = core::component_list_from_json(*blocks);
    if (!specs)
        return core::unexpected(params::invalid(
            kName, "`blocks` must be an array of {\"kind\": ..., ...} sub-generator specs: " + specs.error()));
    // An empty list is refused here, so every compound generator built by from_params has at least
    // one sub-generator.
    if (specs->empty())
        return core::unexpected(params::invalid(kName, "`blocks` must contain at least one sub-generator spec"));
    CompoundGenerator g;
    g.subs_.reserve(specs->size());
    for (const core::ComponentSpec& spec : *specs) {
        auto sub = build_sub_generator(spec);
        if (!sub) return core::unexpected(std::move(sub).error());
        // min_pop_ starts at 1 and takes the largest sub-generator minimum; for example, subs
        // reporting 2 and 1 give 2.
        g.min_pop_ = std::max(g.min_pop_, (*sub)->meta().min_pop);
        g.subs_.push_back(std::move(*sub));
    }
    return g;
}

core::ComponentMeta CompoundGenerator::meta() const {
    return core::ComponentMeta(kName).with_min_pop(min_pop_);
}

core::Result<void, core::ComponentError> CompoundGenerator::validate_against_space(
    const core::SearchSpace& s) const {
    const auto& blocks = s.blocks();
    // The count is compared first, so that the loops below can index subs_[i] for every block i.
    if (subs_.size() != blocks.size())
        return core::unexpected(params::invalid(
            kName, "blocks list length " + std::to_string(subs_.size()) +
                       " does not match the space's block count " + std::to_string(blocks.size()) +
                       " (one sub-generator spec is required per block, in order)"));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const core::ComponentMeta m = subs_[i]->meta();
        // The kind check runs over all blocks before any sub-generator's own validation is called.
        if (!m.supports_block(blocks[i].kind_name()))
            return core::unexpected(params::invalid(
                kName, "sub-generator `" + std::string(m.name) + "` at block index " + std::to_string(i) +
                           " does not support block type `" + std::string(blocks[i].kind_name()) + "`"));
    }
    // Every sub-generator's own check of its one-block space (a permutation
    // too short to cross, say), so that such a spec is refused here rather
    // than at the first generation.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        auto ok = subs_[i]->validate_space(block_space(blocks[i]));
        if (ok) continue;
        const core::ComponentError& e = ok.error();
        // An InvalidParam refusal contributes only its message to the wrapped error; any other
        // error contributes its display form.
        const auto* invalid = e.get_if<core::component_error::InvalidParam>();
        const std::string why = invalid ? invalid->message : e.display();
        return core::unexpected(params::invalid(kName, "sub-generator `" + std::string(subs_[i]->meta().name) +
                                                           "` at block index " + std::to_string(i) +
                                                           " refuses its block: " + why));
    }
    return {};
}

std::vector<Genotype> CompoundGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    // The space is checked again on each generation, and a mismatch at this point is a fault
    // rather than a returned error.
    if (auto ok = validate_against_space(ctx.space); !ok)
        core::fault("gen/compound: " + ok.error().display());
    const std::size_t count = pop.individuals.size();
    const auto& blocks = ctx.space.blocks();
    std::vector<std::vector<Genotype>> per_block;
    per_block.reserve(blocks.size());
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const core::SearchSpace one = block_space(blocks[b]);
        core::Population sub;
        sub.individuals.reserve(count);
        // Each individual in the sub-population is a one-element genotype holding only its block b
        // value, so index i still refers to the same individual.
        for (const Genotype& g : pop.individuals) sub.individuals.push_back(Genotype{core::at(g, b)});
        // The whole fitness table is copied, so any selection a sub-generator makes by index sees
        // the parent's fitness.
        sub.fitness = pop.fitness;
        // sub_ctx shares ctx.rng, so block b's draws continue the stream where block b-1 stopped.
        core::Ctx sub_ctx{one, ctx.rng, ctx.bb, ctx.eval, ctx.iteration};
        std::vector<Genotype> children = subs_[b]->generate(sub, sub_ctx);
        // The count must match exactly, because the stitching below reads per_block[b][i] for
        // every i and every b.
        if (children.size() != count)
            core::fault("gen/compound: sub-generator `" + std::string(subs_[b]->meta().name) + "` for block " +
                        std::to_string(b) + " produced " + std::to_string(children.size()) +
                        " offspring, expected " + std::to_string(count) + " (pop.len())");
        per_block.push_back(std::move(children));
    }
    std::vector<Genotype> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i].reserve(blocks.size());
        for (std::size_t b = 0; b < blocks.size(); ++b)
            out[i].push_back(std::move(core::at(per_block[b][i], 0)));
    }
    return out;
}

void register_compound(core::Registry& registry) { registry.add<core::Generator, CompoundGenerator>(); }

}  // namespace movra::components
