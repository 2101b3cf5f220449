"""Multi-objective: NSGA-II on ZDT1 (two objectives) and DTLZ2 (three),
hypervolume and IGD against the true Pareto front, the fronts drawn with
matplotlib, and the run's archive read back at earlier evaluation counts.

    python examples/multi_objective.py [--quick] [--out FOLDER]

Writes into FOLDER (default: movra-examples/multi_objective under the system's
temporary directory): the run archives FOLDER/moa/<label>-s1.moa and, with
matplotlib installed, the picture FOLDER/fronts.png.
"""

import os

import movra
from _gallery import options, pyplot, save

# name, decision variables, objectives, reference point of the hypervolume
PROBLEMS = [("zdt1", 30, None, [1.1, 1.1]), ("dtlz2", 12, 3, [1.1, 1.1, 1.1])]


def main():
    args = options("multi_objective", "NSGA-II on ZDT1 and DTLZ2, with pictures.")
    budget = 10_000 if args.quick else 50_000
    moa_dir = os.path.join(args.out, "moa")
    plt = pyplot()

    panels = []
    for name, dim, m, ref in PROBLEMS:
        # One NSGA-II run; with log_dir and label it also writes the archive
        # of every non-dominated point it met, in evaluation order.
        run = movra.mo.nsga2(name, dim, pop_size=100, budget=budget, m=m, seed=1,
                             log_dir=moa_dir, label=name)
        front = [run["objectives"][i] for i in run["front0"]]
        true_front = movra.mo.pareto_front(name, dim, 500, m=m)
        print(f"{name}: {len(front)} non-dominated points after {run['evals_used']} evaluations; "
              f"hypervolume {movra.mo.hypervolume(front, ref):.4f} (a 500-point sample of the "
              f"true front: {movra.mo.hypervolume(true_front, ref):.4f}), "
              f"IGD {movra.mo.igd(front, true_front):.4f}")

        # The archive file rebuilds the non-dominated set at any earlier count.
        path = os.path.join(moa_dir, f"{name}-s1.moa")
        early = {at: movra.mo.read_moa(path, at=at)["archive"] for at in (budget // 10, budget // 2)}
        for at, archive in early.items():
            print(f"  after {at:6} evaluations: {len(archive):4} archived points, "
                  f"hypervolume {movra.mo.hypervolume(archive, ref):.4f}")
        panels.append((name, m or 2, front, early[budget // 10], true_front, budget // 10))

    if plt is not None:
        fig = plt.figure(figsize=(11, 5))
        for k, (name, m, front, early, true_front, at) in enumerate(panels):
            ax = fig.add_subplot(1, 2, k + 1, projection="3d" if m == 3 else None)
            for points, style in ((true_front, dict(s=4, c="lightgray", label="true front")),
                                  (early, dict(s=8, c="tab:orange", label=f"archive at {at}")),
                                  (front, dict(s=10, c="tab:blue", label="final front"))):
                ax.scatter(*zip(*points), **style)
            ax.set_title(name)
            ax.set_xlabel("f1")
            ax.set_ylabel("f2")
            if m == 3:
                ax.set_zlabel("f3")
                ax.view_init(elev=25, azim=45)
            ax.legend(loc="upper right", fontsize=8)
        save(fig, args.out, "fronts.png", "fronts")


if __name__ == "__main__":
    main()
