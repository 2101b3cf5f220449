// Module functions that write ready-made algorithm specs (movra.presets):
// each takes the preset's sizing arguments and returns the spec as JSON text.
#include <string>
#include <string_view>

#include "python/binding.hpp"

namespace movra::python {

namespace {

// What the docstring of a preset says; every preset's docstring has the
// same sections.
struct PresetDoc {
    std::string_view name;        // the name under movra.presets
    std::string_view summary;     // the algorithm, one line
    std::string_view components;  // the components and their fixed settings
    std::string_view spec_name;   // the "name" of the spec it writes
    std::string_view sizing;      // "pop_size", "dim" or "" (budget only)
    std::string_view size_note;   // what the sizing argument means, suggested size
    std::string_view example;     // arguments of the example call
};

std::string preset_doc(const PresetDoc& d) {
    std::string s;
    s += std::string(d.summary) + "\n\n";
    s += "``movra.presets." + std::string(d.name) + "``: returns the algorithm spec, as JSON text,\n"
         "for ``movra.solve`` and every function taking ``spec_json``.\n\n";
    s += std::string(d.components) + "\n\n";
    s += "Parameters\n----------\n";
    if (!d.sizing.empty()) s += std::string(d.sizing) + " : int\n    " + std::string(d.size_note) + "\n";
    s += "budget : int\n    Evaluation budget of the termination rule (no target value is set).\n\n";
    s += "Returns\n-------\nstr\n    The spec, pretty-printed JSON whose \"name\" is \"" +
         std::string(d.spec_name) + "\".\n\n";
    s += "Raises\n------\nTypeError\n    If an argument is not an integer (OverflowError if negative).\n\n";
    s += "Examples\n--------\n>>> json.loads(movra.presets." + std::string(d.name) + "(" +
         std::string(d.example) + "))[\"name\"]\n'" + std::string(d.spec_name) + "'";
    return s;
}

constexpr std::string_view kPop = "pop_size";
constexpr std::string_view kDim = "dim";

const ModuleFunction preset_de_rand_1{
    "preset_de_rand_1(pop_size, budget)",
    preset_doc({"de_rand_1", "Classic differential evolution, DE/rand/1/bin.",
                "gen/de (strategy \"rand1\", F 0.5, CR 0.9) with replace/one-to-one-greedy.",
                "de/rand/1/bin", kPop, "Population size.", "30, 10000"}),
    not_implemented};

const ModuleFunction preset_de_best_1{
    "preset_de_best_1(pop_size, budget)",
    preset_doc({"de_best_1", "Differential evolution with the best member as base vector, DE/best/1/bin.",
                "As de_rand_1 with strategy \"best1\": more exploitative. gen/de (F 0.5, CR 0.9)\n"
                "with replace/one-to-one-greedy.",
                "de/best/1/bin", kPop, "Population size.", "30, 10000"}),
    not_implemented};

const ModuleFunction preset_jde{
    "preset_jde(pop_size, budget)",
    preset_doc({"jde", "Self-adaptive differential evolution (jDE).",
                "F per individual in [0.1, 0.9] and CR self-adapt at rates tau1 = tau2 = 0.1:\n"
                "gen/de-jde, replace/one-to-one-greedy, adapter/jde-commit.",
                "de/jde", kPop, "Population size.", "30, 10000"}),
    not_implemented};

const ModuleFunction preset_ga_real{
    "preset_ga_real(pop_size, budget)",
    preset_doc({"ga_real", "Real-coded genetic algorithm with SBX crossover and polynomial mutation.",
                "gen/ga-real (binary tournament, SBX with pc 0.9 and eta_c 15, polynomial\n"
                "mutation with eta_m 20) with replace/mu-plus-lambda.",
                "ga/real-sbx", kPop, "Population size.", "40, 10000"}),
    not_implemented};

const ModuleFunction preset_pso{
    "preset_pso(pop_size, budget)",
    preset_doc({"pso", "Particle swarm optimisation with constriction (Clerc and Kennedy).",
                "gen/pso (w 0.7298, c1 = c2 = 1.49618) with replace/pso-commit.",
                "pso/clerc-kennedy", kPop, "Swarm size.", "30, 10000"}),
    not_implemented};

const ModuleFunction preset_gwo{
    "preset_gwo(pop_size, budget)",
    preset_doc({"gwo", "Grey wolf optimiser.",
                "gen/gwo with replace/generational (non-elitist).", "gwo", kPop,
                "Pack size; 30 is a good start.", "30, 10000"}),
    not_implemented};

const ModuleFunction preset_woa{
    "preset_woa(pop_size, budget)",
    preset_doc({"woa", "Whale optimisation algorithm.", "gen/woa with replace/generational.",
                "woa", kPop, "Population size; 30 is a good start.", "30, 10000"}),
    not_implemented};

const ModuleFunction preset_harmony_search{
    "preset_harmony_search(pop_size, budget)",
    preset_doc({"harmony_search", "Harmony search.", "gen/hs with replace/worst-if-better.",
                "harmony", kPop, "Harmony memory size; 30 is a good start.", "30, 10000"}),
    not_implemented};

const ModuleFunction preset_cuckoo_search{
    "preset_cuckoo_search(pop_size, budget)",
    preset_doc({"cuckoo_search", "Cuckoo search with Levy flights.",
                "gen/cuckoo_levy, replace/one-to-one-greedy and adapter/abandon-worst-fraction\n"
                "(pa 0.25).",
                "cuckoo-search", kPop, "Number of nests; 25 is a good start.", "25, 10000"}),
    not_implemented};

const ModuleFunction preset_goa{
    "preset_goa(pop_size, budget)",
    preset_doc({"goa", "Grasshopper optimisation algorithm.", "gen/goa with replace/generational.",
                "goa", kPop, "Population size; 30 is a good start.", "30, 10000"}),
    not_implemented};

const ModuleFunction preset_sca{
    "preset_sca(pop_size, budget)",
    preset_doc({"sca", "Sine cosine algorithm.", "gen/sca with replace/generational.", "sca", kPop,
                "Population size; 30 is a good start.", "30, 10000"}),
    not_implemented};

const ModuleFunction preset_jaya{
    "preset_jaya(pop_size, budget)",
    preset_doc({"jaya", "JAYA, the parameter-free move toward the best and away from the worst.",
                "gen/jaya with replace/one-to-one-greedy.", "jaya", kPop,
                "Population size; 30 is a good start.", "30, 10000"}),
    not_implemented};

const ModuleFunction preset_mfo{
    "preset_mfo(pop_size, budget)",
    preset_doc({"mfo", "Moth-flame optimisation.",
                "gen/mfo, replace/generational and adapter/mfo-flame-update (the flame memory).",
                "mfo", kPop, "Number of moths; 30 is a good start.", "30, 10000"}),
    not_implemented};

const ModuleFunction preset_ssa{
    "preset_ssa(pop_size, budget)",
    preset_doc({"ssa", "Salp swarm algorithm.", "gen/ssa with replace/generational.", "ssa", kPop,
                "Population size; 30 is a good start.", "30, 10000"}),
    not_implemented};

const ModuleFunction preset_firefly{
    "preset_firefly(pop_size, budget)",
    preset_doc({"firefly", "Firefly algorithm.", "gen/fa with replace/generational.", "firefly",
                kPop, "Number of fireflies; 25 is a good start.", "25, 10000"}),
    not_implemented};

const ModuleFunction preset_bat{
    "preset_bat(pop_size, budget)",
    preset_doc({"bat", "Bat algorithm.", "gen/ba with replace/bat-loudness-greedy.", "bat", kPop,
                "Number of bats; 30 is a good start.", "30, 10000"}),
    not_implemented};

const ModuleFunction preset_fpa{
    "preset_fpa(pop_size, budget)",
    preset_doc({"fpa", "Flower pollination algorithm.", "gen/fpa with replace/one-to-one-greedy.",
                "fpa", kPop, "Number of flowers; 25 is a good start.", "25, 10000"}),
    not_implemented};

const ModuleFunction preset_tlbo{
    "preset_tlbo(pop_size, budget)",
    preset_doc({"tlbo", "Teaching-learning-based optimisation.",
                "Two stages, gen/tlbo-teacher then gen/tlbo-learner, each with\n"
                "replace/one-to-one-greedy: a generation costs 2 * pop_size evaluations.",
                "tlbo", kPop, "Class size; 30 is a good start.", "30, 10000"}),
    not_implemented};

const ModuleFunction preset_hho{
    "preset_hho(pop_size, budget)",
    preset_doc({"hho", "Harris hawks optimisation.", "gen/hho with replace/generational.", "hho",
                kPop, "Number of hawks; 30 is a good start.", "30, 10000"}),
    not_implemented};

const ModuleFunction preset_alo{
    "preset_alo(pop_size, budget)",
    preset_doc({"alo", "Ant lion optimiser.", "gen/alo with replace/mu-plus-lambda.", "alo", kPop,
                "Population size; 25 is a good start.", "25, 10000"}),
    not_implemented};

const ModuleFunction preset_abc{
    "preset_abc(pop_size, budget)",
    preset_doc({"abc", "Artificial bee colony.",
                "gen/abc-employed, replace/abc-trial-greedy and adapter/abc-onlooker-scout. A\n"
                "cycle costs 2 * pop_size evaluations, one more when a scout fires.",
                "abc", kPop,
                "Number of food sources (the colony is twice that); 20 is a good start.",
                "20, 10000"}),
    not_implemented};

const ModuleFunction preset_gsa{
    "preset_gsa(pop_size, budget)",
    preset_doc({"gsa", "Gravitational search algorithm.", "gen/gsa with replace/generational.",
                "gsa", kPop, "Number of agents; 30 is a good start.", "30, 10000"}),
    not_implemented};

const ModuleFunction preset_sa{
    "preset_sa(budget)",
    preset_doc({"sa", "Simulated annealing with Metropolis acceptance and geometric cooling.",
                "gen/step (gaussian, sigma 0.5) with replace/metropolis (t0 1.0, alpha 0.999);\n"
                "the population is a single point.",
                "sa/metropolis-geometric", "", "", "10000"}),
    not_implemented};

const ModuleFunction preset_shade{
    "preset_shade(pop_size, budget)",
    preset_doc({"shade", "Success-history based adaptive differential evolution (SHADE).",
                "gen/de-shade (history size 6, p 0.11), replace/shade and adapter/shade-history.",
                "de/shade", kPop, "Population size.", "50, 10000"}),
    not_implemented};

const ModuleFunction preset_lshade{
    "preset_lshade(dim, budget)",
    preset_doc({"lshade", "SHADE with linear population-size reduction (L-SHADE).",
                "As shade, with adapter/shade-lshade shrinking the population linearly over the\n"
                "budget.",
                "de/l-shade", kDim,
                "Problem dimension: the initial population is 18 * dim.", "10, 10000"}),
    not_implemented};

const ModuleFunction preset_cmaes{
    "preset_cmaes(pop_size, budget)",
    preset_doc({"cmaes", "CMA-ES, (mu/mu_w, lambda) with positive weights.",
                "gen/cma with replace/cma-update.", "cma-es", kPop,
                "lambda, the offspring per generation; 4 + floor(3 ln dim) is the usual\n"
                "    choice.",
                "12, 10000"}),
    not_implemented};

const ModuleFunction preset_cmaes_ipop{
    "preset_cmaes_ipop(dim, budget)",
    preset_doc({"cmaes_ipop", "CMA-ES with IPOP restarts: the population doubles at each restart.",
                "gen/cma and replace/cma-update with restart/stagnation (patience 2000, sizing\n"
                "ipop, factor 2.0, max_pop 512).",
                "cma-es/ipop", kDim,
                "Problem dimension: the initial population is 4 + floor(3 ln dim).",
                "10, 10000"}),
    not_implemented};

const ModuleFunction preset_nelder_mead{
    "preset_nelder_mead(dim, budget)",
    preset_doc({"nelder_mead", "The Nelder-Mead simplex method.",
                "gen/nelder-mead with replace/nelder-mead; the population is the simplex.",
                "nelder-mead", kDim, "Problem dimension: the simplex has dim + 1 vertices.",
                "10, 10000"}),
    not_implemented};

const ModuleFunction preset_random_search{
    "preset_random_search(pop_size, budget)",
    preset_doc({"random_search", "Uniform random search, the baseline.",
                "gen/uniform-resample with replace/mu-plus-lambda.", "random-search", kPop,
                "Points drawn per generation.", "20, 10000"}),
    not_implemented};

const ModuleFunction preset_es_mu_plus_lambda{
    "preset_es_mu_plus_lambda(pop_size, budget, dist=\"gaussian\", mean=0.0, sigma=0.5, "
    "loc=0.0, scale=1.0, alpha=1.5, nu=3.0)",
    R"doc(Evolution strategy (mu + lambda) with a mutation distribution of your choice.

``movra.presets.es_mu_plus_lambda``: returns the algorithm spec, as JSON
text, for ``movra.solve`` and every function taking ``spec_json``.
gen/step mutates every coordinate (rate 1.0) with a step drawn from
``dist``; replace/mu-plus-lambda keeps the best of parents and offspring.

Parameters
----------
pop_size : int
    Population size (mu = lambda).
budget : int
    Evaluation budget of the termination rule (no target value is set).
dist : str, default "gaussian"
    The step distribution: "uniform", "gaussian" (uses ``mean`` and
    ``sigma``), "cauchy" (``loc``, ``scale``), "levy" (``alpha``),
    "student_t" (``nu``) or "laplace" (``loc``, ``scale``). Parameters the
    distribution does not take are ignored (but still type-checked).
mean, sigma, loc, scale, alpha, nu : float
    Parameters of the distribution. They are written into the spec
    unchecked; an invalid value (say a negative sigma) is refused when the
    spec is run.

Returns
-------
str
    The spec, pretty-printed JSON whose "name" is "es/mu+lambda".

Raises
------
ValueError
    If ``dist`` is not one of the six names ("unknown distribution ...").
TypeError
    If an argument has the wrong type (OverflowError for a negative size).

Examples
--------
>>> spec = json.loads(movra.presets.es_mu_plus_lambda(20, 5000, dist="levy"))
>>> spec["name"], spec["pop_size"]
('es/mu+lambda', 20))doc",
    not_implemented};

const ModuleFunction preset_ga_perm{
    "preset_ga_perm(pop_size, budget)",
    preset_doc({"ga_perm", "Permutation genetic algorithm for tours (for example ``movra.problems.tsp``).",
                "init/perm-random (Fisher-Yates), gen/ga-perm (binary tournament, order\n"
                "crossover with pc 0.8, swap mutation) and replace/mu-plus-lambda;\n"
                "boundary/clamp is included and does nothing on permutations.",
                "ga-perm", kPop, "Population size.", "60, 20000"}),
    not_implemented};

const ModuleFunction preset_ga_bin{
    "preset_ga_bin(pop_size, budget)",
    preset_doc({"ga_bin", "Bit-string genetic algorithm (for example ``movra.problems.onemax``).",
                "The shape of ga_perm on binary blocks: gen/ga-bin with replace/mu-plus-lambda.",
                "ga-bin", kPop, "Population size.", "30, 5000"}),
    not_implemented};

const ModuleFunction preset_ga_int{
    "preset_ga_int(pop_size, budget)",
    preset_doc({"ga_int", "Integer genetic algorithm (for example ``movra.problems.int_quadratic``).",
                "gen/ga-int with replace/mu-plus-lambda.", "ga-int", kPop, "Population size.",
                "30, 5000"}),
    not_implemented};

const ModuleFunction preset_ga_cat{
    "preset_ga_cat(pop_size, budget)",
    preset_doc({"ga_cat", "Categorical genetic algorithm (for example ``movra.problems.cat_match``).",
                "gen/ga-cat with replace/mu-plus-lambda.", "ga-cat", kPop, "Population size.",
                "30, 5000"}),
    not_implemented};

}  // namespace

}  // namespace movra::python
