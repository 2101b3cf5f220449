// Fixtures shared by the tests of the genetic operators (NSGA-II's included):
// a population of one-block members, the refusal of a parameter set, the text
// of the fault a call ends in, children compared bit for bit, and streams:
// the draws taken between two states, a stream whose next draws are chosen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/problem.hpp"
#include "core/rng.hpp"
#include "core/space.hpp"
#include "core/spec.hpp"
#include "ga_support.hpp"
#include "support/oracle_files.hpp"

namespace gatest {

// The message of the fault a call ends in, or "no fault"; genotypes compared
// block by block, Float blocks bit for bit (NaN and signed zeros included).
using testkit::fault_text;
using testkit::same_bits;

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

// The number of 64-bit outputs taken from `before` to reach `after`.
inline std::size_t draws_between(core::RngStream before, const core::RngStream& after) {
    for (std::size_t n = 0; n < 100000; ++n) {
        if (before == after) return n;
        before.next_u64();
    }
    return SIZE_MAX;
}

// A stream whose next uniform draws satisfy the given predicates, in order.
template <class... P>
core::RngStream stream_where(P... preds) {
    for (std::uint64_t seed = 0;; ++seed) {
        core::RngStream r = core::RngStream::from_master(seed, {31});
        core::RngStream probe = r;
        if ((preds(probe.next_f64()) && ...)) return r;
    }
}

}  // namespace gatest
