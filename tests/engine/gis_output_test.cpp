#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <utility>

#include "core/progress.h"
#include "core/raster_files.h"
#include "engine/gis_output.h"
#include "engine/simulation.h"
#include "support/file_size_limit.h"
#include "support/record_streams.h"
#include "support/recording_messages.h"
#include "support/run_command.h"
#include "support/site_rasters.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::MessageRecorder;
using test::ReadFileBytes;
using test::SmallSite;
using test::WriteFileBytes;

constexpr double X = -99;  // no data in every output raster

// ---------------------------------------------------------------------------
// GDAL as the independent reader of our ASCII grids.

bool HaveGdal() { return std::system("gdalinfo --version >/dev/null 2>&1") == 0; }

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// gdalinfo -json without blanks and line breaks.
std::string GdalInfo(const std::string& file)
{
    std::string json;
    for (const char c : test::RunCommand("gdalinfo -json " + Quoted(file) + " 2>/dev/null"))
        if (c != ' ' && c != '\n' && c != '\r') json += c;
    return json;
}

// The values of the grid in row-major order, top row first, as GDAL reads them.
std::vector<double> GdalValues(const std::string& file)
{
    std::vector<double> values;
    std::istringstream in(test::RunCommand("gdal_translate -q -of XYZ " + Quoted(file) + " /vsistdout/ 2>/dev/null"));
    double x, y, z;
    while (in >> x >> y >> z) values.push_back(z);
    return values;
}

// Our own reader for the binary rasters, which GDAL does not know.
std::vector<double> QubValues(const std::string& file, TQUELMInputFile& in)
{
    std::vector<double> values;
    std::string err;
    if (!in.PrepareFileForReading(err)) {
        ADD_FAILURE() << err;
        return values;
    }
    for (int64_t i = 0; i < in.CellCount(); ++i) {
        float v = 0;
        if (!in.GetNextNumber(v)) {
            ADD_FAILURE() << in.ReadError();
            break;
        }
        values.push_back(v);
    }
    return values;
}

void ExpectValues(const std::vector<double>& got, const std::vector<double>& expected, const std::string& what)
{
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-5) << what << ": cell " << i / 4 << "," << i % 4;
}

int32_t CatOfCode(const TQUELM_Simulation& s, int code)
{
    for (int32_t i = 0; i < s.Categories.NCats(); ++i)
        if (s.Categories.GetCat(i).GISNumber == code) return i;
    throw std::runtime_error("no category with code " + std::to_string(code));
}

// The small site of 2 x 4 cells of 10 m, lower-left corner 0,0, read at the
// highest optimisation: (0,1) ocean, (0,2) blank, (0,3) developed dry land
// and (1,1) estuarine water read as template cells (without datum correction);
// the four other cells are set by hand:
//   (0,0) code 8, elevation 1.0, slope tangent 0.2, datum 0.3, salinity 12.5
//   (1,0) code 2, elevation 7.5, datum 0.25
//   (1,2) code 6, elevation 0.4, slope tangent 0.1, datum 0.25, salinity 30
//   (1,3) code 2 over 6 m at 5.0 and code 8 over 4 m at 3.0, datum 0.5
// The global subsite's datum correction is 0.25 and its sea level 0.1 m.
class GISRasters : public ::testing::Test {
protected:
    void SetUp() override
    {
        site.Read(2);
        TQUELM_Simulation& s = site.sim;
        for (const auto& [row, col] : {std::pair{0, 1}, {0, 2}, {0, 3}, {1, 1}}) {
            CompressedCell c;
            ASSERT_TRUE(s.RetCellMatrix(row, col, c)) << row << "," << col << " is a template cell";
        }
        const auto cell = [&](int code, float elev, float tanSlope, float datum, float sal30) {
            CompressedCell c;
            c.Cats = {CatOfCode(s, code), -99, -99};
            c.MinElevs = {elev, 999, 999};
            c.Widths = {10, 0, 0};
            c.TanSlope = tanSlope;
            c.MTLminusNAVD = datum;
            c.Sal[3] = sal30;
            return c;
        };
        s.SetA(0, 0, cell(8, 1.0f, 0.2f, 0.3f, 12.5f));
        s.SetA(1, 0, cell(2, 7.5f, 0, 0.25f, -999));
        s.SetA(1, 2, cell(6, 0.4f, 0.1f, 0.25f, 30));
        CompressedCell two = cell(2, 5.0f, 0, 0.5f, -999);
        two.Cats[1] = CatOfCode(s, 8);
        two.MinElevs[1] = 3.0f;
        two.Widths = {6, 4, 0};
        s.SetA(1, 3, two);

        s.Site.GlobalSite.NewSL = 0.1;
        s.Inund_Arr = {30, 60, 90, 120, 150, 2, 4, 9};
        s.OutputFileN = site.dir.File("out.run");
        s.Year = 2050;
        s.ScenIter = 1;
        s.IPCCSLRate = Scen_A1B;
        s.IPCCSLEst = Est_Mean;
        s.SaveGIS = true;
    }
    std::string Base() const { return site.dir.File("out_run, 2050, Scenario A1B Mean "); }

