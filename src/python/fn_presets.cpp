// Module functions that write ready-made algorithm specs (movra.presets):
// each takes the preset's sizing arguments, builds the spec and returns it as
// JSON text, ready for solve and every function taking an algorithm spec.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "components/presets.hpp"
#include "core/dist.hpp"
#include "core/numfmt.hpp"
#include "core/spec.hpp"
#include "python/binding.hpp"

namespace movra::python {

namespace {

namespace presets = components::presets;

// ---- bodies ------------------------------------------------------------------------

PyObject* spec_text(const core::AlgorithmSpec& spec) { return to_py(spec.to_json()).release(); }

using SizedPreset = core::AlgorithmSpec (*)(std::uint64_t, std::uint64_t);

// The size argument is read before the budget, so the first bad argument in
// signature order is the one reported.
template <SizedPreset Make>
PyObject* by_pop_size(Call& c) {
    // pop_size is read as std::size_t and passed where SizedPreset takes std::uint64_t. The value
    // is widened, never narrowed, wherever size_t is at most 64 bits wide. No minimum is tested
    // here: any size the reader accepts reaches the preset.
    const auto pop_size = c.get<std::size_t>("pop_size");
    const auto budget = c.get<std::uint64_t>("budget");
    // Make builds the spec with the fixed settings named in the docstring. spec_text then
    // serialises it with to_json and releases the new string reference to Python as the function's
    // result.
    return spec_text(Make(pop_size, budget));
}

// by_dim has the same body for the presets sized by the problem dimension (lshade, cmaes_ipop,
// nelder_mead). The dimension goes into the first SizedPreset slot, and the preset derives its own
// population from it: for nelder_mead, dim + 1 simplex vertices by its docstring.
template <SizedPreset Make>
PyObject* by_dim(Call& c) {
    const auto dim = c.get<std::size_t>("dim");
    const auto budget = c.get<std::uint64_t>("budget");
    // The ordering rule of by_pop_size holds here too: dim is read before budget, so when both are
    // bad the dim error is the one raised.
    return spec_text(Make(dim, budget));
}

// A real setting, read by its name and refused when it is not finite: JSON has
// no number for NaN or an infinity, so the spec would hold null in its place.
double finite_setting(Call& c, const char* name) {
    // c.get<double> reports a wrong type on its own before the finiteness test runs. A string
    // given for sigma therefore raises TypeError, not the ValueError below.
    const auto v = c.get<double>(name);
    // std::isfinite is false for NaN and both infinities. Any finite value passes, whatever its
    // sign or size (a negative sigma, 1e308), and is left for the step generator to judge.
    if (!std::isfinite(v))
        throw_error(PyExc_ValueError,
                    std::string(name) + " must be finite: " + core::format_real(v));
    // The value is returned unchanged, with no rounding and no range test, so the spec carries
    // exactly the double the caller gave.
    return v;
}

// The step distribution of the evolution strategy, by its exact name; the
// parameters it does not take are ignored. Its finite values are written
// unchecked: the step generator refuses a bad one when the spec is built.
core::Distribution named_distribution(const std::string& name, double mean, double sigma, double loc,
                                      double scale, double alpha, double nu) {
    // Names are compared exactly, so "Gaussian" or "normal" matches nothing and ends at the
    // ValueError below. uniform takes none of the six values, so all of them are ignored for it.
    if (name == "uniform") return core::Distribution::uniform();
    // gaussian uses mean and sigma. loc, scale, alpha and nu were still checked finite by the
    // caller but go unused.
    if (name == "gaussian") return core::Distribution::gaussian(mean, sigma);
    // cauchy and laplace read the same loc and scale arguments, so one pair of keyword values
    // serves whichever of the two is named.
    if (name == "cauchy") return core::Distribution::cauchy(loc, scale);
    // levy reads only alpha (1.5 by default in the signature); student_t below reads only nu (3.0
    // by default).
    if (name == "levy") return core::Distribution::levy(alpha);
    if (name == "student_t") return core::Distribution::student_t(nu);
    if (name == "laplace") return core::Distribution::laplace(loc, scale);
    // Every other string reaches this, the empty one included. The message lists the six accepted
    // names so the caller can correct the spelling.
    throw_error(PyExc_ValueError,
                "unknown distribution '" + name +
                    "' (expected uniform|gaussian|cauchy|levy|student_t|laplace)");
}

// ---- documentation -----------------------------------------------------------------

enum class Sizing { PopSize, Dim, None };

// What the docstring of a preset says; every preset's docstring has the
// same sections.
struct PresetDoc {
    std::string_view name;        // the name under movra.presets
    std::string_view summary;     // the algorithm, one line
    std::string_view components;  // the components, their fixed settings, what a generation costs
    std::string_view spec_name;   // the "name" of the spec it writes
    // Sizing picks the argument list in the docstring's usage line and whether a sizing entry
    // appears under Parameters. With Sizing::None, as for sa, size_note is never read.
    Sizing sizing;
    std::string_view size_note;  // what the sizing argument means, and the suggested size
    std::string_view example;    // the doctest lines after the spec is made as `spec`
    std::string_view call;       // arguments of the example call
    // The default lets the eight-member aggregate initialisers of presets without a note leave it
    // empty; preset_doc then writes no variant paragraph for them.
    std::string_view variant = {};  // where it is not the published method, if anywhere
};

// The docstring is assembled in a fixed order: summary, a usage paragraph naming the spec,
// components, the optional variant note, then Parameters, Returns, Raises and Examples. Only the
// parts taken from d differ between presets.
std::string preset_doc(const PresetDoc& d) {
    const std::string name(d.name);
    // The argument list follows Sizing: PopSize gives "pop_size, budget", Dim gives "dim, budget"
    // and None gives "budget". preset_sa's usage line therefore reads movra.presets.sa(budget).
    const std::string args = d.sizing == Sizing::PopSize ? "pop_size, budget"
                             : d.sizing == Sizing::Dim   ? "dim, budget"
                                                         : "budget";
    std::string s = std::string(d.summary) + "\n\n";
    s += "``movra.presets." + name + "(" + args + ")`` writes the algorithm spec\n\"" +
         std::string(d.spec_name) +
         "\" as JSON text, ready for ``movra.solve`` and\n"
         "every function taking ``spec_json``.\n\n" +
         std::string(d.components) + "\n\n";
    // Only presets with a note get this paragraph. For de_rand_1 the components paragraph runs
    // straight into Parameters.
    if (!d.variant.empty()) s += std::string(d.variant) + "\n\n";
    s += "Parameters\n----------\n";
    // The size entry is written only for PopSize and Dim, and its name matches the argument list
    // above. size_note follows a single four-space indent, so a note of several lines must indent
    // its own continuation lines, as the cmaes note does.
    if (d.sizing != Sizing::None)
        s += std::string(d.sizing == Sizing::PopSize ? "pop_size" : "dim") + " : int\n    " +
             std::string(d.size_note) + "\n";
    // This text is fixed because every preset takes the budget last and uses it only as the
    // termination rule's evaluation budget.
    s += "budget : int\n"
         "    Evaluation budget of the termination rule; no target value is set.\n\n";
    s += "Returns\n-------\nstr\n"
         "    The spec as pretty-printed JSON text; load it with ``json.loads`` to\n"
         "    change a setting before running it.\n\n";
    // The Raises section is the same for every preset built here, since only the integer readers
    // can fail. es_mu_plus_lambda, which can also raise ValueError, has its own docstring.
    s += "Raises\n------\nTypeError\n"
         "    If an argument is not an integer (\"argument 'budget': ...\").\n"
         "OverflowError\n"
         "    If an argument is negative or above 2**64 - 1.\n\n";
    // The call joins the name with d.call. For de_rand_1 it reads ">>> spec =
    // movra.presets.de_rand_1(30, 3000)", and the example lines follow on the next doctest line.
    s += "Examples\n--------\n>>> spec = movra.presets." + name + "(" + std::string(d.call) +
         ")\n" + std::string(d.example);
    return s;
}

// The usual example: the spec's name, and a run of it on the sphere at D = 5
// within its budget.
std::string run_example(std::string_view spec_name, std::string_view budget) {
    // The doctest runs the spec on bbob(1, 5, 1), BBOB f1 at D = 5, so best_x has 5 coordinates
    // whatever the preset. The budget string must match the one in the call for the evals_used
    // check to hold.
    return ">>> json.loads(spec)[\"name\"]\n'" + std::string(spec_name) +
           "'\n>>> r = movra.solve(spec, movra.problems.bbob(1, 5, 1), master_seed=1)\n"
           ">>> r[\"evals_used\"] <= " +
           std::string(budget) + ", len(r[\"best_x\"])\n(True, 5)";
}

// A preset sized by its population, with the usual example.
std::string pop_doc(std::string_view name, std::string_view summary, std::string_view components,
                    std::string_view spec_name, std::string_view size_note,
                    std::string_view pop_size, std::string_view variant = {}) {
    // Every pop_doc preset is shown with budget 3000. The call is the pop_size text followed by ",
    // 3000" (for example "30, 3000"), and the run check uses the same budget.
    const std::string example = run_example(spec_name, "3000");
    const std::string call = std::string(pop_size) + ", 3000";
    // The aggregate is positional: variant comes last and stays empty when pop_doc's default is
    // used.
    return preset_doc({name, summary, components, spec_name, Sizing::PopSize, size_note, example,
                       call, variant});
}

// The notes on where a preset is not the published method of its name.
constexpr std::string_view kDeBest1Variant =
    "This preset's variant clamps a trial coordinate that leaves the box onto\n"
    "the bound (boundary/clamp); scipy's ``differential_evolution`` re-draws it\n"
    "uniformly inside the box instead, so results differ from scipy's best1bin\n"
    "on problems whose optimum is near the bounds.";

// kShadeVariant is used by preset_shade alone. Its remark that lshade shares the CR rule matches
// kLshadeVariant below.
constexpr std::string_view kShadeVariant =
    "This preset's variant: the CR memory takes the weighted arithmetic mean of\n"
    "the successful CR values (lshade shares it), and a trial coordinate that\n"
    "leaves the box is clamped onto the bound (boundary/clamp), not repaired to\n"
    "the midpoint between the parent and the bound as published SHADE does.";

// Only preset_lshade uses this note. It passes the note to preset_doc directly because that preset
// is sized by dim, not pop_size.
constexpr std::string_view kLshadeVariant =
    "This preset's variant is not the published L-SHADE: its CR memory takes the\n"
    "weighted arithmetic mean of the successful CR values (L-SHADE takes a\n"
    "weighted Lehmer mean with a terminal value), and a trial coordinate that\n"
    "leaves the box is clamped onto the bound (boundary/clamp; L-SHADE repairs it\n"
    "to the midpoint between the parent and the bound). Against published CEC\n"
    "results (51 runs, budget 10,000 * D) it matches L-SHADE on some functions\n"
    "and is about 3 times worse on rotated multimodal ones at D = 30: CEC 2014\n"
    "F9 mean 19.9 against the published 6.8, CEC 2017 F5 17.7 against 6.6. Do\n"
    "not compare its numbers with published L-SHADE tables as the same method.";

// Both cmaes and cmaes_ipop pass this text, so their two docstrings carry the same bounded-problem
// note.
constexpr std::string_view kCmaVariant =
    "This preset's variant evaluates every child clamped into the box\n"
    "(boundary/clamp), and replace/cma-update clamps the new mean into the box\n"
    "and restarts both evolution paths when it does. The search can then stall\n"
    "on a face of the box: on BBOB f2 and f10 at D = 10, 7 to 8 runs of 60 ended\n"
    "on a face. Do not compare its numbers with published CMA-ES results on\n"
    "bounded problems as the same method.";

// ---- the functions -----------------------------------------------------------------

const ModuleFunction preset_de_rand_1{
    "preset_de_rand_1(pop_size, budget)",
    pop_doc("de_rand_1", "Classic differential evolution, DE/rand/1/bin.",
            "gen/de (strategy \"rand1\", F 0.5, CR 0.9) with replace/one-to-one-greedy:\n"
            "each member is challenged by one trial vector per generation.",
            "de/rand/1/bin", "Population size, at least 4; the caller's choice.", "30"),
    by_pop_size<presets::de_rand_1>};

// This differs from de_rand_1 only in the preset pointer and the variant note. The body is the
// same by_pop_size template with another argument.
const ModuleFunction preset_de_best_1{
    "preset_de_best_1(pop_size, budget)",
    pop_doc("de_best_1", "Differential evolution with the best member as base vector, DE/best/1/bin.",
            "As de_rand_1 with strategy \"best1\": more exploitative. gen/de (F 0.5, CR 0.9)\n"
            "with replace/one-to-one-greedy.",
            "de/best/1/bin", "Population size, at least 4; the caller's choice.", "30",
            kDeBest1Variant),
    by_pop_size<presets::de_best_1>};

// The "at least 4" in the size note is documentation only. by_pop_size does no range test of its
// own and passes any non-negative size to presets::jde.
const ModuleFunction preset_jde{
    "preset_jde(pop_size, budget)",
    pop_doc("jde", "Self-adaptive differential evolution (jDE).",
            "F per individual in [0.1, 0.9] and CR self-adapt at rates tau1 = tau2 = 0.1:\n"
            "gen/de-jde, replace/one-to-one-greedy, adapter/jde-commit.",
            "de/jde", "Population size, at least 4; the caller's choice.", "30"),
    by_pop_size<presets::jde>};

// The GA's note asks for at least 2 members rather than DE's 4. Its example uses 40, where most
// presets use 30.
const ModuleFunction preset_ga_real{
    "preset_ga_real(pop_size, budget)",
    pop_doc("ga_real", "Real-coded genetic algorithm with SBX crossover and polynomial mutation.",
            "gen/ga-real (binary tournament, SBX with pc 0.9 and eta_c 15.0, polynomial\n"
            "mutation with eta_m 20.0) with replace/mu-plus-lambda.",
            "ga/real-sbx", "Population size, at least 2; the caller's choice.", "40"),
    by_pop_size<presets::ga_real>};

// The spec name given here ("pso/clerc-kennedy") must equal the name presets::pso writes, because
// run_example's doctest compares json.loads(spec)["name"] with it.
const ModuleFunction preset_pso{
    "preset_pso(pop_size, budget)",
    pop_doc("pso", "Particle swarm optimisation with constriction (Clerc and Kennedy).",
            "gen/pso (w 0.7298, c1 = c2 = 1.49618) with replace/pso-commit.", "pso/clerc-kennedy",
            "Swarm size; the caller's choice.", "30"),
    by_pop_size<presets::pso>};

// Like the other generational presets below, this differs only in texts and preset pointer. The
// size suggested in the note is also the first number of the doctest call.
const ModuleFunction preset_gwo{
    "preset_gwo(pop_size, budget)",
    pop_doc("gwo", "Grey wolf optimiser.", "gen/gwo with replace/generational (non-elitist).", "gwo",
            "Pack size; 30 is a good start.", "30"),
    by_pop_size<presets::gwo>};

const ModuleFunction preset_woa{
    "preset_woa(pop_size, budget)",
    pop_doc("woa", "Whale optimisation algorithm.", "gen/woa with replace/generational.", "woa",
            "Population size; 30 is a good start.", "30"),
    by_pop_size<presets::woa>};

// Here pop_size is the harmony memory size, not the evaluations per generation. Since one harmony
// is improvised per generation, a budget of 3000 allows up to 3000 generations.
const ModuleFunction preset_harmony_search{
    "preset_harmony_search(pop_size, budget)",
    pop_doc("harmony_search", "Harmony search.",
            "gen/hs improvises one new harmony per generation; replace/worst-if-better\n"
            "puts it in place of the worst harmony when it is better.",
            "harmony", "Harmony memory size; 30 is a good start.", "30"),
    by_pop_size<presets::harmony_search>};

// The nests are sized at 25 to match the note's suggestion, since pop_doc's last argument becomes
// the call's first number.
const ModuleFunction preset_cuckoo_search{
    "preset_cuckoo_search(pop_size, budget)",
    pop_doc("cuckoo_search", "Cuckoo search with Levy flights.",
            "gen/cuckoo_levy, replace/one-to-one-greedy and adapter/abandon-worst-fraction\n"
            "(pa 0.25: the worst quarter of the nests is rebuilt every generation).",
            "cuckoo-search", "Number of nests; 25 is a good start.", "25"),
    by_pop_size<presets::cuckoo_search>};

const ModuleFunction preset_goa{
    "preset_goa(pop_size, budget)",
    pop_doc("goa", "Grasshopper optimisation algorithm.", "gen/goa with replace/generational.",
            "goa", "Population size; 30 is a good start.", "30"),
    by_pop_size<presets::goa>};

const ModuleFunction preset_sca{
    "preset_sca(pop_size, budget)",
    pop_doc("sca", "Sine cosine algorithm.", "gen/sca with replace/generational.", "sca",
            "Population size; 30 is a good start.", "30"),
    by_pop_size<presets::sca>};

// JAYA uses one-to-one greedy replacement, like the DE presets, rather than the generational
// replacement of gwo or woa.
const ModuleFunction preset_jaya{
    "preset_jaya(pop_size, budget)",
    pop_doc("jaya", "JAYA, the parameter-free move toward the best and away from the worst.",
            "gen/jaya with replace/one-to-one-greedy.", "jaya",
            "Population size; 30 is a good start.", "30"),
    by_pop_size<presets::jaya>};

// Only this preset uses the mfo-flame-update adapter, which keeps the flame memory between
// generations.
const ModuleFunction preset_mfo{
    "preset_mfo(pop_size, budget)",
    pop_doc("mfo", "Moth-flame optimisation.",
            "gen/mfo, replace/generational and adapter/mfo-flame-update (the flame memory).",
            "mfo", "Number of moths; 30 is a good start.", "30"),
    by_pop_size<presets::mfo>};

const ModuleFunction preset_ssa{
    "preset_ssa(pop_size, budget)",
    pop_doc("ssa", "Salp swarm algorithm.", "gen/ssa with replace/generational.", "ssa",
            "Population size; 30 is a good start.", "30"),
    by_pop_size<presets::ssa>};

const ModuleFunction preset_firefly{
    "preset_firefly(pop_size, budget)",
    pop_doc("firefly", "Firefly algorithm.", "gen/fa with replace/generational.", "firefly",
            "Number of fireflies; 25 is a good start.", "25"),
    by_pop_size<presets::firefly>};

const ModuleFunction preset_bat{
    "preset_bat(pop_size, budget)",
    pop_doc("bat", "Bat algorithm.",
            "gen/ba with replace/bat-loudness-greedy (loudness 0.5, its default).", "bat",
            "Number of bats; 30 is a good start.", "30"),
    by_pop_size<presets::bat>};

const ModuleFunction preset_fpa{
    "preset_fpa(pop_size, budget)",
    pop_doc("fpa", "Flower pollination algorithm.", "gen/fpa with replace/one-to-one-greedy.",
            "fpa", "Number of flowers; 25 is a good start.", "25"),
    by_pop_size<presets::fpa>};

// A generation costs 2 * pop_size evaluations, so the doctest call (30, 3000) allows 3000 / 60 =
// 50 generations.
const ModuleFunction preset_tlbo{
    "preset_tlbo(pop_size, budget)",
    pop_doc("tlbo", "Teaching-learning-based optimisation.",
            "Two stages, gen/tlbo-teacher then gen/tlbo-learner, each with\n"
            "replace/one-to-one-greedy: a generation costs 2 * pop_size evaluations.",
            "tlbo", "Class size; 30 is a good start.", "30"),
    by_pop_size<presets::tlbo>};

// hho follows the generational pattern of gwo and woa: only the preset pointer and the texts
// change.
const ModuleFunction preset_hho{
    "preset_hho(pop_size, budget)",
    pop_doc("hho", "Harris hawks optimisation.", "gen/hho with replace/generational.", "hho",
            "Number of hawks; 30 is a good start.", "30"),
    by_pop_size<presets::hho>};

// alo keeps the best members with mu-plus-lambda, unlike the generational presets around it.
const ModuleFunction preset_alo{
    "preset_alo(pop_size, budget)",
    pop_doc("alo", "Ant lion optimiser.", "gen/alo with replace/mu-plus-lambda.", "alo",
            "Population size; 25 is a good start.", "25"),
    by_pop_size<presets::alo>};

// With 20 food sources a cycle costs 2 * 20 = 40 evaluations, so budget 3000 allows at most 75
// cycles, fewer when scouts fire.
const ModuleFunction preset_abc{
    "preset_abc(pop_size, budget)",
    pop_doc("abc", "Artificial bee colony.",
            "gen/abc-employed, replace/abc-trial-greedy and adapter/abc-onlooker-scout\n"
            "(abandonment limit: food sources times dimension). A cycle costs\n"
            "2 * pop_size evaluations, one more when a scout fires.",
            "abc", "Number of food sources (the colony is twice that); 20 is a good start.",
            "20"),
    by_pop_size<presets::abc>};

const ModuleFunction preset_gsa{
    "preset_gsa(pop_size, budget)",
    pop_doc("gsa", "Gravitational search algorithm.", "gen/gsa with replace/generational.",
            "gsa", "Number of agents; 30 is a good start.", "30"),
    by_pop_size<presets::gsa>};

// presets::sa takes only the budget, so it cannot fit SizedPreset. The lambda reads "budget"
// alone, and Sizing::None with an empty size_note keeps any sizing entry out of the docstring.
const ModuleFunction preset_sa{
    "preset_sa(budget)",
    preset_doc({"sa", "Simulated annealing with Metropolis acceptance and geometric cooling.",
                "gen/step (gaussian steps, sigma 0.5) with replace/metropolis (t0 1.0,\n"
                "alpha 0.999); the population is a single point, so it takes no size.",
                "sa/metropolis-geometric", Sizing::None, "",
                run_example("sa/metropolis-geometric", "3000"), "3000"}),
    [](Call& c) -> PyObject* { return spec_text(presets::sa(c.get<std::uint64_t>("budget"))); }};

// SHADE's example starts at 50 members rather than 30; the note gives no suggested size.
const ModuleFunction preset_shade{
    "preset_shade(pop_size, budget)",
    pop_doc("shade", "Success-history based adaptive differential evolution (SHADE).",
            "gen/de-shade (history size 6, p 0.11), replace/shade and adapter/shade-history.",
            "de/shade", "Population size, at least 4; the caller's choice.", "50",
            kShadeVariant),
    by_pop_size<presets::shade>};

// This preset is built with preset_doc directly to set Sizing::Dim. With the call "5, 3000" the
// initial population is 18 * 5 = 90, and run_example's problem is also D = 5.
const ModuleFunction preset_lshade{
    "preset_lshade(dim, budget)",
    preset_doc({"lshade", "SHADE with linear population-size reduction (L-SHADE).",
                "As shade (gen/de-shade with history size 6 and p 0.11, replace/shade), with\n"
                "adapter/shade-lshade shrinking the population linearly over the budget from\n"
                "18 * dim members to 4.",
                "de/l-shade", Sizing::Dim,
                "Problem dimension: the initial population is 18 * dim.",
                run_example("de/l-shade", "3000"), "5, 3000", kLshadeVariant}),
    by_dim<presets::lshade>};

// 4 + floor(3 ln 5) = 4 + floor(4.83) = 8 gives the example's size 8, and D = 10 gives 4 +
// floor(6.91) = 10. The note's continuation line carries its own four-space indent for preset_doc.
const ModuleFunction preset_cmaes{
    "preset_cmaes(pop_size, budget)",
    pop_doc("cmaes", "CMA-ES, (mu/mu_w, lambda) with positive weights.",
            "gen/cma samples lambda points from the search distribution; replace/cma-update\n"
            "moves its mean, step size and covariance from the best mu of them.",
            "cma-es",
            "lambda, the offspring per generation, at least 2; 4 + floor(3 ln dim) is\n"
            "    the usual choice (8 at D = 5, 10 at D = 10).",
            "8", kCmaVariant),
    by_pop_size<presets::cmaes>};

// At dim 5 the start population is 8, and IPOP restarts double it: 8, 16, 32, 64, 128, 256, then
// 512, the max_pop cap.
const ModuleFunction preset_cmaes_ipop{
    "preset_cmaes_ipop(dim, budget)",
    preset_doc({"cmaes_ipop", "CMA-ES with IPOP restarts: the population doubles at each restart.",
                "gen/cma and replace/cma-update with restart/stagnation (patience 2000, sizing\n"
                "ipop, factor 2.0, max_pop 512).",
                "cma-es/ipop", Sizing::Dim,
                "Problem dimension: the initial population is 4 + floor(3 ln dim) (4 for\n"
                "    dim 0 and 1).",
                run_example("cma-es/ipop", "3000"), "5, 3000", kCmaVariant}),
    by_dim<presets::cmaes_ipop>};

// At the example's dim 5 the simplex has 6 vertices, and run_example solves a D = 5 problem, so
// the two match.
const ModuleFunction preset_nelder_mead{
    "preset_nelder_mead(dim, budget)",
    preset_doc({"nelder_mead", "The Nelder-Mead simplex method.",
                "gen/nelder-mead with replace/nelder-mead; the population is the simplex.",
                "nelder-mead", Sizing::Dim,
                "Problem dimension: the simplex has dim + 1 vertices.",
                run_example("nelder-mead", "3000"), "5, 3000"}),
    by_dim<presets::nelder_mead>};

// pop_size is the number of fresh points per generation, so budget 3000 with 20 points allows 150
// generations.
const ModuleFunction preset_random_search{
    "preset_random_search(pop_size, budget)",
    pop_doc("random_search", "Uniform random search, the baseline.",
            "gen/uniform-resample draws pop_size fresh uniform points per generation;\n"
            "replace/mu-plus-lambda keeps the best pop_size seen.",
            "random-search", "Points drawn per generation; the caller's choice.", "20"),
    by_pop_size<presets::random_search>};

// This is the only preset with a hand-written docstring, because its distribution arguments do not
// fit the PresetDoc sections.
const ModuleFunction preset_es_mu_plus_lambda{
    "preset_es_mu_plus_lambda(pop_size, budget, dist=\"gaussian\", mean=0.0, sigma=0.5, "
    "loc=0.0, scale=1.0, alpha=1.5, nu=3.0)",
    R"doc(Evolution strategy (mu + lambda) with a mutation distribution of your choice.

``movra.presets.es_mu_plus_lambda(pop_size, budget, dist, ...)`` writes the
algorithm spec "es/mu+lambda" as JSON text, ready for ``movra.solve`` and
every function taking ``spec_json``. gen/step moves every coordinate
(rate 1.0) by a step drawn from ``dist``; replace/mu-plus-lambda keeps the
best pop_size of parents and offspring.

Parameters
----------
pop_size : int
    Population size (mu = lambda); the caller's choice.
budget : int
    Evaluation budget of the termination rule; no target value is set.
dist : str, default "gaussian"
    The step distribution, by its exact name: "uniform", "gaussian" (uses
    ``mean`` and ``sigma``), "cauchy" (``loc``, ``scale``), "levy"
    (``alpha``), "student_t" (``nu``) or "laplace" (``loc``, ``scale``).
mean, sigma, loc, scale, alpha, nu : float
    Parameters of the distribution, each a finite number. Those it does not
    take are ignored, though still checked. Beyond being finite they are
    written into the spec unchecked: an invalid value (a negative sigma,
    say) is refused when the spec is run.

Returns
-------
str
    The spec as pretty-printed JSON text; load it with ``json.loads`` to
    change a setting before running it.

Raises
------
ValueError
    If a parameter is NaN or infinite ("sigma must be finite: NaN", "alpha
    must be finite: inf"; the first such parameter in signature order is
    named), or if ``dist`` is not one of the six names ("unknown
    distribution 'normal' (expected
    uniform|gaussian|cauchy|levy|student_t|laplace)").
TypeError
    If an argument has the wrong type ("argument 'sigma': ...").
OverflowError
    If ``pop_size`` or ``budget`` is negative or above 2**64 - 1.

Examples
--------
>>> spec = movra.presets.es_mu_plus_lambda(20, 2000, dist="levy")
>>> json.loads(spec)["stages"][0]["generator"]
{'kind': 'gen/step', 'dist': {'alpha': 1.5, 'kind': 'levy'}, 'rate': 1.0}
>>> movra.solve(spec, movra.problems.bbob(1, 5, 1))["evals_used"]
2000)doc",
    [](Call& c) -> PyObject* {
        // Arguments are read in signature order and the first bad one is reported. With
        // dist="normal" and sigma=NaN the error names sigma, because the name is matched only
        // after all six values pass finite_setting.
        const auto pop_size = c.get<std::size_t>("pop_size");
        const auto budget = c.get<std::uint64_t>("budget");
        // dist is read as text here, but its validity is judged only in named_distribution, after
        // the numbers.
        const auto dist = c.get<std::string>("dist");
        const auto mean = finite_setting(c, "mean");
        const auto sigma = finite_setting(c, "sigma");
        const auto loc = finite_setting(c, "loc");
        const auto scale = finite_setting(c, "scale");
        const auto alpha = finite_setting(c, "alpha");
        const auto nu = finite_setting(c, "nu");
        // All six values are passed in, and named_distribution keeps only those the chosen kind
        // takes.
        const core::Distribution d = named_distribution(dist, mean, sigma, loc, scale, alpha, nu);
        // presets::es_mu_plus_lambda takes the Distribution as a third argument, so this body
        // cannot use by_pop_size.
        return spec_text(presets::es_mu_plus_lambda(pop_size, budget, d));
    }};

// The example checks the init kind instead of calling run_example, because run_example's bbob
// problem is continuous and this preset works on permutations.
const ModuleFunction preset_ga_perm{
    "preset_ga_perm(pop_size, budget)",
    preset_doc({"ga_perm", "Permutation genetic algorithm for tours (for example ``movra.problems.tsp``).",
                "init/perm-random (Fisher-Yates shuffles), gen/ga-perm (binary tournament,\n"
                "order crossover with pc 0.8, swap mutation) and replace/mu-plus-lambda;\n"
                "boundary/clamp is included and does nothing on permutations.",
                "ga-perm", Sizing::PopSize, "Population size, at least 2.",
                ">>> json.loads(spec)[\"init\"]\n{'kind': 'init/perm-random'}", "60, 20000"}),
    by_pop_size<presets::ga_perm>};

// onemax(32) has optimum 0. best_f < 8 asks for fewer than 8 false bits after 3000 evaluations
// with master_seed 1.
const ModuleFunction preset_ga_bin{
    "preset_ga_bin(pop_size, budget)",
    preset_doc({"ga_bin", "Bit-string genetic algorithm (for example ``movra.problems.onemax``).",
                "The shape of ga_perm on binary blocks: gen/ga-bin (binary tournament,\n"
                "two-point crossover with p_c 0.9, bit-flip mutation at rate 1/n per bit)\n"
                "with replace/mu-plus-lambda.",
                "ga-bin", Sizing::PopSize, "Population size, at least 2.",
                ">>> r = movra.solve(spec, movra.problems.onemax(32), master_seed=1)\n"
                ">>> r[\"best_f\"] < 8\nTrue",
                "30, 3000"}),
    by_pop_size<presets::ga_bin>};

// int_quadratic(-10, 10, 5) has optimum 0. This doctest passes no master_seed, unlike the ga_bin
// and ga_cat examples.
const ModuleFunction preset_ga_int{
    "preset_ga_int(pop_size, budget)",
    preset_doc({"ga_int", "Integer genetic algorithm (for example ``movra.problems.int_quadratic``).",
                "gen/ga-int (binary tournament, rounded SBX crossover with p_c 0.9 and eta_c\n"
                "15.0, rounded polynomial mutation with eta_m 20.0) with\n"
                "replace/mu-plus-lambda.",
                "ga-int", Sizing::PopSize, "Population size, at least 2.",
                ">>> r = movra.solve(spec, movra.problems.int_quadratic(-10, 10, 5))\n"
                ">>> r[\"best_f\"] < 10\nTrue",
                "30, 3000"}),
    by_pop_size<presets::ga_int>};

// cat_match(4, 10, 7) has 10 positions of 4 categories and best_f counts mismatches, so best_f < 4
// means at least 7 positions match.
const ModuleFunction preset_ga_cat{
    "preset_ga_cat(pop_size, budget)",
    preset_doc({"ga_cat", "Categorical genetic algorithm (for example ``movra.problems.cat_match``).",
                "gen/ga-cat (binary tournament, uniform crossover with p_c 0.9, random\n"
                "resetting at rate 1/n per position; both its defaults) with\n"
                "replace/mu-plus-lambda.",
                "ga-cat", Sizing::PopSize, "Population size, at least 2.",
                ">>> r = movra.solve(spec, movra.problems.cat_match(4, 10, 7), master_seed=1)\n"
                ">>> r[\"best_f\"] < 4\nTrue",
                "30, 3000"}),
    by_pop_size<presets::ga_cat>};

}  // namespace

}  // namespace movra::python
