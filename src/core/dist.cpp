/*
 * Samples six distributions from an RngStream and converts them to and from JSON. Every draw comes
 * from next_f64, either directly or through a polar normal sampler and a Marsaglia–Tsang gamma
 * sampler. Levy uses Mantegna's ratio, with a series gamma function for its scale. validate
 * reports the first bad parameter of a kind. serialize and deserialize share kDistForms, indexed
 * by the Kind value, so the table must follow Kind's order.
 */
#include "core/dist.hpp"

#include <cmath>

#include "core/math.hpp"
#include "core/numfmt.hpp"

namespace movra::core {

namespace {
using math::kPi;
}

namespace dist {

// Polar method: it maps pairs of uniforms by 2u - 1 until the point lies strictly inside the unit
// circle and off the origin. It returns one normal and drops its partner, so each call takes an
// even and unbounded number of draws.
double polar_normal(RngStream& rng) {
    for (;;) {
        const double u1 = rng.next_f64();
        const double u2 = rng.next_f64();
        const double v1 = 2.0 * u1 - 1.0;
        const double v2 = 2.0 * u2 - 1.0;
        const double s = v1 * v1 + v2 * v2;
        // s > 0 keeps log(s)/s finite; s < 1 makes log(s) negative, so the argument of the root is
        // positive.
        if (s > 0.0 && s < 1.0) return v1 * std::sqrt((math::log(s) * -2.0) / s);
    }
}

double gamma_mt(RngStream& rng, double a) {
    // For a shape below 1, one uniform u is drawn first, then a gamma of shape a + 1, scaled by
    // u^(1/a). The recursion is one level deep because a + 1 >= 1. Example: a = 0.5 gives a draw
    // of shape 1.5 times u².
    if (a < 1.0) {
        const double u = rng.next_f64();
        const double g = gamma_mt(rng, a + 1.0);
        return math::pow(u, 1.0 / a) * g;
    }
    // d and c define the candidate d·(1 + c·z)³ built from one normal z.
    const double d = a - 1.0 / 3.0;
    const double c = 1.0 / std::sqrt(9.0 * d);
    for (;;) {
        const double z = polar_normal(rng);
        const double v = 1.0 + c * z;
        const double v3 = (v * v) * v;
        // A nonpositive cube is rejected before u is drawn, so that attempt takes only the
        // normal's draws.
        if (v3 <= 0.0) continue;
        const double u = rng.next_f64();
        // A cheap squeeze accepts most candidates; the logarithmic test runs only when the squeeze
        // fails.
        if (1.0 + (z * z) * (z * z) * (-0.0331) > u) return d * v3;
        if ((math::log(v3) + (1.0 - v3)) * d + (z * 0.5) * z > math::log(u)) return d * v3;
    }
}

namespace levy_mantegna {

// Gamma function by a fixed-coefficient series; levy_sigma_u calls it for both of its gamma terms.
double gamma(double x) {
    static constexpr double p[9] = {0.9999999999998099,     676.5203681218851,
                                    -1259.1392167224028,    771.3234287776531,
                                    -176.6150291621406,     12.507343278686905,
                                    -0.13857109526572012,   9.984369578019572e-6,
                                    1.5056327351493116e-7};
    // Below 0.5, the reflection Γ(x) = π / (Γ(1 - x)·sin(πx)) moves the argument above 0.5, where
    // the series applies. Example: x = 0.25 evaluates gamma(0.75).
    if (x < 0.5) return kPi / (gamma(1.0 - x) * math::sin(x * kPi));
    const double y = x - 1.0;
    double a = p[0];
    for (int i = 1; i < 9; ++i) a += p[i] / (y + static_cast<double>(i));
    const double t = y + 7.5;
    return math::exp(-t) * (math::pow(t, y + 0.5) * 2.5066282746310002) * a;
}

}  // namespace levy_mantegna
}  // namespace dist

// Mantegna's scale is (sin(πα/2)·Γ(1+α) / (2^((α-1)/2)·Γ((1+α)/2)·α))^(1/α). Example: α = 1 gives
// sin(π/2) = 1, Γ(2) = 1, 2^0 = 1 and Γ(1) = 1, so the scale is 1.
double Distribution::levy_sigma_u(double alpha) {
    const double g1 = dist::levy_mantegna::gamma(1.0 + alpha);
    const double g2 = dist::levy_mantegna::gamma((1.0 + alpha) * 0.5);
    return math::pow(math::sin((kPi * alpha) * 0.5) * g1 /
                        (math::exp2((alpha - 1.0) * 0.5) * (g2 * alpha)),
                    1.0 / alpha);
}

// Uniform, Cauchy and Laplace take one next_f64. Gaussian, Levy and Student t go through rejection
// loops, so the number of draws varies.
double Distribution::sample(RngStream& rng) const {
    switch (kind_) {
        case Kind::Uniform:
            return rng.next_f64();
        case Kind::Gaussian:
            // p0_ is the mean and p1_ the standard deviation, the names validate and the JSON form
            // use.
            return p0_ + p1_ * dist::polar_normal(rng);
        case Kind::Cauchy: {
            const double u = rng.next_f64();
            // Example: u = 0.75 gives tan(π/4)·scale + loc = loc + scale.
            return math::tan((u - 0.5) * kPi) * p1_ + p0_;
        }
        case Kind::Levy: {
            const double z1 = dist::polar_normal(rng);
            const double z2 = dist::polar_normal(rng);
            // p0_ is α and levy_sigma_u_ the stored scale. A z2 near 0 gives a very long step.
            return (z1 * levy_sigma_u_) / math::pow(std::fabs(z2), 1.0 / p0_);
        }
        case Kind::StudentT: {
            const double nu = p0_;
            const double z = dist::polar_normal(rng);
            const double g = dist::gamma_mt(rng, 0.5 * nu);
            // With g of shape ν/2, 2g is chi-square with ν degrees, so z / sqrt(2g/ν) follows
            // Student t. The normal is drawn before the gamma.
            return z / std::sqrt((g + g) / nu);
        }
        case Kind::Laplace: {
            const double u = rng.next_f64();
            const double l = u - 0.5;
            // The sign of u - 0.5 picks the side of loc. Example: u = 0.75 gives l = 0.25 and 1 -
            // 0.5 = 0.5, so the result is loc + ln 2·scale ≈ loc + 0.693·scale. u = 0.5 gives
            // exactly loc, since copysign(1, +0) is 1.
            const double b = std::copysign(1.0, l) * p1_;
            return p0_ - math::log(1.0 - 2.0 * std::fabs(l)) * b;
        }
    }
    // Reached only when kind_ holds none of the six enumerators.
    return 0.0;
}

// Gives the same draws, in the same order, as n calls of sample; n = 0 gives an empty vector and
// draws nothing.
std::vector<double> Distribution::sample_n(RngStream& rng, std::size_t n) const {
    std::vector<double> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(sample(rng));
    return out;
}

// Returns the message of the first failing check, or nullopt. Finiteness is tested before range,
// so a NaN sigma reports "must be finite".
std::optional<std::string> Distribution::validate() const {
    auto finite = [](const char* name, double v) -> std::optional<std::string> {
        if (std::isfinite(v)) return std::nullopt;
        return std::string(name) + " must be finite: " + format_real(v);
    };
    switch (kind_) {
        case Kind::Uniform:
            return std::nullopt;
        case Kind::Gaussian:
            if (auto e = finite("mean", p0_)) return e;
            if (auto e = finite("sigma", p1_)) return e;
            // Sigma 0 passes, and every sample is then the mean.
            if (!(p1_ >= 0.0)) return "sigma must be >= 0: " + format_real(p1_);
            return std::nullopt;
        case Kind::Cauchy:
        case Kind::Laplace:
            if (auto e = finite("loc", p0_)) return e;
            if (auto e = finite("scale", p1_)) return e;
            if (!(p1_ > 0.0)) return "scale must be > 0: " + format_real(p1_);
            return std::nullopt;
        case Kind::Levy:
            if (auto e = finite("alpha", p0_)) return e;
            // Example: alpha 2.5 fails with "alpha must be in (0,2]: " followed by the value.
            if (!(p0_ > 0.0 && p0_ <= 2.0)) return "alpha must be in (0,2]: " + format_real(p0_);
            return std::nullopt;
        case Kind::StudentT:
            if (auto e = finite("nu", p0_)) return e;
            if (!(p0_ > 0.0)) return "nu must be > 0: " + format_real(p0_);
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace movra::core

// ---------------------------------------------------------------------------
// JSON form: an object tagged by "kind" with one number per parameter, or an
// array of the tag followed by the parameters in declaration order.

#include <array>

namespace movra::core {

namespace {

namespace jmsg = json::msg;

// The JSON shape of one kind: its tag, the message used when an array gives too few parameters,
// the parameter names (empty where unused) and how many of the names apply.
struct DistForm {
    std::string_view tag;
    const char* expecting_len;
    std::array<std::string_view, 2> params;
    std::size_t count;
};

// Listed in the same order as kDistForms and Kind, so the index of a tag is its Kind value.
constexpr std::string_view kDistTags[6] = {"uniform", "gaussian", "cauchy",
                                           "levy",    "student_t", "laplace"};

const DistForm kDistForms[6] = {
    {"uniform", "struct variant Distribution::Uniform with 0 elements", {}, 0},
    {"gaussian", "struct variant Distribution::Gaussian with 2 elements", {"mean", "sigma"}, 2},
    {"cauchy", "struct variant Distribution::Cauchy with 2 elements", {"loc", "scale"}, 2},
    {"levy", "struct variant Distribution::Levy with 1 element", {"alpha", ""}, 1},
    {"student_t", "struct variant Distribution::StudentT with 1 element", {"nu", ""}, 1},
    {"laplace", "struct variant Distribution::Laplace with 2 elements", {"loc", "scale"}, 2},
};

// Matches the tag exactly. On success it writes the index to out and returns nullopt; otherwise it
// returns a type error, or an unknown-variant message listing all six tags.
std::optional<std::string> dist_tag(const json::Value& v, std::size_t& out) {
    if (!v.is_string()) return jmsg::invalid_type(jmsg::describe(v), "variant identifier");
    for (std::size_t i = 0; i < 6; ++i) {
        if (v.as_string() == kDistTags[i]) {
            out = i;
            return std::nullopt;
        }
    }
    return jmsg::unknown_variant(v.as_string(), kDistTags, 6);
}

std::optional<std::string> dist_param(const json::Value& v, double& out) {
    // Any JSON number is accepted; ranges are not checked here.
    if (!v.is_number()) return jmsg::invalid_type(jmsg::describe(v), "f64");
    out = v.to_f64();
    return std::nullopt;
}

}  // namespace

json::Value Distribution::serialize() const {
    // Example: a Gaussian with p0_ 0 and p1_ 1 becomes kind "gaussian", mean 0, sigma 1.
    const DistForm& f = kDistForms[static_cast<int>(kind_)];
    json::Object o;
    o.emplace("kind", json::Value(f.tag));
    if (f.count > 0) o.emplace(std::string(f.params[0]), json::Value(p0_));
    if (f.count > 1) o.emplace(std::string(f.params[1]), json::Value(p1_));
    return json::Value(std::move(o));
}

// Accepts an object {"kind": "cauchy", "loc": 0, "scale": 2} or an array ["cauchy", 0, 2]. Any
// other JSON type is refused.
Result<Distribution, std::string> Distribution::deserialize(const json::Value& v) {
    std::size_t tag = 0;
    std::array<double, 2> p{0.0, 0.0};
    if (v.is_object()) {
        const json::Value* kind = v.find("kind");
        if (!kind) return unexpected(jmsg::missing_field("kind"));
        if (auto e = dist_tag(*kind, tag)) return unexpected(std::move(*e));
        const DistForm& f = kDistForms[tag];
        std::array<bool, 2> seen{false, false};
        // Members in key order; keys that are no parameter are ignored.
        for (const auto& [key, member] : v.as_object()) {
            for (std::size_t i = 0; i < f.count; ++i) {
                if (key != f.params[i]) continue;
                // A non-number under a parameter key fails at once, before later keys are read.
                if (auto e = dist_param(member, p[i])) return unexpected(std::move(*e));
                seen[i] = true;
            }
        }
        // Reports the first missing parameter in declaration order. Example: an object holding
        // only kind "gaussian" names "mean".
        for (std::size_t i = 0; i < f.count; ++i)
            if (!seen[i]) return unexpected(jmsg::missing_field(f.params[i]));
    } else if (v.is_array()) {
        const json::Array& a = v.as_array();
        // An empty array has no tag and is reported like an object without "kind".
        if (a.empty()) return unexpected(jmsg::missing_field("kind"));
        if (auto e = dist_tag(a[0], tag)) return unexpected(std::move(*e));
        const DistForm& f = kDistForms[tag];
        const std::size_t given = a.size() - 1;
        for (std::size_t i = 0; i < f.count; ++i) {
            // The loop stops at the first absent parameter, so i equals the count given. Example:
            // ["levy"] reports length 0 against the one-element message.
            if (i >= given) return unexpected(jmsg::invalid_length(i, f.expecting_len));
            if (auto e = dist_param(a[i + 1], p[i])) return unexpected(std::move(*e));
        }
        // Too many values are checked only after every expected one parsed. Example: ["levy", 1.5,
        // 2] gives given 2 against count 1.
        if (given > f.count)
            return unexpected(jmsg::invalid_length(given, jmsg::elements_in_sequence(f.count)));
    } else {
        return unexpected(
            jmsg::invalid_type(jmsg::describe(v), "internally tagged enum Distribution"));
    }
    // The tag comes from dist_tag, so it is always 0 to 5 and the final return is not reached.
    switch (static_cast<Kind>(tag)) {
        case Kind::Uniform: return uniform();
        case Kind::Gaussian: return gaussian(p[0], p[1]);
        case Kind::Cauchy: return cauchy(p[0], p[1]);
        case Kind::Levy: return levy(p[0]);
        case Kind::StudentT: return student_t(p[0]);
        case Kind::Laplace: return laplace(p[0], p[1]);
    }
    return uniform();
}

}  // namespace movra::core
