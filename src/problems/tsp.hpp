// Symmetric travelling salesman over one permutation block: a candidate is
// the visiting order of the cities, its value the closed-tour length under
// TSPLIB's EUC_2D metric (each edge rounded to the nearest integer). Instances
// come from TSPLIB text or from the three compiled-in public instances.
//
// Only EUC_2D instances are read: any other EDGE_WEIGHT_TYPE (GEO, ATT,
// CEIL_2D, explicit matrices) is refused. The coordinate table grows with the
// lines the text supplies, never with what DIMENSION announces, and DIMENSION
// may not exceed 2^32 (city indices are unsigned 32-bit).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error_cases.hpp"
#include "core/problem.hpp"
#include "core/result.hpp"
#include "core/space.hpp"

namespace movra::problems {

// The compiled-in instances, in the order their error message lists them.
inline constexpr std::string_view kVendoredTspNames[3] = {"berlin52", "eil51", "st70"};

// Whether this build holds the compiled-in instances. They are public data
// the repository does not carry: a build configured without them (no
// MOVRA_TSPLIB_DIR folder) still reads TSPLIB text, but refuses the three
// names with TspError::builtin_data_missing.
bool tsp_builtin_available();

// The largest DIMENSION accepted: city indices are unsigned 32-bit.
inline constexpr std::uint64_t kMaxTspDimension = std::uint64_t{1} << 32;

// Why TSPLIB text or an instance name gave no instance.
namespace tsp_error {

struct MissingField {
    std::string field;
    bool operator==(const MissingField&) const = default;
};
struct MalformedField {
    std::string field;
    std::string value;
    bool operator==(const MalformedField&) const = default;
};
struct UnsupportedEdgeWeightType {
    std::string value;
    bool operator==(const UnsupportedEdgeWeightType&) const = default;
};
struct MalformedNodeLine {
    std::string line;  // trimmed
    bool operator==(const MalformedNodeLine&) const = default;
};
struct NodeOutOfRange {
    std::uint64_t node = 0;
    std::uint64_t dimension = 0;
    bool operator==(const NodeOutOfRange&) const = default;
};
struct DuplicateNode {
    std::uint64_t node = 0;
    bool operator==(const DuplicateNode&) const = default;
};
struct TooFewCoordinates {
    std::uint64_t dimension = 0;
    std::uint64_t supplied = 0;
    bool operator==(const TooFewCoordinates&) const = default;
};
struct UnknownInstance {
    std::string name;
    bool operator==(const UnknownInstance&) const = default;
};
// One of kVendoredTspNames asked of a build made without the TSPLIB data.
struct BuiltinDataMissing {
    std::string name;
    bool operator==(const BuiltinDataMissing&) const = default;
};

}  // namespace tsp_error

class TspError
    : public core::ErrorCases<tsp_error::MissingField, tsp_error::MalformedField,
                              tsp_error::UnsupportedEdgeWeightType, tsp_error::MalformedNodeLine,
                              tsp_error::NodeOutOfRange, tsp_error::DuplicateNode,
                              tsp_error::TooFewCoordinates, tsp_error::UnknownInstance,
                              tsp_error::BuiltinDataMissing> {
public:
    enum class Kind {
        MissingField,
        MalformedField,
        UnsupportedEdgeWeightType,
        MalformedNodeLine,
        NodeOutOfRange,
        DuplicateNode,
        TooFewCoordinates,
        UnknownInstance,
        BuiltinDataMissing,
    };
    using ErrorCases::ErrorCases;

    static TspError missing_field(std::string field) { return tsp_error::MissingField{std::move(field)}; }
    static TspError malformed_field(std::string field, std::string value) {
        return tsp_error::MalformedField{std::move(field), std::move(value)};
    }
    static TspError unsupported_edge_weight_type(std::string value) {
        return tsp_error::UnsupportedEdgeWeightType{std::move(value)};
    }
    static TspError malformed_node_line(std::string line) {
        return tsp_error::MalformedNodeLine{std::move(line)};
    }
    static TspError node_out_of_range(std::uint64_t node, std::uint64_t dimension) {
        return tsp_error::NodeOutOfRange{node, dimension};
    }
    static TspError duplicate_node(std::uint64_t node) { return tsp_error::DuplicateNode{node}; }
    static TspError too_few_coordinates(std::uint64_t dimension, std::uint64_t supplied) {
        return tsp_error::TooFewCoordinates{dimension, supplied};
    }
    static TspError unknown_instance(std::string name) { return tsp_error::UnknownInstance{std::move(name)}; }
    static TspError builtin_data_missing(std::string name) {
        return tsp_error::BuiltinDataMissing{std::move(name)};
    }

    Kind kind() const { return static_cast<Kind>(index()); }
    // The message the user sees.
    std::string display() const;
};

struct City {
    double x = 0.0, y = 0.0;
    bool operator==(const City&) const = default;
};

class Tsp final : public core::Problem {
public:
    // Parses EUC_2D TSPLIB text. The result has no known optimum.
    static core::Result<Tsp, TspError> from_tsplib(std::string_view text);
    // One of kVendoredTspNames (exact spelling), with its known optimal length.
    // Fails for any other name, and for these names too when the build holds
    // no TSPLIB data (see tsp_builtin_available).
    static core::Result<Tsp, TspError> vendored(std::string_view name);
    // One of kVendoredTspNames, whether or not this build holds its data.
    static bool is_vendored_name(std::string_view name);

    const std::string& name() const { return name_; }
    // City c (0-based) is TSPLIB node c + 1.
    const std::vector<City>& coords() const { return coords_; }
    std::size_t n_cities() const { return coords_.size(); }
    std::optional<double> known_optimum() const { return known_optimum_; }

    // Length of the closed walk p_0, p_1, ..., p_{n-1}, p_0: the edges rounded
    // one by one and added in order. +inf unless the walk has exactly one
    // entry per city and every entry is a city index; repeats are not checked.
    double tour_length(std::span<const std::uint32_t> tour) const;

    const core::SearchSpace& space() const override { return space_; }
    // Reads the first block only; a missing block, another kind or a wrong
    // length gives +inf for that genotype.
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override;
    std::optional<double> optimum() const override { return known_optimum_; }

private:
    Tsp(std::string name, std::vector<City> coords);

    std::optional<double> known_optimum_;
    std::string name_;
    std::vector<City> coords_;
    core::SearchSpace space_;
};

// A compiled-in instance when the text is exactly one of their names,
// otherwise the text parsed as TSPLIB; only parse errors are reported.
core::Result<Tsp, TspError> load_tsp(std::string_view name_or_text);

// A value written the way messages quote user text: inside double quotes,
// with backslash escapes for quotes, backslashes and control characters, and
// \u{...} for the characters that would not show (separators other than the
// plain space, format characters, private use, noncharacters).
std::string quote_text(std::string_view s);

}  // namespace movra::problems
