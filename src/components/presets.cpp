/*
 * Builds ready-made AlgorithmSpec values. Each public preset fixes a component name and parameter
 * set and passes them down through plain, one_stage and spec. Those helpers fill in the parts
 * every preset shares: uniform init, clamp boundary and the budget. Nothing is checked here. A
 * name or parameter only meets its factory when the spec is validated and built elsewhere.
 */
#include "components/presets.hpp"

#include <cmath>

#include "core/math.hpp"

namespace movra::components::presets {

namespace {

using core::ComponentSpec;
using core::StageSpec;
using core::json::Object;
using core::json::Value;

// These replacer names are shared by many presets. They must stay identical to the names in
// replace.cpp's kEntries table, or the spec will refer to a replacer that is not registered.
constexpr const char* kOneToOne = "replace/one-to-one-greedy";
constexpr const char* kMuPlusLambda = "replace/mu-plus-lambda";
constexpr const char* kGenerational = "replace/generational";

// An omitted params argument becomes an empty Object, so a component without settings still
// carries an object value rather than an absent one.
ComponentSpec comp(const char* kind, Object params = {}) {
    return ComponentSpec{kind, Value(std::move(params))};
}

// Integers and reals keep their JSON kinds: 2 and 2.0 are different values.
Value integer(uint64_t v) { return Value(v); }
Value real(double v) { return Value(v); }

// The base every preset starts from. It sets only name, population size, init, boundary, stages
// and budget, so restart and every other termination field keep AlgorithmSpec's defaults unless a
// preset overwrites them afterwards.
AlgorithmSpec spec(const char* name, uint64_t pop_size, uint64_t budget,
                   std::vector<StageSpec> stages) {
    AlgorithmSpec s;
    s.name = name;
    s.pop_size = pop_size;
    s.init = comp("init/uniform");
    s.boundary = comp("boundary/clamp");
    s.stages = std::move(stages);
    s.termination.budget = budget;
    return s;
}

// Wraps a single generator/replacer pair, plus an optional adapter, into the one stage that all
// presets except tlbo use.
AlgorithmSpec one_stage(const char* name, uint64_t pop_size, uint64_t budget,
                        ComponentSpec generator, ComponentSpec replacer,
                        std::optional<ComponentSpec> adapter = std::nullopt) {
    std::vector<StageSpec> stages;
    stages.push_back(StageSpec{std::move(generator), std::move(replacer), std::move(adapter)});
    return spec(name, pop_size, budget, std::move(stages));
}

// A generator with the given name over a replacer, nothing else.
AlgorithmSpec plain(const char* name, uint64_t pop_size, uint64_t budget, const char* generator,
                    const char* replacer) {
    return one_stage(name, pop_size, budget, comp(generator), comp(replacer));
}

// de_rand_1 and de_best_1 differ only in the strategy string; both use F = 0.5 and CR = 0.9.
Object de_params(const char* strategy) {
    return {{"strategy", Value(strategy)}, {"f", real(0.5)}, {"cr", real(0.9)}};
}

// Shared by shade and lshade, so both read the same history size and p-best fraction.
Object shade_params() { return {{"h", integer(6)}, {"p", real(0.11)}}; }

// The distribution arrives already as a JSON value, so sa can pass a literal object and
// es_mu_plus_lambda a serialized Distribution through the same helper.
Object step_params(Value dist) { return {{"dist", std::move(dist)}, {"rate", real(1.0)}}; }

}  // namespace

AlgorithmSpec de_rand_1(uint64_t pop_size, uint64_t budget) {
    return one_stage("de/rand/1/bin", pop_size, budget, comp("gen/de", de_params("rand1")),
                     comp(kOneToOne));
}

AlgorithmSpec de_best_1(uint64_t pop_size, uint64_t budget) {
    return one_stage("de/best/1/bin", pop_size, budget, comp("gen/de", de_params("best1")),
                     comp(kOneToOne));
}

AlgorithmSpec jde(uint64_t pop_size, uint64_t budget) {
    return one_stage("de/jde", pop_size, budget,
                     comp("gen/de-jde", {{"f_lower", real(0.1)},
                                         {"f_upper", real(0.9)},
                                         {"tau1", real(0.1)},
                                         {"tau2", real(0.1)}}),
                     comp(kOneToOne), comp("adapter/jde-commit"));
}

AlgorithmSpec shade(uint64_t pop_size, uint64_t budget) {
    return one_stage("de/shade", pop_size, budget, comp("gen/de-shade", shade_params()),
                     comp("replace/shade"), comp("adapter/shade-history"));
}

// The population is derived from dim rather than passed in: dim 10 gives n = 180. The same n is
// handed to the adapter as n_init, so the population and the adapter's starting size agree. dim 0
// yields a population of 0.
AlgorithmSpec lshade(uint64_t dim, uint64_t budget) {
    const uint64_t n = 18 * dim;
    return one_stage("de/l-shade", n, budget, comp("gen/de-shade", shade_params()),
                     comp("replace/shade"),
                     comp("adapter/shade-lshade", {{"n_init", integer(n)}, {"n_min", integer(4)}}));
}

AlgorithmSpec cmaes(uint64_t pop_size, uint64_t budget) {
    return plain("cma-es", pop_size, budget, "gen/cma", "replace/cma-update");
}

AlgorithmSpec cmaes_ipop(uint64_t dim, uint64_t budget) {
    // 4 + floor(3 ln dim); ln 0 is -inf and ln 1 is 0, both adding nothing.
    const double term = std::floor(core::math::log(static_cast<double>(dim)) * 3.0);
    // The guard keeps -inf (dim 0) and zero out of the unsigned cast, because converting -inf to
    // uint64_t is undefined behaviour.
    const uint64_t extra = term > 0.0 ? static_cast<uint64_t>(term) : 0;
    AlgorithmSpec s = plain("cma-es/ipop", 4 + extra, budget, "gen/cma", "replace/cma-update");
    // Restart is the one field set after plain; the IPOP sizing doubles the population (factor
    // 2.0) up to 512 after 2000 stagnant steps, as read by the restart component.
    s.restart = comp("restart/stagnation", {{"patience", integer(2000)},
                                            {"sizing", Value("ipop")},
                                            {"factor", real(2.0)},
                                            {"max_pop", integer(512)}});
    return s;
}

AlgorithmSpec nelder_mead(uint64_t dim, uint64_t budget) {
    // The population is the simplex: dim 3 gives 4 vertices.
    return plain("nelder-mead", dim + 1, budget, "gen/nelder-mead", "replace/nelder-mead");
}

AlgorithmSpec sa(uint64_t budget) {
    // A single-member search: Gaussian steps of sigma 0.5 from the current point, accepted by the
    // Metropolis rule starting at temperature 1.0 and cooling by a factor of 0.999.
    const Object dist = {{"kind", Value("gaussian")}, {"mean", real(0.0)}, {"sigma", real(0.5)}};
    return one_stage("sa/metropolis-geometric", 1, budget, comp("gen/step", step_params(dist)),
                     comp("replace/metropolis", {{"t0", real(1.0)}, {"alpha", real(0.999)}}));
}

AlgorithmSpec es_mu_plus_lambda(uint64_t pop_size, uint64_t budget,
                                const core::Distribution& dist) {
    // The caller's distribution is serialized into the step parameters unchecked, so a
    // distribution that the step generator rejects only surfaces at validation.
    return one_stage("es/mu+lambda", pop_size, budget,
                     comp("gen/step", step_params(dist.serialize())), comp(kMuPlusLambda));
}

AlgorithmSpec random_search(uint64_t pop_size, uint64_t budget) {
    // Uniform resampling paired with mu-plus-lambda keeps the best pop_size of the old and new
    // points together, so the best point found is never dropped.
    return plain("random-search", pop_size, budget, "gen/uniform-resample", kMuPlusLambda);
}

AlgorithmSpec ga_real(uint64_t pop_size, uint64_t budget) {
    return one_stage("ga/real-sbx", pop_size, budget,
                     comp("gen/ga-real", {{"tournament_k", integer(2)},
                                          {"pc", real(0.9)},
                                          {"eta_c", real(15.0)},
                                          {"eta_m", real(20.0)}}),
                     comp(kMuPlusLambda));
}

AlgorithmSpec ga_int(uint64_t pop_size, uint64_t budget) {
    // This preset writes the crossover key as "p_c", whereas ga_real writes "pc".
    return one_stage("ga-int", pop_size, budget,
                     comp("gen/ga-int", {{"tournament_k", integer(2)},
                                         {"p_c", real(0.9)},
                                         {"eta_c", real(15.0)},
                                         {"eta_m", real(20.0)}}),
                     comp(kMuPlusLambda));
}

AlgorithmSpec ga_bin(uint64_t pop_size, uint64_t budget) {
    return one_stage("ga-bin", pop_size, budget,
                     comp("gen/ga-bin", {{"tournament_k", integer(2)}, {"p_c", real(0.9)}}),
                     comp(kMuPlusLambda));
}

AlgorithmSpec ga_cat(uint64_t pop_size, uint64_t budget) {
    return one_stage("ga-cat", pop_size, budget, comp("gen/ga-cat", {{"tournament_k", integer(2)}}),
                     comp(kMuPlusLambda));
}

AlgorithmSpec ga_perm(uint64_t pop_size, uint64_t budget) {
    AlgorithmSpec s =
        one_stage("ga-perm", pop_size, budget,
                  comp("gen/ga-perm", {{"tournament_k", integer(2)}, {"pc", real(0.8)}}),
                  comp(kMuPlusLambda));
    // ga_perm is built like the other GA presets and then has its initialiser overwritten, since
    // uniform init does not produce permutations.
    s.init = comp("init/perm-random");
    return s;
}

AlgorithmSpec pso(uint64_t pop_size, uint64_t budget) {
    // Only pso passes numeric settings among the swarm presets: inertia 0.7298 and equal cognitive
    // and social weights.
    return one_stage(
        "pso/clerc-kennedy", pop_size, budget,
        comp("gen/pso", {{"w", real(0.7298)}, {"c1", real(1.49618)}, {"c2", real(1.49618)}}),
        comp("replace/pso-commit"));
}

AlgorithmSpec tlbo(uint64_t pop_size, uint64_t budget) {
    // Two stages run in this order, each with its own one-to-one greedy replacement, so the
    // learner phase sees the population the teacher phase left.
    std::vector<StageSpec> stages;
    stages.push_back(StageSpec{comp("gen/tlbo-teacher"), comp(kOneToOne), std::nullopt});
    stages.push_back(StageSpec{comp("gen/tlbo-learner"), comp(kOneToOne), std::nullopt});
    return spec("tlbo", pop_size, budget, std::move(stages));
}

AlgorithmSpec cuckoo_search(uint64_t pop_size, uint64_t budget) {
    // The adapter runs after the greedy replacement in the same stage.
    return one_stage("cuckoo-search", pop_size, budget, comp("gen/cuckoo_levy"), comp(kOneToOne),
                     comp("adapter/abandon-worst-fraction"));
}

AlgorithmSpec abc(uint64_t pop_size, uint64_t budget) {
    // Employed-bee moves come from the generator; the onlooker and scout phases are left to the
    // adapter.
    return one_stage("abc", pop_size, budget, comp("gen/abc-employed"),
                     comp("replace/abc-trial-greedy"), comp("adapter/abc-onlooker-scout"));
}

AlgorithmSpec mfo(uint64_t pop_size, uint64_t budget) {
    // Generational replacement swaps in every moth, and the adapter then updates the flames.
    return one_stage("mfo", pop_size, budget, comp("gen/mfo"), comp(kGenerational),
                     comp("adapter/mfo-flame-update"));
}

AlgorithmSpec harmony_search(uint64_t pop_size, uint64_t budget) {
    // Each new harmony replaces only the current worst member, and only when it is better.
    return plain("harmony", pop_size, budget, "gen/hs", "replace/worst-if-better");
}

AlgorithmSpec alo(uint64_t pop_size, uint64_t budget) {
    return plain("alo", pop_size, budget, "gen/alo", kMuPlusLambda);
}

AlgorithmSpec bat(uint64_t pop_size, uint64_t budget) {
    return plain("bat", pop_size, budget, "gen/ba", "replace/bat-loudness-greedy");
}

AlgorithmSpec fpa(uint64_t pop_size, uint64_t budget) {
    return plain("fpa", pop_size, budget, "gen/fpa", kOneToOne);
}

AlgorithmSpec jaya(uint64_t pop_size, uint64_t budget) {
    return plain("jaya", pop_size, budget, "gen/jaya", kOneToOne);
}

AlgorithmSpec goa(uint64_t pop_size, uint64_t budget) {
    // This and the following presets use generational replacement: the generator's output becomes
    // the whole next population with no greedy check.
    return plain("goa", pop_size, budget, "gen/goa", kGenerational);
}

AlgorithmSpec gsa(uint64_t pop_size, uint64_t budget) {
    return plain("gsa", pop_size, budget, "gen/gsa", kGenerational);
}

AlgorithmSpec gwo(uint64_t pop_size, uint64_t budget) {
    return plain("gwo", pop_size, budget, "gen/gwo", kGenerational);
}

AlgorithmSpec hho(uint64_t pop_size, uint64_t budget) {
    return plain("hho", pop_size, budget, "gen/hho", kGenerational);
}

AlgorithmSpec sca(uint64_t pop_size, uint64_t budget) {
    return plain("sca", pop_size, budget, "gen/sca", kGenerational);
}

AlgorithmSpec ssa(uint64_t pop_size, uint64_t budget) {
    return plain("ssa", pop_size, budget, "gen/ssa", kGenerational);
}

AlgorithmSpec woa(uint64_t pop_size, uint64_t budget) {
    return plain("woa", pop_size, budget, "gen/woa", kGenerational);
}

AlgorithmSpec firefly(uint64_t pop_size, uint64_t budget) {
    return plain("firefly", pop_size, budget, "gen/fa", kGenerational);
}

}  // namespace movra::components::presets
