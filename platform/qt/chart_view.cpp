/*
 * Draws model series with Qt Charts and keeps both axes in step with them. AddSeries builds the Qt
 * series, keeps a copy of the model's data beside it and calls FitAxes, which gathers the bounds
 * of all the data and moves only the axis ends marked as fitted. The range setters change those
 * marks, and Clear leaves them alone, so a held end outlives the series. Clicks come back through
 * NearestPoint as a series index and a point index.
 */
#include "platform/qt/chart_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QAreaSeries>
#include <QChart>
#include <QClipboard>
#include <QGuiApplication>
#include <QLegend>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>

namespace quelm {
namespace {

QList<QPointF> QtPoints(const std::vector<ChartPoint>& Points)
{
    QList<QPointF> out;
    out.reserve(static_cast<qsizetype>(Points.size()));
    for (const ChartPoint& p : Points) out.append(QPointF(p.X, p.Y));
    return out;
}

// Starts inverted, from plus to minus infinity, so bounds that met no finite value fail Min <= Max
// and Fit can tell that there is no data. Coordinates are added singly: a point with a NaN Y still
// counts for X.
struct Bounds {
    double Min = std::numeric_limits<double>::infinity();
    double Max = -std::numeric_limits<double>::infinity();
    void Add(double v)
    {
        if (!std::isfinite(v)) return;
        Min = std::min(Min, v);
        Max = std::max(Max, v);
    }
};

// Fits the ends of Axis that FitMin and FitMax name to B; the other end
// stays where it is.
void Fit(QValueAxis& Axis, Bounds B, bool FitMin, bool FitMax)
{
    if (!FitMin && !FitMax) return;
    if (!(B.Min <= B.Max)) B = {0, 1};
    // The test is relative to the size of the values, so rounding noise on a large constant counts
    // as flat. A curve at 5 gets 4.5 to 5.5 before rounding, a curve at 0 gets -1 to 1.
    if (B.Max - B.Min <= std::abs(B.Max) * 1e-12) {
        // A flat curve still gets an axis with room above and below it.
        const double pad = B.Max == 0 ? 1 : std::abs(B.Max) * 0.1;
        B = {B.Min - pad, B.Max + pad};
    }
    // Read before setRange overwrites them. Rounding to nice numbers needs both ends on the axis,
    // so a held end is moved too and put back at the last setRange.
    const double heldMin = Axis.min(), heldMax = Axis.max();
    Axis.setRange(B.Min, B.Max);
    Axis.applyNiceNumbers();
    double min = FitMin ? Axis.min() : heldMin;
    double max = FitMax ? Axis.max() : heldMax;
    // A held end beyond the data: the fitted end keeps a unit of room from it.
    if (!(min < max)) {
        // With the maximum held at 0 and data from 3 to 8, the fitted minimum becomes -1. The held
        // end never gives way.
        if (FitMin) min = max - 1;
        else max = min + 1;
    }
    Axis.setRange(min, max);
}

}  // namespace

// Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255. The top byte is
// ignored.
QColor ModelColour(uint32_t Colour)
{
    return QColor(static_cast<int>(Colour & 0xFF), static_cast<int>((Colour >> 8) & 0xFF),
                  static_cast<int>((Colour >> 16) & 0xFF));
}

TChartView::TChartView(QWidget* parent) : QChartView(parent), bottom_(new QValueAxis), left_(new QValueAxis)
{
    setRenderHint(QPainter::Antialiasing);
    QChart* c = chart();
    c->setBackgroundBrush(Qt::white);
    c->addAxis(bottom_, Qt::AlignBottom);
    c->addAxis(left_, Qt::AlignLeft);
    bottom_->setLabelFormat("%g");
    left_->setLabelFormat("%g");
    FitAxes();
}

void TChartView::Clear()
{
    // This deletes the series objects, so the pointers in drawn_ must go at once. Indexes start
    // again at 0.
    chart()->removeAllSeries();
    data_.clear();
    drawn_.clear();
    FitAxes();
}

int TChartView::AddSeries(const ChartSeries& S)
{
    const QColor colour = ModelColour(S.Colour);
    QPen pen(colour);
    pen.setWidth(S.Width);
    pen.setStyle(S.Dashed ? Qt::DashLine : Qt::SolidLine);

    QAbstractSeries* series = nullptr;
    QXYSeries* clickable = nullptr;
    switch (S.Kind) {
    case SeriesKind::Line: {
        auto* line = new QLineSeries;
        line->append(QtPoints(S.Points));
        line->setPen(pen);
        if (S.MarkerSize > 0) {
            line->setPointsVisible(true);
            line->setMarkerSize(S.MarkerSize);
        }
        series = clickable = line;
        break;
    }
    case SeriesKind::Points: {
        auto* points = new QScatterSeries;
        points->append(QtPoints(S.Points));
        points->setColor(colour);
        points->setBorderColor(colour);
        points->setMarkerSize(std::max(S.Width, 1));
        // Stops at the shorter of the two lists; points without a colour of their own keep the
        // series colour.
        for (size_t i = 0; i < S.PointColours.size() && i < S.Points.size(); ++i)
            points->setPointConfiguration(static_cast<int>(i),
                                          {{QXYSeries::PointConfiguration::Color, ModelColour(S.PointColours[i])}});
        series = clickable = points;
        break;
    }
    case SeriesKind::Area: {
        auto* area = new QAreaSeries;
        // QAreaSeries does not own its edge lines, so they are made its children and go when it is
        // deleted.
        auto* upper = new QLineSeries(area);
        upper->append(QtPoints(S.Points));
        area->setUpperSeries(upper);
        if (!S.Lower.empty()) {
            auto* lower = new QLineSeries(area);
            lower->append(QtPoints(S.Lower));
            area->setLowerSeries(lower);
        }
        area->setPen(pen);
        area->setBrush(colour);
        series = area;
        // A click inside the area names the point of its upper edge nearest to it.
        const int index = static_cast<int>(data_.size());
        connect(area, &QAreaSeries::clicked, this,
                [this, index](const QPointF& p) { emit PointClicked(index, NearestPoint(index, p)); });
        break;
    }
    }
    series->setName(QString::fromStdString(S.Title));
    chart()->addSeries(series);
    // An axis can be attached only after the series has joined the chart that holds the axis.
    series->attachAxis(bottom_);
    series->attachAxis(left_);
    // data_ and drawn_ grow together, so one index serves both. The click handlers capture it by
    // value; the area's handler above reads the same size before the push and so gets the same
    // number.
    const int index = static_cast<int>(data_.size());
    data_.push_back(S);
    drawn_.push_back(series);
    if (clickable)
        connect(clickable, &QXYSeries::clicked, this,
                [this, index](const QPointF& p) { emit PointClicked(index, NearestPoint(index, p)); });
    FitAxes();
    return index;
}

int TChartView::NearestPoint(int Index, QPointF Value) const
{
    const ChartSeries& s = SeriesData(Index);
    QChart* c = chart();
    // Distances are measured in drawn positions, not in axis values; otherwise an axis running to
    // 1000 would outweigh one running to 1.
    const QPointF at = c->mapToPosition(Value, drawn_[static_cast<size_t>(Index)]);
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t k = 0; k < s.Points.size(); ++k) {
        const QPointF p = c->mapToPosition(QPointF(s.Points[k].X, s.Points[k].Y), drawn_[static_cast<size_t>(Index)]);
        // Inside an area, the click stands for the point above or below it.
        const double d = s.Kind == SeriesKind::Area ? std::abs(p.x() - at.x()) : std::hypot(p.x() - at.x(), p.y() - at.y());
        // The first of equally near points wins. A series without points leaves -1, which
        // PointClicked passes on.
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(k);
        }
    }
    return best;
}

