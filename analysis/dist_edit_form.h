#pragma once
// "Distribution Information": the modal editor of one uncertain parameter.
// It works on a copy of the entry: the user names it, picks the site it
// pertains to, the kind of distribution and its parameters, and sees the
// probability or cumulative chart of the multiplier, or, for the two
// elevation-error parameters, a preview of a spatially correlated error map
// in the colour ramp of the map window. OK puts the copy in place of the
// entry; Cancel drops it.
//
// What it shows is computed in core/dist_chart.h and drawn by the chart layer
// (platform/qt/chart_view.h); the preview map is built by
// engine/uncert_map.h on the worker threads, with the progress window's halt
// button.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextEdit>

#include "core/dist_chart.h"

namespace quelm {

class TInputDist;
class TQUELM_Uncertainty;
class TChartView;

// The preview of error map Map (Rows x Cols, row-major) as a picture of
// Cols x Rows pixels: cell (r, c) at pixel (c + 1, r + 1) in the colour
// ramp from -1.5 x RMSE (blue) to 1.5 x RMSE (red); the pixels of the last
// row and column fall outside and are skipped, and the first row and column
// stay white.
QImage ErrorMapPicture(const std::vector<float>& Map, int Rows, int Cols, double RMSE);
// The map value under pixel (X, Y) of that picture; nothing outside the map.
std::optional<float> ErrorMapValueAt(const std::vector<float>& Map, int Rows, int Cols, int X, int Y);

// A picture that reports where the pointer moves over it.
class PreviewImage final : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void pointerMoved(QPoint Pixel);

protected:
    void mouseMoveEvent(QMouseEvent* Event) override;
};

class TDistributionForm final : public QDialog {
    Q_OBJECT
public:
    explicit TDistributionForm(QWidget* parent = nullptr);
    ~TDistributionForm() override;

    // Shows the editor modally on InDist; the preview map works on Setup,
    // whose map slot it used is emptied afterwards. True on OK, when InDist
    // holds the edited copy; on Cancel InDist is as it was.
    bool EditTheDist(std::unique_ptr<TInputDist>& InDist, TQUELM_Uncertainty& Setup);
    // The two halves of EditTheDist around the modal loop, for tests.
    void BeginEdit(std::unique_ptr<TInputDist>& InDist, TQUELM_Uncertainty& Setup);
    bool FinishEdit(bool Accepted);

    // The site choices (filled by the set-up window).
    void SetSiteChoices(const std::vector<std::string>& Choices);

    void UpdateScreen();
    void DrawElevUncert();

    // Handlers, public so that tests drive them as the user does.
    void VerifyNumber(QLineEdit* Sender);
    void TypeButtonClick();
    void ChartKindClick();
    void SubsiteBoxChosen(int Index);
    void NameUnitsChange(const QString& Text);
    void OKBtnClick();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void ChartPointClicked(int Point);
    void ImageMouseMove(QPoint Pixel);

    // The working copy; null outside an edit.
    TInputDist* TempDist() const { return tempDist_.get(); }
    // The chart shown last (empty when none).
    const DistChartData& ChartData() const { return chartData_; }
    // The values of the map previewed last, PreviewRows x PreviewCols.
    const std::vector<float>& PreviewValues() const { return preview_; }

    TInputDist* TheDist = nullptr;
    bool Changed = false;
    double LastParm1 = -99, LastParm2 = -99;
    double Interval = 0;
    int32_t ZMap = 1;
    // The increments the user asked for on the two chart axes; 0 automatic.
    double XIncrement = 0, YIncrement = 0;
    // The size of the preview picture, and so of its map.
    int PreviewRows = 240, PreviewCols = 320;
    // The error maps built for the preview so far.
    int MapsMade = 0;

    QLabel Label1{"Enter Parameter Name and Units:"};
    QLineEdit NameUnits;
    QTextEdit Memo1;
    QComboBox SubsiteBox;
    QWidget panel2, Panel3, Panel4;
    QLabel Label2{"Distribution Type:"};
    QRadioButton TriButton{"Triangular"}, UniButton{"Uniform"}, NormButton{"Normal"}, LogNormButton{"Lognormal"},
        ElevUncertButton{"Elevation Uncert."};
    QLabel Label3{"Distribution Parameters:"};
    QLabel p1label, p2label, p3label, p4label;
    QLineEdit Parm1Edit, Parm2Edit, Parm3Edit, Parm4Edit;
    QRadioButton ProbButton{"Probability"}, CumuButton{"Cumulative Distribution"};
    // The graph's place: the chart, the preview or the error panel in front.
    QStackedWidget GraphStack;
    TChartView* Chart1 = nullptr;
    QWidget ImagePanel, ErrorPanel;
    PreviewImage Image1;
    QLabel ErrorTitle{"Parameter Error:"};
    QLabel Label5{"No Graph is Possible."};
    QLabel ErrorDetail;  // why, under the panel's headline
    QLabel unitx{"X Axis Units"}, YLabel{"Y Axis Units"};
    QLineEdit UnitXEdit{"Auto"}, UnitYEdit{"Auto"};
    QPushButton Button2{"&Update Graph"}, Button3{"Update Graph"}, Button1{"&Copy to Clipboard"};
    QWidget ElevLegendPanel;
    QLabel Label8{"Elevation Map Legend"};
    QLabel ElevMin, ElevMax;
    QLabel PointEstimateLabel{"Point Estimate  [2.5% .. 97.5%]:"};
    QLabel PointEst;
    QLabel IsMultLabel{"Distribution Shown Above is MULTIPLIER on Point Estimate(s)"};
    QLabel NotMultLabel{"Map shown above is NOT a multiplier."};
    QLabel IterLabel;
    QLabel ErrorLabel{"Elev Error = "};
    QPushButton OKBtn{"&OK"}, CancelBtn{"Cancel"};

private:
    void BuildControls();
    void ShowErrorPanel(const std::string& Headline, const std::string& Detail);
    void DrawChart();
    std::unique_ptr<TInputDist> tempDist_;
    std::unique_ptr<TInputDist>* pending_ = nullptr;  // the entry being edited
    TQUELM_Uncertainty* setup_ = nullptr;
    DistChartData chartData_;
    std::vector<float> preview_;
    bool updating_ = false;
    bool buildingMap_ = false;
};

}  // namespace quelm
