/*
 * Computes cumulative probabilities, their inverses and a random normal deviate. The lognormal
 * pair takes logarithms and hands the rest to the standard normal pair, while the triangular and
 * uniform pairs are plain algebra. Spreads are tested as !(dev > 0) rather than dev <= 0, because
 * a NaN fails every comparison and must land in error_value.
 */
#include "core/calc_dist.h"

#include <cmath>
#include <limits>

#include "core/rand_num.h"

namespace quelm {

using namespace calc_dist;

double rNormal(double Mean, double StandardDeviation)
{
    if (!(StandardDeviation > 0)) return error_value;
    double a, b, r;
    do {
        a = 2 * RandUniform() - 1;
        b = 2 * RandUniform() - 1;
        r = a * a + b * b;
    } while (r >= 1);
    // r = 0 is not rejected: it needs a = b = 0, which the stream never gives.
    const double picked = RandUniform() < 0.5 ? b : a;
    // The factor turns a point inside the unit circle into two independent standard normal
    // deviates. One is used and the other dropped, so nothing is kept between calls.
    return Mean + picked * std::sqrt(-2 * std::log(r) / r) * StandardDeviation;
}

double cdfNormal(double y, double mean, double dev)
{
    if (!(dev > 0)) return error_value;
    const double z = (y - mean) / dev;
    const double t = 1 / (1 + p * std::fabs(z));
    const double Z = std::exp(-z * z / 2) / 2.5066282746;
    // The polynomial gives the tail beyond |z|, so P is the cdf at |z|. Symmetry gives the other
    // side: z = -1 returns 1 - 0.8413 = 0.1587.
    const double P = 1 - Z * t * (b1 + t * (b2 + t * (b3 + t * (b4 + t * b5))));
    return z > 0 ? P : 1 - P;
}

double icdfNormal(double Prob, double mean, double dev)
{
    if (!(dev > 0)) return error_value;
    if (Prob == 1) return std::numeric_limits<double>::infinity();
    if (Prob == 0) return -std::numeric_limits<double>::infinity();
    if (!(Prob > 0 && Prob < 1)) return error_value;
    // The approximation holds for a tail of at most 0.5, and the return restores the side: Prob =
    // 0.975 uses q = 0.025, x is about 1.96, and the result is mean + 1.96 * dev.
    const double q = Prob <= 0.5 ? Prob : 1 - Prob;
    // sqrt(ln(1 / q^2)) written so that a q below 1e-154 does not square to 0.
    const double t = std::sqrt(-2 * std::log(q));
    const double x = t - (c0 + t * (c1 + t * c2)) / (1 + t * (d1 + t * (d2 + t * d3)));
    return Prob <= 0.5 ? mean - x * dev : mean + x * dev;
}

double cdfLogNormal(double x, double GM, double GSD)
{
    if (x == 0) return 0;
    if (!(GM > 0) || !(GSD > 1) || !(x > 0)) return error_value;
    return cdfNormal((std::log(x) - std::log(GM)) / std::log(GSD), 0, 1);
}

double icdfLogNormal(double Prob, double GM, double GSD)
{
    if (!(GM > 0) || !(GSD > 1)) return error_value;
    if (Prob == 0) return 0;
    if (Prob == 1) return LogNormalCap;
    if (!(Prob > 0 && Prob < 1)) return error_value;
    const double u = std::log(GM) + std::log(GSD) * icdfNormal(Prob, 0, 1);
    // Capped where exp would pass the cap, long before it overflows.
    static const double LogCap = std::log(LogNormalCap);
    if (!(u <= LogCap)) return LogNormalCap;
    return std::exp(u);
}

namespace {
bool TriangleValid(double A, double B, double ML) { return A < B && ML < B && A < ML; }
}  // namespace

double cdfTriangular(double X, double A, double B, double ML)
{
    if (!TriangleValid(A, B, ML)) return error_value;
    if (X < A) return 0;
    if (X > B) return 1;
    // h is the height of the density at ML. With A = 0, B = 10 and ML = 4 it is 0.2: X = 2 gives 4
    // * 0.2 / 8 = 0.1, and X = 7 gives 1 - 9 * 0.2 / 12 = 0.85.
    const double h = 2 / (B - A);
    if (X < ML) return (X - A) * (X - A) * h / (2 * (ML - A));
    return 1 - (B - X) * (B - X) * h / (2 * (B - ML));
}

double icdfTriangular(double y, double A, double B, double ML)
{
    if (!TriangleValid(A, B, ML)) return error_value;
    if (!(y >= 0 && y <= 1)) return error_value;
    const double h = 2 / (B - A);
    const double L = (ML - A) * h / 2;
    const double R = (B - ML) * h / 2;
    // L is the probability below ML. For A = 0, B = 10, ML = 4 it is 0.4: y = 0.1 takes this
    // branch and gives 2, y = 0.85 the next and gives 7.
    if (y < L / (L + R)) return A + std::sqrt(2 * y * (ML - A) / h);
    return B - std::sqrt((2 - 2 * y) * (B - ML) / h);
}

double cdfUniform(double X, double A, double B)
{
    if (!(A < B)) return error_value;
    // Unlike in cdfTriangular, a point beyond the range is an error, not 0 or 1.
    if (!(X >= A - Tiny && X <= B + Tiny)) return error_value;
    return (X - A) / (B - A);
}

double icdfUniform(double Prob, double A, double B)
{
    if (!(A < B)) return error_value;
    if (!(Prob >= 0 && Prob <= 1)) return error_value;
    return A + Prob * (B - A);
}

}  // namespace quelm
