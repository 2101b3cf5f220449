// Fitness order. Values are ranked by the IEEE 754 total order except that
// every NaN, whatever its sign bit, ranks after +inf: a NaN never wins.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace movra::core {

// Strictly better (lower) under the NaN-last total order; -0 ranks before +0.
inline bool fitness_less(double a, double b) {
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb) return !na && nb;
    auto key = [](double x) {
        const auto u = std::bit_cast<std::int64_t>(x);
        return u ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(u >> 63) >> 1);
    };
    return key(a) < key(b);
}

// Whether a new value displaces a best-so-far: an ordinary improvement, or
// any number replacing a NaN best. Equal values keep the earlier one.
inline bool improves(double value, double best) {
    if (std::isnan(best)) return !std::isnan(value);
    return value < best;
}

}  // namespace movra::core
