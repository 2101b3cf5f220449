/*
 * Holds the swarm components' shared schedule and random draws. Every draw consumes the caller's
 * stream.
 */
#include "components/swarm/draws.hpp"

#include "core/dist.hpp"
#include "core/fault.hpp"

namespace movra::components::swarm {

double progress(const core::Evaluator& eval) {
    if (eval.budget == 0) return 0.0;
    // For example, 250 evaluations of a budget of 1000 give t = 0.25.
    const double t = static_cast<double>(eval.evals_used) / static_cast<double>(eval.budget);
    return t < 1.0 ? t : 1.0;
}

std::uint64_t index_other_than(core::RngStream& rng, std::uint64_t n, std::uint64_t avoid) {
    // This guard stops the rejection loop below from running forever.
    if (n == 1 && avoid == 0) core::fault("no index below 1 differs from 0");
    for (;;) {
        const std::uint64_t k = rng.next_below(n);
        if (k != avoid) return k;
    }
}

double standard_normal(core::RngStream& rng) {
    // Being static, the distribution is built once and shared by every call. Only the stream
    // varies.
    static const core::Distribution normal = core::Distribution::gaussian(0.0, 1.0);
    return normal.sample(rng);
}

double levy_step(core::RngStream& rng) {
    static const core::Distribution levy = core::Distribution::levy(1.5);
    return levy.sample(rng);
}

}  // namespace movra::components::swarm
