// Cost of one draw from a stream, in ns, beside the standard library's
// mt19937_64 as a familiar yardstick.
#include <chrono>
#include <cstdio>
#include <random>

#include "core/dist.hpp"
#include "core/rng.hpp"

using namespace movra::core;

namespace {

// Times n calls of f after a warm-up of n/10 calls and returns the mean wall time per call in
// nanoseconds.
template <class F>
double ns_per_call(F&& f, long n) {
    using T = decltype(f());
    // Summing every result into acc and storing the sum in a volatile keeps the draws from being
    // optimised away; T is the draw's return type, so it needs += and value initialisation.
    volatile T sink{};
    T acc{};
    for (long i = 0; i < n / 10; ++i) acc += f();  // warm-up
    const auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < n; ++i) acc += f();
    const auto t1 = std::chrono::steady_clock::now();
    sink = acc;
    (void)sink;
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(n);
}

}  // namespace

int main() {
    RngStream r = RngStream::from_master(1, {2});
    std::mt19937_64 mt(1);
    std::normal_distribution<double> normal;
    const Distribution gauss = Distribution::gaussian(0, 1);
    const Distribution levy = Distribution::levy(1.5);
    // The gaussian figures run n/5 calls and the levy figure n/20, that is 10,000,000 and
    // 2,500,000 calls.
    const long n = 50'000'000;

    std::printf("%-28s %10s %14s\n", "draw", "movra ns", "std ns");
    std::printf("%-28s %10.2f %14.2f\n", "next_u64 / mt19937_64()",
                ns_per_call([&] { return r.next_u64(); }, n),
                ns_per_call([&] { return mt(); }, n));
    std::printf("%-28s %10.2f %14s\n", "next_f64",
                ns_per_call([&] { return r.next_f64(); }, n), "-");
    std::printf("%-28s %10.2f %14.2f\n", "next_below(1000)",
                ns_per_call([&] { return r.next_below(1000); }, n),
                ns_per_call([&] {
                    // The distribution object is built inside the call, so its construction counts
                    // in the standard figure.
                    return static_cast<std::uint64_t>(std::uniform_int_distribution<int>(0, 999)(mt));
                }, n));
    std::printf("%-28s %10.2f %14.2f\n", "gaussian step / normal",
                ns_per_call([&] { return gauss.sample(r); }, n / 5),
                ns_per_call([&] { return normal(mt); }, n / 5));
    std::printf("%-28s %10.2f %14s\n", "levy(1.5) step",
                ns_per_call([&] { return levy.sample(r); }, n / 20), "-");
    return 0;
}
