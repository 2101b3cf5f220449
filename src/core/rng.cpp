/*
 * Seeds stream state from a key derived along a path of ids, and draws bounded integers by
 * rejection.
 */
#include "core/rng.hpp"

#include "core/fault.hpp"

namespace movra::core {

RngStream RngStream::seeded(std::uint64_t master_seed, std::uint64_t key) {
    RngStream r;
    // Each of the four state words mixes the key offset by a different multiple of kGolden.
    for (std::uint64_t i = 1; i <= 4; ++i) r.s_[i - 1] = mix64(key + i * kGolden);
    r.master_seed_ = master_seed;
    r.key_ = key;
    return r;
}

RngStream RngStream::from_master(std::uint64_t master_seed, std::span<const std::uint64_t> path) {
    std::uint64_t key = master_seed;
    for (std::uint64_t id : path) key = derive(key, id);
    return seeded(master_seed, key);
}

std::uint64_t RngStream::next_below(std::uint64_t n) {
    if (n == 0) fault("assertion failed: n > 0");
    const std::uint64_t max = ~std::uint64_t{0};
    // zone is a multiple of n, so any x below it covers every residue equally; with n = 3, only
    // 2^64-1 is rejected.
    const std::uint64_t zone = max - (max % n);
    for (;;) {
        const std::uint64_t x = next_u64();
        if (x < zone) return x % n;
    }
}

RngStream RngStream::split(std::uint64_t child_id) const {
    return seeded(master_seed_, derive(key_, child_id));
}

}  // namespace movra::core
