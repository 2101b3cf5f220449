/*
 * Builds and evaluates WFG1 to WFG9 over k + l float blocks of one variable each, the i-th bounded
 * by [0, 2i]. make checks which, m, k and l and sets the degeneracy flags. evaluate_batch copies
 * each genotype into a flat vector, and eval_into dispatches on which_ to one evaluator. Each
 * evaluator normalises the variables into Scratch::y, applies its transition steps, reduces the
 * result into Scratch::t and finishes with a shape stage that writes m objectives. One Scratch is
 * reused across a whole batch, so genotypes are evaluated one after another. pareto_front samples
 * the known front for WFG3 to WFG9.
 */
#include "problems/wfg.hpp"

#include <limits>

#include "core/fault.hpp"
#include "problems/front_lattice.hpp"
#include "problems/wfg_transforms.hpp"

namespace movra::problems {

using core::BlockKind;
using core::Genotype;

std::string WfgError::display() const {
    using namespace wfg_error;
    auto num = [](std::size_t v) { return std::to_string(v); };
    if (const auto* e = get_if<WhichOutOfRange>())
        return "which must be one of 1..=9 (WFG1-WFG9, the full suite), got " + num(e->which);
    if (const auto* e = get_if<TooFewObjectives>())
        return "m (number of objectives) must be >= 2, got " + num(e->m);
    if (const auto* e = get_if<BadPositionCount>())
        return "k (number of position-related parameters) must be > 0 and divisible by m-1 "
               "(k % (m-1) == 0, Table 6), got k=" + num(e->k) + " m=" + num(e->m);
    if (const auto* e = get_if<ZeroDistanceCount>())
        return "l (number of distance-related parameters) must be > 0, got " + num(e->l);
    // Every other case has already returned, so the remaining one must be OddDistanceCount.
    const auto& e = std::get<OddDistanceCount>(value());
    return "WFG" + num(e.which) +
           "'s non-separable reduction pairs consecutive distance parameters (Table 6 / "
           "ExampleTransitions's WFG2_t2, `assert(l % 2 == 0)`), so l must be even; got l=" + num(e.l);
}

core::Result<Wfg, WfgError> Wfg::make(std::uint32_t which, std::size_t m, std::size_t k, std::size_t l) {
    using namespace wfg_error;
    // Uses unsigned wrap-around: which = 0 becomes 2^32 - 1 and which = 10 becomes 9, so both are
    // refused with a single comparison.
    if (which - 1u >= 9u) return core::unexpected(WfgError(WhichOutOfRange{which}));
    if (m < 2) return core::unexpected(WfgError(TooFewObjectives{m}));
    // Checking k == 0 first also keeps the modulo safe, since m >= 2 already makes m - 1 nonzero.
    // For example, m = 3 with k = 4 passes and k = 3 fails.
    if (k == 0 || k % (m - 1) != 0) return core::unexpected(WfgError(BadPositionCount{k, m}));
    if (l == 0) return core::unexpected(WfgError(ZeroDistanceCount{l}));
    if ((which == 2 || which == 3) && l % 2 != 0)
        return core::unexpected(WfgError(OddDistanceCount{which, l}));
    std::vector<core::Block> blocks;
    blocks.reserve(k + l);
    for (std::size_t i = 1; i <= k + l; ++i)
        blocks.push_back(core::Block::float_block(0.0, static_cast<double>(i) * 2.0, 1));
    auto space = core::SearchSpace::make(std::move(blocks));
    if (!space) core::fault("WFG bounds (0 < 2i) are always valid");
    Wfg w;
    w.space_ = std::move(space).value();
    w.m_ = m;
    w.k_ = k;
    w.l_ = l;
    w.which_ = which;
    // The degeneracy flags: all ones, except A_2..A_{M-1} = 0 for WFG3.
    w.a_.assign(m - 1, 1);
    if (which == 3)
        for (std::size_t i = 1; i < m - 1; ++i) w.a_[i] = 0;
    return w;
}

// Working vectors of one batch: y (n values), t and x (m values each).
struct Wfg::Scratch {
    // Sizes are fixed at construction, so a Scratch belongs to one Wfg and must not be shared
    // between instances.
    explicit Scratch(const Wfg& w) : y(w.n()), t(w.m_), x(w.m_) {}
    std::vector<double> y, t, x;
};

void Wfg::eval_into(std::span<const double> z, Scratch& s, std::span<double> f) const {
    switch (which_) {
        case 1: return eval_wfg1(z, s, f);
        case 2: return eval_wfg2(z, s, f);
        case 3: return eval_wfg3(z, s, f);
        case 4: return eval_wfg4(z, s, f);
        case 5: return eval_wfg5(z, s, f);
        case 6: return eval_wfg6(z, s, f);
        case 7: return eval_wfg7(z, s, f);
        case 8: return eval_wfg8(z, s, f);
        case 9: return eval_wfg9(z, s, f);
        default:
            core::fault("internal error: entered unreachable code: Wfg::new rejects which outside 1..=9");
    }
}

std::span<double> Wfg::normalise(std::span<const double> z, Scratch& s) const {
    std::span<double> y(s.y);
    // Reads only the first n values of z, so a longer z is accepted and its extra values are
    // ignored.
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = z[i] / (static_cast<double>(i + 1) * 2.0);
    return y;
}

template <class H>
void Wfg::shape_stage(Scratch& s, std::span<double> f, H h) const {
    std::span<double> x(s.x);
    calculate_x(s.t, a_, x);
    // Objective j is 2j times its shape value plus the last reduced coordinate. For example, with
    // m = 2 and h = 0.5, f_2 = 4 * 0.5 + x[1].
    for (std::size_t j = 1; j <= m_; ++j) f[j - 1] = h(x, j) * (2.0 * static_cast<double>(j)) + x[m_ - 1];
}

// WFG1 to WFG3: h_1..h_{M-1} convex and h_M mixed (WFG1) or disc (WFG2);
// all linear for WFG3, whose degeneracy flags give it a one-dimensional front.
void Wfg::eval_wfg1(std::span<const double> z, Scratch& s, std::span<double> f) const {
    const std::span<double> y = normalise(z, s);
    wfg1_t1(y, k_);
    wfg::wfg1_t2(y, k_);
    wfg::wfg1_t3(y);
    wfg::wfg1_t4(y, k_, s.t);
    shape_stage(s, f, [m = m_](std::span<const double> x, std::size_t j) {
        return j < m ? wfg::convex(x, j) : wfg::mixed(x);
    });
}

void Wfg::eval_wfg2(std::span<const double> z, Scratch& s, std::span<double> f) const {
    const std::span<double> y = normalise(z, s);
    wfg1_t1(y, k_);
    const std::size_t len = wfg2_t2(y, k_);
    wfg2_t3(y.first(len), k_, s.t);
    shape_stage(s, f, [m = m_](std::span<const double> x, std::size_t j) {
        return j < m ? wfg::convex(x, j) : wfg::disc(x);
    });
}

void Wfg::eval_wfg3(std::span<const double> z, Scratch& s, std::span<double> f) const {
    const std::span<double> y = normalise(z, s);
    wfg1_t1(y, k_);
    const std::size_t len = wfg2_t2(y, k_);
    wfg2_t3(y.first(len), k_, s.t);
    shape_stage(s, f, [](std::span<const double> x, std::size_t j) { return wfg::linear(x, j); });
}

// WFG4 to WFG9: their transitions, then the concave shape stage.
void Wfg::eval_wfg4(std::span<const double> z, Scratch& s, std::span<double> f) const {
    const std::span<double> y = normalise(z, s);
    wfg4_t1(y);
    wfg2_t3(y, k_, s.t);
    eval_concave(s.t, s.x, f);
}

void Wfg::eval_wfg5(std::span<const double> z, Scratch& s, std::span<double> f) const {
    const std::span<double> y = normalise(z, s);
    wfg5_t1(y);
    wfg2_t3(y, k_, s.t);
    eval_concave(s.t, s.x, f);
}

void Wfg::eval_wfg6(std::span<const double> z, Scratch& s, std::span<double> f) const {
    const std::span<double> y = normalise(z, s);
    wfg1_t1(y, k_);
    wfg6_t2(y, k_, s.t);
    eval_concave(s.t, s.x, f);
}

void Wfg::eval_wfg7(std::span<const double> z, Scratch& s, std::span<double> f) const {
    const std::span<double> y = normalise(z, s);
    wfg::wfg7_t1(y, k_);
    wfg1_t1(y, k_);
    wfg2_t3(y, k_, s.t);
    eval_concave(s.t, s.x, f);
}

void Wfg::eval_wfg8(std::span<const double> z, Scratch& s, std::span<double> f) const {
    const std::span<double> y = normalise(z, s);
    wfg::wfg8_t1(y, k_);
    wfg1_t1(y, k_);
    wfg2_t3(y, k_, s.t);
    eval_concave(s.t, s.x, f);
}

void Wfg::eval_wfg9(std::span<const double> z, Scratch& s, std::span<double> f) const {
    const std::span<double> y = normalise(z, s);
    wfg::wfg9_t1(y);
    wfg::wfg9_t2(y, k_);
    wfg6_t2(y, k_, s.t);
    eval_concave(s.t, s.x, f);
}

std::vector<double> Wfg::eval_one(std::span<const double> z) const {
    // A z shorter than n is a fault, not an error result; n() - 1 is the first index that would be
    // missing.
    if (z.size() < n()) core::index_fault(n() - 1, z.size());
    Scratch s(*this);
    std::vector<double> f(m_);
    eval_into(z, s, f);
    return f;
}

core::Rows Wfg::evaluate_batch(std::span<const Genotype> batch) const {
    core::Rows rows;
    rows.reserve(batch.size());
    Scratch s(*this);
    std::vector<double> z(n());
    for (const Genotype& g : batch) {
        // A genotype fits only when it has exactly n blocks and each block is a float block of
        // size 1. Otherwise its row stays at m infinities.
        bool fits = g.size() == n();
        for (std::size_t i = 0; fits && i < g.size(); ++i) {
            fits = g[i].kind() == BlockKind::Float && g[i].size() == 1;
            if (fits) z[i] = g[i].as_float()[0];
        }
        auto& row = rows.emplace_back(m_, std::numeric_limits<double>::infinity());
        // z may still hold values from an earlier genotype after a failed check, but it is only
        // evaluated when every entry was written.
        if (fits) eval_into(z, s, row);
    }
    return rows;
}

std::vector<double> Wfg::wfg3_front_point(std::size_t m, double t) {
    // The middle coordinates are fixed at 0.5 and the last at 0, so t alone moves the point along
    // WFG3's one-dimensional front.
    std::vector<double> x(m, 0.5);
    x[0] = t;
    x[m - 1] = 0.0;
    std::vector<double> f(m);
    for (std::size_t j = 1; j <= m; ++j) f[j - 1] = 2.0 * static_cast<double>(j) * wfg::linear(x, j);
    return f;
}

std::vector<double> Wfg::wfg_concave_front_point(std::size_t m, std::span<const double> c) {
    std::vector<double> x(c.begin(), c.end());
    // The lattice supplies m - 1 coordinates; padding with 0 sets the last coordinate to 0, which
    // removes the distance term.
    x.resize(m, 0.0);
    std::vector<double> f(m);
    for (std::size_t j = 1; j <= m; ++j) f[j - 1] = 2.0 * static_cast<double>(j) * wfg::concave(x, j);
    return f;
}

std::optional<core::Rows> Wfg::pareto_front(std::size_t n) const {
    core::Rows out;
    // A request for zero points yields an empty front, even for WFG1 and WFG2, which otherwise
    // return no front.
    if (n == 0) return out;
    if (which_ <= 2) return std::nullopt;
    if (which_ == 3) {
        out.reserve(n);
        // Exactly n points, with t running from 0 to 1; n = 1 gives only t = 0.
        for (double t : front_lattice::axis_grid(n)) out.push_back(wfg3_front_point(m_, t));
        return out;
    }
    // The lattice has q^(m-1) points and can exceed n: for m = 3 and n = 10, q = ceil(sqrt(10)) =
    // 4, giving 16 points.
    const std::size_t q = front_lattice::points_per_axis(n, m_);
    const core::Rows coords = front_lattice::cartesian_product(front_lattice::axis_grid(q), m_ - 1);
    out.reserve(coords.size());
    for (const auto& c : coords) out.push_back(wfg_concave_front_point(m_, c));
    return out;
}

}  // namespace movra::problems
