// Special functions behind the p-values of the statistics library: the
// logarithm of the gamma function, the regularised lower incomplete gamma
// function (chi-square tails) and the Abramowitz-Stegun error function of the
// Wilcoxon normal approximation. None of them fails: arguments outside the
// domain give NaN, and an exhausted iteration returns the value it reached.
#pragma once

namespace movra::stats::special {

// ln Gamma(x) for x > 0 (Lanczos, g = 7, 9 terms; reflection below 0.5);
// NaN for x <= 0 and for NaN.
double ln_gamma(double x);

// P(a, x) = gamma(a, x) / Gamma(a) for a > 0 and x >= 0 (series below
// x = a + 1, Lentz continued fraction for the upper tail above); NaN outside.
double gamma_p(double a, double x);

// erf(v) by formula 7.1.26 of Abramowitz and Stegun (absolute error below
// 1.5e-7); the sign follows the sign bit of v.
double erf_as(double v);

}  // namespace movra::stats::special
