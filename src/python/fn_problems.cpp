// Module functions that build problem handles (movra.problems) and evaluate
// benchmark problems directly: BBOB, CEC 2014/2017/2022, TSPLIB tours, the
// discrete and mixed diagnostics, Python callables and the null problem.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bias/null_problem.hpp"
#include "core/result.hpp"
#include "core/space.hpp"
#include "problems/bbob.hpp"
#include "problems/cec2014.hpp"
#include "problems/cec2017.hpp"
#include "problems/cec2022.hpp"
#include "problems/diagnostics.hpp"
#include "problems/tsp.hpp"
#include "python/binding.hpp"
#include "python/callable.hpp"
#include "python/handle.hpp"
#include "python/mixed.hpp"
#include "python/stats_convert.hpp"

namespace movra::python {

namespace {

// Every builder below ends here: the ProblemHandle is moved into a new Python problem object,
// whose reference is released to the caller.
PyObject* handle(ProblemHandle h) { return new_problem(std::move(h)).release(); }

// Problems that no log or session files: only their optimum is reported.
ProblemIdentity unlisted(std::optional<double> optimum) {
    // Empty suite and function names mark the problem as unlogged, and only the optimum survives.
    // tsp, onemax, int_quadratic and cat_match pass their problem's optimum; mixed_diagnostic
    // passes none.
    return ProblemIdentity::unlogged("", "", optimum);
}

// The problem `made` holds, to be shared by every run on its handle; a
// refusal is a ValueError with the refusal's text.
template <class P, class E>
std::shared_ptr<const P> shared_or_raise(core::Result<P, E> made) {
    // value_or_raise unwraps made or raises. The result is held as const, so runs sharing the
    // handle can only read the problem.
    return std::make_shared<const P>(value_or_raise(std::move(made)));
}

// The Returns sections several docstrings share: a problem with no known
// optimum that no log files, and one whose optimum is 0.
#define MOVRA_RETURNS_UNLOGGED_PROBLEM \
    "Returns\n-------\nProblem\n    With no known optimum; it cannot be logged.\n"
// Each macro is pasted between two raw string literals, and adjacent literals join at compile time
// into one docstring. Both macros are undefined at the end of the file.
#define MOVRA_RETURNS_ZERO_OPTIMUM_PROBLEM \
    "Returns\n-------\nProblem\n    Its ``optimum()`` is 0.0.\n"

// ---- BBOB ----------------------------------------------------------------------

const ModuleFunction bbob{
    "bbob(fid, dim, instance)",
    R"doc(One of the 24 noiseless BBOB functions, as a problem.

The search space is [-5, 5]**dim. Each (fid, dim, instance) triple gives
one instance (optimum location and value, rotations), drawn from seeds: the
same triple is the same problem in every process. These instances are
movra's own; do not compare their values with the published COCO suite
instance by instance.

Parameters
----------
fid : int
    Function id, 1 to 24: 1 Sphere, 2 Ellipsoidal, 3 Rastrigin,
    4 BucheRastrigin, 5 LinearSlope, 6 AttractiveSector, 7 StepEllipsoidal,
    8 Rosenbrock, 9 RosenbrockRotated, 10 EllipsoidalRotated, 11 Discus,
    12 BentCigar, 13 SharpRidge, 14 DifferentPowers, 15 RastriginRotated,
    16 Weierstrass, 17 SchaffersF7, 18 SchaffersF7Ill,
    19 GriewankRosenbrock, 20 Schwefel, 21 Gallagher101, 22 Gallagher21,
    23 Katsuura, 24 LunacekBiRastrigin.
dim : int
    Number of variables, 2 to 2**40.
instance : int
    Instance number (any 32-bit unsigned integer).

Returns
-------
Problem
    Its ``optimum()`` is the instance's optimal value f_opt. Runs on it
    can be logged (suite "movra-bbob").

Raises
------
ValueError
    If dim is below 2 ("dim must be >= 2") or above 2**40, or fid is not in
    1..24.
TypeError
    If an argument is not an integer (OverflowError if negative).
MemoryError
    If the instance does not fit in this machine's memory.

Examples
--------
>>> p = movra.problems.bbob(1, 5, 1)
>>> p.dim(), p.bounds()
(5, (-5.0, 5.0)))doc",
    [](Call& c) -> PyObject* {
        // fid and instance are read as std::uint32_t, so a negative or too-wide Python integer
        // fails in the reader before any range test. A fid outside 1..24 is left to
        // BbobProblem::make.
        const auto fid = c.get<std::uint32_t>("fid");
        const auto dim = c.get<std::size_t>("dim");
        const auto instance = c.get<std::uint32_t>("instance");
        // The size is checked before make, so an oversized dim is refused before any instance data
        // is built.
        check_point_size("dim", dim);
        // make's refusals (dim below 2, fid out of range) become a ValueError carrying their text.
        auto p = shared_or_raise(problems::BbobProblem::make(fid, dim, instance));
        // The logged identity reads fid, instance and f_opt back from the built problem, so the
        // log records what make produced. SessionSupport::Float matches the continuous [-5, 5]
        // box.
        return handle(ProblemHandle::shared(
            SessionSupport::Float, p,
            ProblemIdentity::logged("movra-bbob", std::string(problems::BbobProblem::name(p->fid)),
                                    p->fid, p->instance, p->f_opt)));
    }};

// ---- Python callables --------------------------------------------------------------

// A handle whose problem calls the Python function f: every run and session
// gets a CallableProblem of its own, holding its own reference to f.
PyObject* callable_handle(SessionSupport sessions, Ref f, core::SearchSpace space,
                          CallableInput input, bool vectorized, std::optional<double> optimum) {
    // A separate copy is taken because, in the same call, space is moved into the factory lambda
    // and reported into per_run. Two distinct objects keep either argument from reading the other
    // after a move.
    core::SearchSpace reported = space;
    return handle(ProblemHandle::per_run(
        sessions, std::move(reported),
        ProblemIdentity::unlogged("movra-custom", "callable", optimum),
        [space = std::move(space), input, vectorized](PyObject* f) -> std::unique_ptr<core::Problem> {
            // The factory runs for each run or session with the f that per_run holds. It builds a
            // fresh CallableProblem from the captured space, input mode and vectorized flag.
            return std::make_unique<CallableProblem>(Ref::borrow(f), space, input, vectorized);
        },
        std::move(f)));
}

const ModuleFunction from_callable{
    "from_callable(f, lo, hi, dim, vectorized=True)",
    R"doc(A continuous problem on [lo, hi]**dim whose objective is a Python function.

Parameters
----------
f : callable
    The objective, minimised. With ``vectorized=True`` it is called once
    per batch with a 2-D float64 array, one row per point, and returns one
    value per row (a 1-D array or any sequence of numbers). With
    ``vectorized=False`` it is called once per point with a 1-D float64
    array and returns a number. The arrays are fresh copies: changing them
    has no effect. Whether f is callable is only found out at its first
    call.
lo, hi : float
    Bounds of every coordinate; lo must be below hi, and the width hi - lo
    finite (so both bounds are finite, and not as far apart as -1.7e308
    and 1.7e308).
dim : int
    Number of variables, 0 to 2**40.
vectorized : bool, default True
    How f is called, see above. Only True or False (or a NumPy bool).

)doc" MOVRA_RETURNS_UNLOGGED_PROBLEM R"doc(
Raises
------
ValueError
    If lo >= hi ("invalid bounds: block 0: lo=... >= hi=..."), if the
    width hi - lo is not finite: a bound infinite or NaN, or the difference
    overflowing ("invalid bounds: block 0: lo=..., hi=...: the width hi -
    lo must be finite"), or if dim is above 2**40.
TypeError
    If lo or hi is not a number, dim not an integer (OverflowError if
    negative) or vectorized not a bool.

Notes
-----
An exception raised by f during a run ends the run and reaches the caller
of ``movra.solve`` unchanged. Its values must be real numbers: a complex
number, str or bytes (or an array of them) ends the run with TypeError.
f runs with the interpreter lock held, one batch at a time.

Examples
--------
>>> sphere = movra.problems.from_callable(lambda x: (x ** 2).sum(axis=1), -5.0, 5.0, 3)
>>> sphere.dim(), sphere.bounds()
(3, (-5.0, 5.0)))doc",
    [](Call& c) -> PyObject* {
        // f is taken as given and nothing here tests that it is callable. This is why the
        // docstring says a non-callable f shows only at its first call.
        Ref f = Ref::borrow(c.obj("f"));
        const auto lo = c.get<double>("lo");
        const auto hi = c.get<double>("hi");
        // dim is read as std::uint64_t, so a negative value fails in the reader before the size
        // test.
        const auto dim = c.get<std::uint64_t>("dim");
        const auto vectorized = c.get<bool>("vectorized");
        // The size test comes before the block is built, so an oversized dim is refused before any
        // space exists.
        check_point_size("dim", dim);
        // One float block of dim coordinates shares [lo, hi]. lo and hi are not compared in this
        // body.
        core::SearchSpace space = python_space({core::Block::float_block(lo, hi, dim)});
        // Float sessions, array input and no optimum: the identity callable_handle writes is
        // unlogged.
        return callable_handle(SessionSupport::Float, std::move(f), std::move(space),
                               CallableInput::Arrays, vectorized, std::nullopt);
    }};

const ModuleFunction from_callable_spaced{
    "from_callable_spaced(f, space_json, vectorized=True, optimum=None)",
    R"doc(A problem over any search space whose objective is a Python function.

The space may mix float, int, categorical, binary and permutation blocks.
f receives points as genotype values: for a one-block space the block's
list of values itself, otherwise a tuple holding one list per block (floats,
ints, category indices, bools, permutation entries).

Parameters
----------
f : callable
    The objective, minimised. With ``vectorized=True`` it is called once per
    batch with a list of genotype values and returns one value per point;
    with ``vectorized=False`` once per point, returning a number.
space_json : str
    The search space as a JSON array of blocks, for example
    ``'[{"type": "float", "lo": -5.0, "hi": 5.0, "n": 3},
    {"type": "categorical", "k": 4, "n": 2}]'``. Block types: "float" and
    "int" (lo, hi, n), "categorical" (k categories, n), "binary" (n),
    "permutation" (n).
vectorized : bool, default True
    How f is called, see above.
optimum : float or None, default None
    The known optimal value, reported by ``optimum()`` (runs do not use it).

Returns
-------
Problem
    It cannot be logged.

Raises
------
ValueError
    If space_json is not a valid block array ("invalid space_json: ..."),
    if a block has lo >= hi ("invalid bounds: block i: lo=... >= hi=..."),
    if a float block's width hi - lo is not finite, as for bounds -1.7e308
    and 1.7e308 ("invalid bounds: block i: lo=..., hi=...: the width hi -
    lo must be finite"), if a categorical block with values has no
    category, or if the blocks hold more than 2**40 values together.
TypeError
    If space_json is not a str, vectorized not a bool or optimum neither
    a number nor None.

Examples
--------
>>> import json
>>> space = json.dumps([{"type": "float", "lo": -1.0, "hi": 1.0, "n": 2},
...                     {"type": "int", "lo": 0, "hi": 9, "n": 1}])
>>> p = movra.problems.from_callable_spaced(
...     lambda xs: [sum(reals) + ints[0] for reals, ints in xs], space, optimum=-2.0)
>>> p.dim(), p.optimum()
(3, -2.0))doc",
    [](Call& c) -> PyObject* {
        Ref f = Ref::borrow(c.obj("f"));
        const auto space_json = c.get<std::string>("space_json");
        const auto vectorized = c.get<bool>("vectorized");
        // None becomes an empty optional, which callable_handle forwards as the reported optimum.
        // A number is only reported, never used by runs.
        const auto optimum = c.get<std::optional<double>>("optimum");
        // blocks_from_json returns a result. Its error text follows the "invalid space_json: "
        // prefix, so the caller sees the parser's reason.
        auto blocks = core::blocks_from_json(space_json);
        if (!blocks) throw_error(PyExc_ValueError, "invalid space_json: " + blocks.error());
        // Only a parsed block list reaches python_space, and value() is taken from an rvalue so
        // the blocks move in.
        core::SearchSpace space = python_space(std::move(blocks).value());
        // SessionSupport::None is set because the space may mix block kinds.
        // CallableInput::Genotypes makes f receive genotype values instead of float arrays.
        return callable_handle(SessionSupport::None, std::move(f), std::move(space),
                               CallableInput::Genotypes, vectorized, optimum);
    }};

