// Building blocks of the WFG toolkit: the scalar transformations with the
// parameters the nine WFG problems use, the reductions, the transitions the
// problems perform in line and the shape functions. Every stored value passes
// through correct_to_01; nothing is clamped beyond that. The source also
// defines the named transitions and the shape stage, static members of Wfg.
#pragma once

#include <cstddef>
#include <span>

namespace movra::problems::wfg {

// Values within 1e-10 below 0 become 0, within 1e-10 above 1 become 1.
double correct_to_01(double a);

// Scalar transformations, their suite parameters fixed.
double s_linear(double y);                 // A = 0.35
double b_flat(double y);                   // A = 0.8, B = 0.75, C = 0.85
double b_poly(double y);                   // alpha = 0.02
double s_multi(double y, double b);        // A = 30, B = b (10 or 95), C = 0.35
double s_decept(double y);                 // A = 0.35, B = 0.001, C = 0.05
double b_param(double y, double u);        // A = 0.98/49.98, B = 0.02, C = 50

// Reductions over a range: the weighted mean and the non-separable
// reduction of degree a.
double r_sum(std::span<const double> y, std::span<const double> w);
double r_mean(std::span<const double> y);
double r_nonsep(std::span<const double> y, std::size_t a);

// The transitions the problems perform in line (the named ones, the shape
// stage of WFG4 to WFG9 and calculate_x are static members of Wfg, defined in
// wfg_transforms.cpp). y holds n values; k is the number of position values.
void wfg1_t2(std::span<double> y, std::size_t k);
void wfg1_t3(std::span<double> y);
void wfg1_t4(std::span<const double> y, std::size_t k, std::span<double> t);
void wfg7_t1(std::span<double> y, std::size_t k);
void wfg8_t1(std::span<double> y, std::size_t k);
void wfg9_t1(std::span<double> y);
void wfg9_t2(std::span<double> y, std::size_t k);

// Shape value h_m (m = 1..M, M = x.size()) from x_1..x_{M-1}.
double linear(std::span<const double> x, std::size_t m);
double convex(std::span<const double> x, std::size_t m);
double concave(std::span<const double> x, std::size_t m);
double mixed(std::span<const double> x);  // A = 5, alpha = 1
double disc(std::span<const double> x);   // A = 5, alpha = beta = 1

}  // namespace movra::problems::wfg
