// The golden cases of the stateless swarm generators, written by
// swarm2_oracle.py from an independent model: each case is a population, a
// stream, a space and a clock, with the offspring the generator must return
// and the number of stream outputs it must consume. check_case runs the
// generator named by the case, built from the registry, and says what
// differs.
#pragma once

#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/builtins.hpp"
#include "swarm_test_support.hpp"

namespace movra::swarmtest {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

struct GoldenCase {
    std::string name;
    std::string kind;
    std::uint64_t seed = 0;
    double lo = 0.0, hi = 0.0;
    std::uint64_t dim = 0;
    std::uint64_t budget = 0, used = 0, iteration = 0;
    core::Population pop;
    std::vector<std::vector<double>> children;
    std::uint64_t draws = 0;
};

inline const std::vector<GoldenCase>& golden_cases() {
    static const std::vector<GoldenCase> cases = [] {
        std::vector<GoldenCase> out;
        std::ifstream in(MOVRA_SOURCE_DIR "/tests/cpp/components/data/swarm2_draws.txt");
        if (!in) throw std::runtime_error("swarm2_draws.txt missing");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream ss(line);
            std::vector<std::string> t;
            for (std::string tok; ss >> tok;) t.push_back(tok);
            if (t.empty()) continue;
            if (t[0] == "case") {
                out.emplace_back();
                out.back().name = t.at(1);
                continue;
            }
            GoldenCase& c = out.at(out.size() - 1);
            std::vector<double> xs;
            for (std::size_t i = 1; i < t.size(); ++i) xs.push_back(real(t[i]));
            if (t[0] == "kind") c.kind = t.at(1);
            else if (t[0] == "stream") c.seed = std::stoull(t.at(1));
            else if (t[0] == "space") {
                c.lo = xs.at(0);
                c.hi = xs.at(1);
                c.dim = std::stoull(t.at(3));
            } else if (t[0] == "clock") {
                c.budget = std::stoull(t.at(1));
                c.used = std::stoull(t.at(2));
                c.iteration = std::stoull(t.at(3));
            } else if (t[0] == "member") {
                c.pop.fitness.push_back(xs.at(0));
                c.pop.individuals.push_back(floats(std::vector<double>(xs.begin() + 1, xs.end())));
            } else if (t[0] == "child") {
                c.children.push_back(xs);
            } else if (t[0] == "draws") {
                c.draws = std::stoull(t.at(1));
            } else {
                throw std::runtime_error("unknown record " + t[0]);
            }
        }
        return out;
    }();
    return cases;
}

// The cases of one generator.
inline std::vector<const GoldenCase*> golden_cases_of(const std::string& kind) {
    std::vector<const GoldenCase*> out;
    for (const GoldenCase& c : golden_cases())
        if (c.kind == kind) out.push_back(&c);
    if (out.empty()) throw std::runtime_error("no golden case of " + kind);
    return out;
}

// The generator registered under `kind`, built with no parameters.
inline std::unique_ptr<core::Generator> make_generator(const std::string& kind) {
    core::Registry registry;
    components::register_builtins(registry);
    auto built = registry.build_generator(kind, core::json::Value(core::json::Object{}));
    if (!built) throw std::runtime_error(built.error().display());
    return std::move(*built);
}

// What every stateless swarm generator shares, checked for `kind`: its
// metadata (float blocks only, no state keys, the smallest population), the
// population guard one member short of that, a space of two float blocks
// refused by validate_space, and offspring of one Float block of D values
// when the members carry a second block. "" when all hold.
inline std::string check_contract(const std::string& kind, std::uint64_t min_pop) {
    std::ostringstream why;
    const std::unique_ptr<core::Generator> gen = make_generator(kind);
    const core::ComponentMeta meta = gen->meta();
    if (meta.name != kind || meta.blocks != std::vector<std::string>{"float"} || meta.min_pop != min_pop ||
        !meta.requires_.empty() || !meta.provides.empty())
        why << "metadata; ";

    const std::size_t short_n = min_pop - 1;
    std::vector<std::vector<double>> xs(short_n, std::vector<double>{0.5, -0.5});
    const core::Population too_small = population(xs, std::vector<double>(short_n, 1.0));
    Harness h(box(2), 3, 100);
    const std::string want = min_pop == 1 ? kind + " requires a non-empty population (pop_size=0)"
                                          : kind + " requires a population of at least " +
                                                std::to_string(min_pop) + " (pop_size=" +
                                                std::to_string(short_n) + ")";
    const std::string got = fault_text([&] {
        core::Ctx ctx = h.ctx();
        gen->generate(too_small, ctx);
    });
    if (got != want) why << "guard: " << got << "; ";

    auto refused = gen->validate_space(
        core::SearchSpace::checked({core::Block::float_block(-1, 1, 2), core::Block::float_block(0, 1, 1)}));
    if (refused.has_value() ||
        refused.error().display() != "invalid parameter (" + kind + "): swarm methods require a single Float block")
        why << "two blocks accepted; ";

    core::Population pop;
    for (std::size_t i = 0; i < min_pop + 3; ++i) {
        const double v = 0.25 * static_cast<double>(i) - 1.0;
        core::Genotype g = floats({v, -v, 0.5 * v});
        g.push_back(core::BlockValues::floats({9.0}));
        pop.individuals.push_back(std::move(g));
        pop.fitness.push_back(static_cast<double>((i * 7) % 5));
    }
    Harness run(box(3), 4, 1000);
    core::Ctx ctx = run.ctx();
    for (const core::Genotype& kid : gen->generate(pop, ctx))
        if (kid.size() != 1 || kid[0].kind() != core::BlockKind::Float || kid[0].size() != 3) why << "offspring shape; ";
    return why.str();
}

// Runs the case's generator; "" when it returns the case's offspring bit for
// bit and leaves the stream the case's number of outputs further on.
inline std::string check_case(const GoldenCase& c) {
    const std::unique_ptr<core::Generator> gen = make_generator(c.kind);
    Harness h(box(c.dim, c.lo, c.hi), c.seed, c.budget);
    h.eval.evals_used = c.used;
    core::RngStream expected = h.rng;
    for (std::uint64_t k = 0; k < c.draws; ++k) expected.next_u64();

    core::Ctx ctx = h.ctx(c.iteration);
    const std::vector<core::Genotype> kids = gen->generate(c.pop, ctx);
    std::ostringstream why;
    if (kids.size() != c.children.size()) why << kids.size() << " offspring, not " << c.children.size() << "; ";
    for (std::size_t i = 0; i < kids.size() && i < c.children.size(); ++i) {
        if (kids[i].size() != 1 || !same_bits(values(kids[i]), c.children[i])) why << "offspring " << i << " differs; ";
    }
    if (!(h.rng == expected)) why << "the stream did not advance by " << c.draws << " outputs";
    return why.str();
}

}  // namespace movra::swarmtest