// ---- the null problem ------------------------------------------------------------------

const ModuleFunction bias_f0{
    "bias_f0(dim, seed)",
    R"doc(The null problem of structural-bias analysis: pure noise on [0, 1]**dim.

Every evaluation is an independent uniform draw in [0, 1) that ignores the
point, so an algorithm without structural bias ends its runs spread
uniformly over the box. Each run starts the noise stream afresh from
(dim, seed): two runs with equal arguments see the same noise. Pass the
final best points of repeated runs to ``movra.bias.structural_positions``.

Parameters
----------
dim : int
    Number of variables, at most 2**40.
seed : int
    Seed of the noise stream.

)doc" MOVRA_RETURNS_UNLOGGED_PROBLEM R"doc(
Raises
------
ValueError
    If dim is above 2**40.

Examples
--------
>>> p = movra.problems.bias_f0(4, 7)
>>> p.bounds(), p.optimum()
((0.0, 1.0), None))doc",
    [](Call& c) -> PyObject* {
        const auto dim = c.get<std::size_t>("dim");
        const auto seed = c.get<std::uint64_t>("seed");
        // The size is checked before the handle is built, so an oversized dim never reaches
        // F0Random.
        check_point_size("dim", dim);
        // per_run is used rather than shared: each run's factory call builds a new F0Random from
        // (dim, seed), which is how every run restarts the same noise stream. The box comes from
        // bias::F0_LO and bias::F0_HI.
        return handle(ProblemHandle::per_run(
            SessionSupport::Float,
            python_space({core::Block::float_block(bias::F0_LO, bias::F0_HI, dim)}),
            ProblemIdentity::unlogged("movra-f0", "f0", std::nullopt),
            [dim, seed](PyObject*) -> std::unique_ptr<core::Problem> {
                // The PyObject* parameter goes unused because, unlike callable_handle, this call
                // passes no Python object to per_run.
                return std::make_unique<bias::F0Random>(dim, seed);
            }));
    }};

