#pragma once
// Which years get GIS rasters: every year, or the years of a comma-separated
// list. The simulation file keeps these two settings; the GIS options window
// edits them.
#include <cstdint>
#include <string>

#include "core/shared_routines.h"

namespace quelm {

struct TGISOptions {
    bool WriteEachYear = true;    // "Write GIS File Every Year"
    std::string Years = " 2100";  // the list of years

    // True when rasters are written for year Yr: every year is chosen, or the
    // list is blank, or Yr is on it. A bad item the walk reaches raises the
    // integer conversion error.
    bool OutputYear(int32_t Yr) const;
    // What the window's OK button accepts: every year, or a valid list.
    bool Acceptable() const { return WriteEachYear || StringListValid(Years); }
};

}  // namespace quelm
