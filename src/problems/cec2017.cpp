/*
 * Defines the CEC 2017 functions as constant tables and dispatches to the shared cec routines,
 * following the same pattern as the 2014 suite. Each component row also carries a base function
 * and a section rule, so two hybrid-only components can reuse the Elliptic base while the rule
 * changes how their section is read. Functions 1-10 are handled one by one in value's switch, each
 * with its own scale and rotation choice. make runs check first (fid 2 is refused as Withdrawn),
 * then loads the data through cec::function_data with the layout and composition size. Hybrids and
 * compositions are indexed by fid minus the first fid of their range.
 */
#include "problems/cec2017.hpp"

#include <limits>
#include <utility>

#include "core/fault.hpp"

namespace movra::problems {

using cec2017::HybridComponent;

namespace {

using HC = HybridComponent;
using cec::Base;
using cec::SectionRule;

// base is the function evaluated, scale multiplies its input, and rule selects how a hybrid
// section gets its entries.
struct ComponentInfo {
    Base base;
    double scale;
    SectionRule rule;
};

// Indexed by HybridComponent. The Buggy rows carry a placeholder base.
constexpr ComponentInfo kComponents[17] = {
    {Base::Zakharov, 1.0, SectionRule::Own},
    {Base::Rosenbrock, 0.02048, SectionRule::Own},
    {Base::Rastrigin, 0.0512, SectionRule::Own},
    {Base::Elliptic, 1.0, SectionRule::Own},
    {Base::Schwefel, 10.0, SectionRule::Own},
    {Base::BentCigar, 1.0, SectionRule::Own},
    {Base::Ackley, 1.0, SectionRule::Own},
    {Base::HGBat, 0.05, SectionRule::Own},
    {Base::EScaffer6, 1.0, SectionRule::Own},
    {Base::Katsuura, 0.05, SectionRule::Own},
    {Base::GrieRosen, 0.05, SectionRule::Own},
    {Base::Weierstrass, 0.005, SectionRule::Own},
    {Base::Discus, 1.0, SectionRule::Own},
    {Base::Elliptic, 1.0, SectionRule::SchafferF7Prefix},
    {Base::Elliptic, 1.0, SectionRule::BiRastriginPrefixSigns},
    {Base::Griewank, 6.0, SectionRule::Own},
    {Base::HappyCat, 0.05, SectionRule::Own},
};

// The rows of kComponents follow the enum's declaration order. Unlike the 2014 table, no
// static_assert checks this, so reordering either side silently changes every lookup.
constexpr const ComponentInfo& info(HC c) { return kComponents[static_cast<int>(c)]; }

// The rule travels with each section. This is what separates the two Buggy sections from a plain
// Elliptic section with the same base and scale.
constexpr cec::Section sec(double p, HC c) { return {p, info(c).base, info(c).scale, info(c).rule}; }
// Every 2017 composition component is built rotated.
constexpr cec::Component comp(HC c, double lambda) {
    return {info(c).base, info(c).scale, true, lambda};
}

// Hybrid functions 11-20.
constexpr cec::Section kF11[] = {sec(0.2, HC::Zakharov), sec(0.4, HC::Rosenbrock),
                                 sec(0.4, HC::Rastrigin)};
constexpr cec::Section kF12[] = {sec(0.3, HC::Elliptic), sec(0.3, HC::Schwefel),
                                 sec(0.4, HC::BentCigar)};
// BiRastriginBuggy takes the last 40% of F13. Its rule, not its Elliptic base, decides what is
// computed.
constexpr cec::Section kF13[] = {sec(0.3, HC::BentCigar), sec(0.3, HC::Rosenbrock),
                                 sec(0.4, HC::BiRastriginBuggy)};
// SchafferF7Buggy's section uses its SchafferF7Prefix rule in the same way.
constexpr cec::Section kF14[] = {sec(0.2, HC::Elliptic), sec(0.2, HC::Ackley),
                                 sec(0.2, HC::SchafferF7Buggy), sec(0.4, HC::Rastrigin)};
constexpr cec::Section kF15[] = {sec(0.2, HC::BentCigar), sec(0.2, HC::HGBat),
                                 sec(0.3, HC::Rastrigin), sec(0.3, HC::Rosenbrock)};
constexpr cec::Section kF16[] = {sec(0.2, HC::EScaffer6), sec(0.2, HC::HGBat),
                                 sec(0.3, HC::Rosenbrock), sec(0.3, HC::Schwefel)};
constexpr cec::Section kF17[] = {sec(0.1, HC::Katsuura), sec(0.2, HC::Ackley),
                                 sec(0.2, HC::GrieRosen), sec(0.2, HC::Schwefel),
                                 sec(0.3, HC::Rastrigin)};
constexpr cec::Section kF18[] = {sec(0.2, HC::Elliptic), sec(0.2, HC::Ackley),
                                 sec(0.2, HC::Rastrigin), sec(0.2, HC::HGBat),
                                 sec(0.2, HC::Discus)};
constexpr cec::Section kF19[] = {sec(0.2, HC::BentCigar), sec(0.2, HC::Rastrigin),
                                 sec(0.2, HC::GrieRosen), sec(0.2, HC::Weierstrass),
                                 sec(0.2, HC::EScaffer6)};
// Six sections, with proportions 0.1 + 0.1 + 0.2 × 4 adding up to 1.
constexpr cec::Section kF20[] = {sec(0.1, HC::HGBat), sec(0.1, HC::Katsuura),
                                 sec(0.2, HC::Ackley), sec(0.2, HC::Rastrigin),
                                 sec(0.2, HC::Schwefel), sec(0.2, HC::SchafferF7Buggy)};
// Indexed by fid - 11, so fid 13 maps to kF13.
constexpr std::span<const cec::Section> kHybrids[10] = {kF11, kF12, kF13, kF14, kF15,
                                                         kF16, kF17, kF18, kF19, kF20};

// Faults for any fid outside 11..20.
std::span<const cec::Section> hybrid_spec(std::uint32_t fid) {
    if (fid < 11 || fid > 20)
        core::fault("hybrid_spec called with unsupported fid " + std::to_string(fid));
    return kHybrids[fid - 11];
}

// Composition functions 21-28, every component rotated.
constexpr cec::Component kF21[] = {comp(HC::Rosenbrock, 1.0), comp(HC::Elliptic, 1e-6),
                                   comp(HC::Rastrigin, 1.0)};
constexpr cec::Component kF22[] = {comp(HC::Rastrigin, 1.0), comp(HC::Griewank, 10.0),
                                   comp(HC::Schwefel, 1.0)};
constexpr cec::Component kF23[] = {comp(HC::Rosenbrock, 1.0), comp(HC::Ackley, 10.0),
                                   comp(HC::Schwefel, 1.0), comp(HC::Rastrigin, 1.0)};
constexpr cec::Component kF24[] = {comp(HC::Ackley, 10.0), comp(HC::Elliptic, 1e-6),
                                   comp(HC::Griewank, 10.0), comp(HC::Rastrigin, 1.0)};
constexpr cec::Component kF25[] = {comp(HC::Rastrigin, 10.0), comp(HC::HappyCat, 1.0),
                                   comp(HC::Ackley, 10.0), comp(HC::Discus, 1e-6),
                                   comp(HC::Rosenbrock, 1.0)};
// The 0.0005 lambda scales the EScaffer6 component, as in the 2014 F28.
constexpr cec::Component kF26[] = {comp(HC::EScaffer6, 0.0005), comp(HC::Schwefel, 1.0),
                                   comp(HC::Griewank, 10.0), comp(HC::Rosenbrock, 1.0),
                                   comp(HC::Rastrigin, 10.0)};
constexpr cec::Component kF27[] = {comp(HC::HGBat, 10.0),     comp(HC::Rastrigin, 10.0),
                                   comp(HC::Schwefel, 2.5),   comp(HC::BentCigar, 1e-26),
                                   comp(HC::Elliptic, 1e-6),  comp(HC::EScaffer6, 0.0005)};
constexpr cec::Component kF28[] = {comp(HC::Ackley, 10.0),     comp(HC::Griewank, 10.0),
                                   comp(HC::Discus, 1e-6),     comp(HC::Rosenbrock, 1.0),
                                   comp(HC::HappyCat, 1.0),    comp(HC::EScaffer6, 0.0005)};

constexpr double kSigma3[] = {10, 20, 30};
constexpr double kSigma4[] = {10, 20, 30, 40};
constexpr double kSigma5[] = {10, 20, 30, 40, 50};
// F26 alone repeats 20 in its sigmas, so it has its own array.
constexpr double kSigma26[] = {10, 20, 20, 30, 40};
constexpr double kSigma6[] = {10, 20, 30, 40, 50, 60};
// A single six-entry bias array is given to every composition. Six covers the largest ones, F27
// and F28.
constexpr double kBias[] = {0, 100, 200, 300, 400, 500};

// Indexed by fid - 21. Each sigma array has as many entries as its composition has components, for
// example 4 for F23 and F24.
constexpr cec::CompositionSpec kCompositions[8] = {
    {kF21, kSigma3, kBias}, {kF22, kSigma3, kBias},  {kF23, kSigma4, kBias},
    {kF24, kSigma4, kBias}, {kF25, kSigma5, kBias},  {kF26, kSigma26, kBias},
    {kF27, kSigma6, kBias}, {kF28, kSigma6, kBias},
};

// Functions 29 and 30: hybrids 15, 16, 17 and 15, 18, 19.
constexpr std::span<const cec::Section> kF29[] = {kF15, kF16, kF17};
// F30 reuses F15's sections as its first hybrid, just as F29 does.
constexpr std::span<const cec::Section> kF30[] = {kF15, kF18, kF19};
constexpr double kSigmaHybrid[] = {10, 30, 50};
// Indexed by fid - 29. Both rows share kSigmaHybrid and kBias.
constexpr cec::HybridCompositionSpec kHybridCompositions[2] = {
    {kF29, kSigmaHybrid, kBias},
    {kF30, kSigmaHybrid, kBias},
};

// Meaningful only for an fid accepted by check. The fid gaps are not distinguished here.
cec::Layout layout_of(std::uint32_t fid) {
    if (fid <= 10) return cec::Layout::Simple;
    if (fid <= 20) return cec::Layout::Hybrid;
    if (fid <= 28) return cec::Layout::Composition;
    return cec::Layout::CompositionOfHybrids;
}

}  // namespace

namespace cec2017 {

double scale(HybridComponent c) { return info(c).scale; }

// Only sections with the Own rule can be evaluated alone. Without this fault, a Buggy component
// would quietly evaluate its Elliptic placeholder.
double eval(HybridComponent c, std::span<const double> z) {
    if (info(c).rule != SectionRule::Own)
        core::fault("SchafferF7Buggy/BiRastriginBuggy are handled directly in "
                    "Cec2017::hybrid_fitness");
    return cec::base_value(info(c).base, z);
}

// For example, fid 27 gives 6 components, and fid 29 or 30 gives 3 hybrids. Any other fid faults.
std::size_t composition_size(std::uint32_t fid) {
    if (fid >= 21 && fid <= 28) return kCompositions[fid - 21].components.size();
    if (fid == 29 || fid == 30) return kHybridCompositions[fid - 29].hybrids.size();
    core::fault("internal error: CEC 2017 function " + std::to_string(fid) +
                " is not a composition");
}

}  // namespace cec2017

// The message for fid 2 does not depend on dim. Any case that is neither InvalidFid nor Withdrawn
// is read as InvalidDim.
std::string Cec2017Error::display() const {
    if (const auto* e = get_if<cec2017_error::InvalidFid>())
        return "fid must be 1 or in 3..=30 (the full CEC 2017 suite: unimodal F1/F3, "
               "simple-multimodal F4-F10, hybrid F11-F20, composition F21-F30), got " +
               std::to_string(e->fid);
    if (get_if<cec2017_error::Withdrawn>() != nullptr)
        return "fid 2 (\"Sum of Different Powers\") was officially withdrawn from the CEC 2017 "
               "suite; the reference C's own case 2 prints \"Error: This function (F2) has been "
               "deleted\" and leaves its result unset -- movra returns this dedicated error "
               "instead, never a garbage f64 (module doc's F2 ruling section has the full quoted "
               "C and probe transcript)";
    return cec::dim_10_30_text("2017", get_if<cec2017_error::InvalidDim>()->dim);
}

// fid 2 is tested before the range check, so fid 2 gives Withdrawn and never reaches the dim test.
// For example, (2, 20) gives Withdrawn, not InvalidDim.
std::optional<Cec2017Error> Cec2017::check(std::uint32_t fid, std::size_t dim) {
    if (fid == 2) return Cec2017Error(cec2017_error::Withdrawn{});
    if (fid < 1 || fid > 30) return Cec2017Error(cec2017_error::InvalidFid{fid});
    if (dim != 10 && dim != 30) return Cec2017Error(cec2017_error::InvalidDim{dim});
    return std::nullopt;
}

// As in 2014, only fid 21 and above needs a component count.
core::Result<Cec2017, Cec2017Error> Cec2017::make(std::uint32_t fid, std::size_t dim) {
    if (auto e = check(fid, dim)) return core::unexpected(std::move(*e));
    const std::size_t n = fid >= 21 ? cec2017::composition_size(fid) : 0;
    return Cec2017(fid, dim,
                   cec::function_data(cec::Suite::Cec2017, fid, dim, layout_of(fid), n),
                   "CEC 2017 bounds (-100 < 100) are always valid");
}

// Uses the first dim entries of z and faults if z is shorter. o is passed through to the sections
// that read signs from it.
double Cec2017::hybrid_fitness(std::uint32_t fid, std::size_t dim, std::span<const double> z,
                               std::span<const double> o) {
    const std::span<const cec::Section> sections = hybrid_spec(fid);
    if (z.size() < dim) core::index_fault(z.size(), z.size());
    std::vector<double> scratch(dim);
    return cec::hybrid_value(sections, z.first(dim), o, scratch.data());
}

double Cec2017::value(std::span<const double> x, cec::Scratch& s) const {
    const cec::FunctionData& d = data();
    const cec::MatrixView m = d.rotation_view();
    // Each call overwrites s.b and returns a span over the entries written there. Callers must
    // finish with one result before asking for another.
    const auto rotated = [&](double scale) {
        return std::span<const double>(
            s.b, cec::shift_scale_rotate_into(x, d.shift, scale, m, true, s.a, s.b));
    };
    switch (fid()) {
        case 1: return cec::bent_cigar_base(rotated(1.0));
        case 3: return cec::zakharov_base(rotated(1.0));
        case 4: return cec::rosenbrock_base(rotated(0.02048));
        case 5:
        // F5 and F8 share this computation and differ only in the data loaded for each fid.
        case 8: return cec::rastrigin_base(rotated(0.0512));
        case 6: {
            // F6 passes rotate = false, so the loaded rotation is not applied.
            const std::size_t n = cec::shift_scale_rotate_into(x, d.shift, 1.0, m, false, s.a, s.b);
            return cec::schaffer_f7_base({s.b, n});
        }
        case 7: {
            // F7 scales by 0.1 without rotating here. The rotation matrix and shift are handed to
            // lunacek_bi_rastrigin with the point.
            const std::size_t n = cec::shift_scale_rotate_into(x, d.shift, 0.1, m, false, s.a, s.b);
            return cec::lunacek_bi_rastrigin({s.b, n}, d.shift, &m);
        }
        case 9: {
            const std::span<const double> z = rotated(1.0);
            // F9 subtracts 1 from each rotated entry into s.c before f5_base. For example, a
            // rotated entry of 1 becomes 0.
            for (std::size_t i = 0; i < z.size(); ++i) s.c[i] = z[i] - 1.0;
            return cec::f5_base({s.c, z.size()});
        }
        case 10: return cec::schwefel_base(rotated(10.0));
        // fid 11 and above falls through to the range tests below. fid 2 never arrives here
        // because make refuses it.
        default: break;
    }
    if (fid() >= 11 && fid() <= 20) {
        const std::size_t n = cec::hybrid_input(x, d.shift, m, d.shuffle, s.a, s.b, s.c);
        // Unlike 2014, the shift vector goes in as the sign source for sections that read one.
        return cec::hybrid_value(hybrid_spec(fid()), {s.c, n}, d.shift, s.d);
    }
    if (fid() >= 21 && fid() <= 28) return cec::composition_value(kCompositions[fid() - 21], d, x, s);
    if (fid() == 29 || fid() == 30)
        return cec::composition_of_hybrids_value(kHybridCompositions[fid() - 29], d, x, s);
    // Reached only by an fid that make would have refused.
    core::fault("Cec2017::new rejects fid outside {1,3..=30}, got " + std::to_string(fid()));
}

}  // namespace movra::problems
