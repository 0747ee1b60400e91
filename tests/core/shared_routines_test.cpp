/*
 * Checks the shared tables, the processor count and the small helpers for strings, interpolation,
 * sorting, file copying and comma lists. The tests are mostly tables of inputs with their expected
 * results. Where a helper can throw, a small wrapper turns its return value or its QuelmError
 * message into one string, so success and failure are compared in the same way. The processor
 * count depends on state of the whole process, an environment variable and an override, so those
 * tests hold a ThreadsVariable that puts both back.
 */
#include "core/shared_routines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

// ---------------------------------------------------------------------------
// Tables

TEST(SharedTables, WindRoseDirectionsAndBearings)
{
    struct Row {
        const char* name;
        int degrees;
    };
    // The list runs counter-clockwise from east in steps of 22.5 degrees, while degrees count
    // clockwise from north. Halves are rounded to the even number: 67.5 becomes 68, but 22.5
    // becomes 22.
    const Row rows[] = {{"E", 90},   {"ENE", 68},  {"NE", 45},  {"NNE", 22}, {"N", 0},    {"NNW", 338},
                        {"NW", 315}, {"WNW", 292}, {"W", 270},  {"WSW", 248}, {"SW", 225}, {"SSW", 202},
                        {"S", 180},  {"SSE", 158}, {"SE", 135}, {"ESE", 112}};
    // The loop indexes the shared tables by the length of rows, so a size mismatch has to stop the
    // test here.
    ASSERT_EQ(WindDirections.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(WindDirections[i], rows[i].name) << i;
        EXPECT_EQ(WindDegrees[i], rows[i].degrees) << i;
    }
}

TEST(SharedTables, Labels)
{
    // Comparing with a whole std::array fixes the number of labels as well as their text and
    // order.
    EXPECT_EQ(AccrNames, (std::array<std::string, 4>{"Reg Flood", "Irreg Flood", "T.Flat", "Tidal Fresh"}));
    EXPECT_EQ(LabelProtect, (std::array<std::string, 3>{"No Protect", "Protect Developed", "Protect All"}));
    EXPECT_EQ(LabelIPCC[Scen_A1B], "Scenario A1B");
    EXPECT_EQ(LabelIPCC[Scen_A1T], "Scenario A1T");
    EXPECT_EQ(LabelIPCC[Scen_A1F1], "Scenario A1F1");
    EXPECT_EQ(LabelIPCC[Scen_A2], "Scenario A2");
    EXPECT_EQ(LabelIPCC[Scen_B1], "Scenario B1");
    EXPECT_EQ(LabelIPCC[Scen_B2], "Scenario B2");
    EXPECT_EQ(LabelIPCCEst[Est_Min], "Minimum");
    EXPECT_EQ(LabelIPCCEst[Est_Mean], "Mean");
    EXPECT_EQ(LabelIPCCEst[Est_Max], "Maximum");
    // Fixed scenario n is at index n - 1.
    EXPECT_EQ(LabelFixed[0], "1 meter");
    EXPECT_EQ(LabelFixed[1], "1.5 meter");
    EXPECT_EQ(LabelFixed[2], "2 meter");
    EXPECT_EQ(LabelFixed[3], "NYS GCM Max");
    EXPECT_EQ(LabelFixed[4], "NYS 1M by 2100");
    EXPECT_EQ(LabelFixed[5], "NYS RIM Min");
    EXPECT_EQ(LabelFixed[6], "NYS RIM Max");
    EXPECT_EQ(LabelFixed[7], "ESVA Historic");
    EXPECT_EQ(LabelFixed[8], "ESVA Low");
    EXPECT_EQ(LabelFixed[9], "ESVA High");
    EXPECT_EQ(LabelFixed[10], "ESVA Highest");
    EXPECT_EQ(MinHist, 0.0);
    EXPECT_EQ(MaxHist, 35.0);
}

TEST(SharedTables, ElevationColorsHaveRedInTheLowByte)
{
    // Red and blue stay at 238 and 102 and only green changes, by 17 per step. The first colour is
    // therefore 0x006644EE, and the top byte is zero.
    const int greens[6] = {68, 85, 102, 119, 136, 153};
    for (int i = 0; i < 6; ++i) {
        const uint32_t c = ElevationColors[i];
        EXPECT_EQ(c & 0xFF, 238u) << i;
        EXPECT_EQ((c >> 8) & 0xFF, static_cast<uint32_t>(greens[i])) << i;
        EXPECT_EQ((c >> 16) & 0xFF, 102u) << i;
        EXPECT_EQ(c >> 24, 0u) << i;
    }
}

