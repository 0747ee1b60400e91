/*
 * Checks the shapefile reader and writer on files in a temporary folder that each test makes for
 * itself. The reading tests prepare files, some with bytes overwritten or cut off, and look at the
 * shapes, the skipped records and the error text that come back. The writing tests go the other
 * way: shapes and their table rows are written, read back through the same library and, in some
 * tests, shown to ogrinfo or Python where these are installed. Such outside checks stand last in a
 * test, because a skip ends it. Failed writes are judged by the bytes and the number of files left
 * in the folder.
 */
#include "platform/dbase/shape_file.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "tests/support/dbf_tools.h"
#include "tests/support/python_check.h"
#include "tests/support/run_command.h"
#include "tests/support/shapefile_fixture.h"
#include "tests/support/temp_dir.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;
using test::FixtureField;
using test::TempDir;
using test::WriteFixtureShapefile;

// Takes pairs rather than vertices, so that the expected lists in the tests stay short. The order
// is kept and nothing is closed or dropped: a ring has to repeat its first point itself.
std::vector<ShapeVertex> V(std::initializer_list<std::pair<double, double>> xy)
{
    std::vector<ShapeVertex> v;
    for (const auto& [x, y] : xy) v.push_back({x, y});
    return v;
}

// Only a ShapefileError becomes text. An exception of another type passes through and fails the
// calling test, so the type is checked along with the message.
std::string ReadError(const std::string& file)
{
    try {
        ReadShapefile(file);
    } catch (const ShapefileError& e) {
        return e.what();
    }
    return "no error";
}

// A little-endian integer of the file format, for hand-made damage.
void PutLE32(std::string& bytes, size_t at, int32_t v) { std::memcpy(&bytes[at], &v, 4); }

// ---------------------------------------------------------------------------
// Reading

TEST(ShapefileReading, LinesPointsAndPolygonsWithTheirPartsAndNullRecords)
{
    TempDir dir;
    // The braces nest as records, parts and vertices. The first record has two parts, the empty
    // braces in the middle make a null record, and the third record has one part.
    WriteFixtureShapefile(dir.File("lines"), SHPT_ARC,
                          {{{{0, 0}, {1, 1}}, {{5, 5}, {6, 5}, {7, 4}}}, {}, {{{2, 2}, {3, 3}}}});
    const ShapeList lines = ReadShapefile(dir.File("lines.shp"));
    EXPECT_EQ(lines.Kind, ShapeKind::Line);
    EXPECT_EQ(lines.Records, 3);
    EXPECT_EQ(lines.NullShapes, 1);
    EXPECT_TRUE(lines.Skipped.empty());
    // ASSERT rather than EXPECT, because the lines below index into the list; going on with a
    // shorter one would read past its end.
    ASSERT_EQ(lines.Shapes.size(), 2u);
    EXPECT_EQ(lines.Shapes[0].Index, 0);
    ASSERT_EQ(lines.Shapes[0].Parts.size(), 2u);
    EXPECT_EQ(lines.Shapes[0].Parts[1], V({{5, 5}, {6, 5}, {7, 4}}));
    EXPECT_EQ(lines.Shapes[1].Index, 2);  // the record's own number, after the null one

    WriteFixtureShapefile(dir.File("points"), SHPT_POINT, {{{{10.5, 20.25}}}, {{{-3, 4}}}});
    const ShapeList points = ReadShapefile(dir.File("points.shp"));
    EXPECT_EQ(points.Kind, ShapeKind::Point);
    ASSERT_EQ(points.Shapes.size(), 2u);
    EXPECT_EQ(points.Shapes[0].Parts, std::vector<std::vector<ShapeVertex>>{V({{10.5, 20.25}})});

    // A polygon with a hole: two rings.
    WriteFixtureShapefile(dir.File("zones"), SHPT_POLYGON,
                          {{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}}}});
    const ShapeList zones = ReadShapefile(dir.File("zones.shp"));
    EXPECT_EQ(zones.Kind, ShapeKind::Polygon);
    ASSERT_EQ(zones.Shapes.size(), 1u);
    EXPECT_EQ(zones.Shapes[0].Parts.size(), 2u);

    // Progress hears the share of records, ending at 100.
    std::vector<int> heard;
    ReadShapefile(dir.File("lines.shp"), [&](int p) { heard.push_back(p); });
    // The null record counts as progress too. With three records the whole-number shares are 100 /
    // 3 = 33, 200 / 3 = 66 and 300 / 3 = 100.
    EXPECT_EQ(heard, (std::vector<int>{33, 66, 100}));
}

