#pragma once
// "Wind Rose Data Entry": the site's wind climate, how often the wind blows
// from each of 16 directions in each of 7 speed classes, in a table with the
// direction and class totals and the drawn wind rose. The window edits a copy;
// OK writes it back into the simulation (marking it changed when it differs)
// and Cancel leaves the simulation as it was.
#include <array>
#include <cstdint>
#include <string>

#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "core/wind_rose.h"
#include "platform/qt/edit_grid.h"

namespace quelm {

class TQUELM_Simulation;

// The rose of Rose drawn on a picture of Size, on Background: the white
// circle and the bands of every direction, each class in its colour of the
// blue-to-red ramp.
QImage RosePicture(const TWindRose& Rose, QSize Size, QColor Background = Qt::white);
// The colour of speed class s (1 to 7) in the rose and its legend.
QColor WindClassColour(int32_t s);

// The picture control: it draws the rose of the rose it is given at its size.
class TRoseImage final : public QWidget {
public:
    explicit TRoseImage(const TWindRose& Rose, QWidget* parent = nullptr) : QWidget(parent), rose_(Rose) {}
    QSize sizeHint() const override { return {280, 280}; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    const TWindRose& rose_;
};

class TWindForm final : public QDialog {
    Q_OBJECT
public:
    explicit TWindForm(QWidget* parent = nullptr);
    ~TWindForm() override;

    // Shows the window modally on PSS's wind rose. OK stores the edited rose
    // and marks the simulation changed when the rose differs from before.
    void EditWindRose(TQUELM_Simulation& PSS);
    // Refills the table and its totals from EditRose and redraws the rose.
    void UpdateScreen();

    // Handlers, public so that tests can drive them as the user does; rows
    // and columns as the table shows them (row 1, column 1 the first value).
    void RoseGridSetEditText(int32_t Row, int32_t Col, const QString& Value);
    void RoseGridSelectCell(int32_t Row, int32_t Col);
    void RoseGridExit();
    void PasteKey();  // Ctrl+V
    void OKBtnClick();
    void CancelBtnClick();

    // The rose being edited.
    TWindRose EditRose{};
    // The text typed into the cell EditRow, EditCol; "~" (and -1, -1) while
    // nothing is pending.
    std::string ValStr = "~";
    int32_t EditRow = -1, EditCol = -1;
    // The largest direction total of the last refresh.
    double RowMax = -1;

    TEditGrid RoseGrid;
    TRoseImage Image1{EditRose};
    QLabel NLabel;
    std::array<QFrame, NumWindClasses> Swatches;
    std::array<QLabel, NumWindClasses> SwatchLabels;
    QLabel NoteLabel;
    QPushButton OKBtn, CancelBtn;

private:
    void BuildControls();
    void CommitCell(int32_t Row, int32_t Col, const std::string& Text);

    TQUELM_Simulation* SS = nullptr;
};

// The program's one wind rose editor: the first TWindForm made (the program
// makes it at start-up), for as long as it lives.
TWindForm& WindForm();

}  // namespace quelm
