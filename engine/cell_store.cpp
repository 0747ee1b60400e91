// The cell store: tracked cells in blocks of 10000 records, the index map that
// points each run cell at its record or at a template cell, and the water-flag
// bits.
//
// Reads and writes come from worker threads at once, each on the rows of its
// own band, so nothing here writes shared state on a read, and a write touches
// only the written cell's record or its own index-map entry. The index map and
// the water flags are accessed through relaxed atomic references: a worker may
// look at a neighbour in another band while that band's worker recodes it or
// sets its flags, and such a look must see an old or a new value, never a torn
// one. The block list itself changes only on the main thread, inside the
// reading of the input rasters, while no worker runs.
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <utility>

#include "core/errors.h"
#include "core/user_messages.h"
#include "engine/simulation.h"

namespace quelm {
namespace {

const char* const kMemoryReadError =
    "QUELM Memory Read Error.  Possibly maps have changed since last time QUELM \"counted\" cells.  Try using "
    "the \"count\" button within \"File Setup.\"";

int32_t LoadCode(const MapDisk& map, int64_t i)
{
    return TQUELM_Simulation::LoadStoreCode(map[static_cast<size_t>(i)]);
}

void StoreCode(MapDisk& map, int64_t i, int32_t code)
{
    std::atomic_ref<int32_t>(map[static_cast<size_t>(i)]).store(code, std::memory_order_relaxed);
}

// The records of a row's slots, found without a division and two lookups per
// cell: the slots of a row's tracked cells mostly run on within one block (the
// cells were numbered row by row), so the block of the last slot is kept and
// another is looked up only when a slot leaves it.
class TSlotCursor {
public:
    explicit TSlotCursor(const MSArray& Map) : map_(Map) {}

    // The record of Slot, 0 to the store's capacity - 1.
    CompressedCell* Cell(int32_t Slot)
    {
        // Unsigned, so that a slot before the kept block is beyond it too;
        // the cursor starts at the block before slot 0, which holds none.
        const uint32_t offset = static_cast<uint32_t>(Slot) - blockFirst_;
        if (offset < static_cast<uint32_t>(CellsPerBlock)) return block_ + offset;
        const int32_t b = Slot / CellsPerBlock;
        blockFirst_ = static_cast<uint32_t>(b) * CellsPerBlock;
        block_ = map_[static_cast<size_t>(b)]->data();
        return block_ + (Slot - b * CellsPerBlock);
    }

private:
    const MSArray& map_;
    CompressedCell* block_ = nullptr;
    uint32_t blockFirst_ = static_cast<uint32_t>(-CellsPerBlock);
};

std::string CellText(int64_t Row, int64_t Col)
{
    return "cell (row " + std::to_string(Row) + ", column " + std::to_string(Col) + ")";
}

}  // namespace

void InitCell(CompressedCell& C) { C = CompressedCell{}; }

void ThrowOutsideGrid(int64_t Row, int64_t Col, int64_t Rows, int64_t Cols)
{
    throw RangeError("Range check error: " + CellText(Row, Col) + " is outside the run grid of " +
                     std::to_string(Rows) + " rows and " + std::to_string(Cols) + " columns.");
}

void ThrowBeyondCellArray(int64_t i, size_t Size, std::string_view arrayName)
{
    throw RangeError("Range check error: cell index " + std::to_string(i) + " is beyond the " + std::to_string(Size) +
                     " cells of " + std::string(arrayName) + ".");
}

int64_t TQUELM_Simulation::CellIndex(int64_t Row, int64_t Col) const
{
    return GridCellIndex(Row, Col, Site.RunRows, Site.RunCols);
}

// The index-map entry of (Row, Col), checked against the run grid and against
// the grid that the index map was filled for: a map read for another grid
// (the rescale factor changed since) would put cells in the wrong places.
int64_t TQUELM_Simulation::StoreIndex(int64_t Row, int64_t Col) const
{
    if (storeRows_ != Site.RunRows || storeCols_ != Site.RunCols)
        throw RangeError("Range check error: the cells in memory were read for a grid of " +
                         std::to_string(storeRows_) + " rows and " + std::to_string(storeCols_) +
                         " columns; the run grid has " + std::to_string(Site.RunRows) + " rows and " +
                         std::to_string(Site.RunCols) + " columns.");
    const int64_t i = CellIndex(Row, Col);
    CheckCellArray(MapMatrix, i, "the cell index map");
    return i;
}

void TQUELM_Simulation::MemoryReadFailure(const std::string& detail) const
{
    // A worker thread cannot open a message box: its error carries the text
    // to the main thread, which ends the pass with it.
    if (std::this_thread::get_id() == ownerThread_) {
        Messages().Show(MsgKind::Error, kMemoryReadError);
        throw RangeError(detail);
    }
    throw RangeError(std::string(kMemoryReadError) + "\n" + detail);
}

const CompressedCell* TQUELM_Simulation::FindTemplateCell(int32_t Code) const
{
    if (Code == BlankTemplateCode) return &BlankCell;
    if (Code == -(Categories.OpenOcean + 1)) return &OceanCell;
    if (Code == -(Categories.EstuarineWater + 1)) return &EOWCell;
    if (Code == -(Categories.DevDryLand + 1)) return &DevDryCell;
    if (Code == -(Categories.UndDryLand + 1)) return &UndDryCell;
    return nullptr;
}

const CompressedCell& TQUELM_Simulation::TemplateCell(int32_t Code) const
{
    if (const CompressedCell* cell = FindTemplateCell(Code)) return *cell;
    throw RangeError("Range check error: the cell index map holds the code " + std::to_string(Code) +
                     ", which names no template cell.");
}

bool TQUELM_Simulation::RetCellMatrix(int64_t Row, int64_t Col, CompressedCell& Cell) const
{
    const int64_t i = StoreIndex(Row, Col);
    const int32_t code = LoadCode(MapMatrix, i);
    if (Large_Raster_Edit.load(std::memory_order_relaxed)) {
        // The index map holds category codes only. The copy, not the shared
        // template, takes the category, so that reading writes nothing.
        Cell = BlankCell;
        Cell.Cats[0] = static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(code) - 1, INT32_MIN));
        return true;
    }
    if (code >= 0) return false;
    Cell = TemplateCell(code);
    return true;
}

