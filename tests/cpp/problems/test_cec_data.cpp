/*
 * Checks the CEC data compiled into the library, and the readers that turn its text into shift
 * vectors, rotation matrices and shuffle index lists. expected_files rebuilds, from each suite's
 * function ids and dimensions, the map from (suite, file name) to byte length. The first test
 * compares that map with the embedded set in both directions. Later tests parse files with
 * parse_floats and parse_ints and compare the keyed readers and their from_text twins, which take
 * raw text so edge cases need no embedded file. The last two tests capture fault messages through
 * fault_text and compare them character for character, so any change to a message must be made
 * here too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/fault.hpp"
#include "problems/cec_data.hpp"
#include "support/oracle_files.hpp"

using namespace movra;
using namespace movra::problems::cec;
using movra::testkit::fault_text;

namespace {

// The files each suite needs, with the byte length that identifies a correct
// copy: one-line shift 2501, ten-line 25010; rotation single / stacked by D;
// shuffle single by D, ten-block by D.
std::map<std::pair<Suite, std::string>, std::size_t> expected_files() {
    // Rotation lengths keyed by D: the D = 2 and D = 20 entries are reached only by the CEC 2022
    // loop, and the D = 30 entries only by the 2014 and 2017 loops.
    const std::map<std::size_t, std::size_t> rot = {{2, 102}, {10, 2510}, {20, 10020}, {30, 22530}};
    const std::map<std::size_t, std::size_t> rots = {
        {2, 816}, {10, 25100}, {20, 100200}, {30, 225300}};
    // shuf has no D = 2 entry, and the 2022 loop skips D = 2 for fids 6-8 before shuf.at is
    // reached, so at() never throws there. shuf10 is looked up only for 2014 and 2017 fids 29 and
    // 30, at D = 10 or 30.
    const std::map<std::size_t, std::size_t> shuf = {{10, 21}, {20, 51}, {30, 81}};
    const std::map<std::size_t, std::size_t> shuf10 = {{10, 210}, {30, 810}};
    std::map<std::pair<Suite, std::string>, std::size_t> out;
    // Assigning through the map means a name produced by two rules is stored once, which the 268
    // count in the first test would reveal.
    const auto add = [&](Suite s, std::string name, std::size_t len) { out[{s, name}] = len; };
    const auto f = [](std::uint32_t fid) { return std::to_string(fid); };
    // CEC 2014 and CEC 2017 share one loop over fids 1-30. Each fid adds its 2014 entries first,
    // then its 2017 entries.
    for (std::uint32_t fid = 1; fid <= 30; ++fid) {
        // In CEC 2014, fids 1-22 read one line of shift values, and the compositions 23-30 read a
        // ten-line file.
        add(Suite::Cec2014, "shift_data_" + f(fid) + ".txt", fid <= 22 ? 2501 : 25010);
        for (std::size_t d : {10u, 30u}) {
            const std::string sd = "_D" + std::to_string(d) + ".txt";
            // Simple and hybrid functions get one D-by-D matrix; compositions get a stacked file.
            add(Suite::Cec2014, "M_" + f(fid) + sd, fid <= 22 ? rot.at(d) : rots.at(d));
            // The hybrids 17-22 have one permutation per D. Compositions 29 and 30 have a
            // ten-block shuffle file instead.
            if (fid >= 17 && fid <= 22) add(Suite::Cec2014, "shuffle_data_" + f(fid) + sd, shuf.at(d));
            if (fid >= 29) add(Suite::Cec2014, "shuffle_data_" + f(fid) + sd, shuf10.at(d));
        }
        // This comes after the 2014 entries, so fid 2 keeps all its 2014 files and only the 2017
        // ones are skipped.
        if (fid == 2) continue;
        // For CEC 2017 the single-line and ten-line split falls at fid 20. Hybrids are 11-20 and
        // compositions 21-30.
        add(Suite::Cec2017, "shift_data_" + f(fid) + ".txt", fid <= 20 ? 2501 : 25010);
        for (std::size_t d : {10u, 30u}) {
            const std::string sd = "_D" + std::to_string(d) + ".txt";
            add(Suite::Cec2017, "M_" + f(fid) + sd, fid <= 20 ? rot.at(d) : rots.at(d));
            if (fid >= 11 && fid <= 20) add(Suite::Cec2017, "shuffle_data_" + f(fid) + sd, shuf.at(d));
            if (fid >= 29) add(Suite::Cec2017, "shuffle_data_" + f(fid) + sd, shuf10.at(d));
        }
    }
    // CEC 2022 has 12 functions at D = 2, 10 and 20.
    for (std::uint32_t fid = 1; fid <= 12; ++fid) {
        add(Suite::Cec2022, "shift_data_" + f(fid) + ".txt", fid <= 7 ? 2501 : 25010);
        for (std::size_t d : {2u, 10u, 20u}) {
            // The hybrids 6-8 have no D = 2 files. Skipping before add leaves out both their
            // matrix and their shuffle file at that dimension.
            if (fid >= 6 && fid <= 8 && d == 2) continue;
            const std::string sd = "_D" + std::to_string(d) + ".txt";
            // The splits differ: the matrix is single up to fid 8, but the shift file is
            // single-line only up to fid 7. So fid 8 pairs a ten-line shift file with one matrix.
            add(Suite::Cec2022, "M_" + f(fid) + sd, fid <= 8 ? rot.at(d) : rots.at(d));
            if (fid >= 6 && fid <= 8) add(Suite::Cec2022, "shuffle_data_" + f(fid) + sd, shuf.at(d));
        }
    }
    return out;
}

}  // namespace

TEST(CecData, EveryFileIsEmbeddedWithItsPublishedLength) {
    const auto expected = expected_files();
    // The count works out as 106 + 111 + 51. CEC 2014 has 30 shift files, 60 matrices and 12 + 4
    // shuffle files. CEC 2017 has 29 shift files, 58 matrices and 20 + 4 shuffle files. CEC 2022
    // has 12 shift files, 33 matrices and 6 shuffle files.
    EXPECT_EQ(expected.size(), 268u);
    for (const auto& [key, len] : expected) {
        const EmbeddedFile* f = find_embedded_file(key.first, key.second);
        // ASSERT ends the test at the first missing file, so f is never dereferenced when null.
        ASSERT_NE(f, nullptr) << suite_word(key.first) << " " << key.second;
        EXPECT_EQ(f->text.size(), len) << key.second;
        EXPECT_EQ(f->text.back(), '\n') << key.second;
    }
    // Nothing else is compiled in.
    EXPECT_EQ(embedded_files().size(), expected.size());
    for (const EmbeddedFile& f : embedded_files())
        EXPECT_TRUE(expected.count({f.suite, std::string(f.name)})) << f.name;
}

// Lookups are keyed by suite as well as name, so identical names resolve to different texts. CEC
// 2017 fid 2 has no file at all, so its lookup returns null.
TEST(CecData, SameNameDiffersBetweenSuites) {
    const auto* a = find_embedded_file(Suite::Cec2014, "shift_data_1.txt");
    const auto* b = find_embedded_file(Suite::Cec2017, "shift_data_1.txt");
    const auto* c = find_embedded_file(Suite::Cec2022, "shift_data_1.txt");
    ASSERT_TRUE(a && b && c);
    EXPECT_NE(a->text, b->text);
    EXPECT_NE(b->text, c->text);
    EXPECT_EQ(find_embedded_file(Suite::Cec2017, "shift_data_2.txt"), nullptr);
}

TEST(CecData, ShiftVectorTakesTheFirstDValues) {
    const std::string_view text = find_embedded_file(Suite::Cec2014, "shift_data_1.txt")->text;
    const std::vector<double> all = parse_floats(Suite::Cec2014, text, "shift_data_1.txt");
    // A single-line shift file holds 100 values, which is more than the largest D used.
    ASSERT_EQ(all.size(), 100u);
    // Exact equality requires the parser to return the double nearest to the decimal token.
    EXPECT_EQ(all[0], 5.0355789822908633e+01);  // the file's first token, read exactly
    for (std::size_t d : {10u, 30u}) {
        const std::vector<double> v = shift_vector(Suite::Cec2014, 1, d);
        EXPECT_EQ(v, std::vector<double>(all.begin(), all.begin() + static_cast<long>(d)));
    }
    // A ten-line file: the first D values of its first line.
    const std::vector<double> rows = composition_shift_blocks(Suite::Cec2022, 8, 20, 2);
    EXPECT_EQ(shift_vector(Suite::Cec2022, 8, 20), std::vector<double>(rows.begin(), rows.begin() + 20));
}

TEST(CecData, CompositionShiftBlocksTakeOneRowPerLine) {
    const std::string_view text = find_embedded_file(Suite::Cec2014, "shift_data_24.txt")->text;
    const std::vector<double> all = parse_floats(Suite::Cec2014, text, "x");
    // Each of the ten lines holds 100 values, giving 1000 in total.
    ASSERT_EQ(all.size(), 1000u);
    const std::vector<double> rows = composition_shift_blocks(Suite::Cec2014, 24, 10, 3);
    ASSERT_EQ(rows.size(), 30u);
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t j = 0; j < 10; ++j) EXPECT_EQ(rows[k * 10 + j], all[k * 100 + j]);
    // Blank lines do not count, a CR before the LF is dropped, and lines past
    // the n-th are never parsed.
    const std::vector<double> r = from_text::composition_shift_blocks(
        Suite::Cec2014, "1 2 3\r\n\n   \n4 5 6\nnot numbers\n", "t", 2, 2);
    // Trace of the text: "1 2 3\r" gives row 1 as {1, 2}. The empty line and the spaces-only line
    // are skipped. "4 5 6" gives row 2 as {4, 5}. The "not numbers" line is past row 2, so it
    // causes no fault.
    EXPECT_EQ(r, (std::vector<double>{1, 2, 4, 5}));
}

TEST(CecData, RotationBlocksUseOnlyTheFirstN) {
    for (std::size_t d : {2u, 10u}) {
        const std::string name = "M_12_D" + std::to_string(d) + ".txt";
        const std::vector<double> all =
            parse_floats(Suite::Cec2022, find_embedded_file(Suite::Cec2022, name)->text, name);
        // The D = 2 file stacks 8 blocks (32 values) and the D = 10 file stacks 10 blocks (1000
        // values).
        EXPECT_EQ(all.size(), (d == 2 ? 8 : 10) * d * d);
        const std::vector<double> used = composition_rotation_blocks(Suite::Cec2022, 12, d, 6);
        EXPECT_EQ(used.size(), 6 * d * d);  // 24 of 32 at D = 2, 600 of 1000 at D = 10
        // The blocks are read from the front of the file, so the result is a plain prefix.
        EXPECT_EQ(used, std::vector<double>(all.begin(), all.begin() + static_cast<long>(6 * d * d)));
    }
    const std::vector<double> m = rotation_matrix(Suite::Cec2017, 5, 10);
    // A single matrix is D*D values, which is 100 at D = 10.
    EXPECT_EQ(m.size(), 100u);
}

TEST(CecData, ShuffleIndicesAreZeroBased) {
    // The file stores 1-based indices "3 1 2", which the reader returns as {2, 0, 1}.
    EXPECT_EQ(from_text::shuffle_indices(Suite::Cec2014, "3\t1\t2\n", "t", 3),
              (std::vector<std::size_t>{2, 0, 1}));
    const std::vector<std::size_t> s = shuffle_indices(Suite::Cec2014, 17, 10);
    // The embedded CEC 2014 F17 D10 list, shifted to 0-based. It holds each of 0-9 exactly once.
    EXPECT_EQ(s, (std::vector<std::size_t>{6, 7, 4, 9, 2, 5, 8, 3, 1, 0}));
    // There are two blocks of D = 2: "2 1" gives {1, 0} and "1 2" gives {0, 1}. A 9 inside a block
    // would fail the 1..=2 range check.
    EXPECT_EQ(from_text::composition_shuffle_blocks(Suite::Cec2017, "2 1 1 2 9", "t", 2, 2),
              (std::vector<std::size_t>{1, 0, 0, 1}));  // the 9 past the blocks is never tested
    // Three blocks of D = 30 give 90 indices.
    EXPECT_EQ(composition_shuffle_blocks(Suite::Cec2014, 29, 30, 3).size(), 90u);
}

TEST(CecData, ParsersReadEveryTokenExactly) {
    // Any whitespace separates tokens and a leading '+' is accepted. 1e400 overflows to +infinity
    // instead of faulting.
    EXPECT_EQ(parse_floats(Suite::Cec2014, "  0.1\t-2.5e-3\n+1e+00 1e400 ", "t"),
              (std::vector<double>{0.1, -2.5e-3, 1.0, std::numeric_limits<double>::infinity()}));
    // Empty text gives an empty vector, not a fault.
    EXPECT_TRUE(parse_floats(Suite::Cec2014, "", "t").empty());
    EXPECT_EQ(parse_ints(Suite::Cec2014, "+7 -3\t0", "t"), (std::vector<std::int64_t>{7, -3, 0}));
    // A shift text may hold more values than D.
    EXPECT_EQ(from_text::shift_vector(Suite::Cec2022, "1 2 3", "t", 2), (std::vector<double>{1, 2}));
}

TEST(CecData, MalformedOrMisshapenDataFaults) {
    // Each case pairs a call with its exact fault text, prefixed "<suite> embedded data <name>:".
    // The rules being tested are these. A shift needs at least D values, but a rotation needs
    // exactly D*D. Shuffle lists need exactly n entries, each within 1..=n. Blank lines do not
    // count as shift rows. Composition rotation and shuffle blocks need at least blocks*D*D or
    // blocks*D values.
    const struct {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[] { parse_floats(Suite::Cec2014, "1.0 x2", "M_1_D10.txt"); },
         "cec2014 embedded data M_1_D10.txt: malformed float \"x2\": invalid float literal"},
        {[] { parse_floats(Suite::Cec2022, "1.0 nan(1)", "a.txt"); },
         "cec2022 embedded data a.txt: malformed float \"nan(1)\": invalid float literal"},
        {[] { parse_ints(Suite::Cec2017, "1 2.0", "s.txt"); },
         "cec2017 embedded data s.txt: malformed int \"2.0\": invalid digit found in string"},
        {[] { parse_ints(Suite::Cec2017, "99999999999999999999", "s.txt"); },
         "cec2017 embedded data s.txt: malformed int \"99999999999999999999\": number too large "
         "to fit in target type"},
        {[] { from_text::shift_vector(Suite::Cec2014, "1 2", "s.txt", 3); },
         "cec2014 embedded data s.txt: only 2 values, need at least 3"},
        {[] { from_text::rotation_matrix(Suite::Cec2014, "1 2 3 4 5", "M.txt", 2); },
         "assertion `left == right` failed: cec2014 embedded data M.txt: expected 4 values (2x2), "
         "got 5\n  left: 5\n right: 4"},
        {[] { from_text::shuffle_indices(Suite::Cec2022, "1 2", "s.txt", 3); },
         "assertion `left == right` failed: cec2022 embedded data s.txt: expected 3 1-based "
         "shuffle indices, got 2\n  left: 2\n right: 3"},
        {[] { from_text::shuffle_indices(Suite::Cec2014, "1 0 2", "s.txt", 3); },
         "cec2014 embedded data s.txt: shuffle index 0 out of range 1..=3"},
        {[] { from_text::shuffle_indices(Suite::Cec2014, "1 4 2", "s.txt", 3); },
         "cec2014 embedded data s.txt: shuffle index 4 out of range 1..=3"},
        {[] { from_text::composition_shift_blocks(Suite::Cec2017, "1 2\n\n", "s.txt", 2, 2); },
         "cec2017 embedded data s.txt: only 1 shift rows, need at least 2"},
        {[] { from_text::composition_shift_blocks(Suite::Cec2017, "1 2\n3\n", "s.txt", 2, 2); },
         "cec2017 embedded data s.txt: shift row has only 1 values, need at least 2"},
        {[] { from_text::composition_rotation_blocks(Suite::Cec2014, "1 2 3 4 5", "M.txt", 2, 2); },
         "cec2014 embedded data M.txt: only 5 values, need at least 8 (2 blocks of 2x2)"},
        {[] { from_text::composition_shuffle_blocks(Suite::Cec2014, "1 2 1", "s.txt", 2, 2); },
         "cec2014 embedded data s.txt: only 3 values, need at least 4 (2 blocks of 2)"},
        {[] { from_text::composition_shuffle_blocks(Suite::Cec2014, "1 2 3 1", "s.txt", 2, 2); },
         "cec2014 embedded data s.txt: shuffle index 3 out of range 1..=2"},
    };
    // fault_text runs the call and returns the message of the fault it raises, so the whole
    // message is compared.
    for (const auto& c : cases) EXPECT_EQ(fault_text(c.call), c.text);
}

// Keys with no registered file fault with the reader's name and the offending fid and dimension.
// The last case has a file, but M_23_D10 is a stacked file of 1000 values, so the exact D*D check
// of rotation_matrix rejects it.
TEST(CecData, KeysWithoutAFileFault) {
    const std::string u = "internal error: entered unreachable code: ";
    const struct {
        std::function<void()> call;
        std::string text;
    } cases[] = {
        {[] { shift_vector(Suite::Cec2017, 2, 10); },
         u + "shift_vector called with unsupported fid 2"},
        {[] { rotation_matrix(Suite::Cec2022, 6, 2); },
         u + "rotation_matrix called with unsupported (fid=6, dim=2)"},
        {[] { shuffle_indices(Suite::Cec2014, 16, 10); },
         u + "shuffle_indices called with unsupported (fid=16, dim=10)"},
        {[] { composition_shift_blocks(Suite::Cec2014, 31, 10, 3); },
         u + "composition_shift_blocks called with unsupported fid 31"},
        {[] { composition_rotation_blocks(Suite::Cec2014, 23, 20, 5); },
         u + "composition_rotation_blocks called with unsupported (fid=23, dim=20)"},
        {[] { composition_shuffle_blocks(Suite::Cec2022, 12, 10, 6); },
         u + "composition_shuffle_blocks called with unsupported (fid=12, dim=10)"},
        // A file of the wrong shape for the reader faults on its content.
        {[] { rotation_matrix(Suite::Cec2014, 23, 10); },
         "assertion `left == right` failed: cec2014 embedded data M_23_D10.txt: expected 100 "
         "values (10x10), got 1000\n  left: 1000\n right: 100"},
    };
    // Each call is made in turn, so one wrong text does not hide the others.
    for (const auto& c : cases) EXPECT_EQ(fault_text(c.call), c.text);
}
