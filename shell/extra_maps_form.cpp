/*
 * Runs a small dialog of seven check boxes, each tied to one bool field of the simulation being
 * edited. BoxFields pairs the boxes with the fields, and both directions go through that table:
 * UpdateScreen copies fields to boxes, and a user's click copies boxes back to fields. The caller
 * has to set ESS and then call UpdateScreen before showing the window; while ESS is null, neither
 * direction does anything.
 */
#include "shell/extra_maps_form.h"

#include <QVBoxLayout>

#include "core/shared_routines.h"
#include "engine/simulation.h"
#include "shell/execute_options_form.h"

namespace quelm {

TExtraMapsForm::TExtraMapsForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("ExtraMapsForm");
    setWindowTitle("Extra Maps Options");
    setModal(true);
    for (auto [w, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {&SalinityMapsBox, "SalinityMapsBox"}, {&AccretionMapsBox, "AccretionMapsBox"},
             {&VornsMapsBox, "VornsMapsBox"}, {&ConnectMapsBox, "ConnectMapsBox"}, {&InundMapsBox, "InundMapsBox"},
             {&RoadInundMapsBox, "RoadInundMapsBox"}, {&RoadInundWarningLabel, "RoadInundWarningLabel"},
             {&SAVMapsBox, "SAVMapsBox"}, {&SAVWarningLabel, "SAVWarningLabel"}, {&Button1, "Button1"}})
        w->setObjectName(name);
    // The warnings start hidden; UpdateScreen shows one only while its map does not apply.
    for (QLabel* l : {&RoadInundWarningLabel, &SAVWarningLabel}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        l->setPalette(p);
        l->hide();
    }

    auto* layout = new QVBoxLayout(this);
    for (QWidget* w : std::initializer_list<QWidget*>{&SalinityMapsBox, &AccretionMapsBox, &VornsMapsBox,
                                                      &ConnectMapsBox, &InundMapsBox, &RoadInundMapsBox,
                                                      &RoadInundWarningLabel, &SAVMapsBox, &SAVWarningLabel})
        layout->addWidget(w);
    layout->addWidget(&Button1, 0, Qt::AlignRight);

    // The clicked signal comes from the user and not from setChecked, so filling the boxes does
    // not store them back.
    for (QCheckBox* b : {&SalinityMapsBox, &AccretionMapsBox, &VornsMapsBox, &ConnectMapsBox, &InundMapsBox,
                         &RoadInundMapsBox, &SAVMapsBox})
        connect(b, &QCheckBox::clicked, this, [this] { ExtraMapsBoxClick(); });
    connect(&Button1, &QPushButton::clicked, this, [this] { accept(); });
}

// Goes through CheckAsClicked so that the options window stores the change as it would a user's
// click. Does nothing until Bind has been called.
void TExtraMapsForm::PasteMapsIfChecked(const QCheckBox& Box)
{
    if (!Box.isChecked() || !ExecuteOptionForm) return;
    TExecuteOptionForm& options = *ExecuteOptionForm;
    if (!options.SaveToGIF.isChecked()) options.CheckAsClicked(options.AutoPasteMaps);
}

// The pointers lead into SS itself, so writing through them edits the simulation, and the table
// must not outlive it.
std::array<std::pair<QCheckBox*, bool*>, 7> TExtraMapsForm::BoxFields(TQUELM_Simulation& SS)
{
    return {{{&SalinityMapsBox, &SS.SalinityMaps},
             {&AccretionMapsBox, &SS.AccretionMaps},
             {&VornsMapsBox, &SS.VornsMaps},
             {&SAVMapsBox, &SS.SAVMaps},
             {&ConnectMapsBox, &SS.ConnectMaps},
             {&InundMapsBox, &SS.InundMaps},
             {&RoadInundMapsBox, &SS.RoadInundMaps}}};
}

void TExtraMapsForm::UpdateScreen()
{
    if (!ESS) return;
    TQUELM_Simulation& s = *ESS;
    // Maps this simulation cannot make are cleared along with their field,
    // so that a run never asks for them.
    const struct {
        QCheckBox* box;
        QLabel* warning;
        bool relevant;
    } conditions[] = {
        {&SAVMapsBox, &SAVWarningLabel, !IsBlankName(s.D2MFileN)},
        {&RoadInundMapsBox, &RoadInundWarningLabel, s.NRoadInf() > 0},
    };
    Updating = true;
    for (auto [box, field] : BoxFields(s)) {
        box->setChecked(*field);
        // With screen maps off the boxes are only greyed; their check marks and fields keep their
        // values.
        box->setEnabled(s.Display_Screen_Maps);
        for (const auto& c : conditions) {
            if (c.box != box) continue;
            c.warning->hide();
            if (c.relevant) continue;
            // With NRoadInf() at 0, for example, a RoadInundMaps that was true becomes false here
            // and the box is greyed, even if the line above had just enabled it.
            box->setEnabled(false);
            box->setChecked(false);
            *field = false;
            c.warning->show();
        }
        // Comes after the clearing, so that a map just ruled out does not switch pasting on.
        PasteMapsIfChecked(*box);
    }
    Updating = false;
}

void TExtraMapsForm::ExtraMapsBoxClick()
{
    if (Updating || !ESS) return;
    // Greyed boxes are stored too, but they still show what UpdateScreen gave them, so their
    // fields keep their values.
    for (auto [box, field] : BoxFields(*ESS)) *field = box->isChecked();
}

}  // namespace quelm
