// The input file set-up without its window: the grid check over tiny ASCII
// rasters in a temporary folder, the storm-surge name rules, the buffers and
// the count of cells to track.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/number_format.h"
#include "core/progress.h"
#include "engine/file_setup.h"
#include "engine/simulation.h"
#include "platform/spreadsheet/workbook.h"
#include "support/site_rasters.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::TempDir;
using test::WriteAsc;

// A grid of rows x cols cells of zeros.
void Grid(const std::string& file, int rows, int cols, double cellsize = 10, double xll = 0, double yll = 0)
{
    // The cells hold 1.0, and the tests here assert only the header figures, so the values never
    // matter. The defaults give a cell size of 10 with the corner at 0, 0, so two calls with the
    // same rows and cols give rasters that match.
    WriteAsc(file, rows, cols, std::vector<double>(static_cast<size_t>(rows * cols), 1.0), cellsize, xll, yll);
}

// A fresh folder, simulation and set of buffers for one test. A check can write the grid into sim,
// so a test that needs an unset site has to make a new one of these.
struct SetupFiles {
    TempDir dir;
    TQUELM_Simulation sim{false};
    FileSetupBuffers b;

    // The buffers are filled from the new simulation, so a file name that a test does not set
    // stays blank and its row takes the blank-name path.
    SetupFiles() { b = ReadFileSetup(sim); }
    // The default workbook check does nothing. Returning without a throw means the workbook is
    // readable, so tests that are not about salinity need not pass one.
    FileSetupCheck Check(const std::string& infraDike = {},
                         const SalinityWorkbookCheck& sal = [](TQUELM_Simulation&, const std::string&) {})
    {
        return CheckInputFiles(sim, b, infraDike, sal);
    }
};

TEST(FileSetupGridCheck, BlankNamesFailTheRequiredRowsAndNoteTheOptionalOnes)
{
    SetupFiles s;
    // Values that no raster supplies, so the comparisons at the end would show a check that reset
    // or overwrote the geometry although it had no file to read.
    s.sim.Site.ReadRows = 7;
    s.sim.Site.ReadCols = 9;
    s.sim.Site.LLXCorner = 123;
    const FileSetupCheck c = s.Check();
    for (int r : {RowElev, RowNWI, RowSLP}) {
        EXPECT_TRUE(c.Rows[r].Failed) << r;
        EXPECT_EQ(c.Rows[r].Text, "File Name is Empty.");
    }
    // These texts come from the same table the check uses, so the loop proves only that the right
    // note reaches each row. The literal for the dike row below pins the wording itself. RowOutput
    // is in neither loop, as it gets no text at all.
    for (int r : {RowDike, RowIMP, RowROS, RowVD, RowUplift, RowSal, RowStorm, RowD2M}) {
        EXPECT_FALSE(c.Rows[r].Failed) << r;
        EXPECT_EQ(c.Rows[r].Text, FileSetupRows()[r].BlankNote) << r;
    }
    EXPECT_EQ(c.Rows[RowDike].Text, "No Dike File Selected, assuming no dikes or levees present");
    EXPECT_EQ(c.InfraDike.Text, "No Dike File Selected, assuming no dikes or levees present");
    EXPECT_FALSE(c.InfraDike.Failed);
    EXPECT_TRUE(c.Rows[RowOutput].Text.empty());
    // The site's geometry is untouched.
    EXPECT_EQ(s.sim.Site.ReadRows, 7);
    EXPECT_EQ(s.sim.Site.ReadCols, 9);
    EXPECT_EQ(s.sim.Site.LLXCorner, 123);
}

