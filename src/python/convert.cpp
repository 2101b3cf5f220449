/*
 * Converts between engine values and Python objects. space_to_py turns each block into a dict of
 * its kind, bounds and size. block_value_to_py turns one block's values into a list of floats,
 * ints or bools. genotype_to_py and best_x_to_py return a one-block genotype as that bare list,
 * and otherwise wrap the per-block lists in a tuple or a list respectively. In the other
 * direction, genotype_from_py takes the bare value for one block or a tuple with one entry per
 * block. block_value_from_py converts the items and then checks their count, finiteness, category
 * range and permutation validity. _read_arguments echoes arguments as the binding layer reads
 * them.
 */
#include "python/convert.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/numfmt.hpp"

namespace movra::python {

namespace {

// Indexed by the integer value of BlockKind when a length error is reported, so its order has to
// follow that enum's.
constexpr const char* kLengthNames[5] = {"Float", "Int", "Categorical", "Permutation", "Binary"};

void set_item(PyObject* dict, const char* key, Ref value) {
    // PyDict_SetItemString adds its own reference; value drops the caller's reference on return.
    if (PyDict_SetItemString(dict, key, value.get()) < 0) throw_current();
}

Ref py_u64(std::uint64_t v) { return Ref::checked(PyLong_FromUnsignedLongLong(v)); }

template <class T, class Make>
Ref list_of(const std::vector<T>& values, Make make) {
    // The list is created at full length with empty slots. If make fails partway, the throw
    // releases the partly filled list through its Ref.
    Ref list = Ref::checked(PyList_New(static_cast<Py_ssize_t>(values.size())));
    for (std::size_t i = 0; i < values.size(); ++i) {
        PyObject* item = make(values[i]);
        if (!item) throw_current();
        // PyList_SetItem steals item; its result is ignored because i is always within the length
        // given to PyList_New.
        PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item);  // steals
    }
    return list;
}

}  // namespace

Ref space_to_py(const core::SearchSpace& space) {
    const auto& blocks = space.blocks();
    Ref list = Ref::checked(PyList_New(0));
    for (const auto& b : blocks) {
        Ref d = Ref::checked(PyDict_New());
        // Every dict has kind and n. For example, an Int block with ilo -3, ihi 5 and n 4 gives
        // kind, lo -3, hi 5 and n 4.
        set_item(d.get(), "kind",
                 Ref::checked(PyUnicode_FromStringAndSize(
                     b.kind_name().data(), static_cast<Py_ssize_t>(b.kind_name().size()))));
        switch (b.kind) {
            case core::BlockKind::Float:
                set_item(d.get(), "lo", Ref::checked(PyFloat_FromDouble(b.flo)));
                set_item(d.get(), "hi", Ref::checked(PyFloat_FromDouble(b.fhi)));
                break;
            case core::BlockKind::Int:
                set_item(d.get(), "lo", Ref::checked(PyLong_FromLongLong(b.ilo)));
                set_item(d.get(), "hi", Ref::checked(PyLong_FromLongLong(b.ihi)));
                break;
            case core::BlockKind::Categorical:
                set_item(d.get(), "k", py_u64(b.k));
                break;
            // Permutation and Binary blocks carry no bounds, only kind and n.
            default:
                break;
        }
        set_item(d.get(), "n", py_u64(b.n));
        if (PyList_Append(list.get(), d.get()) < 0) throw_current();
    }
    return list;
}

Ref block_value_to_py(const core::BlockValues& values) {
    switch (values.kind()) {
        case core::BlockKind::Float:
            return list_of(values.as_float(), [](double v) { return PyFloat_FromDouble(v); });
        case core::BlockKind::Int:
            return list_of(values.as_int(),
                           [](std::int64_t v) { return PyLong_FromLongLong(v); });
        case core::BlockKind::Categorical:
            return list_of(values.as_categorical(),
                           [](std::uint32_t v) { return PyLong_FromUnsignedLong(v); });
        case core::BlockKind::Permutation:
            return list_of(values.as_permutation(),
                           [](std::uint32_t v) { return PyLong_FromUnsignedLong(v); });
        case core::BlockKind::Binary:
            // Binary entries become Python bools; any nonzero byte reads as True.
            return list_of(values.as_binary(),
                           [](std::uint8_t v) { return PyBool_FromLong(v ? 1 : 0); });
    }
    // Reached only when kind holds a value outside the five handled enumerators.
    core::fault("internal error: entered unreachable code: unknown block kind");
}

