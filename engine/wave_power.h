#pragma once
// The geometry of the 16 fetch directions and the finite-depth wave-growth
// model that turns a fetch, a water depth and a wind speed into wave power.
//
// Directions are numbered 1 to 16 counter-clockwise from east, as the wind
// rose and WindDirections number them; a step moves DX columns and DY rows,
// rows growing southward. Step lengths are in cell sizes: 1 along the axes,
// 2.236 for the knight moves and 1.412 (not 1.4142) along the diagonals, as the
// model has always measured them.
//
// The wave model is a set of pure functions of doubles, safe from any thread.
#include <array>
#include <cstdint>

namespace quelm {

inline constexpr double Gravity = 9.81;  // m/s^2
// Sea water's density times gravity, N/m^3.
inline constexpr double WaterWeight = 10055.25;

// A neighbour of the cell (column offset, row offset) and its weight.
struct TNeighbourShare {
    int32_t DC = 0;
    int32_t DR = 0;
    double Share = 0;
};

struct TFetchDirection {
    int32_t DX, DY;    // one step of the walk
    double StepLength;  // in cell sizes
    // The two cells ahead whose openness scales the direction's wave power
    // (one with share 1 along the axes, whose factor is always 1).
    std::array<TNeighbourShare, 2> Ahead;
    int32_t NAhead;
    // The cells downwind that receive the erosion a cell cannot absorb.
    std::array<TNeighbourShare, 2> Spread;
    int32_t NSpread;
};

// Direction d (1..16) at d - 1.
extern const std::array<TFetchDirection, 16> FetchDirections;

// The wind speed (m/s) of wind-rose class s (1..7) at s - 1: 0.25, 1.25, 3, 5,
// 7, 9 and 11 for "< 0.5 m/s" to "> 10 m/s".
extern const std::array<double, 7> WindClassSpeeds;

// Wave growth over a fetch of Fetch metres in water AvgDepth metres deep
// under a wind of U m/s (all three above 0).
// Energy per square metre of sea surface, J/m^2.
double WaveEnergy(double U, double AvgDepth, double Fetch);
// Peak period, s.
double WavePeriod(double U, double AvgDepth, double Fetch);

// The terms of the growth that the wind and the fetch alone decide, the same
// at every depth (tide level) of one walk and wind speed; the functions that
// take them give what those that take the fetch give, to the last bit.
struct TFetchGrowth {
    double Energy;  // of the energy
    double Period;  // of the period
};
TFetchGrowth FetchGrowth(double U, double Fetch);
double WaveEnergy(double U, double AvgDepth, const TFetchGrowth& Growth);
double WavePeriod(double U, double AvgDepth, const TFetchGrowth& Growth);

// The linear dispersion relation w^2 = g k tanh(k d) solved for the wave
// length by the explicit approximation the model uses, for period WP (s) in
// water AvgDepth metres deep; m.
double WaveLength(double WP, double AvgDepth);
// Group celerity (m/s) of waves of period WP in water AvgDepth deep.
double GroupCelerity(double WP, double AvgDepth);

// Wave power per metre of crest (W/m) reaching a shore over Fetch metres of
// water AvgDepth deep under wind U: group celerity times energy.
double WavePower(double U, double AvgDepth, double Fetch);
double WavePower(double U, double AvgDepth, const TFetchGrowth& Growth);

}  // namespace quelm
