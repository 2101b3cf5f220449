/*
 * Exercises the IOH archive writer end to end: IohLogger::create checks names and paths, start_run
 * hands out observers that record each run's improvements, and finish() writes or merges one data
 * file per dimension and one JSON meta file shared by every dimension of an algorithm and
 * function. Most tests compare exact bytes or parsed JSON after runs driven through a real
 * Evaluator or straight through observers. Others check that conflicting, unreadable or unsafe
 * input is refused with the files left as they were, and that threads, separate processes and a
 * finish killed midway lose or mispair no run.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "core/json.hpp"
#include "core/problem.hpp"
#include "logs/errors.hpp"
#include "logs/ioh.hpp"
#include "logs/ioh_read.hpp"
#include "whole_files.hpp"

namespace fs = std::filesystem;
namespace core = movra::core;
namespace json = movra::core::json;
using namespace movra::logs;

namespace {

// Quiet NaN and infinity feed the edge cases of improvement tracking and of how values print in
// rows and meta entries.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// Every run's block in a data file starts with this line, so expected file texts are built by
// joining it with each block's rows.
const std::string kHeader = "evaluations raw_y\n";
const std::string kQuotedHeader = "\"evaluations\" \"raw_y\"\n";  // archives of earlier writers

// Every regular file under `dir`, by relative path, with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    // Keys are paths relative to dir, so two snapshots of the same tree compare equal with ==;
    // directories and FIFOs are not regular files and never appear, and tests use this to show a
    // refused finish left each file's bytes unchanged.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = slurp(e.path());
    return files;
}

// Hands out the given values in order, whatever the genotypes.
class ListProblem : public core::Problem {
public:
    // The search space is a single float block on [0, 1] of length one; the genotypes are never
    // read, so the returned values depend only on call order.
    explicit ListProblem(std::vector<double> values)
        : values_(std::move(values)),
          space_(core::SearchSpace::checked({core::Block::float_block(0.0, 1.0, 1)})) {}
    const core::SearchSpace& space() const override { return space_; }
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override {
        std::vector<double> out;
        // next_ counts evaluations across batches; at() throws std::out_of_range if more
        // evaluations are asked for than values were given.
        for (std::size_t i = 0; i < batch.size(); ++i) out.push_back(values_.at(next_++));
        return out;
    }

private:
    std::vector<double> values_;
    core::SearchSpace space_;
    // Mutable because evaluate_batch is const yet has to advance through values_.
    mutable std::size_t next_ = 0;
};

// One run through a real evaluator, one evaluation per batch. `budget` is
// the budget the log records; the evaluator's own is large enough.
void run_values(IohLogger& logger, const std::vector<double>& values, std::uint32_t instance,
                std::uint64_t seed = 1, std::uint64_t budget = 100, double f_opt = 0.5) {
    ListProblem problem(values);
    // The evaluator's own budget of one million never stops these short runs; the observer from
    // start_run goes to the evaluator, which is how each evaluation reaches the logger with the
    // instance, seed, budget and f_opt given here.
    core::Evaluator eval(problem, 1'000'000, logger.start_run(instance, seed, budget, f_opt));
    for (std::size_t i = 0; i < values.size(); ++i) {
        // One genotype per batch, so the evaluation count of a row is the index of its value in
        // `values` plus one.
        const std::vector<core::Genotype> one{core::Genotype{core::BlockValues::floats({0.5})}};
        // ASSERT_TRUE inside a void helper returns from the helper only; the calling test goes on
        // with the failure recorded.
        ASSERT_TRUE(eval.evaluate(one));
    }
}

// The function id is fixed at 1, which is why the fixture's meta and data paths hold f1; a failed
// create is reported as a test failure with the error's display text.
IohLogger make_logger(const fs::path& root, std::size_t dim = 2,
                      std::string suite = "movra-bbob", std::string algo = "algo",
                      std::string function_name = "Sphere") {
    auto made = IohLogger::create(root, std::move(algo), std::move(suite), 1,
                                  std::move(function_name), dim);
    if (!made) ADD_FAILURE() << made.error().display();
    return std::move(made).value();
}

IohFinish finish_ok(IohLogger logger) {
    // finish() is called on an rvalue, so the logger is consumed; the returned IohFinish gives the
    // meta path and the count of runs skipped for having no evaluation.
    auto done = std::move(logger).finish();
    if (!done) ADD_FAILURE() << done.error().display();
    return std::move(done).value();
}

json::Value read_meta(const fs::path& p) {
    // Parsing lets tests inspect meta entries without depending on key order or spacing.
    auto v = json::parse(slurp(p));
    if (!v) ADD_FAILURE() << v.error().display();
    return std::move(v).value();
}

class IohArchive : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own empty folder, and TearDown removes it with everything the loggers
        // wrote.
        root = fresh_test_folder("movra-ioh");
    }
    void TearDown() override { fs::remove_all(root); }

    // One meta file per algorithm folder and function, whatever the dimension; data files sit
    // under data_f1_Sphere, one per dimension, such as IOHprofiler_f1_DIM2.dat.
    fs::path meta() const { return root / "algo" / "IOHprofiler_f1_Sphere.json"; }
    fs::path data(std::size_t dim = 2) const {
        return root / "algo" / "data_f1_Sphere" / ("IOHprofiler_f1_DIM" + std::to_string(dim) + ".dat");
    }

    fs::path root;
};

}  // namespace

// A row is written at the first evaluation and at each strict improvement; if the last evaluation
// was no improvement, a closing row repeats the best at the final count. For {5, 3, 3, 4, 2}: rows
// at 1, 2 and 5, the last one already an improvement, so no closing row; for {5, 3, 4} the last
// evaluation brings nothing, so "3 3" closes the block. Equal values are no improvement: {2, 2, 2}
// gives "1 2" and the closing "3 2".
TEST_F(IohArchive, RowsAreImprovementsThenAClosingRow) {
    // Values print in plain decimal: 1e-8 as 0.00000001 and 1e22 with every digit. -0.0 improves
    // on 1e-8 and prints "-0"; the following 0.0 compares equal to it, so the closing row repeats
    // "-0". Infinity after 1e22 is no improvement, and an infinite first value prints "inf".
    const struct {
        std::vector<double> values;
        const char* rows;
    } cases[] = {
        {{5, 3, 3, 4, 2}, "1 5\n2 3\n5 2\n"},
        {{5, 3, 4}, "1 5\n2 3\n3 3\n"},
        {{7}, "1 7\n"},
        {{2, 2, 2}, "1 2\n3 2\n"},
        {{0.5, 1e-8, -0.0, 0.0}, "1 0.5\n2 0.00000001\n3 -0\n4 -0\n"},
        {{1e22, kInf}, "1 10000000000000000000000\n2 10000000000000000000000\n"},
        {{kInf, 2.5}, "1 inf\n2 2.5\n"},
        // A NaN best gives way to the first number, and later improvements
        // are still logged.
        {{kNaN, 4, kNaN, 3}, "1 NaN\n2 4\n4 3\n"},
        {{kNaN, kNaN}, "1 NaN\n2 NaN\n"},
        // A NaN value never equals the last improvement, so it is repeated.
        {{kNaN}, "1 NaN\n1 NaN\n"},
    };
    // Each case starts with no archive folder, so the data file holds only this run's block.
    for (const auto& c : cases) {
        fs::remove_all(root / "algo");
        IohLogger logger = make_logger(root);
        run_values(logger, c.values, 1);
        finish_ok(std::move(logger));
        EXPECT_EQ(slurp(data()), kHeader + c.rows) << c.rows;
    }
}

TEST_F(IohArchive, FreshArchiveBytes) {
    IohLogger logger = make_logger(root);
    // Instance 3, seed 7, budget 100 and f_opt 79.48 all appear in this run's meta entry; its rows
    // are 1, 2 and 5.
    run_values(logger, {5.5, 3.25, 3.25, 4.5, 2.125}, 3, 7, 100, 79.48);
    (void)logger.start_run_with(11, 1, 100, 1.0);  // never evaluated
    // With f_opt NaN the meta entry carries no seed, budget or f_opt; the third value 2.5 is not
    // better than 1.5, so the block closes with "3 1.5".
    run_values(logger, {kInf, 1.5, 2.5}, 4, 8, 100, kNaN);
    // A run whose best is infinite prints "inf" in its row, but its meta best y becomes null.
    run_values(logger, {kInf}, 5, 9, 50, -12.5);
    // The never-evaluated run of instance 11 writes no block and no meta entry; it only counts in
    // skipped_empty_runs.
    const IohFinish done = finish_ok(std::move(logger));

    EXPECT_EQ(done.meta_path, meta());
    EXPECT_EQ(done.skipped_empty_runs, 1u);
    EXPECT_EQ(slurp(data()), kHeader + "1 5.5\n2 3.25\n5 2.125\n" +  //
                                 kHeader + "1 inf\n2 1.5\n3 1.5\n" +  //
                                 kHeader + "1 inf\n");
    // The meta text is pretty-printed with keys sorted, an empty "attributes" array, an empty "x"
    // for each best and the data path relative to the meta file's folder.
    EXPECT_EQ(slurp(meta()), R"({
  "algorithm": {
    "info": "",
    "name": "algo"
  },
  "attributes": [],
  "function_id": 1,
  "function_name": "Sphere",
  "maximization": false,
  "scenarios": [
    {
      "dimension": 2,
      "path": "data_f1_Sphere/IOHprofiler_f1_DIM2.dat",
      "runs": [
        {
          "best": {
            "evals": 5,
            "x": [],
            "y": 2.125
          },
          "budget": 100,
          "evals": 5,
          "f_opt": 79.48,
          "instance": 3,
          "seed": 7
        },
        {
          "best": {
            "evals": 2,
            "x": [],
            "y": 1.5
          },
          "evals": 3,
          "instance": 4
        },
        {
          "best": {
            "evals": 1,
            "x": [],
            "y": null
          },
          "budget": 50,
          "evals": 1,
          "f_opt": -12.5,
          "instance": 5,
          "seed": 9
        }
      ]
    }
  ],
  "suite": "movra-bbob",
  "version": "movra-0.1"
})");
    // Nothing else is left beside the two files but the folder's lock file.
    auto files = snapshot(root);
    // The algorithm folder's lock file stays after finish; erase returning 1 shows it exists
    // before the remaining count is checked.
    EXPECT_EQ(files.erase((fs::path("algo") / FolderLock::kLockName).string()), 1u);
    EXPECT_EQ(files.size(), 2u);
}

// With only empty runs, finish still writes an empty data file and a scenario whose "runs" is
// empty.
TEST_F(IohArchive, OnlyEmptyRunsStillWriteTheLayout) {
    IohLogger logger = make_logger(root);
    (void)logger.start_run_with(1, 1, 10, 0.0);
    (void)logger.start_run_with(2, 1, 10, 0.0);
    const IohFinish done = finish_ok(std::move(logger));
    EXPECT_EQ(done.skipped_empty_runs, 2u);
    EXPECT_EQ(slurp(data()), "");
    EXPECT_EQ(slurp(meta()), R"({
  "algorithm": {
    "info": "",
    "name": "algo"
  },
  "attributes": [],
  "function_id": 1,
  "function_name": "Sphere",
  "maximization": false,
  "scenarios": [
    {
      "dimension": 2,
      "path": "data_f1_Sphere/IOHprofiler_f1_DIM2.dat",
      "runs": []
    }
  ],
  "suite": "movra-bbob",
  "version": "movra-0.1"
})");
}

TEST_F(IohArchive, DroppedLoggerWritesNothing) {
    std::unique_ptr<core::EvalObserver> observer;
    {
        IohLogger logger = make_logger(root);
        // The observer is used after the logger's scope has ended, so it does not depend on the
        // logger staying alive.
        observer = logger.start_run(1, 1, 10, 0.0);
    }
    observer->on_eval(1, 3.0, 3.0);  // the run may outlive its logger
    // Neither create nor observing writes anything; only finish does, so a logger dropped
    // unfinished leaves the root empty, without even an algorithm folder.
    EXPECT_TRUE(fs::is_empty(root));
}

TEST_F(IohArchive, DimensionsShareOneMetaFile) {
    // Two finishes, dimension 10 then 20, each with instance 1 values {4, 2}, merge into one meta
    // file, adding one scenario each in the order of first finish.
    for (std::size_t dim : {10, 20}) {
        IohLogger logger = make_logger(root, dim);
        run_values(logger, {4, 2}, 1);
        finish_ok(std::move(logger));
    }
    {
        // A later finish of dimension 10 keeps its scenario in first place.
        IohLogger logger = make_logger(root, 10);
        // Instance 2 is a new key for dimension 10, appended as a second block of data(10) and a
        // second run of the first scenario; dimension 20 is untouched.
        run_values(logger, {9}, 2);
        finish_ok(std::move(logger));
    }
    EXPECT_EQ(slurp(data(10)), kHeader + "1 4\n2 2\n" + kHeader + "1 9\n");
    EXPECT_EQ(slurp(data(20)), kHeader + "1 4\n2 2\n");
    const json::Value m = read_meta(meta());
    const json::Array& scenarios = m.find("scenarios")->as_array();
    ASSERT_EQ(scenarios.size(), 2u);
    EXPECT_EQ(*scenarios[0].find("dimension"), json::Value(std::uint64_t{10}));
    EXPECT_EQ(scenarios[0].find("runs")->as_array().size(), 2u);
    EXPECT_EQ(*scenarios[1].find("dimension"), json::Value(std::uint64_t{20}));
    EXPECT_EQ(scenarios[1].find("path")->as_string(), "data_f1_Sphere/IOHprofiler_f1_DIM20.dat");
}

TEST_F(IohArchive, MergeReplacesEqualKeysInPlaceAndAppendsTheRest) {
    {
        IohLogger logger = make_logger(root);
        // Keys are (instance, seed, budget); run_values uses seed 1 and budget 100 unless told
        // otherwise, so these three runs have keys (1,1,100), (2,1,100) and (3,1,100).
        run_values(logger, {5, 4}, 1);
        run_values(logger, {6, 5}, 2);
        run_values(logger, {7, 6}, 3);
        run_values(logger, {8}, 2, 1, 200);  // another budget: another key
        finish_ok(std::move(logger));
    }
    IohLogger logger = make_logger(root);
    // Instance 9 matches no stored key, so it is appended after the existing entries.
    run_values(logger, {1.5}, 9);
    // Key (2,1,100) matches the second stored run, which is replaced where it stands.
    run_values(logger, {2.5}, 2);
    run_values(logger, {3.5}, 2);  // same key again: the later run is the one kept
    run_values(logger, {0.5}, 10);
    finish_ok(std::move(logger));

    // Blocks in stored order: 1 kept, 2 replaced by 3.5, 3 kept, 2 with budget 200 kept, then the
    // new keys 9 and 10.
    EXPECT_EQ(slurp(data()), kHeader + "1 5\n2 4\n" +  // instance 1, kept
                                 kHeader + "1 3.5\n" +  // instance 2, replaced in place
                                 kHeader + "1 7\n2 6\n" + kHeader + "1 8\n" +  //
                                 kHeader + "1 1.5\n" +  // appended in start order
                                 kHeader + "1 0.5\n");
    const json::Value m = read_meta(meta());
    const json::Array& runs = m.find("scenarios")->as_array()[0].find("runs")->as_array();
    std::vector<std::uint64_t> instances;
    for (const auto& r : runs) instances.push_back(r.find("instance")->as_u64());
    // Meta runs follow the same order as the data blocks, one to one.
    EXPECT_EQ(instances, (std::vector<std::uint64_t>{1, 2, 3, 2, 9, 10}));
    EXPECT_EQ(*runs[1].find("best")->find("y"), json::Value(3.5));
    // The fourth entry is the budget 200 run of instance 2, which no new run matched.
    EXPECT_EQ(*runs[3].find("budget"), json::Value(std::uint64_t{200}));
}

TEST_F(IohArchive, MergeKeysSpanTheWholeUnsignedRange) {
    const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    const std::uint32_t top_instance = std::numeric_limits<std::uint32_t>::max();
    {
        IohLogger logger = make_logger(root);
        // Seed and budget at the top of uint64 and instance at the top of uint32 are stored and
        // read back exactly: the run whose budget is one less stays a distinct key.
        run_values(logger, {5}, top_instance, top, top);
        run_values(logger, {6}, top_instance, top, top - 1);
        finish_ok(std::move(logger));
    }
    IohLogger logger = make_logger(root);
    // Same key as the first run, so "1 5" is replaced by "1 4" in first place and the top - 1 run
    // follows unchanged.
    run_values(logger, {4}, top_instance, top, top);
    finish_ok(std::move(logger));
    EXPECT_EQ(slurp(data()), kHeader + "1 4\n" + kHeader + "1 6\n");
    const json::Value m = read_meta(meta());
    const json::Array& runs = m.find("scenarios")->as_array()[0].find("runs")->as_array();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(*runs[0].find("seed"), json::Value(top));
    EXPECT_EQ(*runs[0].find("budget"), json::Value(top));
    EXPECT_EQ(*runs[0].find("instance"), json::Value(std::uint64_t{top_instance}));
}

TEST_F(IohArchive, ARunReplacesEveryEarlierRunOfItsKey) {
    // Within one finish the later of two runs of one key is the one kept, in
    // the place of the first: no archive this writer leaves holds a key twice.
    {
        IohLogger logger = make_logger(root);
        run_values(logger, {5}, 1);
        run_values(logger, {6}, 2);
        run_values(logger, {7}, 1);
        finish_ok(std::move(logger));
    }
    // Instance 1's two runs shared key (1, 1, 100): the later value 7 took the place of the first,
    // ahead of instance 2.
    EXPECT_EQ(slurp(data()), kHeader + "1 7\n" + kHeader + "1 6\n");

    // An archive of an earlier writer may hold a key twice: a new run of that
    // key replaces both, in the place of the first. Keys the finish does not
    // bring stay as they were, twice.
    put(data(), kQuotedHeader + "1 5\n" + kQuotedHeader + "1 6\n" + kQuotedHeader + "1 8\n" +
                    kQuotedHeader + "1 9\n" + kQuotedHeader + "1 4\n");
    // Builds a meta run entry whose budget 100 and f_opt 0.5 equal run_values' defaults, so with
    // seed 1 it has the same key as a new run of that instance.
    const auto run = [](int instance, int seed) {
        return R"({"best": {"evals": 1, "y": 1}, "budget": 100, "evals": 1, "f_opt": 0.5, )"
               R"("instance": )" +
               std::to_string(instance) + R"(, "seed": )" + std::to_string(seed) + "}";
    };
    // The entries pair with the five data blocks in order: instances 1, 3, 1, 3, 4 with blocks 5,
    // 6, 8, 9, 4.
    put(meta(), R"({"algorithm": {"name": "algo"}, "function_id": 1, "function_name": "Sphere",
      "suite": "movra-bbob", "scenarios": [{"dimension": 2, "runs": [)" +
                    run(1, 1) + ", " + run(3, 1) + ", " + run(1, 1) + ", " + run(3, 1) + ", " +
                    run(4, 1) + "]}]}");
    IohLogger logger = make_logger(root);
    // This key equals both instance 1 entries: "1 2" goes where the first stood and block 8 is
    // dropped, while both instance 3 blocks (6 and 9) stay. Every header comes out unquoted.
    run_values(logger, {2}, 1);
    finish_ok(std::move(logger));
    EXPECT_EQ(slurp(data()),
              kHeader + "1 2\n" + kHeader + "1 6\n" + kHeader + "1 9\n" + kHeader + "1 4\n");
    const json::Value m = read_meta(meta());
    const json::Array& runs = m.find("scenarios")->as_array()[0].find("runs")->as_array();
    std::vector<std::uint64_t> instances;
    for (const auto& r : runs) instances.push_back(r.find("instance")->as_u64());
    EXPECT_EQ(instances, (std::vector<std::uint64_t>{1, 3, 3, 4}));
}

TEST_F(IohArchive, AMergeRewritesAnEarlierWritersArchiveInTheCurrentForm) {
    // Quoted headers, no "attributes", "info" or "x": every block and run
    // entry kept comes out in the current form; a run entry without "best"
    // stays as it is.
    put(data(), kQuotedHeader + "1 5\n3 4\n" + kQuotedHeader + "1 6\n");
    // The first block's "3 4" row closes a run of 3 evaluations, matching that entry's "evals".
    put(meta(), R"({"algorithm": {"name": "algo"}, "function_id": 1, "function_name": "Sphere",
      "maximization": false, "suite": "movra-bbob", "version": "movra-0.1",
      "scenarios": [{"dimension": 2, "path": "data_f1_Sphere/IOHprofiler_f1_DIM2.dat", "runs": [
        {"best": {"evals": 3, "y": 4}, "evals": 3, "instance": 1},
        {"evals": 1, "instance": 2}]}]})");
    IohLogger logger = make_logger(root);
    // Instance 3 is a new key, appended after the two kept entries; the entry without "best" keeps
    // just "evals" and "instance".
    run_values(logger, {1.5}, 3, 7, 100, 0.5);
    finish_ok(std::move(logger));
    EXPECT_EQ(slurp(data()), kHeader + "1 5\n3 4\n" + kHeader + "1 6\n" + kHeader + "1 1.5\n");
    EXPECT_EQ(slurp(meta()), R"({
  "algorithm": {
    "info": "",
    "name": "algo"
  },
  "attributes": [],
  "function_id": 1,
  "function_name": "Sphere",
  "maximization": false,
  "scenarios": [
    {
      "dimension": 2,
      "path": "data_f1_Sphere/IOHprofiler_f1_DIM2.dat",
      "runs": [
        {
          "best": {
            "evals": 3,
            "x": [],
            "y": 4
          },
          "evals": 3,
          "instance": 1
        },
        {
          "evals": 1,
          "instance": 2
        },
        {
          "best": {
            "evals": 1,
            "x": [],
            "y": 1.5
          },
          "budget": 100,
          "evals": 1,
          "f_opt": 0.5,
          "instance": 3,
          "seed": 7
        }
      ]
    }
  ],
  "suite": "movra-bbob",
  "version": "movra-0.1"
})");
}

TEST_F(IohArchive, RunsWithoutOptimumMergeByInstanceAlone) {
    // Their meta entries have no seed and budget, which then read as 0.
    {
        IohLogger logger = make_logger(root);
        // f_opt NaN files the run without seed and budget, so its key reads back as (1, 0, 0).
        run_values(logger, {5}, 1, 3, 100, kNaN);
        finish_ok(std::move(logger));
    }
    IohLogger logger = make_logger(root);
    // Seed 0 and budget 0 give key (1, 0, 0), matching the stored entry, so this run replaces it
    // and its f_opt 0.25 is written.
    run_values(logger, {4}, 1, 0, 0, 0.25);
    finish_ok(std::move(logger));
    EXPECT_EQ(slurp(data()), kHeader + "1 4\n");
    const json::Value m = read_meta(meta());
    const json::Value& run = m.find("scenarios")->as_array()[0].find("runs")->as_array()[0];
    EXPECT_EQ(*run.find("f_opt"), json::Value(0.25));
}

TEST_F(IohArchive, RunsWithoutOptimumAreKeyedAsTheyReadBack) {
    // Filed without seed and budget, two such runs of one instance are one
    // run to the archive, whatever seeds they had: within one finish and
    // across finishes the later replaces the earlier, and the archive stays
    // readable.
    {
        IohLogger logger = make_logger(root);
        // The two instance 1 runs have seeds 1 and 2, yet collapse into the later block "1 4";
        // instance 2 stays separate.
        run_values(logger, {5}, 1, 1, 100, kNaN);
        run_values(logger, {4}, 1, 2, 100, kNaN);
        run_values(logger, {7}, 2, 1, 100, kNaN);
        finish_ok(std::move(logger));
    }
    EXPECT_EQ(slurp(data()), kHeader + "1 4\n" + kHeader + "1 7\n");
    IohLogger logger = make_logger(root);
    // Seed 1 again, but the stored instance 1 entry has no seed, so it matches and "1 3" replaces
    // "1 4".
    run_values(logger, {3}, 1, 1, 100, kNaN);
    finish_ok(std::move(logger));
    EXPECT_EQ(slurp(data()), kHeader + "1 3\n" + kHeader + "1 7\n");
    // The written archive reads back through read_ioh_root, and dedupe_same_budget then succeeds
    // on it.
    auto scenarios = read_ioh_root(root);
    ASSERT_TRUE(scenarios) << scenarios.error().display();
    EXPECT_TRUE(dedupe_same_budget(*scenarios));
}

TEST_F(IohArchive, MergeReadsCarriageReturnsAndDropsLeadingJunk) {
    {
        IohLogger logger = make_logger(root);
        run_values(logger, {5, 4}, 1);
        run_values(logger, {6}, 2);
        finish_ok(std::move(logger));
    }
    // Junk before the first header, CRLF line ends, a blank line, a header ending in "\r\r\n" and
    // a last row with no newline; the meta file still names two runs for the two blocks.
    put(data(), "junk before\r\n\"evaluations\" \"raw_y\"\r\n1 5\r\n2 4\r\n\r\n"
                "\"evaluations\" \"raw_y\"\r\r\n1 6");
    IohLogger logger = make_logger(root);
    run_values(logger, {3}, 7);
    finish_ok(std::move(logger));
    // Junk before the first header is gone, each CR is dropped, the blank line stays at the end of
    // the first block, "1 6" gains a newline, and the new run is appended.
    EXPECT_EQ(slurp(data()), kHeader + "1 5\n2 4\n\n" + kHeader + "1 6\n" + kHeader + "1 3\n");
}

TEST_F(IohArchive, WithoutScenarioForTheDimensionTheDataFileIsOverwritten) {
    {
        IohLogger logger = make_logger(root, 10);
        run_values(logger, {5}, 1);
        finish_ok(std::move(logger));
    }
    // A data file for dimension 2 exists, but the meta file has no scenario of that dimension, so
    // its blocks are not merged.
    put(data(2), kHeader + "1 99\n" + kHeader + "1 98\n");
    IohLogger logger = make_logger(root, 2);
    run_values(logger, {3}, 1);
    finish_ok(std::move(logger));
    // The blocks 99 and 98 are gone; only the new run's block is written.
    EXPECT_EQ(slurp(data(2)), kHeader + "1 3\n");
    const json::Value m = read_meta(meta());
    ASSERT_EQ(m.find("scenarios")->as_array().size(), 2u);
    // The new dimension 2 scenario follows the dimension 10 one.
    EXPECT_EQ(*m.find("scenarios")->as_array()[1].find("dimension"), json::Value(std::uint64_t{2}));
}

TEST_F(IohArchive, ExtraKeysSurviveInScenariosButNotAtTheTop) {
    // A top-level "extra", a scenario key "note", and a scenario whose dimension is the float 2.0
    // with no runs or path.
    put(meta(), R"({"algorithm": {"name": "algo"}, "function_id": 1, "function_name": "Sphere",
      "suite": "movra-bbob", "extra": 1,
      "scenarios": [{"dimension": 7, "note": "kept", "runs": []}, {"dimension": 2.0}]})");
    IohLogger logger = make_logger(root, 2);
    run_values(logger, {3}, 1);
    finish_ok(std::move(logger));
    const json::Value m = read_meta(meta());
    // Unknown top-level keys are dropped when the meta file is rewritten, while unknown scenario
    // keys are kept.
    EXPECT_EQ(m.find("extra"), nullptr);
    const json::Array& scenarios = m.find("scenarios")->as_array();
    ASSERT_EQ(scenarios.size(), 3u);  // 2.0 is no integer dimension: not replaced
    EXPECT_EQ(scenarios[0].find("note")->as_string(), "kept");
    EXPECT_EQ(*scenarios[1].find("dimension"), json::Value(2.0));
    // The logger's integer dimension 2 got a scenario of its own, appended third.
    EXPECT_EQ(*scenarios[2].find("dimension"), json::Value(std::uint64_t{2}));
}

TEST_F(IohArchive, TopLevelConflictsAreRefusedAndChangeNothing) {
    const std::string tail =
        " \xE2\x80\x94 one meta file is shared per (algo, fid) across all dimensions, so its "
        "top-level fields must agree on every finish()";
    // Each case gives a meta text or none, the second logger's suite, and the clash the error must
    // name. A float 1.0 differs from the integer id 1, a missing algorithm name shows as null, and
    // a meta file that is a JSON array has no suite, so the first check reports null.
    const struct {
        const char* meta;  // null: the archive of an earlier finish
        const char* suite;
        std::string clash;
    } cases[] = {
        {nullptr, "movra-cec2014",
         "suite = \"movra-bbob\", but this finish() call has suite = \"movra-cec2014\""},
        // The first difference in the order suite, function_id, function_name,
        // algorithm.name is the one reported.
        {R"({"suite": "movra-bbob", "function_id": 1.0, "function_name": "X"})", "movra-bbob",
         "function_id = 1.0, but this finish() call has function_id = 1"},
        {R"({"suite": "movra-bbob", "function_id": 1, "function_name": "X"})", "movra-bbob",
         "function_name = \"X\", but this finish() call has function_name = \"Sphere\""},
        {R"({"suite": "movra-bbob", "function_id": 1, "function_name": "Sphere", "algorithm": {}})",
         "movra-bbob", "algorithm.name = null, but this finish() call has algorithm.name = \"algo\""},
        {R"([1, 2])", "movra-bbob", "suite = null, but this finish() call has suite = \"movra-bbob\""},
    };
    // Each case starts from an archive written by one finish of instance 1, its meta file replaced
    // by hand when a text is given, then tries a second finish that must fail.
    for (const auto& c : cases) {
        fs::remove_all(root / "algo");
        {
            IohLogger logger = make_logger(root);
            run_values(logger, {5}, 1);
            finish_ok(std::move(logger));
        }
        if (c.meta != nullptr) put(meta(), c.meta);
        // The snapshot holds the data file with instance 1's block; the refusal must leave both
        // files as they were.
        const auto before = snapshot(root);
        IohLogger logger = make_logger(root, 2, c.suite);
        run_values(logger, {1}, 2);
        auto done = std::move(logger).finish();
        ASSERT_FALSE(done) << c.clash;
        EXPECT_EQ(done.error().kind, IoError::Kind::InvalidData);
        // The message is the meta path, the first differing field with both values, and the fixed
        // tail.
        EXPECT_EQ(done.error().display(),
                  meta().string() + ": existing meta file has " + c.clash + tail);
        EXPECT_EQ(snapshot(root), before) << c.clash;
    }
}

TEST_F(IohArchive, UnreadableMetaIsRefusedAndChangesNothing) {
    {
        IohLogger logger = make_logger(root);
        run_values(logger, {5}, 1);
        finish_ok(std::move(logger));
    }
    // Missing colon after "function_id", so parsing fails.
    const std::string bad = "{\"suite\": \"movra-bbob\",\n  \"function_id\" 1}";
    put(meta(), bad);
    const auto before = snapshot(root);
    IohLogger logger = make_logger(root);
    run_values(logger, {1}, 1);
    auto done = std::move(logger).finish();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().kind, IoError::Kind::InvalidData);
    // The refusal embeds the JSON parser's own message, obtained here by parsing the same text
    // again.
    EXPECT_EQ(done.error().display(), meta().string() +
                                          ": could not parse existing meta file for merge: " +
                                          json::parse(bad).error().display());
    EXPECT_EQ(snapshot(root), before);
}

TEST_F(IohArchive, ArchiveFilesThatAreNotUtf8AreRefusedAndChangeNothing) {
    // Two data files and one meta file, each with bytes that do not form valid UTF-8; each is
    // refused with one message naming the file.
    const struct {
        bool meta_file;
        std::string text;
    } cases[] = {
        {false, kHeader + "1 5\n# caf\xE9\n"},
        {false, kHeader + "1 5\n\xC3\n"},  // cut short
        {true, "{\"suite\": \"movra-bbob\", \"note\": \"\xFF\"}"},
    };
    for (const auto& c : cases) {
        fs::remove_all(root / "algo");
        {
            IohLogger logger = make_logger(root);
            run_values(logger, {5}, 1);
            finish_ok(std::move(logger));
        }
        const fs::path file = c.meta_file ? meta() : data();
        // Overwrites the chosen file of a fresh archive; the other keeps what the first finish
        // wrote.
        put(file, c.text);
        const auto before = snapshot(root);
        IohLogger logger = make_logger(root);
        run_values(logger, {1}, 2);
        auto done = std::move(logger).finish();
        ASSERT_FALSE(done) << c.text;
        EXPECT_EQ(done.error().kind, IoError::Kind::InvalidData);
        EXPECT_EQ(done.error().display(), file.string() + ": file is not valid UTF-8 text");
        EXPECT_EQ(snapshot(root), before) << c.text;
    }
}

TEST_F(IohArchive, FailedWritesLeaveTheEarlierArchive) {
    {
        IohLogger logger = make_logger(root, 10);
        run_values(logger, {5, 4}, 1);
        finish_ok(std::move(logger));
    }
    // Snapshot of the dimension 10 archive; each failure below must leave these files unchanged.
    const auto before = snapshot(root);

    // The data file of dimension 20 cannot be replaced: a directory is in the
    // way. The meta file must not name a scenario whose data never landed.
    fs::create_directories(data(20));
    {
        // The data path of dimension 20 is a directory, so writing it fails with EISDIR.
        IohLogger logger = make_logger(root, 20);
        run_values(logger, {1}, 1);
        auto done = std::move(logger).finish();
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().code, EISDIR);
        // The meta file is not updated either, so no scenario names data that was never written.
        EXPECT_EQ(snapshot(root), before);
    }
    // Removes the empty directory so it plays no part in the next cases.
    fs::remove(data(20));

    // The meta file cannot be read: a directory stands in its place.
    const fs::path other_meta = root / "algo" / "IOHprofiler_f1_Other.json";
    // A directory at the meta path of function "Other"; directories never show in snapshot, so
    // before still matches.
    fs::create_directories(other_meta);
    {
        IohLogger logger = make_logger(root, 10, "movra-bbob", "algo", "Other");
        run_values(logger, {1}, 1);
        auto done = std::move(logger).finish();
        ASSERT_FALSE(done);
        // The message carries only the OS text and number, with no path in front.
        EXPECT_EQ(done.error().display(), "Is a directory (os error 21)");
        EXPECT_EQ(snapshot(root), before);
    }

    // A path component that is a regular file: no directory can be made.
    put(root / "plain", "x");
    const auto with_file = snapshot(root);
    {
        // create succeeds for a root below "plain", a regular file; the finish then fails making
        // folders with ENOTDIR.
        IohLogger logger = make_logger(root / "plain" / "logs");
        run_values(logger, {1}, 1);
        auto done = std::move(logger).finish();
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().kind, IoError::Kind::Os);
        EXPECT_EQ(done.error().code, ENOTDIR);
        EXPECT_EQ(done.error().display(), "Not a directory (os error 20)");
        EXPECT_EQ(snapshot(root), with_file);
    }
}

TEST_F(IohArchive, UnsafeNamesAreRefusedBeforeAnyFile) {
    // Empty and dot names, an absolute path, slashes or backslashes anywhere, a trailing slash and
    // an embedded NUL; the NUL entry uses the length constructor so the byte stays in the string.
    const std::string refused[] = {"",    ".",     "..",  "/abs", "a/b", "a/",
                                   "a\\b", "..\\x", std::string("a\0b", 3)};
    for (const std::string& name : refused) {
        auto made = IohLogger::create(root / "logs", name, "movra-bbob", 1, "Sphere", 2);
        ASSERT_FALSE(made) << name;
        EXPECT_EQ(made.error().kind, IoError::Kind::InvalidInput);
        // rfind at position 0 checks that the message starts with this prefix.
        EXPECT_EQ(made.error().display().rfind("invalid algorithm name \"", 0), 0u)
            << made.error().display();
        EXPECT_FALSE(check_algo_name(name)) << name;
    }
    EXPECT_EQ(check_algo_name("a/b").error(),
              "invalid algorithm name \"a/b\": it holds a path separator or a NUL character; an "
              "algorithm name must be a single folder name inside the log directory");
    EXPECT_EQ(check_algo_name("").error(),
              "invalid algorithm name \"\": it is empty; an algorithm name must be a single "
              "folder name inside the log directory");
    EXPECT_EQ(check_algo_name(std::string("a\0b", 3)).error(),
              "invalid algorithm name \"a\\u0000b\": it holds a path separator or a NUL "
              "character; an algorithm name must be a single folder name inside the log "
              "directory");
    // Function names become part of file and folder names, so slashes or backslashes in them are
    // refused too.
    for (const char* bad_function : {"f/1", "f\\1"}) {
        auto made = IohLogger::create(root / "logs", "algo", "movra-bbob", 1, bad_function, 2);
        ASSERT_FALSE(made) << bad_function;
        EXPECT_EQ(made.error().kind, IoError::Kind::InvalidInput);
    }
    // Every text of the meta file must be UTF-8, or the next finish could
    // not read the file back.
    const struct {
        const char* algo;
        const char* suite;
        const char* function;
        const char* text;
    } not_utf8[] = {
        {"al\xFFgo", "movra-bbob", "Sphere", "invalid algorithm name: it is not valid UTF-8 text"},
        {"\xC0\xAF", "movra-bbob", "Sphere", "invalid algorithm name: it is not valid UTF-8 text"},
        {"\xED\xA0\x80", "movra-bbob", "Sphere",  // a surrogate
         "invalid algorithm name: it is not valid UTF-8 text"},
        {"\xF4\x90\x80\x80", "movra-bbob", "Sphere",  // past U+10FFFF
         "invalid algorithm name: it is not valid UTF-8 text"},
        {"\xE2\x82", "movra-bbob", "Sphere", "invalid algorithm name: it is not valid UTF-8 text"},
        {"algo", "movra-\xC3", "Sphere", "invalid suite name: it is not valid UTF-8 text"},
        {"algo", "movra-bbob", "Sph\xE9re", "invalid function name: it is not valid UTF-8 text"},
    };
    // Each invalid text is reported by which name holds it, before anything is written.
    for (const auto& c : not_utf8) {
        auto made = IohLogger::create(root / "logs", c.algo, c.suite, 1, c.function, 2);
        ASSERT_FALSE(made) << c.text;
        EXPECT_EQ(made.error().kind, IoError::Kind::InvalidInput);
        EXPECT_EQ(made.error().display(), c.text);
    }
    // None of the refused creates made a file or folder under root.
    EXPECT_TRUE(fs::is_empty(root));

    // Dots inside a name, spaces and multibyte UTF-8 are accepted; each name becomes the archive's
    // folder.
    for (const char* fine : {"my algo", "..a", "a..", "DE-rand_1.bin", "\xC3\xA9t\xC3\xA9",
                             "\xE2\x82\xAC\xF0\x9D\x84\x9E\xEF\xBF\xBF"}) {
        EXPECT_TRUE(check_algo_name(fine)) << fine;
        IohLogger logger = make_logger(root, 2, "movra-bbob", fine);
        run_values(logger, {1}, 1);
        const IohFinish done = finish_ok(std::move(logger));
        EXPECT_EQ(done.meta_path, root / fine / "IOHprofiler_f1_Sphere.json");
        EXPECT_TRUE(fs::is_regular_file(done.meta_path));
        // The archive it wrote reads back for the next merge.
        IohLogger again = make_logger(root, 2, "movra-bbob", fine);
        run_values(again, {2}, 2);
        finish_ok(std::move(again));
        EXPECT_EQ(slurp(root / fine / "data_f1_Sphere" / "IOHprofiler_f1_DIM2.dat"),
                  kHeader + "1 1\n" + kHeader + "1 2\n");
    }
}

// A folder of the archive that is a link leading out of the root is refused
// (when the logger is made, and again when it finishes) and nothing is
// written; a link that stays inside the root is followed; a link in the
// place of a file is replaced, never written through.
TEST_F(IohArchive, FoldersLinkedOutOfTheRootAreRefused) {
    const fs::path logs = root / "logs", outside = root / "outside";
    // The refusal message starts with the offending link path and names the log root.
    const std::string refusal = ": a symbolic link leading outside the log root " + logs.string() +
                                "; nothing is written through it";
    fs::create_directories(outside);
    fs::create_directories(logs / "algo");
    // An absolute link to the outside folder in place of algo's data folder.
    fs::create_directory_symlink(outside, logs / "algo" / "data_f1_Sphere");
    // A relative link from logs to its sibling outside, in place of an algorithm folder.
    fs::create_directory_symlink("../outside", logs / "linked");
    // Each pair is an algorithm name and the link path the error must name.
    for (const auto& [algo, link] : {std::pair{"algo", "algo/data_f1_Sphere"}, {"linked", "linked"}}) {
        auto made = IohLogger::create(logs, algo, "movra-bbob", 1, "Sphere", 2);
        ASSERT_FALSE(made) << algo;
        EXPECT_EQ(made.error().kind, IoError::Kind::InvalidInput);
        EXPECT_EQ(made.error().display(), (logs / link).string() + refusal);
    }
    // A link made while the runs go is refused by the finish.
    IohLogger logger = make_logger(logs, 2, "movra-bbob", "late");
    run_values(logger, {3, 1}, 1);
    // The late folder does not exist yet, since creating and running write nothing, so the link
    // can take its place.
    fs::create_directory_symlink(outside, logs / "late");
    auto done = std::move(logger).finish();
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().display(), (logs / "late").string() + refusal);
    // Nothing was written through the link.
    EXPECT_TRUE(fs::is_empty(outside));

    // Inside the root: written where the link leads.
    fs::create_directories(logs / "real");
    // A relative link from inside to real, both under logs.
    fs::create_directory_symlink("real", logs / "inside");
    IohLogger in = make_logger(logs, 2, "movra-bbob", "inside");
    run_values(in, {3, 1}, 1);
    // The returned meta path keeps the link's name, while the data lands in the folder it leads
    // to.
    EXPECT_EQ(finish_ok(std::move(in)).meta_path, logs / "inside" / "IOHprofiler_f1_Sphere.json");
    EXPECT_EQ(slurp(logs / "real" / "data_f1_Sphere" / "IOHprofiler_f1_DIM2.dat"),
              kHeader + "1 3\n2 1\n");

    // A data file linked to a file outside: replaced, the file left alone.
    put(outside / "precious.dat", "keep");
    const fs::path linked_file = logs / "files" / "data_f1_Sphere" / "IOHprofiler_f1_DIM2.dat";
    fs::create_directories(linked_file.parent_path());
    // The data file is a symlink to a file outside the root.
    fs::create_symlink(outside / "precious.dat", linked_file);
    IohLogger files = make_logger(logs, 2, "movra-bbob", "files");
    run_values(files, {1}, 1);
    finish_ok(std::move(files));
    // The finish replaced the link by a regular file with the new block and left the target's
    // bytes alone.
    EXPECT_EQ(slurp(outside / "precious.dat"), "keep");
    EXPECT_FALSE(fs::is_symlink(linked_file));
    EXPECT_EQ(slurp(linked_file), kHeader + "1 1\n");
}

TEST_F(IohArchive, RunsObservedOnWorkerThreads) {
    IohLogger logger = make_logger(root);
    std::vector<std::unique_ptr<core::EvalObserver>> observers;
    // Instance and seed equal i, budget 1000, f_opt 0.0; every observer is made on this thread
    // before any worker starts.
    for (std::uint32_t i = 0; i < 4; ++i) observers.push_back(logger.start_run(i, i, 1000, 0.0));
    std::vector<double> bests(4, kInf);
    std::vector<std::thread> workers;
    for (std::uint32_t i = 0; i < 4; ++i)
        workers.emplace_back([&observers, &bests, i] {
            double best = kInf;
            for (std::uint64_t n = 1; n <= 1000; ++n) {
                // Values follow (n * 7919 + i * 13) mod 1009 plus 0.5: for i = 0 and n = 1, 7919
                // mod 1009 is 856, so the first value is 856.5.
                const double v = static_cast<double>((n * 7919 + i * 13) % 1009) + 0.5;
                best = std::min(best, v);
                observers[i]->on_eval(n, v, best);
            }
            // Each thread writes only its own slot, read after join.
            bests[i] = best;
        });
    for (auto& w : workers) w.join();
    // Observers are destroyed before finish, so no run is still being observed when the archive is
    // written.
    observers.clear();
    finish_ok(std::move(logger));
    const json::Value m = read_meta(meta());
    const json::Array& runs = m.find("scenarios")->as_array()[0].find("runs")->as_array();
    ASSERT_EQ(runs.size(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Runs keep start order 0 to 3 whatever order the threads ran in, each with all 1000
        // evaluations and its thread's best.
        EXPECT_EQ(runs[i].find("instance")->as_u64(), i);
        EXPECT_EQ(runs[i].find("evals")->as_u64(), 1000u);
        EXPECT_EQ(*runs[i].find("best")->find("y"), json::Value(bests[i]));
    }
}

TEST_F(IohArchive, ConcurrentFinishesKeepEveryDimension) {
    std::vector<std::thread> workers;
    // Eight threads, dimensions 2 to 9, each finishing one run into the same meta file at once.
    for (std::size_t dim = 2; dim < 10; ++dim)
        workers.emplace_back([this, dim] {
            IohLogger logger = make_logger(root, dim);
            run_values(logger, {static_cast<double>(dim)}, 1);
            finish_ok(std::move(logger));
        });
    for (auto& w : workers) w.join();
    const json::Value m = read_meta(meta());
    // No finish lost another's scenario: all eight dimensions are present, each data file with its
    // one block.
    EXPECT_EQ(m.find("scenarios")->as_array().size(), 8u);
    for (std::size_t dim = 2; dim < 10; ++dim)
        EXPECT_EQ(slurp(data(dim)), kHeader + "1 " + std::to_string(dim) + "\n");
}

TEST(IoErrorText, OsErrorsCarryTheirNumber) {
    // OS errors show the system message and the error number; invalid-data errors show only the
    // given text.
    EXPECT_EQ(IoError::os(ENOENT).display(), "No such file or directory (os error 2)");
    EXPECT_EQ(IoError::invalid_data("p: bad").display(), "p: bad");
}

namespace {

// The archive as a reader sees it: the meta and data files, without the
// hidden ones (the folder's lock file, temporaries).
std::map<std::string, std::string> archive_files(const fs::path& root) {
    auto files = snapshot(root);
    std::erase_if(files, [](const auto& f) {
        // A leading dot marks a hidden name; regular file paths from snapshot always end in a
        // non-empty file name, so front() reads a real character.
        return fs::path(f.first).filename().string().front() == '.';
    });
    return files;
}

std::vector<std::string> temporaries_under(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = e.path().filename().string();
        // Matches temporaries by ".tmp." anywhere in the name, plus the pending file's name; every
        // entry is visited, directories included.
        if (name.find(".tmp.") != std::string::npos || name == FolderLock::kPendingName)
            found.push_back(name);
    }
    return found;
}

// Checks that every scenario's runs match the blocks of its data file one
// for one: a run's last row holds its "evals" and the best value is in the
// block. Returns the runs' seeds of each dimension.
std::map<std::uint64_t, std::vector<std::uint64_t>> consistent_runs(const fs::path& meta_path) {
    std::map<std::uint64_t, std::vector<std::uint64_t>> seeds;
    const json::Value m = read_meta(meta_path);
    for (const json::Value& scenario : m.find("scenarios")->as_array()) {
        const std::uint64_t dim = scenario.find("dimension")->as_u64();
        const std::string text =
            slurp(meta_path.parent_path() / scenario.find("path")->as_string());
        std::vector<std::string> blocks;
        // First pass counts the headers so blocks can be sized before slicing.
        for (std::size_t pos = 0; (pos = text.find(kHeader, pos)) != std::string::npos;
             pos += kHeader.size())
            blocks.emplace_back();
        std::size_t b = 0;
        // Second pass takes each block's text between its header and the next, or to the end of
        // the file; text before the first header is ignored.
        for (std::size_t pos = text.find(kHeader); pos != std::string::npos; ++b) {
            const std::size_t next = text.find(kHeader, pos + kHeader.size());
            blocks[b] = text.substr(pos + kHeader.size(),
                                    next == std::string::npos ? std::string::npos
                                                              : next - pos - kHeader.size());
            pos = next;
        }
        const json::Array& runs = scenario.find("runs")->as_array();
        EXPECT_EQ(runs.size(), blocks.size()) << "dimension " << dim;
        for (std::size_t i = 0; i < runs.size() && i < blocks.size(); ++i) {
            const json::Value& run = runs[i];
            // A leading newline lets the block's first row match the same pattern as the rest.
            const std::string last = "\n" + blocks[i];
            const std::string evals = std::to_string(run.find("evals")->as_u64());
            // The run's evals count must open some row of its paired block, as its closing or last
            // improvement row does.
            EXPECT_NE(last.find("\n" + evals + " "), std::string::npos)
                << "run " << i << " of dimension " << dim << " is paired with another's block";
            // Every run read here has a seed, since observe passes a finite f_opt.
            seeds[dim].push_back(run.find("seed")->as_u64());
        }
    }
    return seeds;
}

// A run of `evals` evaluations whose values depend on the seed, straight
// through the observer.
void observe(IohLogger& logger, std::uint32_t instance, std::uint64_t seed, std::uint64_t evals) {
    // Budget 1000 and f_opt 0.0, so the run's meta entry holds its seed; the observer is destroyed
    // on return.
    auto observer = logger.start_run(instance, seed, 1000, 0.0);
    double best = kInf;
    for (std::uint64_t n = 1; n <= evals; ++n) {
        // Running minimum of (seed * 31 + n * 17) mod 97; for seed 10 and n = 1, 327 mod 97 is 36.
        // Value and best passed are both that minimum.
        best = std::min(best, static_cast<double>((seed * 31 + n * 17) % 97));
        observer->on_eval(n, best, best);
    }
}

}  // namespace

TEST_F(IohArchive, ProcessesFinishingIntoOneArchiveKeepEveryRun) {
    // Four processes, each finishing many loggers of two dimensions into one
    // archive with seeds of their own: every run must stay, each beside its
    // own block.
    const int processes = 4, loggers = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p)
        children.push_back(child_process::start([&, p] {
            for (int k = 0; k < loggers; ++k) {
                // Dimensions alternate between 2 and 3 with k, and all processes write into the
                // same algo folder.
                auto made = IohLogger::create(root, "algo", "movra-bbob", 1, "Sphere", 2 + k % 2);
                if (!made) return 1;
                // Seeds 1000 * (p + 1) + k are distinct across processes and loggers, so no two
                // runs share a key and none may replace another.
                const std::uint64_t seed = 1000 * (p + 1) + k;
                observe(*made, 1, seed, 1 + seed % 5);
                // Instance 2 with the same seed is a different key, so both runs stay and the seed
                // is expected twice.
                if (k % 3 == 0) observe(*made, 2, seed, 3);  // two runs in one finish
                // Exit codes 1 and 2 tell a failed create from a failed finish.
                if (!std::move(*made).finish()) return 2;
            }
            return 0;
        }));
    for (const pid_t child : children)
        EXPECT_TRUE(child_process::exited_ok(child_process::wait_for(child)));

    // Dimension 2 gets 13 even k per process, 5 of them with a second run (k 0, 6, 12, 18, 24), 72
    // seeds in all; dimension 3 gets 12 odd k, 4 with a second run, 64 seeds.
    std::map<std::uint64_t, std::multiset<std::uint64_t>> expected;
    for (int p = 0; p < processes; ++p)
        for (int k = 0; k < loggers; ++k) {
            const std::uint64_t seed = 1000 * (p + 1) + k;
            expected[2 + k % 2].insert(seed);
            if (k % 3 == 0) expected[2 + k % 2].insert(seed);
        }
    std::map<std::uint64_t, std::multiset<std::uint64_t>> found;
    for (const auto& [dim, seeds] : consistent_runs(meta()))
        found[dim] = std::multiset<std::uint64_t>(seeds.begin(), seeds.end());
    EXPECT_EQ(found, expected);
    // No temporary or pending file is left once every process is done.
    EXPECT_EQ(temporaries_under(root), std::vector<std::string>{});
}

TEST_F(IohArchive, AKilledFinishLeavesTheOldArchiveOrTheNewOne) {
    // An archive of two dimensions; the finish under test replaces a run of
    // dimension 2 and adds one, so both of its files change.
    auto write_old = [&] {
        fs::remove_all(root);
        for (std::size_t dim : {2, 3}) {
            IohLogger logger = make_logger(root, dim);
            observe(logger, 1, 10, 4);
            observe(logger, 2, 20, 2);
            finish_ok(std::move(logger));
        }
    };
    auto the_finish = [&] {
        IohLogger logger = make_logger(root, 2);
        // Same key as write_old's dimension 2 instance 1 run (seed 10, budget 1000), so it
        // replaces it; instance 3 is new, and dimension 3 is untouched.
        observe(logger, 1, 10, 6);
        observe(logger, 3, 30, 3);
        return std::move(logger).finish() ? 0 : 1;
    };
    write_old();
    const auto old_files = archive_files(root);
    ASSERT_EQ(the_finish(), 0);
    const auto new_files = archive_files(root);
    ASSERT_NE(new_files, old_files);

    std::vector<std::string> steps;
    // k grows until the finish runs through without being killed; each killed outcome names the
    // step it was killed before.
    for (int k = 1;; ++k) {
        bool ran_through = false;
        // Each step twice: the next reader completes what the killed finish
        // left, then the next finish does.
        for (const bool reader : {true, false}) {
            write_old();
            // Runs the_finish in a child killed at step k; the outcome tells whether it was
            // killed, before which step, and otherwise its exit status.
            const auto outcome = child_process::run_killed_at(k, the_finish);
            if (!outcome.killed) {
                EXPECT_TRUE(child_process::exited_ok(outcome.status));
                EXPECT_EQ(archive_files(root), new_files);
                ran_through = true;
                break;
            }
            if (reader) steps.push_back(outcome.step);
            // Killed before "record", the old archive must remain; killed at any later step, the
            // new one must appear once completed.
            const auto& expected = outcome.step == "record" ? old_files : new_files;
            if (reader) {
                // Under the folder's shared lock, as a reader takes it, the archive must equal one
                // of the two whole states.
                auto lock = FolderLock::acquire_shared(root / "algo");
                ASSERT_TRUE(lock) << lock.error().display();
                EXPECT_EQ(archive_files(root), expected) << "killed before " << outcome.step;
                continue;
            }
            // The next finish completes the killed one first, then merges.
            IohLogger next = make_logger(root, 2);
            // Instance 4, seed 40, is a new key, appended after whatever the completed archive
            // holds.
            observe(next, 4, 40, 2);
            finish_ok(std::move(next));
            EXPECT_EQ(temporaries_under(root), std::vector<std::string>{}) << outcome.step;
            const auto seeds = consistent_runs(meta());
            // Killed before "record": old seeds 10 and 20, then 40; otherwise 10 (replaced in
            // place), 20, 30 and 40.
            const std::vector<std::uint64_t> old_then_next{10, 20, 40}, new_then_next{10, 20, 30, 40};
            EXPECT_EQ(seeds.at(2), outcome.step == "record" ? old_then_next : new_then_next)
                << "killed before " << outcome.step;
            EXPECT_EQ(seeds.at(3), (std::vector<std::uint64_t>{10, 20}));
        }
        if (ran_through) break;
        // Bounds the search in case the child is killed at every k.
        ASSERT_LT(k, 20) << "the finish never ran to its end";
    }
    // The kill points met, in order, before the finish ran through.
    EXPECT_EQ(steps, (std::vector<std::string>{"record", "rename", "rename", "sync", "clear"}));
}

TEST_F(IohArchive, LeftoverTemporariesGoWithTheNextFinish) {
    {
        IohLogger logger = make_logger(root);
        run_values(logger, {5}, 1);
        finish_ok(std::move(logger));
    }
    const auto before = archive_files(root);
    // Dot-named leftovers beside the meta file, in the data folder and for the pending file, plus
    // a name without a leading dot.
    put(root / "algo" / ".IOHprofiler_f1_Sphere.json.tmp.99999.3", "{");
    put(root / "algo" / "data_f1_Sphere" / ".IOHprofiler_f1_DIM2.dat.tmp.99999.2", "junk");
    put(root / "algo" / ".movra.pending.tmp.99999.4", "junk");
    put(root / "algo" / "notes.tmp.1.2", "kept: no temporary name");
    IohLogger logger = make_logger(root);
    run_values(logger, {4}, 2);
    finish_ok(std::move(logger));
    // The next finish removed each dot-named leftover; the name without a leading dot stays.
    EXPECT_EQ(temporaries_under(root), std::vector<std::string>{"notes.tmp.1.2"});
    // The broken "{" leftover did not affect the merge: instance 2 was appended after instance 1.
    EXPECT_EQ(slurp(data()), kHeader + "1 5\n" + kHeader + "1 4\n");
}

TEST_F(IohArchive, FifosInPlaceOfArchiveFilesAreRefusedWithoutWaiting) {
    ::alarm(20);  // a finish blocked on a FIFO ends the test here
    const struct {
        bool meta_file;
        std::size_t dim;  // 2 has a scenario (its data file is read), 3 has none
    } cases[] = {{true, 2}, {false, 2}, {false, 3}};
    for (const auto& c : cases) {
        fs::remove_all(root / "algo");
        {
            IohLogger logger = make_logger(root);
            run_values(logger, {5}, 1);
            finish_ok(std::move(logger));
        }
        const fs::path fifo = c.meta_file ? meta() : data(c.dim);
        // The regular file is removed first since mkfifo fails on an existing path; for dimension
        // 3 there is nothing to remove.
        fs::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // A FIFO is not a regular file, so snapshot leaves it out; the comparison covers the other
        // files.
        const auto before = snapshot(root);
        IohLogger logger = make_logger(root, c.dim);
        run_values(logger, {1}, 2);
        // The finish must fail with NotRegularFile whether the FIFO stands for the meta file, a
        // data file it would read, or one it would only replace.
        auto done = std::move(logger).finish();
        ASSERT_FALSE(done) << fifo;
        EXPECT_EQ(done.error().kind, IoError::Kind::NotRegularFile);
        // Wrapping the error as an IohWrite experiment error puts "IOH log write error: " in front
        // of its display text.
        const ExperimentError error = experiment_error::IohWrite{done.error().display()};
        EXPECT_EQ(error.display(),
                  "IOH log write error: " + fifo.string() + ": not a regular file but a FIFO");
        EXPECT_EQ(snapshot(root), before);
        EXPECT_EQ(temporaries_under(root), std::vector<std::string>{});
    }
    ::alarm(0);
}
