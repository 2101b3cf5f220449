// Cost of one CEC evaluation, per function, in ns: CEC 2014 and 2017 at
// D = 10 and 30, CEC 2022 at D = 10 and 20. Three paths: a batch of points
// (row-major, eval_points), one point at a time on a built problem
// (eval_one), and the direct one-point call that builds the problem from
// (fid, dim) each time (what the Python cec20xx_evaluate functions do; the
// parsed data is shared after the first build).
//
//   bench_cec            table
//   bench_cec --csv      suite,fid,dim,batch_ns,single_ns,direct_ns,value0
//   bench_cec --quick    fewer repetitions (smoke runs)
//
// Points: uniform in [-100, 100]^D from splitmix64 (seed 2024), so that
// bench/bench_cec_peers.py can rebuild them and time the peers on the same
// points; value0 is the value at the first point, for its check.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "problems/cec2014.hpp"
#include "problems/cec2017.hpp"
#include "problems/cec2022.hpp"
#include "timing.hpp"

using namespace movra::problems;
using movra::bench::ns_per_point;

namespace {

volatile double g_sink = 0.0;

std::vector<double> points(std::size_t count, std::size_t dim) {
    std::uint64_t state = 2024;
    std::vector<double> out(count * dim);
    for (double& v : out) {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        v = static_cast<double>(z >> 11) * 0x1.0p-53 * 200.0 - 100.0;
    }
    return out;
}

struct Options {
    bool csv = false;
    int reps = 3;
    double min_ms = 20.0;
};

template <class P>
void bench_suite(int year, const std::vector<std::uint32_t>& fids,
                 const std::vector<std::size_t>& dims, const Options& o) {
    const std::size_t n = 256;
    for (std::size_t dim : dims) {
        const std::vector<double> xs = points(n, dim);
        std::vector<double> out(n);
        for (std::uint32_t fid : fids) {
            const P p = *P::make(fid, dim);
            const double batch = ns_per_point(
                [&] {
                    p.eval_points(xs, out);
                    g_sink = g_sink + out[0];
                },
                n, o.reps, o.min_ms);
            const double single = ns_per_point(
                [&] {
                    double s = 0.0;
                    for (std::size_t i = 0; i < n; ++i)
                        s += p.eval_one(std::span<const double>(xs).subspan(i * dim, dim));
                    g_sink = g_sink + s;
                },
                n, o.reps, o.min_ms);
            const double direct = ns_per_point(
                [&] {
                    double s = 0.0;
                    for (std::size_t i = 0; i < n; ++i)
                        s += *P::evaluate(fid, dim, std::span<const double>(xs).subspan(i * dim, dim));
                    g_sink = g_sink + s;
                },
                n, o.reps, o.min_ms);
            const double value0 = p.eval_one(std::span<const double>(xs).first(dim));
            if (o.csv)
                std::printf("%d,%u,%zu,%.2f,%.2f,%.2f,%.17g\n", year, fid, dim, batch, single, direct,
                            value0);
            else
                std::printf("%-8d %4u %4zu %12.1f %12.1f %12.1f\n", year, fid, dim, batch, single,
                            direct);
            std::fflush(stdout);
        }
    }
}

std::vector<std::uint32_t> fids(std::uint32_t lo, std::uint32_t hi, std::uint32_t skip = 0) {
    std::vector<std::uint32_t> v;
    for (std::uint32_t f = lo; f <= hi; ++f)
        if (f != skip) v.push_back(f);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--csv") == 0) o.csv = true;
        if (std::strcmp(argv[i], "--quick") == 0) {
            o.reps = 1;
            o.min_ms = 2.0;
        }
    }
    if (o.csv)
        std::printf("suite,fid,dim,batch_ns,single_ns,direct_ns,value0\n");
    else
        std::printf("%-8s %4s %4s %12s %12s %12s\n", "suite", "fid", "D", "batch ns", "single ns",
                    "direct ns");
    bench_suite<Cec2014>(2014, fids(1, 30), {10, 30}, o);
    bench_suite<Cec2017>(2017, fids(1, 30, 2), {10, 30}, o);
    bench_suite<Cec2022>(2022, fids(1, 12), {10, 20}, o);
    return 0;
}