void TQUELM_Simulation::RetA(int32_t Row, int32_t Col, CompressedCell& Cell) const
{
    int64_t slot = 0;
    try {
        if (RetCellMatrix(Row, Col, Cell)) return;
        // RetCellMatrix checked the index.
        slot = LoadCode(MapMatrix, int64_t{Row} * Site.RunCols + Col);
    } catch (const RangeError& e) {
        MemoryReadFailure(e.what());
    }
    if (slot >= StoreCapacity())
        MemoryReadFailure("Range check error: " + CellText(Row, Col) + " has the slot " + std::to_string(slot) +
                          ", beyond the " + std::to_string(StoreCapacity()) + " cells of the store.");
    Cell = StoredCell(static_cast<int32_t>(slot));
}

CompressedCell TQUELM_Simulation::RetA(int32_t Row, int32_t Col) const
{
    CompressedCell c;
    RetA(Row, Col, c);
    return c;
}

int64_t TQUELM_Simulation::StoreRowStart(int32_t Row) const
{
    const int64_t first = int64_t{Row} * Site.RunCols;
    if (Large_Raster_Edit.load(std::memory_order_relaxed) || storeRows_ != Site.RunRows ||
        storeCols_ != Site.RunCols || Row < 0 || Row >= Site.RunRows ||
        static_cast<int64_t>(MapMatrix.size()) < first + Site.RunCols)
        return -1;
    return first;
}

void TQUELM_Simulation::TrackedCells(int32_t Row, std::vector<CompressedCell*>& Cells)
{
    const int32_t cols = Site.RunCols;
    const int64_t first = StoreRowStart(Row);
    if (first < 0) {
        Cells.assign(static_cast<size_t>(std::max(cols, 0)), nullptr);
        return;
    }
    // Every entry is written below: the list is only sized, not cleared.
    Cells.resize(static_cast<size_t>(cols));
    const int64_t capacity = StoreCapacity();
    const int32_t* const codes = MapMatrix.data() + first;
    CompressedCell** const out = Cells.data();
    TSlotCursor cursor(Map);
    for (int32_t col = 0; col < cols; ++col) {
        const int32_t slot = LoadStoreCode(codes[col]);
        out[col] = slot >= 0 && slot < capacity ? cursor.Cell(slot) : nullptr;
    }
}

void TQUELM_Simulation::StoredCells(int32_t Row, std::vector<const CompressedCell*>& Cells) const
{
    const int32_t cols = Site.RunCols;
    Cells.assign(static_cast<size_t>(std::max(cols, 0)), nullptr);
    const int64_t first = StoreRowStart(Row);
    if (first < 0) return;
    const int64_t capacity = StoreCapacity();
    TSlotCursor cursor(Map);
    for (int32_t col = 0; col < cols; ++col) {
        const int32_t code = LoadCode(MapMatrix, first + col);
        // A code that names no template stays nullptr, so that RetA reports it.
        Cells[static_cast<size_t>(col)] = code >= 0 ? (code < capacity ? cursor.Cell(code) : nullptr)
                                                    : FindTemplateCell(code);
    }
}

