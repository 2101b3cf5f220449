// Cost of IOH logging: the same engine run with and without a logger
// attached (the archive's finish included), after checking that both runs
// found the same result; and the per-evaluation cost of the observer alone,
// through an evaluator over a problem that costs next to nothing.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "components/builtins.hpp"
#include "core/component.hpp"
#include "core/engine.hpp"
#include "core/problem.hpp"
#include "core/spec.hpp"
#include "logs/ioh.hpp"
#include "sphere.hpp"
#include "timing.hpp"

namespace fs = std::filesystem;
using namespace movra;

namespace {

// The cheapest problem there is: a counter, falling (every evaluation
// improves, so every one is logged) or fixed (only the first is logged).
class Free : public core::Problem {
public:
    explicit Free(bool falling)
        : space_(core::SearchSpace::checked({core::Block::float_block(0.0, 1.0, 1)})),
          step_(falling ? 1 : 0) {}
    const core::SearchSpace& space() const override { return space_; }
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override {
        std::vector<double> out(batch.size());
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<double>(left_ -= step_);
        return out;
    }

private:
    core::SearchSpace space_;
    std::uint64_t step_;
    mutable std::uint64_t left_ = 1ull << 40;
};

using movra::bench::median;
using movra::bench::seconds_since;

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "bench_ioh: %s\n", why.c_str());
    std::exit(1);
}

}  // namespace

int main() {
    const fs::path root = fs::temp_directory_path() / ("movra-bench-ioh-" + std::to_string(::getpid()));
    fs::remove_all(root);

    const std::uint64_t budget = 200'000;
    const auto spec = core::AlgorithmSpec::from_json(R"({
      "name": "ga-real", "pop_size": 40,
      "init": {"kind": "init/uniform"}, "boundary": {"kind": "boundary/clamp"},
      "stages": [{"generator": {"kind": "gen/ga-real"},
                  "replacer": {"kind": "replace/mu-plus-lambda"}}],
      "termination": {"budget": 200000, "target": null}})");
    if (!spec) die(spec.error().display());
    core::Registry registry;
    components::register_builtins(registry);
    // The sphere, shifted so that the optimum is not at the centre.
    const bench::Sphere sphere(10, 1.25);
    auto engine = core::Engine::from_spec(*spec, registry, sphere.space());
    if (!engine) die(engine.error().display());

    // Both forms must compute the same run.
    auto plain = engine->run(sphere, 7, 0);
    if (!plain) die(plain.error().display());
    std::size_t rows = 0;
    {
        auto logger = logs::IohLogger::create(root, "ga-real", "movra-bbob", 1, "Sphere", 10);
        if (!logger) die(logger.error().display());
        auto logged = engine->run(sphere, 7, 0, logger->start_run(1, 7, budget, 0.0));
        if (!logged) die(logged.error().display());
        if (!(*logged == *plain)) die("the logged run differs from the plain one");
        auto done = std::move(*logger).finish();
        if (!done) die(done.error().display());
        const auto path = root / "ga-real" / "data_f1_Sphere" / "IOHprofiler_f1_DIM10.dat";
        std::FILE* f = std::fopen(path.c_str(), "r");
        for (int c; f && (c = std::fgetc(f)) != EOF;) rows += c == '\n';
        if (f) std::fclose(f);
    }

    std::vector<double> t_plain, t_logged, t_finish;
    for (int rep = 0; rep < 7; ++rep) {
        auto t0 = std::chrono::steady_clock::now();
        auto r = engine->run(sphere, 7, rep);
        t_plain.push_back(seconds_since(t0));
        if (!r) die(r.error().display());

        fs::remove_all(root);  // each logged run writes a fresh archive
        t0 = std::chrono::steady_clock::now();
        auto logger = logs::IohLogger::create(root, "ga-real", "movra-bbob", 1, "Sphere", 10);
        if (!logger) die(logger.error().display());
        auto l = engine->run(sphere, 7, rep, logger->start_run(1, 7 + rep, budget, 0.0));
        if (!l) die(l.error().display());
        const auto t1 = std::chrono::steady_clock::now();
        auto done = std::move(*logger).finish();
        t_finish.push_back(seconds_since(t1));
        t_logged.push_back(seconds_since(t0));
        if (!done) die(done.error().display());
        if (!(*l == *r)) die("the logged run differs from the plain one");
    }
    const double mp = median(t_plain), ml = median(t_logged);
    std::printf("engine run, ga-real on a 10-d sphere, %llu evaluations, %zu data rows\n",
                static_cast<unsigned long long>(budget), rows);
    std::printf("%-34s %12s %12s %10s\n", "", "no log ms", "IOH log ms", "overhead");
    std::printf("%-34s %12.2f %12.2f %9.1f%%\n", "median of 7 (log incl. finish)", mp * 1e3,
                ml * 1e3, (ml / mp - 1.0) * 100.0);
    std::printf("%-34s %12s %12.2f\n", "  of which finish", "", median(t_finish) * 1e3);

    // The observer's own cost per evaluation, when no evaluation improves
    // (the common case late in a run) and when every one does (the worst).
    const std::uint64_t n = 2'000'000, batch_size = 100;
    const std::vector<core::Genotype> batch(batch_size, core::Genotype{core::BlockValues::floats({0.5})});
    auto per_eval = [&](bool falling, bool log) {
        const Free free(falling);
        auto logger = logs::IohLogger::create(root, "free", "movra-bbob", 2, "Free", 1);
        if (!logger) die(logger.error().display());
        core::Evaluator eval(free, n, log ? logger->start_run(1, 1, n, 0.0) : nullptr);
        const auto t0 = std::chrono::steady_clock::now();
        for (std::uint64_t k = 0; k < n / batch_size; ++k)
            if (!eval.evaluate(batch)) die("budget");
        return seconds_since(t0) * 1e9 / static_cast<double>(n);
    };
    std::printf("%-34s %12s %12s\n", "evaluator over a free problem", "no log ns", "IOH log ns");
    for (bool falling : {false, true}) {
        std::vector<double> e_plain, e_logged;
        for (int rep = 0; rep < 5; ++rep) {
            e_plain.push_back(per_eval(falling, false));
            e_logged.push_back(per_eval(falling, true));
        }
        std::printf("%-34s %12.1f %12.1f\n",
                    falling ? "  every evaluation logged" : "  only the first logged",
                    median(e_plain), median(e_logged));
    }

    fs::remove_all(root);
    return 0;
}
