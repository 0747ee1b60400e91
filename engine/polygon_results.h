#pragma once
// The results of a Latin hypercube uncertainty run per polygon of a polygon
// shapefile: for every iteration, polygon and output year, the area of every
// category code (1 to 26) inside the polygon, seven aggregate classes, the
// length of the marsh-water interface, a non-fragmentation index, the marsh
// edge density and, with a table of marsh lengths, a mean marsh width, one
// comma-separated row each.
//
// The run's log names the base of its rasters ("~FILENAME="), the iteration
// count and time zero, and, in logs written since it was added, the number
// of the first iteration ("~GIS_START="). The rasters are found as the run
// writes them, "<n>_<file name>, <year>,_GIS.ASC" (or ".QUB"), and also as
// earlier versions named them, with the file name's extension dropped.
//
// A cell belongs to a polygon when its centre lies inside it (even-odd over
// all of its rings, so holes are left out), with the map-to-cell transform of
// the infrastructure import. Main thread; reports on the shared progress.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/infrastructure_import.h"
#include "platform/dbase/shape_file.h"

namespace quelm {

struct UncertLogInfo {
    std::string BaseDir;       // the log's folder, with its separator
    std::string BaseFileName;  // the "~FILENAME=" value as the log holds it
    int32_t NumIter = 0;
    int32_t TimeZero = 0;
    std::optional<int32_t> GISStart;  // "~GIS_START=", when the log has it
};

// The technical lines of an uncertainty log: the first line that starts with
// "~" and the two after it, in that order (their keys are not checked), and a
// "~GIS_START=" line right after them. A QuelmError "Technical Details for
// Uncert Viewer Not Found" without a "~" line, "No = char found in "<line>""
// for a line without "=", and a message naming the file and line for a count
// that is not a whole number.
UncertLogInfo ReadUncertLog(const std::string& LogN);

struct UncertRasterSet {
    std::string Folder;   // with its separator
    std::string Stem;     // the file name part of the raster names
    int32_t FirstNumber = 1;
    int32_t Iterations = 0;
    std::vector<int32_t> Years;  // ascending, from time zero on

    // The number in the names of iteration Iteration (from 1).
    int32_t IterationNumber(int32_t Iteration) const { return FirstNumber + Iteration - 1; }
    // The categories of iteration Iteration in year Years[YearIndex]: the
    // ".ASC" raster, or the ".QUB" one when only that exists.
    std::string RasterName(int32_t Iteration, size_t YearIndex) const;
};

// The rasters of the run the log describes: the years (from time zero on)
// whose raster of the first iteration exists; no years when there is none.
// The first iteration is the log's "~GIS_START=", or else the lowest number
// above 0 of the rasters there.
UncertRasterSet FindUncertRasters(const UncertLogInfo& Log);

// A polygon's cells as spans of one row: columns Col0 .. Col1 - 1.
struct CellSpan {
    int32_t Row = 0, Col0 = 0, Col1 = 0;
    friend bool operator==(const CellSpan&, const CellSpan&) = default;
};
// The cells of Grid whose centre lies inside each polygon, row by row.
std::vector<std::vector<CellSpan>> CellsInPolygons(const RunGrid& Grid, const ShapeList& Polygons);

// The counters of one polygon and year: entries 0 .. 25 the cells of codes 1
// .. 26, 26 .. 32 the aggregate classes, 36 the marsh perimeter edges and 37
// the marsh-water interface edges.
using WetlandArray = std::array<int64_t, 38>;

// Category codes of a raster, one byte per cell, row-major: 1 .. 26 as they
// are, 0 for no data or a value not above 0, OtherCode for any other code.
inline constexpr uint8_t OtherCode = 255;

// Adds the cells of Spans in CatMap (Grid's rows and columns) to A: their
// codes, and for each marsh cell (6, 8, 9, 20) its neighbours within the map
// that are water (11, 13, 15 .. 19: interface) and that are not marsh
// (perimeter).
void CountCells(const std::vector<uint8_t>& CatMap, const RunGrid& Grid, const std::vector<CellSpan>& Spans,
                WetlandArray& A);
// Entries 26 .. 32 from the code counts.
void Vorns_Wetland_Aggregate(WetlandArray& A);

// One row of the table (no line end): Site is the polygon's index from 0,
// Iteration the number in the raster names; Length the polygon's marsh
// length when a length table was read.
std::string PolygonResultRow(int32_t Year, int32_t Site, int32_t Iteration, const WetlandArray& A, double RunScale,
                             std::optional<double> Length);

// The codes of a category raster of Grid's size. "Error Reading File <name>"
// and the reason when it cannot be read or has another grid. OtherCodes
// counts the cells of codes above 26.
std::vector<uint8_t> ReadCategoryRaster(const std::string& FileN, const RunGrid& Grid, int64_t& OtherCodes);

// The optional length table: its first line skipped, then one line per
// polygon, the number after the line's first ",". A table with fewer lines
// gives the rest 0 and says so once in Warning. A number that cannot be read
// raises a QuelmError naming the file and line.
std::vector<double> ReadMarshLengths(const std::string& FileN, size_t Polygons, std::string& Warning);

struct PolygonResultsSummary {
    int64_t Rows = 0;
    int64_t OtherCodes = 0;  // cells of codes above 26, not counted
    bool Stopped = false;    // the user halted it: no table written
};
// Writes the table of every iteration, polygon and year to OutputFileN (as a
// whole, replacing it only when complete), on the shared progress: "Locating
// cells in shapefiles", then "Processing Uncert/QUELM Run Data". A raster
// that cannot be read ends it with its QuelmError, and nothing is written.
PolygonResultsSummary ExtractPolygonResults(const RunGrid& Grid, const ShapeList& Polygons,
                                            const UncertRasterSet& Rasters,
                                            const std::optional<std::vector<double>>& Lengths,
                                            const std::string& OutputFileN);

}  // namespace quelm