TEST(FileSetupGridCheck, TheFirstReadableRasterSetsTheSiteGeometry)
{
    SetupFiles s;
    Grid(s.dir.File("nwi.asc"), 3, 2, 30, 400000, 4100000);
    Grid(s.dir.File("slope.asc"), 3, 2, 30, 400000, 4100000);
    // The elevation file is never written, so its row fails and the NWI raster, next in order,
    // becomes the one that sets the grid.
    s.b.BElevFileN = s.dir.File("missing.asc");
    s.b.BNWIFileN = s.dir.File("nwi.asc");
    s.b.BSLPFileN = s.dir.File("slope.asc");
    // An arbitrary count that is not 0, so that the reset to 0 can be seen. The new site has no
    // rows yet, so a raster of 3 rows is a change of size.
    s.b.BNumMMEntries = 55;
    const FileSetupCheck c = s.Check();
    EXPECT_TRUE(c.Rows[RowElev].Failed);
    EXPECT_EQ(c.Rows[RowElev].Text, "Invalid Filename");
    EXPECT_FALSE(c.Rows[RowNWI].Failed);
    EXPECT_EQ(c.Rows[RowNWI].Text, "NRows: 3, NCols: 2. ");
    EXPECT_FALSE(c.Rows[RowSLP].Failed);
    EXPECT_EQ(c.Rows[RowSLP].Text, "NRows: 3, NCols: 2. ");
    EXPECT_EQ(s.sim.Site.ReadRows, 3);
    EXPECT_EQ(s.sim.Site.ReadCols, 2);
    EXPECT_EQ(s.sim.Site.LLXCorner, 400000);
    EXPECT_EQ(s.sim.Site.LLYCorner, 4100000);
    EXPECT_EQ(s.sim.Site.ReadScale, 30);
    // A first raster of another size than the site's makes the count unknown.
    EXPECT_EQ(s.b.BNumMMEntries, 0);

    // One of the site's size keeps it (its corner still goes into the site).
    s.b.BNumMMEntries = 55;
    // Only the X corner moves, from 400000 to 500000, while rows and columns stay 3 x 2. This
    // shows that the count depends on the size and not on the position. The slope raster keeps the
    // old corner, but its row is not looked at in this second check.
    Grid(s.dir.File("nwi.asc"), 3, 2, 30, 500000, 4100000);
    s.Check();
    EXPECT_EQ(s.b.BNumMMEntries, 55);
    EXPECT_EQ(s.sim.Site.LLXCorner, 500000);
}

TEST(FileSetupGridCheck, LaterRastersAreComparedWithTheFirst)
{
    struct Case {
        int rows, cols;
        double cellsize, xll, yll;
        // Empty, never null: the loop below reads the first character to tell whether the case
        // should fail.
        const char* message;  // empty: passes
    };
    // Each case is set against a first raster of 3 x 2 cells of 10 with its corner at 50, 20.
    // Corners are compared after rounding, so 50.4 passes as 50 while 50.6 becomes 51 and 49.4
    // becomes 49. The cell size has no such tolerance: 10.0000001 already differs. In the last
    // case rows, columns, cell size and corners all differ, and the rows are reported.
    const Case cases[] = {
        {3, 2, 10, 50.0, 20, ""},
        {3, 2, 10, 50.4, 20, ""},
        {3, 2, 10, 50.5, 20, ""},  // halves go to the even neighbour: 50
        {3, 2, 10, 50.6, 20, "File Lower Left Corner X is different."},
        {3, 2, 10, 49.4, 20, "File Lower Left Corner X is different."},
        {3, 2, 10, 50.0, 20.6, "File Lower Left Corner Y is different."},
        {3, 2, 10.0000001, 50.0, 20, "File Cell Size is different."},
        {4, 2, 10, 50.0, 20, "File Num Rows is different."},
        {3, 5, 10, 50.0, 20, "File Num Cols. is different."},
        {4, 5, 99, 0, 0, "File Num Rows is different."},  // the first difference only
    };
    for (const Case& k : cases) {
        // Made anew for each case, so elev.asc is again the first raster of an unset site and
        // nothing carries over from the case before.
        SetupFiles s;
        Grid(s.dir.File("elev.asc"), 3, 2, 10, 50.0, 20);
        Grid(s.dir.File("other.asc"), k.rows, k.cols, k.cellsize, k.xll, k.yll);
        s.b.BElevFileN = s.dir.File("elev.asc");
        s.b.BNWIFileN = s.dir.File("other.asc");
        s.b.BSLPFileN = s.dir.File("elev.asc");
        const FileSetupCheck c = s.Check();
        // The size comes first even when the raster is refused. A raster that passes keeps the
        // space after the full stop, since the message added to it is empty.
        const std::string expected =
            "NRows: " + std::to_string(k.rows) + ", NCols: " + std::to_string(k.cols) + ". " + k.message;
        EXPECT_EQ(c.Rows[RowNWI].Text, expected) << k.cellsize << " " << k.xll;
        EXPECT_EQ(c.Rows[RowNWI].Failed, *k.message != 0) << k.cellsize << " " << k.xll;
        EXPECT_EQ(s.sim.Site.LLXCorner, 50.0);  // only the first raster sets the grid
    }
}

