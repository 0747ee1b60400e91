// The infrastructure layers in a run: codes per step, road sums, the checks
// before a run and the output tables, read back with pyshp and ogrinfo.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "core/infrastructure.h"
#include "core/shared_routines.h"
#include "engine/simulation.h"
#include "platform/dbase/dbase_table.h"
#include "platform/dbase/shape_file.h"
#include "support/dbf_tools.h"
#include "support/recording_messages.h"
#include "support/site_rasters.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace quelm {
namespace {

using test::HaveOgrinfo;
using test::HavePyshp;
using test::MessageRecorder;
using test::PyshpTable;
using test::ReadFileBytes;
using test::TempDir;

TEST(InfrastructureCodes, EveryMapValueHasItsCodeAndItsRoadSum)
{
    for (int v = 0; v < 256; ++v) {
        const std::set<int> kept = {0, 30, 60, 90, 120, 150};
        const int expected = kept.count(v) ? v : v == 8 ? 30 : v == 7 ? 253 : v == 5 ? 252 : 255;
        EXPECT_EQ(InundationCode(static_cast<uint8_t>(v)), expected) << v;
    }
    const std::pair<int, int> sums[] = {{30, 1}, {60, 2},  {90, 3},  {120, 4},  {150, 5}, {255, 6},
                                        {0, 7},  {254, 8}, {253, 9}, {252, 10}, {1, 10}};
    for (const auto& [code, index] : sums) EXPECT_EQ(RoadSumIndex(static_cast<uint8_t>(code)), index) << code;
}

// A run grid of 3 rows by 4 columns of 30 m with one output site over the
// left half and a raster output site 1 over the bottom row, and a road layer
// of four pieces:
//   0 at (0, 0), in a basin that floods in step 3 only;
//   1 at (1, 1), saline open water from the start (omitted from the table);
//   2 at (2, 3), of length 0;
//   3 at (2, 0), never flooded.
class RoadSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::SetReadGrid(sim, 3, 4, 30);
        TOutputSite2& os = sim.Site.AddOutputSite();
        os.SaveRec = {0, 0, 1, 2};
        sim.Site.MaxROS = 1;
        sim.ScaleCalcs();
        sim.ROSArray = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
        sim.SaveROSArea = false;  // area 0: every cell, not only the raster output site
        sim.NTimeSteps = 1;       // as a run started at once leaves it
        sim.MaxYear = 2100;
        sim.TimeStep = 25;
        roads = new TRoadInfrastructure(&sim);
        sim.RoadsInf.emplace_back(roads);
        roads->IDName = "Shore roads";
        roads->RoadData = Pieces();
    }

    static std::vector<LineRec> Pieces()
    {
        const auto piece = [](int32_t row, int32_t col, double length) {
            LineRec r;
            r.Row = row;
            r.Col = col;
            r.LineLength = length;
            return r;
        };
        return {piece(0, 0, 30), piece(1, 1, 42.5), piece(2, 3, 0), piece(2, 0, 15)};
    }

    // Steps 0 (initial condition), 1 (time zero), 2 and 3: every cell above
    // the water (2) but the saline water of piece 1 (8), and the basin of
    // piece 0 flooding every 30 days in step 3.
    void RunSteps(int steps = 4)
    {
        roads->InitializeRoadVars();
        sim.RoadSums.assign(static_cast<size_t>(sim.NumOutputAreas()), RoadArray{});
        for (int32_t t = 0; t < steps; ++t) {
            sim.TStepIter = t;
            sim.TimeZero = t == 1;
            sim.ShortProjRun = t == 0 ? "T0" : "S1_" + std::to_string(1985 + 25 * t);
            sim.Inund_Arr.assign(12, 2);
            sim.Inund_Arr[5] = 8;
            if (t == 3) sim.Inund_Arr[0] = 30;
            sim.InundFreqCheck = true;
            ASSERT_TRUE(roads->CalcAllRoadsInundation());
            roads->UpdateRoadSums(t, sim.RoadSums, sim.NumOutputAreas());
        }
    }

    TQUELM_Simulation sim{false};
    TRoadInfrastructure* roads = nullptr;
};

