/*
 * Implements the test components declared alongside: engine components that do small,
 * parameter-driven work and log each call, and meta components whose metadata is read from their
 * parameters. Engine components built from one register_engine_components call share one CallLog;
 * each call opens a Recorder, which appends an entry with the starting stream and blackboard
 * probes, then fills in the ending stream when it goes out of scope. Meta components keep a global
 * count of live instances through MetaBase's constructor and destructor. The trailing helpers
 * build specs, float spaces and two problems used by the engine tests.
 */
#include "support_test_components.hpp"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <utility>

#include "core/order.hpp"
#include "core/state.hpp"

namespace movra::testing {

using core::Blackboard;
using core::Built;
using core::ComponentError;
using core::ComponentMeta;
using core::Ctx;
using core::Genotype;
using core::Population;
using core::SearchSpace;
using core::StateReq;
using core::json::Value;

// Returns copies of the matching calls in the order they were logged; an unknown name gives an
// empty vector.
std::vector<Call> CallLog::of(std::string_view component) const {
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.component == component) out.push_back(c);
    return out;
}

namespace {

// Falls back to def when the key is absent or not an unsigned integer, so "count": 2.5 or "count":
// -1 both yield def.
std::uint64_t uint_param(const Value& p, std::string_view key, std::uint64_t def) {
    const Value* v = p.find(key);
    return v && v->is_u64() ? v->as_u64() : def;
}

// Unlike uint_param, accepts any JSON number and converts it to double.
double real_param(const Value& p, std::string_view key, double def) {
    const Value* v = p.find(key);
    return v && v->is_number() ? v->to_f64() : def;
}

// Opens a log entry for a call and closes it with the stream's end state.
class Recorder {
public:
    // With a null log every Recorder does nothing. The entry stream and the three probe flags are
    // copied at construction, so they show the state before the component touches anything.
    Recorder(const std::shared_ptr<CallLog>& log, std::string_view name, const Ctx& ctx,
             std::uint64_t n = 0)
        : log_(log.get()), ctx_(ctx) {
        if (!log_) return;
        Call c;
        c.component = std::string(name);
        c.iteration = ctx.iteration;
        c.n = n;
        c.entry = ctx.rng;
        c.has_adapt_count = ctx.bb.contains("adapt_count");
        c.has_restart_count = ctx.bb.contains("restart_count");
        c.has_ghost = ctx.bb.contains("ghost");
        log_->calls.push_back(std::move(c));
        // An index is kept rather than a pointer or reference because later push_backs into calls
        // can reallocate the vector.
        index_ = log_->calls.size() - 1;
    }
    // Runs when the component's call leaves scope, after the return value is built, so exit covers
    // every draw, including calls that return early.
    ~Recorder() {
        if (log_) log_->calls[index_].exit = ctx_.rng;
    }

private:
    CallLog* log_;
    // Held by reference, so a Recorder must not outlive the Ctx it was given; each one is a local
    // of the call it records.
    const Ctx& ctx_;
    std::size_t index_ = 0;
};

// Draws one number per coordinate, block by block, and maps [0, 1) onto [flo, fhi): with bounds -5
// and 5 a draw of 0.25 gives -2.5. Every block is filled as floats from its float bounds.
Genotype sample(const SearchSpace& space, core::RngStream& rng) {
    Genotype g;
    for (const core::Block& b : space.blocks()) {
        std::vector<double> x(b.n);
        for (double& v : x) v = b.flo + rng.next_f64() * (b.fhi - b.flo);
        g.push_back(core::BlockValues::floats(std::move(x)));
    }
    return g;
}

class UniformInit : public core::Initializer {
public:
    // count_ is engaged only when "count" is present; a present but non-u64 "count" becomes 0.
    // empty_from_ defaults to UINT64_MAX, so without the key the initializer never returns empty.
    UniformInit(const Value& p, std::shared_ptr<CallLog> log)
        : count_(p.find("count") ? std::optional(uint_param(p, "count", 0)) : std::nullopt),
          empty_from_(uint_param(p, "empty_from_iteration", UINT64_MAX)),
          log_(std::move(log)) {}
    std::vector<Genotype> initialize(std::size_t n, Ctx& ctx) const override {
        Recorder rec(log_, "init/test-uniform", ctx, n);
        // The call is still logged, but no numbers are drawn.
        if (ctx.iteration >= empty_from_) return {};
        std::vector<Genotype> out;
        // count_ wins over the size asked for: with "count" 3 and n 10, three genotypes are
        // returned.
        for (std::size_t i = 0; i < count_.value_or(n); ++i) out.push_back(sample(ctx.space, ctx.rng));
        return out;
    }
    ComponentMeta meta() const override { return ComponentMeta("init/test-uniform"); }

private:
    std::optional<std::uint64_t> count_;
    std::uint64_t empty_from_;
    std::shared_ptr<CallLog> log_;
};

class ClampBoundary : public core::BoundaryHandler {
public:
    explicit ClampBoundary(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
    void repair(Genotype& g, const SearchSpace& space, Ctx& ctx) const override {
        Recorder rec(log_, "boundary/test-clamp", ctx);
        // One draw per repair whether or not any value is out of bounds, so the stream visibly
        // advances on every call.
        ctx.rng.next_u64();
        for (std::size_t i = 0; i < g.size(); ++i) {
            // Genotype block i is paired with space block i; the genotype must have no more blocks
            // than the space.
            const core::Block& b = space.blocks()[i];
            for (double& v : g[i].as_float()) v = std::clamp(v, b.flo, b.fhi);
        }
    }
    ComponentMeta meta() const override { return ComponentMeta("boundary/test-clamp"); }

private:
    std::shared_ptr<CallLog> log_;
};

class PerturbGen : public core::Generator {
public:
    // Defaults: sigma 0.5, no extra evaluations, minimum population 1; count_ follows the same
    // present-or-absent rule as UniformInit.
    PerturbGen(const Value& p, std::shared_ptr<CallLog> log)
        : count_(p.find("count") ? std::optional(uint_param(p, "count", 0)) : std::nullopt),
          sigma_(real_param(p, "sigma", 0.5)),
          evals_(uint_param(p, "evals", 0)),
          min_pop_(uint_param(p, "min_pop", 1)),
          log_(std::move(log)) {}
    std::vector<Genotype> generate(const Population& pop, Ctx& ctx) const override {
        Recorder rec(log_, "gen/test-perturb", ctx);
        std::vector<Genotype> out;
        // Returns before any draw, so an empty population leaves the stream unchanged.
        if (pop.size() == 0) return out;
        const std::size_t count = count_.value_or(pop.size());
        out.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Parents are picked uniformly with replacement and copied, so the population itself
            // is never changed.
            Genotype child = pop.individuals[ctx.rng.next_below(pop.size())];
            for (auto& block : child)
                for (double& v : block.as_float()) v += (2.0 * ctx.rng.next_f64() - 1.0) * sigma_;
            out.push_back(std::move(child));
        }
        // Each extra point is a fresh sample evaluated on its own; the returned values are
        // discarded.
        for (std::uint64_t i = 0; i < evals_; ++i) {
            std::vector<Genotype> extra{sample(ctx.space, ctx.rng)};
            (void)ctx.eval.evaluate(extra);
        }
        return out;
    }
    ComponentMeta meta() const override {
        return ComponentMeta("gen/test-perturb").with_min_pop(min_pop_);
    }

private:
    std::optional<std::uint64_t> count_;
    double sigma_;
    std::uint64_t evals_, min_pop_;
    std::shared_ptr<CallLog> log_;
};

class PlusReplacer : public core::Replacer {
public:
    PlusReplacer(const Value& p, std::shared_ptr<CallLog> log)
        : keep_(p.find("keep") ? std::optional(uint_param(p, "keep", 0)) : std::nullopt),
          log_(std::move(log)) {}
    void replace(Population& pop, std::vector<Genotype> offspring, std::vector<double> fitness,
                 Ctx& ctx) const override {
        Recorder rec(log_, "replace/test-plus", ctx);
        // keep is taken before the merge, so by default the population keeps its size: 4 parents
        // plus 4 offspring are ranked and the best 4 kept.
        const std::size_t keep = keep_.value_or(pop.size());
        // Expects fitness to hold a value for every offspring, in the same order.
        for (std::size_t i = 0; i < offspring.size(); ++i) {
            pop.individuals.push_back(std::move(offspring[i]));
            pop.fitness.push_back(fitness[i]);
        }
        std::vector<std::size_t> order(pop.size());
        std::iota(order.begin(), order.end(), 0);
        // The stable sort keeps earlier entries first on ties, so on equal fitness parents stay
        // ahead of offspring.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return core::fitness_less(pop.fitness[a], pop.fitness[b]);
        });
        Population next;
        // Taking the minimum lets keep exceed the merged size without reading past it.
        for (std::size_t i = 0; i < std::min(keep, order.size()); ++i) {
            next.individuals.push_back(std::move(pop.individuals[order[i]]));
            next.fitness.push_back(pop.fitness[order[i]]);
        }
        pop = std::move(next);
    }
    ComponentMeta meta() const override { return ComponentMeta("replace/test-plus"); }