TEST(FileSetupGridCheck, AnUnreadableHeaderGivesTheReadersReason)
{
    SetupFiles s;
    // The row count is not a number, so the header breaks off before a grid is known.
    test::WriteFileBytes(s.dir.File("bad.asc"), "ncols 2\nnrows x\n");
    s.b.BElevFileN = s.dir.File("bad.asc");
    const FileSetupCheck c = s.Check();
    EXPECT_TRUE(c.Rows[RowElev].Failed);
    // Only the file name is looked for, which leaves the reader free to word the rest of its
    // reason.
    EXPECT_NE(c.Rows[RowElev].Text.find("bad.asc"), std::string::npos) << c.Rows[RowElev].Text;
    EXPECT_EQ(s.sim.Site.ReadRows, 0);  // an unreadable raster sets nothing
}

TEST(FileSetupGridCheck, StormSurgeNameRules)
{
    const std::string ret = "Expect 100 or 010 as last three characters of file name to denote storm return";
    const std::string zero = "Expect 00 prior to storm return characters to reflect zero SLR in base file";
    // With the extension cut, the last three characters must be 010 or 100, one character is
    // skipped, and the two before it must be 00. The return period is tested first: "10" is too
    // short for either rule and gets that note, while "010" passes it and then has no room for the
    // zeros. In "surge_00_010.v1.asc" only ".asc" is cut, so the name ends in ".v1" and is
    // refused.
    const std::pair<std::string, std::string> cases[] = {
        {"surge_00_010.asc", ""},
        {"surge_00_100.ASC", ""},
        {"/data/site_00x100", ""},  // the character between the groups is not checked
        {"surge_10_010.asc", zero},
        {"surge_00_020.asc", ret},
        {"010", zero},
        {"10", ret},
        // The extension is cut from the file name, never from a folder.
        {"/home/u/.local/surge_00_010", ""},
        {"/home/u/run.v2/surge_00_100", ""},
        {"C:\\runs.old\\surge_00_010", ""},
        {"/data/surge_00_010.v1.asc", ret},  // the last point of the name
    };
    for (const auto& [name, note] : cases) EXPECT_EQ(StormSurgeNameProblem(name), note) << name;
}

TEST(FileSetupGridCheck, StormSurgeRowAppliesTheNameRulesOnlyToAMatchingGrid)
{
    SetupFiles s;
    Grid(s.dir.File("elev.asc"), 3, 2);
    s.b.BElevFileN = s.dir.File("elev.asc");
    // The number is the raster's row count. The fourth name breaks both name rules and its grid
    // has 4 rows against 3, so it shows which complaint wins.
    const std::pair<std::string, int> rasters[] = {{"surge_00_010.asc", 3}, {"surge_10_010.asc", 3},
                                                   {"surge_00_020.asc", 3}, {"surge_10_020.asc", 4}};
    // A name problem replaces the size text, whereas a grid difference is appended to it. The last
    // entry has only the grid message, because the name is not judged once the grid differs.
    const std::string expected[] = {
        "NRows: 3, NCols: 2. ", "Expect 00 prior to storm return characters to reflect zero SLR in base file",
        "Expect 100 or 010 as last three characters of file name to denote storm return",
        "NRows: 4, NCols: 2. File Num Rows is different."};
    for (size_t i = 0; i < 4; ++i) {
        Grid(s.dir.File(rasters[i].first), rasters[i].second, 2);
        s.b.BStormFileN = s.dir.File(rasters[i].first);
        const FileSetupCheck c = s.Check();
        EXPECT_EQ(c.Rows[RowStorm].Text, expected[i]) << rasters[i].first;
        EXPECT_EQ(c.Rows[RowStorm].Failed, i > 0) << rasters[i].first;
    }
}

