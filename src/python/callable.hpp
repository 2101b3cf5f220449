// Problems backed by Python callables. `call_callable` hands floats to the
// function as NumPy arrays (one 2-D array per batch, or one 1-D array per
// point); `call_callable_spaced` hands it genotype values. Both take the
// interpreter lock themselves, since runs call them with the lock released;
// an exception raised in Python leaves as a PyFault carrying it unchanged.
#pragma once

#include <optional>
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

// Borrow the handle's callable and space for one run.
class CallableProblem final : public core::Problem {
public:
    CallableProblem(PyObject* f, const core::SearchSpace& space, bool vectorized)
        : f_(f), space_(space), vectorized_(vectorized) {}
    const core::SearchSpace& space() const override { return space_; }
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override {
        return call_callable(f_, vectorized_, batch);
    }

private:
    PyObject* f_;
    const core::SearchSpace& space_;
    bool vectorized_;
};

class SpacedCallableProblem final : public core::Problem {
public:
    SpacedCallableProblem(PyObject* f, const core::SearchSpace& space, bool vectorized)
        : f_(f), space_(space), vectorized_(vectorized) {}
    const core::SearchSpace& space() const override { return space_; }
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override {
        return call_callable_spaced(f_, vectorized_, batch);
    }

private:
    PyObject* f_;
    const core::SearchSpace& space_;
    bool vectorized_;
};

// Owns its space and its own reference to the callable (evaluation sessions).
class OwnedCallableProblem final : public core::Problem {
public:
    OwnedCallableProblem(Ref f, core::SearchSpace space, bool vectorized)
        : f_(std::move(f)), space_(std::move(space)), vectorized_(vectorized) {}
    const core::SearchSpace& space() const override { return space_; }
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override {
        return call_callable(f_.get(), vectorized_, batch);
    }

private:
    Ref f_;
    core::SearchSpace space_;
    bool vectorized_;
};

}  // namespace movra::python
