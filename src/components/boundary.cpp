#include "components/boundary.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/numfmt.hpp"

namespace movra::components {

using core::Block;
using core::BlockKind;

namespace {

[[noreturn]] void unordered_bounds(const std::string& lo, const std::string& hi) {
    core::fault("clamp bounds are not ordered: lo=" + lo + ", hi=" + hi);
}

}  // namespace

void clamp_into(core::Genotype& g, const core::SearchSpace& space) {
    const auto& blocks = space.blocks();
    const std::size_t count = std::min(blocks.size(), g.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Block& b = blocks[i];
        core::BlockValues& values = g[i];
        if (b.kind == BlockKind::Float && values.kind() == BlockKind::Float) {
            auto& v = values.as_float();
            if (v.empty()) continue;
            const double lo = b.flo, hi = b.fhi;
            if (!(lo <= hi)) unordered_bounds(core::format_real(lo), core::format_real(hi));
            for (double& x : v) {
                if (x < lo) x = lo;
                else if (x > hi) x = hi;
            }
        } else if (b.kind == BlockKind::Int && values.kind() == BlockKind::Int) {
            auto& v = values.as_int();
            if (v.empty()) continue;
            const std::int64_t lo = b.ilo, hi = b.ihi;
            if (lo > hi) unordered_bounds(std::to_string(lo), std::to_string(hi));
            for (std::int64_t& x : v) {
                if (x < lo) x = lo;
                else if (x > hi) x = hi;
            }
        }
    }
}

void Clamp::repair(core::Genotype& g, const core::SearchSpace& space, core::Ctx&) const {
    clamp_into(g, space);
}

core::ComponentMeta Clamp::meta() const { return core::ComponentMeta("boundary/clamp"); }

namespace {

core::Built<core::BoundaryHandler> make_clamp(const core::json::Value&) {
    return std::unique_ptr<core::BoundaryHandler>(std::make_unique<Clamp>());
}

struct Entry {
    const char* name;
    core::Built<core::BoundaryHandler> (*factory)(const core::json::Value&);
};
constexpr Entry kEntries[] = {
    {"boundary/clamp", &make_clamp},
};

}  // namespace

void register_boundary(core::Registry& registry) {
    for (const Entry& e : kEntries) registry.register_boundary(e.name, e.factory);
}

}  // namespace movra::components
