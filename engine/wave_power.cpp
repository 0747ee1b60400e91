/*
 * Holds the table of the 16 walk directions and turns wind speed, water depth and fetch into wave
 * energy, period and power. The wave functions share no state: wind and fetch first give a growth
 * term, which energy and period each combine with depth, and power multiplies that energy by the
 * group speed found from that period. Speed, depth and fetch must all be above zero for power, as
 * a zero depth or fetch gives a period of 0, by which the group speed is then divided.
 */
#include "engine/wave_power.h"

#include <cmath>
#include <numbers>

namespace quelm {
namespace {

// Components of a unit vector along a slanted direction: the squares of a pair add up to about 1.
constexpr double Diagonal = 0.7073883;
constexpr double KnightMajor = 0.923955699;
constexpr double KnightMinor = 0.383235147;

// Neighbours by compass side.
constexpr TNeighbourShare E(double s) { return {1, 0, s}; }
constexpr TNeighbourShare W(double s) { return {-1, 0, s}; }
// Rows count southwards, so north is one row less.
constexpr TNeighbourShare N(double s) { return {0, -1, s}; }
constexpr TNeighbourShare S(double s) { return {0, 1, s}; }

// Along an axis the single spread neighbour takes the whole share.
constexpr TFetchDirection Axis(int32_t DX, int32_t DY, TNeighbourShare spread)
{
    return {DX, DY, 1.0, {TNeighbourShare{}, TNeighbourShare{}}, 0, {spread, TNeighbourShare{}}, 1};
}

constexpr TFetchDirection Oblique(int32_t DX, int32_t DY, double step, TNeighbourShare a1, TNeighbourShare a2,
                                  TNeighbourShare s1, TNeighbourShare s2)
{
    return {DX, DY, step, {a1, a2}, 2, {s1, s2}, 2};
}

}  // namespace

const std::array<TFetchDirection, 16> FetchDirections = {{
    Axis(1, 0, W(1)),                                                               // 1 E
    Oblique(2, -1, 2.236, E(KnightMajor), N(KnightMinor), S(0.293), W(0.707)),     // 2 ENE
    Oblique(1, -1, 1.412, E(Diagonal), N(Diagonal), S(0.5), W(0.5)),               // 3 NE
    Oblique(1, -2, 2.236, E(KnightMinor), N(KnightMajor), S(0.707), W(0.293)),     // 4 NNE
    Axis(0, -1, S(1)),                                                              // 5 N
    Oblique(-1, -2, 2.236, W(KnightMinor), N(KnightMajor), S(0.707), E(0.293)),    // 6 NNW
    Oblique(-1, -1, 1.412, W(Diagonal), N(Diagonal), S(0.5), E(0.5)),              // 7 NW
    Oblique(-2, -1, 2.236, W(KnightMajor), N(KnightMinor), S(0.293), E(0.707)),    // 8 WNW
    Axis(-1, 0, E(1)),                                                              // 9 W
    Oblique(-2, 1, 2.236, W(KnightMajor), S(KnightMinor), N(0.293), E(0.707)),     // 10 WSW
    Oblique(-1, 1, 1.412, W(Diagonal), S(Diagonal), N(0.5), E(0.5)),               // 11 SW
    Oblique(-1, 2, 2.236, W(KnightMinor), S(KnightMajor), N(0.707), E(0.293)),     // 12 SSW
    Axis(0, 1, N(1)),                                                               // 13 S
    Oblique(1, 2, 2.236, E(KnightMinor), S(KnightMajor), N(0.707), W(0.293)),      // 14 SSE
    Oblique(1, 1, 1.412, E(Diagonal), S(Diagonal), N(0.5), W(0.5)),                // 15 SE
    Oblique(2, 1, 2.236, E(KnightMajor), S(KnightMinor), N(0.293), W(0.707)),      // 16 ESE
}};

const std::array<double, 7> WindClassSpeeds = {0.25, 1.25, 3, 5, 7, 9, 11};

// Independent of depth, so one result serves both energy and period, at any number of depths for
// the same wind and fetch.
TFetchGrowth FetchGrowth(double U, double Fetch)
{
    const double NDF = Gravity * Fetch / (U * U);  // fetch without dimension
    return {0.00313 * std::pow(NDF, 0.57), 0.0005215 * std::pow(NDF, 0.73)};
}

double WaveEnergy(double U, double AvgDepth, const TFetchGrowth& Growth)
{
    const double NWD = Gravity * AvgDepth / (U * U);  // depth without dimension
    const double A1 = 0.493 * std::pow(NWD, 0.75);
    const double B1 = Growth.Energy;
    const double tA1 = std::tanh(A1);
    // Over a long fetch the inner tanh nears 1 and depth alone sets the limit; in deep water tA1
    // nears 1 and fetch does.
    const double NWE = 0.00363 * std::pow(tA1 * std::tanh(B1 / tA1), 1.74);
    return NWE * WaterWeight * (U * U * U * U) / (Gravity * Gravity);
}

double WavePeriod(double U, double AvgDepth, const TFetchGrowth& Growth)
{
    const double NWD = Gravity * AvgDepth / (U * U);
    const double A2 = 0.33 * std::pow(NWD, 1.01);
    const double B2 = Growth.Period;
    const double tA2 = std::tanh(A2);
    // The negative exponent makes the frequency fall, and the period grow, with depth and fetch.
    const double NDWF = 0.133 * std::pow(tA2 * std::tanh(B2 / tA2), -0.37);  // frequency without dimension
    const double WF = NDWF * Gravity / U;
    return 1 / WF;
}

double WaveEnergy(double U, double AvgDepth, double Fetch) { return WaveEnergy(U, AvgDepth, FetchGrowth(U, Fetch)); }

double WavePeriod(double U, double AvgDepth, double Fetch) { return WavePeriod(U, AvgDepth, FetchGrowth(U, Fetch)); }

// An explicit approximation that spares iterating the dispersion relation. As G nears 0, F nears 1
// and the speed sqrt(Gravity * depth); for large G, F nears G and depth cancels out.
double WaveLength(double WP, double AvgDepth)
{
    const double omega = 2 * std::numbers::pi / WP;
    const double G = AvgDepth * omega * omega / Gravity;
    const double G2 = G * G;
    // There is no term in G^3.
    const double F = G + 1 / (1 + 0.6522 * G + 0.4622 * G2 + 0.0864 * G2 * G2 + 0.0675 * G2 * G2 * G);
    return WP * std::sqrt(Gravity * AvgDepth / F);
}

double GroupCelerity(double WP, double AvgDepth)
{
    const double WLen = WaveLength(WP, AvgDepth);
    const double WCel = WLen / WP;
    const double WNum = 2 * std::numbers::pi / WLen;
    const double kd2 = 2 * WNum * AvgDepth;
    // The factor runs from 1 in shallow water to 0.5 in deep; should sinh overflow to infinity,
    // the quotient is 0 and the deep limit still holds.
    return WCel * 0.5 * (1 + kd2 / std::sinh(kd2));
}

// Growth must come from the same U, since both are scaled by it.
double WavePower(double U, double AvgDepth, const TFetchGrowth& Growth)
{
    return GroupCelerity(WavePeriod(U, AvgDepth, Growth), AvgDepth) * WaveEnergy(U, AvgDepth, Growth);
}

double WavePower(double U, double AvgDepth, double Fetch) { return WavePower(U, AvgDepth, FetchGrowth(U, Fetch)); }

}  // namespace quelm
