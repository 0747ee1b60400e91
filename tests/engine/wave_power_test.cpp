// The wave-growth model and the geometry of the fetch directions.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/wave_power.h"

namespace quelm {
namespace {

// The wave number solving w^2 = g k tanh(k d) exactly, by Newton's method.
double ExactWaveNumber(double period, double depth)
{
    const double w2 = std::pow(2 * std::numbers::pi / period, 2);
    double k = w2 / Gravity;  // deep water
    if (k * depth < 1) k = w2 / std::sqrt(Gravity * depth) / std::sqrt(w2);  // shallow water
    for (int i = 0; i < 100; ++i) {
        const double t = std::tanh(k * depth);
        const double f = Gravity * k * t - w2;
        const double df = Gravity * t + Gravity * k * depth * (1 - t * t);
        const double step = f / df;
        k -= step;
        if (std::fabs(step) < 1e-15 * k) break;
    }
    return k;
}

TEST(WaveModel, TheDispersionApproximationIsWithinATenthOfAPercentOrSo)
{
    // From the shallowest water a marsh edge sees to the deepest of the
    // depth lists, waves of the periods the wind classes make.
    for (double depth : {0.05, 0.2, 0.5, 1.0, 2.0, 4.0, 8.0, 15.0})
        for (double period : {0.3, 0.6, 1.0, 1.5, 2.5, 4.0, 6.0, 10.0}) {
            const double k = ExactWaveNumber(period, depth);
            const double exactLength = 2 * std::numbers::pi / k;
            EXPECT_NEAR(WaveLength(period, depth) / exactLength, 1.0, 0.002) << depth << " m, " << period << " s";
            const double kd2 = 2 * k * depth;
            const double exactGroup = exactLength / period * 0.5 * (1 + kd2 / std::sinh(kd2));
            EXPECT_NEAR(GroupCelerity(period, depth) / exactGroup, 1.0, 0.003) << depth << " m, " << period << " s";
        }
}

TEST(WaveModel, PowerGrowsWithFetchAndWind)
{
    for (double depth : {0.3, 1.0, 3.0}) {
        for (double U : WindClassSpeeds) {
            double last = 0;
            for (double fetch : {101.0, 300.0, 1000.0, 3000.0, 10000.0, 20100.0}) {
                const double p = WavePower(U, depth, fetch);
                EXPECT_GT(p, last) << depth << " m deep, " << U << " m/s, " << fetch << " m";
                EXPECT_GT(WaveEnergy(U, depth, fetch), 0);
                last = p;
            }
        }
        for (double fetch : {200.0, 5000.0}) {
            double last = 0;
            for (double U : WindClassSpeeds) {
                const double p = WavePower(U, depth, fetch);
                EXPECT_GT(p, last) << depth << " m deep, " << U << " m/s, " << fetch << " m";
                last = p;
            }
        }
    }
}

TEST(WaveModel, AFreshBreezeOverAKilometreOfShallowWater)
{
    // 7 m/s over 1 km of water 1 m deep: the shallow-water growth curves give
    // waves about 0.1 m high (height 4 sqrt(E / (rho g))) of about 1.3 s,
    // whose groups travel at about 1.1 m/s in that depth.
    const double U = 7, d = 1, F = 1000;
    const double height = 4 * std::sqrt(WaveEnergy(U, d, F) / WaterWeight);
    EXPECT_NEAR(height, 0.105, 0.005);
    EXPECT_NEAR(WavePeriod(U, d, F), 1.35, 0.01);
    EXPECT_NEAR(GroupCelerity(WavePeriod(U, d, F), d), 1.13, 0.01);
    EXPECT_NEAR(WavePower(U, d, F), WaveEnergy(U, d, F) * GroupCelerity(WavePeriod(U, d, F), d), 1e-9);
}

TEST(FetchDirections, TheTableIsItsOwnMirrorImage)
{
    // East-west: d and 10 - d; north-south: d and 18 - d (wrapping at 16).
    const auto check = [](int d, int m, int sx, int sy) {
        const TFetchDirection& a = FetchDirections[static_cast<size_t>(d - 1)];
        const TFetchDirection& b = FetchDirections[static_cast<size_t>(m - 1)];
        EXPECT_EQ(a.DX * sx, b.DX) << d;
        EXPECT_EQ(a.DY * sy, b.DY) << d;
        EXPECT_EQ(a.StepLength, b.StepLength) << d;
        ASSERT_EQ(a.NAhead, b.NAhead) << d;
        ASSERT_EQ(a.NSpread, b.NSpread) << d;
        for (int k = 0; k < a.NAhead; ++k) {
            EXPECT_EQ(a.Ahead[k].DC * sx, b.Ahead[k].DC) << d;
            EXPECT_EQ(a.Ahead[k].DR * sy, b.Ahead[k].DR) << d;
            EXPECT_EQ(a.Ahead[k].Share, b.Ahead[k].Share) << d;
        }
        for (int k = 0; k < a.NSpread; ++k) {
            EXPECT_EQ(a.Spread[k].DC * sx, b.Spread[k].DC) << d;
            EXPECT_EQ(a.Spread[k].DR * sy, b.Spread[k].DR) << d;
            EXPECT_EQ(a.Spread[k].Share, b.Spread[k].Share) << d;
        }
    };
    for (int d = 1; d <= 16; ++d) {
        check(d, (16 - (d - 1) + 8) % 16 + 1, -1, 1);
        check(d, (16 - (d - 1)) % 16 + 1, 1, -1);
        // Steps: 1 along the axes, 1.412 on the diagonals, 2.236 for knight moves.
        const TFetchDirection& f = FetchDirections[static_cast<size_t>(d - 1)];
        const int moves = std::abs(f.DX) + std::abs(f.DY);
        EXPECT_EQ(f.StepLength, moves == 1 ? 1.0 : moves == 2 ? 1.412 : 2.236) << d;
        // What a cell passes on goes wholly to its downwind neighbours, which
        // lie against the direction of the walk.
        double shares = 0;
        for (int k = 0; k < f.NSpread; ++k) {
            shares += f.Spread[k].Share;
            EXPECT_LE(f.Spread[k].DC * f.DX + f.Spread[k].DR * f.DY, 0) << d;
        }
        EXPECT_DOUBLE_EQ(shares, 1.0) << d;
    }
    // Direction 14 (SSE) passes 0.707 north and 0.293 west.
    const TFetchDirection& sse = FetchDirections[13];
    EXPECT_EQ(sse.Spread[0].DR, -1);
    EXPECT_EQ(sse.Spread[0].Share, 0.707);
    EXPECT_EQ(sse.Spread[1].DC, -1);
    EXPECT_EQ(sse.Spread[1].Share, 0.293);
}

}  // namespace
}  // namespace quelm