    SmallSite site;
};

const std::vector<double> kCategories = {8, 19, X, 1, 2, 17, 6, 2};
const std::vector<double> kElevMTL = {2.0, -1.5, X, 8, 7.5, -1.5, 0.9, 3.0};
const std::vector<double> kElevNAVD88 = {2.4, -1.15, X, 8.35, 7.85, -1.15, 1.25, 3.6};
const std::vector<double> kSalinity = {12.5, X, X, X, X, X, 30, X};
const std::vector<double> kInund = {1, 2, 3, 4, 5, 6, 7, X};

TEST_F(GISRasters, EveryKindReadByGdal)
{
    if (!HaveGdal()) GTEST_SKIP() << "gdalinfo is not installed";
    TQUELM_Simulation& s = site.sim;
    s.SaveElevsGIS = s.SaveSalinityGIS = s.SaveInundGIS = true;
    ASSERT_TRUE(s.Save_GIS_Files());

    const struct {
        std::string suffix;
        const std::vector<double>* values;
    } kinds[] = {{"", &kCategories},
                 {"_ELEVS_NAVD88", &kElevNAVD88},
                 {"_SALINITY_30D_HIGH", &kSalinity},
                 {"_Inund_Freq", &kInund}};
    for (const auto& k : kinds) {
        const std::string file = Base() + k.suffix + "_GIS.ASC";
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        const std::string info = GdalInfo(file);
        EXPECT_NE(info.find("\"driverShortName\":\"AAIGrid\""), std::string::npos) << info;
        EXPECT_NE(info.find("\"size\":[4,2]"), std::string::npos) << info;
        // Upper-left corner 0, 20 (two rows of 10 m above the lower-left corner 0, 0), 10 m cells.
        EXPECT_NE(info.find("\"geoTransform\":[0.0,10.0,0.0,20.0,0.0,-10.0]"), std::string::npos) << info;
        EXPECT_NE(info.find("\"noDataValue\":-99.0"), std::string::npos) << info;
        ExpectValues(GdalValues(file), *k.values, k.suffix);
    }

    s.SaveElevGISMTL = true;
    s.SaveSalinityGIS = s.SaveInundGIS = false;
    ASSERT_TRUE(s.Save_GIS_Files());
    ExpectValues(GdalValues(Base() + "_ELEVS_MTL_GIS.ASC"), kElevMTL, "MTL");
}

