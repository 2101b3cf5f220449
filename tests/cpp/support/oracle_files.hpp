// Reading the oracle files tests keep beside them and comparing with them:
// case files (a "case NAME" line, then one record of tokens a line), tokens
// as numbers, values and genotypes compared bit for bit, and the text of the
// fault a call ends in.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/fault.hpp"
#include "core/space.hpp"

namespace movra::testkit {

using OracleRecord = std::vector<std::string>;
using OracleCases = std::map<std::string, std::vector<OracleRecord>>;

// Every case of the file at `path`: name -> records, each a list of tokens.
// Blank lines are skipped.
inline OracleCases read_oracle(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("oracle data missing");
    OracleCases out;
    std::string line, current;
    while (std::getline(in, line)) {
        std::istringstream ss(line);
        OracleRecord toks;
        for (std::string t; ss >> t;) toks.push_back(t);
        if (toks.empty()) continue;
        if (toks[0] == "case") {
            current = toks.at(1);
            out[current];
            continue;
        }
        out.at(current).push_back(std::move(toks));
    }
    return out;
}

inline const std::vector<OracleRecord>& oracle_case(const OracleCases& cases, const std::string& name) {
    auto it = cases.find(name);
    if (it == cases.end()) throw std::runtime_error("no oracle case " + name);
    return it->second;
}

inline double real(const std::string& tok) { return std::strtod(tok.c_str(), nullptr); }
inline std::uint64_t u64(const std::string& tok) { return std::strtoull(tok.c_str(), nullptr, 10); }

// The reals of a record from token `from` on (after its tag by default).
inline std::vector<double> reals(const OracleRecord& rec, std::size_t from = 1) {
    std::vector<double> out;
    for (std::size_t i = from; i < rec.size(); ++i) out.push_back(real(rec[i]));
    return out;
}

// Doubles compared bit for bit: NaN equals NaN (same payload), -0 differs
// from +0.
inline bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

inline bool same_bits(std::span<const double> a, std::span<const double> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_bits(a[i], b[i])) return false;
    return true;
}

// Genotypes compared block by block, Float blocks bit for bit, the others by
// value.
inline bool same_bits(const core::Genotype& a, const core::Genotype& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind() != b[i].kind()) return false;
        if (a[i].kind() != core::BlockKind::Float) {
            if (!(a[i] == b[i])) return false;
            continue;
        }
        const auto& x = a[i].as_float();
        const auto& y = b[i].as_float();
        if (x.size() != y.size() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) != 0)
            return false;
    }
    return true;
}

inline bool same_bits(const std::vector<core::Genotype>& a, const std::vector<core::Genotype>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_bits(a[i], b[i])) return false;
    return true;
}

// The message of the fault `f` ends in, or "no fault".
inline std::string fault_text(const std::function<void()>& f) {
    try {
        f();
    } catch (const core::Fault& e) {
        return e.what();
    }
    return "no fault";
}

}  // namespace movra::testkit
