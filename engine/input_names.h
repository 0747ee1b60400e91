#pragma once
// Names of input rasters as the simulation stores them: the extension of the
// file-name part (a point in a folder name is no extension), the name without
// its folder, the name of a year's replacement raster, and the rules of a
// storm-surge raster's name.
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

// The storm-surge name rules on the base name (the name up to the last "." of
// its file-name part): it must end in "100" or "010" (the storm's return
// period), with "00" (no sea-level rise) just before the character ahead of
// those. The note of the first rule broken; empty when both hold.
std::string StormSurgeNameProblem(const std::string& FileN);
// The message that refuses a run with that storm-surge name, naming the file
// and the rule broken; empty for a blank or well-formed name.
std::string StormFileProblem(const std::string& StormFileN);

}  // namespace quelm
