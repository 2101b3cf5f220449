// Fixtures shared by the tests of the genetic operators: a population of
// one-block members, the refusal of a parameter set, the text of the fault a
// call ends in, and children compared bit for bit.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/fault.hpp"
#include "core/json.hpp"
#include "core/problem.hpp"
#include "core/space.hpp"
#include "core/spec.hpp"
#include "ga_support.hpp"

namespace gatest {

// One member per entry, each a single block made by `make`, all worth 0.
template <class T>
core::Population one_block_pop(std::vector<std::vector<T>> members, core::BlockValues (*make)(std::vector<T>)) {
    std::vector<core::Genotype> g;
    for (auto& m : members) g.push_back({make(std::move(m))});
    return population(std::move(g), std::vector<double>(members.size(), 0.0));
}

// The error G::from_params gives for `params`; an unknown-kind error naming
// nothing when it builds.
template <class G>
core::ComponentError refusal(core::json::Object params) {
    auto r = G::from_params(core::json::Value(std::move(params)));
    if (r.has_value()) return core::ComponentError::unknown_kind("");
    return r.error();
}

// The message of the fault `f` ends in, or "no fault".
inline std::string fault_text(const std::function<void()>& f) {
    try {
        f();
    } catch (const core::Fault& e) {
        return e.what();
    }
    return "no fault";
}

// Genotypes compared block by block, Float blocks bit for bit (NaN and signed
// zeros included).
inline bool same_bits(const core::Genotype& a, const core::Genotype& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind() != b[i].kind()) return false;
        if (a[i].kind() != core::BlockKind::Float) {
            if (!(a[i] == b[i])) return false;
            continue;
        }
        const auto& x = a[i].as_float();
        const auto& y = b[i].as_float();
        if (x.size() != y.size() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) != 0)
            return false;
    }
    return true;
}

inline bool same_bits(const std::vector<core::Genotype>& a, const std::vector<core::Genotype>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_bits(a[i], b[i])) return false;
    return true;
}

}  // namespace gatest