// These flags are shared by the whole process, so this holds only while no earlier test in the
// same run leaves one set.
TEST(SharedFlags, AllFalseAtStart)
{
    EXPECT_FALSE(DRIVE_EXTERNALLY);
    EXPECT_FALSE(Large_Raster_Edit.load());
    EXPECT_FALSE(UncAnalysis);
    EXPECT_FALSE(SensAnalysis);
}

// ---------------------------------------------------------------------------
// Processor count

// Sets or clears QUELM_THREADS for one test and puts back what was there.
class ThreadsVariable {
public:
    // A null value clears the variable. The old value is copied into a string first, because the
    // pointer from getenv may no longer be valid after setenv or unsetenv.
    explicit ThreadsVariable(const char* value)
    {
        if (const char* old = std::getenv("QUELM_THREADS")) saved_ = old;
        if (value)
            setenv("QUELM_THREADS", value, 1);
        else
            unsetenv("QUELM_THREADS");
    }
    ~ThreadsVariable()
    {
        if (saved_)
            setenv("QUELM_THREADS", saved_->c_str(), 1);
        else
            unsetenv("QUELM_THREADS");
        // The override outlives a test too, so it is removed here even when a check fails and the
        // test returns early.
        SetLogicalCpuCountOverride(0);
    }

private:
    // Empty means that the variable was not set at all, which is different from being set to an
    // empty string.
    std::optional<std::string> saved_;
};

// The expected count when nothing is forced. hardware_concurrency may return 0 when the number is
// not known, which counts as 1, and the result is capped at 100.
int HardwareCount()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(std::min(n, 100u));
}

TEST(LogicalCpuCount, HardwareWhenNothingIsForced)
{
    // A QUELM_THREADS set in the shell that runs the tests would otherwise decide the result.
    ThreadsVariable env(nullptr);
    EXPECT_EQ(GetLogicalCpuCount(), HardwareCount());
}

TEST(LogicalCpuCount, OverrideCases)
{
    ThreadsVariable env(nullptr);
    struct Case {
        int set;
        int expected;
    };
    // Values up to 100 are used as they are, and larger ones are cut to 100.
    const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {8, 8}, {100, 100}, {101, 100}, {5000, 100}};
    for (const Case& c : cases) {
        SetLogicalCpuCountOverride(c.set);
        EXPECT_EQ(GetLogicalCpuCount(), c.expected) << c.set;
    }
    // Zero and negative numbers do not force a count; they remove the override, so the hardware
    // count returns.
    SetLogicalCpuCountOverride(0);
    EXPECT_EQ(GetLogicalCpuCount(), HardwareCount());
    SetLogicalCpuCountOverride(-4);
    EXPECT_EQ(GetLogicalCpuCount(), HardwareCount());
}

TEST(LogicalCpuCount, EnvironmentCases)
{
    struct Case {
        const char* value;
        int expected;  // 0: the hardware count
    };
    // The text must be a positive number from start to end, so "4x" is ignored rather than read as
    // 4. The last value is too large even for 64 bits and is ignored as well, whereas 250 is
    // readable and cut to 100.
    const Case cases[] = {{"1", 1}, {"3", 3}, {"8", 8}, {"250", 100}, {"0", 0},
                          {"-2", 0}, {"x", 0}, {"4x", 0}, {"", 0}, {"99999999999999999999", 0}};
    for (const Case& c : cases) {
        // Built anew in each pass, so one value is taken back before the next is set.
        ThreadsVariable env(c.value);
        EXPECT_EQ(GetLogicalCpuCount(), c.expected ? c.expected : HardwareCount()) << c.value;
    }
}

TEST(LogicalCpuCount, OverrideWinsOverEnvironment)
{
    ThreadsVariable env("3");
    SetLogicalCpuCountOverride(2);
    EXPECT_EQ(GetLogicalCpuCount(), 2);
    // Removing the override brings the 3 back, which shows that it only hides the variable and
    // does not change it.
    SetLogicalCpuCountOverride(0);
    EXPECT_EQ(GetLogicalCpuCount(), 3);
}

