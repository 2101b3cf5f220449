// What the bias scans share about running an algorithm: the engine built
// from the caller's spec with the scan's own budget (a refusal as a bias
// error), one run as a bias error, and the check made before every run.
#pragma once

#include <cstdint>
#include <functional>

#include "bias/errors.hpp"
#include "core/engine.hpp"
#include "core/problem.hpp"
#include "core/space.hpp"
#include "core/spec.hpp"

namespace movra::bias {

// Called before every run of a scan, on the scan's thread. The place for a
// check that ends a long scan early (a pending interrupt): it throws, and the
// exception leaves the scan unchanged; nothing partial is returned. Empty:
// no check.
using RunCheck = std::function<void()>;

// Builds, from a fresh registry of the built-in components, the engine of a
// copy of `spec` whose budget is `budget` (its target, and everything else,
// as given) for problems over `space`.
BiasResult<core::Engine> scan_engine(const core::AlgorithmSpec& spec, std::uint64_t budget,
                                     const core::SearchSpace& space);

// How many results a scan reserves room for when it expects `count`: all of
// them up to a cap (2^20), so that a mistyped count does not claim its
// memory before the first run. Multiply counts with saturated_product.
std::size_t reservation(std::uint64_t count);
// a x b, or the largest 64-bit value when that does not fit.
std::uint64_t saturated_product(std::uint64_t a, std::uint64_t b);

// One run after the check, without an observer.
BiasResult<core::RunResult> scan_run(const core::Engine& engine, const core::Problem& problem,
                                     std::uint64_t master_seed, std::uint64_t run_id,
                                     const RunCheck& before_run);

}  // namespace movra::bias
