/*
 * Checks the raster reader and writer, TQUELMInputFile and TQUELMOutputFile, byte by byte and
 * value by value, along with the name and number-text helpers they rest on. A writer is given its
 * header, then its values in row order with CR() at each row's end, then Close(); a reader must
 * prepare the file before it gives values. Binary files are 40 header bytes followed by chains of
 * repeated or literal values, and the tests assemble them by hand with Bytes. For ASCII grids,
 * reading one value at a time is the yardstick for the block and multi-threaded paths, which must
 * give the same values and fail at the same place for the same reason.
 */
#include "core/raster_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "support/raster_test_support.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::Bytes;
using test::ChooserScope;
using test::MessagesScope;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Header errors name the file in double quotes, while write errors name it bare, so only the
// reading tests use this.
std::string Q(const std::string& s) { return "\"" + s + "\""; }

// Reads every value the reader gives (up to `limit`); stops at the first failure.
std::vector<float> ReadAll(TQUELMInputFile& in, int64_t limit)
{
    std::vector<float> values;
    float v = 0;
    while (static_cast<int64_t>(values.size()) < limit && in.GetNextNumber(v)) values.push_back(v);
    // A limit equal to the cell count ends the loop without asking past the grid. A larger one,
    // such as 100 for six cells, runs into the failure and leaves its reason in ReadError().
    return values;
}

// Writes a whole grid for the tests that look at the result. Values come in row order and nc must
// not be zero; flagLast = false leaves the final value unmarked, so that Close() has to deal with
// what is still held.
void WriteGrid(const std::string& name, int32_t nc, int32_t nr, const std::vector<float>& values,
               double xll = 0, double yll = 0, double cs = 30, bool flagLast = true)
{
    TQUELMOutputFile out(nc, nr, xll, yll, cs, name);
    std::string msg;
    // A failed assertion leaves only this helper; the calling test runs on and then fails on the
    // file's content.
    ASSERT_TRUE(out.WriteHeader(false, msg)) << msg;
    for (size_t i = 0; i < values.size(); ++i) {
        out.WriteNextNumber(values[i], flagLast && i + 1 == values.size());
        // With three columns the row ends fall after values 3, 6 and so on. Binary rasters get the
        // same call, though their chains take no notice of rows.
        if ((i + 1) % static_cast<size_t>(nc) == 0) out.CR();
    }
    out.Close();
}

// --- names ----------------------------------------------------------------

TEST(RasterNames, KindFollowsTheExtension)
{
    // The last extension decides, and it need only begin with .qub in either case: x.qubx is
    // binary, site.qub.bak is not. Folders such as qub.dir and names such as site_QUB.asc do not
    // count.
    const struct {
        const char* name;
        bool binary;
    } cases[] = {
        {"site.qub", true},        {"site.QUB", true},     {"site_GIS.QUB", true},  {"/data/x.Qub", true},
        {"x.qubx", true},          {"site.asc", false},    {"site.txt", false},     {"site", false},
        {"/data/qub/site", false}, {"qub.dir/site.asc", false}, {"site.qub.bak", false}, {"site_QUB.asc", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsBinaryRasterName(c.name), c.binary) << c.name;
        // The constructor settles the kind from the name alone, so the file need not exist.
        EXPECT_EQ(TQUELMInputFile(c.name).IsText, !c.binary) << c.name;
    }
}

TEST(RasterNames, ChangeFileExt)
{
    // Only the last extension is replaced: a.b.txt keeps its a.b. A name without one gets it
    // added, and the dot in the folder /d.x must not be mistaken for it.
    const struct {
        const char* name;
        const char* ext;
        const char* expected;
    } cases[] = {
        {"/d/site.qub", ".ASC", "/d/site.ASC"},
        {"/d/dem.asc", ".QUB", "/d/dem.QUB"},
        {"/d/dem", ".QUB", "/d/dem.QUB"},
        {"/d.x/dem", ".QUB", "/d.x/dem.QUB"},
        {"/d/a.b.txt", ".QUB", "/d/a.b.QUB"},
    };
    for (const auto& c : cases) EXPECT_EQ(ChangeFileExt(c.name, c.ext), c.expected) << c.name;
}

// --- number texts ---------------------------------------------------------

TEST(RasterNumberText, GridValues)
{
    // Values with a fraction get six significant digits without trailing zeros, and an exponent
    // without plus sign or padding: 1234567.5 gives 1.23457E6. Whole numbers are written out, so
    // 1000000 stays as it is while 1000000.5 becomes 1E6. Negative zero loses its sign, and
    // 3.4e38, whole but far beyond a 64-bit integer, keeps the exponent form.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {12.0f, "12"},
        {-99.0f, "-99"},
        {0.0f, "0"},
        {-0.0f, "0"},
        {0.1f, "0.1"},
        {0.5f, "0.5"},
        {2.5f, "2.5"},
        {-2.25f, "-2.25"},
        {1.23457f, "1.23457"},
        {1.234567f, "1.23457"},
        {123456.7f, "123457"},
        {999999.4f, "999999"},
        {1234567.5f, "1.23457E6"},
        {-1234567.5f, "-1.23457E6"},
        {1000000.5f, "1E6"},
        {1e6f, "1000000"},
        {1e10f, "10000000000"},
        {0.0001f, "0.0001"},
        {0.00012345f, "0.00012345"},
        {-0.000123456f, "-0.000123456"},
        {0.00005f, "5E-5"},
        {1e-5f, "1E-5"},
        {1.5e-7f, "1.5E-7"},
        {3.4e38f, "3.4E38"},
        {-9999.0f, "-9999"},
        {12.3456f, "12.3456"},
        {12.34567f, "12.3457"},
    };
    for (const auto& c : cases) EXPECT_EQ(GridValueText(c.value), c.text) << c.value;
}

// A whole number is written as its integer: every whole float up to the
// six-digit limit and past it; the floats just beside them are rounded to
// six digits as before.
TEST(RasterNumberText, WholeNumbersAsIntegers)
{
    std::vector<float> values;
    for (int32_t i = -2000; i <= 2000; ++i) values.push_back(static_cast<float>(i));
    // Powers of ten from 1 to 1e8 with their neighbours. Near 1e8 floats are 8 apart, so adding up
    // to 3 gives 1e8 again; the value is still whole and the check holds.
    for (float p = 1; p < 1e9f; p *= 10)
        for (int32_t k = -3; k <= 3; ++k) values.push_back(p + static_cast<float>(k));
    // Includes 2^24, past which not every integer is a float (-16777217 becomes -16777216), and
    // values at and past the edges of a 32-bit integer.
    for (const float v : {999999.0f, 1e6f, 16777216.0f, -16777217.0f, 2147483648.0f, -2147483648.0f, 4e9f})
        values.push_back(v);
    // The expected text comes from the float itself and not from the number it was made from. The
    // cast is exact, as each value is whole and well inside 64 bits.
    for (const float v : values)
        ASSERT_EQ(GridValueText(v), std::to_string(static_cast<int64_t>(v))) << std::hexfloat << v;
    // Beside a whole number a float keeps its six digits.
    EXPECT_EQ(GridValueText(std::nextafter(12.0f, 0.0f)), "12");
    // The float below 1e6 is 999999.9375. It is not whole, and six digits round it up to a
    // seven-digit number, so it takes the exponent form and not 1000000.
    EXPECT_EQ(GridValueText(std::nextafter(1e6f, 0.0f)), "1E6");
    EXPECT_EQ(GridValueText(std::nextafter(-99.0f, 0.0f)), "-99");
    EXPECT_EQ(GridValueText(12.5f), "12.5");
    EXPECT_EQ(GridValueText(-999999.5f), "-1E6");
}

