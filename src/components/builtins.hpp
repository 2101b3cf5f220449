// register_builtins: fills a registry with every built-in component. Each
// component module ends with its own register_<module>, one registry.add line
// per component; this runs them in a fixed module order, which is the order
// of Registry::entries(). src/components/README.md lists every name.
#pragma once

#include "core/component.hpp"

namespace movra::components {

void register_builtins(core::Registry& registry);

}  // namespace movra::components
