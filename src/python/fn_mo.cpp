// Module functions of multi-objective optimisation (movra.mo): NSGA-II on the
// ZDT, DTLZ and WFG problems, direct evaluation, Pareto-front samples, the
// hypervolume and IGD indicators, and the reader of NSGA-II run archives.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components/nsga2/nsga2.hpp"
#include "core/mo.hpp"
#include "core/numfmt.hpp"
#include "logs/mo_archive.hpp"
#include "problems/dtlz.hpp"
#include "problems/wfg.hpp"
#include "problems/zdt.hpp"
#include "python/binding.hpp"
#include "python/mo_run.hpp"
#include "python/run.hpp"
#include "python/stats_convert.hpp"
#include "stats/indicators.hpp"

namespace movra::python {

namespace {

// ---------------------------------------------------------------- problems by name

using Size = std::optional<std::size_t>;

// The number after a family prefix: an optional "+", then ASCII digits and
// nothing else, at most 4294967295.
std::optional<std::uint32_t> problem_number(std::string_view rest) {
    const std::optional<std::uint64_t> v = core::parse_count(rest);
    // Values above 4294967295 give nullopt rather than being narrowed by the cast, so
    // "zdt4294967296" ends at the unknown-problem error and never wraps to "zdt0".
    if (!v || *v > 0xffffffffull) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

// Unwraps a family's make result through value_or_raise, so an error leaves from there and nothing
// is allocated; on success the concrete problem P is moved into its own heap object and returned
// through the MoProblem base pointer.
template <class P, class E>
std::unique_ptr<core::MoProblem> made(core::Result<P, E> r) {
    return std::make_unique<P>(value_or_raise(std::move(r)));
}

// Marked noreturn so each refusal branch below needs no return after it; every refusal becomes a
// Python ValueError carrying the given text.
[[noreturn]] void refuse(const char* message) { throw_error(PyExc_ValueError, message); }

// The ZDT, DTLZ or WFG problem a name and its size parameters describe; each
// family's rules for the size parameters come before its constructor.
std::unique_ptr<core::MoProblem> mo_problem_from_str(const std::string& name, Size dim, Size m, Size k,
                                                     Size l) {
    // A view over the caller's string, so the prefix slices below copy nothing; name is a
    // reference parameter and outlives every use of s.
    const std::string_view s = name;
    // Yields a number only when s begins with the prefix and the rest parses, e.g. "dtlz7" gives
    // 7, while "dtlz7a" or a bare "dtlz" give nullopt. A name shorter than the prefix compares
    // unequal and gives nullopt too.
    auto number_after = [&](std::string_view prefix) -> std::optional<std::uint32_t> {
        if (s.substr(0, prefix.size()) != prefix) return std::nullopt;
        return problem_number(s.substr(prefix.size()));
    };
    // zdt5 must be tested before the "zdt" prefix: otherwise it would match there with n = 5 and
    // demand a dim that its fixed bit layout refuses.
    if (s == "zdt5") {
        if (m) refuse("m is DTLZ-only (number of objectives); zdt5 is always 2-objective -- omit m (or "
                      "pass m=None) for zdt5");
        if (dim)
            refuse("dim is not accepted for zdt5: its search space is a FIXED 80-bit layout (one 30-bit "
                   "block plus ten 5-bit blocks) -- omit dim (or pass dim=None) for zdt5");
        if (k || l) refuse("k/l are wfg-only; omit them (or pass None) for zdt5");
        return std::make_unique<problems::Zdt5>();
    }
    // Checks run in the order m, then k/l, then a missing dim, so "zdt1" given m and no dim
    // reports m. The number and dim go to Zdt::make unchanged; any check on their values happens
    // there and surfaces through made.
    if (const auto n = number_after("zdt")) {
        if (m) refuse("m is DTLZ-only (number of objectives); zdt problems are always 2-objective -- omit "
                      "m (or pass m=None) for a zdt problem");
        if (k || l) refuse("k/l are wfg-only; omit them (or pass None) for a zdt problem");
        if (!dim) refuse("dim is required for zdt problems");
        return made(problems::Zdt::make(*n, *dim));
    }
    if (const auto n = number_after("wfg")) {
        // WFG is sized by k and l alone, so any dim is refused, even one equal to k + l.
        if (dim)
            refuse("dim is not accepted for wfg problems: n = k + l is derived from k and l -- omit dim "
                   "(or pass dim=None) and use k/l instead");
        if (!m) refuse("m (number of objectives) is required for wfg problems");
        // Default k: 4 when m is below 3, else 2(m - 1); m = 2 gives 4, m = 3 gives 4, m = 5 gives
        // 8. With the default l of 20, wfg1 with m = 3 has n = 24 variables.
        const std::size_t kk = k ? *k : (*m < 3 ? 4 : 2 * (*m - 1));
        return made(problems::Wfg::make(*n, *m, kk, l ? *l : 20));
    }
    if (const auto n = number_after("dtlz")) {
        // DTLZ takes both m and dim; k/l is checked first, then m, then dim, and the values
        // themselves are judged by Dtlz::make.
        if (k || l) refuse("k/l are wfg-only; omit them (or pass None) for a dtlz problem");
        if (!m) refuse("m (number of objectives) is required for dtlz problems");
        if (!dim) refuse("dim is required for dtlz problems");
        return made(problems::Dtlz::make(*n, *m, *dim));
    }
    // Reached by any other name, including a known prefix with a bad number such as "wfg" or
    // "zdt1x", so those get this message rather than a family-specific one.
    throw_error(PyExc_ValueError, "unknown problem `" + name +
                                      "` (expected one of zdt1, zdt2, zdt3, zdt4, zdt5, zdt6, dtlz1..dtlz9, "
                                      "or wfg1..wfg9)");
}

// The problem of a call's "problem", "dim", "m", "k" and "l" arguments
// (read after the arguments the caller read before).
struct ProblemArgs {
    // The name picks the family; each size left empty means the caller passed None or omitted it.
    std::string name;
    // Which of these must be set or empty depends on the family, as mo_problem_from_str enforces.
    Size dim, m, k, l;
    // Sizes no machine could hold are refused before the problem is made.
    std::unique_ptr<core::MoProblem> build() const {
        // Checked in the fixed order dim, m, k, l, so when several are too large the first in this
        // order is named; only sizes that were given are checked.
        const std::pair<const char*, Size> sizes[] = {{"dim", dim}, {"m", m}, {"k", k}, {"l", l}};
        for (const auto& [what, size] : sizes)
            if (size) check_point_size(what, *size);
        // Size checks come before the family rules, so an oversized dim is reported even for a
        // family that would refuse dim altogether.
        return mo_problem_from_str(name, dim, m, k, l);
    }
};

// A flat list of numbers as a genotype of the space: Float blocks take their
// values as given, Binary blocks a bit per value (true unless it equals 0).
core::Genotype genotype_from_flat(const core::SearchSpace& space, const std::vector<double>& x) {
    // The length is compared with the built space's dim, not the dim argument, so zdt5 with dim
    // omitted still needs exactly 80 values.
    if (x.size() != space.dim())
        throw_error(PyExc_ValueError, "x must have exactly " + std::to_string(space.dim()) +
                                          " coordinates (dim=" + std::to_string(space.dim()) + "), got " +
                                          std::to_string(x.size()));
    core::Genotype g;
    // Offset of the current block in x; each block reads x[at, at + n) and then advances at by n,
    // so the blocks consume x in their declared order.
    std::size_t at = 0;
    for (const core::Block& b : space.blocks()) {
        if (b.kind == core::BlockKind::Float) {
            // A Float block takes its n values in order, with no bounds check.
            g.push_back(core::BlockValues::floats({x.begin() + at, x.begin() + at + b.n}));
        } else if (b.kind == core::BlockKind::Binary) {
            std::vector<std::uint8_t> bits(b.n);
            // Each value becomes one bit: 0.5 and NaN give 1, while 0.0 and -0.0 both give 0
            // because -0.0 compares equal to 0.0.
            for (std::size_t i = 0; i < b.n; ++i) bits[i] = x[at + i] != 0.0;
            g.push_back(core::BlockValues::bits(std::move(bits)));
        } else {
            // Any other block kind raises ValueError while the genotype is half built; the partial
            // g is discarded with the exception.
            refuse("mo.evaluate only supports all-Float or all-Binary spaces");
        }
        at += b.n;
    }
    return g;
}

// The problem and the point of a call taking (problem, x, dim, m, k, l),
// converted in that order.
std::pair<std::unique_ptr<core::MoProblem>, core::Genotype> problem_and_point(Call& c) {
    // Arguments are converted in the signature's order, so a type error names the first bad
    // argument by position.
    ProblemArgs p;
    p.name = c.get<std::string>("problem");
    const auto x = c.get<std::vector<double>>("x");
    p.dim = c.get<Size>("dim");
    p.m = c.get<Size>("m");
    p.k = c.get<Size>("k");
    p.l = c.get<Size>("l");
    // The problem must be built before x is checked, because the expected length and the block
    // layout come from the problem's space.
    auto problem = p.build();
    core::Genotype g = genotype_from_flat(problem->space(), x);
    return {std::move(problem), std::move(g)};
}

// ---------------------------------------------------------------- conversions

Ref rows_to_py(const core::Rows& rows) { return to_py(rows); }

// A genotype flattened block by block: Float values as they are, bits as
// 1.0 and 0.0 (no problem built here has blocks of other kinds).
Ref flat_genotype_to_py(const core::Genotype& g) {
    std::vector<double> flat;
    for (const auto& b : g) {
        if (b.kind() == core::BlockKind::Float) {
            flat.insert(flat.end(), b.as_float().begin(), b.as_float().end());
        } else if (b.kind() == core::BlockKind::Binary) {
            // Bits become 1.0 or 0.0, so a zdt5 individual flattens to 80 floats that
            // genotype_from_flat reads back to the same bits.
            for (const auto bit : b.as_binary()) flat.push_back(bit ? 1.0 : 0.0);
        }
    }
    return to_py(flat);
}

// An indicator computed with the interpreter lock held (Ctrl-C stops it):
// its value as a Python float, or ValueError with the indicator's text.
template <class Compute>
PyObject* indicator_to_py(Compute&& compute) {
    // stats_value turns the indicator's outcome into a number or a ValueError; release hands the
    // new reference to the interpreter as the function's return value.
    return to_py(stats_value(run_watched_locked(std::forward<Compute>(compute)))).release();
}


// The problem names and size parameters every function taking a problem
// name reads; one text so that the docstrings agree.
#define MOVRA_MO_PROBLEM_PARAMS                                                        \
    "problem : str\n"                                                                  \
    "    \"zdt1\" to \"zdt6\", \"dtlz1\" to \"dtlz9\" or \"wfg1\" to \"wfg9\".\n"      \
    "dim : int or None\n"                                                              \
    "    Number of variables: required for ZDT and DTLZ, refused for zdt5 (a fixed\n"  \
    "    80-bit space) and WFG (whose n is k + l).\n"                                  \
    "m : int or None\n"                                                                \
    "    Number of objectives: required for DTLZ and WFG, refused for ZDT (always\n"   \
    "    2).\n"                                                                        \
    "k, l : int or None\n"                                                             \
    "    WFG position and distance parameters; by default k is 4 for m < 3 and\n"      \
    "    2 (m - 1) otherwise, l is 20. Refused for the other families.\n"

// The Returns section of every indicator.
#define MOVRA_MO_INDICATOR_RETURNS "Returns\n-------\nfloat\n"

// The Raises section of the functions that evaluate one point of a problem.
#define MOVRA_MO_POINT_RAISES                                    \
    "Raises\n------\nValueError\n"                               \
    "    If the problem is invalid or x has the wrong length.\n" \
    "TypeError\n"                                                \
    "    If x is a str or not a sequence of numbers.\n"

// Pairs the Python signature text, a docstring assembled from adjacent string literals and the
// shared macros, and the body that reads each argument by name.
const ModuleFunction mo_nsga2{
    "mo_nsga2(problem, dim, pop_size, budget, m=None, seed=0, eta_c=20.0, eta_m=20.0, p_c=0.9, "
    "p_m=None, p_c_bin=0.9, p_m_bin=None, p_c_cat=0.9, p_m_cat=None, k=None, l=None, "
    "log_dir=None, label=None)",
    R"doc(Run NSGA-II on a ZDT, DTLZ or WFG problem.

``movra.mo.nsga2``. Each generation makes ``pop_size`` offspring by binary
tournaments, crossover and mutation, and keeps the best ``pop_size`` of
parents and offspring by non-dominated fronts and crowding distance
(constrained problems rank feasible members first, then by violation).
Real variables use simulated binary crossover and polynomial mutation;
the bits of ZDT5 two-point crossover per block and bit flips. The run
stops when the next offspring batch no longer fits the budget, so it uses
``pop_size * (budget // pop_size)`` evaluations. The interpreter lock is
released during the run.

Parameters
----------
)doc" MOVRA_MO_PROBLEM_PARAMS R"doc(pop_size : int
    Population size and number of offspring per generation: a multiple of
    4, at least 4.
budget : int
    Evaluation budget; at least ``pop_size``, which is checked before
    anything is drawn, whatever the size.
seed : int, default 0
    Seed of the run; the same arguments give the same result.
eta_c, eta_m : float, default 20.0
    Distribution indices of the crossover and the mutation of real
    variables; above 0.
p_c : float, default 0.9
    Crossover probability of a pair of parents with real variables.
p_m : float or None, default None
    Mutation probability per real variable; None means 1 over their
    number.
p_c_bin : float, default 0.9
    Crossover probability of each bit block of a pair of parents.
p_m_bin : float or None, default None
    Flip probability per bit; None means 1 over the number of bits.
p_c_cat, p_m_cat : float or None
    Crossover probability (default 0.9) and reset probability per gene
    (default None, 1 over the number of genes) of categorical variables,
    which none of the named problems has; checked all the same.
log_dir : str or None, default None
    Directory of a "movra-moa v1" archive of the run,
    ``<log_dir>/<label>-s<seed>.moa`` (created with its parents): one line
    per point that entered the run's non-dominated archive (feasible points
    only), read back by ``movra.mo.read_moa``. The file is put in place when
    the run has succeeded, replacing an earlier one of the same name, under
    the folder's lock file ``.movra.lock`` (writers of one folder wait for
    each other); a refused or failed run leaves the earlier file as it was.
label : str or None, default None
    Name of the run in the archive; required with ``log_dir``, ignored
    without it. A single file name: not empty, not "." or "..", without a
    path separator, NUL or line break.

Returns
-------
dict
    ``"individuals"`` (the final population, each flattened block by block
    to floats, bits as 0.0/1.0), ``"objectives"`` (one row per individual),
    ``"front0"`` (indices of the individuals of the final population's
    first non-dominated front), ``"evals_used"`` (int) and, for constrained
    problems only (DTLZ8, DTLZ9), ``"violations"`` (one per individual: the
    sum of its negative constraint values, 0.0 when it is feasible).

Raises
------
ValueError
    If the problem name or its size parameters are invalid; the
    configuration is invalid (pop_size, a probability outside [0, 1] or
    NaN, an eta not above 0, an initial population larger than the budget;
    every setting is checked, also those of variable kinds the problem
    lacks); ``log_dir`` is given without ``label``; the label or
    ``log_dir`` is refused; or the archive cannot be written.
TypeError
    If an argument has the wrong type (``seed=None`` included).
OverflowError
    If an integer argument is negative or too large.
MemoryError
    If the population fits the budget but not this machine's memory; the
    message says which population could not be allocated.
KeyboardInterrupt
    On Ctrl-C: the run stops within about 0.1 s, and a logged run writes
    no archive.

Examples
--------
>>> r = movra.mo.nsga2("zdt1", 30, 100, 1000)
>>> list(r), r["evals_used"]
(['individuals', 'objectives', 'front0', 'evals_used'], 1000))doc",
    [](Call& c) -> PyObject* {
        // Problem sizes and NSGA-II settings are read interleaved in the signature's order, so
        // conversion errors appear in positional order; values are checked later by build and by
        // the run itself.
        ProblemArgs p;
        p.name = c.get<std::string>("problem");
        p.dim = c.get<Size>("dim");
        components::Nsga2Config cfg;
        cfg.pop_size = c.get<std::size_t>("pop_size");
        cfg.budget = c.get<std::uint64_t>("budget");
        p.m = c.get<Size>("m");
        cfg.seed = c.get<std::uint64_t>("seed");
        cfg.eta_c = c.get<double>("eta_c");
        cfg.eta_m = c.get<double>("eta_m");
        cfg.p_c = c.get<double>("p_c");
        cfg.p_m = c.get<std::optional<double>>("p_m");
        cfg.p_c_bin = c.get<double>("p_c_bin");
        cfg.p_m_bin = c.get<std::optional<double>>("p_m_bin");
        cfg.p_c_cat = c.get<double>("p_c_cat");
        cfg.p_m_cat = c.get<std::optional<double>>("p_m_cat");
        p.k = c.get<Size>("k");
        p.l = c.get<Size>("l");
        const auto log_dir = c.get<std::optional<std::string>>("log_dir");
        const auto label = c.get<std::optional<std::string>>("label");
        // Building the problem first means a bad problem name or size is reported before a missing
        // label or a bad log_dir.
        const auto problem = p.build();
        // The archive file name is derived from the label, so log_dir without label is refused; a
        // label without log_dir is ignored.
        if (log_dir && !label)
            refuse("label is required when log_dir is given (movra-moa file naming: "
                   "<log_dir>/<label>-s<seed>.moa)");
        // A NUL would cut the path short: the archive would land elsewhere.
        if (log_dir && log_dir->find('\0') != std::string::npos)
            refuse("invalid log_dir: it holds a NUL character; the archive folder must be a path");
        // An empty log_dir is refused rather than treated as the current directory.
        if (log_dir && log_dir->empty())
            refuse("invalid log_dir: it is empty; the archive folder must be a path");

        // The run polls the interrupt the bridge installs: Ctrl-C stops it.
        std::optional<components::MoRunResult> result;
        // The out-of-memory exception is caught inside the run and only its message is kept;
        // MemoryError is raised after run_with_bridge has returned.
        std::optional<std::string> out_of_memory;
        // The lambda returns an unexpected holding the error's display text for a failed run, or
        // an empty RunResult on success and also after out-of-memory; result is set only on
        // success.
        run_with_bridge([&]() -> RunOutcome {
            try {
                if (log_dir) {
                    // The logged run writes the archive under log_dir for this label; on failure
                    // the error text is returned and result stays empty.
                    auto r = nsga2_run_logged(*problem, cfg, std::filesystem::path(*log_dir), *label);
                    if (!r) return core::unexpected(r.error().display());
                    result.emplace(std::move(*r));
                } else {
                    // Without log_dir the run is the same NSGA-II but writes no file.
                    auto r = components::nsga2_run(*problem, cfg);
                    if (!r) return core::unexpected(r.error().display());
                    result.emplace(std::move(*r));
                }
            } catch (const components::Nsga2OutOfMemory& e) {
                out_of_memory.emplace(e.what());
            }
            // The out-of-memory path also returns an empty RunResult, leaving result unset, so the
            // check below must come before any use of result.
            return core::RunResult{};
        });
        // In the out-of-memory case result is nullopt, so the dereferences that follow rely on
        // this throw happening first.
        if (out_of_memory) throw_error(PyExc_MemoryError, *out_of_memory);

        // One list slot per final individual; PyList_SetItem steals each element reference, hence
        // release on every flattened genotype.
        Ref individuals = Ref::checked(PyList_New(static_cast<Py_ssize_t>(result->individuals.size())));
        for (std::size_t i = 0; i < result->individuals.size(); ++i)
            PyList_SetItem(individuals.get(), static_cast<Py_ssize_t>(i),
                           flat_genotype_to_py(result->individuals[i]).release());
        // front0, evals_used and the objectives rows are always present; violations is added only
        // when the run reports them, which the docstring ties to DTLZ8 and DTLZ9.
        DictBuilder d;
        d.set_ref("individuals", std::move(individuals))
            .set_ref("objectives", rows_to_py(result->objectives))
            .set("front0", result->front0)
            .set("evals_used", result->evals_used);
        if (result->violations) d.set("violations", *result->violations);
        return d.done().release();
    }};

const ModuleFunction mo_hypervolume_2d{
    "mo_hypervolume_2d(front, ref_point)",
    R"doc(Hypervolume of a two-objective front.

``movra.mo.hypervolume_2d``. The area dominated by the front and bounded by
the reference point (minimisation). The interpreter lock is held for the
whole call; Ctrl-C stops it (KeyboardInterrupt).

Parameters
----------
front : array_like
    Rows of two objective values.
ref_point : sequence of float
    Exactly two values, chosen by the caller.

)doc" MOVRA_MO_INDICATOR_RETURNS R"doc(
Raises
------
ValueError
    If ``ref_point`` does not hold two values (checked first), a value is
    not finite, the front is empty or a row does not hold two values
    ("invalid input: ...").
TypeError
    If ``front`` is not a sequence of sequences of numbers (a str, or a
    flat list of numbers).

Examples
--------
>>> movra.mo.hypervolume_2d([[1, 3], [2, 2], [3, 1]], [4, 4])
6.0)doc",
    [](Call& c) -> PyObject* {
        // front is converted before ref_point, so a type error in front is raised before any
        // ref_point problem.
        const stats::Front front = c.convert("front", extract_rows);
        const auto ref = c.convert("ref_point", extract_f64_vec);
        // The length must be 2 before ref[0] and ref[1] are read; this is the only check made
        // before the indicator runs.
        if (ref.size() != 2)
            throw_error(PyExc_ValueError, "ref_point must have exactly 2 values, got " + std::to_string(ref.size()));
        // Finiteness, the row widths and an empty front are judged inside stats::hypervolume_2d
        // and come back as ValueError through indicator_to_py.
        return indicator_to_py([&] { return stats::hypervolume_2d(front, {ref[0], ref[1]}); });
    }};

