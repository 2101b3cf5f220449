#include "components/nsga2/sorting.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <numeric>
#include <string>
#include <utility>

#include "core/fault.hpp"
#include "core/interrupt.hpp"
#include "core/order.hpp"

namespace movra::components {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// a strictly better than b: lower, any number before NaN.
inline bool better(double a, double b) { return core::improves(a, b); }

bool feasible(double v) { return v == 0.0; }

// The rows as integer keys, row-major: the order of the keys is the order of
// the values with -0 == +0 and every NaN equal to every other and after
// +inf, so that dominance is plain integer comparison. Rows of unequal
// length are a fault.
struct Keys {
    explicit Keys(ObjectiveRows rows) : m(rows.empty() ? 0 : rows[0].size()) {
        k.reserve(rows.size() * m);
        for (const auto& r : rows) {
            if (r.size() != m) {
                const std::size_t shorter = std::min(r.size(), m);
                core::index_fault(shorter, shorter);
            }
            for (double v : r) k.push_back(key(v));
        }
    }
    static std::int64_t key(double v) {
        if (v != v) return std::numeric_limits<std::int64_t>::max();
        if (v == 0.0) return 0;
        const auto bits = std::bit_cast<std::int64_t>(v);
        return bits >= 0 ? bits : bits ^ std::numeric_limits<std::int64_t>::max();
    }
    const std::int64_t* row(std::size_t i) const { return k.data() + i * m; }
    bool dominates(std::size_t i, std::size_t j) const {
        const std::int64_t *a = row(i), *b = row(j);
        bool strict = false;
        for (std::size_t c = 0; c < m; ++c) {
            if (a[c] > b[c]) return false;
            strict |= a[c] < b[c];
        }
        return strict;
    }
    // Lexicographic comparison of two rows: negative, zero or positive.
    int compare(std::size_t i, std::size_t j) const {
        const std::int64_t *a = row(i), *b = row(j);
        for (std::size_t c = 0; c < m; ++c)
            if (a[c] != b[c]) return a[c] < b[c] ? -1 : 1;
        return 0;
    }

    std::size_t m;
    std::vector<std::int64_t> k;
};

// The minimal (second, third) key pairs of one front's members, by ascending
// second key (so descending third key). Every member placed so far precedes
// the newcomer lexicographically, so with three objectives a front dominates
// it exactly when some pair here is no larger in both keys.
class Staircase {
public:
    bool covers(std::int64_t b, std::int64_t c) const {
        auto it = std::upper_bound(steps_.begin(), steps_.end(), b,
                                   [](std::int64_t v, const Step& s) { return v < s.first; });
        return it != steps_.begin() && std::prev(it)->second <= c;
    }
    void add(std::int64_t b, std::int64_t c) {
        auto at = std::lower_bound(steps_.begin(), steps_.end(), b,
                                   [](const Step& s, std::int64_t v) { return s.first < v; });
        auto end = at;
        while (end != steps_.end() && end->second >= c) ++end;
        at = steps_.erase(at, end);
        steps_.insert(at, Step{b, c});
    }

private:
    using Step = std::pair<std::int64_t, std::int64_t>;
    std::vector<Step> steps_;
};

// Pareto ranks by placement in lexicographic order (a member can only be
// dominated by members placed before it): each member joins the first front
// that does not dominate it, found by binary search since being dominated by
// front f implies being dominated by every earlier front. A front dominates a
// newcomer, for one or two objectives, exactly when its last member does (its
// members fall in the second objective); for three, when its staircase covers
// the newcomer; beyond, when one of its members does. An exact copy of the
// member placed before joins that member's front.
std::vector<std::vector<std::size_t>> place(const Keys& keys, std::span<const std::size_t> members) {
    std::vector<std::size_t> order(members.begin(), members.end());
    std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
        const int c = keys.compare(i, j);
        return c != 0 ? c < 0 : i < j;
    });
    const std::size_t m = keys.m;
    std::vector<std::vector<std::size_t>> placed;
    std::vector<Staircase> stairs;
    std::size_t prev_front = 0;
    for (std::size_t at = 0; at < order.size(); ++at) {
        core::poll_interrupt();
        const std::size_t s = order[at];
        std::size_t lo = 0, hi = placed.size();
        const bool copy = at > 0 && keys.compare(order[at - 1], s) == 0;
        if (copy) {
            lo = prev_front;
        } else {
            const std::int64_t* ks = keys.row(s);
            while (lo < hi) {
                const std::size_t mid = lo + (hi - lo) / 2;
                const auto& front = placed[mid];
                bool dominated = false;
                if (m <= 2) {
                    dominated = keys.dominates(front.back(), s);
                } else if (m == 3) {
                    dominated = stairs[mid].covers(ks[1], ks[2]);
                } else {
                    for (auto it = front.rbegin(); it != front.rend() && !dominated; ++it)
                        dominated = keys.dominates(*it, s);
                }
                if (dominated)
                    lo = mid + 1;
                else
                    hi = mid;
            }
        }
        if (lo == placed.size()) {
            placed.emplace_back();
            if (m == 3) stairs.emplace_back();
        }
        placed[lo].push_back(s);
        if (m == 3 && !copy) stairs[lo].add(keys.row(s)[1], keys.row(s)[2]);
        prev_front = lo;
    }
    return placed;
}

