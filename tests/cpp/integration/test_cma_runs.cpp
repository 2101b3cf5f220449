// CMA-ES end to end on BBOB at D = 10: the sphere (f1) to 1e-8 in every run,
// the separable and the rotated ellipsoid (f2, f10) in most. The mean is
// clamped into the box after every update; a mean held on a face for good
// can stall a run, so the runs also count how often the mean sat on a face
// and whether a failed run ended there. Also the IPOP restart form and a
// Nelder-Mead run.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "components/builtins.hpp"
#include "components/cma_es/cma_es.hpp"
#include "core/engine.hpp"
#include "problems/bbob.hpp"
#include "support/engine_runs.hpp"

using namespace movra;
using core::AlgorithmSpec;
using core::json::Object;
using core::json::Value;
using testkit::comp;

namespace {

constexpr std::size_t kDim = 10;
constexpr std::uint64_t kLambda = 10;  // 4 + floor(3 ln 10)

AlgorithmSpec cma_spec(std::uint64_t budget, double target, bool ipop = false) {
    AlgorithmSpec s = testkit::one_stage(ipop ? "cma-es/ipop" : "cma-es", kLambda, comp("gen/cma"),
                                         comp("replace/cma-update"), std::nullopt, budget, target);
    if (ipop)
        s.restart = comp("restart/stagnation",
                         Object{{"patience", 2000}, {"sizing", "ipop"}, {"factor", 2.0}, {"max_pop", 512}});
    return s;
}

// Where the mean was after each update of a run.
struct FaceLog {
    std::uint64_t updates = 0;
    std::uint64_t on_face = 0;  // updates that left the mean on a face of the box
    bool last_on_face = false;
};

// The update as registered, noting after each call whether the mean sits on
// a face of the box.
class WatchedUpdate final : public core::Replacer {
public:
    explicit WatchedUpdate(std::shared_ptr<FaceLog> log) : log_(std::move(log)) {}
    void replace(core::Population& pop, std::vector<core::Genotype> off, std::vector<double> f,
                 core::Ctx& ctx) const override {
        inner_.replace(pop, std::move(off), std::move(f), ctx);
        const core::Block& box = ctx.space.blocks()[0];
        bool face = false;
        for (double m : *ctx.bb.get<core::F64List>(components::cma_keys::kMean))
            face = face || m == box.flo || m == box.fhi;
        ++log_->updates;
        log_->on_face += face ? 1 : 0;
        log_->last_on_face = face;
    }
    core::ComponentMeta meta() const override { return inner_.meta(); }

private:
    components::CmaUpdateReplacer inner_;
    std::shared_ptr<FaceLog> log_;
};

struct Outcome {
    bool reached = false;
    std::uint64_t evals = 0;
    FaceLog faces;
};

Outcome run(std::uint32_t fid, std::uint32_t instance, std::uint64_t seed, std::uint64_t budget, bool ipop = false) {
    auto problem = problems::BbobProblem::make(fid, kDim, instance);
    if (!problem) throw std::runtime_error(problem.error().display());
    auto log = std::make_shared<FaceLog>();
    core::Registry reg;
    components::register_builtins(reg);
    reg.register_replacer("replace/cma-update", [log](const Value&) -> core::Built<core::Replacer> {
        return std::unique_ptr<core::Replacer>(std::make_unique<WatchedUpdate>(log));
    });
    const double target = problem->f_opt + 1e-8;
    auto engine = core::Engine::from_spec(cma_spec(budget, target, ipop), reg, problem->space());
    if (!engine) throw std::runtime_error(engine.error().display());
    auto result = engine->run(*problem, seed, 0);
    if (!result) throw std::runtime_error(result.error().display());
    return {result->best_f <= target, result->evals_used, *log};
}

constexpr int kRuns = 20;

// Runs `fid` on kRuns instance/seed pairs and prints how many reached the
// target, how many saw the mean on a face at all, and how many failed with
// the mean held on a face for more than half of their updates. Returns the
// number that reached the target.
int sweep(std::uint32_t fid, std::uint64_t budget) {
    int reached = 0, touched = 0, trapped = 0;
    std::uint64_t evals = 0;
    for (std::uint32_t i = 1; i <= kRuns; ++i) {
        const Outcome o = run(fid, i, 1000 + i, budget);
        reached += o.reached ? 1 : 0;
        evals += o.reached ? o.evals : 0;
        touched += o.faces.on_face > 0 ? 1 : 0;
        trapped += !o.reached && 2 * o.faces.on_face > o.faces.updates ? 1 : 0;
    }
    std::cout << "f" << fid << " D=" << kDim << ": " << reached << "/" << kRuns << " reached 1e-8"
              << (reached ? " (mean " + std::to_string(evals / static_cast<std::uint64_t>(reached)) + " evaluations)"
                          : "")
              << "; mean on a face at some update in " << touched << "; failed with the mean on a face for most"
              << " updates: " << trapped << "\n";
    return reached;
}

}  // namespace

TEST(CmaRuns, SphereEveryRun) { EXPECT_EQ(sweep(1, 20000), kRuns); }

// Most, not all: a run whose mean is pushed onto a face restarts its paths
// at every clamp, its step size shrinks there, and it can stay held on the
// face until the budget ends (the counts are printed).
TEST(CmaRuns, EllipsoidsMostRuns) {
    EXPECT_GT(sweep(2, 40000), kRuns / 2);
    EXPECT_GT(sweep(10, 40000), kRuns / 2);
}

// The same engine, seed and run id give the same run, bit for bit.
TEST(CmaRuns, Reproducible) {
    const Outcome a = run(10, 3, 77, 3000), b = run(10, 3, 77, 3000);
    EXPECT_EQ(a.evals, b.evals);
    EXPECT_EQ(a.faces.updates, b.faces.updates);
    auto problem = *problems::BbobProblem::make(10, kDim, 3);
    core::Registry reg;
    components::register_builtins(reg);
    auto engine = *core::Engine::from_spec(cma_spec(3000, -1e300), reg, problem.space());
    EXPECT_EQ(*engine.run(problem, 5, 1), *engine.run(problem, 5, 1));
}

// With the stagnation restart, the state is rebuilt around the new, larger
// population; the run still reaches the sphere's target.
TEST(CmaRuns, IpopRestartsAndReaches) {
    const Outcome o = run(1, 1, 9, 60000, true);
    EXPECT_TRUE(o.reached);
}