const ModuleFunction mo_hypervolume{
    "mo_hypervolume(front, ref_point)",
    R"doc(Hypervolume of a front in any number of objectives.

``movra.mo.hypervolume``. The volume dominated by the front and bounded by
the reference point (minimisation). The reference point is always the
caller's choice: no default is ever picked. An empty front gives 0.0.
The interpreter lock is held for the whole call, which may take long for
many points in many objectives; Ctrl-C stops it (KeyboardInterrupt).

Parameters
----------
front : array_like
    Rows of objective values.
ref_point : sequence of float
    One value per objective.

)doc" MOVRA_MO_INDICATOR_RETURNS R"doc(
Raises
------
ValueError
    If the reference point is empty, a row is not as long as it, or a
    value is not finite ("invalid input: ...").
TypeError
    If ``front`` is not a sequence of sequences of numbers (a str, or a
    flat list of numbers).

Examples
--------
>>> movra.mo.hypervolume([[1, 3], [2, 2], [3, 1]], [4, 4])
6.0)doc",
    [](Call& c) -> PyObject* {
        const stats::Front front = c.convert("front", extract_rows);
        const auto ref = c.convert("ref_point", extract_f64_vec);
        // The reference point is passed whole; matching its length to each row, refusing an empty
        // one and giving 0.0 for an empty front are left to stats::hypervolume.
        return indicator_to_py([&] { return stats::hypervolume(front, ref); });
    }};

