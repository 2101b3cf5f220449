#include "python/handle.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bias/null_problem.hpp"
#include "core/json.hpp"
#include "core/numfmt.hpp"
#include "problems/bbob.hpp"
#include "problems/diagnostics.hpp"
#include "problems/tsp.hpp"
#include "python/convert.hpp"
#include "python/mixed.hpp"

namespace movra::python {

namespace {

struct ProblemObject {
    PyObject ob_base;
    Inner* inner;
};

void problem_dealloc(PyObject* self) {
    GilHeldScope held;
    PyObject_GC_UnTrack(self);
    auto* p = reinterpret_cast<ProblemObject*>(self);
    delete p->inner;
    p->inner = nullptr;
    free_instance(self);
}

// A handle over a callable can sit in a cycle (a bound method of an object
// that holds the handle): the collector sees the callable and may drop it.
int problem_traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(reinterpret_cast<PyObject*>(Py_TYPE(self)));
    auto* p = reinterpret_cast<ProblemObject*>(self);
    if (p->inner && p->inner->callable) Py_VISIT(p->inner->callable.get());
    return 0;
}

int problem_clear(PyObject* self) {
    GilHeldScope held;
    auto* p = reinterpret_cast<ProblemObject*>(self);
    if (p->inner) p->inner->callable.reset();
    return 0;
}

const Inner& self_inner(Call& c) { return *reinterpret_cast<ProblemObject*>(c.self())->inner; }

PyObject* m_dim(Call& c) { return check(PyLong_FromUnsignedLongLong(self_inner(c).space().dim())); }

PyObject* m_bounds(Call& c) {
    const auto& blocks = self_inner(c).space().blocks();
    const char* continuous_only = "bounds() is only defined for continuous (float) spaces";
    if (blocks.empty() || blocks[0].kind != core::BlockKind::Float)
        throw_error(PyExc_ValueError, continuous_only);
    const double lo = blocks[0].flo, hi = blocks[0].fhi;
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        if (blocks[i].kind != core::BlockKind::Float) throw_error(PyExc_ValueError, continuous_only);
        if (!(blocks[i].fhi == hi) || !(blocks[i].flo == lo))
            throw_error(PyExc_ValueError, "space has non-uniform bounds across its float blocks");
    }
    return check(Py_BuildValue("(dd)", lo, hi));
}

PyObject* m_blocks(Call& c) { return space_to_py(self_inner(c).space()).release(); }

PyObject* m_optimum(Call& c) {
    const auto& o = self_inner(c).optimum;
    if (!o) Py_RETURN_NONE;
    return check(PyFloat_FromDouble(*o));
}

const FnDef kDim{"dim", "dim($self)\n--\n\nThe number of coordinates over all blocks.", m_dim};
const FnDef kBounds{"bounds",
                    "bounds($self)\n--\n\n(lo, hi) of a continuous space whose float blocks all "
                    "share the same bounds; ValueError otherwise.",
                    m_bounds};
const FnDef kBlocks{"blocks",
                    "blocks($self)\n--\n\nThe search space as a list of dicts, one per block "
                    "(kind, bounds or categories, n).",
                    m_blocks};
const FnDef kOptimum{"optimum",
                     "optimum($self)\n--\n\nThe known optimum value, or None.", m_optimum};

PyMethodDef g_methods[] = {
    method_def(kDim, trampoline<kDim>),
    method_def(kBounds, trampoline<kBounds>),
    method_def(kBlocks, trampoline<kBlocks>),
    method_def(kOptimum, trampoline<kOptimum>),
    {nullptr, nullptr, 0, nullptr},
};

PyObject* g_problem_type = nullptr;

Inner held_inner(Variant v, std::shared_ptr<const core::Problem> p) {
    Inner in;
    in.variant = v;
    in.optimum = p->optimum();
    in.held = std::move(p);
    return in;
}

PyObject* handle(Inner in) { return make_problem(std::move(in)).release(); }

core::SearchSpace make_space(std::vector<core::Block> blocks) {
    auto space = core::SearchSpace::make(std::move(blocks));
    if (!space) throw_error(PyExc_ValueError, space.error().display());
    check_python_space(*space);
    return std::move(space).value();
}

}  // namespace

PyObject* problem_type() {
    if (!g_problem_type)
        g_problem_type = make_class(
            "Problem",
            "An optimisation problem handle. Built by the module's problem functions "
            "(movra.problems), read by solve and the evaluation sessions; it cannot be "
            "built, changed or subclassed from Python.",
            sizeof(ProblemObject), problem_dealloc, g_methods, nullptr, nullptr,
            problem_traverse, problem_clear);
    return g_problem_type;
}

