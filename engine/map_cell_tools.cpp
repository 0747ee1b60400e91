#include "engine/map_cell_tools.h"

#include <algorithm>
#include <utility>

#include "core/categories.h"
#include "core/compressed_cell.h"
#include "core/polygon.h"
#include "core/shared_routines.h"
#include "engine/simulation.h"

namespace quelm {

std::string CellToolRefusal(const TQUELM_Simulation& SS)
{
    if (!Large_Raster_Edit.load() && SS.OptimizeLevel >= 2) return EditMapsRefused;
    return {};
}

double MapCellMinElev(const TQUELM_Simulation* SS, const CompressedCell& Cl, int32_t Row, int32_t Col)
{
    // The elevation array holds every cell while a large raster is edited and
    // the cells that the store does not track; without an entry for the cell
    // the slots' own elevations stand.
    const auto fromDataElev = [&](double& value) {
        if (!SS) return false;
        const TSite& site = SS->Site;
        if (Row < 0 || Col < 0 || Row >= site.RunRows || Col >= site.RunCols) return false;
        const auto i = static_cast<uint64_t>(static_cast<int64_t>(Row) * site.RunCols + Col);
        if (i >= SS->DataElev.size()) return false;
        value = WordToFloat(SS->DataElev[static_cast<size_t>(i)]);
        return true;
    };
    double value = 0;
    if (Large_Raster_Edit.load(std::memory_order_relaxed) && fromDataElev(value)) return value;

    double MinElev = 9999999;
    for (int k = 0; k < NumCellSlots; ++k)
        if (Cl.MinElevs[k] < MinElev && Cl.Widths[k] > 0) MinElev = Cl.MinElevs[k];
    // The untracked dry-land template reports 8 m.
    if (SS && SS->OptimizeLevel >= 2 && MinElev == 8.0 && fromDataElev(value)) return value;
    return MinElev;
}

MapCellEditor::MapCellEditor(TQUELM_Simulation& SS, PaintEditedCell Paint) : SS_(SS), Paint_(std::move(Paint)) {}

bool MapCellEditor::InGrid(int32_t Col, int32_t Row) const
{
    return Col >= 0 && Row >= 0 && Col < SS_.Site.RunCols && Row < SS_.Site.RunRows;
}

bool MapCellEditor::BlankUnkept(int32_t CellCat) const
{
    // Under any memory optimisation the store keeps no blank cell of its own:
    // a write to one would be dropped while the picture showed it changed.
    return CellCat < 0 && !Large_Raster_Edit.load() && SS_.OptimizeLevel > 0;
}

std::vector<TPoint> MapCellEditor::PenSquare(int32_t Col, int32_t Row, int32_t PenIndex, int32_t RunCols,
                                             int32_t RunRows)
{
    std::vector<TPoint> cells;
    if (Col < 0 || Row < 0 || Col >= RunCols || Row >= RunRows) return cells;
    const int32_t k = std::clamp(PenIndex, 0, 4);
    const int32_t firstCol = std::max(Col - k / 2, 0), firstRow = std::max(Row - k / 2, 0);
    for (int32_t r = firstRow; r <= firstRow + k; ++r)
        for (int32_t c = firstCol; c <= firstCol + k; ++c) {
            if (c >= RunCols || r >= RunRows) return cells;
            cells.push_back({c, r});
        }
    return cells;
}

void MapCellEditor::ChangeCell(CompressedCell& Cl, int32_t Col, int32_t Row, int32_t OldCat)
{
    switch (Mode) {
    case CellEditMode::Dikes:
        Cl.ProtDikes = true;
        DikesChanged = true;
        Paint_(Cl, Row, Col, OldCat, true);
        break;
    case CellEditMode::NoDikes:
        Cl.ProtDikes = false;
        DikesChanged = true;
        Paint_(Cl, Row, Col, OldCat, false);
        break;
    case CellEditMode::Category:
        ChangeCellType(Cl, OldCat, Cat);
        NWIChanged = true;
        Paint_(Cl, Row, Col, Cat, false);
        break;
    }
}

CellEditResult MapCellEditor::DrawPen(int32_t Col, int32_t Row, int32_t PenIndex, bool Press)
{
    CellEditResult result;
    const std::vector<TPoint> square = PenSquare(Col, Row, PenIndex, SS_.Site.RunCols, SS_.Site.RunRows);
    if (square.empty()) return result;
    if (Mode == CellEditMode::Category && Cat == -1) {
        result.Refusal = NoCategoryChosen;
        return result;
    }
    CompressedCell cl;
    for (const TPoint& p : square) {
        SS_.RetA(p.Y, p.X, cl);
        const int32_t oldCat = GetCellCat(cl);
        if (BlankUnkept(oldCat)) {
            result.Refusal = EditBlankRefused;
            return result;
        }
        // A press keeps the cell's elevation under its new category (which
        // differs from relabelling only when an earlier slot already held the
        // chosen category).
        const float elev = CatElev(cl, oldCat);
        ChangeCell(cl, p.X, p.Y, oldCat);
        if (Mode == CellEditMode::Category) {
            SS_.Init_ElevStats = false;
            if (Press) SETCatElev(cl, Cat, elev);
        }
        SS_.SetA(p.Y, p.X, cl);
        ++result.Changed;
    }
    return result;
}

bool MapCellEditor::Eligible(const CompressedCell& Cl) const
{
    switch (Mode) {
    case CellEditMode::Dikes: return !Cl.ProtDikes && CellWidth(Cl, FILLCAT) != 0;
    case CellEditMode::NoDikes: return Cl.ProtDikes;
    case CellEditMode::Category: return CellWidth(Cl, FILLCAT) != 0;
    }
    return false;
}

void MapCellEditor::FillCell(CompressedCell& Cl, int32_t Col, int32_t Row)
{
    switch (Mode) {
    case CellEditMode::Dikes:
        Cl.ProtDikes = true;
        DikesChanged = true;
        Paint_(Cl, Row, Col, GetCellCat(Cl), true);
        break;
    case CellEditMode::NoDikes:
        Cl.ProtDikes = false;
        DikesChanged = true;
        SS_.Init_ElevStats = false;
        Paint_(Cl, Row, Col, GetCellCat(Cl), false);
        break;
    case CellEditMode::Category:
        NWIChanged = true;
        SS_.Init_ElevStats = false;
        ChangeCellType(Cl, FILLCAT, Cat);
        Paint_(Cl, Row, Col, Cat, false);
        break;
    }
    SS_.SetA(Row, Col, Cl);
}

CellEditResult MapCellEditor::Fill(int32_t Col, int32_t Row)
{
    CellEditResult result;
    if (!InGrid(Col, Row)) return result;
    CompressedCell cl;
    SS_.RetA(Row, Col, cl);
    FILLCAT = GetCellCat(cl);
    if (BlankUnkept(FILLCAT)) {
        result.Refusal = FillBlankRefused;
        return result;
    }
    if (Mode == CellEditMode::Category) {
        if (Cat == -1) {
            result.Refusal = NoCategoryChosen;
            return result;
        }
        // Relabelling a category with itself would change nothing and leave
        // every cell eligible for ever.
        if (Cat == FILLCAT || CellWidth(cl, Cat) > 0.1) return result;
    }

    // The filled cells are the connected cells that are eligible when the
    // fill starts: a change makes a cell ineligible, so the order of the walk
    // does not change the result. Spans of a row are filled at once and each
    // run of eligible cells in the rows above and below is pushed once.
    const int32_t cols = SS_.Site.RunCols, rows = SS_.Site.RunRows;
    const auto eligibleAt = [&](int32_t c, int32_t r) {
        SS_.RetA(r, c, cl);
        return Eligible(cl);
    };
    std::vector<TPoint> stack{{Col, Row}};
    while (!stack.empty()) {
        const TPoint p = stack.back();
        stack.pop_back();
        if (!eligibleAt(p.X, p.Y)) continue;
        int32_t left = p.X, right = p.X;
        while (left > 0 && eligibleAt(left - 1, p.Y)) --left;
        while (right < cols - 1 && eligibleAt(right + 1, p.Y)) ++right;
        for (int32_t c = left; c <= right; ++c) {
            SS_.RetA(p.Y, c, cl);
            FillCell(cl, c, p.Y);
            ++result.Changed;
        }
        const int32_t from = EightSided ? std::max(left - 1, 0) : left;
        const int32_t to = EightSided ? std::min(right + 1, cols - 1) : right;
        for (const int32_t r : {p.Y + 1, p.Y - 1}) {
            if (r < 0 || r >= rows) continue;
            bool inRun = false;
            for (int32_t c = from; c <= to; ++c) {
                const bool eligible = eligibleAt(c, r);
                if (eligible && !inRun) stack.push_back({c, r});
                inRun = eligible;
            }
        }
        result.StackPeak = std::max(result.StackPeak, stack.size());
    }
    return result;
}

CellEditResult MapCellEditor::FillPolygon(const std::vector<TPoint>& Points)
{
    CellEditResult result;
    if (Points.size() < 3) return result;
    if (Mode == CellEditMode::Category && Cat == -1) {
        result.Refusal = NoCategoryChosen;
        return result;
    }
    TPolygon poly;
    poly.SetPoints(Points);
    // Points may lie outside the grid: only the cells inside are visited.
    const int32_t c0 = std::max(poly.MinCol(), 0), c1 = std::min(poly.MaxCol(), SS_.Site.RunCols - 1);
    const int32_t r0 = std::max(poly.MinRow(), 0), r1 = std::min(poly.MaxRow(), SS_.Site.RunRows - 1);
    bool blankLeft = false;
    CompressedCell cl;
    for (int32_t c = c0; c <= c1; ++c)
        for (int32_t r = r0; r <= r1; ++r) {
            if (!poly.InPoly(r, c)) continue;
            SS_.RetA(r, c, cl);
            const int32_t oldCat = GetCellCat(cl);
            if (BlankUnkept(oldCat)) {
                blankLeft = true;
                continue;
            }
            SS_.Init_ElevStats = false;
            ChangeCell(cl, c, r, oldCat);
            SS_.SetA(r, c, cl);
            ++result.Changed;
        }
    if (blankLeft) result.Refusal = EditBlankRefused;
    return result;
}

}  // namespace quelm
