// Component contracts, their metadata and the registry that builds them by
// name. Components are read-only during runs: whatever they carry from one
// generation to the next lives in the run's blackboard.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/component_error.hpp"
#include "core/json.hpp"
#include "core/problem.hpp"
#include "core/rng.hpp"
#include "core/spares.hpp"
#include "core/spec.hpp"
#include "core/state.hpp"

namespace movra::core {

class BoundaryHandler;

// What every component call receives. Lent for the call only.
struct Ctx {
    const SearchSpace& space;
    RngStream& rng;
    Blackboard& bb;
    Evaluator& eval;
    std::uint64_t iteration;
    // The run's boundary handler and its stream, for a component that
    // evaluates points itself: it repairs them first, as the engine repairs
    // offspring. Absent outside the engine's calls.
    const BoundaryHandler* boundary = nullptr;
    RngStream* boundary_rng = nullptr;
    // The run's spare genotypes. Absent outside the engine's calls: then
    // nothing is kept and every spare is an empty genotype.
    GenotypeSpares* spares = nullptr;

    // Repairs g with the run's boundary handler, drawing from the handler's
    // own stream; without a handler g stays as it is.
    void repair(Genotype& g) const;

    // Storage for a new genotype: one the run dropped earlier, or an empty
    // one. Its values are leftovers: the caller overwrites it whole (a copy
    // assignment `child = parent` reuses the storage).
    Genotype spare() const { return spares ? spares->take() : Genotype{}; }
    // Hands genotypes the caller drops back to the run, for later spares.
    void recycle(Genotype&& g) const {
        if (spares) spares->give(std::move(g));
    }
    void recycle(std::vector<Genotype>&& gs) const {
        if (spares) spares->give(std::move(gs));
    }
};

struct ComponentMeta {
    std::vector<StateReq> requires_;
    std::vector<StateReq> provides;
    std::optional<std::vector<std::string>> blocks;  // absent: every kind
    std::string_view name;
    std::uint64_t min_pop = 1;

    explicit ComponentMeta(std::string_view name) : name(name) {}
    ComponentMeta with_provides(std::vector<StateReq> p) && {
        provides = std::move(p);
        return std::move(*this);
    }
    ComponentMeta with_requires(std::vector<StateReq> r) && {
        requires_ = std::move(r);
        return std::move(*this);
    }
    ComponentMeta with_blocks(std::vector<std::string> b) && {
        blocks = std::move(b);
        return std::move(*this);
    }
    ComponentMeta with_min_pop(std::uint64_t m) && {
        min_pop = m;
        return std::move(*this);
    }
    bool supports_block(std::string_view kind) const {
        if (!blocks) return true;
        for (const auto& b : *blocks)
            if (b == kind) return true;
        return false;
    }
    bool operator==(const ComponentMeta&) const = default;
};

class Initializer {
public:
    virtual ~Initializer() = default;
    virtual std::vector<Genotype> initialize(std::size_t n, Ctx& ctx) const = 0;
    virtual ComponentMeta meta() const = 0;
    // Whether initialize(n) always returns exactly n members. The engine then
    // refuses a population whose evaluation cannot fit the budget before it
    // is made; an initialiser that may return any number is always asked.
    virtual bool returns_requested_count() const { return true; }
};

class Generator {
public:
    virtual ~Generator() = default;
    virtual std::vector<Genotype> generate(const Population& pop, Ctx& ctx) const = 0;
    virtual ComponentMeta meta() const = 0;
    virtual Result<void, ComponentError> validate_space(const SearchSpace&) const { return {}; }
};

class Replacer {
public:
    virtual ~Replacer() = default;
    virtual void replace(Population& pop, std::vector<Genotype> offspring,
                         std::vector<double> offspring_fitness, Ctx& ctx) const = 0;
    virtual ComponentMeta meta() const = 0;
};

class Adapter {
public:
    virtual ~Adapter() = default;
    virtual void adapt(Population& pop, Ctx& ctx) const = 0;
    virtual ComponentMeta meta() const = 0;
};

class Restart {
public:
    virtual ~Restart() = default;
    // Absent: no restart; n: restart with n members, 0 meaning the current size.
    virtual std::optional<std::uint64_t> check(const Population& pop, Ctx& ctx) const = 0;
    virtual ComponentMeta meta() const = 0;
};

class BoundaryHandler {
public:
    virtual ~BoundaryHandler() = default;
    virtual void repair(Genotype& g, const SearchSpace& space, Ctx& ctx) const = 0;
    virtual ComponentMeta meta() const = 0;
};

inline void Ctx::repair(Genotype& g) const {
    if (!boundary || !boundary_rng) return;
    Ctx handler_ctx{space, *boundary_rng, bb, eval, iteration, nullptr, nullptr, spares};
    boundary->repair(g, space, handler_ctx);
}

template <class C>
using Built = Result<std::unique_ptr<C>, ComponentError>;
template <class C>
using Factory = std::function<Built<C>(const json::Value& params)>;

// A new component of type T boxed behind its contract C, as factories return it.
template <class C, class T, class... Args>
Built<C> make_built(Args&&... args) {
    return std::unique_ptr<C>(std::make_unique<T>(std::forward<Args>(args)...));
}

// The six roles, one per contract and one map of the registry each, in the
// registry's order.
enum class Role { Initializer, Generator, Replacer, Boundary, Adapter, Restart };

// The role of contract C.
template <class C>
constexpr Role role_of() {
    if constexpr (std::is_same_v<C, Initializer>) return Role::Initializer;
    else if constexpr (std::is_same_v<C, Generator>) return Role::Generator;
    else if constexpr (std::is_same_v<C, Replacer>) return Role::Replacer;
    else if constexpr (std::is_same_v<C, BoundaryHandler>) return Role::Boundary;
    else if constexpr (std::is_same_v<C, Adapter>) return Role::Adapter;
    else {
        static_assert(std::is_same_v<C, Restart>, "not a component contract");
        return Role::Restart;
    }
}

// The factory of component type T behind contract C. A type with a
// `static Result<T, ComponentError> from_params(const json::Value&)` is built
// from it (its error is passed on unchanged); any other type is
// default-constructed and its parameters are ignored.
template <class C, class T>
Built<C> build_component(const json::Value& params) {
    static_assert(std::is_base_of_v<C, T>, "the component type must implement the contract");
    if constexpr (requires { T::from_params(params); }) {
        auto made = T::from_params(params);
        if (!made) return unexpected(std::move(made).error());
        return make_built<C, T>(std::move(*made));
    } else {
        return make_built<C, T>();
    }
}

// Component factories by role and name. A name is looked up in its role's
// map only, by exact text; registering a name again in the same role
// replaces its factory. The registry also remembers the order of
// registration, for listing.
class Registry {
public:
    // One registration as listed: the role and the name.
    struct Entry {
        Role role;
        std::string name;
        bool operator==(const Entry&) const = default;
    };

