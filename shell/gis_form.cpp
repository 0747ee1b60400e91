/*
 * Moves a simulation's GIS settings into a modal dialog and back. Edit fills the controls through
 * LoadFrom, runs the dialog and calls StoreTo only when exec returns 1, the code OKButtonClick
 * passes to done. Until then the simulation is not written to. Each pair of radio buttons stands
 * for one bool, so LoadFrom sets both buttons and StoreTo reads one.
 */
#include "shell/gis_form.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/user_messages.h"
#include "engine/simulation.h"

namespace quelm {

TGISForm::TGISForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("GIS Options");
    setObjectName("GISForm");
    // No title-bar buttons: only "O.K." closes the window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    for (auto [w, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {&SaveBinary, "SaveBinary"}, {&WriteEachYear, "WriteEachYear"}, {&ChooseYears, "ChooseYears"},
             {&Edit1, "Edit1"}, {&Label1, "Label1"}, {&SaveElevationsBox, "SaveElevationsBox"},
             {&BElevMTL, "BElevMTL"}, {&BElevNAVD88, "BElevNAVD88"}, {&SaveSalinity, "SaveSalinity"},
             {&SaveInund, "SaveInund"}, {&OKButton, "OKButton"}})
        w->setObjectName(name);
    // Radio buttons with one parent exclude each other, so without two groups a click on a datum
    // would clear the choice of years.
    years_.addButton(&WriteEachYear);
    years_.addButton(&ChooseYears);
    datum_.addButton(&BElevMTL);
    datum_.addButton(&BElevNAVD88);
    WriteEachYear.setChecked(true);
    BElevMTL.setChecked(true);

    // The layout makes this dialog the parent of the controls, but they remain members: they are
    // destroyed before the QDialog base deletes its children, so each goes once.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(&SaveBinary);
    layout->addWidget(&WriteEachYear);
    layout->addWidget(&ChooseYears);
    layout->addWidget(&Edit1);
    layout->addWidget(&Label1);
    layout->addWidget(&SaveElevationsBox);
    auto* datum = new QHBoxLayout;
    datum->addWidget(&BElevMTL);
    datum->addWidget(&BElevNAVD88);
    layout->addLayout(datum);
    layout->addWidget(&SaveSalinity);
    layout->addWidget(&SaveInund);
    layout->addWidget(&OKButton);
    connect(&OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
}

void TGISForm::LoadFrom(const TQUELM_Simulation& SS)
{
    // An exclusive group ignores unchecking its checked button, so the button that gets true moves
    // the choice. With a stored false, this line changes nothing if WriteEachYear is on; the next
    // one turns it off by checking ChooseYears.
    WriteEachYear.setChecked(SS.GISOptions.WriteEachYear);
    ChooseYears.setChecked(!SS.GISOptions.WriteEachYear);
    Edit1.setText(QString::fromStdString(SS.GISOptions.Years));
    SaveBinary.setChecked(SS.SaveBinaryGIS);
    SaveElevationsBox.setChecked(SS.SaveElevsGIS);
    BElevMTL.setChecked(SS.SaveElevGISMTL);
    BElevNAVD88.setChecked(!SS.SaveElevGISMTL);
    SaveSalinity.setChecked(SS.SaveSalinityGIS);
    SaveInund.setChecked(SS.SaveInundGIS);
}

void TGISForm::StoreTo(TQUELM_Simulation& SS) const
{
    SS.GISOptions.WriteEachYear = WriteEachYear.isChecked();
    // The text is stored even when every year is chosen, so the list is back in the box next time.
    SS.GISOptions.Years = Edit1.text().toStdString();
    SS.SaveBinaryGIS = SaveBinary.isChecked();
    SS.SaveElevsGIS = SaveElevationsBox.isChecked();
    SS.SaveElevGISMTL = BElevMTL.isChecked();
    SS.SaveSalinityGIS = SaveSalinity.isChecked();
    SS.SaveInundGIS = SaveInund.isChecked();
}

void TGISForm::OKButtonClick()
{
    if (BElevNAVD88.isChecked() && SaveElevationsBox.isChecked())
        Messages().Show(MsgKind::Warning, "If you want to use NAVD88 datum for elevations then subsidence or uplift "
                                          "should not be included in the SLR Curves");
    try {
        // The check runs on a temporary, so a list that makes it throw has not reached the
        // simulation, and done is skipped.
        const TGISOptions chosen{WriteEachYear.isChecked(), Edit1.text().toStdString()};
        if (chosen.Acceptable()) done(1);
    } catch (const QuelmError& e) {
        Messages().Show(MsgKind::Error, e.what());  // the dialog stays open for the list to be corrected
    }
}

bool TGISForm::Edit(TQUELM_Simulation& SS)
{
    LoadFrom(SS);
    if (exec() != 1) return false;
    StoreTo(SS);
    return true;
}

}  // namespace quelm