// Where the general form has no exponent (6 significant digits, exponent -4
// to 5 after rounding) it is the C library's %.6G: floats drawn over that
// range, those next to the powers of ten and to a rounding half way between
// two six-digit texts (the ties included) must read as it writes them.
TEST(RasterNumberText, PlainDecimalsAsTheCLibraryWritesThem)
{
    std::vector<float> values;
    // A fixed start makes each run draw the same floats, so a failure can be repeated. The
    // unsigned arithmetic wraps by definition.
    uint32_t state = 12345;
    const auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (int i = 0; i < 400000; ++i) {
        // The upper 24 bits give a fraction between 0.5 and 1.5, which ldexp scales by a power of
        // two from 2^-14 to 2^19.
        const float magnitude = std::ldexp(static_cast<float>(next() >> 8) / 16777216.0f + 0.5f,
                                           static_cast<int>(next() % 34) - 14);  // about 3e-5 to 1e10
        values.push_back((next() & 1) ? -magnitude : magnitude);
    }
    // A step of 1e-7 of the value is about one float, so this walks some 40 floats to either side
    // of each power of ten, where the number of digits before the point changes.
    for (float p = 1e-4f; p < 2e6f; p *= 10)
        for (float v : {p, std::nextafter(p, 0.0f), std::nextafter(p, 1e9f)})
            for (int k = -40; k <= 40; ++k) values.push_back(v + static_cast<float>(k) * (v * 1e-7f));
    // Each text ends in a 5 one place past the sixth digit: 0.1234565 lies between 0.123456 and
    // 0.123457. The nearest float and the seven above it show on which side the rounding falls.
    for (const char* text : {"0.1234565", "1.000005", "12.00005", "999999.5", "99999.95", "0.00999995", "2.5000005"})
        for (float v = std::strtof(text, nullptr), k = 0; k < 8; ++k, v = std::nextafter(v, 1e9f)) values.push_back(v);
    values.push_back(0.125f + std::ldexp(1.0f, -20));  // ties of the exact binary value
    values.push_back(1.0000025f);
    int64_t plain = 0;
    for (const float v : values) {
        // Whole numbers take the integer form, which the test above covers, and would not always
        // match the C form.
        if (!std::isfinite(v) || v == std::trunc(v)) continue;
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.6G", static_cast<double>(v));
        // Exponent texts differ on purpose: the C library writes E+06 where GridValueText writes
        // E6.
        if (std::strchr(expected, 'E')) continue;
        ++plain;
        ASSERT_EQ(GridValueText(v), expected) << std::hexfloat << v;
    }
    // Guards against the two skips above emptying the loop: over half of the drawn values must
    // really have been compared.
    EXPECT_GT(plain, 200000);
}

// Corner coordinates have a fixed width, unlike cell values: 14 decimals and an exponent of four
// digits, with a blank where a negative number has its minus.
TEST(RasterNumberText, Corners)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {500000, " 5.00000000000000E+0005"},
        {4100000.25, " 4.10000025000000E+0006"},
        {-123.5, "-1.23500000000000E+0002"},
        {0, " 0.00000000000000E+0000"},
        {0.001, " 1.00000000000000E-0003"},
        {1.5, " 1.50000000000000E+0000"},
        {-7e-300, "-7.00000000000000E-0300"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CornerText(c.value), c.text) << c.value;
        // 23 is the sign place, one digit, the point, 14 decimals, the E, its sign and four
        // digits: 1 + 1 + 1 + 14 + 1 + 1 + 4.
        EXPECT_EQ(CornerText(c.value).size(), 23u);
    }
}

TEST(RasterNumberText, CellSizes)
{
    // Cell sizes keep up to 15 significant digits, as 1/3 shows, drop trailing zeros and use the
    // short exponent. 123456789.125 would be spoiled by the six digits of the cell values.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {30, "30"}, {2.5, "2.5"}, {0.1, "0.1"}, {1.0 / 3.0, "0.333333333333333"}, {1e-5, "1E-5"}, {123456789.125, "123456789.125"},
    };
    for (const auto& c : cases) EXPECT_EQ(CellSizeText(c.value), c.text) << c.value;
}

// --- ASCII grid, written --------------------------------------------------

TEST(AsciiGridWriter, GoldenFile)
{
    TempDir dir;
    const std::string name = dir.File("grid.asc");
    // One value for each form: whole, fraction, large and small exponent, no data, and a fraction
    // rounded away (123456.7 to 123457).
    WriteGrid(name, 3, 2, {12.0f, 0.1f, 1234567.5f, -99.0f, 0.00005f, 123456.7f}, 500000, 4100000.25, 2.5);
    // Each value is followed by a blank, the last of a row too, and then by a CR LF pair. Readers
    // that compare bytes depend on this.
    EXPECT_EQ(ReadFileBytes(name),
              "ncols 3\r\n"
              "nrows 2\r\n"
              "xllcorner  5.00000000000000E+0005\r\n"
              "yllcorner  4.10000025000000E+0006\r\n"
              "cellsize 2.5\r\n"
              "nodata_value -99\r\n"
              "12 0.1 1.23457E6 \r\n"
              "-99 5E-5 123457 \r\n");
}

// The text form has no spelling for NaN that the reader accepts, so the value is refused when it
// is handed over. The binary writer does take NaN, as NotANumberNeverRepeats shows.
TEST(AsciiGridWriter, RefusesValuesThatAreNotFinite)
{
    TempDir dir;
    const std::string name = dir.File("grid.asc");
    TQUELMOutputFile out(2, 1, 0, 0, 1, name);
    ASSERT_TRUE(out.WriteHeader(false));
    out.WriteNextNumber(1, false);
    try {
        // One value was accepted, so the refused one is row 1, column 2, counted from one. The
        // writer is then dropped unfinished, which must not throw again.
        out.WriteNextNumber(std::numeric_limits<float>::quiet_NaN(), true);
        FAIL();
    } catch (const QuelmError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot write a value that is not a finite number into " + name + " (row 1, column 2).");
    }
}

// --- binary raster, written -----------------------------------------------

TEST(BinaryRasterWriter, GoldenFileOfTheChainExample)
{
    TempDir dir;
    const std::string name = dir.File("grid.qub");
    WriteGrid(name, 7, 1, {5, 5, 5, 7, 8, 9, 9}, 0, 0, 30);
    // The format, low byte first: a flag byte, a 16-bit count, then one float for a repeat or
    // count floats for a literal. The three 5s take 7 bytes (01, 03 00, 5.0), the literal 7 and 8
    // takes 11, and the two 9s take 7 again.
    const std::string expected = Bytes()
                                     .Hex("00 00 00 00 00 00 F0 3F")  // version 1.0
                                     .Hex("07 00 00 00 01 00 00 00")  // ncols 7, nrows 1
                                     .Hex("00 00 00 00 00 00 00 00")  // xllcorner 0
                                     .Hex("00 00 00 00 00 00 00 00")  // yllcorner 0
                                     .Hex("00 00 00 00 00 00 3E 40")  // cellsize 30
                                     .Hex("01 03 00 00 00 A0 40")
                                     .Hex("00 02 00 00 00 E0 40 00 00 00 41")
                                     .Hex("01 02 00 00 00 10 41")
                                     .str();
    EXPECT_EQ(ReadFileBytes(name), expected);
}

