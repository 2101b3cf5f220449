/*
 * CMA-ES split into two cooperating components over one float block: a generator that samples
 * children from a stored mean, step size and covariance, and a replacer that ranks the evaluated
 * children and moves that distribution. All state lives on the context's blackboard under the
 * cma_keys names, and a generate call must precede each replace, since the replacer reads the
 * steps, eigenvectors and rooted eigenvalues the generator just stored. The generator rebuilds the
 * state from the best member whenever the stored mean is missing or has another length. The
 * replacer recomputes the strategy constants from the current lambda and n on every update.
 */
#include "components/cma_es/cma_es.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "components/cma_es/linalg.hpp"
#include "components/common/blocks.hpp"
#include "components/common/params.hpp"
#include "components/swarm/rank.hpp"
#include "core/dist.hpp"
#include "core/fault.hpp"
#include "core/math.hpp"
#include "core/numfmt.hpp"

namespace movra::components {

using core::F64List;
using core::F64Matrix;
using core::Genotype;
namespace keys = cma_keys;

namespace {

constexpr const char* kFloatOnly =
    "internal error: entered unreachable code: gen/cma requires a float-only space (meta().supported_blocks)";
// Floor on the eigenvalues before their square roots, so a tiny or negative eigenvalue left by
// rounding still gives D an entry of at least 1e-10, which the update later divides by.
constexpr double kMinEigen = 1e-20;
// The step size is clamped into [kMinSigma, kMaxSigma] after every update.
constexpr double kMinSigma = 1e-12;
constexpr double kMaxSigma = 1e12;
// one_minus_power stops multiplying once a shrinking power falls to this level.
constexpr double kTinyPower = 0x1p-54;

// The value under `key`, which the pair's contract guarantees.
template <class T>
T& need(core::Blackboard& bb, std::string_view key, std::string_view component) {
    T* v = bb.get_mut<T>(key);
    if (!v) core::fault(std::string(component) + ": blackboard key `" + std::string(key) + "` is missing");
    return *v;
}

// Row-major copy of a square matrix of order n; a ragged row is refused as
// the decomposition refuses it, another order as the product does.
std::vector<double> flat_square(const F64Matrix& m, std::size_t n) {
    for (const auto& row : m)
        if (row.size() != m.size()) core::fault("Matrix must be square");
    if (m.size() != n) core::fault("Dimension mismatch");
    std::vector<double> out(n * n);
    // Row i goes to offsets i*n through i*n + n - 1, e.g. n = 3 puts row 1 at 3..5.
    for (std::size_t i = 0; i < n; ++i) std::copy(m[i].begin(), m[i].end(), out.begin() + static_cast<std::ptrdiff_t>(i * n));
    return out;
}

// `m` resized to rows x cols, keeping its storage where it can.
void reshape(F64Matrix& m, std::size_t rows, std::size_t cols) {
    m.resize(rows);
    for (auto& r : m) r.resize(cols);
}

F64Matrix identity(std::size_t n) {
    F64Matrix id(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) id[i][i] = 1.0;
    return id;
}

// Writes a fresh state around the best member.
void initialise(const core::Population& pop, core::Ctx& ctx, std::optional<double> sigma0, std::size_t n) {
    // The mean starts at the best member's first float block; an empty population has no best
    // index and faults.
    const auto best = pop.best_index();
    if (!best) core::fault("gen/cma requires a non-empty population");
    F64List m = first_floats(core::at(pop.individuals, *best));
    double sigma;
    if (sigma0) {
        sigma = *sigma0;
    } else {
        const core::Block& b = core::at(ctx.space.blocks(), 0);
        if (b.kind != core::BlockKind::Float) core::fault(kFloatOnly);
        // Without sigma0 the step is 0.3 of the first block's width, e.g. bounds [-5, 5] give
        // sigma = 3.
        sigma = (b.fhi - b.flo) * 0.3;
    }
    ctx.bb.insert(keys::kMean, std::move(m));
    ctx.bb.insert(keys::kSigma, sigma);
    ctx.bb.insert(keys::kCov, identity(n));
    ctx.bb.insert(keys::kPs, F64List(n, 0.0));
    ctx.bb.insert(keys::kPc, F64List(n, 0.0));
    // The counter restarts at 0, which resets the normalisation of p_sigma used by the update's
    // h_s test.
    ctx.bb.insert(keys::kGen, std::uint64_t{0});
}

// The matrix under `key`, created empty when absent, for reuse of its storage.
F64Matrix& slot(core::Blackboard& bb, std::string_view key) {
    // An existing matrix is returned as it is, so its rows keep their storage across generations;
    // otherwise an empty one is inserted and the stored copy returned.
    if (F64Matrix* m = bb.get_mut<F64Matrix>(key)) return *m;
    bb.insert(key, F64Matrix{});
    return *bb.get_mut<F64Matrix>(key);
}

std::vector<core::StateReq> state_keys() {
    // The generator declares these nine keys as provided and the replacer declares them as
    // required, so both sides name the same set.
    return {
        core::StateReq::of<F64List>(std::string(keys::kMean)),
        core::StateReq::of<double>(std::string(keys::kSigma)),
        core::StateReq::of<F64Matrix>(std::string(keys::kCov)),
        core::StateReq::of<F64List>(std::string(keys::kPs)),
        core::StateReq::of<F64List>(std::string(keys::kPc)),
        core::StateReq::of<std::uint64_t>(std::string(keys::kGen)),
        core::StateReq::of<F64Matrix>(std::string(keys::kEigB)),
        core::StateReq::of<F64List>(std::string(keys::kEigD)),
        core::StateReq::of<F64Matrix>(std::string(keys::kYs)),
    };
}

void check_length(std::size_t got, std::size_t n) {
    if (got != n) core::fault("Dimension mismatch");
}

}  // namespace

// Constants ------------------------------------------------------------------

CmaConstants CmaConstants::make(std::size_t lambda, std::size_t n_size) {
    CmaConstants k;
    const double n = static_cast<double>(n_size);
    // mu = floor(lambda / 2) and raw weight i is log(mu + 0.5) - log(i + 1); for lambda = 6, mu =
    // 3 and the raw weights are about 1.253, 0.560 and 0.154.
    k.mu = lambda / 2;
    const double top = core::math::log(static_cast<double>(k.mu) + 0.5);
    k.weights.resize(k.mu);
    double sum = 0.0;
    for (std::size_t i = 0; i < k.mu; ++i) {
        k.weights[i] = top - core::math::log(static_cast<double>(i + 1));
        sum = sum + k.weights[i];
    }
    double squares = 0.0;
    for (double& w : k.weights) {
        // Normalised to sum 1, the lambda = 6 weights become about 0.637, 0.285 and 0.078, giving
        // mu_eff = 1 / sum w^2, about 2.03.
        w = w / sum;
        squares = squares + w * w;
    }
    const double me = 1.0 / squares;
    k.mu_eff = me;
    // For lambda = 6 and n = 2: c_sigma = 4.03 / 9.03, about 0.446; c_1 = 2 / 12.92, about 0.155;
    // chi_n, about 1.254.
    k.c_sigma = (me + 2.0) / ((me + n) + 5.0);
    k.d_sigma = (2.0 * std::fmax(0.0, std::sqrt((me - 1.0) / (n + 1.0)) - 1.0) + 1.0) + k.c_sigma;
    k.c_c = (me / n + 4.0) / ((me + me) / n + (n + 4.0));
    k.c_1 = 2.0 / ((n + 1.3) * (n + 1.3) + me);
    // c_mu is capped at 1 - c_1, so keep = 1 - c_1 - c_mu in the update is never negative.
    k.c_mu = std::fmin(1.0 - k.c_1, (2.0 * (1.0 / me + (me - 2.0))) / ((n + 2.0) * (n + 2.0) + me));
    k.chi_n = std::sqrt(n) * ((1.0 - 1.0 / (4.0 * n)) + 1.0 / (21.0 * n * n));
    k.h_threshold = (2.0 / (n + 1.0) + 1.4) * k.chi_n;
    return k;
}

double one_minus_power(double x, std::int32_t e) {
    // The magnitude of e is taken in unsigned arithmetic, so e = INT32_MIN gives a count of 2^31
    // without signed overflow.
    const std::uint32_t count = e < 0 ? 0u - static_cast<std::uint32_t>(e) : static_cast<std::uint32_t>(e);
    const bool shrinking = x >= 0.0 && x < 1.0;
    double r = 1.0;
    for (std::uint32_t i = 0; i < count; ++i) {
        r = r * x;
        // For e >= 0 the answer is already 1. For e < 0 the loop goes on, since 1/r keeps growing,
        // and once r reaches 0 the result is 1 - inf = -inf. E.g. x = 0.5, e = 2 gives 0.75.
        if (shrinking && r <= kTinyPower) {
            if (e >= 0) return 1.0;
            if (r == 0.0) break;  // stays 0 from here on
        }
    }
    return 1.0 - (e < 0 ? 1.0 / r : r);
}

// Sampling -------------------------------------------------------------------

core::Result<CmaGenerator, core::ComponentError> CmaGenerator::from_params(const core::json::Value& p) {
    const params::NullableReal s = params::nullable_real(p, "sigma0");
    if (s.refused) return core::unexpected(params::invalid(kName, "sigma0 must be a number"));
    // Written as a negation so NaN, which fails every comparison, is refused too.
    if (s.value && !(std::isfinite(*s.value) && *s.value > 0.0))
        return core::unexpected(
            params::invalid(kName, "sigma0 must be finite and > 0: " + core::format_real(*s.value)));
    return CmaGenerator(s.value);
}

core::ComponentMeta CmaGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"float"}).with_provides(state_keys()).with_min_pop(2);
}

