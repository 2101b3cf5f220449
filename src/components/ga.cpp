#include "components/ga.hpp"

#include <cmath>

#include "components/nsga2_ops.hpp"
#include "components/params.hpp"
#include "components/select.hpp"
#include "core/fault.hpp"

namespace movra::components {

using core::Genotype;

core::Result<GaRealGenerator, core::ComponentError> GaRealGenerator::from_params(
    const core::json::Value& p) {
    GaRealGenerator g;
    auto k = read_tournament_k(p, kName);
    if (!k) return core::unexpected(k.error());
    g.k = *k;
    g.p_c = params::crossover_prob(p, 0.9);
    if (auto e = check_unit(g.p_c, "pc", kName)) return core::unexpected(std::move(*e));
    g.p_m = params::opt_real(p, "pm_per_gene");
    g.eta_c = params::real(p, "eta_c", 15.0);
    g.eta_m = params::real(p, "eta_m", 20.0);
    return g;
}

core::ComponentMeta GaRealGenerator::meta() const {
    return core::ComponentMeta(kName).with_blocks({"float"});
}

core::Result<void, core::ComponentError> GaRealGenerator::validate_space(
    const core::SearchSpace& s) const {
    if (s.blocks().size() != 1 || s.blocks()[0].kind != core::BlockKind::Float)
        return core::unexpected(params::invalid(kName, "real-coded operators require a single Float block"));
    return {};
}

std::vector<Genotype> GaRealGenerator::generate(const core::Population& pop, core::Ctx& ctx) const {
    const core::Block& block = core::at(ctx.space.blocks(), 0);
    if (block.kind != core::BlockKind::Float)
        core::fault("real-coded operators require a single Float block");
    const double lo = block.flo, hi = block.fhi, span = hi - lo;
    const std::size_t n = block.n;
    const double p_m = this->p_m ? *this->p_m : 1.0 / static_cast<double>(n);
    const std::size_t count = pop.individuals.size();
    std::vector<Genotype> out;
    if (count == 0) return out;
    out.reserve(count);
    const double e_c = 1.0 / (eta_c + 1.0);
    const double a_m = eta_m + 1.0;
    const double e_m = 1.0 / a_m;
    core::RngStream& rng = ctx.rng;

    auto mutate = [&](std::vector<double>& c) {
        for (double& gene : c) {
            if (!(rng.next_f64() < p_m)) continue;
            const double u = rng.next_f64();
            // Genes left outside the bounds by crossover are brought inside
            // first, so the power never sees a negative base.
            const double y = clamp_bounded(gene, lo, hi);
            double dq;
            if (u <= 0.5) {
                const double d1 = (y - lo) / span;
                const double v = std::pow(1.0 - d1, a_m) * (1.0 - (u + u)) + (u + u);
                dq = std::pow(v, e_m) - 1.0;
            } else {
                const double d2 = (hi - y) / span;
                const double v = std::pow(1.0 - d2, a_m) * ((u + u) - 1.0) + ((1.0 - u) + (1.0 - u));
                dq = 1.0 - std::pow(v, e_m);
            }
            gene = clamp_bounded(y + dq * span, lo, hi);
        }
    };

    while (out.size() < count) {
        const std::size_t i1 = tournament_select(pop, k, rng);
        const std::size_t i2 = tournament_select(pop, k, rng);
        const std::vector<double>& x1 = core::at(core::at(pop.individuals, i1), 0).as_float();
        const std::vector<double>& x2 = core::at(core::at(pop.individuals, i2), 0).as_float();
        std::vector<double> c1 = x1, c2 = x2;
        if (rng.next_f64() < p_c && n > 0) {
            if (x1.size() < n) core::index_fault(x1.size(), x1.size());
            if (x2.size() < n) core::index_fault(x2.size(), x2.size());
            for (std::size_t i = 0; i < n; ++i) {
                const double ui = rng.next_f64();
                const double base = ui <= 0.5 ? ui + ui : 1.0 / ((1.0 - ui) + (1.0 - ui));
                const double beta = std::pow(base, e_c);
                c1[i] = ((1.0 + beta) * x1[i] + (1.0 - beta) * x2[i]) * 0.5;
                c2[i] = ((1.0 - beta) * x1[i] + (1.0 + beta) * x2[i]) * 0.5;
            }
        }
        mutate(c1);
        mutate(c2);
        out.push_back(one_block(core::BlockValues::floats(std::move(c1))));
        if (out.size() < count) out.push_back(one_block(core::BlockValues::floats(std::move(c2))));
    }
    return out;
}

void register_ga(core::Registry& registry) {
    registry.register_generator(GaRealGenerator::kName, generator_factory<GaRealGenerator>);
}

}  // namespace movra::components
