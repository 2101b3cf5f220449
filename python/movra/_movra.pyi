"""Type stubs of the native module ``movra._movra``.

The signatures and one-line summaries of every name the module exports; the
full documentation is in the docstrings of the module itself (``help()``).
"""

from typing import Any, Callable, Iterable, Mapping, Sequence, Tuple, TypedDict, Union, final

import numpy as np
from numpy.typing import NDArray

__all__ = [
    "Problem", "EvalSession", "PyRng", "EngineCtx", "PopView",
    "bbob", "from_callable", "from_callable_spaced", "bias_f0",
    "cec2022", "cec2022_evaluate", "cec2022_f_star",
    "cec2014", "cec2014_evaluate", "cec2014_f_star",
    "cec2017", "cec2017_evaluate", "cec2017_f_star",
    "tsp", "tsp_load", "tsp_tour_length",
    "onemax", "int_quadratic", "cat_match", "mixed_diagnostic",
    "solve", "solve_with_py_generator",
    "run_experiment", "read_ioh_records", "ecdf", "coco_export",
    "stats_friedman", "stats_wilcoxon", "stats_cliffs_delta", "stats_cliffs_magnitude",
    "stats_bayesian_signed_rank", "stats_plackett_luce", "stats_bayesian_plackett_luce",
    "stats_paper_package",
    "results_matrix", "per_budget_packages",
    "bias_structural", "bias_structural_positions", "bias_central", "bias_report",
    "mo_nsga2", "mo_hypervolume_2d", "mo_hypervolume", "mo_igd", "mo_pareto_front",
    "mo_evaluate", "mo_evaluate_constraints", "mo_read_moa",
    "preset_de_rand_1", "preset_de_best_1", "preset_jde", "preset_ga_real", "preset_pso",
    "preset_gwo", "preset_woa", "preset_harmony_search", "preset_cuckoo_search", "preset_goa",
    "preset_sca", "preset_jaya", "preset_mfo", "preset_ssa", "preset_firefly", "preset_bat",
    "preset_fpa", "preset_tlbo", "preset_hho", "preset_alo", "preset_abc", "preset_gsa",
    "preset_sa", "preset_shade", "preset_lshade", "preset_cmaes", "preset_cmaes_ipop",
    "preset_nelder_mead", "preset_random_search", "preset_es_mu_plus_lambda", "preset_ga_perm",
    "preset_ga_bin", "preset_ga_int", "preset_ga_cat",
]

# A matrix of numbers: a 2-D array, or rows of numbers.
_Matrix = Union[NDArray[Any], Sequence[Sequence[float]]]
# A vector of numbers: a 1-D array, or a sequence of numbers.
_Vector = Union[NDArray[Any], Sequence[float]]
# A point as Python sees it: the list of a one-block space, else a tuple of
# per-block lists.
_Point = Any
_Record = Mapping[str, Any]

class _Block(TypedDict, total=False):
    kind: str
    lo: float
    hi: float
    k: int
    n: int

class _SolveResult(TypedDict, total=False):
    best_f: float
    best_x: list[Any]
    evals_used: int
    iterations: int
    skipped_empty_runs: int

class _TspInstance(TypedDict):
    name: str
    n_cities: int
    coords: list[Tuple[float, float]]
    known_optimum: Union[float, None]

class _RunRecord(TypedDict):
    algo: str
    fid: int
    dim: int
    instance: int
    seed: int
    budget: int
    suite: str
    best_f: float
    f_opt: float
    gap: float
    evals_used: int
    wall_secs: float

class _Curve(TypedDict):
    evals: list[int]
    proportion: list[float]

class InternalFault(BaseException):
    """A broken internal invariant of movra (a bug, not a usage error)."""

@final
class Problem:
    """An optimisation problem, ready to be solved (always minimised)."""
    def dim(self) -> int:
        """Number of decision variables."""
    def bounds(self) -> Tuple[float, float]:
        """Lower and upper bound shared by every coordinate of a continuous problem."""
    def blocks(self) -> list[_Block]:
        """The search space, one dict per block."""
    def optimum(self) -> Union[float, None]:
        """The known optimal objective value, if there is one."""