TEST_F(GISRasters, BinaryRasters)
{
    TQUELM_Simulation& s = site.sim;
    s.SaveElevsGIS = s.SaveSalinityGIS = s.SaveInundGIS = s.SaveBinaryGIS = true;
    ASSERT_TRUE(s.Save_GIS_Files());
    for (const auto& [suffix, values] : {std::pair{std::string(""), &kCategories},
                                         {std::string("_ELEVS_NAVD88"), &kElevNAVD88},
                                         {std::string("_SALINITY_30D_HIGH"), &kSalinity},
                                         {std::string("_Inund_Freq"), &kInund}}) {
        const std::string file = Base() + suffix + "_GIS.QUB";
        TQUELMInputFile in(file);
        ExpectValues(QubValues(file, in), *values, suffix);
        EXPECT_EQ(in.fCol, 4);
        EXPECT_EQ(in.fRow, 2);
        EXPECT_EQ(in.fXLLCorner, 0);
        EXPECT_EQ(in.fYLLCorner, 0);
        EXPECT_EQ(in.fCellSize, 10);
    }
}

TEST_F(GISRasters, UnknownDatumOfUntrackedCellsWithADatumRaster)
{
    if (!HaveGdal()) GTEST_SKIP() << "gdalinfo is not installed";
    TQUELM_Simulation& s = site.sim;
    s.VDFileN = "vdatum.asc";  // its values for untracked cells were not kept
    s.SaveElevsGIS = true;
    ASSERT_TRUE(s.Save_GIS_Files());
    ExpectValues(GdalValues(Base() + "_ELEVS_NAVD88_GIS.ASC"), {2.4, X, X, X, 7.85, X, 1.25, 3.6}, "NAVD88");
}

TEST_F(GISRasters, OnlyRasterOutputSitesWithSaveROSArea)
{
    if (!HaveGdal()) GTEST_SKIP() << "gdalinfo is not installed";
    TQUELM_Simulation& s = site.sim;
    s.ROSArray = {1, 0, 0, 0, 0, 0, 0, 2};
    s.SaveElevsGIS = s.SaveInundGIS = true;
    s.SaveElevGISMTL = true;
    s.SaveROSArea = true;
    ASSERT_TRUE(s.Save_GIS_Files());
    ExpectValues(GdalValues(Base() + "_GIS.ASC"), {8, X, X, X, X, X, X, 2}, "categories");
    ExpectValues(GdalValues(Base() + "_ELEVS_MTL_GIS.ASC"), {2.0, X, X, X, X, X, X, 3.0}, "elevations");
    ExpectValues(GdalValues(Base() + "_Inund_Freq_GIS.ASC"), {1, X, X, X, X, X, X, X}, "inundation");

    // Without SaveROSArea every cell counts, raster output sites or not.
    s.SaveROSArea = false;
    ASSERT_TRUE(s.Save_GIS_Files());
    ExpectValues(GdalValues(Base() + "_GIS.ASC"), kCategories, "categories");
}

TEST_F(GISRasters, InitialConditionNameAndRunRecordLines)
{
    TQUELM_Simulation& s = site.sim;
    s.Year = 0;
    s.RunRecordFileName = site.dir.File("record.txt");
    WriteFileBytes(s.RunRecordFileName, "");
    s.SaveInundGIS = true;
    ASSERT_TRUE(s.Save_GIS_Files());
    const std::string cats = site.dir.File("out_run, Initial Condition _GIS.ASC");
    const std::string inund = site.dir.File("out_run, Initial Condition _Inund_Freq_GIS.ASC");
    const auto lines = test::TextLines(ReadFileBytes(s.RunRecordFileName));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("\"Spatial Data Written:\" " + cats + "     (", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("\"Spatial Data Written:\" " + inund + "     (", 0), 0u) << lines[1];
    EXPECT_EQ(ProgForm().ProgressLabel.Caption, "Writing GIS Output :");
}

size_t FilesIn(const std::filesystem::path& dir)
{
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
}

TEST_F(GISRasters, AStopKeepsTheExistingRasterAndLeavesNoPartialFile)
{
    TQUELM_Simulation& s = site.sim;
    const std::string file = Base() + "_GIS.ASC";
    WriteFileBytes(file, "the raster of an earlier run");
    const size_t before = FilesIn(site.dir.Path());
    ProgForm().RequestHalt();
    EXPECT_FALSE(s.Save_GIS_Files());
    EXPECT_EQ(ReadFileBytes(file), "the raster of an earlier run");
    EXPECT_EQ(FilesIn(site.dir.Path()), before);
}

