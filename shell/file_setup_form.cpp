/*
 * Runs a modal window over a buffered copy of a simulation's file setup. EditFileInfo fills
 * Buffers from the simulation, has the rasters checked, shows the window and writes the buffers
 * back on OK. In between, a handler carries the user's change from a control into Buffers, and
 * UpdateScreen carries Buffers back to the controls with Updating set, so that the text handler
 * ignores the echo. PSS points at the simulation only while EditFileInfo runs, which is why the
 * handlers test it before use. Whether the simulation counts as changed is decided by comparing
 * its bytes with reference_, taken at opening and again after a successful save.
 */
#include "shell/file_setup_form.h"

#include <filesystem>

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/number_format.h"
#include "core/raster_convert.h"
#include "core/raster_files.h"
#include "core/shared_routines.h"
#include "core/user_messages.h"
#include "engine/model_snapshot.h"
#include "engine/simulation.h"
#include "shell/editor_questions.h"
#include "shell/file_chooser.h"
#include "shell/help_file.h"
#include "shell/infstruct_file_setup.h"

namespace fs = std::filesystem;

namespace quelm {
namespace {

// Reads s as UTF-8, the encoding toStdString writes, so that a file name with accents survives the
// way into an edit box and back into Buffers.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Descriptions and pattern lists alternate between the bars. The second pair lets the user pick a
// raster whatever its extension is.
constexpr const char* RasterFilter =
    "asc, txt, binary file (*.txt, *.asc, *.qub)|*.txt;*.asc;*.qub|any file (*.*)|*.*";

}  // namespace

QColor FailedFileColour() { return QColor(0xFE, 0xB4, 0xA7); }

// The normal colour comes from a fresh QPalette, which holds the application's colours. Edit's own
// palette would not do, because its Base may still be the failed colour of the previous check.
void MarkFileEdit(QLineEdit& Edit, bool Failed)
{
    QPalette palette = Edit.palette();
    palette.setColor(QPalette::Base, Failed ? FailedFileColour() : QPalette().color(QPalette::Base));
    Edit.setPalette(palette);
}

TFileSetupForm::TFileSetupForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("FileSetupForm");
    setWindowTitle("QUELM File Setup");
    setModal(true);
    // No close box: the window ends through its buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    BuildControls();
    Updating = false;
}

TFileSetupForm::~TFileSetupForm() = default;

