#include "raster_reading.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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
    std::vector<float> one;
    float v = 0;
    for (int64_t i = 0; i < values; ++i) {
        if (!in.GetNextNumber(v)) break;
        one.push_back(v);
    }
    const std::string oneError = in.ReadError();
    in.RestartValues();
    (void)in.GetNextNumber(v);

    // The values read in blocks from the text parsed ahead, as the reading of
    // a run takes them, must be those read one at a time, and fail where they
    // fail, with the same reason.
    if (!in.IsText) return;
    in.RestartValues();
    std::vector<float> blocks(static_cast<size_t>(values));
    int64_t got = 0;
    for (const int64_t block : {int64_t{1}, int64_t{7}, values}) {
        const int64_t n = in.GetNextNumbers(blocks.data() + got, std::min(block, values - got));
        got += n;
        if (n < block) break;
    }
    while (got < values && in.GetNextNumber(v)) blocks[static_cast<size_t>(got++)] = v;
    blocks.resize(static_cast<size_t>(got));
    const auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    if (blocks.size() != one.size() || !std::equal(one.begin(), one.end(), blocks.begin(), same) ||
        (got < values && in.ReadError() != oneError))
        __builtin_trap();
}

}  // namespace quelm::fuzz
