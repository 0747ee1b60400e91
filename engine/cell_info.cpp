/*
 * Turns model state into the short text lines of the map's hover display, reading the simulation
 * and writing nothing back to it. The cell functions take a copy of the cell from the store with
 * RetA and format its fields, while the subsite, flow, road and point functions read their records
 * by reference. Lines are appended in display order, and most optional values are tested first, so
 * a value that is absent leaves no line. Small local lambdas fix the number of significant digits
 * and the decimal separator, so a function's lines stay consistent.
 */
#include "engine/cell_info.h"

#include <cmath>

#include "core/compressed_cell.h"
#include "core/infrastructure.h"
#include "core/number_format.h"
#include "engine/map_cell_tools.h"
#include "engine/simulation.h"

namespace quelm {
namespace {

// A category of the list, or the blank category for an index it does not hold.
const TCategory& CategoryOf(const TCategories& Cats, int32_t Cat)
{
    // Only the upper end is tested: an index at or past NCats becomes NoCategory, while a negative
    // one, such as the -99 of an empty slot, goes to GetCat as it is.
    return Cats.GetCat(Cat < Cats.NCats() ? Cat : NoCategory);
}

// The file name part of a layer's file, which may have been named on Windows.
std::string FileNamePart(const std::string& path)
{
    // Both separators are searched, so "C:\data\roads.shp" and "data/roads.shp" both give
    // "roads.shp" on whatever platform this runs.
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string InundFreqLine(const std::vector<uint8_t>& InundFreq)
{
    // Only the first entry of the list is shown. An empty list is shown as code 0, which also
    // keeps element 0 from being read where there is none.
    return "InundFreq: " + InundText(InundFreq.empty() ? 0 : InundFreq[0]);
}

// The value of storm-surge raster k (0 the first) at the cell, "NO DATA" for
// a code below -9.99 m or without an entry.
std::string StormValue(const TQUELM_Simulation& SS, size_t k, int32_t Row, int32_t Col, const std::string& dp)
{
    const MapWord& raster = SS.SSRasters[k][0];
    // The product is formed in 64 bits so that a large grid cannot overflow it; row 2, column 3 of
    // a 100-column grid gives 203. Made unsigned, a negative index becomes huge, so the one
    // comparison below covers both ends of the raster.
    const auto i = static_cast<uint64_t>(static_cast<int64_t>(Row) * SS.Site.RunCols + Col);
    if (i >= raster.size()) return "NO DATA";
    const double v = WordToFloat(raster[static_cast<size_t>(i)]);
    return v < -9.99 ? "NO DATA" : FormatShown(v, 4, dp);
}

}  // namespace

PointerLabels CellPointerLabels(const TQUELM_Simulation& SS, int32_t Row, int32_t Col, const std::string& DecimalPoint)
{
    const CompressedCell cl = SS.RetA(Row, Col);
    // The elevation comes from MapCellMinElev and not from a slot's MinElevs, so it can differ
    // from the MinElev lines of CellAttributeLines.
    return {"X " + std::to_string(Col), "Y " + std::to_string(Row),
            "Elev: " + FormatShown(MapCellMinElev(&SS, cl, Row, Col), 8, DecimalPoint),
            CategoryOf(SS.Categories, GetCellCat(cl)).TextName};
}

std::vector<std::string> CellAttributeLines(const TQUELM_Simulation& SS, int32_t Row, int32_t Col,
                                            const std::string& DecimalPoint)
{
    const auto n = [&](double v) { return FormatShown(v, 4, DecimalPoint); };
    CompressedCell cl = SS.RetA(Row, Col);
    // GetSubSite takes the column first, unlike RetA above; swapped arguments would still compile
    // and pick the subsite of another cell.
    const TSubSite& sub = SS.Site.GetSubSite(Col, Row, cl);
    const TCategories& cats = SS.Categories;
    std::vector<std::string> lines;

    // Two passes over the slots keep all widths together ahead of all elevations. Both passes use
    // the same width test, so the two groups name the same slots in the same order.
    for (int k = 0; k < NumCellSlots; ++k)
        if (cl.Widths[k] > 0)
            lines.push_back("Width " + CategoryOf(cats, cl.Cats[k]).TextName + " " + n(cl.Widths[k]) + "m");
    for (int k = 0; k < NumCellSlots; ++k)
        if (cl.Widths[k] > 0)
            lines.push_back("MinElev " + CategoryOf(cats, cl.Cats[k]).TextName + " " + n(cl.MinElevs[k]) + "m");
    lines.emplace_back("-------------------");
    if (cl.Pw > 0) lines.push_back("Wave Power " + n(cl.Pw) + " W/m");
    if (cl.WPErosion > 0) lines.push_back("Wave Erosion Rate " + n(cl.WPErosion) + " m/yr");
    if (cl.Pw > 0) lines.emplace_back("-------------------");
    // Rasters are counted from 0 in the arrays but from 1 in the text, so k = 0 is shown as "Storm
    // 1".
    for (size_t k = 0; k < 2; ++k)
        if (SS.UseSSRaster[k])
            lines.push_back("Storm " + std::to_string(k + 1) + ": " + StormValue(SS, k, Row, Col, DecimalPoint));
    if (SS.NumFwFlows() > 0) {
        lines.push_back("Sal. MLLW (ppt)  " + n(cl.Sal[SalIndex(TideMLLW)]));
        lines.push_back("Sal. MHHW (ppt)  " + n(cl.Sal[SalIndex(TideMHHW)]));
        lines.push_back("Sal. 30D (ppt)  " + n(cl.Sal[SalIndex(TideSaltBoundary)]));
    }
    // Needs both dike flags. Half the cell size times the slope's tangent lifts the lowest
    // elevation to that of the cell's middle: with a minimum of 1.0, a RunScale of 30 and a
    // TanSlope of 0.02, the line shows 1.0 + 15 * 0.02 = 1.3.
    if (cl.ProtDikes && cl.ElevDikes)
        lines.push_back("DIKE ELEVATION " +
                        n(MapCellMinElev(&SS, cl, Row, Col) + SS.Site.RunScale * 0.5 * cl.TanSlope));
    // A fetch of 0 is a real value and is shown; a negative one gives no line.
    if (cl.MaxFetch >= 0) lines.push_back("Max Fetch " + n(cl.MaxFetch) + " km");
    for (int k = 0; k < NumCellSlots; ++k) {
        if (!(cl.Widths[k] > 0)) continue;
        const int32_t cat = cl.Cats[k];
        // The model numbers 0 to 3 follow the order of UseAccrModel in SubSiteAttributeLines:
        // regular flood, irregular flood, beach or tidal flat, tidal fresh. The two must stay in
        // step.
        const auto dynamic = [&](int32_t model) { return SS.DynamicAccretion(cl, cat, sub, model); };
        std::string line;
        // The first four models get their rate from DynamicAccretion for this cell and category;
        // the others show a fixed rate of the subsite. Two slots with the same model give two
        // lines.
        switch (CategoryOf(cats, cat).AccrModel) {
        case AccrModels::RegFM: line = "Reg. Flood Accr " + n(dynamic(0)); break;
        case AccrModels::IrregFM: line = "Irreg. Flood Accr " + n(dynamic(1)); break;
        case AccrModels::BeachTF: line = "Beach/Flat Accr " + n(dynamic(2)); break;
        case AccrModels::TidalFM: line = "T.Fresh Accr " + n(dynamic(3)); break;
        case AccrModels::InlandM: line = "Fresh Accr " + n(sub.InlandFreshAccr); break;
        case AccrModels::Mangrove: line = "Mangrove Accr " + n(sub.MangroveAccr); break;
        case AccrModels::TSwamp: line = "Tidal Swamp Accr " + n(sub.TSwampAccr); break;
        case AccrModels::Swamp: line = "Swamp Accr " + n(sub.SwampAccr); break;
        // Leaves the text empty, which the test after the switch takes as no line for this slot.
        case AccrModels::AccrNone: break;
        }
        if (!line.empty()) lines.push_back(line + " mm/yr");
    }
    // With an uplift file named, the cell's own uplift is shown here and SubSiteAttributeLines
    // drops its historic trend; without one it is the other way round.
    if (!IsBlankName(SS.UpliftFileN)) lines.push_back("Uplift " + n(cl.Uplift) + " cm/yr");
    if (cl.ErosionLoss > 0) lines.push_back("Marsh or Swamp Erosion Loss " + n(cl.ErosionLoss) + " m");
    if (cl.BTFErosionLoss > 0) lines.push_back("Beach or T.Flat Erosion " + n(cl.BTFErosionLoss) + " m");
    lines.push_back("MTL-NAVD88 " + n(cl.MTLminusNAVD) + " m");
    // These three fields mark a missing value by a number at or below -9998, so ordinary negative
    // values, such as -3.5, are still shown.
    if (cl.D2MLLW > -9998) lines.push_back("D2MLLW " + n(cl.D2MLLW) + " m");
    if (cl.D2MHHW > -9998) lines.push_back("D2MHHW " + n(cl.D2MHHW) + " m");
    if (cl.ProbSAV > -9998) lines.push_back("ProbSAV " + n(cl.ProbSAV) + " frac");
    return lines;
}

std::vector<std::string> SubSiteAttributeLines(const TQUELM_Simulation& SS, int32_t Row, int32_t Col,
                                               const std::string& DecimalPoint)
{
    const auto n6 = [&](double v) { return FormatShown(v, 6, DecimalPoint); };
    const auto n8 = [&](double v) { return FormatShown(v, 8, DecimalPoint); };
    const TSubSite& s = SS.Site.GetSubSite(Col, Row);
    std::vector<std::string> lines;
    // The global site is recognised by its address, so s has to stay a reference: a copy would
    // never compare equal.
    lines.emplace_back(&s == &SS.Site.GlobalSite ? "** GLOBAL SITE ** " : "-- subsite --");
    lines.push_back("Desc: " + s.Description);
    lines.push_back("NWI Date: " + std::to_string(s.NWI_Photo_Date));
    lines.push_back("DEM Date: " + std::to_string(s.DEM_date));
    lines.push_back("DirOffShore: " + WaveDirectionName(s.Direction_OffShore));
    lines.push_back("MTL-NAVD88 (m): " + n6(s.NAVD88MTL_correction));
    lines.push_back("GT Tide Range: " + n6(s.GTideRange));
    lines.push_back("Salt Elev. (m): " + n6(s.SaltElev));
    if (IsBlankName(SS.UpliftFileN)) lines.push_back("Hist.trend (mm/yr): " + n6(s.Historic_trend));
    // Each of these choices shows either the fixed rate or the note that the model replaces it, so
    // a fixed rate that is not in use is not displayed.
    lines.push_back(s.UseAccrModel[0] ? "Reg Flood -- DYNAMIC ACCR. MODEL"
                                      : "RegFloodAccrete (mm/yr): " + n6(s.FixedRegFloodAccr));
    lines.push_back(s.UseAccrModel[1] ? "Irreg Flood -- DYNAMIC ACCR. MODEL"
                                      : "IrregFloodAccrete (mm/yr): " + n6(s.FixedIrregFloodAccr));
    lines.push_back("Beach_Sed (mm/yr): " + n8(s.Fixed_TF_Beach_Sed));
    // Here the note is added after the fixed beach rate instead of taking its place.
    if (s.UseAccrModel[2]) lines.emplace_back("T.Flat -- DYNAMIC ACCR. MODEL");
    lines.push_back(s.UseAccrModel[3] ? "Tidal Fresh -- DYNAMIC ACCR. MODEL"
                                      : "Tidal Fresh Accrete (mm/yr): " + n6(s.FixedTideFreshAccr));
    lines.push_back("Inland Fresh Accrete (mm/yr): " + n6(s.InlandFreshAccr));
    lines.push_back("Mangrove Accrete (mm/yr): " + n6(s.MangroveAccr));
    lines.push_back("Swamp Accrete (mm/yr): " + n6(s.SwampAccr));
    lines.push_back("TSwamp Accrete (mm/yr): " + n6(s.TSwampAccr));
    lines.push_back("MarshErosion (m/yr): " + n8(s.MarshErosion));
    lines.push_back("SwampErosion (m/yr): " + n8(s.SwampErosion));
    lines.push_back("TFlatErosion (m/yr): " + n8(s.TFlatErosion));
    if (s.Use_Preprocessor) lines.emplace_back("** ELEV. PREPROCESSOR USED **");
    return lines;
}

// Truncation is toward zero: 1.27 km gives 12, and -0.05 km gives 0, not -1. From -0.1 km downward
// the result is negative, which SalinityInfoLines rejects before it reads a table.
int32_t RiverSegment(double RKM) { return static_cast<int32_t>(std::trunc(RKM / 0.1)); }

std::vector<std::string> SalinityInfoLines(const TQUELM_Simulation& SS, int32_t Row, int32_t Col,
                                           const RiverKmFn& RiverKM, const std::string& DecimalPoint)
{
    const auto n = [&](double v) { return FormatShown(v, 4, DecimalPoint); };
    const auto n8 = [&](double v) { return FormatShown(v, 8, DecimalPoint); };
    std::vector<std::string> lines{""};
    if (!SS.FWInfluenced(Row, Col)) {
        lines.emplace_back("No Freshwater Influence");
        return lines;
    }
    const CompressedCell cl = SS.RetA(Row, Col);
    for (int32_t f = 0; f < SS.NumFwFlows(); ++f) {
        if (!SS.FWInfluenced(Row, Col, f)) continue;
        const TFWFlow& flow = *SS.FWFlows[static_cast<size_t>(f)];
        lines.push_back("FWFlow Name " + flow.Name);
        if (flow.ExtentOnly) {
            lines.emplace_back("  Freshwater Extent Defined Only");
            continue;
        }
        // Must come before the call of RiverKM, since calling an empty std::function throws. Flows
        // without cell counts stop here too, after their name has been listed.
        if (flow.NumCells.empty() || !RiverKM) {
            lines.emplace_back("  Salinity Not Initialized");
            continue;
        }
        const double RKM = RiverKM(Row, Col, f);
        const int32_t RSeg = RiverSegment(RKM);
        lines.push_back("RiverKM " + n8(RKM));
        lines.push_back("RSeg " + std::to_string(RSeg));
        const size_t mllw = SalIndex(TideMLLW);
        // The sign is tested before the cast, which would turn a negative segment into a huge
        // index.
        const auto holds = [RSeg](const auto& table) { return RSeg >= 0 && static_cast<size_t>(RSeg) < table.size(); };
        // Each table is checked by itself, as nothing here ensures that they have equal lengths.
        // FTables is not indexed below, but it is checked before VolumeByElev is given the
        // segment.
        if (!holds(flow.NumCells) || !holds(flow.RetTime[mllw]) || !holds(flow.WaterZ[mllw]) ||
            !holds(flow.XS_Salinity[mllw]) || !holds(flow.FTables)) {
            lines.emplace_back(SegmentBeyondTables);
            lines.emplace_back("");
            continue;
        }
        const auto s = static_cast<size_t>(RSeg);
        lines.push_back("RetTime MLLW " + n8(flow.RetTime[mllw][s]));
        lines.push_back("WaterZ MLLW " + n8(flow.WaterZ[mllw][s]));
        // The wedge height is the cell's own and not the flow's, so it repeats unchanged under
        // each flow that gets this far.
        lines.push_back("SaltWedge Z MLLW " + n(cl.SalHeightMLLW));
        lines.push_back("-- Vol Below MLLW " + n(flow.VolumeByElev(-1.025, RSeg)));
        lines.push_back("-- SegSalin MLLW " + n(flow.XS_Salinity[mllw][s]));
        lines.push_back("Seg N Cells " + std::to_string(flow.NumCells[s]));
        lines.emplace_back("");
    }
    return lines;
}

std::vector<std::string> PointInfoLines(const TPointInfrastructure& Layer, const PointRec& Point,
                                        const std::string& DecimalPoint)
{
    std::vector<std::string> lines{"Infrastructure Location"};
    // Without elevations of its own the layer gets no elevation line, so the point's Elev field is
    // not shown as if it were data.
    if (Layer.HasSpecificElevs) lines.push_back("Elev: " + FormatShown(Point.Elev, 4, DecimalPoint));
    lines.push_back("Col: " + std::to_string(Point.Col) + "    Row " + std::to_string(Point.Row));
    lines.push_back("Input Name: " + FileNamePart(Layer.InputFName));
    lines.push_back("DBF Index: " + std::to_string(Point.ShpIndex));
    lines.push_back(InundFreqLine(Point.InundFreq));
    return lines;
}

std::vector<std::string> RoadInfoLines(const TRoadInfrastructure& Layer, const LineRec& Road, int32_t MapX,
                                       int32_t MapY, const std::string& DecimalPoint)
{
    std::vector<std::string> lines{"Road Location"};
    if (Layer.HasSpecificElevs) lines.push_back("Elev: " + FormatShown(Road.Elev, 4, DecimalPoint));
    // The map position is printed as the caller passed it, while the next line takes column and
    // row from the road record.
    lines.push_back("MapX: " + std::to_string(MapX) + "  MapY " + std::to_string(MapY));
    lines.push_back("Col: " + std::to_string(Road.Col) + "    Row " + std::to_string(Road.Row));
    lines.push_back("Input Name: " + FileNamePart(Layer.InputFName));
    lines.push_back("DBF Index: " + std::to_string(Road.ShpIndex));
    // A class of -99 or below gives no line; -98 and above, zero included, is printed.
    if (Road.RoadClass >= -98) lines.push_back("RoadClass: " + std::to_string(Road.RoadClass));
    lines.push_back(InundFreqLine(Road.InundFreq));
    return lines;
}

}  // namespace quelm
