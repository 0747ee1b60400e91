/*
 * Edits a simulation's salinity rules in a modal window, one rule at a time. EditRules takes a
 * byte snapshot of the list, ShowOn binds the list and fills the category boxes, and UpdateScreen
 * copies the rule at RuleShowing into the controls. The handlers then write straight into the rule
 * that Shown returns. IsUpdating and the signal blockers keep a refill from coming back as a
 * user's edit. SS has to be set before EditRules, since the category names and the tide choice
 * depend on it.
 */
#include "shell/sal_rule_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/item_stream.h"
#include "core/salinity_rules.h"
#include "core/shared_routines.h"
#include "core/stream.h"
#include "core/user_messages.h"
#include "engine/model_snapshot.h"
#include "engine/simulation.h"
#include "platform/qt/locale_numbers.h"
#include "shell/editor_questions.h"
#include "shell/help_file.h"
#include "shell/help_topics.h"

namespace quelm {

TSalRuleForm::TSalRuleForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("SalRuleForm");
    setWindowTitle("Edit Salinity Rules");
    setModal(true);
    BuildControls();
}

TSalRuleForm::~TSalRuleForm() = default;

void TSalRuleForm::BuildControls()
{
    for (auto [w, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {&RuleLabel, "RuleLabel"},   {&RuleBox, "RuleBox"},     {&NewButton, "NewButton"},
             {&DelButt, "DelButt"},       {&FromLabel, "FromLabel"}, {&FromBox, "FromBox"},
             {&GreaterThanBox, "GreaterThanBox"}, {&Label2, "Label2"}, {&PPTEdit, "PPTEdit"},
             {&Label5, "Label5"},         {&TideBox, "TideBox"},     {&Label4, "Label4"},
             {&ToBox, "ToBox"},           {&NotesLabel, "NotesLabel"}, {&NotesEdit, "NotesEdit"},
             {&OKBtn, "OKBtn"},           {&CancelBtn, "CancelBtn"}, {&HelpButton, "HelpButton"}})
        w->setObjectName(name);

    RuleLabel.setText("Select Rule:");
    RuleLabel.setBuddy(&RuleBox);
    NewButton.setText("New");
    DelButt.setText("Delete");
    FromLabel.setText("When Category");
    FromLabel.setBuddy(&FromBox);
    GreaterThanBox.addItems({"Exceeds", "Is Less Than"});
    Label2.setText("                     Salinity (ppt)");
    Label2.setBuddy(&PPTEdit);
    Label5.setText("at tide");
    Label5.setBuddy(&TideBox);
    TideBox.addItems({"MLLW", "MTL", "MHHW", "30 day"});
    Label4.setText("Convert to Category");
    Label4.setBuddy(&ToBox);
    NotesLabel.setText("Notes:");
    NotesLabel.setBuddy(&NotesEdit);
    OKBtn.setText("OK");
    CancelBtn.setText("Cancel");
    HelpButton.setText("?");
    HelpButton.setToolTip("Context Sensitive Help");
    HelpButton.setFixedWidth(32);
    // A longer note could not go into a simulation file.
    NotesEdit.setMaxLength(MaxBinaryStringLength);
    // Qt lets Enter press an auto-default button of a dialog; with that off, Enter in the salinity
    // box ends the entry and does not close the window or add a rule.
    for (QPushButton* b : {&NewButton, &DelButt, &OKBtn, &CancelBtn, &HelpButton}) {
        b->setAutoDefault(false);
        QFont bold = b->font();
        bold.setBold(true);
        b->setFont(bold);
    }
    for (QComboBox* box : {&FromBox, &ToBox}) box->setMinimumContentsLength(24);
    RuleBox.setMinimumContentsLength(40);

    auto* top = new QHBoxLayout;
    top->addWidget(&RuleLabel);
    top->addWidget(&RuleBox, 1);
    top->addWidget(&NewButton);
    top->addWidget(&DelButt);

    auto* rule = new QGridLayout;
    rule->addWidget(&FromLabel, 0, 0);
    rule->addWidget(&FromBox, 0, 1, 1, 3);
    rule->addWidget(&GreaterThanBox, 1, 0);
    rule->addWidget(&Label2, 1, 1);
    rule->addWidget(&PPTEdit, 1, 2);
    rule->addWidget(&Label5, 2, 1);
    rule->addWidget(&TideBox, 2, 2);
    rule->addWidget(&Label4, 3, 0);
    rule->addWidget(&ToBox, 3, 1, 1, 3);
    rule->addWidget(&NotesLabel, 4, 0);
    rule->addWidget(&NotesEdit, 4, 1, 1, 3);
    rule->setColumnStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(&HelpButton);
    buttons->addStretch(1);
    buttons->addWidget(&OKBtn);
    buttons->addWidget(&CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(rule);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(&NewButton, &QPushButton::clicked, this, [this] { NewButtonClick(); });
    connect(&DelButt, &QPushButton::clicked, this, [this] { DelButtClick(); });
    // activated reports a choice by the user and not a setCurrentIndex, so filling the boxes from
    // code does not run these handlers.
    connect(&RuleBox, &QComboBox::activated, this, [this](int i) { RuleBoxChange(i); });
    connect(&FromBox, &QComboBox::activated, this, [this](int i) { FromBoxChange(i); });
    connect(&ToBox, &QComboBox::activated, this, [this](int i) { ToBoxChange(i); });
    connect(&GreaterThanBox, &QComboBox::activated, this, [this](int i) { GreaterThanBoxChange(i); });
    connect(&TideBox, &QComboBox::activated, this, [this](int i) { TideBoxChange(i); });
    connect(&PPTEdit, &QLineEdit::editingFinished, this, [this] { PPTEditExit(); });
    connect(&NotesEdit, &QLineEdit::textChanged, this, [this] { NotesEditChange(); });
    connect(&OKBtn, &QPushButton::clicked, this, [this] { accept(); });
    connect(&CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(&HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
}

int32_t TSalRuleForm::NumRules() const { return SalRules ? SalRules->NRules() : 0; }

// Returns null when RuleShowing lies outside the list: index 0 of an empty list, or -1 after the
// last rule was deleted. The pointer leads into the list's own storage, so adding or deleting a
// rule can invalidate it; fetch it anew instead of keeping it.
TSalinityRule* TSalRuleForm::Shown()
{
    if (RuleShowing < 0 || RuleShowing >= NumRules()) return nullptr;
    return &SalRules->Rules[static_cast<size_t>(RuleShowing)];
}

// A negative index is tested first, so it gets a name even without a simulation. With 20
// categories, 19 is the last index that has a name and 20 reads as invalid.
std::string TSalRuleForm::CategoryName(int32_t Cat) const
{
    if (Cat < 0) return SS ? SS->Categories.BlankCat.TextName : std::string("Blank");
    if (!SS || Cat >= SS->Categories.NCats()) return "(invalid category " + std::to_string(Cat) + ")";
    return SS->Categories.GetCat(Cat).TextName;
}

// Threshold, comparison and tide are left out, so changing them needs no rebuild of the rule list.
std::string TSalRuleForm::RuleLine(const TSalinityRule& R) const
{
    return CategoryName(R.FromCat) + " to " + CategoryName(R.ToCat);
}

// The category boxes are filled in the order of Categories.Cats, so a position in a box is the
// category index that FromBoxChange and ToBoxChange store. Sorting or filtering the entries would
// break that.
void TSalRuleForm::ShowOn(TSalinityRules& SRs)
{
    SalRules = &SRs;
    RuleShowing = 0;
    {
        const QSignalBlocker blockFrom(FromBox), blockTo(ToBox);
        FromBox.clear();
        ToBox.clear();
        if (SS)
            for (const TCategory& c : SS->Categories.Cats) {
                FromBox.addItem(QString::fromStdString(c.TextName));
                ToBox.addItem(QString::fromStdString(c.TextName));
            }
    }
    UpdateScreen();
}

// The handlers change SRs itself while exec runs, so undoing means loading the snapshot back into
// it. SalRules and SaveStream are dropped on both ways out, so no pointer to the caller's list
// stays behind.
void TSalRuleForm::EditRules(TSalinityRules& SRs)
{
    SalRules = &SRs;
    SaveStream = std::make_unique<TMemoryStream>();
    try {
        ItemStreamScope scope(*SaveStream);
        SRs.Store(SaveStream.get());
    } catch (const QuelmError& e) {
        // Without a snapshot Cancel could not undo the edits.
        ShowError(e.what());
        SaveStream.reset();
        SalRules = nullptr;
        return;
    }
    const std::vector<uint8_t> before = SaveStream->Bytes();
    ShowOn(SRs);
    // Storing left the position at the end of the data; Load has to read from the start.
    SaveStream->SetPosition(0);
    if (exec() != QDialog::Accepted) {
        try {
            ItemStreamScope scope(*SaveStream);
            SRs.Load(VersionNum, SaveStream.get());
        } catch (const QuelmError& e) {
            ShowError(e.what());
        }
    }
    // Comparing the stored bytes means that a value changed and then changed back does not mark
    // the simulation. Changed is set here but not cleared, since earlier edits may have set it.
    if (SS && SalRuleBytes(SRs) != before) SS->Changed = true;
    SaveStream.reset();
    SalRules = nullptr;
}

void TSalRuleForm::UpdateScreen()
{
    {
        const QSignalBlocker block(RuleBox);
        RuleBox.clear();
        for (int32_t i = 0; i < NumRules(); ++i)
            RuleBox.addItem(QString::fromStdString(RuleLine(SalRules->Rules[static_cast<size_t>(i)])));
    }
    TSalinityRule* r = Shown();
    for (QWidget* w : std::initializer_list<QWidget*>{&NotesEdit, &PPTEdit, &RuleBox, &FromBox, &ToBox})
        w->setEnabled(r != nullptr);
    if (!r) return;
    {
        const QSignalBlocker block(RuleBox);
        RuleBox.setCurrentIndex(RuleShowing);
    }
    // A salinity input file has one level only: the rule compares with it.
    const bool tideChoosable = !SS || Trim(SS->SalFileN).empty();
    Label5.setVisible(tideChoosable);
    TideBox.setVisible(tideChoosable);

    // The blockers silence the combo boxes but not the line edits: setText on NotesEdit sends
    // textChanged, and without this flag NotesEditChange would write to the rule while it is being
    // shown.
    IsUpdating = true;
    const QSignalBlocker blockFrom(FromBox), blockTo(ToBox), blockTide(TideBox), blockCompare(GreaterThanBox);
    const int32_t nCats = FromBox.count();
    // A category the list does not hold (or none) shows no selection; the
    // rule keeps its index until the user picks a category.
    FromBox.setCurrentIndex(r->FromCat >= 0 && r->FromCat < nCats ? r->FromCat : -1);
    PPTEdit.setText(LocaleNumber(r->SalinityLevel));
    ToBox.setCurrentIndex(r->ToCat >= 0 && r->ToCat < nCats ? r->ToCat : -1);
    // The tide is stored from 1 while the box counts from 0, so 4 selects index 3, "30 day". A
    // value outside 1 to 4 shows no selection and stays in the rule.
    if (tideChoosable) {
        TideBox.setCurrentIndex(r->SalinityTide >= 1 && r->SalinityTide <= 4 ? r->SalinityTide - 1 : -1);
    } else {
        TideBox.setCurrentIndex(0);
        r->SalinityTide = 1;
    }
    GreaterThanBox.setCurrentIndex(r->GreaterThan ? 0 : 1);
    // setText moves the cursor to the end and clears the undo history, so an unchanged text is
    // left alone.
    const QString notes = QString::fromStdString(r->Descript);
    if (NotesEdit.text() != notes) NotesEdit.setText(notes);
    IsUpdating = false;
}

void TSalRuleForm::NewButtonClick()
{
    if (!SalRules) return;
    SalRules->Rules.emplace_back();
    RuleShowing = NumRules() - 1;
    UpdateScreen();
}

// Afterwards the last rule is shown, not the neighbour of the deleted one: of five rules, deleting
// index 1 leaves index 3 showing. Deleting the sole rule gives -1, for which Shown returns null.
void TSalRuleForm::DelButtClick()
{
    const TSalinityRule* r = Shown();
    if (!r) return;
    if (Messages().Ask(MsgKind::Confirmation, "Delete Rule " + RuleLine(*r) + "?", MsgButtons::YesNo,
                       MsgAnswer::No) != MsgAnswer::Yes)
        return;
    SalRules->Rules.erase(SalRules->Rules.begin() + RuleShowing);
    RuleShowing = NumRules() - 1;
    UpdateScreen();
}

void TSalRuleForm::RuleBoxChange(int Index)
{
    if (Index < 0 || Index >= NumRules()) return;
    RuleShowing = Index;
    UpdateScreen();
}

// The category is part of the rule's line in the rule list, so the screen is rebuilt after the
// change.
void TSalRuleForm::FromBoxChange(int Index)
{
    TSalinityRule* r = Shown();
    if (!r || IsUpdating || Index < 0) return;
    r->FromCat = Index;
    UpdateScreen();
}

void TSalRuleForm::ToBoxChange(int Index)
{
    TSalinityRule* r = Shown();
    if (!r || IsUpdating || Index < 0) return;
    r->ToCat = Index;
    UpdateScreen();
}

void TSalRuleForm::GreaterThanBoxChange(int Index)
{
    TSalinityRule* r = Shown();
    if (!r || IsUpdating) return;
    r->GreaterThan = Index == 0;
}

// Reverses the mapping of UpdateScreen: index 1, "MTL", is stored as 2.
void TSalRuleForm::TideBoxChange(int Index)
{
    TSalinityRule* r = Shown();
    if (!r || IsUpdating || Index < 0) return;
    r->SalinityTide = Index + 1;
}

// Text that does not parse leaves the rule as it was, and UpdateScreen then puts the stored number
// back in the box.
void TSalRuleForm::PPTEditExit()
{
    TSalinityRule* r = Shown();
    if (!r || IsUpdating) return;
    if (const auto v = ReadLocaleNumber(PPTEdit.text()))
        r->SalinityLevel = *v;
    else
        Messages().Show(MsgKind::Error, "Incorrect Numerical Format Entered");
    UpdateScreen();
}

void TSalRuleForm::NotesEditChange()
{
    TSalinityRule* r = Shown();
    if (!r || IsUpdating) return;
    r->Descript = NotesEdit.text().toStdString();
}

// Nothing is undone here: EditRules loads the snapshot when exec returns anything but Accepted.
void TSalRuleForm::CancelBtnClick()
{
    CancelAllChanges(*this);
}

void TSalRuleForm::HelpButtonClick() { ShowHelp(HelpId::SalinityRules); }

}  // namespace quelm