TEST(ShapefileReading, DamagedRecordsAreLeftOutWithAReasonAndNothingIsReadPastThem)
{
    TempDir dir;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    WriteFixtureShapefile(dir.File("bad"), SHPT_ARC,
                          {{{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}},  // record 1: two parts, damaged below
                           {{{0, 0}, {nan, 1}}},                   // record 2: not a number
                           {{{0, inf}, {1, 1}}},                   // record 3: infinite
                           {{{4, 4}, {5, 5}}}});                   // record 4: sound
    // Record 1's second part starts beyond its four vertices.
    std::string bytes = test::ReadFileBytes(dir.File("bad.shp"));
    // Offset of the part index array in the first record: 100 bytes of file header, 8 of record
    // header, 4 of shape type, 32 of bounding box, then 4 each for the part count and the vertex
    // count, 152 in all. Part starts take 4 bytes each, so the second one lies at 156.
    const size_t parts = 100 + 8 + 4 + 32 + 4 + 4;
    // Vertex numbers in this record run from 0 to 3, so a part starting at 99 would lead a reader
    // that trusts it far outside the record.
    PutLE32(bytes, parts + 4, 99);
    test::WriteFileBytes(dir.File("bad.shp"), bytes);

    const ShapeList list = ReadShapefile(dir.File("bad.shp"));
    ASSERT_EQ(list.Shapes.size(), 1u);
    // Index counts from 0 while the messages in Skipped count from 1. The sound shape is therefore
    // index 3 here and would be called record 4 in a message.
    EXPECT_EQ(list.Shapes[0].Index, 3);
    ASSERT_EQ(list.Skipped.size(), 3u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // The rest of the text is left open here, unlike in the two lines below.
    EXPECT_EQ(list.Skipped[0].rfind("record 1: ", 0), 0u) << list.Skipped[0];
    EXPECT_EQ(list.Skipped[1], "record 2: a coordinate is not a finite number");
    EXPECT_EQ(list.Skipped[2], "record 3: a coordinate is not a finite number");

    // A vertex count beyond the record: the record cannot be read.
    WriteFixtureShapefile(dir.File("count"), SHPT_ARC, {{{{0, 0}, {1, 1}}}, {{{4, 4}, {5, 5}}}});
    bytes = test::ReadFileBytes(dir.File("count.shp"));
    // The vertex count follows the part count, at offset 148. The true value is 2, and the
    // record's own length is left as it was, so the two contradict each other.
    PutLE32(bytes, 100 + 8 + 4 + 32 + 4, 1000000);
    test::WriteFileBytes(dir.File("count.shp"), bytes);
    const ShapeList count = ReadShapefile(dir.File("count.shp"));
    ASSERT_EQ(count.Shapes.size(), 1u);
    // The second record has to survive: a wrong count inside one record must not shift where the
    // next one is looked for.
    EXPECT_EQ(count.Shapes[0].Index, 1);
    ASSERT_EQ(count.Skipped.size(), 1u);
    EXPECT_EQ(count.Skipped[0].rfind("record 1: ", 0), 0u);

    // A file cut in its last record keeps the records before it.
    WriteFixtureShapefile(dir.File("cut"), SHPT_ARC, {{{{0, 0}, {1, 1}}}, {{{4, 4}, {5, 5}}}});
    bytes = test::ReadFileBytes(dir.File("cut.shp"));
    // Vertices are pairs of 8-byte doubles, so losing 10 bytes removes the last Y and the end of
    // the last X. The file header and the .shx index are not adjusted and still describe the whole
    // file.
    test::WriteFileBytes(dir.File("cut.shp"), bytes.substr(0, bytes.size() - 10));
    const ShapeList cut = ReadShapefile(dir.File("cut.shp"));
    ASSERT_EQ(cut.Shapes.size(), 1u);
    EXPECT_EQ(cut.Skipped.size(), 1u);
}

TEST(ShapefileReading, FilesThatCannotBeReadAreRefusedByName)
{
    TempDir dir;
    WriteFixtureShapefile(dir.File("noindex"), SHPT_POINT, {{{{1, 1}}}});
    // The .shp itself stays intact, so the missing index is the only reason left for refusing it.
    fs::remove(dir.File("noindex.shx"));
    // Fifty bytes are fewer than the 100 of a shapefile header. Both halves of the pair are
    // written, so that the refusal comes from the content and not from an absent companion.
    test::WriteFileBytes(dir.File("junk.shp"), std::string(50, 'x'));
    test::WriteFileBytes(dir.File("junk.shx"), std::string(50, 'x'));
    for (const std::string& name : {dir.File("missing.shp"), dir.File("noindex.shp"), dir.File("junk.shp")}) {
        const std::string e = ReadError(name);
        EXPECT_EQ(e.rfind("Cannot read the shapefile \"" + name + "\": ", 0), 0u) << e;
    }
}

// ---------------------------------------------------------------------------
// Writing

const std::vector<DbfField> RoadFields{{"SHP_INDEX", 'N', 10, 0}, {"LENGTH_M", 'N', 14, 3}};

// Two lines that meet at (400030, 4100015). The values follow the order of RoadFields: the index,
// then the length. The lengths are the true ones to three decimals: the root of 30² + 15² is
// 33.541, and that of 15² + 75² is 76.485.
std::vector<ShapeToWrite> TwoPieces()
{
    return {{{V({{400000, 4100000}, {400030, 4100015}})}, {0.0, 33.541}},
            {{V({{400030, 4100015}, {400045, 4100090}})}, {1.0, 76.485}}};
}

TEST(ShapefileWriting, LinesComeBackAsWrittenAndAnOtherReaderAgrees)
{
    TempDir dir;
    // Decimal commas in the C library must not reach the table.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    WriteShapefile(dir.File("pieces.shp"), ShapeKind::Line, RoadFields, TwoPieces());
    // The earlier name was copied into a string because setlocale may reuse the buffer it returns.
    // It is put back before any check, so an ASSERT that leaves the test cannot carry the German
    // setting into later tests.
    std::setlocale(LC_NUMERIC, before.c_str());

    const ShapeList back = ReadShapefile(dir.File("pieces.shp"));
    EXPECT_EQ(back.Kind, ShapeKind::Line);
    ASSERT_EQ(back.Shapes.size(), 2u);
    EXPECT_EQ(back.Shapes[1].Parts[0], V({{400030, 4100015}, {400045, 4100090}}));
    const DbfTable t = DbfTable::Open(dir.File("pieces.dbf"));
    EXPECT_EQ(t.FieldNames(), (std::vector<std::string>{"SHP_INDEX", "LENGTH_M"}));
    // Rows and fields both count from 0, so this is the SHP_INDEX of the second line.
    EXPECT_EQ(t.WholeNumber(1, 0), 1);
    // Nothing of the work is left beside the files.
    for (const auto& e : fs::directory_iterator(dir.Path()))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();

    // The shell returns a nonzero status when the program is not found. The skip also leaves out
    // the Python check further down, while the results of the checks above still count.
    if (std::system("ogrinfo --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ogrinfo is not installed";
    const std::string info = test::RunCommand("ogrinfo -ro -al -so " + test::ShellQuoted(dir.File("pieces.shp")));
    EXPECT_NE(info.find("Geometry: Line String"), std::string::npos) << info;
    EXPECT_NE(info.find("Feature Count: 2"), std::string::npos) << info;
    // The extent has to span both lines: the lower corner comes from the first one and the upper
    // corner from the second.
    EXPECT_NE(info.find("Extent: (400000.000000, 4100000.000000) - (400045.000000, 4100090.000000)"),
              std::string::npos)
        << info;
    const std::string values = test::RunCommand("ogrinfo -ro -al -q " + test::ShellQuoted(dir.File("pieces.shp")));
    EXPECT_NE(values.find("LENGTH_M (Real) = 76.485"), std::string::npos) << values;

    const std::string py = test::RunPython(
        "-c \"import shapefile,sys; r=shapefile.Reader(sys.argv[1]); "
        "print(r.shapeTypeName, len(r), [s.points for s in r.shapes()][1], r.records()[0][1])\" " +
        test::ShellQuoted(dir.File("pieces.shp")));
    // No output at all is taken to mean that the module could not be imported.
    if (py.empty()) GTEST_SKIP() << "python3-pyshp is not installed";
    EXPECT_EQ(py, "POLYLINE 2 [(400030.0, 4100015.0), (400045.0, 4100090.0)] 33.541\n");
}

TEST(ShapefileWriting, PointsWithTheSourcesProjectionAndNoStaleCompanions)
{
    TempDir dir;
    test::WriteFileBytes(dir.File("src.prj"), "PROJCS[\"UTM 18N\"]");
    // Files of an earlier set of the name: its spatial index would describe other points.
    test::WriteFileBytes(dir.File("out.qix"), "old");
    test::WriteFileBytes(dir.File("out.qpj"), "old");
    // Two projection files are named but only src.prj exists. The absent src.qpj must not make the
    // write fail, and the old out.qpj must go rather than stay beside the new points.
    WriteShapefile(dir.File("out.shp"), ShapeKind::Point, {{"SHP_INDEX", 'N', 10, 0}},
                   {{{V({{1, 2}})}, {0.0}}, {{V({{3, 4}})}, {5.0}}}, {dir.File("src.prj"), dir.File("src.qpj")});
    EXPECT_EQ(test::ReadFileBytes(dir.File("out.prj")), "PROJCS[\"UTM 18N\"]");
    EXPECT_FALSE(fs::exists(dir.File("out.qix")));
    EXPECT_FALSE(fs::exists(dir.File("out.qpj")));
    const ShapeList back = ReadShapefile(dir.File("out.shp"));
    EXPECT_EQ(back.Kind, ShapeKind::Point);
    ASSERT_EQ(back.Shapes.size(), 2u);
    EXPECT_EQ(back.Shapes[1].Parts[0], V({{3, 4}}));
    EXPECT_EQ(DbfTable::Open(dir.File("out.dbf")).WholeNumber(1, 0), 5);

    // An upper-case name gets upper-case companions.
    WriteShapefile(dir.File("UP.SHP"), ShapeKind::Point, {}, {{{V({{1, 2}})}, {}}});
    // The field list and the row are empty here, and a table file is still expected next to the
    // shapes.
    for (const char* f : {"UP.SHP", "UP.SHX", "UP.DBF"}) EXPECT_TRUE(fs::exists(dir.File(f))) << f;
}

TEST(ShapefileWriting, PolygonsWithHolesAndTextFields)
{
    TempDir dir;
    // Rings drawn either way round; the outer one is written clockwise.
    WriteShapefile(dir.File("zones.shp"), ShapeKind::Polygon, {{"NAME", 'C', 16, 0}, {"AREA", 'N', 12, 1}},
                   {{{V({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}), V({{40, 40}, {60, 40}, {60, 60}, {40, 60}, {40, 40}})},
                     {std::string("Marsh North"), 9600.0}}});
    const ShapeList back = ReadShapefile(dir.File("zones.shp"));
    EXPECT_EQ(back.Kind, ShapeKind::Polygon);
    ASSERT_EQ(back.Shapes.size(), 1u);
    EXPECT_EQ(back.Shapes[0].Parts.size(), 2u);
    // The text has 8 characters and the field holds 4. The write has to fail rather than store a
    // shortened name.
    EXPECT_THROW(WriteShapefile(dir.File("long.shp"), ShapeKind::Polygon, {{"NAME", 'C', 4, 0}},
                                {{{V({{0, 0}, {1, 0}, {1, 1}, {0, 0}})}, {std::string("too long")}}}),
                 ShapefileError);
    if (std::system("ogrinfo --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ogrinfo is not installed";
    const std::string info = test::RunCommand("ogrinfo -ro -al " + test::ShellQuoted(dir.File("zones.shp")));
    EXPECT_NE(info.find("Geometry: Polygon"), std::string::npos) << info;
    EXPECT_NE(info.find("NAME (String) = Marsh North"), std::string::npos) << info;
    EXPECT_NE(info.find("AREA (Real) = 9600.0"), std::string::npos) << info;
    // The outer ring went in counterclockwise, (0 0), (100 0), (100 100), and comes out reversed.
    // The hole was counterclockwise already, as holes are stored, and keeps its order.
    EXPECT_NE(info.find("POLYGON ((0 0,0 100,100 100,100 0,0 0),(40 40,60 40,60 60,40 60,40 40))"), std::string::npos)
        << info;
}

TEST(ShapefileWriting, PointsAndLinesReadBackAndInGdal)
{
    TempDir dir;
    const std::vector<ShapeToWrite> lines = {{{V({{400000, 4100000}, {400030, 4100030}})}, {1.0}},
                                             {{V({{400030, 4100030}, {400060, 4100030}})}, {2.0}}};
    WriteShapefile(dir.File("roads.shp"), ShapeKind::Line, {{"ID", 'N', 5, 0}}, lines);
    const ShapeList back = ReadShapefile(dir.File("roads.shp"));
    EXPECT_EQ(back.Kind, ShapeKind::Line);
    ASSERT_EQ(back.Shapes.size(), 2u);
    EXPECT_EQ(back.Shapes[1].Parts[0], lines[1].Parts[0]);
    EXPECT_EQ(DbfTable::Open(dir.File("roads.dbf")).ReadInteger(1, 0), 2);
    WriteShapefile(dir.File("wells.shp"), ShapeKind::Point, {}, {{{V({{400015, 4100015}})}, {}}});
    // Coordinates are stored as 8-byte doubles, so exact comparison is right. The parentheses keep
    // the macro from splitting its argument at the comma inside the braces.
    EXPECT_EQ(ReadShapefile(dir.File("wells.shp")).Shapes[0].Parts[0][0], (ShapeVertex{400015, 4100015}));
    // A point record has room for one vertex, so a part with two is refused.
    EXPECT_THROW(WriteShapefile(dir.File("bad.shp"), ShapeKind::Point, {}, {{{V({{1, 1}, {2, 2}})}, {}}}), DbfError);
    // A missing file is caught as ShapefileError in ReadError and as DbfError here. Both hold only
    // while ShapefileError derives from DbfError, which lets callers handle table and shape faults
    // together.
    EXPECT_THROW(ReadShapefile(dir.File("missing.shp")), DbfError);
    if (!test::HaveOgrinfo()) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    const std::string listing = test::OgrListing(dir.File("roads.shp"));
    EXPECT_NE(listing.find("Geometry: Line String"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Feature Count: 2"), std::string::npos) << listing;
    EXPECT_NE(listing.find("LINESTRING (400030 4100030,400060 4100030)"), std::string::npos) << listing;
}

TEST(ShapefileWriting, AFailedWriteLeavesTheFilesOfThatNameAsTheyWere)
{
    TempDir dir;
    WriteShapefile(dir.File("keep.shp"), ShapeKind::Line, RoadFields, TwoPieces());
    const std::string shp = test::ReadFileBytes(dir.File("keep.shp"));
    const std::string dbf = test::ReadFileBytes(dir.File("keep.dbf"));
    // A length that does not fit its field, in the last shape.
    std::vector<ShapeToWrite> pieces = TwoPieces();
    // Written out, 1e20 takes 21 digits and LENGTH_M has 14 places. The two good shapes come
    // first, so the fault lies behind data that could already have been written.
    pieces.push_back({{V({{0, 0}, {1, 1}})}, {2.0, 1e20}});
    EXPECT_THROW(WriteShapefile(dir.File("keep.shp"), ShapeKind::Line, RoadFields, pieces), ShapefileError);
    // The length is repaired before the coordinate is spoiled, so the second failure can come only
    // from the NaN.
    pieces.back().Values[1] = 1.0;
    pieces.back().Parts[0][1].X = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(WriteShapefile(dir.File("keep.shp"), ShapeKind::Line, RoadFields, pieces), ShapefileError);
    EXPECT_EQ(test::ReadFileBytes(dir.File("keep.shp")), shp);
    EXPECT_EQ(test::ReadFileBytes(dir.File("keep.dbf")), dbf);
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir.Path())) {
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
        ++files;
    }
    // The .shp, .shx and .dbf of the first write. No projection file was passed, so a fourth file
    // would be a leftover of a failed attempt.
    EXPECT_EQ(files, 3u);
    // A folder that does not exist.
    EXPECT_THROW(WriteShapefile(dir.File("none/x.shp"), ShapeKind::Line, RoadFields, TwoPieces()), QuelmError);
}

}  // namespace
}  // namespace quelm
