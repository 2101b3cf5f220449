/*
 * Builds the full comparison package and its LaTeX tables. paper_package validates the matrix
 * first, then runs Friedman and the Nemenyi difference on it. It copies the matrix into contiguous
 * columns for the pairwise Wilcoxon, Cliff's delta and Bayesian tests, Holm-adjusts the Wilcoxon
 * p-values together, fits Plackett-Luce to per-row orderings and renders both tables. The pair
 * list filled in the Wilcoxon loop drives the later loops, so all three pair vectors share one
 * order. The formatting helpers print non-finite numbers as fixed words and escape names before
 * they reach LaTeX.
 */
#include "stats/report.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>

#include "core/fault.hpp"
#include "core/interrupt.hpp"
#include "core/math.hpp"
#include "stats/pairwise.hpp"

namespace movra::stats::report {

namespace {

// NaN and the infinities as the tables print them.
bool non_finite_text(double x, std::string& out) {
    // Fills `out` and returns true only for NaN or an infinity; a finite value leaves `out`
    // untouched.
    if (std::isnan(x)) out = "NaN";
    else if (std::isinf(x)) out = x > 0 ? "inf" : "-inf";
    else return false;
    return true;
}

// Columns of a rectangular matrix, each contiguous.
std::vector<std::vector<double>> columns_of(const Matrix& results, std::size_t k) {
    // Reads k values from every row, so rows must be at least that long; paper_package checks row
    // lengths before calling this.
    std::vector<std::vector<double>> cols(k, std::vector<double>(results.n_rows()));
    for (std::size_t r = 0; r < results.n_rows(); ++r) {
        const auto row = results.row(r);
        for (std::size_t c = 0; c < k; ++c) cols[c][r] = row[c];
    }
    return cols;
}

// The item order of each problem: columns by ascending rank, ties in column
// order. Average ranks follow the values (equal values share a rank), so a
// stable sort by value gives that order without ranking the rows again.
Rankings rankings_of(const Matrix& results) {
    Rankings out;
    out.reserve(results.n_rows(), results.flat().size());
    for (std::size_t r = 0; r < results.n_rows(); ++r) {
        const auto row = results.row(r);
        const auto order = out.append_row(row.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        // A NaN here is a fault; paper_package checks finiteness before any ordering.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (std::isnan(row[a]) || std::isnan(row[b])) core::fault("NaN in results row");
            return row[a] < row[b];
        });
    }
    return out;
}

void open_table(std::string& out, std::string_view label, std::span<const std::string> names) {
    out += "\\begin{tabular}{";
    // One left-aligned column for the label plus one per name.
    out.append(names.size() + 1, 'l');
    out += "}\n\\toprule\n";
    out += label;
    for (const auto& name : names) {
        out += " & ";
        out += escape_latex_name(name);
    }
    out += " \\\\\n\\midrule\n";
}

void close_table(std::string& out) { out += "\\bottomrule\n\\end{tabular}\n"; }

}  // namespace

// to_chars writes a signed exponent of at least two digits, such as 1.235e+03. The sign is kept
// only when it is a minus, and leading zeros are dropped down to one digit. So 1.235e+03 becomes
// 1.235e3 and 0.000e+00 becomes 0.000e0.
std::string format_exp(double x, int decimals) {
    std::string special;
    if (non_finite_text(x, special)) return special;
    char buf[64];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, decimals);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const auto e = text.find('e');
    std::string out(text.substr(0, e + 1));
    std::string_view exponent = text.substr(e + 1);
    if (exponent.front() == '-') out.push_back('-');
    if (exponent.front() == '-' || exponent.front() == '+') exponent.remove_prefix(1);
    while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
    out += exponent;
    return out;
}

std::string format_fixed(double x, int decimals) {
    std::string special;
    if (non_finite_text(x, special)) return special;
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    return std::string(buf, res.ptr);
}

