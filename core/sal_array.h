#pragma once
// The salinity station table: measured or modelled salinities at a chain of
// stations along an estuary, read from the user's workbook, for runs that take
// their salinities from it instead of the estuarine model.
//
// The workbook (.xls or .xlsx, whatever its name says):
//   sheet 1: A2 the number of stations N; station i (1..N) on row i + 3 with
//            its projected X (easting) in column B and Y (northing) in column C;
//   sheet 2: row 1 headings; from row 2 one record per row until column A is
//            empty: A relative sea-level rise (m), B river flow (m3/s),
//            C .. N + 2 the salinity at stations 1 .. N (ppt).
// Numeric cells are taken as they are; a text cell is read with a point first
// and with the user's decimal separator only if that fails, so one workbook
// gives the same salinities in every locale.
//
// A cell's salinity is interpolated between the two stations of the nearest
// stretch of the chain whose two perpendiculars it lies between, else it is the
// salinity of the nearest station. All positions are in run-grid cells
// (X = column, Y = row, fractional).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/grid_point.h"

namespace quelm {

class TSite;

struct SalRec {
    double RSLR = 0;  // relative sea-level rise, m
    double Q = 0;     // river flow, m3/s
};
using TDoubleArray = std::vector<double>;

class TSalArray {
public:
    // Reads the workbook FileN and places its stations on the run grid of St
    // (which must be computed). Every fault of the workbook is a QuelmError
    // naming the file and the sheet, row, column or station: a workbook that
    // cannot be read, a station count in A2 that is no integer, below 1 or
    // beyond the rows of sheet 1, a station without its two coordinates, one
    // at the position of the station before it or outside the study grid,
    // a missing sheet 2, a record cell that is no number.
    static std::unique_ptr<TSalArray> ReadSalArrayfromExcel(const std::string& FileN, const TSite& St);

    // Stations already in grid units, for callers that have them in memory;
    // GridCols and GridRows bound them as the study grid would. Faults as above.
    TSalArray(std::vector<DPoint> Stations, std::vector<SalRec> Records, std::vector<TDoubleArray> Salinities,
              int32_t GridCols, int32_t GridRows);

    // The run-grid position of a projected point of the site.
    DPoint QUELMProjtoXY(double X, double Y) const;

    // The station salinities for a sea-level rise (m) and flow (m3/s): of the
    // records whose flow is within 0.001 of QUELM_Q, the nearest at or below
    // and at or above the rise, interpolated in the rise. No matching flow:
    // "Salinity Excel flows and QUELM freshwater mean flow do not match."; a
    // rise outside that flow's records: "SLR less than Excel min or exceeds Excel max".
    TDoubleArray ExtractSalinityRecord(double QUELM_RSLR, double QUELM_Q) const;

    // The salinity of run cell (column X, row Y) from station salinities
    // SalVal (NSalStations of them, as ExtractSalinityRecord gives); -9999
    // when there are no stations.
    double GetSalinity(int32_t X, int32_t Y, const TDoubleArray& SalVal) const;

    int32_t NSalRecs = 0;
    int32_t NSalStations = 0;
    std::vector<DPoint> SLocs;        // station positions, grid units
    std::vector<DLine> OriginLines;   // stretch s: the perpendicular through station s
    std::vector<DLine> PlumeLines;    // stretch s: the perpendicular through station s + 1
    std::vector<DPoint> MidPoints;    // stretch s: its midpoint
    std::vector<SalRec> SalRecs;      // NSalRecs records
    std::vector<TDoubleArray> SalPts;  // per record, NSalStations salinities (ppt)

private:
    TSalArray() = default;
    // Checks the stations and builds the stretches between them; FileN (if
    // any) goes into the messages.
    void PlaceStations(const std::string& FileN);

    // The site's grid placement, copied so that the table never outlives it.
    double LLXCorner_ = 0, LLYCorner_ = 0, RunScale_ = 1;
    int32_t RunRows_ = 0, RunCols_ = 0;
};

}  // namespace quelm