// ---- CEC 2022, 2014, 2017 -------------------------------------------------------------

// What the docstrings of one CEC suite's functions say about it.
struct CecSuiteDoc {
    std::string_view year;     // "2014"
    std::string_view fids;     // the valid function ids, in words
    std::string_view dims;     // the valid dimensions, in words
    std::string_view kinds;    // which ids are hybrids and compositions
    std::string_view f_star;   // what the optimal value F* is, after "F*: "
    std::string_view example;  // "fid, dim" of the examples
};

// The f_star text spans two lines, and its continuation carries a four-space indent because the
// builders place it inside an indented Returns entry.
constexpr CecSuiteDoc kCec2022{"2022", "1 to 12", "2, 10 or 20 (not 2 for fids 6 to 8)",
                               "6 to 8 are hybrid functions, 9 to 12 compositions",
                               "300, 400, 600, 800, 900, 1800, 2000, 2200,\n"
                               "    2300, 2400, 2600 or 2700 for fids 1 to 12",
                               "6, 10"};
// The example "30, 10" is fid 30 at dim 10. Every suite's example dim is 10, which the builders'
// "(10, True)" and "[0.0] * 10" assume.
constexpr CecSuiteDoc kCec2014{"2014", "1 to 30", "10 or 30",
                               "17 to 22 are hybrid functions, 23 to 30 compositions",
                               "100 * fid", "30, 10"};
