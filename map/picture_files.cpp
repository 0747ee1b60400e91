/*
 * Hands a finished map picture to the outside, either as a GIF file on disk under a numbered name
 * or as PNG bytes in memory, and turns failures of encoding or file creation into a QuelmError
 * with a readable text.
 */
#include "map/picture_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QBuffer>

#include "core/errors.h"
#include "core/numbered_file.h"
#include "core/progress.h"
#include "platform/gif/gif_writer.h"

namespace quelm {

std::string SavePictureToGIF(const QImage& Picture, const std::string& Base)
{
    ProgForm().ProgressLabel.Caption = "Saving to GIF";
    ProgForm().Update();
    const QImage rgb = Picture.format() == QImage::Format_RGB888 ? Picture
                                                                   : Picture.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        throw QuelmError("Cannot save GIF file to " + Base + ".gif (there is no map picture to save).");

    std::string name;
    const int fd = CreateNumberedFile(Base, ".gif", name);
    if (fd < 0) throw QuelmError("Cannot save GIF file to " + name + " (" + std::strerror(errno) + ").");
    try {
        // The writer gets the raw pixels together with their row stride, because QImage pads the
        // rows it allocates to a multiple of 4 bytes: a row 5 pixels wide holds 15 bytes of colour
        // but takes 16.
        WriteGIF(fd, RGBPicture{rgb.width(), rgb.height(), rgb.constBits(), rgb.bytesPerLine()});
    } catch (const std::exception& e) {
        std::remove(name.c_str());
        throw QuelmError("Cannot save GIF file to " + name + " (" + e.what() + ").");
    }
    return name;
}

std::vector<uint8_t> PictureToPNG(const QImage& Picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (Picture.isNull() || !Picture.save(&buffer, "PNG"))
        throw QuelmError("The map picture could not be made into a PNG picture.");
    return {reinterpret_cast<const uint8_t*>(bytes.constData()),
            reinterpret_cast<const uint8_t*>(bytes.constData()) + bytes.size()};
}

}  // namespace quelm
