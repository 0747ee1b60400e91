/*
 * Turns an RGB picture into a single-image GIF on an open descriptor. ExactColours tries to keep
 * the colours unchanged, and only when there are too many does ReducedColours approximate them;
 * both fill the same table and the same packed array of one index per pixel. WriteGIF then pads
 * the table and hands both to giflib, which owns the descriptor once it has opened it; before
 * that, a refused picture has its descriptor closed here.
 */
#include "platform/gif/gif_writer.h"

#include <gif_lib.h>
#include <unistd.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "core/errors.h"

namespace quelm {
namespace {

constexpr int MaxColours = 256;

// Packs the bytes as 0xRRGGBB, so 255, 128, 0 gives 0xFF8000. The top byte stays 0, so the
// starting value of last in ExactColours matches no pixel.
uint32_t ColourAt(const uint8_t* p) { return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]; }

// The colour table of the picture and every pixel's index into it, when it
// has at most 256 colours; false otherwise.
bool ExactColours(const RGBPicture& pic, std::vector<GifColorType>& table, std::vector<GifByteType>& indices)
{
    std::unordered_map<uint32_t, GifByteType> index;
    // Neighbouring pixels mostly share their colour: the last one is kept.
    uint32_t last = 0xFFFFFFFF;
    GifByteType lastIndex = 0;
    for (int32_t y = 0; y < pic.Height; ++y) {
        // Rows are Stride bytes apart in the picture but only Width entries apart in indices.
        const uint8_t* p = pic.Pixels + y * pic.Stride;
        GifByteType* out = indices.data() + static_cast<size_t>(y) * static_cast<size_t>(pic.Width);
        for (int32_t x = 0; x < pic.Width; ++x, p += 3) {
            const uint32_t c = ColourAt(p);
            if (c != last) {
                auto it = index.find(c);
                if (it == index.end()) {
                    // Checked before adding, so positions end at 255 and fit a byte. The 257th
                    // colour stops the scan with table and indices partly filled; ReducedColours
                    // overwrites both.
                    if (table.size() == MaxColours) return false;
                    it = index.emplace(c, static_cast<GifByteType>(table.size())).first;
                    table.push_back(GifColorType{p[0], p[1], p[2]});
                }
                last = c;
                lastIndex = it->second;
            }
            out[x] = lastIndex;
        }
    }
    return true;
}

// Median cut to 256 colours over the three colour planes.
void ReducedColours(const RGBPicture& pic, std::vector<GifColorType>& table, std::vector<GifByteType>& indices)
{
    const size_t n = indices.size();
    std::vector<GifByteType> red(n), green(n), blue(n);
    for (int32_t y = 0; y < pic.Height; ++y) {
        const uint8_t* p = pic.Pixels + y * pic.Stride;
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(pic.Width);
        for (int32_t x = 0; x < pic.Width; ++x, p += 3) {
            red[row + x] = p[0];
            green[row + x] = p[1];
            blue[row + x] = p[2];
        }
    }
    table.assign(MaxColours, GifColorType{0, 0, 0});
    // Goes in as the limit and comes back as the number of colours giflib produced.
    int size = MaxColours;
    if (GifQuantizeBuffer(static_cast<unsigned>(pic.Width), static_cast<unsigned>(pic.Height), &size, red.data(),
                          green.data(), blue.data(), indices.data(), table.data()) == GIF_ERROR)
        throw QuelmError("The picture's colours could not be reduced to 256.");
    table.resize(static_cast<size_t>(std::max(size, 1)));
}

// giflib's own text for an error code.
std::string Reason(int code)
{
    const char* text = GifErrorString(code);
    return text ? text : "error " + std::to_string(code);
}

}  // namespace

void WriteGIF(int Fd, const RGBPicture& Picture)
{
    // Checked before the sizes are multiplied below, where a negative side would become a huge
    // count.
    if (Picture.Width < 1 || Picture.Height < 1 || !Picture.Pixels) {
        ::close(Fd);
        throw QuelmError("The map picture is empty.");
    }
    if (Picture.Width > MaxGIFSide || Picture.Height > MaxGIFSide) {
        ::close(Fd);
        throw QuelmError("The map picture of " + std::to_string(Picture.Width) + " x " +
                         std::to_string(Picture.Height) + " pixels is larger than a GIF file holds (" +
                         std::to_string(MaxGIFSide) + " pixels a side).");
    }

    std::vector<GifColorType> table;
    std::vector<GifByteType> indices(static_cast<size_t>(Picture.Width) * static_cast<size_t>(Picture.Height));
    try {
        if (!ExactColours(Picture, table, indices)) ReducedColours(Picture, table, indices);
    } catch (...) {
        ::close(Fd);
        throw;
    }
    // A colour table holds a power of two entries, at least two.
    int tableSize = 2;
    while (tableSize < static_cast<int>(table.size())) tableSize *= 2;
    // Five colours give a table of 8, with three black entries that no pixel uses.
    table.resize(static_cast<size_t>(tableSize), GifColorType{0, 0, 0});

    int error = 0;
    GifFileType* gif = EGifOpenFileHandle(Fd, &error);
    if (!gif) {
        ::close(Fd);
        throw QuelmError(Reason(error));
    }
    // EGifCloseFile frees everything and closes the descriptor, also after an error.
    const auto fail = [&](int code) {
        // The code arrives by value, read from gif before the close frees it. This always throws,
        // so the lines after a failed check never run.
        int ignored = 0;
        EGifCloseFile(gif, &ignored);
        throw QuelmError(Reason(code));
    };
    ColorMapObject* map = GifMakeMapObject(tableSize, table.data());
    if (!map) fail(E_GIF_ERR_NOT_ENOUGH_MEM);
    const int described = EGifPutScreenDesc(gif, Picture.Width, Picture.Height, 8, 0, map);
    // The screen description keeps its own copy of the map. Freeing it before the result is tested
    // covers the failure path too.
    GifFreeMapObject(map);
    if (described == GIF_ERROR) fail(gif->Error);
    // Not interlaced, so the rows below must follow from top to bottom; without a map of its own
    // the image uses the screen's.
    if (EGifPutImageDesc(gif, 0, 0, Picture.Width, Picture.Height, false, nullptr) == GIF_ERROR) fail(gif->Error);
    for (int32_t y = 0; y < Picture.Height; ++y)
        if (EGifPutLine(gif, indices.data() + static_cast<size_t>(y) * static_cast<size_t>(Picture.Width),
                        Picture.Width) == GIF_ERROR)
            fail(gif->Error);
    // Closing writes the end of the file, so it can still fail. The error goes to a local because
    // gif is gone, and fail would close it twice.
    if (EGifCloseFile(gif, &error) == GIF_ERROR) throw QuelmError(Reason(error));
}

}  // namespace quelm
