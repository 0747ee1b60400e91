// quelm_shapefiles: the map window's shapefile commands from the command
// line, without a display.
//
//   quelm_shapefiles roads SIMULATION LINES.shp OUT.shp [CLASS_FIELD]
//       "Import Shapefile" for a road layer: the lines cut at the cell edges
//       of the simulation's map, the pieces on non-blank cells written to
//       OUT.shp (the road class from the field named, -999 without one).
//   quelm_shapefiles points SIMULATION POINTS.shp OUT.shp
//       The same for a point layer.
//   quelm_shapefiles polygons UNCERTLOG POLYGONS.shp OUT.csv [LENGTHS.csv]
//       "Extract Unc. Data using Shapefile": the uncertainty run's results per
//       polygon, on the grid of the run's rasters.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "core/errors.h"
#include "core/infrastructure.h"
#include "core/number_format.h"
#include "core/raster_files.h"
#include "engine/infrastructure_import.h"
#include "engine/polygon_results.h"
#include "engine/simulation.h"

namespace {

using namespace quelm;
namespace fs = std::filesystem;

// Bad command lines end here with status 2, apart from the 1 that main returns for a failed
// command. Since std::exit does not unwind the stack, the commands check their argument count
// before they open or load anything.
[[noreturn]] void Usage(const std::string& problem)
{
    std::cerr << "quelm_shapefiles: " << problem << "\n"
              << "usage: quelm_shapefiles roads SIMULATION LINES.shp OUT.shp [CLASS_FIELD]\n"
              << "       quelm_shapefiles points SIMULATION POINTS.shp OUT.shp\n"
              << "       quelm_shapefiles polygons UNCERTLOG POLYGONS.shp OUT.csv [LENGTHS.csv]\n";
    std::exit(2);
}

// The simulation with its map read into cells, as "Set Map Attributes" reads it.
std::unique_ptr<TQUELM_Simulation> MapOf(const std::string& FileN)
{
    // The steps build on each other: load, set the scale, count the cells if needed, then read the
    // map. A null result, or a step returning false, becomes an exception, so callers get a
    // simulation whose map was read.
    std::unique_ptr<TQUELM_Simulation> sim = TQUELM_Simulation::Load(FileN);
    if (!sim) throw QuelmError("Cannot load the simulation " + FileN);
    sim->RescaleMap = 1;
    sim->ScaleCalcs();
    // The count runs only when the simulation holds no positive number of cells; a count already
    // there is kept.
    if (sim->NumMMEntries <= 0 && !sim->Count_MMEntries()) throw QuelmError("The count of the cells was stopped");
    if (!sim->MakeDataFile(false, "", "")) throw QuelmError("The reading of the map was stopped");
    return sim;
}

// Each command reads its shapes through this check, so a layer of the wrong kind stops the command
// before anything is written.
ShapeList Shapes(const std::string& FileN, int Kind, const char* KindName)
{
    ShapeList shapes = ReadShapefile(FileN);
    if (shapes.Kind != Kind)
        throw QuelmError(FileN + " is a " + ShapeKindName(shapes.Kind) + " shapefile, not a " + KindName + " one");
    // Skipped records are a warning, not a failure: the command goes on with the shapes that were
    // read. The text goes to stderr, which keeps stdout to the closing summary.
    if (const std::string skipped = SkippedRecordsText(FileN, shapes); !skipped.empty()) std::cerr << skipped << "\n";
    return shapes;
}

int Roads(int argc, char** argv)
{
    // argc includes the program name and the command, so 5 means the three required names and 6
    // adds the class field.
    if (argc < 5 || argc > 6) Usage("roads needs a simulation, a line shapefile and an output name");
    auto sim = MapOf(argv[2]);
    const ShapeList shapes = Shapes(argv[3], ShapeKind::Line, "line");
    std::optional<DbfTable> table;
    // -1 is never used as a column: the lookup below reads field only when table is set, and by
    // then the name has been found.
    int field = -1;
    if (argc == 6) {
        table.emplace(DbfTable::Open(ShapefileCompanion(argv[3], ".dbf")));
        const std::vector<std::string> names = table->FieldNames();
        // The field name must match exactly, including upper and lower case. An unknown name stops
        // the command before any road is cut.
        const auto at = std::find(names.begin(), names.end(), std::string(argv[5]));
        if (at == names.end()) throw QuelmError(std::string("The table of ") + argv[3] + " has no field " + argv[5]);
        field = static_cast<int>(at - names.begin());
    }
    TRoadInfrastructure layer(sim.get());
    // The shape's index serves as the record number in the table, so the two must be in the same
    // order. A record without a whole number gets -999, as every road does when no field was
    // named.
    CutRoads(layer, *sim, shapes, [&](int32_t s) { return table ? table->WholeNumber(s, field).value_or(-999) : -999; });
    // Tested before writing, so a layer that misses the map leaves no output file behind.
    if (layer.NRoads() == 0)
        throw QuelmError("Error, No Roads in Infrastructure ShapeFile within Map.  ShapeFiles must have the same "
                         "projection as project rasters.");
    const std::string written = WriteRoadPieces(layer, RunGridOf(sim->Site), argv[4], argv[3]);
    // Sums the cut pieces, not the original lines, so the kilometres cover only what lies on the
    // map.
    double metres = 0;
    for (const LineRec& r : layer.RoadData) metres += r.LineLength;
    std::cout << shapes.Shapes.size() << " roads, " << layer.NRoads() << " pieces on the map, "
              << FormatGeneral(metres / 1000, 4) << " km, written to " << written << "\n";
    return 0;
}

int Points(int argc, char** argv)
{
    if (argc != 5) Usage("points needs a simulation, a point shapefile and an output name");
    auto sim = MapOf(argv[2]);
    const ShapeList shapes = Shapes(argv[3], ShapeKind::Point, "point");
    TPointInfrastructure layer(sim.get());
    PlacePoints(layer, *sim, shapes);
    // As for roads, an empty result is an error raised before the output is written.
    if (layer.NPoints() == 0)
        throw QuelmError("Error, No Points in Infrastructure ShapeFile within Map.  Please check Projection.");
    const std::string written = WriteInfrastructurePoints(layer, RunGridOf(sim->Site), argv[4], argv[3]);
    std::cout << shapes.Shapes.size() << " points, " << layer.NPoints() << " on the map, written to " << written << "\n";
    return 0;
}

int Polygons(int argc, char** argv)
{
    if (argc < 5 || argc > 6) Usage("polygons needs an uncertainty log, a polygon shapefile and an output name");
    const UncertLogInfo log = ReadUncertLog(argv[2]);
    const UncertRasterSet rasters = FindUncertRasters(log);
    // Without any year there is no raster to take the grid from, so this must come before the
    // first raster is opened.
    if (rasters.Years.empty())
        throw QuelmError("Error, cannot find GIS files with Base File Name \"" +
                         fs::path(log.BaseFileName).replace_extension().string() + "\"");
    const ShapeList polygons = Shapes(argv[3], ShapeKind::Polygon, "polygon");
    // The grid of the run's own rasters.
    TQUELMInputFile first(rasters.RasterName(1, 0));
    std::string error;
    // The grid below is taken from this object's fields, so the file has to be prepared first.
    if (!first.PrepareFileForReading(error)) throw QuelmError("Error Reading File " + first.FileN + "\n" + error);
    const RunGrid grid{first.fRow, first.fCol, first.fXLLCorner, first.fYLLCorner, first.fCellSize};
    // Stays empty without a fifth name, which is how the extraction is told that no lengths were
    // given; the polygon count is passed to the reader along with the file.
    std::optional<std::vector<double>> lengths;
    if (argc == 6) {
        std::string warning;
        lengths = ReadMarshLengths(argv[5], polygons.Shapes.size(), warning);
        if (!warning.empty()) std::cerr << warning << "\n";
    }
    const PolygonResultsSummary s = ExtractPolygonResults(grid, polygons, rasters, lengths, argv[4]);
    std::cout << polygons.Shapes.size() << " polygons x " << rasters.Iterations << " iterations (from "
              << rasters.FirstNumber << ") x " << rasters.Years.size() << " years: " << s.Rows << " rows written to "
              << argv[4] << "\n";
    // Uncounted cells are reported only after the results are written, and the status remains 0.
    if (s.OtherCodes > 0) std::cerr << s.OtherCodes << " cells of codes above 26 were not counted\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) Usage("no command given");
    const std::string command = argv[1];
    // Exceptions from any command end up here as one line on stderr and status 1.
    try {
        if (command == "roads") return Roads(argc, argv);
        if (command == "points") return Points(argc, argv);
        if (command == "polygons") return Polygons(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "quelm_shapefiles: " << e.what() << "\n";
        return 1;
    }
    // Reached only when no command matched; Usage does not return, so main needs no return after
    // it.
    Usage("unknown command " + command);
}
