/*
 * Builds and evaluates the twelve CEC 2022 functions from constant tables. Functions 1-5 apply one
 * shift-scale-rotate step and then a base function. Functions 6-8 hand the permuted point to the
 * hybrid evaluator with a list of sections. Functions 9-12 hand the raw point to the composition
 * evaluator with per-component sigma and bias arrays. make() validates through check(), then loads
 * the function's data with a layout chosen by fid and, for compositions, the component count.
 * value() takes its work buffers from the caller's Scratch and adds no F_i*, which f_star()
 * supplies separately.
 */
#include "problems/cec2022.hpp"

#include <limits>
#include <utility>

#include "core/fault.hpp"

namespace movra::problems {

using cec2022::CompFn;
using cec2022::HybridFn;

namespace {

using cec::Base;
using cec::SectionRule;

// F_i* per fid, indexed by fid - 1, and read only after f_star() has range-checked fid.
constexpr double kFStar[12] = {300, 400, 600, 800, 900, 1800, 2000, 2200, 2300, 2400, 2600, 2700};

// One base function with the factor its input is multiplied by, plus the rule for which slice a
// hybrid section reads; the rule is Own unless an entry names another.
struct ComponentInfo {
    Base base;
    double scale;
    SectionRule rule = SectionRule::Own;
};

// Indexed by CompFn.
constexpr ComponentInfo kCompFns[9] = {
    {Base::Rosenbrock, 0.02048}, {Base::Elliptic, 1.0},  {Base::BentCigar, 1.0},
    {Base::Discus, 1.0},         {Base::Schwefel, 10.0}, {Base::Rastrigin, 0.0512},
    {Base::HGBat, 0.05},         {Base::EScaffer6, 1.0}, {Base::Griewank, 6.0},
};

// Indexed by HybridFn. SchafferF7Buggy carries a placeholder base.
constexpr ComponentInfo kHybridFns[9] = {
    {Base::BentCigar, 1.0},  {Base::HGBat, 0.05},    {Base::Rastrigin, 0.0512},
    {Base::Katsuura, 0.05},  {Base::Ackley, 1.0},    {Base::Schwefel, 10.0},
    {Base::HappyCat, 0.05},  {Base::GrieRosen, 0.05},
    {Base::Elliptic, 1.0, SectionRule::SchafferF7Prefix},
};

// Both lookups depend on each enum's order matching its table's order, so reordering an enum
// without its table pairs the wrong base with the wrong scale.
constexpr const ComponentInfo& info(CompFn c) { return kCompFns[static_cast<int>(c)]; }
constexpr const ComponentInfo& info(HybridFn c) { return kHybridFns[static_cast<int>(c)]; }

// Packs a hybrid section from its fraction p and its table entry; each hybrid's fractions below
// sum to 1 (F6: 0.4 + 0.4 + 0.2).
constexpr cec::Section sec(double p, HybridFn c) {
    return {p, info(c).base, info(c).scale, info(c).rule};
}
// Packs a composition component from its base and scale, whether its input is rotated, and its
// lambda.
constexpr cec::Component comp(CompFn c, bool rotated, double lambda) {
    return {info(c).base, info(c).scale, rotated, lambda};
}

// Hybrid functions 6-8.
constexpr cec::Section kF6[] = {sec(0.4, HybridFn::BentCigar), sec(0.4, HybridFn::HGBat),
                                sec(0.2, HybridFn::Rastrigin)};
constexpr cec::Section kF7[] = {sec(0.1, HybridFn::HGBat),    sec(0.2, HybridFn::Katsuura),
                                sec(0.2, HybridFn::Ackley),   sec(0.2, HybridFn::Rastrigin),
                                sec(0.1, HybridFn::Schwefel), sec(0.2, HybridFn::SchafferF7Buggy)};
constexpr cec::Section kF8[] = {sec(0.3, HybridFn::Katsuura), sec(0.2, HybridFn::HappyCat),
                                sec(0.2, HybridFn::GrieRosen), sec(0.1, HybridFn::Schwefel),
                                sec(0.2, HybridFn::Ackley)};
// Indexed by fid - 6, so the order F6, F7, F8 must stay as it is.
constexpr std::span<const cec::Section> kHybrids[3] = {kF6, kF7, kF8};

// Composition functions 9-12.
constexpr cec::Component kF9[] = {
    comp(CompFn::Rosenbrock, true, 1.0), comp(CompFn::Elliptic, true, 1e-6),
    comp(CompFn::BentCigar, true, 1e-26), comp(CompFn::Discus, true, 1e-6),
    comp(CompFn::Elliptic, false, 1e-6)};
constexpr cec::Component kF10[] = {comp(CompFn::Schwefel, false, 1.0),
                                   comp(CompFn::Rastrigin, true, 1.0),
                                   comp(CompFn::HGBat, true, 1.0)};
constexpr cec::Component kF11[] = {
    comp(CompFn::EScaffer6, true, 0.0005), comp(CompFn::Schwefel, true, 1.0),
    comp(CompFn::Griewank, true, 10.0), comp(CompFn::Rosenbrock, true, 1.0),
    comp(CompFn::Rastrigin, true, 10.0)};
constexpr cec::Component kF12[] = {
    comp(CompFn::HGBat, true, 10.0),      comp(CompFn::Rastrigin, true, 10.0),
    comp(CompFn::Schwefel, true, 2.5),    comp(CompFn::BentCigar, true, 1e-26),
    comp(CompFn::Elliptic, true, 1e-6),   comp(CompFn::EScaffer6, true, 0.0005)};

// The sigma and bias arrays pair with the component arrays by position, so each must match its
// component count; F10, for example, has 3 components, 3 sigmas and 3 biases.
constexpr double kSigma9[] = {10, 20, 30, 40, 50};
constexpr double kBias9[] = {0, 200, 300, 100, 400};
constexpr double kSigma10[] = {20, 10, 10};
constexpr double kBias10[] = {0, 200, 100};
constexpr double kSigma11[] = {20, 20, 30, 30, 20};
constexpr double kBias11[] = {0, 200, 300, 400, 200};
constexpr double kSigma12[] = {10, 20, 30, 40, 50, 60};
constexpr double kBias12[] = {0, 300, 500, 100, 400, 200};

// Indexed by fid - 9 in both composition_size() and value().
constexpr cec::CompositionSpec kCompositions[4] = {
    {kF9, kSigma9, kBias9},
    {kF10, kSigma10, kBias10},
    {kF11, kSigma11, kBias11},
    {kF12, kSigma12, kBias12},
};

// Assumes fid has already been checked: every fid above 8, out-of-range ones included, maps to
// Composition (fid 7 gives Hybrid, fid 12 gives Composition).
cec::Layout layout_of(std::uint32_t fid) {
    if (fid <= 5) return cec::Layout::Simple;
    if (fid <= 8) return cec::Layout::Hybrid;
    return cec::Layout::Composition;
}

// Never returns, which lets f_star() and the default case in value() end without a return
// statement.
[[noreturn]] void bad_fid(std::uint32_t fid) {
    core::fault("Cec2022::new rejects fid outside 1..=12, got " + std::to_string(fid));
}

}  // namespace

namespace cec2022 {

double scale(CompFn c) { return info(c).scale; }
double eval(CompFn c, std::span<const double> z) { return cec::base_value(info(c).base, z); }
double scale(HybridFn c) { return info(c).scale; }

// Only fid 9..=12 has a component list, so make() calls this only for fid >= 9, after check() has
// capped fid at 12.
std::size_t composition_size(std::uint32_t fid) {
    if (fid >= 9 && fid <= 12) return kCompositions[fid - 9].components.size();
    core::fault("internal error: CEC 2022 function " + std::to_string(fid) +
                " is not a composition");
}

}  // namespace cec2022

std::string Cec2022Error::display() const {
    if (const auto* e = get_if<cec2022_error::InvalidFid>())
        return "fid must be in 1..=12 (the CEC 2022 12-function table), got " +
               std::to_string(e->fid);
    if (const auto* e = get_if<cec2022_error::InvalidDim>())
        return "dim must be one of {2,10,20} (the report's supported dimensions -- the vendored "
               "input_data files ship only these), got " +
               std::to_string(e->dim);
    // Reached only for HybridAtDim2, because the error holds exactly three cases and the other two
    // return above.
    return "fid " + std::to_string(get_if<cec2022_error::HybridAtDim2>()->fid) +
           " (a hybrid function, fid 6-8) is not defined for dim=2 -- mirrors the official C "
           "reference's own guard (\"nx==2&&(func_num==6||func_num==7||func_num==8)\") and the "
           "vendored data (no shuffle_data_{6,7,8}_D2.txt exists upstream); use dim 10 or 20";
}

// The checks run in order: fid 13 at dim 3 reports InvalidFid, and fid 7 at dim 2 passes the first
// two checks and is refused by the third. No data is read.
std::optional<Cec2022Error> Cec2022::check(std::uint32_t fid, std::size_t dim) {
    if (fid < 1 || fid > 12) return Cec2022Error(cec2022_error::InvalidFid{fid});
    if (dim != 2 && dim != 10 && dim != 20) return Cec2022Error(cec2022_error::InvalidDim{dim});
    if (dim == 2 && fid >= 6 && fid <= 8) return Cec2022Error(cec2022_error::HybridAtDim2{fid});
    return std::nullopt;
}

// check() runs first, so a refused pair never reaches the data load; the component count passed on
// is 0 for non-compositions.
core::Result<Cec2022, Cec2022Error> Cec2022::make(std::uint32_t fid, std::size_t dim) {
    if (auto e = check(fid, dim)) return core::unexpected(std::move(*e));
    const std::size_t n = fid >= 9 ? cec2022::composition_size(fid) : 0;
    return Cec2022(fid, dim,
                   cec::function_data(cec::Suite::Cec2022, fid, dim, layout_of(fid), n),
                   "CEC 2022 bounds (-100 < 100) are always valid");
}

double Cec2022::f_star(std::uint32_t fid) {
    if (fid < 1 || fid > 12) bad_fid(fid);
    return kFStar[fid - 1];
}

// transformed() writes through scratch a into b and returns b. Without rotation b holds min(len x,
// len shift) entries; with rotation it holds one entry per matrix row.
double Cec2022::value(std::span<const double> x, cec::Scratch& s) const {
    const cec::FunctionData& d = data();
    const cec::MatrixView m = d.rotation_view();
    const auto transformed = [&](double scale, bool rotate) {
        return std::span<const double>(
            s.b, cec::shift_scale_rotate_into(x, d.shift, scale, m, rotate, s.a, s.b));
    };
    switch (fid()) {
        case 1: return cec::zakharov_base(transformed(1.0, true));
        case 2: return cec::rosenbrock_base(transformed(0.02048, true));
        // Passes rotate = false, so F3 never touches the rotation matrix.
        case 3: return cec::schaffer_f7_base(transformed(1.0, false));
        case 4: return cec::rastrigin_base(transformed(0.0512, true));
        case 5: return cec::f5_base(transformed(1.0, true));
        case 6:
        case 7:
        case 8: {
            // hybrid_input leaves its result in c and returns its length n; d is left free as
            // scratch for hybrid_value.
            const std::size_t n = cec::hybrid_input(x, d.shift, m, d.shuffle, s.a, s.b, s.c);
            return cec::hybrid_value(kHybrids[fid() - 6], {s.c, n}, d.shift, s.d);
        }
        case 9:
        case 10:
        case 11:
        // Gets the raw x and the whole Scratch rather than a transformed vector.
        case 12: return cec::composition_value(kCompositions[fid() - 9], d, x, s);
        default: bad_fid(fid());
    }
}

}  // namespace movra::problems
