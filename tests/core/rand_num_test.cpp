/*
 * Checks the random number stream against fixed values: the two state words and the deviate of
 * each draw, the seeding rules and the range of the results. The generator keeps one state that
 * SetSeed, Fseed and Seed set and RandUniform moves on, so each test seeds before it draws.
 */
#include "core/rand_num.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace quelm {
namespace {

// Expected values from the recurrence computed in exact integer arithmetic in
// Python (truncating division, then z * 4.656613e-10 in double precision).
struct Step {
    int32_t s1, s2;
    double value;
};

// Draws first and reads the state afterwards, so each row holds the words that produced its value.
// The comparison is exact, and the trace names the draw that differs.
void ExpectStream(const std::vector<Step>& steps)
{
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("draw " + std::to_string(i + 1));
        EXPECT_EQ(RandUniform(), steps[i].value);
        const RandState s = GetRandState();
        EXPECT_EQ(s.s1, steps[i].s1);
        EXPECT_EQ(s.s2, steps[i].s2);
    }
}

TEST(RandNum, SetSeed20GivesTheFixedStream)
{
    SetSeed(20);
    EXPECT_EQ(GetRandState().s1, 20);
    EXPECT_EQ(GetRandState().s2, 100);
    // In the first row 800280 is 20 * 40014 and 4069200 is 100 * 40692. Their difference is
    // negative, so 2147483562 is added, giving 2144214642; times 4.656613e-10 that is 0.99848.
    // Hexadecimal literals give the doubles without decimal rounding.
    ExpectStream({
        {800280, 4069200, 0x1.ff387ab1c6446p-1},     // 0.9984777776727547
        {1957634038, 227664677, 0x1.9c74f4009c714p-1},  // 0.8055797816034294
        {1157952544, 2035136597, 0x1.2edcee5e7ecabp-1},  // 0.5915293207503017
        {207740328, 376089487, 0x1.d7dcc7e3c6c84p-1},   // 0.9216062989757039
        {1760095782, 866703730, 0x1.aa00a662ce2cbp-2},  // 0.4160181043439876
        {1749172363, 1935802782, 0x1.d380fb31c88abp-1},  // 0.9130934236784659
        {598647786, 1995729824, 0x1.65d1c043a0474p-2},  // 0.3494329491878212
        {1260847302, 1005781624, 0x1.e67fca9e783dcp-4},  // 0.11877421520286141
    });
}

TEST(RandNum, Fseed0KeepsTheFirstComponentAtZero)
{
    Fseed(0);
    // A zero word stays zero under multiplication. The second words are those of the stream for
    // seed 20, as neither word affects the other.
    ExpectStream({
        {0, 4069200, 0x1.ff07a251afee4p-1},     // 0.9981051182475906
        {0, 227664677, 0x1.c9b872e54f408p-1},   // 0.8939853577536505
        {0, 2035136597, 0x1.ac91d603fab27p-5},  // 0.0523156337729545
        {0, 376089487, 0x1.a655512d20a14p-1},   // 0.8248696677767975
        {0, 866703730, 0x1.315c996ba34dcp-1},   // 0.5964096015829017
        {0, 1935802782, 0x1.93bfc238a10fap-4},  // 0.09857154719981401
        {0, 1995729824, 0x1.217281c45c465p-4},  // 0.0706658429169394
        {0, 1005781624, 0x1.1033f544798f3p-1},  // 0.5316464086615994
    });
}

TEST(RandNum, SeedsAtTheEndsOfTheIntegerRangeStayInsideTheArithmetic)
{
    // Fseed takes any integer; one step brings both words into their ranges
    // without overflow (the sanitiser build checks the arithmetic).
    struct Case {
        int32_t seed;
        double first, second;
    };
    const Case cases[] = {
        {-1, 2143374349 * 4.656613e-10, 318698690 * 4.656613e-10},
        {std::numeric_limits<int32_t>::min(), 2140013173 * 4.656613e-10, 1116066695 * 4.656613e-10},
        {std::numeric_limits<int32_t>::max(), 2146775538 * 4.656613e-10, 1122450881 * 4.656613e-10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        Fseed(c.seed);
        EXPECT_EQ(RandUniform(), c.first);
        EXPECT_EQ(RandUniform(), c.second);
    }
}

TEST(RandNum, AFixedSeedRepeatsTheStream)
{
    SetSeed(12345);
    std::vector<double> first;
    for (int i = 0; i < 1000; ++i) first.push_back(RandUniform());
    SetSeed(12345);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(RandUniform(), first[i]) << i;
}

// A negative seed makes SetSeed start from the clock, unlike Fseed, which uses the number itself.
// The words cannot be predicted, so only their ranges are checked, 50 times for each seed.
TEST(RandNum, NegativeSeedsAndSeedStartInsideTheClockRanges)
{
    for (int32_t seed : {-1, -20, std::numeric_limits<int32_t>::min()}) {
        for (int k = 0; k < 50; ++k) {
            SetSeed(seed);
            const RandState s = GetRandState();
            ASSERT_GE(s.s1, 1);
            ASSERT_LE(s.s1, 32361);
            ASSERT_GE(s.s2, 1);
            ASSERT_LE(s.s2, 31725);
        }
    }
    Seed();
    EXPECT_GE(GetRandState().s1, 1);
    EXPECT_LE(GetRandState().s2, 31725);
}

// The factor 4.656613e-10 is slightly less than 1 / 2147483562, so even the largest difference of
// the words stays below 1.
TEST(RandNum, DeviatesLieStrictlyBetweenZeroAndOne)
{
    for (int32_t seed : {0, 1, 20, 2147483562}) {
        Fseed(seed);
        for (int i = 0; i < 20000; ++i) {
            const double u = RandUniform();
            ASSERT_GT(u, 0.0);
            ASSERT_LT(u, 1.0);
        }
    }
}

}  // namespace
}  // namespace quelm