TEST(BinaryRasterWriter, ChainsOfSmallBuffers)
{
    // Two equal neighbours are enough to start a repeat, and a literal chain ends just before
    // them: {1, 2, 2} becomes a literal of one value and a repeat of two.
    const struct {
        std::vector<float> values;
        std::string chains;
    } cases[] = {
        {{1, 2, 2}, Bytes().Literal({1}).Repeat(2, 2).str()},
        {{1}, Bytes().Literal({1}).str()},
        {{3, 3}, Bytes().Repeat(2, 3).str()},
        {{1, 2, 3}, Bytes().Literal({1, 2, 3}).str()},
        {{4, 4, 4, 4, 4, 4}, Bytes().Repeat(6, 4).str()},  // across the row end
        {{1, 1, 2, 3, 3, 3}, Bytes().Repeat(2, 1).Literal({2}).Repeat(3, 3).str()},
        {{1, 2, 1, 2, 1, 1}, Bytes().Literal({1, 2, 1, 2}).Repeat(2, 1).str()},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string name = dir.File("g.qub");
        const auto n = static_cast<int32_t>(c.values.size());
        // Six values become two rows of three, which lets the run of 4s cross a row end; shorter
        // lists stay in one row.
        const int32_t nc = n % 3 == 0 && n > 3 ? 3 : n;
        WriteGrid(name, nc, n / nc, c.values, 0, 0, 1);
        // The chains start right after the 40-byte header, whose content other tests check.
        EXPECT_EQ(ReadFileBytes(name).substr(40), c.chains) << "values " << n;
    }
}

// NaN is not equal to itself, so a comparison of neighbours finds no run and the two values must
// end up in one literal chain.
TEST(BinaryRasterWriter, NotANumberNeverRepeats)
{
    TempDir dir;
    const std::string name = dir.File("g.qub");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    WriteGrid(name, 2, 1, {nan, nan}, 0, 0, 1);
    const std::string bytes = ReadFileBytes(name);
    // 40 header bytes, 3 for the flag and count, and 8 for two floats. The size is asserted first
    // because the next check cuts into the text.
    ASSERT_EQ(bytes.size(), 40u + 3 + 8);
    EXPECT_EQ(bytes.substr(40, 3), Bytes().U8(0).U16(2).str());
}

TEST(BinaryRasterWriter, BufferBoundaries)
{
    // 65535 equal values: one repeat chain; 65536: the buffer is full at
    // 65535, so a literal chain of one value follows.
    for (const int32_t n : {65535, 65536, 65537}) {
        TempDir dir;
        const std::string name = dir.File("g.qub");
        // Equal values throughout, so that only the 65535 limit of the 16-bit count can split the
        // chain.
        WriteGrid(name, n, 1, std::vector<float>(static_cast<size_t>(n), 2.0f), 0, 0, 1);
        Bytes expected;
        expected.QubHeader(n, 1, 0, 0, 1).Repeat(65535, 2.0f);
        // 65536 leaves one value over, which is written as a literal; 65537 leaves two, which are
        // enough for a repeat.
        if (n == 65536) expected.Literal({2.0f});
        if (n == 65537) expected.Repeat(2, 2.0f);
        EXPECT_EQ(ReadFileBytes(name), expected.str()) << n;
    }
}

TEST(BinaryRasterWriter, LastNumberInMidGridWritesNothingTwice)
{
    TempDir dir;
    const std::string name = dir.File("g.qub");
    TQUELMOutputFile out(4, 1, 0, 0, 1, name);
    ASSERT_TRUE(out.WriteHeader(false));
    out.WriteNextNumber(1, false);
    // The last-value flag writes out what is held, and the writer starts afresh. So four equal
    // values give two repeats of two and not one of four, and none is written again by Close().
    out.WriteNextNumber(1, true);
    out.WriteNextNumber(1, false);
    out.WriteNextNumber(1, true);
    out.Close();
    EXPECT_EQ(ReadFileBytes(name), Bytes().QubHeader(4, 1, 0, 0, 1).Repeat(2, 1).Repeat(2, 1).str());
}

TEST(BinaryRasterWriter, UnflaggedLastValueIsNotLost)
{
    TempDir dir;
    const std::string name = dir.File("g.qub");
    // Close() has to write the values still held; the bytes are the same as if the last one had
    // been flagged.
    WriteGrid(name, 3, 1, {1, 2, 3}, 0, 0, 1, /*flagLast=*/false);
    EXPECT_EQ(ReadFileBytes(name), Bytes().QubHeader(3, 1, 0, 0, 1).Literal({1, 2, 3}).str());
}

TEST(RasterWriter, CountsAreChecked)
{
    for (const char* file : {"g.qub", "g.asc"}) {
        TempDir dir;
        const std::string name = dir.File(file);
        {
            TQUELMOutputFile out(3, 1, 0, 0, 1, name);
            ASSERT_TRUE(out.WriteHeader(false));
            out.WriteNextNumber(1, false);
            out.WriteNextNumber(2, false);
            try {
                // Two of three values: Close() must throw, since a file with missing cells would
                // otherwise pass for a finished raster.
                out.Close();
                FAIL() << file;
            } catch (const QuelmError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "The raster " + name + " is incomplete: 2 of its 3 values were written.");
            }
        }
        // A new writer on the same name starts over what the failed one left, without asking,
        // because the prompt is off.
        TQUELMOutputFile out(1, 1, 0, 0, 1, name);
        ASSERT_TRUE(out.WriteHeader(false));
        out.WriteNextNumber(1, true);
        // The grid has one cell and it is already written, so another value is out of range,
        // whatever its flag says.
        EXPECT_THROW(out.WriteNextNumber(2, true), RangeError) << file;
    }
}

// A raster written to replace another takes its name only when whole: a
// discarded, unfinished or abandoned one leaves the old file and no other.
TEST(RasterWriter, AReplacingRasterTakesTheNameOnlyWhenWhole)
{
    for (const char* file : {"g.qub", "g.asc"}) {
        SCOPED_TRACE(file);
        TempDir dir;
        const std::string name = dir.File(file);
        WriteFileBytes(name, "the old raster");
        // Each call begins a fresh replacement of a two-cell grid, writes one or two values and
        // lets end decide its fate. The old text must still be there just before that.
        const auto write = [&](int values, const std::function<void(TQUELMOutputFile&)>& end) {
            TQUELMOutputFile out(2, 1, 0, 0, 1, name);
            // Set before WriteHeader(), which is where the output file is opened; from then on the
            // values go to a temporary name.
            out.ReplaceWhenClosed = true;
            ASSERT_TRUE(out.WriteHeader(false));
            EXPECT_NE(out.TemporaryFileN(), name);
            for (int i = 0; i < values; ++i) out.WriteNextNumber(static_cast<float>(i), i == 1);
            EXPECT_EQ(ReadFileBytes(name), "the old raster") << "not before it is closed";
            end(out);
        };
        // All values are there, but Discard() gives them up, so being complete is not enough to
        // take the name.
        write(2, [](TQUELMOutputFile& out) { out.Discard(); });
        write(1, [](TQUELMOutputFile& out) { EXPECT_THROW(out.Close(), QuelmError); });
        // Leaving the scope without Close() counts as giving up, even though no error was raised.
        write(1, [](TQUELMOutputFile&) {});  // the writer goes without a Close
        EXPECT_EQ(ReadFileBytes(name), "the old raster");
        // A single entry: the old raster. None of the three attempts may leave its temporary file
        // behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
        // The only attempt that is both complete and closed, and so the only one to take the name.
        // The folder must again hold one file.
        write(2, [](TQUELMOutputFile& out) { out.Close(); });
        EXPECT_EQ(ReadFileBytes(name).find("the old raster"), std::string::npos);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    }
}

