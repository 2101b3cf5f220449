"""Looking at runs: read an IOHprofiler archive back, draw the ECDF curve of
each algorithm with matplotlib, open the same archive with iohinspector, and
export it to the COCO layout that cocopp reads.

    python examples/look_at_runs.py [--quick] [--out FOLDER] [--logs ARCHIVE]

Without --logs it first logs a small experiment into FOLDER/ioh (ioh-quick
with --quick). Writes into FOLDER (default: movra-examples/look_at_runs under
the system's temporary directory): ecdf.png (matplotlib), ecdf-iohinspector.png
(iohinspector) and the COCO export under coco/. matplotlib and iohinspector are
optional: without them the script says so and goes on. The archive must hold
BBOB runs only (the COCO layout has no other suite).
"""

import os
import warnings

import movra
from _gallery import options, pyplot, save

EXPERIMENT = """
name = "look-at-runs"
seeds = [1, 2, 3, 4, 5]
budgets = [{budget}]
algorithms = [
    {{ name = "de", preset = {{ kind = "de_rand_1", pop_size = 20 }} }},
    {{ name = "pso", preset = {{ kind = "pso", pop_size = 20 }} }},
    {{ name = "cma-es", preset = {{ kind = "cmaes_ipop" }} }},
]
problems = [
    {{ suite = "bbob", fid = 1, dim = {dim}, instances = [1, 2] }},
    {{ suite = "bbob", fid = 8, dim = {dim}, instances = [1, 2] }},
    {{ suite = "bbob", fid = 15, dim = {dim}, instances = [1, 2] }},
    {{ suite = "bbob", fid = 21, dim = {dim}, instances = [1, 2] }},
]
"""


def draw_ecdf(curves, budget, out, plt):
    """One step curve per algorithm: the share of (run, target) pairs solved."""
    fig, ax = plt.subplots(figsize=(6, 4))
    for name, curve in curves:
        # The curve starts at its first hit; it is 0 before and flat after.
        evals = [1] + curve["evals"] + [budget]
        shares = [0.0] + curve["proportion"] + [curve["proportion"][-1] if curve["evals"] else 0.0]
        ax.step(evals, shares, where="post", label=name)
    ax.set_xscale("log")
    ax.set_ylim(0, 1)
    ax.set_xlabel("evaluations")
    ax.set_ylabel("share of (run, target) pairs solved")
    ax.set_title("ECDF over 51 targets from 1e2 to 1e-8")
    ax.legend()
    save(fig, out, "ecdf.png", "ECDF curves")


def with_iohinspector(log_root, out, plt):
    """Load the archive with iohinspector and draw its own ECDF of the gaps."""
    try:
        import iohinspector
        import polars as pl
    except ImportError:
        print("iohinspector is not installed: skipping it (pip install iohinspector)")
        return
    manager = iohinspector.DataManager()
    manager.add_folder(log_root)
    algos = manager.overview["algorithm_name"].unique()
    print(f"iohinspector: {manager.n_runs} runs of {len(algos)} algorithms")
    data = manager.load(monotonic=True, include_meta_data=True)
    # iohinspector reads raw values; subtract each problem's optimum to get gaps.
    problem = ["function_id", "dimension", "instance"]
    keys = data.select(problem).unique()
    f_opt = pl.DataFrame([dict(k, f_opt=movra.problems.bbob(*k.values()).optimum())
                          for k in keys.to_dicts()], schema_overrides=dict(keys.schema))
    data = (data.join(f_opt, on=problem)
                .with_columns((pl.col("raw_y") - pl.col("f_opt")).alias("gap"))
                .select("data_id", "algorithm_name", "evaluations", "gap"))
    if plt is None:
        return
    path = os.path.join(out, "ecdf-iohinspector.png")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # it notes the clipping of gaps at f_min
        iohinspector.plot_ecdf(data, fval_var="gap", f_min=1e-8, f_max=1e2, file_name=path)
    plt.close("all")
    print(f"iohinspector's ECDF drawn into {path}")


def main():
    args = options("look_at_runs", "Read an IOH archive back, draw ECDFs, export it.",
                   logs="an existing IOH archive (default: log a small experiment)")
    plt = pyplot()

    log_root = args.logs
    if log_root is None:
        log_root = os.path.join(args.out, "ioh-quick" if args.quick else "ioh")
        budget, dim = (1_000, 5) if args.quick else (10_000, 10)
        runs = movra.run_experiment(EXPERIMENT.format(budget=budget, dim=dim), log_dir=log_root)
        print(f"logged {len(runs)} runs into {log_root}")

    # The archive back as run records, one per run and budget: the same dicts
    # run_experiment returns, so results_matrix and the statistics take them.
    records = movra.read_ioh_records(log_root, [100, 1_000])
    for budget in (100, 1_000):
        print(f"mean gap after {budget} evaluations:")
        for algo in dict.fromkeys(r["algo"] for r in records):
            gaps = [r["gap"] for r in records if r["algo"] == algo and r["budget"] == budget]
            print(f"  {algo:8} {sum(gaps) / len(gaps):10.4g}  ({len(gaps)} runs)")

    # ECDF curves: for every run and each of 51 targets (gap 1e2 down to 1e-8),
    # when the run first reached it; one curve per algorithm.
    curves = movra.ecdf(log_root)
    for name, curve in curves:
        solved = curve["proportion"][-1] if curve["evals"] else 0.0
        print(f"ECDF of {name}: {solved:.2f} of the (run, target) pairs solved by the end")
    if plt is not None:
        # Read at a budget beyond every run, the records give each run's length.
        last = max(r["evals_used"] for r in movra.read_ioh_records(log_root, [2**64 - 1]))
        draw_ecdf(curves, last, args.out, plt)

    with_iohinspector(log_root, args.out, plt)

    # The COCO/BBOB "old format": cocopp post-processes it, for example
    # `python -m cocopp FOLDER/coco/de FOLDER/coco/cma-es`.
    coco = os.path.join(args.out, "coco")
    written = movra.coco_export(log_root, coco)
    print(f"COCO export: {len(written)} files under {coco}")


if __name__ == "__main__":
    main()
