#!/usr/bin/env python3
"""Independent model of the differential evolution family, written from the
behaviour description, that produces de_draws.txt.

It models DE (rand/1/bin, best/1/bin), jDE with its commit step, SHADE's
generator, replacer and history update and L-SHADE's linear population
reduction, and the run loop around them (uniform initialiser on stream
(run, 0), generator (run, 1), replacer (run, 2), clamp repair, stage adapter
(run, 1000000)). The streams and the gaussian and Cauchy draws come from the
shared model in tests/oracle/stream_model.py.

Run: python3 de_oracle.py   (writes de_draws.txt beside this file)

Format: a line "case NAME" opens a case; every following line until the next
case is one record whose first token names it:
  seed S                          the stream's master seed (empty path)
  params (key value)*             the component's parameters (JSON numbers or
                                  the strategy word)
  member FIT x0 x1 ...            one population member, in order
  archive x0 x1 ...               one archive member, oldest first (SHADE)
  state KEY v0 v1 ...             a blackboard list before the call
  trial x0 x1 ...                 one trial, in member order
  list KEY v0 v1 ...              a blackboard list after the call
  next U64                        the stream's next raw draw after the call
  run ALGO NP DIM BUDGET PROBLEM  a run: algorithm, population, dimension of
                                  the box [-5, 5]^DIM, budget, problem name
  values v0 v1 ...                every value the run evaluated, in order
Reals are written with float.hex (nan and inf included).
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "oracle"))
from stream_model import MASK, Stream, hex_real, sample  # noqa: E402

NAN = float("nan")
INF = float("inf")


# ------------------------------------------------------------ fitness order
def order_key(x):
    """Sort key of the fitness order: numbers by the IEEE total order (-0
    before +0), every NaN after +inf."""
    if x != x:
        return 1 << 64
    bits = struct.unpack("<Q", struct.pack("<d", x))[0]
    return (~bits) & MASK if bits >> 63 else bits | (1 << 63)


def better(new, old):
    """A new value displaces an old one: an ordinary improvement, or a number
    against a NaN."""
    if old != old:
        return new == new
    return new < old


def bits_of(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


# ------------------------------------------------------------ DE and jDE
def draw_not(rng, n, taken):
    while True:
        r = rng.below(n)
        if r not in taken:
            return r


def binomial(x, cr, rng, mutant):
    d = len(x)
    j_rand = rng.below(d)
    out = []
    for j in range(d):
        if j == j_rand:
            out.append(mutant(j))
        else:
            u = rng.f64()
            out.append(mutant(j) if u < cr else x[j])
    return out


def best_index(fit):
    best = 0
    for i in range(1, len(fit)):
        if order_key(fit[i]) < order_key(fit[best]):
            best = i
    return best


def de_generate(pop, fit, f, cr, strategy, rng):
    np_ = len(pop)
    assert np_ >= 4
    best = best_index(fit)
    trials = []
    for i in range(np_):
        if strategy == "rand1":
            r0 = draw_not(rng, np_, {i})
            r1 = draw_not(rng, np_, {i, r0})
            r2 = draw_not(rng, np_, {i, r0, r1})
            base = r0
        else:
            r1 = draw_not(rng, np_, {i, best})
            r2 = draw_not(rng, np_, {i, best, r1})
            base = best
        xb, x1, x2 = pop[base], pop[r1], pop[r2]
        trials.append(binomial(pop[i], cr, rng, lambda j: (x1[j] - x2[j]) * f + xb[j]))
    return trials


def jde_generate(pop, fit, bb, prm, rng):
    np_ = len(pop)
    if "jde_f" not in bb or len(bb["jde_f"]) != np_:
        bb["jde_f"] = [0.5] * np_
        bb["jde_cr"] = [0.9] * np_
    f_old = list(bb["jde_f"])
    cr_old = list(bb["jde_cr"])
    f_new = list(f_old)
    cr_new = list(cr_old)
    trials = []
    for i in range(np_):
        if rng.f64() < prm["tau1"]:
            f_new[i] = prm["f_lower"] + rng.f64() * prm["f_upper"]
        if rng.f64() < prm["tau2"]:
            cr_new[i] = rng.f64()
        r0 = draw_not(rng, np_, {i})
        r1 = draw_not(rng, np_, {i, r0})
        r2 = draw_not(rng, np_, {i, r0, r1})
        xb, x1, x2, fi = pop[r0], pop[r1], pop[r2], f_new[i]
        trials.append(binomial(pop[i], cr_new[i], rng, lambda j: (x1[j] - x2[j]) * fi + xb[j]))
    bb["jde_f"], bb["jde_cr"] = f_new, cr_new
    bb["jde_f_prev"], bb["jde_cr_prev"], bb["jde_fit_prev"] = f_old, cr_old, list(fit)
    return trials


def jde_commit(fit, bb):
    m = min(len(bb["jde_fit_prev"]), len(bb["jde_f_prev"]), len(bb["jde_cr_prev"]), len(fit))
    for i in range(m):
        if bits_of(fit[i]) == bits_of(bb["jde_fit_prev"][i]):
            bb["jde_f"][i] = bb["jde_f_prev"][i]
            bb["jde_cr"][i] = bb["jde_cr_prev"][i]


def greedy(pop, fit, trials, tfit):
    for i in range(min(len(trials), len(pop))):
        if better(tfit[i], fit[i]):
            pop[i] = trials[i]
            fit[i] = tfit[i]


# ------------------------------------------------------------------ SHADE
def shade_generate(pop, fit, bb, h, p, rng):
    np_ = len(pop)
    assert np_ >= 4
    if "shade_mf" not in bb or len(bb["shade_mf"]) != h:
        bb["shade_mf"] = [0.5] * h
        bb["shade_mcr"] = [0.5] * h
        bb["shade_k"] = 0
    if "shade_archive" not in bb:
        bb["shade_archive"] = []
    mf, mcr, arch = bb["shade_mf"], bb["shade_mcr"], list(bb["shade_archive"])
    pcount = min(max(math.ceil(np_ * p), 1), np_)
    top = sorted(range(np_), key=lambda i: (order_key(fit[i]), i))[:pcount]
    fs, crs, trials = [0.0] * np_, [0.0] * np_, []
    for i in range(np_):
        r = rng.below(h)
        cr = sample("gaussian", (mcr[r], 0.1), rng)
        cr = min(max(cr, 0.0), 1.0)
        while True:
            f = sample("cauchy", (mf[r], 0.1), rng)
            if f > 0.0:
                break
        f = min(f, 1.0)
        pbest = top[rng.below(pcount)]
        r1 = draw_not(rng, np_, {i})
        while True:
            r2 = rng.below(np_ + len(arch))
            if not (r2 < np_ and r2 in (i, r1)):
                break
        xi, xp, x1 = pop[i], pop[pbest], pop[r1]
        x2 = pop[r2] if r2 < np_ else arch[r2 - np_]

        def mutant(j):
            t = (xp[j] - xi[j]) * f + xi[j]
            return (x1[j] - x2[j]) * f + t

        trials.append(binomial(xi, cr, rng, mutant))
        fs[i], crs[i] = f, cr
    bb["shade_f"], bb["shade_cr"], bb["shade_fit_prev"] = fs, crs, list(fit)
    return trials


def shade_replace(pop, fit, trials, tfit, bb, rng):
    np_ = len(pop)
    sf, scr, dw = [], [], []
    arch = bb["shade_archive"]
    for pos in range(min(len(trials), np_)):
        old, new = bb["shade_fit_prev"][pos], tfit[pos]
        if not better(new, old):
            continue
        arch.append(pop[pos])
        pop[pos], fit[pos] = trials[pos], new
        sf.append(bb["shade_f"][pos])
        scr.append(bb["shade_cr"][pos])
        dw.append(old - new)
        while len(arch) > np_:
            del arch[rng.below(len(arch))]
    bb["shade_sf"], bb["shade_scr"], bb["shade_dw"] = sf, scr, dw


def shade_history(bb):
    sf, scr, dw = bb.get("shade_sf", []), bb.get("shade_scr", []), bb.get("shade_dw", [])
    if not sf:
        return
    total = 0.0
    for g in dw:
        total += g
    num = den = c = 0.0
    for i in range(len(sf)):
        w = dw[i] / total
        num = num + sf[i] * (sf[i] * w)
        den = den + sf[i] * w
        c = c + scr[i] * w
    h = len(bb["shade_mf"])
    slot = bb["shade_k"] % h
    # den is a sum of positive terms whenever total is finite; a non-finite
    # total or mean leaves the memories alone.
    mean_f = num / den if den != 0.0 else NAN
    if math.isfinite(total) and math.isfinite(mean_f) and math.isfinite(c):
        bb["shade_mf"][slot] = mean_f
        bb["shade_mcr"][slot] = c
        bb["shade_k"] = (bb["shade_k"] + 1) % h
    bb["shade_sf"], bb["shade_scr"], bb["shade_dw"] = [], [], []


def round_half_away(x):
    r = math.floor(x)
    if x - r >= 0.5:
        r += 1
    return max(int(r), 0)


def lpsr(pop, fit, bb, n_init, n_min, used, budget, rng):
    ratio = 1.0 if budget == 0 else float(used) / float(budget)
    x = (float(n_min) - float(n_init)) * ratio + float(n_init)
    target = max(round_half_away(x), n_min)
    while len(pop) > target:
        worst = 0
        for i in range(1, len(pop)):
            if order_key(fit[i]) >= order_key(fit[worst]):
                worst = i
        del pop[worst]
        del fit[worst]
    n = len(pop)
    arch = bb.get("shade_archive")
    if arch is not None:
        while len(arch) > n:
            del arch[rng.below(len(arch))]
    for key in ("shade_f", "shade_cr", "shade_fit_prev"):
        if key in bb and len(bb[key]) > n:
            bb[key] = bb[key][:n]


# --------------------------------------------------------------- problems
def weighted_sphere(x):
    acc = 0.0
    for j, v in enumerate(x):
        d = v - 0.5
        acc = acc + (j + 1.0) * (d * d)
    return acc


def half_inf(x):
    """The weighted sphere where the first coordinate is at most 0, +inf
    elsewhere."""
    return INF if x[0] > 0.0 else weighted_sphere(x)


PROBLEMS = {"weighted_sphere": weighted_sphere, "half_inf": half_inf}

LO, HI = -5.0, 5.0


def run(algo, np_, dim, budget, problem, seed, run_id=0):
    f_obj = PROBLEMS[problem]
    init = Stream(seed, (run_id, 0))
    gen = Stream(seed, (run_id, 1))
    rep = Stream(seed, (run_id, 2))
    ada = Stream(seed, (run_id, 1000000))
    pop = [[init.f64() * (HI - LO) + LO for _ in range(dim)] for _ in range(np_)]
    fit = [f_obj(x) for x in pop]
    values = list(fit)
    used = len(fit)
    bb = {}
    while True:
        if algo == "de_rand1":
            trials = de_generate(pop, fit, 0.5, 0.9, "rand1", gen)
        elif algo == "de_best1":
            trials = de_generate(pop, fit, 0.7, 0.3, "best1", gen)
        elif algo == "jde":
            trials = jde_generate(pop, fit, bb, {"f_lower": 0.1, "f_upper": 0.9, "tau1": 0.1, "tau2": 0.1}, gen)
        elif algo in ("shade", "lshade"):
            trials = shade_generate(pop, fit, bb, 6, 0.11, gen)
        else:
            raise ValueError(algo)
        trials = [[LO if v < LO else HI if v > HI else v for v in t] for t in trials]
        if used + len(trials) > budget:
            break
        tfit = [f_obj(t) for t in trials]
        values += tfit
        used += len(trials)
        if algo.startswith("de_") or algo == "jde":
            greedy(pop, fit, trials, tfit)
            if algo == "jde":
                jde_commit(fit, bb)
        else:
            shade_replace(pop, fit, trials, tfit, bb, rep)
            shade_history(bb)
            if algo == "lshade":
                lpsr(pop, fit, bb, np_, 4, used, budget, ada)
    return values


# ------------------------------------------------------------------ cases
def line(*tokens):
    return " ".join(hex_real(t) if isinstance(t, float) else str(t) for t in tokens)


def members(pop, fit):
    return [line("member", fit[i], *pop[i]) for i in range(len(pop))]


def point_pop(seed, np_, d):
    """A population to vary, drawn from a stream of its own."""
    rng = Stream(seed, (77,))
    pop = [[rng.f64() * 8.0 - 4.0 for _ in range(d)] for _ in range(np_)]
    return pop, [weighted_sphere(x) for x in pop]


def main():
    out = []

    def case(name, recs):
        out.append("case " + name)
        out.extend(recs)

    # DE on fixed populations.
    for name, seed, np_, d, strategy, f, cr, fit_override in [
        ("de/rand1", 5, 6, 4, "rand1", 0.5, 0.9, None),
        ("de/rand1-np4-cr0", 6, 4, 5, "rand1", 0.7, 0.0, None),
        ("de/rand1-cr1", 7, 5, 3, "rand1", 1.3, 1.0, None),
        ("de/best1-ties-nan", 8, 5, 3, "best1", 0.8, 0.5, [3.0, NAN, 1.0, 1.0, 2.0]),
        ("de/best1-negzero", 9, 6, 2, "best1", 0.5, 0.9, [0.0, 4.0, -0.0, 2.0, -0.0, 1.0]),
    ]:
        pop, fit = point_pop(seed, np_, d)
        if fit_override:
            fit = fit_override
        rng = Stream(seed)
        trials = de_generate(pop, fit, f, cr, strategy, rng)
        case(name, [line("seed", seed), line("params", "strategy", strategy, "f", f, "cr", cr)]
             + members(pop, fit) + [line("trial", *t) for t in trials] + [line("next", rng.u64())])

    # jDE: a first call (state created), then a second with the commit between.
    seed = 11
    pop, fit = point_pop(seed, 7, 3)
    prm = {"f_lower": 0.2, "f_upper": 0.7, "tau1": 0.5, "tau2": 0.4}
    rng = Stream(seed)
    bb = {}
    trials = jde_generate(pop, fit, bb, prm, rng)
    recs = [line("seed", seed), line("params", *[t for kv in prm.items() for t in kv])] + members(pop, fit)
    recs += [line("trial", *t) for t in trials]
    recs += [line("list", k, *bb[k]) for k in ("jde_f", "jde_cr", "jde_f_prev", "jde_cr_prev", "jde_fit_prev")]
    recs.append(line("next", rng.u64()))
    case("jde/first", recs)

    # SHADE's generator: a first call on an empty blackboard, then one with
    # memories, an archive and a slot index in place.
    seed = 13
    pop, fit = point_pop(seed, 8, 3)
    fit[5] = NAN
    fit[2] = fit[6]
    rng = Stream(seed)
    bb = {}
    trials = shade_generate(pop, fit, bb, 4, 0.25, rng)
    recs = [line("seed", seed), line("params", "h", 4, "p", 0.25)] + members(pop, fit)
    recs += [line("trial", *t) for t in trials]
    recs += [line("list", k, *bb[k]) for k in ("shade_f", "shade_cr", "shade_fit_prev")]
    recs.append(line("next", rng.u64()))
    case("shade/first", recs)

    seed = 14
    pop, fit = point_pop(seed, 6, 4)
    arch_pop, _ = point_pop(99, 3, 4)
    rng = Stream(seed)
    bb = {"shade_mf": [0.3, 0.9, 0.05], "shade_mcr": [0.1, 0.8, 0.5], "shade_k": 2, "shade_archive": arch_pop}
    recs = [line("seed", seed), line("params", "h", 3, "p", 0.5)] + members(pop, fit)
    recs += [line("archive", *a) for a in arch_pop]
    recs += [line("state", k, *bb[k]) for k in ("shade_mf", "shade_mcr")]
    trials = shade_generate(pop, fit, bb, 3, 0.5, rng)
    recs += [line("trial", *t) for t in trials]
    recs += [line("list", k, *bb[k]) for k in ("shade_f", "shade_cr")]
    recs.append(line("next", rng.u64()))
    case("shade/archive", recs)

    # Whole runs through the engine.
    for algo, np_, dim, budget, problem in [
        ("de_rand1", 8, 4, 8 * 7, "weighted_sphere"),
        ("de_best1", 6, 3, 6 * 6, "weighted_sphere"),
        ("jde", 8, 3, 8 * 9, "weighted_sphere"),
        ("shade", 10, 3, 10 * 12, "weighted_sphere"),
        ("lshade", 12, 3, 12 * 10, "weighted_sphere"),
        ("shade", 10, 3, 10 * 15, "half_inf"),
        ("lshade", 16, 2, 16 * 8, "half_inf"),
    ]:
        values = run(algo, np_, dim, budget, problem, seed=3)
        case("run/%s/%s" % (algo, problem),
             [line("run", algo, np_, dim, budget, problem), line("values", *values)])

    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "de_draws.txt")
    with open(path, "w") as fh:
        fh.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
