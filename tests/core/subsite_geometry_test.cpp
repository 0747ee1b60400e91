// The subsite geometry table: its text, and what independent GIS readers
// (GDAL's ogrinfo, shapely) make of it.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/item_stream.h"
#include "core/site.h"
#include "core/subsite_geometry.h"
#include "support/file_size_limit.h"
#include "support/run_command.h"
#include "support/spreadsheet_tools.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::TempDir;

// 10 rows by 8 columns of 30 m cells from (400000, 4100000).
void Grid(TSite& site)
{
    site.ReadRows = 10;
    site.ReadCols = 8;
    site.ReadScale = 30;
    site.LLXCorner = 400000;
    site.LLYCorner = 4100000;
}

void AddSubSite(TSite& site, const std::string& description, std::vector<TPoint> points)
{
    // The global subsite is not part of this list, so the first subsite added here gets number 1
    // in the table.
    TSubSite& ss = site.AddSubSite();
    ss.Description = description;
    ss.SavePoly->SetPoints(std::move(points));
}

// The shell's exit status is 0 only when the tool is on the path, and its output is discarded to
// keep the test log readable.
bool Have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

TEST(SubsiteGeometry, MapCoordinatesOfGridCorners)
{
    TSite site;
    Grid(site);
    EXPECT_EQ(CRSX(site, 0), 400000);
    // Columns count eastward from the left corner: 400000 + 8 * 30 = 400240.
    EXPECT_EQ(CRSX(site, 8), 400240);
    // Row 0 is the top edge of the map.
    EXPECT_EQ(CRSY(site, 0), 4100300);
    EXPECT_EQ(CRSY(site, 10), 4100000);
    // Fractions of a cell are kept, and rows count down from the top edge: 4100300 - 2.5 * 30 =
    // 4100225.
    EXPECT_EQ(CRSY(site, 2.5), 4100225);
}

TEST(SubsiteGeometry, TableText)
{
    TSite site;
    Grid(site);
    EXPECT_EQ(SubsiteGeometryTable(site), "WKT,Num,Name\r\n");  // the global subsite is not written

    // Three open points: the writer has to repeat the first one to close the ring. Column 4 lies
    // 120 m east and row 5 lies 150 m south of the top left corner. The quotes in the name must
    // come out doubled, as CSV requires.
    AddSubSite(site, "Marsh \"north\"", {{0, 0}, {4, 0}, {4, 5}});
    AddSubSite(site, "Not drawn", {});
    // This ring already ends on its first point, so no further closing point may be added.
    AddSubSite(site, "Closed", {{1, 1}, {2, 1}, {2, 2}, {1, 1}});
    // Only two different points remain once the closing one is set aside, which encloses no area,
    // so the row is written with an empty geometry.
    AddSubSite(site, "Line", {{1, 1}, {2, 1}, {1, 1}});
    const auto x = [](double v) { return DoubleToItemText(v); };
    const std::string expected =
        "WKT,Num,Name\r\n"
        "\"MULTIPOLYGON (((" + x(400000) + " " + x(4100300) + "," + x(400120) + " " + x(4100300) + "," + x(400120) +
        " " + x(4100150) + "," + x(400000) + " " + x(4100300) + ")))\",1,\"Marsh \"\"north\"\"\"\r\n"
        "\"MULTIPOLYGON EMPTY\",2,\"Not drawn\"\r\n"
        "\"MULTIPOLYGON (((" + x(400030) + " " + x(4100270) + "," + x(400060) + " " + x(4100270) + "," + x(400060) +
        " " + x(4100240) + "," + x(400030) + " " + x(4100270) + ")))\",3,\"Closed\"\r\n"
        "\"MULTIPOLYGON EMPTY\",4,\"Line\"\r\n";
    EXPECT_EQ(SubsiteGeometryTable(site), expected);
    // Pins the number format itself, because the expected table above is built with the same
    // conversion function and would follow a change in it.
    EXPECT_EQ(x(400000), " 4.00000000000000E+0005");
}