TEST(FileSetupGridCheck, SalinityWorkbooksAndRasters)
{
    SetupFiles s;
    Grid(s.dir.File("elev.asc"), 3, 2);
    Grid(s.dir.File("sal2030.asc"), 3, 2);
    Grid(s.dir.File("d2m.asc"), 3, 2);
    // The upper-case extension must still be taken for a workbook. The contents do not matter
    // here, since the checks passed in below never open the file.
    test::WriteFileBytes(s.dir.File("Sal.XLS"), "not a workbook");
    s.b.BElevFileN = s.dir.File("elev.asc");
    s.b.BD2MFileN = s.dir.File("d2m.asc");
    // This name keeps the storm rules but no such file is written, so its row must fail as an
    // invalid file name.
    s.b.BStormFileN = s.dir.File("nostorm_00_010.asc");

    int calls = 0;
    const SalinityWorkbookCheck reads = [&calls](TQUELM_Simulation&, const std::string&) { ++calls; };
    // Stands for a reader that rejects the workbook. The check has to catch this error and use its
    // message as the row's text instead of letting it end the whole check.
    const SalinityWorkbookCheck fails = [&calls](TQUELM_Simulation&, const std::string& path) {
        ++calls;
        throw QuelmError("Cannot read the stations of \"" + path + "\": no sheet 2");
    };

    s.b.BSalFileN = s.dir.File("missing.xlsx");
    FileSetupCheck c = s.Check({}, reads);
    EXPECT_TRUE(c.Rows[RowSal].Failed);
    EXPECT_EQ(c.Rows[RowSal].Text, "Excel Salinity File not found");
    // The file's existence is tested first, so the reader is not called for a missing workbook.
    EXPECT_EQ(calls, 0);

    s.b.BSalFileN = s.dir.File("Sal.XLS");
    c = s.Check({}, reads);
    EXPECT_FALSE(c.Rows[RowSal].Failed);
    EXPECT_EQ(c.Rows[RowSal].Text, "Excel Salinity File Appears Readable.");
    EXPECT_EQ(calls, 1);

    // An unreadable workbook colours its row with the reason, and the rows
    // after it are still checked.
    c = s.Check({}, fails);
    EXPECT_TRUE(c.Rows[RowSal].Failed);
    EXPECT_EQ(c.Rows[RowSal].Text, "Cannot read the stations of \"" + s.dir.File("Sal.XLS") + "\": no sheet 2");
    EXPECT_EQ(c.Rows[RowD2M].Text, "NRows: 3, NCols: 2. ");
    EXPECT_EQ(c.Rows[RowStorm].Text, "Invalid Filename");
    EXPECT_TRUE(c.Rows[RowStorm].Failed);

    // Any other name is a raster, the initial condition of a series.
    s.b.BSalFileN = s.dir.File("sal2030.asc");
    // The failing reader is passed on purpose: the row can pass only if a raster name never
    // reaches it. The count therefore stays at 2, one call from each of the two workbook checks
    // above.
    c = s.Check({}, fails);
    EXPECT_FALSE(c.Rows[RowSal].Failed);
    EXPECT_EQ(c.Rows[RowSal].Text, "NRows: 3, NCols: 2.   This base name is the initial condition.  For other "
                                   "years add the year before the file extension.");
    EXPECT_EQ(calls, 2);
}

TEST(FileSetupGridCheck, TheInfrastructureDikeNameIsCheckedAfterTheDistanceToMouth)
{
    SetupFiles s;
    Grid(s.dir.File("elev.asc"), 3, 2);
    Grid(s.dir.File("dikes.asc"), 2, 2);
    s.b.BElevFileN = s.dir.File("elev.asc");
    // The infrastructure dike name is an argument and not one of the buffers, and its result goes
    // to InfraDike instead of a row. It is held to the same grid, here 2 rows against 3.
    FileSetupCheck c = s.Check(s.dir.File("dikes.asc"));
    EXPECT_TRUE(c.InfraDike.Failed);
    EXPECT_EQ(c.InfraDike.Text, "NRows: 2, NCols: 2. File Num Rows is different.");
    c = s.Check(s.dir.File("nodikes.asc"));
    EXPECT_EQ(c.InfraDike.Text, "Invalid Filename");
}

