#include "core/calc_dist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/rand_num.h"

namespace quelm {
namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// The accuracy of the approximations: Abramowitz and Stegun 26.2.17 (cdf) and
// 26.2.23 (inverse).
constexpr double CdfAccuracy = 7.5e-8;
constexpr double IcdfAccuracy = 4.5e-4;

TEST(CalcDist, ConstantsAsGiven)
{
    EXPECT_EQ(error_value, -99.9);
    EXPECT_EQ(Tiny, 5e-15);
    EXPECT_EQ(calc_dist::p, 0.2316419);
    EXPECT_EQ(calc_dist::b1, 0.31938153);
    EXPECT_EQ(calc_dist::b2, -0.356563782);
    EXPECT_EQ(calc_dist::b3, 1.781477937);
    EXPECT_EQ(calc_dist::b4, -1.821255978);
    EXPECT_EQ(calc_dist::b5, 1.330274429);
    EXPECT_EQ(calc_dist::c0, 2.515517);
    EXPECT_EQ(calc_dist::c1, 0.802853);
    EXPECT_EQ(calc_dist::c2, 0.010328);
    EXPECT_EQ(calc_dist::d1, 1.432788);
    EXPECT_EQ(calc_dist::d2, 0.189269);
    EXPECT_EQ(calc_dist::d3, 0.001308);
}

// Expected values: Python's statistics.NormalDist.
TEST(CalcDist, NormalCdfAgainstAnIndependentNormal)
{
    struct Case {
        double y, mean, dev, expected;
    };
    const Case cases[] = {
        {0, 0, 1, 0.5},
        {1, 0, 1, 0.84134474606854293},
        {-1, 0, 1, 0.15865525393145707},
        {1.96, 0, 1, 0.97500210485177963},
        {-2.5, 0, 1, 0.0062096653257761592},
        {3.7, 0, 1, 0.99989220026652259},
        {0.3, 1, 0.4, 0.040059156863817114},
        {1.5, 1, 0.4, 0.89435022633314465},
        {0, 1, 0.4, 0.0062096653257761592},
        {-12, -10, 0.5, 3.1671241833119979e-05},
        {8, 0, 1, 0.99999999999999933},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << " " << c.mean << " " << c.dev);
        EXPECT_NEAR(cdfNormal(c.y, c.mean, c.dev), c.expected, CdfAccuracy);
    }
}

TEST(CalcDist, NormalInverseAgainstAnIndependentNormal)
{
    struct Case {
        double prob, mean, dev, expected;
    };
    const Case cases[] = {
        {0.5, 0, 1, 0},
        {0.025, 0, 1, -1.9599639845400538},
        {0.975, 0, 1, 1.9599639845400536},
        {0.001, 0, 1, -3.0902323061678132},
        {0.9999, 0, 1, 3.7190164854557084},
        {0.3, 1, 0.4, 0.79023979491678376},
        {0.8, 1, 0.4, 1.3366484934291658},
        {1e-10, 0, 1, -6.3613409024040557},
        {0.6, -5, 2, -4.4933057937284007},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.prob << " " << c.mean << " " << c.dev);
        EXPECT_NEAR(icdfNormal(c.prob, c.mean, c.dev), c.expected, IcdfAccuracy * c.dev);
    }
}

TEST(CalcDist, NormalEdges)
{
    EXPECT_NEAR(cdfNormal(0, 0, 1), 0.5, CdfAccuracy);
    EXPECT_NEAR(icdfNormal(0.5, 0, 1), 0, IcdfAccuracy);
    EXPECT_EQ(icdfNormal(1, 0, 1), inf);
    EXPECT_EQ(icdfNormal(0, 0, 1), -inf);
    for (double prob : {1.2, -0.1, nan, inf}) EXPECT_EQ(icdfNormal(prob, 0, 1), error_value) << prob;
    for (double dev : {0.0, -1.0, nan}) {
        EXPECT_EQ(cdfNormal(1, 0, dev), error_value) << dev;
        EXPECT_EQ(icdfNormal(0.5, 0, dev), error_value) << dev;
        EXPECT_EQ(rNormal(0, dev), error_value) << dev;
    }
    // The smallest probabilities stay finite (their square would underflow).
    EXPECT_TRUE(std::isfinite(icdfNormal(std::numeric_limits<double>::denorm_min(), 0, 1)));
    EXPECT_LT(icdfNormal(1e-300, 0, 1), -37);
}

TEST(CalcDist, NormalRoundTrips)
{
    for (double mean : {0.0, 1.0, -3.5}) {
        for (double dev : {1.0, 0.4, 2.5}) {
            for (double z = -3; z <= 3; z += 0.25) {
                const double x = mean + z * dev;
                SCOPED_TRACE(testing::Message() << mean << " " << dev << " " << x);
                // The inverse's error plus the cdf's error carried through the density.
                EXPECT_NEAR(icdfNormal(cdfNormal(x, mean, dev), mean, dev), x, 5e-4 * dev);
            }
        }
    }
}

