// Spare genotypes of a run: the storage of members and offspring that a
// replacer dropped, kept so that the next generation's offspring are written
// into it instead of into freshly allocated lists. Values never matter here,
// only storage: whoever takes a spare overwrites it whole.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "core/space.hpp"

namespace movra::core {

class GenotypeSpares {
public:
    // At most `limit` spares are kept; any more given back are freed.
    explicit GenotypeSpares(std::size_t limit = 0) : limit_(limit) {}

    // The last genotype given back, or an empty one when none is kept.
    Genotype take() {
        if (spares_.empty()) return {};
        Genotype g = std::move(spares_.back());
        spares_.pop_back();
        return g;
    }

    // Keeps g's storage unless it has none (no block) or the limit is reached.
    void give(Genotype&& g) {
        if (g.empty() || spares_.size() >= limit_) return;
        spares_.push_back(std::move(g));
    }

    // Gives back every genotype of the list, in list order; the list is left
    // empty.
    void give(std::vector<Genotype>&& gs) {
        for (Genotype& g : gs) give(std::move(g));
        gs.clear();
    }

    // Raises the limit to at least n (it never falls).
    void keep_at_least(std::size_t n) {
        if (n > limit_) limit_ = n;
    }

    std::size_t size() const { return spares_.size(); }
    std::size_t limit() const { return limit_; }

private:
    std::vector<Genotype> spares_;
    std::size_t limit_;
};

}  // namespace movra::core