TEST(FileSetupGridCheck, WindowsNamesResolveAsTheLoaderResolvesThem)
{
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "maps");
    Grid(dir.File("maps/dem.asc"), 3, 2);
    // A simulation saved in dir that names its raster the Windows way.
    {
        TQUELM_Simulation sim(false);
        sim.ElevFileN = "maps\\dem.asc";
        sim.NWIFileN = "maps/dem.asc";
        sim.Save(dir.File("site.QUELM6"));
    }
    auto sim = TQUELM_Simulation::Load(dir.File("site.QUELM6"));
    ASSERT_TRUE(sim);
    FileSetupBuffers b = ReadFileSetup(*sim);
    EXPECT_EQ(b.BElevFileN, dir.File("maps/dem.asc"));  // shown as resolved
    EXPECT_EQ(b.BNWIFileN, "maps/dem.asc");             // a name of this system stays as stored
    const FileSetupCheck c = CheckInputFiles(*sim, b, {}, ReadSalinityWorkbook);
    EXPECT_FALSE(c.Rows[RowElev].Failed) << c.Rows[RowElev].Text;
    EXPECT_FALSE(c.Rows[RowNWI].Failed) << c.Rows[RowNWI].Text;
    // A Windows name put straight into the buffer, as if typed, has not passed through
    // ReadFileSetup, so the check has to resolve it by itself.
    b.BElevFileN = "maps\\dem.asc";
    EXPECT_FALSE(CheckInputFiles(*sim, b, {}, ReadSalinityWorkbook).Rows[RowElev].Failed);
}

TEST(FileSetupGridCheck, TheStationWorkbookIsReadAgainstTheSite)
{
    TempDir dir;
    // Works on a copy, because the test later saves a bad workbook beside the simulation file and
    // must not leave it in the source tree.
    std::filesystem::copy(std::filesystem::path(QUELM_SOURCE_DIR) / "examples" / "bay", dir.Path() / "bay");
    auto sim = TQUELM_Simulation::Load(dir.File("bay/bay.txt"));
    ASSERT_TRUE(sim);
    for (const char* name : {"bay_stations.xlsx", "bay_stations.xls"}) {
        FileSetupBuffers b = ReadFileSetup(*sim);
        b.BSalFileN = name;  // beside the simulation file
        // No workbook check is passed, so the default one opens the file for real, in both the
        // xlsx and the xls format.
        const FileSetupCheck c = CheckInputFiles(*sim, b, {});
        EXPECT_FALSE(c.Rows[RowSal].Failed) << name << ": " << c.Rows[RowSal].Text;
        EXPECT_EQ(c.Rows[RowSal].Text, "Excel Salinity File Appears Readable.");
    }
    // A workbook whose stations cannot be read: the reader's reason, and the
    // rows after it are checked.
    Workbook wb;
    // The sheet holds nothing but this text, so the file opens as a workbook but yields no
    // stations.
    wb.AddSheet("Stations").SetCell(2, 1, "many");
    wb.Save(SpreadsheetTargetFor(dir.File("bay/bad.xlsx")));
    FileSetupBuffers b = ReadFileSetup(*sim);
    b.BSalFileN = "bad.xlsx";
    b.BD2MFileN = "dem.asc";
    const FileSetupCheck c = CheckInputFiles(*sim, b, {});
    EXPECT_TRUE(c.Rows[RowSal].Failed);
    EXPECT_NE(c.Rows[RowSal].Text.find("bad.xlsx"), std::string::npos) << c.Rows[RowSal].Text;
    EXPECT_EQ(c.Rows[RowD2M].Text, "NRows: 80, NCols: 120. ");
}