// Uses the device /dev/full of Linux, on which each write fails for lack of space. A raster on a
// full disk must end in an exception and not in a short file.
TEST(RasterWriter, FullDiskFailsLoudly)
{
    for (const bool binary : {false, true}) {
        // A writer on /dev/full: the header and values fit in the cache, so
        // the failure shows when the file is closed.
        TQUELMOutputFile out(2, 1, 0, 0, 1, "/dev/full");
        // The device's name has no extension to choose the kind, so it is set by hand, before the
        // header is written in that form.
        out.IsText = !binary;
        ASSERT_TRUE(out.WriteHeader(false));
        out.WriteNextNumber(1, false);
        out.WriteNextNumber(2, true);
        try {
            out.Close();
            FAIL() << "closing a raster on a full disk passed";
        } catch (const QuelmError& e) {
            // The text names the file and carries the system's own reason, which tells a full disk
            // from other write errors.
            EXPECT_EQ(std::string(e.what()),
                      "Error writing /dev/full: FileWrite failed for /dev/full. (No space left on device)");
        }
    }
    // A large grid fails while it is being written: its text (four bytes a
    // value at least) is beyond the writer's cache.
    const int32_t values = RasterWriteCacheSize;
    // One cell for each unit of the cache size. The shortest text is "0.5 " with its blank, so the
    // cache must be emptied long before the last value.
    TQUELMOutputFile out(values, 1, 0, 0, 1, "/dev/full");
    ASSERT_TRUE(out.WriteHeader(false));
    // Here the failed write comes out of WriteNextNumber() itself, as an EStreamError, and not at
    // closing.
    EXPECT_THROW(
        {
            for (int32_t i = 0; i < values; ++i) out.WriteNextNumber(static_cast<float>(i) + 0.5f, i == values - 1);
        },
        EStreamError);
}

TEST(RasterWriter, HeaderErrors)
{
    TempDir dir;
    // The folder none was never made, so creating the file fails and the system's reason is part
    // of the message.
    const std::string bad = dir.File("none/grid.asc");
    TQUELMOutputFile a(2, 2, 0, 0, 1, bad);
    std::string msg;
    EXPECT_FALSE(a.WriteHeader(false, msg));
    EXPECT_EQ(msg, "Error writing header for " + bad + ": Cannot create " + bad + ". (No such file or directory)");

    const std::string name = dir.File("grid.qub");
    // Counts below one, a zero cell size and NaN are all refused by WriteHeader(), before any
    // value can be written.
    const struct {
        int32_t nc, nr;
        double cs;
        const char* detail;
    } cases[] = {
        {0, 2, 1, "the grid must have at least one row and one column"},
        {2, -1, 1, "the grid must have at least one row and one column"},
        {2, 2, 0, "the corner or the cell size is not a valid number"},
        {2, 2, std::nan(""), "the corner or the cell size is not a valid number"},
    };
    for (const auto& c : cases) {
        TQUELMOutputFile out(c.nc, c.nr, 0, 0, c.cs, name);
        EXPECT_FALSE(out.WriteHeader(false, msg));
        EXPECT_EQ(msg, "Error writing header for " + name + ": " + c.detail);
    }
    MessagesScope messages;
    TQUELMOutputFile shown(0, 0, 0, 0, 1, name);
    // Without the msg argument the same reason is shown instead of returned. A grid of 0 x 0 gives
    // the text of the first case.
    EXPECT_FALSE(shown.WriteHeader(false));
    // Asserted first, since reading element 0 of an empty list would be undefined.
    ASSERT_EQ(messages.log.Shown.size(), 1u);
    EXPECT_EQ(messages.log.Shown[0], "Error writing header for " + name + ": the grid must have at least one row and one column");
}

TEST(RasterWriter, OverwritePrompt)
{
    for (const bool binary : {false, true}) {
        TempDir dir;
        const std::string name = dir.File(binary ? "grid.qub" : "grid.asc");
        const std::string other = dir.File(binary ? "other.qub" : "other.asc");
        WriteFileBytes(name, "keep me");
        MessagesScope messages;

        // Yes: replaced.
        {
            // No answer has been set yet, so the recorder's starting answer applies, which lets
            // the raster be replaced.
            TQUELMOutputFile out(1, 1, 0, 0, 1, name);
            std::string msg;
            ASSERT_TRUE(out.WriteHeader(true, msg));
            out.WriteNextNumber(1, true);
            out.CR();
            out.Close();
        }
        ASSERT_EQ(messages.log.Asked, std::vector<std::string>{"Overwrite " + name + "?"});
        EXPECT_NE(ReadFileBytes(name), "keep me");

        // No, then another name.
        WriteFileBytes(name, "keep me");
        // This answer stays for the rest of the round, including the last step, where it must have
        // no effect.
        messages.log.Answer = MsgAnswer::No;
        // Declared outside the chooser's scope so that the dialog's settings can still be checked
        // after it ends.
        RasterSaveDialog seen;
        {
            ChooserScope chooser([&](const RasterSaveDialog& d) -> std::optional<std::string> {
                seen = d;
                return other;
            });
            TQUELMOutputFile out(1, 1, 0, 0, 1, name);
            std::string msg;
            ASSERT_TRUE(out.WriteHeader(true, msg)) << msg;
            // The writer takes over the chosen name; callers must read FileN afterwards and not
            // rely on the name they passed in.
            EXPECT_EQ(out.FileN, other);
            EXPECT_EQ(out.IsText, !binary);
            out.WriteNextNumber(1, true);
            out.CR();
            out.Close();
        }
        EXPECT_EQ(ReadFileBytes(name), "keep me");
        EXPECT_TRUE(std::filesystem::exists(other));
        // The dialog opens in the folder of the declined file, with filter, extension and title to
        // match its kind.
        EXPECT_EQ(seen.Folder, dir.Path().string());
        EXPECT_EQ(seen.Filter, binary ? "QUELM Binary File (*.qub)|*.qub" : "ASCII RASTER File (*.ASC)|*.asc");
        EXPECT_EQ(seen.DefaultExtension, binary ? ".qub" : ".asc");
        EXPECT_EQ(seen.Title, binary ? "Select Binary File" : "Select ASCII File name");

        // No, then no name.
        {
            ChooserScope chooser([](const RasterSaveDialog&) -> std::optional<std::string> { return std::nullopt; });
            TQUELMOutputFile out(1, 1, 0, 0, 1, name);
            std::string msg;
            EXPECT_FALSE(out.WriteHeader(true, msg));
            // Giving no name is reported like an error, through a false return and a reason, and
            // the old file stays.
            EXPECT_EQ(msg, "No Alternative Filename Chosen");
        }
        EXPECT_EQ(ReadFileBytes(name), "keep me");

        // Without Prompt nothing is asked.
        messages.log.Asked.clear();
        TQUELMOutputFile out(1, 1, 0, 0, 1, name);
        ASSERT_TRUE(out.WriteHeader(false));
        EXPECT_TRUE(messages.log.Asked.empty());
    }
}

// --- ASCII grid, read -----------------------------------------------------

const std::string Header32 = "ncols 3\r\nnrows 2\r\nxllcorner 100\r\nyllcorner 200\r\ncellsize 30\r\nnodata_value -99\r\n";

TEST(AsciiGridReader, HeaderForms)
{
    // Keys match in any case and may be followed by blanks or tabs; lines may end in LF, CR LF or
    // CR alone. Numbers may have an exponent, a plus sign or a bare point at either end, as in
    // "100." and ".5".
    const struct {
        std::string header;
        int32_t nc, nr;
        double xll, yll, cs;
        int32_t nodata;
    } cases[] = {
        {Header32, 3, 2, 100, 200, 30, -99},
        {"NCOLS 3\nNROWS 2\nXLLCORNER -1.5e3\nYLLCORNER 2.25\nCELLSIZE 0.5\nNODATA_VALUE -9999\n", 3, 2, -1500, 2.25,
         0.5, -9999},
        {"ncols\t3\nnrows\t2\nxllcorner\t 5.00000000000000E+0005\nyllcorner  4.10000025000000E+0006\ncellsize\t2.5\n"
         "nodata_value\t0\n",
         3, 2, 500000, 4100000.25, 2.5, 0},
        // Lines 2 to 5 may lack their key when the whole line is the number.
        {"ncols 3\r2\r100\r200\r30\rnodata_value -99\r", 3, 2, 100, 200, 30, -99},
        {"ncols 3\nnrows +2\nxllcorner 100.\nyllcorner .5\ncellsize 30\nNoData_Value -1\n", 3, 2, 100, 0.5, 30, -1},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string name = dir.File("g.asc");
        // The cells 1 to 6 match none of the no-data values above, not even 0 or -1, so all must
        // come back unchanged.
        WriteFileBytes(name, c.header + "1 2 3 4 5 6 ");
        TQUELMInputFile in(name);
        std::string msg;
        ASSERT_TRUE(in.PrepareFileForReading(msg)) << msg;
        EXPECT_EQ(in.fCol, c.nc);
        EXPECT_EQ(in.fRow, c.nr);
        EXPECT_EQ(in.fXLLCorner, c.xll);
        EXPECT_EQ(in.fYLLCorner, c.yll);
        EXPECT_EQ(in.fCellSize, c.cs);
        // FNoDat keeps the header's own number, although no-data cells are handed out as -9999.
        EXPECT_EQ(in.FNoDat, c.nodata);
        EXPECT_EQ(ReadAll(in, 6), (std::vector<float>{1, 2, 3, 4, 5, 6})) << c.header;
    }
}

