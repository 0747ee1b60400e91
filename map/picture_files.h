#pragma once
// The map picture handed to the outside: as a GIF file under a name of its
// own, as PNG bytes for a document.
#include <cstdint>
#include <string>
#include <vector>

#include <QImage>

namespace quelm {

// Saves Picture as a GIF file under the first free name of Base + ".gif",
// Base + "1.gif", Base + "2.gif", ..., each taken with an exclusive create,
// and returns the name written. The progress window says "Saving to GIF".
// Throws a QuelmError "Cannot save GIF file to <name>" with the reason when
// the picture is empty or the file cannot be made or written; a file begun
// is removed.
std::string SavePictureToGIF(const QImage& Picture, const std::string& Base);

// The picture as a PNG file's bytes; a QuelmError when it cannot be encoded.
std::vector<uint8_t> PictureToPNG(const QImage& Picture);

}  // namespace quelm
