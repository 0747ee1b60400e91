// The salinity-station workbook of the example, and a look at what QUELM
// reads from one; not part of the program.
//
//   quelm_salinity_stations write <workbook.xls|.xlsx> <grid.asc>
//       writes the example's workbook: five stations up the bay's creek from
//       its mouth, and records for two river flows at three sea-level rises;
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
#include "platform/spreadsheet/workbook.h"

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

void Write(const std::string& FileN, const TSite& site)
{
    // Grid positions (column, row) up the creek, mouth first.
    const double stations[5][2] = {{100, 36}, {84, 32}, {64, 34}, {46, 42}, {32, 46}};
    Workbook book;
    Worksheet& s = book.AddSheet("Stations");
    s.SetCell(1, 1, "Number of stations");
    s.SetCell(2, 1, 5.0);
    s.SetCell(3, 1, "Station");
    s.SetCell(3, 2, "Easting (m)");
    s.SetCell(3, 3, "Northing (m)");
    for (int c = 1; c <= 3; ++c) s.SetBold(3, c);
    for (int i = 0; i < 5; ++i) {
        s.SetCell(i + 4, 1, "S" + std::to_string(i + 1));
        s.SetCell(i + 4, 2, site.LLXCorner + stations[i][0] * site.RunScale);
        s.SetCell(i + 4, 3, site.LLYCorner + (site.RunRows - stations[i][1]) * site.RunScale);
    }
    s.AutoFitColumns(1, 3);

    Worksheet& r = book.AddSheet("Salinities");
    const char* headings[] = {"RSLR (m)", "Flow (m3/s)", "S1", "S2", "S3", "S4", "S5"};
    for (int c = 0; c < 7; ++c) {
        r.SetCell(1, c + 1, headings[c]);
        r.SetBold(1, c + 1);
    }
    // Fresher upstream and with more flow, saltier with a higher sea.
    const double records[6][7] = {
        {0.0, 10, 32, 26, 18, 9, 3},  {0.5, 10, 33, 28, 21, 12, 5}, {1.0, 10, 34, 30, 24, 15, 8},
        {0.0, 50, 30, 20, 10, 3, 0.5}, {0.5, 50, 31, 23, 13, 5, 1}, {1.0, 50, 32, 26, 16, 8, 2},
    };
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 7; ++c) r.SetCell(i + 2, c + 1, records[i][c]);
    r.AutoFitColumns(1, 7);
    book.Save(SpreadsheetTargetFor(FileN));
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
        if (command == "write" && argc == 4) {
            TSite site;
            PlaceOnGrid(argv[3], site);
            Write(argv[2], site);
            return 0;
        }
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
    std::cerr << "usage: quelm_salinity_stations write <workbook> <grid.asc>\n"
                 "       quelm_salinity_stations show <workbook> <grid.asc> <RSLR m> <flow m3/s>\n";
    return 2;
}