TEST_F(GISRasters, AnErrorKeepsTheExistingRasterAndNamesTheFinalFile)
{
    MessageRecorder messages;
    TQUELM_Simulation& s = site.sim;
    CompressedCell c = s.RetA(1, 3);
    c.TanSlope = std::nanf("");  // an elevation that an ASCII grid cannot hold
    s.SetA(1, 3, c);
    s.SaveElevsGIS = s.SaveElevGISMTL = true;
    const std::string file = Base() + "_ELEVS_MTL_GIS.ASC";
    WriteFileBytes(file, "the raster of an earlier run");
    const size_t before = FilesIn(site.dir.Path());
    EXPECT_FALSE(s.Save_GIS_Files());
    EXPECT_EQ(ReadFileBytes(file), "the raster of an earlier run");
    EXPECT_EQ(FilesIn(site.dir.Path()), before + 1) << "only the category raster, written first, is new";
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_NE(messages.Shown[0].Text.find(file), std::string::npos) << messages.Shown[0].Text;
    EXPECT_EQ(messages.Shown[0].Text.find(".saving"), std::string::npos) << messages.Shown[0].Text;
}

TEST_F(GISRasters, ARasterThatCannotBeCreatedStopsTheRun)
{
    MessageRecorder messages;
    TQUELM_Simulation& s = site.sim;
    s.OutputFileN = site.dir.File("missing/out.run");
    EXPECT_FALSE(s.Save_GIS_Files());
    ASSERT_EQ(messages.Shown.size(), 1u);
    const std::string file = site.dir.File("missing/out_run, 2050, Scenario A1B Mean _GIS.ASC");
    EXPECT_EQ(messages.Shown[0].Text,
              "Error writing header for " + file + ": Cannot create file \"" + file + "\". No such file or directory");
}

// ---------------------------------------------------------------------------
// Single-raster exports.

TEST_F(GISRasters, SaveRasterOfEveryKind)
{
    if (!HaveGdal()) GTEST_SKIP() << "gdalinfo is not installed";
    TQUELM_Simulation& s = site.sim;
    s.Site.GlobalSite.GTideRange = 1.2;
    CompressedCell c = s.RetA(0, 0);
    c.ProtDikes = c.ElevDikes = true;
    c.D2MLLW = 35.5f;
    s.SetA(0, 0, c);
    c = s.RetA(1, 0);
    c.ProtDikes = true;
    s.SetA(1, 0, c);
    c = s.RetA(1, 3);
    c.D2MHHW = 12;
    s.SetA(1, 3, c);

    s.ClassicDike = false;
    const struct {
        int kind;
        std::vector<double> values;
    } kinds[] = {
        // Non-classic dikes: the dike's crest in the datum it was read in (the
        // cell's 1.0 m above MTL plus its datum correction of 0.3 m), -5 for
        // other dikes, 0 without; the blank cell no data.
        {RasterDikes, {1.3, 0, X, 0, -5, 0, 0, 0}},
        {RasterCategories, kCategories},
        {RasterElevations, kElevMTL},
        {RasterTideRange, {1.2, 1.2, 1.2, 1.2, 1.2, 1.2, 1.2, 1.2}},
        {RasterInundFreq, kInund},
        {RasterD2MLLW, {35.5, X, X, X, X, X, X, X}},
        {RasterD2MHHW, {X, X, X, X, X, X, X, 12}},
    };
    for (const auto& k : kinds) {
        const std::string file = site.dir.File("export" + std::to_string(k.kind) + ".asc");
        ASSERT_TRUE(s.SaveRaster(file, k.kind)) << k.kind;
        ExpectValues(GdalValues(file), k.values, "kind " + std::to_string(k.kind));
    }
    s.ClassicDike = true;
    const std::string dikes = site.dir.File("dikes.asc");
    ASSERT_TRUE(s.SaveRaster(dikes, RasterDikes));
    ExpectValues(GdalValues(dikes), {1, 0, X, 0, 1, 0, 0, 0}, "classic dikes");
    EXPECT_THROW(s.SaveRaster(dikes, 8), RangeError);
}

