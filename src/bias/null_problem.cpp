/*
 * Builds the null problem's unit-box space and answers every batch with fresh draws from one
 * stream. The values depend only on how many draws came before, never on the genotypes.
 */
#include "bias/null_problem.hpp"

#include "core/fault.hpp"

namespace movra::bias {

namespace {

core::SearchSpace f0_space(std::size_t dim) {
    auto space = core::SearchSpace::make({core::Block::float_block(F0_LO, F0_HI, dim)});
    if (!space) core::fault("F0_LO < F0_HI by construction, so SearchSpace::new cannot fail here");
    return std::move(space).value();
}

}  // namespace

F0Random::F0Random(std::size_t dim, std::uint64_t seed)
    : space_(f0_space(dim)), rng_(core::RngStream::from_master(seed + kF0SeedOffset, {kF0StreamId})) {}

std::vector<double> F0Random::evaluate_batch(std::span<const core::Genotype> batch) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // After a throw in the middle of a batch, the stream may already have been advanced part way.
    // From then on, every call faults rather than carry on from that point.
    if (poisoned_) core::fault("F0Random RNG mutex poisoned");
    std::vector<double> out;
    try {
        out.reserve(batch.size());
        for (std::size_t i = 0; i < batch.size(); ++i) out.push_back(rng_.next_f64());
    } catch (...) {
        poisoned_ = true;
        throw;
    }
    return out;
}

}  // namespace movra::bias
