#pragma once
// "Copy Results Image": how the elevation histogram copies its chart, as a
// bitmap (BmpButt) or as an enhanced metafile. OK closes with 1, Cancel (and
// the close box or Escape) with 2.
#include <QDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace quelm {

class TCopyClipbd final : public QDialog {
    Q_OBJECT
public:
    explicit TCopyClipbd(QWidget* parent = nullptr);
    void reject() override;

    QGroupBox GroupBox1;
    QRadioButton BmpButt{"Copy to clipboard as a bitmap"};
    QRadioButton EmfButt{"Copy as a Windows Enhanced Meta File"};
    QPushButton OKButton{"OK"};
    QPushButton CancelButton{"Cancel"};

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace quelm