std::string escape_latex_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        switch (c) {
            case '&': case '%': case '$': case '#': case '_': case '{': case '}':
                out.push_back('\\');
                out.push_back(c);
                break;
            case '~': out += "\\textasciitilde{}"; break;
            case '^': out += "\\textasciicircum{}"; break;
            case '\\': out += "\\textbackslash{}"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

std::string summary_table_latex(std::span<const std::string> problem_names,
                                std::span<const std::string> algo_names, const Matrix& cells) {
    const std::size_t k = algo_names.size();
    std::string out;
    open_table(out, "Problem", algo_names);
    // Holds the current row's means between its two passes. An empty cell leaves its slot stale,
    // but both passes skip it.
    std::vector<double> means(k);
    for (std::size_t r = 0; r < problem_names.size(); ++r) {
        // Strict < keeps the earliest column among equal lowest means. If every cell is empty,
        // best stays 0 but nothing is bolded, because that cell is skipped.
        double best_mean = std::numeric_limits<double>::infinity();
        std::size_t best = 0;
        for (std::size_t c = 0; c < k; ++c) {
            const auto cell = cells.row(r * k + c);
            if (cell.empty()) continue;
            // Starting from -0.0 lets a cell of only -0.0 values keep a mean of -0.0, where 0.0
            // would make it positive.
            double sum = -0.0;
            for (const double v : cell) sum += v;
            means[c] = sum / static_cast<double>(cell.size());
            if (means[c] < best_mean) {
                best_mean = means[c];
                best = c;
            }
        }
        out += escape_latex_name(problem_names[r]);
        for (std::size_t c = 0; c < k; ++c) {
            out += " & ";
            const auto cell = cells.row(r * k + c);
            if (cell.empty()) continue;
            std::string text;
            if (cell.size() == 1) {
                text = format_exp(means[c], 3);
            } else {
                double ss = -0.0;
                for (const double v : cell) ss += (v - means[c]) * (v - means[c]);
                // Sample standard deviation with n - 1 in the denominator; only reached with at
                // least two values.
                const double sd =
                    core::math::sqrt(ss / (static_cast<double>(cell.size()) - 1.0));
                text = "$" + format_exp(means[c], 3) + " \\pm " + format_exp(sd, 3) + "$";
            }
            out += c == best ? "\\textbf{" + text + "}" : text;
        }
        out += " \\\\\n";
    }
    close_table(out);
    return out;
}

std::string pairwise_tests_latex(std::span<const std::string> algo_names,
                                 std::span<const PairP> holm, std::span<const PairDelta> cliffs) {
    const std::size_t k = algo_names.size();
    std::string out;
    open_table(out, "Pair", algo_names);
    for (std::size_t i = 0; i < k; ++i) {
        out += escape_latex_name(algo_names[i]);
        for (std::size_t j = 0; j < k; ++j) {
            out += " & ";
            // Cells below the diagonal get only their separator and stay empty.
            if (j < i) continue;
            if (j == i) {
                out += "--";
                continue;
            }
            // Each cell searches both lists linearly for its pair. A pair missing from either list
            // prints as "--".
            const auto p = std::find_if(holm.begin(), holm.end(),
                                        [&](const PairP& e) { return e.i == i && e.j == j; });
            const auto d = std::find_if(cliffs.begin(), cliffs.end(),
                                        [&](const PairDelta& e) { return e.i == i && e.j == j; });
            if (p == holm.end() || d == cliffs.end()) {
                out += "--";
                continue;
            }
            out += "$p=" + format_fixed(p->p, 4) + "$, $\\Delta$ = ";
            out += pairwise::cliffs_magnitude(d->delta);
        }
        out += " \\\\\n";
    }
    close_table(out);
    return out;
}

StatsResult<PaperPackage> paper_package(std::span<const std::string> algo_names,
                                        std::span<const std::string> problem_names,
                                        const Matrix& results, double rope,
                                        std::uint64_t samples, std::uint64_t seed) {
    // All shape checks run before any computation, so a mismatch is reported with the package's
    // own errors.
    if (auto e = check_finite("paper_package", {results.flat()})) return core::unexpected(*e);
    const std::size_t n = results.n_rows(), k = algo_names.size();
    if (n != problem_names.size())
        return core::unexpected(
            StatsError(stats_error::ProblemNamesMismatch{n, problem_names.size()}));
    for (std::size_t r = 0; r < n; ++r) {
        const std::size_t len = results.row(r).size();
        if (len != k)
            return core::unexpected(StatsError(stats_error::RaggedPackageRow{r, len, k}));
    }

    PaperPackage out;
    // Friedman refuses fewer than two rows or columns, and nemenyi_cd refuses k outside 2..20;
    // either error ends the package.
    auto friedman = ranks::friedman(results);
    if (!friedman) return core::unexpected(std::move(friedman).error());
    out.friedman = std::move(*friedman);
    const auto cd = ranks::nemenyi_cd(k, n);
    if (!cd) return core::unexpected(cd.error());
    out.nemenyi_cd = *cd;

    // Columns are copied once so each pairwise test gets contiguous samples.
    const auto cols = columns_of(results, k);
    std::vector<double> raw_p;
    for (std::size_t i = 0; i < k; ++i) {
        for (std::size_t j = i + 1; j < k; ++j) {
            core::poll_interrupt(n);
            // A pair with a zero difference and fewer than five non-zero ones fails here, and that
            // ends the whole package.
            const auto w = pairwise::wilcoxon_signed_rank(cols[i], cols[j]);
            if (!w) return core::unexpected(w.error());
            raw_p.push_back(w->p_value);
            out.pairwise_wilcoxon_holm.push_back({i, j, 0.0});
        }
    }
    // Holm is applied over all k(k-1)/2 raw p-values at once. adjusted[p] goes back to the p-th
    // pair because both lists were filled in the same loop.
    const std::vector<double> adjusted = ranks::holm(raw_p);
    for (std::size_t p = 0; p < adjusted.size(); ++p) out.pairwise_wilcoxon_holm[p].p = adjusted[p];

    // Iterating the Wilcoxon pair list keeps the Cliff's delta entries in the same pair order.
    for (const PairP& pair : out.pairwise_wilcoxon_holm) {
        core::poll_interrupt(n);
        const auto delta = pairwise::cliffs_delta(cols[pair.i], cols[pair.j]);
        if (!delta) return core::unexpected(delta.error());
        out.cliffs.push_back({pair.i, pair.j, *delta});
    }
    // Pair number p gets seed + p, so no two pairs share a seed.
    std::uint64_t pair_seed = seed;
    for (const PairP& pair : out.pairwise_wilcoxon_holm) {
        const auto bayes =
            bayesian::bayesian_signed_rank(cols[pair.i], cols[pair.j], rope, samples, pair_seed);
        if (!bayes) return core::unexpected(bayes.error());
        out.bayes.push_back({pair.i, pair.j, *bayes});
        ++pair_seed;  // wraps modulo 2^64
    }

    auto pl = bayesian::plackett_luce(rankings_of(results));
    // A refusal here is raised as a fault rather than returned as an error result.
    if (!pl) core::fault("paper_package: plackett_luce refused the rank orders of the results");
    out.plackett_luce = std::move(*pl);

    // Reading the flat matrix as one-value rows makes row r*k + c hold results[r][c], the cell
    // layout summary_table_latex expects, so each cell prints as that single value.
    out.latex_summary =
        summary_table_latex(problem_names, algo_names, Matrix::rectangular(results.flat(), 1));
    out.latex_tests = pairwise_tests_latex(algo_names, out.pairwise_wilcoxon_holm, out.cliffs);
    return out;
}

}  // namespace movra::stats::report
