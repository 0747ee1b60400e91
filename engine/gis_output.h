#pragma once
// The cell store written out as raster grids over the run grid (RunCols x
// RunRows cells of RunScale, lower-left corner of the site, row 0 at the top),
// ASCII or binary QUB as the file name says:
//  - Save_GIS_Files (a member of the simulation): during a run, for the years
//    the user chose, the land-category GIS codes and, as selected, elevations
//    (above MTL or NAVD88), the salinity at the 30-day high water and the
//    inundation-frequency classes, named after the run;
//  - SaveRaster (a member): one raster of a chosen kind for the map window.
//
// Every raster is written under a temporary name beside its final one and
// renamed over it only when complete: a stop or an error never leaves a
// truncated raster under the final name, nor destroys a file already there.
//
// Cells outside the counted area, and values that were never computed, are
// written as the grid's no-data value -99. Main thread only: the passes read
// cells through RetA while nothing else runs.
#include <cstdint>
#include <string>

namespace quelm {

// The kinds of Save_GIS_Files, in the order they are written.
enum class GISKind : int32_t { Categories = 1, Elevations = 2, Salinity = 3, InundFreq = 4 };

// The kinds of SaveRaster.
enum RasterKind : int32_t {
    RasterDikes = 1,
    RasterCategories = 2,
    RasterElevations = 3,  // above MTL
    RasterTideRange = 4,
    RasterInundFreq = 5,
    RasterD2MLLW = 6,
    RasterD2MHHW = 7,
};

// The name of a GIS raster of the run: the base name, the kind's suffix ("",
// "_ELEVS_MTL" or "_ELEVS_NAVD88", "_SALINITY_30D_HIGH", "_Inund_Freq") and
// "_GIS.QUB" or "_GIS.ASC".
std::string GISFileName(const std::string& BaseName, GISKind Kind, bool ElevMTL, bool Binary);

// Where an edited input raster keeps the file it replaced: FileN + ".bak".
std::string BackupName(const std::string& FileN);

}  // namespace quelm
