#pragma once
// Names of input rasters as the simulation stores them: the extension of the
// file-name part (a point in a folder name is no extension), the name without
// its folder, and the name of a year's replacement raster.
#include <cstddef>
#include <cstdint>
#include <string>

namespace quelm {

// The position of the name's extension (its last point after the last "/" or
// "\"), or npos when the file name has none.
size_t ExtensionStart(const std::string& name);
// The name without its folder, for progress captions.
std::string WithoutFolder(const std::string& name);
// The raster of Year that replaces the raster named name: the year inserted
// before the extension ("dikes.asc" gives "dikes2050.asc" for 2050).
std::string YearlyRasterName(const std::string& name, int32_t Year);

}  // namespace quelm
