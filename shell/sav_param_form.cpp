/*
 * Edits the eight coefficients of the SAV probability in a modal window. EditSAVParams copies the
 * caller's record into EditParams, the boxes read and write that copy through Field, and the
 * caller's record is replaced only after OK with a real change. The first form constructed also
 * registers itself as the one that SAVParamForm hands out.
 */
#include "shell/sav_param_form.h"

#include <stdexcept>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/user_messages.h"
#include "platform/qt/locale_numbers.h"
#include "shell/editor_questions.h"

namespace quelm {
namespace {

// Not owned: the constructor sets it and the destructor of the same form clears it.
TSAVParamForm* TheForm = nullptr;

// Has to keep the order of the array in Field, as both are indexed by the box number.
constexpr std::array<const char*, 8> LabelTexts = {"Intercept",        "DEM",
                                                   "DEM Squared",      "DEM Cubed",
                                                   "Distance to MLLW", "Distance to MHHW",
                                                   "Distance to Mouth", "Distance to Mouth Squared"};

}  // namespace

TSAVParamForm& SAVParamForm()
{
    if (!TheForm) throw std::logic_error("The SAV coefficient editor is used before the program made it");
    return *TheForm;
}

TSAVParamForm::TSAVParamForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("SAVParamForm");
    setWindowTitle("Edit Parameters for Probability of SAV");
    setModal(true);
    auto* form = new QFormLayout;
    for (size_t i = 0; i < Edits.size(); ++i) {
        // Gives the names EditA to EditH, next to Label1 to Label8.
        Edits[i].setObjectName(QString("Edit%1").arg(QChar('A' + static_cast<int>(i))));
        Labels[i].setObjectName(QString("Label%1").arg(i + 1));
        Labels[i].setText(LabelTexts[i]);
        Labels[i].setBuddy(&Edits[i]);
        form->addRow(&Labels[i], &Edits[i]);
        QLineEdit* box = &Edits[i];
        connect(box, &QLineEdit::editingFinished, this, [this, box] { EditExit(*box); });
    }
    DefaultsButt.setObjectName("DefaultsButt");
    DefaultsButt.setText("Zero All");
    CancelBtn.setObjectName("CancelBtn");
    CancelBtn.setText("Cancel");
    OKBtn.setObjectName("OKBtn");
    OKBtn.setText("OK");
    for (QPushButton* b : {&DefaultsButt, &CancelBtn, &OKBtn}) b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(&DefaultsButt);
    buttons->addStretch(1);
    buttons->addWidget(&OKBtn);
    buttons->addWidget(&CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setMinimumSize(300, 400);
    resize(340, 400);

    connect(&DefaultsButt, &QPushButton::clicked, this, [this] { DefaultsButtClick(); });
    connect(&CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(&OKBtn, &QPushButton::clicked, this, [this] { accept(); });
    if (!TheForm) TheForm = this;
}

TSAVParamForm::~TSAVParamForm()
{
    // A box that loses the focus while it is being destroyed could still send editingFinished, and
    // EditExit would then run on a form already partly gone.
    for (QLineEdit& e : Edits) e.disconnect(this);
    if (TheForm == this) TheForm = nullptr;
}

// Maps a box number to its coefficient in the working copy, so 3 is C_DEM3, labelled "DEM Cubed".
// An index above 7 makes at() throw.
double& TSAVParamForm::Field(size_t i)
{
    std::array<double*, 8> fields = {&EditParams.Intcpt,   &EditParams.C_DEM,    &EditParams.C_DEM2,
                                     &EditParams.C_DEM3,   &EditParams.C_D2MLLW, &EditParams.C_D2MHHW,
                                     &EditParams.C_D2M,    &EditParams.C_D2M2};
    return *fields.at(i);
}

// Returns true only if OK was pressed and the copy differs from the original; otherwise SAVParams
// is left untouched.
bool TSAVParamForm::EditSAVParams(SAVParamsRec& SAVParams)
{
    EditParams = SAVParams;
    UpdateScreen();
    if (exec() != QDialog::Accepted || EditParams == SAVParams) return false;
    SAVParams = EditParams;
    return true;
}

void TSAVParamForm::EditSAVParams(TQUELM_Simulation& SS)
{
    if (EditSAVParams(SS.SAVParams)) SS.Changed = true;
}

void TSAVParamForm::UpdateScreen()
{
    for (size_t i = 0; i < Edits.size(); ++i) {
        const QSignalBlocker block(Edits[i]);
        Edits[i].setText(LocaleNumber(Field(i)));
    }
}

void TSAVParamForm::EditExit(QLineEdit& Box)
{
    // The error box takes the focus from the box, which would report leaving it again.
    if (exiting_) return;
    exiting_ = true;
    // Edits is one contiguous array, so the distance from its start is the box number.
    const auto index = static_cast<size_t>(&Box - Edits.data());
    if (const auto v = ReadLocaleNumber(Box.text()))
        Field(index) = *v;
    else
        Messages().Show(MsgKind::Error, "Incorrect Numerical Format Entered");
    // Refills all boxes from EditParams, so a rejected entry gives way to the last valid number.
    UpdateScreen();
    exiting_ = false;
}

// Resets the working copy alone, so Cancel still leaves the caller's coefficients as they were.
void TSAVParamForm::DefaultsButtClick()
{
    EditParams = SAVParamsRec{};
    UpdateScreen();
}

void TSAVParamForm::CancelBtnClick()
{
    CancelAllChanges(*this);
}

}  // namespace quelm
