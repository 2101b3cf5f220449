/*
 * Checks and scores batches of tours for Python callers. evaluate cuts a flat array into rows by
 * their end offsets, checks that each row is a permutation of the session's cities, and runs the
 * whole batch through one evaluator limited to the budget still left. It then counts the
 * evaluations and keeps the best tour. Each refusal is an error value whose text PermSessionText
 * builds, and random tours come from a stream derived from the seed.
 */
#include "python/perm_session.hpp"

#include <utility>

#include "components/genetic/permutation_ops.hpp"
#include "core/order.hpp"

namespace movra::python {

namespace {

std::string num(std::uint64_t v) { return std::to_string(v); }

// One message per refusal case; entries are printed as signed numbers, so a negative entry appears
// as it was given.
struct PermSessionText {
    std::string operator()(const perm_session_error::RowLength& e) const {
        return "PermSession::evaluate: row " + num(e.row) + " has " + num(e.length) +
               " entries, expected " + num(e.cities) + " (one per city)";
    }
    std::string operator()(const perm_session_error::OutOfRange& e) const {
        return "PermSession::evaluate: row " + num(e.row) + " has out-of-range entry " +
               std::to_string(e.entry) + " (expected 0.." + num(e.cities) + ")";
    }
    std::string operator()(const perm_session_error::RepeatedCity& e) const {
        return "PermSession::evaluate: row " + num(e.row) + " has a repeated city " +
               std::to_string(e.city) + "; not a valid permutation";
    }
    std::string operator()(const perm_session_error::BudgetExceeded& e) const {
        return "PermSession::evaluate: budget exceeded (" + num(e.used) + "/" + num(e.budget) +
               " used, " + num(e.requested) + " requested)";
    }
};

}  // namespace

std::string PermSessionError::display() const { return visit(PermSessionText{}); }

PermSession::PermSession(std::shared_ptr<const core::Problem> problem, std::uint64_t budget,
                         std::uint64_t seed)
    : problem_(std::move(problem)),
      n_(0),
      budget_(budget),
      rng_(core::RngStream::from_master(seed, {kPermStreamId})) {
    if (!problem_) core::fault("PermSession needs a problem");
    const auto& blocks = problem_->space().blocks();
    if (blocks.size() != 1 || blocks[0].kind != core::BlockKind::Permutation)
        core::fault("PermSession needs a space of one permutation block");
    n_ = static_cast<std::size_t>(blocks[0].n);
}

core::Result<std::vector<double>, PermSessionError> PermSession::evaluate(
    std::span<const std::int64_t> data, std::span<const std::size_t> ends) {
    using namespace perm_session_error;
    const std::size_t rows = ends.size();
    // Allocated once and reset for each row by assign, rather than rebuilt for every row.
    std::vector<bool> seen(n_);
    std::vector<core::Genotype> batch;
    batch.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        // Example: ends {3, 6} over six entries gives rows data[0,3) and data[3,6).
        const std::size_t begin = r == 0 ? 0 : ends[r - 1];
        const auto row = data.subspan(begin, ends[r] - begin);
        // The length is checked before any entry, so a short row reports RowLength even when its
        // entries are also bad.
        if (row.size() != n_) return core::unexpected(PermSessionError(RowLength{r, row.size(), n_}));
        seen.assign(n_, false);
        std::vector<std::uint32_t> tour;
        tour.reserve(n_);
        for (const std::int64_t e : row) {
            // The cast is reached only after e < 0 has been ruled out.
            if (e < 0 || static_cast<std::uint64_t>(e) >= n_)
                return core::unexpected(PermSessionError(OutOfRange{r, e, n_}));
            if (seen[static_cast<std::size_t>(e)])
                return core::unexpected(PermSessionError(RepeatedCity{r, e}));
            seen[static_cast<std::size_t>(e)] = true;
            tour.push_back(static_cast<std::uint32_t>(e));
        }
        batch.push_back(core::Genotype{core::BlockValues::permutation(std::move(tour))});
    }

    // The evaluator gets only the budget left, and the batch is checked against it as a whole. On
    // refusal, used_ and best_ stay as they were.
    core::Evaluator evaluator(*problem_, budget_ - used_);
    auto values = evaluator.evaluate(batch);
    if (!values)
        return core::unexpected(PermSessionError(BudgetExceeded{used_, budget_, rows}));
    for (std::size_t r = 0; r < rows; ++r) {
        const double v = (*values)[r];
        ++used_;
        // The first scored row fills an empty best_, and after that only an improving value
        // replaces it.
        if (!best_ || core::improves(v, best_->length))
            best_ = BestTour{batch[r][0].as_permutation(), v};
    }
    return std::move(values).value();
}

std::vector<std::uint32_t> PermSession::random_permutation() {
    // Draws from rng_, so successive calls give different tours; used_ is left untouched.
    return components::fisher_yates_shuffle(n_, rng_);
}

}  // namespace movra::python