// Expected values: the normal of the logarithm by Python's NormalDist.
TEST(CalcDist, LogNormalAgainstTheNormalOfTheLogarithm)
{
    struct Case {
        double x, GM, GSD, expected;
    };
    const Case cdfs[] = {
        {1, 1, 2, 0.5},
        {2, 1, 2, 0.84134474606854293},
        {0.5, 1, 2, 0.15865525393145707},
        {1, 0.5, 2, 0.84134474606854293},  // a median below 1
        {3, 1.2214027581601699, 1.6487212707001282, 0.96385001286249383},
        {0.7, 0.7408182206817179, 1.2840254166877414, 0.41032860074932426},
    };
    for (const auto& c : cdfs) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.GM << " " << c.GSD);
        EXPECT_NEAR(cdfLogNormal(c.x, c.GM, c.GSD), c.expected, CdfAccuracy);
    }
    const Case icdfs[] = {
        {0.5, 1, 2, 1},
        {0.975, 1, 2, 3.8905226653725382},
        {0.025, 0.7408182206817179, 1.2840254166877414, 0.45384888165801401},
        {0.9, 1.2214027581601699, 1.6487212707001282, 2.3181646715961777},
    };
    for (const auto& c : icdfs) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.GM << " " << c.GSD);
        // The inverse normal's error, on the logarithmic scale.
        const double relative = std::exp(std::log(c.GSD) * IcdfAccuracy) - 1;
        EXPECT_NEAR(icdfLogNormal(c.x, c.GM, c.GSD), c.expected, c.expected * relative);
    }
    for (double x : {0.3, 0.9, 1.0, 1.7, 4.0}) {
        const double gm = 0.8, gsd = 1.5;
        const double back = icdfLogNormal(cdfLogNormal(x, gm, gsd), gm, gsd);
        EXPECT_NEAR(back, x, x * (std::exp(std::log(gsd) * 5e-4) - 1)) << x;
    }
}

TEST(CalcDist, LogNormalEdges)
{
    // x = 0 is 0 whatever the parameters.
    EXPECT_EQ(cdfLogNormal(0, 0.5, 2), 0);
    EXPECT_EQ(cdfLogNormal(0, -1, 0.5), 0);
    // A geometric mean of 1, or below it, is a valid median.
    const double relative = std::exp(std::log(2.0) * IcdfAccuracy) - 1;
    EXPECT_NEAR(icdfLogNormal(0.5, 1, 2), 1, relative);
    EXPECT_NEAR(icdfLogNormal(0.5, 0.5, 2), 0.5, 0.5 * relative);
    // Invalid parameters.
    for (double gm : {0.0, -1.0, nan}) {
        EXPECT_EQ(cdfLogNormal(1, gm, 2), error_value) << gm;
        EXPECT_EQ(icdfLogNormal(0.5, gm, 2), error_value) << gm;
    }
    for (double gsd : {1.0, 0.5, nan}) {
        EXPECT_EQ(cdfLogNormal(1, 1, gsd), error_value) << gsd;
        EXPECT_EQ(icdfLogNormal(0.5, 1, gsd), error_value) << gsd;
    }
    EXPECT_EQ(cdfLogNormal(-1, 1, 2), error_value);
    // The ends of the inverse, and the cap before exp overflows.
    EXPECT_EQ(icdfLogNormal(0, 1, 2), 0);
    EXPECT_EQ(icdfLogNormal(1, 1, 2), LogNormalCap);
    EXPECT_EQ(icdfLogNormal(1.5, 1, 2), error_value);
    EXPECT_EQ(icdfLogNormal(-0.5, 1, 2), error_value);
    EXPECT_EQ(icdfLogNormal(0.999, std::exp(700.0), 2), LogNormalCap);
    EXPECT_EQ(icdfLogNormal(0.999, 1, std::exp(300.0)), LogNormalCap);
    EXPECT_TRUE(std::isfinite(icdfLogNormal(0.5, std::exp(460.0), 2)));
    EXPECT_LE(icdfLogNormal(0.5, std::exp(460.0), 2), LogNormalCap);
}

