/*
 * Shows the simulation's analysis set-up in a list and a few fields, and writes the user's changes
 * straight back into it. EditUncertSetup sets Sim, fills the controls, runs the window and
 * compares the stored bytes of the set-up before and after. The list handlers turn the selected
 * rows into one flag per entry, hand these to the set-up rules and then call UpdateScreen, which
 * rebuilds the list and so drops the selection. SensMode decides whether the list stands for
 * SensArray or DistArray; it must be set before the window is filled. The file commands replace
 * the whole set-up object, so no reference to it may be kept across them.
 */
#include "analysis/uncert_form.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "analysis/dist_edit_form.h"
#include "analysis/select_input_form.h"
#include "core/errors.h"
#include "core/item_stream.h"
#include "core/stream.h"
#include "core/uncert_setup_list.h"
#include "core/uncert_shell_file.h"
#include "core/user_messages.h"
#include "engine/simulation.h"
#include "platform/qt/locale_numbers.h"
#include "shell/file_chooser.h"
#include "shell/help_file.h"
#include "shell/help_topics.h"

namespace quelm {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The set-up as stored, to tell whether a visit of the window changed it.
std::vector<uint8_t> StoredSetup(const TQUELM_Uncertainty& U)
{
    // The inner block ends the life of the scope object before the bytes are read, and the bytes
    // are copied out because the stream goes with this function.
    TMemoryStream st;
    {
        ItemStreamScope scope(st);
        U.Store(&st);
    }
    return {st.Bytes().begin(), st.Bytes().end()};
}

}  // namespace

// The window flags ask for a title bar without the usual close button. Escape still ends the
// dialog, as in any QDialog.
TUncertForm::TUncertForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("UncertForm");
    setModal(true);
    setSizeGripEnabled(true);
    // These two defaults show the real dialogs. AddDistClick goes on only when the picker was
    // accepted, and a distribution joins the list only when RunEditor returns true.
    RunSelection = [](TSelInput& w) { return w.exec() == QDialog::Accepted; };
    RunEditor = [](TDistributionForm& f, std::unique_ptr<TInputDist>& d, TQUELM_Uncertainty& U) {
        return f.EditTheDist(d, U);
    };
    BuildControls();
    ShellPath.clear();
}

TUncertForm::~TUncertForm() = default;

