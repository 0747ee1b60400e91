#pragma once
// The raster harnesses' common walk: header, then values until the grid's end
// or the first error, as the program reads an input raster.
#include <cstddef>
#include <cstdint>
#include <string>

namespace quelm::fuzz {

void ReadRaster(const uint8_t* Data, size_t Size, const std::string& Extension);

}  // namespace quelm::fuzz
