#pragma once
// A small map drawn as text for the water-flag and fetch tests: one character
// per cell, every cell tracked, in the classic categories.
//   .  undeveloped dry land        ~  estuarine open water
//   O  open ocean                  M  regularly flooded marsh (wave-erodible)
//   m  estuarine water with 8 % marsh along one side (open water, erodible)
//   (space)  unmapped: the blank category over the whole cell
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/simulation.h"
#include "support/map_cells.h"

namespace quelm::test {

struct WaterMap {
    std::vector<std::string> rows;
    MapCells cells;

    WaterMap(std::vector<std::string> Rows, double CellSize = 30)
        : rows(std::move(Rows)), cells(static_cast<int>(rows.size()), static_cast<int>(rows.at(0).size()), CellSize)
    {
        TQUELM_Simulation& s = cells.sim;
        for (int r = 0; r < cells.rows; ++r) {
            if (static_cast<int>(rows[static_cast<size_t>(r)].size()) != cells.cols)
                throw std::invalid_argument("the rows of a water map differ in length");
            for (int c = 0; c < cells.cols; ++c) cells.Set(r, c, CellOf(rows[static_cast<size_t>(r)][static_cast<size_t>(c)]));
        }
        const size_t n = static_cast<size_t>(cells.rows) * static_cast<size_t>(cells.cols);
        s.BMatrix.assign(n, 0);
        s.ErodeMatrix.assign(n, 0);
        TSubSite& g = s.Site.GlobalSite;
        g.GTideRange = 1.0;
        g.DeltaT = 10;
        g.WE_Avg_Shallow_Depth = 1.0;
        s.CPUs = 1;
    }

    CompressedCell CellOf(char ch) const
    {
        const TCategories& cats = cells.sim.Categories;
        switch (ch) {
            case '.': return cells.Cell(cats.UndDryLand, 2.0f);
            case '~': return cells.Cell(cats.EstuarineWater, -1.0f);
            case 'O': return cells.Cell(cats.OpenOcean, -2.0f);
            case 'M': return cells.Cell(RegFloodMarsh, 0.3f);
            case ' ': return cells.Cell(-99, 0.0f);
            case 'm': {
                CompressedCell c = cells.Cell(cats.EstuarineWater, -1.0f);
                const auto size = static_cast<float>(cells.sim.Site.RunScale);
                c.Widths[0] = 0.92f * size;
                c.Cats[1] = RegFloodMarsh;
                c.Widths[1] = size - c.Widths[0];
                c.MinElevs[1] = 0.3f;
                return c;
            }
        }
        throw std::invalid_argument(std::string("no cell is drawn as '") + ch + "'");
    }

    // Wind of every speed class from direction d (1..16) only, Percent in all.
    void WindFrom(int d, double Percent = 70)
    {
        for (auto& dir : cells.sim.WindRose) dir.fill(0);
        cells.sim.WindRose[static_cast<size_t>(d - 1)].fill(Percent / 7);
    }

    void UseWaveErosion(double Alpha)
    {
        TSubSite& g = cells.sim.Site.GlobalSite;
        g.USE_Wave_Erosion = true;
        g.WE_Alpha = Alpha;
    }

    bool Pass(bool CalcFetch = true) { return cells.sim.ChngWater(CalcFetch, false); }
    CompressedCell At(int r, int c) { return cells.sim.RetA(r, c); }
    uint8_t Flags(int r, int c) const { return cells.sim.BMatrix[cells.Index(r, c)]; }

    static constexpr int32_t RegFloodMarsh = 7;
};

}  // namespace quelm::test