core::Result<void, core::ComponentError> CmaGenerator::validate_space(const core::SearchSpace& s) const {
    return check_one_float_block(s, kName);
}

std::vector<Genotype> CmaGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const std::size_t lambda = pop.size();
    if (lambda <= 1) core::fault("gen/cma requires a population of at least 2 (lambda=" + std::to_string(lambda) + ")");
    // n is the length of the first member's first float block.
    const std::size_t n = first_floats(core::at(pop.individuals, 0)).size();
    core::Blackboard& bb = ctx.bb;

    const F64List* stored = bb.get<F64List>(keys::kMean);
    // A length change also re-initialises, so a new dimension restarts the whole state instead of
    // mixing sizes.
    if (!stored || stored->size() != n) initialise(pop, ctx, sigma0_, n);
    const F64List& m = need<F64List>(bb, keys::kMean, kName);
    const double sigma = need<double>(bb, keys::kSigma, kName);
    const F64Matrix& cov = need<F64Matrix>(bb, keys::kCov, kName);
    check_length(m.size(), n);

    // The covariance is decomposed anew on every call, and eig.vectors comes back flat, n values
    // per eigenvector.
    const linalg::FlatEigen eig = linalg::eigh_jacobi_flat(flat_square(cov, n), n);
    F64List D(n);
    for (std::size_t i = 0; i < n; ++i) D[i] = std::sqrt(std::fmax(eig.values[i], kMinEigen));

    // The distribution object is shared across calls, but every draw comes from ctx.rng, so the
    // caller's stream decides the values.
    static const core::Distribution kNormal = core::Distribution::gaussian(0.0, 1.0);
    F64Matrix& ys = slot(bb, keys::kYs);
    reshape(ys, lambda, n);
    std::vector<double> d(n);
    std::vector<Genotype> children;
    children.reserve(lambda);
    for (std::size_t k = 0; k < lambda; ++k) {
        for (std::size_t i = 0; i < n; ++i) d[i] = D[i] * kNormal.sample(ctx.rng);
        std::vector<double>& y = ys[k];
        // y_k is written into row k of the stored steps, so the replacer can find child k's step
        // at the same index.
        linalg::mat_vec_columns(eig.vectors, d, y);
        // Children start from ctx.spare(); the replacer hands the outgoing members back through
        // ctx.recycle.
        Genotype child = ctx.spare();
        std::vector<double>& x = one_float_block(child, n);
        // E.g. m = (1,1), sigma = 0.5 and y = (2,-2) give x = (2,0).
        for (std::size_t i = 0; i < n; ++i) x[i] = sigma * y[i] + m[i];
        children.push_back(std::move(child));
    }

    // B's columns are the eigenvectors, the rows of eig.vectors.
    F64Matrix& b = slot(bb, keys::kEigB);
    reshape(b, n, n);
    for (std::size_t t = 0; t < n; ++t)
        for (std::size_t c = 0; c < n; ++c) b[t][c] = eig.vectors[c * n + t];
    // D is moved in only after the sampling loop has finished with it.
    bb.insert(keys::kEigD, std::move(D));
    return children;
}