const ModuleFunction mo_igd{
    "mo_igd(front, reference_front)",
    R"doc(Inverted generational distance of a front to a reference front.

``movra.mo.igd``. The mean, over the reference points, of the Euclidean
distance to the nearest point of ``front``; lower is better. The
interpreter lock is held for the whole call; Ctrl-C stops it
(KeyboardInterrupt).

Parameters
----------
front : array_like
    Rows of objective values.
reference_front : array_like
    Rows of objective values, for example from ``pareto_front``.

)doc" MOVRA_MO_INDICATOR_RETURNS R"doc(
Raises
------
ValueError
    If a value is not finite, a front is empty, the rows hold no values
    or the rows differ in length ("invalid input: ...").
TypeError
    If a front is not a sequence of sequences of numbers.

Examples
--------
>>> movra.mo.igd([[0, 0]], [[3, 4], [0, 0]])
2.5)doc",
    [](Call& c) -> PyObject* {
        // Both fronts are converted before any computation, in argument order.
        const stats::Front front = c.convert("front", extract_rows);
        const stats::Front reference = c.convert("reference_front", extract_rows);
        // For the docstring example, the reference points (3, 4) and (0, 0) lie at distances 5 and
        // 0 from the single point (0, 0), so the mean is 2.5.
        return indicator_to_py([&] { return stats::igd(front, reference); });
    }};

