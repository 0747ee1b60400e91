#pragma once
// "Legend": the key of the map's display mode. Four kinds share its 28 rows
// of label, swatch and "edit" button: the land categories (whose colours the
// user can change, save to a colour file and load from one), the elevation
// bands, the connectivity codes and the colour ramp of the gradient modes
// over the range the map painted last (LegendRange).
#include <array>
#include <string>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "map/map_renderer.h"

namespace quelm {

class TQUELM_Simulation;

// A colour swatch of one legend row.
class TLegendShape final : public QWidget {
    Q_OBJECT
public:
    explicit TLegendShape(QWidget* parent = nullptr);
    void SetBrush(TColor C);
    TColor Brush() const { return brush_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TColor brush_ = RGBColor(255, 255, 255);
};

class TLegendForm final : public QDialog {
    Q_OBJECT
public:
    static constexpr int NumRows = 28;
    static constexpr int FullHeight = 685;
    static constexpr int GradientHeight = 571;
    static constexpr const char* ColourFilter = "QUELM Colors File (*.QUELMCLR)|*.QUELMCLR";

    explicit TLegendForm(QWidget* parent = nullptr);

    // Builds one kind of legend: Connectivity before Elevation before
    // Gradient; the category legend when none is set.
    void UpdateLegend(bool Gradient, bool Elevation, bool Connectivity);
    // The "edit" button of row n: a new colour for category n - 1.
    void Button1Click(QObject* Sender);
    void SaveButtonClick();
    void LoadButtonClick();

    // A category colour was changed or loaded since the window was last shown.
    bool Changed = false;
    // The simulation whose categories are shown; set before each showing, not owned.
    TQUELM_Simulation* PSS = nullptr;

    QLabel TitleLabel{"QUELM Categories"};
    // Row n at index n - 1, named "Label<n>", "Shape<n>" and "Button<n>".
    std::array<QLabel*, NumRows> Labels{};
    std::array<TLegendShape*, NumRows> Shapes{};
    std::array<QPushButton*, NumRows> Buttons{};
    QPushButton SaveButton{"&Save"};
    QPushButton LoadButton{"&Load"};

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowRow(int n, const QString& Text, TColor C);
    // Places the rows with a column of LabelWidth pixels for their texts and
    // sizes the window to them.
    void PlaceControls(int LabelWidth, int Height);
    std::string lastFile_;
};

// A number of the gradient legend: general format, 6 significant digits and
// at least 4 exponent digits, with the user's decimal separator.
QString LegendNumber(double v);

}  // namespace quelm