// ---------------------------------------------------------------------------
// String helpers

TEST(CharOccurs, Cases)
{
    struct Case {
        const char* str;
        char c;
        int expected;
    };
    // Neighbouring and trailing matches each count, and upper and lower case are different
    // characters.
    const Case cases[] = {{"", ',', 0}, {"abc", ',', 0}, {"1,2,3", ',', 2}, {",,", ',', 2}, {"a:b:c:", ':', 3},
                          {"aAa", 'a', 2}};
    for (const Case& c : cases) EXPECT_EQ(CharOccurs(c.str, c.c), c.expected) << c.str;
}

TEST(AbbrString, Cases)
{
    struct Case {
        const char* in;
        char delim;
        const char* expected;
    };
    // The text before the first delimiter is kept, or the whole text if there is none. A delimiter
    // in first place gives an empty string. The last case shows that multi-byte characters pass
    // through whole.
    const Case cases[] = {{"abc", ':', "abc"}, {"a:b:c", ':', "a"}, {":x", ':', ""},
                          {"", ':', ""},       {"ab:", ':', "ab"},  {"Zürich, CH", ',', "Zürich"}};
    for (const Case& c : cases) EXPECT_EQ(AbbrString(c.in, c.delim), c.expected) << c.in;
}

// ---------------------------------------------------------------------------
// LinearInterpolate

TEST(LinearInterpolate, Cases)
{
    struct Case {
        double oldVal, newVal, oldTime, newTime, at;
        bool extrapolate;
        double expected;
    };
    // Both end times count as inside the range. Going from 4 to 2 over 8 units, time 2 gives 4 - 2
    // * 2 / 8 = 3.5. With extrapolation the same slope continues outside: one per year gives 11 at
    // 2011 and -10 at 1990.
    const Case cases[] = {
        {0, 10, 2000, 2010, 2005, false, 5},     {0, 10, 2000, 2010, 2000, false, 0},
        {0, 10, 2000, 2010, 2010, false, 10},    {0, 10, 2000, 2010, 2011, true, 11},
        {0, 10, 2000, 2010, 1990, true, -10},    {4, 2, 0, 8, 2, false, 3.5},
        {-1.5, -1.5, 1, 3, 2, false, -1.5},      {100, 0, 2000, 2100, 2075, false, 25},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(LinearInterpolate(c.oldVal, c.newVal, c.oldTime, c.newTime, c.at, c.extrapolate),
                         c.expected)
            << c.at;
}

// The values 0 and 10 are fixed because the failures depend on the times and the flag alone. A
// call that does not throw gives "no error", which matches none of the expected messages.
std::string InterpolationMessage(double oldTime, double newTime, double at, bool extrapolate)
{
    try {
        LinearInterpolate(0, 10, oldTime, newTime, at, extrapolate);
    } catch (const QuelmError& e) {
        return e.what();
    }
    return "no error";
}

TEST(LinearInterpolate, Failures)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double oldTime, newTime, at;
        bool extrapolate;
        const char* message;
    };
    // The range is checked before the equal times. With both times at 2000, asking for 2005
    // without extrapolation is a timestamp error, while 2000 itself is in range and reaches the
    // second check. NaN must fail too, although every ordering comparison with it is false.
    const Case cases[] = {
        {2000, 2010, 2011, false, "Interpolation Timestamp Error"},
        {2000, 2010, 1999.5, false, "Interpolation Timestamp Error"},
        {2000, 2010, nan, false, "Interpolation Timestamp Error"},
        {2000, 2000, 2000, false, "Interpolation Error: the two times are equal"},
        {2000, 2000, 2005, true, "Interpolation Error: the two times are equal"},
        {2000, 2000, 2005, false, "Interpolation Timestamp Error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InterpolationMessage(c.oldTime, c.newTime, c.at, c.extrapolate), c.message) << c.at;
}

// ---------------------------------------------------------------------------
// QuickSort

std::vector<float> SortedCopy(std::vector<float> v)
{
    // The vector is passed by value, so the caller's data stays unsorted for the real call.
    std::sort(v.begin(), v.end());
    return v;
}

TEST(QuickSort, RandomDataMatchesStdSort)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(20240601);
    for (int size : {2, 3, 5, 16, 17, 100, 1000, 65537}) {
        for (int spread : {3, 1000000}) {  // many duplicates, and nearly none
            // A spread of 3 allows just seven different values, so the larger sizes are full of
            // duplicates.
            std::uniform_int_distribution<int> dist(-spread, spread);
            std::vector<float> v(static_cast<size_t>(size));
            for (float& x : v) x = static_cast<float>(dist(rng)) / 7.0f;
            const std::vector<float> expected = SortedCopy(v);
            // Both bounds are inclusive indexes, hence size - 1.
            QuickSort(v, 0, size - 1);
            EXPECT_EQ(v, expected) << size << " " << spread;
        }
    }
}

