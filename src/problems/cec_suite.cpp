/*
 * Loads each CEC function's data once per process and evaluates the hybrid and composition schemes
 * from per-suite tables. function_data keeps a mutex-guarded map keyed by (suite, fid, dim). On a
 * miss it reads the files and stores column-major copies of every rotation for later matrix
 * products. hybrid_input shifts, rotates and permutes a point into y, and hybrid_value cuts y into
 * sections and sums their base values. The two composition evaluators fill Scratch::values with
 * one value per component, then weighted_sum combines them with weights computed from x. The
 * remaining helpers build the [-100, 100] search space and two error texts.
 */
#include "problems/cec_suite.hpp"

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "core/fault.hpp"

namespace movra::problems::cec {

namespace {

// Sizes the stack array of section lengths in hybrid_value.
constexpr std::size_t kMaxSections = 8;

std::shared_ptr<const FunctionData> read_function_data(Suite suite, std::uint32_t fid,
                                                       std::size_t dim, Layout layout,
                                                       std::size_t n) {
    // Keeps every vector within the fixed-size Scratch arrays used during evaluation.
    if (dim > kMaxDim || n > kMaxComponents)
        core::fault("internal error: CEC data of (fid=" + std::to_string(fid) +
                    ", dim=" + std::to_string(dim) + ") exceeds the working vectors");
    auto d = std::make_shared<FunctionData>();
    d->dim = dim;
    switch (layout) {
        case Layout::Simple:
        case Layout::Hybrid:
            d->shift = shift_vector(suite, fid, dim);
            d->rotation = rotation_matrix(suite, fid, dim);
            if (layout == Layout::Hybrid) d->shuffle = shuffle_indices(suite, fid, dim);
            break;
        case Layout::Composition:
        case Layout::CompositionOfHybrids:
            d->components = n;
            d->comp_shifts = composition_shift_blocks(suite, fid, dim, n);
            d->comp_rotations = composition_rotation_blocks(suite, fid, dim, n);
            if (layout == Layout::CompositionOfHybrids)
                d->comp_shuffles = composition_shuffle_blocks(suite, fid, dim, n);
            // A composition's plain shift is a copy of its first shift row.
            d->shift.assign(d->comp_shifts.begin(),
                            d->comp_shifts.begin() + static_cast<std::ptrdiff_t>(dim));
            break;
    }
    // rotation is empty for composition layouts, so only simple and hybrid data get a column-major
    // copy.
    if (!d->rotation.empty()) d->rotation_columns = column_major(d->rotation.data(), dim, dim);
    // Each component's matrix is converted separately and appended in component order.
    for (std::size_t k = 0; k < d->components; ++k) {
        const std::vector<double> c = column_major(d->comp_rotations.data() + k * dim * dim, dim, dim);
        d->comp_rotation_columns.insert(d->comp_rotation_columns.end(), c.begin(), c.end());
    }
    return d;
}

}  // namespace

std::shared_ptr<const FunctionData> function_data(Suite suite, std::uint32_t fid, std::size_t dim,
                                                  Layout layout, std::size_t components) {
    using Key = std::tuple<Suite, std::uint32_t, std::size_t>;
    static std::mutex mutex;
    static std::map<Key, std::shared_ptr<const FunctionData>> cache;
    const Key key{suite, fid, dim};
    // The lock is held while files are read, so concurrent first callers read a key only once. A
    // fault during the read leaves nothing in the map.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    auto data = read_function_data(suite, fid, dim, layout, components);
    cache.emplace(key, data);
    return data;
}

// Example: proportions 0.3, 0.3, 0.4 with dim 10 give ceil(3) = 3, 3, and the last section takes
// 10 - 6 = 4. The last section's own proportion is never used. A non-positive product gives size
// 0.
void section_sizes(std::span<const Section> sections, std::size_t dim, std::size_t* sizes) {
    if (sections.empty()) core::fault("internal error: a hybrid function without sections");
    std::size_t used = 0;
    for (std::size_t k = 0; k + 1 < sections.size(); ++k) {
        const double c = std::ceil(sections[k].proportion * static_cast<double>(dim));
        sizes[k] = c > 0.0 ? static_cast<std::size_t>(c) : 0;
        used += sizes[k];
    }
    // Ensures dim - used cannot wrap around. The last section may still get 0 coordinates.
    if (used > dim)
        core::fault("internal error: hybrid sections of " + std::to_string(used) +
                    " coordinates exceed dim " + std::to_string(dim));
    sizes[sections.size() - 1] = dim - used;
}

double hybrid_value(std::span<const Section> sections, std::span<const double> y,
                    std::span<const double> o, double* scratch) {
    if (sections.size() > kMaxSections)
        core::fault("internal error: a hybrid function with more than 8 sections");
    std::size_t sizes[kMaxSections];
    section_sizes(sections, y.size(), sizes);
    double sum = 0.0;
    std::size_t off = 0;
    // Sections take consecutive slices of y, and off advances by each section's size.
    for (std::size_t k = 0; k < sections.size(); ++k) {
        const Section& sec = sections[k];
        const std::size_t size = sizes[k];
        double v = 0.0;
        switch (sec.rule) {
            case SectionRule::Own:
                for (std::size_t i = 0; i < size; ++i) scratch[i] = y[off + i] * sec.scale;
                v = base_value(sec.base, {scratch, size});
                break;
            case SectionRule::SchafferF7Prefix:
                // Reads from the start of y, not from off, although off still advances past this
                // section's slice.
                v = schaffer_f7_base(y.first(size));
                break;
            case SectionRule::BiRastriginPrefixSigns:
                for (std::size_t i = 0; i < size; ++i) scratch[i] = y[off + i] * 0.1;
                // The sign prefix is cut to o's length when o is shorter than the section.
                v = lunacek_bi_rastrigin({scratch, size}, o.first(std::min(size, o.size())),
                                         nullptr);
                break;
        }
        sum += v;
        off += size;
    }
    return sum;
}

std::size_t hybrid_input(std::span<const double> x, std::span<const double> o, MatrixView m,
                         std::span<const std::size_t> shuffle, double* tmp, double* z,
                         double* y) {
    // Scale 1, always rotated. n is the number of coordinates written to z, and each shuffle entry
    // must lie below it or an index fault is raised.
    const std::size_t n = shift_scale_rotate_into(x, o, 1.0, m, true, tmp, z);
    for (std::size_t i = 0; i < shuffle.size(); ++i) {
        const std::size_t from = shuffle[i];
        if (from >= n) core::index_fault(from, n);
        y[i] = z[from];
    }
    return shuffle.size();
}

namespace {

// weight_k * value_k summed over the components, the values already in s.
double weighted_sum(std::span<const double> x, std::span<const double> sigma,
                    const FunctionData& data, Scratch& s) {
    // Weights depend on x, each component's shift row and sigma. The values must already be in
    // s.values.
    composition_weights_into(x, data.comp_shift_rows(), sigma, s.weights);
    double v = 0.0;
    for (std::size_t k = 0; k < data.components; ++k) v += s.weights[k] * s.values[k];
    return v;
}

void check_table(std::size_t entries, std::span<const double> sigma, std::span<const double> bias,
                 const FunctionData& data) {
    const std::size_t n = data.components;
    // Requires exactly n table entries but allows sigma and bias to be longer. Only their first n
    // entries are read.
    if (entries != n || sigma.size() < n || bias.size() < n)
        core::fault("internal error: a composition table does not match its data");
}

}  // namespace

double composition_value(const CompositionSpec& spec, const FunctionData& data,
                         std::span<const double> x, Scratch& s) {
    check_table(spec.components.size(), spec.sigma, spec.bias, data);
    for (std::size_t k = 0; k < data.components; ++k) {
        const Component& c = spec.components[k];
        // s.a is working space and s.b receives the transformed point that the base function
        // reads.
        const std::size_t len = shift_scale_rotate_into(x, data.comp_shift(k), c.scale,
                                                        data.comp_rotation(k), c.rotated, s.a,
                                                        s.b);
        s.values[k] = c.lambda * base_value(c.base, {s.b, len}) + spec.bias[k];
    }
    return weighted_sum(x, spec.sigma, data, s);
}

double composition_of_hybrids_value(const HybridCompositionSpec& spec, const FunctionData& data,
                                    std::span<const double> x, Scratch& s) {
    check_table(spec.hybrids.size(), spec.sigma, spec.bias, data);
    for (std::size_t k = 0; k < data.components; ++k) {
        const std::span<const double> o = data.comp_shift(k);
        // o is used twice: as this component's shift and, in hybrid_value, as the bi-Rastrigin
        // sign source. s.a and s.b are working space, s.c receives y, and s.d is hybrid_value's
        // scratch.
        const std::size_t len = hybrid_input(x, o, data.comp_rotation(k), data.comp_shuffle(k),
                                             s.a, s.b, s.c);
        s.values[k] = hybrid_value(spec.hybrids[k], {s.c, len}, o, s.d) + spec.bias[k];
    }
    return weighted_sum(x, spec.sigma, data, s);
}

core::SearchSpace box_space(std::size_t dim, const char* fault_message) {
    auto space = core::SearchSpace::make({core::Block::float_block(-100.0, 100.0, dim)});
    // A failed make is treated as an internal error reported with the caller's message.
    if (!space) core::fault(fault_message);
    return std::move(space).value();
}

std::string dim_10_30_text(std::string_view year, std::size_t dim) {
    // Example: year "2014", dim 20 gives "dim must be one of {10,30} (only the D=10 and D=30 files
    // of the CEC 2014 ...), got 20".
    return "dim must be one of {10,30} (only the D=10 and D=30 files of the CEC " +
           std::string(year) +
           " input_data set are compiled in -- the official suite also supports "
           "2,20,50,100), got " +
           std::to_string(dim);
}

std::string point_length_text(const evaluate_error::PointLength& e) {
    // dim appears twice: dim 10, got 9 gives "x must have exactly 10 coordinates (dim=10), got 9".
    return "x must have exactly " + std::to_string(e.dim) + " coordinates (dim=" +
           std::to_string(e.dim) + "), got " + std::to_string(e.got);
}

}  // namespace movra::problems::cec
