// How long reading and writing a typical algorithm spec takes: the record
// reader (records straight from the token stream), our generic JSON reader,
// and, when its headers are installed (Debian: nlohmann-json3-dev), the
// nlohmann/json reader as the peer on the same text. Both readers are checked
// to see the same document before anything is timed.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/space.hpp"
#include "core/spec.hpp"
#include "timing.hpp"

#include "tests/cpp/core/data/spec_samples.hpp"

#if __has_include(<nlohmann/json.hpp>)
#include <nlohmann/json.hpp>
#define MOVRA_HAVE_PEER 1
#else
#define MOVRA_HAVE_PEER 0
#endif

using namespace movra::core;
using movra::bench::micros_per_call;

namespace {

// Compact one-line spec with no whitespace between tokens; its stage has an adapter and its
// termination a numeric target, so both optional branches of the reader and of same_spec are
// taken.
const char* const kShade =
    R"({"name":"l-shade","pop_size":100,"init":{"kind":"init/uniform"},"boundary":{"kind":"boundary/clamp"},)"
    R"("stages":[{"generator":{"kind":"gen/de-shade","h":6,"p_best":0.11,"archive_rate":2.6},)"
    R"("replacer":{"kind":"replace/shade"},"adapter":{"kind":"adapter/shade-lshade","n_min":4,"n_init":100}}],)"
    R"("termination":{"budget":100000,"target":1e-8}})";

// Each timed lambda adds a size to this volatile sink, so every parse result is used and the call
// cannot be dropped as dead code.
volatile std::size_t g_sink = 0;

#if MOVRA_HAVE_PEER
// The peer must see the same spec: the fields our reader fills, taken from
// the peer's document.
bool same_spec(const AlgorithmSpec& s, const nlohmann::json& j) {
    // Compares one component by kind and by params: the peer object with "kind" erased must equal
    // our params written out and reread by the peer, so values are compared, not text layout.
    auto same_component = [](const ComponentSpec& c, const nlohmann::json& o) {
        if (o.at("kind").get<std::string>() != c.kind) return false;
        nlohmann::json params = o;
        params.erase("kind");
        return nlohmann::json::parse(json::write(c.params)) == params;
    };
    if (j.at("name").get<std::string>() != s.name) return false;
    if (j.at("pop_size").get<std::uint64_t>() != s.pop_size) return false;
    if (!same_component(s.init, j.at("init")) || !same_component(s.boundary, j.at("boundary"))) return false;
    if (j.at("stages").size() != s.stages.size()) return false;
    for (std::size_t i = 0; i < s.stages.size(); ++i) {
        const auto& st = j.at("stages")[i];
        if (!same_component(s.stages[i].generator, st.at("generator"))) return false;
        if (!same_component(s.stages[i].replacer, st.at("replacer"))) return false;
        // An adapter must be present in both documents or absent in both; only then are the two
        // compared.
        if (st.contains("adapter") != s.stages[i].adapter.has_value()) return false;
        if (s.stages[i].adapter && !same_component(*s.stages[i].adapter, st.at("adapter"))) return false;
    }
    if (j.at("termination").at("budget").get<std::uint64_t>() != s.termination.budget) return false;
    // A missing "target" reads as null here, so an absent key and an explicit null both match a
    // spec with no target.
    const auto& target = j.at("termination").value("target", nlohmann::json());
    if (target.is_null() != !s.termination.target) return false;
    if (s.termination.target && target.get<double>() != *s.termination.target) return false;
    // Restart follows the same rule as the adapter: present in both or absent in both.
    if (j.contains("restart") != s.restart.has_value()) return false;
    return !s.restart || same_component(*s.restart, j.at("restart"));
}
#endif

// Returns 1 if a reader refuses the text or the peer reads a different document, 0 otherwise, so
// main can sum the failures.
int bench_spec(const char* label, const std::string& text) {
    auto spec = AlgorithmSpec::from_json(text);
    if (!spec) {
        std::printf("%s: our reader refused the text: %s\n", label, spec.error().display().c_str());
        return 1;
    }
    // Both readers must accept the text before timing, because the timed lambdas dereference their
    // results without testing them.
    auto dom = json::parse(text);
    if (!dom) {
        std::printf("%s: json::parse refused the text\n", label);
        return 1;
    }
    const int calls = 20000;
    const double t_spec = micros_per_call([&] { g_sink = g_sink + AlgorithmSpec::from_json(text)->stages.size(); }, calls);
    const double t_dom = micros_per_call([&] { g_sink = g_sink + json::parse(text)->as_object().size(); }, calls);
    // Writing reuses the spec read once above, so only serialisation is timed.
    const double t_write = micros_per_call([&] { g_sink = g_sink + spec->to_json().size(); }, calls);
    std::printf("%s (%zu bytes)\n", label, text.size());
    std::printf("  read spec   AlgorithmSpec::from_json   %8.2f us\n", t_spec);
    std::printf("  read value  json::parse                %8.2f us\n", t_dom);
    std::printf("  write spec  AlgorithmSpec::to_json     %8.2f us\n", t_write);
#if MOVRA_HAVE_PEER
    // The peer is checked for the same document before it is timed; a mismatch skips its timing
    // and marks the run failed.
    const nlohmann::json peer = nlohmann::json::parse(text);
    if (!same_spec(*spec, peer)) {
        std::printf("  peer nlohmann/json reads a different document: not timed\n");
        return 1;
    }
    const double t_peer = micros_per_call([&] { g_sink = g_sink + nlohmann::json::parse(text).size(); }, calls);
    std::printf("  read value  nlohmann::json::parse      %8.2f us   (peer, same document)\n", t_peer);
#else
    std::printf("  peer nlohmann/json not installed (apt-get install nlohmann-json3-dev)\n");
#endif
    return 0;
}

// Twenty repeats of three blocks (a float block, an int block and a categorical block in array
// form) make 60 blocks; any other count from the reader is treated as a refusal.
int bench_space() {
    std::string text = "[";
    for (int i = 0; i < 20; ++i) {
        if (i) text += ",";
        text += R"({"type":"float","lo":-5.0,"hi":5.0,"n":10},{"type":"int","lo":-3,"hi":3,"n":2},["categorical",4,1])";
    }
    text += "]";
    auto blocks = blocks_from_json(text);
    if (!blocks || blocks->size() != 60) {
        std::printf("space: reader refused the text\n");
        return 1;
    }
    const double t = micros_per_call([&] { g_sink = g_sink + blocks_from_json(text)->size(); }, 5000);
    std::printf("space of 60 blocks (%zu bytes)\n  read blocks blocks_from_json           %8.2f us\n", text.size(), t);
#if MOVRA_HAVE_PEER
    const nlohmann::json peer = nlohmann::json::parse(text);
    // The peer sees the outer array, so its element count must also be 60.
    if (peer.size() != blocks->size()) return 1;
    const double tp = micros_per_call([&] { g_sink = g_sink + nlohmann::json::parse(text).size(); }, 5000);
    std::printf("  read value  nlohmann::json::parse      %8.2f us   (peer, same document)\n", tp);
#endif
    return 0;
}

}  // namespace

// Each bench returns 0 or 1; the exit status is 1 if any of the three failed.
int main() {
    int bad = 0;
    bad += bench_spec("spec cma-es/ipop, pretty", movra::test_data::kCmaesIpopText);
    bad += bench_spec("spec l-shade, compact", kShade);
    bad += bench_space();
    return bad == 0 ? 0 : 1;
}