    // Registers component type T (which implements contract C) under its
    // `T::kName`, with build_component<C, T> as its factory. A component
    // module's registration is a list of these, one line per component:
    //   registry.add<core::Generator, GaRealGenerator>();
    template <class C, class T>
    void add() {
        const std::string_view name = T::kName;
        Factory<C> factory = &build_component<C, T>;
        if constexpr (role_of<C>() == Role::Initializer) register_initializer(name, std::move(factory));
        else if constexpr (role_of<C>() == Role::Generator) register_generator(name, std::move(factory));
        else if constexpr (role_of<C>() == Role::Replacer) register_replacer(name, std::move(factory));
        else if constexpr (role_of<C>() == Role::Boundary) register_boundary(name, std::move(factory));
        else if constexpr (role_of<C>() == Role::Adapter) register_adapter(name, std::move(factory));
        else register_restart(name, std::move(factory));
    }

    void register_initializer(std::string_view name, Factory<Initializer> f) { put(inits_, Role::Initializer, name, std::move(f)); }
    void register_generator(std::string_view name, Factory<Generator> f) { put(gens_, Role::Generator, name, std::move(f)); }
    void register_replacer(std::string_view name, Factory<Replacer> f) { put(reps_, Role::Replacer, name, std::move(f)); }
    void register_boundary(std::string_view name, Factory<BoundaryHandler> f) { put(bounds_, Role::Boundary, name, std::move(f)); }
    void register_adapter(std::string_view name, Factory<Adapter> f) { put(adapters_, Role::Adapter, name, std::move(f)); }
    void register_restart(std::string_view name, Factory<Restart> f) { put(restarts_, Role::Restart, name, std::move(f)); }

    Built<Initializer> build_initializer(std::string_view kind, const json::Value& p) const { return build(inits_, kind, p); }
    Built<Generator> build_generator(std::string_view kind, const json::Value& p) const { return build(gens_, kind, p); }
    Built<Replacer> build_replacer(std::string_view kind, const json::Value& p) const { return build(reps_, kind, p); }
    Built<BoundaryHandler> build_boundary(std::string_view kind, const json::Value& p) const { return build(bounds_, kind, p); }
    Built<Adapter> build_adapter(std::string_view kind, const json::Value& p) const { return build(adapters_, kind, p); }
    Built<Restart> build_restart(std::string_view kind, const json::Value& p) const { return build(restarts_, kind, p); }

    // Every registration, in the order made. A name registered again in the
    // same role keeps the place of its first registration.
    const std::vector<Entry>& entries() const { return entries_; }

    // The names registered under `role`, in the order of registration.
    std::vector<std::string> names(Role role) const {
        std::vector<std::string> out;
        for (const Entry& e : entries_)
            if (e.role == role) out.push_back(e.name);
        return out;
    }

private:
    template <class C>
    using Map = std::unordered_map<std::string, Factory<C>>;

    template <class C>
    void put(Map<C>& m, Role role, std::string_view name, Factory<C> f) {
        auto [it, fresh] = m.insert_or_assign(std::string(name), std::move(f));
        if (fresh) entries_.push_back(Entry{role, it->first});
    }
    template <class C>
    static Built<C> build(const Map<C>& m, std::string_view kind, const json::Value& params) {
        auto it = m.find(std::string(kind));
        if (it == m.end()) return unexpected(ComponentError::unknown_kind(std::string(kind)));
        return it->second(params);
    }

    Map<Initializer> inits_;
    Map<Generator> gens_;
    Map<Replacer> reps_;
    Map<BoundaryHandler> bounds_;
    Map<Adapter> adapters_;
    Map<Restart> restarts_;
    std::vector<Entry> entries_;
};

}  // namespace movra::core
