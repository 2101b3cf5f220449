// The checkpoint journal: a JSON Lines file through which an experiment
// survives an interruption. Line 1 is the header (the experiment's name and
// spec hash); every further line is one finished run's record, appended when
// the run ends. This module holds the line formats and the loader; the
// resumable runner (resume.hpp) writes the file.
//
// Lines are compact JSON objects, keys in record order:
//   {"experiment":"demo","spec_hash":"0123456789abcdef"}
//   {"key":{"algo":"de","fid":1,"dim":5,"instance":1,"seed":7,"budget":1000,
//    "suite":"movra-bbob"},"best_f":1.5,"f_opt":1.0,"evals_used":1000,"wall_secs":0.01}
// A best value, optimum or time that is not finite is written as null and
// read back as NaN.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "experiments/run.hpp"
#include "logs/errors.hpp"

namespace movra::experiments {

struct JournalHeader {
    std::string experiment;  // the spec's name
    std::string spec_hash;   // spec_hash() of the spec
    bool operator==(const JournalHeader&) const = default;
};

// The lines, without their line feed.
std::string header_line(const JournalHeader& header);
std::string record_line(const RunRecord& record);

// Reading one line (blanks around the value allowed). Each record is an
// object (keys in any order, undeclared keys skipped, a repeated or missing
// key refused; `suite` of the key may be left out and is then "movra-bbob")
// or an array of its values in key order. Integers must be non-negative and
// fit their field; a double field takes any number, or null for NaN.
core::Result<JournalHeader, core::json::Error> parse_header(std::string_view line);
core::Result<RunRecord, core::json::Error> parse_record(std::string_view line);

struct LoadedJournal {
    std::vector<RunRecord> records;  // every usable record line, in file order
    // The last line was unusable (cut short, or without its line feed) and
    // is to be cut away: the file then ends after `valid_len` bytes.
    bool torn = false;
    // Bytes of the header and the usable record lines, line ends included.
    // 0: no journal yet (no file, or an empty one).
    std::uint64_t valid_len = 0;
};

// Reads the journal at `path` for the experiment named `name` whose spec
// hashes to `hash`; only reads. No file there is an empty journal; any other
// failure to read it (a folder, a FIFO, no permission, bytes that are not
// UTF-8) is the journal-load error, so a journal that exists is never taken
// for an absent one. Then, in order: a first line that is no header
// (journal load), another experiment's name (journal load), another spec
// hash (spec hash). A torn last line is dropped; an unreadable line before
// the last is the journal-load error "unparseable line in middle of journal
// (likely corruption)".
core::Result<LoadedJournal, logs::ExperimentError> load_journal(const std::filesystem::path& path,
                                                                std::string_view name,
                                                                std::string_view hash);

}  // namespace movra::experiments
