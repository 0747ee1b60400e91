// A look at what QUELM reads from a salinity-station workbook (the example's
// are written by the site generator); not part of the program.
//
//   quelm_salinity_stations show <workbook> <grid.asc> <RSLR m> <flow m3/s>
//       reads a workbook as a run does, prints its stations on the grid and a
//       map of the salinities it gives every sixth cell (ppt).
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

#include "core/errors.h"
#include "core/raster_files.h"
#include "core/sal_array.h"
#include "core/site.h"

namespace {

using namespace quelm;

// The run grid of a raster at full resolution.
void PlaceOnGrid(const std::string& GridN, TSite& site)
{
    TQUELMInputFile grid(GridN);
    std::string error;
    if (!grid.PrepareFileForReading(error)) throw QuelmError(error);
    site.LLXCorner = grid.fXLLCorner;
    site.LLYCorner = grid.fYLLCorner;
    site.RunScale = grid.fCellSize;
    site.RunRows = grid.fRow;
    site.RunCols = grid.fCol;
}

void Show(const std::string& FileN, const TSite& site, double RSLR, double Q)
{
    const auto table = TSalArray::ReadSalArrayfromExcel(FileN, site);
    std::cout << table->NSalStations << " stations, " << table->NSalRecs << " records\n";
    for (int i = 0; i < table->NSalStations; ++i)
        std::printf("  station %d at column %.1f, row %.1f\n", i + 1, table->SLocs[i].X, table->SLocs[i].Y);
    const TDoubleArray sal = table->ExtractSalinityRecord(RSLR, Q);
    std::cout << "salinities for a rise of " << RSLR << " m and a flow of " << Q << " m3/s:";
    for (double v : sal) std::printf(" %.1f", v);
    std::cout << "\nby cell (every sixth column and row, ppt):\n";
    for (int y = 0; y < site.RunRows; y += 6) {
        for (int x = 0; x < site.RunCols; x += 6) std::printf("%3.0f", table->GetSalinity(x, y, sal));
        std::cout << '\n';
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "show" && argc == 6) {
            TSite site;
            PlaceOnGrid(argv[3], site);
            Show(argv[2], site, std::stod(argv[4]), std::stod(argv[5]));
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    std::cerr << "usage: quelm_salinity_stations show <workbook> <grid.asc> <RSLR m> <flow m3/s>\n";
    return 2;
}
