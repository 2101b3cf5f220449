// Differential evolution on one Float block: classic DE (rand/1/bin and
// best/1/bin) and jDE, whose members carry their own F and CR, plus the
// helpers the SHADE family builds on (the space check, the shared index draws,
// binomial crossover, required blackboard keys).
// Registry names: "gen/de", "gen/de-jde", "adapter/jde-commit".
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "components/common/blocks.hpp"
#include "components/common/local_stream.hpp"
#include "core/component.hpp"
#include "core/fault.hpp"
#include "core/rng.hpp"
#include "core/state.hpp"

namespace movra::components {

// The spaces the DE family takes: exactly one Float block of at least one
// value. Several Float blocks, no block or an empty block are refused in
// `component`'s name; a space with a block of another kind is left to spec
// validation's block-kind check.
core::Result<void, core::ComponentError> check_de_space(const core::SearchSpace& s, std::string_view component);

namespace de {

// `v` when it holds at least `d` values; an index fault otherwise.
inline const std::vector<double>& with_at_least(const std::vector<double>& v, std::size_t d) {
    if (v.size() < d) core::index_fault(d - 1, v.size());
    return v;
}

// A population below four members, which no DE variant can vary: the fault
// "<component> requires a population of at least 4 (pop_size=<np>)".
void require_four(std::string_view component, std::size_t np);

// Uniform draws below one bound, the very draws RngStream::next_below gives
// (same rejection zone, same raw draws, same remainder), with the zone worked
// out once for the many draws a generation makes below the same bound. A
// bound of 0 is the stream's fault, raised before any draw.
class Below {
public:
    Below() = default;
    explicit Below(std::uint64_t n) : n_(n), zone_(n == 0 ? 0 : kMax - kMax % n) {}
    std::uint64_t bound() const { return n_; }
    std::uint64_t operator()(core::RngStream& rng) const {
        if (n_ == 0) core::fault("assertion failed: n > 0");
        for (;;) {
            const std::uint64_t x = rng.next_u64();
            if (x < zone_) return x % n_;
        }
    }

private:
    static constexpr std::uint64_t kMax = ~std::uint64_t{0};
    std::uint64_t n_ = 0;
    std::uint64_t zone_ = 0;
};

// Binomial crossover of target `x` with the mutant `mutant(j)`, written into
// `storage` (a spare genotype, made one Float block of D values) and returned:
// j_rand is drawn below D = x.size() first (through `dims`, which is set to
// that bound when it holds another), then one uniform per other coordinate in
// order; a coordinate takes the mutant value when it is j_rand or its uniform
// is below `cr`. D = 0 is the stream's fault on a draw below 0. `mutant` must
// be defined for every j below D: it is evaluated for every coordinate,
// taken or not, so that the choice needs no branch.
template <class Mutant>
core::Genotype binomial_trial(core::Genotype storage, const std::vector<double>& x, double cr,
                              core::RngStream& rng, Below& dims, Mutant&& mutant) {
    const std::size_t d = x.size();
    if (dims.bound() != d) dims = Below(d);
    const auto j_rand = static_cast<std::size_t>(dims(rng));
    const double* xi = x.data();
    double* out = one_float_block(storage, d).data();
    // The uniforms come from a copy held in registers, handed back at the
    // end; the choice is a bit select, as a random branch would mispredict.
    core::RngStream local = rng;
    auto crossed = [&](std::size_t j) {
        const std::uint64_t take = 0 - static_cast<std::uint64_t>(local.next_f64() < cr);
        const std::uint64_t m = std::bit_cast<std::uint64_t>(mutant(j));
        const std::uint64_t t = std::bit_cast<std::uint64_t>(xi[j]);
        out[j] = std::bit_cast<double>((m & take) | (t & ~take));
    };
    for (std::size_t j = 0; j < j_rand; ++j) crossed(j);
    out[j_rand] = mutant(j_rand);
    for (std::size_t j = j_rand + 1; j < d; ++j) crossed(j);
    rng = local;
    return storage;
}

// The trials of one generation, one per target in member order:
// `trial_of(i, rng, members, dims, spare)` builds target i's from the stream
// (held in a local for the loop), the draw below the population size and the
// j_rand draw of binomial_trial, into a spare genotype of the run.
template <class TrialOf>
std::vector<core::Genotype> each_target(std::size_t np, core::Ctx& ctx, TrialOf&& trial_of) {
    LocalStream local(ctx.rng);
    const Below members(np);
    Below dims;
    std::vector<core::Genotype> trials;
    trials.reserve(np);
    for (std::size_t i = 0; i < np; ++i) trials.push_back(trial_of(i, local.rng(), members, dims, ctx.spare()));
    return trials;
}

// The value of type T under `key`; a fault when it is absent or of another
// type.
template <class T>
T& required(core::Blackboard& bb, std::string_view key) {
    T* v = bb.get_mut<T>(key);
    if (!v)
        core::fault("blackboard key `" + std::string(key) + "` does not hold a " +
                    std::string(core::TypeTag<T>::name));
    return *v;
}

}  // namespace de

enum class DeStrategy { Rand1, Best1 };

// One trial per member by DE/rand/1/bin or DE/best/1/bin with fixed F and
// CR. Keeps no state.
class DeGenerator final : public core::Generator {
public:
    static constexpr std::string_view kName = "gen/de";

    // "strategy" ("rand1" or "best1"; "rand1"), "f" (0.5, in [0, 2]),
    // "cr" (0.9, in [0, 1]), checked in that order.
    static core::Result<DeGenerator, core::ComponentError> from_params(const core::json::Value& p);

    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
    core::Result<void, core::ComponentError> validate_space(const core::SearchSpace& s) const override;

    double f = 0.5;
    double cr = 0.9;
    DeStrategy strategy = DeStrategy::Rand1;
};

// jDE: DE/rand/1/bin where every member carries its own F and CR, renewed at
// random (with probabilities tau1 and tau2) before its trial is built. The
// lists live in the blackboard: `jde_f`, `jde_cr`, and the values before this
// generation in `jde_f_prev`, `jde_cr_prev` with the fitness in
// `jde_fit_prev`.
class JdeGenerator final : public core::Generator {
public:
    static constexpr std::string_view kName = "gen/de-jde";

    // "f_lower" (0.1), "f_upper" (0.9), "tau1" (0.1), "tau2" (0.1), checked in
    // that order. A renewed F lies in [f_lower, f_lower + f_upper).
    static core::Result<JdeGenerator, core::ComponentError> from_params(const core::json::Value& p);

    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
    core::Result<void, core::ComponentError> validate_space(const core::SearchSpace& s) const override;

    double f_lower = 0.1;
    double f_upper = 0.9;
    double tau1 = 0.1;
    double tau2 = 0.1;
};

// After the replacer: every member whose fitness still has the bit pattern it
// had when the generator ran (its trial lost) gets its previous F and CR back.
class JdeCommitAdapter final : public core::Adapter {
public:
    static constexpr std::string_view kName = "adapter/jde-commit";
    void adapt(core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override;
};

void register_differential_evolution(core::Registry& registry);

}  // namespace movra::components