TEST(FileSetupBuffers, WriteBackAndTheSAVMaps)
{
    TQUELM_Simulation sim(false);
    FileSetupBuffers b = ReadFileSetup(sim);
    // Buffer is a pointer to a member of FileSetupBuffers, so each row's name is set through the
    // table. Every buffer gets its own row index, and a name written back to the wrong field would
    // show: storm is row 9, distance to mouth row 10 and output row 11.
    for (size_t i = 0; i < FileSetupRows().size(); ++i) b.*FileSetupRows()[i].Buffer = "f" + std::to_string(i);
    b.BClassicDike = false;
    b.BOptimizeLevel = 2;
    b.BNumMMEntries = 77;
    b.BInit_ElevStats = true;
    sim.SAVMaps = true;
    UpdateFileN(b, sim);
    EXPECT_EQ(sim.ElevFileN, "f0");
    EXPECT_EQ(sim.StormFileN, "f9");
    EXPECT_EQ(sim.D2MFileN, "f10");
    EXPECT_EQ(sim.OutputFileN, "f11");
    EXPECT_FALSE(sim.ClassicDike);
    EXPECT_EQ(sim.OptimizeLevel, 2);
    EXPECT_EQ(sim.NumMMEntries, 77);
    EXPECT_TRUE(sim.Init_ElevStats);
    EXPECT_TRUE(sim.SAVMaps);
    // A name of spaces alone counts as blank. Without a distance-to-mouth raster the SAV maps are
    // switched off on write-back, while the real name "f10" above left them on.
    b.BD2MFileN = "  ";
    UpdateFileN(b, sim);
    EXPECT_FALSE(sim.SAVMaps);
    EXPECT_EQ(ReadFileSetup(sim).BOutputFileN, "f11");
}

TEST(FileSetupCount, CountsTheBufferedRastersAndLeavesTheSimulationAsItWas)
{
    test::SmallSite site;  // 2 x 4 cells, one of them blank
    TQUELM_Simulation& sim = site.sim;
    FileSetupBuffers b = ReadFileSetup(sim);
    // The usable raster name moves to the buffer and the simulation gets one that does not exist,
    // so the count can succeed only by reading the buffered names. The optimize levels differ as
    // well, 1 stored and 0 buffered, to show that the stored one comes back.
    const std::string elev = sim.ElevFileN;
    sim.ElevFileN = "stored-elev.asc";
    sim.OptimizeLevel = 1;
    sim.NumMMEntries = 3;
    b.BElevFileN = elev;
    b.BOptimizeLevel = 0;
    ASSERT_TRUE(CountCellsToTrack(sim, b));
    // At level 0 all 2 x 4 = 8 cells are counted, the blank one included.
    EXPECT_EQ(b.BNumMMEntries, 8);
    EXPECT_EQ(sim.ElevFileN, "stored-elev.asc");
    EXPECT_EQ(sim.OptimizeLevel, 1);
    EXPECT_EQ(sim.NumMMEntries, 3);

    // A count that fails puts the simulation's own names back too.
    b.BElevFileN = site.dir.File("missing.asc");
    b.BOptimizeLevel = 1;
    b.BNumMMEntries = 5;
    EXPECT_THROW(CountCellsToTrack(sim, b), QuelmError);
    EXPECT_EQ(sim.ElevFileN, "stored-elev.asc");
    EXPECT_EQ(sim.OptimizeLevel, 1);
    EXPECT_EQ(sim.NumMMEntries, 3);
    EXPECT_EQ(b.BNumMMEntries, 5);

    // So does a count the user stopped, which leaves the buffered count alone.
    b.BElevFileN = elev;
    // The halt is requested before the count starts, so the count stops and returns false instead
    // of throwing.
    ProgForm().RequestHalt();
    EXPECT_FALSE(CountCellsToTrack(sim, b));
    EXPECT_EQ(b.BNumMMEntries, 5);
    EXPECT_EQ(sim.ElevFileN, "stored-elev.asc");
    EXPECT_EQ(sim.NumMMEntries, 3);
}

TEST(FileSetupCount, MemoryOfTenMillionCells)
{
    // The figure corresponds to 112 bytes a cell with a GB of 2^30 bytes: 1,120,000,000 /
    // 1,073,741,824 = 1.0430813 to 8 significant digits. A change in the bytes kept for a tracked
    // cell changes it.
    EXPECT_EQ(FormatGeneral(TrackedCellsGB(10000000), 8), "1.0430813");
}

}  // namespace
}  // namespace quelm
