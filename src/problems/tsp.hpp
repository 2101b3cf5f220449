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

#include "core/problem.hpp"
#include "core/result.hpp"
#include "core/space.hpp"

namespace movra::problems {

// The compiled-in instances, in the order their error message lists them.
inline constexpr std::string_view kVendoredTspNames[3] = {"berlin52", "eil51", "st70"};

// The largest DIMENSION accepted: city indices are unsigned 32-bit.
inline constexpr std::uint64_t kMaxTspDimension = std::uint64_t{1} << 32;

struct TspError {
    enum class Kind {
        MissingField,               // field
        MalformedField,             // field, text (the value)
        UnsupportedEdgeWeightType,  // text (the value)
        MalformedNodeLine,          // text (the trimmed line)
        NodeOutOfRange,             // a = node, b = DIMENSION
        DuplicateNode,              // a = node
        TooFewCoordinates,          // a = DIMENSION, b = coordinates supplied
        UnknownInstance,            // text (the requested name)
    } kind = Kind::MissingField;
    std::string field;
    std::string text;
    std::uint64_t a = 0, b = 0;

    static TspError missing_field(std::string field) {
        return {Kind::MissingField, std::move(field), {}, 0, 0};
    }
    static TspError malformed_field(std::string field, std::string value) {
        return {Kind::MalformedField, std::move(field), std::move(value), 0, 0};
    }
    static TspError unsupported_edge_weight_type(std::string value) {
        return {Kind::UnsupportedEdgeWeightType, {}, std::move(value), 0, 0};
    }
    static TspError malformed_node_line(std::string line) {
        return {Kind::MalformedNodeLine, {}, std::move(line), 0, 0};
    }
    static TspError node_out_of_range(std::uint64_t node, std::uint64_t dimension) {
        return {Kind::NodeOutOfRange, {}, {}, node, dimension};
    }
    static TspError duplicate_node(std::uint64_t node) {
        return {Kind::DuplicateNode, {}, {}, node, 0};
    }
    static TspError too_few_coordinates(std::uint64_t dimension, std::uint64_t supplied) {
        return {Kind::TooFewCoordinates, {}, {}, dimension, supplied};
    }
    static TspError unknown_instance(std::string name) {
        return {Kind::UnknownInstance, {}, std::move(name), 0, 0};
    }

    // The message the user sees.
    std::string display() const;
    bool operator==(const TspError&) const = default;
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
    static core::Result<Tsp, TspError> vendored(std::string_view name);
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
