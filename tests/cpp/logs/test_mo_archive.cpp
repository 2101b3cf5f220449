/*
 * Tests the writer and reader of "movra-moa v1" archive files. The writer takes evaluated points
 * one at a time or in batches and keeps a set of rows that no other row dominates. It records a
 * line only for a point that joins that set, and the file appears at its path only once finish()
 * runs. The reader parses the seven header lines and the records, refusing malformed text with a
 * message that starts with the file path. archive_at(k) rebuilds the set from the records whose
 * evaluation number is at most k. Each test works inside a fresh folder that TearDown removes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "logs/mo_archive.hpp"
#include "whole_files.hpp"

using namespace movra;
using namespace movra::logs;
namespace fs = std::filesystem;
using core::Block;
using core::BlockValues;
using core::Genotype;

namespace {

// Used to check how non-finite values are printed ("NaN", "inf", "-inf") and that they round-trip.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// checked() builds the space; the refusal table below relies on it accepting mixed-kind spaces so
// that create(), not the space, rejects them.
core::SearchSpace space_of(std::vector<Block> blocks) { return core::SearchSpace::checked(std::move(blocks)); }
// The space writer() uses unless a test passes its own.
const core::SearchSpace kFloat2 = space_of({Block::float_block(-2.0, 2.0, 2)});

// A genotype with a single float block holding x, matching the float kinds of kFloat2.
Genotype floats(std::vector<double> x) { return {BlockValues::floats(std::move(x))}; }

class MoArchive : public ::testing::Test {
protected:
    // root is a new folder for each test, so paths such as runs/zdt1-s7.moa never carry over
    // between tests.
    void SetUp() override {
        root = fresh_test_folder("movra-moa");
    }
    void TearDown() override { fs::remove_all(root); }

    // The header fields {label, m, 7, 1000} show up in kHeader as problem, m, seed and budget. The
    // file is named "<label>-s<seed>.moa" inside root/runs.
    MoArchiveWriter writer(const core::SearchSpace& space = kFloat2, std::size_t m = 2,
                           std::string_view label = "zdt1") {
        auto w = MoArchiveWriter::create(root / "runs", {label, m, 7, 1000}, space);
        if (!w) ADD_FAILURE() << w.error().display();
        return std::move(w).value();
    }
    fs::path file(std::string_view name) const { return root / std::string(name); }
    // Writes text into a.moa and returns either "accepted" or the full error text, so a whole
    // table of inputs can be checked with one string comparison each.
    std::string read_error(std::string_view text) {
        put(file("a.moa"), text);
        auto r = read_moa(file("a.moa"));
        if (r) return "accepted";
        return r.error().display();
    }

    fs::path root;
};

// The entry names in `dir`, sorted.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    // Hidden entries such as ".movra.lock" and leftover ".tmp." files are listed too. Sorting
    // makes the result independent of directory order.
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The exact header writer() produces with its defaults; tests append the expected record lines to
// it.
const std::string kHeader =
    "movra-moa v1\nalgo nsga2\nproblem zdt1\nm 2\nseed 7\nbudget 1000\nkind float\n";

}  // namespace

// A record line is "eval objectives | genes". Numbers are printed in plain decimal without an
// exponent: 1e21 becomes twenty-one digits and 1e-9 becomes 0.000000001, while -0 keeps its sign.
// Each point joins: (NaN, -0) beats (0.25, 3) in the second objective, and (inf, -inf) beats both
// there.
TEST_F(MoArchive, HeaderAndRecordLinesByteForByte) {
    auto w = writer();
    EXPECT_EQ(*w.consider(17, floats({0.5, -1.125}), std::vector<double>{0.25, 3.0}), true);
    EXPECT_EQ(*w.consider(18, floats({-0.0, 1e-9}), std::vector<double>{kNaN, -0.0}), true);
    EXPECT_EQ(*w.consider(19, floats({1e21, 2.0}), std::vector<double>{kInf, -kInf}), true);
    const fs::path path = root / "runs" / "zdt1-s7.moa";
    EXPECT_EQ(w.path(), path);
    // Nothing is in place before the run ends.
    EXPECT_FALSE(fs::exists(path));
    // finish() consumes the writer; only after it returns does the file exist at path().
    ASSERT_TRUE(std::move(w).finish());
    EXPECT_EQ(slurp(path), kHeader +
                               "17 0.25 3 | 0.5 -1.125\n"
                               "18 NaN -0 | -0 0.000000001\n"
                               "19 inf -inf | 1000000000000000000000 2\n");
}

// The bits of all binary blocks are joined into one string with no separator: 101 then 00 gives
// "10100". The header then says "kind binary".
TEST_F(MoArchive, BinaryGenotypesAreBitStrings) {
    const auto space = space_of({Block::binary(3), Block::binary(2)});
    auto w = writer(space, 2, "zdt5");
    const Genotype g{BlockValues::bits({1, 0, 1}), BlockValues::bits({0, 0})};
    ASSERT_TRUE(w.consider(1, g, std::vector<double>{1, 2}));
    ASSERT_TRUE(std::move(w).finish());
    EXPECT_EQ(slurp(root / "runs" / "zdt5-s7.moa"),
              "movra-moa v1\nalgo nsga2\nproblem zdt5\nm 2\nseed 7\nbudget 1000\nkind binary\n"
              "1 1 2 | 10100\n");
}

// Trace: (1,2) joins; (2,1) is incomparable and joins; the second (1,2) joins because an equal row
// does not dominate; (1.5,2.5) is dominated by (1,2), so it is refused and not written; (0,0)
// dominates all three and leaves only itself.
TEST_F(MoArchive, DominatedPointsAreNotWrittenEqualOnesAre) {
    auto w = writer();
    const auto g = floats({0, 0});
    const std::vector<std::vector<double>> ys = {{1, 2}, {2, 1}, {1, 2}, {1.5, 2.5}, {0, 0}};
    const bool joined[] = {true, true, true, false, true};
    for (std::size_t i = 0; i < ys.size(); ++i) EXPECT_EQ(*w.consider(i + 1, g, ys[i]), joined[i]) << i;
    // archive() reflects the pruning, while the file keeps every accepted line.
    EXPECT_EQ(w.archive(), (core::Rows{{0, 0}}));
    ASSERT_TRUE(std::move(w).finish());

    auto run = read_moa(root / "runs" / "zdt1-s7.moa");
    ASSERT_TRUE(run) << run.error().display();
    ASSERT_EQ(run->records.size(), 4u);
    // At evaluation 3 the three rows, duplicate included, are rebuilt. Evaluation 4 adds nothing
    // because it was never written.
    EXPECT_EQ(run->archive_at(3), (core::Rows{{1, 2}, {2, 1}, {1, 2}}));
    EXPECT_EQ(run->archive_at(4), (core::Rows{{1, 2}, {2, 1}, {1, 2}}));
    EXPECT_EQ(run->archive_at(5), (core::Rows{{0, 0}}));
    // No record has an evaluation number of 0 or less, so the rebuilt set is empty.
    EXPECT_EQ(run->archive_at(0), core::Rows{});
}

TEST_F(MoArchive, NanNeverDominates) {
    auto w = writer();
    const auto g = floats({0, 0});
    EXPECT_EQ(*w.consider(1, g, std::vector<double>{kNaN, 1}), true);
    EXPECT_EQ(*w.consider(2, g, std::vector<double>{kNaN, 2}), false);  // worse where it is a number
    // (5, 0.5) is a number where the NaN row is NaN and better in the other objective, so it
    // dominates (NaN, 1).
    EXPECT_EQ(*w.consider(3, g, std::vector<double>{5, 0.5}), true);     // removes the NaN row
    EXPECT_EQ(w.archive(), (core::Rows{{5, 0.5}}));
    // 0 < 0.5 keeps (NaN, 0) from being dominated, and a NaN row never dominates, so both rows
    // stay.
    EXPECT_EQ(*w.consider(4, g, std::vector<double>{kNaN, 0}), true);    // better in one objective
    EXPECT_EQ(w.archive().size(), 2u);
}

// on_batch gives member i the evaluation number start + i. A violation of 0.0 or -0.0 counts as
// feasible; the member at -0.5 is skipped, so its number 12 never appears. std::nullopt treats
// every member as feasible, and an empty batch writes nothing.
TEST_F(MoArchive, BatchesLogFeasibleMembersWithTheirEvaluationNumbers) {
    auto w = writer();
    const std::vector<Genotype> g = {floats({0, 0}), floats({1, 1}), floats({2, 2})};
    const core::Rows y = {{3, 1}, {1, 3}, {2, 2}};
    const std::vector<double> violations = {0.0, -0.5, -0.0};
    w.on_batch(11, g, y, std::span<const double>(violations));
    w.on_batch(14, {}, {}, std::nullopt);
    // A one-member slice starting at 20: (1,3) is incomparable with both (3,1) and (2,2), so it is
    // written as evaluation 20.
    w.on_batch(20, std::span(g).subspan(1, 1), std::span(y).subspan(1, 1), std::nullopt);
    ASSERT_TRUE(std::move(w).finish());
    EXPECT_EQ(slurp(root / "runs" / "zdt1-s7.moa"), kHeader +
                                                         "11 3 1 | 0 0\n"
                                                         "13 2 2 | 2 2\n"
                                                         "20 1 3 | 1 1\n");
}

// A writer destroyed without finish() leaves the earlier finished file untouched and no temporary
// behind: only the lock file and the archive remain.
TEST_F(MoArchive, ADroppedWriterLeavesTheEarlierFile) {
    {
        auto w = writer();
        ASSERT_TRUE(w.consider(1, floats({0, 0}), std::vector<double>{1, 1}));
        ASSERT_TRUE(std::move(w).finish());
    }
    const std::string before = slurp(root / "runs" / "zdt1-s7.moa");
    {
        auto w = writer();
        ASSERT_TRUE(w.consider(1, floats({0, 0}), std::vector<double>{0, 0}));
    }
    EXPECT_EQ(slurp(root / "runs" / "zdt1-s7.moa"), before);
    EXPECT_EQ(names_in(root / "runs"), (std::vector<std::string>{".movra.lock", "zdt1-s7.moa"}));
    // A second finished run of the same label and seed replaces the first.
    auto w = writer();
    ASSERT_TRUE(w.consider(1, floats({0, 0}), std::vector<double>{0, 0}));
    ASSERT_TRUE(std::move(w).finish());
    EXPECT_EQ(slurp(root / "runs" / "zdt1-s7.moa"), kHeader + "1 0 0 | 0 0\n");
}

// Each refusal is exact and happens before anything reaches the disk. Block numbers count from
// zero, and the first block sets the kind that the other blocks must match.
TEST_F(MoArchive, RefusedLabelsAndSpacesTouchNothing) {
    const struct {
        std::string label;
        core::SearchSpace space;
        const char* message;
    } cases[] = {
        {"", kFloat2,
         "invalid archive label \"\": it is empty; a label must be a single file name inside the log "
         "directory"},
        {"..", kFloat2,
         "invalid archive label \"..\": it names a relative directory; a label must be a single file "
         "name inside the log directory"},
        {"a/b", kFloat2,
         "invalid archive label \"a/b\": it holds a path separator or a NUL character; a label must be "
         "a single file name inside the log directory"},
        {std::string("a\0b", 3), kFloat2,
         "invalid archive label \"a\\u0000b\": it holds a path separator or a NUL character; a label "
         "must be a single file name inside the log directory"},
        {"a\nm 3", kFloat2,
         "invalid archive label \"a\\nm 3\": it holds a line break; a label must be a single file name "
         "inside the log directory"},
        {"\xff", kFloat2,
         "invalid archive label \"\xff\": it is not valid UTF-8 text; a label must be a single file "
         "name inside the log directory"},
        {"mixed", space_of({Block::float_block(0, 1, 2), Block::binary(3)}),
         "cannot log this run: a \"movra-moa v1\" archive holds the genes of an all-Float or all-Binary "
         "search space only, and block 1 is a binary block"},
        {"mixed", space_of({Block::binary(3), Block::int_block(0, 4, 1)}),
         "cannot log this run: a \"movra-moa v1\" archive holds the genes of an all-Float or all-Binary "
         "search space only, and block 1 is a int block"},
    };
    // Every case must fail at create(); a writer is never obtained.
    for (const auto& c : cases) {
        auto w = MoArchiveWriter::create(root / "runs", {c.label, 2, 0, 10}, c.space);
        ASSERT_FALSE(w);
        EXPECT_EQ(w.error().display(), c.message);
    }
    // Not even the log folder is created by a refused create().
    EXPECT_FALSE(fs::exists(root / "runs"));
}

// A regular file where the folder should be makes create() fail with an Io error whose text starts
// with the folder path and ": ". The rfind(…, 0) == 0 check is a starts-with test.
TEST_F(MoArchive, UncreatableFolderOrFileIsAnIoError) {
    put(root / "plain", "x");
    auto w = MoArchiveWriter::create(root / "plain" / "runs", {"zdt1", 2, 0, 10}, kFloat2);
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().kind(), MoArchiveError::Kind::Io);
    EXPECT_EQ(w.error().display().rfind((root / "plain" / "runs").string() + ": ", 0), 0u);
    // A directory already sitting at the archive path is caught by create() itself, with the
    // operating system's message.
    fs::create_directories(root / "runs" / "zdt1-s0.moa");
    auto v = MoArchiveWriter::create(root / "runs", {"zdt1", 2, 0, 10}, kFloat2);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().display(), (root / "runs" / "zdt1-s0.moa").string() + ": Is a directory (os error 21)");
}

TEST_F(MoArchive, ReaderRefusals) {
    // A valid header; record-level cases append one line to it.
    const std::string h = "movra-moa v1\nalgo nsga2\nproblem p\nm 2\nseed 1\nbudget 9\nkind float\n";
    const std::string p = file("a.moa").string() + ": ";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "empty file: expected a \"movra-moa v1\" header"},
        {"movra-moa v2\n", "unexpected format tag \"movra-moa v2\", expected \"movra-moa v1\""},
        {"\n", "unexpected format tag \"\", expected \"movra-moa v1\""},
        {"movra-moa v1\n", "missing \"algo\" header line"},
        {"movra-moa v1\nalgo nsga2\nproblem p\nm 2\nseed 1\n", "missing \"budget\" header line"},
        {"movra-moa v1\nalgorithm nsga2\n", "expected a \"algo\" header line, got \"algorithm nsga2\""},
        {"movra-moa v1\nalgo\n", "expected a \"algo\" header line, got \"algo\""},
        {"movra-moa v1\nalgo x\nproblem p\n\"m\" 2\n", "expected a \"m\" header line, got \"\\\"m\\\" 2\""},
        {"movra-moa v1\nalgo x\nproblem p\nm  2\nseed 1\nbudget 9\nkind float\n", "invalid m header value"},
        {"movra-moa v1\nalgo x\nproblem p\nm -2\nseed 1\nbudget 9\nkind float\n", "invalid m header value"},
        {"movra-moa v1\nalgo x\nproblem p\nm 2\nseed 18446744073709551616\nbudget 9\nkind float\n",
         "invalid seed header value"},
        {"movra-moa v1\nalgo x\nproblem p\nm 2\nseed 1\nbudget 9.0\nkind float\n", "invalid budget header value"},
        {"movra-moa v1\nalgo x\nproblem p\nm 2\nseed 1\nbudget 9\nkind Float\n",
         "unknown kind \"Float\", expected \"float\" or \"binary\""},
        // Each header value is checked as its line is read: a bad value
        // is reported before a later line is found missing or malformed.
        {"movra-moa v1\nalgo x\nproblem p\nm two\n", "invalid m header value"},
        {"movra-moa v1\nalgo x\nproblem p\nm 2\nseed -1\nbudget\n", "invalid seed header value"},
        {"movra-moa v1\nalgo x\nproblem p\nm 2\nseed 1\nbudget 9\nkind Float\n1 2 3\n",
         "unknown kind \"Float\", expected \"float\" or \"binary\""},
        {h + "1 0.5 0.5 0 0\n", "record line missing '|' separator: \"1 0.5 0.5 0 0\""},
        {h + "  | 1 2\n", "record line missing eval index: \"  | 1 2\""},
        {h + "-1 0.5 0.5 | 1\n", "invalid eval index in record: \"-1 0.5 0.5 | 1\""},
        {h + "1 0.5 x | 1\n", "invalid objective value in record: \"1 0.5 x | 1\""},
        {h + "1 0.5 nan(1) | 1\n", "invalid objective value in record: \"1 0.5 nan(1) | 1\""},
        {h + "1 0.5 +-1 | 1\n", "invalid objective value in record: \"1 0.5 +-1 | 1\""},
        {h + "1 1 2 3 | 1\n", "record has 3 objectives, expected m=2: \"1 1 2 3 | 1\""},
        {h + "1 1 2 | 1 y\n", "invalid genotype value in record: \"1 1 2 | 1 y\""},
        {h + "1 1 2 | 1 2 | 3\n", "invalid genotype value in record: \"1 1 2 | 1 2 | 3\""},
        {"movra-moa v1\nalgo x\nproblem p\nm 2\nseed 1\nbudget 9\nkind binary\n1 1 2 | 0120\n",
         "invalid binary genotype character '2' in record: \"1 1 2 | 0120\""},
        {"movra-moa v1\nalgo x\nproblem p\nm 2\nseed 1\nbudget 9\nkind binary\n1 1 2 | 01 10\n",
         "invalid binary genotype character ' ' in record: \"1 1 2 | 01 10\""},
        {"movra-moa v1\nalgo x\nproblem p\nm 2\nseed 1\nbudget 9\nkind binary\n1 1 2 | 0\t1\n",
         "invalid binary genotype character '\\t' in record: \"1 1 2 | 0\\t1\""},
        {"movra-moa v1\nalgo x\nproblem p\nm 2\nseed 1\nbudget 9\nkind binary\n1 1 2 | 0\xc3\xa9\n",
         "invalid binary genotype character '\xc3\xa9' in record: \"1 1 2 | 0\xc3\xa9\""},
        {"movra-moa v1\n\xff\n", "file is not valid UTF-8 text"},
        // The writer ends every line with "\n": a last line without one is
        // a copy cut short, whatever it holds.
        {"movra-moa v1", "line 1 is cut short (no line feed at its end): \"movra-moa v1\""},
        {h.substr(0, h.size() - 1), "line 7 is cut short (no line feed at its end): \"kind float\""},
        {h + "1 0.27 0.5 | 1", "line 8 is cut short (no line feed at its end): \"1 0.27 0.5 | 1\""},
        {h + "1 0.27 0.5 | 1\n2 0", "line 9 is cut short (no line feed at its end): \"2 0\""},
        {h + "1 0.27 0.5 | 1\r", "line 8 is cut short (no line feed at its end): \"1 0.27 0.5 | 1\\r\""},
        // A message quotes the first 200 characters of a line, then "…".
        {h + "1 0.5 " + std::string(300, 'x') + " | 1\n",
         "invalid objective value in record: \"1 0.5 " + std::string(194, 'x') + "\"\u2026"},
        {h + std::string(250, '9') + "\n",
         "record line missing '|' separator: \"" + std::string(200, '9') + "\"\u2026"},
        {"movra-moa v1\nalgo x\nproblem p\nm 2\nseed 1\nbudget 9\nkind " + std::string(400, 'f') + "\n",
         "unknown kind \"" + std::string(200, 'f') + "\"\u2026, expected \"float\" or \"binary\""},
        {"movra-moa v1\nalgo x\nproblem p\nm2" + std::string(300, '2') + "\n",
         "expected a \"m\" header line, got \"m" + std::string(199, '2') + "\"\u2026"},
        {std::string(201, '#') + "\n",
         "unexpected format tag \"" + std::string(200, '#') + "\"\u2026, expected \"movra-moa v1\""},
        {h + "1 0.5" + std::string(300, ' ') + "| 1",
         "line 8 is cut short (no line feed at its end): \"1 0.5" + std::string(195, ' ') + "\"\u2026"},
    };
    // Every message must carry the "path: " prefix. On failure the input is printed, so a broken
    // case can be found.
    for (const auto& c : cases) EXPECT_EQ(read_error(c.text), p + c.message) << c.text;
    // The header plus a well-formed record is accepted, so each refusal above comes from what that
    // case changed.
    EXPECT_EQ(read_error(h + "1 1 2 | 1\n"), "accepted");
    // A missing file is reported with the operating system's message after the path.
    EXPECT_EQ(read_moa(file("missing.moa")).error().display(),
              file("missing.moa").string() + ": No such file or directory (os error 2)");
}

// The reader accepts a CRLF ending on the tag line. A value is everything after the single space
// following its key, so the spaces around "two words" are kept. It also accepts "+2", the largest
// 64-bit seed and a budget of 0. "m  2", with its extra space, is refused in the table above.
TEST_F(MoArchive, HeaderValuesAsTheFormatAllows) {
    put(file("a.moa"),
        "movra-moa v1\r\nalgo other\nproblem  two words \nm +2\nseed 18446744073709551615\nbudget 0\n"
        "kind binary\n");
    auto run = read_moa(file("a.moa"));
    ASSERT_TRUE(run) << run.error().display();
    EXPECT_EQ(run->algo, "other");
    EXPECT_EQ(run->problem, " two words ");
    EXPECT_EQ(run->m, 2u);
    EXPECT_EQ(run->seed, 18446744073709551615ull);
    EXPECT_EQ(run->budget, 0u);
    EXPECT_EQ(run->kind, MoArchiveKind::Binary);
    EXPECT_TRUE(run->records.empty());
}

// An empty line is skipped. Nothing after '|' gives an empty genotype. Tabs and runs of spaces
// separate fields, and '|' needs no spaces around it. "+5", "-INF", "Infinity" and a CRLF ending
// are read. 1e999 overflows to inf and 1e-999 underflows to 0.
TEST_F(MoArchive, RecordsReadBack) {
    put(file("a.moa"),
        "movra-moa v1\nalgo other\nproblem p\nm 2\nseed 3\nbudget 10\nkind float\n"
        "\n"
        "4 0.5 0.5 | \n"
        "+5\t-INF  Infinity|1e3 .5 -0\r\n"
        "6 nan 1e999 | 1e-999\n");
    auto run = read_moa(file("a.moa"));
    ASSERT_TRUE(run) << run.error().display();
    ASSERT_EQ(run->records.size(), 3u);
    EXPECT_EQ(run->records[0].eval_index, 4u);
    EXPECT_EQ(run->records[0].objectives, (std::vector<double>{0.5, 0.5}));
    // An empty gene list still reads as a float genotype, because the header kind is float.
    EXPECT_EQ(std::get<std::vector<double>>(run->records[0].genotype), std::vector<double>{});
    EXPECT_EQ(run->records[1].eval_index, 5u);
    EXPECT_EQ(run->records[1].objectives, (std::vector<double>{-kInf, kInf}));
    EXPECT_EQ(std::get<std::vector<double>>(run->records[1].genotype), (std::vector<double>{1000, 0.5, -0.0}));
    EXPECT_TRUE(std::isnan(run->records[2].objectives[0]));
    EXPECT_EQ(run->records[2].objectives[1], kInf);
    EXPECT_EQ(std::get<std::vector<double>>(run->records[2].genotype), std::vector<double>{0.0});
    // A NaN row is dominated by every row that is a number where it is NaN
    // and no worse elsewhere; (-inf, inf) and (0.5, 0.5) stand side by side.
    EXPECT_EQ(run->archive_at(10), (core::Rows{{0.5, 0.5}, {-kInf, kInf}}));

    // A line of only spaces is not an empty line; it is read as a record and refused.
    put(file("b.moa"), "movra-moa v1\nalgo a\nproblem p\nm 2\nseed 3\nbudget 10\nkind float\n   \n");
    EXPECT_EQ(read_moa(file("b.moa")).error().display(),
              file("b.moa").string() + ": record line missing '|' separator: \"   \"");
}

// Values that have no short decimal form, such as 1/3 and 0.1+0.2, and extremes near 1e±300 must
// read back bit for bit. The evaluation numbers 1, 3, 5, 7 and 9 check that the written index is
// the one passed in, not a count.
TEST_F(MoArchive, WrittenRunsReadBackExactly) {
    auto w = writer();
    const std::vector<std::vector<double>> ys = {
        {0.1, 0.7}, {0.3, 0.2}, {0.2, 1.0 / 3.0}, {0.1 + 0.2, 0.15}, {1e-300, 5e300}};
    for (std::size_t i = 0; i < ys.size(); ++i)
        ASSERT_TRUE(*w.consider(2 * i + 1, floats({ys[i][1], -ys[i][0]}), ys[i]));
    const core::Rows final_archive = w.archive();
    ASSERT_TRUE(std::move(w).finish());
    auto run = read_moa(root / "runs" / "zdt1-s7.moa");
    ASSERT_TRUE(run) << run.error().display();
    EXPECT_EQ(run->algo, "nsga2");
    EXPECT_EQ(run->problem, "zdt1");
    // budget is 1000, past every written index, so this is the full final set.
    EXPECT_EQ(run->archive_at(run->budget), final_archive);
    for (std::size_t i = 0; i < ys.size(); ++i) {
        EXPECT_EQ(run->records[i].eval_index, 2 * i + 1);
        EXPECT_EQ(run->records[i].objectives, ys[i]);
        EXPECT_EQ(std::get<std::vector<double>>(run->records[i].genotype),
                  (std::vector<double>{ys[i][1], -ys[i][0]}));
    }
}

// A written archive cut anywhere inside a line is refused, naming the line
// it cut; cut between lines it reads as the records before the cut.
TEST_F(MoArchive, EveryCutInsideALineIsRefused) {
    // Three records after the seven header lines give ten lines to cut through.
    auto w = writer();
    const std::vector<std::vector<double>> ys = {{0.27, 0.9}, {0.125, 1.5}, {0.0625, 3}};
    for (std::size_t i = 0; i < ys.size(); ++i)
        ASSERT_TRUE(*w.consider(i + 1, floats({ys[i][0], -1.0}), ys[i]));
    ASSERT_TRUE(std::move(w).finish());
    const std::string whole = slurp(root / "runs" / "zdt1-s7.moa");
    std::size_t lines_before = 0;
    // lines_before counts the complete lines in whole[0, cut). The full length is excluded because
    // an uncut file is a valid read.
    for (std::size_t cut = 1; cut < whole.size(); ++cut) {
        if (whole[cut - 1] == '\n') ++lines_before;
        put(file("cut.moa"), whole.substr(0, cut));
        auto run = read_moa(file("cut.moa"));
        if (whole[cut - 1] == '\n') {
            // A cut between header lines leaves a header line missing, so it must be refused.
            if (lines_before < 7) {
                EXPECT_FALSE(run) << cut;
                continue;
            }
            ASSERT_TRUE(run) << cut << ": " << run.error().display();
            // Each complete line after the header is one record.
            EXPECT_EQ(run->records.size(), lines_before - 7) << cut;
            continue;
        }
        ASSERT_FALSE(run) << cut;
        // The last line feed before the cut marks where the cut line starts; npos means the cut
        // falls inside the first line.
        const std::size_t start = whole.rfind('\n', cut - 1);
        const std::string piece = whole.substr(start == std::string::npos ? 0 : start + 1,
                                               cut - (start == std::string::npos ? 0 : start + 1));
        // The message numbers the cut line from 1 and quotes the piece that remains of it.
        EXPECT_EQ(run.error().display(),
                  file("cut.moa").string() + ": line " + std::to_string(lines_before + 1) +
                      " is cut short (no line feed at its end): " + quote_name(piece))
            << cut;
    }
}

// The archive is one file in the log directory: a link in its place is
// replaced, never written through, and the directory itself may be a link.
TEST_F(MoArchive, LinksAreReplacedNotWrittenThrough) {
    put(root / "outside" / "precious.moa", "keep");
    fs::create_directories(root / "runs");
    // A symlink at the archive path points at a file outside the log folder.
    fs::create_symlink(root / "outside" / "precious.moa", root / "runs" / "zdt1-s7.moa");
    auto w = writer();
    ASSERT_TRUE(w.consider(1, floats({0, 0}), std::vector<double>{1, 1}));
    ASSERT_TRUE(std::move(w).finish());
    // The target keeps its contents and the link itself is replaced by a regular file.
    EXPECT_EQ(slurp(root / "outside" / "precious.moa"), "keep");
    EXPECT_FALSE(fs::is_symlink(root / "runs" / "zdt1-s7.moa"));
    EXPECT_EQ(slurp(root / "runs" / "zdt1-s7.moa"), kHeader + "1 1 1 | 0 0\n");

    fs::create_directory_symlink(root / "outside", root / "linked");
    // A log folder that is itself a symlink is followed, so the archive lands in the folder it
    // points to.
    auto v = MoArchiveWriter::create(root / "linked", {"zdt1", 2, 7, 1000}, kFloat2);
    ASSERT_TRUE(v) << v.error().display();
    // Finishing with no records writes the header alone.
    ASSERT_TRUE(std::move(*v).finish());
    EXPECT_EQ(slurp(root / "outside" / "zdt1-s7.moa"), kHeader);
}

TEST_F(MoArchive, TheNextWriteSweepsLeftoverTemporaries) {
    put(root / "runs" / ".zdt1-s7.moa.tmp.99999.1", "junk");
    put(root / "runs" / ".other-s0.moa.tmp.99999.2", "junk");
    // This name does not start with a dot followed by a file name, so the sweep leaves it.
    put(root / "runs" / "notes.tmp.1.2", "kept: no temporary name");
    auto w = writer();
    ASSERT_TRUE(w.consider(1, floats({0, 0}), std::vector<double>{1, 1}));
    ASSERT_TRUE(std::move(w).finish());
    EXPECT_EQ(names_in(root / "runs"),
              (std::vector<std::string>{".movra.lock", "notes.tmp.1.2", "zdt1-s7.moa"}));
}

// Two writers share root/runs. b finishes while a is still open, and a's later record must still
// reach a's file.
TEST_F(MoArchive, WritersOfOneFolderKeepEachOthersRuns) {
    // A run still under way when another one of the folder finishes (and
    // sweeps it) loses nothing.
    auto a = writer(kFloat2, 2, "a");
    ASSERT_TRUE(a.consider(1, floats({0, 0}), std::vector<double>{1, 2}));
    auto b = writer(kFloat2, 2, "b");
    ASSERT_TRUE(b.consider(1, floats({0, 0}), std::vector<double>{3, 4}));
    ASSERT_TRUE(std::move(b).finish());
    ASSERT_TRUE(a.consider(2, floats({1, 1}), std::vector<double>{0, 5}));
    const auto done = std::move(a).finish();
    ASSERT_TRUE(done) << done.error().display();
    // a's header differs from kHeader only in its problem line.
    const std::string header_a = std::string(kHeader).replace(kHeader.find("zdt1"), 4, "a");
    EXPECT_EQ(slurp(root / "runs" / "a-s7.moa"), header_a + "1 1 2 | 0 0\n2 0 5 | 1 1\n");
    EXPECT_EQ(names_in(root / "runs"), (std::vector<std::string>{".movra.lock", "a-s7.moa", "b-s7.moa"}));
}

TEST_F(MoArchive, AKilledWriteLeavesTheOldFileOrTheNewOne) {
    const fs::path path = root / "runs" / "zdt1-s7.moa";
    // Returns 0 only when both the record and the finish succeed. An int result lets it run as a
    // child process body.
    auto write = [&](double y) {
        auto w = writer();
        if (!w.consider(1, floats({0, 0}), std::vector<double>{y, y})) return 1;
        return std::move(w).finish() ? 0 : 1;
    };
    ASSERT_EQ(write(1), 0);
    const std::string old_text = slurp(path);
    ASSERT_EQ(write(2), 0);
    const std::string new_text = slurp(path);
    std::vector<std::string> steps;
    // k selects the step at which the child is killed. It rises until a write runs through
    // unkilled, at most nine times.
    for (int k = 1;; ++k) {
        bool ran_through = false;
        // Each step twice: a reader taking the lock completes what the
        // killed write left; the next write does too, and sweeps.
        for (const bool reader : {true, false}) {
            // Reset to the old content before each killed attempt.
            ASSERT_EQ(write(1), 0);
            // The outcome reports whether the child was killed and the name of the step it was
            // killed at.
            const auto outcome = child_process::run_killed_at(k, [&] { return write(2); });
            if (!outcome.killed) {
                EXPECT_TRUE(child_process::exited_ok(outcome.status));
                EXPECT_EQ(slurp(path), new_text);
                ran_through = true;
                break;
            }
            // First pass: only a shared lock is taken, and the file must already show the old text
            // if the kill came before "record" and the new text otherwise.
            if (reader) {
                steps.push_back(outcome.step);
                auto lock = FolderLock::acquire_shared(root / "runs");
                ASSERT_TRUE(lock) << lock.error().display();
                EXPECT_EQ(slurp(path), outcome.step == "record" ? old_text : new_text)
                    << "killed before " << outcome.step;
                continue;
            }
            // Second pass: finishing another label's run must bring the file to the same state and
            // leave no temporary behind.
            auto other = writer(kFloat2, 2, "other");
            ASSERT_TRUE(std::move(other).finish());
            EXPECT_EQ(slurp(path), outcome.step == "record" ? old_text : new_text)
                << "killed before " << outcome.step;
            EXPECT_EQ(names_in(root / "runs"),
                      (std::vector<std::string>{".movra.lock", "other-s7.moa", "zdt1-s7.moa"}))
                << "killed before " << outcome.step;
            // Removed so the next round's listing starts from the same two names.
            fs::remove(root / "runs" / "other-s7.moa");
        }
        if (ran_through) break;
        ASSERT_LT(k, 10) << "the write never ran to its end";
    }
    // Steps are collected on the reader pass only, one per k, so this is the write's step order.
    EXPECT_EQ(steps, (std::vector<std::string>{"record", "rename", "sync", "clear"}));
}

TEST_F(MoArchive, AFifoInPlaceOfTheFileIsRefusedNamingItsPathOnce) {
    ::alarm(20);  // a writer blocked on the FIFO ends the test here
    const fs::path path = root / "runs" / "zdt1-s7.moa";
    const std::string message = path.string() + ": not a regular file but a FIFO";
    // A FIFO placed before create() is refused at create(); one placed after create() is refused
    // at finish() as an Io error. Either way the message names the path once.
    for (const bool before_create : {true, false}) {
        fs::remove_all(root / "runs");
        fs::create_directories(root / "runs");
        if (before_create) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            auto w = MoArchiveWriter::create(root / "runs", {"zdt1", 2, 7, 1000}, kFloat2);
            ASSERT_FALSE(w);
            EXPECT_EQ(w.error().display(), message);
        } else {
            auto w = writer();
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            auto done = std::move(w).finish();
            ASSERT_FALSE(done);
            EXPECT_EQ(done.error().kind(), MoArchiveError::Kind::Io);
            EXPECT_EQ(done.error().display(), message);
        }
        // The FIFO is left in place and not replaced, and no temporary file remains.
        EXPECT_EQ(fs::status(path).type(), fs::file_type::fifo);
        for (const auto& name : names_in(root / "runs"))
            EXPECT_EQ(name.find(".tmp."), std::string::npos) << name;
    }
    ::alarm(0);
}