private:
    std::optional<std::uint64_t> keep_;
    std::shared_ptr<CallLog> log_;
};

class CountAdapter : public core::Adapter {
public:
    explicit CountAdapter(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
    void adapt(Population&, Ctx& ctx) const override {
        Recorder rec(log_, "adapter/test-count", ctx);
        // One draw per call, so the stream advances even though no randomness is used.
        ctx.rng.next_u64();
        // The first call inserts 1; later calls increment the stored value in place.
        if (auto* n = ctx.bb.get_mut<std::uint64_t>("adapt_count"))
            ++*n;
        else
            ctx.bb.insert<std::uint64_t>("adapt_count", 1);
    }
    ComponentMeta meta() const override {
        return ComponentMeta("adapter/test-count").with_provides({StateReq::of<std::uint64_t>("adapt_count")});
    }

private:
    std::shared_ptr<CallLog> log_;
};

class EveryRestart : public core::Restart {
public:
    EveryRestart(const Value& p, std::shared_ptr<CallLog> log)
        : every_(uint_param(p, "every", 1)), size_(uint_param(p, "size", 0)), log_(std::move(log)) {}
    // Draws on every call, firing or not. It fires when (iteration + 1) is a multiple of every:
    // with every 3 that is iterations 2, 5, 8. every 0 never fires, and restart_count is touched
    // only when it fires.
    std::optional<std::uint64_t> check(const Population&, Ctx& ctx) const override {
        Recorder rec(log_, "restart/test-every", ctx);
        ctx.rng.next_u64();
        if (every_ == 0 || (ctx.iteration + 1) % every_ != 0) return std::nullopt;
        if (auto* n = ctx.bb.get_mut<std::uint64_t>("restart_count"))
            ++*n;
        else
            ctx.bb.insert<std::uint64_t>("restart_count", 1);
        // Returns the requested size, which is 0 unless "size" is given.
        return size_;
    }
    ComponentMeta meta() const override {
        return ComponentMeta("restart/test-every")
            .with_provides({StateReq::of<std::uint64_t>("restart_count"),
                            StateReq::of<std::uint64_t>("ghost")});
    }

private:
    std::uint64_t every_, size_;
    std::shared_ptr<CallLog> log_;
};

// ---- components described by their parameters ------------------------------

std::atomic<long> g_live_meta{0};

// Parameters are parsed once, at construction, and copied into a fresh ComponentMeta on each
// meta() call.
struct MetaParams {
    std::vector<StateReq> requires_, provides;
    std::optional<std::vector<std::string>> blocks;
    std::uint64_t min_pop = 1;
    std::optional<std::string> reject_space;