@final
class EvalSession:
    """Budgeted ask-and-tell evaluation of one problem."""
    def __new__(
        cls,
        fid: int,
        dim: int,
        instance: int,
        budget: int,
        log_dir: Union[str, None] = None,
        algo_name: str = "custom",
        seed: int = 0,
    ) -> EvalSession: ...
    @staticmethod
    def for_problem(
        problem: Problem,
        budget: int,
        log_dir: Union[str, None] = None,
        algo_name: str = "custom",
        seed: int = 0,
    ) -> EvalSession:
        """Open a session over a problem handle."""
    def evaluate(self, xs: Union[_Matrix, Sequence[Sequence[int]]]) -> list[float]:
        """Evaluate a batch of points, all or nothing."""
    def evals_used(self) -> int:
        """Evaluations counted so far."""
    def budget(self) -> int:
        """The budget given when the session was opened."""
    def best(self) -> Union[Tuple[list[Any], float], None]:
        """The best evaluation so far."""
    def f_opt(self) -> Union[float, None]:
        """The problem's known optimal value."""
    def kind(self) -> str:
        """The kind of session."""
    def random_permutation(self) -> list[int]:
        """A uniformly random tour, drawn from the session's seeded stream."""
    def finish(self) -> None:
        """End the session and write its log, if any."""

@final
class PyRng:
    """A seeded random stream of the engine, for Python code."""
    def next_f64(self) -> float:
        """The next draw, uniform in [0, 1)."""
    def next_below(self, n: int) -> int:
        """The next draw, uniform among 0 to n-1."""
    def split(self, child_id: int) -> PyRng:
        """An independent child stream."""
    @staticmethod
    def from_master(master_seed: int, path: Sequence[int]) -> PyRng:
        """The stream of a master seed and a path of stream ids."""

@final
class EngineCtx:
    """What a Python generator or initialiser receives from the engine."""
    @property
    def iteration(self) -> int:
        """The generation number (int, 0 during the initial population and the first generation)."""
    @property
    def space(self) -> list[_Block]:
        """The search space as a list of block dicts (as Problem.blocks() gives it)."""
    @property
    def rng(self) -> PyRng:
        """The calling component's random stream (a PyRng); its draws are taken from the engine's own stream."""

@final
class PopView:
    """A snapshot of the population handed to a Python generator."""
    @property
    def individuals(self) -> list[_Point]:
        """The members' points: a list of values for a one-block space, else tuples of per-block lists."""
    @property
    def fitness(self) -> NDArray[np.float64]:
        """The members' objective values, a float64 array (lower is better; a copy)."""

# ---- problems ------------------------------------------------------------------

def bbob(fid: int, dim: int, instance: int) -> Problem:
    """One of the 24 noiseless BBOB functions, as a problem."""
def from_callable(
    f: Callable[[NDArray[np.float64]], Any],
    lo: float,
    hi: float,
    dim: int,
    vectorized: bool = True,
) -> Problem:
    """A continuous problem on [lo, hi]**dim whose objective is a Python function."""
def from_callable_spaced(
    f: Callable[[Any], Any],
    space_json: str,
    vectorized: bool = True,
    optimum: Union[float, None] = None,
) -> Problem:
    """A problem over any search space whose objective is a Python function."""
def bias_f0(dim: int, seed: int) -> Problem:
    """The null problem of structural-bias analysis: pure noise on [0, 1]**dim."""
def cec2022(fid: int, dim: int) -> Problem:
    """A function of the CEC 2022 single-objective suite, as a problem."""
def cec2022_evaluate(fid: int, dim: int, x: _Vector) -> float:
    """The value of a CEC 2022 function at one point."""
def cec2022_f_star(fid: int) -> float:
    """The optimal value F* of a CEC 2022 function."""
def cec2014(fid: int, dim: int) -> Problem:
    """A function of the CEC 2014 single-objective suite, as a problem."""
def cec2014_evaluate(fid: int, dim: int, x: _Vector) -> float:
    """The value of a CEC 2014 function at one point."""
def cec2014_f_star(fid: int) -> float:
    """The optimal value F* of a CEC 2014 function."""
def cec2017(fid: int, dim: int) -> Problem:
    """A function of the CEC 2017 single-objective suite, as a problem."""
def cec2017_evaluate(fid: int, dim: int, x: _Vector) -> float:
    """The value of a CEC 2017 function at one point."""
