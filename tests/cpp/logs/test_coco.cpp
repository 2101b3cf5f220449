/*
 * Tests coco_export, which writes IOH-read BBOB scenarios as COCO old-format archives, and
 * fmt_exp, its printf-style %e formatter. The archive has one folder per algorithm, one .info
 * index per function, and one .dat and .tdat file per function and dimension. Each CocoExport test
 * exports into "out" under a fresh folder and compares files byte for byte, checking grouping,
 * order, run selection and the refusals that come before any file is written. Forked children from
 * child_process.hpp kill themselves at steps of FolderLock::replace_together, or export
 * concurrently, to show an interrupted or racing export leaves one whole export. exported and
 * leftovers view the tree without the lock's dot-named bookkeeping, and list temporaries.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "logs/coco.hpp"
#include "logs/ioh_read.hpp"
#include "whole_files.hpp"

namespace fs = std::filesystem;
using namespace movra::logs;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Unlike points-derived counts, evals is given separately and defaults to 1000. It appears in the
// index as "instance:evals".
IohRun run_of(std::uint32_t instance, std::vector<EvalPoint> points,
              std::optional<double> f_opt = 0.0, std::uint64_t evals = 1000,
              std::optional<std::uint64_t> seed = 1, std::optional<std::uint64_t> budget = 1000) {
    IohRun r;
    r.instance = instance;
    r.evals = evals;
    r.seed = seed;
    r.budget = budget;
    r.f_opt = f_opt;
    r.points = std::move(points);
    return r;
}

// The function name follows the fid. The suite defaults to movra-bbob, the only suite the export
// accepts.
IohScenario scenario_of(std::string algo, std::uint32_t fid, std::uint64_t dim,
                        std::vector<IohRun> runs, std::string suite = "movra-bbob") {
    IohScenario s;
    s.algo = std::move(algo);
    s.suite = std::move(suite);
    s.fid = fid;
    s.function_name = "F" + std::to_string(fid);
    s.dim = dim;
    s.runs = std::move(runs);
    return s;
}

class CocoExport : public ::testing::Test {
protected:
    // out is only named, not created, so tests can check that a refused export leaves no folder
    // behind.
    void SetUp() override {
        base = fresh_test_folder("movra-coco");
        out = base / "out";
    }
    void TearDown() override { fs::remove_all(base); }

    // On failure it records the error's text and returns no paths, so the caller's comparisons
    // still run.
    std::vector<fs::path> export_ok(const std::vector<IohScenario>& scenarios) const {
        auto written = coco_export(scenarios, out);
        if (!written) ADD_FAILURE() << written.error().display();
        return written ? *written : std::vector<fs::path>{};
    }
    // Paths are made relative to out so the expected lists do not depend on the temporary folder's
    // location.
    std::vector<std::string> relative(const std::vector<fs::path>& paths) const {
        std::vector<std::string> rel;
        for (const auto& p : paths) rel.push_back(p.lexically_relative(out).string());
        return rel;
    }

    fs::path base, out;
};

}  // namespace

// The expected texts follow printf's %.*e. Exact binary ties round to even, so 2.5 gives 2 and
// -1.25 gives -1.2. -1.25e-5 is stored slightly above 1.25e-5 in magnitude, so it rounds to -1.3.
// Infinities keep their sign, and NaN prints without one.
TEST(CocoFormat, ScientificNotationAsPrintfWritesIt) {
    const struct {
        double value;
        unsigned precision;
        const char* text;
    } cases[] = {
        {0.0, 9, "0.000000000e+00"},
        {1e-8, 3, "1.000e-08"},
        {79.48, 15, "7.948000000000000e+01"},
        {1e100, 1, "1.0e+100"},
        {-0.0, 1, "-0.0e+00"},
        {5.819999999999993, 9, "5.820000000e+00"},
        {0.519999999999996, 1, "5.2e-01"},
        {1e-300, 9, "1.000000000e-300"},
        {2.5, 0, "2e+00"},  // ties to even
        {3.5, 0, "4e+00"},
        {-1.25, 1, "-1.2e+00"},
        {-1.25e-5, 1, "-1.3e-05"},  // a little more than 1.25e-5
        {kInf, 9, "inf"},
        {-kInf, 1, "-inf"},
        {kNaN, 9, "nan"},
        {-kNaN, 9, "nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(fmt_exp(c.value, c.precision), c.text) << c.text;
    // Every finite value as printf's %.pe, for precisions up to 17.
    std::uint64_t state = 7;
    // Each step advances a linear congruential generator. The state is xor-ed with itself shifted
    // right 29 so the low bits vary, and the bits are reused as a double, sampling every exponent
    // range including subnormals.
    for (int i = 0; i < 20000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        double v;
        const std::uint64_t bits = state ^ (state >> 29);
        std::memcpy(&v, &bits, sizeof v);
        // Infinities and NaNs are skipped here; their texts are pinned by the table above.
        if (!std::isfinite(v)) continue;
        // Precision cycles through 0 to 17, reaching precisions where the printed digits run past
        // a double's exact decimal value.
        const unsigned p = static_cast<unsigned>(i % 18);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*e", static_cast<int>(p), v);
        // ASSERT stops at the first mismatch, so one bad value does not flood the log with up to
        // 20000 failures.
        ASSERT_EQ(fmt_exp(v, p), buf) << v;
    }
}

// With Fopt 79.48, the points' gaps are 85.3 - 79.48 and 80.0 - 79.48 in doubles, printed with 9
// digits as 5.82 and 0.52. One run that only improves gives identical .dat and .tdat. The index
// line is "instance:evals|best gap", here 1:1000|5.2e-01, the gap at one digit.
TEST_F(CocoExport, OneRunByteForByte) {
    const auto written =
        export_ok({scenario_of("de", 1, 2, {run_of(1, {{1, 85.3}, {12, 80.0}}, 79.48, 1000)})});
    EXPECT_EQ(relative(written), (std::vector<std::string>{"de/bbobexp_f1.info",
                                                           "de/data_f1/bbobexp_f1_DIM2.dat",
                                                           "de/data_f1/bbobexp_f1_DIM2.tdat"}));
    const std::string data =
        "% function evaluation | noise-free fitness - Fopt (7.948000000000000e+01) | best "
        "noise-free fitness - Fopt\n"
        "1 5.820000000e+00 5.820000000e+00\n"
        "12 5.200000000e-01 5.200000000e-01\n";
    EXPECT_EQ(slurp(out / "de" / "data_f1" / "bbobexp_f1_DIM2.dat"), data);
    EXPECT_EQ(slurp(out / "de" / "data_f1" / "bbobexp_f1_DIM2.tdat"), data);
    EXPECT_EQ(slurp(out / "de" / "bbobexp_f1.info"),
              "suite = 'bbob', funcId = 1, DIM = 2, Precision = 1.000e-08, algId = 'de'\n"
              "% exported by movra\n"
              "data_f1/bbobexp_f1_DIM2.dat, 1:1000|5.2e-01\n");
}

// Returned paths sort as strings, so "ab" precedes "abc" and DIM10 precedes DIM2. Within an index
// file, dimensions ascend numerically.
TEST_F(CocoExport, GroupsFilesAndOrder) {
    const std::vector<IohScenario> scenarios{
        scenario_of("de", 1, 10, {run_of(1, {{1, 3.0}}, 1.0, 7)}),
        scenario_of("de", 2, 2, {run_of(1, {{1, 2.0}})}),
        scenario_of("de", 1, 2, {run_of(1, {{1, 5.0}}), run_of(2, {{3, 4.0}, {9, 1.0}}, 0.0, 9)}),
        scenario_of("abc", 1, 5, {run_of(4, {{1, 1.0}})}),
        scenario_of("de", 1, 5, {run_of(3, {{2, 1.5}}, 0.0, 2)}),
        scenario_of("ab", 1, 5, {run_of(1, {{1, -kInf}})}),
    };
    const auto written = export_ok(scenarios);
    EXPECT_EQ(relative(written),
              (std::vector<std::string>{
                  "ab/bbobexp_f1.info", "ab/data_f1/bbobexp_f1_DIM5.dat",
                  "ab/data_f1/bbobexp_f1_DIM5.tdat", "abc/bbobexp_f1.info",
                  "abc/data_f1/bbobexp_f1_DIM5.dat", "abc/data_f1/bbobexp_f1_DIM5.tdat",
                  "de/bbobexp_f1.info", "de/bbobexp_f2.info",
                  "de/data_f1/bbobexp_f1_DIM10.dat", "de/data_f1/bbobexp_f1_DIM10.tdat",
                  "de/data_f1/bbobexp_f1_DIM2.dat", "de/data_f1/bbobexp_f1_DIM2.tdat",
                  "de/data_f1/bbobexp_f1_DIM5.dat", "de/data_f1/bbobexp_f1_DIM5.tdat",
                  "de/data_f2/bbobexp_f2_DIM2.dat", "de/data_f2/bbobexp_f2_DIM2.tdat"}));
    // Dimensions ascending in the index.
    EXPECT_EQ(slurp(out / "de" / "bbobexp_f1.info"),
              "suite = 'bbob', funcId = 1, DIM = 2, Precision = 1.000e-08, algId = 'de'\n"
              "% exported by movra\n"
              "data_f1/bbobexp_f1_DIM2.dat, 1:1000|5.0e+00, 2:9|1.0e+00\n"
              "suite = 'bbob', funcId = 1, DIM = 5, Precision = 1.000e-08, algId = 'de'\n"
              "% exported by movra\n"
              "data_f1/bbobexp_f1_DIM5.dat, 3:2|1.5e+00\n"
              "suite = 'bbob', funcId = 1, DIM = 10, Precision = 1.000e-08, algId = 'de'\n"
              "% exported by movra\n"
              "data_f1/bbobexp_f1_DIM10.dat, 1:7|2.0e+00\n");
    // The header carries the run's Fopt and is repeated at the start of every run in a shared data
    // file.
    const std::string head0 =
        "% function evaluation | noise-free fitness - Fopt (0.000000000000000e+00) | best "
        "noise-free fitness - Fopt\n";
    // Both runs of the dimension-2 scenario share one file, each under its own header line.
    EXPECT_EQ(slurp(out / "de" / "data_f1" / "bbobexp_f1_DIM2.dat"),
              head0 + "1 5.000000000e+00 5.000000000e+00\n" + head0 +
                  "3 4.000000000e+00 4.000000000e+00\n9 1.000000000e+00 1.000000000e+00\n");
    EXPECT_EQ(slurp(out / "ab" / "data_f1" / "bbobexp_f1_DIM5.dat"), head0 + "1 -inf -inf\n");
    EXPECT_EQ(slurp(out / "ab" / "bbobexp_f1.info"),
              "suite = 'bbob', funcId = 1, DIM = 5, Precision = 1.000e-08, algId = 'ab'\n"
              "% exported by movra\n"
              "data_f1/bbobexp_f1_DIM5.dat, 1:1000|-inf\n");
}

// The two non-empty (de, f1, D2) scenarios merge into one data file and one index line. The empty
// scenarios create no DIM3 file, no index entry and no "ga" folder.
TEST_F(CocoExport, ScenariosOfOneDimensionShareTheirFiles) {
    // Two meta files (two folders) naming one algorithm, with runs of one
    // function and dimension; and scenarios without runs, left out.
    const std::vector<IohScenario> scenarios{
        scenario_of("de", 1, 2, {run_of(1, {{1, 5.0}})}),
        scenario_of("de", 1, 3, {}),
        scenario_of("de", 1, 2, {}),
        scenario_of("de", 1, 2, {run_of(2, {{1, 4.0}})}),
        scenario_of("ga", 1, 2, {}),
    };
    const auto written = export_ok(scenarios);
    EXPECT_EQ(relative(written), (std::vector<std::string>{"de/bbobexp_f1.info",
                                                           "de/data_f1/bbobexp_f1_DIM2.dat",
                                                           "de/data_f1/bbobexp_f1_DIM2.tdat"}));
    EXPECT_EQ(slurp(out / "de" / "bbobexp_f1.info"),
              "suite = 'bbob', funcId = 1, DIM = 2, Precision = 1.000e-08, algId = 'de'\n"
              "% exported by movra\n"
              "data_f1/bbobexp_f1_DIM2.dat, 1:1000|5.0e+00, 2:1000|4.0e+00\n");
    EXPECT_FALSE(fs::exists(out / "ga"));
}

// Instance 3 with seed 5 has runs of budget 1000 and 5000, and only the longer one is exported.
TEST_F(CocoExport, OnlyCanonicalRunsGo) {
    const auto written = export_ok({scenario_of(
        "de", 1, 2,
        {run_of(3, {{1, 9.0}}, 0.0, 1000, 5, 1000), run_of(3, {{1, 8.0}}, 0.0, 5000, 5, 5000)})});
    EXPECT_EQ(slurp(out / "de" / "bbobexp_f1.info"),
              "suite = 'bbob', funcId = 1, DIM = 2, Precision = 1.000e-08, algId = 'de'\n"
              "% exported by movra\n"
              "data_f1/bbobexp_f1_DIM2.dat, 3:5000|8.0e+00\n");
}

// Each failing case also holds a valid scenario. Since out never exists afterwards, every check
// finishes before anything is written. The later cases fix the order of checks: the reader's
// ambiguity error, then suites, then runs, then names.
TEST_F(CocoExport, RefusalsComeBeforeAnyFile) {
    const IohScenario good = scenario_of("de", 1, 2, {run_of(1, {{1, 5.0}})});
    const struct {
        std::vector<IohScenario> scenarios;
        std::string message;
    } cases[] = {
        {{good, scenario_of("de", 4, 10, {}, "movra-cec2017"),
          scenario_of("x", 1, 2, {}, "other")},
         "COCO export error: COCO export supports the BBOB suite only (`movra-bbob`); scenario "
         "algo `de` fid 4 dim 10 has suite `movra-cec2017` -- COCO's \"old format\" has no CEC "
         "counterpart, so this tree cannot be exported as one COCO archive (filter to BBOB "
         "scenarios before calling coco_export)"},
        {{good, scenario_of("de", 1, 3, {run_of(1, {{1, 5.0}}), run_of(7, {}, std::nullopt)})},
         "COCO export error: run instance 7 (algo `de`, fid 1, dim 3) has no f_opt (legacy "
         "log?) \u2014 COCO export requires f_opt on every run"},
        {{good, scenario_of("de", 1, 3, {run_of(6, {})})},
         "COCO export error: run instance 6 (algo `de`, fid 1, dim 3) has no data rows \u2014 "
         "COCO export requires at least one row per run"},
        {{good, scenario_of("..", 1, 3, {})},
         "COCO export error: algorithm name \"..\" cannot be exported: it names a relative "
         "directory; it must be one folder name of the export"},
        {{good, scenario_of("a/b", 1, 3, {})},
         "COCO export error: algorithm name \"a/b\" cannot be exported: it holds a path separator "
         "or a NUL character; it must be one folder name of the export"},
        {{good, scenario_of("a\nb", 1, 3, {})},
         "COCO export error: algorithm name \"a\\nb\" cannot be exported: it holds a control "
         "character; it must be one folder name of the export"},
        {{good, scenario_of("", 1, 3, {})},
         "COCO export error: algorithm name \"\" cannot be exported: it is empty; it must be one "
         "folder name of the export"},
        // The index line's reader would take "a" for the name.
        {{good, scenario_of("a'  , b", 1, 3, {})},
         "COCO export error: algorithm name \"a'  , b\" cannot be exported: it holds a quote "
         "followed by a comma, which would end its field of the index file; it must be one "
         "folder name of the export"},
        // Every suite is checked before any run, every run before any name,
        // wherever the scenarios stand in the list.
        {{scenario_of("de", 1, 3, {run_of(7, {}, std::nullopt)}), good,
          scenario_of("de", 4, 10, {run_of(1, {{1, 5.0}})}, "movra-cec2017")},
         "COCO export error: COCO export supports the BBOB suite only (`movra-bbob`); scenario "
         "algo `de` fid 4 dim 10 has suite `movra-cec2017` -- COCO's \"old format\" has no CEC "
         "counterpart, so this tree cannot be exported as one COCO archive (filter to BBOB "
         "scenarios before calling coco_export)"},
        {{scenario_of("..", 1, 3, {run_of(1, {{1, 5.0}})}), good,
          scenario_of("de", 1, 4, {run_of(2, {})})},
         "COCO export error: run instance 2 (algo `de`, fid 1, dim 4) has no data rows \u2014 "
         "COCO export requires at least one row per run"},
        // Ambiguous runs: the reader's error, unchanged, before any other
        // check.
        {{scenario_of("de", 4, 10, {}, "movra-cec2017"),
          scenario_of("de", 1, 3, {run_of(1, {{1, 5.0}}, 0.0, 10, 2, 10),
                                   run_of(1, {{1, 5.0}}, 0.0, 10, 2, 10)})},
         "IOH log read error: de/f1d3: ambiguous archive: 2 runs share instance 1 seed Some(2) "
         "budget Some(10) with no way to disambiguate them \u2014 re-log with a budget-aware "
         "archive (IohLogger::start_run_with) giving each run a distinct budget, or remove the "
         "duplicate"},
    };
    // The out folder is never created by these calls, so checking that it does not exist shows
    // nothing was written.
    for (const auto& c : cases) {
        auto written = coco_export(c.scenarios, out);
        ASSERT_FALSE(written) << c.message;
        EXPECT_EQ(written.error().display(), c.message);
        EXPECT_FALSE(fs::exists(out)) << c.message;
    }
    // An empty input succeeds with no paths and still creates no folder.
    auto nothing = coco_export({}, out);
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->empty());
    EXPECT_FALSE(fs::exists(out));
}

// A folder of the export that is a link leading out of it is refused before
// anything is written, whichever algorithm comes first; links that stay
// inside are followed.
TEST_F(CocoExport, FoldersLinkedOutOfTheExportAreRefused) {
    const fs::path away = base / "away";
    const std::vector<IohScenario> two{scenario_of("a", 1, 2, {run_of(1, {{1, 5.0}})}),
                                       scenario_of("b", 1, 2, {run_of(1, {{1, 4.0}})})};
    const std::string tail = ": a symbolic link leading outside the log root " + out.string() +
                             "; nothing is written through it";
    // One link replaces an algorithm's folder and the other its data folder. Both are refused,
    // though "a" precedes "b" in name order, so the check covers all folders before any write.
    for (const char* link : {"b", "b/data_f1"}) {
        fs::remove_all(out);
        fs::create_directories(away);
        fs::create_directories((out / link).parent_path());
        fs::create_directory_symlink(away, out / link);
        auto written = coco_export(two, out);
        ASSERT_FALSE(written) << link;
        EXPECT_EQ(written.error().display(), "COCO export error: " + (out / link).string() + tail);
        EXPECT_FALSE(fs::exists(out / "a")) << link;
        EXPECT_TRUE(fs::is_empty(away)) << link;
    }
    // A relative link to "real" resolves inside out. The export goes through it, and its files
    // land in out/real.
    fs::remove_all(out);
    fs::create_directories(out / "real");
    fs::create_directory_symlink("real", out / "b");
    EXPECT_EQ(relative(export_ok(two)),
              (std::vector<std::string>{"a/bbobexp_f1.info", "a/data_f1/bbobexp_f1_DIM2.dat",
                                        "a/data_f1/bbobexp_f1_DIM2.tdat", "b/bbobexp_f1.info",
                                        "b/data_f1/bbobexp_f1_DIM2.dat",
                                        "b/data_f1/bbobexp_f1_DIM2.tdat"}));
    EXPECT_TRUE(fs::is_regular_file(out / "real" / "bbobexp_f1.info"));
}

// Only the export's own names are replaced: the stale index is overwritten and unrelated files
// stay. The loop shows no ".tmp." staging file survives a successful export.
TEST_F(CocoExport, WritesOverItsOwnNamesAndLeavesOtherFiles) {
    put(out / "de" / "bbobexp_f1.info", "old");
    put(out / "de" / "notes.txt", "kept");
    export_ok({scenario_of("de", 1, 2, {run_of(1, {{1, 5.0}})})});
    EXPECT_NE(slurp(out / "de" / "bbobexp_f1.info"), "old");
    EXPECT_EQ(slurp(out / "de" / "notes.txt"), "kept");
    for (const auto& e : fs::recursive_directory_iterator(out))
        EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
}

// When the export root is a regular file, the operating system's error text becomes a CocoExport
// error.
TEST_F(CocoExport, FileSystemFailuresAreExportErrors) {
    put(base / "plain", "x");
    const std::vector<IohScenario> one{scenario_of("de", 1, 2, {run_of(1, {{1, 5.0}})})};
    auto written = coco_export(one, base / "plain");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind(), ExperimentError::Kind::CocoExport);
    EXPECT_EQ(written.error().display(), "COCO export error: Not a directory (os error 20)");
    // A folder in the place of a data file.
    fs::create_directories(out / "de" / "data_f1" / "bbobexp_f1_DIM2.dat");
    written = coco_export(one, out);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().display(), "COCO export error: Is a directory (os error 21)");
}

namespace {

// The files of an export under `dir` by path and contents, leaving out the
// lock's bookkeeping and temporaries (names starting with a dot).
std::map<std::string, std::string> exported(const fs::path& dir) {
    std::map<std::string, std::string> files;
    // A missing folder gives an empty map, so trees can be compared before any export exists.
    if (!fs::exists(dir)) return files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().filename().string().front() != '.')
            files[e.path().lexically_relative(dir).string()] = slurp(e.path());
    return files;
}

// The names under `dir` that are temporaries or a pending record.
std::vector<std::string> leftovers(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.find(".tmp.") != std::string::npos || name == FolderLock::kPendingName)
            found.push_back(e.path().lexically_relative(dir).string());
    }
    // Sorting makes the comparison independent of directory iteration order.
    std::sort(found.begin(), found.end());
    return found;
}

// One algorithm with two functions (six files); `base` changes every value.
std::vector<IohScenario> two_functions(double base) {
    return {scenario_of("de", 1, 2, {run_of(1, {{1, base + 3.0}, {5, base + 1.0}})}),
            scenario_of("de", 2, 2, {run_of(1, {{2, base + 7.0}}), run_of(2, {{4, base}})})};
}

}  // namespace

TEST_F(CocoExport, AKilledReExportLeavesTheOldExportOrTheNewOne) {
    // A reference export with no kill shows all six files differ between old and new, so any mix
    // of the two is visible.
    const auto old_input = two_functions(10.0), new_input = two_functions(20.0);
    auto write_old = [&] {
        fs::remove_all(out);
        export_ok(old_input);
    };
    // The child's exit code reports whether the export succeeded.
    auto the_export = [&] { return coco_export(new_input, out) ? 0 : 1; };
    write_old();
    const auto old_files = exported(out);
    ASSERT_EQ(the_export(), 0);
    const auto new_files = exported(out);
    ASSERT_EQ(new_files.size(), 6u);
    for (const auto& [name, text] : new_files) ASSERT_NE(old_files.at(name), text) << name;

    // Step names are recorded only in the reader pass, so each k adds one name.
    std::vector<std::string> steps;
    // k counts up until the child passes its last step. The k-th run dies at the k-th step of
    // replace_together.
    for (int k = 1;; ++k) {
        bool ran_through = false;
        // Each step twice: a reader taking the lock completes what the
        // killed export left; the next export does too, and sweeps.
        for (const bool reader : {true, false}) {
            // Each pass starts from a fresh old export, so every kill interrupts the same
            // replacement.
            write_old();
            const auto outcome = child_process::run_killed_at(k, the_export);
            // A child that is not killed passed every step and must leave exactly the new export
            // with no leftovers.
            if (!outcome.killed) {
                EXPECT_TRUE(child_process::exited_ok(outcome.status));
                EXPECT_EQ(exported(out), new_files);
                EXPECT_EQ(leftovers(out), std::vector<std::string>{});
                ran_through = true;
                break;
            }
            if (reader) steps.push_back(outcome.step);
            if (reader) {
                // Taking the shared lock on the "de" folder completes the interrupted replacement.
                // A kill before "record" leaves the old files; any later kill yields the new ones.
                auto lock = FolderLock::acquire_shared(out / "de");
                ASSERT_TRUE(lock) << lock.error().display();
                EXPECT_EQ(exported(out), outcome.step == "record" ? old_files : new_files)
                    << "killed before " << outcome.step;
                continue;
            }
            // In the writer pass a further export runs over the debris. Its result must equal the
            // same input exported into an untouched folder, with nothing left over.
            const auto next = two_functions(30.0);
            export_ok(next);
            EXPECT_EQ(leftovers(out), std::vector<std::string>{}) << outcome.step;
            fs::path elsewhere = base / "elsewhere";
            ASSERT_TRUE(coco_export(next, elsewhere));
            EXPECT_EQ(exported(out), exported(elsewhere)) << "killed before " << outcome.step;
            fs::remove_all(elsewhere);
        }
        if (ran_through) break;
        // Bounds the loop in case the export never gets past its steps, for example if kills keep
        // happening.
        ASSERT_LT(k, 20) << "the export never ran to its end";
    }
    // The nine steps are one record, one rename per file, one sync and one clear, in that order.
    EXPECT_EQ(steps, (std::vector<std::string>{"record", "rename", "rename", "rename", "rename",
                                               "rename", "rename", "sync", "clear"}));
}

TEST_F(CocoExport, ConcurrentExportsLeaveOneWholeExport) {
    // Processes exporting two different inputs into one folder, over and
    // over: what stays is one export whole, never files of both.
    const auto a = two_functions(1.0), b = two_functions(2.0);
    std::map<std::string, std::string> whole_a, whole_b;
    // Reference trees for both inputs are made in a separate folder, then removed.
    for (const auto* input : {&a, &b}) {
        ASSERT_TRUE(coco_export(*input, base / "ref"));
        (input == &a ? whole_a : whole_b) = exported(base / "ref");
        fs::remove_all(base / "ref");
    }
    std::vector<pid_t> children;
    // Four forked processes each export 15 times. They alternate inputs by the parity of p + k, so
    // at any moment the processes are writing both inputs.
    for (int p = 0; p < 4; ++p)
        children.push_back(child_process::start([&, p] {
            for (int k = 0; k < 15; ++k)
                if (!coco_export((p + k) % 2 == 0 ? a : b, out)) return 1;
            return 0;
        }));
    for (const pid_t child : children)
        EXPECT_TRUE(child_process::exited_ok(child_process::wait_for(child)));
    const auto found = exported(out);
    // The surviving tree must equal one reference export whole.
    EXPECT_TRUE(found == whole_a || found == whole_b);
    EXPECT_EQ(leftovers(out), std::vector<std::string>{});
}

TEST_F(CocoExport, LeftoverTemporariesGoWithTheNextExport) {
    // These dot-named files have temporary-style names, in the folder and in its data subfolder,
    // as a dead process could leave them. The next export must remove them.
    put(out / "de" / "data_f1" / ".bbobexp_f1_DIM2.tdat.tmp.99999.1", "junk");
    put(out / "de" / ".bbobexp_f1.info.tmp.99999.2", "junk");
    put(out / "de" / ".movra.pending.tmp.99999.3", "junk");
    // This name is not dot-prefixed, so it is not a temporary and is kept. leftovers still lists
    // it because it contains ".tmp.".
    put(out / "de" / "notes.tmp.1.2", "kept: no temporary name");
    export_ok({scenario_of("de", 1, 2, {run_of(1, {{1, 5.0}})})});
    EXPECT_EQ(leftovers(out), std::vector<std::string>{"de/notes.tmp.1.2"});
}

TEST_F(CocoExport, AFileThatCannotBeStagedLeavesItsFolderAsItWas) {
    // Folders go one after another in name order: "ab" is exported before
    // "de" fails on a FIFO in the place of its last file, whose data files
    // stay as they were.
    ::alarm(20);  // an export blocked on the FIFO ends the test here
    auto input = [](double base) {
        return std::vector<IohScenario>{scenario_of("ab", 1, 2, {run_of(1, {{1, base}})}),
                                        scenario_of("de", 1, 2, {run_of(1, {{1, base}})})};
    };
    export_ok(input(1.0));
    const auto old_files = exported(out);
    const fs::path info = out / "de" / "bbobexp_f1.info";
    // The index is replaced by a FIFO. Opening it for reading would block until a writer appears,
    // which is why the alarm is set.
    fs::remove(info);
    ASSERT_EQ(::mkfifo(info.c_str(), 0600), 0);
    auto written = coco_export(input(2.0), out);
    ASSERT_FALSE(written);
    // The export refuses a non-regular file in a target's place and names its type.
    EXPECT_EQ(written.error().display(),
              "COCO export error: " + info.string() + ": not a regular file but a FIFO");
    auto files = exported(out);
    // The failure in "de" happens before any of its files are replaced, so its data files keep
    // their old contents.
    for (const char* name : {"de/data_f1/bbobexp_f1_DIM2.dat", "de/data_f1/bbobexp_f1_DIM2.tdat"})
        EXPECT_EQ(files.at(name), old_files.at(name)) << name;
    // "ab" comes first in name order, so its new export stays in place despite the later failure.
    EXPECT_NE(files.at("ab/bbobexp_f1.info"), old_files.at("ab/bbobexp_f1.info"));
    // The files staged for "de" are removed after the failure, leaving no temporaries.
    EXPECT_EQ(leftovers(out), std::vector<std::string>{});
    ::alarm(0);
}
