#pragma once
// The types of the cell store and the one index arithmetic of the run grid's
// per-cell arrays.
//
// Every run cell has a 4-byte entry in the index map (MapMatrix): a slot number
// >= 0 for a tracked cell, whose 112-byte record lives in block slot / 10000 at
// entry slot % 10000, or a negative template code for an untracked cell that
// reads back as one of five shared template cells. Blocks keep any single
// allocation near a megabyte, whatever the size of the map.
//
// Every per-cell array of the run grid (index map, water flags, elevation
// words, fetch words, raster output sites, storm-surge levels) is indexed by
// run row x run columns + run column. That product is formed in 64 bits and
// checked here, at the edge of the API; hot loops index directly inside a
// range they validated once.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/compressed_cell.h"
#include "core/errors.h"

namespace quelm {

inline constexpr int32_t CellsPerBlock = 10000;
inline constexpr int64_t CellBlockBytes = CellsPerBlock * static_cast<int64_t>(sizeof(CompressedCell));

using MSArray2 = std::array<CompressedCell, CellsPerBlock>;  // one block of tracked cells
using MSArray = std::vector<std::unique_ptr<MSArray2>>;      // the block list

using MapDisk = std::vector<int32_t>;      // index map: slot number or template code per run cell
using MapBoolean = std::vector<uint8_t>;   // one byte per run cell
using MapWord = std::vector<uint16_t>;     // one word per run cell

// Water flags, one byte per run cell in BMatrix.
inline constexpr uint8_t SaltWater = 1;
inline constexpr uint8_t ExposedWater = 2;
inline constexpr uint8_t MostlyWater = 4;
inline constexpr uint8_t HasEFSW = 8;

// The index-map code of an untracked blank cell. The role templates use
// -(role index + 1) of the current category set.
inline constexpr int32_t BlankTemplateCode = -99;

// The no-data defaults of a cell (those of a default-constructed one).
void InitCell(CompressedCell& C);

// The RangeErrors of GridCellIndex and CheckCellArray, out of line so that
// the checks themselves inline into the loops over cells.
[[noreturn]] void ThrowOutsideGrid(int64_t Row, int64_t Col, int64_t Rows, int64_t Cols);
[[noreturn]] void ThrowBeyondCellArray(int64_t i, size_t Size, std::string_view arrayName);

// Row x Cols + Col in 64 bits; a RangeError when (Row, Col) lies outside a
// grid of Rows x Cols.
inline int64_t GridCellIndex(int64_t Row, int64_t Col, int64_t Rows, int64_t Cols)
{
    if (Row < 0 || Col < 0 || Row >= Rows || Col >= Cols) ThrowOutsideGrid(Row, Col, Rows, Cols);
    return Row * Cols + Col;
}

// Checks that an array of the run grid can take index i (from GridCellIndex);
// the RangeError names the array.
template <typename T>
void CheckCellArray(const std::vector<T>& arr, int64_t i, std::string_view arrayName)
{
    if (i < 0 || static_cast<uint64_t>(i) >= arr.size()) ThrowBeyondCellArray(i, arr.size(), arrayName);
}

// A per-cell array grows to n elements, new ones set to fill; a longer array
// keeps its length (the arrays are only ever enlarged, so that runs reuse them).
template <typename T>
void EnlargeCellArray(std::vector<T>& arr, int64_t n, T fill = T{})
{
    if (n > 0 && arr.size() < static_cast<uint64_t>(n)) arr.resize(static_cast<size_t>(n), fill);
}

}  // namespace quelm
