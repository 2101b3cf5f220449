/*
 * Brings in every built-in component module, from the CMA-ES, differential evolution, general,
 * genetic, local-search and swarm folders, and runs each module's registration function against
 * one registry. Each call adds that module's components, so the registry's entries come out
 * grouped by module in the order of the calls below.
 */
#include "components/builtins.hpp"

#include "components/cma_es/cma_es.hpp"
#include "components/differential_evolution/differential_evolution.hpp"
#include "components/differential_evolution/shade.hpp"
#include "components/general/boundary.hpp"
#include "components/general/init.hpp"
#include "components/general/replace.hpp"
#include "components/general/resample.hpp"
#include "components/general/restart.hpp"
#include "components/general/step_mutation.hpp"
#include "components/genetic/binary_ops.hpp"
#include "components/genetic/categorical_ops.hpp"
#include "components/genetic/compound.hpp"
#include "components/genetic/integer_ops.hpp"
#include "components/genetic/permutation_ops.hpp"
#include "components/genetic/real_ga.hpp"
#include "components/local_search/nelder_mead.hpp"
#include "components/local_search/simulated_annealing.hpp"
#include "components/swarm/ant_lion.hpp"
#include "components/swarm/bat.hpp"
#include "components/swarm/bee_colony.hpp"
#include "components/swarm/cuckoo_search.hpp"
#include "components/swarm/firefly.hpp"
#include "components/swarm/flower_pollination.hpp"
#include "components/swarm/grasshopper.hpp"
#include "components/swarm/gravitational_search.hpp"
#include "components/swarm/grey_wolf.hpp"
#include "components/swarm/harmony_search.hpp"
#include "components/swarm/harris_hawks.hpp"
#include "components/swarm/jaya.hpp"
#include "components/swarm/moth_flame.hpp"
#include "components/swarm/particle_swarm.hpp"
#include "components/swarm/salp_swarm.hpp"
#include "components/swarm/sine_cosine.hpp"
#include "components/swarm/teaching_learning.hpp"
#include "components/swarm/whale.hpp"

namespace movra::components {

// The module order is fixed (it is the order of Registry::entries()), so the
// calls below do not follow the folders. A new module's call goes in at its
// place.
void register_builtins(core::Registry& registry) {
    // Initialisation, boundary handling and replacement are registered first, ahead of every
    // search strategy.
    register_init(registry);
    register_boundary(registry);
    register_replace(registry);
    register_step_mutation(registry);
    register_differential_evolution(registry);
    register_real_ga(registry);
    register_particle_swarm(registry);
    register_simulated_annealing(registry);
    register_resample(registry);
    // SHADE is registered here, after resampling, and not beside differential evolution, even
    // though both come from the same folder.
    register_shade(registry);
    // register_cma_es adds its generator and then its update replacer, so "gen/cma" comes just
    // before "replace/cma-update" in the entries.
    register_cma_es(registry);
    register_restart(registry);
    register_nelder_mead(registry);
    register_grey_wolf(registry);
    register_whale(registry);
    register_harmony_search(registry);
    register_cuckoo_search(registry);
    register_grasshopper(registry);
    register_sine_cosine(registry);
    register_jaya(registry);
    register_moth_flame(registry);
    register_salp_swarm(registry);
    register_firefly(registry);
    register_bat(registry);
    register_flower_pollination(registry);
    register_teaching_learning(registry);
    register_harris_hawks(registry);
    register_ant_lion(registry);
    register_bee_colony(registry);
    register_gravitational_search(registry);
    // The encoding-specific operator modules follow all the swarm methods: permutation, binary,
    // integer, then categorical.
    register_permutation_ops(registry);
    register_binary_ops(registry);
    register_integer_ops(registry);
    register_categorical_ops(registry);
    // Compound operators are registered last, after every single-encoding operator module.
    register_compound(registry);
}

}  // namespace movra::components
