#pragma once
// The program's charts: a chart widget over Qt Charts that draws the series
// the model's windows compute (core/chart_series.h) against a bottom and a
// left value axis, with a title, axis titles, a legend, axis ranges fitted to
// the data or fixed, the point a click hits, and a copy to the clipboard.
#include <optional>
#include <vector>

#include <QChartView>
#include <QImage>
#include <QString>
#include <QValueAxis>

#include "core/chart_series.h"

class QAbstractSeries;

namespace quelm {

class TChartView : public QChartView {
    Q_OBJECT
public:
    explicit TChartView(QWidget* parent = nullptr);

    // Removes every series.
    void Clear();
    // Draws S on the two axes; returns its index. Points that are not finite
    // numbers are left out of the axis ranges.
    int AddSeries(const ChartSeries& S);
    int SeriesCount() const { return static_cast<int>(data_.size()); }
    const ChartSeries& SeriesData(int Index) const { return data_.at(static_cast<size_t>(Index)); }
    QAbstractSeries* SeriesAt(int Index) const { return drawn_.at(static_cast<size_t>(Index)); }

    void SetTitle(const QString& Title);
    void SetAxisTitles(const QString& Bottom, const QString& Left);
    QValueAxis& BottomAxis() { return *bottom_; }
    QValueAxis& LeftAxis() { return *left_; }
    // A fixed range for the axis of that orientation; FitRange goes back to
    // fitting it to the data (the start), with round tick values.
    void SetRange(Qt::Orientation Axis, double Min, double Max);
    void FitRange(Qt::Orientation Axis);
    // One end fixed, the other fitted to the data (with a round tick value);
    // an end given as nothing is fitted. Both nothing is FitRange.
    void SetRangeEnds(Qt::Orientation Axis, std::optional<double> Min, std::optional<double> Max);
    // Keeps the axis at the range it shows now, whatever series come.
    void FreezeRange(Qt::Orientation Axis);
    void SetLegendVisible(bool Visible);

    // The chart as drawn at the widget's size.
    QImage Picture();
    // Puts the picture on the clipboard.
    void CopyToClipboard();

    // The data point of series Index nearest to the chart position Value (for
    // an area, the point of its upper edge nearest across).
    int NearestPoint(int Index, QPointF Value) const;

signals:
    // The user clicked series Series near its data point Point.
    void PointClicked(int Series, int Point);

private:
    void FitAxes();

    QValueAxis* bottom_;  // the axes are owned by the chart
    QValueAxis* left_;
    // Per axis (0 bottom, 1 left): the ends fitted to the data; an end that
    // is not fitted is held where it was set.
    struct AxisFit {
        bool FitMin = true, FitMax = true;
    };
    AxisFit& FitOf(Qt::Orientation Axis) { return Axis == Qt::Horizontal ? fit_[0] : fit_[1]; }
    AxisFit fit_[2];
    std::vector<ChartSeries> data_;
    std::vector<QAbstractSeries*> drawn_;  // owned by the chart
};

// A colour of the model (0x00BBGGRR) as Qt's.
QColor ModelColour(uint32_t Colour);

}  // namespace quelm
