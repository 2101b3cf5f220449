// Components written in Python, hosted by the engine: a generator object
// with generate(pop, ctx) (and optionally validate_space(space)) and an
// initialiser object with initialize(n, ctx). Each call takes the
// interpreter lock, hands Python a PopView and an EngineCtx whose PyRng is a
// copy of the role's stream, takes the stream back afterwards, and reads the
// returned points as genotypes of the run's space.
#pragma once

#include <string_view>
#include <vector>

#include "core/component.hpp"
#include "python/binding.hpp"

namespace movra::python {

class PyGenerator final : public core::Generator {
public:
    static constexpr std::string_view kName = "py/generator";
    explicit PyGenerator(Ref callback) : callback_(std::move(callback)) {}
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override { return core::ComponentMeta(kName); }
    // Calls validate_space(space) when the object has it; an exception
    // refuses the space.
    core::Result<void, core::ComponentError> validate_space(
        const core::SearchSpace& space) const override;

private:
    Ref callback_;
};

class PyInitializer final : public core::Initializer {
public:
    static constexpr std::string_view kName = "py/initializer";
    explicit PyInitializer(Ref object) : object_(std::move(object)) {}
    std::vector<core::Genotype> initialize(std::size_t n, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override { return core::ComponentMeta(kName); }
    // A Python initialiser may return any non-empty number of points.
    bool returns_requested_count() const override { return false; }

private:
    Ref object_;
};

// Registers "py/generator" over `generator` and, when `initializer` is not
// null, "py/initializer" over it. The registry borrows both objects: they
// must outlive it. Every component it builds holds a reference of its own.
void register_python_components(core::Registry& registry, PyObject* generator,
                                PyObject* initializer);

}  // namespace movra::python
