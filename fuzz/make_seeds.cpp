// Writes the seed corpus of the harnesses: files as the program itself writes
// them, one folder per harness (seeds/<harness>/). A harness of a new reader
// gets its seeds here, or from small files committed in fuzz/seeds/<harness>/.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "core/categories.h"
#include "core/colour_file.h"
#include "core/raster_files.h"
#include "core/slr_series_file.h"
#include "core/slr_time_series.h"
#include "engine/simulation.h"
#include "platform/dbase/dbase_table.h"
#include "platform/dbase/shape_file.h"
#include "platform/spreadsheet/workbook.h"

namespace fs = std::filesystem;
using namespace quelm;

namespace {

// Values run row by row and should number Cols times Rows. With 4 columns and 12 values, CR
// follows indices 3, 7 and 11, and index 11 alone carries the end flag. A failed header becomes a
// runtime_error, which main reports.
void WriteRaster(const fs::path& FileN, int32_t Cols, int32_t Rows, const std::vector<float>& Values)
{
    TQUELMOutputFile out(Cols, Rows, 400000, 4100000, 30, FileN.string());
    std::string error;
    if (!out.WriteHeader(false, error)) throw std::runtime_error(error);
    for (size_t i = 0; i < Values.size(); ++i) {
        out.WriteNextNumber(Values[i], i + 1 == Values.size());
        if ((i + 1) % static_cast<size_t>(Cols) == 0) out.CR();
    }
    out.Close();
}

void Rasters(const fs::path& Folder, const std::string& Extension)
{
    fs::create_directories(Folder);
    // Elevations with no data, one category code everywhere (a repeat chain
    // in binary form), and a row of changing codes (a literal chain).
    WriteRaster(Folder / ("elevations" + Extension), 4, 3,
                {1.5f, 0.25f, -9999, 3, 2.125f, -0.5f, 12, 7.75f, 0, -9999, 1e-5f, 123456.7f});
    WriteRaster(Folder / ("categories" + Extension), 5, 2, std::vector<float>(10, 8));
    WriteRaster(Folder / ("mixed" + Extension), 6, 2, {2, 2, 2, 6, 8, 19, 17, 17, 17, 17, 1, 24});
}

// Adds a sub-site, an output site and sea-level entries, so that those lists are not empty when
// saved; fields not set here keep what the constructor gave.
void FillSimulation(TQUELM_Simulation& s)
{
    s.SimName = "Bay";
    s.Descrip = "A seed";
    s.ElevFileN = "dem.asc";
    s.NWIFileN = "nwi.asc";
    s.SLPFileN = "slope.asc";
    s.OutputFileN = "bay";
    // The same shape as the elevations grid above: 3 rows, 4 columns, scale 30.
    s.Site.ReadRows = 3;
    s.Site.ReadCols = 4;
    s.Site.ReadScale = 30;
    s.Site.GlobalSite.NWI_Photo_Date = 2010;
    s.Site.AddSubSite().Description = "North";
    s.Site.AddOutputSite().Description = "Marsh";
    s.RunCustomSLR = true;
    s.CustomSLRArray = {0.5, 1.25};
    TTimeSerSLR series;
    series.Name = "Local";
    series.SLRArr = {{2050, 0.3}, {2100, 0.9}};
    s.TimeSerSLRs.push_back(series);
    s.RunSpecificYears = true;
    s.YearsString = "2030, 2050, 2100";
    s.GISOptions = {false, "2050, 2100"};
}

// Writes three files for the extension: a filled simulation for each value of the constructor's
// flag, and one saved straight after construction with nothing set.
void Simulations(const fs::path& Folder, const std::string& Extension)
{
    fs::create_directories(Folder);
    for (const bool california : {false, true}) {
        TQUELM_Simulation s(california);
        FillSimulation(s);
        s.Save((Folder / ((california ? "california" : "classic") + Extension)).string());
    }
    TQUELM_Simulation(false).Save((Folder / ("new" + Extension)).string());
}

// Reads the whole file unchanged; one that cannot be opened gives an empty string, not an error.
std::string Bytes(const fs::path& FileN)
{
    std::ifstream in(FileN, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A shapefile as the shapefile harness takes it: the lengths of its .shp and
// .shx, then the .shp, the .shx and the .dbf.
void PackShapefile(const fs::path& Base, const fs::path& Seed)
{
    const std::string shp = Bytes(Base.string() + ".shp"), shx = Bytes(Base.string() + ".shx"),
                      dbf = Bytes(Base.string() + ".dbf");
    std::ofstream out(Seed, std::ios::binary);
    // The two lengths make an 8-byte head in this machine's byte order, as the harness copies them
    // straight back into integers. The .dbf needs no length, being whatever is left: with a .shp
    // of 300 bytes and a .shx of 120, the parts start at offsets 8, 308 and 428.
    const uint32_t lengths[2] = {static_cast<uint32_t>(shp.size()), static_cast<uint32_t>(shx.size())};
    out.write(reinterpret_cast<const char*>(lengths), sizeof lengths);
    out << shp << shx << dbf;
}

// The separate files go into a work folder that is deleted at the end, so that they do not stay
// among the packed seeds, which have no extension.
void Shapefiles(const fs::path& Folder)
{
    fs::create_directories(Folder);
    const fs::path work = Folder / "work";
    fs::create_directories(work);
    // The harness lays these on a map 400 wide and 300 high. The first line stays inside it, while
    // the second runs from x = -20 to 420 and so has to be clipped at both sides; its LENGTH of
    // 440 is the full span.
    WriteShapefile((work / "lines.shp").string(), ShapeKind::Line, {{"CLASS", 'N', 10, 0}, {"LENGTH", 'N', 12, 3}},
                   {{{{{5, 5}, {150, 120}, {390, 20}}}, {3.0, 12.5}}, {{{{-20, 100}, {420, 100}}}, {1.0, 440.0}}});
    WriteShapefile((work / "points.shp").string(), ShapeKind::Point, {{"ID", 'N', 10, 0}},
                   {{{{{15, 15}}}, {1.0}}, {{{{395, 295}}}, {2.0}}});
    // A polygon with a hole.
    WriteShapefile((work / "zones.shp").string(), ShapeKind::Polygon, {{"NAME", 'C', 12, 0}},
                   {{{{{0, 0}, {0, 250}, {300, 250}, {300, 0}, {0, 0}},
                      {{100, 100}, {200, 100}, {200, 150}, {100, 150}, {100, 100}}},
                     {std::string("Marsh")}}});
    for (const char* name : {"lines", "points", "zones"}) PackShapefile(work / name, Folder / name);
    fs::remove_all(work);
}

// A station table (two stations, records for one flow) and a sheet of every
// kind of cell, in the format Extension names.
void Workbooks(const fs::path& Folder, const std::string& Extension)
{
    fs::create_directories(Folder);
    Workbook stations;
    Worksheet& s = stations.AddSheet("Stations");
    s.SetCell(2, 1, 2.0);
    s.SetCell(4, 2, 1100.0);
    s.SetCell(4, 3, 2300.0);
    s.SetCell(5, 2, " 1400.5 ");
    s.SetCell(5, 3, 2250.0);
    Worksheet& r = stations.AddSheet("Salinities");
    r.SetCell(1, 1, "RSLR");
    for (int row = 2; row <= 3; ++row) {
        // Rows 2 and 3 differ in the first column (0 and 1) and share the flow of 10; the third
        // column gives 32 and 33. The last is text with a decimal comma, the separator the
        // workbook harness passes to ToNumber.
        r.SetCell(row, 1, row == 2 ? 0.0 : 1.0);
        r.SetCell(row, 2, 10.0);
        r.SetCell(row, 3, 30.0 + row);
        r.SetCell(row, 4, "4,5");
    }
    stations.Save(SpreadsheetTargetFor((Folder / ("stations" + Extension)).string()));

    Workbook kinds;
    Worksheet& k = kinds.AddSheet("Kinds");
    k.SetCell(1, 1, "text");
    k.SetBold(1, 1);
    // So small that a text form needs an exponent, yet still a normal double.
    k.SetCell(1, 2, -1.25e-300);
    k.SetCell(2, 1, CellValue::Boolean(true));
    k.SetCell(3, 3, "Ümlaut and \"quotes\"");
    k.SetColumnWidth(2, 14.5);
    kinds.AddSheet("Second").SetCell(200, 40, 7.0);
    kinds.Save(SpreadsheetTargetFor((Folder / ("kinds" + Extension)).string()));
}

// Tables as the infrastructure layers have them: text and number fields, a
// table without records, and one after a run added its step columns.
void Tables(const fs::path& Folder)
{
    fs::create_directories(Folder);
    DbfTable roads = DbfTable::Create((Folder / "roads.dbf").string(),
                                      {{"ROAD_NAME", 'C', 16, 0}, {"ROAD_CLASS", 'N', 2, 0}, {"LENGTH", 'N', 10, 3}});
    for (int r = 0; r < 4; ++r) {
        roads.WriteString(r, 0, r % 2 ? "Shore Road" : "Creek Lane");
        roads.WriteInteger(r, 1, r + 1);
        roads.WriteDouble(r, 2, 30.5 * r);
    }
    // Closed before the copy below, which reads the file from disk and could otherwise miss
    // records not yet written out.
    roads.Close();
    fs::copy_file(Folder / "roads.dbf", Folder / "columns.dbf");
    // The two names are columns 0 and 1 of the callback, and 4 is the record count from the loop
    // above. Column 0 receives 0, 30, 60 and 90; column 1 receives -99 in each record.
    AddNumericFields((Folder / "columns.dbf").string(), {"S1_2010", "S1_2035"}, 3, 4,
                     [](int r, int k) { return k ? -99 : 30 * r; });
    DbfTable::Create((Folder / "empty.dbf").string(), {{"NAME", 'C', 20, 0}}).Close();
}

}  // namespace

// Returns 2 on a wrong argument count and 1 when a writer throws. One try block spans all the
// seeds, so the first failure skips those still to come and leaves the ones already written.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: quelm_fuzz_seeds <seeds folder>\n";
        return 2;
    }
    const fs::path seeds = argv[1];
    try {
        Rasters(seeds / "ascii_raster", ".asc");
        Rasters(seeds / "qub_raster", ".QUB");
        Simulations(seeds / "binary_simulation", ".QUELM6");
        Simulations(seeds / "text_simulation", ".txt");

        fs::create_directories(seeds / "colour_file");
        for (const bool california : {false, true}) {
            TCategories cats;
            if (california) cats.SetupCADefault();
            else cats.SetupQUELMDefault();
            SaveColourFile((seeds / "colour_file" / (california ? "california.QUELMCLR" : "classic.QUELMCLR")).string(),
                           cats);
        }

        Shapefiles(seeds / "shapefile");
        Workbooks(seeds / "xlsx_workbook", ".xlsx");
        Workbooks(seeds / "xls_workbook", ".xls");
        Tables(seeds / "dbase_table");

        fs::create_directories(seeds / "slr_series");
        TTimeSerSLR one, two;
        one.Name = "Low";
        one.SLRArr = {{2025, 0.1}, {2050, 0.25}, {2100, 0.5}};
        // Unlike the first series, this one has quotes in its name, a base year set here and a
        // single point.
        two.Name = "High \"rise\"";
        two.BaseYear = 2000;
        two.SLRArr = {{2100, 2.0}};
        SaveSLRSeriesFile((seeds / "slr_series" / "two.QUELMSLR").string(), {one, two});
        // The empty case: a file without any series.
        SaveSLRSeriesFile((seeds / "slr_series" / "none.QUELMSLR").string(), {});
    } catch (const std::exception& e) {
        std::cerr << "quelm_fuzz_seeds: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
