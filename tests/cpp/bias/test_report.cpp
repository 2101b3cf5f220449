// The bias report: the verdict table on hand-made results (the worked
// example, the dimension a row shows, the n/a cells), its defaults, and whole
// reports: both scans in order, their failures, bit-for-bit repetition.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "bias/report.hpp"
#include "support_bias.hpp"

namespace {

using namespace movra;
using bias::BiasReportConfig;
using bias::CentralBiasResult;
using bias::StructuralBiasResult;
using stats::uniformity::AdResult;
using stats::uniformity::KsResult;

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The signature row is the same fixed fourth row in every table.
const std::string kSignatureRow =
    "Signature (Rajwar-Deep) & -- & -- & not run: the Rajwar-Deep method could not be pinned "
    "from accessible sources \\\\";

// Only the per-dimension results and the Holm counters are set; the other fields keep their
// defaults.
StructuralBiasResult structural(std::vector<KsResult> ks, std::vector<AdResult> ad,
                                std::size_t rejections_ks, std::size_t rejections_ad) {
    StructuralBiasResult r;
    r.per_dim_ks = std::move(ks);
    r.per_dim_ad = std::move(ad);
    r.holm_rejections_ks = rejections_ks;
    r.holm_rejections_ad = rejections_ad;
    return r;
}

// Only w, p and detail are set; the report reads the central verdict from whether detail is
// present.
CentralBiasResult central(double w, double p, std::optional<std::string> detail = std::nullopt) {
    CentralBiasResult r;
    r.wilcoxon.w_statistic = w;
    r.wilcoxon.p_value = p;
    r.detail = std::move(detail);
    return r;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Line 5, 6 or 7 (1-based) of the table.
std::string row(const StructuralBiasResult& s, const CentralBiasResult& c, std::size_t line) {
    // at() throws std::out_of_range when the table has fewer lines than asked for.
    return lines(bias::report::latex_summary(s, c)).at(line - 1);
}

TEST(LatexSummary, TheWorkedExample) {
    // Holm adjustment of KS raw p-values (0.004, 0.8) gives (0.008, 0.8), and of AD (0.18, 0.56)
    // gives (0.36, 0.56). Each row shows the dimension with the smallest raw p.
    const auto s = structural({{0.21, 0.004, 30}, {0.10, 0.8, 30}},
                              {{1.5, 0.18, 30}, {0.7, 0.56, 30}}, 1, 0);
    const std::string table = bias::report::latex_summary(s, central(120.0, 0.2));
    // Verdicts follow the rejection counters (1 for KS, 0 for AD), not the shown p. Statistics
    // print with three decimals in scientific form, and p-values print as fixed four-decimal math.
    EXPECT_EQ(table,
              "\\begin{tabular}{llll}\n"
              "\\toprule\n"
              "Test & Statistic & $p$ & Verdict \\\\\n"
              "\\midrule\n"
              "Structural bias (KS, Holm-corrected) & 2.100e-1 & $0.0080$ & evidence consistent "
              "with structural bias \\\\\n"
              "Structural bias (AD, Holm-corrected) & 1.500e0 & $0.3600$ & no evidence of "
              "structural bias \\\\\n"
              "Central bias (Wilcoxon) & 1.200e2 & $0.2000$ & no evidence of center-bias "
              "exploitation \\\\\n" +
                  kSignatureRow +
                  "\n"
                  "\\bottomrule\n"
                  "\\end{tabular}\n");
    // That is 10 lines, each ending in a newline.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 10);
}

TEST(LatexSummary, ARowShowsTheDimensionOfTheSmallestRawPValue) {
    const auto c = central(3.0, 0.01, "evidence");
    struct Case {
        std::vector<KsResult> ks;
        std::string row;
    };
    // For the tie case, raw (0.5, 0.5) gives adjusted (1.0, max(0.5, 1.0) = 1.0), so 1.0000 is
    // shown.
    const std::vector<Case> cases = {
        // Raw (0.02, 0.01) adjust to (0.02, 0.02): dimension 1 is shown.
        {{{0.3, 0.02, 9}, {0.4, 0.01, 9}}, "& 4.000e-1 & $0.0200$ &"},
        // Ties go to the first dimension.
        {{{0.3, 0.5, 9}, {0.4, 0.5, 9}}, "& 3.000e-1 & $1.0000$ &"},
        // A non-finite raw p-value: no adjustment, the smallest finite one.
        {{{0.3, kNan, 9}, {0.4, 0.3, 9}, {0.5, 0.2, 9}}, "& 5.000e-1 & $0.2000$ &"},
        {{{0.3, kInf, 9}, {0.4, 0.3, 9}}, "& 4.000e-1 & $0.3000$ &"},
        // None finite: dimension 0.
        {{{0.3, kNan, 9}, {0.4, kNan, 9}}, "& 3.000e-1 & n/a &"},
        {{{kNan, 0.5, 9}}, "& n/a & $0.5000$ &"},
        {{}, "& n/a & n/a &"},
    };
    for (const Case& k : cases) {
        const std::string line = row(structural(k.ks, {}, 0, 0), c, 5);
        // Every KS counter is 0, so the verdict reads no evidence even where the shown p is 0.02.
        EXPECT_EQ(line, "Structural bias (KS, Holm-corrected) " + k.row +
                            " no evidence of structural bias \\\\");
        // An empty AD vector leaves both cells n/a.
        EXPECT_EQ(row(structural(k.ks, {}, 0, 0), c, 6),
                  "Structural bias (AD, Holm-corrected) & n/a & n/a & no evidence of structural "
                  "bias \\\\");
    }
}

TEST(LatexSummary, VerdictsFollowTheCountersAndTheCentralDetail) {
    // A column touching a face: a2 = inf and p 0.
    const auto s = structural({{0.1, 0.9, 30}}, {{kInf, 0.0, 30}}, 0, 1);
    // The infinite statistic prints n/a, p = 0 prints normally, and the verdict comes from the AD
    // counter of 1.
    EXPECT_EQ(row(s, central(kNan, kNan), 6),
              "Structural bias (AD, Holm-corrected) & n/a & $0.0000$ & evidence consistent with "
              "structural bias \\\\");
    EXPECT_EQ(row(s, central(kNan, kNan), 7),
              "Central bias (Wilcoxon) & n/a & n/a & no evidence of center-bias exploitation \\\\");
    // Any detail text, whatever its content, turns the central verdict to evidence.
    EXPECT_EQ(row(s, central(12.0, 0.5, "evidence of center-bias exploitation: ..."), 7),
              "Central bias (Wilcoxon) & 1.200e1 & $0.5000$ & evidence consistent with "
              "center-bias exploitation \\\\");
    const std::string table = bias::report::latex_summary(s, central(kNan, kInf));
    // Non-finite numbers never leak into the table as NaN or nan text.
    EXPECT_EQ(table.find("NaN"), std::string::npos);
    EXPECT_EQ(table.find("nan"), std::string::npos);
    EXPECT_TRUE(table.ends_with("\\bottomrule\n\\end{tabular}\n"));
}

TEST(BiasReportConfig, Defaults) {
    const auto c = BiasReportConfig::make(10, 1000, 7);
    EXPECT_EQ(c.central_fids, (std::vector<std::uint32_t>{1, 4, 13}));
    EXPECT_EQ(c.central_instances, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(c.dim, 10u);
    EXPECT_EQ(c.budget, 1000u);
    EXPECT_EQ(c.seed, 7u);
    EXPECT_EQ(c.structural_runs, 30u);
    EXPECT_EQ(c.central_runs_per, 20u);
}

TEST(AssembleReport, MovesTheResultsInAndCopiesThePlotData) {
    // Copies are taken before the move so the moved-in fields can be compared against them.
    auto s = *bias::structural::scan_from_positions(
        bias::testing::rows({{0.1, 0.2}, {0.3, 0.4}, {0.5, 0.6}, {0.7, 0.8}, {0.9, 0.05}}), 2);
    auto c = *bias::central::scan_from_gaps({1, 2, 3, 4, 5}, {2, 4, 6, 8, 10});
    const auto s_copy = s;
    const auto c_copy = c;
    const auto report = bias::report::assemble_report(std::move(s), std::move(c), std::nullopt);
    bias::testing::expect_same(report.structural, s_copy);
    bias::testing::expect_same(report.central, c_copy);
    EXPECT_FALSE(report.signature.has_value());
    // The plot data holds its own copies of the positions and the gaps.
    EXPECT_EQ(report.plot_data.final_positions, s_copy.final_positions);
    EXPECT_EQ(report.plot_data.gap_centered, c_copy.gap_centered);
    EXPECT_EQ(report.plot_data.gap_shifted, c_copy.gap_shifted);
    EXPECT_EQ(report.latex_summary, bias::report::latex_summary(s_copy, c_copy));
}

// ---------------------------------------------------------------------------
// Whole reports

BiasReportConfig small(std::size_t dim) {
    // Six structural runs and 2 fids × 1 instance × 3 runs = 6 central triples keep whole reports
    // small.
    auto c = BiasReportConfig::make(dim, 60, 4);
    c.structural_runs = 6;
    c.central_fids = {1, 4};
    c.central_instances = {1};
    c.central_runs_per = 3;
    return c;
}

TEST(BiasReport, RunsTheStructuralScanThenTheCentralScan) {
    const auto spec = bias::testing::es_clamp(6, 60, 0.5);
    int calls = 0;
    auto report = bias::report::bias_report(spec, small(3), bias::testing::CountingCheck{&calls});
    ASSERT_TRUE(report) << report.error().display();
    // The scans make 6 structural runs, then two runs for each of the 6 central triples.
    EXPECT_EQ(calls, 6 + 2 * 6);
    // These configs restate small(3) in each scan's own field order, so the report must match
    // standalone scans.
    auto s = bias::structural::structural_bias_scan(spec, {3, 60, 4, 6});
    auto c = bias::central::central_bias_scan(spec, {{1, 4}, {1}, 3, 60, 4, 3});
    ASSERT_TRUE(s && c);
    bias::testing::expect_same(report->structural, *s);
    bias::testing::expect_same(report->central, *c);
    EXPECT_EQ(report->latex_summary, bias::report::latex_summary(*s, *c));
    EXPECT_FALSE(report->signature.has_value());

    // A second report without a check must give the same results bit for bit.
    auto again = bias::report::bias_report(spec, small(3));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->latex_summary, report->latex_summary);
    bias::testing::expect_same(again->structural, report->structural);
    bias::testing::expect_same(again->central, report->central);
}

TEST(BiasReport, FailsWithTheFirstFailingScan) {
    const auto spec = bias::testing::random_search(6, 60);
    // dim 1 suits the null problem but not BBOB: the structural runs are made
    // first.
    int calls = 0;
    // At dim 1 all 6 structural runs complete before the central scan's dim check fails.
    auto dim1 = bias::report::bias_report(spec, small(1), bias::testing::CountingCheck{&calls});
    ASSERT_FALSE(dim1);
    EXPECT_EQ(dim1.error().display(),
              "invalid bias-scan configuration: dim must be >= 2 (BBOB requires dim >= 2)");
    EXPECT_EQ(calls, 6);

    auto few = small(1);
    few.structural_runs = 4;
    calls = 0;
    // The structural scan refuses 4 runs before running anything, so the central scan is never
    // reached and the check is never called.
    auto four = bias::report::bias_report(spec, few, bias::testing::CountingCheck{&calls});
    ASSERT_FALSE(four);
    EXPECT_EQ(four.error().display(),
              "invalid bias-scan configuration: structural_bias_scan requires at least 5 runs, "
              "got 4");
    EXPECT_EQ(calls, 0);
}

}  // namespace
