/*
 * Edits a simulation's dike and road file names through buffers, so that nothing reaches the
 * simulation until the dialog is accepted. EditFileInfo fills the buffers, runs the validity check
 * and shows the dialog; typing or browsing changes an edit box, whose textChanged signal carries
 * the text into its buffer. UpdateScreen goes the other way, from buffers to boxes, with Updating
 * set so that the signal handlers ignore its writes. The validity check belongs to the input file
 * set-up window and is reached through FileSetupForm.
 */
#include "shell/infstruct_file_setup.h"

#include <filesystem>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/shared_routines.h"
#include "core/user_messages.h"
#include "engine/simulation.h"
#include "shell/editor_questions.h"
#include "shell/file_chooser.h"
#include "shell/file_setup_form.h"

namespace quelm {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// One panel: the edit box and its "Browse" button, the note below.
QGridLayout* FilePanel(QGroupBox& panel, QLineEdit& edit, QPushButton& browse, QLabel& note)
{
    // The layout belongs to the panel, and adding the widgets to it makes them the panel's
    // children. Rows 0 and 1 are taken here; a caller that wants more controls adds them from row
    // 2 on.
    auto* grid = new QGridLayout(&panel);
    grid->addWidget(&edit, 0, 0);
    grid->addWidget(&browse, 0, 1);
    grid->addWidget(&note, 1, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    note.setStyleSheet("color: grey;");
    note.setWordWrap(true);
    // A push button in a dialog is an auto-default button unless told otherwise, and Enter would
    // then press it in place of OK.
    browse.setAutoDefault(false);
    return grid;
}

}  // namespace

TInfStructFileSetup::TInfStructFileSetup(QWidget* parent) : QDialog(parent)
{
    setObjectName("InfStructFileSetup");
    setWindowTitle("QUELM Infrastucture Files Setup");
    setModal(true);
    BuildControls();
}

// The controls are members of the dialog and also children of its panels. Members are destroyed in
// reverse order of declaration, so each panel must stay declared before the controls it holds:
// otherwise the panel would go first and try to delete them as its children.
void TInfStructFileSetup::BuildControls()
{
    // The object names are more than labels: DikeBrowseButtonClick tells the rows apart by the
    // first letter of the button's name, so renaming a browse button can break its row.
    for (auto [w, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {&DikePanel, "DikePanel"}, {&DikeFileEdit, "DikeFileEdit"}, {&DikeBrowseButton, "DikeBrowseButton"},
             {&FN1, "FN1"}, {&ClassicDikeButton, "ClassicDikeButton"}, {&LocationDikeButton, "LocationDikeButton"},
             {&RoadPanel, "RoadPanel"}, {&RoadFileEdit, "RoadFileEdit"}, {&RoadBrowseButton, "RoadBrowseButton"},
             {&RoadFN, "RoadFN"}, {&RoadElevCheckBox, "RoadElevCheckBox"}, {&DevPanel, "DevPanel"},
             {&DevFileEdit, "DevFileEdit"}, {&DevBrowseButton, "DevBrowseButton"}, {&DevFN, "DevFN"},
             {&RestorePanel, "RestorePanel"}, {&RestoreFileEdit, "RestoreFileEdit"},
             {&RestoreBrowseButton, "RestoreBrowseButton"}, {&RestoreFN, "RestoreFN"},
             {&CheckValidityButton, "CheckValidityButton"}, {&OKButton, "OKButton"}, {&CancelButton, "CancelButton"},
             {&HelpButton, "HelpButton"}, {&SaveButton, "SaveButton"}})
        w->setObjectName(name);

    QGridLayout* dike = FilePanel(DikePanel, DikeFileEdit, DikeBrowseButton, FN1);
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(&ClassicDikeButton);
    kinds->addWidget(&LocationDikeButton);
    kinds->addStretch(1);
    dike->addLayout(kinds, 2, 0, 1, 2);
    dikeKind_.addButton(&ClassicDikeButton);
    dikeKind_.addButton(&LocationDikeButton);
    ClassicDikeButton.setChecked(true);
    // The dike raster is named in the input file set-up: here it is only shown.
    for (QWidget* w : std::initializer_list<QWidget*>{&DikeFileEdit, &DikeBrowseButton, &FN1, &ClassicDikeButton,
                                                     &LocationDikeButton})
        w->setEnabled(false);
    FN1.hide();

    QGridLayout* road = FilePanel(RoadPanel, RoadFileEdit, RoadBrowseButton, RoadFN);
    road->addWidget(&RoadElevCheckBox, 2, 0, 1, 2);
    RoadElevCheckBox.setChecked(true);
    RoadFN.hide();

    FilePanel(DevPanel, DevFileEdit, DevBrowseButton, DevFN);
    FilePanel(RestorePanel, RestoreFileEdit, RestoreBrowseButton, RestoreFN);
    for (QWidget* w : std::initializer_list<QWidget*>{&DevFileEdit, &DevBrowseButton, &DevFN, &RestoreFileEdit,
                                                     &RestoreBrowseButton, &RestoreFN})
        w->setEnabled(false);
    // Nothing ever writes their notes.
    DevFN.hide();
    RestoreFN.hide();

    HelpButton.setToolTip("Context Sensitive Help");
    HelpButton.setMaximumWidth(40);
    SaveButton.setToolTip("Model Will not be Executed");
    for (QPushButton* b : {&CheckValidityButton, &CancelButton, &HelpButton, &SaveButton}) b->setAutoDefault(false);
    OKButton.setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(&CheckValidityButton);
    buttons->addStretch(1);
    buttons->addWidget(&SaveButton);
    buttons->addWidget(&OKButton);
    buttons->addWidget(&CancelButton);
    buttons->addWidget(&HelpButton);

    auto* layout = new QVBoxLayout(this);
    for (QGroupBox* panel : {&DikePanel, &RoadPanel, &DevPanel, &RestorePanel}) layout->addWidget(panel);
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(640, 460);

    // Connected last, after the starting state is set. textChanged also fires when code calls
    // setText, which is why DikeFileEditChange tests Updating.
    connect(&DikeFileEdit, &QLineEdit::textChanged, this, [this] { DikeFileEditChange(&DikeFileEdit); });
    connect(&RoadFileEdit, &QLineEdit::textChanged, this, [this] { DikeFileEditChange(&RoadFileEdit); });
    connect(&DikeBrowseButton, &QPushButton::clicked, this, [this] { DikeBrowseButtonClick(&DikeBrowseButton); });
    connect(&RoadBrowseButton, &QPushButton::clicked, this, [this] { DikeBrowseButtonClick(&RoadBrowseButton); });
    connect(&dikeKind_, &QButtonGroup::buttonClicked, this, [this] { DikeCaseRadioButtonClick(); });
    connect(&RoadElevCheckBox, &QCheckBox::clicked, this, [this] { RoadElevCheckBoxClick(); });
    connect(&CheckValidityButton, &QPushButton::clicked, this, [this] { CheckValidityButtonClick(); });
    connect(&OKButton, &QPushButton::clicked, this, [this] { accept(); });
    connect(&CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    connect(&SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
}

void TInfStructFileSetup::EditFileInfo(TQUELM_Simulation& SS)
{
    ISS = &SS;
    BDikFileN = SS.DikFileN;
    BClassicDike = SS.ClassicDike;
    BOldRoadFileN = SS.OldRoadFileN;
    // Notes and colours left from an earlier opening are cleared before the check runs, so that
    // what the check reports is not wiped again.
    FN1.hide();
    RoadFN.hide();
    MarkFileEdit(DikeFileEdit, false);
    MarkFileEdit(RoadFileEdit, false);
    CheckValidityButtonClick();
    UpdateScreen();
    if (exec() == QDialog::Accepted) {
        // The comparison must come before the copying below, which makes both sides equal. Changed
        // is only ever raised here, so earlier unsaved changes stay marked.
        if (SS.DikFileN != BDikFileN || SS.ClassicDike != BClassicDike || SS.OldRoadFileN != BOldRoadFileN)
            SS.Changed = true;
        SS.DikFileN = BDikFileN;
        SS.ClassicDike = BClassicDike;
        SS.OldRoadFileN = BOldRoadFileN;
    }
    // The simulation belongs to the caller and may be replaced once the dialog is closed, so no
    // pointer to it is kept.
    ISS = nullptr;
}

void TInfStructFileSetup::UpdateScreen()
{
    Updating = true;
    // Setting equal text again would move the cursor to the end of the box, so only differing text
    // is written.
    if (DikeFileEdit.text() != Q(BDikFileN)) DikeFileEdit.setText(Q(BDikFileN));
    if (RoadFileEdit.text() != Q(BOldRoadFileN)) RoadFileEdit.setText(Q(BOldRoadFileN));
    Updating = false;
    update();
}

void TInfStructFileSetup::ShowDikeNote(bool Failed, const std::string& Text)
{
    MarkFileEdit(DikeFileEdit, Failed);
    FN1.setText(Q(Text));
    FN1.show();
    RoadFN.show();
}

void TInfStructFileSetup::DikeFileEditChange(QLineEdit* Sender)
{
    if (Updating) return;
    if (Sender == &DikeFileEdit) BDikFileN = DikeFileEdit.text().toStdString();
    else if (Sender == &RoadFileEdit) BOldRoadFileN = RoadFileEdit.text().toStdString();
    // SaveButtonClick disables Cancel; the next edit of a name makes it available again.
    CancelButton.setEnabled(true);
}

void TInfStructFileSetup::DikeBrowseButtonClick(QObject* Sender)
{
    // The first letter of the button's name picks the row.
    const QString name = Sender ? Sender->objectName() : QString();
    QLineEdit* edit = nullptr;
    OpenFileRequest request;
    request.Title = "Select File:";
    if (name.startsWith('D')) {
        edit = &DikeFileEdit;
        request.Filter = "asc or txt file (*.txt, *.asc)|*.txt;*.asc|any file (*.*)|*.*";
    } else if (name.startsWith('R')) {
        edit = &RoadFileEdit;
        request.Filter = "csv file (*.csv)|*.csv|any file (*.*)|*.*";
    } else {
        return;
    }
    const std::string current = edit->text().toStdString();
    // The chooser starts in the folder of the present name. While a simulation is being edited the
    // name is first resolved by it; a blank name leaves the starting folder unset.
    if (!IsBlankName(current))
        request.InitialDir =
            std::filesystem::path(ISS ? ISS->ResolvePath(current) : current).parent_path().string();
    // Only the box is set: its textChanged signal then stores the name in the buffer. A cancelled
    // chooser leaves both as they were.
    if (const auto chosen = Chooser().OpenFile(this, request)) edit->setText(Q(*chosen));
}

void TInfStructFileSetup::DikeCaseRadioButtonClick()
{
    if (Updating) return;
    BClassicDike = ClassicDikeButton.isChecked();
    UpdateScreen();
}

void TInfStructFileSetup::RoadElevCheckBoxClick()
{
    if (Updating) return;
    BUseRoadElev = RoadElevCheckBox.isChecked();
    UpdateScreen();
}

void TInfStructFileSetup::CheckValidityButtonClick()
{
    // Without a linked set-up window there is no check to run, and the notes stay as they are.
    if (FileSetupForm) FileSetupForm->CheckValidityButtonClick();
}

void TInfStructFileSetup::SaveButtonClick()
{
    if (SaveSimulation) SaveSimulation();
    CancelButton.setEnabled(false);
}

void TInfStructFileSetup::CancelButtonClick()
{
    CancelAllChanges(*this);
}

}  // namespace quelm