TEST(QuickSort, EqualSortedAndReversedData)
{
    // Equal, rising and falling data are the inputs on which a quicksort with a poor choice of
    // pivot becomes quadratic or recurses very deeply. The sizes are large enough for that to be
    // felt.
    std::vector<float> equal(100000, 2.5f);
    QuickSort(equal, 0, static_cast<int32_t>(equal.size()) - 1);
    EXPECT_EQ(equal, std::vector<float>(100000, 2.5f));

    std::vector<float> up(50000), down(50000);
    for (int i = 0; i < 50000; ++i) {
        up[i] = static_cast<float>(i);
        down[i] = static_cast<float>(50000 - i);
    }
    const std::vector<float> upExpected = up;
    QuickSort(up, 0, 49999);
    EXPECT_EQ(up, upExpected);
    QuickSort(down, 0, 49999);
    // SortedCopy works on the vector after sorting, so this line shows the order only. The checks
    // of both ends confirm that the values still run from 1 to 50000.
    EXPECT_EQ(down, SortedCopy(down));
    EXPECT_EQ(down.front(), 1.0f);
    EXPECT_EQ(down.back(), 50000.0f);
}

TEST(QuickSort, SortsOnlyTheGivenRange)
{
    std::vector<float> v = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    // Indexes 2 to 6 hold 7, 6, 5, 4, 3 and are the only ones that may change.
    QuickSort(v, 2, 6);
    EXPECT_EQ(v, (std::vector<float>{9, 8, 3, 4, 5, 6, 7, 2, 1, 0}));
    // Indexes count from the start of the span, so 0 to 2 here are elements 7 to 9 of the vector.
    QuickSort(std::span<float>(v).subspan(7), 0, 2);
    EXPECT_EQ(v, (std::vector<float>{9, 8, 3, 4, 5, 6, 7, 0, 1, 2}));
}

TEST(QuickSort, EmptyAndSingleRangesAndBadBounds)
{
    std::vector<float> empty;
    // An upper bound of -1 with a lower bound of 0 is the valid way to name an empty range, as
    // size - 1 gives for an empty vector.
    EXPECT_NO_THROW(QuickSort(empty, 0, -1));
    std::vector<float> one = {4};
    EXPECT_NO_THROW(QuickSort(one, 0, 0));
    EXPECT_EQ(one, std::vector<float>{4});

    std::vector<float> v = {3, 2, 1};
    // 3 is one past the last index. The bounds must be checked before anything moves, so the
    // vector is compared afterwards.
    EXPECT_THROW(QuickSort(v, 0, 3), RangeError);
    EXPECT_THROW(QuickSort(v, -1, 2), RangeError);
    EXPECT_EQ(v, (std::vector<float>{3, 2, 1}));
}

// ---------------------------------------------------------------------------
// CopyFile

std::string CopyErrorMessage(const std::string& src, const std::string& dst)
{
    // There are two spaces after the colon and on both sides of "to", and both paths appear just
    // as they were passed in.
    return "File Copy Error:  " + src + "  to  " + dst;
}

// A normal return gives text that cannot match an error message, so a copy that reports failure by
// returning false is noticed as well.
std::string CopyFailure(const std::string& src, const std::string& dst)
{
    try {
        const bool ok = CopyFile(src, dst);
        return ok ? "returned true" : "returned false";
    } catch (const QuelmError& e) {
        return e.what();
    }
}

