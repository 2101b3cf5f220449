/*
 * Tests the experiment journal: the one-line JSON forms of the header and of each run record, how
 * parse_record reads a record back, and how load_journal turns a file into records, a torn flag
 * and a valid byte length. The line-level tests call header_line, record_line and parse_record
 * directly. The Journal fixture writes text into a scratch folder and loads it against kName and
 * kHash, so each case checks one outcome of a load. Failures come back as errors whose displayed
 * text the tests compare exactly or by prefix.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "experiment_fixtures.hpp"
#include "experiments/journal.hpp"

using namespace movra;
using namespace fixtures;
using experiments::LoadedJournal;
using experiments::RunKey;
using experiments::RunRecord;

namespace {

// Every load is checked against kName and kHash, and kHeader is the exact line header_line
// produces for them, so a file that starts with kHeader matches the experiment.
const std::string kName = "demo";
const std::string kHash = "0123456789abcdef";
const std::string kHeader = R"({"experiment":"demo","spec_hash":"0123456789abcdef"})";

// The key differs only by seed, so records built for different seeds never compare equal; best_f
// defaults to the 1.5 that the expected JSON text in CompactJsonInRecordOrder spells out.
RunRecord record(std::uint64_t seed, double best_f = 1.5) {
    return RunRecord{RunKey{"de", 1, 5, 1, seed, 1000, "movra-bbob"}, best_f, 1.0, 1000, 0.25};
}

// Gives the record text without a line feed, so tests add "\n" themselves and can also build lines
// that lack one.
std::string line(std::uint64_t seed) {
    return experiments::record_line(record(seed));
}

// Every load in this fixture writes to the same journal.jsonl inside the scratch dir, so each call
// overwrites the text of the one before.
class Journal : public ScratchDir {
protected:
    fs::path path() const { return dir / "journal.jsonl"; }
    // The text is written with put before loading, so the file exists even for an empty string;
    // that keeps the empty-file case apart from the missing-file one.
    core::Result<LoadedJournal, logs::ExperimentError> load(const std::string& text) {
        put(path(), text);
        return experiments::load_journal(path(), kName, kHash);
    }
    // Reduces a load to "OK" or the error's displayed text, so failure cases compare whole
    // messages.
    std::string load_error(const std::string& text) {
        auto j = load(text);
        return j ? "OK" : j.error().display();
    }
};

}  // namespace

TEST(JournalLines, CompactJsonInRecordOrder) {
    // The header is compact, with experiment before spec_hash and no spaces, exactly kHeader.
    EXPECT_EQ(experiments::header_line({kName, kHash}), kHeader);
    EXPECT_EQ(
        line(7),
        R"({"key":{"algo":"de","fid":1,"dim":5,"instance":1,"seed":7,"budget":1000,)"
        R"("suite":"movra-bbob"},"best_f":1.5,"f_opt":1.0,"evals_used":1000,"wall_secs":0.25})");
    // A 64-bit seed is written exactly.
    RunRecord big = record(18446744073709551615ULL);
    // The whole record is compared after a round trip, so a seed rounded on the way out or on the
    // way in fails here; the largest uint64 has no exact double.
    auto back = experiments::parse_record(experiments::record_line(big));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, big);
}

TEST(JournalLines, ValuesThatAreNotFiniteAreWrittenAsNullAndReadBackAsNaN) {
    const double inf = std::numeric_limits<double>::infinity();
    RunRecord odd = record(3, std::numeric_limits<double>::quiet_NaN());
    odd.f_opt = -inf;
    odd.wall_secs = inf;
    const std::string text = experiments::record_line(odd);
    // Both non-finite doubles must appear as adjacent nulls in field order, which also pins best_f
    // before f_opt in the written text.
    EXPECT_NE(text.find(R"("best_f":null,"f_opt":null)"), std::string::npos) << text;
    auto back = experiments::parse_record(text);
    ASSERT_TRUE(back) << back.error().display();
    // NaN never equals itself, so each field is checked with isnan and only the key is compared
    // with ==.
    EXPECT_TRUE(std::isnan(back->best_f));
    EXPECT_TRUE(std::isnan(back->f_opt));
    EXPECT_TRUE(std::isnan(back->wall_secs));
    EXPECT_EQ(back->key, odd.key);
}

TEST(JournalLines, ReaderAcceptsEveryFormAndRefusesBadFields) {
    const RunRecord expected = record(7);
    const std::string key = R"({"algo":"de","fid":1,"dim":5,"instance":1,"seed":7,"budget":1000)";
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {line(7), true},
        // Keys in any order, an undeclared key skipped, blanks around.
        {R"(  {"wall_secs":0.25,"extra":[1,{"a":2}],"evals_used":1000,"f_opt":1,"best_f":1.5,"key":)" +
             key + R"(,"suite":"movra-bbob"}}  )",
         true},
        // No suite: the default one.
        {R"({"key":)" + key + R"(},"best_f":1.5,"f_opt":1.0,"evals_used":1000,"wall_secs":0.25})",
         true},
        // The array forms, the key with and without its suite.
        {R"([["de",1,5,1,7,1000,"movra-bbob"],1.5,1.0,1000,0.25])", true},
        {R"([["de",1,5,1,7,1000],1.5,1.0,1000,0.25])", true},
        // A key given twice, a missing field, a negative or fractional
        // integer, a fid beyond 32 bits, a string for a number, trailing text.
        {R"({"key":)" + key +
             R"(},"best_f":1.5,"best_f":1.5,"f_opt":1.0,"evals_used":1000,"wall_secs":0.25})",
         false},
        {R"({"key":)" + key + R"(},"best_f":1.5,"f_opt":1.0,"wall_secs":0.25})", false},
        {R"([["de",1,5,1,-7,1000],1.5,1.0,1000,0.25])", false},
        {R"([["de",1,5,1,7,1000],1.5,1.0,1000.0,0.25])", false},
        {R"([["de",4294967296,5,1,7,1000],1.5,1.0,1000,0.25])", false},
        {R"([["de",1,5,1,7,1000],"1.5",1.0,1000,0.25])", false},
        {R"([["de",1,5,1,7,1000],1.5,1.0,1000])", false},
        {line(7) + " x", false},
    };
    // A case must parse exactly when ok is set, and every accepted form must give the same record
    // as line(7), so the suite-less forms read back with suite "movra-bbob".
    for (const auto& c : cases) {
        auto r = experiments::parse_record(c.text);
        EXPECT_EQ(bool(r), c.ok) << c.text << (r ? "" : "\n" + r.error().display());
        if (r && c.ok) {
            EXPECT_EQ(*r, expected) << c.text;
        }
    }
    // A fid of 4294967296 is one past the u32 range, and the message names both the integer and
    // the expected type.
    EXPECT_EQ(experiments::parse_record(R"([["de",4294967296,5,1,7,1000],1.5,1.0,1000,0.25])")
                  .error()
                  .message,
              "invalid value: integer `4294967296`, expected u32");
}

TEST_F(Journal, NoFileAndAnEmptyFileAreAnEmptyJournal) {
    // A path with no file is not an error: the result is empty, not torn, with valid_len 0.
    auto missing = experiments::load_journal(dir / "nothing.jsonl", kName, kHash);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->records.empty());
    EXPECT_FALSE(missing->torn);
    EXPECT_EQ(missing->valid_len, 0u);
    // An empty file gives the same result as a missing one.
    auto empty = load("");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->torn);
    EXPECT_EQ(empty->valid_len, 0u);
}

// valid_len counts the bytes of the usable prefix. Each torn case stops at the end of the last
// good line, (h + a).size(), so the bad tail is not counted.
TEST_F(Journal, UsableLinesTornTailsAndValidLength) {
    const std::string h = kHeader + "\n";
    const std::string a = line(1) + "\n", b = line(2) + "\n";
    const struct {
        std::string name;
        std::string text;
        std::size_t records;
        bool torn;
        std::size_t valid_len;
    } cases[] = {
        {"header only", h, 0, false, h.size()},
        {"header without its line feed", kHeader, 0, false, kHeader.size()},
        {"two records", h + a + b, 2, false, (h + a + b).size()},
        {"last line cut short", h + a + b.substr(0, 30), 1, true, (h + a).size()},
        {"last line whole but without line feed", h + a + line(2), 1, true, (h + a).size()},
        {"blank last line", h + a + "\n", 1, true, (h + a).size()},
        {"garbled last line", h + a + "}{\n", 1, true, (h + a).size()},
        {"carriage returns", kHeader + "\r\n" + line(1) + "\r\n", 1, false,
         kHeader.size() + line(1).size() + 4},
        {"unicode blanks after a record", h + line(1) + "\u00a0\u3000\n", 1, false,
         h.size() + line(1).size() + 6},
    };
    // A header without its line feed is not torn, but a last record without one is. A blank last
    // line is torn too.
    for (const auto& c : cases) {
        auto j = load(c.text);
        ASSERT_TRUE(j) << c.name << ": " << j.error().display();
        EXPECT_EQ(j->records.size(), c.records) << c.name;
        EXPECT_EQ(j->torn, c.torn) << c.name;
        // With carriage returns, the expected length adds 4 for two "\r\n" pairs. After the
        // Unicode blanks it adds 6: 2 bytes for U+00A0, 3 for U+3000 and 1 for "\n", so they are
        // trailing blanks of a good line.
        EXPECT_EQ(j->valid_len, c.valid_len) << c.name;
        if (!j->records.empty()) {
            // The first line after the header is always line(1), so any first record must equal
            // record(1).
            EXPECT_EQ(j->records[0], record(1)) << c.name;
        }
    }
}

TEST_F(Journal, FailuresInTheirOrder) {
    const std::string h = kHeader + "\n";
    const std::string other_name = R"({"experiment":"other","spec_hash":"0123456789abcdef"})"
                                   "\n";
    const std::string other_both = R"({"experiment":"other","spec_hash":"ffffffffffffffff"})"
                                   "\n";
    const std::string upper_hash = R"({"experiment":"demo","spec_hash":"0123456789ABCDEF"})"
                                   "\n";
    const std::string mismatch =
        "experiment spec has changed: expected hash 0123456789abcdef, got 0123456789ABCDEF "
        "(note: since M2d the spec hash is computed over the canonical form; journals from M2c "
        "with formatting-only differences must be regenerated)";
    const std::string corrupt =
        "journal load error: unparseable line in middle of journal (likely corruption)";
    // Only the prefix is checked for a header cut to 20 characters, since the parser's detail
    // after it is not fixed here.
    EXPECT_EQ(load_error(kHeader.substr(0, 20))
                  .rfind("journal load error: header JSON parse failed: ", 0),
              0u);
    // A record where the header should be: reported at its closing brace.
    EXPECT_EQ(load_error(line(1) + "\n"),
              "journal load error: header JSON parse failed: missing field `experiment` at line 1 "
              "column " +
                  std::to_string(line(1).size()));
    EXPECT_EQ(load_error(other_name),
              "journal load error: journal experiment name mismatch: expected 'demo', got 'other'");
    // When both name and hash differ, the name mismatch is reported, so the name is compared
    // before the hash.
    EXPECT_EQ(load_error(other_both),
              "journal load error: journal experiment name mismatch: expected 'demo', got 'other'");
    // The hash comparison is case-sensitive: the same hex digits in upper case count as a changed
    // spec.
    EXPECT_EQ(load_error(upper_hash), mismatch);
    // A blank line between the header and a record is corruption, whereas a blank last line is
    // only a torn tail.
    EXPECT_EQ(load_error(h + "\n" + line(1) + "\n"), corrupt);
    EXPECT_EQ(load_error(h + line(1) + "\n" + "garbage\n" + line(2) + "\n"), corrupt);
    // A record cut short by a crash, with a record after it, is corruption
    // too: only the last line may be torn.
    EXPECT_EQ(load_error(h + line(1).substr(0, 20) + "\n" + line(2) + "\n"), corrupt);
}

TEST_F(Journal, AJournalThatExistsButCannotBeReadIsAnError) {
    // A folder where the file should be, and bytes that are not UTF-8: never
    // taken for a missing journal.
    fs::create_directories(dir / "folder.jsonl");
    // A directory at the journal path must fail with a read error rather than load as empty.
    auto folder = experiments::load_journal(dir / "folder.jsonl", kName, kHash);
    ASSERT_FALSE(folder);
    EXPECT_EQ(
        folder.error().display().rfind("journal load error: could not read journal file: ", 0), 0u)
        << folder.error().display();
    // The byte 0xFF never occurs in UTF-8, so a line holding it must fail as unreadable rather
    // than as a torn or garbled record.
    EXPECT_EQ(load_error(kHeader + "\n\xff\n")
                  .rfind("journal load error: could not read journal file: ", 0),
              0u);
    // A dangling symbolic link is no file: an empty journal.
    fs::create_symlink(dir / "gone", dir / "link.jsonl");
    // The dangling link loads like a missing file: success with valid_len 0.
    auto dangling = experiments::load_journal(dir / "link.jsonl", kName, kHash);
    ASSERT_TRUE(dangling);
    EXPECT_EQ(dangling->valid_len, 0u);
}
