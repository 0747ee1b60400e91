// The wind rose, accretion graph, SAV and carbon windows open within a
// 1366 x 768 screen (less a task bar and the title bar), with their buttons
// inside them.
#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>

#include "shell/accr_graph_form.h"
#include "shell/carbon_seq_form.h"
#include "shell/sav_param_form.h"
#include "shell/wind_form.h"

namespace quelm {
namespace {

constexpr int ScreenWidth = 1366, UsableHeight = 768 - 40 - 30;

void ExpectFits(QDialog& w)
{
    w.show();
    QApplication::processEvents();
    const QString name = w.objectName();
    EXPECT_LE(w.width(), ScreenWidth) << name.toStdString();
    EXPECT_LE(w.height(), UsableHeight) << name.toStdString();
    EXPECT_LE(w.minimumSizeHint().height(), UsableHeight) << name.toStdString();
    const QRect inside = w.rect();
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
        const QRect at(b->mapTo(&w, QPoint(0, 0)), b->size());
        EXPECT_TRUE(inside.contains(at)) << name.toStdString() << ": " << b->text().toStdString();
    }
    w.hide();
}

TEST(EditorWindows, FitASmallScreen)
{
    TWindForm wind;
    TAccrGraphForm graphs;
    TSAVParamForm sav;
    TCarbonSeqForm carbon;
    for (QDialog* w : std::initializer_list<QDialog*>{&wind, &graphs, &sav, &carbon}) ExpectFits(*w);
}

}  // namespace
}  // namespace quelm
