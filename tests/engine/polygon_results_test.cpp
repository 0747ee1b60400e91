// The per-polygon table of an uncertainty run, on a tiny run folder written
// here: rasters of 5 x 5 cells of 10 m, polygons written with shapelib, and
// counts worked out by hand.
#include "engine/polygon_results.h"

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "engine/command_line.h"
#include "core/number_format.h"
#include "core/raster_files.h"
#include "core/text_file.h"
#include "tests/support/recording_messages.h"
#include "tests/support/shapefile_fixture.h"
#include "tests/support/site_rasters.h"
#include "tests/support/temp_dir.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

const RunGrid Grid{5, 5, 0, 0, 10};

// Iteration 1 in 2050. Row 0 is the top; -9999 and 0 are no data, 30 a code
// that no counter holds.
const std::vector<double> First{8,  17, 17, 17, 17,  //
                                2,  6,  8,  17, 17,  //
                                2,  8,  7,  11, 17,  //
                                2,  2,  20, 9,  -9999,  //
                                1,  1,  1,  30, 0};

void WriteLog(const TempDir& dir, const std::string& Technical)
{
    TextWriter log(dir.File("run_uncertlog.txt"));
    log.WriteLine(std::string(57, '-'));
    log.WriteLine("        Uncertainty Run for QUELM                        ");
    log.WriteLine("        Technical Details for Uncert Viewer              ");
    for (size_t at = 0, end; at < Technical.size(); at = end + 1) {
        end = Technical.find('\n', at);
        if (end == std::string::npos) end = Technical.size();
        log.WriteLine(Technical.substr(at, end - at));
    }
    log.WriteLine("");
    log.Close();
}

void WriteRaster(const TempDir& dir, const std::string& Name, const std::vector<double>& Values)
{
    test::WriteAsc(dir.File(Name), 5, 5, Values, 10);
}

// The cells of polygon (x0, y0)-(x1, y1) in map units.
test::FixtureShape Square(double x0, double y0, double x1, double y1)
{
    return {{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}};
}

// P0 rows and columns 1..3, P1 rows and columns 2..4 (overlapping P0), P2
// outside the map, P3 the whole map.
ShapeList Polygons(const TempDir& dir)
{
    test::WriteFixtureShapefile(dir.File("zones"), SHPT_POLYGON,
                                {Square(10, 10, 40, 40), Square(20, 0, 50, 30), Square(100, 0, 120, 20),
                                 Square(0, 0, 50, 50)});
    return ReadShapefile(dir.File("zones.shp"));
}

std::vector<std::string> Fields(const std::string& row)
{
    std::vector<std::string> f;
    for (size_t at = 0, end; at <= row.size(); at = end + 1) {
        end = row.find(',', at);
        if (end == std::string::npos) end = row.size();
        f.push_back(row.substr(at, end - at));
    }
    return f;
}

std::vector<std::string> Lines(const std::string& FileN)
{
    TextReader in(FileN);
    std::vector<std::string> lines;
    for (std::string l; in.ReadLine(l);) lines.push_back(l);
    return lines;
}

std::string G(double v) { return FormatGeneral(v, 8); }

// The index and edge density of P metres of marsh edge around M square metres.
std::pair<std::string, std::string> Fragmentation(double P, double M)
{
    return {G((M / 10000) * (0.8 - P / M) / (0.8 - 2 * std::sqrt(M_PI / M))), G(P / M)};
}