// Update ---------------------------------------------------------------------

core::ComponentMeta CmaUpdateReplacer::meta() const {
    return core::ComponentMeta(kName).with_blocks({"float"}).with_requires(state_keys());
}

void CmaUpdateReplacer::replace(core::Population& pop, std::vector<Genotype> offspring,
                                std::vector<double> fitness, core::Ctx& ctx) const {
    const std::size_t lambda = offspring.size();
    // An empty offspring list faults through index_fault before anything is read.
    if (lambda == 0) core::index_fault(0, 0);
    if (fitness.size() != lambda) core::index_fault(std::min(fitness.size(), lambda), std::min(fitness.size(), lambda));
    // Comma selection: the children become the population whatever else
    // happens, and the former members are given back for the next children.
    auto take_children = [&] {
        pop.individuals.swap(offspring);
        pop.fitness = std::move(fitness);
        ctx.recycle(std::move(offspring));
    };
    bool flat = true;
    // NaN never equals itself, so a NaN anywhere, the first value included, makes the generation
    // count as not flat and the update runs.
    for (double f : fitness) flat = flat && f == fitness[0];
    if (flat) return take_children();
    const std::size_t n = first_floats(offspring[0]).size();
    const CmaConstants k = CmaConstants::make(lambda, n);
    core::Blackboard& bb = ctx.bb;
    const F64Matrix& Y = need<F64Matrix>(bb, keys::kYs, kName);
    const F64Matrix& B = need<F64Matrix>(bb, keys::kEigB, kName);
    const F64List& D = need<F64List>(bb, keys::kEigD, kName);
    F64List& m = need<F64List>(bb, keys::kMean, kName);
    double& sigma = need<double>(bb, keys::kSigma, kName);
    F64Matrix& C = need<F64Matrix>(bb, keys::kCov, kName);
    F64List& ps = need<F64List>(bb, keys::kPs, kName);
    F64List& pc = need<F64List>(bb, keys::kPc, kName);
    std::uint64_t& gen = need<std::uint64_t>(bb, keys::kGen, kName);
    // All lengths are checked before any state is written, so a mismatch faults with the
    // distribution untouched.
    check_length(m.size(), n);
    check_length(ps.size(), n);
    check_length(pc.size(), n);
    check_length(D.size(), n);
    check_length(B.size(), n);
    check_length(C.size(), n);
    for (const auto& row : B) check_length(row.size(), n);
    for (const auto& row : C)
        if (row.size() != n) core::fault("Matrix must be square");

    // Ranking: fitness order, NaN last, ties by position.
    const std::vector<std::size_t> order = swarm::rank_ascending(fitness);
    std::vector<const std::vector<double>*> best(k.mu);
    for (std::size_t j = 0; j < k.mu; ++j) {
        const std::size_t child = order[j];
        // Child indices are offspring positions; a child with no stored row faults with both
        // counts in the message.
        if (child >= Y.size())
            core::fault("replace/cma-update: child " + std::to_string(child) + " has no stored step (" +
                        std::to_string(Y.size()) + " stored)");
        best[j] = &Y[child];
        check_length(best[j]->size(), n);
    }

    std::vector<double> yw(n, 0.0);
    for (std::size_t j = 0; j < k.mu; ++j)
        for (std::size_t i = 0; i < n; ++i) yw[i] = (*best[j])[i] * k.weights[j] + yw[i];

    for (std::size_t i = 0; i < n; ++i) m[i] = yw[i] * sigma + m[i];
    // The mean stays in the box; a mean moved back onto a face (or a NaN)
    // restarts both paths.
    const core::Block& box = core::at(ctx.space.blocks(), 0);
    if (box.kind != core::BlockKind::Float) core::fault(kFloatOnly);
    if (ctx.space.blocks().size() != 1 || box.n != n)
        core::fault("replace/cma-update: the mean has " + std::to_string(n) + " coordinates, the space " +
                    std::to_string(ctx.space.dim()));
    bool moved = false;
    for (double& v : m) {
        // A NaN coordinate is left as NaN but still restarts both paths.
        if (std::isnan(v)) moved = true;
        else if (v < box.flo) v = box.flo, moved = true;
        else if (v > box.fhi) v = box.fhi, moved = true;
    }
    if (moved) {
        std::fill(ps.begin(), ps.end(), 0.0);
        std::fill(pc.begin(), pc.end(), 0.0);
    }

    // z_w = B D^-1 B^T y_w.
    std::vector<double> u(n, 0.0);
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t i = 0; i < n; ++i) u[i] = u[i] + B[r][i] * yw[r];
    // As written by generate, every D entry is at least 1e-10, so this division never meets zero.
    for (std::size_t i = 0; i < n; ++i) u[i] = u[i] / D[i];
    const std::vector<double> zw = linalg::mat_vec(B, u);

    const double ps_rate = std::sqrt(((2.0 - k.c_sigma) * k.c_sigma) * k.mu_eff);
    double norm2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        ps[i] = zw[i] * ps_rate + ps[i] * (1.0 - k.c_sigma);
        norm2 = norm2 + ps[i] * ps[i];
    }
    const double ps_norm = std::sqrt(norm2);
    // At gen = 0 the exponent is 2, so the normaliser is 1 - (1 - c_sigma)^2.
    const auto exponent = static_cast<std::int32_t>(static_cast<std::uint32_t>(2 * (gen + 1)));
    // h_s stays 1 while the normalised |p_sigma| is under h_threshold; at 0 it stops p_c from
    // taking in y_w.
    const double hs = ps_norm / std::sqrt(one_minus_power(1.0 - k.c_sigma, exponent)) < k.h_threshold ? 1.0 : 0.0;
    const double pc_rate = std::sqrt(((2.0 - k.c_c) * k.c_c) * k.mu_eff) * hs;
    for (std::size_t i = 0; i < n; ++i) pc[i] = yw[i] * pc_rate + pc[i] * (1.0 - k.c_c);

    // C' = C (1 - c_1 - c_mu) + c_1 pc pc^T + C c_1 (1 - h_s) c_c (2 - c_c)
    // + sum_j w_j c_mu y_j y_j^T, entry by entry in that order, in place.
    const double keep = (1.0 - k.c_1) - k.c_mu;
    // lost is zero when h_s = 1; when h_s = 0 it adds back c_1 c_c (2 - c_c) C.
    const double lost = (2.0 - k.c_c) * ((k.c_1 * (1.0 - hs)) * k.c_c);
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<double>& row = C[i];
        const double h = pc[i] * k.c_1;
        for (std::size_t j = 0; j < n; ++j) {
            const double c = row[j];
            // Entry (i, j) becomes C_ij lost + c_1 pc_i pc_j + C_ij keep.
            row[j] = c * lost + (pc[j] * h + c * keep);
        }
    }
    for (std::size_t j = 0; j < k.mu; ++j) linalg::rank_one_update(C, k.weights[j] * k.c_mu, *best[j]);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) C[i][j] = C[j][i] = (C[i][j] + C[j][i]) * 0.5;

    // sigma grows when |p_sigma| exceeds chi_n and shrinks when it falls short; ps_norm = chi_n
    // leaves it unchanged.
    double s = sigma * core::math::exp((ps_norm / k.chi_n - 1.0) * (k.c_sigma / k.d_sigma));
    if (s < kMinSigma) s = kMinSigma;
    else if (s > kMaxSigma) s = kMaxSigma;
    sigma = s;
    gen = gen + 1;
    // This must come last, since it moves offspring and fitness, which the ranking and the length
    // read above still used.
    take_children();
}

void register_cma_es(core::Registry& registry) {
    // The generator is added before its replacer.
    registry.add<core::Generator, CmaGenerator>();
    registry.add<core::Replacer, CmaUpdateReplacer>();
}

}  // namespace movra::components
