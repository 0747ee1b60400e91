/*
 * Checks the text form in which SLR series are saved and loaded, down to the exact bytes, the
 * error messages and the state left behind. `TwoSeries` and `TwoSeriesText` are the same data as
 * objects and as file text, so a change to one needs the matching change in the other. `Altered`
 * damages one line of that text to provoke a given reader error. The tests work in temporary
 * directories, and some count the directory's entries to show that a save leaves nothing extra
 * there.
 */
#include "core/slr_series_file.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/item_stream.h"
#include "support/file_size_limit.h"
#include "support/record_streams.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

std::vector<TTimeSerSLR> TwoSeries()
{
    // `bay` differs from the defaults in each field and has a negative rise; the second series is
    // left at its defaults, which the expected text spells out as "New SLR Scenario", 1990, no
    // records and TRUE.
    TTimeSerSLR bay;
    bay.Name = "Bay: high";  // a colon in a value is the value's
    bay.BaseYear = 2000;
    bay.RunNow = false;
    bay.SLRArr = {{2050, 0.25}, {2100, -1.5}};
    return {bay, TTimeSerSLR()};
}

// The order of lines is part of the format: NYears comes before RunNow, and the records follow
// RunNow. A real number that is not negative has a space where the minus sign would be, as in "
// 2.5" against "-1.5"; integers have none.
const char* const TwoSeriesText =
    "ReadVersionNum: 6.99100000000000E+0000\r\n"
    "NTimeSerSLR:2\r\n"
    "Name:Bay: high\r\n"
    "BaseYear:2000\r\n"
    "NYears:2\r\n"
    "RunNow:FALSE\r\n"
    "SLRArr[i].Year:2050\r\n"
    "SLRArr[i].Value: 2.50000000000000E-0001\r\n"
    "SLRArr[i].Year:2100\r\n"
    "SLRArr[i].Value:-1.50000000000000E+0000\r\n"
    "Name:New SLR Scenario\r\n"
    "BaseYear:1990\r\n"
    "NYears:0\r\n"
    "RunNow:TRUE\r\n";

TEST(SLRSeriesFile, SavedAndLoadedAgainGivesTheSameSeries)
{
    TempDir dir;
    const std::string fn = dir.File("scenarios.QUELMSLR");
    SaveSLRSeriesFile(fn, TwoSeries());
    EXPECT_EQ(ReadFileBytes(fn), TwoSeriesText);
    EXPECT_EQ(LoadSLRSeriesFile(fn), TwoSeries());

    // This save goes over the longer file just written, so the byte comparison also shows that
    // none of the old text remains. A count of 0 loads as an empty list, not as an error.
    SaveSLRSeriesFile(fn, {});
    EXPECT_EQ(ReadFileBytes(fn), "ReadVersionNum: 6.99100000000000E+0000\r\nNTimeSerSLR:0\r\n");
    EXPECT_TRUE(LoadSLRSeriesFile(fn).empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file left";
}

TEST(SLRSeriesFile, TheItemModeIsPutBackAfterEveryLoadAndSave)
{
    TempDir dir;
    const std::string fn = dir.File("s.QUELMSLR");
    // An item stream is already active when the file functions run. They have to switch to text
    // for their own work and then give back this stream and the non-text mode, or later items of
    // the caller would go to the wrong place.
    TMemoryStream outer;
    ItemStreamScope scope(outer);
    SaveSLRSeriesFile(fn, TwoSeries());
    EXPECT_FALSE(TSText);
    EXPECT_EQ(GlobalTS, &outer);
    // The count "x" makes the load throw after the file has been opened, so the checks below cover
    // the error path as well as the normal one.
    WriteFileBytes(fn, "ReadVersionNum: 6.991\r\nNTimeSerSLR:x\r\n");
    test::MessageRecorder messages;
    EXPECT_THROW(LoadSLRSeriesFile(fn), QuelmError);
    EXPECT_FALSE(TSText);
    EXPECT_EQ(GlobalTS, &outer);
    EXPECT_EQ(GlobalFile.Reader, nullptr);
    EXPECT_EQ(GlobalFile.Writer, nullptr);
}

// Replaces line `line` (1-based) of the saved file by `text`, or cuts the file
// before it when `text` is null.
std::string Altered(int line, const char* text)
{
    auto lines = test::TextLines(TwoSeriesText);
    if (text)
        lines[static_cast<size_t>(line - 1)] = text;
    else
        lines.resize(static_cast<size_t>(line - 1));
    return test::JoinLines(lines);
}

TEST(SLRSeriesFile, AFileThatCannotBeReadIsRefusedWithTheReadersMessageAndLine)
{
    TempDir dir;
    const std::string fn = dir.File("bad.QUELMSLR");
    // Each expected message is the reader's own text followed by this sentence, which names the
    // file.
    const std::string tail = "\nThe SLR scenarios of \"" + fn + "\" were not loaded.";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {Altered(3, "Nme:Bay"), "Text Read Name Mismatch, Line 3 Expecting Variable \"Name\"; read variable \"Nme\""},
        {Altered(1, "ReadVersion: 6.991"),
         "Text Read Name Mismatch, Line 1 Expecting Variable \"ReadVersionNum\"; read variable \"ReadVersion\""},
        {Altered(9, nullptr),
         "Unexpected end of file \"" + fn + "\", Line 9 Expecting Variable \"SLRArr[i].Year\""},
        {Altered(8, "SLRArr[i].Value: 0,25"), "Integer Conversion Error, Line 8"},
        {Altered(4, "BaseYear:19x0"), "Integer Conversion Error, Line 4"},
        {Altered(2, "NTimeSerSLR:-1"), "Error reading \"NTimeSerSLR\": the count -1 is negative, Line 2"},
        // Each series takes at least 34 bytes; 240 bytes follow this line (7 x 34 = 238).
        {Altered(2, "NTimeSerSLR:8"), "Error reading \"NTimeSerSLR\": the count 8 is more than the file holds, Line 2"},
        {Altered(2, "NTimeSerSLR:3"), "Unexpected end of file \"" + fn + "\", Line 15 Expecting Variable \"Name\""},
        // Each record takes at least 35 bytes; 199 bytes follow this line (5 x 35 = 175).
        {Altered(5, "NYears:6"), "Error reading \"NYears\": the count 6 is more than the file holds, Line 5"},
        {Altered(5, "NYears:2000000000"),
         "Error reading \"NYears\": the count 2000000000 is more than the file holds, Line 5"},
    };
    for (const auto& c : cases) {
        WriteFileBytes(fn, c.text);
        test::MessageRecorder messages;  // the integer reader also shows what it could not read
        try {
            LoadSLRSeriesFile(fn);
            // Without this a load that succeeds would pass unnoticed, since the message is
            // compared only in the handler.
            ADD_FAILURE() << "loaded: " << c.message;
        } catch (const QuelmError& e) {
            EXPECT_EQ(e.what(), c.message + tail);
        }
    }

    try {
        LoadSLRSeriesFile(dir.File("none.QUELMSLR"));
        ADD_FAILURE() << "loaded a missing file";
    } catch (const QuelmError& e) {
        EXPECT_NE(std::string(e.what()).find(dir.File("none.QUELMSLR")), std::string::npos) << e.what();
    }
}

