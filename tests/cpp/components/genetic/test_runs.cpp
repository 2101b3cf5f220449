// Each fused genetic algorithm, run end to end through the engine from a
// spec, solves a small problem of its block kind within its budget.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "components/builtins.hpp"
#include "core/engine.hpp"
#include "core/json.hpp"
#include "core/space.hpp"

using namespace movra;
using core::Block;
using core::Genotype;
using core::SearchSpace;
using core::json::Array;
using core::json::Object;
using core::json::Value;

namespace {

// Adapts a plain function into a core::Problem. evaluate_batch scores the genotypes in batch order
// and gives one value per genotype, so result i belongs to batch[i]. An empty batch gives an empty
// vector.
class FnProblem : public core::Problem {
public:
    FnProblem(SearchSpace s, std::function<double(const Genotype&)> f) : space_(std::move(s)), f_(std::move(f)) {}
    const SearchSpace& space() const override { return space_; }
    std::vector<double> evaluate_batch(std::span<const Genotype> batch) const override {
        std::vector<double> out;
        out.reserve(batch.size());
        for (const Genotype& g : batch) out.push_back(f_(g));
        return out;
    }

private:
    SearchSpace space_;
    std::function<double(const Genotype&)> f_;
};

// Builds a one-stage spec: the named generator followed by mu-plus-lambda replacement, clamp as
// the boundary repair, and the generator kind as the spec's name. Tests read termination.budget as
// the evaluation cap and termination.target as the value best_f must reach or beat.
core::AlgorithmSpec ga_spec(std::string init, std::string gen, Value gen_params, std::uint64_t pop,
                            std::uint64_t budget, double target) {
    core::AlgorithmSpec s;
    s.name = gen;
    s.pop_size = pop;
    s.init = {std::move(init), Value(Object{})};
    s.boundary = {"boundary/clamp", Value(Object{})};
    s.stages.push_back({{std::move(gen), std::move(gen_params)}, {"replace/mu-plus-lambda", Value(Object{})}, {}});
    s.termination = {budget, target};
    return s;
}

// One row of the end-to-end table. f scores the problem built on this row's space, and the test
// re-applies f to the reported best_x, so the two must describe the same objective.
struct RunCase {
    const char* label;
    core::AlgorithmSpec spec;
    SearchSpace space;
    std::function<double(const Genotype&)> f;
};

// Counts the zero bits of the first block, so the all-ones string is the only minimum, at 0; for
// example 1,0,1,0 scores 2.
double onemax(const Genotype& g) {
    double zeros = 0;
    for (std::uint8_t b : g[0].as_binary()) zeros += b == 0;
    return zeros;
}

// Squared distance from the target 3i-7 in each position. For six entries the targets are
// -7,-4,-1,2,5,8, all inside [-20, 20], so the exact minimum 0 can be reached.
double int_quadratic(const std::vector<std::int64_t>& x) {
    double s = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double d = static_cast<double>(x[i]) - static_cast<double>(3 * static_cast<std::int64_t>(i) - 7);
        s += d * d;
    }
    return s;
}

// Counts the positions whose category differs from (7i+3)%5. For the first five positions the
// targets are 3,0,2,4,1, and the pattern repeats every five positions. A perfect match scores 0.
double category_mismatches(const Genotype& g) {
    double m = 0;
    const auto& v = g[0].as_categorical();
    for (std::size_t i = 0; i < v.size(); ++i) m += v[i] != (i * 7 + 3) % 5;
    return m;
}

// Cities on a circle: the best tour visits them in angular order.
constexpr std::size_t kCities = 9;
// Puts city k at angle k*2π/9 on the unit circle and sums the chord lengths of the closed tour,
// including the wrap from the last city back to the first. Visiting the cities in angular order,
// in either direction and from any start, gives nine equal shortest chords.
double tour_length(const Genotype& g) {
    const auto& p = g[0].as_permutation();
    const double step = 2.0 * M_PI / kCities;
    double len = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const double a = p[i] * step, b = p[(i + 1) % p.size()] * step;
        len += std::hypot(std::cos(a) - std::cos(b), std::sin(a) - std::sin(b));
    }
    return len;
}
// Nine chords each spanning 2π/9, each of length 2·sin(π/9) ≈ 0.684, give a total of about 6.156.
// The case adds 1e-9 to this target so that rounding in the cos/sin sums cannot miss it.
double best_tour() { return kCities * 2.0 * std::sin(M_PI / kCities); }

// Sum of squares, with its minimum 0 at the origin, which lies inside the [-5, 5] box.
double sphere(const std::vector<double>& x) {
    double s = 0;
    for (double v : x) s += v * v;
    return s;
}

// Lists one sub-generator per block, in block order: ga-real for the float block at index 0 and
// ga-int for the int block at index 1. The mixed spaces below must keep that order.
Value compound_params() {
    Array subs{Value(Object{{"kind", "gen/ga-real"}}), Value(Object{{"kind", "gen/ga-int"}})};
    return Value(Object{{"blocks", Value(std::move(subs))}});
}

}  // namespace

