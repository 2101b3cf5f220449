#include "components/builtins.hpp"

#include "components/abc.hpp"
#include "components/alo.hpp"
#include "components/ba.hpp"
#include "components/bin_ops.hpp"
#include "components/boundary.hpp"
#include "components/cat_ops.hpp"
#include "components/cma.hpp"
#include "components/compound.hpp"
#include "components/cs.hpp"
#include "components/de.hpp"
#include "components/fa.hpp"
#include "components/fpa.hpp"
#include "components/ga.hpp"
#include "components/goa.hpp"
#include "components/gsa.hpp"
#include "components/gwo.hpp"
#include "components/hho.hpp"
#include "components/hs.hpp"
#include "components/init.hpp"
#include "components/int_ops.hpp"
#include "components/jaya.hpp"
#include "components/mfo.hpp"
#include "components/nm.hpp"
#include "components/perm.hpp"
#include "components/pso.hpp"
#include "components/replace.hpp"
#include "components/resample.hpp"
#include "components/restart.hpp"
#include "components/sa.hpp"
#include "components/sca.hpp"
#include "components/shade.hpp"
#include "components/ssa.hpp"
#include "components/step.hpp"
#include "components/tlbo.hpp"
#include "components/woa.hpp"

namespace movra::components {

// The module order is fixed: init, boundary, replace, step, de, ga, pso, sa,
// resample, shade, cma, restart, nm, gwo, woa, hs, cs, goa, sca, jaya, mfo,
// ssa, fa, ba, fpa, tlbo, hho, alo, abc, gsa, perm, bin_ops, int_ops,
// cat_ops, compound. A new module's call goes in at its place.
void register_builtins(core::Registry& registry) {
    register_init(registry);
    register_boundary(registry);
    register_replace(registry);
    register_step(registry);
    register_de(registry);
    register_ga(registry);
    register_pso(registry);
    register_sa(registry);
    register_resample(registry);
    register_shade(registry);
    register_cma(registry);
    register_restart(registry);
    register_nm(registry);
    register_gwo(registry);
    register_woa(registry);
    register_hs(registry);
    register_cs(registry);
    register_goa(registry);
    register_sca(registry);
    register_jaya(registry);
    register_mfo(registry);
    register_ssa(registry);
    register_fa(registry);
    register_ba(registry);
    register_fpa(registry);
    register_tlbo(registry);
    register_hho(registry);
    register_alo(registry);
    register_abc(registry);
    register_gsa(registry);
    register_perm(registry);
    register_bin_ops(registry);
    register_int_ops(registry);
    register_cat_ops(registry);
    register_compound(registry);
}

}  // namespace movra::components