def cec2017_f_star(fid: int) -> float:
    """The optimal value F* of a CEC 2017 function."""
def tsp(name: str) -> Problem:
    """A compiled-in TSPLIB instance, as a problem over tours."""
def tsp_load(name_or_text: str) -> _TspInstance:
    """Describe a TSPLIB instance: a compiled-in one by name, or any EUC_2D text."""
def tsp_tour_length(name_or_text: str, tour: Sequence[int]) -> float:
    """The length of one closed tour of a TSPLIB instance."""
def onemax(n_bits: int) -> Problem:
    """OneMax: a bit string whose value is its number of false bits."""
def int_quadratic(lo: int, hi: int, n: int) -> Problem:
    """An integer problem: the squared distance to a hidden integer target."""
def cat_match(k: int, n: int, seed: int) -> Problem:
    """A categorical problem: the number of positions that differ from a hidden target."""
def mixed_diagnostic(n_float: int, n_int: int, k_cat: int, n_cat: int, n_bin: int) -> Problem:
    """A small mixed-variable problem: float, int, categorical and binary blocks."""

# ---- runs ------------------------------------------------------------------------

def solve(
    spec_json: str,
    problem: Problem,
    master_seed: int = 0,
    run_id: int = 0,
    log_dir: Union[str, None] = None,
    algo_name: Union[str, None] = None,
) -> _SolveResult:
    """Run one algorithm on one problem and return the best point found."""
def solve_with_py_generator(
    callback: Any,
    problem: Problem,
    budget: int,
    master_seed: int = 0,
    run_id: int = 0,
    pop_size: int = 20,
    log_dir: Union[str, None] = None,
    init_kind: str = "init/uniform",
    replacer_kind: str = "replace/mu-plus-lambda",
    initializer: Any = None,
    algo_name: Union[str, None] = None,
) -> _SolveResult:
    """Run an algorithm whose offspring generator is written in Python."""

# ---- experiments and logs ----------------------------------------------------------

def run_experiment(
    spec_toml: str,
    journal: Union[str, None] = None,
    parallel: bool = True,
    threads: Union[int, None] = None,
    log_dir: Union[str, None] = None,
) -> list[_RunRecord]:
    """Run a benchmarking experiment described in TOML and return its run records."""
def read_ioh_records(log_root: str, budgets: Sequence[int]) -> list[_RunRecord]:
    """Run records read back from an IOHprofiler archive."""
def ecdf(
    log_root: str,
    targets: Union[Sequence[float], None] = None,
    per_algo: bool = True,
) -> Union[list[Tuple[str, _Curve]], _Curve]:
    """ECDF (anytime performance) curves of an IOHprofiler archive."""
def coco_export(log_root: str, out_dir: str) -> list[str]:
    """Export an IOHprofiler archive in the COCO/BBOB data format."""

# ---- statistics ------------------------------------------------------------------

def stats_friedman(results: _Matrix) -> dict[str, Any]:
    """Friedman test of several algorithms over several problems."""
def stats_wilcoxon(a: _Vector, b: _Vector) -> dict[str, Any]:
    """Wilcoxon signed-rank test of two paired samples."""
def stats_cliffs_delta(a: _Vector, b: _Vector) -> float:
    """Cliff's delta, an effect size for two independent samples."""
def stats_cliffs_magnitude(delta: float) -> str:
    """The conventional label of a Cliff's delta."""
def stats_bayesian_signed_rank(
    a: _Vector,
    b: _Vector,
    rope: float = 0.0,
    samples: int = 20000,
    seed: int = 1,
) -> dict[str, float]:
    """Bayesian signed-rank test of two paired samples, with a region of practical equivalence."""
def stats_plackett_luce(rankings: Sequence[Sequence[int]]) -> dict[str, Any]:
    """Plackett-Luce worths of algorithms fitted to rankings."""
def stats_bayesian_plackett_luce(
    rankings: Sequence[Sequence[int]],
    samples: int = 2000,
    burn_in: int = 500,
    seed: int = 1,
) -> dict[str, Any]:
    """Bayesian Plackett-Luce model of rankings, by Gibbs sampling."""
