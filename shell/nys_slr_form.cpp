/*
 * Keeps eight checkboxes in step with eight consecutive Fixed_Scenarios entries of the simulation
 * ESS and lets OK propose output years. Once the caller has set ESS, UpdateScreen loads the boxes.
 * A click stores all eight and recomputes two flags, one per group of four, from which OK picks
 * the year list.
 */
#include "shell/nys_slr_form.h"

#include <algorithm>

#include <QGridLayout>
#include <QVBoxLayout>

#include "core/user_messages.h"
#include "engine/simulation.h"
#include "shell/execute_options_form.h"

namespace quelm {
namespace {

// The output years each regional set is reported for.
constexpr const char* NYSYears = "2025, 2040, 2055, 2070, 2085, 2100";
constexpr const char* ESVAYears = "2025, 2040, 2055, 2065, 2080, 2100";

}  // namespace

TNYSSLRForm::TNYSSLRForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("NYSSLRForm");
    setWindowTitle("NYS SLR Scenario");
    setModal(true);
    for (auto [w, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {&NYS_GCM_Max, "NYS_GCM_Max"}, {&NYS_1M_2100, "NYS_1M_2100"}, {&NYS_RIM_Min, "NYS_RIM_Min"},
             {&NYS_RIM_Max, "NYS_RIM_Max"}, {&ESVA_Hist, "ESVA_Hist"}, {&ESVA_Low, "ESVA_Low"},
             {&ESVA_High, "ESVA_High"}, {&ESVA_Highest, "ESVA_Highest"}, {&OKButton, "OKButton"}})
        w->setObjectName(name);

    // Boxes fill column by column, four rows each: index 5 (ESVA_Low) lands in row 1, column 1, so
    // each regional set has its own column.
    auto* grid = new QGridLayout;
    const auto boxes = Boxes();
    for (std::size_t i = 0; i < boxes.size(); ++i)
        grid->addWidget(boxes[i], static_cast<int>(i % 4), static_cast<int>(i / 4));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(&OKButton, 0, Qt::AlignRight);

    // Qt emits clicked for user clicks but not for setChecked, so loading the boxes does not store
    // them back.
    for (QCheckBox* b : boxes) connect(b, &QCheckBox::clicked, this, [this] { NYSSLRClick(); });
    connect(&OKButton, &QPushButton::clicked, this, [this] {
        OKButtonClick();
        accept();
    });
}

// The order is the storage order: box i maps to entry FirstEntry + i, and the first four must stay
// the New York set because NYSSLRClick splits the groups by position.
std::array<QCheckBox*, 8> TNYSSLRForm::Boxes()
{
    return {&NYS_GCM_Max, &NYS_1M_2100, &NYS_RIM_Min, &NYS_RIM_Max, &ESVA_Hist, &ESVA_Low, &ESVA_High, &ESVA_Highest};
}

void TNYSSLRForm::UpdateScreen()
{
    if (!ESS) return;
    Updating = true;
    const auto boxes = Boxes();
    for (std::size_t i = 0; i < boxes.size(); ++i) boxes[i]->setChecked(ESS->Fixed_Scenarios.at(FirstEntry + i));
    Updating = false;
}

void TNYSSLRForm::NYSSLRClick()
{
    if (Updating || !ESS) return;
    auto& fixed = ESS->Fixed_Scenarios;
    const auto boxes = Boxes();
    for (std::size_t i = 0; i < boxes.size(); ++i) fixed.at(FirstEntry + i) = boxes[i]->isChecked();
    // Entries 3 to 6 decide NYS_Checked and 7 to 10 ESVA_Checked.
    const auto nys = fixed.begin() + FirstEntry;
    NYS_Checked = std::any_of(nys, nys + 4, [](bool b) { return b; });
    ESVA_Checked = std::any_of(nys + 4, nys + 8, [](bool b) { return b; });
}

void TNYSSLRForm::OKButtonClick()
{
    // Equal flags mean no set or both sets are checked, so no single year list fits and the
    // options stay as they are; the dialog still closes.
    if (!ESS || !ExecuteOptionForm || NYS_Checked == ESVA_Checked) return;
    const std::string years = NYS_Checked ? NYSYears : ESVAYears;
    TExecuteOptionForm& options = *ExecuteOptionForm;
    options.CheckAsClicked(options.RunSpecificYearsBox);
    options.SpecificYearsEdit.setText(QString::fromStdString(years));
    options.SpecificYearsEdit.setToolTip(QString::fromStdString(years));
    ESS->YearsString = years;
    Messages().Show(MsgKind::Warning, "Default years selected: " + years +
                                          ". You can modify this option in the Execute Options Form");
}

}  // namespace quelm
