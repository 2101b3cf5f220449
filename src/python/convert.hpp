// Conversions between Python values and search spaces and genotypes: a space
// is a list of dicts, a block's values a list, a genotype the bare block list
// (one block) or a tuple of per-block lists, a run's best point the same with
// a list in place of the tuple. All run with the interpreter lock held.
#pragma once

#include <vector>

#include "core/space.hpp"
#include "python/binding.hpp"

namespace movra::python {

Ref space_to_py(const core::SearchSpace& space);
Ref block_value_to_py(const core::BlockValues& values);
Ref genotype_to_py(const core::Genotype& genotype);
Ref best_x_to_py(const core::Genotype& genotype);

// Raise TypeError, OverflowError or ValueError (PyErrAlready) on bad input.
core::Genotype genotype_from_py(const std::vector<core::Block>& blocks, PyObject* value);
core::BlockValues block_value_from_py(const core::Block& block, PyObject* value);

}  // namespace movra::python