TEST(PolygonResults, CellsWhoseCentreLiesInsideEachRing)
{
    TempDir dir;
    test::WriteFixtureShapefile(
        dir.File("p"), SHPT_POLYGON,
        {Square(10, 10, 40, 40),
         // A ring with a hole: the centre cell (2, 2) is left out.
         {{{0, 0}, {0, 50}, {50, 50}, {50, 0}, {0, 0}}, {{20, 20}, {20, 30}, {30, 30}, {30, 20}, {20, 20}}},
         // A triangle: centres left of the diagonal from (0, 50) to (50, 0).
         {{{0, 0}, {0, 50}, {50, 0}, {0, 0}}},
         // Beyond the map on every side.
         Square(-100, -100, 200, 200)});
    const auto cells = CellsInPolygons(Grid, ReadShapefile(dir.File("p.shp")));
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0], (std::vector<CellSpan>{{1, 1, 4}, {2, 1, 4}, {3, 1, 4}}));
    EXPECT_EQ(cells[1], (std::vector<CellSpan>{{0, 0, 5}, {1, 0, 5}, {2, 0, 2}, {2, 3, 5}, {3, 0, 5}, {4, 0, 5}}));
    // (Centres on the diagonal itself lie on the edge, which belongs to the cell beyond.)
    EXPECT_EQ(cells[2], (std::vector<CellSpan>{{1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 0, 4}}));
    EXPECT_EQ(cells[3], (std::vector<CellSpan>{{0, 0, 5}, {1, 0, 5}, {2, 0, 5}, {3, 0, 5}, {4, 0, 5}}));
}

TEST(PolygonResults, CountsOfCodesAndMarshEdgesWorkedOutByHand)
{
    TempDir dir;
    WriteRaster(dir, "r.asc", First);
    int64_t other = 0;
    const std::vector<uint8_t> map = ReadCategoryRaster(dir.File("r.asc"), Grid, other);
    EXPECT_EQ(other, 1);
    const auto cells = CellsInPolygons(Grid, Polygons(dir));

    WetlandArray p0{};
    CountCells(map, Grid, cells[0], p0);
    Vorns_Wetland_Aggregate(p0);
    WetlandArray want{};
    for (const auto& [code, n] : std::vector<std::pair<int, int>>{{2, 1}, {6, 1}, {7, 1}, {8, 2}, {9, 1}, {11, 1}, {17, 1}, {20, 1}})
        want[static_cast<size_t>(code - 1)] = n;
    want[26] = 1;  // non-tidal: code 2
    want[28] = 1;  // open water: 17
    want[29] = 1;  // low tidal: 11
    want[30] = 2;  // salt marsh: 8
    want[31] = 3;  // transitional: 7, 9, 20
    want[32] = 1;  // fresh-water tidal: 6
    want[36] = 14;  // perimeter edges of the five marsh cells
    want[37] = 4;   // of which next to water
    EXPECT_EQ(p0, want);

    // The overlap is counted in P1 too; a marsh cell at the map's corner has
    // no edges outward (P3, the whole map, adds cell (0, 0): one edge to
    // water, one to dry land).
    WetlandArray p1{}, p3{};
    CountCells(map, Grid, cells[1], p1);
    CountCells(map, Grid, cells[3], p3);
    EXPECT_EQ(p1[6], 1);
    EXPECT_EQ(p1[19], 1);
    EXPECT_EQ(p1[36], 6);
    EXPECT_EQ(p1[37], 1);
    EXPECT_EQ(p3[7], 3);
    EXPECT_EQ(p3[36], 16);
    EXPECT_EQ(p3[37], 5);
}

