// How every built-in factory reads its parameters: keys are looked up in the
// params object (a non-object has no keys); reals accept any JSON number and
// fall back to their default otherwise; integer keys count only a JSON
// integer >= 0 written without fraction or exponent; text keys only a string.
// A refused value is reported as ComponentError::InvalidParam naming the
// component being built. Also the readers of settings many components share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "components/common/selection.hpp"
#include "core/json.hpp"
#include "core/spec.hpp"

namespace movra::components::params {

using core::json::Value;

// The member under `key`, or nullptr when absent or when `p` is no object.
inline const Value* lookup(const Value& p, std::string_view key) { return p.find(key); }

// A real-valued key: any number, converted to the nearest double; absent or
// not a number gives nothing.
inline std::optional<double> opt_real(const Value& p, std::string_view key) {
    const Value* v = lookup(p, key);
    if (v && v->is_number()) return v->to_f64();
    return std::nullopt;
}

inline double real(const Value& p, std::string_view key, double def) {
    return opt_real(p, key).value_or(def);
}

// A real key that is stricter about its type: absent and null both mean
// unset, a number is read, anything else is refused.
struct NullableReal {
    bool refused = false;          // present, not null and not a number
    std::optional<double> value;   // set only for a number
};

inline NullableReal nullable_real(const Value& p, std::string_view key) {
    const Value* v = lookup(p, key);
    if (!v || v->is_null()) return {};
    if (v->is_number()) return {false, v->to_f64()};
    return {true, std::nullopt};
}

// An integer key: only a non-negative integer literal counts; anything else
// (negative, fraction or exponent, non-number) counts as absent. The reader
// keeps non-negative integers unsigned, but a value built in code from a
// signed integer may hold one as signed: it counts all the same.
inline std::optional<std::uint64_t> integer(const Value& p, std::string_view key) {
    const Value* v = lookup(p, key);
    if (v && v->is_u64()) return v->as_u64();
    if (v && v->is_i64() && v->as_i64() >= 0) return static_cast<std::uint64_t>(v->as_i64());
    return std::nullopt;
}

// A text key: only a JSON string counts.
inline std::optional<std::string_view> text(const Value& p, std::string_view key) {
    const Value* v = lookup(p, key);
    if (v && v->is_string()) return std::string_view(v->as_string());
    return std::nullopt;
}

// The crossover probability: "p_c", or "pc" only when "p_c" is absent
// altogether (a "p_c" that is not a number takes the default).
inline double crossover_prob(const Value& p, double def) {
    if (lookup(p, "p_c")) return real(p, "p_c", def);
    return real(p, "pc", def);
}

inline core::ComponentError invalid(std::string_view component, std::string message) {
    return core::ComponentError::invalid_param(std::string(component), std::move(message));
}

// A probability that must lie in [0, 1] (NaN refused): the error reads
// "<label> outside [0,1]: <value>".
std::optional<core::ComponentError> check_unit(double value, std::string_view label, std::string_view component);

// The settings of a generator that breeds tournament pairs: the tournament
// size and the crossover probability. The genetic generators take them as a
// base, so that they read as their own fields (g.k, g.p_c).
struct PairSettings {
    std::uint64_t k = 2;
    double p_c = 0.9;
};

// The per-gene mutation probability of a genetic generator; unset means one
// over the number of genes (per_gene_rate). Taken as a base like PairSettings.
struct MutationSettings {
    std::optional<double> p_m;
};

// The settings the pairwise genetic generators share: "tournament_k" into
// g.k, then the crossover probability ("p_c", else "pc"; `default_p_c`
// otherwise) into g.p_c, refused outside [0, 1] under `label`. The first
// refusal is returned, naming G::kName.
template <class G>
std::optional<core::ComponentError> read_pair_settings(const Value& p, G& g, double default_p_c,
                                                       std::string_view label) {
    auto k = read_tournament_k(p, G::kName);
    if (!k) return k.error();
    g.k = *k;
    g.p_c = crossover_prob(p, default_p_c);
    return check_unit(g.p_c, label, G::kName);
}

// "p_m" into g.p_m: absent or not a number leaves it unset; a number outside
// [0, 1] is refused.
template <class G>
std::optional<core::ComponentError> read_mutation_prob(const Value& p, G& g) {
    g.p_m = opt_real(p, "p_m");
    if (g.p_m) return check_unit(*g.p_m, "p_m", G::kName);
    return std::nullopt;
}

}  // namespace movra::components::params
