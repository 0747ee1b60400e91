#pragma once
// The "Horizontal Axis Options" / "Vertical Axis Options" group of the
// histogram windows: for the minimum and the maximum an "Auto"/"Fixed" pair
// and a box. Entering a box selects its "Fixed" button; Enter in a box moves
// on to the next control, and leaving a box or choosing a button asks for a
// redraw, except "Fixed" for the maximum, which asks only when its box holds a
// number above 0. The controls carry the windows' object names, with the
// axis letter: AutoXMinRadioButton, XMinRadioButton, XMinEdit, and the same
// for Max (and Y).
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "core/axis_choice.h"

namespace quelm {

class TChartView;

class TAxisOptions final : public QGroupBox {
    Q_OBJECT
public:
    TAxisOptions(const QString& Title, QChar Letter, QWidget* parent = nullptr);

    AxisEndChoice MinChoice() const;
    AxisEndChoice MaxChoice() const;

    // Sets the chart's axis of orientation Axis from the choices. Without a
    // series (AnySeries false) the axis keeps its range. Both ends fixed with
    // the minimum not below the maximum: the warning "The maximum must be
    // greater than the minimum." and the axis keeps its range. False when a
    // fixed end's box holds no number: the caller's drawing stops there.
    bool Apply(TChartView& Chart, Qt::Orientation Axis, bool AnySeries) const;

    QLabel MinLabel{"Minimum:"}, MaxLabel{"Maximum:"};
    QRadioButton AutoMin{"Auto"}, FixedMin{"Fixed"}, AutoMax{"Auto"}, FixedMax{"Fixed"};
    QLineEdit MinEdit{"0"}, MaxEdit{"0"};

signals:
    void Changed();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FixedMaxClick();
};

}  // namespace quelm
