#include "components/builtins.hpp"

#include "components/bin_ops.hpp"
#include "components/boundary.hpp"
#include "components/cat_ops.hpp"
#include "components/compound.hpp"
#include "components/ga.hpp"
#include "components/init.hpp"
#include "components/int_ops.hpp"
#include "components/perm.hpp"
#include "components/replace.hpp"
#include "components/resample.hpp"
#include "components/restart.hpp"
#include "components/sa.hpp"
#include "components/step.hpp"

namespace movra::components {

// Each module's registration, declared here so the list below is the one
// place that names them. Module order: init, boundary, replace, step, de, ga,
// pso, sa, resample, shade, cma, restart, nm, gwo, woa, hs, cs, goa, sca,
// jaya, mfo, ssa, fa, ba, fpa, tlbo, hho, alo, abc, gsa, perm, bin_ops,
// int_ops, cat_ops, compound. A module is added here when it exists.
using RegisterFn = void (*)(core::Registry&);

namespace {
constexpr RegisterFn kModules[] = {
    nullptr,  // placeholder so the list is never empty; skipped below
    &register_init,
    &register_boundary,
    &register_replace,
    &register_step,
    &register_ga,
    &register_sa,
    &register_resample,
    &register_restart,
    &register_perm,
    &register_bin_ops,
    &register_int_ops,
    &register_cat_ops,
    &register_compound,
};
}  // namespace

void register_builtins(core::Registry& registry) {
    for (RegisterFn fn : kModules)
        if (fn) fn(registry);
}

}  // namespace movra::components
