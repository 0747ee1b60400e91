/*
 * Edits one distribution on a working copy inside a modal dialog. BeginEdit makes the copy, the
 * handlers write the user's input into it, and UpdateScreen refills the controls from it and draws
 * either the multiplier's chart or the error map preview. FinishEdit moves the copy into the
 * caller's entry or drops it. The flag updating_ keeps that refilling from being taken for input,
 * and buildingMap_ keeps a second map build from starting inside the first. The last complete map
 * and its two parameters outlive an edit, so an unchanged preview is not built again.
 */
#include "analysis/dist_edit_form.h"

#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/progress.h"
#include "core/uncert_defn.h"
#include "core/uncert_setup_list.h"
#include "core/uncertainty_setup.h"
#include "core/user_messages.h"
#include "engine/uncert_map.h"
#include "map/map_renderer.h"
#include "platform/qt/chart_view.h"
#include "platform/qt/locale_numbers.h"

namespace quelm {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

constexpr const char* AutocorrelationMessage = "Spatial Autocorrelation must be zero or greater and less than 0.25";
constexpr const char* RMSEMessage = "R.M.S.E. must be greater than zero";

// While a map is built: the hourglass, and the progress window with its halt
// button in front of the editor and modal over it, so that the user can halt
// the build (the editor, itself modal, would block a plain window) and
// cannot start another one from the editor meanwhile.
class BusyBuildingMap {
public:
    // Reads the halt button's state before switching it on, so that the destructor can put back
    // what was there. The window is made modal only if it is hidden and not modal yet, and
    // madeModal_ records that, so a modality set elsewhere is left alone. A view that is not a
    // widget gives null here; the cursor and the button are still handled.
    BusyBuildingMap() : haltWasVisible_(ProgForm().HaltButtonVisible)
    {
        ProgForm().HaltButtonVisible = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        progress_ = dynamic_cast<QWidget*>(ProgForm().View());
        if (progress_ && !progress_->isVisible() && progress_->windowModality() == Qt::NonModal) {
            progress_->setWindowModality(Qt::ApplicationModal);
            madeModal_ = true;
        }
    }
    ~BusyBuildingMap()
    {
        // The map's build hides the window again; its modality changes only
        // while hidden.
        if (madeModal_ && progress_ && !progress_->isVisible()) progress_->setWindowModality(Qt::NonModal);
        QApplication::restoreOverrideCursor();
        ProgForm().HaltButtonVisible = haltWasVisible_;
    }
    BusyBuildingMap(const BusyBuildingMap&) = delete;
    BusyBuildingMap& operator=(const BusyBuildingMap&) = delete;

private:
    bool haltWasVisible_;
    // Becomes null by itself if the window is destroyed during the build, so the destructor does
    // not touch a dead widget.
    QPointer<QWidget> progress_;
    bool madeModal_ = false;
};

// Ticks every Increment along Axis, when that gives a readable number of
// them; else the axis places its own.
void SetIncrement(QValueAxis& Axis, double Increment)
{
    if (AxisIncrementUsable(Increment, Axis.max() - Axis.min())) {
        Axis.setTickType(QValueAxis::TicksDynamic);
        // Anchored at 0, the ticks fall on multiples of the increment, whatever the axis minimum
        // is: 0.25 gives 0, 0.25, 0.5 and so on.
        Axis.setTickAnchor(0);
        Axis.setTickInterval(Increment);
    } else {
        Axis.setTickType(QValueAxis::TicksFixed);
    }
}

}  // namespace

QImage ErrorMapPicture(const std::vector<float>& Map, int Rows, int Cols, double RMSE)
{
    // At least one pixel each way, since an image of zero width or height would be null and could
    // not be filled.
    QImage picture(std::max(Cols, 1), std::max(Rows, 1), QImage::Format_RGB888);
    picture.fill(Qt::white);
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c) {
            // The row stride is the full Cols although the last column is not drawn: with 320
            // columns, cell (1, 2) is value 322 and lands on pixel (3, 2). A Map shorter than Rows
            // x Cols leaves the missing cells white.
            const size_t i = static_cast<size_t>(r) * static_cast<size_t>(Cols) + static_cast<size_t>(c);
            if (i >= Map.size() || c + 1 >= picture.width() || r + 1 >= picture.height()) continue;
            const TColor colour = ColorGradient(-1.5 * RMSE, 1.5 * RMSE, Map[i]);
            picture.setPixelColor(c + 1, r + 1, QColor(RedOf(colour), GreenOf(colour), BlueOf(colour)));
        }
    return picture;
}

