/*
 * Shows accretion curves for a simulation and redraws them when the user picks another marsh type,
 * subsite or height unit. ShowOn stores the simulation pointer, refills the subsite list and calls
 * updatescreen, which the two lists and the check box also reach through the connections made in
 * BuildControls. updatescreen gets its curves from the engine before it touches the chart, and an
 * exception there raises the error panel instead. ShowAccrGraphs adds the modal loop and drops the
 * pointer when it ends.
 */
#include "shell/accr_graph_form.h"

#include <stdexcept>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QTextOption>
#include <QVBoxLayout>

#include "core/number_format.h"
#include "core/user_messages.h"
#include "engine/accretion_curves.h"
#include "engine/simulation.h"

namespace quelm {
namespace {

TAccrGraphForm* TheForm = nullptr;

}  // namespace

TAccrGraphForm& AccrGraphForm()
{
    if (!TheForm) throw std::logic_error("The accretion graphs window is used before the program made it");
    return *TheForm;
}

TAccrGraphForm::TAccrGraphForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("AccrGraphForm");
    setWindowTitle("Accretion Graphs");
    // No border icons: the window ends by OK.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    BuildControls();
    // A second window made while the first one lives leaves this pointer alone; the destructor
    // compares with this, so the end of the second does not unregister the first.
    if (!TheForm) TheForm = this;
}

TAccrGraphForm::~TAccrGraphForm()
{
    // The controls are members and are destroyed after this body. Cutting their connections first
    // keeps a late signal from calling a handler of a window that is already being taken down.
    for (QObject* o : std::initializer_list<QObject*>{&Chart1, &MarshBox, &SubSiteBox, &HTUBox}) o->disconnect(this);
    if (TheForm == this) TheForm = nullptr;
}

