// register_builtins: fills a registry with every built-in component. Each
// component module has its own register_<module>; this runs them in a fixed
// module order.
#pragma once

#include "core/component.hpp"

namespace movra::components {

void register_builtins(core::Registry& registry);

}  // namespace movra::components
