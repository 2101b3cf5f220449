/*
 * Checks the IOH archive reader, read_ioh_root, and the operations over the scenarios it returns:
 * dedupe_same_budget, canonical_anytime and ioh_records. The IohRead fixture gives each test its
 * own root folder and writes meta JSON and .dat files either by hand or through IohLogger. It then
 * compares the scenarios, runs and points read back, or the exact error text, with what the test
 * planned. In the round-trip test the expectation comes from logged_points, which applies the same
 * improves rule that observe uses to feed the logger. The canonical and records tests build
 * IohScenario values in memory and touch no files.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "child_process.hpp"
#include "core/order.hpp"
#include "logs/ioh.hpp"
#include "logs/ioh_read.hpp"
#include "whole_files.hpp"

namespace fs = std::filesystem;
using namespace movra::logs;

namespace {

// NaN, the infinities and the largest uint64 are the edge values used by the round trip, the row
// parser cases and the ambiguity messages.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();

// Points compare bit for bit, so that NaN rows and -0 count.
std::string repeat(std::size_t n, std::string_view unit) {
    // Concatenates n copies of unit. With a two-byte UTF-8 unit such as "\xc3\xa9", the result has
    // n characters but 2n bytes, which the quoting-limit cases depend on.
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

// Two NaNs match whatever their sign or payload, but 0.0 and -0.0 differ because their bits
// differ. Evals must be exactly equal, and a length mismatch fails before any element is compared.
bool same_points(const std::vector<EvalPoint>& a, const std::vector<EvalPoint>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].evals != b[i].evals) return false;
        if (std::bit_cast<std::uint64_t>(a[i].y) != std::bit_cast<std::uint64_t>(b[i].y) &&
            !(std::isnan(a[i].y) && std::isnan(b[i].y)))
            return false;
    }
    return true;
}

// Only used for failure messages. std::to_string prints six decimals, so 1e-300 and 0.0 both show
// as 0.000000 here even though same_points tells them apart.
std::string points_text(const std::vector<EvalPoint>& ps) {
    std::string s;
    for (const auto& p : ps) s += "(" + std::to_string(p.evals) + ", " + std::to_string(p.y) + ") ";
    return s;
}

// Each test gets its own root folder, which is removed with everything under it afterwards. meta()
// and data() name the single meta file and data file most tests write, and data() matches the
// default path that meta_text writes.
class IohRead : public ::testing::Test {
protected:
    void SetUp() override {
        root = fresh_test_folder("movra-ioh-read");
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path meta() const { return root / "algo" / "IOHprofiler_f1_Sphere.json"; }
    fs::path data() const { return root / "algo" / "data_f1_Sphere" / "IOHprofiler_f1_DIM2.dat"; }

    // A meta file of one scenario of dimension 2 whose runs are `runs`.
    static std::string meta_text(const std::string& runs,
                                 const std::string& path = "data_f1_Sphere/IOHprofiler_f1_DIM2.dat") {
        return R"({"algorithm": {"name": "algo"}, "function_id": 1, "function_name": "Sphere",
  "suite": "movra-bbob", "scenarios": [{"dimension": 2, "path": ")" +
               path + R"(", "runs": [)" + runs + "]}]}";
    }
    // A run entry holding only instance and evals, with evals defaulting to 3; no seed, budget or
    // f_opt key is written.
    static std::string run_text(int instance, int evals = 3) {
        return R"({"instance": )" + std::to_string(instance) + R"(, "evals": )" +
               std::to_string(evals) + "}";
    }

    // On a read error it records a non-fatal failure with the error text and returns an empty
    // list. The test then goes on, and its size checks fail instead of dereferencing a missing
    // value.
    std::vector<IohScenario> read_ok() const {
        auto read = read_ioh_root(root);
        if (!read) ADD_FAILURE() << read.error().display();
        return read ? std::move(*read) : std::vector<IohScenario>{};
    }
    // Fails the test if the read succeeds. Otherwise it checks that the error kind is IohRead and
    // returns the full display text for an exact comparison.
    std::string read_fails() const {
        auto read = read_ioh_root(root);
        if (read) {
            ADD_FAILURE() << "read an archive it should refuse";
            return "";
        }
        EXPECT_EQ(read.error().kind(), ExperimentError::Kind::IohRead);
        return read.error().display();
    }

    fs::path root;
};

// ---------------------------------------------------------------- round trip

// What a run logs: each improvement of the best so far, then the last
// evaluation unless it was the last improvement.
std::vector<EvalPoint> logged_points(const std::vector<double>& values) {
    // Precondition: values is not empty, since rows.back() and *best are used after the loop.
    // Example: for values a, b, c where neither b nor c improves on a, the loop logs (1, a) and
    // the tail adds (3, a). If c had improved, the loop would log (3, c) and the tail would add
    // nothing.
    std::vector<EvalPoint> rows;
    std::optional<double> best, logged;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // best follows improves over every value. A row is added only when best improves on the
        // best that was last logged, so a value that is not an improvement adds no row.
        if (!best || movra::core::improves(values[i], *best)) best = values[i];
        if (!logged || movra::core::improves(*best, *logged)) {
            rows.push_back({i + 1, *best});
            logged = best;
        }
    }
    const EvalPoint last{values.size(), *best};
    if (!(rows.back().evals == last.evals && rows.back().y == last.y)) rows.push_back(last);
    return rows;
}

// One run as the round-trip test plans it: its key fields, its optimum (NaN meaning none) and the
// raw values in evaluation order.
struct PlannedRun {
    std::uint32_t instance;
    std::uint64_t seed;
    std::uint64_t budget;
    double f_opt;
    std::vector<double> values;
};

void observe(IohLogger& logger, const PlannedRun& r) {
    // Opens a run and feeds each value with its 1-based evaluation count and the best so far. The
    // best uses the same improves rule as logged_points, so the expected rows and the logged ones
    // come from one definition.
    auto observer = logger.start_run(r.instance, r.seed, r.budget, r.f_opt);
    std::optional<double> best;
    for (std::size_t i = 0; i < r.values.size(); ++i) {
        if (!best || movra::core::improves(r.values[i], *best)) best = r.values[i];
        observer->on_eval(i + 1, r.values[i], *best);
    }
}

}  // namespace

TEST_F(IohRead, ReadsBackWhatTheWriterWroteForManyShapes) {
    // Two algorithms, three functions, three dimensions, two finishes per
    // scenario (the second merging into the first), runs with and without
    // an optimum and values of every kind.
    std::uint64_t state = 12345;
    // A 64-bit linear congruential step that wraps modulo 2^64 and returns the top 31 bits. The
    // fixed starting state makes every execution of the test draw the same archive.
    const auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    };
    // Values that are easy to lose in text: NaN, both infinities, both zeros, values near the
    // double limits, the smallest subnormal, and 0.1, which has no exact binary form.
    const double specials[] = {kNaN, kInf, -kInf, -0.0, 0.0, 1e-300, 1e300, 4.9e-324, 0.1};
    const auto value = [&] {
        // About 3 draws in 16 take a special value. The rest are multiples of 1/7 from -500 up to
        // 99999/7 - 500, about 13785.57.
        const std::uint64_t k = next() % 16;
        if (k < 3) return specials[next() % std::size(specials)];
        return static_cast<double>(next() % 100000) / 7.0 - 500.0;
    };
    struct Expected {
        PlannedRun run;
        std::vector<EvalPoint> points;
    };
    // Scenarios in the order the reader returns them.
    std::map<std::string, std::vector<Expected>> by_scenario;
    // Counts up so that seeds stay distinct across the whole test. The exception is the second run
    // of every finish, which always takes kTop.
    int key = 0;
    for (const std::string algo : {"beta", "alpha"})
        for (const std::uint32_t fid : {2u, 10u, 1u})
            for (const std::size_t dim : {10u, 2u, 3u})
                for (int finish = 0; finish < 2; ++finish) {
                    auto logger = IohLogger::create(root, algo, "movra-bbob", fid,
                                                    "F" + std::to_string(fid), dim);
                    ASSERT_TRUE(logger);
                    const int runs = 1 + static_cast<int>(next() % 4);
                    for (int k = 0; k < runs; ++k) {
                        PlannedRun r;
                        // The first run of every finish always has the largest uint32 instance,
                        // and the third run always has the largest uint64 budget. The other
                        // instances are drawn from 0 to 4, so instances repeat often.
                        r.instance = k == 0 ? std::numeric_limits<std::uint32_t>::max()
                                            : static_cast<std::uint32_t>(next() % 5);
                        r.seed = k == 1 ? kTop : static_cast<std::uint64_t>(++key);
                        r.budget = k == 2 ? kTop : 1000 + next() % 1000;
                        // About a third of the runs have no optimum. Those are keyed by instance
                        // alone, so with only five drawn instances, in-place replacement is
                        // exercised often.
                        r.f_opt = next() % 3 == 0 ? kNaN : value();
                        const std::size_t n = 1 + next() % 30;
                        for (std::size_t i = 0; i < n; ++i) r.values.push_back(value());
                        observe(*logger, r);
                        // A run replaces the earlier one of its key in place;
                        // a run without an optimum is filed without seed and
                        // budget, so its key is its instance alone.
                        const auto key = [](const PlannedRun& p) {
                            return std::isnan(p.f_opt)
                                       ? std::tuple(p.instance, std::uint64_t{0}, std::uint64_t{0})
                                       : std::tuple(p.instance, p.seed, p.budget);
                        };
                        // The key lambda above shadows the int counter only until the end of this
                        // loop body, so ++key still reaches the counter on the next pass.
                        auto& listed = by_scenario[algo + "/f" + std::to_string(fid) + "d" +
                                                   std::to_string(dim)];
                        // A run whose key is already listed replaces that entry where it stands,
                        // so the expected runs stay in order of first appearance. A new key is
                        // appended.
                        const auto same = std::find_if(listed.begin(), listed.end(),
                                                       [&](const Expected& e) { return key(e.run) == key(r); });
                        if (same != listed.end())
                            *same = {r, logged_points(r.values)};
                        else
                            listed.push_back({r, logged_points(r.values)});
                    }
                    // finish consumes the logger. The second finish for the same algorithm,
                    // function and dimension must merge into what the first one wrote.
                    ASSERT_TRUE(std::move(*logger).finish());
                }
    // 2 algorithms × 3 functions × 3 dimensions give 18 scenarios, each written by two finishes
    // and read in one pass.
    const auto scenarios = read_ok();
    // alpha before beta; meta files f10, f1, f2 (byte order: "0" before
    // "_"); dimensions in
    // the order of their first finish: 10, 2, 3.
    std::vector<std::string> order;
    for (const auto& s : scenarios)
        order.push_back(s.algo + "/f" + std::to_string(s.fid) + "d" + std::to_string(s.dim));
    std::vector<std::string> expected_order;
    for (const std::string algo : {"alpha", "beta"})
        for (const char* fid : {"10", "1", "2"})
            for (const char* dim : {"10", "2", "3"})
                expected_order.push_back(algo + "/f" + fid + "d" + dim);
    EXPECT_EQ(order, expected_order);
    for (const auto& s : scenarios) {
        EXPECT_EQ(s.suite, "movra-bbob");
        EXPECT_EQ(s.function_name, "F" + std::to_string(s.fid));
        // Looks up the plan by the scenario's own algo, fid and dim. For a scenario that was never
        // planned, operator[] adds an empty plan, and the size assertion reports the mismatch.
        const auto& planned = by_scenario[s.algo + "/f" + std::to_string(s.fid) + "d" +
                                          std::to_string(s.dim)];
        ASSERT_EQ(s.runs.size(), planned.size()) << s.algo << s.fid << s.dim;
        for (std::size_t i = 0; i < planned.size(); ++i) {
            const IohRun& got = s.runs[i];
            const PlannedRun& want = planned[i].run;
            EXPECT_EQ(got.instance, want.instance);
            EXPECT_EQ(got.evals, want.values.size());
            if (std::isnan(want.f_opt)) {
                // A run logged without an optimum reads back with seed, budget and f_opt all
                // absent, even though its seed and budget were passed to start_run.
                EXPECT_FALSE(got.seed || got.budget || got.f_opt);
            } else {
                EXPECT_EQ(got.seed, want.seed);
                EXPECT_EQ(got.budget, want.budget);
                // Not finite optima are written as null.
                if (std::isfinite(want.f_opt))
                    EXPECT_EQ(got.f_opt, want.f_opt);
                else
                    EXPECT_FALSE(got.f_opt);
            }
            // Points must match logged_points bit for bit, and both lists are printed when they
            // differ.
            EXPECT_TRUE(same_points(got.points, planned[i].points))
                << points_text(got.points) << " vs " << points_text(planned[i].points);
        }
    }
}

TEST_F(IohRead, ArchivesOfEarlierWritersRead) {
    // Quoted headers, "\r\n" line ends, no "attributes", "info" or "x".
    put(data(), "\"evaluations\" \"raw_y\"\r\n1 5\r\n3 2\r\n\"evaluations\" \"raw_y\"\r\n");
    // The data has two blocks for the two listed runs. The first header is followed by rows (1, 5)
    // and (3, 2) and the second by nothing, so the second run reads back with no points.
    put(meta(), meta_text(run_text(1) + ", " + run_text(2)));
    const auto scenarios = read_ok();
    ASSERT_EQ(scenarios.size(), 1u);
    ASSERT_EQ(scenarios[0].runs.size(), 2u);
    EXPECT_TRUE(same_points(scenarios[0].runs[0].points, {{1, 5.0}, {3, 2.0}}));
    EXPECT_TRUE(scenarios[0].runs[1].points.empty());
}

TEST_F(IohRead, RowsAcceptedAsTheyRead) {
    // Each row is paired with the single point it must parse to: signs, tabs and padding,
    // spelled-out infinities and NaNs, exponents that overflow to infinity or underflow to -0,
    // bare leading or trailing dots, and the full uint64 range for evals. The vertical tab case is
    // split into two literals because \x takes every following hex digit, and 2 is one.
    const struct {
        const char* row;
        EvalPoint point;
    } cases[] = {
        {"1 5", {1, 5.0}},
        {"2\t-5.25", {2, -5.25}},
        {"  +3   inf  ", {3, kInf}},
        {"4 -Infinity", {4, -kInf}},
        {"5 1e400", {5, kInf}},
        {"6 -1E-400", {6, -0.0}},
        {"7 .5", {7, 0.5}},
        {"8 5.", {8, 5.0}},
        {"9 +1.5e+2", {9, 150.0}},
        {"10 4.9e-324", {10, 4.9e-324}},
        {"11 0.1", {11, 0.1}},
        {"18446744073709551615 -0", {kTop, -0.0}},
        {"12 NaN", {12, kNaN}},
        {"13 -nan", {13, -kNaN}},
        {"14\x0b" "2\x0c", {14, 2.0}},
    };
    std::string rows, runs;
    std::vector<EvalPoint> expected;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Each case gets its own header line and so forms its own run block. Run i is listed as
        // instance i, so runs[i] holds case i's point.
        rows += std::string("evaluations raw_y\n") + cases[i].row + "\n";
        runs += (i > 0 ? ", " : "") + run_text(static_cast<int>(i));
    }
    put(data(), rows);
    put(meta(), meta_text(runs));
    const auto scenarios = read_ok();
    ASSERT_EQ(scenarios.size(), 1u);
    // NaN cases pass on any NaN, so the sign of "-nan" is not checked here.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_TRUE(same_points(scenarios[0].runs[i].points, {cases[i].point})) << cases[i].row;
}

TEST_F(IohRead, EveryRefusalNamesItsFile) {
    const std::string d = data().string(), m = meta().string();
    const std::string two_runs = run_text(1) + ", " + run_text(2);
    const struct {
        std::string meta;
        std::string data;
        std::string message;  // after "IOH log read error: "
    } cases[] = {
        // data rows
        {meta_text(run_text(1)), "1 5\nevaluations raw_y\n",
         d + ": data row \"1 5\" before any header line"},
        {meta_text(run_text(1)), "evaluations raw_y \n1 5\n",
         d + ": data row \"evaluations raw_y \" before any header line"},
        {meta_text(run_text(1)), "evaluations raw_y\n1 5\nevaluations raw_y \n",
         d + ": malformed .dat row \"evaluations raw_y \" (torn or corrupt final line?)"},
        {meta_text(run_text(1)), "evaluations raw_y\n1 5\n\n",
         d + ": malformed .dat row \"\" (torn or corrupt final line?)"},
        {meta_text(run_text(1)), "evaluations raw_y\n1\n",
         d + ": malformed .dat row \"1\" (torn or corrupt final line?)"},
        {meta_text(run_text(1)), "evaluations raw_y\n1 2 3\n",
         d + ": malformed .dat row \"1 2 3\" (torn or corrupt final line?)"},
        {meta_text(run_text(1)), "evaluations raw_y\n-1 2\n",
         d + ": malformed .dat row \"-1 2\" (torn or corrupt final line?)"},
        {meta_text(run_text(1)), "evaluations raw_y\n18446744073709551616 2\n",
         d + ": malformed .dat row \"18446744073709551616 2\" (torn or corrupt final line?)"},
        {meta_text(run_text(1)), "evaluations raw_y\n1.5 2\n",
         d + ": malformed .dat row \"1.5 2\" (torn or corrupt final line?)"},
        {meta_text(run_text(1)), "evaluations raw_y\n1 x\n",
         d + ": malformed .dat row \"1 x\" (torn or corrupt final line?)"},
        {meta_text(run_text(1)), "evaluations raw_y\n1 nan(1)\n",
         d + ": malformed .dat row \"1 nan(1)\" (torn or corrupt final line?)"},
        {meta_text(run_text(1)), "evaluations raw_y\n1 0x10\n",
         d + ": malformed .dat row \"1 0x10\" (torn or corrupt final line?)"},
        {meta_text(run_text(1)), "evaluations raw_y\n1 1e\n",
         d + ": malformed .dat row \"1 1e\" (torn or corrupt final line?)"},
        {meta_text(run_text(1)), "evaluations raw_y\n1 .\n",
         d + ": malformed .dat row \"1 .\" (torn or corrupt final line?)"},
        {meta_text(run_text(1)), "evaluations raw_y\n12 3.2\n13 \"x\\\t",
         d + ": malformed .dat row \"13 \\\"x\\\\\\t\" (torn or corrupt final line?)"},
        {meta_text(run_text(1)), "evaluations raw_y\n12 3.2\r\n13 4\x01\r\n",
         d + ": malformed .dat row \"13 4\\u0001\" (torn or corrupt final line?)"},
        {meta_text(run_text(1)), "\"evaluations\"  \"raw_y\"\n",
         d + ": data row \"\\\"evaluations\\\"  \\\"raw_y\\\"\" before any header line"},
        // a row is quoted up to its 200th character, then "…"
        {meta_text(run_text(1)), "evaluations raw_y\n1 " + std::string(5000, '7') + "x\n",
         d + ": malformed .dat row \"1 " + std::string(198, '7') +
             "\"\u2026 (torn or corrupt final line?)"},
        {meta_text(run_text(1)), "1\t" + repeat(300, "\xc3\xa9") + "\nevaluations raw_y\n",
         d + ": data row \"1\\t" + repeat(198, "\xc3\xa9") + "\"\u2026 before any header line"},
        // block counts
        {meta_text(two_runs), "evaluations raw_y\nevaluations raw_y\nevaluations raw_y\n",
         d + ": 3 run block(s) but meta " + m + " lists 2 run(s)"},
        {meta_text(""), "evaluations raw_y\n", d + ": 1 run block(s) but meta " + m + " lists 0 run(s)"},
        {meta_text(two_runs), "", d + ": 0 run block(s) but meta " + m + " lists 2 run(s)"},
        // data files
        {meta_text(""), "<none>", d + ": No such file or directory (os error 2)"},
        {meta_text(run_text(1)), "evaluations raw_y\n1 caf\xE9\n", d + ": file is not valid UTF-8 text"},
        // scenario paths
        {meta_text("", "/etc/hostname"),
         "", m + ": the scenario of dimension 2 names the data file \"/etc/hostname\", which is "
                 "absolute; a data file must lie inside the algorithm folder"},
        {meta_text("", "data_f1_Sphere/../../other/IOHprofiler_f1_DIM2.dat"),
         "", m + ": the scenario of dimension 2 names the data file "
                 "\"data_f1_Sphere/../../other/IOHprofiler_f1_DIM2.dat\", which leaves the "
                 "algorithm folder; a data file must lie inside the algorithm folder"},
        {meta_text("", "."), "", m + ": the scenario of dimension 2 names the data file \".\", "
                                     "which names the algorithm folder itself; a data file must "
                                     "lie inside the algorithm folder"},
        {meta_text("", "a\\u0000b"), "", m + ": the scenario of dimension 2 names the data file "
                                             "\"a\\u0000b\", which holds a NUL character; a data "
                                             "file must lie inside the algorithm folder"},
        // meta files
        {"{\"suite\": \"movra-bbob\",\n \"function_id\" 1}", "",
         m + ": expected `:` at line 2 column 16"},
        {R"({"suite": "s", "function_id": 1, "function_name": "f", "algorithm": {"name": "a"}})",
         "", m + ": missing field `scenarios` at line 1 column 82"},
        {R"({"suite": "s", "suite": "t"})", "", m + ": duplicate field `suite` at line 1 column 22"},
        {R"({"suite": "s", "function_id": 4294967296})", "",
         m + ": invalid value: integer `4294967296`, expected u32 at line 1 column 40"},
        {R"({"suite": "s", "function_id": -1})", "",
         m + ": invalid value: integer `-1`, expected u32 at line 1 column 32"},
        {R"({"suite": 5})", "", m + ": invalid type: integer `5`, expected a string at line 1 column 11"},
        {R"({"algorithm": {"info": ""}})", "", m + ": missing field `name` at line 1 column 26"},
        {R"([1, 2])", "", m + ": invalid type: sequence, expected struct MetaFile at line 1 column 0"},
        {meta_text(run_text(1)) + " x", "", m + ": trailing characters at line 2 column 148"},
        {meta_text(R"({"instance": 1})"), "", m + ": missing field `evals` at line 2 column 130"},
        {meta_text(R"({"instance": 1, "evals": 2, "seed": 1.5})"), "",
         m + ": invalid type: floating point `1.5`, expected u64 at line 2 column 154"},
        {meta_text(R"({"instance": 1, "evals": 2, "f_opt": "x"})"), "",
         m + ": invalid type: string \"x\", expected f64 at line 2 column 155"},
        {"{\"suite\": \"\xFF\"}", "", m + ": file is not valid UTF-8 text"},
    };
    for (const auto& c : cases) {
        fs::remove_all(root / "algo");
        put(meta(), c.meta);
        if (c.data != "<none>") put(data(), c.data);
        EXPECT_EQ(read_fails(), "IOH log read error: " + c.message) << c.meta << "\n" << c.data;
    }
}

TEST_F(IohRead, MetaKeysItDoesNotKnowAreSkipped) {
    put(data(), "evaluations raw_y\n1 5\n");
    // Keys the reader has no use for are skipped, at any nesting depth. Explicit nulls for seed,
    // f_opt and budget read as absent, and fid comes from function_id (7) even though the file
    // name says f1.
    put(meta(), R"({"version": "movra-0.1", "maximization": false, "attributes": [{"a": 1}],
  "algorithm": {"info": "", "name": "algo", "extra": {"deep": [1, {"x": null}]}},
  "function_id": 7, "function_name": "Sphere", "suite": "movra-cec2017",
  "scenarios": [{"dimension": 2, "note": 1, "path": "data_f1_Sphere/IOHprofiler_f1_DIM2.dat",
    "runs": [{"best": {"evals": 1, "x": [], "y": 5}, "evals": 1, "instance": 3, "seed": null,
              "f_opt": null, "budget": null, "other": "x"}]}]})");
    const auto scenarios = read_ok();
    ASSERT_EQ(scenarios.size(), 1u);
    const IohScenario& s = scenarios[0];
    EXPECT_EQ(s.algo, "algo");
    EXPECT_EQ(s.suite, "movra-cec2017");
    EXPECT_EQ(s.fid, 7u);
    ASSERT_EQ(s.runs.size(), 1u);
    EXPECT_EQ(s.runs[0].instance, 3u);
    EXPECT_FALSE(s.runs[0].seed || s.runs[0].budget || s.runs[0].f_opt);
}

TEST_F(IohRead, WalksFoldersAndMetaFilesInByteOrderAndSkipsLinks) {
    // Each meta file holds one scenario with no runs; its dimension tells
    // which file it was.
    int dim = 0;
    // Maps each dimension to "folder/file", so the order of the scenarios read can be written in
    // file names.
    std::map<int, std::string> made;
    // Each call writes one meta file with the next dimension and an empty data file next to it.
    // The data path is given relative to the meta file's folder.
    const auto meta_at = [&](const fs::path& dir, const std::string& name, const std::string& algo) {
        ++dim;
        const std::string data_name = "d" + std::to_string(dim) + ".dat";
        put(dir / name, R"({"algorithm": {"name": ")" + algo +
                            R"("}, "function_id": 1, "function_name": "f", "suite": "s",
          "scenarios": [{"dimension": )" + std::to_string(dim) + R"(, "path": ")" + data_name +
                            R"(", "runs": []}]})");
        put(dir / data_name, "");
        made[dim] = (dir.filename() / name).string();
    };
    meta_at(root / "b", "IOHprofiler_f1_x.json", "named-b");
    meta_at(root / "a", "IOHprofiler_f2_x.json", "zz");  // the name inside counts, not the folder
    meta_at(root / "a", "IOHprofiler_f10_x.json", "zz");
    meta_at(root / "B", "IOHprofiler_f1_x.json", "B");
    meta_at(root / "B", "IOHprofiler_f.json", "B");
    // Not meta files: other names, a folder, a link.
    put(root / "a" / "IOHprofiler_f1_x.JSON", "junk");
    // A wrong-case extension, a name without the prefix at its start, a folder with a meta-like
    // name and a file link to a real meta file are all passed over; none of them appears in the
    // order below.
    put(root / "a" / "notes.json", "junk");
    put(root / "a" / "xIOHprofiler_f1_x.json", "junk");
    fs::create_directories(root / "a" / "IOHprofiler_f3_dir.json");
    fs::create_symlink(root / "b" / "IOHprofiler_f1_x.json", root / "a" / "IOHprofiler_f4_x.json");
    put(root / "IOHprofiler_f1_x.json", "junk");  // files in the root are no algorithms
    // A folder link to b. Following it would list b's meta file a second time, but the expected
    // order has it only once.
    fs::create_directory_symlink(root / "b", root / "c-link");
    fs::create_directories(root / "empty");
    std::vector<std::string> order;
    for (const auto& s : read_ok()) order.push_back(made[static_cast<int>(s.dim)] + " " + s.algo);
    // Folders sort as bytes, so "B" comes before "a" and "b". Inside a folder,
    // "IOHprofiler_f.json" precedes "IOHprofiler_f1_x.json" because '.' is below '1', and f10
    // precedes f2 because '1' is below '2'. The algorithm name comes from the JSON, so folder a
    // yields "zz".
    EXPECT_EQ(order, (std::vector<std::string>{
                         "B/IOHprofiler_f.json B", "B/IOHprofiler_f1_x.json B",
                         "a/IOHprofiler_f10_x.json zz", "a/IOHprofiler_f2_x.json zz",
                         "b/IOHprofiler_f1_x.json named-b"}));
    // Without a lock file before, a folder with meta files has one now; a
    // folder with none is left as it was.
    EXPECT_TRUE(fs::exists(root / "a" / FolderLock::kLockName));
    EXPECT_TRUE(fs::is_empty(root / "empty"));
}

TEST_F(IohRead, ADataFileMayBeALinkInsideTheArchive) {
    put(root / "algo" / "real.dat", "evaluations raw_y\n1 5\n");
    fs::create_directories(data().parent_path());
    // The data path the meta names is a link to real.dat, which lies inside the algo folder, so
    // the link is followed and its row is read.
    fs::create_symlink(root / "algo" / "real.dat", data());
    put(meta(), meta_text(run_text(1)));
    const auto scenarios = read_ok();
    ASSERT_EQ(scenarios.size(), 1u);
    EXPECT_TRUE(same_points(scenarios[0].runs[0].points, {{1, 5.0}}));
}

TEST_F(IohRead, NothingOfAFileOutsideTheArchiveIsShown) {
    // A link, to a file or through a folder, that leads out of the algorithm
    // folder is refused before the file is read.
    put(root / "secret.txt", "first line of a file outside\n");
    fs::create_directories(data().parent_path());
    const std::string message = "IOH log read error: " + meta().string() +
                                ": the scenario of dimension 2 names the data file ";
    const std::string tail =
        ", which leads out of the algorithm folder through a link; a data file must lie inside "
        "the algorithm folder";
    // First case: the data file itself is a link to root/secret.txt, one level above the algo
    // folder.
    fs::create_symlink(root / "secret.txt", data());
    put(meta(), meta_text(run_text(1)));
    EXPECT_EQ(read_fails(), message + "\"data_f1_Sphere/IOHprofiler_f1_DIM2.dat\"" + tail);
    // Second case: a folder link "up" to the root makes "up/secret.txt" look like a path inside
    // the folder. It is refused as well, and neither message quotes the outside file's line.
    fs::create_directory_symlink(root, root / "algo" / "up");
    put(meta(), meta_text(run_text(1), "up/secret.txt"));
    EXPECT_EQ(read_fails(), message + "\"up/secret.txt\"" + tail);
}

TEST_F(IohRead, RootsThatAreNoFolders) {
    // An empty root and a root holding only a plain file both read as zero scenarios, without
    // error.
    EXPECT_EQ(read_ok().size(), 0u);  // empty
    put(root / "file", "x");
    EXPECT_EQ(read_ok().size(), 0u);  // only files
    const fs::path missing = root / "missing";
    // A root that does not exist, or that is a file, fails with the operating system's message and
    // error number, prefixed by the path.
    auto read = read_ioh_root(missing);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().display(),
              "IOH log read error: " + missing.string() + ": No such file or directory (os error 2)");
    read = read_ioh_root(root / "file");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().display(),
              "IOH log read error: " + (root / "file").string() + ": Not a directory (os error 20)");
}

TEST_F(IohRead, AReaderCompletesWhatAKilledWriterLeft) {
    // The writer dies after its first rename: the new data file is in place,
    // the old meta file still names the old runs. The reader must see the
    // whole new archive.
    const auto write = [&](std::uint32_t instances) {
        auto logger = IohLogger::create(root, "algo", "movra-bbob", 1, "Sphere", 2);
        for (std::uint32_t i = 1; i <= instances; ++i) observe(*logger, {i, i, 10, 0.0, {5.0, 4.0}});
        return std::move(*logger).finish() ? 0 : 1;
    };
    ASSERT_EQ(write(1), 0);
    // The child is killed at the step reported as "rename". The file named
    // FolderLock::kPendingName that it leaves must be completed by the reader and then removed.
    const auto outcome = child_process::run_killed_at(2, [&] { return write(2); });
    ASSERT_TRUE(outcome.killed);
    ASSERT_EQ(outcome.step, "rename");
    ASSERT_TRUE(fs::exists(root / "algo" / FolderLock::kPendingName));
    const auto scenarios = read_ok();
    ASSERT_EQ(scenarios.size(), 1u);
    EXPECT_EQ(scenarios[0].runs.size(), 2u);
    EXPECT_FALSE(fs::exists(root / "algo" / FolderLock::kPendingName));
}

// ---------------------------------------------------------------- canonical runs

namespace {

// evals is the last point's evals, or 0 with no points. The defaults give one point (1, 1.0) and
// an optimum of 0.0, which is enough for the key checks.
IohRun run_of(std::uint32_t instance, std::optional<std::uint64_t> seed,
              std::optional<std::uint64_t> budget, std::vector<EvalPoint> points = {{1, 1.0}},
              std::optional<double> f_opt = 0.0) {
    IohRun r;
    r.instance = instance;
    r.seed = seed;
    r.budget = budget;
    r.f_opt = f_opt;
    r.points = std::move(points);
    r.evals = r.points.empty() ? 0 : r.points.back().evals;
    return r;
}

// All scenarios share the suite, fid 3, the name and dim 5, so error paths read "de/f3d5", or
// "ga/f3d5" with another algo.
IohScenario scenario_of(std::vector<IohRun> runs, std::string algo = "de") {
    IohScenario s;
    s.algo = std::move(algo);
    s.suite = "movra-bbob";
    s.fid = 3;
    s.function_name = "Rastrigin";
    s.dim = 5;
    s.runs = std::move(runs);
    return s;
}

// Collapses a result to "ok" or the error display, so one EXPECT_EQ covers both outcomes.
std::string error_of(const movra::core::Result<void, ExperimentError>& r) {
    return r ? std::string("ok") : r.error().display();
}

// Tails appended after each ambiguity message: kAmbiguous when all key fields are shared,
// kPreBudget when one run of an instance and seed has no budget.
const char* const kAmbiguous =
    " with no way to disambiguate them \u2014 re-log with a budget-aware archive "
    "(IohLogger::start_run_with) giving each run a distinct budget, or remove the duplicate";
const char* const kPreBudget =
    " with no budget key to disambiguate them \u2014 re-log with a budget-aware archive "
    "(IohLogger::start_run_with) or read a single-budget archive";

}  // namespace

TEST(IohCanonical, RunsThatCannotBeToldApart) {
    // In the second case, instance 2 appears three times and instance 1 twice with equal seed and
    // budget, and the message names instance 2 with its count of 3. In the last case each run
    // differs from the others in budget, seed, presence of a seed or instance.
    const struct {
        std::vector<IohRun> runs;
        std::string message;
    } cases[] = {
        {{run_of(1, {}, {}), run_of(1, {}, {})},
         "de/f3d5: ambiguous archive: 2 runs share instance 1 seed None budget None"},
        {{run_of(2, 5, 100), run_of(1, 5, 100), run_of(2, 5, 100), run_of(2, 5, 100),
          run_of(1, 5, 100)},
         "de/f3d5: ambiguous archive: 3 runs share instance 2 seed Some(5) budget Some(100)"},
        {{run_of(1, kTop, {}), run_of(1, kTop, {})},
         "de/f3d5: ambiguous archive: 2 runs share instance 1 seed Some(18446744073709551615) "
         "budget None"},
        // Another budget, another seed or an absent one tells them apart.
        {{run_of(1, 5, 100), run_of(1, 5, 101), run_of(1, 6, 100), run_of(1, {}, 100),
          run_of(2, 5, {})},
         ""},
    };
    for (const auto& c : cases) {
        // A sound scenario comes first, so any error must come from the second.
        const std::vector<IohScenario> list{scenario_of({run_of(9, 1, 1)}), scenario_of(c.runs)};
        const std::string expected =
            c.message.empty() ? "ok" : "IOH log read error: " + c.message + kAmbiguous;
        EXPECT_EQ(error_of(dedupe_same_budget(list)), expected);
        // Every operation checks first.
        std::vector<IohScenario> copy = list;
        // canonical_anytime works on a copy. On failure it must leave both scenarios' run counts
        // as they were.
        EXPECT_EQ(error_of(canonical_anytime(copy)), expected);
        if (!c.message.empty()) {
            EXPECT_EQ(copy[0].runs.size(), 1u);
            EXPECT_EQ(copy[1].runs.size(), c.runs.size());
            // ioh_records refuses the same archive with the same message, even when it is asked
            // for no budgets at all (a span of length 0).
            const std::uint64_t budgets[] = {100};
            auto records = ioh_records(list, budgets);
            ASSERT_FALSE(records);
            EXPECT_EQ(records.error().display(), expected);
            const std::uint64_t none[] = {1};
            EXPECT_FALSE(ioh_records(list, std::span(none, 0)));
        }
    }
}

TEST(IohCanonical, TheLongestBudgetOfEachInstanceAndSeed) {
    std::vector<IohScenario> list{scenario_of({
        run_of(1, 5, 100, {{1, 9.0}}),
        run_of(2, 5, {}, {{1, 8.0}}),
        run_of(1, 5, 1000, {{1, 7.0}}),
        run_of(1, 6, 10, {{1, 6.0}}),
        run_of(1, {}, 10, {{1, 5.0}}),
        run_of(1, 5, 500, {{1, 4.0}}),
        run_of(1, {}, 20, {{1, 3.0}}),
    })};
    // Instance 1 seed 5 has budgets 100, 1000 and 500 and keeps 1000 (y 7). Instance 2 seed 5 (8)
    // and instance 1 seed 6 (6) have one run each. Instance 1 without a seed keeps budget 20 (3)
    // over 10. The survivors keep their file positions, giving 8, 7, 6, 3.
    ASSERT_TRUE(canonical_anytime(list));
    std::vector<double> kept;
    for (const auto& r : list[0].runs) kept.push_back(r.points[0].y);
    EXPECT_EQ(kept, (std::vector<double>{8.0, 7.0, 6.0, 3.0}));  // in file order
    // A second call on the reduced list must find nothing more to remove.
    const auto again = list;
    ASSERT_TRUE(canonical_anytime(list));
    EXPECT_EQ(list[0].runs.size(), again[0].runs.size());

    // Runs of one seed of which one has no budget cannot be reduced; nothing
    // changes, earlier scenarios included.
    std::vector<IohScenario> mixed{scenario_of({run_of(1, 5, 100), run_of(1, 5, 1000)}),
                                   scenario_of({run_of(1, 5, 100), run_of(1, 5, {})}, "ga")};
    // ga's scenario mixes budget 100 with an absent budget for one instance and seed. The whole
    // call fails, and mixed[0], which could have been reduced on its own, keeps both runs.
    const auto before = mixed;
    EXPECT_EQ(error_of(canonical_anytime(mixed)),
              std::string("IOH log read error: ga/f3d5: ambiguous pre-M2d-3 archive: 2 runs share "
                          "instance 1 seed Some(5)") +
                  kPreBudget);
    EXPECT_EQ(mixed[0].runs.size(), 2u);
    // The same refusal applies without a seed: one run has no budget and the other has budget 7.
    std::vector<IohScenario> unseeded{scenario_of({run_of(4, {}, {}), run_of(4, {}, 7)})};
    EXPECT_EQ(error_of(canonical_anytime(unseeded)),
              std::string("IOH log read error: de/f3d5: ambiguous pre-M2d-3 archive: 2 runs "
                          "share instance 4 seed None") +
                  kPreBudget);
}

TEST(IohRecords, OnePerInstanceSeedAndBudget) {
    const std::vector<IohScenario> list{
        scenario_of({run_of(1, 5, 100, {{1, 9.0}, {80, 4.0}, {100, 4.0}}),
                     run_of(1, 5, 1000, {{1, 9.5}, {300, 3.0}, {600, 2.0}, {1000, 2.0}}),
                     run_of(2, 5, 1000, {{1, 7.0}, {400, 1.0}}, -1.5)}),
    };
    // Records come per instance, then per budget in the order given here: 100, 1000, 500.
    const std::uint64_t budgets[] = {100, 1000, 500};
    auto records = ioh_records(list, budgets);
    ASSERT_TRUE(records) << records.error().display();
    const auto rec = [](std::uint32_t instance, std::uint64_t budget, double best_f, double f_opt,
                        std::uint64_t used) {
        return IohRecord{IohRecordKey{"de", 3, 5, instance, 5, budget, "movra-bbob"}, best_f, f_opt,
                         used, 0.0};
    };
    // Instance 1 has no run with budget 500, so the 1000 run is cut: rows with evals up to 500
    // give best 3.0 and 500 used. Instance 2's only run ends at 400, so budgets 1000 and 500 both
    // report 1.0 with 400 used. In every record here, used is the smaller of budget and the run's
    // evals.
    EXPECT_EQ(*records, (std::vector<IohRecord>{
                            rec(1, 100, 4.0, 0.0, 100),   // its own run
                            rec(1, 1000, 2.0, 0.0, 1000),  // its own run
                            rec(1, 500, 3.0, 0.0, 500),    // the 1000 run, cut at 500
                            // a single run serves every budget
                            rec(2, 100, 7.0, -1.5, 100),
                            rec(2, 1000, 1.0, -1.5, 400),
                            rec(2, 500, 1.0, -1.5, 400),
                        }));
    // An empty list of budgets yields an empty list of records, not an error.
    auto none = ioh_records(list, std::span<const std::uint64_t>());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(IohRecords, SourceRunsTheyCannotUse) {
    // Errors name the run as algo/fNdMiI, adding /sS once a seed is known. A run whose first row
    // is at eval 5 has nothing within budget 4, and a run with no points has nothing within any
    // budget. In the last two cases no run has budget 100, so the run with budget 50 is chosen
    // over the one without a budget, whichever comes first; only in the last case does it lack
    // f_opt.
    const struct {
        std::vector<IohRun> runs;
        std::uint64_t budget;
        std::string message;
    } cases[] = {
        {{run_of(1, {}, 100)}, 100,
         "de/f3d5i1: missing `seed` in meta (ioh_records requires self-contained archives "
         "written by IohLogger::start_run_with)"},
        {{run_of(1, 7, 100, {{1, 1.0}}, std::nullopt)}, 100,
         "de/f3d5i1/s7: missing `f_opt` in meta (ioh_records requires self-contained archives "
         "written by IohLogger::start_run_with)"},
        {{run_of(1, 7, 100, {{5, 1.0}})}, 4,
         "de/f3d5i1/s7: no row with evals <= budget 4 (the run's first recorded eval count "
         "already exceeds this budget)"},
        {{run_of(3, 7, 100, {})}, 100,
         "de/f3d5i3/s7: no row with evals <= budget 100 (the run's first recorded eval count "
         "already exceeds this budget)"},
        // Without a run of the budget, the longest: a present budget beats an
        // absent one, and of equal ones the later run counts.
        {{run_of(1, 7, 50), run_of(1, 7, {}, {{1, 1.0}}, std::nullopt)}, 100, ""},
        {{run_of(1, 7, {}), run_of(1, 7, 50, {{1, 1.0}}, std::nullopt)}, 100,
         "de/f3d5i1/s7: missing `f_opt` in meta (ioh_records requires self-contained archives "
         "written by IohLogger::start_run_with)"},
    };
    for (const auto& c : cases) {
        const std::vector<IohScenario> list{scenario_of(c.runs)};
        const std::uint64_t budgets[] = {c.budget};
        auto records = ioh_records(list, budgets);
        EXPECT_EQ(records ? std::string("ok") : records.error().display(),
                  c.message.empty() ? "ok" : "IOH log read error: " + c.message);
    }
}

TEST(IohRecords, WithoutARunOfTheBudgetTheLongestRunCounts) {
    // Not the first run nor the last: the one with the largest budget.
    const std::vector<IohScenario> list{scenario_of({run_of(1, 7, 200, {{1, 6.0}}),
                                                     run_of(1, 7, 300, {{1, 5.0}}),
                                                     run_of(1, 7, 100, {{1, 4.0}})})};
    // Budget 250 matches no run. The 300 run is used (best 5.0), not the 200 run, even though 200
    // is the largest budget not above 250.
    const std::uint64_t budgets[] = {250};
    auto records = ioh_records(list, budgets);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ((*records)[0].best_f, 5.0);
}
