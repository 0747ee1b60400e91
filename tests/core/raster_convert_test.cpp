/*
 * Converts rasters between the ASCII grid and the binary QUB form in a temporary folder, then
 * compares the files written, the texts given back and the progress reported with what is
 * expected. ConvertToBinary tells its failures through shown messages, which MessagesScope
 * records, while ConvertToASCII puts its result into msg; the dropped-file calls wrap both and
 * yield one line for each file. Several cases put a file under the target name first, to see that
 * a stop or a declined prompt leaves it whole. The last case writes a grid with TQUELMOutputFile
 * and has gdalinfo read it as an outside judge.
 */
#include "core/raster_convert.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/raster_test_support.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::Bytes;
using test::ChooserScope;
using test::MessagesScope;
using test::ReadFileBytes;
using test::RecordingProgress;
using test::TempDir;
using test::WriteFileBytes;

// Follows the file system's own rules on case. WrongKinds needs a system that tells site.qub from
// site.QUB, or its source would count as a target.
bool Exists(const std::string& name) { return std::filesystem::exists(name); }

// The header as the writer spells it for a 3 x 2 grid: 100 becomes 1.00000000000000E+0002, with a
// blank in the sign's place, hence two blanks after the corner keys. It serves as expected output
// and also as the start of input files, so it must stay readable by the reader too.
const std::string AsciiHeader100 =
    "ncols 3\r\nnrows 2\r\nxllcorner  1.00000000000000E+0002\r\nyllcorner  2.00000000000000E+0002\r\n"
    "cellsize 30\r\nnodata_value -99\r\n";

TEST(RasterConversion, AsciiToBinaryAndBack)
{
    TempDir dir;
    const std::string dem = dir.File("dem.asc");
    // The source uses -9999 for no data while the ASCII writer uses -99, so the way back cannot
    // pass by merely copying the text.
    WriteFileBytes(dem, "ncols 3\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 30\nnodata_value -9999\n"
                        "1 -9999 2.5 \n-9999 -9999 7 \n");
    MessagesScope messages;
    RecordingProgress progress;
    TQUELMInputFile ascii(dem);
    ASSERT_TRUE(ConvertToBinary(ascii, progress));
    // The target keeps folder and base name and takes the extension in capitals.
    EXPECT_EQ(ascii.ConvertedFileN, dir.File("dem.QUB"));
    // No-data stays -9999 in the binary raster.
    EXPECT_EQ(ReadFileBytes(dir.File("dem.QUB")), Bytes()
                                                      .QubHeader(3, 2, 100, 200, 30)
                                                      .Literal({1, -9999, 2.5f})
                                                      .Repeat(2, -9999)
                                                      .Literal({7})
                                                      .str());
    EXPECT_EQ(progress.Starts, std::vector<ConversionKind>{ConversionKind::ToBinary});
    // One report for each row, made before the row is done: 0 / 2 gives 0 and 1 / 2 gives 50. No
    // closing 100 is sent; the finish call marks the end.
    EXPECT_EQ(progress.Percents, (std::vector<int>{0, 50}));
    EXPECT_EQ(progress.Finishes, 1);

    TQUELMInputFile binary(dir.File("dem.QUB"));
    std::string msg;
    ASSERT_TRUE(ConvertToASCII(binary, msg, progress)) << msg;
    // msg is filled on success as well, so a caller must go by the return value and not by whether
    // msg is empty.
    EXPECT_EQ(msg, "Successfully Converted " + dir.File("dem.QUB") + " to " + dir.File("dem.ASC"));
    EXPECT_EQ(binary.ConvertedFileN, dir.File("dem.ASC"));
    // And -99 in the ASCII grid, header and cells.
    EXPECT_EQ(ReadFileBytes(dir.File("dem.ASC")), AsciiHeader100 + "1 -99 2.5 \r\n-99 -99 7 \r\n");
    // The same recorder served both conversions, so its count adds up to two.
    EXPECT_EQ(progress.Finishes, 2);
    EXPECT_TRUE(messages.log.Shown.empty());
}