const ModuleFunction mo_pareto_front{
    "mo_pareto_front(problem, dim, n, m=None, k=None, l=None)",
    R"doc(A sample of a problem's true Pareto front.

``movra.mo.pareto_front``. The interpreter lock is held for the whole
call; Ctrl-C stops the building of a large front (KeyboardInterrupt).

Parameters
----------
)doc" MOVRA_MO_PROBLEM_PARAMS R"doc(n : int
    Number of points asked for.

Returns
-------
list of list of float or None
    Rows of objective values; an empty list for ``n`` = 0. ZDT1 to ZDT6
    (ZDT5: at most 31), WFG3, and DTLZ5, DTLZ6 and DTLZ9 give ``n`` points;
    DTLZ1 to DTLZ4, DTLZ7 and WFG4 to WFG9 a lattice of ``q ** (m - 1)``
    points, ``q = ceil(n ** (1 / (m - 1)))``, so at least ``n``. None for
    the problems without a front sample: DTLZ8, WFG1, WFG2, and DTLZ5,
    DTLZ6 and DTLZ9 with more than 3 objectives.

Raises
------
ValueError
    If the problem name or its size parameters are invalid.
MemoryError
    If the sample could not fit in memory: with many objectives even two
    points per axis make ``2 ** (m - 1)`` of them.

Examples
--------
>>> len(movra.mo.pareto_front("zdt1", 30, 5))
5)doc",
    [](Call& c) -> PyObject* {
        ProblemArgs p;
        p.name = c.get<std::string>("problem");
        p.dim = c.get<Size>("dim");
        // n is read between dim and m to follow the signature order; n = 0 yields an empty list.
        const auto n = c.get<std::size_t>("n");
        p.m = c.get<Size>("m");
        p.k = c.get<Size>("k");
        p.l = c.get<Size>("l");
        const auto problem = p.build();
        // The lock is held; Ctrl-C stops a large lattice.
        const auto front = run_watched_locked([&] { return problem->pareto_front(n); });
        // No sample becomes None, unlike n = 0, which gives an empty list.
        if (!front) return Ref::borrow(Py_None).release();
        return rows_to_py(*front).release();
    }};