std::string PatternBytes(size_t size)
{
    std::string bytes(size, '\0');
    // The multiplier alone would repeat every 256 bytes, so the quotient shifts the pattern. Byte
    // 0 is 0, while byte 65536 is 0 + 261, cut to 5, so a repeated or swapped block changes the
    // content.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

TEST(CopyFile, CopiesEmptySmallAndLargeFiles)
{
    test::TempDir dir;
    // 0, one block, exactly one block, one byte more, and 3 blocks and a bit.
    for (size_t size : {size_t{0}, size_t{10}, size_t{65536}, size_t{65537}, size_t{3 * 65536 + 1234}}) {
        const std::string src = dir.File("src" + std::to_string(size) + ".dbf");
        const std::string dst = dir.File("dst" + std::to_string(size) + ".dbf");
        const std::string bytes = PatternBytes(size);
        test::WriteFileBytes(src, bytes);
        EXPECT_TRUE(CopyFile(src, dst)) << size;
        // An empty source must still create its destination, which a comparison of contents alone
        // might not show.
        ASSERT_TRUE(std::filesystem::exists(dst)) << size;
        EXPECT_EQ(test::ReadFileBytes(dst), bytes) << size;
        EXPECT_EQ(test::ReadFileBytes(src), bytes) << size;
    }
}

TEST(CopyFile, ReplacesALongerDestination)
{
    test::TempDir dir;
    const std::string src = dir.File("a.shp");
    const std::string dst = dir.File("b.shp");
    test::WriteFileBytes(src, "short");
    // The old file is far longer than the new content, so a copy that does not cut it off leaves
    // old bytes at the end.
    test::WriteFileBytes(dst, PatternBytes(100000));
    EXPECT_TRUE(CopyFile(src, dst));
    EXPECT_EQ(test::ReadFileBytes(dst), "short");
}

TEST(CopyFile, SameFileFailsAndKeepsTheSource)
{
    test::TempDir dir;
    const std::string src = dir.File("layer.dbf");
    const std::string bytes = PatternBytes(70000);
    test::WriteFileBytes(src, bytes);
    // A link has a different path but leads to the same data, so comparing path text is not enough
    // to recognise it.
    std::filesystem::create_symlink(src, dir.File("link.dbf"));
    std::filesystem::create_hard_link(src, dir.File("hard.dbf"));
    // The folder has to exist for the path through "sub" and back up to resolve.
    std::filesystem::create_directory(dir.File("sub"));

    const std::string same[] = {
        src,
        (dir.Path() / "." / "layer.dbf").string(),
        (dir.Path() / "sub" / ".." / "layer.dbf").string(),
        dir.File("link.dbf"),
        dir.File("hard.dbf"),
    };
    for (const std::string& dst : same) {
        EXPECT_EQ(CopyFailure(src, dst), CopyErrorMessage(src, dst)) << dst;
        // Opening the destination for writing would empty the source before a byte was read, so
        // the content is compared after each attempt.
        EXPECT_EQ(test::ReadFileBytes(src), bytes) << dst;
    }
    // And the other way round: the link as the source.
    EXPECT_EQ(CopyFailure(dir.File("link.dbf"), src), CopyErrorMessage(dir.File("link.dbf"), src));
    EXPECT_EQ(test::ReadFileBytes(src), bytes);
}

TEST(CopyFile, FailuresRaiseTheCopyError)
{
    test::TempDir dir;
    const std::string src = dir.File("in.dbf");
    test::WriteFileBytes(src, "data");
    std::filesystem::create_directory(dir.File("folder"));

    struct Case {
        std::string src, dst;
    };
    const Case cases[] = {
        {dir.File("missing.dbf"), dir.File("out1.dbf")},          // no source
        {src, dir.File("no-such-folder/out.dbf")},                // destination cannot be created
        {src, dir.File("folder")},                                // destination is a folder
        {dir.File("folder"), dir.File("out2.dbf")},               // source is a folder
    };
    for (const Case& c : cases) EXPECT_EQ(CopyFailure(c.src, c.dst), CopyErrorMessage(c.src, c.dst)) << c.dst;
    // A source that is missing or is a folder must be noticed without leaving an empty destination
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dir.File("out1.dbf")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("out2.dbf")));
}

