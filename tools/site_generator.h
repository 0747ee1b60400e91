#pragma once
// The generated study site: a bay drawn at any size, the same zones at every
// size. The bundled example (examples/bay, 120 x 80 cells of 30 m) is this
// site at its default size, and the benchmarks read it at thousands of cells
// a side.
//
// From west to east: dry land (developed in the north), swamp, transitional,
// irregularly and regularly flooded marsh, tidal flats, a lagoon of estuarine
// open water, a barrier beach cut by an inlet, and the open ocean. A tidal
// creek winds from the lagoon into the uplands, and in the south the marsh
// meets the lagoon without flats in between: marsh edges that waves erode. A
// hollow in the western uplands holds an inland fresh marsh below the salt
// boundary that the sea cannot reach.
//
// Zones are laid out in fractions of the site's width and height, over a
// smooth noise field of the same relative scale, so a larger site is the same
// bay in finer cells. Everything is computed from the cell's position alone,
// with integer hashing and plain arithmetic, so every run writes the same
// bytes.
//
// The creek carries a fresh-water flow from its head, whose salinities the
// estuarine model computes, and the simulation floods low land only where
// the sea connects to it.
//
// Each raster is a layer; a later input joins as another layer, with its
// value function in TBaySite and its file name and setting in LayerFile and
// AssignLayer. The salinity stations along the creek are a workbook beside
// the rasters (WriteSalinityStations). The roads (one along the north of the
// bay from the uplands to the flats, one across the creek) and a few wells,
// pumps and gauges are shapefiles as a user brings them; the infrastructure
// layers are what the map window's import makes of them (the roads cut into
// one piece per cell), with their own shapefiles, and management zones are a
// polygon shapefile for the per-polygon uncertainty results.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/fw_flow.h"
#include "core/grid_point.h"
#include "engine/simulation.h"

namespace quelm::sitegen {

struct TSiteSize {
    int32_t Rows = 80;
    int32_t Cols = 120;
    double CellSize = 30;  // m
    double XLL = 400000, YLL = 4100000;
};

// The input rasters a generated site can have.
enum class SiteLayer {
    Categories,       // land categories, GIS codes of the classic set
    Elevation,        // m above mean tide level
    Slope,            // degrees
    Dikes,            // 1 protected by a dike, 0 not
    Protection,       // shoreline protection number, no data where none
    OutputSites,      // raster output site number, 16 squares
    DatumCorrection,  // MTL minus NAVD88, m
    Uplift,           // cm/yr
    Salinity,         // ppt
    StormSurge10,     // 10-year storm surge, m
    StormSurge100,    // 100-year storm surge, m
    MouthDistance,    // distance to the river mouth, m
    Dikes2050,        // the dikes from 2050 on: the town and the wetlands north of it
};

// The rasters of the bundled example, and every input the engine reads.
const std::vector<SiteLayer>& ExampleLayers();
const std::vector<SiteLayer>& AllLayers();

// The file name of a layer without extension ("nwi", "dem", "slope", ...).
std::string LayerFile(SiteLayer Layer);
// Names file FN as the simulation's input of that layer.
void AssignLayer(TQUELM_Simulation& Sim, SiteLayer Layer, const std::string& FN);

class TBaySite {
public:
    // A RangeError unless both sides are at least 2 cells and the cell size
    // is a positive number.
    explicit TBaySite(TSiteSize Size = {});

    const TSiteSize& Size() const { return size_; }

    // The layer's value at read cell (Row, Col), row 0 at the top.
    float Value(SiteLayer Layer, int32_t Row, int32_t Col) const;

    int32_t Category(int32_t Row, int32_t Col) const;
    float Elevation(int32_t Row, int32_t Col) const;
    float Slope(int32_t Row, int32_t Col) const;

    // The roads as a user brings them, whole lines (vertices in read-grid
    // cells, X the column, Y the row) with a name and a road class, and the
    // wells, pumps and gauges, each at the centre of its cell.
    struct Road {
        std::string Name;
        int32_t Class;
        std::vector<DPoint> Line;
    };
    std::vector<Road> Roads() const;
    struct Point {
        std::string Name, Kind;
        DPoint Where;
    };
    std::vector<Point> Points() const;

    // Where the salinity stations stand along the creek: at every other
    // corner of its channel from the head down to the mouth, read-grid cells
    // (X the column, Y the row).
    std::vector<TPoint> SalinityStations() const;

    // The simulation that runs the site: its grid, the parameters of the
    // bay's one subsite, the wind rose, the creek's fresh-water flow (whose
    // salinities the estuarine model computes), the connectivity check, the
    // scenario (1 m by 2100, 25-year steps, no protection), the outputs (the
    // categories and salinities of 2100 as GIS rasters) and
    // ExecuteImmediately; no input raster named yet.
    void Configure(TQUELM_Simulation& Sim) const;

private:
    struct Zone;
    Zone ZoneAt(int32_t Row, int32_t Col) const;

    TSiteSize size_;
};

enum class RasterFormat { Ascii, Binary };

// The site's shapefiles, in map units of the site's grid: "bay_zones"
// (management polygons over the north and south marshes and the creek, with
// NAME and ID), "bay_roads" (the Roads, with NAME and a road CLASS) and
// "bay_wells" (the Points, with NAME and KIND). Returns the .shp, .shx and
// .dbf of each.
std::vector<std::string> WriteSiteShapes(const TBaySite& Site, const std::string& Folder);

// Writes the layers of Site into Folder (which must exist) as ".asc" or ".qub"
// rasters, its shapefiles (WriteSiteShapes), and, when SimulationFile is not
// empty, the infrastructure layers ("roads" and "wells": .shp, .shx and .dbf
// each, as "Import Shapefile" makes them from bay_roads and bay_wells) and
// Folder/SimulationFile: the configured simulation naming the rasters and
// the layers by their file names. Returns the paths written, the rasters
// first in the order of Layers. Failures raise a QuelmError naming the file.
std::vector<std::string> WriteSite(const TBaySite& Site, const std::string& Folder,
                                   const std::vector<SiteLayer>& Layers, RasterFormat Format,
                                   const std::string& SimulationFile);

// A salinity-station workbook for the site (its format by FileN's
// extension): the stations of SalinityStations and records for the creek's
// mean flow in each year the example runs, at rises of 0 to 2 m. Failures
// raise a QuelmError naming the file.
void WriteSalinityStations(const TBaySite& Site, const std::string& FileN);

// Both workbooks of WriteSalinityStations in Folder, "bay_stations.xls" and
// "bay_stations.xlsx"; returns their paths.
std::vector<std::string> WriteStationWorkbooks(const TBaySite& Site, const std::string& Folder);

// The bundled example at Size: its rasters, "bay.txt" and the salinity-station
// workbooks "bay_stations.xls" and "bay_stations.xlsx" in Folder.
std::vector<std::string> WriteExample(const std::string& Folder, TSiteSize Size = {});

}  // namespace quelm::sitegen