TEST_F(RoadSteps, ABasinFloodingInOneStepHasItsCodeInThatStepOnly)
{
    RunSteps();
    EXPECT_EQ(roads->RoadData[0].InundFreq, (std::vector<uint8_t>{255, 255, 255, 30, 0, 0, 0, 0}));
    EXPECT_EQ(roads->RoadData[1].InundFreq[2], 30);
    EXPECT_FALSE(roads->RoadData[0].Omit);
    EXPECT_TRUE(roads->RoadData[1].Omit);  // flooded every 30 days at time zero
    EXPECT_EQ(roads->ProjRunStrArr[3], "S1_2060");
    // The arrays hold the run's rows although the stored step count is 1.
    EXPECT_EQ(roads->RoadData[0].InundFreq.size(), static_cast<size_t>(sim.ComputeNumRows()));
}

TEST_F(RoadSteps, RoadSumsCountEveryPieceWithALengthInItsAreas)
{
    RunSteps();
    // Four steps: the basin piece 3 times not inundated and once every 30
    // days; the omitted piece still counts; the piece of length 0 never.
    const RoadArray& all = sim.RoadSums[0];
    EXPECT_NEAR(all[0], 4 * (0.030 + 0.0425 + 0.015), 1e-12);
    EXPECT_NEAR(all[1], 0.030 + 4 * 0.0425, 1e-12);
    EXPECT_NEAR(all[6], 3 * 0.030 + 4 * 0.015, 1e-12);
    EXPECT_EQ(all[7] + all[8] + all[9] + all[10] + all[2] + all[3] + all[4] + all[5], 0);
    // The output site (columns 0 and 1) holds pieces 0, 1 and 3; the raster
    // output site (row 2) pieces 2 and 3.
    EXPECT_NEAR(sim.RoadSums[1][0], all[0], 1e-12);
    EXPECT_NEAR(sim.RoadSums[2][0], 4 * 0.015, 1e-12);
    EXPECT_EQ(roads->RoadData[2].OutSites, (std::vector<bool>{true, false, true}));
    std::vector<RoadArray> tooFew(2);
    EXPECT_THROW(roads->UpdateRoadSums(1, tooFew, 3), RangeError);
    sim.TStepIter = 99;
    EXPECT_THROW(roads->CalcAllRoadsInundation(), RangeError);
}

TEST_F(RoadSteps, WithoutAnInundationMapThePiecesAreNotInitialized)
{
    roads->InitializeRoadVars();
    sim.Inund_Arr.clear();
    sim.InundFreqCheck = true;  // as after a pass that made no map
    sim.TStepIter = 1;
    ASSERT_TRUE(roads->CalcAllRoadsInundation());
    EXPECT_EQ(roads->RoadData[0].InundFreq[1], 0);
    EXPECT_EQ(InundText(roads->RoadData[0].InundFreq[1]), "not initialized");
}

// ---------------------------------------------------------------------------
// Checks before a run and the output tables

// The layer's files: a line shapefile of one shape per piece, its table with
// one record per piece (or none), and a projection file.
void WriteLayerFiles(const TempDir& dir, int pieces, int records)
{
    std::vector<ShapeToWrite> shapes;
    for (int i = 0; i < pieces; ++i) shapes.push_back({{{{30.0 * i, 0}, {30.0 * i + 30, 0}}}, {}});
    WriteShapefile(dir.File("roads.shp"), ShapeKind::Line, {}, shapes);
    DbfTable t = DbfTable::Create(dir.File("roads.dbf"), {{"NAME", 'C', 16, 0}, {"CLASS", 'N', 3, 0}});
    for (int i = 0; i < records; ++i) {
        t.WriteString(i, 0, "Road " + std::to_string(i + 1));
        t.WriteInteger(i, 1, 4);
    }
    t.Close();
    test::WriteFileBytes(dir.File("roads.prj"), "LOCAL_CS[\"bay\"]");
}

