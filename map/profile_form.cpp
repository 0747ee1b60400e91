/*
 * Draws a chart of one elevation per cell along a row or column of the map and answers clicks on
 * its points. SetProfile reads elevations and colours from the simulation into the form's own
 * vectors, and DrawProfile builds both chart series from those vectors and Scale, so a redraw
 * needs no simulation. The line must be added before the points, because clicks and the series
 * accessors go by position.
 */
#include "map/profile_form.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/number_format.h"
#include "core/user_messages.h"
#include "engine/simulation.h"
#include "shell/help_file.h"

namespace quelm {
namespace {

constexpr int ProfileHelpContext = 1004;
constexpr uint32_t Navy = 0x800000;  // (0, 0, 128)
// Positions in the order DrawProfile adds the series; the click filter, Line and Points depend on
// them.
constexpr int LineSeries = 0, PointSeries = 1;

}  // namespace

TProfileForm::TProfileForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("ProfileForm");
    setWindowTitle("QUELM PROFILE TOOL");
    resize(760, 480);
    Chart1.setObjectName("Chart1");
    Chart1.setMinimumSize(400, 250);
    Chart1.SetTitle("Depth Profile");
    Chart1.SetAxisTitles("Length of Profile in Meters", "Meters Above MTL");
    Chart1.SetLegendVisible(false);
    ShowMins.setObjectName("ShowMins");
    ShowMins.setText("Show Minimum Elevations for Each Cell");
    ShowMins.setChecked(true);
    HelpButton.setObjectName("HelpButton");
    HelpButton.setText("?");
    HelpButton.setToolTip("Context Sensitive Help");
    HelpButton.setFixedWidth(32);
    HelpButton.setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(&Chart1, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(&ShowMins);
    row->addStretch();
    row->addWidget(&HelpButton);
    layout->addLayout(row);

    connect(&ShowMins, &QRadioButton::clicked, this, [this] { ShowBothClick(); });
    connect(&HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
    connect(&Chart1, &TChartView::PointClicked, this, [this](int series, int point) {
        if (series == PointSeries) Chart1ClickSeries(point);
    });
    // With no profile read yet this adds two empty series, so Line and Points already have
    // something to find.
    DrawProfile();
}

void TProfileForm::SetProfile(const TQUELM_Simulation& SS, const TRectangle& Cells, double GridScale)
{
    // ProfileCells turns the dragged rectangle into the cells of the profile, given the run's map
    // size; ReadProfile then fetches their values.
    ProfileData p = ReadProfile(SS, ProfileCells(Cells, SS.Site.RunRows, SS.Site.RunCols));
    MinProfile = std::move(p.MinProfile);
    ColorProfile = std::move(p.ColorProfile);
    ReverseAspect = false;
    Scale = GridScale;
    DrawProfile();
}

void TProfileForm::ShowProfile(const TQUELM_Simulation& SS, const TRectangle& Cells, double GridScale)
{
    SetProfile(SS, Cells, GridScale);
    exec();
}

void TProfileForm::DrawProfile()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ChartSeries line{"", SeriesKind::Line, Navy, 2, true, {}, {}, {}, {}};
    ChartSeries points{"Depths", SeriesKind::Points, Navy, 9, false, {}, {}, {}, {}};
    for (size_t i = 0; i < MinProfile.size(); ++i) {
        // Distance is index times Scale: with a Scale of 30 the third point (i = 2) stands at 60
        // m.
        const ChartPoint p{static_cast<double>(i) * Scale, MinProfile[i]};
        line.Points.push_back(p);
        points.Points.push_back(p);
        // A point without a colour of its own becomes white, which keeps PointColours as long as
        // Points.
        points.PointColours.push_back(i < ColorProfile.size() ? ColorProfile[i] : 0xFFFFFFu);
    }
    Chart1.Clear();
    // The coloured points over the line that joins them.
    Chart1.AddSeries(line);
    Chart1.AddSeries(points);
    QApplication::restoreOverrideCursor();
}

QLineSeries* TProfileForm::Line() const { return static_cast<QLineSeries*>(Chart1.SeriesAt(LineSeries)); }

QScatterSeries* TProfileForm::Points() const { return static_cast<QScatterSeries*>(Chart1.SeriesAt(PointSeries)); }

void TProfileForm::Chart1ClickSeries(int ValueIndex)
{
    // The index comes from the chart, so it is checked against the profile before it is used.
    if (ValueIndex < 0 || ValueIndex >= static_cast<int>(MinProfile.size())) return;
    ShowMessage(FormatGeneral(MinProfile[static_cast<size_t>(ValueIndex)], 5) + "m above MTL");
}

void TProfileForm::HelpButtonClick() { ShowHelp(ProfileHelpContext); }

}  // namespace quelm
