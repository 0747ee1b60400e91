/*
 * Lets the user pick one or more uncertain parameters and the subsites they pertain to. The
 * constructor fills the list once, with row k - 1 holding parameter k. OfferParameters then
 * disables the rows a model cannot use, and after the dialog is accepted the caller reads the
 * choice through SelectedPositions.
 */
#include "analysis/select_input_form.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/uncert_defn.h"
#include "core/uncert_setup_list.h"

namespace quelm {

TSelInput::TSelInput(QWidget* parent) : QDialog(parent)
{
    setObjectName("SelInput");
    setWindowTitle("Select Parameter to Distribute");
    setModal(true);
    ListBox1.setObjectName("ListBox1");
    SubsiteBox.setObjectName("SubsiteBox");
    OKBtn.setObjectName("OKBtn");
    CancelBtn.setObjectName("CancelBtn");

    ListBox1.setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The list is filled before its minimum size is set, because the size hints are taken from the
    // items.
    for (int32_t k = 1; k <= NUM_UNCERT_PARAMS; ++k)
        ListBox1.addItem(QString::fromStdString(UncertParamName(k)));
    // Room for the names without a scroll bar across, and for a good part of
    // the list.
    ListBox1.setMinimumSize(ListBox1.sizeHintForColumn(0) + 40, 22 * ListBox1.sizeHintForRow(0));
    SubsiteBox.addItem("Pertains to ALL Subsites");
    SubsiteBox.setCurrentIndex(0);
    SubsiteBox.setSizeAdjustPolicy(QComboBox::AdjustToContents);

    OKBtn.setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(&ListBox1, 1);
    layout->addWidget(&SubsiteBox);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(&OKBtn);
    buttons->addWidget(&CancelBtn);
    layout->addLayout(buttons);
    connect(&OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(&CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// Can be called again for another model, since rows that have become available are enabled again
// and lose their tooltip. A refused row is also deselected, so an earlier selection cannot come
// back from SelectedPositions.
void TSelInput::OfferParameters(TUncertModel* Model)
{
    for (int row = 0; row < ListBox1.count(); ++row) {
        QListWidgetItem* item = ListBox1.item(row);
        const std::string reason = ParamUnavailableReason(row + 1, Model);
        if (reason.empty()) {
            item->setFlags(item->flags() | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setToolTip({});
        } else {
            item->setSelected(false);
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            item->setToolTip(QString::fromStdString(reason));
        }
    }
}

void TSelInput::SetSiteChoices(const std::vector<std::string>& Choices)
{
    // Also removes the entry for all subsites added by the constructor, so Choices must bring its
    // own as the first one.
    SubsiteBox.clear();
    for (const std::string& c : Choices) SubsiteBox.addItem(QString::fromStdString(c));
    SubsiteBox.setCurrentIndex(0);
}

void TSelInput::ShowSiteBox(bool Show) { SubsiteBox.setVisible(Show); }

// Returns rows counted from 0 in list order, not in the order of clicking: rows 0 and 4 stand for
// parameters 1 and 5. Empty when nothing is selected.
std::vector<int32_t> TSelInput::SelectedPositions() const
{
    std::vector<int32_t> positions;
    for (int row = 0; row < ListBox1.count(); ++row)
        if (ListBox1.item(row)->isSelected()) positions.push_back(row);
    return positions;
}

}  // namespace quelm
