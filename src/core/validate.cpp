// Spec validation: every component exists and takes its parameters, every
// generator accepts the space, every component supports every block kind of
// the space, every state key read is provided with the same type, and the
// population is large enough for every component. Checks run in that order;
// the first failure is reported.
#include <vector>

#include "core/component.hpp"
#include "core/spec.hpp"

namespace movra::core {

namespace {

template <class C>
Result<void, SpecError> collect(Built<C> built, std::vector<ComponentMeta>& metas) {
    if (!built) return unexpected(SpecError::from_component(std::move(built).error()));
    metas.push_back((*built)->meta());
    return {};
}

// Builds every component once, in spec order, and keeps only its metadata.
Result<void, SpecError> collect_metas(const AlgorithmSpec& spec, const Registry& registry,
                                      const SearchSpace& space, std::vector<ComponentMeta>& metas) {
    if (auto r = collect(registry.build_initializer(spec.init.kind, spec.init.params), metas); !r)
        return r;
    if (auto r = collect(registry.build_boundary(spec.boundary.kind, spec.boundary.params), metas); !r)
        return r;
    for (const StageSpec& stage : spec.stages) {
        {
            auto gen = registry.build_generator(stage.generator.kind, stage.generator.params);
            if (!gen) return unexpected(SpecError::from_component(std::move(gen).error()));
            if (auto ok = (*gen)->validate_space(space); !ok)
                return unexpected(SpecError::from_component(ok.error()));
            metas.push_back((*gen)->meta());
        }
        if (auto r = collect(registry.build_replacer(stage.replacer.kind, stage.replacer.params), metas); !r)
            return r;
        if (stage.adapter) {
            if (auto r = collect(registry.build_adapter(stage.adapter->kind, stage.adapter->params), metas); !r)
                return r;
        }
    }
    if (spec.restart) {
        if (auto r = collect(registry.build_restart(spec.restart->kind, spec.restart->params), metas); !r)
            return r;
    }
    return {};
}

}  // namespace

Result<void, SpecError> AlgorithmSpec::validate(const Registry& registry, const SearchSpace& space) const {
    if (stages.empty()) return unexpected(SpecError::no_stages());

    std::vector<ComponentMeta> metas;
    metas.reserve(3 + 3 * stages.size());
    if (auto r = collect_metas(*this, registry, space, metas); !r) return r;

    for (const ComponentMeta& m : metas)
        for (const Block& b : space.blocks())
            if (!m.supports_block(b.kind_name())) return unexpected(SpecError::unsupported_block(std::string(m.name), std::string(b.kind_name())));

    std::vector<const StateReq*> provided;
    for (const ComponentMeta& m : metas)
        for (const StateReq& p : m.provides) provided.push_back(&p);
    for (const ComponentMeta& m : metas) {
        for (const StateReq& req : m.requires_) {
            const StateReq* found = nullptr;
            for (const StateReq* p : provided)
                if (p->key == req.key) {
                    found = p;
                    break;
                }
            if (!found) return unexpected(SpecError::missing_state(std::string(m.name), req.key));
            if (found->type_tag != req.type_tag)
                return unexpected(SpecError::state_type_mismatch(req.key, req.type_tag, found->type_tag));
        }
    }

    for (const ComponentMeta& m : metas)
        if (pop_size < m.min_pop)
            return unexpected(SpecError::pop_too_small(std::string(m.name), m.min_pop, pop_size));
    return {};
}

}  // namespace movra::core