class RoadTables : public RoadSteps {
protected:
    void SetUp() override
    {
        RoadSteps::SetUp();
        WriteLayerFiles(dir, 4, 4);
        roads->InputFName = dir.File("roads.shp");
        sim.OutputFileN = dir.File("bay.csv");
        sim.Complete_RunRec = false;
        sim.WriteRunRecordFile();
    }
    std::string RunRecord() const { return ReadFileBytes(sim.RunRecordFileName); }
    std::string MessagesText() const
    {
        std::string all;
        for (const auto& m : messages.Shown) all += m.Text + "\n";
        return all;
    }
    TempDir dir;
    MessageRecorder messages;
};

TEST_F(RoadTables, TheOutputTableAndItsShapeFilesAreCopiedUnderTheRunsName)
{
    ASSERT_TRUE(roads->CheckValid());
    ASSERT_TRUE(roads->CreateOutputDBF());
    const std::string out = dir.File("roads_" + sim.RunTime + ".dbf");
    EXPECT_EQ(roads->OutputFName, out);
    for (const char* ext : {".dbf", ".shp", ".shx", ".prj"})
        EXPECT_EQ(ReadFileBytes(ChangeFileExt(out, ext)), ReadFileBytes(dir.File(std::string("roads") + ext))) << ext;
    EXPECT_FALSE(fs::exists(ChangeFileExt(out, ".qpj")));
    EXPECT_NE(RunRecord().find("\"Output DBF Written:\" " + out), std::string::npos) << RunRecord();
    // A second run in the same second keeps the first one's table.
    TRoadInfrastructure again(&sim);
    again.RoadData = roads->RoadData;
    again.InputFName = roads->InputFName;
    ASSERT_TRUE(again.CreateOutputDBF());
    EXPECT_EQ(again.OutputFName, dir.File("roads_" + sim.RunTime + "_2.dbf"));
    EXPECT_EQ(ReadFileBytes(again.OutputFName), ReadFileBytes(dir.File("roads.dbf")));

    // Runs that start together: each claims a table of its own. (Without a
    // run record here: the layers share one simulation, and so its record.)
    sim.RunRecordFileName.clear();
    std::vector<std::unique_ptr<TRoadInfrastructure>> together;
    for (int i = 0; i < 6; ++i) {
        together.push_back(std::make_unique<TRoadInfrastructure>(&sim));
        together.back()->RoadData = roads->RoadData;
        together.back()->InputFName = roads->InputFName;
    }
    std::vector<std::thread> runs;
    std::vector<char> ok(together.size());
    for (size_t i = 0; i < together.size(); ++i)
        runs.emplace_back([&, i] { ok[i] = together[i]->CreateOutputDBF(); });
    for (std::thread& t : runs) t.join();
    std::set<std::string> names;
    for (size_t i = 0; i < together.size(); ++i) {
        EXPECT_TRUE(ok[i]) << i;
        names.insert(together[i]->OutputFName);
        EXPECT_EQ(ReadFileBytes(together[i]->OutputFName), ReadFileBytes(dir.File("roads.dbf"))) << i;
    }
    EXPECT_EQ(names.size(), together.size()) << "no two runs share a table";
}

