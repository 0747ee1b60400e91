#pragma once
// The distribution editor's chart: one navy area series of the 101 points of
// a probability or cumulative distribution over value axes, the left one
// titled "Probability", with the tick increments the user asked for. A click
// on the area reports the value under the pointer.
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>

#include "core/dist_chart.h"

namespace quelm {

class DistChartView final : public QChartView {
    Q_OBJECT
public:
    explicit DistChartView(QWidget* parent = nullptr);

    // Replaces the series by Data's points; an increment of 0, or one that
    // would give too many ticks, leaves that axis to place its own.
    void ShowSeries(const DistChartData& Data, double XIncrement, double YIncrement);
    // Removes the series.
    void Clear();

    // The points drawn (null when none) and the axes.
    QLineSeries* Upper() const { return upper_; }
    QValueAxis& XAxis() { return *x_; }
    QValueAxis& YAxis() { return *y_; }

signals:
    void pointClicked(double X);

private:
    QLineSeries* upper_ = nullptr;
    // Owned by the chart.
    QValueAxis* x_;
    QValueAxis* y_;
};

}  // namespace quelm