TEST_F(GISRasters, SaveRasterWarnsBeforeReplacingAndAsksForAMissingName)
{
    MessageRecorder messages;
    TQUELM_Simulation& s = site.sim;
    const std::string file = site.dir.File("cats.qub");
    WriteFileBytes(file, "old");
    ASSERT_TRUE(s.SaveRaster(file, RasterCategories));
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].Kind, MsgKind::Warning);
    EXPECT_EQ(messages.Shown[0].Text, "Please Backup Original File Before Continuing");
    TQUELMInputFile in(file);
    ExpectValues(QubValues(file, in), kCategories, "binary export");

    // No name and no answer from the dialog.
    messages.Shown.clear();
    std::string asked;
    auto previous = SetRasterFileNameChooser([&](const RasterSaveDialog& d) -> std::optional<std::string> {
        asked = d.Title;
        return std::nullopt;
    });
    EXPECT_FALSE(s.SaveRaster("", RasterCategories));
    EXPECT_EQ(asked, "Select File to Save Raster Output");
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].Text, "File Not Saved.");

    // A name from the dialog.
    SetRasterFileNameChooser([&](const RasterSaveDialog&) -> std::optional<std::string> {
        return site.dir.File("chosen.asc");
    });
    EXPECT_TRUE(s.SaveRaster("", RasterElevations));
    EXPECT_TRUE(std::filesystem::exists(site.dir.File("chosen.asc")));
    SetRasterFileNameChooser(std::move(previous));
}

// A second writer of the same raster name that starts and ends while the first
// is half way (another run in the same folder) has a temporary file of its
// own: each writer's file is whole, and the one that ends last is the raster.
TEST_F(GISRasters, TwoWritersOfOneNameEachWriteAWholeRaster)
{
    MessageRecorder messages;
    TQUELM_Simulation& s = site.sim;
    const std::string file = site.dir.File("shared.asc");
    struct SecondWriter final : ProgressView {
        std::function<void()> write;
        void Refresh(const TProgress&) override {}
        void ProcessEvents() override
        {
            if (auto w = std::exchange(write, nullptr)) w();
        }
    } view;
    bool innerWritten = false;
    std::string innerRaster;
    view.write = [&] {
        innerWritten = s.SaveRaster(file, RasterCategories);
        innerRaster = ReadFileBytes(file);
    };
    ProgForm().SetView(&view);
    const bool outerWritten = s.SaveRaster(file, RasterElevations);
    ProgForm().SetView(nullptr);

    EXPECT_TRUE(innerWritten);
    EXPECT_TRUE(outerWritten);
    for (const auto& m : messages.Shown) ADD_FAILURE() << m.Text;
    ASSERT_TRUE(s.SaveRaster(site.dir.File("elevations.asc"), RasterElevations));
    ASSERT_TRUE(s.SaveRaster(site.dir.File("categories.asc"), RasterCategories));
    EXPECT_EQ(ReadFileBytes(file), ReadFileBytes(site.dir.File("elevations.asc"))) << "the later raster, whole";
    EXPECT_EQ(innerRaster, ReadFileBytes(site.dir.File("categories.asc"))) << "the earlier raster was whole too";
    if (HaveGdal()) {
        EXPECT_EQ(GdalValues(file).size(), 8u);
    }
    for (const auto& entry : std::filesystem::directory_iterator(site.dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".saving"), std::string::npos) << entry.path();
}