// The example is fid 3 at dim 10, so the doctests build cec2017(3, 10) and call cec2017_f_star(3).
constexpr CecSuiteDoc kCec2017{"2017", "1 or 3 to 30 (2 was withdrawn from the suite)", "10 or 30",
                               "11 to 20 are hybrid functions, 21 to 30 compositions",
                               "100 * fid", "3, 10"};

// The example fid is cut from d.example up to its comma, so "6, 10" gives "6". The doctest then
// compares cec2022(6, 10).optimum() with cec2022_f_star(6).
std::string cec_problem_doc(const CecSuiteDoc& d) {
    const std::string y(d.year);
    return "A function of the CEC " + y + " single-objective suite, as a problem.\n\n"
           "The search space is [-100, 100]**dim; shift vectors, rotations and\n"
           "shuffles are the competition's public data, compiled in.\n\n"
           "Parameters\n----------\nfid : int\n    Function id, " + std::string(d.fids) +
           ";\n    " + std::string(d.kinds) + ".\ndim : int\n    " + std::string(d.dims) + ".\n\n"
           "Returns\n-------\nProblem\n    Its ``optimum()`` is F*: " + std::string(d.f_star) +
           ".\n    Runs on it can be logged (suite \"movra-cec" + y +
           "\", function name\n    \"cec" + y + "-f{fid}\", instance 1).\n\n"
           "Raises\n------\nValueError\n    If fid or dim is not one the suite defines (the "
           "suite's own message).\nTypeError\n    If fid or dim is not an integer (OverflowError "
           "if negative).\n\n"
           "Examples\n--------\n>>> p = movra.problems.cec" + y + "(" + std::string(d.example) +
           ")\n>>> p.dim(), p.optimum() == movra.problems.cec" + y + "_f_star(" +
           std::string(d.example.substr(0, d.example.find(','))) + ")\n(10, True)";
}

// The doctest evaluates ten zeros, which matches the dim 10 of every suite's example, and compares
// the value with F* of the same fid.
std::string cec_evaluate_doc(const CecSuiteDoc& d) {
    const std::string y(d.year);
    return "The value of a CEC " + y + " function at one point.\n\n"
           "Builds the function for the call and evaluates it once, without a budget.\n"
           "The point is neither clipped to [-100, 100] nor checked for finiteness.\n\n"
           "Parameters\n----------\nfid : int\n    Function id, " + std::string(d.fids) +
           ".\ndim : int\n    " + std::string(d.dims) + ".\nx : sequence of float\n"
           "    The point, exactly dim coordinates: a list or tuple of numbers, or a\n"
           "    1-D float64 NumPy array (read from its memory).\n\n"
           "Returns\n-------\nfloat\n\n"
           "Raises\n------\nValueError\n    If fid or dim is not one the suite defines (checked "
           "first), or if x\n    does not have dim coordinates (\"x must have exactly ... "
           "coordinates\").\nTypeError\n    If an argument has the wrong type.\n\n"
           "Examples\n--------\n>>> movra.problems.cec" + y + "_evaluate(" +
           std::string(d.example) + ", [0.0] * 10) > movra.problems.cec" + y + "_f_star(" +
           std::string(d.example.substr(0, d.example.find(','))) + ")\nTrue";
}

