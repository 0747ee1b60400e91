#pragma once
// Classes of a cell by the class flags of the categories in its slots: open
// water, dry land, saline water, wave-erodible. A slot counts only when its
// width is above 1e-10; an empty slot (-99) is the blank category, which is of
// no class. Each predicate looks at all three slots and ORs them.
//
// They only read the cell and the category list, so worker threads call them
// on their own cell copies. A slot category at or above the list's size raises
// a RangeError.
#include <cstdint>

#include "core/categories.h"
#include "core/compressed_cell.h"

namespace quelm {

// The smallest width that makes a slot count.
inline constexpr float CountingSlotWidth = 1e-10f;

// Some counting slot is of an open-water category.
bool ISOpenWater(const TCategories& Cats, const CompressedCell& Cl);
// Some counting slot is of a dry-land category.
bool ISDryLand(const TCategories& Cats, const CompressedCell& Cl);
// ISOpenWater, and some counting slot (not necessarily the water slot) is of a
// tidal category.
bool IsSalineWater(const TCategories& Cats, const CompressedCell& Cl);
// Some counting slot is of a wave-erodible category. MinElev := the lowest
// minimum elevation of those slots (999 without any), MrshWid := the sum of
// their widths (0 without any); both are set whatever the result.
bool WaveErosionCat(const TCategories& Cats, const CompressedCell& Cl, double& MinElev, double& MrshWid);

}  // namespace quelm
