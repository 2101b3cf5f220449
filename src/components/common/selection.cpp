/*
 * Runs the k-tournament that picks a parent index by fitness, and reads and checks the tournament
 * size from a component's parameters. tournament_select reads only the population's size and
 * fitness, and takes every draw from the caller's stream.
 */
#include "components/common/selection.hpp"

#include "components/common/params.hpp"
#include "core/fault.hpp"
#include "core/interrupt.hpp"
#include "core/order.hpp"

namespace movra::components {

std::size_t tournament_select(const core::Population& pop, std::uint64_t k, core::RngStream& rng) {
    // A large k makes one tournament a long loop: it polls the interrupt
    // every kDrawsPerPoll draws.
    constexpr std::uint64_t kDrawsPerPoll = 4096;
    const std::uint64_t n = pop.individuals.size();
    // The first draw is the incumbent, so k = 1 returns after that single draw and never polls.
    std::size_t best = static_cast<std::size_t>(rng.next_below(n));
    std::uint64_t r = 1;
    while (r < k) {
        // Each chunk is at most kDrawsPerPoll draws. For k = 10000, the chunks end at 4097, 8193
        // and 10000, and the polls report 4096, 4096 and 1807 draws: the 9999 draws after the
        // first.
        const std::uint64_t end = k - r > kDrawsPerPoll ? r + kDrawsPerPoll : k;
        core::poll_interrupt(end - r);
        for (; r < end; ++r) {
            const std::size_t c = static_cast<std::size_t>(rng.next_below(n));
            if (core::improves(core::at(pop.fitness, c), core::at(pop.fitness, best))) best = c;
        }
    }
    return best;
}

core::Result<std::uint64_t, core::ComponentError> read_tournament_k(const core::json::Value& params,
                                                                   std::string_view component) {
    // An absent key gives the default of 2.
    const std::uint64_t k = params::integer(params, "tournament_k").value_or(2);
    // Zero is refused because the loop always makes the incumbent draw, so it could never honour k
    // = 0.
    if (k == 0) return core::unexpected(params::invalid(component, "tournament_k must be >= 1"));
    return k;
}

}  // namespace movra::components