TEST_F(RoadTables, EveryScenarioRunAddsItsStepColumns)
{
    ASSERT_TRUE(roads->CreateOutputDBF());
    RunSteps();
    ASSERT_TRUE(roads->WriteRoadDBF(4));
    // The second run's labels are too long for a field name.
    for (int t = 1; t < 4; ++t)
        roads->ProjRunStrArr[static_cast<size_t>(t)] = "S2_" + std::to_string(1985 + 25 * t) + "_PA_ND";
    ASSERT_TRUE(roads->WriteRoadDBF(4));
    const std::string record = RunRecord();
    EXPECT_NE(record.find("step \"S2_2035_PA_ND\" in field \"S2_2035_PA\""), std::string::npos) << record;
    if (!HavePyshp()) GTEST_SKIP() << "python3-pyshp is not installed";
    EXPECT_EQ(PyshpTable(roads->OutputFName),
              (std::vector<std::string>{"NAME:C:16:0 CLASS:N:3:0 S1_2010:N:3:0 S1_2035:N:3:0 S1_2060:N:3:0 "
                                        "S2_2010_PA:N:3:0 S2_2035_PA:N:3:0 S2_2060_PA:N:3:0",
                                        "Road 1|4|255|255|30|255|255|30", "Road 2|4|-99|-99|-99|-99|-99|-99",
                                        "Road 3|4|255|255|255|255|255|255", "Road 4|4|255|255|255|255|255|255"}));
    if (!HaveOgrinfo()) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    const std::string listing = test::OgrListing(ChangeFileExt(roads->OutputFName, ".shp"));
    EXPECT_NE(listing.find("Feature Count: 4"), std::string::npos) << listing;
    EXPECT_NE(listing.find("S1_2060 (Integer) = 30"), std::string::npos) << listing;
    EXPECT_NE(listing.find("LINESTRING (90 0,120 0)"), std::string::npos) << listing;
}

TEST_F(RoadTables, AnEmptyTableGetsOneRecordPerPiece)
{
    WriteLayerFiles(dir, 4, 0);
    ASSERT_TRUE(roads->CheckValid());
    ASSERT_TRUE(roads->CreateOutputDBF());
    RunSteps(2);
    ASSERT_TRUE(roads->WriteRoadDBF(2));
    const DbfTable t = DbfTable::Open(roads->OutputFName);
    EXPECT_EQ(t.RecordCount(), 4);
    EXPECT_EQ(t.ReadInteger(0, 2), 255);
    EXPECT_EQ(t.ReadInteger(1, 2), -99);
}

TEST_F(RoadTables, ALayerThatCannotRunIsRefusedWithItsReason)
{
    struct Case {
        const char* what;
        std::function<void()> spoil;
        const char* words;
    } cases[] = {
        {"no pieces", [&] { roads->RoadData.clear(); },
         "Error, Roads Layer \"Shore roads\" has no attached roads data."},
        {"piece outside", [&] { roads->RoadData[2].Col = 4; },
         "Error, Roads Layer \"Shore roads\": road piece 3 (row 2, column 4) lies outside the run grid of 3 rows and 4 "
         "columns."},
        {"other table", [&] { WriteLayerFiles(dir, 4, 3); }, "holds 3 records, but the layer has 4 road pieces"},
        {"no table", [&] { fs::remove(dir.File("roads.dbf")); },
         "Error, Data File for Infrastructure Layer \"Shore roads\" does not exist. ("},
    };
    for (const Case& c : cases) {
        roads->RoadData = Pieces();
        WriteLayerFiles(dir, 4, 4);
        c.spoil();
        messages.Shown.clear();
        EXPECT_FALSE(roads->CheckValid()) << c.what;
        EXPECT_NE(MessagesText().find(c.words), std::string::npos) << c.what << ": " << MessagesText();
    }
}

// Answers the open-file dialog with a file, once.
class Locator final : public UserMessages {
public:
    void Show(MsgKind, const std::string&) override {}
    MsgAnswer Ask(MsgKind, const std::string&, MsgButtons, MsgAnswer d) override { return d; }
    std::optional<std::string> AskOpenFileName(const OpenFileQuestion& q) override
    {
        Titles.push_back(q.Title);
        return std::exchange(Answer, std::nullopt);
    }
    std::optional<std::string> Answer;
    std::vector<std::string> Titles;
};

