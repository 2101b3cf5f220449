#include "python/hosted.hpp"

#include <string>
#include <utility>

#include "python/classes.hpp"
#include "python/convert.hpp"
#include "python/numpy_api.hpp"

namespace movra::python {

namespace {

// The texts of one kind of hosted component.
struct Texts {
    const char* not_iterable;  // followed by the rendering of the Python error
    const char* item;          // "py/generator: offspring[" ...
};

constexpr Texts kGeneratorTexts{
    "py/generator: generate() must return an iterable of offspring x-values (bare for a "
    "single-block space, a tuple of per-block values for a multi-block space); got a "
    "non-iterable value: ",
    "py/generator: offspring["};
constexpr Texts kInitializerTexts{
    "py/initializer: initialize() must return an iterable of individual x-values (bare for a "
    "single-block space, a tuple of per-block values for a multi-block space); got a "
    "non-iterable value: ",
    "py/initializer: individual["};

// Exceptions that are not errors of the value (KeyboardInterrupt, SystemExit,
// the module's internal fault) pass through unchanged.
bool is_plain_error() { return PyErr_ExceptionMatches(PyExc_Exception) != 0; }

// Reads what a Python component returned as genotypes of `space`.
std::vector<core::Genotype> read_points(PyObject* result, const core::SearchSpace& space,
                                        const Texts& texts) {
    Ref iter = Ref::steal(PyObject_GetIter(result));
    if (!iter) {
        if (!is_plain_error()) throw_current();
        throw_error(PyExc_ValueError, texts.not_iterable + describe_current_error());
    }
    std::vector<core::Genotype> points;
    while (PyObject* raw = PyIter_Next(iter.get())) {
        Ref item = Ref::steal(raw);
        raise_pending_signals();
        try {
            points.push_back(genotype_from_py(space.blocks(), item.get()));
        } catch (PyErrAlready&) {
            if (!is_plain_error()) throw;
            throw_error(PyExc_ValueError, texts.item + std::to_string(points.size()) +
                                              "]: malformed value -- " + describe_current_error());
        }
    }
    if (PyErr_Occurred()) throw_current();  // raised while iterating: unchanged
    return points;
}

// Runs the body of one call with the interpreter lock. A Python exception
// leaves as a PyFault carrying it, except the module's own internal fault
// (raised by a method the component called, such as next_below(0)), which
// ends the run as the internal fault it was.
template <class F>
auto with_lock(F&& body) -> decltype(body()) {
    GilAcquire gil;
    try {
        return body();
    } catch (PyErrAlready&) {
        if (internal_fault_type() && PyErr_ExceptionMatches(internal_fault_type())) {
            auto e = SavedError::fetch();
            throw core::Fault(e->value ? str_of(e->value.get()) : std::string());
        }
        throw PyFault::fetch();
    }
}

// Calls `object.method(args...)` and reads the points it returns. The role's
// stream is lent to Python as ctx.rng and taken back once the points are
// read, so that draws made while a lazy result is iterated count too.
template <class... Args>
std::vector<core::Genotype> call_component(PyObject* object, const char* method, core::Ctx& ctx,
                                           const Texts& texts, Args&&... first_args) {
    Ref rng = new_py_rng(ctx.rng);
    Ref engine_ctx = new_engine_ctx(space_to_py(ctx.space), Ref::borrow(rng.get()), ctx.iteration);
    Ref fn = Ref::checked(PyObject_GetAttrString(object, method));
    Ref args = Ref::checked(PyTuple_Pack(sizeof...(Args) + 1, first_args.get()..., engine_ctx.get()));
    Ref result = Ref::checked(PyObject_Call(fn.get(), args.get(), nullptr));
    std::vector<core::Genotype> points = read_points(result.get(), ctx.space, texts);
    ctx.rng = stream_of(rng.get());
    return points;
}

}  // namespace

std::vector<core::Genotype> PyGenerator::generate(const core::Population& pop,
                                                  core::Ctx& ctx) const {
    return with_lock([&] {
        Ref individuals = Ref::checked(PyList_New(static_cast<Py_ssize_t>(pop.individuals.size())));
        for (std::size_t i = 0; i < pop.individuals.size(); ++i) {
            raise_pending_signals();
            PyList_SetItem(individuals.get(), static_cast<Py_ssize_t>(i),
                           genotype_to_py(pop.individuals[i]).release());  // steals
        }
        Ref fitness = np::new_f64_1d(pop.fitness.data(), pop.fitness.size());
        Ref view = new_pop_view(std::move(individuals), std::move(fitness));
        return call_component(callback_.get(), "generate", ctx, kGeneratorTexts, view);
    });
}

core::Result<void, core::ComponentError> PyGenerator::validate_space(
    const core::SearchSpace& space) const {
    GilAcquire gil;
    // Ctrl-C and the other exceptions that are not errors of the space
    // (see is_plain_error) leave unchanged, through the spec's validation.
    Ref fn = Ref::steal(PyObject_GetAttrString(callback_.get(), "validate_space"));
    if (!fn) {
        if (!is_plain_error()) throw_current();
        PyErr_Clear();  // no such method (or its lookup failed): every space is fine
        return {};
    }
    Ref descriptors;
    try {
        descriptors = space_to_py(space);
    } catch (PyErrAlready&) {
        if (!is_plain_error()) throw;
        return core::unexpected(core::ComponentError::invalid_param(
            std::string(kName),
            "could not build space descriptors for validate_space: " + describe_current_error()));
    }
    Ref result =
        Ref::steal(PyObject_CallFunctionObjArgs(fn.get(), descriptors.get(), nullptr));
    if (!result) {
        if (!is_plain_error()) throw_current();
        return core::unexpected(
            core::ComponentError::invalid_param(std::string(kName), describe_current_error()));
    }
    return {};
}

std::vector<core::Genotype> PyInitializer::initialize(std::size_t n, core::Ctx& ctx) const {
    return with_lock([&] {
        Ref count = to_py(n);
        return call_component(object_.get(), "initialize", ctx, kInitializerTexts, count);
    });
}

void register_python_components(core::Registry& registry, PyObject* generator,
                                PyObject* initializer) {
    registry.register_generator(PyGenerator::kName, [generator](const core::json::Value&) {
        GilAcquire gil;
        return core::make_built<core::Generator, PyGenerator>(Ref::borrow(generator));
    });
    if (!initializer) return;
    registry.register_initializer(PyInitializer::kName, [initializer](const core::json::Value&) {
        GilAcquire gil;
        return core::make_built<core::Initializer, PyInitializer>(Ref::borrow(initializer));
    });
}

}  // namespace movra::python
