#include "stats/indicators.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

#include "core/fault.hpp"
#include "core/interrupt.hpp"
#include "core/math.hpp"

namespace movra::stats {

using namespace stats_error;

namespace {

// ---------------------------------------------------------------- WFG recursion
//
// hv(P) for P sorted ascending by the last objective: for each p_k in order,
// its inclusive volume (the product of ref[j] - p_k[j] over j, from 1.0)
// less hv of its limit set (the later points, each raised to p_k in every
// objective, freed of dominated and repeated rows by prune_dominated),
// summed in point order from 0.0; the last point adds its inclusive volume
// whole.
//
// A limit set is built in the order of the later points, and raising a
// non-decreasing last objective to a constant keeps it non-decreasing, so it
// is already in the order the stable sort by the last objective would give:
// every level below the top needs no sort. M > 0 fixes the number of
// objectives at compile time (the loops over the objectives unroll); M = 0
// takes it at run time.

// a[j] <= b[j] for j < count.
bool at_most(const double* a, const double* b, std::size_t count) {
    for (std::size_t j = 0; j < count; ++j)
        if (a[j] > b[j]) return false;
    return true;
}

// The last of the n rows (m values each) that is at most `c` in the first K
// objectives, if any, with the comparisons of a row made all at once,
// without a branch per objective.
template <std::size_t K>
bool scan(const double* rows, std::size_t n, std::size_t m, const double* c, std::size_t& found) {
    double cc[K];
    for (std::size_t j = 0; j < K; ++j) cc[j] = c[j];
    for (std::size_t r = n; r-- > 0;) {
        const double* row = rows + r * m;
        const bool all = [&]<std::size_t... J>(std::index_sequence<J...>) {
            return ((row[J] <= cc[J]) & ...);
        }(std::make_index_sequence<K>{});
        if (all) {
            found = r;
            return true;
        }
    }
    return false;
}

// The last of the n rows that is at most `c` in the first `count` = m - 1
// objectives, if any.
template <std::size_t M>
bool find_at_most(const double* rows, std::size_t n, std::size_t m, const double* c, std::size_t count,
                  std::size_t& found) {
    if constexpr (M > 1) return scan<M - 1>(rows, n, M, c, found);
    switch (count) {
        case 2: return scan<2>(rows, n, m, c, found);
        case 3: return scan<3>(rows, n, m, c, found);
        case 4: return scan<4>(rows, n, m, c, found);
        default:
            for (std::size_t r = n; r-- > 0;)
                if (at_most(rows + r * m, c, count)) {
                    found = r;
                    return true;
                }
            return false;
    }
}

// The non-dominated, pairwise distinct rows of the n points, in their order,
// in `out`; returns how many. One pass builds the kept rows: a candidate is
// dropped when a kept row is at most it everywhere (among equal rows the
// first stays), otherwise the kept rows it is at most everywhere leave (the
// others keep their order) and it is appended. Each point is written into
// its slot of `out` by row(i, slot) only when its turn comes.
//
// The points must ascend in the last objective and be at least `floor`
// everywhere, as a limit set is (floor being its p_k). Then a kept row only
// ever precedes the candidate in the last objective, so only the kept rows
// whose last objective equals the candidate's (a suffix of the kept rows)
// can be at least the candidate everywhere; and once a kept row equals
// `floor` in every objective but the last, it is at most every later point:
// nothing more can join and the pass ends.
template <std::size_t M, class Row>
std::size_t prune_dominated(std::size_t n, std::size_t m, Row row, const double* floor, double* out) {
    const std::size_t last = m - 1;
    std::size_t kept = 0;
    std::size_t tie_start = 0;    // first kept row whose last objective equals the newest's
    std::size_t dominator = 0;    // the kept row that refused the latest candidate
    bool covered = false;
    for (std::size_t i = 0; i < n && !covered; ++i) {
        double* c = out + kept * m;
        row(i, c);
        if (kept != 0 && (at_most(out + dominator * m, c, last) ||
                          find_at_most<M>(out, kept, m, c, last, dominator)))
            continue;
        if (kept != 0 && out[(kept - 1) * m + last] == c[last]) {
            // Rows of an equal last objective that the candidate is at
            // most everywhere leave; the others keep their order.
            std::size_t w = tie_start;
            for (std::size_t r = tie_start; r < kept; ++r) {
                const double* kept_row = out + r * m;
                if (at_most(c, kept_row, last)) continue;
                if (w != r) std::memmove(out + w * m, kept_row, m * sizeof(double));
                ++w;
            }
            if (w != kept) {
                std::memmove(out + w * m, c, m * sizeof(double));
                kept = w;
                c = out + kept * m;
            }
        } else {
            tie_start = kept;
        }
        ++kept;
        dominator = kept - 1;
        covered = at_most(c, floor, last);
    }
    return kept;
}

template <std::size_t M>
class WfgRecursion {
public:
    WfgRecursion(std::size_t m, const double* ref) : m_(M > 0 ? M : m), ref_(ref) {}

