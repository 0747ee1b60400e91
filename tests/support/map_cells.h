#pragma once
// A simulation whose cell store holds a small map of cells that a test sets
// one by one: the input rasters give every cell undeveloped dry land at 1 m,
// the store tracks every cell, and Set puts any record in its place.
#include <stdexcept>
#include <vector>

#include "engine/simulation.h"
#include "support/site_rasters.h"
#include "support/temp_dir.h"

namespace quelm::test {

struct MapCells {
    TempDir dir;
    TQUELM_Simulation sim{false};
    int rows, cols;

    // A run grid of rows x cols cells of CellSize metres.
    MapCells(int rows_, int cols_, double CellSize = 10) : rows(rows_), cols(cols_)
    {
        const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(cols);
        WriteAsc(dir.File("nwi.asc"), rows, cols, std::vector<double>(n, 2), CellSize);
        WriteAsc(dir.File("elev.asc"), rows, cols, std::vector<double>(n, 1.0), CellSize);
        WriteAsc(dir.File("slope.asc"), rows, cols, std::vector<double>(n, 0), CellSize);
        sim.NWIFileN = dir.File("nwi.asc");
        sim.ElevFileN = dir.File("elev.asc");
        sim.SLPFileN = dir.File("slope.asc");
        SetReadGrid(sim, rows, cols, CellSize);
        sim.OptimizeLevel = 0;
        sim.NumMMEntries = 0;
        if (!sim.MakeDataFile(false, "", "")) throw std::runtime_error("the reading pass was stopped");
    }

    // A cell wholly of category Cat (-99 blank) at elevation Elev.
    CompressedCell Cell(int32_t Cat, float Elev = 1) const
    {
        CompressedCell c;
        c.Cats[0] = Cat;
        c.Widths[0] = static_cast<float>(sim.Site.RunScale);
        c.MinElevs[0] = Elev;
        return c;
    }
    void Set(int row, int col, const CompressedCell& c) { sim.SetA(row, col, c); }
    void SetAll(const CompressedCell& c)
    {
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < cols; ++k) Set(r, k, c);
    }
    size_t Index(int row, int col) const { return static_cast<size_t>(row) * static_cast<size_t>(cols) + col; }
};

}  // namespace quelm::test
