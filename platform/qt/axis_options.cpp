/*
 * Lets the user choose the two ends of one chart axis and puts that choice on a chart. The buttons
 * and boxes are the whole state: MinChoice and MaxChoice read them afresh for each Apply, which
 * passes them to DecideAxis and carries out the outcome on the chart. Changed only asks for a
 * redraw; nothing here calls Apply in answer to it.
 */
#include "platform/qt/axis_options.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>

#include "core/user_messages.h"
#include "platform/qt/chart_view.h"
#include "platform/qt/locale_numbers.h"

namespace quelm {

TAxisOptions::TAxisOptions(const QString& Title, QChar Letter, QWidget* parent) : QGroupBox(Title, parent)
{
    const QString l(Letter);
    AutoMin.setObjectName("Auto" + l + "MinRadioButton");
    FixedMin.setObjectName(l + "MinRadioButton");
    MinEdit.setObjectName(l + "MinEdit");
    AutoMax.setObjectName("Auto" + l + "MaxRadioButton");
    FixedMax.setObjectName(l + "MaxRadioButton");
    MaxEdit.setObjectName(l + "MaxEdit");
    // The two ends choose apart from each other.
    auto* minGroup = new QButtonGroup(this);
    // Radio buttons under one parent exclude each other, so without the two groups all four would
    // form a single choice.
    minGroup->addButton(&AutoMin);
    minGroup->addButton(&FixedMin);
    auto* maxGroup = new QButtonGroup(this);
    maxGroup->addButton(&AutoMax);
    maxGroup->addButton(&FixedMax);
    AutoMin.setChecked(true);
    AutoMax.setChecked(true);
    for (QLineEdit* e : {&MinEdit, &MaxEdit}) {
        e->setMaximumWidth(80);
        e->installEventFilter(this);
        connect(e, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
        connect(e, &QLineEdit::editingFinished, this, &TAxisOptions::Changed);
    }

    // The layout makes the member widgets children of this box. As members they are destroyed
    // before the QGroupBox base deletes its children, so none is deleted twice.
    auto* grid = new QGridLayout(this);
    grid->addWidget(&MinLabel, 0, 0);
    grid->addWidget(&AutoMin, 0, 1);
    grid->addWidget(&FixedMin, 0, 2);
    grid->addWidget(&MinEdit, 0, 3);
    grid->addWidget(&MaxLabel, 1, 0);
    grid->addWidget(&AutoMax, 1, 1);
    grid->addWidget(&FixedMax, 1, 2);
    grid->addWidget(&MaxEdit, 1, 3);

    for (QRadioButton* b : {&AutoMin, &FixedMin, &AutoMax})
        connect(b, &QRadioButton::clicked, this, &TAxisOptions::Changed);
    connect(&FixedMax, &QRadioButton::clicked, this, [this] { FixedMaxClick(); });
}

AxisEndChoice TAxisOptions::MinChoice() const { return {FixedMin.isChecked(), MinEdit.text().toStdString()}; }
AxisEndChoice TAxisOptions::MaxChoice() const { return {FixedMax.isChecked(), MaxEdit.text().toStdString()}; }

void TAxisOptions::FixedMaxClick()
{
    const auto v = ReadLocaleNumber(MaxEdit.text());
    if (!v) {
        Messages().Show(MsgKind::Error, "Incorrect Numerical Format Entered");
        return;
    }
    if (*v > 0) emit Changed();
}

bool TAxisOptions::eventFilter(QObject* Watched, QEvent* Event)
{
    const auto type = Event->type();
    if (type == QEvent::FocusIn || type == QEvent::MouseButtonPress) {
        // setChecked emits toggled but not clicked, so entering a box selects its button without
        // asking for a redraw or running FixedMaxClick.
        if (Watched == &MinEdit) FixedMin.setChecked(true);
        else if (Watched == &MaxEdit) FixedMax.setChecked(true);
    }
    return QGroupBox::eventFilter(Watched, Event);
}

bool TAxisOptions::Apply(TChartView& Chart, Qt::Orientation Axis, bool AnySeries) const
{
    // Held first, so that the early return and the outcomes that set no range leave the axis where
    // it stands, even when a later AddSeries refits the axes. FitRange and SetRangeEnds replace
    // this hold.
    Chart.FreezeRange(Axis);
    if (!AnySeries) return true;
    const AxisDecision d = DecideAxis(MinChoice(), MaxChoice(), UserNumberLocale());
    switch (d.Outcome) {
    case AxisOutcome::Fit: Chart.FitRange(Axis); return true;
    case AxisOutcome::Ends: Chart.SetRangeEnds(Axis, d.Min, d.Max); return true;
    case AxisOutcome::Inverted:
        Messages().Show(MsgKind::Warning, "The maximum must be greater than the minimum.");
        return true;
    case AxisOutcome::BadNumber: return false;
    }
    return false;
}

}  // namespace quelm
