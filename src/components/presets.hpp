// Presets: ready-made algorithm specs for the standard algorithms, assembled
// from fixed component names and parameter values. They only build data:
// nothing is validated and nothing can fail; whether a spec suits a problem is
// settled when it is validated against the problem's space.
//
// Every spec has one stage unless said otherwise, "init/uniform" and
// "boundary/clamp", a termination with the given budget and no target, and no
// restart. Integer parameters are stored as JSON integers, reals as JSON
// floats.
#pragma once

#include <cstdint>

#include "core/dist.hpp"
#include "core/spec.hpp"

namespace movra::components::presets {

using core::AlgorithmSpec;
using std::uint64_t;

// Differential evolution and its adaptive variants.
AlgorithmSpec de_rand_1(uint64_t pop_size, uint64_t budget);  // "de/rand/1/bin"
AlgorithmSpec de_best_1(uint64_t pop_size, uint64_t budget);  // "de/best/1/bin"
AlgorithmSpec jde(uint64_t pop_size, uint64_t budget);        // "de/jde"
AlgorithmSpec shade(uint64_t pop_size, uint64_t budget);      // "de/shade"
// Population 18 * dim, which is also the adapter's "n_init".
AlgorithmSpec lshade(uint64_t dim, uint64_t budget);  // "de/l-shade"

// CMA-ES; the IPOP form starts from 4 + floor(3 ln dim) (4 for dim 0 and 1)
// and restarts on stagnation with a doubling population.
AlgorithmSpec cmaes(uint64_t pop_size, uint64_t budget);   // "cma-es"
AlgorithmSpec cmaes_ipop(uint64_t dim, uint64_t budget);   // "cma-es/ipop"
AlgorithmSpec nelder_mead(uint64_t dim, uint64_t budget);  // "nelder-mead", population dim + 1

// Single-point simulated annealing: population 1, Gaussian steps (sigma 0.5).
AlgorithmSpec sa(uint64_t budget);  // "sa/metropolis-geometric"
// (mu + lambda) evolution strategy stepping from `dist` (not validated here).
AlgorithmSpec es_mu_plus_lambda(uint64_t pop_size, uint64_t budget,
                                const core::Distribution& dist);  // "es/mu+lambda"
AlgorithmSpec random_search(uint64_t pop_size, uint64_t budget);  // "random-search"

// Genetic algorithms, one per block kind. The crossover probability is
// written "pc" by ga_real and ga_perm, "p_c" by ga_int and ga_bin (the
// factories read both); ga_cat writes none.
AlgorithmSpec ga_real(uint64_t pop_size, uint64_t budget);  // "ga/real-sbx"
AlgorithmSpec ga_int(uint64_t pop_size, uint64_t budget);   // "ga-int"
AlgorithmSpec ga_bin(uint64_t pop_size, uint64_t budget);   // "ga-bin"
AlgorithmSpec ga_cat(uint64_t pop_size, uint64_t budget);   // "ga-cat"
// The one preset with another initialiser: "init/perm-random".
AlgorithmSpec ga_perm(uint64_t pop_size, uint64_t budget);  // "ga-perm"

// Swarm and nature-inspired methods; only pso passes parameters.
AlgorithmSpec pso(uint64_t pop_size, uint64_t budget);  // "pso/clerc-kennedy"
// Two stages: the teacher phase, then the learner phase.
AlgorithmSpec tlbo(uint64_t pop_size, uint64_t budget);
AlgorithmSpec cuckoo_search(uint64_t pop_size, uint64_t budget);
AlgorithmSpec abc(uint64_t pop_size, uint64_t budget);
AlgorithmSpec mfo(uint64_t pop_size, uint64_t budget);
AlgorithmSpec harmony_search(uint64_t pop_size, uint64_t budget);  // "harmony"
AlgorithmSpec alo(uint64_t pop_size, uint64_t budget);
AlgorithmSpec bat(uint64_t pop_size, uint64_t budget);
AlgorithmSpec fpa(uint64_t pop_size, uint64_t budget);
AlgorithmSpec jaya(uint64_t pop_size, uint64_t budget);
AlgorithmSpec goa(uint64_t pop_size, uint64_t budget);
AlgorithmSpec gsa(uint64_t pop_size, uint64_t budget);
AlgorithmSpec gwo(uint64_t pop_size, uint64_t budget);
AlgorithmSpec hho(uint64_t pop_size, uint64_t budget);
AlgorithmSpec sca(uint64_t pop_size, uint64_t budget);
AlgorithmSpec ssa(uint64_t pop_size, uint64_t budget);
AlgorithmSpec woa(uint64_t pop_size, uint64_t budget);
AlgorithmSpec firefly(uint64_t pop_size, uint64_t budget);  // "gen/fa"

}  // namespace movra::components::presets
