/*
 * Defines the CEC 2014 functions as constant tables and dispatches to the shared cec routines that
 * evaluate them. The tables hold the input scale of each base function, which of functions 1-16
 * are rotated, the section proportions of hybrids 17-22, the components with their lambdas, sigmas
 * and biases for compositions 23-28, and the hybrid groups for 29-30. make validates through
 * check, picks the layout and composition size, and passes them to cec::function_data. value then
 * selects by fid range, uses the caller's Scratch buffers, and indexes each table by fid minus the
 * first fid of its range.
 */
#include "problems/cec2014.hpp"

#include <limits>
#include <utility>

#include "core/fault.hpp"

namespace movra::problems {

using cec2014::HybridComponent;

namespace {

using HC = HybridComponent;

// The component field is there only so the static_assert below can check each row's position;
// lookups use the index alone.
struct ComponentScale {
    HC component;
    double scale;
};

// Indexed by HybridComponent; Zakharov, the last, has no row.
constexpr ComponentScale kScales[14] = {
    {HC::Elliptic, 1.0},   {HC::BentCigar, 1.0},     {HC::Discus, 1.0},
    {HC::Rosenbrock, 0.02048}, {HC::Ackley, 1.0},    {HC::Weierstrass, 0.005},
    {HC::Griewank, 6.0},   {HC::Rastrigin, 0.0512},  {HC::Schwefel, 10.0},
    {HC::Katsuura, 0.05},  {HC::HappyCat, 0.05},     {HC::HGBat, 0.05},
    {HC::GrieRosen, 0.05}, {HC::EScaffer6, 1.0},
};
// Fails compilation unless row i names the component whose enum value is i. For example,
// Rosenbrock must sit at index 3, so reordering either the enum or this table is caught here.
static_assert([] {
    for (std::size_t i = 0; i < std::size(kScales); ++i)
        if (static_cast<std::size_t>(kScales[i].component) != i) return false;
    return true;
}());

// Looks up the row by enum value. Any value of 14 or more, which includes Zakharov, has no row and
// faults instead of reading past the table.
constexpr double scale_of(HC c) {
    const auto i = static_cast<std::size_t>(c);
    if (i >= std::size(kScales))
        core::fault("internal error: base function " + std::to_string(i) +
                    " is no component of the CEC 2014 suite");
    return kScales[i].scale;
}

// Both helpers take the scale from kScales, so a component's scale is stated once and shared by
// the hybrid sections and composition components built below.
constexpr cec::Section sec(double p, HC c) { return {p, c, scale_of(c)}; }
constexpr cec::Component comp(HC c, bool rotated, double lambda) {
    return {c, scale_of(c), rotated, lambda};
}

// Functions 1-16: the component and whether it is rotated.
struct Simple {
    HC component;
    bool rotate;
};
// Indexed by fid - 1. Only index 7 (fid 8, Rastrigin) and index 9 (fid 10, Schwefel) are
// unrotated.
constexpr Simple kSimple[16] = {
    {HC::Elliptic, true},  {HC::BentCigar, true}, {HC::Discus, true},     {HC::Rosenbrock, true},
    {HC::Ackley, true},    {HC::Weierstrass, true}, {HC::Griewank, true}, {HC::Rastrigin, false},
    {HC::Rastrigin, true}, {HC::Schwefel, false}, {HC::Schwefel, true},   {HC::Katsuura, true},
    {HC::HappyCat, true},  {HC::HGBat, true},     {HC::GrieRosen, true},  {HC::EScaffer6, true},
};

// Functions 17-22: the sections in order.
constexpr cec::Section kF17[] = {sec(0.3, HC::Schwefel), sec(0.3, HC::Rastrigin),
                                 sec(0.4, HC::Elliptic)};
// The proportions of each hybrid's sections add up to 1. For example, F19 has 0.2 + 0.2 + 0.3 +
// 0.3.
constexpr cec::Section kF18[] = {sec(0.3, HC::BentCigar), sec(0.3, HC::HGBat),
                                 sec(0.4, HC::Rastrigin)};
constexpr cec::Section kF19[] = {sec(0.2, HC::Griewank), sec(0.2, HC::Weierstrass),
                                 sec(0.3, HC::Rosenbrock), sec(0.3, HC::EScaffer6)};
constexpr cec::Section kF20[] = {sec(0.2, HC::HGBat), sec(0.2, HC::Discus),
                                 sec(0.3, HC::GrieRosen), sec(0.3, HC::Rastrigin)};
constexpr cec::Section kF21[] = {sec(0.1, HC::EScaffer6), sec(0.2, HC::HGBat),
                                 sec(0.2, HC::Rosenbrock), sec(0.2, HC::Schwefel),
                                 sec(0.3, HC::Elliptic)};
constexpr cec::Section kF22[] = {sec(0.1, HC::Katsuura), sec(0.2, HC::HappyCat),
                                 sec(0.2, HC::GrieRosen), sec(0.2, HC::Schwefel),
                                 sec(0.3, HC::Ackley)};
// Indexed by fid - 17, so fid 20 maps to kHybrids[3], which is kF20.
constexpr std::span<const cec::Section> kHybrids[6] = {kF17, kF18, kF19, kF20, kF21, kF22};

// Faults for any fid outside 17..22. Hybrid function callers reach it directly, and it also runs
// inside value.
std::span<const cec::Section> hybrid_spec(std::uint32_t fid) {
    if (fid < 17 || fid > 22)
        core::fault("internal error: entered unreachable code: hybrid_spec called with "
                    "unsupported fid " + std::to_string(fid));
    return kHybrids[fid - 17];
}

// Functions 23-28.
constexpr cec::Component kF23[] = {
    comp(HC::Rosenbrock, true, 1.0), comp(HC::Elliptic, true, 1e-6),
    comp(HC::BentCigar, true, 1e-26), comp(HC::Discus, true, 1e-6),
    comp(HC::Elliptic, false, 1e-6)};
// The first component here, Schwefel, is passed unrotated. In kF23 the last Elliptic is the
// unrotated one.
constexpr cec::Component kF24[] = {comp(HC::Schwefel, false, 1.0), comp(HC::Rastrigin, true, 1.0),
                                   comp(HC::HGBat, true, 1.0)};
constexpr cec::Component kF25[] = {comp(HC::Schwefel, true, 0.25),
                                   comp(HC::Rastrigin, true, 1.0),
                                   comp(HC::Elliptic, true, 1e-7)};
constexpr cec::Component kF26[] = {
    comp(HC::Schwefel, true, 0.25), comp(HC::HappyCat, true, 1.0),
    comp(HC::Elliptic, true, 1e-7), comp(HC::Weierstrass, true, 2.5),
    comp(HC::Griewank, true, 10.0)};
constexpr cec::Component kF27[] = {
    comp(HC::HGBat, true, 10.0), comp(HC::Rastrigin, true, 10.0),
    comp(HC::Schwefel, true, 2.5), comp(HC::Weierstrass, true, 25.0),
    comp(HC::Elliptic, true, 1e-6)};
constexpr cec::Component kF28[] = {
    comp(HC::GrieRosen, true, 2.5), comp(HC::HappyCat, true, 10.0),
    comp(HC::Schwefel, true, 2.5), comp(HC::EScaffer6, true, 0.0005),
    comp(HC::Elliptic, true, 1e-6)};

// Each sigma array has one entry per component of the functions that use it. kSigma23 is shared by
// F23 and F28, which both have five components.
constexpr double kSigma23[] = {10, 20, 30, 40, 50};
constexpr double kSigma24[] = {20, 20, 20};
constexpr double kSigma25[] = {10, 30, 50};
constexpr double kSigma26[] = {10, 10, 10, 10, 10};
constexpr double kSigma27[] = {10, 10, 10, 20, 20};
// Bias arrays come in two lengths so they match the three- or five-component compositions that use
// them.
constexpr double kBias3[] = {0, 100, 200};
constexpr double kBias5[] = {0, 100, 200, 300, 400};

// Indexed by fid - 23. In each row the components, sigma and bias arrays have the same length.
constexpr cec::CompositionSpec kCompositions[6] = {
    {kF23, kSigma23, kBias5}, {kF24, kSigma24, kBias3}, {kF25, kSigma25, kBias3},
    {kF26, kSigma26, kBias5}, {kF27, kSigma27, kBias5}, {kF28, kSigma23, kBias5},
};

// Functions 29 and 30: hybrids 17, 18, 19 and 20, 21, 22.
constexpr std::span<const cec::Section> kF29[] = {kF17, kF18, kF19};
constexpr std::span<const cec::Section> kF30[] = {kF20, kF21, kF22};
// F29 and F30 share these sigmas and kBias3, one entry for each of their three hybrids.
constexpr double kSigmaHybrid[] = {10, 30, 50};
// Indexed by fid - 29.
constexpr cec::HybridCompositionSpec kHybridCompositions[2] = {
    {kF29, kSigmaHybrid, kBias3},
    {kF30, kSigmaHybrid, kBias3},
};

// This only gives a meaningful answer after check has accepted fid. fid 0 would come out Simple,
// and anything above 28 comes out CompositionOfHybrids.
cec::Layout layout_of(std::uint32_t fid) {
    if (fid <= 16) return cec::Layout::Simple;
    if (fid <= 22) return cec::Layout::Hybrid;
    if (fid <= 28) return cec::Layout::Composition;
    return cec::Layout::CompositionOfHybrids;
}

}  // namespace

namespace cec2014 {

double scale(HybridComponent c) { return scale_of(c); }
// z must already be shifted, scaled and rotated. Nothing is applied here.
double eval(HybridComponent c, std::span<const double> z) { return cec::base_value(c, z); }

// For 23..28 it returns the component count, and for 29 and 30 the hybrid count. For example, fid
// 25 gives 3 and fid 29 gives 3. Any other fid faults.
std::size_t composition_size(std::uint32_t fid) {
    if (fid >= 23 && fid <= 28) return kCompositions[fid - 23].components.size();
    if (fid == 29 || fid == 30) return kHybridCompositions[fid - 29].hybrids.size();
    core::fault("internal error: CEC 2014 function " + std::to_string(fid) +
                " is not a composition");
}

}  // namespace cec2014

// Anything that is not InvalidFid is treated as InvalidDim. The get_if result is dereferenced,
// relying on these two being the only cases.
std::string Cec2014Error::display() const {
    if (const auto* e = get_if<cec2014_error::InvalidFid>())
        return "fid must be in 1..=30 (the full CEC 2014 suite: unimodal + simple-multimodal "
               "functions 1-16, hybrid functions 17-22, composition functions 23-30), got " +
               std::to_string(e->fid);
    return cec::dim_10_30_text("2014", get_if<cec2014_error::InvalidDim>()->dim);
}

// fid is tested before dim, so fid 0 with dim 20 reports InvalidFid.
std::optional<Cec2014Error> Cec2014::check(std::uint32_t fid, std::size_t dim) {
    if (fid < 1 || fid > 30) return Cec2014Error(cec2014_error::InvalidFid{fid});
    if (dim != 10 && dim != 30) return Cec2014Error(cec2014_error::InvalidDim{dim});
    return std::nullopt;
}

// Only compositions need a component count, so n stays 0 below fid 23.
core::Result<Cec2014, Cec2014Error> Cec2014::make(std::uint32_t fid, std::size_t dim) {
    if (auto e = check(fid, dim)) return core::unexpected(std::move(*e));
    const cec::Layout layout = layout_of(fid);
    const std::size_t n = fid >= 23 ? cec2014::composition_size(fid) : 0;
    return Cec2014(fid, dim,
                   cec::function_data(cec::Suite::Cec2014, fid, dim, layout, n),
                   "CEC 2014 bounds (-100 < 100) are always valid");
}

// Uses only the first dim entries of y and faults if y is shorter. It allocates its own scratch on
// each call. It passes an empty sign source because no section in these tables reads one.
double Cec2014::hybrid_fitness(std::uint32_t fid, std::size_t dim, std::span<const double> y) {
    const std::span<const cec::Section> sections = hybrid_spec(fid);
    if (y.size() < dim) core::index_fault(y.size(), y.size());
    std::vector<double> scratch(dim);
    return cec::hybrid_value(sections, y.first(dim), {}, scratch.data());
}

// Functions 1-16 shift, scale and optionally rotate x, using s.a as working space, into s.b. The
// base function then reads the n entries written there.
double Cec2014::value(std::span<const double> x, cec::Scratch& s) const {
    const cec::FunctionData& d = data();
    if (fid() >= 1 && fid() <= 16) {
        const Simple& f = kSimple[fid() - 1];
        const std::size_t n = cec::shift_scale_rotate_into(x, d.shift, scale_of(f.component),
                                                           d.rotation_view(), f.rotate, s.a, s.b);
        return cec::base_value(f.component, {s.b, n});
    }
    if (fid() >= 17 && fid() <= 22) {
        // hybrid_input leaves the shifted, rotated and permuted point in s.c, and hybrid_value
        // uses s.d as its working buffer.
        const std::size_t n =
            cec::hybrid_input(x, d.shift, d.rotation_view(), d.shuffle, s.a, s.b, s.c);
        return cec::hybrid_value(hybrid_spec(fid()), {s.c, n}, {}, s.d);
    }
    if (fid() >= 23 && fid() <= 28) return cec::composition_value(kCompositions[fid() - 23], d, x, s);
    if (fid() == 29 || fid() == 30)
        return cec::composition_of_hybrids_value(kHybridCompositions[fid() - 29], d, x, s);
    // Reached only if fid escapes the ranges above. make never builds such an object.
    core::fault("internal error: entered unreachable code: Cec2014::new rejects fid outside "
                "1..=30, got " + std::to_string(fid()));
}

// Builds a fresh Scratch on each call and faults for any fid outside 23..28.
double Cec2014::composition_fitness(std::span<const double> x) const {
    if (fid() < 23 || fid() > 28)
        core::fault("internal error: Cec2014::composition_fitness on function " +
                    std::to_string(fid()));
    cec::Scratch s;
    return cec::composition_value(kCompositions[fid() - 23], data(), x, s);
}

// Like composition_fitness, but for the two compositions of hybrids, 29 and 30.
double Cec2014::composition_hybrid_fitness(std::span<const double> x) const {
    if (fid() != 29 && fid() != 30)
        core::fault("internal error: Cec2014::composition_hybrid_fitness on function " +
                    std::to_string(fid()));
    cec::Scratch s;
    return cec::composition_of_hybrids_value(kHybridCompositions[fid() - 29], data(), x, s);
}

}  // namespace movra::problems