TEST(SLRSeriesFile, TheShortestLinesPassTheCountChecks)
{
    TempDir dir;
    const std::string fn = dir.File("short.QUELMSLR");
    // Exactly the 34 bytes of one series follow "NTimeSerSLR:1".
    WriteFileBytes(fn, "ReadVersionNum:6.991\nNTimeSerSLR:1\nName:\nBaseYear:0\nNYears:0\nRunNow:\n");
    // The empty Name and RunNow values must replace the defaults, "New SLR Scenario" and TRUE,
    // with "" and false.
    auto series = LoadSLRSeriesFile(fn);
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series[0].Name, "");
    EXPECT_FALSE(series[0].RunNow);

    // The same limit for records: 17 bytes for the shortest year line and 18 for the value line
    // make 35, so two need 70 of the 78 bytes after NYears.
    WriteFileBytes(fn, "ReadVersionNum:6.991\nNTimeSerSLR:1\nName:\nBaseYear:0\nNYears:2\nRunNow:\n"
                       "SLRArr[i].Year:1\nSLRArr[i].Value:1\nSLRArr[i].Year:2\nSLRArr[i].Value:2\n");
    series = LoadSLRSeriesFile(fn);
    ASSERT_EQ(series.size(), 1u);
    EXPECT_EQ(series[0].SLRArr, (TSRArray{{1, 1.0}, {2, 2.0}}));
}

TEST(SLRSeriesFile, AFailedSaveKeepsTheOldFile)
{
    TempDir dir;
    const std::string fn = dir.File("kept.QUELMSLR");
    SaveSLRSeriesFile(fn, TwoSeries());
    std::vector<TTimeSerSLR> many(1, TwoSeries()[0]);
    // One record takes 62 bytes here, so the save passes the 16384-byte limit after roughly 260 of
    // the 2000 records, well after writing has begun.
    many[0].SLRArr.assign(2000, TSRecord{2100, 1.0});  // about 120 kB
    try {
        // The limit lives only inside the try block, so it has ended before the old file is read
        // back.
        test::ScopedFileSizeLimit limit(16384);  // a disk that fills part way
        SaveSLRSeriesFile(fn, many);
        ADD_FAILURE() << "saved";
    } catch (const QuelmError& e) {
        EXPECT_NE(std::string(e.what()).find("The SLR scenarios were not saved; \"" + fn + "\" is as it was before."),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(ReadFileBytes(fn), TwoSeriesText);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file left";

    // Here no file can be created at all, so the save fails at its start instead of part way, and
    // it must still report a QuelmError.
    EXPECT_THROW(SaveSLRSeriesFile("/proc/kept.QUELMSLR", TwoSeries()), QuelmError);
}

}  // namespace
}  // namespace quelm
