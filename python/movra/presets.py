"""Ready-made algorithm specs.

Each function takes the sizing arguments of one algorithm (population size,
or the problem dimension for the presets that derive their population from
it) and the evaluation budget, and returns the algorithm spec as JSON text,
ready for :func:`movra.solve`, :func:`movra.bias.structural` and every other
function taking ``spec_json``. Load it with :func:`json.loads` to adjust a
setting before running it.

Differential evolution: :func:`de_rand_1`, :func:`de_best_1`, :func:`jde`,
:func:`shade`, :func:`lshade`. CMA-ES: :func:`cmaes`, :func:`cmaes_ipop`.
Local search and baselines: :func:`nelder_mead`, :func:`sa`,
:func:`random_search`, :func:`es_mu_plus_lambda`. Genetic algorithms:
:func:`ga_real`, :func:`ga_int`, :func:`ga_bin`, :func:`ga_cat`,
:func:`ga_perm`. Swarm and nature-inspired methods: :func:`pso`,
:func:`gwo`, :func:`woa`, :func:`harmony_search`, :func:`cuckoo_search`,
:func:`goa`, :func:`sca`, :func:`jaya`, :func:`mfo`, :func:`ssa`,
:func:`firefly`, :func:`bat`, :func:`fpa`, :func:`tlbo`, :func:`hho`,
:func:`alo`, :func:`abc`, :func:`gsa`.

The population sizes: the caller's choice for most (``help()`` of each
function suggests one); :func:`lshade`, :func:`cmaes_ipop` and
:func:`nelder_mead` take the problem dimension instead and derive it
(18 * dim, 4 + floor(3 ln dim), dim + 1); :func:`sa` runs a single point.

Examples
--------
>>> import json, movra
>>> spec = movra.presets.pso(30, 10000)
>>> json.loads(spec)["pop_size"]
30
>>> movra.solve(spec, movra.problems.bbob(1, 5, 1), master_seed=1)["evals_used"]
9990

The functions are those of :mod:`movra._movra` named ``preset_<name>``.
"""

from ._movra import (
    preset_abc as abc,
    preset_alo as alo,
    preset_bat as bat,
    preset_cmaes as cmaes,
    preset_cmaes_ipop as cmaes_ipop,
    preset_cuckoo_search as cuckoo_search,
    preset_de_best_1 as de_best_1,
    preset_de_rand_1 as de_rand_1,
    preset_es_mu_plus_lambda as es_mu_plus_lambda,
    preset_firefly as firefly,
    preset_fpa as fpa,
    preset_ga_bin as ga_bin,
    preset_ga_cat as ga_cat,
    preset_ga_int as ga_int,
    preset_ga_perm as ga_perm,
    preset_ga_real as ga_real,
    preset_goa as goa,
    preset_gsa as gsa,
    preset_gwo as gwo,
    preset_harmony_search as harmony_search,
    preset_hho as hho,
    preset_jaya as jaya,
    preset_jde as jde,
    preset_lshade as lshade,
    preset_mfo as mfo,
    preset_nelder_mead as nelder_mead,
    preset_pso as pso,
    preset_random_search as random_search,
    preset_sa as sa,
    preset_sca as sca,
    preset_shade as shade,
    preset_ssa as ssa,
    preset_tlbo as tlbo,
    preset_woa as woa,
)

__all__ = [
    "abc", "alo", "bat", "cmaes", "cmaes_ipop", "cuckoo_search", "de_best_1", "de_rand_1",
    "es_mu_plus_lambda", "firefly", "fpa", "ga_bin", "ga_cat", "ga_int", "ga_perm", "ga_real",
    "goa", "gsa", "gwo", "harmony_search", "hho", "jaya", "jde", "lshade", "mfo", "nelder_mead",
    "pso", "random_search", "sa", "sca", "shade", "ssa", "tlbo", "woa",
]
