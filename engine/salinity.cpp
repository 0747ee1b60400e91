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
// SalHeightMLLW of the cells it visits, nothing else: each cell only its own,
// so the rows of the flows' boxes go to the worker bands. Which cells a flow
// holds, in which segment, comes from FlowCells, found once per run.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/compressed_cell.h"
#include "core/errors.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "core/sal_array.h"
#include "engine/flow_geometry.h"
#include "engine/simulation.h"
#include "engine/worker_threads.h"

namespace quelm {

namespace {

[[noreturn]] [[gnu::noinline, gnu::cold]] void NoSegmentValue(const TFWFlow& F, const std::vector<float>& Values,
                                                               int32_t RSeg, const char* What)
{
    throw RangeError("River segment " + std::to_string(RSeg) + " of fresh-water flow \"" + F.Name + "\" has no " +
                     What + " (0.." + std::to_string(static_cast<int64_t>(Values.size()) - 1) + ")");
}

// The entry of river segment RSeg in a per-segment array of the flow geometry.
inline float SegmentValue(const TFWFlow& F, const std::vector<float>& Values, int32_t RSeg, const char* What)
{
    if (RSeg < 0 || static_cast<size_t>(RSeg) >= Values.size()) NoSegmentValue(F, Values, RSeg, What);
    return Values[static_cast<size_t>(RSeg)];
}

// The salt wedge's elevation in each river segment of a flow at each tide
// level (indexed by SalIndex), as TFWFlow::SaltHeight gives it for the year:
// found once per step instead of once per cell.
using WedgeTables = std::array<std::vector<double>, NumTideLevels>;

// The river segment of a cell in one flow that holds it; Wedges, when given,
// are the flow's wedge tables.
struct FlowSegment {
    const TFWFlow* Flow;
    int32_t RSeg;
    const WedgeTables* Wedges = nullptr;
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
// Diked and CellElev are the cell's CellDiked and GetMinElev, which the
// column leaves as they are.
WaterColumn ColumnOver(const TQUELM_Simulation& S, CompressedCell& Cell, bool Diked, double CellElev,
                       const std::vector<FlowSegment>& Segments, int32_t TideInt)
{
    WaterColumn w;
    if (Diked) return w;
    const size_t tide = SalIndex(TideInt);
    for (const FlowSegment& fs : Segments) {
        const TFWFlow& F = *fs.Flow;
        const TSubSite& ocean = F.OceanSubsite ? *F.OceanSubsite : S.Site.GlobalSite;
        w.SegSalin = SegmentValue(F, F.XS_Salinity[tide], fs.RSeg, "cross-section salinity");
        const double wedge =
            fs.Wedges && static_cast<size_t>(fs.RSeg) < (*fs.Wedges)[tide].size()
                ? (*fs.Wedges)[tide][static_cast<size_t>(fs.RSeg)]
                : F.SaltHeight(TideLevelElev(ocean, TideInt), ocean.NewSL, fs.RSeg, S.Year);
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

// All four salinities and SalHeightMLLW of the cell, over the flows that
// hold it with their segments.
void SalinityOver(const TQUELM_Simulation& S, CompressedCell& Cell, const std::vector<FlowSegment>& Segments)
{
    const bool diked = S.CellDiked(Cell);
    const double elev = diked ? 0 : GetMinElev(Cell);
    for (int32_t TideInt = TideMLLW; TideInt <= NumTideLevels; ++TideInt) {
        const WaterColumn w = ColumnOver(S, Cell, diked, elev, Segments, TideInt);
        float& sal = Cell.Sal[SalIndex(TideInt)];
        sal = static_cast<float>(S.ColumnSalinity(Cell, w.Salh, w.FWh, w.FWSal, w.SWSal) * 0.75 + w.SegSalin * 0.25);
        if (sal < 0) sal = -999;
    }
}

}  // namespace

bool TQUELM_Simulation::CellDiked(const CompressedCell& Cell) const
{
    return ClassicDike ? Cell.ProtDikes : (Cell.ProtDikes && !Cell.ElevDikes);
}

double TQUELM_Simulation::FreshWaterHeight(CompressedCell& ThisCell, int32_t FR, int32_t FC, double& FWSal,
                                           double& SWSal, double& Salh, int32_t TideInt, double& SegSalin) const
{
    const bool diked = CellDiked(ThisCell);
    const WaterColumn w =
        ColumnOver(*this, ThisCell, diked, diked ? 0 : GetMinElev(ThisCell), CellFlowSegments(*this, FR, FC), TideInt);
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
    SalinityOver(*this, Cell, CellFlowSegments(*this, Row, Col));
}

bool TQUELM_Simulation::CalcSalinity(bool RunChngwater, bool IsT0)
{
    if (IsSpreadsheetName(SalFileN)) return SalinityFromExcel(IsT0);
    if (std::all_of(FWFlows.begin(), FWFlows.end(), [](const auto& f) { return f->ExtentOnly; })) return true;

    if (RunChngwater && !ChngWater(false, true)) return false;

    TProgress& prog = ProgForm();
    const std::string caption = "Calculating Salinity :";
    prog.ProgressLabel.Caption = caption;
    prog.Show();

    // Each cell's segments come from FlowCells; a cell whose river kilometre
    // the flow geometry refused gets it as it is. Every cell writes only its
    // own salinities, so the rows go to the worker bands.
    const TFlowCells& cells = FlowCells();
    struct SegmentFlow {
        const TFWFlow* Flow;
        const TFlowCellSet* Set;
        WedgeTables Wedges;
    };
    std::vector<SegmentFlow> flows;
    for (size_t f = 0; f < FWFlows.size(); ++f) {
        const TFWFlow& F = *FWFlows[f];
        if (F.ExtentOnly) continue;
        SegmentFlow& sf = flows.emplace_back(SegmentFlow{&F, &cells.Flows()[f], {}});
        // Without mean flows the wedge fails at the first cell that asks.
        if (F.MeanFlow.empty()) continue;
        const TSubSite& ocean = F.OceanSubsite ? *F.OceanSubsite : Site.GlobalSite;
        for (int32_t TideInt = TideMLLW; TideInt <= NumTideLevels; ++TideInt) {
            const size_t tide = SalIndex(TideInt);
            std::vector<double>& wedge = sf.Wedges[tide];
            wedge.resize(F.XS_Salinity[tide].size());
            const double level = TideLevelElev(ocean, TideInt);
            for (size_t r = 0; r < wedge.size(); ++r)
                wedge[r] = F.SaltHeight(level, ocean.NewSL, static_cast<int32_t>(r), Year);
        }
    }
    const int32_t fromCol = cells.FirstCol(), toCol = cells.LastCol();
    const int64_t capacity = StoreCapacity();
    const bool done = FlowRowsPass(CPUs, Site.RunRows, cells.FirstRow(), cells.LastRow(), caption, false,
                                   [&](int32_t ER, int32_t, const auto& CellDone) {
        CompressedCell cell;
        std::vector<FlowSegment> segments;
        const int32_t* codes = StoreRowCodes(ER);
        for (int32_t EC = fromCol; EC <= toCol; ++EC) {
            if (!cells.InAnyFlow(ER, EC)) continue;
            segments.clear();
            for (const SegmentFlow& sf : flows) {
                int32_t RSeg = sf.Set->At(ER, EC);
                if (RSeg == TFlowCellSet::Outside) continue;
                // The flow geometry refused its river kilometre, found once
                // per run: the segment it gives, as it is.
                if (RSeg == TFlowCellSet::BadKm)
                    RSeg = static_cast<int32_t>(Trunc(sf.Set->RefusedKm(ER, EC) / RiverSegmentKM));
                segments.push_back({sf.Flow, RSeg, &sf.Wedges});
            }
            // A tracked cell is worked on in the store: the salinity writes
            // only its salinities and salt wedge, and reads no more of the
            // record than its categories, elevations and dikes.
            const int32_t code = codes ? LoadStoreCode(codes[EC]) : -1;
            if (codes && code >= 0 && code < capacity) {
                SalinityOver(*this, StoredCell(code), segments);
            } else {
                RetA(ER, EC, cell);
                SalinityOver(*this, cell, segments);
                SetA(ER, EC, cell);
            }
            if (!CellDone()) return false;
        }
        return true;
    });
    if (!done) return false;
    if (IsT0) return AggrSalinityStats();
    return true;
}

bool TQUELM_Simulation::SalinityFromExcel(bool IsT0)
{
    TProgress& prog = ProgForm();
    const std::string caption = "Interpolating Salinity :";
    prog.ProgressLabel.Caption = caption;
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

    // Each cell writes only its own salinity: the rows of the first flow's
    // box go to the worker bands.
    const TFlowCellSet& first = FlowCells().Flows()[0];
    const int64_t capacity = StoreCapacity();
    const bool done = FlowRowsPass(
        CPUs, Site.RunRows, first.Row0, first.Row1, caption, false,
        [&](int32_t ER, int32_t, const auto& CellDone) {
            CompressedCell c;
            const int32_t* codes = StoreRowCodes(ER);
            for (int32_t EC = first.Col0; EC <= first.Col1; ++EC) {
                if (first.At(ER, EC) == TFlowCellSet::Outside) continue;
                const int32_t code = codes ? LoadStoreCode(codes[EC]) : -1;
                CompressedCell* stored = codes && code >= 0 && code < capacity ? &StoredCell(code) : nullptr;
                if (stored) c = *stored;
                else RetA(ER, EC, c);
                const int32_t Cat = GetCellCat(c);
                const double CE = CatElev(c, Cat);
                if (CE == 999) continue;
                // The cell's category lies at its mean elevation, half a cell's
                // slope above its lowest point.
                const double compared = Cat == -99 ? 0 : CE + Site.RunScale * 0.5 * c.TanSlope;
                if (Site.GetSubSite(EC, ER, c).SaltElev >= compared) {
                    c.Sal[SalIndex(TideMLLW)] = static_cast<float>(SalArray->GetSalinity(EC, ER, SalVal));
                    // A tracked cell gets back what changed: the salinity
                    // and the subsite found for it.
                    if (stored) {
                        stored->Sal = c.Sal;
                        stored->SubsiteIndex = c.SubsiteIndex;
                    } else {
                        SetA(ER, EC, c);
                    }
                }
                if (!CellDone()) return false;
            }
            return true;
        });
    if (!done) return false;
    if (IsT0) return AggrSalinityStats();
    return true;
}

}  // namespace quelm
