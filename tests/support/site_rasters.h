#pragma once
// Small input rasters for the engine tests, written by hand as ASCII grids,
// and the simulation set up to read them.
#include <charconv>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/simulation.h"
#include "support/temp_dir.h"

namespace quelm::test {

// A number as the grid text holds it, with a point whatever the locale.
inline std::string GridNum(double v)
{
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, end);
}

// An ASCII grid of rows x cols cells, the values in row-major order given as
// text (so that a test can put anything in a cell).
inline void WriteAscText(const std::string& file, int rows, int cols, const std::vector<std::string>& values,
                         double cellsize = 10, double xll = 0, double yll = 0)
{
    std::ofstream out(file, std::ios::binary);
    out << "ncols " << cols << "\nnrows " << rows << "\nxllcorner " << GridNum(xll) << "\nyllcorner "
        << GridNum(yll) << "\ncellsize " << GridNum(cellsize) << "\nnodata_value -9999\n";
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const size_t i = static_cast<size_t>(r * cols + c);
            out << (c ? " " : "") << (i < values.size() ? values[i] : "0");
        }
        out << "\n";
    }
}

inline void WriteAsc(const std::string& file, int rows, int cols, const std::vector<double>& values,
                     double cellsize = 10, double xll = 0, double yll = 0)
{
    std::vector<std::string> text;
    for (double v : values) text.push_back(GridNum(v));
    WriteAscText(file, rows, cols, text, cellsize, xll, yll);
}

// The read grid of the site (lower-left corner at 0, 0) and the run grid
// derived from it.
inline void SetReadGrid(TQUELM_Simulation& s, int rows, int cols, double scale, int rescale = 1)
{
    s.Site.ReadRows = rows;
    s.Site.ReadCols = cols;
    s.Site.ReadScale = scale;
    s.Site.LLXCorner = 0;
    s.Site.LLYCorner = 0;
    s.RescaleMap = rescale;
    s.ScaleCalcs();
}

// A site of 2 rows by 4 columns of 10 m cells in the classic categories:
//   codes      8 (marsh)   19 (ocean)      no data    1 (developed dry)
//              2 (undev.)  17 (estuarine)  0 (-> 24)  2 (undev. dry)
//   elevation  1.0         -1.0            0.5        9.0
//              8.5         -2.0            3.0        5.0
//   slope      0 everywhere but 45 degrees at row 1, column 0.
// The global subsite: datum correction 0.25 m, historic trend 3 mm/yr against
// a eustatic 1 mm/yr (uplift -0.2 cm/yr), photographs ten years after the
// elevations (0.02 m of sinking since), salt boundary 1.5 m.
struct SmallSite {
    TempDir dir;
    TQUELM_Simulation sim{false};

    SmallSite()
    {
        WriteAsc(dir.File("nwi.asc"), 2, 4, {8, 19, -9999, 1, 2, 17, 0, 2});
        WriteAsc(dir.File("elev.asc"), 2, 4, {1.0, -1.0, 0.5, 9.0, 8.5, -2.0, 3.0, 5.0});
        WriteAsc(dir.File("slope.asc"), 2, 4, {0, 0, 0, 0, 45, 0, 0, 0});
        sim.NWIFileN = dir.File("nwi.asc");
        sim.ElevFileN = dir.File("elev.asc");
        sim.SLPFileN = dir.File("slope.asc");
        TSubSite& g = sim.Site.GlobalSite;
        g.NAVD88MTL_correction = 0.25;
        g.Historic_trend = 3.0;
        g.Historic_Eustatic_trend = 1.0;
        g.NWI_Photo_Date = 2010;
        g.DEM_date = 2000;
        g.SaltElev = 1.5;
        SetReadGrid(sim, 2, 4, 10);
    }

    // The storing pass at an optimisation level, from a fresh count.
    void Read(uint16_t level)
    {
        sim.OptimizeLevel = level;
        sim.NumMMEntries = 0;
        if (!sim.MakeDataFile(false, "", "")) throw std::runtime_error("the reading pass was stopped");
    }
};

}  // namespace quelm::test