// Each case builds one engine and runs it under three seeds. Every run must reach the target, stay
// within the evaluation budget and report a best_f equal to f(best_x).
TEST(GeneticRuns, EachFusedGaSolvesASmallProblemWithinBudget) {
    // The discrete cases use target 0.0, so they must find an exact optimum. The float cases
    // accept 1e-3, and the tour case accepts the optimum plus 1e-9.
    const RunCase cases[] = {
        {"onemax-32", ga_spec("init/uniform", "gen/ga-bin", Value(Object{}), 30, 6000, 0.0),
         SearchSpace::checked({Block::binary(32)}), onemax},
        {"int-quadratic", ga_spec("init/uniform", "gen/ga-int", Value(Object{{"p_c", 0.9}}), 30, 8000, 0.0),
         SearchSpace::checked({Block::int_block(-20, 20, 6)}), [](const Genotype& g) { return int_quadratic(g[0].as_int()); }},
        {"category-matching", ga_spec("init/uniform", "gen/ga-cat", Value(Object{{"tournament_k", 2}}), 30, 6000, 0.0),
         SearchSpace::checked({Block::categorical(5, 12)}), category_mismatches},
        {"circle-tour", ga_spec("init/perm-random", "gen/ga-perm", Value(Object{{"pc", 0.8}}), 40, 20000, best_tour() + 1e-9),
         SearchSpace::checked({Block::permutation(kCities)}), tour_length},
        {"sphere-real", ga_spec("init/uniform", "gen/ga-real", Value(Object{{"pc", 0.9}}), 30, 10000, 1e-3),
         SearchSpace::checked({Block::float_block(-5, 5, 4)}), [](const Genotype& g) { return sphere(g[0].as_float()); }},
        {"mixed-float-int", ga_spec("init/uniform", "gen/compound", compound_params(), 30, 12000, 1e-3),
         SearchSpace::checked({Block::float_block(-5, 5, 3), Block::int_block(-20, 20, 3)}),
         [](const Genotype& g) { return sphere(g[0].as_float()) + int_quadratic(g[1].as_int()); }},
    };
    // The registry is filled with the built-in components so that from_spec can resolve kinds such
    // as gen/ga-bin and replace/mu-plus-lambda.
    core::Registry reg;
    components::register_builtins(reg);
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.label);
        FnProblem problem(c.space, c.f);
        // The engine is built once per case and reused for every seed, so repeated runs from the
        // same engine must not affect one another's outcomes.
        auto engine = core::Engine::from_spec(c.spec, reg, c.space);
        ASSERT_TRUE(engine.has_value()) << engine.error().display();
        for (std::uint64_t seed : {1u, 2u, 3u}) {
            auto r = engine->run(problem, seed, 0);
            ASSERT_TRUE(r.has_value()) << r.error().display();
            EXPECT_LE(r->best_f, *c.spec.termination.target) << "seed " << seed;
            EXPECT_LE(r->evals_used, c.spec.termination.budget);
            // An exact comparison is intended here, because f is deterministic and best_f should
            // be the value of best_x itself.
            EXPECT_EQ(c.f(r->best_x), r->best_f);
        }
    }
}

// The same seed and run id repeat a run bit for bit; another run id differs.
TEST(GeneticRuns, RunsRepeatUnderTheSameSeed) {
    const SearchSpace space = SearchSpace::checked({Block::float_block(-5, 5, 3), Block::int_block(-20, 20, 3)});
    FnProblem problem(space, [](const Genotype& g) { return sphere(g[0].as_float()) + int_quadratic(g[1].as_int()); });
    core::Registry reg;
    components::register_builtins(reg);
    // The objective is a sum of squares and never drops below 0, so the target of -1.0 can never
    // be met and cannot end any of the three runs early at different points.
    auto engine = core::Engine::from_spec(ga_spec("init/uniform", "gen/compound", compound_params(), 11, 900, -1.0), reg, space);
    ASSERT_TRUE(engine.has_value()) << engine.error().display();
    const auto a = engine->run(problem, 7, 0).value();
    const auto b = engine->run(problem, 7, 0).value();
    const auto c = engine->run(problem, 7, 1).value();
    // a and b share seed 7 and run id 0, so their whole results must be equal; c differs only in
    // run id 1.
    EXPECT_EQ(a, b);
    EXPECT_NE(a.best_x, c.best_x);
}

