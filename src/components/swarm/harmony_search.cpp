#include "components/swarm/harmony_search.hpp"

#include "components/common/blocks.hpp"
#include "core/fault.hpp"

namespace movra::components {

namespace {

constexpr const char* kFloatOnly =
    "internal error: entered unreachable code: gen/hs requires a float-only space (meta().supported_blocks)";

// hs_dim_step over any column: `value(k)` is the stored value of harmony k.
template <class Value>
double dim_step(Value&& value, std::size_t n, core::RngStream& rng, double hmcr, double par, double bw,
                double lo, double hi) {
    if (rng.next_f64() < hmcr) {
        const double remembered = value(rng.next_below(n));
        if (rng.next_f64() < par) return remembered + bw * (2.0 * rng.next_f64() - 1.0);
        return remembered;
    }
    return (hi - lo) * rng.next_f64() + lo;
}

// The per-coordinate bounds of the space, coordinate after coordinate,
// without building their list: every block must be a Float block; a
// coordinate past the space's last is an index fault.
class CoordinateBounds {
public:
    explicit CoordinateBounds(const core::SearchSpace& space) : blocks_(space.blocks()), total_(space.dim()) {
        for (const core::Block& b : blocks_)
            if (b.kind != core::BlockKind::Float) core::fault(kFloatOnly);
    }

    swarm::Bounds next() {
        while (block_ < blocks_.size() && taken_ == blocks_[block_].n) {
            ++block_;
            taken_ = 0;
        }
        if (block_ == blocks_.size()) core::index_fault(coordinate_, total_);
        ++taken_;
        ++coordinate_;
        return {blocks_[block_].flo, blocks_[block_].fhi};
    }

private:
    const std::vector<core::Block>& blocks_;
    std::size_t total_;
    std::size_t block_ = 0;
    std::uint64_t taken_ = 0;
    std::size_t coordinate_ = 0;
};

}  // namespace

double hs_dim_step(std::span<const double> column, core::RngStream& rng, double hmcr, double par, double bw,
                   double lo, double hi) {
    return dim_step([&](std::uint64_t k) { return column[k]; }, column.size(), rng, hmcr, par, bw, lo, hi);
}

std::vector<core::Genotype> HsGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::size_t n = pop.individuals.size();
    if (n == 0) swarm::population_fault("gen/hs requires a non-empty population", n);
    const std::size_t dim = swarm::dimension(pop);
    CoordinateBounds bounds(ctx.space);

    // A stored harmony is checked when it is read (a remembered value), not
    // all of them for every call: the cost of a call stays that of its D
    // coordinates, whatever the size of the memory.
    core::Genotype child = ctx.spare();
    std::vector<double>& harmony = one_float_block(child, dim);
    for (std::size_t d = 0; d < dim; ++d) {
        const swarm::Bounds b = bounds.next();
        const auto stored = [&](std::uint64_t k) { return swarm::real_vector(pop, k, dim)[d]; };
        harmony[d] = dim_step(stored, n, ctx.rng, kMemoryRate, kPitchRate, (b.hi - b.lo) * kBandwidth, b.lo, b.hi);
    }
    std::vector<core::Genotype> out;
    out.push_back(std::move(child));
    return out;
}

void register_harmony_search(core::Registry& registry) { registry.add<core::Generator, HsGenerator>(); }

}  // namespace movra::components
