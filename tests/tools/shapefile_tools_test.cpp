// The example's shapefiles through quelm_shapefiles, as the README runs it.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/dbase/shape_file.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "tools/site_generator.h"

namespace quelm::sitegen {
namespace {

namespace fs = std::filesystem;

// The tool runs inside the folder, so the arguments can name files without a path. They reach the
// shell unquoted and split at spaces, so a name holding a space must bring its own quotes.
std::string Shapefiles(const std::string& folder, const std::string& arguments)
{
    // Standard error joins the output because the refusals below are looked for in the returned
    // text.
    return test::RunCommand("cd " + test::ShellQuoted(folder) + " && " + test::ShellQuoted(QUELM_SHAPEFILES) + " " +
                            arguments + " 2>&1");
}

TEST(ShapefileTools, TheExamplesRoadsAndFacilitiesOnItsMap)
{
    test::TempDir dir;
    // Must come first: it supplies both the tool's inputs and the finished layers that the loop
    // compares with the tool's output.
    WriteExample(dir.Path().string());
    const std::string folder = dir.Path().string();
    // 3.06 km over 102 pieces is 30 m a piece, the example's cell size.
    EXPECT_EQ(Shapefiles(folder, "roads bay.txt bay_roads.shp roads_cut.shp CLASS"),
              "2 roads, 102 pieces on the map, 3.06 km, written to roads_cut.shp\n");
    EXPECT_EQ(Shapefiles(folder, "points bay.txt bay_wells.shp sites.shp"),
              "6 points, 6 on the map, written to sites.shp\n");
    // The example's road and point layers are these imports.
    for (const auto& [cut, layer] : {std::pair{"roads_cut", "roads"}, std::pair{"sites", "wells"}})
        for (const char* ext : {".shp", ".shx", ".dbf"})
            EXPECT_EQ(test::ReadFileBytes(dir.File(std::string(cut) + ext)),
                      test::ReadFileBytes(dir.File(std::string(layer) + ext)))
                << cut << ext;
    const DbfTable table = DbfTable::Open(dir.File("roads_cut.dbf"));
    EXPECT_EQ(table.WholeNumber(0, 1), 1);  // the shore road's class
    // The source is never written over.
    EXPECT_NE(Shapefiles(folder, "roads bay.txt bay_zones.shp x.shp").find("not a line one"), std::string::npos);
    EXPECT_NE(Shapefiles(folder, "roads bay.txt bay_roads.shp y.shp NOFIELD").find("has no field NOFIELD"), std::string::npos);
    // On POSIX systems std::system returns a wait status with the exit code in its second byte, so
    // exit code 2 arrives as 512.
    EXPECT_EQ(std::system((test::ShellQuoted(QUELM_SHAPEFILES) + " >/dev/null 2>&1").c_str()), 2 << 8);
}

}  // namespace
}  // namespace quelm::sitegen