TEST(AsciiGridReader, ValueForms)
{
    // Each body fills the 3 x 2 grid of Header32, whose no-data value is -99. So -99.0 and -9.9e1
    // turn into -9999, while -99.5 and 99 stay. The vectors are compared with ==, under which -0
    // equals 0.
    const struct {
        std::string body;
        std::vector<float> values;
    } cases[] = {
        {"1 2 3 \r\n4 5 6 \r\n", {1, 2, 3, 4, 5, 6}},
        // Line ends and tabs separate values as blanks do.
        {"1 2 3\n4 5 6\n", {1, 2, 3, 4, 5, 6}},
        {"1\t2\t3\r\n4\t5\t6", {1, 2, 3, 4, 5, 6}},
        {"   1   2 3 4\n5\n\n6", {1, 2, 3, 4, 5, 6}},
        {"1.5e2 -2.25 +3 .5 7. -0 ", {150, -2.25f, 3, 0.5f, 7, 0}},
        {"0.1 1.23457E6 5E-5 123457 1e-38 -3.4e38", {0.1f, 1234570.0f, 0.00005f, 123457, 1e-38f, -3.4e38f}},
        // The header's no-data value, compared as a 32-bit float, becomes -9999.
        {"-99 -99.0 -99.5 -9999 99 -9.9e1", {-9999, -9999, -99.5f, -9999, 99, -9999}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The .txt name shows that an ASCII grid needs no .asc extension; whatever is not .qub is
        // read as text.
        const std::string name = dir.File("g.txt");
        WriteFileBytes(name, Header32 + c.body);
        TQUELMInputFile in(name);
        ASSERT_TRUE(in.PrepareFileForReading());
        EXPECT_EQ(ReadAll(in, 6), c.values) << c.body;
    }
}

TEST(AsciiGridReader, ReadsAcrossCacheLoads)
{
    // 500 x 300 values of varying length: the file is many cache loads long
    // and values are cut by every load's end.
    TempDir dir;
    const std::string name = dir.File("big.asc");
    const int32_t nc = 500, nr = 300;
    std::string text = "ncols 500\nnrows 300\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -9999\n";
    std::vector<float> expected;
    for (int32_t r = 0; r < nr; ++r) {
        for (int32_t c = 0; c < nc; ++c) {
            // Values run from -500000 to 500002, which a float holds exactly. The sum before the
            // remainder stays near 55 million, far from overflowing 32 bits.
            const int32_t v = (r * 7919 + c * 104729) % 1000003 - 500000;
            // A second blank now and then shifts the values, so that the cache loads do not cut
            // the text at regular places.
            text += std::to_string(v) + ((c * r) % 3 == 0 ? "  " : " ");
            expected.push_back(static_cast<float>(v));
        }
        text += "\r\n";
    }
    // Makes sure that the text stays long enough for the test's purpose if the values are ever
    // changed.
    ASSERT_GT(text.size(), 20u * 49152u);
    WriteFileBytes(name, text);
    TQUELMInputFile in(name);
    ASSERT_TRUE(in.PrepareFileForReading());
    EXPECT_EQ(ReadAll(in, int64_t{nc} * nr), expected);
    float extra = 0;
    // The file has only blanks and a line end left, but the reason given is the full count and not
    // the file's end.
    EXPECT_FALSE(in.GetNextNumber(extra));
    EXPECT_EQ(in.ReadError(), "The grid's 150000 values have all been read.");
}

// A seeded sequence of random numbers below n.
struct Lcg {
    // The whole state: the same seed gives the same grids and cuts, and two copies run
    // independently.
    uint32_t Seed;
    uint32_t operator()(uint32_t n)
    {
        Seed = Seed * 1664525u + 1013904223u;
        // Drops the low eight bits, which repeat in short cycles in a generator of this kind. n
        // must not be zero.
        return (Seed >> 8) % n;
    }
};

// A random ASCII grid of trial's kind, of every kind of token (plain,
// exponent, signed, no data, beyond 32 bits, not a number, too long),
// separators and endings: some hold a fault, some end early, some run on past
// the grid. Its cells in Cells.
std::string RandomGridText(int trial, Lcg& next, int64_t& Cells)
{
    // Tokens that must read well, however odd: signs, bare points, exponents and more digits than
    // a float holds. The longer ones lie where a fast path for short decimals would have to hand
    // over to a slower one.
    const std::vector<std::string> plain = {"0",      "-0",    "17",      "-99",  "-99.0",    "12.5", "-3.25",
                                            "0.0001", "1e-5",  "1.23E6",  "+4",   ".5",       "7.",   "-9999",
                                            "123456789012345678", "0.12345678901234567890123", "3.4e38",
                                            // at the edges of the short decimals: 2^53, 2^53 + 1, 19 digits
                                            "9007199254740992", "-9007199254740993", "1234567890123456789",
                                            "0.000000000000000001", "0.0000000000000000001"};
    // Tokens that end the reading: too large for a float, not a number, or longer than a value may
    // be.
    const std::vector<std::string> faulty = {"1e39", "abc", "nan", "inf", "1,5", "--1", std::string(70, '7'),
                                             "-", ".", "5.-", "-7x"};
    const std::vector<std::string> blanks = {" ", "  ", "\t", "\r\n", "\n", " \r\n"};
    // 200 to 499 columns and 50 to 299 rows, so at least 10000 cells; the token count below stays
    // positive even when 1000 are taken off.
    const int32_t nc = 200 + static_cast<int32_t>(next(300)), nr = 50 + static_cast<int32_t>(next(250));
    const int64_t cells = int64_t{nc} * nr;
    Cells = cells;
    std::string text = "ncols " + std::to_string(nc) + "\nnrows " + std::to_string(nr) +
                       "\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -99\n";
    // Every third trial gets one faulty token at a random cell. -1 matches no index, so the other
    // trials have none.
    const int64_t faultAt = trial % 3 == 0 ? static_cast<int64_t>(next(static_cast<uint32_t>(cells))) : -1;
    // Trials 1, 5, 9 and so on fall 1 to 1000 tokens short, the other odd ones hold five too many,
    // and even ones fit exactly.
    const int64_t tokens = trial % 4 == 1 ? cells - static_cast<int64_t>(next(1000)) - 1 : cells + trial % 2 * 5;
    for (int64_t i = 0; i < tokens; ++i) {
        text += i == faultAt ? faulty[next(static_cast<uint32_t>(faulty.size()))]
                             : plain[next(static_cast<uint32_t>(plain.size()))];
        // In odd trials nothing follows the last token, so its end is the end of the file.
        if (i + 1 < tokens || trial % 2 == 0) text += blanks[next(static_cast<uint32_t>(blanks.size()))];
    }
    return text;
}

// A random grid of trial's kind written into Dir, and what reading it value
// by value gives: its values up to the first failure, the failure's reason.
struct ReadGrid {
    std::string Name;
    // Columns times rows as the header states them; Values holds fewer when the text is faulty or
    // short.
    int64_t Cells = 0;
    std::vector<float> Values;
    std::string Error;
    int64_t ValuesRead = 0;
};

// Makes the reference for the block and piece tests: the grid is read once by GetNextNumber(), and
// that result counts as right.
ReadGrid WriteRandomGrid(TempDir& Dir, int trial, Lcg& next)
{
    ReadGrid grid;
    grid.Name = Dir.File("grid" + std::to_string(trial) + ".asc");
    WriteFileBytes(grid.Name, RandomGridText(trial, next, grid.Cells));
    TQUELMInputFile one(grid.Name);
    // Recorded without leaving, because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    if (!one.PrepareFileForReading()) ADD_FAILURE() << "the header of " << grid.Name;
    // Stops at the last cell, so in a whole grid no read past the end is made, and the tests
    // compared with it must stop there too.
    grid.Values = ReadAll(one, grid.Cells);
    grid.Error = one.ReadError();
    grid.ValuesRead = one.ValuesRead();
    return grid;
}

// Stricter than ==: it tells -0 from 0 and accepts a NaN with the same bits. The sizes come first
// because std::equal reads b over the length of a.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; });
}

