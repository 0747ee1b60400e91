/*
 * Guards the loading of model files: a number is read with TSRead and tested before the caller can
 * size or select anything with it, and a bad one ends in ThrowItemError.
 */
#include "core/item_checks.h"

#include "core/errors.h"
#include "core/item_stream.h"

namespace quelm {

void ThrowItemError(const std::string& nm, const std::string& detail)
{
    // After a text read GlobalLN is the item's own line; binary items have no line to name.
    const std::string where = TSText ? ", Line " + std::to_string(GlobalLN) : ", Input File Corrupted";
    throw QuelmError("Error reading \"" + nm + "\": " + detail + where);
}

int32_t ReadItemCount(const std::string& nm, int64_t minBytesEach, int64_t minTextBytesEach)
{
    int32_t count = 0;
    TSRead(nm, count);
    if (count < 0) ThrowItemError(nm, "the count " + std::to_string(count) + " is negative");
    // Stays -1 when the remaining size is unknown, which skips the test below.
    int64_t left = -1, each = 0;
    if (!TSText && GlobalTS) {
        left = GlobalTS->GetSize() - GlobalTS->Position();
        each = minBytesEach;
    } else if (TSText && GlobalFile.Reader && minTextBytesEach > 0) {
        left = GlobalFile.Reader->BytesLeft();
        each = minTextBytesEach;
    }
    // The product is taken in 64 bits: a count of 1000 at 8 bytes each needs 8000, so 7999 left
    // fails.
    if (left >= 0 && static_cast<int64_t>(count) * each > left)
        ThrowItemError(nm, "the count " + std::to_string(count) + " is more than the file holds");
    return count;
}

int32_t ReadItemInRange(const std::string& nm, int32_t lo, int32_t hi)
{
    int32_t value = 0;
    TSRead(nm, value);
    if (value < lo || value > hi)
        ThrowItemError(nm, std::to_string(value) + " is not a valid value (" + std::to_string(lo) + " to " +
                               std::to_string(hi) + ")");
    return value;
}

}  // namespace quelm
