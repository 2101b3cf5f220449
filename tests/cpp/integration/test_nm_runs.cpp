// Nelder-Mead end to end through the engine: a simplex of dim + 1 uniform
// points on BBOB's sphere and separable ellipsoid at D = 2 and 5 reaches
// 1e-8, and a population of another size is a fault of the first generation.
#include <gtest/gtest.h>

#include <string>

#include "core/engine.hpp"
#include "core/fault.hpp"
#include "problems/bbob.hpp"
#include "support/engine_runs.hpp"

using namespace movra;
using testkit::builtins;
using testkit::comp;

namespace {

core::AlgorithmSpec nm_spec(std::uint64_t pop, std::uint64_t budget, double target) {
    return testkit::one_stage("nelder-mead", pop, comp("gen/nelder-mead"), comp("replace/nelder-mead"), std::nullopt,
                              budget, target);
}

}  // namespace

TEST(NmRuns, ReachesTheTargetOnSmoothFunctions) {
    for (std::uint32_t fid : {1u, 2u})
        for (std::size_t dim : {2u, 5u})
            for (std::uint64_t seed : {1u, 2u, 3u}) {
                SCOPED_TRACE("f" + std::to_string(fid) + " D=" + std::to_string(dim) + " seed " + std::to_string(seed));
                auto problem = *problems::BbobProblem::make(fid, dim, 1);
                const double target = problem.f_opt + 1e-8;
                auto engine = core::Engine::from_spec(nm_spec(dim + 1, 20000, target), builtins(), problem.space());
                ASSERT_TRUE(engine.has_value()) << engine.error().display();
                auto r = engine->run(problem, seed, 0);
                ASSERT_TRUE(r.has_value());
                EXPECT_LE(r->best_f, target) << r->evals_used;
            }
}

TEST(NmRuns, AnotherPopulationSizeFailsAtTheFirstGeneration) {
    auto problem = *problems::BbobProblem::make(1, 2, 1);
    auto engine = core::Engine::from_spec(nm_spec(4, 100, -1e300), builtins(), problem.space());
    ASSERT_TRUE(engine.has_value());
    try {
        (void)engine->run(problem, 1, 0);
        FAIL() << "no fault";
    } catch (const core::Fault& f) {
        EXPECT_EQ(f.message(),
                  "gen/nelder-mead: the population IS the simplex, so pop_size must equal dim+1 (dim=2 requires "
                  "pop_size=3, got pop_size=4)");
    }
}