TEST(SubsiteGeometry, GisReadersTakeTheTable)
{
    TempDir dir;
    TSite site;
    Grid(site);
    // The comma and the quotes in the name show whether a reader splits the quoted field
    // correctly.
    AddSubSite(site, "Marsh \"north\", east", {{0, 0}, {4, 0}, {4, 5}, {0, 5}});
    AddSubSite(site, "Not drawn", {});
    const std::string file = dir.File("subsites.csv");
    ExportSubsiteGeometry(site, file);

    bool checked = false;
    if (Have("ogrinfo")) {
        // Error output is merged into the text so that the search for ERROR below sees it too.
        const std::string out = test::RunCommand("ogrinfo -ro -al -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO " +
                                                 test::ShellQuoted(file) + " 2>&1");
        EXPECT_NE(out.find("Feature Count: 2"), std::string::npos) << out;
        EXPECT_NE(out.find("Name (String) = Marsh \"north\", east"), std::string::npos) << out;
        EXPECT_NE(out.find("MULTIPOLYGON (((400000 4100300,400120 4100300,400120 4100150,400000 4100150,400000 "
                            "4100300)))"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("Extent: (400000.000000, 4100150.000000) - (400120.000000, 4100300.000000)"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
        checked = true;
    }
    if (test::HavePythonModule("shapely")) {
        // The polygon is 120 m by 150 m, so its area must print as 18000. The undrawn subsite must
        // load as a valid but empty geometry.
        const std::string script =
            "import csv, sys, shapely.wkt\n"
            "rows = list(csv.DictReader(open(sys.argv[1], newline='')))\n"
            "for r in rows:\n"
            "    g = shapely.wkt.loads(r['WKT'])\n"
            "    print(r['Num'], r['Name'], g.geom_type, g.is_valid, g.is_empty, round(g.area))\n";
        EXPECT_EQ(test::RunPython(script, test::ShellQuoted(file)),
                  "1 Marsh \"north\", east MultiPolygon True False 18000\n"
                  "2 Not drawn MultiPolygon True True 0\n");
        checked = true;
    }
    // The test counts as passed when at least one reader ran, and is skipped only when both are
    // absent.
    if (!checked) GTEST_SKIP() << "neither ogrinfo (gdal-bin) nor python3-shapely is installed";
}

TEST(SubsiteGeometry, AFailedExportKeepsTheOldFile)
{
    TempDir dir;
    TSite site;
    Grid(site);
    // Enough vertices for a table larger than the disk below lets through.
    std::vector<TPoint> ring;
    // A vertex takes 48 characters, two numbers of 23 with a space and a comma, so 2000 of them
    // need about 96000 bytes against a limit of 16384.
    for (int32_t i = 0; i < 2000; ++i) ring.push_back({i % 8, i % 10});
    AddSubSite(site, "A", ring);
    const std::string file = dir.File("subsites.csv");
    test::WriteFileBytes(file, "old table\n");
    try {
        // The limit ends with the try block, so the later export in this test can write the whole
        // table.
        test::ScopedFileSizeLimit limit(16384);  // a disk that fills part way
        ExportSubsiteGeometry(site, file);
        ADD_FAILURE() << "the export should have failed";
    } catch (const QuelmError& e) {
        const std::string msg = e.what();
        EXPECT_EQ(msg.find("The subsite geometry was not saved to \"" + file + "\": "), 0u) << msg;
        EXPECT_NE(msg.find("File too large"), std::string::npos) << msg;
    }
    // The old content must survive in full, which rules out writing straight over the target file.
    EXPECT_EQ(test::ReadFileBytes(file), "old table\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);  // no temporary file left
    // The same export succeeds once there is room, so the failure left nothing behind that blocks
    // a retry.
    ExportSubsiteGeometry(site, file);
    EXPECT_EQ(test::ReadFileBytes(file).substr(0, 14), "WKT,Num,Name\r\n");
}

}  // namespace
}  // namespace quelm
