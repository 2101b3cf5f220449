// Lists of rows as the statistics take them: a results matrix (one row per
// problem, one column per algorithm) or a list of rankings. Rows are kept as
// the caller gave them, ragged or empty ones included (the operations check
// shapes themselves), one after another in one block of storage.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <vector>

#include "core/fault.hpp"

namespace movra::stats {

template <class T>
class RaggedRows {
public:
    RaggedRows() = default;
    RaggedRows(std::initializer_list<std::initializer_list<T>> rows) {
        for (const auto& r : rows) push_row(std::span<const T>(r.begin(), r.size()));
    }
    explicit RaggedRows(const std::vector<std::vector<T>>& rows) {
        for (const auto& r : rows) push_row(r);
    }
    // Rows of `n_cols` values each, read from a row-major block whose length
    // is a multiple of `n_cols` (n_cols = 0 gives no rows).
    static RaggedRows rectangular(std::span<const T> values, std::size_t n_cols) {
        RaggedRows out;
        if (n_cols == 0) return out;
        if (values.size() % n_cols != 0)
            core::fault("rectangular rows: length is not a multiple of the row length");
        out.values_.assign(values.begin(), values.end());
        for (std::size_t e = n_cols; e <= values.size(); e += n_cols) out.ends_.push_back(e);
        return out;
    }

    // `n_rows` rows of `n_cols` values each, taking a row-major block of
    // n_rows * n_cols values (n_cols = 0 gives n_rows empty rows).
    static RaggedRows of_shape(std::vector<T> values, std::size_t n_rows, std::size_t n_cols) {
        const bool fits = n_cols == 0 ? values.empty()
                                      : values.size() % n_cols == 0 && values.size() / n_cols == n_rows;
        if (!fits) core::fault("rows of a shape: the block does not hold rows x columns values");
        RaggedRows out;
        out.values_ = std::move(values);
        out.ends_.reserve(n_rows);
        for (std::size_t r = 1; r <= n_rows; ++r) out.ends_.push_back(r * n_cols);
        return out;
    }

    void reserve(std::size_t rows, std::size_t values) {
        ends_.reserve(rows);
        values_.reserve(values);
    }
    void push_row(std::span<const T> row) {
        values_.insert(values_.end(), row.begin(), row.end());
        ends_.push_back(values_.size());
    }
    // Appends a row of `len` value-initialised elements and returns it to be
    // filled in place (for copying from strided memory).
    std::span<T> append_row(std::size_t len) {
        values_.resize(values_.size() + len);
        ends_.push_back(values_.size());
        return {values_.data() + (values_.size() - len), len};
    }

    std::size_t n_rows() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::span<const T> row(std::size_t r) const {
        if (r >= ends_.size()) core::index_fault(r, ends_.size());
        const std::size_t begin = r == 0 ? 0 : ends_[r - 1];
        return {values_.data() + begin, ends_[r] - begin};
    }
    std::span<T> row(std::size_t r) {
        const auto c = static_cast<const RaggedRows&>(*this).row(r);
        return {const_cast<T*>(c.data()), c.size()};
    }
    // Every value, row after row: the order of a row-major scan.
    std::span<const T> flat() const { return values_; }

    bool operator==(const RaggedRows&) const = default;

private:
    std::vector<T> values_;
    std::vector<std::size_t> ends_;
};

// A results matrix: rows are problems, columns algorithms, lower is better.
using Matrix = RaggedRows<double>;
// Rankings: each row lists item indices from best to worst.
using Rankings = RaggedRows<std::size_t>;

}  // namespace movra::stats
