// ASCII grids (.asc): the header lines and the values.
#include "raster_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    quelm::fuzz::ReadRaster(Data, Size, ".asc");
    return 0;
}