TEST_F(RoadTables, TheUserCanLocateAMissingTable)
{
    fs::create_directory(dir.File("moved"));
    fs::rename(dir.File("roads.dbf"), dir.File("moved/roads.dbf"));
    auto locator = std::make_unique<Locator>();
    Locator& l = *locator;
    l.Answer = dir.File("moved/roads.dbf");
    auto previous = SetMessages(std::move(locator));
    const bool valid = roads->CheckValid();
    const auto mine = SetMessages(std::move(previous));  // l lives as long as mine
    EXPECT_TRUE(valid);
    EXPECT_EQ(roads->InputFName, dir.File("moved/roads.dbf"));
    EXPECT_EQ(l.Titles, (std::vector<std::string>{"roads.dbf does not exist, please locate this dbf file."}));
}

TEST_F(RoadTables, FailedCopiesAndMissingTablesAreReported)
{
    // A folder where the copy of the index would go.
    fs::create_directory(dir.File("roads_" + sim.RunTime + ".shx"));
    ASSERT_TRUE(roads->CreateOutputDBF());
    EXPECT_NE(MessagesText().find("is written without it"), std::string::npos) << MessagesText();
    EXPECT_NE(RunRecord().find("\"Output file not copied:\" " + dir.File("roads.shx")), std::string::npos);
    fs::remove(roads->OutputFName);
    RunSteps(2);
    EXPECT_FALSE(roads->WriteRoadDBF(2));
    EXPECT_NE(MessagesText().find("Error:  DBF File " + roads->OutputFName + " does not exist"), std::string::npos);
    // The input table itself gone: the run gets no output table.
    fs::remove(dir.File("roads.dbf"));
    EXPECT_FALSE(roads->CreateOutputDBF());
}

// ---------------------------------------------------------------------------
// Whole runs

class InfrastructureRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WriteAsc(dir.File("dem.asc"), 3, 4, std::vector<double>(12, 1.5), 30);
        test::WriteAsc(dir.File("nwi.asc"), 3, 4, std::vector<double>(12, 2), 30);
        test::WriteAsc(dir.File("slope.asc"), 3, 4, std::vector<double>(12, 0.5), 30);
        sim.ElevFileN = dir.File("dem.asc");
        sim.NWIFileN = dir.File("nwi.asc");
        sim.SLPFileN = dir.File("slope.asc");
        sim.OutputFileN = dir.File("out.csv");
        sim.Site.ReadRows = 3;
        sim.Site.ReadCols = 4;
        sim.Site.ReadScale = 30;
        sim.Site.GlobalSite.NWI_Photo_Date = 2010;
        sim.Site.GlobalSite.DEM_date = 2010;
        sim.Site.GlobalSite.GTideRange = 1.2;
        sim.Site.GlobalSite.SaltElev = 0.8;
        sim.QA_Tools = false;
        sim.Complete_RunRec = false;
        sim.IPCC_Scenarios.fill(false);
        sim.Fixed_Scenarios[0] = true;
        sim.Prot_To_Run.fill(false);
        sim.Prot_To_Run[NoProtect] = sim.Prot_To_Run[ProtAll] = true;
        WriteLayerFiles(dir, 4, 4);
        auto roads = std::make_unique<TRoadInfrastructure>(&sim);
        roads->IDName = "Shore roads";
        roads->InputFName = dir.File("roads.shp");
        for (int i = 0; i < 4; ++i) {
            LineRec r;
            r.Row = 1;
            r.Col = i;
            r.LineLength = 30;
            roads->RoadData.push_back(r);
        }
        sim.RoadsInf.push_back(std::move(roads));
        auto points = std::make_unique<TPointInfrastructure>(&sim);
        points->IDName = "Wells";
        points->InputFName = dir.File("wells.shp");
        PointRec p;
        p.Row = 2;
        p.Col = 3;
        points->InfPointData = {p};
        WriteShapefile(dir.File("wells.shp"), ShapeKind::Point, {}, {{{{{105, 15}}}, {}}});
        DbfTable t = DbfTable::Create(dir.File("wells.dbf"), {{"ID", 'N', 4, 0}});
        t.WriteInteger(0, 0, 7);
        t.Close();
        sim.PointInf.push_back(std::move(points));
    }
    std::vector<std::string> OutputTables(const std::string& stem) const
    {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(dir.Path())) {
            const std::string name = e.path().filename().string();
            if (name.rfind(stem + "_", 0) == 0 && e.path().extension() == ".dbf") found.push_back(e.path().string());
        }
        return found;
    }
    TempDir dir;
    MessageRecorder messages;
    TQUELM_Simulation sim{false};
};

