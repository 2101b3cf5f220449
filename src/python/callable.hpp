// Problems backed by Python callables. `call_callable` hands floats to the
// function as NumPy arrays (one 2-D array per batch, or one 1-D array per
// point); `call_callable_spaced` hands it genotype values. Both take the
// interpreter lock themselves, since runs call them with the lock released;
// an exception raised in Python leaves as a PyFault carrying it unchanged.
#pragma once

#include <span>
#include <vector>

#include "core/problem.hpp"
#include "core/space.hpp"
#include "python/binding.hpp"

namespace movra::python {

std::vector<double> call_callable(PyObject* f, bool vectorized,
                                  std::span<const core::Genotype> genotypes);
std::vector<double> call_callable_spaced(PyObject* f, bool vectorized,
                                         std::span<const core::Genotype> genotypes);

// How a callable problem hands points to its function.
enum class CallableInput {
    Arrays,     // float64 NumPy arrays (one float block): call_callable
    Genotypes,  // genotype values of any space: call_callable_spaced
};

// A problem whose objective is a Python callable. It owns its own reference
// to the callable and its space, so runs, sessions and the handle it came
// from can each hold one. It reports no optimum.
class CallableProblem final : public core::Problem {
public:
    CallableProblem(Ref f, core::SearchSpace space, CallableInput input, bool vectorized)
        : f_(std::move(f)), space_(std::move(space)), input_(input), vectorized_(vectorized) {}
    const core::SearchSpace& space() const override { return space_; }
    // The function, for the garbage collector of an object that owns this problem.
    PyObject* callable() const { return f_.get(); }
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override {
        return input_ == CallableInput::Arrays ? call_callable(f_.get(), vectorized_, batch)
                                               : call_callable_spaced(f_.get(), vectorized_, batch);
    }

private:
    Ref f_;
    core::SearchSpace space_;
    CallableInput input_;
    bool vectorized_;
};

}  // namespace movra::python