// Each file row takes two grid lines: the controls, then the note under the edit box. The controls
// are members that the layouts give a parent. Members are destroyed before the QDialog base
// deletes its children, and each leaves its parent as it goes, so Qt does not delete them a second
// time; their order of life must stay that way.
void TFileSetupForm::BuildControls()
{
    const auto& rows = FileSetupRows();
    auto* rowsWidget = new QWidget;
    rowsWidget->setObjectName("FileRows");
    auto* grid = new QGridLayout(rowsWidget);
    grid->setColumnStretch(2, 1);
    grid->setVerticalSpacing(2);
    int line = 0;
    for (int r = 0; r < NumFileSetupRows; ++r) {
        const FileSetupRow& row = rows[static_cast<size_t>(r)];
        FileRowControls& c = Rows[static_cast<size_t>(r)];
        const std::string key(1, row.ButtonKey);
        // The key letter ties a button to its row: RowOfButton reads one character after "Button"
        // or "Binary". "ButtonZtorm" therefore still gives 'Z', and the longer suffix changes
        // nothing but the object name.
        const std::string suffix = key == "Z" ? "Ztorm" : key;
        c.Caption.setObjectName(QString("Caption") + row.EditName);
        c.Caption.setText(row.Caption);
        c.Marker.setObjectName(QString("Marker") + row.EditName);
        if (row.Marker == FileRowMarker::Required) {
            c.Marker.setText("(required)");
            c.Marker.setStyleSheet("color: navy;");
        } else if (row.Marker == FileRowMarker::Optional) {
            c.Marker.setText("(optional)");
            c.Marker.setStyleSheet("color: red;");
        }
        c.Edit.setObjectName(row.EditName);
        c.Edit.setMinimumWidth(420);
        c.Browse.setObjectName(Q("Button" + suffix));
        c.Browse.setText("Browse");
        c.Binary.setObjectName(Q("Binary" + suffix));
        c.Binary.setText("Binary");
        c.Note.setObjectName(row.NoteName);
        c.Note.setText("File Note");
        c.Note.setStyleSheet("color: grey;");
        c.Note.setWordWrap(true);
        c.Caption.setBuddy(&c.Edit);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
        // press the focused one instead of OK.
        for (QPushButton* b : {&c.Browse, &c.Binary}) b->setAutoDefault(false);

        grid->addWidget(&c.Caption, line, 0, Qt::AlignRight);
        grid->addWidget(&c.Marker, line, 1);
        grid->addWidget(&c.Edit, line, 2);
        grid->addWidget(&c.Browse, line, 3);
        if (r != RowOutput) {
            grid->addWidget(&c.Binary, line, 4);
        } else {
            c.Binary.hide();
            c.Note.hide();  // the output name is never checked
        }
        grid->addWidget(&c.Note, line + 1, 2, 1, 3);
        line += 2;

        // r is captured by value, as the loop goes on changing it. The handler gets the row number
        // and finds both the edit box and the buffer field with it.
        connect(&c.Edit, &QLineEdit::textChanged, this, [this, r] { FileEditChange(r); });
        // c refers to an element of the member array Rows, so the captured reference stays good
        // after this pass of the loop ends.
        connect(&c.Browse, &QPushButton::clicked, this, [this, &c] { Button1Click(&c.Browse); });
        connect(&c.Binary, &QPushButton::clicked, this, [this, &c] { Binary1Click(&c.Binary); });

        // The dike row takes a third grid line for the choice of how its raster is read. From here
        // on line is no longer twice the row number, which is why it is counted separately.
        if (r == RowDike) {
            auto* panel = new QFrame;
            panel->setObjectName("DikeCasePanel");
            auto* l = new QHBoxLayout(panel);
            l->setContentsMargins(0, 0, 0, 0);
            ClassicDikeButton.setObjectName("ClassicDikeButton");
            LocationDikeButton.setObjectName("LocationDikeButton");
            l->addWidget(&ClassicDikeButton);
            l->addWidget(&LocationDikeButton);
            l->addStretch(1);
            grid->addWidget(panel, line, 2, 1, 3);
            ++line;
        }
    }
    FileRowsArea = new QScrollArea(this);
    FileRowsArea->setObjectName("FileRowsArea");
    FileRowsArea->setWidgetResizable(true);
    FileRowsArea->setFrameShape(QFrame::NoFrame);
    FileRowsArea->setWidget(rowsWidget);

    dikeKind_.addButton(&ClassicDikeButton);
    dikeKind_.addButton(&LocationDikeButton);
    ClassicDikeButton.setChecked(true);
    // The ids are the values of BOptimizeLevel: Opt0Click stores checkedId as the level, and
    // UpdateScreen looks the button up by the level. Changing an id changes what is stored in the
    // simulation.
    level_.addButton(&Opt0, 0);
    level_.addButton(&Opt1, 1);
    level_.addButton(&Opt2, 2);
    Opt1.setChecked(true);

    for (auto [w, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {&Opt0, "Opt0"}, {&Opt1, "Opt1"}, {&Opt2, "Opt2"}, {&CountButton, "CountButton"},
             {&countlabel, "countlabel"}, {&memlabel, "memlabel"}, {&CANote, "CANote"},
             {&CheckValidityButton, "CheckValidityButton"}, {&OKButton, "OKButton"}, {&CancelButton, "CancelButton"},
             {&SaveButton, "SaveButton"}, {&Button10, "Button10"}, {&SAVParametersButton, "SAVParametersButton"},
             {&HelpButton, "HelpButton"}, {&InfStructButton, "InfStructButton"}})
        w->setObjectName(name);
    CANote.setStyleSheet("font-weight: bold;");
    SaveButton.setToolTip("Model Will not be Executed");
    Button10.setToolTip("Brings up Drag & Drop Interface");
    HelpButton.setToolTip("Context Sensitive Help");
    HelpButton.setMaximumWidth(40);
    InfStructButton.hide();
    for (QPushButton* b : {&CountButton, &CheckValidityButton, &CancelButton, &SaveButton, &Button10,
                           &SAVParametersButton, &HelpButton, &InfStructButton})
        b->setAutoDefault(false);
    OKButton.setDefault(true);

    auto* trackPanel = new QFrame(this);
    trackPanel->setObjectName("TrackPanel");
    trackPanel->setFrameShape(QFrame::StyledPanel);
    auto* track = new QGridLayout(trackPanel);
    track->addWidget(&Opt0, 0, 0);
    track->addWidget(&Opt1, 1, 0);
    track->addWidget(&Opt2, 2, 0);
    track->addWidget(&CountButton, 0, 1, Qt::AlignLeft);
    track->addWidget(&countlabel, 1, 1);
    track->addWidget(&memlabel, 2, 1);
    track->setColumnStretch(2, 1);
    CountButton.setMinimumWidth(120);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(&CheckValidityButton);
    buttons->addWidget(&Button10);
    buttons->addWidget(&SAVParametersButton);
    buttons->addWidget(&InfStructButton);
    buttons->addStretch(1);
    buttons->addWidget(&SaveButton);
    buttons->addWidget(&OKButton);
    buttons->addWidget(&CancelButton);
    buttons->addWidget(&HelpButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FileRowsArea, 1);
    layout->addWidget(trackPanel);
    layout->addWidget(&CANote);
    layout->addLayout(buttons);

    // The groups report clicks, not toggles. setChecked in UpdateScreen emits no click, so showing
    // the buffers does not come back as a choice of the user.
    connect(&level_, &QButtonGroup::idClicked, this, [this] { Opt0Click(); });
    connect(&dikeKind_, &QButtonGroup::buttonClicked, this, [this] { DikeCaseRadioButtonClick(); });
    connect(&CountButton, &QPushButton::clicked, this, [this] { CountButtonClick(); });
    connect(&CheckValidityButton, &QPushButton::clicked, this, [this] { CheckValidityButtonClick(); });
    connect(&OKButton, &QPushButton::clicked, this, [this] { accept(); });
    connect(&CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    connect(&SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    connect(&Button10, &QPushButton::clicked, this, [this] { Button10Click(); });
    connect(&SAVParametersButton, &QPushButton::clicked, this, [this] { SAVParametersButtonClick(); });
    connect(&InfStructButton, &QPushButton::clicked, this, [this] { InfStructButtonClick(); });
    connect(&HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });

    // A fixed size that a 1366 x 768 screen holds; the file rows scroll.
    setFixedSize(980, 660);
}

// The byte form covers the whole model, so a change made by the grid check shows up as well as an
// edited name. PSS must be set: both callers, EditFileInfo and SaveButtonClick, see to that. A
// QuelmError becomes an empty result, which makes EditFileInfo fall back on a coarser test.
std::optional<std::vector<uint8_t>> TFileSetupForm::ModelState()
{
    try {
        return SimulationBytes(*PSS);
    } catch (const QuelmError&) {
        return std::nullopt;
    }
}

// The order at the start matters: PSS is set first because ModelState reads through it, and the
// reference is taken before the check, which can itself alter the simulation.
void TFileSetupForm::EditFileInfo(TQUELM_Simulation& SS)
{
    PSS = &SS;
    Buffers = ReadFileSetup(SS);
    reference_ = ModelState();
    // The storm-surge note stays in view; the check shows the others again.
    for (int r = 0; r < NumFileSetupRows; ++r) {
        if (r != RowStorm) Note(r).hide();
        if (r <= RowUplift || r == RowSal) MarkFileEdit(FileEdit(r), false);
    }
    // The check works from Buffers, so it can run before the names are in the edit boxes, and the
    // window opens with its notes and colours already in place.
    CheckValidityButtonClick();
    UpdateScreen();
    const int result = exec();
    if (result == QDialog::Accepted) UpdateFileN(SS);
    // The grid check may have set the site's geometry whatever the result.
    const auto now = ModelState();
    // Comparing bytes means that a name edited and then typed back to its old text does not mark
    // the simulation. Changed is raised here but not lowered, so an earlier unsaved change stays
    // recorded.
    if (reference_ && now) {
        if (*now != *reference_) SS.Changed = true;
    } else if (result == QDialog::Accepted && CancelButton.isEnabled()) {
        SS.Changed = true;
    }
    // The reference belongs to one showing of the window. With PSS null again, a handler called
    // later finds no simulation to work on.
    reference_.reset();
    PSS = nullptr;
}

// The quelm:: is needed: inside the class the member's name hides the free function that does the
// copying.
void TFileSetupForm::UpdateFileN(TQUELM_Simulation& Sim) { quelm::UpdateFileN(Buffers, Sim); }

// Updating stays true for the whole refresh because setText emits textChanged. Without it
// FileEditChange would write the text back, clear the elevation mark and enable Cancel although
// the user typed nothing.
void TFileSetupForm::UpdateScreen()
{
    Updating = true;
    const auto& rows = FileSetupRows();
    for (int r = 0; r < NumFileSetupRows; ++r) {
        const QString text = Q(Buffers.*rows[static_cast<size_t>(r)].Buffer);
        // setText moves the cursor to the end and empties the undo history, so a box that already
        // shows the right text is left alone.
        if (FileEdit(r).text() != text) FileEdit(r).setText(text);
    }
    // button() returns null for a level with no button, for instance 3; the choice on screen then
    // stays as it was.
    if (QAbstractButton* level = level_.button(Buffers.BOptimizeLevel)) level->setChecked(true);
    (Buffers.BClassicDike ? ClassicDikeButton : LocationDikeButton).setChecked(true);
    CANote.setVisible(PSS && PSS->Categories.AreCalifornia());
    // A count of 0 or 1 stands for "not counted". Opt0Click sets 0 when the level changes, which
    // brings this text back.
    if (Buffers.BNumMMEntries <= 1) {
        countlabel.setText("Cells to Track: Unknown");
        memlabel.clear();
    } else {
        const QLocale locale;
        countlabel.setText("Cells to Track: " + locale.toString(static_cast<qlonglong>(Buffers.BNumMMEntries)));
        // The number is written with a point and then given the user's decimal sign, so 1.25 shows
        // as 1,25 where a comma is used.
        QString gb = Q(FormatGeneral(TrackedCellsGB(Buffers.BNumMMEntries), 8));
        gb.replace('.', locale.decimalPoint());
        memlabel.setText("Memory Utilization in GB: " + gb);
    }
    Updating = false;
    update();
}

// Judges the names held in Buffers and spreads the result over the rows: colour, note text and
// note visibility. The dike raster of the infrastructure setup takes part under its own name, or
// as an empty name when that window is not bound, and its result goes back to that window.
void TFileSetupForm::CheckValidityButtonClick()
{
    if (!PSS) return;
    const std::string infraDike = InfStructFileSetup ? InfStructFileSetup->BDikFileN : std::string();
    const FileSetupCheck check = CheckInputFiles(*PSS, Buffers, infraDike, SalinityCheck);
    for (int r = 0; r < NumFileSetupRows; ++r) {
        if (r == RowOutput) continue;
        MarkFileEdit(FileEdit(r), check.Rows[static_cast<size_t>(r)].Failed);
        Note(r).setText(Q(check.Rows[static_cast<size_t>(r)].Text));
        Note(r).show();
    }
    if (InfStructFileSetup) InfStructFileSetup->ShowDikeNote(check.InfraDike.Failed, check.InfraDike.Text);
    // A first raster of another size made the count unknown.
    UpdateScreen();
}

// Stores every keystroke in the row's buffer through the member pointer in the row table. It does
// not repeat the check, so the colour and note of a row describe the last checked name until the
// next check.
void TFileSetupForm::FileEditChange(int Row)
{
    if (Updating || Row < 0 || Row >= NumFileSetupRows) return;
    const FileSetupRow& row = FileSetupRows()[static_cast<size_t>(Row)];
    Buffers.*row.Buffer = FileEdit(Row).text().toStdString();
    // On a row with this flag a change of a single character is enough to drop the mark that the
    // elevation statistics are set up.
    if (row.ClearsElevStats) Buffers.BInit_ElevStats = false;
    // SaveButtonClick disables Cancel; a new edit gives the user something to cancel again.
    CancelButton.setEnabled(true);
}

void TFileSetupForm::Opt0Click()
{
    if (Updating) return;
    // checkedId is -1 when no button is checked. Clamping it to 0 keeps the cast to an unsigned
    // type from making 65535 of it.
    const auto level = static_cast<uint16_t>(std::max(0, level_.checkedId()));
    // A count holds for the level it was made with. With 5000 cells counted at level 1, clicking
    // the same button again keeps the 5000, while level 2 resets it to 0 and the label to
    // "Unknown".
    if (level != Buffers.BOptimizeLevel) Buffers.BNumMMEntries = 0;
    Buffers.BOptimizeLevel = level;
    UpdateScreen();
}

void TFileSetupForm::DikeCaseRadioButtonClick()
{
    if (Updating) return;
    Buffers.BClassicDike = ClassicDikeButton.isChecked();
    UpdateScreen();
}

// Finds a row from a button's object name: with the prefix "Binary", "BinaryZtorm" gives the key
// 'Z' and the row that has it. The comparison is case-sensitive. A null sender, another prefix or
// an unknown key gives -1, which callers must test before indexing Rows.
int TFileSetupForm::RowOfButton(QObject* Sender, const char* Prefix) const
{
    // The character after "Button" or "Binary" in the button's name names its row.
    const std::string name = Sender ? Sender->objectName().toStdString() : std::string();
    const std::string prefix = Prefix;
    // The length test also guards the next line: a name equal to its prefix has no key character
    // to read.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
    const char key = name[prefix.size()];
    const auto& rows = FileSetupRows();
    for (int r = 0; r < NumFileSetupRows; ++r)
        if (rows[static_cast<size_t>(r)].ButtonKey == key) return r;
    return -1;
}

void TFileSetupForm::Button1Click(QObject* Sender)
{
    const int r = RowOfButton(Sender, "Button");
    if (r < 0) return;
    OpenFileRequest request;
    request.Title = "Select File:";
    request.Filter = RasterFilter;
    const std::string current = FileEdit(r).text().toStdString();
    // Opens the dialog in the folder of the current file, with a relative name resolved through
    // the simulation first. A blank name leaves InitialDir empty.
    if (!IsBlankName(current)) {
        const fs::path resolved(PSS ? PSS->ResolvePath(current) : current);
        request.InitialDir = resolved.parent_path().string();
    }
    const auto chosen = Chooser().OpenFile(this, request);
    // With Updating false, setText runs FileEditChange, and that is how the chosen name reaches
    // Buffers. Cancelling the dialog leaves the row untouched.
    if (chosen) FileEdit(r).setText(Q(*chosen));
}

void TFileSetupForm::Binary1Click(QObject* Sender)
{
    const int r = RowOfButton(Sender, "Binary");
    if (r < 0 || r == RowOutput || !PSS) return;
    const std::string stored = FileEdit(r).text().toStdString();
    if (IsBlankName(stored)) return;
    const std::string path = PSS->ResolvePath(stored);
    TQUELMInputFile file(path);
    // When the conversion reports false, the row keeps its present name.
    if (!ConvertToBinary(file, ProgressWindowConversion())) return;
    // Beside the raster: keep the name as the user wrote it, with the new
    // extension; a name picked elsewhere instead of replacing a file stays whole.
    const std::string beside = ChangeFileExt(path, fs::path(file.ConvertedFileN).extension().string());
    // If "in/dem.asc" resolves to "/data/in/dem.asc", a result of "/data/in/dem.qub" is shown as
    // "in/dem.qub", still relative. A result of "/tmp/x.qub" differs from beside and is shown in
    // full. Either way FileEditChange stores it.
    FileEdit(r).setText(
        Q(file.ConvertedFileN == beside
              ? ChangeFileExt(stored, fs::path(file.ConvertedFileN).extension().string())
              : file.ConvertedFileN));
}

// The count is made from Buffers, so names and level not yet confirmed with OK are used. An
// exception ends in a message and the window stays open, with the labels refreshed in both cases.
void TFileSetupForm::CountButtonClick()
{
    if (!PSS) return;
    try {
        CountCellsToTrack(*PSS, Buffers);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    UpdateScreen();
}

// Saving writes the buffers into the simulation first, as the save works on the simulation and not
// on this window. Cancel is disabled afterwards, even after a failed save, because the names are
// already in the simulation.
void TFileSetupForm::SaveButtonClick()
{
    if (!PSS) return;
    UpdateFileN(*PSS);
    // The reference moves forward only after a successful save. After a failed one the old
    // reference stays, so EditFileInfo still sees the difference and marks the simulation as
    // changed.
    if (SaveSimulation && SaveSimulation()) reference_ = ModelState();
    CancelButton.setEnabled(false);
}

void TFileSetupForm::CancelButtonClick()
{
    CancelAllChanges(*this);
}

void TFileSetupForm::Button10Click()
{
    if (ShowRasterConverter) ShowRasterConverter();
}

void TFileSetupForm::SAVParametersButtonClick()
{
    if (EditSAVParameters && PSS)
        EditSAVParameters(*PSS);
    else
        Messages().Show(MsgKind::Information, "The SAV coefficient editor is not part of this version of QUELM yet.");
}

void TFileSetupForm::InfStructButtonClick()
{
    if (InfStructFileSetup && PSS) InfStructFileSetup->EditFileInfo(*PSS);
}

void TFileSetupForm::HelpButtonClick() { ShowHelp(1007); }

// Refuses close requests from outside the window's buttons, such as the system's close key.
// accept() and reject() hide the dialog without a close event, so the buttons are not affected.
void TFileSetupForm::closeEvent(QCloseEvent* event) { event->ignore(); }

void TFileSetupForm::keyPressEvent(QKeyEvent* event)
{
    // Escape would end the window without its buttons.
    if (event->key() == Qt::Key_Escape) {
        // Accepting the event keeps it from being passed on to the parent widget.
        event->accept();
        return;
    }
    // The other keys need the base class: it is what makes Enter press the default button, OK.
    QDialog::keyPressEvent(event);
}

}  // namespace quelm