const ModuleFunction mo_evaluate{
    "mo_evaluate(problem, x, dim=None, m=None, k=None, l=None)",
    R"doc(The objective values of one point of a multi-objective problem.

``movra.mo.evaluate``. Outside any run and budget.

Parameters
----------
)doc" MOVRA_MO_PROBLEM_PARAMS R"doc(x : sequence of float
    The point, flattened block by block (not checked against the bounds);
    a bit is true when its value is not 0.0.

Returns
-------
list of float
    One value per objective.

)doc" MOVRA_MO_POINT_RAISES R"doc(
Examples
--------
>>> movra.mo.evaluate("zdt1", [0.0] * 30, dim=30)
[0.0, 1.0])doc",
    [](Call& c) -> PyObject* {
        const auto [problem, g] = problem_and_point(c);
        // A one-element span lets the single point reuse the batch interface; no budget or run is
        // involved.
        const core::Rows rows = problem->evaluate_batch(std::span<const core::Genotype>(&g, 1));
        // Guards the rows[0] read below.
        if (rows.empty()) core::fault("evaluate_batch returns one row per input genotype");
        return to_py(rows[0]).release();
    }};

const ModuleFunction mo_evaluate_constraints{
    "mo_evaluate_constraints(problem, x, dim=None, m=None, k=None, l=None)",
    R"doc(The constraint values of one point of a multi-objective problem.

``movra.mo.evaluate_constraints``. Only DTLZ8 and DTLZ9 have constraints.

Parameters
----------
)doc" MOVRA_MO_PROBLEM_PARAMS R"doc(x : sequence of float
    The point, flattened block by block.

Returns
-------
list of float or None
    One value per constraint (m for DTLZ8, m - 1 for DTLZ9), each at least
    0 when the constraint holds and negative when it is violated; None for
    an unconstrained problem.

)doc" MOVRA_MO_POINT_RAISES R"doc(
Examples
--------
>>> movra.mo.evaluate_constraints("zdt1", [0.0] * 30, dim=30) is None
True)doc",
    [](Call& c) -> PyObject* {
        const auto [problem, g] = problem_and_point(c);
        // nullopt means the problem has no constraints and becomes None; otherwise there is one
        // row per genotype.
        const auto rows = problem->evaluate_constraints_batch(std::span<const core::Genotype>(&g, 1));
        if (!rows) return Ref::borrow(Py_None).release();
        // Guards the (*rows)[0] read below.
        if (rows->empty()) core::fault("one row per input genotype");
        return to_py((*rows)[0]).release();
    }};

