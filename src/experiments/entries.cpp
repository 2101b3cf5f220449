/*
 * Maps an experiment's algorithm entry to the spec a run executes. An inline TOML spec is parsed
 * and given the run's budget. A preset kind is looked up in a fixed table whose row says how the
 * preset is sized and which builder makes it. The same table, in its written order, supplies the
 * list of valid kinds that the unknown-preset error shows.
 */
#include "experiments/entries.hpp"

#include "components/presets.hpp"
#include "core/dist.hpp"

namespace movra::experiments {

namespace {

namespace presets = components::presets;
using core::AlgorithmSpec;
using std::uint64_t;

// How a preset is sized: by the entry's pop_size, by the problem's dimension,
// or not at all.
enum class Sizing { PopSize, Dim, None };

// One preset kind: its name as experiments write it, how its size argument is found, and the
// builder that is called with that size and the budget.
struct PresetRow {
    std::string_view kind;
    Sizing sizing;
    AlgorithmSpec (*build)(uint64_t size, uint64_t budget);
};

// Row order is the order valid_preset_kinds() lists the kinds in. A kind written twice would never
// be reached past its first row, since find_preset stops at the first match.
constexpr PresetRow kPresets[] = {
    {"de_rand_1", Sizing::PopSize, presets::de_rand_1},
    {"de_best_1", Sizing::PopSize, presets::de_best_1},
    {"jde", Sizing::PopSize, presets::jde},
    // Experiments have no way to choose the step distribution.
    {"es_mu_plus_lambda", Sizing::PopSize,
     [](uint64_t n, uint64_t b) {
         return presets::es_mu_plus_lambda(n, b, core::Distribution::gaussian(0.0, 0.5));
     }},
    {"ga_real", Sizing::PopSize, presets::ga_real},
    {"pso", Sizing::PopSize, presets::pso},
    {"gwo", Sizing::PopSize, presets::gwo},
    {"woa", Sizing::PopSize, presets::woa},
    {"harmony_search", Sizing::PopSize, presets::harmony_search},
    {"cuckoo_search", Sizing::PopSize, presets::cuckoo_search},
    {"goa", Sizing::PopSize, presets::goa},
    {"sca", Sizing::PopSize, presets::sca},
    {"jaya", Sizing::PopSize, presets::jaya},
    {"mfo", Sizing::PopSize, presets::mfo},
    {"ssa", Sizing::PopSize, presets::ssa},
    {"firefly", Sizing::PopSize, presets::firefly},
    {"bat", Sizing::PopSize, presets::bat},
    {"fpa", Sizing::PopSize, presets::fpa},
    {"tlbo", Sizing::PopSize, presets::tlbo},
    {"hho", Sizing::PopSize, presets::hho},
    {"alo", Sizing::PopSize, presets::alo},
    {"abc", Sizing::PopSize, presets::abc},
    {"gsa", Sizing::PopSize, presets::gsa},
    {"shade", Sizing::PopSize, presets::shade},
    {"cmaes", Sizing::PopSize, presets::cmaes},
    {"random_search", Sizing::PopSize, presets::random_search},
    {"lshade", Sizing::Dim, presets::lshade},
    {"cmaes_ipop", Sizing::Dim, presets::cmaes_ipop},
    {"nelder_mead", Sizing::Dim, presets::nelder_mead},
    {"sa", Sizing::None, [](uint64_t, uint64_t b) { return presets::sa(b); }},
};

// A linear scan over the table, comparing the whole name exactly. It returns nullptr when no row's
// kind equals `kind`.
const PresetRow* find_preset(std::string_view kind) {
    for (const PresetRow& row : kPresets)
        if (row.kind == kind) return &row;
    return nullptr;
}

}  // namespace

const std::string& valid_preset_kinds() {
    // Built only once, on the first call, as a function-local static. The separator goes before
    // every kind but the first, giving "de_rand_1, de_best_1, jde, ..." with nothing trailing.
    static const std::string list = [] {
        std::string out;
        for (const PresetRow& row : kPresets) {
            if (!out.empty()) out += ", ";
            out += row.kind;
        }
        return out;
    }();
    return list;
}

core::Result<std::uint64_t, logs::ExperimentError> require_pop_size(
    std::string_view kind, std::optional<std::uint64_t> pop_size) {
    if (!pop_size)
        return core::unexpected(logs::experiment_error::MissingPopSize{std::string(kind)});
    return *pop_size;
}

core::Result<AlgorithmSpec, logs::ExperimentError> build_algo_spec(const AlgoEntry& entry,
                                                                   std::uint64_t dim,
                                                                   std::uint64_t budget) {
    // An inline spec never looks at `dim`. Its budget is replaced after parsing, so the run's
    // budget wins over whatever the text set.
    if (const auto* inline_spec = std::get_if<algo_source::Spec>(&entry.source)) {
        auto spec = AlgorithmSpec::from_toml(inline_spec->spec_toml);
        if (!spec)
            return core::unexpected(logs::experiment_error::SpecParse{spec.error().display()});
        spec->termination.budget = budget;
        return std::move(*spec);
    }
    const auto& preset = std::get<algo_source::Preset>(entry.source);
    const PresetRow* row = find_preset(preset.kind);
    if (!row)
        return core::unexpected(
            logs::experiment_error::UnknownPreset{preset.kind, valid_preset_kinds()});
    // Size stays 0 for Sizing::None kinds. For Dim and None kinds, any pop_size the entry carries
    // is never read.
    uint64_t size = 0;
    if (row->sizing == Sizing::PopSize) {
        auto n = require_pop_size(preset.kind, preset.pop_size);
        if (!n) return core::unexpected(std::move(n).error());
        size = *n;
    } else if (row->sizing == Sizing::Dim) {
        size = dim;
    }
    AlgorithmSpec spec = row->build(size, budget);
    // Set again after the builder runs, so the spec's budget equals the run's even if a builder
    // fills in its own termination.
    spec.termination.budget = budget;
    return spec;
}

}  // namespace movra::experiments