TEST(PolygonResults, ATableForEveryIterationPolygonAndYear)
{
    TempDir dir;
    WriteLog(dir, "~FILENAME=run.csv\n~NUM_ITER=2\n~TIME_ZERO=2010");
    const std::vector<double> water(25, 17);
    WriteRaster(dir, "0_run.csv, 2050,_GIS.ASC", water);  // the deterministic run
    WriteRaster(dir, "1_run.csv, 2050,_GIS.ASC", First);
    WriteRaster(dir, "1_run.csv, 2100,_GIS.ASC", water);
    WriteRaster(dir, "2_run.csv, 2050,_GIS.ASC", water);
    WriteRaster(dir, "2_run.csv, 2100,_GIS.ASC", First);
    // Other rasters of the run: not categories, and a year before time zero.
    WriteRaster(dir, "1_run.csv, 2075,_ELEVS_MTL_GIS.ASC", water);
    WriteRaster(dir, "1_run.csv, 2000,_GIS.ASC", water);

    const UncertLogInfo log = ReadUncertLog(dir.File("run_uncertlog.txt"));
    EXPECT_EQ(log.BaseFileName, "run.csv");
    EXPECT_EQ(log.NumIter, 2);
    EXPECT_EQ(log.TimeZero, 2010);
    EXPECT_FALSE(log.GISStart);
    const UncertRasterSet rasters = FindUncertRasters(log);
    EXPECT_EQ(rasters.Years, (std::vector<int32_t>{2050, 2100}));
    EXPECT_EQ(rasters.FirstNumber, 1);
    EXPECT_EQ(rasters.RasterName(2, 1), dir.File("2_run.csv, 2100,_GIS.ASC"));

    TextWriter lengths(dir.File("lengths.csv"));
    lengths.WriteLine("Site,Length");
    lengths.WriteLine("1,50");
    lengths.WriteLine("2,0");
    lengths.Close();
    std::string warning;
    const std::vector<double> l = ReadMarshLengths(dir.File("lengths.csv"), 4, warning);
    EXPECT_EQ(l, (std::vector<double>{50, 0, 0, 0}));
    EXPECT_EQ(warning, "The length table " + dir.File("lengths.csv") +
                           " has lengths for 2 of the 4 polygons: the others get a mean marsh width of 0.");

    const PolygonResultsSummary s = ExtractPolygonResults(Grid, Polygons(dir), rasters, l, dir.File("out.csv"));
    EXPECT_EQ(s.Rows, 16);
    EXPECT_EQ(s.OtherCodes, 2);
    const std::vector<std::string> rows = Lines(dir.File("out.csv"));
    ASSERT_EQ(rows.size(), 16u);
    // Iteration by iteration, polygon by polygon, year by year.
    std::vector<std::string> keys;
    for (const std::string& r : rows) {
        const auto f = Fields(r);
        keys.push_back(f[0] + " " + f[1] + " " + f[2]);
    }
    EXPECT_EQ(keys[0], "2050 Site 1 Iteration 1");
    EXPECT_EQ(keys[1], "2100 Site 1 Iteration 1");
    EXPECT_EQ(keys[2], "2050 Site 2 Iteration 1");
    EXPECT_EQ(keys[8], "2050 Site 1 Iteration 2");
    EXPECT_EQ(keys[15], "2100 Site 4 Iteration 2");

    // P0 in 2050 of iteration 1, field by field.
    std::vector<std::string> want{"2050", "Site 1", "Iteration 1", "N A", "N A", "N A"};
    const std::vector<double> cellsOf{0, 1, 0, 0, 0, 1, 1, 2, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    for (double n : cellsOf) want.push_back(G(n * 0.01));
    want.push_back("-9999");
    for (double n : {1, 0, 1, 1, 2, 3, 1}) want.push_back(G(n * 0.01));
    want.push_back("40");
    const auto [index, density] = Fragmentation(140, 600);
    want.push_back(index);
    want.push_back(density);
    want.push_back("10");  // (2 + 3 cells) x 100 m2 / 50 m
    EXPECT_EQ(Fields(rows[0]), want);

    // P2 holds no cell: zero areas, edge density 1, the index of M = 1, no width.
    const auto p2 = Fields(rows[4]);
    EXPECT_EQ(p2[0] + p2[1], "2050Site 3");
    EXPECT_EQ(p2[6], "0");
    EXPECT_EQ(p2[40], "0");  // interface
    EXPECT_EQ(p2[41], Fragmentation(1, 1).first);
    EXPECT_EQ(p2[42], "1");
    EXPECT_EQ(p2[43], "0");
    // P0 in 2100 of iteration 2 is iteration 1's 2050.
    auto again = Fields(rows[9]);
    auto first = Fields(rows[0]);
    EXPECT_EQ(std::vector<std::string>(again.begin() + 3, again.end()),
              std::vector<std::string>(first.begin() + 3, first.end()));
}

TEST(PolygonResults, TheRastersOfEveryKindOfRun)
{
    TempDir dir;
    const std::vector<double> water(25, 17);
    // Rasters named as earlier versions named them, without the extension;
    // the time-zero year counts.
    WriteLog(dir, "~FILENAME=old.csv\n~NUM_ITER=1\n~TIME_ZERO=2010");
    WriteRaster(dir, "1_old, 2010,_GIS.ASC", water);
    WriteRaster(dir, "1_old, 2100,_GIS.ASC", water);
    UncertRasterSet set = FindUncertRasters(ReadUncertLog(dir.File("run_uncertlog.txt")));
    EXPECT_EQ(set.Stem, "old");
    EXPECT_EQ(set.Years, (std::vector<int32_t>{2010, 2100}));

    // Binary rasters only, numbered from the log's first iteration.
    WriteLog(dir, "~FILENAME=bin.csv\n~NUM_ITER=2\n~TIME_ZERO=2010\n~GIS_START=5");
    for (const char* name : {"5_bin.csv, 2050,_GIS.QUB", "6_bin.csv, 2050,_GIS.QUB", "1_bin.csv, 2075,_GIS.QUB"}) {
        TQUELMOutputFile out(5, 5, 0, 0, 10, dir.File(name));
        ASSERT_TRUE(out.WriteHeader(false));
        for (int i = 0; i < 25; ++i) out.WriteNextNumber(17, i == 24);
        out.Close();
    }
    set = FindUncertRasters(ReadUncertLog(dir.File("run_uncertlog.txt")));
    EXPECT_EQ(set.FirstNumber, 5);
    EXPECT_EQ(set.Years, std::vector<int32_t>{2050});
    EXPECT_EQ(set.RasterName(2, 0), dir.File("6_bin.csv, 2050,_GIS.QUB"));
    int64_t other = 0;
    EXPECT_EQ(ReadCategoryRaster(set.RasterName(2, 0), Grid, other), std::vector<uint8_t>(25, 17));

    // A log without the first number: the lowest above 0 there.
    WriteLog(dir, "~FILENAME=late.csv\n~NUM_ITER=2\n~TIME_ZERO=2010");
    WriteRaster(dir, "0_late.csv, 2050,_GIS.ASC", water);
    WriteRaster(dir, "3_late.csv, 2050,_GIS.ASC", water);
    WriteRaster(dir, "4_late.csv, 2050,_GIS.ASC", water);
    set = FindUncertRasters(ReadUncertLog(dir.File("run_uncertlog.txt")));
    EXPECT_EQ(set.FirstNumber, 3);
    EXPECT_EQ(set.IterationNumber(2), 4);

    // None at all.
    WriteLog(dir, "~FILENAME=none.csv\n~NUM_ITER=2\n~TIME_ZERO=2010");
    EXPECT_TRUE(FindUncertRasters(ReadUncertLog(dir.File("run_uncertlog.txt"))).Years.empty());
}

TEST(PolygonResults, LogsAndFilesThatCannotBeRead)
{
    TempDir dir;
    const auto error = [&](const std::function<void()>& f) {
        try {
            f();
        } catch (const QuelmError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    const std::string logN = dir.File("run_uncertlog.txt");
    WriteLog(dir, "no technical lines");
    EXPECT_EQ(error([&] { ReadUncertLog(logN); }), "Technical Details for Uncert Viewer Not Found");
    WriteLog(dir, "~FILENAME=run.csv\n~NUM_ITER 2\n~TIME_ZERO=2010");
    EXPECT_EQ(error([&] { ReadUncertLog(logN); }), "No = char found in \"~NUM_ITER 2\"");
    WriteLog(dir, "~FILENAME=run.csv\n~NUM_ITER=two\n~TIME_ZERO=2010");
    EXPECT_EQ(error([&] { ReadUncertLog(logN); }), "'two' is not a valid integer value (" + logN + ", line 5)");

    // A raster of another grid, or cut short, ends the extraction and writes nothing.
    WriteLog(dir, "~FILENAME=run.csv\n~NUM_ITER=2\n~TIME_ZERO=2010");
    WriteRaster(dir, "1_run.csv, 2050,_GIS.ASC", First);
    test::WriteAsc(dir.File("2_run.csv, 2050,_GIS.ASC"), 4, 5, std::vector<double>(20, 17), 10);
    const UncertRasterSet set = FindUncertRasters(ReadUncertLog(logN));
    test::WriteFileBytes(dir.File("out.csv"), "kept");
    const std::string e = error([&] { ExtractPolygonResults(Grid, Polygons(dir), set, std::nullopt, dir.File("out.csv")); });
    EXPECT_EQ(e.rfind("Error Reading File " + dir.File("2_run.csv, 2050,_GIS.ASC") + "\n", 0), 0u) << e;
    EXPECT_EQ(test::ReadFileBytes(dir.File("out.csv")), "kept");

    test::WriteFileBytes(dir.File("lengths.csv"), "Site,Length\n1,abc\n");
    std::string warning;
    EXPECT_EQ(error([&] { ReadMarshLengths(dir.File("lengths.csv"), 1, warning); }),
              "'abc' is not a valid floating point value (" + dir.File("lengths.csv") + ", line 2)");
}

TEST(PolygonResults, TheIndexWithoutAValueAndTheWidthWithoutALength)
{
    // One marsh cell of 4 pi / 0.64 m2: the index's denominator is 0.
    WetlandArray a{};
    a[7] = 1;
    a[30] = 1;
    const double scale = std::sqrt(4 * M_PI / 0.64);
    const auto f = Fields(PolygonResultRow(2100, 0, 1, a, scale, 0.0));
    ASSERT_EQ(f.size(), 44u);
    EXPECT_EQ(f[41], "-9999");
    EXPECT_EQ(f[42], G(0 / (scale * scale)));
    EXPECT_EQ(f[43], "0");  // a length of 0 gives no width
    EXPECT_EQ(Fields(PolygonResultRow(2100, 0, 1, a, 10, std::nullopt)).size(), 43u);
}

}  // namespace
}  // namespace quelm

namespace quelm {
namespace {

TEST(PolygonResults, TheRastersTheExamplesUncertaintyRunWrites)
{
    TempDir dir;
    fs::copy(fs::path(QUELM_SOURCE_DIR) / "examples" / "bay", dir.Path());
    {
        test::MessageRecorder messages;
        ASSERT_EQ(LoadFromCommandLine(dir.File("bay_uncert.txt")).ExitCode, 0);
    }
    const UncertLogInfo log = ReadUncertLog(dir.File("bay_uncert_uncertlog.txt"));
    EXPECT_EQ(log.GISStart, 1);
    const UncertRasterSet set = FindUncertRasters(log);
    EXPECT_EQ(set.Stem, "bay_uncert.csv");
    EXPECT_EQ(set.Iterations, 5);
    EXPECT_EQ(set.Years, std::vector<int32_t>{2100});

    // The whole map, 120 x 80 cells of 30 m from (400000, 4100000).
    const RunGrid grid{80, 120, 400000, 4100000, 30};
    test::WriteFixtureShapefile(dir.File("all"), SHPT_POLYGON, {Square(400000, 4100000, 403600, 4102400)});
    ASSERT_EQ(ExtractPolygonResults(grid, ReadShapefile(dir.File("all.shp")), set, std::nullopt, dir.File("out.csv")).Rows, 5);
    const std::vector<std::string> rows = Lines(dir.File("out.csv"));
    ASSERT_EQ(rows.size(), 5u);
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto f = Fields(rows[r]);
        EXPECT_EQ(f[2], "Iteration " + std::to_string(r + 1));
        double total = 0;
        for (int k = 6; k < 32; ++k) total += std::stod(f[static_cast<size_t>(k)]);
        EXPECT_NEAR(total, 864, 1e-6) << rows[r];  // every cell has a category
    }
}

}  // namespace
}  // namespace quelm