Ref make_problem(Inner inner) {
    Ref obj = Ref::steal(alloc_instance(problem_type()));
    reinterpret_cast<ProblemObject*>(obj.get())->inner = new Inner(std::move(inner));
    return obj;
}

const Inner& problem_arg(PyObject* o) {
    if (!PyObject_TypeCheck(o, reinterpret_cast<PyTypeObject*>(problem_type())))
        throw_error(PyExc_TypeError,
                    "'" + type_qualname(o) + "' object cannot be converted to 'Problem'");
    return *reinterpret_cast<ProblemObject*>(o)->inner;
}

void check_python_space(const core::SearchSpace& space) {
    const auto& blocks = space.blocks();
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto& b = blocks[i];
        if (b.n > UINT64_MAX - total)
            throw_error(PyExc_ValueError, "invalid space: block " + std::to_string(i) +
                                              ": the blocks hold more than 2^64 - 1 values "
                                              "in total");
        total += b.n;
        if (b.kind == core::BlockKind::Float && (!std::isfinite(b.flo) || !std::isfinite(b.fhi)))
            throw_error(PyExc_ValueError, "invalid bounds: block " + std::to_string(i) +
                                              ": lo=" + core::format_real(b.flo) +
                                              " and hi=" + core::format_real(b.fhi) +
                                              " must be finite");
        if (b.kind == core::BlockKind::Categorical && b.k == 0 && b.n > 0)
            throw_error(PyExc_ValueError, "invalid space: block " + std::to_string(i) +
                                              ": a categorical block with " +
                                              std::to_string(b.n) +
                                              " values needs at least one category (k=0)");
    }
}

PyObject* fn_bbob(Call& c) {
    const std::uint32_t fid = c.u32(0);
    const std::size_t dim = c.usize(1);
    const std::uint32_t instance = c.u32(2);
    auto made = problems::BbobProblem::make(fid, dim, instance);
    if (!made) throw_error(PyExc_ValueError, made.error().display());
    auto p = std::make_shared<const problems::BbobProblem>(std::move(made).value());
    Inner in = held_inner(Variant::Bbob, p);
    in.optimum = p->f_opt;
    in.log = LogIdentity{"movra-bbob", std::string(problems::BbobProblem::name(p->fid)), p->fid,
                         p->instance, p->f_opt};
    return handle(std::move(in));
}

PyObject* fn_from_callable(Call& c) {
    Ref f = Ref::borrow(c.obj(0));
    const double lo = c.f64(1);
    const double hi = c.f64(2);
    const std::uint64_t dim = c.u64(3);
    const bool vectorized = c.boolean(4);
    Inner in;
    in.variant = Variant::Callable;
    in.stored_space = make_space({core::Block::float_block(lo, hi, dim)});
    in.callable = std::move(f);
    in.vectorized = vectorized;
    return handle(std::move(in));
}

PyObject* fn_from_callable_spaced(Call& c) {
    Ref f = Ref::borrow(c.obj(0));
    const std::string space_json = c.str(1);
    const bool vectorized = c.boolean(2);
    const std::optional<double> optimum = c.opt_f64(3);
    auto blocks = core::blocks_from_json(space_json);
    if (!blocks) throw_error(PyExc_ValueError, "invalid space_json: " + blocks.error());
    Inner in;
    in.variant = Variant::CallableSpaced;
    in.stored_space = make_space(std::move(blocks).value());
    in.callable = std::move(f);
    in.vectorized = vectorized;
    in.optimum = optimum;
    return handle(std::move(in));
}

PyObject* fn_bias_f0(Call& c) {
    const std::size_t dim = c.usize(0);
    const std::uint64_t seed = c.u64(1);
    Inner in;
    in.variant = Variant::F0;
    in.stored_space = make_space({core::Block::float_block(bias::F0_LO, bias::F0_HI, dim)});
    in.f0_dim = dim;
    in.f0_seed = seed;
    return handle(std::move(in));
}

PyObject* fn_tsp(Call& c) {
    const std::string name = c.str(0);
    auto made = problems::Tsp::vendored(name);
    if (!made) throw_error(PyExc_ValueError, made.error().display());
    return handle(held_inner(Variant::Tsp,
                             std::make_shared<const problems::Tsp>(std::move(made).value())));
}

namespace {

problems::Tsp load_tsp_or_raise(const std::string& name_or_text) {
    auto made = problems::load_tsp(name_or_text);
    if (!made) throw_error(PyExc_ValueError, made.error().display());
    return std::move(made).value();
}

}  // namespace