// The values read in blocks from the text parsed ahead, against the same
// file read value by value: the same values, and the same failure at the same
// value, on random grids, each read four times in blocks of random counts, so
// that the blocks' ends and the ends of the text parsed ahead fall everywhere.
TEST(AsciiGridReader, TextAheadGivesWhatValueByValueGives)
{
    Lcg next{12345};
    TempDir dir;
    // The kinds of grid repeat every 12 trials (fault by 3, length by 4, last blank by 2), so 24
    // go through each mix twice.
    for (int trial = 0; trial < 24; ++trial) {
        const ReadGrid grid = WriteRandomGrid(dir, trial, next);
        const std::string& name = grid.Name;
        const int64_t cells = grid.Cells;
        const std::vector<float>& expected = grid.Values;
        const std::string& expectedError = grid.Error;
        for (int pass = 0; pass < 4; ++pass) {
            TQUELMInputFile in(name);
            ASSERT_TRUE(in.PrepareFileForReading());
            std::vector<float> values;
            for (;;) {
                // Blocks of 1 to 40000 values. The generator runs on from pass to pass, so each
                // pass cuts the same grid elsewhere.
                std::vector<float> block(1 + next(40000));
                const int64_t got = in.GetNextNumbers(block.data(), static_cast<int64_t>(block.size()));
                values.insert(values.end(), block.begin(), block.begin() + got);
                // A full block says nothing about the end, so more is asked for. A short one means
                // that block reading stopped, at a fault or at the end of what it could give.
                if (got == static_cast<int64_t>(block.size())) continue;
                float v = 0;
                // The count is tested first, so that a complete grid is not read past its end,
                // which would set a different ReadError(). Otherwise one single read either gets
                // past the stop or meets the failure and records its reason.
                if (static_cast<int64_t>(values.size()) == cells || !in.GetNextNumber(v)) break;
                values.push_back(v);
            }
            // Asserted, since later passes would only repeat the failure; the trial and pass
            // numbers identify the cut.
            ASSERT_EQ(values.size(), expected.size()) << "trial " << trial << ", pass " << pass;
            EXPECT_TRUE(SameBits(values, expected)) << "trial " << trial << ", pass " << pass;
            EXPECT_EQ(in.ReadError(), expectedError) << "trial " << trial << ", pass " << pass;
            EXPECT_EQ(in.ValuesRead(), grid.ValuesRead);
        }
    }
}

// Reads In through text pieces: each time up to Bytes() of text, cut into up
// to Pieces() pieces that Threads threads parse (the last piece first, so
// that no piece counts on another), then a block of Block() values, and value
// by value once the pieces give none; stops at the grid's end or the first
// failure. The values read.
std::vector<float> ReadByPieces(TQUELMInputFile& In, int64_t Cells, int Threads, const std::function<int64_t()>& Bytes,
                                const std::function<int32_t()>& Pieces, const std::function<int64_t()>& Block)
{
    std::vector<float> values;
    for (;;) {
        // May return fewer pieces than asked for, so the work is shared out by n and not by the
        // wish.
        const int32_t n = In.ReadTextParts(Bytes(), Pieces());
        std::vector<std::thread> threads;
        // No more threads than pieces. Thread t takes every Threads-th piece from the back: with
        // five pieces and two threads, one parses 4, 2, 0 and the other 3, 1, so each piece is
        // parsed exactly once.
        for (int t = 0; t < std::min(Threads, n); ++t)
            threads.emplace_back([&In, n, t, Threads] {
                for (int32_t j = n - 1 - t; j >= 0; j -= Threads) In.ParseTextPart(j);
            });
        // All pieces must be parsed before JoinTextParts() puts them together, and the reader is
        // used by one thread alone from here on.
        for (std::thread& t : threads) t.join();
        In.JoinTextParts();
        // Block() may give 0. A block of no values would count as full and bring the loop round
        // without progress, so at least one is asked for.
        std::vector<float> block(static_cast<size_t>(std::max<int64_t>(Block(), 1)));
        const int64_t got = In.GetNextNumbers(block.data(), static_cast<int64_t>(block.size()));
        values.insert(values.end(), block.begin(), block.begin() + got);
        // If the last block ends just at the grid's end, the loop goes round once more, gets no
        // values and stops at the count below.
        if (got == static_cast<int64_t>(block.size())) continue;
        float v = 0;
        // When the pieces yield no more, a single read decides: it either steps over the place and
        // the pieces resume, or it fails with the reason that the tests compare.
        if (static_cast<int64_t>(values.size()) == Cells || !In.GetNextNumber(v)) break;
        values.push_back(v);
    }
    return values;
}

// The text parsed in pieces on 1, 2, 3 and 8 threads, against the same file
// read value by value: the same values, and the same failure (a value that
// is not a number, the file ending early, a value past the grid) at the same
// value with the same reason, wherever the text read and its pieces end.
TEST(AsciiGridReader, TextPiecesGiveWhatValueByValueGives)
{
    // Used without a lock: ReadByPieces() calls its three functions from the calling thread,
    // before the parsing threads start or after they have been joined.
    Lcg next{777};
    TempDir dir;
    for (int trial = 0; trial < 16; ++trial) {
        const ReadGrid grid = WriteRandomGrid(dir, trial, next);
        const std::string& name = grid.Name;
        const int64_t cells = grid.Cells;
        const std::vector<float>& expected = grid.Values;
        const std::string& expectedError = grid.Error;
        for (const int threads : {1, 2, 3, 8}) {
            SCOPED_TRACE("trial " + std::to_string(trial) + ", " + std::to_string(threads) + " threads");
            // A fresh reader for each number of threads, so that nothing parsed ahead by one run
            // can help the next.
            TQUELMInputFile in(name);
            ASSERT_TRUE(in.PrepareFileForReading());
            // Short texts (yet longer than a plain value, so that the pieces
            // go on) and blocks now and then, so that text ends, pieces and
            // blocks fall at every kind of place.
            const std::vector<float> values = ReadByPieces(
                in, cells, threads, [&] { return next(4) == 0 ? 26 + next(40) : 1 + next(200000); },
                [&] { return static_cast<int32_t>(1 + next(9)); },
                [&] { return next(4) == 0 ? next(30) : next(60000); });
            EXPECT_TRUE(SameBits(values, expected)) << values.size() << " values of " << expected.size();
            EXPECT_EQ(in.ReadError(), expectedError);
            EXPECT_EQ(in.ValuesRead(), grid.ValuesRead);
        }
    }
}

