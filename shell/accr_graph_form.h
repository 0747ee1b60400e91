#pragma once
// "Accretion Graphs": the accretion rate (mm/yr) that the engine gives a marsh
// category over its whole elevation range, under one accretion model, for the
// global subsite, one subsite or all of them, so that the user sees what the
// accretion parameters of the site table do. It changes nothing in the model.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QTextEdit>
#include <QPushButton>

#include "platform/qt/chart_view.h"

namespace quelm {

class TQUELM_Simulation;

class TAccrGraphForm final : public QDialog {
    Q_OBJECT
public:
    explicit TAccrGraphForm(QWidget* parent = nullptr);
    ~TAccrGraphForm() override;

    // Shows the window modally on TSS, all subsites of the first marsh type.
    void ShowAccrGraphs(TQUELM_Simulation& TSS);
    // What ShowAccrGraphs does before the window shows: the graph of TSS.
    void ShowOn(TQUELM_Simulation& TSS);
    // Draws the graph of the chosen marsh type and subsites; when no graph is
    // possible, the error panel covers the chart.
    void updatescreen();

    // Handlers, public so that tests can drive them as the user does.
    void Button1Click();  // "&Copy to Clipboard"
    void Chart1ClickSeries(int Series, int Point);

    TChartView Chart1;
    QTextEdit Memo1;
    QComboBox MarshBox, SubSiteBox;
    QCheckBox HTUBox;
    QPushButton Button1, OKBtn;
    QFrame ErrorPanel;
    QLabel ErrorLabel1, ErrorLabel2;

private:
    void BuildControls();
    void ShowError();

    TQUELM_Simulation* PSS = nullptr;
};

// The program's one accretion graphs window: the first TAccrGraphForm made
// (the program makes it at start-up), for as long as it lives.
TAccrGraphForm& AccrGraphForm();

}  // namespace quelm
