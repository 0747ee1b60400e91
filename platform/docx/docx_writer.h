#pragma once
// Word documents (.docx) of pictures with their captions, written over libzip
// and pugixml: the package holds the document's paragraphs and every picture
// as a PNG part. The document is saved after every picture, so that a stopped
// or failed run leaves a document with every map added so far.
#include <cstdint>
#include <string>
#include <vector>

namespace quelm {

class DocxWriter {
public:
    // The document FileN, which the first AddPicture writes anew (the file may
    // exist, empty, as its name's placeholder). It starts with one empty
    // paragraph.
    explicit DocxWriter(std::string FileN);

    // Appends an empty paragraph, the picture (PNG bytes of WidthPx x HeightPx
    // pixels, shown at 96 pixels an inch, scaled down to fit the page), and one
    // paragraph per caption line; then saves the document. Throws a QuelmError
    // naming the file when it cannot; the file and this writer then hold what
    // they held before.
    void AddPicture(const std::vector<uint8_t>& Png, int32_t WidthPx, int32_t HeightPx,
                    const std::vector<std::string>& Captions);

    const std::string& FileName() const { return fileN_; }
    int32_t Pictures() const { return pictures_; }

private:
    struct Paragraph {
        std::string Text;         // a text paragraph
        int32_t Picture = 0;      // 1-based picture number; 0 for text
        int64_t Cx = 0, Cy = 0;  // the picture's size on the page, EMU
    };
    std::string DocumentXml() const;
    std::string RelationshipsXml() const;
    void Save(const std::vector<uint8_t>& Png);

    std::string fileN_;
    std::vector<Paragraph> paragraphs_;
    int32_t pictures_ = 0;
};

}  // namespace quelm
