/*
 * Decides whether a given year gets rasters.
 */
#include "engine/gis_options.h"

namespace quelm {

bool TGISOptions::OutputYear(int32_t Yr) const
{
    // Leaves the list unread, so a bad item cannot raise.
    if (WriteEachYear) return true;
    if (Years.find_first_not_of(" \t") == std::string::npos) return true;
    return IntInString(Yr, Years);
}

}  // namespace quelm
