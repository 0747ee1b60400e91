#include "core/rand_num.h"

#include <chrono>
#include <random>

namespace quelm {
namespace {

// L'Ecuyer's combined multiplicative congruential generator (1988), each
// component by Schrage's method so that every product stays below 2^31 in
// 32-bit signed arithmetic. After one step both words lie in 0..m - 1, whatever
// value Fseed was given.
constexpr int32_t m1 = 2147483563, a1 = 40014, q1 = 53668, r1 = 12211;
constexpr int32_t m2 = 2147483399, a2 = 40692, q2 = 52774, r2 = 3791;
// This literal, not 1 / m1: the stored results of earlier runs were made with it.
constexpr double Scale = 4.656613e-10;

RandState ClockSeeded()
{
    const auto ticks = std::chrono::system_clock::now().time_since_epoch().count() ^
                       std::chrono::steady_clock::now().time_since_epoch().count();
    std::mt19937 clock(static_cast<std::mt19937::result_type>(ticks ^ (ticks >> 32)));
    std::uniform_int_distribution<int32_t> first(0, 32360), second(0, 31724);
    const int32_t s1 = first(clock) + 1;
    const int32_t s2 = second(clock) + 1;
    return {s1, s2};
}

// Created on first use by clock seeding, so a stream read before main (or
// before any SetSeed) is still seeded.
RandState& State()
{
    static RandState state = ClockSeeded();
    return state;
}

}  // namespace

void Fseed(int32_t RanSeed) { State() = {RanSeed, 100}; }

void Seed() { State() = ClockSeeded(); }

void SetSeed(int32_t RanSeed)
{
    if (RanSeed < 0)
        Seed();
    else
        Fseed(RanSeed);
}

double RandUniform()
{
    RandState& s = State();
    int32_t k = s.s1 / q1;  // truncates toward zero
    s.s1 = a1 * (s.s1 - k * q1) - k * r1;
    if (s.s1 < 0) s.s1 += m1;

    k = s.s2 / q2;
    s.s2 = a2 * (s.s2 - k * q2) - k * r2;
    if (s.s2 < 0) s.s2 += m2;

    int32_t z = s.s1 - s.s2;
    if (z < 1) z += m1 - 1;
    return z * Scale;
}

RandState GetRandState() { return State(); }

}  // namespace quelm