TEST_F(InfrastructureRun, EachRunAddsItsStepsAndTheRoadSumsReachTheSummary)
{
    sim.ExecuteRun();
    ASSERT_FALSE(sim.UserStop);
    const std::vector<std::string> roadTables = OutputTables("roads");
    ASSERT_EQ(roadTables.size(), 1u);
    const DbfTable t = DbfTable::Open(roadTables[0]);
    // Two runs of five steps each (time zero in 2010, then 2035 .. 2100).
    ASSERT_EQ(t.FieldCount(), 2 + 10);
    EXPECT_EQ(t.Fields()[2].Name, "S1_2010");
    EXPECT_EQ(t.Fields()[6].Name, "S1_2100");
    EXPECT_EQ(t.Fields()[7].Name, "S2_2010_PA");
    EXPECT_EQ(t.RecordCount(), 4);
    const std::set<int> codes = {-99, 0, 30, 60, 90, 120, 150, 252, 253, 254, 255};
    for (int r = 0; r < 4; ++r)
        for (int f = 2; f < t.FieldCount(); ++f) EXPECT_TRUE(codes.count(t.ReadInteger(r, f))) << r << " " << f;
    // The second run's columns hold its codes as the layer kept them.
    const TRoadInfrastructure& roads = *sim.RoadsInf[0];
    for (int r = 0; r < 4; ++r) {
        const LineRec& piece = roads.RoadData[static_cast<size_t>(r)];
        for (int k = 1; k <= 5; ++k)
            EXPECT_EQ(t.ReadInteger(r, 6 + k), piece.Omit ? -99 : piece.InundFreq[static_cast<size_t>(k)]) << r << k;
    }
    EXPECT_EQ(roads.ProjRunStrArr[5], "S2_2100_PA");
    ASSERT_EQ(OutputTables("wells").size(), 1u);
    EXPECT_EQ(DbfTable::Open(OutputTables("wells")[0]).FieldCount(), 1 + 10);
    EXPECT_TRUE(fs::exists(ChangeFileExt(roadTables[0], ".shp")));
    // Four pieces of 30 m in every row of the summary.
    const int32_t n = sim.Categories.NCats();
    for (int32_t t = 0; t <= sim.TStepIter; ++t)
        EXPECT_NEAR(sim.Summary[0][static_cast<size_t>(t)][static_cast<size_t>(n + 10)], 0.12, 1e-12) << t;
    const std::string record = ReadFileBytes(sim.RunRecordFileName);
    EXPECT_NE(record.find("\"Output DBF Written:\" " + roadTables[0]), std::string::npos) << record;
}

TEST_F(InfrastructureRun, ALayerOutsideTheGridEndsTheRunBeforeAnything)
{
    sim.PointInf[0]->InfPointData[0].Row = 3;
    sim.ExecuteRun();
    EXPECT_TRUE(sim.UserStop);
    EXPECT_TRUE(sim.Summary.empty());
    EXPECT_EQ(OutputTables("wells").size(), 0u);
    EXPECT_EQ(OutputTables("roads").size(), 1u);  // made before the point layer was checked
    ASSERT_FALSE(messages.Shown.empty());
    EXPECT_EQ(
        messages.Shown.back().Text,
        "Error, Infrastructure Layer \"Wells\": point 1 (row 3, column 3) lies outside the run grid of 3 rows and "
        "4 columns.");
}

}  // namespace
}  // namespace quelm