TEST(RasterConversion, LargeGridRoundTrip)
{
    // 400 x 200 integer cells with no-data strips: more than one 65535-value
    // buffer and many cache loads both ways.
    TempDir dir;
    const int32_t nc = 400, nr = 200;
    std::string in = "ncols 400\nnrows 200\nxllcorner 0\nyllcorner 0\ncellsize 1\nnodata_value -9999\n";
    // A zero corner has a blank in the sign's place too, and the exponent keeps its four digits.
    std::string out = "ncols 400\r\nnrows 200\r\nxllcorner  0.00000000000000E+0000\r\n"
                      "yllcorner  0.00000000000000E+0000\r\ncellsize 1\r\nnodata_value -99\r\n";
    for (int32_t r = 0; r < nr; ++r) {
        for (int32_t c = 0; c < nc; ++c) {
            // Columns 0 to 4 of every 17 hold no data, which gives runs of five equal values.
            const bool none = c % 17 < 5;
            // The whole-number division c / 5 holds a value for up to five columns: in row 0,
            // columns 10 to 14 are all 2. Repeats and changes thus mix in the binary chains.
            const int32_t v = (r * 7 + c / 5) % 13;
            in += none ? "-9999 " : std::to_string(v) + " ";
            out += none ? "-99 " : std::to_string(v) + " ";
        }
        in += "\n";
        out += "\r\n";
    }
    WriteFileBytes(dir.File("big.asc"), in);
    NoConversionProgress quiet;
    TQUELMInputFile ascii(dir.File("big.asc"));
    ASSERT_TRUE(ConvertToBinary(ascii, quiet));
    TQUELMInputFile binary(dir.File("big.QUB"));
    std::string msg;
    ASSERT_TRUE(ConvertToASCII(binary, msg, quiet)) << msg;
    // Comparing the full text shows that no value was lost, doubled or moved where a buffer or a
    // cache load ended.
    EXPECT_EQ(ReadFileBytes(dir.File("big.ASC")), out);
}

TEST(RasterConversion, WrongKinds)
{
    TempDir dir;
    const std::string asc = dir.File("dem.asc");
    WriteFileBytes(asc, AsciiHeader100 + "1 2 3 4 5 6 ");
    RecordingProgress progress;
    TQUELMInputFile a(asc);
    std::string msg;
    // The kind comes from the name, so a well-formed ASCII grid is refused here before its content
    // matters.
    EXPECT_FALSE(ConvertToASCII(a, msg, progress));
    EXPECT_EQ(msg, asc + " cannot be converted -- Must be an QUB file");

    const std::string qub = dir.File("site.qub");
    WriteFileBytes(qub, Bytes().QubHeader(1, 1, 0, 0, 1).Repeat(1, 1).str());
    TQUELMInputFile b(qub);
    EXPECT_FALSE(ConvertToBinary(b, progress));
    EXPECT_FALSE(Exists(dir.File("site.QUB")));
    // Both refusals come before the progress display is started, so there is nothing to finish
    // either.
    EXPECT_TRUE(progress.Starts.empty());
}