// A site of Rows x Cols random cells of 10 m (drawn from Seed) read from ASCII
// rasters in Dir,
// with a run's names set for Save_GIS_Files (its base name that of
// GISRasters) and a run record.
void ReadRandomSite(TQUELM_Simulation& s, test::TempDir& dir, int rows, int cols, uint32_t seed = 7)
{
    std::vector<double> codes, elevs, slopes;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const double codeSet[] = {1, 2, 6, 8, 17, 19, 0, -9999};
    for (int i = 0; i < rows * cols; ++i) {
        codes.push_back(codeSet[next(8)]);
        elevs.push_back(static_cast<double>(next(200000)) / 1000.0 - 50.0);
        slopes.push_back(static_cast<double>(next(30)));
    }
    test::WriteAsc(dir.File("nwi.asc"), rows, cols, codes);
    test::WriteAsc(dir.File("elev.asc"), rows, cols, elevs);
    test::WriteAsc(dir.File("slope.asc"), rows, cols, slopes);
    s.NWIFileN = dir.File("nwi.asc");
    s.ElevFileN = dir.File("elev.asc");
    s.SLPFileN = dir.File("slope.asc");
    s.Site.GlobalSite.NAVD88MTL_correction = 0.25;
    test::SetReadGrid(s, rows, cols, 10);
    s.OptimizeLevel = 2;
    s.NumMMEntries = 0;
    ASSERT_TRUE(s.MakeDataFile(false, "", ""));
    s.OutputFileN = dir.File("out.run");
    s.Year = 2050;
    s.ScenIter = 1;
    s.IPCCSLRate = Scen_A1B;
    s.IPCCSLEst = Est_Mean;
    s.SaveGIS = true;
    s.SaveElevsGIS = s.SaveElevGISMTL = true;
    s.RunRecordFileName = dir.File("record.txt");
}

// A raster of more rows than the ring of rows being made holds (1,165 rows of
// 450 cells: the threads make rows into it while the rows made are written in
// order, and its slots take the rows a ring further on once written): the
// same bytes on 1, 2, 3 and 8 threads as the values written one at a time, in
// both formats; a value that cannot be written in the middle gives the same
// message on every thread count and leaves no file.
TEST(GISRasterBlocks, SameBytesOnEveryThreadCountAsValueByValue)
{
    test::TempDir dir;
    const int rows = 1300, cols = 450;
    TQUELM_Simulation s(false);
    ReadRandomSite(s, dir, rows, cols, 99);

    for (const int32_t kind : {RasterCategories, RasterElevations}) {
        // The binary raster of one thread holds the values exactly: the
        // ASCII grid of every thread count is those values written one at a
        // time.
        s.CPUs = 1;
        const std::string reference = dir.File("reference.qub");
        ASSERT_TRUE(s.SaveRaster(reference, kind));
        TQUELMInputFile in(reference);
        const std::vector<double> values = QubValues(reference, in);
        const std::string valueByValue = dir.File("value_by_value.asc");
        {
            TQUELMOutputFile out(cols, rows, 0, 0, 10, valueByValue);
            ASSERT_TRUE(out.WriteHeader(false));
            for (size_t i = 0; i < values.size(); ++i) {
                out.WriteNextNumber(static_cast<float>(values[i]), i + 1 == values.size());
                if ((i + 1) % cols == 0) out.CR();
            }
            out.Close();
        }
        const std::string expected = ReadFileBytes(valueByValue);
        std::string binary;
        for (const int32_t threads : {1, 2, 3, 8}) {
            s.CPUs = threads;
            const std::string asc = dir.File("out" + std::to_string(threads) + ".asc");
            ASSERT_TRUE(s.SaveRaster(asc, kind));
            EXPECT_EQ(ReadFileBytes(asc), expected) << "kind " << kind << ", " << threads << " threads";
            const std::string qub = dir.File("out" + std::to_string(threads) + ".qub");
            ASSERT_TRUE(s.SaveRaster(qub, kind));
            if (threads == 1) binary = ReadFileBytes(qub);
            EXPECT_EQ(ReadFileBytes(qub), binary) << "kind " << kind << ", " << threads << " threads";
        }
    }

    int32_t faultCol = 0;  // a tracked cell of row 651 (SetA drops writes to the others)
    for (CompressedCell t; s.RetCellMatrix(650, faultCol, t);) ++faultCol;
    CompressedCell c = s.RetA(650, faultCol);
    c.Cats = {CatOfCode(s, 8), -99, -99};
    c.MinElevs = {1.0f, 999, 999};
    c.Widths = {10, 0, 0};
    c.TanSlope = std::nanf("");
    s.SetA(650, faultCol, c);
    std::vector<std::string> shown;
    for (const int32_t threads : {1, 2, 3, 8}) {
        MessageRecorder messages;
        s.CPUs = threads;
        const std::string asc = dir.File("nan" + std::to_string(threads) + ".asc");
        EXPECT_FALSE(s.SaveRaster(asc, RasterElevations));
        EXPECT_FALSE(std::filesystem::exists(asc));
        ASSERT_EQ(messages.Shown.size(), 1u);
        shown.push_back(messages.Shown[0].Text);
        EXPECT_NE(shown.back().find("(row 651, column " + std::to_string(faultCol + 1) + ")"), std::string::npos)
            << shown.back();
    }
    for (size_t i = 1; i < shown.size(); ++i) {
        std::string text = shown[i];
        const std::string name = "nan" + std::to_string(i == 1 ? 2 : i == 2 ? 3 : 8) + ".asc";
        text.replace(text.find(name), name.size(), "nan1.asc");
        EXPECT_EQ(text, shown[0]);
    }
}


