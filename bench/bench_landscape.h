#pragma once
// The generated site of the benchmarks that read or paint a whole map, and
// the writer of its rasters.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "core/raster_files.h"

namespace quelm::bench {

// The side of the square site: QUELM_BENCH_SITE_SIDE cells, default 4000.
inline int64_t SiteSide()
{
    const char* s = std::getenv("QUELM_BENCH_SITE_SIDE");
    const long v = s ? std::atol(s) : 0;
    return v > 0 ? v : 4000;
}

// The generated landscape, classic categories: open ocean in the east, an
// estuary across the middle, marshes and flats along it, dry land rising to
// the west, a no-data margin at the top.
struct Landscape {
    int64_t side;
    float Code(int64_t r, int64_t c) const
    {
        if (r < side / 20) return -9999;
        if (c > side * 3 / 4) return 19;                       // open ocean
        if (std::llabs(r - side / 2) < side / 40) return 17;  // estuarine water
        if (c > side * 5 / 8) return (r + c) % 5 == 0 ? 11 : 8;
        if (c > side / 2) return 20;
        return (r / 100 + c / 100) % 4 == 0 ? 1 : 2;  // developed or undeveloped dry land
    }
    float Elev(int64_t r, int64_t c) const
    {
        const float west = static_cast<float>(side - c) / static_cast<float>(side);  // 0 east .. 1 west
        return west * 20.0f - 6.0f + static_cast<float>((r * 31 + c * 17) % 100) * 0.001f;
    }
};

inline void WriteRaster(const std::string& name, int64_t side, float (*value)(const Landscape&, int64_t, int64_t))
{
    const Landscape land{side};
    TQUELMOutputFile out(static_cast<int32_t>(side), static_cast<int32_t>(side), 500000, 4100000, 30, name);
    std::string msg;
    if (!out.WriteHeader(false, msg)) throw quelm::QuelmError(msg);
    for (int64_t r = 0; r < side; ++r) {
        for (int64_t c = 0; c < side; ++c) out.WriteNextNumber(value(land, r, c), r == side - 1 && c == side - 1);
        out.CR();
    }
    out.Close();
}

}  // namespace quelm::bench