TEST(RasterConversion, ProgressByRowAndStop)
{
    TempDir dir;
    const std::string qub = dir.File("g.qub");
    // Three rows of two columns, stored as a single chain of six ones: the reports must follow the
    // rows and not the chains.
    WriteFileBytes(qub, Bytes().QubHeader(2, 3, 0, 0, 1).Repeat(6, 1).str());
    {
        RecordingProgress progress;
        TQUELMInputFile in(qub);
        std::string msg;
        ASSERT_TRUE(ConvertToASCII(in, msg, progress));
        // Trunc(r / rows * 100) at the first column of each row.
        EXPECT_EQ(progress.Percents, (std::vector<int>{0, 33, 66}));
    }
    // Kept as the reference for the next block, which converts the same source again and must
    // leave this result untouched.
    const std::string converted = test::ReadFileBytes(dir.File("g.ASC"));
    {
        RecordingProgress progress;
        progress.StopAtCall = 2;
        TQUELMInputFile in(qub);
        std::string msg;
        EXPECT_FALSE(ConvertToASCII(in, msg, progress));
        EXPECT_EQ(msg, "");  // a stop says nothing
        // A start is matched by a finish even when the conversion is stopped; otherwise a progress
        // display would stay open.
        EXPECT_EQ(progress.Finishes, 1);
        // No half-written grid left behind, and the grid it would have
        // replaced kept whole.
        EXPECT_EQ(test::ReadFileBytes(dir.File("g.ASC")), converted);
        // Two entries are g.qub and g.ASC. A temporary file left by the stopped conversion would
        // make a third.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
    }
    {
        const std::string asc = dir.File("h.asc");
        WriteFileBytes(asc, AsciiHeader100 + "1 2 3 4 5 6 ");
        RecordingProgress progress;
        progress.StopAtCall = 2;
        // ConvertToBinary has no msg argument, so silence after a stop has to be checked on the
        // shown messages.
        MessagesScope messages;
        TQUELMInputFile in(asc);
        EXPECT_FALSE(ConvertToBinary(in, progress));
        EXPECT_TRUE(messages.log.Shown.empty());
        EXPECT_EQ(progress.Finishes, 1);
        EXPECT_FALSE(Exists(dir.File("h.QUB")));
    }
}

TEST(RasterConversion, ReadErrorsNameTheCell)
{
    TempDir dir;
    const std::string qub = dir.File("cut.qub");
    // The header promises six cells but the chain holds three. Row 1 is complete, so the first
    // missing value is row 2, column 1, both counted from one.
    WriteFileBytes(qub, Bytes().QubHeader(3, 2, 0, 0, 1).Repeat(3, 1).str());
    RecordingProgress progress;
    TQUELMInputFile in(qub);
    std::string msg;
    EXPECT_FALSE(ConvertToASCII(in, msg, progress));
    EXPECT_EQ(msg, "Error Reading " + qub + " File.  Row:2; Col:1.  The file ends where a chain of values should begin.");
    EXPECT_FALSE(Exists(dir.File("cut.ASC")));
    EXPECT_EQ(progress.Finishes, 1);

    const std::string asc = dir.File("bad.asc");
    // The fault is the third token, which is row 1, column 3. The numbers after it are good, yet
    // the conversion ends there.
    WriteFileBytes(asc, AsciiHeader100 + "1 2 x 4 5 6 ");
    MessagesScope messages;
    TQUELMInputFile a(asc);
    EXPECT_FALSE(ConvertToBinary(a, progress));
    EXPECT_EQ(messages.log.Shown,
              std::vector<std::string>{"Error Reading " + asc + " File.  Row:1; Col:3.  The value \"x\" is not a number."});
    EXPECT_FALSE(Exists(dir.File("bad.QUB")));
}

TEST(RasterConversion, NeverOverwritesItsSource)
{
    TempDir dir;
    const std::string asc = dir.File("dem.asc");
    const std::string original = AsciiHeader100 + "1 2 3 4 5 6 ";
    WriteFileBytes(asc, original);
    WriteFileBytes(dir.File("dem.QUB"), "existing");
    MessagesScope messages;
    messages.log.Answer = MsgAnswer::No;
    // Declining to replace dem.QUB leads to the chooser, which here answers with the source
    // itself. Writing there would destroy the grid while it is being read, so the choice must be
    // refused.
    ChooserScope chooser([&](const RasterSaveDialog&) -> std::optional<std::string> { return asc; });
    NoConversionProgress quiet;
    TQUELMInputFile in(asc);
    EXPECT_FALSE(ConvertToBinary(in, quiet));
    EXPECT_EQ(messages.log.Shown,
              std::vector<std::string>{"Error writing header for " + asc + ": it is the file being converted."});
    // Both files must survive: the source that was chosen and the target that was declined.
    EXPECT_EQ(ReadFileBytes(asc), original);
    EXPECT_EQ(ReadFileBytes(dir.File("dem.QUB")), "existing");
}

// --- dropped files --------------------------------------------------------

