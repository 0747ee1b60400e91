/*
 * Copies the carbon fields of the land categories out, puts them back, and stores single edited
 * cells. A snapshot is matched to the categories by position alone, so it suits a list whose order
 * has not changed since. SetCarbonSeqCell finishes its checks before it writes, so a refused edit
 * changes nothing.
 */
#include "core/carbon_seq_edits.h"

#include <algorithm>
#include <cmath>

#include "core/item_stream.h"
#include "core/text_encoding.h"

namespace quelm {

std::vector<CarbonSeqValues> CarbonSeqValuesOf(const TCategories& Cats)
{
    std::vector<CarbonSeqValues> values;
    values.reserve(Cats.Cats.size());
    for (const TCategory& c : Cats.Cats) values.push_back({c.mab, c.Rsc, c.ECH4, c.CSeqNotes});
    return values;
}

void RestoreCarbonSeqValues(TCategories& Cats, const std::vector<CarbonSeqValues>& Values)
{
    const size_t n = std::min(Cats.Cats.size(), Values.size());
    for (size_t i = 0; i < n; ++i) {
        TCategory& c = Cats.Cats[i];
        c.mab = Values[i].mab;
        c.Rsc = Values[i].Rsc;
        c.ECH4 = Values[i].ECH4;
        c.CSeqNotes = Values[i].CSeqNotes;
    }
}

bool SetCarbonSeqCell(TCategories& Cats, int32_t Row, int32_t Col, const std::string& Text,
                      std::optional<double> Number)
{
    if (Row < 1 || Row > Cats.NCats() || Col < 1 || Col >= CarbonSeqCols) return false;
    TCategory& c = Cats.Cats[static_cast<size_t>(Row - 1)];
    if (Col == 4) {
        // A longer note would make every later save of the simulation fail.
        if (Utf16Length(Text) > static_cast<size_t>(MaxBinaryStringLength)) return false;
        c.CSeqNotes = Text;
        return true;
    }
    // Only columns 1 to 3 get here, so the last arm of the choice below means column 3.
    if (!Number || !std::isfinite(*Number)) return false;
    (Col == 1 ? c.mab : Col == 2 ? c.Rsc : c.ECH4) = *Number;
    return true;
}

}  // namespace quelm
