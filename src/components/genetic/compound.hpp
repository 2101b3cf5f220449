// The compound generator for mixed spaces: breeds children by running one
// fused genetic generator per block on a one-block view of the population and
// stitching the children together block by block. All sub-generators draw
// from the stage's one stream, block 0's first.
// Registry name: "gen/compound".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/component.hpp"

namespace movra::components {

// A sub-generator built from its spec by the same factory the registry uses
// for its kind. Only the fused genetic generators ("gen/ga-bin",
// "gen/ga-int", "gen/ga-cat", "gen/ga-real", "gen/ga-perm") are accepted;
// another kind is refused in the name of "gen/compound".
core::Built<core::Generator> build_sub_generator(const core::ComponentSpec& spec);

class CompoundGenerator final : public core::Generator {
public:
    static constexpr std::string_view kName = "gen/compound";

    // "blocks": one sub-generator spec per space block, in block order.
    static core::Result<CompoundGenerator, core::ComponentError> from_params(const core::json::Value& p);

    // The block count matches, every sub-generator supports its block's kind,
    // and every sub-generator accepts its block alone as a space.
    core::Result<void, core::ComponentError> validate_against_space(const core::SearchSpace& s) const;

    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
    core::Result<void, core::ComponentError> validate_space(const core::SearchSpace& s) const override {
        return validate_against_space(s);
    }

    const std::vector<std::shared_ptr<const core::Generator>>& sub_generators() const { return subs_; }

private:
    std::vector<std::shared_ptr<const core::Generator>> subs_;
    std::uint64_t min_pop_ = 1;
};

void register_compound(core::Registry& registry);

}  // namespace movra::components