int32_t* TQUELM_Simulation::StoreRowCodes(int32_t Row)
{
    const int64_t first = StoreRowStart(Row);
    return first < 0 ? nullptr : MapMatrix.data() + first;
}

void TQUELM_Simulation::SetA(int32_t Row, int32_t Col, const CompressedCell& Cell)
{
    const int64_t i = StoreIndex(Row, Col);
    if (Large_Raster_Edit.load(std::memory_order_relaxed)) {
        if (Cell.Cats[0] == INT32_MAX)
            throw RangeError("Range check error: category " + std::to_string(Cell.Cats[0]) + " of " +
                             CellText(Row, Col) + " has no code.");
        StoreCode(MapMatrix, i, Cell.Cats[0] + 1);
        return;
    }
    const int32_t code = LoadCode(MapMatrix, i);
    if (code < 0) {
        TemplateCell(code);  // an unknown code is an error, not a dropped write
        const int32_t ocean = Categories.OpenOcean;
        const int32_t estuarine = Categories.EstuarineWater;
        if (code == -(estuarine + 1) && CellWidth(Cell, ocean) > CellWidth(Cell, estuarine))
            StoreCode(MapMatrix, i, -(ocean + 1));
        return;
    }
    if (code >= StoreCapacity())
        throw RangeError("Range check error: " + CellText(Row, Col) + " has the slot " + std::to_string(code) +
                         ", beyond the " + std::to_string(StoreCapacity()) + " cells of the store.");
    StoredCell(code) = Cell;
}

bool TQUELM_Simulation::MakeMem(const CompressedCell& Cell)
{
    if (NumMMEntries <= 0 && !Count_MMEntries()) return false;
    // A stored count is a hint from an earlier run, which never stores more
    // than the grid's cells and a tenth (the reserve of an uncertainty run):
    // a count beyond that (a hand-edited or corrupt file) is never allocated;
    // the store grows when the cells read need more.
    const int64_t gridCells = static_cast<int64_t>(Site.RunRows) * Site.RunCols;
    int64_t entries = std::max<int64_t>(NumMMEntries, 0);
    if (gridCells > 0) entries = std::min(entries, gridCells + gridCells / 10 + 1);
    const int64_t count = entries / CellsPerBlock + 1;
    if (static_cast<int64_t>(Map.size()) < count) {
        DisposeMem();
        const int64_t listed = BatchMode ? static_cast<int64_t>(static_cast<double>(count) * 1.2) : count;
        Map.reserve(static_cast<size_t>(listed));
        for (int64_t b = 0; b < listed; ++b) Map.push_back(std::make_unique<MSArray2>());
    }
    for (int64_t b = 0; b < count; ++b) Map[static_cast<size_t>(b)]->fill(Cell);
    return true;
}

void TQUELM_Simulation::GrowStoreFor(int64_t slot)
{
    if (slot < StoreCapacity()) return;
    if (std::this_thread::get_id() != ownerThread_)
        throw QuelmError("Internal error: the cell store can only grow on the main thread.");
    // New blocks hold cells with the no-data defaults, as MakeMem fills them.
    while (StoreCapacity() <= slot) Map.push_back(std::make_unique<MSArray2>());
}

void TQUELM_Simulation::DisposeMem() { Map.clear(); }

bool TQUELM_Simulation::GetBit(uint8_t N, int32_t Row, int32_t Col) const
{
    const int64_t i = CellIndex(BMatrix, Row, Col, "the water flags");
    const uint8_t b = std::atomic_ref<uint8_t>(const_cast<uint8_t&>(BMatrix[static_cast<size_t>(i)]))
                          .load(std::memory_order_relaxed);
    return (b & N) != 0;
}

void TQUELM_Simulation::SetBit(uint8_t N, int32_t Row, int32_t Col, bool SetTrue)
{
    const int64_t i = CellIndex(BMatrix, Row, Col, "the water flags");
    std::atomic_ref<uint8_t> b(BMatrix[static_cast<size_t>(i)]);
    if (SetTrue) b.fetch_or(N, std::memory_order_relaxed);
    else b.fetch_and(static_cast<uint8_t>(~N), std::memory_order_relaxed);
}

}  // namespace quelm