// This uses the same fid extraction as cec_problem_doc, but the example runs the other way: f_star
// is compared with the problem's optimum().
std::string cec_f_star_doc(const CecSuiteDoc& d) {
    const std::string y(d.year);
    const std::string fid(d.example.substr(0, d.example.find(',')));
    return "The optimal value F* of a CEC " + y + " function.\n\n"
           "It does not depend on the dimension.\n\n"
           "Parameters\n----------\nfid : int\n    Function id, " + std::string(d.fids) + ".\n\n"
           "Returns\n-------\nfloat\n    F*: " + std::string(d.f_star) + ".\n\n"
           "Raises\n------\nValueError\n    If fid is not one the suite defines (the suite's "
           "own message).\nTypeError\n    If fid is not an integer (OverflowError if "
           "negative).\n\n"
           "Examples\n--------\n>>> movra.problems.cec" + y + "_f_star(" + fid + ") == "
           "movra.problems.cec" + y + "(" + std::string(d.example) + ").optimum()\nTrue";
}

// The handle of function fid of suite P at dim, filed in logs under the
// suite "movra-cec{year}" as "cec{year}-f{fid}", instance 1.
template <class P>
PyObject* cec_problem(Call& c, std::string_view year) {
    // fid is read before dim, so a type error in fid is the one reported.
    const auto fid = c.get<std::uint32_t>("fid");
    const auto dim = c.get<std::size_t>("dim");
    // make validates fid and dim first. Once it succeeds, fid is known to be valid, which lets the
    // identity use the unchecked P::f_star below.
    auto p = shared_or_raise(P::make(fid, dim));
    const std::string y(year);
    // For cec2014 with fid 30 the identity is suite "movra-cec2014", name "cec2014-f30", function
    // 30, instance 1.
    return handle(ProblemHandle::shared(
        SessionSupport::Float, p,
        ProblemIdentity::logged("movra-cec" + y, "cec" + y + "-f" + std::to_string(fid), fid, 1,
                                P::f_star(fid))));
}

template <class P>
PyObject* cec_evaluate(Call& c) {
    const auto fid = c.get<std::uint32_t>("fid");
    const auto dim = c.get<std::size_t>("dim");
    // c.convert applies extract_f64_vec to the "x" argument. The length is not compared with dim
    // in this body; P::evaluate receives fid, dim and x together.
    const std::vector<double> x = c.convert("x", extract_f64_vec);
    // value_or_raise turns evaluate's refusal into a ValueError; a success becomes a Python float.
    return to_py(value_or_raise(P::evaluate(fid, dim, x))).release();
}

template <class P>
PyObject* cec_f_star(Call& c) {
    // checked_f_star returns a result rather than assuming a valid fid, unlike the P::f_star used
    // in cec_problem after make.
    return to_py(value_or_raise(P::checked_f_star(c.get<std::uint32_t>("fid")))).release();
}

// The three functions of one CEC suite: its problem, the value at one point
// and F*, defined in that order from the signatures written out below.
template <class P, const CecSuiteDoc& Doc>
struct CecSuiteFunctions {
    // The problem lambda reads Doc.year through the template parameter, so it needs no capture.
    // evaluate and f_star take the template functions directly.
    CecSuiteFunctions(std::string_view problem_signature, std::string_view evaluate_signature,
                      std::string_view f_star_signature)
        : problem(problem_signature, cec_problem_doc(Doc),
                  [](Call& c) { return cec_problem<P>(c, Doc.year); }),
          evaluate(evaluate_signature, cec_evaluate_doc(Doc), cec_evaluate<P>),
          f_star(f_star_signature, cec_f_star_doc(Doc), cec_f_star<P>) {}

    // Each member is a ModuleFunction, so one CecSuiteFunctions object supplies three module
    // functions.
    ModuleFunction problem;
    ModuleFunction evaluate;
    ModuleFunction f_star;
};

// The kCec constants are namespace-scope constexpr objects, which lets them bind to the const
// CecSuiteDoc& template parameter.
const CecSuiteFunctions<problems::Cec2022, kCec2022> cec2022{
    "cec2022(fid, dim)", "cec2022_evaluate(fid, dim, x)", "cec2022_f_star(fid)"};
const CecSuiteFunctions<problems::Cec2014, kCec2014> cec2014{
    "cec2014(fid, dim)", "cec2014_evaluate(fid, dim, x)", "cec2014_f_star(fid)"};
const CecSuiteFunctions<problems::Cec2017, kCec2017> cec2017{
    "cec2017(fid, dim)", "cec2017_evaluate(fid, dim, x)", "cec2017_f_star(fid)"};

// ---- TSPLIB ------------------------------------------------------------------------

