#include "core/spec.hpp"

namespace movra::core {

std::string SpecError::display() const {
    switch (kind) {
        case Kind::Parse: return "spec parse error: " + a;
        case Kind::Component: return component.display();
        case Kind::UnsupportedBlock:
            return "component `" + a + "` does not support block type `" + b + "`";
        case Kind::MissingState:
            return "component `" + a + "` requires state key `" + b + "` but no component provides it";
        case Kind::StateTypeMismatch:
            return "state key `" + a + "` type mismatch: expected " + b + ", found " + c;
        case Kind::NoStages: return "spec must contain at least one stage";
        case Kind::PopTooSmall:
            return "component `" + a + "` requires population size >= " + std::to_string(min_pop) +
                   ", but pop_size is " + std::to_string(pop_size);
    }
    return {};
}

}  // namespace movra::core