PyObject* fn_tsp_load(Call& c) {
    const std::string text = c.str(0);
    problems::Tsp tsp = load_tsp_or_raise(text);
    Ref d = Ref::checked(PyDict_New());
    auto put = [&](const char* key, Ref v) {
        if (PyDict_SetItemString(d.get(), key, v.get()) < 0) throw_current();
    };
    put("name", Ref::checked(PyUnicode_FromStringAndSize(
                    tsp.name().data(), static_cast<Py_ssize_t>(tsp.name().size()))));
    put("n_cities", Ref::checked(PyLong_FromSize_t(tsp.n_cities())));
    Ref coords = Ref::checked(PyList_New(0));
    for (const auto& city : tsp.coords()) {
        Ref pair = Ref::checked(Py_BuildValue("(dd)", city.x, city.y));
        if (PyList_Append(coords.get(), pair.get()) < 0) throw_current();
    }
    put("coords", std::move(coords));
    if (auto opt = tsp.known_optimum()) put("known_optimum", Ref::checked(PyFloat_FromDouble(*opt)));
    else put("known_optimum", Ref::borrow(Py_None));
    return d.release();
}

PyObject* fn_tsp_tour_length(Call& c) {
    const std::string text = c.str(0);
    const std::vector<std::int64_t> tour = c.i64_list(1);
    problems::Tsp tsp = load_tsp_or_raise(text);
    const std::size_t n = tsp.n_cities();
    if (tour.size() != n)
        throw_error(PyExc_ValueError, "tour must have exactly " + std::to_string(n) +
                                          " entries (one per city), got " +
                                          std::to_string(tour.size()));
    std::vector<bool> seen(n, false);
    std::vector<std::uint32_t> perm;
    perm.reserve(n);
    for (std::int64_t city : tour) {
        if (city < 0 || static_cast<std::uint64_t>(city) >= n)
            throw_error(PyExc_ValueError, "tour entry " + std::to_string(city) +
                                              " out of range for a " + std::to_string(n) +
                                              "-city instance (expected 0.." +
                                              std::to_string(n) + ")");
        if (seen[static_cast<std::size_t>(city)])
            throw_error(PyExc_ValueError, "tour has a repeated city " + std::to_string(city) +
                                              "; not a valid permutation");
        seen[static_cast<std::size_t>(city)] = true;
        perm.push_back(static_cast<std::uint32_t>(city));
    }
    core::Genotype g;
    g.push_back(core::BlockValues::permutation(std::move(perm)));
    std::vector<core::Genotype> batch;
    batch.push_back(std::move(g));
    const double v = tsp.evaluate_batch(batch).at(0);
    return check(PyFloat_FromDouble(v));
}

PyObject* fn_onemax(Call& c) {
    const std::uint64_t n_bits = c.u64(0);
    return handle(held_inner(Variant::OneMax, std::make_shared<const problems::OneMax>(n_bits)));
}

PyObject* fn_int_quadratic(Call& c) {
    const std::int64_t lo = c.i64(0);
    const std::int64_t hi = c.i64(1);
    const std::uint64_t n = c.u64(2);
    if (!(lo < hi))
        throw_error(PyExc_ValueError, "int_quadratic: lo (" + std::to_string(lo) +
                                          ") must be < hi (" + std::to_string(hi) + ")");
    auto made = problems::IntQuadratic::make(lo, hi, n);
    if (!made) throw_error(PyExc_ValueError, made.error().display());
    return handle(held_inner(Variant::IntQuadratic,
                             std::make_shared<const problems::IntQuadratic>(std::move(made).value())));
}

PyObject* fn_cat_match(Call& c) {
    const std::uint32_t k = c.u32(0);
    const std::uint64_t n = c.u64(1);
    const std::uint64_t seed = c.u64(2);
    auto made = problems::CatMatch::make(k, n, seed);
    if (!made) throw_error(PyExc_ValueError, made.error().display());
    return handle(held_inner(Variant::CatMatch,
                             std::make_shared<const problems::CatMatch>(std::move(made).value())));
}

PyObject* fn_mixed_diagnostic(Call& c) {
    const std::uint64_t n_float = c.u64(0);
    const std::uint64_t n_int = c.u64(1);
    const std::uint32_t k_cat = c.u32(2);
    const std::uint64_t n_cat = c.u64(3);
    const std::uint64_t n_bin = c.u64(4);
    if (k_cat == 0 && n_cat > 0)
        throw_error(PyExc_ValueError, "mixed_diagnostic: k_cat must be >= 1 when n_cat > 0 (n_cat=" +
                                          std::to_string(n_cat) + ")");
    auto p = std::make_shared<const MixedDiagnostic>(n_float, n_int, k_cat, n_cat, n_bin);
    Inner in = held_inner(Variant::MixedDiagnostic, p);
    in.optimum = std::nullopt;
    return handle(std::move(in));
}

}  // namespace movra::python