void TChartView::SetTitle(const QString& Title) { chart()->setTitle(Title); }

void TChartView::SetAxisTitles(const QString& Bottom, const QString& Left)
{
    bottom_->setTitleText(Bottom);
    left_->setTitleText(Left);
}

void TChartView::SetRange(Qt::Orientation Axis, double Min, double Max)
{
    FitOf(Axis) = {false, false};
    (Axis == Qt::Horizontal ? bottom_ : left_)->setRange(Min, Max);
}

void TChartView::FitRange(Qt::Orientation Axis)
{
    FitOf(Axis) = {true, true};
    FitAxes();
}

void TChartView::SetRangeEnds(Qt::Orientation Axis, std::optional<double> Min, std::optional<double> Max)
{
    QValueAxis* axis = Axis == Qt::Horizontal ? bottom_ : left_;
    // A missing end is a fitted end: a minimum of 0 with no maximum gives {false, true}. The given
    // ends must be on the axis before FitAxes runs, because Fit reads a held end back from the
    // axis.
    FitOf(Axis) = {!Min, !Max};
    if (Min) axis->setMin(*Min);
    if (Max) axis->setMax(*Max);
    FitAxes();
}

void TChartView::FreezeRange(Qt::Orientation Axis) { FitOf(Axis) = {false, false}; }

void TChartView::SetLegendVisible(bool Visible) { chart()->legend()->setVisible(Visible); }

void TChartView::FitAxes()
{
    Bounds x, y;
    for (const ChartSeries& s : data_) {
        for (const ChartPoint& p : s.Points) {
            x.Add(p.X);
            y.Add(p.Y);
        }
        for (const ChartPoint& p : s.Lower) {
            x.Add(p.X);
            y.Add(p.Y);
        }
        // An area without a lower edge is filled down to zero, so zero has to be in view: points
        // from 3 to 8 give bounds of 0 to 8.
        if (s.Kind == SeriesKind::Area && s.Lower.empty()) y.Add(0);
    }
    Fit(*bottom_, x, fit_[0].FitMin, fit_[0].FitMax);
    Fit(*left_, y, fit_[1].FitMin, fit_[1].FitMax);
}

QImage TChartView::Picture() { return grab().toImage(); }

void TChartView::CopyToClipboard() { QGuiApplication::clipboard()->setImage(Picture()); }

}  // namespace quelm
