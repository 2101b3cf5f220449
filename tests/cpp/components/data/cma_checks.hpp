// Checks shared by the CMA-ES, Nelder-Mead and linear-algebra tests: the
// message of the internal fault a call raises, the bit patterns of a vector
// (so NaN equals NaN and -0 differs from +0), populations of one float
// block, and leftover genotypes to lend as spares.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/fault.hpp"
#include "general_ops_support.hpp"

namespace movra::cmatest {

inline std::string fault_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const core::Fault& e) {
        return e.message();
    }
    return "(no fault)";
}

inline std::vector<std::uint64_t> bits(const std::vector<double>& v) {
    std::vector<std::uint64_t> out;
    for (double x : v) out.push_back(std::bit_cast<std::uint64_t>(x));
    return out;
}

// Members of one float block each, with their values.
inline core::Population population(std::vector<std::vector<double>> xs, std::vector<double> f) {
    core::Population p;
    for (auto& x : xs) p.individuals.push_back(optest::floats(std::move(x)));
    p.fitness = std::move(f);
    return p;
}

// Genotypes no child may show anything of when its storage is lent as a
// spare: NaN floats of length n and of other lengths, an int block, and two
// blocks.
inline std::vector<core::Genotype> leftovers(std::size_t n) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<core::Genotype> out = {optest::floats(std::vector<double>(n, nan)),
                                       optest::floats(std::vector<double>(1, nan)),
                                       optest::floats(std::vector<double>(3 * n + 1, nan))};
    out.push_back({core::BlockValues::ints(std::vector<std::int64_t>(n, -7))});
    core::Genotype two = optest::floats(std::vector<double>(n, nan));
    two.push_back(core::BlockValues::bits(std::vector<std::uint8_t>(5, 1)));
    out.push_back(std::move(two));
    return out;
}

// The values of a genotype's first (float) block.
inline const std::vector<double>& values(const core::Genotype& g) { return g.at(0).as_float(); }

}  // namespace movra::cmatest
