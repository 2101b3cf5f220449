// Four doubles in one GCC vector, for the kernels that work on several values
// at once (rotations, matrix products). Each lane's arithmetic is the IEEE
// sequence the scalar code would do: with contraction off, nothing is fused
// or reordered, so the bits do not depend on the vector width the compiler
// picks (two SSE2 halves on the baseline, one AVX register where enabled).
// Values of this type live inside inlined kernels and never cross a call.
#pragma once

#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // see above: never passed across a call

namespace movra::core {

typedef double V4 __attribute__((vector_size(32), aligned(8)));

// Loads and stores four doubles at any 8-byte aligned address.
[[gnu::always_inline]] inline V4 load4(const double* p) {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void store4(double* p, V4 v) { std::memcpy(p, &v, sizeof v); }

// x in all four lanes.
[[gnu::always_inline]] inline V4 splat4(double x) { return V4{x, x, x, x}; }

}  // namespace movra::core

#pragma GCC diagnostic pop
