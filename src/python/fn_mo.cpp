// Module functions of multi-objective optimisation (movra.mo): NSGA-II on the
// ZDT, DTLZ and WFG problems, direct evaluation, Pareto-front samples, the
// hypervolume and IGD indicators, and the reader of NSGA-II run archives.
#include "python/binding.hpp"

namespace movra::python {

namespace {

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

const ModuleFunction mo_nsga2{
    "mo_nsga2(problem, dim, pop_size, budget, m=None, seed=0, eta_c=20.0, eta_m=20.0, p_c=0.9, "
    "p_m=None, p_c_bin=0.9, p_m_bin=None, p_c_cat=0.9, p_m_cat=None, k=None, l=None, "
    "log_dir=None, label=None)",
    R"doc(Run NSGA-II on a ZDT, DTLZ or WFG problem.

``movra.mo.nsga2``. Real variables use SBX crossover and polynomial
mutation, bits uniform crossover and bit flips, categories their own
operators. The interpreter lock is released during the run.

Parameters
----------
)doc" MOVRA_MO_PROBLEM_PARAMS R"doc(pop_size : int
    Population size, a multiple of 4 and at least 4.
budget : int
    Evaluation budget.
seed : int, default 0
    Seed of the run; the same arguments give the same result.
eta_c, eta_m : float, default 20.0
    Distribution indices of SBX crossover and polynomial mutation.
p_c : float, default 0.9
    Crossover probability of real variables.
p_m : float or None, default None
    Mutation probability per real variable; None means 1 / (number of real
    variables).
p_c_bin, p_m_bin, p_c_cat, p_m_cat : float or None
    The same for binary and categorical variables (crossover 0.9; None
    mutation means 1 / number of such variables).
log_dir : str or None, default None
    Directory of a "movra-moa v1" archive of the run,
    ``<log_dir>/<label>-s<seed>.moa``.
label : str or None, default None
    Name of the run in the archive; required with ``log_dir``.

Returns
-------
dict
    ``"individuals"`` (the final population, each flattened to floats, bits
    as 0.0/1.0), ``"objectives"`` (one row per individual), ``"front0"``
    (indices of the non-dominated individuals), ``"evals_used"`` (int) and,
    for constrained problems only, ``"violations"``.

Raises
------
ValueError
    If the problem name or its size parameters are invalid, the
    configuration is invalid (pop_size, a probability outside [0, 1], ...),
    ``log_dir`` is given without ``label``, or the archive cannot be
    written.

Examples
--------
>>> r = movra.mo.nsga2("zdt1", 30, 100, 1000)
>>> list(r), r["evals_used"] <= 1000
(['individuals', 'objectives', 'front0', 'evals_used'], True))doc",
    not_implemented};

const ModuleFunction mo_hypervolume_2d{
    "mo_hypervolume_2d(front, ref_point)",
    R"doc(Hypervolume of a two-objective front.

``movra.mo.hypervolume_2d``. The area dominated by the front and bounded by
the reference point (minimisation).

Parameters
----------
front : array_like
    Rows of two objective values.
ref_point : sequence of float
    Exactly two values, chosen by the caller.

Returns
-------
float

Raises
------
ValueError
    If ``ref_point`` does not hold two values, the front is empty or a
    value is not finite.

Examples
--------
>>> movra.mo.hypervolume_2d([[1, 3], [2, 2], [3, 1]], [4, 4])
6.0)doc",
    not_implemented};

const ModuleFunction mo_hypervolume{
    "mo_hypervolume(front, ref_point)",
    R"doc(Hypervolume of a front in any number of objectives.

``movra.mo.hypervolume``. The volume dominated by the front and bounded by
the reference point (minimisation). The reference point is always the
caller's choice: no default is ever picked. An empty front gives 0.0.

Parameters
----------
front : array_like
    Rows of objective values.
ref_point : sequence of float
    One value per objective.

Returns
-------
float

Raises
------
ValueError
    If the shapes disagree or a value is not finite ("invalid input: ...").

Examples
--------
>>> movra.mo.hypervolume([[1, 3], [2, 2], [3, 1]], [4, 4])
6.0)doc",
    not_implemented};

const ModuleFunction mo_igd{
    "mo_igd(front, reference_front)",
    R"doc(Inverted generational distance of a front to a reference front.

``movra.mo.igd``. The mean, over the reference points, of the Euclidean
distance to the nearest point of ``front``; lower is better.

Parameters
----------
front : array_like
    Rows of objective values.
reference_front : array_like
    Rows of objective values, for example from ``pareto_front``.

Returns
-------
float

Raises
------
ValueError
    If a front is empty, the shapes disagree or a value is not finite.

Examples
--------
>>> movra.mo.igd([[0, 0]], [[3, 4], [0, 0]])
2.5)doc",
    not_implemented};

const ModuleFunction mo_pareto_front{
    "mo_pareto_front(problem, dim, n, m=None, k=None, l=None)",
    R"doc(A sample of a problem's true Pareto front.

``movra.mo.pareto_front``.

Parameters
----------
)doc" MOVRA_MO_PROBLEM_PARAMS R"doc(n : int
    Number of points asked for.

Returns
-------
list of list of float or None
    Rows of objective values, or None for problems without a front sample.

Raises
------
ValueError
    If the problem name or its size parameters are invalid.

Examples
--------
>>> len(movra.mo.pareto_front("zdt1", 30, 5))
5)doc",
    not_implemented};

const ModuleFunction mo_evaluate{
    "mo_evaluate(problem, x, dim=None, m=None, k=None, l=None)",
    R"doc(The objective values of one point of a multi-objective problem.

``movra.mo.evaluate``. Outside any run and budget.

Parameters
----------
)doc" MOVRA_MO_PROBLEM_PARAMS R"doc(x : sequence of float
    The point, flattened block by block; a bit is true when its value is
    not 0.0.

Returns
-------
list of float
    One value per objective.

Raises
------
ValueError
    If the problem is invalid or x has the wrong length.

Examples
--------
>>> movra.mo.evaluate("zdt1", [0.0] * 30, dim=30)
[0.0, 1.0])doc",
    not_implemented};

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
    One value per constraint, or None for an unconstrained problem.

Raises
------
ValueError
    If the problem is invalid or x has the wrong length.

Examples
--------
>>> movra.mo.evaluate_constraints("zdt1", [0.0] * 30, dim=30) is None
True)doc",
    not_implemented};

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
    If the file cannot be read or is not a valid archive.)doc",
    not_implemented};

#undef MOVRA_MO_PROBLEM_PARAMS

}  // namespace

}  // namespace movra::python
