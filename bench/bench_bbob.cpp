// Cost of one BBOB evaluation, per function, at D = 10, 20 and 40, in ns:
// through the raw batch path (row-major points), through the genotype batch
// the engine uses, and one point at a time. Also counts heap allocations per
// batch, which must not grow with the number of points.
//
//   bench_bbob            table
//   bench_bbob --csv      fid,dim,batch_ns,genotype_ns,single_ns,allocs_per_batch
//   bench_bbob --quick    fewer repetitions (smoke runs)
//
// bench/bbob_peers.py runs this and prints the peers' figures beside it.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/rng.hpp"
#include "problems/bbob.hpp"
#include "timing.hpp"

namespace {
std::atomic<long> g_allocs{0};
}

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // malloc-backed new and delete
void* operator new(std::size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using movra::problems::BbobProblem;
using movra::bench::ns_per_point;

namespace {

volatile double g_sink = 0.0;

}  // namespace

int main(int argc, char** argv) {
    bool csv = false, quick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--csv") == 0) csv = true;
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
    }
    const int reps = quick ? 1 : 3;
    const double min_ms = quick ? 5.0 : 40.0;
    const std::size_t n = 1024;

    if (csv) std::printf("fid,dim,batch_ns,genotype_ns,single_ns,allocs_per_batch\n");
    else
        std::printf("%-4s %-20s %4s %12s %12s %12s %8s\n", "fid", "name", "D", "batch ns",
                    "genotype ns", "single ns", "allocs");
    for (std::size_t dim : {10u, 20u, 40u}) {
        for (std::uint32_t fid = 1; fid <= 24; ++fid) {
            const BbobProblem p = std::move(BbobProblem::make(fid, dim, 1)).value();
            auto rng = movra::core::RngStream::from_master(2024, {fid, dim});
            std::vector<double> flat(n * dim);
            for (double& v : flat) v = rng.next_f64() * 10.0 - 5.0;
            std::vector<movra::core::Genotype> geno;
            for (std::size_t k = 0; k < n; ++k)
                geno.push_back({movra::core::BlockValues::floats(
                    std::vector<double>(flat.begin() + k * dim, flat.begin() + (k + 1) * dim))});
            std::vector<double> out(n);

            // The three paths must agree before they are timed.
            p.eval_points(flat, out);
            const std::vector<double> gv = p.evaluate_batch(geno);
            for (std::size_t k = 0; k < n; ++k) {
                const double one = p.eval_one({flat.data() + k * dim, dim});
                if (std::memcmp(&one, &out[k], sizeof one) != 0 ||
                    std::memcmp(&one, &gv[k], sizeof one) != 0) {
                    std::fprintf(stderr, "fid %u dim %zu: paths disagree at point %zu\n", fid, dim, k);
                    return 1;
                }
            }

            const long a0 = g_allocs.load();
            p.eval_points(flat, out);
            const long allocs = g_allocs.load() - a0;

            const double batch = ns_per_point([&] { p.eval_points(flat, out); g_sink = out[0]; }, n,
                                              reps, min_ms);
            const double genotype = ns_per_point(
                [&] { g_sink = p.evaluate_batch(geno)[0]; }, n, reps, min_ms);
            const std::size_t n1 = 256;
            const double single = ns_per_point(
                [&] {
                    double acc = 0.0;
                    for (std::size_t k = 0; k < n1; ++k) acc += p.eval_one({flat.data() + k * dim, dim});
                    g_sink = acc;
                },
                n1, reps, min_ms);
            if (csv)
                std::printf("%u,%zu,%.2f,%.2f,%.2f,%ld\n", fid, dim, batch, genotype, single, allocs);
            else
                std::printf("%-4u %-20s %4zu %12.1f %12.1f %12.1f %8ld\n", fid,
                            std::string(BbobProblem::name(fid)).c_str(), dim, batch, genotype, single,
                            allocs);
            std::fflush(stdout);
        }
    }
    return 0;
}
