#pragma once
// The elevation profile window: the lowest category elevation of each cell
// along a row or a column of the map, against the distance along it, each
// point in the colour of its cell's category. The map window opens it when
// the profile rubber band is released; one instance serves the program.
#include <cstdint>
#include <vector>

#include <QDialog>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QScatterSeries>

#include "core/site.h"
#include "engine/map_views.h"
#include "platform/qt/chart_view.h"

namespace quelm {

class TQUELM_Simulation;

class TProfileForm final : public QDialog {
    Q_OBJECT
public:
    explicit TProfileForm(QWidget* parent = nullptr);

    // Reads the profile of the dragged rectangle (two corners in cells,
    // clipped to the map), draws it and shows the window modally.
    void ShowProfile(const TQUELM_Simulation& SS, const TRectangle& Cells, double GridScale);
    // The same without showing the window.
    void SetProfile(const TQUELM_Simulation& SS, const TRectangle& Cells, double GridScale);

    // Rebuilds the chart from MinProfile, ColorProfile and Scale.
    void DrawProfile();
    // A click on point ValueIndex: its elevation, "0.42m above MTL".
    void Chart1ClickSeries(int ValueIndex);
    void ShowBothClick() { DrawProfile(); }
    void HelpButtonClick();

    std::vector<double> MinProfile;        // m above MTL, 0 where a cell has none
    bool ReverseAspect = false;            // cleared before each profile; the drawing does not read it
    std::vector<ViewColor> ColorProfile;   // the category colour of each point
    double Scale = 30;                     // m between neighbouring points

    TChartView Chart1;
    QRadioButton ShowMins;
    QPushButton HelpButton;
    // The series as DrawProfile drew them: the navy line and the coloured points.
    QLineSeries* Line() const;
    QScatterSeries* Points() const;
};

}  // namespace quelm
