// Binary QUB rasters: the 40-byte header and the run-length chains.
#include "raster_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    quelm::fuzz::ReadRaster(Data, Size, ".QUB");
    return 0;
}
