#include "problems/front_lattice.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numeric>

#include "core/fault.hpp"
#include "core/interrupt.hpp"
#include "core/math.hpp"

namespace movra::problems::front_lattice {

namespace {

constexpr std::size_t kGridSteps = 1000000;

// floor of x as a count: negative or NaN gives 0, too large the largest count.
std::size_t saturating_count(double x) {
    if (!(x > 0.0)) return 0;
    if (x >= 18446744073709551616.0) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(x);
}

// The machine's physical memory in bytes; the largest size when unknown.
double physical_memory_bytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) return std::numeric_limits<double>::infinity();
    return static_cast<double>(pages) * static_cast<double>(page_size);
}

// What one tuple of d values costs beyond its values: the list that holds it
// and the allocator's own bookkeeping.
constexpr double kTupleOverheadBytes = 48.0;

}  // namespace

std::vector<double> axis_grid(std::size_t k) {
    if (k < 2) return {0.0};
    std::vector<double> out(k);
    const double last = static_cast<double>(k - 1);
    for (std::size_t i = 0; i < k; ++i) out[i] = static_cast<double>(i) / last;
    return out;
}

core::Rows cartesian_product(std::span<const double> values, std::size_t d) {
    // With many axes even two values per axis make more tuples than memory
    // holds; built one by one they would run the machine out of memory
    // before any allocation failed. Such a lattice is refused up front.
    // The count stops growing once it passes memory (each tuple takes a
    // byte at least): a huge number of axes costs nothing to refuse.
    const double memory = physical_memory_bytes();
    double tuples_wanted = 1.0;
    for (std::size_t axis = 0; axis < d && tuples_wanted > 0.0 && tuples_wanted <= memory; ++axis)
        tuples_wanted *= static_cast<double>(values.size());
    const double bytes = tuples_wanted * (static_cast<double>(d) * sizeof(double) + kTupleOverheadBytes);
    if (bytes > memory) throw std::bad_alloc();

    core::Rows tuples(1);
    for (std::size_t axis = 0; axis < d; ++axis) {
        core::Rows next;
        next.reserve(tuples.size() * values.size());
        for (const auto& t : tuples)
            for (double v : values) {
                core::poll_interrupt(axis + 1);
                auto& row = next.emplace_back();
                row.reserve(axis + 1);
                row.assign(t.begin(), t.end());
                row.push_back(v);
            }
        tuples = std::move(next);
    }
    return tuples;
}

std::size_t points_per_axis(std::size_t n, std::size_t m) {
    const double q = std::ceil(core::math::pow(static_cast<double>(n), 1.0 / static_cast<double>(m - 1)));
    return std::max<std::size_t>(1, saturating_count(q));
}

std::vector<Segment> scan_segments(double (*v)(double), Better better) {
    const bool lower = better == Better::Lower;
    double best = lower ? std::numeric_limits<double>::infinity()
                        : -std::numeric_limits<double>::infinity();
    std::vector<Segment> out;
    bool open = false;
    Segment run;
    for (std::size_t e = 0; e <= kGridSteps; ++e) {
        const double u = static_cast<double>(e) / 1e6;
        const double value = v(u);
        if (lower ? value < best : value > best) {
            best = value;
            if (!open) {
                open = true;
                run.a = u;
            }
            run.b = u;
        } else if (open) {
            open = false;
            out.push_back(run);
        }
    }
    if (open) out.push_back(run);
    return out;
}

std::vector<std::size_t> distribute_extra(std::span<const Segment> segments, std::size_t extra) {
    const std::size_t s = segments.size();
    if (s == 0 && extra > 0) core::fault("no segments to spread the extra points over");
    double total = -0.0;
    for (const Segment& seg : segments) total += seg.b - seg.a;
    std::vector<std::size_t> counts(s);
    std::vector<double> frac(s);
    std::size_t given = 0;
    for (std::size_t j = 0; j < s; ++j) {
        const double x = (segments[j].b - segments[j].a) / total * static_cast<double>(extra);
        counts[j] = saturating_count(std::floor(x));
        frac[j] = x - std::floor(x);
        given += counts[j];
    }
    if (given > extra) core::fault("segment shares add up to more than the extra points");
    const std::size_t rest = extra - given;
    if (rest == 0) return counts;
    std::vector<std::size_t> order(s);
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (s > 1) {
        for (double f : frac)
            if (std::isnan(f)) core::fault("segment lengths give no share: a fractional part is NaN");
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t x, std::size_t y) { return frac[x] > frac[y]; });
    }
    for (std::size_t r = 0; r < rest; ++r) ++counts[order[r % s]];
    return counts;
}

std::vector<double> sample_segments(std::span<const Segment> segments, std::size_t c) {
    const std::size_t s = segments.size();
    std::vector<double> out;
    out.reserve(c);
    if (c < s) {
        for (std::size_t j = 0; j < c; ++j) out.push_back(segments[j].a);
        return out;
    }
    const std::vector<std::size_t> counts = distribute_extra(segments, c - s);
    for (std::size_t j = 0; j < s; ++j) {
        const Segment& seg = segments[j];
        if (counts[j] == 0) {
            out.push_back(seg.a);
            continue;
        }
        const double len = seg.b - seg.a;
        const double nj = static_cast<double>(counts[j]);
        for (std::size_t i = 0; i <= counts[j]; ++i)
            out.push_back(static_cast<double>(i) * len / nj + seg.a);
    }
    return out;
}

}  // namespace movra::problems::front_lattice