// The files of Dir being saved under a temporary name.
std::vector<std::string> SavingFiles(const test::TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().filename().string().find(".saving") != std::string::npos)
            names.push_back(entry.path().string());
    return names;
}

// A random site whose year's categories and elevation rasters were saved
// once on one thread: their names and the categories' bytes.
struct YearRasters {
    test::TempDir dir;
    TQUELM_Simulation sim{false};
    std::string cats, elevs, expectedCats;
    bool saved = false;
    YearRasters(int32_t Rows, int32_t Cols)
    {
        ReadRandomSite(sim, dir, Rows, Cols);
        cats = dir.File("out_run, 2050, Scenario A1B Mean _GIS.ASC");
        elevs = dir.File("out_run, 2050, Scenario A1B Mean _ELEVS_MTL_GIS.ASC");
        sim.CPUs = 1;
        saved = sim.Save_GIS_Files();
        if (saved) expectedCats = ReadFileBytes(cats);
    }
};

// A year's rasters where the disk refuses the second one part-way through
// (more bytes than a file may hold): on 1, 2, 3 and 8 threads the same one
// message names that raster's own name, the raster it would replace stays,
// the category raster written before it is saved whole and in the run
// record, and no temporary file is left.
TEST(GISRasterFailures, AWriteThatFailsKeepsWhatWasSavedOnEveryThreadCount)
{
    YearRasters year(900, 300);
    ASSERT_TRUE(year.saved);
    // The writer's cache goes out whole: the cache that passes the limit
    // fails, before the last one does.
    const auto limitBytes = static_cast<rlim_t>(year.expectedCats.size()) + 4096;
    const rlim_t failingCacheEnd = (limitBytes / RasterWriteCacheSize + 1) * RasterWriteCacheSize;
    ASSERT_GT(ReadFileBytes(year.elevs).size(), failingCacheEnd) << "the elevations fail while they are written";

    std::string first;
    for (const int32_t threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::filesystem::remove(year.cats);
        WriteFileBytes(year.elevs, "the raster of an earlier run");
        WriteFileBytes(year.sim.RunRecordFileName, "");
        MessageRecorder messages;
        year.sim.CPUs = threads;
        {
            const test::ScopedFileSizeLimit limit(limitBytes);
            EXPECT_FALSE(year.sim.Save_GIS_Files());
        }
        ASSERT_EQ(messages.Shown.size(), 1u);
        const std::string& shown = messages.Shown[0].Text;
        EXPECT_EQ(shown.rfind("FileWrite failed for " + year.elevs + ".", 0), 0u) << shown;
        if (first.empty()) first = shown;
        EXPECT_EQ(shown, first);
        EXPECT_EQ(ReadFileBytes(year.elevs), "the raster of an earlier run");
        EXPECT_EQ(ReadFileBytes(year.cats), year.expectedCats);
        const auto lines = test::TextLines(ReadFileBytes(year.sim.RunRecordFileName));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("\"Spatial Data Written:\" " + year.cats + "     (", 0), 0u) << lines[0];
        EXPECT_TRUE(SavingFiles(year.dir).empty());
    }
}

