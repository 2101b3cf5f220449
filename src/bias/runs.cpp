/*
 * Holds what both scans share. The engine is built with the scan's budget, and spec refusals are
 * mapped into BiasError. Reservations are capped, products saturate instead of wrapping, and every
 * run starts with the caller's check.
 */
#include "bias/runs.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "components/builtins.hpp"
#include "core/component.hpp"

namespace movra::bias {

BiasResult<core::Engine> scan_engine(const core::AlgorithmSpec& spec, std::uint64_t budget,
                                     const core::SearchSpace& space) {
    core::Registry registry;
    components::register_builtins(registry);
    // The budget is changed on a copy, so the caller's spec stays as it was.
    core::AlgorithmSpec copy = spec;
    copy.termination.budget = budget;
    auto engine = core::Engine::from_spec(copy, registry, space);
    if (!engine) {
        core::EngineError e = std::move(engine).error();
        // Building only ever refuses the spec; any other engine error is
        // still reported, as it came.
        if (const auto* refused = e.get_if<core::engine_error::Spec>())
            return core::unexpected(BiasError(bias_error::Spec{refused->error}));
        return core::unexpected(BiasError(bias_error::Engine{std::move(e)}));
    }
    return std::move(engine).value();
}

std::size_t reservation(std::uint64_t count) {
    // The cap is 2^20, that is 1,048,576 entries.
    constexpr std::uint64_t kCap = std::uint64_t{1} << 20;
    return static_cast<std::size_t>(std::min(count, kCap));
}

std::uint64_t saturated_product(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // b == 0 skips the division and yields 0. With a = 2^33 and b = 2^32, a > max / b holds, so
    // the result is the maximum instead of a wrapped product.
    return (b != 0 && a > kMax / b) ? kMax : a * b;
}

BiasResult<core::RunResult> scan_run(const core::Engine& engine, const core::Problem& problem,
                                     std::uint64_t master_seed, std::uint64_t run_id,
                                     const RunCheck& before_run) {
    // The check comes before the engine runs. If it throws, the exception leaves here with no run
    // started.
    if (before_run) before_run();
    auto result = engine.run(problem, master_seed, run_id);
    if (!result) return core::unexpected(BiasError(bias_error::Engine{std::move(result).error()}));
    return std::move(result).value();
}

}  // namespace movra::bias
