#pragma once
// The map window's cell tools over the simulation's cell store: the square
// pen, the flood fill and the polygon fill. Each edited cell is read with
// RetA, changed, handed to the painter and written back with SetA at once;
// there is no undo. The window turns mouse events into these calls and paints
// through the callback, so the tools run and are tested without a window.
//
// What they rely on: the cell store holds the map (edit mode), Site.RunRows
// and RunCols describe it. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/grid_point.h"

namespace quelm {

class TQUELM_Simulation;
struct CompressedCell;

inline constexpr const char* EditMapsRefused =
    "Cannot Edit Maps when maximum memory optimization is selected.  Change options in File-Setup.";
inline constexpr const char* EditBlankRefused =
    "Cannot Edit Blank Cells when any memory optimization is selected.  Change options in File-Setup.";
inline constexpr const char* FillBlankRefused =
    "Cannot Fill Blanks when any memory optimization is selected.  Change options in File-Setup.";
inline constexpr const char* NoCategoryChosen = "Choose the land category to draw with in the category box first.";

// Why no cell tool may start: EditMapsRefused while the store keeps only
// some cells of the map (OptimizeLevel 2 or more, outside large-raster
// editing); empty when the tools may start.
std::string CellToolRefusal(const TQUELM_Simulation& SS);

// The lowest category elevation of a cell as the map shows it, m (9999999
// when no slot has a width): while a large raster is edited, and for the 8 m
// of the untracked dry-land template (OptimizeLevel 2 or more), the
// simulation's DataElev entry of the cell where it has one. SS may be null.
double MapCellMinElev(const TQUELM_Simulation* SS, const CompressedCell& Cl, int32_t Row, int32_t Col);

// What the pen and the fills change: the category of the cell's slot, or the
// dike flag (set, or cleared by "No Dikes").
enum class CellEditMode { Category, Dikes, NoDikes };

// Paints an edited cell at run row Row, column Col in category Cat (the
// category colour; Diked: the dike colour).
using PaintEditedCell =
    std::function<void(const CompressedCell& Cl, int32_t Row, int32_t Col, int32_t Cat, bool Diked)>;

struct CellEditResult {
    int64_t Changed = 0;  // cells written back
    std::string Refusal;  // the error box to show; empty when none
    size_t StackPeak = 0; // the most row spans a fill held waiting
};

class MapCellEditor {
public:
    MapCellEditor(TQUELM_Simulation& SS, PaintEditedCell Paint);

    CellEditMode Mode = CellEditMode::Category;
    // The category to draw or fill with: an index of the list, NoCategory for
    // "Blank", -1 while none is chosen (the category tools then refuse).
    int32_t Cat = -1;
    bool EightSided = false;  // "(8-sided fill)"
    // Set by the edits; the window's change flags take them over.
    bool DikesChanged = false, NWIChanged = false;
    // The dominant category of the cell on which the last fill started.
    int32_t FILLCAT = 0;

    // The cells of the pen square of item PenIndex (0..4, widths 1 to 5) at
    // column Col, row Row, in the order drawn: rows top to bottom, columns
    // left to right. Its first cell is (Col - PenIndex div 2, Row - PenIndex
    // div 2), each clamped to 0 (the square shifts at the top and left
    // edges); the first cell beyond the right or bottom edge ends it. Empty
    // for a cell outside the grid.
    static std::vector<TPoint> PenSquare(int32_t Col, int32_t Row, int32_t PenIndex, int32_t RunCols,
                                         int32_t RunRows);

    // One pen square. Category mode relabels the slot of each cell's dominant
    // category; on the press (Press) it also gives the chosen category the
    // elevation the old one had. A blank cell that the store does not keep
    // (any memory optimisation outside large-raster editing) stops the square
    // with EditBlankRefused; cells already changed stay changed.
    CellEditResult DrawPen(int32_t Col, int32_t Row, int32_t PenIndex, bool Press);

    // The flood fill from the cell: category mode relabels FILLCAT (the
    // clicked cell's dominant category) with Cat in every 4- or 8-connected
    // cell holding any width of it; dike mode dikes the connected undiked
    // cells holding FILLCAT; "No Dikes" clears the connected diked cells. A
    // category fill does nothing when Cat is FILLCAT or the clicked cell
    // already holds more than 0.1 m of Cat. The fill walks row spans, so its
    // stack holds a few entries per span rather than one per cell.
    CellEditResult Fill(int32_t Col, int32_t Row);

    // The polygon fill over the clicked points (column, row): every grid
    // cell inside the polygon is changed as the pen changes it. Fewer than 3
    // points fill nothing. Blank cells that the store does not keep are left
    // as they are (and not painted), with EditBlankRefused once at the end.
    CellEditResult FillPolygon(const std::vector<TPoint>& Points);

private:
    bool InGrid(int32_t Col, int32_t Row) const;
    // A blank cell whose edit the store would drop.
    bool BlankUnkept(int32_t Cat) const;
    // Changes the cell as the pen and the polygon fill do and paints it; the
    // caller writes it back.
    void ChangeCell(CompressedCell& Cl, int32_t Col, int32_t Row, int32_t OldCat);
    // The fill's test and change of one cell.
    bool Eligible(const CompressedCell& Cl) const;
    void FillCell(CompressedCell& Cl, int32_t Col, int32_t Row);

    TQUELM_Simulation& SS_;
    PaintEditedCell Paint_;
};

}  // namespace quelm
