/*
 * Mating selection for NSGA-II: two Fisher-Yates shuffles whose draws alternate give the pairing
 * orders, and a binary tournament picks one of two members by dominance, then crowding distance,
 * then a draw.
 */
#include "components/nsga2/selection.hpp"

#include <cmath>
#include <numeric>

#include "core/fault.hpp"

namespace movra::components {

namespace {

// Picks a swap position in [k, n-1] from one draw; e.g. k=2, n=5, draw 0.7: floor(2.1)=2, so j=4.
// The clamp keeps j at most n-1 should the product round up to n-k.
std::size_t draw_position(std::size_t k, std::size_t n, core::RngStream& rng) {
    const double r = std::floor(rng.next_f64() * static_cast<double>(n - k));
    const std::size_t j = k + (r > 0.0 ? static_cast<std::size_t>(r) : 0);
    return j < n - 1 ? j : n - 1;
}

}  // namespace

std::pair<std::vector<std::size_t>, std::vector<std::size_t>> shuffle_two_interleaved(std::size_t n,
                                                                                      core::RngStream& rng) {
    std::vector<std::size_t> a(n), b(n);
    std::iota(a.begin(), a.end(), std::size_t{0});
    std::iota(b.begin(), b.end(), std::size_t{0});
    // The k + 1 < n form avoids unsigned underflow when n is 0; a's draw precedes b's at each k.
    for (std::size_t k = 0; k + 1 < n; ++k) {
        std::swap(a[k], a[draw_position(k, n, rng)]);
        std::swap(b[k], b[draw_position(k, n, rng)]);
    }
    return {std::move(a), std::move(b)};
}

std::size_t tournament(ObjectiveRows rows, std::span<const double> crowding, std::size_t a, std::size_t b,
                       core::RngStream& rng, std::optional<std::span<const double>> violations) {
    const auto& ra = core::at(rows, a);
    const auto& rb = core::at(rows, b);
    if (violations) {
        const double va = core::at(*violations, a), vb = core::at(*violations, b);
        if (constrained_dominates(ra, rb, va, vb)) return a;
        if (constrained_dominates(rb, ra, vb, va)) return b;
    } else {
        if (dominates(ra, rb)) return a;
        if (dominates(rb, ra)) return b;
    }
    // Neither member dominates, so the larger crowding distance wins.
    const double ca = core::at(crowding, a), cb = core::at(crowding, b);
    if (distance_greater(ca, cb)) return a;
    if (distance_greater(cb, ca)) return b;
    return rng.next_f64() <= 0.5 ? a : b;
}

}  // namespace movra::components
