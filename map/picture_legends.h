#pragma once
// The two fixed legends of the map: "Legend of Simplified Categories" (the
// aggregate classes of display mode 12) and "Road Inundation Legend" (the
// inundation codes of mode 14). Each is one picture drawn from its rows.
#include <string>
#include <vector>

#include <QDialog>
#include <QImage>
#include <QLabel>

#include "map/map_renderer.h"

namespace quelm {

struct PictureLegendRow {
    std::string Text;
    TColor Colour;
};

// A white picture of Size with one row per entry, top to bottom, each a
// swatch (bordered in black) and its text. The swatch of row i covers the
// rectangle PictureLegendSwatch(Size, rows, i).
QImage DrawPictureLegend(const std::vector<PictureLegendRow>& Rows, QSize Size);
QRect PictureLegendSwatch(QSize Size, int NumRows, int Row);

class TLegend2form final : public QDialog {
    Q_OBJECT
public:
    explicit TLegend2form(QWidget* parent = nullptr);
    static const std::vector<PictureLegendRow>& Rows();
    static constexpr QSize PictureSize{436, 269};
    QLabel Image1;
};

class TRoadInundLegendForm final : public QDialog {
    Q_OBJECT
public:
    explicit TRoadInundLegendForm(QWidget* parent = nullptr);
    static const std::vector<PictureLegendRow>& Rows();
    static constexpr QSize PictureSize{303, 309};
    QLabel Image1;
};

}  // namespace quelm
