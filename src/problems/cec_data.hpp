// The compiled-in CEC 2014, 2017 and 2022 input files (shift vectors,
// rotation matrices, hybrid permutations) and the readers that parse them.
// The files are part of the library, so a malformed or missing one is an
// internal fault, never a user error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace movra::problems::cec {

// The three suites, numbered by their year.
enum class Suite : std::uint16_t { Cec2014 = 2014, Cec2017 = 2017, Cec2022 = 2022 };

// "cec2014", "cec2017" or "cec2022": the word fault messages start with.
std::string_view suite_word(Suite suite);

// One input file, byte for byte as published.
struct EmbeddedFile {
    Suite suite;
    std::string_view name;  // the published name, e.g. "shift_data_17.txt"
    std::string_view text;
};

// Every compiled-in file, by suite and then by name (generated at build time).
std::span<const EmbeddedFile> embedded_files();

// The file of that name within one suite, or null.
const EmbeddedFile* find_embedded_file(Suite suite, std::string_view name);

// Every whitespace-separated token of `text` as the nearest double. `name`
// names the file in the fault a malformed token raises.
std::vector<double> parse_floats(Suite suite, std::string_view text, std::string_view name);
// Every token as a signed 64-bit decimal integer (optional sign, digits).
std::vector<std::int64_t> parse_ints(Suite suite, std::string_view text, std::string_view name);

// Readers. Matrices and blocks come back contiguous and row-major; shuffle
// indices 0-based. A (fid, dim) without a file is an internal fault, and so
// is a file whose content does not have the shape asked for.

// The first dim values of shift_data_{fid}.txt (of its first line for a
// ten-line file).
std::vector<double> shift_vector(Suite suite, std::uint32_t fid, std::size_t dim);
// M_{fid}_D{dim}.txt as a dim x dim matrix: exactly dim * dim values.
std::vector<double> rotation_matrix(Suite suite, std::uint32_t fid, std::size_t dim);
// shuffle_data_{fid}_D{dim}.txt: exactly dim indices in 1..=dim, made 0-based.
std::vector<std::size_t> shuffle_indices(Suite suite, std::uint32_t fid, std::size_t dim);
// The first dim values of each of the first n non-blank lines: n x dim.
std::vector<double> composition_shift_blocks(Suite suite, std::uint32_t fid, std::size_t dim,
                                             std::size_t n);
// The first n dim x dim matrices of M_{fid}_D{dim}.txt, one after another.
std::vector<double> composition_rotation_blocks(Suite suite, std::uint32_t fid, std::size_t dim,
                                                std::size_t n);
// The first n permutations of shuffle_data_{fid}_D{dim}.txt, 0-based: n x dim.
std::vector<std::size_t> composition_shuffle_blocks(Suite suite, std::uint32_t fid,
                                                    std::size_t dim, std::size_t n);

// The same readers over a text the caller supplies: `name` only appears in
// fault messages. The file readers above look the text up and call these.
namespace from_text {
std::vector<double> shift_vector(Suite suite, std::string_view text, std::string_view name,
                                 std::size_t dim);
std::vector<double> rotation_matrix(Suite suite, std::string_view text, std::string_view name,
                                    std::size_t dim);
std::vector<std::size_t> shuffle_indices(Suite suite, std::string_view text,
                                         std::string_view name, std::size_t dim);
std::vector<double> composition_shift_blocks(Suite suite, std::string_view text,
                                             std::string_view name, std::size_t dim,
                                             std::size_t n);
std::vector<double> composition_rotation_blocks(Suite suite, std::string_view text,
                                                std::string_view name, std::size_t dim,
                                                std::size_t n);
std::vector<std::size_t> composition_shuffle_blocks(Suite suite, std::string_view text,
                                                    std::string_view name, std::size_t dim,
                                                    std::size_t n);
}  // namespace from_text

}  // namespace movra::problems::cec
