// The permutation evaluation session: budgeted ask-and-tell evaluation of
// tours (one permutation block) for Python code, with the best tour so far
// and a seeded stream from which random tours are drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error_cases.hpp"
#include "core/problem.hpp"
#include "core/result.hpp"
#include "core/rng.hpp"

namespace movra::python {

// Why a batch of tours was refused.
namespace perm_session_error {

struct RowLength {
    std::size_t row = 0;
    std::size_t length = 0;
    std::size_t cities = 0;
    bool operator==(const RowLength&) const = default;
};
struct OutOfRange {
    std::size_t row = 0;
    std::int64_t entry = 0;
    std::size_t cities = 0;
    bool operator==(const OutOfRange&) const = default;
};
struct RepeatedCity {
    std::size_t row = 0;
    std::int64_t city = 0;
    bool operator==(const RepeatedCity&) const = default;
};
struct BudgetExceeded {
    std::uint64_t used = 0;
    std::uint64_t budget = 0;
    std::uint64_t requested = 0;
    bool operator==(const BudgetExceeded&) const = default;
};

}  // namespace perm_session_error

class PermSessionError
    : public core::ErrorCases<perm_session_error::RowLength, perm_session_error::OutOfRange,
                              perm_session_error::RepeatedCity,
                              perm_session_error::BudgetExceeded> {
public:
    enum class Kind { RowLength, OutOfRange, RepeatedCity, BudgetExceeded };
    using ErrorCases::ErrorCases;
    Kind kind() const { return static_cast<Kind>(index()); }
    std::string display() const;
};

// The stream id of a session's random tours under its seed: "PERM" read as
// a big-endian 32-bit number.
inline constexpr std::uint64_t kPermStreamId = 0x5045524D;

struct BestTour {
    std::vector<std::uint32_t> tour;
    double length = 0.0;
};

class PermSession {
public:
    // Over a problem of one permutation block, of which it keeps a share.
    PermSession(std::shared_ptr<const core::Problem> problem, std::uint64_t budget,
                std::uint64_t seed);

    // Evaluates every tour, or none. Row i is data[ends[i-1], ends[i]).
    // Every row is checked (length, then each entry in range and not seen
    // before in the row) before the budget; the earliest of equal tours
    // stays best.
    core::Result<std::vector<double>, PermSessionError> evaluate(
        std::span<const std::int64_t> data, std::span<const std::size_t> ends);

    // A uniformly random tour from the session's stream; counts nothing.
    std::vector<std::uint32_t> random_permutation();

    std::size_t cities() const { return n_; }
    std::uint64_t budget() const { return budget_; }
    std::uint64_t used() const { return used_; }
    const std::optional<BestTour>& best() const { return best_; }
    std::optional<double> f_opt() const { return problem_->optimum(); }

private:
    std::shared_ptr<const core::Problem> problem_;
    std::size_t n_;
    std::uint64_t budget_;
    std::uint64_t used_ = 0;
    std::optional<BestTour> best_;
    core::RngStream rng_;
};

}  // namespace movra::python