    // A missing or non-array key gives no entries; [["a", "f64"]] gives one StateReq with key "a"
    // and tag "f64".
    static std::vector<StateReq> reqs(const Value& p, std::string_view key) {
        std::vector<StateReq> out;
        if (const Value* v = p.find(key); v && v->is_array())
            for (const Value& pair : v->as_array())
                out.push_back({pair.as_array().at(0).as_string(), pair.as_array().at(1).as_string()});
        return out;
    }
    explicit MetaParams(const Value& p)
        : requires_(reqs(p, "requires")), provides(reqs(p, "provides")), min_pop(uint_param(p, "min_pop", 1)) {
        // Without the key blocks stays empty, meaning no restriction; an empty array engages an
        // empty list, which supports no block kind.
        if (const Value* v = p.find("blocks"); v && v->is_array()) {
            blocks.emplace();
            for (const Value& b : v->as_array()) blocks->push_back(b.as_string());
        }
        if (const Value* v = p.find("reject_space"); v && v->is_string()) reject_space = v->as_string();
    }
    ComponentMeta meta(std::string_view name) const {
        ComponentMeta m(name);
        m.requires_ = requires_;
        m.provides = provides;
        m.blocks = blocks;
        m.min_pop = min_pop;
        return m;
    }
};

template <class Contract>
class MetaBase : public Contract {
public:
    // name_ is a view, so the name passed in must outlive the component; meta_factory passes views
    // of string literals.
    MetaBase(std::string_view name, const Value& p) : name_(name), params_(p) { ++g_live_meta; }
    // Copying is forbidden because a copy would skip the increment yet still decrement on
    // destruction, skewing the live count.
    MetaBase(const MetaBase&) = delete;
    ~MetaBase() override { --g_live_meta; }
    ComponentMeta meta() const override { return params_.meta(name_); }

protected:
    std::string_view name_;
    MetaParams params_;
};

struct MetaInit : MetaBase<core::Initializer> {
    using MetaBase::MetaBase;
    // Ignores its parameters and returns exactly n fresh samples.
    std::vector<Genotype> initialize(std::size_t n, Ctx& ctx) const override {
        std::vector<Genotype> out;
        for (std::size_t i = 0; i < n; ++i) out.push_back(sample(ctx.space, ctx.rng));
        return out;
    }
};
struct MetaBoundary : MetaBase<core::BoundaryHandler> {
    using MetaBase::MetaBase;
    void repair(Genotype&, const SearchSpace&, Ctx&) const override {}
};
struct MetaGen : MetaBase<core::Generator> {
    using MetaBase::MetaBase;
    // Offers a copy of the current members as offspring.
    std::vector<Genotype> generate(const Population& pop, Ctx&) const override { return pop.individuals; }
    // Fails with the "reject_space" text as the message; without it any space passes.
    core::Result<void, ComponentError> validate_space(const SearchSpace&) const override {
        if (params_.reject_space)
            return core::unexpected(ComponentError::invalid_param(std::string(name_), *params_.reject_space));
        return {};
    }
};
struct MetaReplacer : MetaBase<core::Replacer> {
    using MetaBase::MetaBase;
    void replace(Population&, std::vector<Genotype>, std::vector<double>, Ctx&) const override {}
};
struct MetaAdapter : MetaBase<core::Adapter> {
    using MetaBase::MetaBase;
    void adapt(Population&, Ctx&) const override {}
};
struct MetaRestart : MetaBase<core::Restart> {
    using MetaBase::MetaBase;
    std::optional<std::uint64_t> check(const Population&, Ctx&) const override { return std::nullopt; }
};

// "refuse" is checked before construction, so a refused build creates no object and leaves the
// live count unchanged.
template <class C, class T>
core::Factory<C> meta_factory(std::string_view name) {
    return [name](const Value& p) -> Built<C> {
        if (const Value* v = p.find("refuse"); v && v->is_string())
            return core::unexpected(ComponentError::invalid_param(std::string(name), v->as_string()));
        return core::make_built<C, T>(name, p);
    };
}

}  // namespace