TEST(CopyFile, WriteFailureIsNeverSuccess)
{
    // Every write to /dev/full fails as on a full disk.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    test::TempDir dir;
    const std::string src = dir.File("in.dbf");
    test::WriteFileBytes(src, PatternBytes(1000));
    // 1000 bytes can fit in a stream buffer, in which case the failure appears only when the
    // buffer is flushed or the file is closed. That late error must be reported too.
    EXPECT_EQ(CopyFailure(src, "/dev/full"), CopyErrorMessage(src, "/dev/full"));
}

// ---------------------------------------------------------------------------
// Comma lists

std::string ListOutcome(const std::function<bool()>& call)
{
    try {
        return call() ? "true" : "false";
    } catch (const QuelmError& e) {
        return e.what();
    }
}

TEST(IntInString, ListWalks)
{
    struct Case {
        int i;
        const char* list;
        const char* expected;
    };
    // The list is read from left to right and the search ends at the first match, so 1 is found in
    // "1,x" while looking for 2 reaches the bad entry and throws. Blank entries are skipped and do
    // not count as 0. Space around a number is dropped, but not space inside it. One sign is
    // allowed, and the number must fit in 32 bits.
    const Case cases[] = {
        {2050, "2025, 2050 ,2100", "true"},
        {2100, "2025, 2050 ,2100", "true"},
        {2075, "2025, 2050 ,2100", "false"},
        {5, ",5", "true"},
        {5, "1,,5", "true"},
        {3, "1,2,", "false"},
        {1, "1,x", "true"},
        {2, "1,x", "'x' is not a valid integer value"},
        {2, "1, x y ,2", "'x y' is not a valid integer value"},
        {7, "", "false"},
        {7, "  ", "false"},
        {0, " , ", "false"},
        {-3, "4,-3", "true"},
        {3, "+3", "true"},
        {3, "\t3\t", "true"},
        {2, "1.5,2", "'1.5' is not a valid integer value"},
        {2, "--2", "'--2' is not a valid integer value"},
        {2, "+-2", "'+-2' is not a valid integer value"},
        {2, "-", "'-' is not a valid integer value"},
        {2, "0x2", "'0x2' is not a valid integer value"},
        {1, "2147483648,1", "'2147483648' is not a valid integer value"},
        {1, "-2147483649,1", "'-2147483649' is not a valid integer value"},
        {2147483647, "2147483647", "true"},
        {-2147483647 - 1, "-2147483648", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListOutcome([&] { return IntInString(c.i, c.list); }), c.expected) << c.i << " in '" << c.list << "'";
}

TEST(StringListValid, ListWalks)
{
    struct Case {
        const char* list;
        const char* expected;
    };
    // Unlike the search above, this reads every entry, so "1,x" fails here. Lists that are empty
    // or hold only blanks are valid. A bad entry is reported by the exception and not by returning
    // false.
    const Case cases[] = {
        {"", "true"},
        {" , ", "true"},
        {"2025, 2050 ,2100", "true"},
        {",5,", "true"},
        {"1,,5", "true"},
        {"1,x", "'x' is not a valid integer value"},
        {"y,1", "'y' is not a valid integer value"},
        {"2020;2030", "'2020;2030' is not a valid integer value"},
        {"99999999999", "'99999999999' is not a valid integer value"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListOutcome([&] { return StringListValid(c.list); }), c.expected) << "'" << c.list << "'";
}

// ---------------------------------------------------------------------------

TEST(TranslateInundNum, FullTable)
{
    struct Case {
        int code, expected;
    };
    // Multiples of 30 up to 150 become 1 to 5, and 2, 4 and 7 become 6 to 8. 8, 9 and 10 have
    // results of their own, and any other code tested gives 11. Results are not valid as input
    // again: 9 gives -99, but -99 gives 11.
    const Case cases[] = {{30, 1}, {60, 2}, {90, 3},   {120, 4}, {150, 5}, {2, 6},   {4, 7},
                          {7, 8},  {8, 0},  {9, -99},  {10, 10}, {0, 11},  {255, 11}, {1, 11},
                          {3, 11}, {5, 11}, {6, 11},   {11, 11}, {29, 11}, {31, 11}, {-99, 11}};
    for (const Case& c : cases) EXPECT_EQ(TranslateInundNum(c.code), c.expected) << c.code;
}

}  // namespace
}  // namespace quelm