Ref genotype_to_py(const core::Genotype& genotype) {
    // A one-block genotype is passed bare. For more blocks the tuple matches what genotype_from_py
    // expects, so the values read back the same way.
    if (genotype.size() == 1) return block_value_to_py(genotype[0]);
    Ref tuple = Ref::checked(PyTuple_New(static_cast<Py_ssize_t>(genotype.size())));
    for (std::size_t i = 0; i < genotype.size(); ++i)
        PyTuple_SetItem(tuple.get(), static_cast<Py_ssize_t>(i),
                        block_value_to_py(genotype[i]).release());
    return tuple;
}

// Same shape as genotype_to_py except that several blocks come back as a list rather than a tuple.
Ref best_x_to_py(const core::Genotype& genotype) {
    if (genotype.size() == 1) return block_value_to_py(genotype[0]);
    Ref list = Ref::checked(PyList_New(0));
    for (const auto& b : genotype) {
        Ref item = block_value_to_py(b);
        if (PyList_Append(list.get(), item.get()) < 0) throw_current();
    }
    return list;
}

core::Genotype genotype_from_py(const std::vector<core::Block>& blocks, PyObject* value) {
    // With one block the value itself is that block's sequence, with no tuple around it.
    if (blocks.size() == 1) {
        core::Genotype g;
        g.push_back(block_value_from_py(blocks[0], value));
        return g;
    }
    // A list of per-block values is refused as well; only a tuple (or tuple subclass) is accepted.
    if (!PyTuple_Check(value))
        throw_error(PyExc_ValueError, "expected a tuple of " + std::to_string(blocks.size()) +
                                          " per-block values for this multi-block space, got a "
                                          "non-tuple value");
    const auto len = static_cast<std::size_t>(PyTuple_Size(value));
    if (len != blocks.size())
        throw_error(PyExc_ValueError, "expected a tuple of " + std::to_string(blocks.size()) +
                                          " per-block values, got " + std::to_string(len));
    core::Genotype g;
    g.reserve(len);
    for (std::size_t i = 0; i < len; ++i)
        g.push_back(block_value_from_py(blocks[i], PyTuple_GetItem(value, static_cast<Py_ssize_t>(i))));
    return g;
}

