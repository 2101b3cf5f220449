// Seeded random streams: xoshiro256++ seeded through SplitMix64 from a master
// seed and a path of stream ids. No global generator; the same seed and path
// always give the same draws, bit for bit.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace movra::core {

inline constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;

inline constexpr std::uint64_t mix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

inline constexpr std::uint64_t derive(std::uint64_t key, std::uint64_t id) {
    return mix64((key ^ (id * kGolden)) + kGolden);
}

class RngStream {
public:
    static RngStream from_master(std::uint64_t master_seed, std::span<const std::uint64_t> path);
    static RngStream from_master(std::uint64_t master_seed,
                                 std::initializer_list<std::uint64_t> path) {
        return from_master(master_seed, std::span<const std::uint64_t>(path.begin(), path.size()));
    }

    std::uint64_t next_u64() {
        const std::uint64_t result = rotl(s_[0] + s_[3], 23) + s_[0];
        const std::uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return result;
    }

    // Uniform in [0, 1) with 53 random bits; never 1.0.
    double next_f64() { return static_cast<double>(next_u64() >> 11) * 0x1.0p-53; }

    // Uniform in [0, n) by rejection above the zone (2^64-1) - ((2^64-1) mod n);
    // n = 0 is an internal fault and leaves the stream unchanged.
    std::uint64_t next_below(std::uint64_t n);

    // Child stream for the path extended by `child_id`; the parent is untouched.
    RngStream split(std::uint64_t child_id) const;

    const std::array<std::uint64_t, 4>& state() const { return s_; }
    std::uint64_t master_seed() const { return master_seed_; }
    std::uint64_t key() const { return key_; }
    bool operator==(const RngStream&) const = default;

private:
    static constexpr std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    static RngStream seeded(std::uint64_t master_seed, std::uint64_t key);

    std::array<std::uint64_t, 4> s_{};
    std::uint64_t master_seed_ = 0;
    std::uint64_t key_ = 0;
};

}  // namespace movra::core