    // The rows of `points` (n x m, row-major) sorted ascending by the last
    // objective, all strictly below the reference point.
    double run(const double* points, std::size_t n, std::size_t depth) {
        double sum = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            const double* p = points + k * m();
            const double incl = inclusive(p);
            if (k + 1 == n) return sum + incl;
            double v;
            if (k + 2 == n) {
                // One later point: its limit set is that point raised to
                // p_k, whose volume is its inclusive volume.
                const double* q = p + m();
                v = 1.0;
                for (std::size_t j = 0; j < m(); ++j) v = v * (ref_[j] - (q[j] > p[j] ? q[j] : p[j]));
            } else {
                const std::size_t kept = limit_set(points, n, k, depth + 1);
                const double* rows = level(depth + 1);
                v = kept == 0 ? 0.0 : kept == 1 ? inclusive(rows) : run(rows, kept, depth + 1);
            }
            sum = sum + (incl - v);
        }
        return sum;  // n == 0
    }

    // Room for a level's rows; levels are reused by every sibling.
    double* reserve(std::size_t depth, std::size_t rows) {
        if (levels_.size() <= depth) levels_.resize(depth + 1);
        auto& buf = levels_[depth];
        if (buf.size() < rows * m()) buf.resize(rows * m());
        return buf.data();
    }
    double* level(std::size_t depth) { return levels_[depth].data(); }
    std::size_t m() const { return M > 0 ? M : m_; }

private:
    // The product of ref[j] - p[j] over the objectives in order, from 1.0:
    // the volume of p alone, and the whole volume of a one-point set.
    double inclusive(const double* p) const {
        double incl = 1.0;
        for (std::size_t j = 0; j < m(); ++j) incl = incl * (ref_[j] - p[j]);
        return incl;
    }

    // Fills level `depth` with the limit set of point k of `points`, pruned;
    // returns its row count.
    std::size_t limit_set(const double* points, std::size_t n, std::size_t k, std::size_t depth) {
        const std::size_t m = this->m();
        core::poll_interrupt(n - k);
        const double* p = points + k * m;
        double* out = reserve(depth, n - k - 1);
        const auto raised = [&](std::size_t i, double* c) {
            const double* q = p + (i + 1) * m;
            for (std::size_t j = 0; j < m; ++j) c[j] = q[j] > p[j] ? q[j] : p[j];
        };
        return prune_dominated<M>(n - k - 1, m, raised, p, out);
    }

    std::size_t m_;  // read through m()
    const double* ref_;
    std::vector<std::vector<double>> levels_;
};

// The hypervolume of the n rows of `points` (m = ref.size() values each,
// row-major), all finite and strictly below `ref`: stably sorted by the last
// objective, through the recursion.
double hv_recursive(std::span<const double> points, std::span<const double> ref) {
    const std::size_t m = ref.size();
    const std::size_t n = points.size() / m;
    if (n == 0) return 0.0;
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const double x = points[a * m + m - 1], y = points[b * m + m - 1];
        if (x != x || y != y) core::fault("non-finite already rejected by the public hypervolume() caller");
        return x < y;
    });
    auto volume = [&](auto wfg) {
        double* top = wfg.reserve(0, n);
        for (std::size_t i = 0; i < n; ++i)
            std::memcpy(top + i * m, points.data() + order[i] * m, m * sizeof(double));
        return wfg.run(wfg.level(0), n, 0);
    };
    switch (m) {
        case 3: return volume(WfgRecursion<3>(m, ref.data()));
        case 4: return volume(WfgRecursion<4>(m, ref.data()));
        case 5: return volume(WfgRecursion<5>(m, ref.data()));
        default: return volume(WfgRecursion<0>(m, ref.data()));
    }
}

struct Pair {
    double f1, f2;
};