// Expected values: the triangle's areas in exact rational arithmetic.
TEST(CalcDist, TriangularCdfAndInverse)
{
    struct Case {
        double x, A, B, ML, expected;
    };
    const Case cases[] = {
        {0.5, 0, 4, 1, 1.0 / 16},   {1, 0, 4, 1, 0.25},           {2, 0, 4, 1, 2.0 / 3},
        {3.5, 0, 4, 1, 47.0 / 48},  {-1, 0, 4, 1, 0},             {5, 0, 4, 1, 1},
        {0.9, 0.5, 1.5, 1, 0.32},   {1.2, 0.5, 1.5, 1, 0.82},     {1.25, 0.8, 1.6, 0.9, 0.78125},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.A << " " << c.B << " " << c.ML);
        EXPECT_NEAR(cdfTriangular(c.x, c.A, c.B, c.ML), c.expected, 1e-14);
        if (c.x >= c.A && c.x <= c.B) {
            EXPECT_NEAR(icdfTriangular(c.expected, c.A, c.B, c.ML), c.x, 1e-12);
        }
    }
    EXPECT_EQ(icdfTriangular(0, 0, 4, 1), 0);
    EXPECT_EQ(icdfTriangular(1, 0, 4, 1), 4);
    EXPECT_NEAR(icdfTriangular(0.25, 0, 4, 1), 1, 1e-15);  // the split point is the peak
}

TEST(CalcDist, TriangularRefusals)
{
    // The peak must lie strictly inside the range.
    const double bad[][3] = {{0, 4, 0}, {0, 4, 4}, {4, 0, 2}, {0, 4, 5}, {0, 4, -1}, {1, 1, 1}, {0, 4, nan}};
    for (const auto& b : bad) {
        EXPECT_EQ(cdfTriangular(1, b[0], b[1], b[2]), error_value);
        EXPECT_EQ(icdfTriangular(0.5, b[0], b[1], b[2]), error_value);
    }
    // Probabilities outside 0..1 have no inverse (no square root of a negative).
    for (double y : {-0.01, 1.01, nan, -inf}) EXPECT_EQ(icdfTriangular(y, 0, 4, 1), error_value) << y;
}

TEST(CalcDist, UniformCdfAndInverse)
{
    EXPECT_EQ(cdfUniform(1.5, 1, 3), 0.25);
    EXPECT_EQ(cdfUniform(1, 1, 3), 0);
    EXPECT_EQ(cdfUniform(3, 1, 3), 1);
    EXPECT_EQ(icdfUniform(0.25, 1, 3), 1.5);
    EXPECT_EQ(icdfUniform(0, 1, 3), 1);
    EXPECT_EQ(icdfUniform(1, 1, 3), 3);
    // Within Tiny of the ends the cdf goes a hair outside [0, 1]; beyond, it refuses.
    EXPECT_GT(cdfUniform(1 + 1e-15, 0, 1), 1);
    EXPECT_EQ(cdfUniform(1 + 1e-14, 0, 1), error_value);
    EXPECT_LT(cdfUniform(-1e-15, 0, 1), 0);
    EXPECT_EQ(cdfUniform(-1e-14, 0, 1), error_value);
    EXPECT_EQ(cdfUniform(0.5, 1, 1), error_value);
    EXPECT_EQ(cdfUniform(0.5, 2, 1), error_value);
    EXPECT_EQ(icdfUniform(0.5, 2, 1), error_value);
    for (double prob : {-0.1, 1.1, nan}) EXPECT_EQ(icdfUniform(prob, 0, 1), error_value) << prob;
    for (double x = 0.5; x <= 2.5; x += 0.125) EXPECT_EQ(icdfUniform(cdfUniform(x, 0.5, 2.5), 0.5, 2.5), x);
}

TEST(CalcDist, NormalDeviatesByThePolarMethod)
{
    // Expected values worked out in Python from the generator's first eight
    // values after SetSeed(20): the pair (u1, u2) gives a^2 + b^2 = 1.367 and is
    // rejected; (u3, u4) gives a = 0.18306, b = 0.84321, r = 0.74452, and u5 =
    // 0.416 < 0.5 picks b; the second call takes (u6, u7) with r = 0.77327 and
    // u8 = 0.119 picks b = -0.30113.
    SetSeed(20);
    EXPECT_NEAR(rNormal(2, 0.5), 2.3753262941611153, 1e-14);
    EXPECT_NEAR(rNormal(0, 1), -0.2455772145185706, 1e-14);
}

TEST(CalcDist, NormalDeviatesHaveTheirMeanAndDeviation)
{
    SetSeed(7);
    const int n = 200000;
    double sum = 0, sum2 = 0;
    for (int i = 0; i < n; ++i) {
        const double x = rNormal(3, 2);
        sum += x;
        sum2 += x * x;
    }
    const double mean = sum / n;
    const double sd = std::sqrt(sum2 / n - mean * mean);
    EXPECT_NEAR(mean, 3, 0.02);  // about 4.5 standard errors
    EXPECT_NEAR(sd, 2, 0.015);
}

}  // namespace
}  // namespace quelm
