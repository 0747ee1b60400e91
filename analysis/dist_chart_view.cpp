/*
 * Draws a distribution's points as one filled area on a chart whose two value axes stay in place
 * between drawings. ShowSeries clears the chart first, so a new area replaces the old one, and it
 * sets the axis ranges before choosing the ticks, which are judged against those ranges. A click
 * on the area is passed on as pointClicked with its x value.
 */
#include "analysis/dist_chart_view.h"

#include <algorithm>

#include <QAreaSeries>

namespace quelm {
namespace {

void SetIncrement(QValueAxis& axis, double increment, double range)
{
    if (AxisIncrementUsable(increment, range)) {
        axis.setTickType(QValueAxis::TicksDynamic);
        axis.setTickAnchor(0);
        axis.setTickInterval(increment);
    } else {
        axis.setTickType(QValueAxis::TicksFixed);
    }
}

}  // namespace

DistChartView::DistChartView(QWidget* parent) : QChartView(parent), x_(new QValueAxis), y_(new QValueAxis)
{
    setObjectName("Chart1");
    setRenderHint(QPainter::Antialiasing);
    QChart* c = chart();
    c->setBackgroundBrush(Qt::white);
    c->legend()->hide();
    c->setTitle({});
    y_->setTitleText("Probability");
    c->addAxis(x_, Qt::AlignBottom);
    c->addAxis(y_, Qt::AlignLeft);
}

void DistChartView::Clear()
{
    chart()->removeAllSeries();
    upper_ = nullptr;
}

void DistChartView::ShowSeries(const DistChartData& Data, double XIncrement, double YIncrement)
{
    Clear();
    upper_ = new QLineSeries;
    for (size_t k = 0; k < Data.X.size(); ++k) upper_->append(Data.X[k], Data.Y[k]);
    auto* area = new QAreaSeries(upper_);
    const QColor navy(0, 0, 128);
    area->setColor(navy);
    area->setBorderColor(navy);
    chart()->addSeries(area);
    area->attachAxis(x_);
    area->attachAxis(y_);
    connect(area, &QAreaSeries::clicked, this, [this](const QPointF& p) { emit pointClicked(p.x()); });

    const auto [lo, hi] = std::minmax_element(Data.Y.begin(), Data.Y.end());
    const double yMin = std::min(0.0, lo == Data.Y.end() ? 0.0 : *lo);
    double yMax = hi == Data.Y.end() ? 1.0 : *hi;
    // The negated test also catches NaN. With all values 0, yMin and yMax are both 0, so yMax
    // becomes 1 and the axis runs from 0 to 1.05 instead of having no height.
    if (!(yMax > yMin)) yMax = yMin + 1;
    x_->setRange(Data.XMin, Data.XMax);
    y_->setRange(yMin, yMax * 1.05);
    SetIncrement(*x_, XIncrement, Data.XMax - Data.XMin);
    SetIncrement(*y_, YIncrement, yMax * 1.05 - yMin);
}

}  // namespace quelm
