#pragma once
// GIF pictures over giflib. A picture of at most 256 colours (the category
// map, the code modes, the simplified categories) gets a colour table of
// exactly its colours, so every pixel comes out as it went in; a picture of
// more (the value ramps) is reduced to 256 colours by giflib's median cut.
#include <cstddef>
#include <cstdint>

namespace quelm {

// A picture of Width x Height pixels of three bytes each (red, green, blue),
// rows Stride bytes apart.
struct RGBPicture {
    int32_t Width = 0, Height = 0;
    const uint8_t* Pixels = nullptr;
    std::ptrdiff_t Stride = 0;
};

// The largest side a GIF can describe.
inline constexpr int32_t MaxGIFSide = 65535;

// Writes the picture as a GIF file into the open descriptor Fd, which it
// closes in any case. Throws a QuelmError with the reason when the picture is
// empty, larger than a GIF holds, or cannot be written.
void WriteGIF(int Fd, const RGBPicture& Picture);

}  // namespace quelm
