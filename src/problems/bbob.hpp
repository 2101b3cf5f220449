// The 24 noiseless BBOB-style benchmark functions over [-5, 5]^dim. Every
// instance (optimum location and value, rotations, Gallagher peaks) is drawn
// at construction from one stream seeded by (fid, instance), so the same
// triple gives a bit-identical problem in every run and process.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/problem.hpp"
#include "core/result.hpp"
#include "core/space.hpp"
#include "problems/bbob_transforms.hpp"

namespace movra::problems {

// Added to the fid to form the master seed of the instance generator.
inline constexpr std::uint64_t BBOB_SEED_BASE = 24257;

struct BbobError {
    enum class Kind { UnknownFid, DimTooSmall, NotTranslationInvariant };
    Kind kind = Kind::UnknownFid;
    std::uint32_t fid = 0;

    static BbobError unknown_fid(std::uint32_t fid) { return {Kind::UnknownFid, fid}; }
    static BbobError dim_too_small() { return {Kind::DimTooSmall, 0}; }
    static BbobError not_translation_invariant(std::uint32_t fid) {
        return {Kind::NotTranslationInvariant, fid};
    }

    std::string display() const;
    bool operator==(const BbobError&) const = default;
};

// The peaks of the Gallagher functions (fids 21 and 22).
struct GallagherData {
    bbob::Matrix peaks;                // n x dim; row 0 is x_opt
    std::vector<double> weights;       // n peak heights
    std::vector<double> conditioning;  // n conditioning numbers
};

class BbobProblem final : public core::Problem {
public:
    // Builds the instance; fails for dim < 2 (checked first) or a fid
    // outside 1..=24.
    static core::Result<BbobProblem, BbobError> make(std::uint32_t fid, std::size_t dim,
                                                     std::uint32_t instance);

    // The function's name ("Sphere", ..., "LunacekBiRastrigin"); a fid
    // outside 1..=24 is an internal fault.
    static std::string_view name(std::uint32_t fid);
    // False for the fids whose formula reads x_opt itself (5, 6, 20, 24).
    static bool is_translation_invariant(std::uint32_t fid);

    // A copy whose optimum sits at the centre of the domain, same f_opt.
    core::Result<BbobProblem, BbobError> recentered() &&;

    const core::SearchSpace& space() const override { return space_; }
    // One value per genotype: +inf when the first block is not a float block
    // of length dim; later blocks are ignored. A genotype without blocks is an
    // internal fault.
    std::vector<double> evaluate_batch(std::span<const core::Genotype> batch) const override;
    std::optional<double> optimum() const override { return f_opt; }

    // The value of one point, f_opt included. A point whose length is not
    // dim evaluates to +inf.
    double eval_one(std::span<const double> x) const;
    // Row-major points (count x dim) into `out` (count values), several
    // points at a time; the same values as eval_one, bit for bit.
    void eval_points(std::span<const double> points, std::span<double> out) const;

    std::size_t dim() const { return x_opt.size(); }

    // The instance, readable by everyone; treat as read-only: the evaluation's
    // per-coordinate tables are derived from it at construction.
    std::uint32_t fid = 0;
    std::uint32_t instance = 0;
    std::vector<double> x_opt;
    double f_opt = 0.0;
    std::optional<bbob::Matrix> r_matrix;
    std::optional<bbob::Matrix> q_matrix;
    std::optional<GallagherData> gallagher;

    // Per-coordinate constants of the formulas (powers of the diagonals),
    // computed once from fid and dim, and the instance's data laid out as the
    // kernels read it; no randomness.
    struct Tables {
        std::vector<double> lam;        // the fid's conditioning diagonal
        std::vector<double> weight;     // second per-coordinate factor, fid-specific
        std::vector<double> r_grouped;  // R and Q by groups of four rows, column by
        std::vector<double> q_grouped;  // column (the products of one point)
        std::vector<double> r_spread;   // R and Q with every entry four times
        std::vector<double> q_spread;   // over (the products of blocks)
        std::vector<double> peaks8;     // Gallagher: peaks, eight a block, in lanes
        std::vector<double> peak_lam8;  // Gallagher: their diagonal powers, likewise
        std::vector<double> peak_c4;    // Gallagher: conditioning^0.25 (whole blocks)
        std::vector<double> peak_log_w; // Gallagher: log of each weight
    };
    const Tables& tables() const { return tables_; }

private:
    BbobProblem() = default;
    void build_tables();

    core::SearchSpace space_;
    Tables tables_;
};

// The base functions the pipelines end in, one point at a time, as their
// definitions read (the evaluation itself runs the same arithmetic several
// points at a time). Sums run in ascending index order from -0.0.
namespace bbob {

double rastrigin(std::span<const double> z);
double buche_rastrigin(std::span<const double> z);
double linear_slope(std::span<const double> x, std::span<const double> x_opt);
double attractive_sector(std::span<const double> z, std::span<const double> x_opt);
double step_ellipsoidal(std::span<const double> z, double zhat0);
double different_powers(std::span<const double> z);
// discus, bent_cigar and sharp_ridge need an entry: an empty z is an
// internal fault.
double discus(std::span<const double> z);
double bent_cigar(std::span<const double> z);
double sharp_ridge(std::span<const double> z);
double weierstrass(std::span<const double> z);
double griewank_rosenbrock(std::span<const double> w);
// Q Lambda^10 R (x - x_opt); a problem without both rotations is an internal
// fault.
std::vector<double> apply2(const BbobProblem& problem, std::span<const double> x);

}  // namespace bbob

}  // namespace movra::problems
