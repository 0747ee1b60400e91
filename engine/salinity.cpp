// The cell salinities of a step, from one of two sources that SalFileN
// chooses (a salinity raster needs neither: the reading of the rasters fills
// the cells):
//   - no file: the estuarine model. For every fresh-water-influenced cell and
//     each tide level, the salt wedge of every flow that holds the cell (raised
//     to the cell's bottom where it lies lower) splits the water column into a
//     salt part below and a fresh part up to the flow's water surface; the
//     height-weighted mean of the two salinities, blended with the river
//     segment's cross-section salinity, is the cell's salinity.
//   - a station spreadsheet: the MLLW salinity of the first flow's cells
//     below the salt boundary, interpolated between the stations for the
//     year's river flow and sea-level rise.
// Reads the flow geometry of the year (WaterZ, XS_Salinity and OceanSubsite of
// every flow, which the water-flag pass derived) and writes Sal and
// SalHeightMLLW of the cells it visits, nothing else. Main thread only, one
// cell at a time through RetA and SetA, rows then columns.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/compressed_cell.h"
#include "core/errors.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "core/sal_array.h"
#include "engine/flow_geometry.h"
#include "engine/simulation.h"

namespace quelm {

namespace {

// The entry of river segment RSeg in a per-segment array of the flow geometry.
float SegmentValue(const TFWFlow& F, const std::vector<float>& Values, int32_t RSeg, const char* What)
{
    if (RSeg < 0 || static_cast<size_t>(RSeg) >= Values.size())
        throw RangeError("River segment " + std::to_string(RSeg) + " of fresh-water flow \"" + F.Name +
                         "\" has no " + What + " (0.." + std::to_string(static_cast<int64_t>(Values.size()) - 1) +
                         ")");
    return Values[static_cast<size_t>(RSeg)];
}

// The river segment of a cell in one flow that holds it.
struct FlowSegment {
    const TFWFlow* Flow;
    int32_t RSeg;
};

// What the fresh-water column over a cell gives the salinity of one tide level.
struct WaterColumn {
    double FWh = 0;        // fresh-water height, m (the largest over the flows)
    double FWSal = 0;      // fresh-water salinity, weighted over the flows that raised FWh
    double SWSal = 30;     // salt-water salinity, weighted alike
    double Salh = -99;     // salt-water height, m (the largest over the flows)
    double SegSalin = 0;   // cross-section salinity of the last flow's segment
};

// The flows (not extent-only) that hold run cell (Row, Col), in list order,
// with the cell's river segment in each.
std::vector<FlowSegment> CellFlowSegments(const TQUELM_Simulation& S, int32_t Row, int32_t Col)
{
    std::vector<FlowSegment> segments;
    for (int32_t f = 0; f < S.NumFwFlows(); ++f) {
        const TFWFlow& F = *S.FWFlows[static_cast<size_t>(f)];
        if (F.ExtentOnly || !S.FWInfluenced(Row, Col, f)) continue;
        double D2C = 0;
        segments.push_back({&F, static_cast<int32_t>(Trunc(S.RiverKM(Row, Col, f, D2C) / RiverSegmentKM))});
    }
    return segments;
}

// The water column of the cell at one tide level over the flows that hold it;
// at MLLW it also records the salt wedge in the cell.
WaterColumn ColumnOver(const TQUELM_Simulation& S, CompressedCell& Cell, const std::vector<FlowSegment>& Segments,
                       int32_t TideInt)
{
    WaterColumn w;
    if (S.CellDiked(Cell)) return w;
    const double CellElev = GetMinElev(Cell);
    const size_t tide = SalIndex(TideInt);
    for (const FlowSegment& fs : Segments) {
        const TFWFlow& F = *fs.Flow;
        const TSubSite& ocean = F.OceanSubsite ? *F.OceanSubsite : S.Site.GlobalSite;
        w.SegSalin = SegmentValue(F, F.XS_Salinity[tide], fs.RSeg, "cross-section salinity");
        const double wedge = F.SaltHeight(TideLevelElev(ocean, TideInt), ocean.NewSL, fs.RSeg, S.Year);
        const double SalZ = std::max(CellElev, wedge);
        if (TideInt == TideMLLW) Cell.SalHeightMLLW = static_cast<float>(SalZ);
        w.Salh = std::max(w.Salh, SalZ - CellElev);
        const double FreshHeight = SegmentValue(F, F.WaterZ[tide], fs.RSeg, "water surface") - SalZ;
        if (FreshHeight > w.FWh) {
            const double total = w.FWh + FreshHeight;
            w.FWSal = (w.FWSal * w.FWh + F.FWPPT * FreshHeight) / total;
            w.SWSal = (w.SWSal * w.FWh + F.SWPPT * FreshHeight) / total;
            w.FWh = FreshHeight;
        }
    }
    return w;
}

}  // namespace

bool TQUELM_Simulation::CellDiked(const CompressedCell& Cell) const
{
    return ClassicDike ? Cell.ProtDikes : (Cell.ProtDikes && !Cell.ElevDikes);
}

double TQUELM_Simulation::FreshWaterHeight(CompressedCell& ThisCell, int32_t FR, int32_t FC, double& FWSal,
                                           double& SWSal, double& Salh, int32_t TideInt, double& SegSalin) const
{
    const WaterColumn w = ColumnOver(*this, ThisCell, CellFlowSegments(*this, FR, FC), TideInt);
    FWSal = w.FWSal;
    SWSal = w.SWSal;
    Salh = w.Salh;
    SegSalin = w.SegSalin;
    return w.FWh;
}

double TQUELM_Simulation::ColumnSalinity(const CompressedCell& Cell, double SWHeight, double FWHeight, double FWSal,
                                         double SWSal) const
{
    if (CellDiked(Cell)) return -999;
    if (SWHeight <= 0 && FWHeight <= 0) return GetCellCat(Cell) == Categories.OpenOcean ? SWSal : -999;
    if (SWHeight <= 0) return FWSal;
    if (FWHeight <= 0) return SWSal;
    return (SWHeight * SWSal + FWHeight * FWSal) / (SWHeight + FWHeight);
}

void TQUELM_Simulation::CellSalinity(CompressedCell& Cell, int32_t Row, int32_t Col) const
{
    const std::vector<FlowSegment> segments = CellFlowSegments(*this, Row, Col);
    for (int32_t TideInt = TideMLLW; TideInt <= NumTideLevels; ++TideInt) {
        const WaterColumn w = ColumnOver(*this, Cell, segments, TideInt);
        float& sal = Cell.Sal[SalIndex(TideInt)];
        sal = static_cast<float>(ColumnSalinity(Cell, w.Salh, w.FWh, w.FWSal, w.SWSal) * 0.75 + w.SegSalin * 0.25);
        if (sal < 0) sal = -999;
    }
}

bool TQUELM_Simulation::CalcSalinity(bool RunChngwater, bool IsT0)
{
    if (IsSpreadsheetName(SalFileN)) return SalinityFromExcel(IsT0);
    if (std::all_of(FWFlows.begin(), FWFlows.end(), [](const auto& f) { return f->ExtentOnly; })) return true;

    if (RunChngwater && !ChngWater(false, true)) return false;

    TProgress& prog = ProgForm();
    prog.ProgressLabel.Caption = "Calculating Salinity :";
    prog.Show();
    CompressedCell cell;
    for (int32_t ER = 0; ER < Site.RunRows; ++ER) {
        const int level = static_cast<int>(Trunc(static_cast<double>(ER) / Site.RunRows * 100));
        for (int32_t EC = 0; EC < Site.RunCols; ++EC) {
            if (!FWInfluenced(ER, EC)) continue;
            RetA(ER, EC, cell);
            CellSalinity(cell, ER, EC);
            SetA(ER, EC, cell);
            if (!prog.Update2Gages(level, 0)) return false;
        }
    }
    if (IsT0) return AggrSalinityStats();
    return true;
}

bool TQUELM_Simulation::SalinityFromExcel(bool IsT0)
{
    TProgress& prog = ProgForm();
    prog.ProgressLabel.Caption = "Interpolating Salinity :";
    prog.YearLabel.Caption = std::to_string(Year);
    prog.Show();

    // The run's checks refuse a station spreadsheet without a flow; this
    // guards the calls that come by other roads.
    if (FWFlows.empty())
        throw QuelmError("The salinity stations \"" + SalFileN +
                         "\" need a fresh-water flow: its mean flow selects the salinity records");
    if (IsT0) SalArray.reset();
    if (!SalArray) SalArray = TSalArray::ReadSalArrayfromExcel(ResolvePath(SalFileN), Site);

    // The last station (the sea end of the chain) gives the sea-level rise.
    // A station on the grid's far edge belongs to the last row or column.
    const DPoint& last = SalArray->SLocs.back();
    const auto col = static_cast<int32_t>(std::min<int64_t>(Trunc(last.X), Site.RunCols - 1));
    const auto row = static_cast<int32_t>(std::min<int64_t>(Trunc(last.Y), Site.RunRows - 1));
    CompressedCell cell = RetA(row, col);
    const TSubSite& seaSite = Site.GetSubSite(col, row, cell);
    const double QUELM_RSLR = seaSite.Norm * 0.01 - cell.Uplift * (Year - Site.T0()) * 0.01;
    const double QUELM_Q = FWFlows[0]->FlowByYear(Year);
    const TDoubleArray SalVal = SalArray->ExtractSalinityRecord(QUELM_RSLR, QUELM_Q);

    for (int32_t ER = 0; ER < Site.RunRows; ++ER) {
        const int level = static_cast<int>(Trunc(static_cast<double>(ER) / Site.RunRows * 100));
        for (int32_t EC = 0; EC < Site.RunCols; ++EC) {
            if (!FWInfluenced(ER, EC, 0)) continue;
            RetA(ER, EC, cell);
            const int32_t Cat = GetCellCat(cell);
            const double CE = CatElev(cell, Cat);
            if (CE == 999) continue;
            // The cell's category lies at its mean elevation, half a cell's
            // slope above its lowest point.
            const double compared = Cat == -99 ? 0 : CE + Site.RunScale * 0.5 * cell.TanSlope;
            if (Site.GetSubSite(EC, ER, cell).SaltElev >= compared) {
                cell.Sal[SalIndex(TideMLLW)] = static_cast<float>(SalArray->GetSalinity(EC, ER, SalVal));
                SetA(ER, EC, cell);
            }
            if (!prog.Update2Gages(level, 0)) return false;
        }
    }
    if (IsT0) return AggrSalinityStats();
    return true;
}

}  // namespace quelm
