#pragma once
// The one process-wide stream of uniform random numbers of the analyses: the
// Latin hypercube keys and draws, the normal deviates and, through them, the
// random field of every elevation-error map. A run given a fixed seed repeats
// exactly; otherwise the stream is seeded from the clock (as it is at program
// start, so it is usable before any SetSeed).
//
// Main thread only: worker threads never draw from it.
#include <cstdint>

namespace quelm {

// Fixed seeding: the first component starts at RanSeed, the second at 100.
void Fseed(int32_t RanSeed);
// Clock seeding: the first component starts somewhere in 1..32361, the second
// in 1..31725.
void Seed();
// RanSeed < 0 seeds from the clock, RanSeed >= 0 calls Fseed(RanSeed).
void SetSeed(int32_t RanSeed);
// The next deviate, strictly between 0 and 1 (never exactly 0 or 1).
double RandUniform();

// The two state words, for tests of the seeding.
struct RandState {
    int32_t s1;
    int32_t s2;
};
RandState GetRandState();

}  // namespace quelm