void TAccrGraphForm::BuildControls()
{
    Chart1.setObjectName("Chart1");
    Memo1.setObjectName("Memo1");
    MarshBox.setObjectName("MarshBox");
    SubSiteBox.setObjectName("SubSiteBox");
    HTUBox.setObjectName("HTUBox");
    Button1.setObjectName("Button1");
    OKBtn.setObjectName("OKBtn");
    ErrorPanel.setObjectName("ErrorPanel");

    Chart1.SetAxisTitles("Meters above MTL", "mm/yr");
    Chart1.setMinimumSize(400, 260);
    Memo1.setReadOnly(true);
    Memo1.setAcceptRichText(false);
    Memo1.document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    Memo1.setFixedHeight(Memo1.fontMetrics().lineSpacing() * 2 + 14);
    Memo1.setFrameShape(QFrame::NoFrame);
    Memo1.viewport()->setAutoFillBackground(false);
    for (const char* item : AccrGraphMarshItems) MarshBox.addItem(item);
    SubSiteBox.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    HTUBox.setText(" Half-Tide Units");
    Button1.setText("&Copy to Clipboard");
    OKBtn.setText("&OK");
    OKBtn.setDefault(true);
    Button1.setAutoDefault(false);

    ErrorPanel.setFrameShape(QFrame::Panel);
    ErrorPanel.setFrameShadow(QFrame::Raised);
    ErrorPanel.setAutoFillBackground(true);
    QPalette grey = ErrorPanel.palette();
    grey.setColor(QPalette::Window, QColor(192, 192, 192));
    ErrorPanel.setPalette(grey);
    ErrorLabel1.setText("Parameter Error:");
    ErrorLabel2.setText("No Graph is Possible.");
    for (QLabel* l : {&ErrorLabel1, &ErrorLabel2}) {
        QFont f = l->font();
        f.setBold(true);
        f.setPointSize(f.pointSize() + 4);
        l->setFont(f);
        l->setAlignment(Qt::AlignCenter);
    }
    auto* panel = new QVBoxLayout(&ErrorPanel);
    // The layout makes both labels children of ErrorPanel. They are declared after it and so
    // destroyed before it, which keeps the panel from deleting members as its children.
    panel->addWidget(&ErrorLabel1);
    panel->addWidget(&ErrorLabel2);
    ErrorPanel.setFixedSize(320, 120);
    ErrorPanel.hide();

    auto* chartArea = new QGridLayout;
    chartArea->addWidget(&Chart1, 0, 0);
    // Both widgets share cell 0,0, so the panel floats over the chart. The chart's minimum of 400
    // by 260 exceeds the panel's 320 by 120, so showing the panel shifts nothing.
    chartArea->addWidget(&ErrorPanel, 0, 0, Qt::AlignCenter);

    auto* controls = new QHBoxLayout;
    controls->addWidget(&MarshBox);
    controls->addWidget(&SubSiteBox);
    controls->addWidget(&HTUBox);
    controls->addStretch(1);
    controls->addWidget(&Button1);
    controls->addWidget(&OKBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(&Memo1);
    layout->addLayout(chartArea, 1);
    layout->addLayout(controls);
    resize(820, 560);

    connect(&MarshBox, &QComboBox::currentIndexChanged, this, [this] { updatescreen(); });
    connect(&SubSiteBox, &QComboBox::currentIndexChanged, this, [this] { updatescreen(); });
    // clicked comes from the user, not from setChecked: code that changes HTUBox has to call
    // updatescreen itself.
    connect(&HTUBox, &QCheckBox::clicked, this, [this] { updatescreen(); });
    connect(&Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(&OKBtn, &QPushButton::clicked, this, [this] { accept(); });
    connect(&Chart1, &TChartView::PointClicked, this, [this](int s, int p) { Chart1ClickSeries(s, p); });
}

void TAccrGraphForm::ShowAccrGraphs(TQUELM_Simulation& TSS)
{
    ShowOn(TSS);
    exec();
    // TSS need not outlive this call; with a null pointer updatescreen returns at once.
    PSS = nullptr;
}

void TAccrGraphForm::ShowOn(TQUELM_Simulation& TSS)
{
    PSS = &TSS;
    // The tide levels follow the tide ranges as the site table left them.
    TSS.Site.InitElevVars();
    {
        // Clearing, filling and choosing would each emit currentIndexChanged and draw from a
        // half-filled list. The blockers end with this block, before the single draw below.
        const QSignalBlocker blockSubsites(SubSiteBox), blockMarsh(MarshBox);
        SubSiteBox.clear();
        for (const std::string& item : AccrGraphSubSiteItems(TSS.Site)) SubSiteBox.addItem(QString::fromStdString(item));
        SubSiteBox.setCurrentIndex(0);
        MarshBox.setCurrentIndex(0);
    }
    updatescreen();
}

void TAccrGraphForm::ShowError()
{
    ErrorPanel.show();
    ErrorPanel.raise();
}

void TAccrGraphForm::updatescreen()
{
    if (!PSS) return;
    const int marsh = MarshBox.currentIndex(), subsite = SubSiteBox.currentIndex();
    const bool htu = HTUBox.isChecked();
    std::vector<ChartSeries> curves;
    std::string params;
    try {
        curves = AccretionCurves(PSS->Site, PSS->Categories, marsh, subsite, htu);
        if (subsite > 0) {
            // Index 0 stands for all subsites, 1 for the global one, and the numbered ones follow:
            // index 4 gives SubSite(2).
            const TSubSite& SS = subsite == 1 ? PSS->Site.GlobalSite : PSS->Site.SubSite(subsite - 2);
            params = AccrParamsLine(SS, marsh);
        }
    } catch (const std::exception&) {
        // The curves drawn before stay behind the panel.
        ShowError();
        return;
    }

    Chart1.Clear();
    for (const ChartSeries& c : curves) Chart1.AddSeries(c);
    Chart1.SetTitle(QString());
    QString memo = MarshBox.currentText() + ": " + SubSiteBox.currentText();
    Chart1.SetLegendVisible(subsite == 0);
    Chart1.SetAxisTitles(htu ? "Half-Tide Units (GT/2)" : "Meters above MTL", "mm/yr");
    if (subsite > 0) memo += "\n" + QString::fromStdString(params);
    Memo1.setPlainText(memo);
    ErrorPanel.hide();
    update();
}

void TAccrGraphForm::Button1Click() { Chart1.CopyToClipboard(); }

void TAccrGraphForm::Chart1ClickSeries(int Series, int Point)
{
    // The indices come from a click and are checked before use: with 3 series, 0 to 2 pass.
    if (Series < 0 || Series >= Chart1.SeriesCount()) return;
    const ChartSeries& s = Chart1.SeriesData(Series);
    if (Point < 0 || Point >= static_cast<int>(s.Points.size())) return;
    const ChartPoint& p = s.Points[static_cast<size_t>(Point)];
    Messages().Show(MsgKind::Information, s.Title + ", Elev: " + FormatGeneral(p.X, 6) + "; Accr: " +
                                              FormatGeneral(p.Y, 6) + "mm/yr");
}

}  // namespace quelm
