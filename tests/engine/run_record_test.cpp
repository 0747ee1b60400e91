/*
 * Checks the run record, the text file that WriteRunRecordFile creates for a run: its name, its
 * lines and what later calls append. The fixture saves a simulation and loads it again, so that it
 * has a file name from which the record's name and the input files' folder follow.
 * WriteRunRecordFile has to come first, since it sets RunRecordFileName and RunTime, which the
 * tests use to find the file that AppendRunRecord and AppendFileInfo extend.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/simulation.h"
#include "support/record_streams.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::TextLines;
using test::WriteFileBytes;

// The blank at the end belongs to the line, as it does in kEnd: the tests compare whole lines, so
// dropping it would break the match.
const std::string kMarker =
    "---------------- ALL QUELM PARAMETERS SHOWN BELOW.  CLIP BELOW THIS LINE TO READ INTO QUELM AS TXT FILE  "
    "---------------- ";
const std::string kEnd = "---------------- END OF PRE-MODEL-RUN LOG FILE  ---------------- ";

TEST(RunRecord, TimeStampPattern)
{
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so tm_mon 2 is March. The stamp leaves the
    // month unpadded but writes day, hour, minute and second with two digits, on a 24-hour clock.
    t.tm_year = 2025 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    EXPECT_EQ(RunTimeStamp(t), "2025-3-05_(14.07.09)");
    t.tm_mon = 11;
    t.tm_mday = 25;
    t.tm_hour = 0;
    EXPECT_EQ(RunTimeStamp(t), "2025-12-25_(00.07.09)");
}

class RunRecordFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir.Path() / "runs");
        fn = (dir.Path() / "runs" / "bay.QUELM6").string();
        WriteFileBytes((dir.Path() / "runs" / "dem.asc").string(), "ncols 1\n");
        WriteFileBytes((dir.Path() / "slope.asc").string(), "ncols 1\n");
        TQUELM_Simulation s(false);
        // The three names cover a file beside the simulation, one in the parent folder written
        // with a backslash, and one that does not exist.
        s.ElevFileN = "dem.asc";
        s.SLPFileN = "..\\slope.asc";
        s.NWIFileN = "missing.asc";
        s.SimName = "Bay";
        s.Save(fn);
        sim = TQUELM_Simulation::Load(fn);
        ASSERT_TRUE(sim);
    }
    TempDir dir;
    std::string fn;
    std::unique_ptr<TQUELM_Simulation> sim;
};

TEST_F(RunRecordFiles, HeaderInputFilesAndTheWholeSimulation)
{
    sim->Changed = true;
    sim->WriteRunRecordFile();
    const std::string runs = (dir.Path() / "runs").string();
    EXPECT_EQ(sim->RunRecordFileName, runs + "/bay_" + sim->RunTime + ".txt");
    EXPECT_TRUE(sim->Changed) << "writing the record is not a save";

    const auto lines = TextLines(ReadFileBytes(sim->RunRecordFileName));
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0].rfind("QUELM 6.7.1 beta Run at ", 0), 0u);
    EXPECT_EQ(lines[1], "QUELM File Version 6.99 Build 6.7.0248");
    // Only the start of such a line is compared, up to the opening bracket, because the details
    // inside belong to the file just written.
    EXPECT_EQ(lines[2].rfind("\"QUELM6 File Name:\" " + fn + "     (", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "EXTERNAL DATA SUMMARY");
    EXPECT_EQ(lines[5].rfind("\"DEM File:\" " + runs + "/dem.asc     (", 0), 0u) << lines[5];
    EXPECT_EQ(lines[6].rfind("\"SLOPE File:\" " + dir.Path().string() + "/slope.asc     (", 0), 0u) << lines[6];
    EXPECT_EQ(lines[6].back(), ')');
    EXPECT_EQ(lines[7], "") << "the missing categories raster has no line";
    EXPECT_EQ(lines[8], kMarker);
    EXPECT_EQ(lines[9], "ReadVersionNum: 6.99100000000000E+0000");
    const auto end = std::find(lines.begin(), lines.end(), kEnd);
    ASSERT_NE(end, lines.end());
    EXPECT_EQ(*(end - 1), "");
    EXPECT_EQ(end + 1, lines.end());

    // The lines between the marker and the empty line load as a parameter file.
    const std::string clip = dir.File("clip.txt");
    WriteFileBytes(clip, test::JoinLines({lines.begin() + 9, end - 1}));
    const auto back = TQUELM_Simulation::Load(clip);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->SimName, "Bay");
    EXPECT_EQ(test::StoreText(dir, [&](TStream* ts) { back->Save(ts); }),
              test::StoreText(dir, [&](TStream* ts) { sim->Save(ts); }));
}

TEST_F(RunRecordFiles, WithoutTheCompleteRecordTheEndLineFollowsTheSummary)
{
    sim->Complete_RunRec = false;
    sim->WriteRunRecordFile();
    const auto lines = TextLines(ReadFileBytes(sim->RunRecordFileName));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8], kEnd);

    EXPECT_TRUE(sim->AppendRunRecord({"\"Output\": x", ""}));
    const auto more = TextLines(ReadFileBytes(sim->RunRecordFileName));
    ASSERT_EQ(more.size(), 11u);
    EXPECT_EQ(more[9], "\"Output\": x");

    sim->AppendFileInfo("Output CSV Written", "dem.asc");
    sim->AppendFileInfo("Output CSV Written", "no-such-file.csv");
    const auto last = TextLines(ReadFileBytes(sim->RunRecordFileName));
    // Two calls add one line, 11 + 1 = 12: a file that does not exist is passed over without an
    // entry.
    ASSERT_EQ(last.size(), 12u);
    EXPECT_EQ(last[11].rfind("\"Output CSV Written:\" ", 0), 0u) << last[11];
}

// Two runs of one simulation in the same second (two programs, or a quick
// second run) never share a record: the later one takes the next free name.
TEST_F(RunRecordFiles, ARecordNeverReplacesAnotherOfTheSameSecond)
{
    sim->Complete_RunRec = false;
    std::vector<std::string> names, times;
    for (int k = 0; k < 3; ++k) {
        sim->WriteRunRecordFile();
        names.push_back(sim->RunRecordFileName);
        times.push_back(sim->RunTime);
        // The appended line marks which write a file came from. If a later record replaced the
        // first, names[0] would end in "record 2" and not "record 0".
        sim->AppendRunRecord({"record " + std::to_string(k)});
    }
    for (int k = 0; k < 3; ++k) {
        const std::string& name = names[static_cast<size_t>(k)];
        EXPECT_EQ(name.rfind((dir.Path() / "runs").string() + "/bay_" + times[static_cast<size_t>(k)], 0), 0u) << name;
        EXPECT_EQ(TextLines(ReadFileBytes(name)).back(), "record " + std::to_string(k)) << name;
    }
    EXPECT_NE(names[0], names[1]);
    EXPECT_NE(names[1], names[2]);
    if (times[0] == times[2]) {  // all in one second, as they almost always are
        const std::string stem = (dir.Path() / "runs").string() + "/bay_" + times[0];
        // The suffix starts at _2 and goes into the file name only; RunTime stays the plain stamp,
        // which is why the three times can be equal.
        EXPECT_EQ(names, (std::vector<std::string>{stem + ".txt", stem + "_2.txt", stem + "_3.txt"}));
    }
}

TEST_F(RunRecordFiles, AnalysesWriteNoRecordAndANeverSavedSimulationWritesBesideItsOutputs)
{
    sim->RunUncertainty = true;
    sim->WriteRunRecordFile();
    EXPECT_TRUE(sim->RunRecordFileName.empty());

    TQUELM_Simulation fresh(false);
    // With no file of its own, the simulation names the record after the output file: result.csv
    // leads to result_ and the time stamp in the same folder.
    fresh.OutputFileN = (dir.Path() / "out" / "result.csv").string();
    std::filesystem::create_directories(dir.Path() / "out");
    fresh.Complete_RunRec = false;
    fresh.WriteRunRecordFile();
    EXPECT_EQ(fresh.RunRecordFileName, (dir.Path() / "out").string() + "/result_" + fresh.RunTime + ".txt");
    EXPECT_TRUE(std::filesystem::exists(fresh.RunRecordFileName));

    // With neither a saved file nor an output name there is nowhere to write. The failure is shown
    // as a message, and RunRecordFileName stays empty.
    TQUELM_Simulation nameless(false);
    test::MessageRecorder messages;
    nameless.WriteRunRecordFile();
    EXPECT_TRUE(nameless.RunRecordFileName.empty());
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].Text.rfind("Error writing Run-Record File", 0), 0u);
}

}  // namespace
}  // namespace quelm