void TUncertForm::BuildControls()
{
    for (auto [w, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {&Label1, "Label1"}, {&Label4, "Label4"}, {&AddDist, "AddDist"}, {&CopyButton, "CopyButton"},
             {&RemoveDist, "RemoveDist"}, {&EditDist, "EditDist"}, {&UpBtn, "UpBtn"}, {&DownBtn, "DownBtn"},
             {&ExportExcelButton, "ExportExcelButton"}, {&DistBox, "DistBox"}, {&Panel1, "Panel1"},
             {&SensPanel, "SensPanel"}, {&Label2, "Label2"}, {&IterEdit, "IterEdit"},
             {&UseRandomSeed, "UseRandomSeed"}, {&UseSeedBox, "UseSeedBox"}, {&SeedLabel, "SeedLabel"},
             {&SeedEdit, "SeedEdit"}, {&Label6, "Label6"}, {&GISNumEdit, "GISNumEdit"}, {&Label5, "Label5"},
             {&PctVaryEdit, "PctVaryEdit"}, {&SEGTCheckbox, "SEGTCheckbox"}, {&SEGTSlopeLabel, "SEGTSlopeLabel"},
             {&SEGTSlopeEdit, "SEGTSlopeEdit"}, {&HelpButton, "HelpButton"}, {&ExecuteButton, "ExecuteButton"},
             {&MenuBar, "MenuBar"}})
        w->setObjectName(name);

    // The menu bar owns the menu and the menu owns its actions, so the action pointers kept in the
    // members must not be deleted here.
    QMenu* file = MenuBar.addMenu("&File");
    Load1 = file->addAction("&Open Shell");
    Save1 = file->addAction("&Save Shell");
    SaveAs1 = file->addAction("Save &As");
    Close1 = file->addAction("&Close / New");

    // The list in a fixed-pitch font, aqua on black, as wide as its rows.
    QFont fixed("Courier New");
    // The hint steers Qt to another typewriter face where Courier New is not installed; the
    // columns of the rows line up only in a fixed pitch.
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);
    DistBox.setFont(fixed);
    QPalette colours = DistBox.palette();
    colours.setColor(QPalette::Base, Qt::black);
    colours.setColor(QPalette::Text, QColor(0, 255, 255));
    DistBox.setPalette(colours);
    DistBox.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The list has the focus while the user works in it, so its keys are caught by a filter on it,
    // see eventFilter.
    DistBox.installEventFilter(this);
    const QFontMetrics metrics(fixed);
    // Room for 110 characters, but at most 900 pixels, and for 12 lines. At 8 pixels a character
    // the minimum width is 880; at 9 it would be 990 and is cut to 900.
    DistBox.setMinimumSize(std::min(metrics.horizontalAdvance(QString(110, 'x')), 900), 12 * metrics.height());

    UpBtn.setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    DownBtn.setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    UpBtn.setToolTip("Move Selected Parameter(s) up");
    DownBtn.setToolTip("Move selected Parameter(s) down");
    HelpButton.setToolTip("Context Sensitive Help");
    // Enter belongs to the list and the edits: no button takes it.
    for (QPushButton* b : {&AddDist, &CopyButton, &RemoveDist, &EditDist, &UpBtn, &DownBtn, &ExportExcelButton,
                           &HelpButton, &ExecuteButton})
        b->setAutoDefault(false);

    // The layouts are made with new and belong to the window or to the layout they are put into.
    // The widgets in them are members of the form and are destroyed with it.
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(&MenuBar);
    layout->addWidget(&Label1);
    auto* middle = new QHBoxLayout;
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {&AddDist, &CopyButton, &EditDist, &RemoveDist}) buttons->addWidget(b);
    auto* moves = new QHBoxLayout;
    moves->addWidget(&UpBtn);
    moves->addWidget(&DownBtn);
    buttons->addLayout(moves);
    buttons->addStretch();
    buttons->addWidget(&ExportExcelButton);
    middle->addLayout(buttons);
    auto* list = new QVBoxLayout;
    list->addWidget(&Label4);
    list->addWidget(&DistBox, 1);
    middle->addLayout(list, 1);
    layout->addLayout(middle, 1);

    // This layout makes Panel1 the parent of the controls added below. They are declared after
    // Panel1 in the class and so are destroyed before it; declared earlier, they would still be
    // its children when it goes, and it would delete members. The same holds for SensPanel.
    auto* run = new QGridLayout(&Panel1);
    run->setContentsMargins(0, 0, 0, 0);
    run->addWidget(&Label2, 0, 0);
    run->addWidget(&IterEdit, 0, 1);
    // The two radio buttons exclude each other because they share the parent Panel1; in separate
    // panels both could be checked at once.
    run->addWidget(&UseRandomSeed, 1, 0, 1, 2);
    run->addWidget(&UseSeedBox, 2, 0, 1, 2);
    run->addWidget(&SeedLabel, 3, 0);
    run->addWidget(&SeedEdit, 3, 1);
    run->addWidget(&Label6, 4, 0);
    run->addWidget(&GISNumEdit, 4, 1);
    auto* sens = new QHBoxLayout(&SensPanel);
    sens->setContentsMargins(0, 0, 0, 0);
    sens->addWidget(&Label5);
    sens->addWidget(&PctVaryEdit);
    sens->addStretch();
    for (QLineEdit* e : {&IterEdit, &SeedEdit, &GISNumEdit, &PctVaryEdit, &SEGTSlopeEdit}) e->setMaximumWidth(110);

    auto* bottom = new QHBoxLayout;
    // Both panels get a place in the row, but UpdateScreen shows just one of them, according to
    // the mode.
    bottom->addWidget(&Panel1);
    bottom->addWidget(&SensPanel);
    auto* segt = new QVBoxLayout;
    segt->addWidget(&SEGTCheckbox);
    auto* slope = new QHBoxLayout;
    slope->addWidget(&SEGTSlopeLabel);
    slope->addWidget(&SEGTSlopeEdit);
    slope->addStretch();
    segt->addLayout(slope);
    segt->addStretch();
    bottom->addLayout(segt);
    bottom->addStretch();
    auto* close = new QVBoxLayout;
    close->addStretch();
    close->addWidget(&HelpButton, 0, Qt::AlignRight);
    close->addWidget(&ExecuteButton);
    bottom->addLayout(close);
    layout->addLayout(bottom);

    connect(&AddDist, &QPushButton::clicked, this, [this] { AddDistClick(); });
    connect(&EditDist, &QPushButton::clicked, this, [this] { EditDistClick(); });
    connect(&CopyButton, &QPushButton::clicked, this, [this] { CopyButtonClick(); });
    connect(&RemoveDist, &QPushButton::clicked, this, [this] { RemoveDistClick(); });
    connect(&UpBtn, &QPushButton::clicked, this, [this] { UpBtnClick(); });
    connect(&DownBtn, &QPushButton::clicked, this, [this] { DownBtnClick(); });
    connect(&DistBox, &QListWidget::itemDoubleClicked, this, [this] {
        if (!SensMode) EditDistClick();
    });
    // The clicked signal comes from the user and not from setChecked, so filling the controls in
    // UpdateScreen does not run these handlers. The check box below relies on the same.
    connect(&UseRandomSeed, &QRadioButton::clicked, this, [this] { UseSeedBoxClick(); });
    connect(&UseSeedBox, &QRadioButton::clicked, this, [this] { UseSeedBoxClick(); });
    // Qt sends editingFinished on Enter and when the field loses the focus, so a value is taken
    // over without a button. The field itself is passed on to tell ConvInt which setting to
    // change.
    for (QLineEdit* e : {&IterEdit, &SeedEdit, &GISNumEdit, &PctVaryEdit})
        connect(e, &QLineEdit::editingFinished, this, [this, e] { ConvInt(e); });
    connect(&SEGTCheckbox, &QCheckBox::clicked, this, [this] { SEGTCheckboxClick(); });
    connect(&SEGTSlopeEdit, &QLineEdit::editingFinished, this, [this] { SEGTSlopeEditExit(); });
    connect(&HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
    connect(&ExportExcelButton, &QPushButton::clicked, this, [this] { ExportExcelButtonClick(); });
    connect(&ExecuteButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(Load1, &QAction::triggered, this, [this] { Load1Click(); });
    // "Save Shell" always asks for the name, as "Save As" does.
    connect(Save1, &QAction::triggered, this, [this] { SaveAs1Click(); });
    connect(SaveAs1, &QAction::triggered, this, [this] { SaveAs1Click(); });
    connect(Close1, &QAction::triggered, this, [this] { Close1Click(); });
}

// Looks the set-up up afresh at each call, since NewShell and LoadShell put another object in its
// place. Sim must be set.
TQUELM_Uncertainty& TUncertForm::Setup() const { return *Sim->UncertSetup; }

bool TUncertForm::EditUncertSetup(TQUELM_Simulation& TSS)
{
    // Sim keeps pointing to this simulation after the window closes, so the simulation must
    // outlive any later call of a handler.
    Sim = &TSS;
    UpdateScreen();
    if (DistributionForm) DistributionForm->SetSiteChoices(UncertSiteChoices(TSS.Site));
    const std::vector<uint8_t> before = StoredSetup(Setup());
    // The result is not looked at: the edits are already in the set-up, so leaving with Escape
    // keeps them just as the button does.
    exec();
    // Compares contents, not actions: iterations changed from 20 to 30 and back to 20 count as no
    // change. The simulation's mark is only ever set here, so an earlier change stays marked.
    const bool changed = StoredSetup(Setup()) != before;
    if (changed) TSS.Changed = true;
    return changed;
}

void TUncertForm::UpdateScreen()
{
    if (!Sim) return;
    // Hiding or disabling a field, or showing a message, can take the focus from an edit and make
    // it send editingFinished. While this flag is set, ConvInt and SEGTSlopeEditExit ignore that,
    // so half-filled controls are not read back into the set-up.
    updating_ = true;
    TQUELM_Uncertainty& U = Setup();
    setWindowTitle(SensMode ? "QUELM Sensitivity Analysis" : "QUELM Uncertainty Analysis");
    Label4.setText(SensMode ? "Parameter multipliers will be applied to all sub-sites equally."
                            : "Distributions are multipliers and apply to all sub-sites equally.");
    AddDist.setText(SensMode ? "Add Parameter" : "Add Distribution");
    RemoveDist.setText(SensMode ? "Remove Parameter" : "Remove Distribution");
    for (QWidget* w : std::initializer_list<QWidget*>{&CopyButton, &EditDist, &ExportExcelButton, &Panel1,
                                                      &SEGTCheckbox, &SEGTSlopeEdit, &SEGTSlopeLabel})
        w->setVisible(!SensMode);
    SensPanel.setVisible(SensMode);

    DistBox.clear();
    // Two rows come before the entries. Their number must agree with UncertListHeadingRows, by
    // which SelectedEntries and SelectEntries turn rows into entries.
    const auto [heading, rule] = UncertListHeadings(SensMode);
    for (const std::string& text : {heading, rule}) {
        auto* item = new QListWidgetItem(Q(text), &DistBox);
        item->setFlags(Qt::ItemIsEnabled);  // the headings are no entries
    }
    if (SensMode) {
        for (const auto& p : U.SensArray) DistBox.addItem(Q(p->DName));
    } else {
        // Runs before the rows are composed, so that they show the sites now in force; the warning
        // waits until the list is filled.
        const bool reassigned = ReassignMissingSubSites(U, Sim->Site.NSubSites());
        for (const auto& d : U.DistArray) DistBox.addItem(Q(UncertListRow(*d)));
        if (reassigned) Messages().Show(MsgKind::Warning, MissingSubSiteWarning);
    }

    UseSeedBox.setChecked(U.UseSeed);
    // Qt ignores setChecked(false) on the checked button of an exclusive pair; it is cleared by
    // checking the other one. Hence both calls are needed, whichever button was on.
    UseRandomSeed.setChecked(!U.UseSeed);
    // Enables or disables the seed field, but also writes the button's state into UseSeed. It must
    // follow the two lines above, or the state of the previous display would overwrite the set-up.
    UseSeedBoxClick();
    SeedEdit.setText(QString::number(U.Seed));
    IterEdit.setText(QString::number(U.Iterations));
    GISNumEdit.setText(QString::number(U.GIS_Start_Num));
    PctVaryEdit.setText(QString::number(U.PctToVary));
    SEGTCheckbox.setChecked(U.UseSEGTSlope);
    // Written in the user's number format, the one SEGTSlopeEditExit passes along when it reads
    // the field.
    SEGTSlopeEdit.setText(Q(LocaleGeneral(U.SEGTSlope, 6, 4, UserNumberLocale())));
    SEGTSlopeEdit.setEnabled(U.UseSEGTSlope);
    SEGTSlopeLabel.setEnabled(U.UseSEGTSlope);
    updating_ = false;
}

// The old set-up is freed at once, and the controls still show it until the caller runs
// UpdateScreen. Sim must be set.
void TUncertForm::NewShell() { Sim->UncertSetup = std::make_unique<TQUELM_Uncertainty>(); }

// Flag i stands for entry i of the edited array, found at row i + UncertListHeadingRows. With
// three entries and the second selected, rows 2 to 4 give false, true, false. An empty array gives
// an empty result.
std::vector<bool> TUncertForm::SelectedEntries() const
{
    std::vector<bool> entries;
    for (int row = UncertListHeadingRows; row < DistBox.count(); ++row)
        entries.push_back(DistBox.item(row)->isSelected());
    return entries;
}

void TUncertForm::SelectEntries(const std::vector<bool>& Entries)
{
    // The list returns null for a row past its end, so flags beyond the last entry are skipped.
    for (size_t i = 0; i < Entries.size(); ++i)
        if (QListWidgetItem* item = DistBox.item(static_cast<int>(i) + UncertListHeadingRows))
            item->setSelected(Entries[i]);
}

bool TUncertForm::SaysWhenNothingIsSelected(const std::vector<bool>& Selected) const
{
    if (std::find(Selected.begin(), Selected.end(), true) != Selected.end()) return true;
    ShowError(NoSelectionMessage);
    return false;
}

bool TUncertForm::EditWithEditor(std::unique_ptr<TInputDist>& Dist)
{
    // Without an editor the answer is false, as for an edit not accepted, so that adding and
    // copying then leave the list alone.
    return DistributionForm && RunEditor(*DistributionForm, Dist, Setup());
}

void TUncertForm::AddDistClick()
{
    if (!Sim || !SelInput) return;
    // The picker is prepared anew at each use, before it is shown, since the mode and the sites
    // may differ from the last time.
    SelInput->ShowSiteBox(!SensMode);
    if (!SensMode) SelInput->SetSiteChoices(UncertSiteChoices(Sim->Site));
    SelInput->OfferParameters(&Sim->UncertModel);
    if (!RunSelection(*SelInput)) return;
    const std::vector<int32_t> positions = SelInput->SelectedPositions();
    if (positions.empty()) {
        ShowError(NoSelectionMessage);
        return;
    }
    const int32_t s = SelInput->SiteIndex();
    TQUELM_Uncertainty& U = Setup();
    for (const int32_t p : positions) {
        // List positions count from 0 and parameter numbers from 1: position 0 is parameter 1,
        // position 50 is parameter 51.
        const int32_t k = p + 1;
        if (SensMode) {
            // A refused or already listed parameter does not end the loop; the rest of the choice
            // is still added.
            switch (AddSensParam(U, k, &Sim->UncertModel)) {
                case SensAddResult::SpatialRefused: ShowError(SpatialParamMessage); break;
                case SensAddResult::Added: UpdateScreen(); break;
                case SensAddResult::AlreadyListed: break;
            }
            continue;
        }
        // An empty site box has index -1, which max turns into 0, all subsites; index 2, subsite
        // 1, stays 2. A duplicate is passed over without a message and without opening the editor.
        if (UncertAddIsDuplicate(U, k, std::max(s, 0))) continue;
        std::unique_ptr<TInputDist> d = NewUncertDist(k, std::max(s, 0), &Sim->UncertModel);
        // The new distribution stays outside the array until the editor accepts it, so a cancelled
        // one leaves no trace and the next parameter follows. The refresh shows each addition
        // before the next editor opens.
        if (EditWithEditor(d)) {
            Setup().DistArray.push_back(std::move(d));
            UpdateScreen();
        }
    }
}

void TUncertForm::EditDistClick()
{
    if (!Sim || SensMode) return;
    const std::vector<bool> selected = SelectedEntries();
    if (!SaysWhenNothingIsSelected(selected)) return;
    // The selected distributions are edited one after the other, in their places in the array. The
    // flags were taken from the list, so the index is checked against the array as well.
    for (size_t i = 0; i < selected.size(); ++i)
        if (selected[i] && i < Setup().DistArray.size()) EditWithEditor(Setup().DistArray[i]);
    UpdateScreen();
}

void TUncertForm::CopyButtonClick()
{
    if (!Sim || SensMode) return;
    const std::vector<bool> selected = SelectedEntries();
    if (!SaysWhenNothingIsSelected(selected)) return;
    // Copies go to the end, so the selected positions still name the originals.
    for (size_t i = 0; i < selected.size(); ++i) {
        if (!selected[i] || i >= Setup().DistArray.size()) continue;
        std::unique_ptr<TInputDist> copy = CopyDist(*Setup().DistArray[i]);
        // The flags were collected before the first copy was added, so the loop does not reach the
        // copies themselves. The entry is looked up by index each time, as push_back may move the
        // array's storage.
        if (EditWithEditor(copy)) Setup().DistArray.push_back(std::move(copy));
    }
    UpdateScreen();
}

void TUncertForm::RemoveDistClick()
{
    if (!Sim) return;
    const std::vector<bool> selected = SelectedEntries();
    if (!SaysWhenNothingIsSelected(selected)) return;
    if (SensMode)
        RemoveSelected(Setup().SensArray, selected);
    else
        RemoveSelected(Setup().DistArray, selected);
    UpdateScreen();
}

void TUncertForm::UpBtnClick() { MoveSelected(true); }

void TUncertForm::DownBtnClick() { MoveSelected(false); }

void TUncertForm::MoveSelected(bool Up)
{
    if (!Sim) return;
    const std::vector<bool> selected = SelectedEntries();
    // A generic lambda, because the two arrays hold different types of entry.
    const auto move = [&](auto& entries) {
        return Up ? MoveSelectedUp(entries, selected) : MoveSelectedDown(entries, selected);
    };
    const std::vector<bool> moved = SensMode ? move(Setup().SensArray) : move(Setup().DistArray);
    UpdateScreen();
    // UpdateScreen has just rebuilt the list without a selection. Selecting the entries at their
    // new places lets the user press the button again to move them further: with B selected in A,
    // B, C, one step up gives B, A, C with the first row selected.
    SelectEntries(moved);
}

void TUncertForm::UseSeedBoxClick()
{
    // Serves both radio buttons, as the state of one tells that of the other. Without a simulation
    // only the seed field is switched.
    SeedLabel.setEnabled(UseSeedBox.isChecked());
    SeedEdit.setEnabled(UseSeedBox.isChecked());
    if (Sim) Setup().UseSeed = UseSeedBox.isChecked();
}

void TUncertForm::ConvInt(QLineEdit* Sender)
{
    if (!Sim || updating_) return;
    // The field is told by its address, and whatever is not one of the first three counts as the
    // percentage. A further field connected to this handler needs a branch of its own.
    const RunSetting which = Sender == &IterEdit      ? RunSetting::Iterations
                             : Sender == &SeedEdit    ? RunSetting::Seed
                             : Sender == &GISNumEdit  ? RunSetting::GISStartNum
                                                      : RunSetting::PctToVary;
    const std::string message = EditRunSetting(Setup(), which, Sender->text().toStdString(), UserNumberLocale());
    if (!message.empty()) ShowError(message);
    // Puts the values the set-up now holds back into the fields, so what was typed does not stay
    // on display if it was not taken over.
    UpdateScreen();
}

void TUncertForm::SEGTCheckboxClick()
{
    if (!Sim) return;
    Setup().UseSEGTSlope = SEGTCheckbox.isChecked();
    // The refresh also enables or disables the slope field and its label.
    UpdateScreen();
}

void TUncertForm::SEGTSlopeEditExit()
{
    if (!Sim || updating_) return;
    const std::string message = EditSEGTSlope(Setup(), SEGTSlopeEdit.text().toStdString(), UserNumberLocale());
    if (!message.empty()) ShowError(message);
    UpdateScreen();
}

void TUncertForm::HelpButtonClick() { ShowHelp(SensMode ? HelpId::SensitivitySetup : HelpId::UncertaintySetup); }

void TUncertForm::ExportExcelButtonClick()
{
    // Only the uncertainty list can be exported; in sensitivity mode the button is hidden as well.
    if (!Sim || SensMode) return;
    SaveFileRequest request;
    request.Title = "Please Specify an Excel File into which to Save this Table:";
    request.Filter = "Excel files (*.xlsx)|*.xlsx|All files (*.*)|*.*";
    request.DefaultSuffix = "xlsx";
    request.PromptOverwrite = true;
    const auto answer = Chooser().SaveFile(this, request);
    if (!answer) return;
    // The workbook replaces an existing file only once it is written whole;
    // a file the user may not change is refused before anything is written.
    const QFileInfo existing(Q(answer->FileName));
    if (existing.exists() && !existing.isWritable()) {
        ShowError("Cannot gain exclusive access to the file to overwrite it.");
        return;
    }
    try {
        ExportUncertList(Setup(), Sim->Site, answer->FileName);
    } catch (const QuelmError& e) {
        ShowError(e.what());
    }
    UpdateScreen();
}

void TUncertForm::SaveShell()
{
    // Writes to ShellPath, which the caller must have set. A QuelmError is shown and the window
    // stays open with the set-up as it is; other exceptions pass through.
    try {
        SaveUncertShell(ShellPath, Setup());
    } catch (const QuelmError& e) {
        ShowError(e.what());
    }
}

void TUncertForm::LoadShell()
{
    try {
        // The old set-up is replaced only after the file has been read in full. If reading throws,
        // NewShell installs the defaults, so the former entries are gone in either case. Callers
        // check Sim first.
        Sim->UncertSetup = LoadUncertShell(ShellPath, &Sim->UncertModel);
    } catch (const QuelmError& e) {
        ShowError(e.what());
        NewShell();
    }
    UpdateScreen();
}

void TUncertForm::Load1Click()
{
    if (!Sim) return;
    OpenFileRequest request;
    request.Title = "Select Shell File to Load";
    request.Filter = UncertShellOpenFilter;
    const auto name = Chooser().OpenFile(this, request);
    if (!name) return;
    ShellPath = *name;
    LoadShell();
}

void TUncertForm::SaveAs1Click()
{
    if (!Sim) return;
    SaveFileRequest request;
    request.Title = "Select Shell File to Save";
    request.Filter = UncertShellSaveFilter;
    request.PromptOverwrite = true;
    const auto answer = Chooser().SaveFile(this, request);
    if (!answer) return;
    ShellPath = ReplaceExtension(answer->FileName, ".txt");
    SaveShell();
}

void TUncertForm::Close1Click()
{
    if (!Sim) return;
    const MsgAnswer a =
        Messages().Ask(MsgKind::Confirmation, "Save Shell before Closing?", MsgButtons::YesNoCancel, MsgAnswer::Cancel);
    // Cancel, which is also the answer passed as the default, leaves the set-up and the display as
    // they are.
    if (a == MsgAnswer::Cancel) return;
    if (a == MsgAnswer::Yes) SaveAs1Click();
    NewShell();
    UpdateScreen();
}

bool TUncertForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // Handles key presses in the list only. Returning true ends the event, so neither the list nor
    // the dialog acts on the key as well; Enter is swallowed in sensitivity mode too, where there
    // is nothing to edit.
    if (Watched == &DistBox && Event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(Event)->key()) {
            case Qt::Key_Insert: AddDistClick(); return true;
            case Qt::Key_Delete: RemoveDistClick(); return true;
            // Qt tells the main Enter key, Key_Return, from the one on the keypad, Key_Enter.
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (!SensMode) EditDistClick();
                return true;
            default: break;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

}  // namespace quelm
