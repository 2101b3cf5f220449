// Cost of one BBOB evaluation, per function, at D = 10, 20 and 40, in ns:
// through the raw batch path (row-major points), through the genotype batch
// the engine uses, and one point at a time. Also counts heap allocations per
// batch, which must not grow with the number of points.
//
//   bench_bbob            table
//   bench_bbob --csv      fid,dim,batch_ns,genotype_ns,single_ns,allocs_per_batch
//   bench_bbob --quick    fewer repetitions (smoke runs)
//   bench_bbob --sizes    per-point cost through the genotype batch (what the
//                         engine and the sessions call) by batch size, at
//                         D = 10 and 40; with --csv: fid,dim,size,ns
//   --fids 3,21 / --dims 40  only these functions / dimensions (--sizes)
//
// bench/bbob_peers.py runs this and prints the peers' figures beside it;
// bench/bbob_batch_sizes.py does the same for --sizes.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <span>
#include <string>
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

constexpr std::size_t kSizes[] = {1, 2, 7, 8, 16, 1000};

// Per-point cost by batch size: the same 1000 points, cut into consecutive
// batches of each size (the last, shorter one left out), each batch one
// evaluate_batch call on genotypes built beforehand. The median of `reps`
// timed runs of at least `min_ms` each.
// A comma-separated list of numbers.
std::vector<std::size_t> numbers(const char* text) {
    std::vector<std::size_t> out;
    for (const char* p = text; *p;) {
        char* end = nullptr;
        out.push_back(std::strtoull(p, &end, 10));
        p = *end == ',' ? end + 1 : end;
        if (end == p && *p) break;
    }
    return out;
}

int sizes_table(bool csv, bool quick, const std::vector<std::size_t>& fids,
                const std::vector<std::size_t>& dims) {
    const int reps = quick ? 3 : 9;
    const double min_ms = quick ? 2.0 : 20.0;
    const std::size_t n = 1000;
    if (csv) std::printf("fid,dim,size,ns\n");
    else {
        std::printf("ns per point through evaluate_batch, by batch size (median of %d runs)\n", reps);
        std::printf("%-4s %-20s %4s", "fid", "name", "D");
        for (std::size_t s : kSizes) std::printf(" %9zu", s);
        std::printf(" %9s\n", "7 vs 8");
    }
    for (std::size_t dim : dims)
        for (std::size_t f : fids) {
            const auto fid = static_cast<std::uint32_t>(f);
            const BbobProblem p = std::move(BbobProblem::make(fid, dim, 1)).value();
            auto rng = movra::core::RngStream::from_master(2024, {fid, dim, 7});
            std::vector<movra::core::Genotype> geno;
            for (std::size_t k = 0; k < n; ++k) {
                std::vector<double> x(dim);
                for (double& v : x) v = rng.next_f64() * 10.0 - 5.0;
                geno.push_back({movra::core::BlockValues::floats(std::move(x))});
            }
            // Every split must give the one-batch values before it is timed.
            const std::vector<double> whole = p.evaluate_batch(geno);
            for (std::size_t s : kSizes)
                for (std::size_t at = 0; at + s <= n; at += s) {
                    const std::vector<double> v =
                        p.evaluate_batch(std::span<const movra::core::Genotype>(geno).subspan(at, s));
                    if (std::memcmp(v.data(), whole.data() + at, s * sizeof(double)) != 0) {
                        std::fprintf(stderr, "fid %u dim %zu: batches of %zu disagree at %zu\n",
                                     fid, dim, s, at);
                        return 1;
                    }
                }
            if (!csv) std::printf("%-4u %-20s %4zu", fid, std::string(BbobProblem::name(fid)).c_str(), dim);
            double per[std::size(kSizes)];
            for (std::size_t i = 0; i < std::size(kSizes); ++i) {
                const std::size_t s = kSizes[i];
                const std::size_t used = n / s * s;
                std::vector<double> runs;
                for (int r = 0; r < reps; ++r)
                    runs.push_back(ns_per_point(
                        [&] {
                            double acc = 0.0;
                            for (std::size_t at = 0; at + s <= n; at += s)
                                acc += p.evaluate_batch(
                                    std::span<const movra::core::Genotype>(geno).subspan(at, s))[0];
                            g_sink = acc;
                        },
                        used, 1, min_ms));
                per[i] = movra::bench::median(std::move(runs));
                if (csv) std::printf("%u,%zu,%zu,%.2f\n", fid, dim, s, per[i]);
                else std::printf(" %9.1f", per[i]);
            }
            if (!csv) std::printf(" %8.2fx\n", per[2] / per[3]);
            std::fflush(stdout);
        }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool csv = false, quick = false, sizes = false;
    std::vector<std::size_t> fids, dims = {10, 40};
    for (std::size_t f = 1; f <= 24; ++f) fids.push_back(f);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--csv") == 0) csv = true;
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
        if (std::strcmp(argv[i], "--sizes") == 0) sizes = true;
        if (std::strcmp(argv[i], "--fids") == 0 && i + 1 < argc) fids = numbers(argv[++i]);
        if (std::strcmp(argv[i], "--dims") == 0 && i + 1 < argc) dims = numbers(argv[++i]);
    }
    if (sizes) return sizes_table(csv, quick, fids, dims);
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
