// Test helpers for the swarm components: a call context around a space, a
// stream and a budget (with the clamp as the run's boundary handler when
// asked), populations built from real vectors, a sphere and a function of
// one fixed value, fault texts, bitwise comparison, and the cases of the
// oracle file written by swarm_oracle.py.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/boundary.hpp"
#include "components/builtins.hpp"
#include "core/component.hpp"
#include "core/engine.hpp"
#include "core/fault.hpp"

namespace movra::swarmtest {

using core::BlockValues;
using core::Genotype;

// The message of the fault `f` ends in, or "no fault".
inline std::string fault_text(const std::function<void()>& f) {
    try {
        f();
    } catch (const core::Fault& e) {
        return e.what();
    }
    return "no fault";
}

inline bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

inline bool same_bits(std::span<const double> a, std::span<const double> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_bits(a[i], b[i])) return false;
    return true;
}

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

// Records every point and value the evaluator sees.
class Recorder final : public core::EvalObserver {
public:
    explicit Recorder(std::vector<double>* values) : values_(values) {}
    void on_eval(std::uint64_t, double value, double) override { values_->push_back(value); }

private:
    std::vector<double>* values_;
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
using Records = std::vector<std::vector<std::string>>;

inline const std::map<std::string, Records>& oracle() {
    static const auto cases = [] {
        std::map<std::string, Records> out;
        std::ifstream in(MOVRA_SOURCE_DIR "/tests/cpp/components/data/swarm_draws.txt");
        if (!in) throw std::runtime_error("oracle data missing");
        std::string line, current;
        while (std::getline(in, line)) {
            std::istringstream ss(line);
            std::vector<std::string> toks;
            for (std::string t; ss >> t;) toks.push_back(t);
            if (toks.empty()) continue;
            if (toks[0] == "case") {
                current = toks.at(1);
                out[current];
                continue;
            }
            out.at(current).push_back(std::move(toks));
        }
        return out;
    }();
    return cases;
}

inline const Records& oracle_case(const std::string& name) {
    auto it = oracle().find(name);
    if (it == oracle().end()) throw std::runtime_error("no oracle case " + name);
    return it->second;
}

// The record of a case that starts with `tag`.
inline const std::vector<std::string>& record(const Records& recs, const std::string& tag) {
    for (const auto& r : recs)
        if (!r.empty() && r[0] == tag) return r;
    throw std::runtime_error("no record " + tag);
}

inline double real(const std::string& tok) { return std::strtod(tok.c_str(), nullptr); }

// The reals of a record after its tag.
inline std::vector<double> reals(const std::vector<std::string>& rec) {
    std::vector<double> out;
    for (std::size_t i = 1; i < rec.size(); ++i) out.push_back(real(rec[i]));
    return out;
}

// ---------------------------------------------------------- runs against the model

inline const core::Registry& builtins() {
    static const core::Registry reg = [] {
        core::Registry r;
        components::register_builtins(r);
        return r;
    }();
    return reg;
}

// Runs `spec` through the engine on `problem`, recording every value.
inline core::RunResult run_recorded(const core::AlgorithmSpec& spec, const core::Problem& problem,
                                    std::uint64_t seed, std::vector<double>& values) {
    auto engine = core::Engine::from_spec(spec, builtins(), problem.space());
    if (!engine) throw std::runtime_error(engine.error().display());
    auto r = engine->run(problem, seed, 0, std::make_unique<Recorder>(&values));
    if (!r) throw std::runtime_error(r.error().display());
    return *r;
}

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
    const core::RunResult r = run_recorded(make(pop, budget), sphere, seed, got);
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
