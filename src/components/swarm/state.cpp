/*
 * Raises the core fault when checked access to swarm state fails, naming the component, the state
 * key and the expected type tag.
 */
#include "components/swarm/state.hpp"

#include "core/fault.hpp"

namespace movra::components::swarm {

void missing_state(std::string_view component, std::string_view key, std::string_view tag) {
    core::fault(std::string(component) + " requires state `" + std::string(key) + "` (" + std::string(tag) +
                "), which is missing or holds another type");
}

}  // namespace movra::components::swarm
