/*
 * Implements the non-dominated ranking declared in nsga2_sort.hpp and the crowding distance, all
 * under minimisation with NaN ordered after every number. The objective rows are first packed into
 * one contiguous Matrix, and the dominance and ordering tests run on raw row pointers. sort_fronts
 * is shared by the plain and constrained sorts: each supplies a dominance test and a
 * dominance-compatible order. It places every member in its front by binary search, then lists the
 * fronts in the release order the classic counting sort would produce. crowding_distance works on
 * one front at a time and reads the original rows by index.
 */
#include "components/nsga2_sort.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

#include "core/fault.hpp"
#include "core/order.hpp"

namespace movra::components {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// a strictly better than b: lower, any number before NaN.
inline bool better(double a, double b) { return core::improves(a, b); }

// Pareto dominance over the first m objectives: any objective where b is better ends the test at
// once, and at least one objective where a is better is required. Equal rows do not dominate each
// other.
bool dominates_raw(const double* a, const double* b, std::size_t m) {
    bool strict = false;
    for (std::size_t k = 0; k < m; ++k) {
        if (better(b[k], a[k])) return false;
        if (better(a[k], b[k])) strict = true;
    }
    return strict;
}

// a before b in the lexicographic order of the objectives (NaN last).
bool lex_before(const double* a, const double* b, std::size_t m) {
    // If a dominates b, the first objective where they differ favours a, so this order never puts
    // a dominated row before its dominator; sort_fronts relies on that.
    for (std::size_t k = 0; k < m; ++k) {
        if (better(a[k], b[k])) return true;
        if (better(b[k], a[k])) return false;
    }
    return false;
}

// Only an exact zero counts as feasible; -0.0 == 0.0 is true, so both signs pass, while NaN never
// does.
bool feasible(double v) { return v == 0.0; }

// The rows as one contiguous matrix; rows of unequal length are a fault.
struct Matrix {
    // The column count is taken from the first row; an empty row set gives m = 0 and an empty
    // matrix.
    explicit Matrix(ObjectiveRows rows) : m(rows.empty() ? 0 : rows[0].size()) {
        values.reserve(rows.size() * m);
        for (const auto& r : rows) {
            if (r.size() != m) {
                const std::size_t shorter = std::min(r.size(), m);
                // Any row whose length differs from the first row's faults, reported at the
                // shorter of the two lengths.
                core::index_fault(shorter, shorter);
            }
            values.insert(values.end(), r.begin(), r.end());
        }
    }
    // Rows are stored back to back, so row i starts at offset i * m.
    const double* row(std::size_t i) const { return values.data() + i * m; }
    std::size_t m;
    std::vector<double> values;
};

// Ranks by sequential placement in a dominance-compatible order (a member
// can only be dominated by members placed before it): each member joins the
// first front none of whose members dominates it, found by binary search
// since being dominated by front f implies being dominated by every earlier
// front. The fronts are then listed in the classic release order.
template <class Dom, class Before>
Fronts sort_fronts(std::size_t n, Dom dom, Before before, std::size_t enough) {
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // stable_sort keeps index order among rows the order cannot tell apart, such as duplicates, so
    // placement is deterministic.
    std::stable_sort(order.begin(), order.end(), before);
    Fronts placed;
    for (std::size_t s : order) {
        // Invariant: members of front f are all dominated by some member of every earlier front,
        // so "dominated by front mid" is true for a prefix of fronts and false after it. lo ends
        // at the first front with no dominator of s.
        std::size_t lo = 0, hi = placed.size();
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            const auto& front = placed[mid];
            bool dominated = false;
            // The scan goes from the most recently placed member backwards and stops at the first
            // dominator found.
            for (auto it = front.rbegin(); it != front.rend(); ++it)
                if (dom(*it, s)) {
                    dominated = true;
                    break;
                }
            if (dominated)
                lo = mid + 1;
            else
                hi = mid;
        }
        // lo equals placed.size() only when every existing front dominates s, so s opens a new
        // last front. Worked case: rows 0:(1,3), 1:(2,2), 2:(3,1), 3:(2,3) are placed in the order
        // 0, 1, 3, 2. Row 3 is dominated by row 1 and opens front 1, and row 2 joins front 0.
        if (lo == placed.size()) placed.emplace_back();
        placed[lo].push_back(s);
    }
    Fronts out;
    // An empty population yields no fronts at all, not one empty front.
    if (placed.empty()) return out;
    out.push_back(std::move(placed[0]));
    std::sort(out[0].begin(), out[0].end());
    std::size_t listed = out[0].size();
    std::vector<std::pair<std::size_t, std::size_t>> keyed;
    // All members are always placed, but listing stops once at least enough members are out. The
    // last listed front is kept whole, so more than enough members can be returned.
    for (std::size_t r = 1; r < placed.size() && listed < enough; ++r) {
        // A member is released by its last dominator in the front before.
        const auto& prev = out.back();
        keyed.clear();
        for (std::size_t q : placed[r]) {
            std::size_t pos = prev.size();
            while (pos > 0 && !dom(prev[pos - 1], q)) --pos;
            // Every member of a later front must have a dominator in the front before it; anything
            // else means the order and dominance tests disagree.
            if (pos == 0) core::fault("non-dominated sort: a member of front " + std::to_string(r) +
                                      " has no dominator in the front before it");
            keyed.emplace_back(pos - 1, q);
        }
        // Pairs sort by dominator position and then by member index, which reproduces the counting
        // sort's release order.
        std::sort(keyed.begin(), keyed.end());
        std::vector<std::size_t> front;
        front.reserve(keyed.size());
        for (const auto& kq : keyed) front.push_back(kq.second);
        listed += front.size();
        out.push_back(std::move(front));
    }
    return out;
}

}  // namespace