// Ascending f1, then f2. Pairs that compare equal hold equal values (but
// for the sign of a zero, which no staircase step reads: its f1 and f2 are
// only ever subtracted from larger values), so any sort gives the same area.
constexpr auto pair_less = [](const Pair& a, const Pair& b) {
    if (a.f1 != a.f1 || b.f1 != b.f1 || a.f2 != a.f2 || b.f2 != b.f2)
        core::fault("non-finite already rejected above");
    return a.f1 < b.f1 || (a.f1 == b.f1 && a.f2 < b.f2);
};

// Moves the steps of a sorted run to its front: the pairs whose f2 is below
// that of every pair before them (so f1 ascends and f2 strictly descends).
// Returns how many there are.
std::size_t keep_steps(Pair* run, std::size_t n) {
    std::size_t s = 0;
    double bound = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i)
        if (run[i].f2 < bound) {
            bound = run[i].f2;
            run[s++] = run[i];
        }
    return s;
}

// The steps of the staircase of `pairs` sorted by pair_less, worked out in
// pieces short enough to poll the interrupt between them: blocks are sorted
// and cut to their own steps one by one (a pair that is no step of its block
// is none of the whole: the pair before it that bars it still comes first),
// then the runs are merged two by two, each merge cut to its steps.
std::vector<Pair> staircase(std::vector<Pair> pairs) {
    constexpr std::size_t kBlock = std::size_t{1} << 18;
    struct Run {
        std::size_t begin, end;
    };
    std::vector<Run> runs;
    std::size_t kept = 0;
    for (std::size_t lo = 0; lo < pairs.size(); lo += kBlock) {
        const std::size_t n = std::min(kBlock, pairs.size() - lo);
        core::poll_interrupt(n);
        Pair* block = pairs.data() + lo;
        std::sort(block, block + n, pair_less);
        const std::size_t s = keep_steps(block, n);
        std::copy(block, block + s, pairs.data() + kept);
        runs.push_back({kept, kept + s});
        kept += s;
    }
    pairs.resize(kept);
    std::vector<Pair> merged;
    while (runs.size() > 1) {
        merged.resize(pairs.size());
        std::size_t out = 0;
        std::vector<Run> next;
        for (std::size_t r = 0; r < runs.size(); r += 2) {
            const Pair* a = pairs.data() + runs[r].begin;
            const Pair* a_end = pairs.data() + runs[r].end;
            const Pair* b = r + 1 < runs.size() ? pairs.data() + runs[r + 1].begin : a_end;
            const Pair* b_end = r + 1 < runs.size() ? pairs.data() + runs[r + 1].end : a_end;
            core::poll_interrupt(static_cast<std::size_t>((a_end - a) + (b_end - b)));
            Pair* first = merged.data() + out;
            const Pair* last = std::merge(a, a_end, b, b_end, first, pair_less);
            const std::size_t n = static_cast<std::size_t>(last - first);
            const std::size_t s = keep_steps(first, n);
            next.push_back({out, out + s});
            out += s;
        }
        merged.resize(out);
        pairs.swap(merged);
        runs.swap(next);
    }
    return pairs;
}

// Two doubles operated on lane by lane (one vector instruction on every
// x86-64; each lane's arithmetic is that of a lone double).
typedef double Lanes __attribute__((vector_size(16)));

}  // namespace

// ---------------------------------------------------------------- hypervolume

StatsResult<double> hypervolume(const Front& front, std::span<const double> ref_point) {
    if (auto e = check_finite("hypervolume", {front.flat()})) return core::unexpected(std::move(*e));
    if (auto e = check_finite("hypervolume", {ref_point})) return core::unexpected(std::move(*e));
    if (ref_point.empty()) return core::unexpected(StatsError(EmptyReferencePoint{}));
    if (front.empty()) return 0.0;
    const std::size_t m = ref_point.size();
    for (std::size_t r = 0; r < front.n_rows(); ++r)
        if (front.row(r).size() != m)
            return core::unexpected(StatsError(FrontRowLength{r, front.row(r).size(), m}));
    if (m == 2) return hypervolume_2d(front, {ref_point[0], ref_point[1]});
    // Only the rows strictly below the reference point in every objective
    // bound any volume; they are copied in front order.
    std::vector<double> points;
    for (std::size_t r = 0; r < front.n_rows(); ++r) {
        const auto row = front.row(r);
        bool below = true;
        for (std::size_t j = 0; j < m; ++j) below = below && row[j] < ref_point[j];
        if (below) points.insert(points.end(), row.begin(), row.end());
    }
    return hv_recursive(points, ref_point);
}

