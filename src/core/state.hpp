// The run blackboard: typed values under text keys, shared by the components
// of one run. Components keep what they carry between generations here, under
// keys their metadata declares with a type tag.
#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/space.hpp"

namespace movra::core {

// An unsigned size, kept apart from u64 so the two tags stay distinct.
struct Usize {
    std::uint64_t value = 0;
    // The defaulted comparison compares the single wrapped value.
    auto operator<=>(const Usize&) const = default;
};

using F64List = std::vector<double>;
using F64Matrix = std::vector<std::vector<double>>;
using GenotypeList = std::vector<Genotype>;

// Only the specializations below define `name`, so StateReq::of<T> compiles only for those seven
// types.
template <class T>
struct TypeTag;
template <> struct TypeTag<double> { static constexpr std::string_view name = "f64"; };
template <> struct TypeTag<std::uint64_t> { static constexpr std::string_view name = "u64"; };
template <> struct TypeTag<std::uint8_t> { static constexpr std::string_view name = "u8"; };
template <> struct TypeTag<Usize> { static constexpr std::string_view name = "usize"; };
template <> struct TypeTag<F64List> { static constexpr std::string_view name = "f64-list"; };
template <> struct TypeTag<F64Matrix> { static constexpr std::string_view name = "f64-matrix"; };
template <> struct TypeTag<GenotypeList> { static constexpr std::string_view name = "genotype-list"; };

// Pairs a key with the tag of the type stored under it. The SpecError cases name the reader's tag
// as expected and the provider's tag as found.
struct StateReq {
    std::string key;
    std::string type_tag;

    template <class T>
    static StateReq of(std::string key) {
        return {std::move(key), std::string(TypeTag<T>::name)};
    }
    bool operator==(const StateReq&) const = default;
};

// Keeps values as std::any under string keys. get and get_mut return null both when the key is
// absent and when the stored type is not exactly T.
class Blackboard {
public:
    template <class T>
    void insert(std::string_view key, T value) {
        // Replaces any existing value under the key, whatever its type.
        map_.insert_or_assign(std::string(key), std::any(std::move(value)));
    }
    template <class T>
    const T* get(std::string_view key) const {
        // The map is keyed by std::string, so each lookup builds a string from the view.
        auto it = map_.find(std::string(key));
        // The pointer form of any_cast yields null on a type mismatch. For example, a double
        // inserted under a key and read as std::uint64_t gives nullptr.
        return it == map_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    template <class T>
    T* get_mut(std::string_view key) {
        auto it = map_.find(std::string(key));
        return it == map_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    // Checks presence only, not the stored type.
    bool contains(std::string_view key) const { return map_.count(std::string(key)) != 0; }
    void put_raw(std::string_view key, std::any value) {
        map_.insert_or_assign(std::string(key), std::move(value));
    }
    // Removes the entry and hands back its value. nullopt means the key was absent, which stays
    // distinct from a key holding an empty any.
    std::optional<std::any> take_raw(std::string_view key) {
        auto it = map_.find(std::string(key));
        if (it == map_.end()) return std::nullopt;
        std::any v = std::move(it->second);
        map_.erase(it);
        return v;
    }

private:
    std::unordered_map<std::string, std::any> map_;
};

}  // namespace movra::core
