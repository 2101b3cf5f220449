// Test helpers for the swarm components: a call context around a space, a
// stream and a budget (with the clamp as the run's boundary handler when
// asked), populations built from real vectors, a sphere and a function of
// one fixed value, fault texts, bitwise comparison, and the cases of the
// oracle file written by swarm_oracle.py.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/general/boundary.hpp"
#include "core/component.hpp"
#include "core/engine.hpp"
#include "support/engine_runs.hpp"
#include "support/oracle_files.hpp"

namespace movra::swarmtest {

using core::BlockValues;
using core::Genotype;
using testkit::builtins;
using testkit::fault_text;
using testkit::real;
using testkit::reals;
using testkit::same_bits;
using Recorder = testkit::ValueRecorder;

// Sum of squares of the first block.
class Sphere final : public core::Problem {
public:
    explicit Sphere(core::SearchSpace space) : space_(std::move(space)) {}
    const core::SearchSpace& space() const override { return space_; }
    std::vector<double> evaluate_batch(std::span<const Genotype> batch) const override {
        std::vector<double> out;
        out.reserve(batch.size());
        for (const Genotype& g : batch) {
            double acc = 0.0;
            for (double x : g.at(0).as_float()) acc = acc + x * x;
            out.push_back(acc);
        }
        return out;
    }

private:
    core::SearchSpace space_;
};

// The same value everywhere (+inf, NaN, ...).
class Flat final : public core::Problem {
public:
    Flat(core::SearchSpace space, double value) : space_(std::move(space)), value_(value) {}
    const core::SearchSpace& space() const override { return space_; }
    std::vector<double> evaluate_batch(std::span<const Genotype> batch) const override {
        return std::vector<double>(batch.size(), value_);
    }

private:
    core::SearchSpace space_;
    double value_;
};

// One box of `dim` coordinates in [lo, hi].
inline core::SearchSpace box(std::uint64_t dim, double lo = -5.0, double hi = 5.0) {
    return core::SearchSpace::checked({core::Block::float_block(lo, hi, dim)});
}

// Everything a component call needs. The problem is a sphere unless given.
struct Harness {
    explicit Harness(core::SearchSpace s, std::uint64_t seed = 1, std::uint64_t budget = 1'000'000,
                     std::unique_ptr<core::Problem> p = nullptr)
        : space(std::move(s)),
          rng(core::RngStream::from_master(seed, {0, 1})),
          problem(p ? std::move(p) : std::make_unique<Sphere>(space)),
          eval(*problem, budget) {}

    // A context; with `repairing`, the clamp is the run's boundary handler.
    core::Ctx ctx(std::uint64_t iteration = 0, bool repairing = false) {
        core::Ctx c{space, rng, bb, eval, iteration};
        if (repairing) {
            c.boundary = &clamp;
            c.boundary_rng = &boundary_rng;
        }
        return c;
    }

    core::SearchSpace space;
    core::RngStream rng;
    core::RngStream boundary_rng = core::RngStream::from_master(1, {0, 1000});
    core::Blackboard bb;
    std::unique_ptr<core::Problem> problem;
    core::Evaluator eval;
    components::Clamp clamp;
};

inline Genotype floats(std::vector<double> v) {
    Genotype g;
    g.push_back(BlockValues::floats(std::move(v)));
    return g;
}

inline core::Population population(const std::vector<std::vector<double>>& xs, std::vector<double> fitness) {
    core::Population pop;
    for (const auto& x : xs) pop.individuals.push_back(floats(x));
    pop.fitness = std::move(fitness);
    return pop;
}

// The real vector of a one-block genotype.
inline const std::vector<double>& values(const Genotype& g) { return g.at(0).as_float(); }

// Cases of the oracle file: name -> records, each record a list of tokens.
using Records = std::vector<testkit::OracleRecord>;

inline const testkit::OracleCases& oracle() {
    static const testkit::OracleCases cases =
        testkit::read_oracle(MOVRA_SOURCE_DIR "/tests/cpp/components/data/swarm_draws.txt");
    return cases;
}

inline const Records& oracle_case(const std::string& name) { return testkit::oracle_case(oracle(), name); }

// The record of a case that starts with `tag`.
inline const std::vector<std::string>& record(const Records& recs, const std::string& tag) {
    for (const auto& r : recs)
        if (!r.empty() && r[0] == tag) return r;
    throw std::runtime_error("no record " + tag);
}

// ---------------------------------------------------------- runs against the model

// The case "run/<name>" of the oracle file run through the engine: the spec
// made for its population and budget runs on the sphere over its box, and
// every value evaluated (by the engine and inside components) must match the
// model bit for bit, as must the evaluations and generations. Returns what
// the model says the case exercises ("covers" record: name -> count).
inline std::map<std::string, long> expect_model_run(
    const std::string& name, const std::function<core::AlgorithmSpec(std::uint64_t, std::uint64_t)>& make) {
    const Records& recs = oracle_case("run/" + name);
    const auto& setup = record(recs, "setup");
    const double lo = real(setup.at(1)), hi = real(setup.at(2));
    const std::uint64_t dim = std::stoull(setup.at(3)), pop = std::stoull(setup.at(4));
    const std::uint64_t budget = std::stoull(setup.at(5)), seed = std::stoull(setup.at(6));
    const std::vector<double> want = reals(record(recs, "values"));
    const std::uint64_t generations = std::stoull(record(recs, "generations").at(1));

    const Sphere sphere(box(dim, lo, hi));
    std::vector<double> got;
    const core::RunResult r = testkit::run(make(pop, budget), sphere, seed, 0, &got);
    EXPECT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        if (!same_bits(got[i], want[i])) {
            ADD_FAILURE() << name << ": evaluation " << i << " is " << got[i] << ", the model has " << want[i];
            break;
        }
    EXPECT_EQ(r.evals_used, want.size());
    EXPECT_EQ(r.iterations, generations);

    std::map<std::string, long> covers;
    for (std::size_t i = 1; i < record(recs, "covers").size(); ++i) {
        const std::string& tok = record(recs, "covers")[i];
        const auto eq = tok.find('=');
        covers[tok.substr(0, eq)] = std::stol(tok.substr(eq + 1));
    }
    return covers;
}

}  // namespace movra::swarmtest