// A short grid read in pieces of every length of text, so that the text read
// ends at every byte: inside a value, at its blank, in a run of blanks, at a
// line end and at a fault; and with the values pending carried over.
TEST(AsciiGridReader, TextPiecesCutAtEveryPlace)
{
    // Twelve cells, few enough to try each length of text with each number of pieces and each
    // block size.
    const std::string head = "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -99\n";
    const std::vector<std::string> bodies = {
        "1 22 -333 4.5\r\n6e1\t-99   7\n8 9 10 11 12\n",  // a value past the grid
        "1 22 -333 4.5\r\n6e1\t-99 x7 8\n9 10 11 12",       // not a number
        "1 22 -333 4.5\r\n6e1\t-99 7 8\n9 10",             // the file ends early
        "1 22 -333 4.5\r\n6e1\t-99 7 8\n9 10 11 12",       // no blank after the last value
    };
    TempDir dir;
    for (size_t b = 0; b < bodies.size(); ++b) {
        const std::string name = dir.File("short" + std::to_string(b) + ".asc");
        WriteFileBytes(name, head + bodies[b]);
        TQUELMInputFile one(name);
        ASSERT_TRUE(one.PrepareFileForReading());
        // Read value by value: the body with x7 gives six values and the one that ends early gives
        // ten.
        const std::vector<float> expected = ReadAll(one, 12);
        const std::string expectedError = one.ReadError();
        // Goes one byte beyond the body, so that the text asked for can also reach past the end of
        // the file.
        for (int64_t bytes = 1; bytes <= static_cast<int64_t>(bodies[b].size()) + 1; ++bytes)
            for (const int32_t pieces : {1, 2, 3, 8})
                for (const int64_t block : {1, 3, 12}) {
                    SCOPED_TRACE("body " + std::to_string(b) + ", " + std::to_string(bytes) + " bytes, " +
                                 std::to_string(pieces) + " pieces, blocks of " + std::to_string(block));
                    TQUELMInputFile in(name);
                    ASSERT_TRUE(in.PrepareFileForReading());
                    // pieces is both the number of threads and of pieces, so each piece can have a
                    // thread of its own. A block of 12 takes the grid at once, while blocks of 1
                    // leave parsed values pending from round to round.
                    const std::vector<float> values = ReadByPieces(
                        in, 12, pieces, [bytes] { return bytes; }, [pieces] { return pieces; },
                        [block] { return block; });
                    EXPECT_TRUE(SameBits(values, expected)) << values.size() << " values";
                    EXPECT_EQ(in.ReadError(), expectedError);
                }
    }
}

TEST(AsciiGridReader, MalformedHeaders)
{
    TempDir dir;
    const std::string name = dir.File("bad.asc");
    const std::string general = "Error Reading Headers for data File " + Q(name);
    // Completes a header after the two count lines, so that these alone decide the outcome.
    const std::string tail = "xllcorner 100\nyllcorner 200\ncellsize 30\nnodata_value -99\n1 2 3 4 5 6\n";
    const struct {
        std::string content;
        std::string message;
    } cases[] = {
        {"nrows 2\n" + tail, "Data File " + Q(name) + " Does Not Include \"ncols\" identifier"},
        {"ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 30\nnodata -99\n",
         "Data File " + Q(name) + " Does Not Include \"nodata_value\" identifier"},
        {"ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 30\nnodata_value -9999.5\n",
         general + ": line 6, nodata_value \"-9999.5\" is not an integer that a 32-bit value holds."},
        {"ncols 3\nnrows 2\nxllcorner abc\nyllcorner 200\ncellsize 30\nnodata_value -99\n",
         general + ": line 3, xllcorner \"abc\" is not a number."},
        {"ncols 3\nnrows 2\nxllcenter 100\nyllcorner 200\ncellsize 30\nnodata_value -99\n",
         general + ": line 3, xllcorner \"xllcenter 100\" is not a number."},
        {"ncols 3\nnrows 2\nxllcorner 1,5\nyllcorner 200\ncellsize 30\nnodata_value -99\n",
         general + ": line 3, xllcorner \"1,5\" is not a number."},
        {"ncols 3\nnrows 2\nxllcorner inf\nyllcorner 200\ncellsize 30\nnodata_value -99\n",
         general + ": line 3, xllcorner \"inf\" is not a number."},
        {"ncols 0\nnrows 2\n" + tail, general + ": line 1, ncols \"0\" is not a positive count."},
        {"ncols 3000000000\nnrows 2\n" + tail,
         general + ": line 1, ncols \"3000000000\" is not an integer that a 32-bit value holds."},
        {"ncols 3\nnrows -2\n" + tail, general + ": line 2, nrows \"-2\" is not a positive count."},
        {"ncols 3\nnrows 2.5\n" + tail, general + ": line 2, nrows \"2.5\" is not an integer that a 32-bit value holds."},
        {"ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 0\nnodata_value -99\n",
         general + ": line 5, cellsize \"0\" is not positive."},
        {"ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\n", general + ": the file ends before header line 5 (\"cellsize\")."},
        {"ncols 3", general + ": the file ends before header line 2 (\"nrows\")."},
        {"", general + ": the file is empty."},
        {std::string(5000, 'x'), general + ": header line 1 is too long; this is not an ASCII grid."},
    };
    for (const auto& c : cases) {
        // Each case rewrites the same file, which is why the messages can be built from one name.
        WriteFileBytes(name, c.content);
        TQUELMInputFile in(name);
        std::string msg;
        EXPECT_FALSE(in.PrepareFileForReading(msg)) << c.content;
        EXPECT_EQ(msg, c.message);
        float v;
        // Asking for a value after a failed header must return false and not read from a file that
        // was never prepared.
        EXPECT_FALSE(in.GetNextNumber(v));
    }
    const std::string missing = dir.File("missing.asc");
    TQUELMInputFile in(missing);
    std::string msg;
    EXPECT_FALSE(in.PrepareFileForReading(msg));
    EXPECT_EQ(msg, "Error Reading Headers for data File " + Q(missing) + ": cannot open the file (No such file or directory).");

    // Without the argument the reason is shown.
    MessagesScope messages;
    // The same reader is prepared a second time: a failure leaves it able to try again, and the
    // reason is the same.
    EXPECT_FALSE(in.PrepareFileForReading());
    EXPECT_EQ(messages.log.Shown, std::vector<std::string>{msg});
}

TEST(AsciiGridReader, MalformedValues)
{
    // goodValues counts what was delivered before the failure. Overlong tokens are quoted with
    // their first 64 characters, and a seventh value is reported as the grid being full, without
    // its text being judged.
    const struct {
        std::string body;
        size_t goodValues;
        std::string reason;
    } cases[] = {
        {"1 2 3 4 x5 6", 4, "The value \"x5\" is not a number."},
        {"1 2 3 4 5", 5, "The file ends before the grid's last value (6 values)."},
        {"1 2 3 \r\n \r\n", 3, "The file ends before the grid's last value (6 values)."},
        {"1 2 3 4 5 1e39", 5, "The value 1E39 is beyond what a 32-bit value holds."},
        {"1 2 3 4 5 1,5", 5, "The value \"1,5\" is not a number."},
        {"1 2 nan 4 5 6", 2, "The value \"nan\" is not a number."},
        {"1 2 3 4 5 6.0.1", 5, "The value \"6.0.1\" is not a number."},
        {"1 " + std::string(100, '7'), 1, "The value \"" + std::string(64, '7') + "\" is not a number."},
        {"1 2 3 4 5 6 7", 6, "The grid's 6 values have all been read."},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string name = dir.File("g.asc");
        WriteFileBytes(name, Header32 + c.body);
        TQUELMInputFile in(name);
        ASSERT_TRUE(in.PrepareFileForReading());
        // The limit of 100 is beyond the six cells, so reading always runs into a failure and a
        // reason is set.
        EXPECT_EQ(ReadAll(in, 100).size(), c.goodValues) << c.body;
        // The reader counts only values it delivered; the faulty one is not included.
        EXPECT_EQ(in.ValuesRead(), static_cast<int64_t>(c.goodValues));
        EXPECT_EQ(in.ReadError(), c.reason);
    }
}

