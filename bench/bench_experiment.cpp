// How long reading and planning an experiment of 10,000 runs takes: the TOML
// document read into an experiment spec, the runs planned (registry, BBOB
// spaces, validation of every algorithm on every problem, one spec per run),
// and the canonical text with its hash. The peer, when its headers are
// installed (Debian: libtomlplusplus-dev), is toml++ reading the same
// document; both readers are checked to see the same values before anything
// is timed.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/toml.hpp"
#include "experiments/experiment.hpp"
#include "experiments/plan.hpp"
#include "timing.hpp"

#if __has_include(<toml++/toml.h>)
#include <toml++/toml.h>
// Set only when the toml++ header is found. It gates both `same_values` and the peer timing in
// `main`.
#define MOVRA_HAVE_PEER 1
#else
#define MOVRA_HAVE_PEER 0
#endif

using namespace movra;
using movra::bench::millis_per_call;

namespace {

// 4 algorithms x 5 problems x 5 instances x 25 seeds x 4 budgets.
std::string experiment_document() {
    // Seeds run 1000, 1007, … 1168, each followed by a comma, which TOML arrays allow. The
    // algorithms appear in three forms: an inline-table preset, a `[algorithms.preset]` sub-table,
    // and a multi-line `spec_toml` string holding a whole spec. That gives 4 × 5 × 5 × 25 × 4 =
    // 10,000 runs.
    std::string doc = "# a benchmark experiment\nname = \"bench\"\nseeds = [\n";
    for (int s = 0; s < 25; ++s) doc += "    " + std::to_string(1000 + 7 * s) + ",\n";
    doc += "]\nbudgets = [1000, 2000, 5000, 10000]\n\n";
    doc +=
        "[[algorithms]]\nname = \"rs\"\npreset = { kind = \"random_search\", pop_size = 20 }\n\n";
    doc +=
        "[[algorithms]]\nname = \"ga\"\n[algorithms.preset]\nkind = \"ga_real\"\npop_size = 40\n\n";
    doc +=
        "[[algorithms]]\nname = \"es\"\npreset = { kind = \"es_mu_plus_lambda\", pop_size = 10 "
        "}\n\n";
    // The triple-quoted string is kept as text, and `same_values` compares it verbatim with the
    // `spec_toml` our reader stored.
    doc +=
        "[[algorithms]]\nname = \"es-cauchy\"\nspec_toml = \"\"\"\n"
        "name = \"es/cauchy\"\npop_size = 16\n"
        "[init]\nkind = \"init/uniform\"\n[boundary]\nkind = \"boundary/clamp\"\n"
        "[[stages]]\nreplacer = { kind = \"replace/mu-plus-lambda\" }\n"
        "[stages.generator]\nkind = \"gen/step\"\nrate = 1.0\n"
        "dist = { kind = \"cauchy\", loc = 0.0, scale = 0.1 }\n"
        "[termination]\nbudget = 1\ntarget = 1e-8\n\"\"\"\n";
    // Five BBOB problems, fid 1 to 5, each at D = 10 with instances 1 to 5.
    for (int fid = 1; fid <= 5; ++fid)
        doc += "\n[[problems]]\nsuite = \"bbob\"\nfid = " + std::to_string(fid) +
               "\ndim = 10\ninstances = [1, 2, 3, 4, 5]\n";
    return doc;
}

volatile std::size_t g_sink = 0;

#if MOVRA_HAVE_PEER
// The peer must read the same values our reader put into the spec.
bool same_values(const experiments::ExperimentSpec& s, const toml::table& t) {
    // `ints` turns each element into uint64. A non-integer element becomes -1 cast to the largest
    // uint64, so it cannot match a seed or budget. It returns false only when the array is absent.
    auto ints = [](const toml::array* a, auto& out) {
        if (!a) return false;
        out.clear();
        for (const auto& e : *a)
            out.push_back(static_cast<std::uint64_t>(e.value<std::int64_t>().value_or(-1)));
        return true;
    };
    std::vector<std::uint64_t> seeds, budgets;
    if (t["name"].value<std::string>() != s.name) return false;
    if (!ints(t["seeds"].as_array(), seeds) || seeds != s.seeds) return false;
    if (!ints(t["budgets"].as_array(), budgets) || budgets != s.budgets) return false;
    const toml::array* algos = t["algorithms"].as_array();
    if (!algos || algos->size() != s.algorithms.size()) return false;
    for (std::size_t i = 0; i < algos->size(); ++i) {
        const toml::table* a = (*algos)[i].as_table();
        if (!a || (*a)["name"].value<std::string>() != s.algorithms[i].name) return false;
        // Only algorithms whose source is an inline spec have their text compared; presets are
        // matched by name alone.
        const auto* inline_spec =
            std::get_if<experiments::algo_source::Spec>(&s.algorithms[i].source);
        if (inline_spec && (*a)["spec_toml"].value<std::string>() != inline_spec->spec_toml)
            return false;
    }
    const toml::array* problems = t["problems"].as_array();
    if (!problems || problems->size() != s.problems.size()) return false;
    for (std::size_t i = 0; i < problems->size(); ++i) {
        const toml::table* p = (*problems)[i].as_table();
        std::vector<std::uint64_t> instances;
        // Problems are matched on fid and on the number of instances, not on the instance values.
        if (!p || (*p)["fid"].value<std::int64_t>() != static_cast<std::int64_t>(s.problems[i].fid))
            return false;
        if (!ints((*p)["instances"].as_array(), instances) ||
            instances.size() != s.problems[i].instances.size())
            return false;
    }
    return true;
}
#endif

}  // namespace

