// Teaching-learning-based optimisation, as its two phases: the teacher phase
// moves every learner towards the best member and away from the class mean;
// the learner phase moves it towards a better classmate or away from a worse.
// Registry names: "gen/tlbo-teacher", "gen/tlbo-learner".
#pragma once

#include <span>
#include <vector>

#include "components/swarm/space.hpp"

namespace movra::components {

// The coordinate-wise mean of the first `dim` values of every member: sums in
// member order from +0, then each divided by n.
std::vector<double> class_mean(const core::Population& pop, std::size_t dim);

// Learner x: a teaching factor TF = next_below(2) + 1 per learner, then one
// draw U per coordinate: (T[d] - M[d]·TF)·U + x[d], T the best member, M the
// class mean.
class TlboTeacherGenerator final : public swarm::Generator {
public:
    static constexpr std::string_view kName = "gen/tlbo-teacher";
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override { return swarm::float_meta(kName, 2); }
};

// Learner i: a partner j != i, then one draw U per coordinate: towards the
// partner, x + U·(x_j - x), when the partner is better (a number against a
// NaN learner counts as better), else away from it, x + U·(x - x_j).
class TlboLearnerGenerator final : public swarm::Generator {
public:
    static constexpr std::string_view kName = "gen/tlbo-learner";
    std::vector<core::Genotype> generate(const core::Population& pop, core::Ctx& ctx) const override;
    core::ComponentMeta meta() const override { return swarm::float_meta(kName, 2); }
};

void register_teaching_learning(core::Registry& registry);

}  // namespace movra::components