TEST(DroppedFiles, BinaryAndAsciiTogether)
{
    TempDir dir;
    const std::string site = dir.File("site.qub");
    const std::string dem = dir.File("dem.asc");
    WriteFileBytes(site, Bytes().QubHeader(3, 2, 100, 200, 30).Repeat(6, 2).str());
    WriteFileBytes(dem, AsciiHeader100 + "1 2 3 4 5 6 ");
    RecordingProgress progress;
    std::vector<std::string> lines;
    // The callback gets its lines in the order of the list, whatever direction each file takes.
    ConvertDroppedFiles({site, dem}, progress, [&](const std::string& line) { lines.push_back(line); });
    // The two directions word success differently: to ASCII names the target as well, to binary
    // names the source alone.
    EXPECT_EQ(lines, (std::vector<std::string>{"Successfully Converted " + site + " to " + dir.File("site.ASC"),
                                                "Successfully Converted " + dem}));
    EXPECT_EQ(ReadFileBytes(dir.File("site.ASC")), AsciiHeader100 + "2 2 2 \r\n2 2 2 \r\n");
    EXPECT_EQ(ReadFileBytes(dir.File("dem.QUB")),
              Bytes().QubHeader(3, 2, 100, 200, 30).Literal({1, 2, 3, 4, 5, 6}).str());
    EXPECT_EQ(progress.Starts, (std::vector<ConversionKind>{ConversionKind::ToASCII, ConversionKind::ToBinary}));
}

TEST(DroppedFiles, NotARaster)
{
    TempDir dir;
    const std::string notes = dir.File("notes.txt");
    WriteFileBytes(notes, "shopping list\nbread\n");
    const std::string fake = dir.File("fake.qub");
    // The text is longer than the 40-byte header, so the file fails on its version number and not
    // for being short.
    WriteFileBytes(fake, "not a raster at all, just some text that is long enough");
    MessagesScope messages;
    NoConversionProgress quiet;
    // A name without a .qub extension is taken for an ASCII grid, so the text file gets as far as
    // the missing ncols key. The reason is shown as a message and the line says only that it
    // failed; for a binary file the line itself carries the reason.
    EXPECT_EQ(ConvertDroppedFile(notes, quiet), "ERROR Converting " + notes);
    EXPECT_EQ(messages.log.Shown,
              std::vector<std::string>{"Data File \"" + notes + "\" Does Not Include \"ncols\" identifier"});
    EXPECT_EQ(ConvertDroppedFile(fake, quiet), "Error Reading Version Number for data File \"" + fake + "\"");
    EXPECT_FALSE(Exists(dir.File("notes.QUB")));
    EXPECT_FALSE(Exists(dir.File("fake.ASC")));
}

TEST(DroppedFiles, DecliningToReplaceEndsOnlyThatFile)
{
    TempDir dir;
    const std::string dem = dir.File("dem.asc");
    const std::string site = dir.File("site.qub");
    const std::string other = dir.File("other.qub");
    WriteFileBytes(dem, AsciiHeader100 + "1 2 3 4 5 6 ");
    WriteFileBytes(dir.File("dem.QUB"), "existing");
    WriteFileBytes(site, Bytes().QubHeader(3, 2, 100, 200, 30).Repeat(6, 2).str());
    WriteFileBytes(dir.File("site.ASC"), "existing");
    WriteFileBytes(other, Bytes().QubHeader(3, 2, 100, 200, 30).Repeat(6, 3).str());
    MessagesScope messages;
    messages.log.Answer = MsgAnswer::No;
    ChooserScope chooser([](const RasterSaveDialog&) -> std::optional<std::string> { return std::nullopt; });
    NoConversionProgress quiet;
    std::vector<std::string> lines;
    ConvertDroppedFiles({dem, site, other}, quiet, [&](const std::string& line) { lines.push_back(line); });
    // Each declined file yields a line and the loop goes on: dem fails on its way to binary, site
    // on its way to ASCII, and other is converted.
    EXPECT_EQ(lines, (std::vector<std::string>{"ERROR Converting " + dem, "No Alternative Filename Chosen",
                                                "Successfully Converted " + other + " to " + dir.File("other.ASC")}));
    // One message for two refusals: it belongs to dem, since the reason for site went into its
    // line.
    EXPECT_EQ(messages.log.Shown, std::vector<std::string>{"No Alternative Filename Chosen"});
    EXPECT_EQ(ReadFileBytes(dir.File("dem.QUB")), "existing");
    EXPECT_EQ(ReadFileBytes(dir.File("site.ASC")), "existing");
    EXPECT_EQ(ReadFileBytes(dir.File("other.ASC")), AsciiHeader100 + "3 3 3 \r\n3 3 3 \r\n");
}

