#pragma once
// "Select Parameter to Distribute": the modal picker of the parameters to add
// to an uncertainty or sensitivity set-up, and, for an uncertainty set-up, of
// the site the new distributions pertain to. The set-up window prepares the
// site box and the parameters on offer, shows it and reads the choices; the
// selection stays from one use to the next.
#include <cstdint>
#include <string>
#include <vector>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace quelm {

class TUncertModel;

class TSelInput final : public QDialog {
    Q_OBJECT
public:
    explicit TSelInput(QWidget* parent = nullptr);

    // Offers only the parameters that have a model value in Model to vary:
    // the reserved numbers 23 to 25 (blank rows) and the sea-level rise
    // without custom values cannot be chosen (a tip says why), and a choice
    // of them left from an earlier use is dropped.
    void OfferParameters(TUncertModel* Model);
    // Refills the site box with Choices and selects the first.
    void SetSiteChoices(const std::vector<std::string>& Choices);
    void ShowSiteBox(bool Show);

    // The chosen list positions, ascending (position p is parameter p + 1).
    std::vector<int32_t> SelectedPositions() const;
    // The chosen site: 0 all subsites, 1 the global site, n + 1 subsite n.
    int32_t SiteIndex() const { return SubsiteBox.currentIndex(); }

    // The 51 parameter names in number order.
    QListWidget ListBox1;
    QComboBox SubsiteBox;
    QPushButton OKBtn{"&OK"};
    QPushButton CancelBtn{"Cancel"};
};

}  // namespace quelm
