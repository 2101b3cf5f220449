"""TSP: the permutation genetic algorithm on the TSPLIB tour berlin52, beside a
nearest-neighbour tour built in Python, with the best tour drawn.

    python examples/tsp.py [--quick] [--out FOLDER]

Writes into FOLDER (default: movra-examples/tsp under the system's temporary
directory), with matplotlib installed, the picture tour.png. A build without
the TSPLIB data says so and stops (exit status 0).
"""

import movra
from _gallery import options, pyplot, save

INSTANCE = "berlin52"


def nearest_neighbour(coords):
    """A greedy tour from city 0: always on to the closest unvisited city."""
    tour, left = [0], set(range(1, len(coords)))
    while left:
        x, y = coords[tour[-1]]
        nxt = min(left, key=lambda c: (coords[c][0] - x) ** 2 + (coords[c][1] - y) ** 2)
        tour.append(nxt)
        left.remove(nxt)
    return tour


def main():
    args = options("tsp", "The permutation GA on berlin52.")
    try:
        problem = movra.problems.tsp(INSTANCE)
    except ValueError as e:  # a build made without the TSPLIB files
        print(f"skipped: {e}")
        return
    budget, seeds = (20_000, [1, 2]) if args.quick else (300_000, [1, 2, 3, 4, 5])

    # The instance: city coordinates and the published optimal tour length.
    info = movra.problems.tsp_load(INSTANCE)
    optimum = info["known_optimum"]
    print(f"{INSTANCE}: {info['n_cities']} cities, optimal tour length {optimum:g}")

    # A tour is a permutation of 0..n-1; the problem's value is its closed length.
    greedy = nearest_neighbour(info["coords"])
    length = movra.problems.tsp_tour_length(INSTANCE, greedy)
    print(f"  nearest neighbour (Python): {length:g} ({100 * (length / optimum - 1):.1f}% above)")

    # The permutation GA: random tours, order crossover, swap mutation.
    best = None
    for seed in seeds:
        r = movra.solve(movra.presets.ga_perm(100, budget), problem, master_seed=seed)
        print(f"  ga_perm, seed {seed}: {r['best_f']:g} ({100 * (r['best_f'] / optimum - 1):.1f}% "
              f"above) after {r['evals_used']} evaluations")
        if best is None or r["best_f"] < best["best_f"]:
            best = r
    assert movra.problems.tsp_tour_length(INSTANCE, best["best_x"]) == best["best_f"]

    plt = pyplot()
    if plt is None:
        return
    fig, axes = plt.subplots(1, 2, figsize=(10, 4.5))
    for ax, (title, tour, value) in zip(axes, (("nearest neighbour", greedy, length),
                                               ("ga_perm", best["best_x"], best["best_f"]))):
        xs, ys = zip(*(info["coords"][c] for c in tour + tour[:1]))  # closed: back to the start
        ax.plot(xs, ys, "-o", markersize=3, linewidth=1)
        ax.set_title(f"{title}: {value:g}")
        ax.set_aspect("equal")
        ax.set_xticks([])
        ax.set_yticks([])
    save(fig, args.out, "tour.png", "tours")


if __name__ == "__main__":
    main()