const ModuleFunction tsp{
    "tsp(name)",
    R"doc(A compiled-in TSPLIB instance, as a problem over tours.

The search space is one permutation block of the cities (city c is TSPLIB
node c + 1); a tour's value is its closed length, each edge's Euclidean
length rounded to the nearest integer as TSPLIB's EUC_2D prescribes.

Parameters
----------
name : str
    "berlin52", "eil51" or "st70", exactly so spelt. For other instances
    use ``tsp_load`` and ``tsp_tour_length`` with TSPLIB text.

Returns
-------
Problem
    Its ``optimum()`` is the instance's known optimal tour length.

Raises
------
ValueError
    If name is not a compiled-in instance.
TypeError
    If name is not a str.

Examples
--------
>>> p = movra.problems.tsp("berlin52")
>>> p.dim(), p.optimum()
(52, 7542.0))doc",
    [](Call& c) -> PyObject* {
        // vendored accepts only compiled-in names. Any other name comes back refused and becomes a
        // ValueError through shared_or_raise.
        const auto name = c.get<std::string>("name");
        auto p = shared_or_raise(problems::Tsp::vendored(name));
        // Permutation sessions are allowed. The identity carries only the instance's optimal tour
        // length, for example 7542.0 for berlin52 in the docstring.
        return handle(
            ProblemHandle::shared(SessionSupport::Permutation, p, unlisted(p->optimum())));
    }};

const ModuleFunction tsp_load{
    "tsp_load(name_or_text)",
    R"doc(Describe a TSPLIB instance: a compiled-in one by name, or any EUC_2D text.

Parameters
----------
name_or_text : str
    "berlin52", "eil51" or "st70", or the text of a TSPLIB file with
    ``EDGE_WEIGHT_TYPE : EUC_2D``.

Returns
-------
dict
    ``"name"`` (str, the NAME field, empty without one), ``"n_cities"``
    (int), ``"coords"`` (list of ``(x, y)`` tuples; index c is TSPLIB node
    c + 1) and ``"known_optimum"`` (float for a compiled-in instance, None
    for parsed text).

Raises
------
ValueError
    If the text is neither a compiled-in name nor valid EUC_2D TSPLIB text
    (the message says what is wrong with the text).
TypeError
    If name_or_text is not a str.

Examples
--------
>>> d = movra.problems.tsp_load("eil51")
>>> d["n_cities"], d["known_optimum"]
(51, 426.0))doc",
    [](Call& c) -> PyObject* {
        const auto text = c.get<std::string>("name_or_text");
        // load_tsp accepts either a compiled-in name or TSPLIB text, and any refusal becomes a
        // ValueError through value_or_raise.
        problems::Tsp tsp = value_or_raise(problems::load_tsp(text));
        std::vector<std::pair<double, double>> coords;
        // Reserving the city count up front lets the loop append without reallocating.
        coords.reserve(tsp.n_cities());
        // Each city becomes an (x, y) pair in stored order, so index c of the list holds TSPLIB
        // node c + 1.
        for (const auto& city : tsp.coords()) coords.emplace_back(city.x, city.y);
        // known_optimum is set as given; the docstring says it is a float for a compiled-in
        // instance and None for parsed text.
        return DictBuilder()
            .set("name", tsp.name())
            .set("n_cities", tsp.n_cities())
            .set("coords", coords)
            .set("known_optimum", tsp.known_optimum())
            .done()
            .release();
    }};

const ModuleFunction tsp_tour_length{
    "tsp_tour_length(name_or_text, tour)",
    R"doc(The length of one closed tour of a TSPLIB instance.

Parameters
----------
name_or_text : str
    A compiled-in instance name or EUC_2D TSPLIB text, as for ``tsp_load``.
tour : sequence of int
    A permutation of the cities 0 to n-1 (0-based: city c is TSPLIB node
    c + 1). The edge back to the first city is included.

Returns
-------
float
    The sum of the edges' Euclidean lengths, each rounded to the nearest
    integer.

Raises
------
ValueError
    If the instance cannot be read, or if the tour does not have one entry
    per city ("tour must have exactly n entries ..."), holds an entry
    outside 0..n-1 or repeats a city; the length is checked first.
TypeError
    If name_or_text is not a str or tour not a sequence of integers
    (OverflowError for an entry beyond 64 bits).

Examples
--------
>>> square = '''NAME : square
... TYPE : TSP
... DIMENSION : 4
... EDGE_WEIGHT_TYPE : EUC_2D
... NODE_COORD_SECTION
... 1 0 0
... 2 3 0
... 3 3 4
... 4 0 4
... EOF'''
>>> movra.problems.tsp_tour_length(square, [0, 1, 2, 3])
14.0)doc",
    [](Call& c) -> PyObject* {
        const auto text = c.get<std::string>("name_or_text");
        // Entries are read as signed 64-bit, so a negative city is caught below instead of
        // wrapping, and an entry beyond 64 bits fails in the reader.
        const auto tour = c.get<std::vector<std::int64_t>>("tour");
        problems::Tsp tsp = value_or_raise(problems::load_tsp(text));
        const std::size_t n = tsp.n_cities();
        // The length is tested first, so a short or long tour is refused before any entry is
        // looked at.
        if (tour.size() != n)
            throw_error(PyExc_ValueError, "tour must have exactly " + std::to_string(n) +
                                              " entries (one per city), got " +
                                              std::to_string(tour.size()));
        // seen marks each city once. With the length equal to n and no repeats, the tour covers
        // every city exactly once.
        std::vector<bool> seen(n, false);
        std::vector<std::uint32_t> perm;
        perm.reserve(n);
        for (std::int64_t city : tour) {
            // The sign test comes first so the unsigned cast only sees non-negative values; city
            // == n is already out of range.
            if (city < 0 || static_cast<std::uint64_t>(city) >= n)
                throw_error(PyExc_ValueError, "tour entry " + std::to_string(city) +
                                                  " out of range for a " + std::to_string(n) +
                                                  "-city instance (expected 0.." +
                                                  std::to_string(n) + ")");
            // A repeat is caught at its second appearance: for four cities, [0, 1, 1, 3] raises at
            // index 2.
            if (seen[static_cast<std::size_t>(city)])
                throw_error(PyExc_ValueError, "tour has a repeated city " + std::to_string(city) +
                                                  "; not a valid permutation");
            seen[static_cast<std::size_t>(city)] = true;
            // After the range test city is below n, and std::uint32_t is the entry type the
            // permutation block is built from.
            perm.push_back(static_cast<std::uint32_t>(city));
        }
        // Tsp is evaluated through evaluate_batch, so the tour is wrapped as a one-block genotype
        // in a batch of one, and .at(0) reads its value. For the docstring's square (0,0), (3,0),
        // (3,4), (0,4) the edges are 3, 4, 3 and 4, giving 14.
        core::Genotype g;
        g.push_back(core::BlockValues::permutation(std::move(perm)));
        std::vector<core::Genotype> batch;
        batch.push_back(std::move(g));
        return check(PyFloat_FromDouble(tsp.evaluate_batch(batch).at(0)));
    }};

