// Every swarm and nature-inspired preset on boxes near the top of the double
// range, [-1e300, 1e300]^D and wider, up to widths just below the largest
// double. Such boxes are legal (their width is finite), but squares of
// coordinate differences, sums of positions and products of widths overflow
// there: no method may hand the objective a point holding a NaN coordinate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "components/presets.hpp"
#include "core/engine.hpp"
#include "support/engine_runs.hpp"

using namespace movra;
namespace presets = components::presets;

namespace {

struct Method {
    const char* name;
    std::function<core::AlgorithmSpec(std::uint64_t pop, std::uint64_t budget)> spec;
};

const std::vector<Method>& methods() {
    static const std::vector<Method> list = {
        {"pso", presets::pso},     {"tlbo", presets::tlbo},   {"cuckoo", presets::cuckoo_search},
        {"abc", presets::abc},     {"mfo", presets::mfo},     {"harmony", presets::harmony_search},
        {"alo", presets::alo},     {"bat", presets::bat},     {"fpa", presets::fpa},
        {"jaya", presets::jaya},   {"goa", presets::goa},     {"gsa", presets::gsa},
        {"gwo", presets::gwo},     {"hho", presets::hho},     {"sca", presets::sca},
        {"ssa", presets::ssa},     {"woa", presets::woa},     {"firefly", presets::firefly},
    };
    return list;
}

struct Box {
    double lo, hi;
};

// A sphere measured in units of the box's largest bound (so that its values
// stay finite), counting the points that hold a NaN coordinate and those
// that leave the box.
class WideSphere final : public core::Problem {
public:
    WideSphere(Box box, std::uint64_t dim)
        : box_(box),
          unit_(std::max(std::fabs(box.lo), std::fabs(box.hi))),
          space_(core::SearchSpace::checked({core::Block::float_block(box.lo, box.hi, dim)})) {}
    const core::SearchSpace& space() const override { return space_; }
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override {
        std::vector<double> out;
        for (const core::Genotype& g : batch) {
            bool nan = false, outside = false;
            double acc = 0.0;
            for (const double v : g.at(0).as_float()) {
                nan = nan || std::isnan(v);
                outside = outside || !(v >= box_.lo && v <= box_.hi);
                const double u = v / unit_;
                acc = acc + u * u;
            }
            nan_points += nan;
            outside_points += outside;
            out.push_back(acc);
        }
        return out;
    }
    mutable int nan_points = 0;
    mutable int outside_points = 0;

private:
    Box box_;
    double unit_;
    core::SearchSpace space_;
};

}  // namespace

TEST(SwarmWideBox, NoMethodEvaluatesANaNCoordinate) {
    constexpr std::uint64_t kPop = 20, kBudget = 2000;
    const Box boxes[] = {{-1e300, 1e300}, {-8.9e307, 8.9e307}, {-1.7e308, 0.0}, {1e300, 1.7e308}};
    for (const Method& m : methods())
        for (const Box& box : boxes)
            for (std::uint64_t dim : {1u, 5u})
                for (std::uint64_t seed : {1u, 2u}) {
                    SCOPED_TRACE(std::string(m.name) + " [" + std::to_string(box.lo) + ", " +
                                 std::to_string(box.hi) + "] D=" + std::to_string(dim) + " seed " +
                                 std::to_string(seed));
                    const WideSphere p(box, dim);
                    const core::RunResult r = testkit::run(m.spec(kPop, kBudget), p, seed);
                    EXPECT_EQ(p.nan_points, 0);
                    EXPECT_EQ(p.outside_points, 0);
                    EXPECT_TRUE(std::isfinite(r.best_f));
                    EXPECT_LE(r.evals_used, kBudget);
                    EXPECT_GT(r.evals_used + kPop, kBudget);
                }
}
