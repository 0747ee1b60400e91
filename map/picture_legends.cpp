/*
 * Draws the two fixed map legends as pictures and shows each in a small dialog of fixed size. A
 * form's constructor passes its Rows and PictureSize to SetUpPicture, which has DrawPictureLegend
 * paint the image once and puts it into the form's label. The row colours come from the colour
 * functions declared with the map renderer, so a colour changed there changes in the legend too.
 */
#include "map/picture_legends.h"

#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "core/categories.h"

namespace quelm {
namespace {

constexpr int Margin = 10;

void SetUpPicture(QDialog& form, const char* name, const char* caption, QLabel& image,
                  const std::vector<PictureLegendRow>& rows, QSize size)
{
    form.setObjectName(name);
    form.setWindowTitle(caption);
    form.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    image.setParent(&form);
    image.setObjectName("Image1");
    image.setPixmap(QPixmap::fromImage(DrawPictureLegend(rows, size)));
    image.setFixedSize(size);
    auto* layout = new QVBoxLayout(&form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&image);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace

// Splits the height between the margins evenly and centres a swatch two thirds as high in its row.
// For 7 rows in 436 x 269, a row is 249 / 7 = 35 high and the swatch 23, so row 0 starts at y = 16
// and row 1 at y = 51. Without rows the height is 0, which avoids a division by zero.
QRect PictureLegendSwatch(QSize Size, int NumRows, int Row)
{
    const int rowHeight = NumRows > 0 ? (Size.height() - 2 * Margin) / NumRows : 0;
    const int h = rowHeight * 2 / 3;
    return {Margin * 2, Margin + Row * rowHeight + (rowHeight - h) / 2, 56, h};
}

QImage DrawPictureLegend(const std::vector<PictureLegendRow>& Rows, QSize Size)
{
    QImage img(Size, QImage::Format_RGB888);
    img.fill(Qt::white);
    QPainter p(&img);
    const int n = static_cast<int>(Rows.size());
    for (int i = 0; i < n; ++i) {
        const QRect swatch = PictureLegendSwatch(Size, n, i);
        const TColor c = Rows[static_cast<size_t>(i)].Colour;
        p.setPen(Qt::black);
        p.setBrush(QColor(RedOf(c), GreenOf(c), BlueOf(c)));
        // A one-pixel pen draws a rectangle one pixel wider and higher than given; taking one off
        // each keeps the border inside the swatch.
        p.drawRect(swatch.adjusted(0, 0, -1, -1));
        // The text box reaches 4 pixels beyond the swatch above and below, so taller letters have
        // room while the text stays centred on the swatch.
        const QRect text(swatch.right() + 16, swatch.top() - 4, Size.width() - swatch.right() - 16 - Margin,
                         swatch.height() + 8);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(Rows[static_cast<size_t>(i)].Text));
    }
    return img;
}

const std::vector<PictureLegendRow>& TLegend2form::Rows()
{
    static const std::vector<PictureLegendRow> rows = {
        {"Upland", AlternativeColors(AggCategories::NonTidal)},
        {"Freshwater Non-Tidal", AlternativeColors(AggCategories::FreshNonTidal)},
        {"Open Water", AlternativeColors(AggCategories::OpenWater)},
        {"Low Tidal", AlternativeColors(AggCategories::LowTidal)},
        {"Saltmarsh", AlternativeColors(AggCategories::SaltMarsh)},
        {"Transitional", AlternativeColors(AggCategories::Transitional)},
        {"Freshwater Tidal", AlternativeColors(AggCategories::FreshWaterTidal)},
    };
    return rows;
}

TLegend2form::TLegend2form(QWidget* parent) : QDialog(parent)
{
    SetUpPicture(*this, "Legend2form", "Legend of Simplified Categories", Image1, Rows(), PictureSize);
}

const std::vector<PictureLegendRow>& TRoadInundLegendForm::Rows()
{
    static const std::vector<PictureLegendRow> rows = {
        {"Above Inundation Elevation", InundColor(2)},
        {"H1 Inundation (30 days)", InundColor(30)},
        {"H2 Inundation (60 days)", InundColor(60)},
        {"H3 Inundation (90 days)", InundColor(90)},
        {"H4 Inundation (Storm 1)", InundColor(120)},
        {"H5 Inundation (Storm 2)", InundColor(150)},
        {"Unconnected", InundColor(4)},
        {"Diked", InundColor(7)},
        {"Open Water", InundColor(8)},
    };
    return rows;
}

TRoadInundLegendForm::TRoadInundLegendForm(QWidget* parent) : QDialog(parent)
{
    SetUpPicture(*this, "RoadInundLegendForm", "Road Inundation Legend", Image1, Rows(), PictureSize);
}

}  // namespace quelm