// Each factory captures its own copy of the shared log, so every component it builds writes to the
// same CallLog; a null log disables recording.
void register_engine_components(core::Registry& reg, std::shared_ptr<CallLog> log) {
    reg.register_initializer("init/test-uniform", [log](const Value& p) {
        return core::make_built<core::Initializer, UniformInit>(p, log);
    });
    reg.register_boundary("boundary/test-clamp", [log](const Value&) {
        return core::make_built<core::BoundaryHandler, ClampBoundary>(log);
    });
    reg.register_generator("gen/test-perturb", [log](const Value& p) {
        return core::make_built<core::Generator, PerturbGen>(p, log);
    });
    reg.register_replacer("replace/test-plus", [log](const Value& p) {
        return core::make_built<core::Replacer, PlusReplacer>(p, log);
    });
    reg.register_adapter("adapter/test-count", [log](const Value&) {
        return core::make_built<core::Adapter, CountAdapter>(log);
    });
    reg.register_restart("restart/test-every", [log](const Value& p) {
        return core::make_built<core::Restart, EveryRestart>(p, log);
    });
}

void register_meta_components(core::Registry& reg) {
    reg.register_initializer("init/meta", meta_factory<core::Initializer, MetaInit>("init/meta"));
    reg.register_boundary("boundary/meta", meta_factory<core::BoundaryHandler, MetaBoundary>("boundary/meta"));
    reg.register_generator("gen/meta", meta_factory<core::Generator, MetaGen>("gen/meta"));
    // gen/meta2 builds the same type under a second name, giving two distinct generator kinds with
    // identical behaviour.
    reg.register_generator("gen/meta2", meta_factory<core::Generator, MetaGen>("gen/meta2"));
    reg.register_replacer("replace/meta", meta_factory<core::Replacer, MetaReplacer>("replace/meta"));
    reg.register_adapter("adapter/meta", meta_factory<core::Adapter, MetaAdapter>("adapter/meta"));
    reg.register_restart("restart/meta", meta_factory<core::Restart, MetaRestart>("restart/meta"));
}

