/*
 * Whole-map cell conversions share one read, change and write-back loop, EveryCell, and differ
 * only in the visitor they pass. The dike statistics walk a clipped rectangle and change nothing,
 * and the buffer command adds an output site without touching cells. Preconditions are separate
 * calls: the conversions themselves test neither the fill category nor the result of
 * MangroveRefusal.
 */
#include "engine/map_category_tools.h"

#include <algorithm>
#include <cctype>

#include "core/compressed_cell.h"
#include "core/number_format.h"
#include "core/progress.h"
#include "engine/map_cell_tools.h"
#include "engine/simulation.h"

namespace quelm {
namespace {

std::string Lower(std::string s)
{
    // The unsigned char parameter matters: tolower is undefined for the negative values that a
    // signed char gives for non-ASCII bytes.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Visits every cell of the run grid row by row with the shared progress open
// under Caption; the gauge shows the share of rows done. Visit returns
// whether it changed the cell, which is then written back.
template <class Visit>
int64_t EveryCell(TQUELM_Simulation& SS, const std::string& Caption, Visit visit)
{
    TProgress& prog = ProgForm();
    prog.Setup(Caption, "", "", "", false);
    // The destructor closes the progress display on every way out, including an exception from a
    // cell read, a write or the visitor.
    struct Close {
        ~Close() { ProgForm().Cleanup(); }
    } close;
    const int32_t rows = SS.Site.RunRows, cols = SS.Site.RunCols;
    int64_t changed = 0;
    CompressedCell cl;
    for (int32_t r = 0; r < rows; ++r) {
        // Without a halt button nothing asks to stop: the result is not needed.
        prog.Update2Gages(static_cast<int>(static_cast<int64_t>(r) * 100 / std::max(rows, 1)), 0);
        for (int32_t c = 0; c < cols; ++c) {
            SS.RetA(r, c, cl);
            if (!visit(cl)) continue;
            SS.SetA(r, c, cl);
            ++changed;
        }
    }
    return changed;
}

}  // namespace

std::string DikeStatsText(const TQUELM_Simulation& SS, TRectangle Corners, const std::string& DecimalPoint)
{
    if (Corners.X1 > Corners.X2) std::swap(Corners.X1, Corners.X2);
    if (Corners.Y1 > Corners.Y2) std::swap(Corners.Y1, Corners.Y2);
    double Min = 9999, Min2 = 9999, Max = -9999, Sum = 0;
    int64_t n = 0;
    const TSite& site = SS.Site;
    // A rectangle wholly outside the grid leaves the first index above the last, so the loops do
    // not run and n stays 0.
    const int32_t c0 = std::max(Corners.X1, 0), c1 = std::min(Corners.X2, site.RunCols - 1);
    const int32_t r0 = std::max(Corners.Y1, 0), r1 = std::min(Corners.Y2, site.RunRows - 1);
    CompressedCell cl;
    for (int32_t c = c0; c <= c1; ++c)
        for (int32_t r = r0; r <= r1; ++r) {
            SS.RetA(r, c, cl);
            if (!cl.ElevDikes || !cl.ProtDikes) continue;
            // With a RunScale of 30 and a TanSlope of 0.02 this adds 0.3 to the cell's lowest
            // elevation.
            const double elev = MapCellMinElev(&SS, cl, r, c) + site.RunScale * 0.5 * cl.TanSlope;
            ++n;
            // The old minimum moves down to second place: 2.5, 1.5, 2 ends with Min 1.5 and Min2
            // 2. Two dikes tied for lowest give the same value in both.
            if (elev < Min) {
                Min2 = Min;
                Min = elev;
            } else if (elev < Min2) {
                Min2 = elev;
            }
            Max = std::max(Max, elev);
            Sum += elev;
        }
    const auto shown = [&](double v) { return FormatShown(v, 4, DecimalPoint); };
    if (n == 0) return "No Elevation Dikes Found";
    // With a single dike Sum is its elevation, while Min2 still holds its starting 9999 and must
    // not be shown.
    if (n == 1) return "One Elevation Dike Found with Elev " + shown(Sum);
    return std::to_string(n) + " Dikes; Average Elev " + shown(Sum / static_cast<double>(n)) + "; Min Elev " +
           shown(Min) + "; 2nd Lowest Elev " + shown(Min2) + "; Max Elev " + shown(Max);
}

int64_t CombineDikes(TQUELM_Simulation& SS)
{
    return EveryCell(SS, "Combining dikes", [](CompressedCell& cl) {
        // Written as a negated comparison so that a NaN Uplift is skipped too. Cells that already
        // carry these flags are still written and counted.
        if (!(cl.Uplift > 0)) return false;
        cl.ProtDikes = true;
        cl.ElevDikes = false;
        return true;
    });
}

ToolMessage AddBufferSite(TQUELM_Simulation& SS)
{
    const std::string file = Lower(SS.FileN), desc = Lower(SS.Descrip);
    const bool left = file.find("left") != std::string::npos || desc.find("left") != std::string::npos;
    const bool right = file.find("right") != std::string::npos || desc.find("right") != std::string::npos;
    if (!left && !right)
        return {MsgKind::Information, "You must first specify \"left\" or \"right\" in filename or description"};
    TRectangle rec{0, 0, SS.Site.RunCols - 1, SS.Site.RunRows - 1};
    // Corners are inclusive. On 1000 columns "right" keeps 201 to 999 and "left" keeps 0 to 799;
    // with both words both strips go, leaving 201 to 799 under the left name.
    if (right) rec.X1 = 201;
    if (left) rec.X2 -= 200;
    // Tested before the site is added, so a refusal leaves the site list as it was. "right" alone
    // needs at least 202 columns, "left" alone 201.
    if (rec.X1 > rec.X2)
        return {MsgKind::Error, "The map is " + std::to_string(SS.Site.RunCols) +
                                    " columns wide: too narrow to leave out a buffer strip of " +
                                    (left && right ? "200 and 201" : left ? "200" : "201") + " columns."};
    TOutputSite2& site = SS.Site.AddOutputSite();
    site.SaveRec = rec;
    site.Description = left ? "Left No Buffer" : "Right No Buffer";
    return {MsgKind::Information, "Added Subsite " + site.Description};
}

int32_t DryLandFillCategory(const TCategories& Cats)
{
    int32_t fill = -1;
    // Counting down lets the last match win: with matches at 4 and 1, fill ends as 1.
    for (int32_t i = Cats.NCats() - 1; i >= 0; --i) {
        const TCategory& cat = Cats.GetCat(i);
        if (cat.IsDryland && !cat.IsDeveloped) fill = i;
    }
    return fill;
}

// FillCat is used unchecked, so a caller must first rule out the -1 that DryLandFillCategory can
// return.
int64_t FillBlanksAsDryLand(TQUELM_Simulation& SS, int32_t FillCat, double CellWidth)
{
    const auto width = static_cast<float>(CellWidth);
    const int64_t changed = EveryCell(SS, "Filling Dry Land", [&](CompressedCell& cl) {
        const int32_t cat = GetCellCat(cl);
        if (cat != NoCategory) return false;
        // Read before the blank slot's width is cleared below, because this elevation is carried
        // over to FillCat.
        const float elev = CatElev(cl, cat);
        if (elev == -9999.0f || elev == 999.0f) return false;
        SETCELLWIDTH(cl, NoCategory, 0);
        SETCELLWIDTH(cl, FillCat, width);
        SETCatElev(cl, FillCat, elev);
        return true;
    });
    if (changed > 0) SS.Init_ElevStats = false;
    return changed;
}

ToolMessage MangroveRefusal(const TQUELM_Simulation& SS)
{
    if (SS.Categories.AreCalifornia()) return {MsgKind::Confirmation, "Not relevant to California categories"};
    // The larger index is 8, so a list of 8 categories (0 to 7) is refused and one of 9 passes.
    if (SS.Categories.NCats() <= std::max(MangroveCat, TransSaltMarshCat))
        return {MsgKind::Error, "The category list has " + std::to_string(SS.Categories.NCats()) +
                                    " categories: it has no Mangrove (category 9) to convert."};
    // Success is told by the empty text, not by the kind.
    return {MsgKind::Information, ""};
}

int64_t MangroveToTransitional(TQUELM_Simulation& SS)
{
    const int64_t changed = EveryCell(SS, "Converting Mangroves", [](CompressedCell& cl) {
        // A cell with some Mangrove under another dominant category stays as it is.
        if (GetCellCat(cl) != MangroveCat) return false;
        ChangeCellType(cl, MangroveCat, TransSaltMarshCat);
        return true;
    });
    // With no cell changed, the existing statistics still hold and are kept.
    if (changed > 0) SS.Init_ElevStats = false;
    return changed;
}

}  // namespace quelm