StatsResult<double> hypervolume_2d(const Front& front, std::array<double, 2> ref_point) {
    if (auto e = check_finite("hypervolume_2d", {front.flat()})) return core::unexpected(std::move(*e));
    if (auto e = check_finite("hypervolume_2d", {ref_point})) return core::unexpected(std::move(*e));
    if (front.empty()) return core::unexpected(StatsError(EmptyFront{"hypervolume_2d", "front"}));
    for (std::size_t r = 0; r < front.n_rows(); ++r)
        if (front.row(r).size() != 2)
            return core::unexpected(StatsError(FrontRowNotPair{r, front.row(r).size()}));
    const auto [r1, r2] = ref_point;
    std::vector<Pair> pairs;
    pairs.reserve(front.n_rows());
    for (std::size_t r = 0; r < front.n_rows(); ++r) {
        const auto row = front.row(r);
        if (row[0] < r1 && row[1] < r2) pairs.push_back({row[0], row[1]});
    }
    // Each step of the staircase adds the slab from its f1 to the next
    // step's f1 (r1 after the last).
    const std::vector<Pair> steps = staircase(std::move(pairs));
    double sum = 0.0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const double next = i + 1 < steps.size() ? steps[i + 1].f1 : r1;
        sum = sum + (next - steps[i].f1) * (r2 - steps[i].f2);
    }
    return sum;
}

// ---------------------------------------------------------------- IGD

StatsResult<double> igd(const Front& front, const Front& reference_front) {
    if (auto e = check_finite("igd", {front.flat()})) return core::unexpected(std::move(*e));
    if (auto e = check_finite("igd", {reference_front.flat()})) return core::unexpected(std::move(*e));
    if (front.empty()) return core::unexpected(StatsError(EmptyFront{"igd", "front"}));
    if (reference_front.empty())
        return core::unexpected(StatsError(EmptyFront{"igd", "reference_front"}));
    const std::size_t m = front.row(0).size();
    if (m == 0) return core::unexpected(StatsError(NoObjectives{}));
    for (std::size_t r = 0; r < front.n_rows(); ++r)
        if (front.row(r).size() != m)
            return core::unexpected(StatsError(RaggedFront{m, r, front.row(r).size()}));
    for (std::size_t r = 0; r < reference_front.n_rows(); ++r)
        if (reference_front.row(r).size() != m)
            return core::unexpected(StatsError(ReferenceRowLength{r, reference_front.row(r).size(), m}));

    // The nearest front row of each reference row by its squared distance
    // (the sum of squares in objective order): the square root is monotone,
    // so the root of the smallest sum is the smallest root. The front is laid
    // out by objective, two rows to a lane pair (the tail padded with NaN,
    // which is never nearer), and two pairs are taken per step, so four sums
    // are formed at once, each in objective order as a lone sum would be.
    const std::size_t n = front.n_rows();
    const std::size_t pairs = (n + 3) / 4 * 2;
    std::vector<Lanes> columns(pairs * m);
    for (std::size_t g = 0; g < pairs; ++g)
        for (std::size_t j = 0; j < m; ++j)
            for (std::size_t lane = 0; lane < 2; ++lane) {
                const std::size_t i = g * 2 + lane;
                columns[g * m + j][lane] = i < n ? front.row(i)[j] : std::numeric_limits<double>::quiet_NaN();
            }
    const double inf = std::numeric_limits<double>::infinity();
    double total = 0.0;
    for (std::size_t r = 0; r < reference_front.n_rows(); ++r) {
        core::poll_interrupt(n);
        const double* ref = reference_front.row(r).data();
        Lanes best_a = {inf, inf}, best_b = {inf, inf};
        for (std::size_t g = 0; g < pairs; g += 2) {
            const Lanes* a_col = columns.data() + g * m;
            const Lanes* b_col = a_col + m;
            Lanes da = ref[0] - a_col[0], db = ref[0] - b_col[0];
            Lanes sa = da * da, sb = db * db;
            for (std::size_t j = 1; j < m; ++j) {
                da = ref[j] - a_col[j];
                db = ref[j] - b_col[j];
                sa = sa + da * da;
                sb = sb + db * db;
            }
            best_a = sa < best_a ? sa : best_a;
            best_b = sb < best_b ? sb : best_b;
        }
        double nearest = inf;
        for (const double v : {best_a[0], best_a[1], best_b[0], best_b[1]})
            if (v < nearest) nearest = v;
        total = total + core::math::sqrt(nearest);
    }
    return total / static_cast<double>(reference_front.n_rows());
}

}  // namespace movra::stats