int main() {
    const std::string doc = experiment_document();
    // The document is read and planned once, untimed, so that a failure is reported before any
    // timing. The parsed `spec` is then reused by the planning and hashing timings.
    auto spec = experiments::ExperimentSpec::from_toml(doc);
    if (!spec) {
        std::printf("the experiment does not read: %s\n", spec.error().display().c_str());
        return 1;
    }
    auto plan = experiments::enumerate(*spec);
    if (!plan) {
        std::printf("the experiment does not plan: %s\n", plan.error().display().c_str());
        return 1;
    }
    std::printf("experiment of %zu runs (%zu bytes of TOML)\n", plan->size(), doc.size());

    // Each timed lambda adds its result to the volatile `g_sink`, so the call's work is used.
    // Reading and hashing take 200 per call while planning takes 20.
    const double t_toml =
        millis_per_call([&] { g_sink = g_sink + core::toml::parse(doc)->members().size(); }, 200);
    const double t_read = millis_per_call(
        [&] { g_sink = g_sink + experiments::ExperimentSpec::from_toml(doc)->seeds.size(); }, 200);
    const double t_plan =
        millis_per_call([&] { g_sink = g_sink + experiments::enumerate(*spec)->size(); }, 20);
    // Reading and planning are timed together in one call, because this combined figure is the one
    // held to the 10 ms aim.
    const double t_both = millis_per_call(
        [&] {
            auto s = experiments::ExperimentSpec::from_toml(doc);
            g_sink = g_sink + experiments::enumerate(*s)->size();
        },
        20);
    const double t_hash =
        millis_per_call([&] { g_sink = g_sink + experiments::spec_hash(*spec).size(); }, 200);
    std::printf("  read TOML      toml::parse                  %8.3f ms\n", t_toml);
    std::printf("  read spec      ExperimentSpec::from_toml    %8.3f ms\n", t_read);
    std::printf("  plan           enumerate                    %8.3f ms\n", t_plan);
    std::printf("  read and plan                               %8.3f ms   (aim: under 10 ms)\n",
                t_both);
    std::printf("  hash           spec_hash (canonical text)   %8.3f ms\n", t_hash);
#if MOVRA_HAVE_PEER
    // toml++'s `parse` here reports failure by throwing `parse_error`, which is caught and ends
    // the run untimed.
    toml::table peer;
    try {
        peer = toml::parse(doc);
    } catch (const toml::parse_error& e) {
        std::printf("  peer toml++ refuses the document (%s): not timed\n", e.what());
        return 1;
    }
    // The peer is timed only after it has been shown to read the same name, seeds, budgets,
    // algorithms and problems.
    if (!same_values(*spec, peer)) {
        std::printf("  peer toml++ reads different values: not timed\n");
        return 1;
    }
    // `size()` counts the top-level keys of the table toml++ returns.
    const double t_peer = millis_per_call([&] { g_sink = g_sink + toml::parse(doc).size(); }, 200);
    std::printf("  read TOML      toml++ toml::parse           %8.3f ms   (peer, same values)\n",
                t_peer);
#else
    std::printf("  peer toml++ not installed (apt-get install libtomlplusplus-dev)\n");
#endif
    return 0;
}