// --- binary raster, read --------------------------------------------------

TEST(BinaryRasterReader, HandAssembledFile)
{
    TempDir dir;
    const std::string name = dir.File("g.qub");
    // Any non-zero flag is a repeat; chains run across row ends.
    WriteFileBytes(name, Bytes()
                             .QubHeader(4, 3, 500000, 4100000.5, 2.5)
                             .U8(7).U16(5).F32(1.5f)
                             .Literal({2, -9999, 3})
                             .Repeat(4, 0)
                             .str());
    // The three chains hold 5 + 3 + 4 = 12 values for 4 x 3 cells. The first already reaches into
    // row 2, and the flag 7 must work as 1 does.
    TQUELMInputFile in(name);
    std::string msg;
    ASSERT_TRUE(in.PrepareFileForReading(msg)) << msg;
    EXPECT_EQ(in.ReadVersion, 1.0);
    EXPECT_EQ(in.fCol, 4);
    EXPECT_EQ(in.fRow, 3);
    EXPECT_EQ(in.fXLLCorner, 500000);
    EXPECT_EQ(in.fYLLCorner, 4100000.5);
    EXPECT_EQ(in.fCellSize, 2.5);
    // -9999 is the binary no-data value and is handed out as it stands.
    EXPECT_EQ(ReadAll(in, 100), (std::vector<float>{1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 2, -9999, 3, 0, 0, 0, 0}));
    EXPECT_EQ(in.ReadError(), "The grid's 12 values have all been read.");

    // Read again from the start.
    in.RestartValues();
    // The restart also lifts the end-of-grid failure, and the header need not be prepared again.
    EXPECT_EQ(ReadAll(in, 2), (std::vector<float>{1.5f, 1.5f}));
}

TEST(BinaryRasterReader, Versions)
{
    // Versions from 0.999 to 9.999 pass, while 0.998 and 10 do not. NaN needs its own case,
    // because each comparison with it is false and a test for too low or too high would let it
    // through.
    const struct {
        double version;
        bool accepted;
    } cases[] = {{0.998, false}, {0.999, true}, {1.0, true}, {9.999, true}, {10.0, false}, {-1, false}, {std::nan(""), false}};
    for (const auto& c : cases) {
        TempDir dir;
        const std::string name = dir.File("g.qub");
        // All but the version is valid, so a refusal can have no other cause.
        WriteFileBytes(name, Bytes().QubHeader(1, 1, 0, 0, 1, c.version).Repeat(1, 4).str());
        TQUELMInputFile in(name);
        std::string msg;
        EXPECT_EQ(in.PrepareFileForReading(msg), c.accepted) << c.version;
        if (!c.accepted) {
            EXPECT_EQ(msg, "Error Reading Version Number for data File " + Q(name));
        }
    }
}

TEST(BinaryRasterReader, MalformedHeaders)
{
    TempDir dir;
    const std::string name = dir.File("bad.QUB");
    const std::string general = "Error Reading Headers for data File " + Q(name);
    // An empty file is told apart from one cut short, here after 20 and after 5 of the 40 bytes.
    // Both counts are named even if only one is wrong.
    const struct {
        std::string content;
        std::string message;
    } cases[] = {
        {Bytes().QubHeader(3, 2, 0, 0, 1).str().substr(0, 20), general + ": the file ends inside its 40-byte header."},
        {"abcde", general + ": the file ends inside its 40-byte header."},
        {"", general + ": the file is empty."},
        {Bytes().QubHeader(-1, 2, 0, 0, 1).str(), general + ": ncols -1 and nrows 2 must both be positive."},
        {Bytes().QubHeader(3, 0, 0, 0, 1).str(), general + ": ncols 3 and nrows 0 must both be positive."},
        {Bytes().QubHeader(3, 2, 0, 0, 0).str(), general + ": the corner or the cell size is not a valid number."},
        {Bytes().QubHeader(3, 2, std::nan(""), 0, 1).str(), general + ": the corner or the cell size is not a valid number."},
    };
    for (const auto& c : cases) {
        WriteFileBytes(name, c.content);
        TQUELMInputFile in(name);
        std::string msg;
        EXPECT_FALSE(in.PrepareFileForReading(msg));
        EXPECT_EQ(msg, c.message);
    }
}

TEST(BinaryRasterReader, MalformedChains)
{
    // A new header for each case, since the calls that follow add their bytes to the object they
    // are made on.
    const auto header = [] { return Bytes().QubHeader(3, 2, 0, 0, 1); };
    // The grid has six cells. A chain that is too long is refused as a whole, so seven repeats
    // deliver nothing, but a literal cut short still gives the values that are there. What follows
    // the sixth value is not looked at, as the last case shows.
    const struct {
        std::string content;
        size_t goodValues;
        std::string reason;
    } cases[] = {
        {header().str(), 0, "The file ends where a chain of values should begin."},
        {header().Repeat(3, 1).str(), 3, "The file ends where a chain of values should begin."},
        {header().U8(1).str(), 0, "The file ends inside a chain's header."},
        {header().U8(1).U16(2).str(), 0, "The file ends inside a chain of values."},
        {header().Repeat(0, 1).str(), 0, "A chain holds no values (its count is 0)."},
        {header().Repeat(7, 1).str(), 0, "A chain of 7 values runs past the grid's last cell (6 values left)."},
        {header().Repeat(4, 1).Literal({1, 2, 3}).str(), 4,
         "A chain of 3 values runs past the grid's last cell (2 values left)."},
        {header().U8(0).U16(4).F32(1).F32(2).str(), 2, "The file ends inside a chain of values."},
        {header().Repeat(6, 1).Repeat(1, 2).str(), 6, "The grid's 6 values have all been read."},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string name = dir.File("g.qub");
        WriteFileBytes(name, c.content);
        TQUELMInputFile in(name);
        ASSERT_TRUE(in.PrepareFileForReading());
        EXPECT_EQ(ReadAll(in, 100).size(), c.goodValues) << c.reason;
        // The reason must fit the exact place: before a chain, inside its three header bytes or
        // inside its values.
        EXPECT_EQ(in.ReadError(), c.reason);
    }
}

TEST(BinaryRasterReader, LargeRoundTripThroughTheWriter)
{
    // 700 x 200 values in runs and literals: several 65535-value buffers and
    // many cache loads, read back value for value.
    TempDir dir;
    const std::string name = dir.File("big.qub");
    const int32_t nc = 700, nr = 200;
    // 140000 values, so more than two full buffers of 65535. Runs of up to 40 no-data cells
    // alternate with cells that step by 17 modulo 251 and so never equal their neighbour. Quarters
    // are exact in a float, which allows the plain comparison at the end.
    std::vector<float> values;
    for (int32_t r = 0; r < nr; ++r)
        for (int32_t c = 0; c < nc; ++c)
            values.push_back(c % 97 < 40 ? -9999.0f : static_cast<float>((r * 31 + c * 17) % 251) / 4.0f);
    WriteGrid(name, nc, nr, values, 10, 20, 5);
    TQUELMInputFile in(name);
    ASSERT_TRUE(in.PrepareFileForReading());
    EXPECT_EQ(in.fCol, nc);
    EXPECT_EQ(in.fRow, nr);
    EXPECT_EQ(ReadAll(in, int64_t{nc} * nr), values);
}

}  // namespace
}  // namespace quelm
