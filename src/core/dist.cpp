#include "core/dist.hpp"

#include <cmath>

#include "core/numfmt.hpp"

namespace movra::core {

namespace {
constexpr double kPi = 3.141592653589793;
}

namespace dist {

double polar_normal(RngStream& rng) {
    for (;;) {
        const double u1 = rng.next_f64();
        const double u2 = rng.next_f64();
        const double v1 = 2.0 * u1 - 1.0;
        const double v2 = 2.0 * u2 - 1.0;
        const double s = v1 * v1 + v2 * v2;
        if (s > 0.0 && s < 1.0) return v1 * std::sqrt((std::log(s) * -2.0) / s);
    }
}

double gamma_mt(RngStream& rng, double a) {
    if (a < 1.0) {
        const double u = rng.next_f64();
        const double g = gamma_mt(rng, a + 1.0);
        return std::pow(u, 1.0 / a) * g;
    }
    const double d = a - 1.0 / 3.0;
    const double c = 1.0 / std::sqrt(9.0 * d);
    for (;;) {
        const double z = polar_normal(rng);
        const double v = 1.0 + c * z;
        const double v3 = (v * v) * v;
        if (v3 <= 0.0) continue;
        const double u = rng.next_f64();
        if (1.0 + (z * z) * (z * z) * (-0.0331) > u) return d * v3;
        if ((std::log(v3) + (1.0 - v3)) * d + (z * 0.5) * z > std::log(u)) return d * v3;
    }
}

namespace levy_mantegna {

double gamma(double x) {
    static constexpr double p[9] = {0.9999999999998099,     676.5203681218851,
                                    -1259.1392167224028,    771.3234287776531,
                                    -176.6150291621406,     12.507343278686905,
                                    -0.13857109526572012,   9.984369578019572e-6,
                                    1.5056327351493116e-7};
    if (x < 0.5) return kPi / (gamma(1.0 - x) * std::sin(x * kPi));
    const double y = x - 1.0;
    double a = p[0];
    for (int i = 1; i < 9; ++i) a += p[i] / (y + static_cast<double>(i));
    const double t = y + 7.5;
    return std::exp(-t) * (std::pow(t, y + 0.5) * 2.5066282746310002) * a;
}

}  // namespace levy_mantegna
}  // namespace dist

double Distribution::sample(RngStream& rng) const {
    switch (kind_) {
        case Kind::Uniform:
            return rng.next_f64();
        case Kind::Gaussian:
            return p0_ + p1_ * dist::polar_normal(rng);
        case Kind::Cauchy: {
            const double u = rng.next_f64();
            return std::tan((u - 0.5) * kPi) * p1_ + p0_;
        }
        case Kind::Levy: {
            const double alpha = p0_;
            const double g1 = dist::levy_mantegna::gamma(1.0 + alpha);
            const double g2 = dist::levy_mantegna::gamma((1.0 + alpha) * 0.5);
            const double z1 = dist::polar_normal(rng);
            const double z2 = dist::polar_normal(rng);
            const double sigma_u =
                std::pow(std::sin((kPi * alpha) * 0.5) * g1 /
                             (std::exp2((alpha - 1.0) * 0.5) * (g2 * alpha)),
                         1.0 / alpha);
            return (z1 * sigma_u) / std::pow(std::fabs(z2), 1.0 / alpha);
        }
        case Kind::StudentT: {
            const double nu = p0_;
            const double z = dist::polar_normal(rng);
            const double g = dist::gamma_mt(rng, 0.5 * nu);
            return z / std::sqrt((g + g) / nu);
        }
        case Kind::Laplace: {
            const double u = rng.next_f64();
            const double l = u - 0.5;
            const double b = std::copysign(1.0, l) * p1_;
            return p0_ - std::log(1.0 - 2.0 * std::fabs(l)) * b;
        }
    }
    return 0.0;
}

std::vector<double> Distribution::sample_n(RngStream& rng, std::size_t n) const {
    std::vector<double> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(sample(rng));
    return out;
}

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
