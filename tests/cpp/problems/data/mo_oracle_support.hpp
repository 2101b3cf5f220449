// Reading mo_values.txt and mo_fronts.txt (made by mo_oracle.py from pymoo)
// and building the problem a line names.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/mo.hpp"
#include "problems/dtlz.hpp"
#include "problems/wfg.hpp"
#include "problems/zdt.hpp"

namespace mo_oracle {

using movra::core::Genotype;
using movra::core::MoProblem;

// "<family> <which> <sizes...>", then the '|'-separated number lists.
struct Line {
    std::string key;
    std::string family;
    std::vector<std::size_t> sizes;
    std::vector<std::vector<double>> parts;
};

inline std::vector<double> numbers(const std::string& s) {
    std::istringstream in(s);
    std::vector<double> out;
    for (std::string w; in >> w;) out.push_back(std::stod(w));
    return out;
}

inline std::vector<Line> read(const std::string& file, const std::string& family) {
    std::ifstream f(MOVRA_SOURCE_DIR "/tests/cpp/problems/data/" + file);
    EXPECT_TRUE(f) << file;
    std::vector<Line> out;
    for (std::string text; std::getline(f, text);) {
        if (text.empty() || text[0] == '#') continue;
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (std::size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1)
            parts.push_back(text.substr(start, bar - start));
        parts.push_back(text.substr(start));
        Line line;
        std::istringstream head(parts[0]);
        head >> line.family;
        if (line.family != family) continue;
        for (std::size_t v; head >> v;) line.sizes.push_back(v);
        line.key = parts[0];
        for (std::size_t i = 1; i < parts.size(); ++i) line.parts.push_back(numbers(parts[i]));
        out.push_back(std::move(line));
    }
    return out;
}

// Lines grouped by their head, in first-appearance order.
inline std::vector<std::vector<Line>> grouped(std::vector<Line> lines) {
    std::vector<std::vector<Line>> out;
    std::map<std::string, std::size_t> at;
    for (auto& l : lines) {
        auto [it, fresh] = at.emplace(l.key, out.size());
        if (fresh) out.emplace_back();
        out[it->second].push_back(std::move(l));
    }
    return out;
}

inline std::unique_ptr<MoProblem> make(const Line& l) {
    using namespace movra::problems;
    const auto& s = l.sizes;
    if (l.family == "zdt5") return std::make_unique<Zdt5>();
    if (l.family == "zdt") return std::make_unique<Zdt>(Zdt::make(s.at(0), s.at(1)).value());
    if (l.family == "dtlz") return std::make_unique<Dtlz>(Dtlz::make(s.at(0), s.at(1), s.at(2)).value());
    return std::make_unique<Wfg>(Wfg::make(s.at(0), s.at(1), s.at(2), s.at(3)).value());
}

// The flat values cut into the space's float and binary blocks.
inline Genotype genotype(const MoProblem& p, const std::vector<double>& x) {
    using movra::core::BlockKind;
    using movra::core::BlockValues;
    Genotype g;
    std::size_t at = 0;
    for (const auto& b : p.space().blocks()) {
        if (b.kind == BlockKind::Binary) {
            std::vector<std::uint8_t> bits;
            for (std::size_t i = 0; i < b.n; ++i) bits.push_back(x.at(at++) != 0.0 ? 1 : 0);
            g.push_back(BlockValues::bits(std::move(bits)));
        } else {
            g.push_back(BlockValues::floats(std::vector<double>(x.begin() + at, x.begin() + at + b.n)));
            at += b.n;
        }
    }
    EXPECT_EQ(at, x.size());
    return g;
}

// Within `rel` of the reference, relative to the larger magnitude; values at
// rounding-noise size (both below 1e-14) count as equal.
inline bool close(double ours, double ref, double rel = 1e-9) {
    if (ours == ref) return true;
    const double scale = std::fmax(std::fabs(ours), std::fabs(ref));
    return std::fabs(ours - ref) <= rel * scale || scale < 1e-14;
}

// A present front sample, by value.
inline movra::core::Rows front(const MoProblem& p, std::size_t n) {
    auto f = p.pareto_front(n);
    EXPECT_TRUE(f.has_value());
    return f ? std::move(*f) : movra::core::Rows{};
}

// Largest distance from a point of `from` to its nearest point of `to`.
inline double coverage_gap(const movra::core::Rows& from, const movra::core::Rows& to) {
    double worst = 0.0;
    for (const auto& p : from) {
        double best = INFINITY;
        for (const auto& q : to) {
            double d = 0.0;
            for (std::size_t i = 0; i < p.size(); ++i) d += (p[i] - q.at(i)) * (p[i] - q.at(i));
            best = std::fmin(best, d);
        }
        worst = std::fmax(worst, std::sqrt(best));
    }
    return worst;
}

// Every value line of `family`: our objectives within 1e-9 (relative) of pymoo's.
inline void expect_values_match(const std::string& family) {
    for (const auto& line : read("mo_values.txt", family)) {
        const auto p = make(line);
        const auto row = p->evaluate_batch(std::vector<Genotype>{genotype(*p, line.parts[0])})[0];
        ASSERT_EQ(row.size(), line.parts[1].size()) << line.key;
        for (std::size_t i = 0; i < row.size(); ++i)
            EXPECT_TRUE(close(row[i], line.parts[1][i])) << line.key << ": " << row[i] << " vs " << line.parts[1][i];
    }
}

// Every front of `family` in mo_fronts.txt lies on ours: each pymoo point is
// within `gap2` (two objectives) or `gap3` (three) of a dense sample of ours.
inline void expect_fronts_covered(const std::string& family, double gap2, double gap3) {
    for (const auto& group : grouped(read("mo_fronts.txt", family))) {
        const auto p = make(group[0]);
        movra::core::Rows ref;
        for (const auto& l : group) ref.push_back(l.parts[0]);
        const bool two = p->n_objectives() == 2;
        EXPECT_LT(coverage_gap(ref, front(*p, two ? 20001 : 250000)), two ? gap2 : gap3) << group[0].key;
    }
}

}  // namespace mo_oracle
