#include "raster_reading.h"

#include <algorithm>

#include "core/raster_files.h"
#include "fuzz_input.h"

namespace quelm::fuzz {

void ReadRaster(const uint8_t* Data, size_t Size, const std::string& Extension)
{
    Quiet();
    TQUELMInputFile in(InputFile(Data, Size, Extension));
    std::string error;
    if (!in.PrepareFileForReading(error)) return;
    // A binary chain of a few bytes stands for 65535 values: a bound keeps
    // every input quick without missing anything a longer walk would meet.
    const int64_t values = std::min<int64_t>(in.CellCount(), 1 << 20);
    float v = 0;
    for (int64_t i = 0; i < values; ++i)
        if (!in.GetNextNumber(v)) break;
    in.RestartValues();
    (void)in.GetNextNumber(v);
}

}  // namespace quelm::fuzz
