"""Structural bias: the bias report of two presets, one that piles its final
points onto the faces of the box (the sine cosine algorithm) and one that
does not (Nelder-Mead).

The structural scan runs each algorithm many times on a problem whose values
are pure noise: an unbiased algorithm then ends anywhere in the box, uniformly,
and a test of uniformity of the final positions says whether it did. The
central scan compares runs on BBOB functions whose optimum sits at the centre
of the box with runs on shifted instances.

    python examples/structural_bias.py [--quick] [--out FOLDER]

Writes into FOLDER (default: movra-examples/structural_bias under the system's
temporary directory): each preset's LaTeX verdict table (<preset>-bias.tex)
and, with matplotlib installed, bias.png, the histograms of the final
positions on the noise problem.
"""

import os

import movra
from _gallery import options, pyplot, save


def main():
    args = options("structural_bias", "Bias reports of two presets.")
    dim, budget = (5, 2_000) if args.quick else (10, 10_000)
    plt = pyplot()

    presets = {"sca": movra.presets.sca(30, budget),
               "nelder_mead": movra.presets.nelder_mead(dim, budget)}
    positions = {}
    for name, spec in presets.items():
        # Both scans with their defaults: 30 runs on the noise problem, then
        # 20 runs per BBOB function (f1, f4, f13) and instance, centred and shifted.
        report = movra.bias.report(spec, dim, budget, seed=1)
        structural, central = report["structural"], report["central"]
        print(f"{name}:")
        print(f"  structural bias: {structural['verdict']} "
              f"({structural['holm_rejections_ks']} of {dim} coordinates fail the KS test, "
              f"{structural['holm_rejections_ad']} the Anderson-Darling test)")
        print(f"  central bias:    {central['verdict']} (Wilcoxon p = "
              f"{central['wilcoxon']['p_value']:.3g}, Cliff's delta {central['effect']:.2f})")
        # The final best points of the noise runs, the box scaled to [0, 1]^dim.
        positions[name] = [v for row in structural["final_positions"] for v in row]
        on_faces = sum(v in (0.0, 1.0) for v in positions[name])
        print(f"  {on_faces} of {len(positions[name])} final coordinates lie on a face of the box")
        with open(os.path.join(args.out, f"{name}-bias.tex"), "w") as f:
            f.write(report["latex_summary"])

    if plt is not None:
        fig, axes = plt.subplots(1, 2, figsize=(9, 3.5), sharey=True)
        for ax, (name, values) in zip(axes, positions.items()):
            ax.hist(values, bins=20, range=(0.0, 1.0), color="tab:blue", edgecolor="white")
            ax.set_title(f"{name}: final positions on noise")
            ax.set_xlabel("coordinate (box scaled to [0, 1])")
        axes[0].set_ylabel("count over runs and coordinates")
        save(fig, args.out, "bias.png", "histograms")
    print(f"LaTeX verdict tables written to {args.out}")


if __name__ == "__main__":
    main()