bool dominates(std::span<const double> a, std::span<const double> b) {
    bool strict = false;
    // The loop runs over a's length; b is read through core::at, so a shorter b faults, while
    // extra entries in b are ignored.
    for (std::size_t k = 0; k < a.size(); ++k) {
        const double bk = core::at(b, k);
        if (better(bk, a[k])) return false;
        if (better(a[k], bk)) strict = true;
    }
    return strict;
}

bool constrained_dominates(std::span<const double> a, std::span<const double> b, double va, double vb) {
    const bool fa = feasible(va), fb = feasible(vb);
    if (fa && fb) return dominates(a, b);
    if (fa) return true;
    if (fb) return false;
    // Both rows are infeasible: violations are non-positive, so the larger value is the smaller
    // violation. For example va = -1 and vb = -3 means a dominates. Equal values, or NaN on both
    // sides, mean neither dominates.
    return distance_greater(va, vb);
}

Fronts fast_non_dominated_sort(ObjectiveRows rows, std::size_t enough) {
    const Matrix mat(rows);
    const std::size_t m = mat.m;
    return sort_fronts(
        rows.size(), [&](std::size_t i, std::size_t j) { return dominates_raw(mat.row(i), mat.row(j), m); },
        [&](std::size_t i, std::size_t j) { return lex_before(mat.row(i), mat.row(j), m); }, enough);
}

Fronts fast_non_dominated_sort_constrained(ObjectiveRows rows, std::span<const double> violations,
                                           std::size_t enough) {
    const Matrix mat(rows);
    const std::size_t m = mat.m;
    // Checked before the lambdas below index violations directly, so a short violation list faults
    // rather than reading out of range.
    if (violations.size() < rows.size()) core::index_fault(violations.size(), violations.size());
    auto dom = [&](std::size_t i, std::size_t j) {
        const double vi = violations[i], vj = violations[j];
        const bool fi = feasible(vi), fj = feasible(vj);
        // Mirrors constrained_dominates on the packed rows, so the result matches that function
        // row for row.
        if (fi && fj) return dominates_raw(mat.row(i), mat.row(j), m);
        if (fi != fj) return fi;
        return distance_greater(vi, vj);
    };
    // Feasible rows first, lexicographically; then infeasible ones from the
    // least violated.
    auto before = [&](std::size_t i, std::size_t j) {
        const double vi = violations[i], vj = violations[j];
        const bool fi = feasible(vi), fj = feasible(vj);
        if (fi && fj) return lex_before(mat.row(i), mat.row(j), m);
        if (fi != fj) return fi;
        // NaN violations compare equal to each other and sort after every number, so this stays a
        // strict weak order for stable_sort.
        return distance_greater(vi, vj);
    };
    return sort_fronts(rows.size(), dom, before, enough);
}

std::vector<double> crowding_distance(std::span<const std::size_t> front, ObjectiveRows rows) {
    const std::size_t n = front.size();
    std::vector<double> d(n, 0.0);
    if (n == 0) return d;
    // With one or two members every member is a boundary on every objective, so all get +inf
    // without any sorting.
    if (n <= 2) {
        std::fill(d.begin(), d.end(), kInf);
        return d;
    }
    // The objective count comes from the first member's row; shorter rows in the front fault
    // through core::at.
    const std::size_t m = core::at(rows, front[0]).size();
    std::vector<double> value(n);
    std::vector<std::size_t> pos(n);
    for (std::size_t obj = 0; obj < m; ++obj) {
        for (std::size_t p = 0; p < n; ++p) value[p] = core::at(core::at(rows, front[p]), obj);
        std::iota(pos.begin(), pos.end(), std::size_t{0});
        std::stable_sort(pos.begin(), pos.end(),
                         [&](std::size_t a, std::size_t b) { return core::fitness_less(value[a], value[b]); });
        std::size_t numbers = n;
        while (numbers > 0 && value[pos[numbers - 1]] != value[pos[numbers - 1]]) --numbers;
        if (numbers == 0) continue;
        const std::size_t first = pos[0], last = pos[numbers - 1];
        // The ends are set to +inf, overwriting whatever earlier objectives added; when only one
        // member holds a number, first and last are the same member.
        d[first] = kInf;
        d[last] = kInf;
        const double low = value[first], high = value[last];
        // A zero range would divide by zero, so only the ends are marked for this objective.
        if (high == low) continue;
        const double range = high - low;
        for (std::size_t i = 1; i + 1 < numbers; ++i)
            d[pos[i]] += (value[pos[i + 1]] - value[pos[i - 1]]) / range;
    }
    return d;
}

}  // namespace movra::components
