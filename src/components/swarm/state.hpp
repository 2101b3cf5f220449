// The run state swarm components keep between generations: the two value
// types they store in the blackboard (one real per member, one real vector
// per member), how their metadata declares a key, and checked access to a
// stored value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/state.hpp"

namespace movra::components::swarm {

// One real per member ("pso_pbest_f", "abc/trials", ...).
using RealList = core::F64List;
// One real vector per member ("pso_velocity", "mfo/flames", ...).
using RealRows = core::F64Matrix;

// The declaration of a key holding a RealList or RealRows, for
// ComponentMeta::with_requires / with_provides.
inline core::StateReq list_state(std::string key) { return core::StateReq::of<RealList>(std::move(key)); }
inline core::StateReq rows_state(std::string key) { return core::StateReq::of<RealRows>(std::move(key)); }

// The fault "<component> requires state `<key>` (<type tag>), which is
// missing or holds another type".
[[noreturn]] void missing_state(std::string_view component, std::string_view key, std::string_view tag);

// The value of type T under `key`; a missing key, or one holding another
// type, is the fault of missing_state.
template <class T>
T& state_mut(core::Blackboard& bb, std::string_view key, std::string_view component) {
    if (T* v = bb.get_mut<T>(key)) return *v;
    missing_state(component, key, core::TypeTag<T>::name);
}
template <class T>
const T& state(const core::Blackboard& bb, std::string_view key, std::string_view component) {
    if (const T* v = bb.get<T>(key)) return *v;
    missing_state(component, key, core::TypeTag<T>::name);
}

// n vectors of `dim` zeros: the velocities a swarm starts from.
inline RealRows zero_rows(std::size_t n, std::size_t dim) { return RealRows(n, RealList(dim, 0.0)); }

}  // namespace movra::components::swarm