const ModuleFunction mo_read_moa{
    "mo_read_moa(path, at=None)",
    R"doc(Read a "movra-moa v1" archive written by a logged NSGA-II run.

``movra.mo.read_moa``.

Parameters
----------
path : str
    The archive file.
at : int or None, default None
    Evaluation count at which to take the archive of non-dominated
    objective vectors; None means the run's budget (the final archive).

Returns
-------
dict
    ``"algo"``, ``"problem"`` (the run's label), ``"m"``, ``"seed"``,
    ``"budget"``, ``"kind"`` ("float" or "binary"), ``"records"`` (one
    dict per record: ``"eval_index"``, ``"objectives"``, ``"genotype"``)
    and ``"archive"`` (rows of objective values).

Raises
------
ValueError
    If the file cannot be read or is not a valid archive, a copy cut short
    included (its last line lacks the line feed the writer ends every line
    with); the message names the file and, for a malformed or cut line,
    quotes its first 200 characters (then "…").
TypeError
    If ``path`` is not a str.
OverflowError
    If ``at`` is negative or too large.)doc",
    [](Call& c) -> PyObject* {
        const auto path = c.get<std::string>("path");
        const auto at = c.get<std::optional<std::uint64_t>>("at");
        // A NUL would cut the path short when it is handed to the file system, so it is refused
        // before any read.
        if (path.find('\0') != std::string::npos)
            refuse("invalid path: it holds a NUL character");
        // A read or format error is raised through value_or_raise; the file is parsed whole before
        // any Python object is built.
        const auto run = value_or_raise(logs::read_moa(std::filesystem::path(path)));
        Ref records = Ref::checked(PyList_New(static_cast<Py_ssize_t>(run.records.size())));
        for (std::size_t i = 0; i < run.records.size(); ++i) {
            const auto& r = run.records[i];
            DictBuilder d;
            d.set("eval_index", r.eval_index).set("objectives", r.objectives);
            // Each record's genotype holds either doubles or bit bytes; the bytes are turned into
            // std::vector<bool> before conversion, so each entry is a truth value rather than a
            // number.
            if (const auto* x = std::get_if<std::vector<double>>(&r.genotype)) {
                d.set("genotype", *x);
            } else {
                const auto& bits = std::get<std::vector<std::uint8_t>>(r.genotype);
                d.set("genotype", std::vector<bool>(bits.begin(), bits.end()));
            }
            // The finished record dict's reference is stolen by the list slot.
            PyList_SetItem(records.get(), static_cast<Py_ssize_t>(i), d.done().release());
        }
        DictBuilder d;
        d.set("algo", run.algo)
            .set("problem", run.problem)
            .set("m", run.m)
            .set("seed", run.seed)
            .set("budget", run.budget)
            .set("kind", logs::moa_kind_name(run.kind))
            .set_ref("records", std::move(records))
            .set_ref("archive", rows_to_py(run.archive_at(at.value_or(run.budget))));
        return d.done().release();
    }};

#undef MOVRA_MO_PROBLEM_PARAMS
#undef MOVRA_MO_INDICATOR_RETURNS
#undef MOVRA_MO_POINT_RAISES

}  // namespace

}  // namespace movra::python