// The fronts in the classic release order: front 0 by ascending index; a
// member of a later front is released by its last dominator in the front
// before, and members released together come by index. Listed until at
// least `enough` members are out.
Fronts release_order(const Keys& keys, std::vector<std::vector<std::size_t>> placed, std::size_t enough) {
    Fronts out;
    if (placed.empty()) return out;
    out.push_back(std::move(placed[0]));
    std::sort(out[0].begin(), out[0].end());
    std::size_t listed = out[0].size();
    std::vector<std::pair<std::size_t, std::size_t>> keyed;
    for (std::size_t r = 1; r < placed.size() && listed < enough; ++r) {
        const auto& prev = out.back();
        keyed.clear();
        for (std::size_t q : placed[r]) {
            std::size_t pos = prev.size();
            while (pos > 0 && !keys.dominates(prev[pos - 1], q)) --pos;
            core::poll_interrupt(prev.size() - pos + 1);
            if (pos == 0) core::fault("non-dominated sort: a member of front " + std::to_string(r) +
                                      " has no dominator in the front before it");
            keyed.emplace_back(pos - 1, q);
        }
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
    return distance_greater(va, vb);
}

Fronts fast_non_dominated_sort(ObjectiveRows rows, std::size_t enough) {
    const Keys keys(rows);
    std::vector<std::size_t> all(rows.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    return release_order(keys, place(keys, all), enough);
}

// Feasible members first, ranked among themselves by Pareto dominance; then
// one front per violation level, least violated first (NaN last): every
// member of a level is dominated by every member listed before it and by none
// of its level, so each such front lists its members by index.
Fronts fast_non_dominated_sort_constrained(ObjectiveRows rows, std::span<const double> violations,
                                           std::size_t enough) {
    const Keys keys(rows);
    if (violations.size() < rows.size()) core::index_fault(violations.size(), violations.size());
    std::vector<std::size_t> feasible_members, infeasible;
    for (std::size_t i = 0; i < rows.size(); ++i)
        (feasible(violations[i]) ? feasible_members : infeasible).push_back(i);
    Fronts out = release_order(keys, place(keys, feasible_members), enough);
    std::size_t listed = 0;
    for (const auto& f : out) listed += f.size();
    auto less_violated = [&](std::size_t i, std::size_t j) {
        return distance_greater(violations[i], violations[j]);
    };
    std::stable_sort(infeasible.begin(), infeasible.end(), less_violated);
    for (std::size_t at = 0; at < infeasible.size() && listed < enough;) {
        std::size_t end = at + 1;
        while (end < infeasible.size() && !less_violated(infeasible[at], infeasible[end]))
            ++end;
        out.emplace_back(infeasible.begin() + static_cast<std::ptrdiff_t>(at),
                         infeasible.begin() + static_cast<std::ptrdiff_t>(end));
        listed += end - at;
        at = end;
    }
    return out;
}

std::vector<double> crowding_distance(std::span<const std::size_t> front, ObjectiveRows rows) {
    const std::size_t n = front.size();
    std::vector<double> d(n, 0.0);
    if (n == 0) return d;
    if (n <= 2) {
        std::fill(d.begin(), d.end(), kInf);
        return d;
    }
    const std::size_t m = core::at(rows, front[0]).size();
    std::vector<double> value(n);
    // Ascending by the fitness order (-0 before +0, every NaN last), then by
    // position.
    std::vector<std::pair<std::uint64_t, std::size_t>> order(n);
    for (std::size_t obj = 0; obj < m; ++obj) {
        core::poll_interrupt(n);
        std::size_t numbers = 0;
        for (std::size_t p = 0; p < n; ++p) {
            const double v = core::at(core::at(rows, front[p]), obj);
            value[p] = v;
            numbers += v == v ? 1 : 0;
            order[p] = {core::fitness_key(v), p};
        }
        std::sort(order.begin(), order.end());
        if (numbers == 0) continue;
        const std::size_t first = order[0].second, last = order[numbers - 1].second;
        d[first] = kInf;
        d[last] = kInf;
        const double low = value[first], high = value[last];
        if (high == low) continue;
        const double range = high - low;
        for (std::size_t i = 1; i + 1 < numbers; ++i)
            d[order[i].second] += (value[order[i + 1].second] - value[order[i - 1].second]) / range;
    }
    return d;
}

}  // namespace movra::components