// Undoes the one-pixel shift of ErrorMapPicture, so the two must change together. Pixel (1, 1)
// gives value 0, and in a 240 x 320 map pixel (319, 239) gives row 238, column 318, value 76478.
// Pixels in the white first row or column give index -1 and so no value. The check against
// Map.size() also covers an empty map.
std::optional<float> ErrorMapValueAt(const std::vector<float>& Map, int Rows, int Cols, int X, int Y)
{
    const int r = Y - 1, c = X - 1;
    if (r < 0 || c < 0 || r >= Rows || c >= Cols) return std::nullopt;
    const size_t i = static_cast<size_t>(r) * static_cast<size_t>(Cols) + static_cast<size_t>(c);
    if (i >= Map.size()) return std::nullopt;
    return Map[i];
}

void PreviewImage::mouseMoveEvent(QMouseEvent* Event)
{
    // The base class still gets the event, so the label's own mouse handling goes on as before.
    emit pointerMoved(Event->position().toPoint());
    QLabel::mouseMoveEvent(Event);
}

TDistributionForm::TDistributionForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("DistributionForm");
    setWindowTitle("Distribution Information");
    setModal(true);
    BuildControls();
}

TDistributionForm::~TDistributionForm() = default;

// Most widgets are members, yet the layouts also make them children of a panel or of the dialog.
// Each panel is declared before the widgets laid out in it, so the reverse order of destruction
// takes every child away before its parent. A panel declared after its children would delete
// members itself. Chart1 is the exception: it is on the heap and belongs to GraphStack once added
// there.
void TDistributionForm::BuildControls()
{
    Chart1 = new TChartView;
    Chart1->SetAxisTitles({}, "Probability");
    Chart1->SetLegendVisible(false);
    Chart1->SetTitle({});
    for (auto [w, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {Chart1, "Chart1"}, {&Label1, "Label1"}, {&NameUnits, "NameUnits"}, {&Memo1, "Memo1"}, {&SubsiteBox, "SubsiteBox"},
             {&panel2, "panel2"}, {&Panel3, "Panel3"}, {&Panel4, "Panel4"}, {&TriButton, "TriButton"},
             {&UniButton, "UniButton"}, {&NormButton, "NormButton"}, {&LogNormButton, "LogNormButton"},
             {&ElevUncertButton, "ElevUncertButton"}, {&p1label, "p1label"}, {&p2label, "p2label"},
             {&p3label, "p3label"}, {&p4label, "p4label"}, {&Parm1Edit, "Parm1Edit"}, {&Parm2Edit, "Parm2Edit"},
             {&Parm3Edit, "Parm3Edit"}, {&Parm4Edit, "Parm4Edit"}, {&ProbButton, "ProbButton"},
             {&CumuButton, "CumuButton"}, {&GraphStack, "GraphStack"}, {&ImagePanel, "ImagePanel"},
             {&ErrorPanel, "ErrorPanel"}, {&Image1, "Image1"}, {&UnitXEdit, "UnitXEdit"},
             {&UnitYEdit, "UnitYEdit"}, {&Button1, "Button1"}, {&Button2, "Button2"}, {&Button3, "Button3"},
             {&ElevLegendPanel, "ElevLegendPanel"}, {&PointEst, "PointEst"}, {&IsMultLabel, "IsMultLabel"},
             {&NotMultLabel, "NotMultLabel"}, {&IterLabel, "IterLabel"}, {&ErrorLabel, "ErrorLabel"},
             {&OKBtn, "OKBtn"}, {&CancelBtn, "CancelBtn"}})
        w->setObjectName(name);

    NameUnits.setMaxLength(40);
    Memo1.setReadOnly(true);
    Memo1.setFixedHeight(4 * Memo1.fontMetrics().lineSpacing() + 12);
    SubsiteBox.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    NotMultLabel.setStyleSheet("color: red");
    // Without tracking, Qt reports moves only while a mouse button is held down, and the error
    // readout would not follow the pointer.
    Image1.setMouseTracking(true);
    Image1.setFixedSize(PreviewCols, PreviewRows);
    Image1.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Enter belongs to the edits: no button takes it.
    for (QPushButton* b : {&Button1, &Button2, &Button3, &OKBtn, &CancelBtn}) b->setAutoDefault(false);

    auto* types = new QVBoxLayout(&panel2);
    types->addWidget(&Label2);
    for (QRadioButton* b : {&TriButton, &UniButton, &NormButton, &LogNormButton, &ElevUncertButton})
        types->addWidget(b);
    auto* parms = new QGridLayout(&Panel4);
    parms->addWidget(&Label3, 0, 0, 1, 2);
    int row = 1;
    for (auto [label, edit] : {std::pair{&p1label, &Parm1Edit}, std::pair{&p2label, &Parm2Edit},
                               std::pair{&p3label, &Parm3Edit}, std::pair{&p4label, &Parm4Edit}}) {
        parms->addWidget(label, row, 0);
        parms->addWidget(edit, row++, 1);
    }
    // Radio buttons exclude each other among those with the same parent. The separate panels
    // therefore keep the choice of chart kind independent of the choice of distribution type.
    auto* kinds = new QVBoxLayout(&Panel3);
    kinds->addWidget(&ProbButton);
    kinds->addWidget(&CumuButton);
    auto* axes = new QGridLayout;
    axes->addWidget(&unitx, 0, 0);
    axes->addWidget(&UnitXEdit, 0, 1);
    axes->addWidget(&YLabel, 1, 0);
    axes->addWidget(&UnitYEdit, 1, 1);
    for (QLineEdit* e : {&UnitXEdit, &UnitYEdit}) e->setMaximumWidth(90);

    auto* image = new QVBoxLayout(&ImagePanel);
    image->addWidget(&Image1, 0, Qt::AlignCenter);
    auto* error = new QVBoxLayout(&ErrorPanel);
    error->addStretch();
    for (QLabel* l : {&ErrorTitle, &Label5, &ErrorDetail}) {
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        error->addWidget(l);
    }
    error->addStretch();
    GraphStack.addWidget(Chart1);
    GraphStack.addWidget(&ImagePanel);
    GraphStack.addWidget(&ErrorPanel);
    GraphStack.setMinimumSize(PreviewCols + 40, PreviewRows + 40);
    auto* legend = new QHBoxLayout(&ElevLegendPanel);
    legend->setContentsMargins(0, 0, 0, 0);
    legend->addWidget(&Label8);
    legend->addWidget(&ElevMin);
    legend->addWidget(&ElevMax);
    legend->addStretch();

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(&Label1);
    top->addWidget(&NameUnits, 1);
    top->addWidget(&SubsiteBox);
    layout->addLayout(top);
    auto* main = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(&panel2);
    left->addWidget(&Panel4);
    left->addWidget(&Panel3);
    left->addLayout(axes);
    left->addWidget(&Button2);
    left->addWidget(&Button3);
    left->addWidget(&Button1);
    left->addStretch();
    main->addLayout(left);
    auto* right = new QVBoxLayout;
    right->addWidget(&Memo1);
    right->addWidget(&GraphStack, 1);
    right->addWidget(&ElevLegendPanel);
    auto* estimate = new QHBoxLayout;
    estimate->addWidget(&PointEstimateLabel);
    estimate->addWidget(&PointEst, 1);
    right->addLayout(estimate);
    right->addWidget(&IsMultLabel);
    right->addWidget(&NotMultLabel);
    right->addWidget(&IterLabel);
    right->addWidget(&ErrorLabel);
    main->addLayout(right, 1);
    layout->addLayout(main, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(&OKBtn);
    buttons->addWidget(&CancelBtn);
    layout->addLayout(buttons);

    // editingFinished comes on Enter or when the focus leaves, so a half-typed number is not read.
    // The radio buttons and the site box below use clicked and activated, which only the user's
    // action emits, so UpdateScreen can set them freely. The name's textChanged is also emitted by
    // setText, which is why NameUnitsChange has to look at updating_.
    for (QLineEdit* e : {&Parm1Edit, &Parm2Edit, &Parm3Edit, &Parm4Edit, &UnitXEdit, &UnitYEdit})
        connect(e, &QLineEdit::editingFinished, this, [this, e] { VerifyNumber(e); });
    for (QRadioButton* b : {&TriButton, &UniButton, &NormButton, &LogNormButton, &ElevUncertButton})
        connect(b, &QRadioButton::clicked, this, [this] { TypeButtonClick(); });
    for (QRadioButton* b : {&ProbButton, &CumuButton})
        connect(b, &QRadioButton::clicked, this, [this] { ChartKindClick(); });
    connect(&SubsiteBox, &QComboBox::activated, this, [this](int i) { SubsiteBoxChosen(i); });
    connect(&NameUnits, &QLineEdit::textChanged, this, [this](const QString& t) { NameUnitsChange(t); });
    connect(&Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(&Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(&Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Chart1, &TChartView::PointClicked, this, [this](int, int point) { ChartPointClicked(point); });
    connect(&Image1, &PreviewImage::pointerMoved, this, [this](QPoint p) { ImageMouseMove(p); });
    connect(&OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(&CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// The position in the list carries the meaning: entry 0 stands for all subsites and entry n + 1
// for subsite n, as UpdateScreen and SubsiteBoxChosen count them. The caller must supply the
// choices in that order.
void TDistributionForm::SetSiteChoices(const std::vector<std::string>& Choices)
{
    SubsiteBox.clear();
    for (const std::string& c : Choices) SubsiteBox.addItem(Q(c));
    SubsiteBox.setCurrentIndex(0);
}

// InDist must hold an entry, and the pointer object itself must live until FinishEdit, because
// pending_ keeps its address and not just the entry's. The fields are copied one by one, so a new
// field of the entry that the editor should preserve has to be added here as well.
void TDistributionForm::BeginEdit(std::unique_ptr<TInputDist>& InDist, TQUELM_Uncertainty& Setup)
{
    TheDist = InDist.get();
    pending_ = &InDist;
    setup_ = &Setup;
    if (InDist->DistType == TDistType::ElevMap) ZMap = InDist->ZMapIndex();
    tempDist_ = std::make_unique<TInputDist>(InDist->IDNum, InDist->TSS, InDist->AllSubSites, InDist->SubSiteNum);
    tempDist_->DName = InDist->DName;
    tempDist_->DistType = InDist->DistType;
    tempDist_->Parm = InDist->Parm;
    tempDist_->DisplayCDF = InDist->DisplayCDF;
    // The copy replaces the entry on OK: without its notes, every edit would
    // drop them.
    tempDist_->Notes = InDist->Notes;
    UpdateScreen();
}

bool TDistributionForm::FinishEdit(bool Accepted)
{
    const bool replaced = Accepted && tempDist_ && pending_;
    // The move frees the old entry, and TheDist still points to it until it is set to null below.
    if (replaced) *pending_ = std::move(tempDist_);
    tempDist_.reset();
    // The preview used the set-up's map slot.
    if (setup_) setup_->ZUncertMap[static_cast<size_t>(ZMap)] = {};
    pending_ = nullptr;
    TheDist = nullptr;
    setup_ = nullptr;
    chartData_ = {};
    return replaced;
}

bool TDistributionForm::EditTheDist(std::unique_ptr<TInputDist>& InDist, TQUELM_Uncertainty& Setup)
{
    BeginEdit(InDist, Setup);
    return FinishEdit(exec() == QDialog::Accepted);
}

// Brings the whole dialog in line with the working copy; outside an edit it does nothing. The
// controls are filled under updating_, then come the description and the graph. A QuelmError from
// the graph or the point estimate ends in the error panel, so invalid parameters leave the editor
// open and usable.
void TDistributionForm::UpdateScreen()
{
    if (!tempDist_) return;
    TInputDist& d = *tempDist_;
    updating_ = true;
    SubsiteBox.setEnabled(d.IsSubSiteParameter);
    // Entry 0 means all subsites, so SubSiteNum 2 selects entry 3. A site beyond the list selects
    // nothing rather than a wrong name.
    const int site = d.AllSubSites ? 0 : d.SubSiteNum + 1;
    SubsiteBox.setCurrentIndex(site < SubsiteBox.count() ? site : -1);
    NameUnits.setText(Q(d.DName));

    const bool map = d.DistType == TDistType::ElevMap;
    QRadioButton* checked = d.DistType == TDistType::Triangular ? &TriButton
                            : d.DistType == TDistType::Uniform  ? &UniButton
                            : d.DistType == TDistType::Normal   ? &NormButton
                            : d.DistType == TDistType::LogNormal ? &LogNormButton
                                                                : &ElevUncertButton;
    checked->setChecked(true);
    // An entry never changes between a map and a multiplier.
    for (QRadioButton* b : {&TriButton, &UniButton, &NormButton, &LogNormButton}) b->setEnabled(!map);
    ElevUncertButton.setEnabled(map);
    ElevLegendPanel.setVisible(map);

    const auto labels = DistParmLabels(d.DistType);
    QLabel* parmLabels[] = {&p1label, &p2label, &p3label, &p4label};
    QLineEdit* edits[] = {&Parm1Edit, &Parm2Edit, &Parm3Edit, &Parm4Edit};
    const NumberLocale locale = UserNumberLocale();
    for (int i = 0; i < 4; ++i) {
        parmLabels[i]->setText(Q(labels[static_cast<size_t>(i)]));
        const bool shown = i < DistParmsShown(d.DistType);
        parmLabels[i]->setVisible(shown);
        edits[i]->setVisible(shown);
        // Parm counts from 1 while the labels and edits count from 0. Writing the stored value
        // back also replaces text that VerifyNumber could not read.
        edits[i]->setText(Q(DistParmText(d.Parm[i + 1], locale)));
    }
    CumuButton.setChecked(d.DisplayCDF);
    ProbButton.setChecked(!d.DisplayCDF);
    updating_ = false;

    // The description needs no valid distribution: it always follows the entry.
    Memo1.setPlainText(Q(DistDescription(d, NameUnits.text().toStdString(), locale)) + "\n" +
                       Q(d.SummarizeDist()));
    // setAlignment acts on the selected paragraphs, so everything is selected to centre the whole
    // text. Moving the cursor to the start afterwards drops the selection.
    Memo1.selectAll();
    Memo1.setAlignment(Qt::AlignCenter);
    Memo1.moveCursor(QTextCursor::Start);
    try {
        if (map) {
            DrawElevUncert();
        } else {
            for (QWidget* w : std::initializer_list<QWidget*>{&IterLabel, &NotMultLabel, &ErrorLabel}) w->hide();
            for (QWidget* w : std::initializer_list<QWidget*>{&PointEstimateLabel, &PointEst, &IsMultLabel}) w->show();
            DrawChart();
        }
        PointEst.setText(Q(DistPointEstimateText(d, locale)));
    } catch (const QuelmError& e) {
        PointEst.clear();
        ShowErrorPanel("No Graph is Possible.", e.what());
    }
}

void TDistributionForm::ShowErrorPanel(const std::string& Headline, const std::string& Detail)
{
    Label5.setText(Q(Headline));
    ErrorDetail.setText(Q(Detail));
    ErrorDetail.setVisible(!Detail.empty());
    GraphStack.setCurrentWidget(&ErrorPanel);
}

void TDistributionForm::DrawChart()
{
    Chart1->Clear();
    // Emptied before the computation: if DistChartSeries throws, no points of the previous chart
    // remain for ChartPointClicked to report.
    chartData_ = {};
    chartData_ = DistChartSeries(*tempDist_, tempDist_->DisplayCDF);
    Interval = chartData_.Interval;
    Chart1->SetRange(Qt::Horizontal, chartData_.XMin, chartData_.XMax);
    Chart1->AddSeries(DistAreaSeries(chartData_));
    // The increments come last because SetIncrement judges them by the range the axis has at that
    // moment.
    SetIncrement(Chart1->BottomAxis(), XIncrement);
    SetIncrement(Chart1->LeftAxis(), YIncrement);
    GraphStack.setCurrentWidget(Chart1);
}

// Shows the preview for the copy's two parameters, building the map only if they differ from those
// of the last one. Bad parameters, a failed build and a halted one all go through refuse, which
// forgets the remembered parameters so that the next call tries again.
void TDistributionForm::DrawElevUncert()
{
    // Never a second build from inside the first (the progress window lets
    // events through while it runs).
    if (!tempDist_ || !setup_ || buildingMap_) return;
    GraphStack.setCurrentWidget(&ImagePanel);
    const double RMSE = tempDist_->Parm[1], q = tempDist_->Parm[2];
    if (RMSE == LastParm1 && q == LastParm2) return;
    LastParm1 = RMSE;
    LastParm2 = q;
    for (QWidget* w : std::initializer_list<QWidget*>{&PointEstimateLabel, &PointEst, &IsMultLabel}) w->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{&NotMultLabel, &IterLabel, &ErrorLabel}) w->show();

    // Only a map drawn whole is kept for the next opening; anything else is
    // looked at again.
    const auto refuse = [this](const std::string& headline, const std::string& detail) {
        LastParm1 = LastParm2 = -99;
        preview_.clear();
        Image1.clear();
        ShowErrorPanel(headline, detail);
    };
    // Written as a negated range so that NaN is refused too, since every comparison with it is
    // false.
    if (!(q >= 0 && q <= 0.249999)) return refuse(AutocorrelationMessage, {});
    // A map of no error never converges: refused before any is built.
    if (!(RMSE > 0) || !std::isfinite(RMSE)) return refuse(RMSEMessage, {});

    bool made = false;
    std::string failure;
    {
        buildingMap_ = true;
        // Used as a scope guard: its deleter frees nothing and only resets the flag, also when an
        // exception passes through. It is declared before busy, so the flag falls only after the
        // cursor and the progress window have been restored.
        const std::unique_ptr<bool, void (*)(bool*)> done(&buildingMap_, [](bool* b) { *b = false; });
        BusyBuildingMap busy;
        try {
            // Counts builds started, including those that fail or are halted.
            ++MapsMade;
            made = MakeUncertMap(*setup_, ZMap, PreviewRows, PreviewCols, RMSE, q);
        } catch (const QuelmError& e) {
            failure = e.what();
        }
    }
    if (!failure.empty()) return refuse("No Map is Possible.", failure);
    if (!made) return refuse("The map was halted before it was complete.", {});

    // A copy, because FinishEdit empties the set-up's slot while ImageMouseMove and a later
    // opening still need the values.
    preview_ = setup_->ZUncertMap[static_cast<size_t>(ZMap)];
    Image1.setFixedSize(PreviewCols, PreviewRows);
    IterLabel.setText("Iterations to Make Map: " + QString::number(setup_->NMapIter));
    Image1.setPixmap(QPixmap::fromImage(ErrorMapPicture(preview_, PreviewRows, PreviewCols, RMSE)));
    const NumberLocale locale = UserNumberLocale();
    // The legend uses the same limits as the picture's colours: an RMSE of 2 gives -3 for blue and
    // 3 for red. Both places must change together.
    ElevMin.setText("Min (blue) = " + Q(LocaleGeneral(-1.5 * RMSE, 4, 4, locale)));
    ElevMax.setText("Max (red) = " + Q(LocaleGeneral(1.5 * RMSE, 4, 4, locale)));
}

void TDistributionForm::VerifyNumber(QLineEdit* Sender)
{
    // updating_ matters here because hiding the edit that has the focus can finish its editing in
    // the middle of UpdateScreen.
    if (!tempDist_ || updating_) return;
    const DistNumberEntry entry = ReadDistNumber(Sender->text().toStdString(), UserNumberLocale());
    if (entry.Ignored) return;
    if (!entry.Value) {
        ShowError(NumberFormatMessage);
    } else {
        const double v = *entry.Value;
        if (Sender == &Parm1Edit) tempDist_->Parm[1] = v;
        if (Sender == &Parm2Edit) tempDist_->Parm[2] = v;
        if (Sender == &Parm3Edit) tempDist_->Parm[3] = v;
        if (Sender == &Parm4Edit) tempDist_->Parm[4] = v;
        // The sign is dropped, so -5 asks for ticks every 5, and 0 leaves the axis to place its
        // own.
        if (Sender == &UnitXEdit) XIncrement = std::fabs(v);
        if (Sender == &UnitYEdit) YIncrement = std::fabs(v);
        Changed = true;
    }
    UpdateScreen();
}

// Only the type changes. The four parameters keep their values and take on the meaning the new
// type gives them, so the chart may be refused until they suit it.
void TDistributionForm::TypeButtonClick()
{
    if (!tempDist_) return;
    tempDist_->DistType = TriButton.isChecked()       ? TDistType::Triangular
                          : NormButton.isChecked()    ? TDistType::Normal
                          : UniButton.isChecked()     ? TDistType::Uniform
                          : LogNormButton.isChecked() ? TDistType::LogNormal
                                                      : TDistType::ElevMap;
    Changed = true;
    UpdateScreen();
}

void TDistributionForm::ChartKindClick()
{
    if (!tempDist_) return;
    tempDist_->DisplayCDF = !ProbButton.isChecked();
    Changed = true;
    UpdateScreen();
}

void TDistributionForm::SubsiteBoxChosen(int Index)
{
    if (!tempDist_ || Index < 0) return;
    // The reverse of the mapping in UpdateScreen: entry 0 sets AllSubSites with SubSiteNum 0, and
    // entry 3 means subsite 2. An index of -1, no choice, is ignored above.
    tempDist_->AllSubSites = Index == 0;
    tempDist_->SubSiteNum = std::max(Index - 1, 0);
    Changed = true;
    UpdateScreen();
}

// Does not call UpdateScreen, which would set the text again at each keystroke and move the cursor
// to its end. The description takes up the new name at the next refresh.
void TDistributionForm::NameUnitsChange(const QString& Text)
{
    if (!tempDist_ || updating_) return;
    tempDist_->DName = Text.toStdString();
    Changed = true;
}

void TDistributionForm::OKBtnClick()
{
    // The edit being left takes its value before the window closes.
    OKBtn.setFocus();
    accept();
}

void TDistributionForm::Button1Click()
{
    if (GraphStack.currentWidget() == Chart1)
        Chart1->CopyToClipboard();
    else
        QApplication::clipboard()->setImage(GraphStack.currentWidget()->grab().toImage());
}

// With unchanged map parameters this keeps the existing preview, while Button3Click forgets them
// first and so forces a new build.
void TDistributionForm::Button2Click() { UpdateScreen(); }

void TDistributionForm::Button3Click()
{
    LastParm1 = LastParm2 = -99;
    UpdateScreen();
}

void TDistributionForm::ChartPointClicked(int Point)
{
    // The index comes from the drawn series, so it is checked against the points held now, which
    // are none after a failed chart.
    if (!tempDist_ || Point < 0 || static_cast<size_t>(Point) >= chartData_.X.size()) return;
    ShowMessage(DistPointMessage(chartData_, tempDist_->DisplayCDF, static_cast<size_t>(Point), UserNumberLocale()));
}

void TDistributionForm::ImageMouseMove(QPoint Pixel)
{
    // The label is the picture's size, drawn from its corner: label pixels
    // are picture pixels.
    const std::optional<float> v =
        ErrorMapValueAt(preview_, PreviewRows, PreviewCols, Pixel.x(), Pixel.y());
    // Hidden over the white border, and everywhere while no preview is held.
    if (!v) {
        ErrorLabel.hide();
        return;
    }
    ErrorLabel.setText("Vertical Error Est. at " + Q(LocaleGeneral(*v, 4, 4, UserNumberLocale())) + "m");
    ErrorLabel.show();
}

}  // namespace quelm