// ---- discrete and mixed diagnostics ------------------------------------------------------

const ModuleFunction onemax{
    "onemax(n_bits)",
    R"doc(OneMax: a bit string whose value is its number of false bits.

The search space is one binary block of n_bits bits; the optimum 0 is
reached by the all-true string. Meant for bit-string algorithms such as
``movra.presets.ga_bin``.

Parameters
----------
n_bits : int
    Length of the bit string, 0 to 2**40.

)doc" MOVRA_RETURNS_ZERO_OPTIMUM_PROBLEM R"doc(
Raises
------
ValueError
    If n_bits is above 2**40.

Examples
--------
>>> movra.problems.onemax(16).blocks()
[{'kind': 'binary', 'n': 16}])doc",
    [](Call& c) -> PyObject* {
        const auto n_bits = c.get<std::uint64_t>("n_bits");
        // The size is checked before construction, so an oversized n_bits never builds a problem.
        check_point_size("n_bits", n_bits);
        // OneMax is built directly, with no result to unwrap; passing the size test is its only
        // requirement here.
        auto p = std::make_shared<const problems::OneMax>(n_bits);
        // The binary space gets SessionSupport::None, and the identity carries OneMax's own
        // optimum.
        return handle(ProblemHandle::shared(SessionSupport::None, p, unlisted(p->optimum())));
    }};

const ModuleFunction int_quadratic{
    "int_quadratic(lo, hi, n)",
    R"doc(An integer problem: the squared distance to a hidden integer target.

The search space is one int block [lo, hi]**n. The target is drawn
uniformly from the box once, from a fixed seed, so it depends only on
(lo, hi, n); the optimum 0 is reached at the target. Meant for integer
algorithms such as ``movra.presets.ga_int``.

Parameters
----------
lo, hi : int
    Bounds of every coordinate (64-bit signed), lo below hi.
n : int
    Number of variables, at most 2**40.

)doc" MOVRA_RETURNS_ZERO_OPTIMUM_PROBLEM R"doc(
Raises
------
ValueError
    If lo >= hi ("int_quadratic: lo (...) must be < hi (...)"), or if
    [lo, hi] spans the whole 64-bit range (no target can be drawn from
    it), or if n is above 2**40.

Examples
--------
>>> movra.problems.int_quadratic(-5, 5, 3).blocks()
[{'kind': 'int', 'lo': -5, 'hi': 5, 'n': 3}])doc",
    [](Call& c) -> PyObject* {
        const auto lo = c.get<std::int64_t>("lo");
        const auto hi = c.get<std::int64_t>("hi");
        const auto n = c.get<std::uint64_t>("n");
        // This is tested here, before make, so lo == hi or lo > hi gets this function's own
        // message. The full-64-bit-range refusal is left to IntQuadratic::make.
        if (!(lo < hi))
            throw_error(PyExc_ValueError, "int_quadratic: lo (" + std::to_string(lo) +
                                              ") must be < hi (" + std::to_string(hi) + ")");
        // This comes after the bound test, so with both lo >= hi and an oversized n the bound
        // error is reported.
        check_point_size("n", n);
        auto p = shared_or_raise(problems::IntQuadratic::make(lo, hi, n));
        return handle(ProblemHandle::shared(SessionSupport::None, p, unlisted(p->optimum())));
    }};