// --- an independent reader of our ASCII grids -----------------------------

std::string RunCommand(const std::string& command)
{
    std::string output;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    // An empty text holds none of the keys searched for, so a pipe that cannot be opened fails the
    // checks that follow.
    if (!pipe) return output;
    std::array<char, 4096> buf{};
    size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) output.append(buf.data(), n);
    ::pclose(pipe);
    return output;
}

// The number after `key` up to the end of its line, or NaN when absent.
double ValueAfter(const std::string& text, const std::string& key)
{
    const auto at = text.find(key);
    // NaN compares unequal to every number, so a missing statistic fails its check without an
    // exception.
    if (at == std::string::npos) return std::nan("");
    const auto start = at + key.size();
    // Without a line end the find gives npos, and substr then stops at the end of the text. For
    // "STATISTICS_MEAN=6.7" the part converted is "6.7".
    return std::stod(text.substr(start, text.find('\n', start) - start));
}

TEST(AsciiGridWithGdal, SizeGeotransformNoDataAndStatistics)
{
    // The tool is optional: without it the case is skipped and does not fail.
    if (std::system("command -v gdalinfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "gdalinfo is not installed";
    TempDir dir;
    const std::string name = dir.File("grid.asc");
    {
        TQUELMOutputFile out(4, 3, 500000, 4100000, 30, name);
        ASSERT_TRUE(out.WriteHeader(false));
        // All values are halves or whole numbers, which a float and the six-digit text hold
        // exactly, so the statistics can be checked closely.
        const float values[12] = {1, 2.5f, -99, 4, 5, 6, 7, 8, -99, 10, 11, 12.5f};
        for (int i = 0; i < 12; ++i) {
            out.WriteNextNumber(values[i], i == 11);
            if (i % 4 == 3) out.CR();
        }
        // The file must be complete on disk before another program opens it.
        out.Close();
    }
    // Error output is joined in, so that a failure of the tool appears in the text printed with
    // each check.
    const std::string info = RunCommand("gdalinfo -stats '" + name + "' 2>&1");
    EXPECT_NE(info.find("Driver: AAIGrid"), std::string::npos) << info;
    EXPECT_NE(info.find("Size is 4, 3"), std::string::npos) << info;
    // The origin is the upper-left corner: yllcorner + 3 rows x 30.
    EXPECT_NE(info.find("Origin = (500000.000000000000000,4100090.000000000000000)"), std::string::npos) << info;
    // The height is negative because rows run from north to south.
    EXPECT_NE(info.find("Pixel Size = (30.000000000000000,-30.000000000000000)"), std::string::npos) << info;
    // If the two -99 cells were counted as data, the minimum below would be -99 and not 1.
    EXPECT_NE(info.find("NoData Value=-99"), std::string::npos) << info;
    // Ten valid cells: 1 + 2.5 + 4 + ... + 12.5 = 67, mean 6.7; the sum of
    // squares 574.5 gives a standard deviation of sqrt(57.45 - 44.89).
    EXPECT_DOUBLE_EQ(ValueAfter(info, "STATISTICS_MINIMUM="), 1.0) << info;
    EXPECT_DOUBLE_EQ(ValueAfter(info, "STATISTICS_MAXIMUM="), 12.5);
    EXPECT_NEAR(ValueAfter(info, "STATISTICS_MEAN="), 6.7, 1e-9);
    EXPECT_NEAR(ValueAfter(info, "STATISTICS_STDDEV="), std::sqrt(57.45 - 44.89), 1e-9);
}

}  // namespace
}  // namespace quelm