def stats_paper_package(
    algo_names: Sequence[str],
    problem_names: Sequence[str],
    results: _Matrix,
    rope: float = 0.0,
    samples: int = 20000,
    seed: int = 1,
) -> dict[str, Any]:
    """The full statistical comparison of several algorithms, with LaTeX tables."""
def results_matrix(
    records: Iterable[_Record],
    budget: int,
    aggregate: str = "mean",
) -> Tuple[list[str], list[str], list[list[float]]]:
    """The matrix of aggregated gaps of run records at one budget."""
def per_budget_packages(
    records: Iterable[_Record],
    rope: float = 0.0,
    samples: int = 20000,
    seed: int = 1,
    aggregate: str = "mean",
) -> list[list[Any]]:
    """One statistical comparison package per budget found in run records."""

# ---- structural bias -------------------------------------------------------------

def bias_structural(
    spec_json: str,
    dim: int,
    budget: int,
    runs: int = 30,
    seed: int = 0,
) -> dict[str, Any]:
    """Structural-bias scan of an algorithm on the null problem."""
def bias_structural_positions(final_positions: _Matrix) -> dict[str, Any]:
    """Structural-bias test of final positions you collected yourself."""
def bias_central(
    spec_json: str,
    dim: int,
    budget: int,
    fids: Union[Sequence[int], None] = None,
    instances_shifted: Union[Sequence[int], None] = None,
    runs_per: int = 20,
    seed: int = 0,
) -> dict[str, Any]:
    """Central-bias scan: does an algorithm profit from optima at the centre of the domain?"""
def bias_report(
    spec_json: str,
    dim: int,
    budget: int,
    seed: int = 0,
    structural_runs: Union[int, None] = None,
    central_fids: Union[Sequence[int], None] = None,
    central_instances: Union[Sequence[int], None] = None,
    central_runs_per: Union[int, None] = None,
) -> dict[str, Any]:
    """Both bias scans of an algorithm, with a LaTeX verdict table."""

# ---- multi-objective ---------------------------------------------------------------

def mo_nsga2(
    problem: str,
    dim: Union[int, None],
    pop_size: int,
    budget: int,
    m: Union[int, None] = None,
    seed: int = 0,
    eta_c: float = 20.0,
    eta_m: float = 20.0,
    p_c: float = 0.9,
    p_m: Union[float, None] = None,
    p_c_bin: float = 0.9,
    p_m_bin: Union[float, None] = None,
    p_c_cat: float = 0.9,
    p_m_cat: Union[float, None] = None,
    k: Union[int, None] = None,
    l: Union[int, None] = None,
    log_dir: Union[str, None] = None,
    label: Union[str, None] = None,
) -> dict[str, Any]:
    """Run NSGA-II on a ZDT, DTLZ or WFG problem."""
def mo_hypervolume_2d(front: _Matrix, ref_point: Sequence[float]) -> float:
    """Hypervolume of a two-objective front."""
def mo_hypervolume(front: _Matrix, ref_point: Sequence[float]) -> float:
    """Hypervolume of a front in any number of objectives."""
def mo_igd(front: _Matrix, reference_front: _Matrix) -> float:
    """Inverted generational distance of a front to a reference front."""
def mo_pareto_front(
    problem: str,
    dim: Union[int, None],
    n: int,
    m: Union[int, None] = None,
    k: Union[int, None] = None,
    l: Union[int, None] = None,
) -> Union[list[list[float]], None]:
    """A sample of a problem's true Pareto front."""
def mo_evaluate(
    problem: str,
    x: Sequence[float],
    dim: Union[int, None] = None,
    m: Union[int, None] = None,
    k: Union[int, None] = None,
    l: Union[int, None] = None,
) -> list[float]:
    """The objective values of one point of a multi-objective problem."""
def mo_evaluate_constraints(
    problem: str,
    x: Sequence[float],
    dim: Union[int, None] = None,
    m: Union[int, None] = None,
    k: Union[int, None] = None,
    l: Union[int, None] = None,
) -> Union[list[float], None]:
    """The constraint values of one point of a multi-objective problem."""
def mo_read_moa(path: str, at: Union[int, None] = None) -> dict[str, Any]:
    """Read a "movra-moa v1" archive written by a logged NSGA-II run."""

# ---- presets ---------------------------------------------------------------------

