#include "core/compressed_cell.h"

#include <limits>

#include "core/rounding.h"

namespace quelm {

int32_t GetCellCat(const CompressedCell& Cl)
{
    float bestWidth = 0;
    int32_t result = -1;
    for (int k = 0; k < NumCellSlots; ++k) {
        if (Cl.Widths[k] > bestWidth) {
            bestWidth = Cl.Widths[k];
            result = Cl.Cats[k];
        }
    }
    return result;
}

void SETCatElev(CompressedCell& Cl, int32_t Cat, float SetVal)
{
    for (int k = 0; k < NumCellSlots; ++k) {
        if (Cl.Cats[k] == Cat) {
            Cl.MinElevs[k] = SetVal;
            return;
        }
    }
}

void SETCELLWIDTH(CompressedCell& Cl, int32_t Cat, float SetVal)
{
    // The search for the narrowest slot starts above any width, so that only a
    // NaN width can leave it without a match.
    float minWidth = std::numeric_limits<float>::infinity();
    for (int k = 0; k < NumCellSlots; ++k) {
        if (Cl.Cats[k] == Cat) {
            Cl.Widths[k] = SetVal;
            return;
        }
        if (Cl.Widths[k] < minWidth) minWidth = Cl.Widths[k];
    }

    for (int k = 0; k < NumCellSlots; ++k) {
        if (Cl.Widths[k] == minWidth) {
            // A wider newcomer absorbs the narrowest category; a narrower one is
            // absorbed by it. An empty slot (width 0) simply takes the newcomer.
            if (SetVal > minWidth) {
                Cl.Cats[k] = Cat;
                Cl.MinElevs[k] = 999;
            }
            Cl.Widths[k] = SetVal + minWidth;
            return;
        }
    }
    throw QuelmError("Algorithm Error, SETCELLWIDTH, min width not found");
}

void ChangeCellType(CompressedCell& Cl, int32_t OldCat, int32_t NewCat)
{
    for (int k = 0; k < NumCellSlots; ++k) {
        if (Cl.Cats[k] == OldCat) {
            Cl.Cats[k] = NewCat;
            return;
        }
    }
}

uint16_t FloatToWord(double INVar)
{
    if (INVar < -10) return 0;
    if (INVar > 55.5) return 65500;
    return static_cast<uint16_t>(Round((INVar + 10) * 1000));
}

double WordToFloat(uint16_t InVar)
{
    return InVar / 1000.0 - 10;
}

}  // namespace quelm
