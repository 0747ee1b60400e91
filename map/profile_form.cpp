#include "map/profile_form.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QHBoxLayout>
#include <QValueAxis>
#include <QVBoxLayout>

#include "core/number_format.h"
#include "core/user_messages.h"
#include "engine/simulation.h"
#include "shell/help_file.h"

namespace quelm {
namespace {

constexpr int ProfileHelpContext = 1004;

QColor Colour(ViewColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// An axis over Min .. Max in round numbers; a range of one value gets room
// around it.
void FitAxis(QValueAxis& axis, double Min, double Max)
{
    if (!(Max > Min)) {
        Min -= 1;
        Max += 1;
    }
    axis.setRange(Min, Max);
    axis.applyNiceNumbers();
}

}  // namespace

TProfileForm::TProfileForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("ProfileForm");
    setWindowTitle("QUELM PROFILE TOOL");
    resize(760, 480);
    Chart1.setObjectName("Chart1");
    Chart1.setRenderHint(QPainter::Antialiasing);
    Chart1.setMinimumSize(400, 250);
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
    DrawProfile();
}

void TProfileForm::SetProfile(const TQUELM_Simulation& SS, const TRectangle& Cells, double GridScale)
{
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
    auto* chart = new QChart;
    chart->setTitle("Depth Profile");
    chart->setBackgroundBrush(Qt::white);
    chart->legend()->hide();

    points_ = new QScatterSeries;
    points_->setName("Depths");
    points_->setMarkerSize(9);
    points_->setPen(QPen(QColor(0, 0, 128), 1));
    line_ = new QLineSeries;
    line_->setPen(QPen(QColor(0, 0, 128), 2, Qt::DotLine));
    line_->setPointsVisible(true);
    line_->setMarkerSize(3);
    line_->setColor(QColor(0, 0, 128));

    double lo = 0, hi = 0;
    for (size_t i = 0; i < MinProfile.size(); ++i) {
        const double distance = static_cast<double>(i) * Scale;
        const double elevation = MinProfile[i];
        line_->append(distance, elevation);
        points_->append(distance, elevation);
        const QColor c = i < ColorProfile.size() ? Colour(ColorProfile[i]) : QColor(Qt::white);
        points_->setPointConfiguration(static_cast<int>(i), {{QXYSeries::PointConfiguration::Color, c}});
        lo = i == 0 ? elevation : std::min(lo, elevation);
        hi = i == 0 ? elevation : std::max(hi, elevation);
    }
    // The coloured points over the line that joins them.
    chart->addSeries(line_);
    chart->addSeries(points_);
    auto* bottom = new QValueAxis;
    bottom->setTitleText("Length of Profile in Meters");
    auto* left = new QValueAxis;
    left->setTitleText("Meters Above MTL");
    chart->addAxis(bottom, Qt::AlignBottom);
    chart->addAxis(left, Qt::AlignLeft);
    for (QXYSeries* s : {static_cast<QXYSeries*>(line_), static_cast<QXYSeries*>(points_)}) {
        s->attachAxis(bottom);
        s->attachAxis(left);
    }
    FitAxis(*bottom, 0, MinProfile.size() > 1 ? static_cast<double>(MinProfile.size() - 1) * Scale : 0);
    FitAxis(*left, lo, hi);
    connect(points_, &QXYSeries::clicked, this, [this](const QPointF& p) {
        if (MinProfile.empty() || !(Scale > 0)) return;
        const double i = std::round(p.x() / Scale);
        Chart1ClickSeries(static_cast<int>(std::clamp(i, 0.0, static_cast<double>(MinProfile.size() - 1))));
    });

    // The view owns its chart and drops the one it showed.
    QChart* old = Chart1.chart();
    Chart1.setChart(chart);
    delete old;
    QApplication::restoreOverrideCursor();
}

void TProfileForm::Chart1ClickSeries(int ValueIndex)
{
    if (ValueIndex < 0 || ValueIndex >= static_cast<int>(MinProfile.size())) return;
    ShowMessage(FormatGeneral(MinProfile[static_cast<size_t>(ValueIndex)], 5) + "m above MTL");
}

void TProfileForm::HelpButtonClick() { ShowHelp(ProfileHelpContext); }

}  // namespace quelm
