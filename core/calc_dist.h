#pragma once
// Distribution functions behind every uncertain parameter: the cumulative
// distribution (cdf) and its inverse (icdf) of the normal, lognormal,
// triangular and uniform distributions, and a normal deviate drawn from the
// process-wide uniform stream. They know nothing of the model.
//
// None of them raises: invalid parameters (NaN included) give error_value,
// which callers test for exactly.
namespace quelm {

inline constexpr double error_value = -99.9;
// Tolerance of the uniform cdf at the ends of its range.
inline constexpr double Tiny = 5e-15;

// Coefficients of the Abramowitz and Stegun approximations: 26.2.17 for the
// normal cdf (absolute error below 7.5e-8) and 26.2.23 for its inverse (below
// 4.5e-4).
namespace calc_dist {
inline constexpr double p = 0.2316419;
inline constexpr double b1 = 0.31938153, b2 = -0.356563782, b3 = 1.781477937, b4 = -1.821255978,
                        b5 = 1.330274429;
inline constexpr double c0 = 2.515517, c1 = 0.802853, c2 = 0.010328;
inline constexpr double d1 = 1.432788, d2 = 0.189269, d3 = 0.001308;
}  // namespace calc_dist

// The largest value the lognormal inverse returns: the inverse at probability 1,
// and the cap of every result that would be larger.
inline constexpr double LogNormalCap = 1e200;

// One normal deviate by Marsaglia's polar method; consumes at least three
// uniforms.
double rNormal(double Mean, double StandardDeviation);

double cdfNormal(double y, double mean, double dev);
// Probability exactly 1 gives +infinity and exactly 0 gives -infinity.
double icdfNormal(double Prob, double mean, double dev);

// GM is the geometric mean (the median) and GSD the geometric standard
// deviation, both on the natural scale. Any positive GM is valid: a median
// multiplier below 1 is an ordinary lognormal. x exactly 0 gives 0 whatever
// the parameters.
double cdfLogNormal(double x, double GM, double GSD);
// Probability 0 gives 0, probability 1 gives LogNormalCap, and so does every
// result above it.
double icdfLogNormal(double Prob, double GM, double GSD);

// A minimum, B maximum, ML most likely (last!), with A < ML < B.
double cdfTriangular(double X, double A, double B, double ML);
// y must lie in 0..1.
double icdfTriangular(double y, double A, double B, double ML);

// A minimum, B maximum; an X up to Tiny outside the range still has a cdf.
double cdfUniform(double X, double A, double B);
double icdfUniform(double Prob, double A, double B);

}  // namespace quelm
