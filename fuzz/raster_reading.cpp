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

    // The same through text pieces parsed apart and joined, as a reading on
    // several threads takes them: texts and pieces of sizes drawn from the
    // input itself, the pieces parsed last first.
    in.RestartValues();
    std::vector<float> pieces;
    const auto draw = [Data, Size](size_t i) { return Size > 0 ? static_cast<int64_t>(Data[i % Size]) : 0; };
    for (size_t round = 0; static_cast<int64_t>(pieces.size()) < values; ++round) {
        const int32_t n = in.ReadTextParts(1 + draw(round) * 13, static_cast<int32_t>(1 + draw(round + 1) % 8));
        for (int32_t j = n - 1; j >= 0; --j) in.ParseTextPart(j);
        in.JoinTextParts();
        const int64_t left = values - static_cast<int64_t>(pieces.size());
        std::vector<float> block(static_cast<size_t>(std::min<int64_t>(1 + draw(round + 2) * 7, left)));
        const int64_t given = in.GetNextNumbers(block.data(), static_cast<int64_t>(block.size()));
        pieces.insert(pieces.end(), block.begin(), block.begin() + given);
        if (given == static_cast<int64_t>(block.size())) continue;
        if (!in.GetNextNumber(v)) break;
        pieces.push_back(v);
    }
    if (pieces.size() != one.size() || !std::equal(one.begin(), one.end(), pieces.begin(), same) ||
        (static_cast<int64_t>(pieces.size()) < values && in.ReadError() != oneError))
        __builtin_trap();
}

}  // namespace quelm::fuzz