core::BlockValues block_value_from_py(const core::Block& block, PyObject* value) {
    // Items are converted as they are read; the first bad one ends the reading.
    const auto kind = block.kind;
    // A placeholder, replaced by each of the five cases of the switch.
    core::BlockValues out = core::BlockValues::floats({});
    std::size_t count = 0;
    switch (kind) {
        case core::BlockKind::Float: {
            std::vector<double> v;
            count = for_each_item(value, [&](PyObject* it) {
                // A str is refused here, before to_f64 sees it.
                if (PyUnicode_Check(it)) throw_error(PyExc_TypeError, "must be real number, not str");
                v.push_back(to_f64(it));
            });
            out = core::BlockValues::floats(std::move(v));
            break;
        }
        case core::BlockKind::Int: {
            std::vector<std::int64_t> v;
            count = for_each_item(value, [&](PyObject* it) { v.push_back(to_i64(it)); });
            out = core::BlockValues::ints(std::move(v));
            break;
        }
        case core::BlockKind::Categorical:
        case core::BlockKind::Permutation: {
            std::vector<std::uint32_t> v;
            count = for_each_item(value, [&](PyObject* it) { v.push_back(to_u32(it)); });
            out = kind == core::BlockKind::Categorical ? core::BlockValues::categories(std::move(v))
                                                       : core::BlockValues::permutation(std::move(v));
            break;
        }
        case core::BlockKind::Binary: {
            std::vector<std::uint8_t> v;
            count = for_each_item(value,
                                  [&](PyObject* it) { v.push_back(to_bool_strict(it) ? 1 : 0); });
            out = core::BlockValues::bits(std::move(v));
            break;
        }
    }
    // The length is checked only after every item has converted, so a bad item is reported first.
    // An Int block with n 3 given [1, 2] gives "Int block: expected 3 values, got 2".
    if (count != block.n)
        throw_error(PyExc_ValueError, std::string(kLengthNames[static_cast<int>(kind)]) +
                                          " block: expected " + std::to_string(block.n) +
                                          " values, got " + std::to_string(count));
    switch (kind) {
        case core::BlockKind::Float:
            // NaN and both infinities are refused.
            for (double x : out.as_float())
                if (!std::isfinite(x))
                    throw_error(PyExc_ValueError, "Float block: non-finite value " +
                                                      core::format_real(x) +
                                                      " (finite required)");
            break;
        case core::BlockKind::Categorical:
            // A category must be below k; with k 4, only 0 to 3 are accepted.
            for (std::uint32_t c : out.as_categorical())
                if (c >= block.k)
                    throw_error(PyExc_ValueError,
                                "Categorical block: category index " + std::to_string(c) +
                                    " out of range (valid range 0.." + std::to_string(block.k) +
                                    ")");
            break;
        case core::BlockKind::Permutation: {
            // Values must be below n and appear at most once, and there are exactly n of them, so
            // together they cover 0 to n-1. With n 3, [2, 0, 1] passes, [0, 0, 2] fails on the
            // second 0 and [0, 1, 3] fails on 3.
            std::vector<bool> seen(static_cast<std::size_t>(block.n), false);
            for (std::uint32_t p : out.as_permutation()) {
                // The range test comes first, so seen is never indexed at or past n.
                if (p >= block.n || seen[p])
                    throw_error(PyExc_ValueError,
                                "Permutation block: value " + std::to_string(p) +
                                    " is not a valid permutation of 0.." +
                                    std::to_string(block.n) + " (out of range or repeated)");
                seen[p] = true;
            }
            break;
        }
        // Int and Binary values get no further check here; Int values are not compared with the
        // block's lo and hi.
        default:
            break;
    }
    return out;
}

namespace {

// A testing aid, outside __all__: the arguments as the binding layer reads
// them by type, so that its conversions can be exercised from Python.
const ModuleFunction read_arguments{
    "_read_arguments(flag=False, count=0, u32s=None, rows=None, names=None)",
    R"doc(Testing aid: the arguments as the binding layer reads them by type.

Each argument is converted as a module function's body reads an argument
of that type, so that the conversions and their error texts can be
exercised from Python.

Parameters
----------
flag : bool, default False
    Read as a bool (True, False or a NumPy bool).
count : int, default 0
    Read as a 64-bit unsigned size.
u32s : sequence of int or None, default None
    Read as a list of 32-bit unsigned integers.
rows : sequence of sequence of float or None, default None
    Read as a list of lists of floats.
names : sequence of str or None, default None
    Read as a list of str.

Returns
-------
dict
    The five arguments as read, under their own names.

Raises
------
TypeError
    If an argument has the wrong type ("argument '{name}': ...").
OverflowError
    If an integer is negative or too large for its type.)doc",
    [](Call& c) -> PyObject* {
        // Arguments are read in order, so the first one that fails to convert raises and the later
        // ones are not read.
        const auto flag = c.get<bool>("flag");
        const auto count = c.get<std::size_t>("count");
        const auto u32s = c.get<std::optional<std::vector<std::uint32_t>>>("u32s");
        const auto rows = c.get<std::optional<std::vector<std::vector<double>>>>("rows");
        const auto names = c.get<std::optional<std::vector<std::string>>>("names");
        return DictBuilder()
            .set("flag", flag)
            .set("count", count)
            .set("u32s", u32s)
            .set("rows", rows)
            .set("names", names)
            .done()
            .release();
    }};

}  // namespace

}  // namespace movra::python
