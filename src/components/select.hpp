// Parent selection shared by the pairwise genetic generators: the
// k-tournament, and the reading of the parameters those generators share
// (tournament size, crossover and mutation probabilities).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "components/params.hpp"
#include "core/component.hpp"
#include "core/json.hpp"
#include "core/problem.hpp"
#include "core/result.hpp"
#include "core/rng.hpp"
#include "core/spec.hpp"

namespace movra::components {

// Index of the winner of a k-tournament: k draws with replacement below the
// population size, the first drawn is the incumbent, a later one replaces it
// only when its fitness is strictly lower; ties keep the incumbent. NaN never
// wins: it never replaces a number, and any number replaces a NaN incumbent.
std::size_t tournament_select(const core::Population& pop, std::uint64_t k, core::RngStream& rng);

// "tournament_k": a non-negative JSON integer, 2 otherwise; 0 is refused.
core::Result<std::uint64_t, core::ComponentError> read_tournament_k(const core::json::Value& params,
                                                                   std::string_view component);

// A probability that must lie in [0, 1] (NaN refused): the error reads
// "<label> outside [0,1]: <value>".
std::optional<core::ComponentError> check_unit(double value, std::string_view label,
                                               std::string_view component);

// "tournament_k" into g.k, then the crossover probability ("p_c", else "pc";
// `default_p_c` otherwise) into g.p_c, refused outside [0, 1] under `label`.
// The first refusal is returned, naming G::kName.
template <class G>
std::optional<core::ComponentError> read_pair_settings(const core::json::Value& p, G& g, double default_p_c,
                                                       std::string_view label) {
    auto k = read_tournament_k(p, G::kName);
    if (!k) return k.error();
    g.k = *k;
    g.p_c = params::crossover_prob(p, default_p_c);
    return check_unit(g.p_c, label, G::kName);
}

// "p_m" into g.p_m: absent or not a number leaves it unset; a number outside
// [0, 1] is refused.
template <class G>
std::optional<core::ComponentError> read_mutation_prob(const core::json::Value& p, G& g) {
    g.p_m = params::opt_real(p, "p_m");
    if (g.p_m) return check_unit(*g.p_m, "p_m", G::kName);
    return std::nullopt;
}

// A one-block genotype that takes the values over (a braced list would copy).
inline core::Genotype one_block(core::BlockValues values) {
    core::Genotype g;
    g.reserve(1);
    g.push_back(std::move(values));
    return g;
}

// The factory of a parameterised generator: its from_params, boxed.
template <class G>
core::Built<core::Generator> generator_factory(const core::json::Value& params) {
    auto g = G::from_params(params);
    if (!g) return core::unexpected(std::move(g).error());
    return std::unique_ptr<core::Generator>(std::make_unique<G>(std::move(*g)));
}

}  // namespace movra::components
