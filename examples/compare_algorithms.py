"""Comparing algorithms: an experiment file (presets x BBOB functions x
instances x seeds x budgets), run with a journal and an IOH log folder, then
the results matrix, the statistical comparison in words and its LaTeX tables.

    python examples/compare_algorithms.py [--quick] [--out FOLDER]

Writes into FOLDER (default: movra-examples/compare_algorithms under the
system's temporary directory): the experiment file, its journal, the IOH
archive of every run (FOLDER/<name>-ioh/) and the LaTeX tables
(FOLDER/<name>-tables.tex). Run it twice: the second time the journal already
holds every run, so nothing is run again.
"""

import os

import movra
from _gallery import options

# The experiment: three presets, eight BBOB functions, two instances each,
# several seeds and two budgets. The runner builds each algorithm from its
# preset for every run (cmaes_ipop sizes itself from the dimension).
EXPERIMENT = """
name = "{name}"
seeds = {seeds}
budgets = {budgets}

[[algorithms]]
name = "de"
preset = {{ kind = "de_rand_1", pop_size = 20 }}

[[algorithms]]
name = "pso"
preset = {{ kind = "pso", pop_size = 20 }}

[[algorithms]]
name = "cma-es"
preset = {{ kind = "cmaes_ipop" }}
{problems}"""

PROBLEM = """
[[problems]]
suite = "bbob"
fid = {fid}
dim = {dim}
instances = [1, 2]
"""

FIDS = [1, 2, 6, 8, 10, 15, 20, 21]  # separable to multimodal with weak structure


def experiment_toml(quick):
    """The experiment file: smaller and shorter with --quick."""
    if quick:
        dim, seeds, budgets = 5, [1, 2, 3], [500, 2000]
    else:
        dim, seeds, budgets = 10, [1, 2, 3, 4, 5], [2000, 20000]
    problems = "".join(PROBLEM.format(fid=f, dim=dim) for f in FIDS)
    name = f"three-presets-d{dim}" + ("-quick" if quick else "")
    return name, EXPERIMENT.format(name=name, seeds=seeds, budgets=budgets, problems=problems)


def say_verdicts(names, package, alpha=0.05):
    """Print the comparison package of one budget in words."""
    fr = package["friedman"]
    ranks = ", ".join(f"{n} {r:.2f}" for n, r in zip(names, fr["mean_ranks"]))
    differ = "differ" if fr["p_value"] < alpha else "cannot be told apart"
    print(f"  Friedman: the algorithms {differ} (p = {fr['p_value']:.3g}); "
          f"mean ranks {ranks} (lower is better; Nemenyi CD {package['nemenyi_cd']:.2f})")
    cliffs = {(i, j): d for i, j, d in package["cliffs"]}
    bayes = {(i, j): b for i, j, b in package["bayes"]}
    for i, j, p in package["pairwise_wilcoxon_holm"]:
        # Lower gaps are better: a negative delta means column i tends to be
        # better, and the Bayesian test's "left" is column i being better.
        delta, pb = cliffs[(i, j)], bayes[(i, j)]
        if delta <= 0:
            lead, trail, p_lead, p_trail = i, j, pb["p_left"], pb["p_right"]
        else:
            lead, trail, p_lead, p_trail = j, i, pb["p_right"], pb["p_left"]
        verdict = "significantly" if p < alpha else "not significantly"
        print(f"  {names[lead]} vs {names[trail]}: {names[lead]} is {verdict} better "
              f"(Wilcoxon-Holm p = {p:.3g}), effect {movra.stats.cliffs_magnitude(delta)} "
              f"(Cliff's delta {abs(delta):.2f}); Bayesian P({names[lead]} better) = {p_lead:.2f}, "
              f"P(equivalent) = {pb['p_rope']:.2f}, P({names[trail]} better) = {p_trail:.2f}")
    worths = package["plackett_luce"]["p_best"]
    best = max(range(len(names)), key=lambda k: worths[k])
    print(f"  Plackett-Luce: {names[best]} is most likely the best (P = {worths[best]:.2f})")


def main():
    args = options("compare_algorithms", "Compare three presets on BBOB functions.")

    name, toml = experiment_toml(args.quick)
    with open(os.path.join(args.out, name + ".toml"), "w") as f:
        f.write(toml)

    # One call runs every planned run on a thread pool. With a journal it also
    # resumes: runs the journal holds are not run again. `log_dir` writes every
    # run executed by this call into an IOHprofiler archive.
    journal = os.path.join(args.out, name + ".jsonl")
    log_dir = os.path.join(args.out, name + "-ioh")
    records = movra.run_experiment(toml, journal=journal, log_dir=log_dir)
    print(f"{len(records)} runs (journal {journal}, IOH archive {log_dir})")

    # The results matrix at one budget: rows are problems (function, dimension,
    # instance), columns algorithms, cells the mean gap best_f - f_opt over seeds.
    budgets = sorted({r["budget"] for r in records})
    names, problems, rows = movra.results_matrix(records, budgets[-1])
    print(f"\nMean gap at budget {budgets[-1]}:")
    print("  " + "problem".ljust(10) + "".join(n.rjust(12) for n in names))
    for label, row in zip(problems, rows):
        print("  " + label.ljust(10) + "".join(f"{v:12.3g}" for v in row))

    # One comparison package per budget: Friedman + Nemenyi, pairwise Wilcoxon
    # with Holm correction, Cliff's delta, Bayesian signed-rank, Plackett-Luce.
    tables = []
    for budget, package in movra.per_budget_packages(records, samples=5000):
        print(f"\nAt budget {budget}:")
        say_verdicts(names, package)
        tables += [f"% budget {budget}", package["latex_summary"], package["latex_tests"]]
    tex = os.path.join(args.out, name + "-tables.tex")
    with open(tex, "w") as f:
        f.write("\n".join(tables))
    print(f"\nLaTeX tables written to {tex}")


if __name__ == "__main__":
    main()