def preset_de_rand_1(pop_size: int, budget: int) -> str:
    """Classic differential evolution, DE/rand/1/bin."""
def preset_de_best_1(pop_size: int, budget: int) -> str:
    """Differential evolution with the best member as base vector, DE/best/1/bin."""
def preset_jde(pop_size: int, budget: int) -> str:
    """Self-adaptive differential evolution (jDE)."""
def preset_ga_real(pop_size: int, budget: int) -> str:
    """Real-coded genetic algorithm with SBX crossover and polynomial mutation."""
def preset_pso(pop_size: int, budget: int) -> str:
    """Particle swarm optimisation with constriction (Clerc and Kennedy)."""
def preset_gwo(pop_size: int, budget: int) -> str:
    """Grey wolf optimiser."""
def preset_woa(pop_size: int, budget: int) -> str:
    """Whale optimisation algorithm."""
def preset_harmony_search(pop_size: int, budget: int) -> str:
    """Harmony search."""
def preset_cuckoo_search(pop_size: int, budget: int) -> str:
    """Cuckoo search with Levy flights."""
def preset_goa(pop_size: int, budget: int) -> str:
    """Grasshopper optimisation algorithm."""
def preset_sca(pop_size: int, budget: int) -> str:
    """Sine cosine algorithm."""
def preset_jaya(pop_size: int, budget: int) -> str:
    """JAYA, the parameter-free move toward the best and away from the worst."""
def preset_mfo(pop_size: int, budget: int) -> str:
    """Moth-flame optimisation."""
def preset_ssa(pop_size: int, budget: int) -> str:
    """Salp swarm algorithm."""
def preset_firefly(pop_size: int, budget: int) -> str:
    """Firefly algorithm."""
def preset_bat(pop_size: int, budget: int) -> str:
    """Bat algorithm."""
def preset_fpa(pop_size: int, budget: int) -> str:
    """Flower pollination algorithm."""
def preset_tlbo(pop_size: int, budget: int) -> str:
    """Teaching-learning-based optimisation."""
def preset_hho(pop_size: int, budget: int) -> str:
    """Harris hawks optimisation."""
def preset_alo(pop_size: int, budget: int) -> str:
    """Ant lion optimiser."""
def preset_abc(pop_size: int, budget: int) -> str:
    """Artificial bee colony."""
def preset_gsa(pop_size: int, budget: int) -> str:
    """Gravitational search algorithm."""
def preset_sa(budget: int) -> str:
    """Simulated annealing with Metropolis acceptance and geometric cooling."""
def preset_shade(pop_size: int, budget: int) -> str:
    """Success-history based adaptive differential evolution (SHADE)."""
def preset_lshade(dim: int, budget: int) -> str:
    """SHADE with linear population-size reduction (L-SHADE)."""
def preset_cmaes(pop_size: int, budget: int) -> str:
    """CMA-ES, (mu/mu_w, lambda) with positive weights."""
def preset_cmaes_ipop(dim: int, budget: int) -> str:
    """CMA-ES with IPOP restarts: the population doubles at each restart."""
def preset_nelder_mead(dim: int, budget: int) -> str:
    """The Nelder-Mead simplex method."""
def preset_random_search(pop_size: int, budget: int) -> str:
    """Uniform random search, the baseline."""
def preset_es_mu_plus_lambda(
    pop_size: int,
    budget: int,
    dist: str = "gaussian",
    mean: float = 0.0,
    sigma: float = 0.5,
    loc: float = 0.0,
    scale: float = 1.0,
    alpha: float = 1.5,
    nu: float = 3.0,
) -> str:
    """Evolution strategy (mu + lambda) with a mutation distribution of your choice."""
def preset_ga_perm(pop_size: int, budget: int) -> str:
    """Permutation genetic algorithm for tours (for example ``movra.problems.tsp``)."""
def preset_ga_bin(pop_size: int, budget: int) -> str:
    """Bit-string genetic algorithm (for example ``movra.problems.onemax``)."""
def preset_ga_int(pop_size: int, budget: int) -> str:
    """Integer genetic algorithm (for example ``movra.problems.int_quadratic``)."""
def preset_ga_cat(pop_size: int, budget: int) -> str:
    """Categorical genetic algorithm (for example ``movra.problems.cat_match``)."""
