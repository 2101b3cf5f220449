// Small experiments for the runner tests: specs of preset entries on BBOB
// problems, a scratch folder per test, record comparisons that leave the
// wall time aside, and the lines of a file's text.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "experiments/experiment.hpp"
#include "experiments/run.hpp"
#include "logs/whole_files.hpp"

namespace fixtures {

namespace fs = std::filesystem;
using movra::experiments::AlgoEntry;
using movra::experiments::ExperimentSpec;
using movra::experiments::ProblemEntry;
using movra::experiments::RunRecord;

inline AlgoEntry preset(std::string name, std::string kind = "random_search",
                        std::optional<std::uint64_t> pop = 10) {
    return AlgoEntry{std::move(name),
                     movra::experiments::algo_source::Preset{std::move(kind), pop}};
}

inline ProblemEntry bbob(std::uint32_t fid, std::uint64_t dim,
                         std::vector<std::uint32_t> instances) {
    return ProblemEntry{"bbob", fid, dim, std::move(instances)};
}

inline ExperimentSpec spec_of(std::vector<AlgoEntry> algos, std::vector<ProblemEntry> problems,
                              std::vector<std::uint64_t> seeds, std::vector<std::uint64_t> budgets,
                              std::string name = "exp") {
    return ExperimentSpec{std::move(name), std::move(seeds), std::move(budgets), std::move(algos),
                          std::move(problems)};
}

// Two algorithms on two problems with two instances, two seeds, two
// budgets: 32 short runs.
inline ExperimentSpec small_spec() {
    return spec_of({preset("rs"), preset("es", "es_mu_plus_lambda")},
                   {bbob(1, 2, {1, 2}), bbob(8, 3, {1, 5})}, {11, 12}, {200, 400});
}

// Records equal in everything but the wall time.
inline void expect_same_runs(const std::vector<RunRecord>& a, const std::vector<RunRecord>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        RunRecord x = a[i], y = b[i];
        x.wall_secs = y.wall_secs = 0.0;
        EXPECT_EQ(x, y) << "run " << i;
    }
}

// The lines of a text, without their line feeds.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// A fresh folder per test, removed afterwards.
class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("movra-exp-" + std::to_string(::getpid()) + "-" +
                                           info->test_suite_name() + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

}  // namespace fixtures