const ModuleFunction cat_match{
    "cat_match(k, n, seed)",
    R"doc(A categorical problem: the number of positions that differ from a hidden target.

The search space is one categorical block of n positions with k categories
each (category indices 0 to k-1). The target is drawn from seed; the
optimum 0 is reached at the target. Meant for categorical algorithms such
as ``movra.presets.ga_cat``.

Parameters
----------
k : int
    Number of categories, at least 1 when n > 0.
n : int
    Number of positions, at most 2**40.
seed : int
    Seed of the target.

)doc" MOVRA_RETURNS_ZERO_OPTIMUM_PROBLEM R"doc(
Raises
------
ValueError
    If k is 0 while n > 0, or if n is above 2**40.

Examples
--------
>>> movra.problems.cat_match(4, 5, 7).blocks()
[{'kind': 'categorical', 'k': 4, 'n': 5}])doc",
    [](Call& c) -> PyObject* {
        // k is read as std::uint32_t. The rule for k = 0 with n > 0 is not tested in this body; a
        // refusal from CatMatch::make becomes a ValueError.
        const auto k = c.get<std::uint32_t>("k");
        const auto n = c.get<std::uint64_t>("n");
        const auto seed = c.get<std::uint64_t>("seed");
        check_point_size("n", n);
        // seed decides the target, so equal (k, n, seed) give the same problem.
        auto p = shared_or_raise(problems::CatMatch::make(k, n, seed));
        return handle(ProblemHandle::shared(SessionSupport::None, p, unlisted(p->optimum())));
    }};

const ModuleFunction mixed_diagnostic{
    "mixed_diagnostic(n_float, n_int, k_cat, n_cat, n_bin)",
    R"doc(A small mixed-variable problem: float, int, categorical and binary blocks.

The space has four blocks, always in this order and always all four (empty
ones included): float [-5, 5]**n_float, int [-5, 5]**n_int, n_cat
categorical positions with k_cat categories, n_bin bits. A point's value
is the sum of its floats, plus the sum of its ints, plus the number of
non-zero categories, plus the number of false bits; its minimum
-5*n_float - 5*n_int is reached with every float and int at -5, every
category 0 and every bit true. A scaffold for mixed-space algorithms, not a
benchmark.

Parameters
----------
n_float, n_int : int
    Lengths of the float and int blocks.
k_cat : int
    Number of categories, at least 1 when n_cat > 0.
n_cat : int
    Length of the categorical block.
n_bin : int
    Length of the binary block. The four lengths together are at most
    2**40.

Returns
-------
Problem
    With no known optimum.

Raises
------
ValueError
    If k_cat is 0 while n_cat > 0, or if the lengths add up to more than
    2**40.

Examples
--------
>>> p = movra.problems.mixed_diagnostic(2, 1, 3, 2, 2)
>>> [b["kind"] for b in p.blocks()], p.dim()
(['float', 'int', 'categorical', 'binary'], 7))doc",
    [](Call& c) -> PyObject* {
        const auto n_float = c.get<std::uint64_t>("n_float");
        const auto n_int = c.get<std::uint64_t>("n_int");
        const auto k_cat = c.get<std::uint32_t>("k_cat");
        const auto n_cat = c.get<std::uint64_t>("n_cat");
        const auto n_bin = c.get<std::uint64_t>("n_bin");
        // Each length is tested alone first, so every term of the sum below has already passed the
        // limit (2**40 by the docstring). Four such terms sum to at most 2**42 and cannot wrap.
        check_point_size("n_float", n_float);
        check_point_size("n_int", n_int);
        check_point_size("n_cat", n_cat);
        check_point_size("n_bin", n_bin);
        // The sum test enforces the limit on the four lengths together: by the docstring, (2**40,
        // 1, 0, 0) passes each single test but fails here.
        check_point_size("n_float + n_int + n_cat + n_bin", n_float + n_int + n_cat + n_bin);
        // k_cat = 0 is allowed when n_cat is 0, since then the categorical block holds no
        // positions. This is tested after the sizes.
        if (k_cat == 0 && n_cat > 0)
            throw_error(PyExc_ValueError,
                        "mixed_diagnostic: k_cat must be >= 1 when n_cat > 0 (n_cat=" +
                            std::to_string(n_cat) + ")");
        // mixed_diagnostic(2, 1, 3, 2, 2) gives blocks of 2, 1, 2 and 2 values, the dim 7 of the
        // docstring's example.
        auto p = std::make_shared<const MixedDiagnostic>(n_float, n_int, k_cat, n_cat, n_bin);
        // unlisted(std::nullopt) reports no optimum, even though the docstring states where the
        // minimum lies.
        return handle(ProblemHandle::shared(SessionSupport::None, p, unlisted(std::nullopt)));
    }};

#undef MOVRA_RETURNS_UNLOGGED_PROBLEM
#undef MOVRA_RETURNS_ZERO_OPTIMUM_PROBLEM

}  // namespace

}  // namespace movra::python
