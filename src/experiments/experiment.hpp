// Experiment specs: the TOML document that names an experiment and lists what
// it crosses (seeds, budgets, algorithms, BBOB problems), its reader, its
// canonical TOML text and the hash of that text that binds a journal to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "logs/errors.hpp"

namespace movra::experiments {

// Where an algorithm entry's spec comes from.
namespace algo_source {

// A named preset, with the population size for the presets that take one.
struct Preset {
    std::string kind;
    std::optional<std::uint64_t> pop_size;
    bool operator==(const Preset&) const = default;
};

// A whole algorithm spec as TOML text, kept exactly as read and parsed only
// when the entry is built.
struct Spec {
    std::string spec_toml;
    bool operator==(const Spec&) const = default;
};

}  // namespace algo_source

using AlgoSource = std::variant<algo_source::Preset, algo_source::Spec>;

struct AlgoEntry {
    std::string name;  // labels the entry's runs and records
    AlgoSource source;
    bool operator==(const AlgoEntry&) const = default;
};

struct ProblemEntry {
    std::string suite;
    std::uint32_t fid = 0;
    std::uint64_t dim = 0;
    std::vector<std::uint32_t> instances;
    bool operator==(const ProblemEntry&) const = default;
};

struct ExperimentSpec {
    std::string name;
    std::vector<std::uint64_t> seeds;  // a seed's position is its runs' run id
    std::vector<std::uint64_t> budgets;
    std::vector<AlgoEntry> algorithms;
    std::vector<ProblemEntry> problems;

    // Reads the document: shape and value types only (meaning is checked by
    // planning). Every failure is the spec-parse error holding the TOML
    // reader's framed text.
    static core::Result<ExperimentSpec, logs::ExperimentError> from_toml(std::string_view text);

    // The canonical text: a function of the values alone, in one fixed
    // layout. Journals hash it, so it never changes for a given spec. A seed,
    // budget, dimension or population size above 2^63 - 1 (which no document
    // holds) is an internal fault.
    std::string to_toml() const;

    bool operator==(const ExperimentSpec&) const = default;
};

// The 64-bit FNV-1a hash of the canonical text, as 16 lower-case hex digits.
std::string spec_hash(const ExperimentSpec& spec);

}  // namespace movra::experiments
