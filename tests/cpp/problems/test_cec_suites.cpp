/*
 * Exercises the CEC 2014, 2017 and 2022 problem classes through one table, suites(), that
 * describes each suite by its ids, dimensions, factory, optimum and validity rule. Most tests loop
 * over every buildable (suite, fid, dim) triple. must turns a refusal into a test failure, eval
 * wraps one point in a one-genotype batch, and uniform_point gives reproducible points in [-100,
 * 100). Later tests fix the refusal texts, direct evaluation, batch shape handling, identical bits
 * with and without wide vectors, shared data, and each suite's hybrid and quirk arithmetic,
 * rebuilt from the shared base functions. Message texts are compared verbatim, so any change to a
 * message must be made here too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/fault.hpp"
#include "core/math.hpp"
#include "problems/bbob_transforms.hpp"
#include "problems/cec2014.hpp"
#include "problems/cec2017.hpp"
#include "problems/cec2022.hpp"

using namespace movra;
using namespace movra::problems;
using V = std::vector<double>;
namespace math = movra::core::math;

namespace {

// The value evaluate_batch and eval_one return for a point of the wrong shape.
const double kInf = std::numeric_limits<double>::infinity();

// One suite seen through what every suite offers.
struct Suite {
    const char* name;
    std::vector<std::uint32_t> fids;
    std::vector<std::size_t> dims;
    // The problem, or the refusal's text.
    std::function<std::variant<std::shared_ptr<core::Problem>, std::string>(std::uint32_t, std::size_t)> make;
    std::function<double(std::uint32_t)> f_star;
    // Filters out pairs the suite refuses by design, namely CEC 2022 fids 6-8 at D = 2. The loops
    // use it so they try only buildable pairs.
    bool (*valid)(std::uint32_t fid, std::size_t dim);
    // The first composition fid. The bias test uses it to choose between exact comparison and a
    // relative tolerance.
    std::uint32_t first_composition;
};

// On success, the built value is moved into a shared_ptr<P> and converted to the base pointer, so
// P must derive from core::Problem.
template <class P>
std::variant<std::shared_ptr<core::Problem>, std::string> build(std::uint32_t fid, std::size_t dim) {
    auto r = P::make(fid, dim);
    if (!r) return r.error().display();
    return std::shared_ptr<core::Problem>(std::make_shared<P>(std::move(r).value()));
}

// Includes both ends, so range(1, 30) yields 30 ids.
std::vector<std::uint32_t> range(std::uint32_t lo, std::uint32_t hi) {
    std::vector<std::uint32_t> v;
    for (std::uint32_t f = lo; f <= hi; ++f) v.push_back(f);
    return v;
}

// A function-local static, built once on first use. Positions 0, 1 and 2 are the suite indices
// used by RefusalsAndTheirTexts. The 2017 list is 1 followed by 3-30, which is 29 ids with the
// withdrawn F2 left out.
const std::vector<Suite>& suites() {
    static const std::vector<Suite> all = {
        {"cec2014", range(1, 30), {10, 30}, build<Cec2014>, Cec2014::f_star,
         [](std::uint32_t, std::size_t) { return true; }, 23},
        {"cec2017", [] { auto v = range(3, 30); v.insert(v.begin(), 1); return v; }(), {10, 30},
         build<Cec2017>, Cec2017::f_star, [](std::uint32_t, std::size_t) { return true; }, 21},
        {"cec2022", range(1, 12), {2, 10, 20}, build<Cec2022>, Cec2022::f_star,
         [](std::uint32_t fid, std::size_t dim) { return !(dim == 2 && fid >= 6 && fid <= 8); }, 9},
    };
    return all;
}

// Returns null after recording the failure, so the caller's ASSERT_TRUE stops the test instead of
// dereferencing it.
std::shared_ptr<core::Problem> must(const Suite& s, std::uint32_t fid, std::size_t dim) {
    auto r = s.make(fid, dim);
    if (auto* e = std::get_if<std::string>(&r)) {
        ADD_FAILURE() << s.name << " " << fid << " " << dim << ": " << *e;
        return nullptr;
    }
    return std::get<0>(r);
}

double eval(const core::Problem& p, const V& x) {
    // One genotype holding one float block: the shape every suite expects.
    const std::vector<core::Genotype> batch{{core::BlockValues::floats(x)}};
    return p.evaluate_batch(batch).at(0);
}

// xorshift64 with shifts 13, 7 and 17. Adding 1 after the multiply means seed 0 starts from state
// 1, not the all-zero state that xorshift cannot leave.
V uniform_point(std::size_t dim, std::uint64_t seed) {
    V x(dim);
    std::uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
    for (double& v : x) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        // The top 53 bits times 2^-53 give a value in [0, 1), which is then mapped to [-100, 100).
        v = static_cast<double>(s >> 11) * 0x1.0p-53 * 200.0 - 100.0;
    }
    return x;
}

// Tests append the rejected dimension to this shared prefix.
const std::string kDim1030_2014 =
    "dim must be one of {10,30} (only the D=10 and D=30 files of the CEC 2014 input_data set are "
    "compiled in -- the official suite also supports 2,20,50,100), got ";

}  // namespace

// Each buildable pair must expose exactly one float block over [-100, 100]^D, report f_star as its
// optimum, and give a finite value at a random point.
TEST(CecSuites, EveryFunctionBuildsAtEverySupportedDimension) {
    for (const Suite& s : suites())
        for (std::uint32_t fid : s.fids)
            for (std::size_t dim : s.dims) {
                if (!s.valid(fid, dim)) continue;
                auto p = must(s, fid, dim);
                ASSERT_TRUE(p);
                const auto& blocks = p->space().blocks();
                ASSERT_EQ(blocks.size(), 1u);
                EXPECT_EQ(blocks[0], core::Block::float_block(-100.0, 100.0, dim));
                EXPECT_EQ(p->optimum(), s.f_star(fid)) << s.name << " " << fid;
                EXPECT_TRUE(std::isfinite(eval(*p, uniform_point(dim, fid))));
            }
}

TEST(CecSuites, RefusalsAndTheirTexts) {
    const std::string w2017 =
        "fid 2 (\"Sum of Different Powers\") was officially withdrawn from the CEC 2017 suite; the "
        "reference C's own case 2 prints \"Error: This function (F2) has been deleted\" and leaves "
        "its result unset -- movra returns this dedicated error instead, never a garbage f64 "
        "(module doc's F2 ruling section has the full quoted C and probe transcript)";
    const std::string fid2014 =
        "fid must be in 1..=30 (the full CEC 2014 suite: unimodal + simple-multimodal functions "
        "1-16, hybrid functions 17-22, composition functions 23-30), got ";
    const std::string fid2017 =
        "fid must be 1 or in 3..=30 (the full CEC 2017 suite: unimodal F1/F3, simple-multimodal "
        "F4-F10, hybrid F11-F20, composition F21-F30), got ";
    const std::string fid2022 = "fid must be in 1..=12 (the CEC 2022 12-function table), got ";
    const std::string dim2022 =
        "dim must be one of {2,10,20} (the report's supported dimensions -- the vendored "
        "input_data files ship only these), got ";
    // The hybrid-at-D=2 text differs only in the fid it names.
    const auto hyb2 = [](int fid) {
        return "fid " + std::to_string(fid) +
               " (a hybrid function, fid 6-8) is not defined for dim=2 -- mirrors the official C "
               "reference's own guard (\"nx==2&&(func_num==6||func_num==7||func_num==8)\") and the "
               "vendored data (no shuffle_data_{6,7,8}_D2.txt exists upstream); use dim 10 or 20";
    };
    // suite indexes suites(): 0 is 2014, 1 is 2017 and 2 is 2022. Cases such as (0, 0, 20) and (2,
    // 13, 5) show that the fid is checked before the dimension. (1, 2, 20) shows that the
    // withdrawal wins over a bad dimension.
    const struct {
        int suite;
        std::uint32_t fid;
        std::size_t dim;
        std::string text;
    } cases[] = {
        {0, 0, 10, fid2014 + "0"},
        {0, 31, 10, fid2014 + "31"},
        {0, 0, 20, fid2014 + "0"},  // fid first
        {0, 1, 20, kDim1030_2014 + "20"},
        {0, 30, 2, kDim1030_2014 + "2"},
        {1, 2, 10, w2017},
        {1, 2, 20, w2017},  // withdrawn whatever the dimension
        {1, 0, 10, fid2017 + "0"},
        {1, 31, 10, fid2017 + "31"},
        {1, 5, 20,
         "dim must be one of {10,30} (only the D=10 and D=30 files of the CEC 2017 input_data set "
         "are compiled in -- the official suite also supports 2,20,50,100), got 20"},
        {2, 0, 10, fid2022 + "0"},
        {2, 13, 10, fid2022 + "13"},
        {2, 13, 5, fid2022 + "13"},
        {2, 1, 5, dim2022 + "5"},
        {2, 1, 30, dim2022 + "30"},
        {2, 6, 2, hyb2(6)},
        {2, 7, 2, hyb2(7)},
        {2, 8, 2, hyb2(8)},
    };
    // Every case must be refused, and its text must match exactly.
    for (const auto& c : cases) {
        auto r = suites()[c.suite].make(c.fid, c.dim);
        ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.suite << " " << c.fid << " " << c.dim;
        EXPECT_EQ(std::get<std::string>(r), c.text);
    }
    // The cases themselves.
    EXPECT_EQ(Cec2014::make(0, 20).error().kind(), Cec2014Error::Kind::InvalidFid);
    EXPECT_EQ(*Cec2014::make(1, 20).error().get_if<cec2014_error::InvalidDim>(),
              cec2014_error::InvalidDim{20});
    EXPECT_EQ(Cec2017::make(2, 10).error().kind(), Cec2017Error::Kind::Withdrawn);
    EXPECT_EQ(Cec2022::make(7, 2).error(), Cec2022Error(cec2022_error::HybridAtDim2{7}));
}

TEST(CecSuites, FStarAndDirectEvaluation) {
    // checked_f_star returns the optimum or the same error make would give for that fid.
    EXPECT_EQ(*Cec2014::checked_f_star(30), 3000.0);
    EXPECT_EQ(Cec2014::checked_f_star(31).error().display(), Cec2014::make(31, 10).error().display());
    EXPECT_EQ(Cec2017::checked_f_star(2).error().kind(), Cec2017Error::Kind::Withdrawn);
    EXPECT_EQ(*Cec2017::checked_f_star(1), 100.0);
    // checked_f_star takes no dimension, so a hybrid that is refused at D = 2 still has its
    // optimum.
    EXPECT_EQ(*Cec2022::checked_f_star(6), 1800.0);  // a hybrid, valid at dimension 10
    EXPECT_EQ(*Cec2022::checked_f_star(12), 2700.0);
    EXPECT_EQ(Cec2022::checked_f_star(13).error().kind(), Cec2022Error::Kind::InvalidFid);
    const double table[12] = {300, 400, 600, 800, 900, 1800, 2000, 2200, 2300, 2400, 2600, 2700};
    for (std::uint32_t fid = 1; fid <= 12; ++fid) EXPECT_EQ(Cec2022::f_star(fid), table[fid - 1]);
    // The unchecked f_star throws a Fault for an unknown fid, where checked_f_star would return an
    // error.
    EXPECT_THROW(Cec2022::f_star(13), core::Fault);

    // One point: the suite's refusal first, then the length.
    EXPECT_EQ(Cec2022::evaluate(1, 10, V(9, 0.0)).error().display(),
              "x must have exactly 10 coordinates (dim=10), got 9");
    // A bad dimension is reported before the point length is looked at, so (1, 5) with 9
    // coordinates gives the make error.
    EXPECT_EQ(Cec2022::evaluate(1, 5, V(9, 0.0)).error().display(), Cec2022::make(1, 5).error().display());
    // Refusals from building map to the Build kind; a wrong coordinate count maps to PointLength.
    EXPECT_EQ(Cec2017::evaluate(2, 10, V(10, 0.0)).error().kind(),
              cec::EvaluateError<Cec2017Error>::Kind::Build);
    EXPECT_EQ(Cec2014::evaluate(3, 30, V(31, 0.0)).error().kind(),
              cec::EvaluateError<Cec2014Error>::Kind::PointLength);
    const V x = uniform_point(10, 3);
    // Direct evaluation must give the same bits as building the problem and calling eval_one.
    EXPECT_EQ(*Cec2014::evaluate(23, 10, x), Cec2014::make(23, 10)->eval_one(x));
    EXPECT_EQ(*Cec2017::evaluate(13, 10, x), Cec2017::make(13, 10)->eval_one(x));
    // Not clipped, not checked for finiteness.
    V nan_point = x;
    nan_point[4] = std::nan("");
    // NaN passes through to the result instead of faulting.
    EXPECT_TRUE(std::isnan(*Cec2022::evaluate(4, 10, nan_point)));
    V far = x;
    far[0] = 1e4;
    // A coordinate outside [-100, 100] is evaluated as given, not clipped.
    EXPECT_TRUE(std::isfinite(*Cec2014::evaluate(1, 10, far)));
}

// Simple and hybrid functions at their shift, compositions at their first
// component's shift: z is zero where the value counts, so what is left is the
// bias (the other components' weights are below 1e-90).
TEST(CecSuites, EveryFunctionGivesItsBiasAtItsFirstShift) {
    for (const Suite& s : suites())
        for (std::uint32_t fid : s.fids)
            for (std::size_t dim : s.dims) {
                if (!s.valid(fid, dim)) continue;
                // Composition is decided by id alone, from the suite's first_composition onward.
                const bool composition = fid >= s.first_composition;
                auto p = must(s, fid, dim);
                ASSERT_TRUE(p);
                // The first shift: the function's own, or its first component's.
                V o;
                // Only the cast matching the problem's concrete class succeeds. For compositions,
                // data().shift is the first component's shift.
                if (auto* q = dynamic_cast<const Cec2014*>(p.get())) o = q->data().shift;
                if (auto* q = dynamic_cast<const Cec2017*>(p.get())) o = q->data().shift;
                if (auto* q = dynamic_cast<const Cec2022*>(p.get())) o = q->data().shift;
                ASSERT_EQ(o.size(), dim);
                const double v = eval(*p, o);
                const double want = s.f_star(fid);
                // CEC 2017 F9 evaluates Levy at M (x - o) - 1. Its value at o must exceed the bias
                // by more than 1.
                if (s.name == std::string("cec2017") && fid == 9) {
                    // Levy at M (x - o) - 1: the minimum is elsewhere.
                    EXPECT_GT(v, want + 1.0);
                    continue;
                }
                // Only CEC 2017 F1-F10 and CEC 2022 F1-F5 must hit the bias bit for bit. Every
                // other function must land within a relative 1e-8 of it.
                const bool exact = !composition &&
                                   ((s.name == std::string("cec2017") && fid <= 10) ||
                                    (s.name == std::string("cec2022") && fid <= 5));
                if (exact)
                    EXPECT_EQ(v, want) << s.name << " f" << fid << " D" << dim;
                else
                    EXPECT_NEAR(v, want, 1e-8 * want) << s.name << " f" << fid << " D" << dim;
            }
}

TEST(CecSuites, GenotypesOfTheWrongShapeGiveInfinity) {
    for (const Suite& s : suites()) {
        // The last id of each suite is buildable at D = 10, including CEC 2022 F12.
        auto p = must(s, s.fids.back(), 10);
        ASSERT_TRUE(p);
        const V x = uniform_point(10, 11);
        // The cases are a good point, one coordinate too few, an int block, an empty genotype, and
        // a good point followed by an extra block.
        const std::vector<core::Genotype> batch = {
            {core::BlockValues::floats(x)},
            {core::BlockValues::floats(V(9, 0.0))},
            {core::BlockValues::ints(std::vector<std::int64_t>(10, 0))},
            {},
            {core::BlockValues::floats(x), core::BlockValues::ints({1, 2})},  // later blocks ignored
        };
        const V out = p->evaluate_batch(batch);
        ASSERT_EQ(out.size(), 5u);
        EXPECT_TRUE(std::isfinite(out[0]));
        EXPECT_EQ(out[1], kInf);
        EXPECT_EQ(out[2], kInf);
        EXPECT_EQ(out[3], kInf);
        // Blocks after the first are ignored, so this must be the same bits as the plain point.
        EXPECT_EQ(out[4], out[0]);
        // An empty batch gives an empty result, not a fault.
        EXPECT_TRUE(p->evaluate_batch({}).empty());
    }
    // eval_one applies the same length rule and returns infinity.
    EXPECT_EQ(Cec2017::make(1, 10)->eval_one(V(9, 0.0)), kInf);
}

TEST(CecSuites, BatchesOfPointsMatchOnePointAtATime) {
    for (std::size_t dim : {10u, 30u}) {
        V points;
        for (int p = 0; p < 5; ++p) {
            const V x = uniform_point(dim, 100 + p);
            points.insert(points.end(), x.begin(), x.end());
        }
        // These ids exist in both suites: 7 is simple, 19 is a hybrid, and 27 and 30 are
        // compositions. Point p starts at offset p * dim in the flat buffer.
        for (std::uint32_t fid : {7u, 19u, 27u, 30u}) {
            const Cec2014 a = *Cec2014::make(fid, dim);
            const Cec2017 b = *Cec2017::make(fid, dim);
            V out_a(5), out_b(5);
            a.eval_points(points, out_a);
            b.eval_points(points, out_b);
            for (std::size_t p = 0; p < 5; ++p) {
                const std::span<const double> x(points.data() + p * dim, dim);
                EXPECT_EQ(out_a[p], a.eval_one(x));
                EXPECT_EQ(out_b[p], b.eval_one(x));
            }
        }
    }
    const Cec2022 c = *Cec2022::make(12, 20);
    // 40 values are two points of dimension 20, with one output slot each.
    V points = uniform_point(40, 5), out(2);
    c.eval_points(points, out);
    EXPECT_EQ(out[1], c.eval_one(std::span<const double>(points).subspan(20)));
    // An output span shorter than the number of points faults.
    EXPECT_THROW(c.eval_points(points, std::span<double>(out.data(), 1)), core::Fault);
}

// The matrix products run four rows per vector where the processor has the
// wider unit; the values are the same bits either way.
TEST(CecSuites, WideVectorsGiveTheSameBits) {
    std::vector<std::pair<std::shared_ptr<core::Problem>, V>> cases;
    for (const Suite& s : suites())
        for (std::uint32_t fid : s.fids)
            for (std::size_t dim : s.dims)
                if (s.valid(fid, dim)) cases.push_back({must(s, fid, dim), uniform_point(dim, fid * dim)});
    std::vector<double> wide;
    for (const auto& [p, x] : cases) wide.push_back(eval(*p, x));
    // This is a process-wide switch. The checks in the loop do not return early, so it is always
    // turned back on for the tests that follow.
    core::math::allow_wide_vectors(false);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(eval(*cases[i].first, cases[i].second), wide[i]) << i;
    core::math::allow_wide_vectors(true);
    // And the same as the plain row-by-row product of the definition.
    const V x = uniform_point(30, 1);
    const Cec2014 f1 = *Cec2014::make(1, 30);
    // Clearing columns leaves only the row form of the matrix, so the product is computed one row
    // at a time. 100 is the bias of CEC 2014 F1.
    cec::MatrixView rows_only = f1.data().rotation_view();
    rows_only.columns = nullptr;
    EXPECT_EQ(f1.eval_one(x), 100.0 + cec::elliptic_base(cec::shift_scale_rotate(x, f1.data().shift, 1.0, rows_only, true)));
}

TEST(CecSuites, DataIsReadOncePerProcessAndShared) {
    const Cec2014 a = *Cec2014::make(23, 30);
    const Cec2014 b = *Cec2014::make(23, 30);
    // Two problems built from the same key point at one data object.
    EXPECT_EQ(&a.data(), &b.data());
    EXPECT_EQ(a.data().components, 5u);
    // CEC 2014 F23 has 5 components. Its shift is the first 30 values of the stacked component
    // shifts, and its single-matrix field stays empty.
    EXPECT_EQ(a.data().shift, V(a.data().comp_shifts.begin(), a.data().comp_shifts.begin() + 30));
    EXPECT_TRUE(a.data().rotation.empty());
    // Threads building the same functions at once all see one copy.
    std::vector<const cec::FunctionData*> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &seen] { seen[t] = &Cec2017::make(29, 30)->data(); });
    for (auto& th : threads) th.join();
    for (const auto* d : seen) EXPECT_EQ(d, seen[0]);
}

TEST(Cec2014, HybridSectionsAndTheirSizes) {
    const struct {
        std::uint32_t fid;
        std::vector<std::size_t> d10, d30;
    } cases[] = {
        {17, {3, 3, 4}, {9, 9, 12}},          {18, {3, 3, 4}, {9, 9, 12}},
        {19, {2, 2, 3, 3}, {6, 6, 9, 9}},     {20, {2, 2, 3, 3}, {6, 6, 9, 9}},
        {21, {1, 2, 2, 2, 3}, {3, 6, 6, 6, 9}}, {22, {1, 2, 2, 2, 3}, {3, 6, 6, 6, 9}},
    };
    // Sizes as the hybrid sees them: a vector that is zero except in one
    // section has the value of that section alone.
    using HC = cec2014::HybridComponent;
    // One row per hybrid 17-22, indexed by fid - 17, listing its base functions in section order.
    const std::vector<std::vector<HC>> comps = {
        {HC::Schwefel, HC::Rastrigin, HC::Elliptic},
        {HC::BentCigar, HC::HGBat, HC::Rastrigin},
        {HC::Griewank, HC::Weierstrass, HC::Rosenbrock, HC::EScaffer6},
        {HC::HGBat, HC::Discus, HC::GrieRosen, HC::Rastrigin},
        {HC::EScaffer6, HC::HGBat, HC::Rosenbrock, HC::Schwefel, HC::Elliptic},
        {HC::Katsuura, HC::HappyCat, HC::GrieRosen, HC::Schwefel, HC::Ackley},
    };
    for (const auto& c : cases)
        for (std::size_t dim : {10u, 30u}) {
            const auto& sizes = dim == 10 ? c.d10 : c.d30;
            const auto& cs = comps[c.fid - 17];
            const V y = uniform_point(dim, c.fid);
            double want = 0.0;
            std::size_t off = 0;
            // Each section takes the next sizes[k] entries of y, scales them by its base
            // function's factor and adds that function's value. For example, F17 at D = 10 uses
            // Schwefel on y[0..3), Rastrigin on y[3..6) and Elliptic on y[6..10).
            for (std::size_t k = 0; k < sizes.size(); ++k) {
                V part(y.begin() + off, y.begin() + off + sizes[k]);
                for (double& v : part) v *= cec2014::scale(cs[k]);
                want += cec2014::eval(cs[k], part);
                off += sizes[k];
            }
            // The section sizes must add up to the dimension.
            EXPECT_EQ(off, dim);
            EXPECT_EQ(Cec2014::hybrid_fitness(c.fid, dim, y), want) << c.fid << " " << dim;
        }
    // A fid outside 17-22 is not a hybrid, so hybrid_fitness faults.
    EXPECT_THROW(Cec2014::hybrid_fitness(16, 10, V(10, 0.0)), core::Fault);
    // The suite's components are the shared base functions but Zakharov.
    EXPECT_THROW(cec2014::scale(HC::Zakharov), core::Fault);
}

TEST(Cec2014, UnrotatedRastriginChangesOneTermPerCoordinate) {
    const Cec2014 f8 = *Cec2014::make(8, 10);
    const Cec2014 f9 = *Cec2014::make(9, 10);
    V x = uniform_point(10, 8);
    const double a = f8.eval_one(x);
    const double a9 = f9.eval_one(x);
    // F8 is not rotated, so z[3] is (x[3] - o[3]) * 0.0512. Moving x[3] by 0.37 changes only that
    // term of the sum, and the change equals the one-term Rastrigin difference.
    const double old_z = (x[3] - f8.data().shift[3]) * 0.0512;
    x[3] += 0.37;
    const double new_z = (x[3] - f8.data().shift[3]) * 0.0512;
    const double delta = cec::rastrigin_base(V{new_z}) - cec::rastrigin_base(V{old_z});
    EXPECT_NEAR(f8.eval_one(x) - a, delta, 1e-9);
    // The rotated one moves every term.
    EXPECT_GT(std::fabs((f9.eval_one(x) - a9) - delta), 1e-3);
    EXPECT_EQ(f8.data().rotation.size(), 100u);  // loaded though not applied
}

TEST(Cec2017, QuirksKeptFromTheReferenceCode) {
    const V x = uniform_point(10, 17);
    // F6: Schaffer F7 of x - o, rotation unused.
    const Cec2017 f6 = *Cec2017::make(6, 10);
    V d(10);
    for (std::size_t i = 0; i < 10; ++i) d[i] = x[i] - f6.data().shift[i];
    // The bias 600 is added to Schaffer F7 of the plain difference, and no scaling or rotation is
    // used.
    EXPECT_EQ(f6.eval_one(x), 600.0 + cec::schaffer_f7_base(d));
    // F8: F5's computation on F8's data.
    const Cec2017 f8 = *Cec2017::make(8, 10);
    // F8 repeats F5's arithmetic, with scale 0.0512 and its rotation, but on F8's own shift and
    // matrix.
    const cec::MatrixView m8 = f8.data().rotation_view();
    EXPECT_EQ(f8.eval_one(x),
              800.0 + cec::rastrigin_base(cec::shift_scale_rotate(x, f8.data().shift, 0.0512, m8, true)));
    // F9: Levy at M (x - o) - 1.
    const Cec2017 f9 = *Cec2017::make(9, 10);
    V z = cec::shift_scale_rotate(x, f9.data().shift, 1.0, f9.data().rotation_view(), true);
    for (double& v : z) v -= 1.0;
    EXPECT_EQ(f9.eval_one(x), 900.0 + cec::f5_base(z));
    // F7: bi-Rastrigin of (x - o) / 10 with the signs of o and the rotation.
    const Cec2017 f7 = *Cec2017::make(7, 10);
    const cec::MatrixView m7 = f7.data().rotation_view();
    // Scale 0.1 with the rotation. The shift is passed again so the bi-Rastrigin can take its
    // signs from o.
    EXPECT_EQ(f7.eval_one(x),
              700.0 + cec::lunacek_bi_rastrigin(
                          cec::shift_scale_rotate(x, f7.data().shift, 0.1, m7, false),
                          f7.data().shift, &m7));
}

TEST(Cec2017, BuggySectionsReadOutsideTheirSlice) {
    const V y = uniform_point(10, 99);
    V o = uniform_point(10, 98);
    const auto part = [&](std::size_t from, std::size_t n, double scale) {
        V p(y.begin() + from, y.begin() + from + n);
        for (double& v : p) v *= scale;
        return p;
    };
    // F14 at D = 10: sections 2/2/2/4; the Schaffer section reads y[0..2],
    // the entries of the Elliptic section.
    const double f14 = cec::elliptic_base(part(0, 2, 1.0)) + cec::ackley_base(part(2, 2, 1.0)) +
                       cec::schaffer_f7_base(part(0, 2, 1.0)) +
                       cec::rastrigin_base(part(6, 4, 0.0512));
    EXPECT_EQ(Cec2017::hybrid_fitness(14, 10, y, o), f14);
    // F13 at D = 10: sections 3/3/4; the bi-Rastrigin section takes its signs
    // from o[0..4], the first entries of the whole shift.
    const V sign_source(o.begin(), o.begin() + 4);
    // The sections are Bent Cigar on y[0..3), Rosenbrock on y[3..6) scaled by 0.02048, and
    // bi-Rastrigin on y[6..10) scaled by 0.1, which takes its signs from the first four entries of
    // o.
    const double f13 = cec::bent_cigar_base(part(0, 3, 1.0)) +
                       cec::rosenbrock_base(part(3, 3, 0.02048)) +
                       cec::lunacek_bi_rastrigin(part(6, 4, 0.1), sign_source, nullptr);
    EXPECT_EQ(Cec2017::hybrid_fitness(13, 10, y, o), f13);
    o[0] = -o[0];
    // Flipping the sign of o[0] changes the value, which shows where the signs come from.
    EXPECT_NE(Cec2017::hybrid_fitness(13, 10, y, o), f13);
    // The Buggy components have no value of their own.
    EXPECT_THROW(cec2017::eval(cec2017::HybridComponent::SchafferF7Buggy, y), core::Fault);
    EXPECT_THROW(cec2017::eval(cec2017::HybridComponent::BiRastriginBuggy, y), core::Fault);
    EXPECT_THROW(Cec2017::hybrid_fitness(21, 10, y, o), core::Fault);
    EXPECT_EQ(cec2017::eval(cec2017::HybridComponent::Zakharov, y), cec::zakharov_base(y));
}

TEST(Cec2022, WorkedValues) {
    // F3 at D = 2: (sqrt(s) + sqrt(s) sin^2(50 s^0.2))^2 with s = |x - o|.
    const Cec2022 f3 = *Cec2022::make(3, 2);
    const V x = {12.5, -40.0};
    const double d0 = x[0] - f3.data().shift[0], d1 = x[1] - f3.data().shift[1];
    const double s = math::sqrt(d0 * d0 + d1 * d1);
    const double u = math::sin(math::pow(s, 0.2) * 50.0);
    const double r = math::sqrt(s);
    // DOUBLE_EQ allows a few units of last-place difference between the rebuilt formula and the
    // library's value.
    EXPECT_DOUBLE_EQ(f3.eval_one(x), (r + r * u * u) * (r + r * u * u) + 600.0);
    // F7 at D = 10: the Schaffer section reads y[0..2], overlapping the HGBat
    // and Katsuura sections (sizes 1/2/2/2/1/2).
    const Cec2022 f7 = *Cec2022::make(7, 10);
    const V p = uniform_point(10, 7);
    V tmp(10), zz(10), y(10);
    // hybrid_input writes into three caller-provided buffers of length 10, and only y is used
    // below.
    cec::hybrid_input(p, f7.data().shift, f7.data().rotation_view(), f7.data().shuffle, tmp.data(),
                      zz.data(), y.data());
    const auto part = [&](std::size_t from, std::size_t n, double scale) {
        V q(y.begin() + from, y.begin() + from + n);
        for (double& v : q) v *= scale;
        return q;
    };
    // The sections are 1/2/2/2/1/2, adding up to 10: HGBat on y[0], Katsuura on y[1..3), Ackley on
    // y[3..5), Rastrigin on y[5..7) and Schwefel on y[7]. The sixth section reads y[0..2). The sum
    // is parenthesised left to right so exact equality can hold.
    const double want = ((((cec::hgbat_base(part(0, 1, 0.05)) + cec::katsuura_base(part(1, 2, 0.05))) +
                           cec::ackley_base(part(3, 2, 1.0))) +
                          cec::rastrigin_base(part(5, 2, 0.0512))) +
                         cec::schwefel_base(part(7, 1, 10.0))) +
                        cec::schaffer_f7_base(part(0, 2, 1.0));
    EXPECT_EQ(f7.eval_one(p), want + 2000.0);
    // Compositions exist at D = 2.
    for (std::uint32_t fid = 9; fid <= 12; ++fid) EXPECT_TRUE(Cec2022::make(fid, 2));
    EXPECT_EQ(Cec2022::make(12, 2)->optimum(), 2700.0);
    EXPECT_EQ(cec2022::composition_size(12), 6u);
}
