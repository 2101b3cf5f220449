// Test support for the differential evolution family: the cases of
// de_draws.txt (written by de_oracle.py beside this file), read into
// populations, parameters and expected trials, and the weighted sphere the
// oracle's runs evaluate.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/component.hpp"
#include "core/json.hpp"
#include "core/problem.hpp"
#include "core/space.hpp"
#include "support/engine_runs.hpp"
#include "support/oracle_files.hpp"

namespace detest {

using namespace movra;

using Record = testkit::OracleRecord;
using testkit::builtins;
using testkit::comp;
using testkit::real;
using testkit::reals;
using testkit::run;
using testkit::same_bits;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A single float block of `dim` coordinates bounded by [-5, 5], built through
// SearchSpace::checked; it is the same space WeightedSphere builds for itself.
inline core::SearchSpace box(std::uint64_t dim) {
    return core::SearchSpace::checked({core::Block::float_block(-5.0, 5.0, dim)});
}

// Cases of the oracle file: name -> records, each a list of tokens.
inline const testkit::OracleCases& oracle() {
    // The function-local static reads the file once, on the first call, and every later call to
    // oracle (from load and cases_from) shares that one parsed copy.
    static const testkit::OracleCases cases =
        testkit::read_oracle(MOVRA_SOURCE_DIR "/tests/cpp/components/data/de_draws.txt");
    return cases;
}

// One oracle case taken apart by record kind.
struct Case {
    // Stays 0 when the case has no "seed" record.
    std::uint64_t seed = 0;
    // Filled from the "params" record: the key "strategy" keeps a string, "h" an unsigned integer,
    // and every other key a double parsed by real.
    core::json::Object params;
    core::Population pop;
    core::GenotypeList archive;
    // Both maps are keyed by the record's second token; a repeated name keeps the last record
    // read.
    std::map<std::string, std::vector<double>> state, lists;
    std::vector<core::Genotype> trials;
    std::uint64_t next = 0;
    // The whole "run" record kept as tokens; replay reads the algorithm, population, dimension,
    // budget and problem flag from tokens 1 to 5.
    Record run;
    std::vector<double> values;
};

inline core::Genotype floats(std::vector<double> v) { return {core::BlockValues::floats(std::move(v))}; }

inline Case load(const std::string& name) {
    Case c;
    // Records are handled in file order, so trials, archive entries and members keep the oracle's
    // order.
    for (const Record& r : testkit::oracle_case(oracle(), name)) {
        const std::string& kind = r.at(0);
        if (kind == "seed") c.seed = std::stoull(r.at(1));
        else if (kind == "params") {
            // Tokens after the kind come in key/value pairs; the i + 1 < r.size() test drops a
            // trailing key with no value, e.g. "params f 0.5 cr" yields only f.
            for (std::size_t i = 1; i + 1 < r.size(); i += 2) {
                const std::string& key = r[i];
                if (key == "strategy") c.params[key] = core::json::Value(r[i + 1]);
                else if (key == "h") c.params[key] = core::json::Value(std::uint64_t{std::stoull(r[i + 1])});
                else c.params[key] = core::json::Value(real(r[i + 1]));
            }
        } else if (kind == "member") {
            // Fitness and genotype of a member are pushed together, so fitness[i] always belongs
            // to individuals[i].
            c.pop.fitness.push_back(real(r.at(1)));
            c.pop.individuals.push_back(floats(reals(r, 2)));
        } else if (kind == "archive") c.archive.push_back(floats(reals(r, 1)));
        else if (kind == "state") c.state[r.at(1)] = reals(r, 2);
        else if (kind == "trial") c.trials.push_back(floats(reals(r, 1)));
        else if (kind == "list") c.lists[r.at(1)] = reals(r, 2);
        else if (kind == "next") c.next = std::stoull(r.at(1));
        else if (kind == "run") c.run = r;
        else if (kind == "values") c.values = reals(r, 1);
        else throw std::runtime_error("unknown record " + kind);
    }
    return c;
}

// The names of every case whose name starts with `prefix`.
inline std::vector<std::string> cases_from(const std::string& prefix) {
    std::vector<std::string> out;
    // rfind(prefix, 0) only looks at position 0, making this a starts-with test; an empty prefix
    // matches every case.
    for (const auto& [name, recs] : oracle())
        if (name.rfind(prefix, 0) == 0) out.push_back(name);
    return out;
}

// sum_j (j + 1) * (x_j - 0.5)^2 over [-5, 5]^dim, in coordinate order; with
// `half_inf`, +inf wherever the first coordinate is above 0.
class WeightedSphere final : public core::Problem {
public:
    WeightedSphere(std::uint64_t dim, bool half_inf)
        : space_(core::SearchSpace::checked({core::Block::float_block(-5.0, 5.0, dim)})), half_inf_(half_inf) {}
    const core::SearchSpace& space() const override { return space_; }
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override {
        std::vector<double> out;
        out.reserve(batch.size());
        // Only the first block is read, as floats.
        for (const core::Genotype& g : batch) out.push_back(value(g[0].as_float()));
        return out;
    }
    // Static so it can be used without a problem instance; the sum runs in index order with weight
    // j + 1, e.g. x = {1.5, 0.5} gives 1 * 1 + 2 * 0 = 1.
    static double sphere(const std::vector<double>& x) {
        double acc = 0.0;
        for (std::size_t j = 0; j < x.size(); ++j) {
            const double d = x[j] - 0.5;
            acc = acc + (static_cast<double>(j) + 1.0) * (d * d);
        }
        return acc;
    }
    double value(const std::vector<double>& x) const {
        // Only a first coordinate strictly above 0 gives +inf; 0.0 and NaN fall through to sphere.
        if (half_inf_ && x[0] > 0.0) return std::numeric_limits<double>::infinity();
        return sphere(x);
    }

private:
    core::SearchSpace space_;
    bool half_inf_;
};

// A one-stage spec over uniform initialisation and clamp repair.
inline core::AlgorithmSpec one_stage(std::uint64_t pop, std::uint64_t budget, core::ComponentSpec gen,
                                     core::ComponentSpec rep, std::optional<core::ComponentSpec> adapter) {
    // Forwards under the label "de-family", with the budget moved to the last argument of
    // testkit::one_stage.
    return testkit::one_stage("de-family", pop, std::move(gen), std::move(rep), std::move(adapter), budget);
}

// The specs the oracle's runs model, by its algorithm names.
inline core::AlgorithmSpec oracle_spec(const std::string& algo, std::uint64_t pop, std::uint64_t budget) {
    using core::json::Object;
    // de_rand1 and de_best1 fix f and cr in the spec; jde passes no generator parameters and adds
    // the jde-commit adapter.
    if (algo == "de_rand1")
        return one_stage(pop, budget, comp("gen/de", Object{{"strategy", "rand1"}, {"f", 0.5}, {"cr", 0.9}}),
                         comp("replace/one-to-one-greedy"), std::nullopt);
    if (algo == "de_best1")
        return one_stage(pop, budget, comp("gen/de", Object{{"strategy", "best1"}, {"f", 0.7}, {"cr", 0.3}}),
                         comp("replace/one-to-one-greedy"), std::nullopt);
    if (algo == "jde")
        return one_stage(pop, budget, comp("gen/de-jde"), comp("replace/one-to-one-greedy"),
                         comp("adapter/jde-commit"));
    // shade and lshade share this generator with h 6 and p 0.11 and differ only in the adapter;
    // lshade's is given n_init equal to pop and n_min 4.
    const core::ComponentSpec gen = comp("gen/de-shade", Object{{"h", 6}, {"p", 0.11}});
    if (algo == "shade") return one_stage(pop, budget, gen, comp("replace/shade"), comp("adapter/shade-history"));
    if (algo == "lshade")
        return one_stage(pop, budget, gen, comp("replace/shade"),
                         comp("adapter/shade-lshade", Object{{"n_init", pop}, {"n_min", 4}}));
    // Any other algorithm name throws.
    throw std::runtime_error("unknown algorithm " + algo);
}

// Replays the oracle's run `name`: the values evaluated, in order, and the
// oracle's.
struct Replay {
    std::vector<double> got, want;
};

inline Replay replay(const std::string& name) {
    const Case c = load(name);
    const std::string algo = c.run.at(1);
    // Tokens 2 to 4 of the run record are population size, dimension and budget.
    const std::uint64_t pop = std::stoull(c.run.at(2)), dim = std::stoull(c.run.at(3));
    const std::uint64_t budget = std::stoull(c.run.at(4));
    // Only the exact token "half_inf" turns on the infinite half; any other token gives the plain
    // weighted sphere.
    const WeightedSphere problem(dim, c.run.at(5) == "half_inf");
    Replay r;
    r.want = c.values;
    // The oracle's expected values are set first; run then fills r.got with the values it
    // evaluates, through the pointer it is given.
    run(oracle_spec(algo, pop, budget), problem, 3, 0, &r.got);
    return r;
}

}  // namespace detest