// A raster that is whole and on the disk but cannot take its name (a folder
// holds it): the message names it, the folder stays, and what came before it
// is saved. When it is the first raster of the year, the second, made while
// the first was being flushed, is dropped as if never begun: the raster it
// would replace stays and only the first's message shows.
TEST(GISRasterFailures, ARasterThatCannotTakeItsNameLosesNothingOnEveryThreadCount)
{
    YearRasters year(200, 300);
    ASSERT_TRUE(year.saved);
    for (const bool firstFails : {true, false}) {
        const std::string& blocked = firstFails ? year.cats : year.elevs;
        const std::string& other = firstFails ? year.elevs : year.cats;
        for (const int32_t threads : {1, 2, 3, 8}) {
            SCOPED_TRACE(std::string(firstFails ? "categories" : "elevations") + " blocked, " +
                         std::to_string(threads) + " threads");
            std::filesystem::remove(blocked);
            std::filesystem::create_directory(blocked);
            WriteFileBytes(other, "the raster of an earlier run");
            WriteFileBytes(year.sim.RunRecordFileName, "");
            MessageRecorder messages;
            year.sim.CPUs = threads;
            EXPECT_FALSE(year.sim.Save_GIS_Files());
            ASSERT_EQ(messages.Shown.size(), 1u);
            EXPECT_EQ(messages.Shown[0].Text.rfind("Cannot replace \"" + blocked + "\".", 0), 0u)
                << messages.Shown[0].Text;
            EXPECT_TRUE(std::filesystem::is_directory(blocked)) << "what held the name is left as it was";
            const auto lines = test::TextLines(ReadFileBytes(year.sim.RunRecordFileName));
            if (firstFails) {
                EXPECT_EQ(ReadFileBytes(other), "the raster of an earlier run");
                EXPECT_TRUE(lines.empty());
            } else {
                EXPECT_EQ(ReadFileBytes(other), year.expectedCats);
                ASSERT_EQ(lines.size(), 1u);
                EXPECT_EQ(lines[0].rfind("\"Spatial Data Written:\" " + year.cats + "     (", 0), 0u) << lines[0];
            }
            EXPECT_TRUE(SavingFiles(year.dir).empty());
            std::filesystem::remove(blocked);
        }
    }
    // A single raster saved from the map window alike.
    const std::string blocked = year.dir.File("blocked.asc");
    std::filesystem::create_directory(blocked);
    for (const int32_t threads : {1, 8}) {
        MessageRecorder messages;
        year.sim.CPUs = threads;
        EXPECT_FALSE(year.sim.SaveRaster(blocked, RasterCategories));
        ASSERT_EQ(messages.Shown.size(), 2u) << "the warning that the name is taken, then the failure";
        EXPECT_EQ(messages.Shown[1].Text.rfind("Cannot replace \"" + blocked + "\".", 0), 0u) << messages.Shown[1].Text;
        EXPECT_TRUE(std::filesystem::is_directory(blocked)) << threads << " threads";
        EXPECT_TRUE(SavingFiles(year.dir).empty());
    }
}

}  // namespace
}  // namespace quelm