long live_meta_components() { return g_live_meta.load(); }

core::ComponentSpec comp(std::string kind, core::json::Object params) {
    return core::ComponentSpec{std::move(kind), Value(std::move(params))};
}

// Builds one stage with no adapter, no restart and no target; only the budget ends the run.
core::AlgorithmSpec simple_spec(std::uint64_t pop_size, std::uint64_t budget) {
    core::AlgorithmSpec s;
    s.name = "test";
    s.pop_size = pop_size;
    s.init = comp("init/test-uniform");
    s.boundary = comp("boundary/test-clamp");
    s.stages.push_back(core::StageSpec{comp("gen/test-perturb"), comp("replace/test-plus"), std::nullopt});
    s.termination.budget = budget;
    return s;
}

// A single float block of n coordinates, all sharing the same bounds.
core::SearchSpace float_space(std::uint64_t n, double lo, double hi) {
    return core::SearchSpace::checked({core::Block::float_block(lo, hi, n)});
}

// For a genotype (1, -2) the value is 1 + 4 = 5; every block is read as floats.
std::vector<double> SphereProblem::evaluate_batch(std::span<const Genotype> batch) const {
    std::vector<double> out;
    out.reserve(batch.size());
    for (const Genotype& g : batch) {
        double s = 0.0;
        for (const auto& block : g)
            for (double v : block.as_float()) s += v * v;
        out.push_back(s);
    }
    return out;
}

std::vector<double> FnProblem::evaluate_batch(std::span<const Genotype> batch) const {
    std::vector<double> out;
    // count_ is mutable and carries across batches: batches of 2 and then 3 get evaluation numbers
    // 0, 1 and then 2, 3, 4.
    for (const Genotype& g : batch) out.push_back(fn_(g, count_++));
    return out;
}

}  // namespace movra::testing