// A single-block generator on a space of the wrong kind is refused by spec
// validation's block-kind check, after every component has been built (so an
// unknown restart kind is reported first); its own check refuses only a space
// of several blocks of its kind.
TEST(GeneticRuns, ValidationReportsAForeignBlockKindThroughTheBlockKindCheck) {
    core::Registry reg;
    components::register_builtins(reg);
    // Every generator in a family serves one block kind. own is a block of that kind, foreign is a
    // block of another kind, and several is the generator's own message for a space of two own
    // blocks.
    struct Family {
        std::vector<const char*> generators;
        Block own;
        Block foreign;
        const char* several;
    };
    const Family families[] = {
        {{"gen/ga-real"}, Block::float_block(0, 1, 3), Block::int_block(0, 5, 3),
         "real-coded operators require a single Float block"},
        {{"gen/bin-2pt", "gen/bit-flip", "gen/ga-bin"}, Block::binary(4), Block::float_block(0, 1, 3),
         "binary operators require a single Binary block"},
        {{"gen/cat-ux", "gen/cat-reset", "gen/ga-cat"}, Block::categorical(3, 4), Block::binary(4),
         "categorical operators require a single Categorical block"},
        {{"gen/int-sbx", "gen/int-pm", "gen/ga-int"}, Block::int_block(0, 5, 3), Block::permutation(4),
         "integer operators require a single Int block"},
        {{"gen/ox", "gen/perm-swap", "gen/ga-perm"}, Block::permutation(4), Block::categorical(2, 1),
         "permutation operators require a single Permutation block"},
    };
    // Turns a validation result into a string, "valid" or the error text, so that each expectation
    // is a single string comparison.
    auto refusal = [&](const core::AlgorithmSpec& spec, const SearchSpace& space) {
        auto v = spec.validate(reg, space);
        return v.has_value() ? std::string("valid") : v.error().display();
    };
    for (const Family& f : families) {
        for (const char* gen : f.generators) {
            SCOPED_TRACE(gen);
            const std::string name(gen);
            const std::string foreign(f.foreign.kind_name());
            core::AlgorithmSpec spec = ga_spec("init/uniform", gen, Value(Object{}), 10, 100, 0.0);
            EXPECT_EQ(refusal(spec, SearchSpace::checked({f.own})), "valid");
            // A foreign block gives the block-kind message whether it stands alone or sits beside
            // an own block.
            EXPECT_EQ(refusal(spec, SearchSpace::checked({f.foreign})),
                      "component `" + name + "` does not support block type `" + foreign + "`");
            EXPECT_EQ(refusal(spec, SearchSpace::checked({f.own, f.foreign})),
                      "component `" + name + "` does not support block type `" + foreign + "`");
            // Two own blocks pass the block-kind check, so this refusal comes from the generator's
            // own check and carries its invalid-parameter message.
            EXPECT_EQ(refusal(spec, SearchSpace::checked({f.own, f.own})),
                      "invalid parameter (" + name + "): " + f.several);
            spec.restart = core::ComponentSpec{"restart/nope", Value(Object{})};
            EXPECT_EQ(refusal(spec, SearchSpace::checked({f.foreign})), "unknown component kind: restart/nope");
        }
    }
}

// Spec validation refuses a single-block generator on a space it cannot serve.
TEST(GeneticRuns, ValidationRefusesUnservableSpaces) {
    core::Registry reg;
    components::register_builtins(reg);
    struct Case {
        core::AlgorithmSpec spec;
        SearchSpace space;
        std::string message;
    };
    // Cases covered: two binary blocks, a permutation of length 1, and a compound generator whose
    // second sub-generator receives that length-1 permutation. The compound generator wraps the
    // sub-generator's message with its block index.
    const Case cases[] = {
        {ga_spec("init/uniform", "gen/ga-bin", Value(Object{}), 10, 100, 0.0),
         SearchSpace::checked({Block::binary(4), Block::binary(4)}),
         "invalid parameter (gen/ga-bin): binary operators require a single Binary block"},
        {ga_spec("init/perm-random", "gen/ga-perm", Value(Object{}), 10, 100, 0.0), SearchSpace::checked({Block::permutation(1)}),
         "invalid parameter (gen/ga-perm): gen/ga-perm requires a permutation of length >= 2 (n=1)"},
        {ga_spec("init/uniform", "gen/compound",
                 Value(Object{{"blocks", Value(Array{Value(Object{{"kind", "gen/ga-int"}}),
                                                     Value(Object{{"kind", "gen/ga-perm"}})})}}),
                 10, 100, 0.0),
         SearchSpace::checked({Block::int_block(0, 5, 2), Block::permutation(1)}),
         "invalid parameter (gen/compound): sub-generator `gen/ga-perm` at block index 1 refuses its block: "
         "gen/ga-perm requires a permutation of length >= 2 (n=1)"},
    };
    for (const Case& c : cases) {
        // from_spec refuses these spaces with the same text that spec validation produces, so no
        // engine is built.
        auto engine = core::Engine::from_spec(c.spec, reg, c.space);
        ASSERT_FALSE(engine.has_value());
        EXPECT_EQ(engine.error().display(), c.message);
    }
}
