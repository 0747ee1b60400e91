// Every window of the program opened on a small laptop screen (1366 x 768):
// it must be no larger than the screen leaves for it, every control the user
// can press or type into must lie inside it (or inside a scroll area's
// contents, which the user reaches by scrolling), and no control or label
// may be squeezed below what its text needs.
//
// With QUELM_WINDOW_PICTURES naming a folder, the test leaves a picture of
// each window there (run it under Xvfb with QT_QPA_PLATFORM=xcb to see the
// windows as a desktop shows them).
//
// A new window adds one line to Windows(): its name and how to open it as
// the user sees it (with a simulation where it shows one).
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabBar>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "analysis/dist_edit_form.h"
#include "analysis/select_input_form.h"
#include "analysis/uncert_form.h"
#include "core/fw_flow.h"
#include "core/progress.h"
#include "core/uncert_setup_list.h"
#include "core/raster_convert.h"
#include "engine/file_setup.h"
#include "engine/simulation.h"
#include "fake_chooser.h"
#include "fake_messages.h"
#include "map/copy_dialog.h"
#include "map/grid_form.h"
#include "map/legend_form.h"
#include "map/picture_legends.h"
#include "map/plexa3d_form.h"
#include "map/profile_form.h"
#include "shell/accr_graph_form.h"
#include "shell/carbon_seq_form.h"
#include "shell/custom_slr_form.h"
#include "shell/elev_analysis_form.h"
#include "shell/elev_hist_form.h"
#include "shell/execute_options_form.h"
#include "shell/extra_maps_form.h"
#include "shell/file_setup_form.h"
#include "shell/fw_flow_form.h"
#include "shell/gis_form.h"
#include "shell/infstruct_file_setup.h"
#include "shell/help_window.h"
#include "shell/main_form.h"
#include "shell/nys_slr_form.h"
#include "shell/progress_form.h"
#include "shell/raster_convert_form.h"
#include "shell/sal_rule_form.h"
#include "shell/salinity_form.h"
#include "shell/sav_param_form.h"
#include "shell/site_edit_form.h"
#include "shell/splash_form.h"
#include "shell/wind_form.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;

// What a 1366 x 768 screen leaves for a window's client area: a desktop panel
// of 40 pixels, a title bar of 32 and borders of 5 on each side.
constexpr QSize ScreenClient{1366 - 10, 768 - 40 - 32};

// The simulation the windows show: the bundled example, as loaded.
struct Context {
    // Declared first, so it is destroyed last: the folder outlasts the simulation that was loaded
    // from it.
    test::TempDir dir;
    test::ScopedFakeChooser chooser;
    test::ScopedFakeMessages messages{{}};
    // Owned here. Many cases store its raw address in a form (PSS, ESS, LSS and the like), so a
    // Context has to outlive the window opened from it.
    std::unique_ptr<TQUELM_Simulation> sim;

    // Works on a copy of the example, which keeps the source tree out of reach of a case that
    // writes files. fs::copy without options copies the files directly in the folder and leaves
    // out its subfolders; it throws if the source is absent, which ends the test there.
    Context()
    {
        fs::copy(fs::path(QUELM_SOURCE_DIR) / "examples" / "bay", dir.Path() / "bay");
        // Loaded from the copy, not from the source tree. The main window case loads the same path
        // a second time, so the file must stay in place after this.
        sim = TQUELM_Simulation::Load((dir.Path() / "bay" / "bay.txt").string());
    }
};

// An opened window and whatever it needs to stay open (its own objects).
// The window goes first: it may still refer to what it keeps.
struct Opened {
    // Taking shared_ptr<QWidget> and shared_ptr<void> lets a case pass a form and a helper of
    // whatever type. Both keep the deleter of the object they were made with, so the right
    // destructor runs although the static type is lost here.
    Opened(std::shared_ptr<QWidget> Window, std::shared_ptr<void> Keep = nullptr)
        : keep(std::move(Keep)), window(std::move(Window))
    {
    }
    // Must stay above window: members are destroyed in reverse order of declaration, so swapping
    // the two would free a simulation or progress object while the form still points to it. Null
    // when the Context holds all that the window needs.
    std::shared_ptr<void> keep;
    std::shared_ptr<QWidget> window;
};

// Returns the concrete form type, not a QWidget, so a case can still set the form's own fields;
// the conversion happens on the way into Opened. The forms get no parent widget here, which leaves
// the shared_ptr as their owner.
template <class W, class... Args>
std::shared_ptr<W> Make(Args&&... args)
{
    return std::make_shared<W>(std::forward<Args>(args)...);
}

// A window is described by a function that opens it, not by the window itself, so building the
// list creates no widgets: a form comes into being when the test reaches its entry.
struct WindowCase {
    // Shown in the failure trace and used as the picture's file name, so two entries with one name
    // would overwrite each other's picture. Being a bare pointer, it needs text that lives as long
    // as the list, as a literal does.
    const char* name;
    // Returns the window set up but leaves the sizing and the measuring to the test. It gets a
    // Context of its own, so it may change the simulation freely.
    std::function<Opened(Context&)> open;
};

// The openers capture nothing and take what they need from the Context. Anything else a form
// refers to, such as a second simulation or a progress object, has to travel in the second part of
// Opened, or it would die when the opener returns.
std::vector<WindowCase> Windows()
{
    return {
        {"main window, no simulation",
         [](Context& c) { return Opened{Make<TMainForm>(c.dir.File("QUELM6.INI"))}; }},
        {"main window with the example",
         [](Context& c) {
             // The settings path lies in the temporary folder, so the main window is not pointed
             // at a user's own settings file.
             auto w = Make<TMainForm>(c.dir.File("QUELM6.INI"));
             // The main window takes over a simulation, so it is given a freshly loaded one and
             // the Context keeps its own.
             w->AdoptSimulation(TQUELM_Simulation::Load((c.dir.Path() / "bay" / "bay.txt").string()));
             return Opened{w};
         }},
        {"splash",
         [](Context&) {
             auto w = Make<TSplashForm>();
             return Opened{w};
         }},
        {"About box with its source code panel",
         [](Context&) {
             auto w = Make<TSplashForm>();
             w->PrepareAbout();
             // A click runs the connected slots before it returns, so the panel's state is settled
             // before the window is asked for its size.
             w->SourceCode.click();
             return Opened{w};
         }},
        {"pick-one-item dialog", [](Context&) { return Opened{Make<TSelectListForm>()}; }},
        {"progress",
         [](Context&) {
             // The form is handed a reference to this object, hence the shared pointer that goes
             // along into Opened.
             auto progress = std::make_shared<TProgress>();
             return Opened{Make<TProgForm>(*progress), progress};
         }},
        {"progress during a run",
         [](Context&) {
             auto progress = std::make_shared<TProgress>();
             auto w = Make<TProgForm>(*progress);
             // Long captions, so that the labels are measured with text that could outgrow them.
             progress->Setup("Running Yearly Scenario : (15 CPUs) Inund. Erode", "2100", "Scenario A1F1 Maximum",
                             "Protect Developed", true);
             return Opened{w, progress};
         }},
        {"raster converter",
         [](Context&) {
             auto progress = std::make_shared<NoConversionProgress>();
             return Opened{Make<TBinary_Conv_Form>(*progress), progress};
         }},
        {"execution options",
         [](Context& c) {
             auto w = Make<TExecuteOptionForm>();
             w->PrepareForRun(*c.sim);
             // A raw pointer into the Context, set before UpdateScreen fills the form.
             w->LSS = c.sim.get();
             w->UpdateScreen();
             return Opened{w};
         }},
        {"extra maps",
         [](Context& c) {
             auto w = Make<TExtraMapsForm>();
             w->ESS = c.sim.get();
             w->UpdateScreen();
             return Opened{w};
         }},
        {"NYS and ESVA projections",
         [](Context& c) {
             auto w = Make<TNYSSLRForm>();
             w->ESS = c.sim.get();
             w->UpdateScreen();
             return Opened{w};
         }},
        {"custom sea-level series", [](Context&) { return Opened{Make<TCustomSLRForm>()}; }},
        {"GIS options",
         [](Context& c) {
             auto w = Make<TGISForm>();
             w->LoadFrom(*c.sim);
             return Opened{w};
         }},
        {"map window in a step pause",
         [](Context& c) {
             auto w = Make<TGridForm>();
             w->SetRunMode(*c.sim);
             w->ShowRunPanel();
             w->MapTitle.setText("NWI Processed Elevations Over NED");
             // A label hidden in its parent is passed over by the visibility check, so the title
             // has to be shown as well as filled to be measured.
             w->MapTitle.show();
             return Opened{w};
         }},
        {"map window in edit mode",
         [](Context& c) {
             auto w = Make<TGridForm>();
             w->SetEditMode(*c.sim);
             return Opened{w};
         }},
        {"map window, its item page with a flow chosen",
         [](Context& c) {
             auto w = Make<TGridForm>();
             w->SetEditMode(*c.sim);
             // Pages that are not current are hidden, and the test skips hidden children. The
             // controls of a page are therefore measured in a case that makes that page current,
             // which is why this form appears several times.
             w->PageControl1.setCurrentIndex(0);
             w->InputBox.setCurrentIndex(2);
             w->DefEstClick();
             // Shown by hand, so that the page is measured with this button taking up its room.
             w->SubsiteParmButt.show();
             return Opened{w};
         }},
        {"map window, its cell tools drawing",
         [](Context& c) {
             auto w = Make<TGridForm>();
             w->SetEditMode(*c.sim);
             w->PageControl1.setCurrentIndex(2);
             // A combo box by default takes its size hint from its items, so it is filled before
             // the window is sized.
             w->FillCategoryBox();
             w->DrawCellsButt.click();
             return Opened{w};
         }},
        {"map window, its internal tools",
         [](Context& c) {
             auto w = Make<TGridForm>();
             w->SetEditMode(*c.sim);
             w->PageControl1.setCurrentIndex(3);
             return Opened{w};
         }},
        {"map window, its cell page with polygons loaded",
         [](Context& c) {
             auto w = Make<TGridForm>();
             w->SetEditMode(*c.sim);
             w->PageControl1.setCurrentIndex(2);
             w->ExtractDataShpButton.setEnabled(true);
             return Opened{w};
         }},
        {"elevation profile along a row of the example",
         [](Context& c) {
             c.sim->ScaleCalcs();
             auto w = Make<TProfileForm>();
             // No cells in memory: a profile of made-up points.
             w->MinProfile = {-1.25, -0.5, 0.25, 1.5, 2.75, 4};
             // One colour for each of the six heights above; the two lists have to stay the same
             // length.
             w->ColorProfile.assign(6, 0x00C000u);
             w->DrawProfile();
             return Opened{w};
         }},
        {"3D view with its controls",
         [](Context&) {
             TerrainGrid t;
             // A 2 by 2 grid, which is why the heights and the colours below have four entries
             // each.
             t.NX = t.NY = 2;
             t.MapZs = {0, 0, 0, 0};
             t.MapColors = {0, 0, 0, 0};
             return Opened{Make<TPlexa3DForm>(t)};
         }},
        {"category legend",
         [](Context& c) {
             auto w = Make<TLegendForm>();
             w->PSS = c.sim.get();
             w->UpdateLegend(false, false, false);
             return Opened{w};
         }},
        {"category legend, California set",
         [](Context&) {
             // Made here and not taken from the Context, whose simulation is the loaded example.
             // The form keeps a raw pointer to it, so it is returned along with the window.
             auto sim = std::make_shared<TQUELM_Simulation>(true);
             auto w = Make<TLegendForm>();
             w->PSS = sim.get();
             w->UpdateLegend(false, false, false);
             return Opened{w, sim};
         }},
        {"elevation legend",
         [](Context& c) {
             auto w = Make<TLegendForm>();
             w->PSS = c.sim.get();
             // The second flag is what turns the category legend of the cases above into the
             // elevation legend.
             w->UpdateLegend(false, true, false);
             return Opened{w};
         }},
        {"simplified category legend", [](Context&) { return Opened{Make<TLegend2form>()}; }},
        {"road inundation legend", [](Context&) { return Opened{Make<TRoadInundLegendForm>()}; }},
        {"copy image", [](Context&) { return Opened{Make<TCopyClipbd>()}; }},
        {"input file set-up with the example",
         [](Context& c) {
             auto w = Make<TFileSetupForm>();
             w->PSS = c.sim.get();
             w->Buffers = ReadFileSetup(*c.sim);
             w->CheckValidityButtonClick();
             return Opened{w};
         }},
        {"input file set-up, California set, every row failing, a count",
         [](Context& c) {
             auto sim = std::make_shared<TQUELM_Simulation>(true);
             auto w = Make<TFileSetupForm>();
             w->PSS = sim.get();
             w->Buffers = ReadFileSetup(*sim);
             // Walks the table of rows and sets the buffer that each row names through a pointer
             // to member: row.Buffer is looked up first and then applied to w->Buffers. The path
             // lies in a folder that is never created, so the files cannot be found, and its
             // length tries the width of the fields.
             for (const FileSetupRow& row : FileSetupRows())
                 w->Buffers.*row.Buffer = c.dir.File("a folder of a long name/and a raster of a long name.asc");
             w->CheckValidityButtonClick();
             // Set after the check button has been clicked, then brought to the screen by
             // UpdateScreen: a count of nine digits for its label to hold.
             w->Buffers.BNumMMEntries = 123456789;
             w->UpdateScreen();
             return Opened{w, sim};
         }},
        {"infrastructure set-up",
         [](Context& c) {
             auto w = Make<TInfStructFileSetup>();
             w->ISS = c.sim.get();
             w->BDikFileN = c.dir.File("dikes.asc");
             w->UpdateScreen();
             // Comes after UpdateScreen, so that the note is what the window is left showing.
             w->ShowDikeNote(true, "Invalid Filename");
             return Opened{w};
         }},
        {"site and subsite table, every row",
         [](Context& c) {
             auto w = Make<TSiteEditForm>();
             c.sim->Site.AddSubSite();
             // Both pointers are set before the boxes are ticked, because setChecked runs any slot
             // connected to the change at once.
             w->TS = &c.sim->Site;
             w->PSim = c.sim.get();
             w->ShowWindEdits.setChecked(true);
             w->ShowAccr.setChecked(true);
             w->UpdateTSGrid();
             return Opened{w};
         }},
        {"uncertainty set-up with distributions of every kind",
         [](Context& c) {
             auto w = Make<TUncertForm>();
             TQUELM_Uncertainty& u = *c.sim->UncertSetup;
             // The indexes below rely on the array being empty before this loop: [2] is then the
             // entry for 6, and [3] the one for 7, which is also the one made with false.
             for (int k : {2, 3, 6, 7, 11, 26})
                 u.DistArray.push_back(std::make_unique<TInputDist>(k, &c.sim->UncertModel, k != 7, 0));
             u.DistArray[2]->DistType = TDistType::Triangular;
             u.DistArray[2]->Parm.Values = {1, 0.8, 1.25, 0};
             u.DistArray[3]->DName = "A name of the longest length a user types it";
             w->Sim = c.sim.get();
             w->UpdateScreen();
             return Opened{w};
         }},
        {"sensitivity set-up",
         [](Context& c) {
             auto w = Make<TUncertForm>();
             c.sim->UncertSetup->SensArray.push_back(std::make_unique<TSensParam>(6, &c.sim->UncertModel, true, 0));
             w->Sim = c.sim.get();
             // Set before UpdateScreen, so that the form is filled in its sensitivity mode with
             // the entry added above.
             w->SensMode = true;
             w->UpdateScreen();
             return Opened{w};
         }},
        {"parameter selection with the sites",
         [](Context& c) {
             auto w = Make<TSelInput>();
             // The description is given before UncertSiteChoices reads the site, so the long text
             // reaches the list of choices.
             c.sim->Site.AddSubSite().Description = "A subsite of a long description, as users give them";
             w->SetSiteChoices(UncertSiteChoices(c.sim->Site));
             w->OfferParameters(&c.sim->UncertModel);
             return Opened{w};
         }},
        {"distribution editor with a triangular chart",
         [](Context& c) {
             auto w = Make<TDistributionForm>();
             // BeginEdit is passed the unique_ptr itself, not the distribution inside it, so the
             // unique_ptr needs a fixed address for as long as the window is open. Holding it in a
             // shared_ptr gives it that, and lets Opened keep it.
             auto d = std::make_shared<std::unique_ptr<TInputDist>>(
                 std::make_unique<TInputDist>(6, &c.sim->UncertModel, true, 0));
             (*d)->DistType = TDistType::Triangular;
             (*d)->Parm.Values = {1, 0.8, 1.25, 0};
             w->SetSiteChoices(UncertSiteChoices(c.sim->Site));
             w->BeginEdit(*d, *c.sim->UncertSetup);
             return Opened{w, d};
         }},
        {"distribution editor with an error-map preview",
         [](Context& c) {
             auto w = Make<TDistributionForm>();
             auto d = std::make_shared<std::unique_ptr<TInputDist>>(
                 std::make_unique<TInputDist>(2, &c.sim->UncertModel, true, 0));
             w->SetSiteChoices(UncertSiteChoices(c.sim->Site));
             w->BeginEdit(*d, *c.sim->UncertSetup);
             return Opened{w, d};
         }},
        {"distribution editor with its error panel",
         [](Context& c) {
             auto w = Make<TDistributionForm>();
             auto d = std::make_shared<std::unique_ptr<TInputDist>>(
                 std::make_unique<TInputDist>(6, &c.sim->UncertModel, true, 0));
             (*d)->DistType = TDistType::LogNormal;
             (*d)->Parm.Values = {0, 300, 0, 0};
             w->BeginEdit(*d, *c.sim->UncertSetup);
             return Opened{w, d};
         }},
        {"wind rose",
         [](Context& c) {
             auto w = Make<TWindForm>();
             // Fills the edit buffer directly, because EditWindRose returns only when the window
             // has been closed. The next line replaces the first direction, so the table and the
             // rose have something to show whatever the example holds: 0.5 + 3 + 5 + 4 + 2 + 1 +
             // 0.5 makes a row total of 16.
             w->EditRose = c.sim->WindRose;
             w->EditRose[0] = {0.5, 3, 5, 4, 2, 1, 0.5};
             w->UpdateScreen();
             return Opened{w};
         }},
        {"accretion graphs",
         [](Context& c) {
             auto w = Make<TAccrGraphForm>();
             w->ShowOn(*c.sim);
             return Opened{w};
         }},
        {"accretion graphs, no graph possible",
         [](Context& c) {
             auto w = Make<TAccrGraphForm>();
             w->ShowOn(*c.sim);
             w->MarshBox.setCurrentIndex(4);
             return Opened{w};
         }},
        {"SAV coefficients",
         [](Context& c) {
             auto w = Make<TSAVParamForm>();
             w->EditParams = c.sim->SAVParams;
             w->UpdateScreen();
             return Opened{w};
         }},
        {"carbon sequestration",
         [](Context& c) {
             auto w = Make<TCarbonSeqForm>();
             w->PCats = &c.sim->Categories;
             w->UpdateScreen();
             return Opened{w};
         }},
        {"fresh-water flow editor",
         [](Context& c) {
             // Guarantees that FWFlows[0] exists, whether or not the example comes with flows. The
             // count handed to ShowOn is read afterwards, so it follows the addition.
             if (c.sim->FWFlows.empty()) c.sim->FWFlows.push_back(std::make_unique<TFWFlow>());
             c.sim->FWFlows[0]->MeanFlow = {{2000, 12.5}, {2050, 14}};
             auto w = Make<TFWFlowEdit>();
             w->FSS = c.sim.get();
             w->ShowOn(c.sim->FWFlows, c.sim->NumFwFlows(), 0);
             return Opened{w};
         }},
        {"salinity rule editor with a rule",
         [](Context& c) {
             // emplace_back returns the new rule, so its description can be set in the same
             // statement.
             c.sim->SalRules.Rules.emplace_back().Descript = "Tidal fresh marsh becomes irregularly flooded marsh";
             auto w = Make<TSalRuleForm>();
             w->SS = c.sim.get();
             w->ShowOn(c.sim->SalRules);
             return Opened{w};
         }},
        {"salinity statistics",
         [](Context& c) {
             c.sim->Init_SalStats = true;
             c.sim->Categories.Cats[1].SalinityStats.N = {3, 3, 3, 3};
             // Agrees with the line above: the one bin filled here holds 3, the same as N[3].
             c.sim->Categories.Cats[1].SalinityStats.Histogram[3][10] = 3;
             auto w = Make<TSalinityForm>();
             w->SS = c.sim.get();
             w->ShowSalinityAnalysis();
             return Opened{w};
         }},
        {"elevation analysis with statistics",
         [](Context& c) {
             // The number of entries in each category has to match NElevStats, so both are set to
             // 2 before the form reads them.
             for (TCategory& cat : c.sim->Categories.Cats) cat.ElevationStats.resize(2);
             c.sim->NElevStats = 2;
             c.sim->Init_ElevStats = true;
             auto w = Make<TElevAnalysisForm>();
             w->ShowOn(*c.sim);
             return Opened{w};
         }},
        {"elevation analysis, map not loaded, no statistics",
         [](Context& c) {
             auto w = Make<TElevAnalysisForm>();
             w->MapLoaded = false;
             w->ShowOn(*c.sim);
             return Opened{w};
         }},
        {"elevation histograms, California set",
         [](Context&) {
             auto sim = std::make_shared<TQUELM_Simulation>(true);
             for (TCategory& cat : sim->Categories.Cats) cat.ElevationStats.resize(1);
             // The same index is ticked in cbWetland below, so the plot is drawn for the category
             // that has a count. The boxes are used after Prepare has been given the simulation.
             sim->Categories.Cats[2].ElevationStats[0].N = 4;
             auto w = Make<TElevHist>();
             w->Prepare(*sim, {"Entire Study Area"}, 0);
             w->cbWetland[2]->setChecked(true);
             w->PlotElevHist();
             return Opened{w, sim};
         }},
        {"help window at the execution options",
         [](Context&) {
             auto w = Make<THelpForm>();
             // The guide is read straight from the source tree; it is not part of the copied
             // example.
             w->ShowTopic(fs::path(QUELM_SOURCE_DIR) / "docs" / "guide", 1005);
             return Opened{w};
         }},
    };
}

// Decides by type alone. qobject_cast also accepts subclasses, so QAbstractButton stands for push
// buttons, check boxes, radio buttons and tool buttons. A table counts because its cells are typed
// into.
bool IsControl(const QWidget* w)
{
    // A widget without a parent passes this line, since qobject_cast of null gives null. Any other
    // widget placed directly in a tab bar is left out as well.
    if (qobject_cast<const QTabBar*>(w->parentWidget())) return false;  // the tab bar's own scroll buttons
    // The line edit inside an editable combo box or a spin box is part of that control. It is left
    // out here because the outer control is measured in its place.
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
           (qobject_cast<const QLineEdit*>(w) && !qobject_cast<const QComboBox*>(w->parentWidget()) &&
            !qobject_cast<const QAbstractSpinBox*>(w->parentWidget())) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QTableWidget*>(w);
}

// Where a control reaches outside the part of the window it is shown in:
// empty when every ancestor holds it whole. A scroll area's contents may be
// larger than the area (they scroll), but the area itself must fit.
std::string Clipped(const QWidget& control, const QWidget& window)
{
    // Throughout the loop r is in the coordinates of w. It starts as the control's own rectangle,
    // with its corner at (0, 0).
    QRect r = control.rect();
    const QWidget* w = &control;
    // Climbs one parent at a time, because a child is cut off at the edge of each ancestor and not
    // just at the window's. The window must be an ancestor of the control, which holds for what
    // findChildren returns; otherwise the climb would run past the top.
    while (w != &window) {
        const QWidget* parent = w->parentWidget();
        // pos() is relative to the parent, so this moves r into the parent's coordinates. A button
        // at (10, 5) in a group at (300, 20) is checked at (10, 5) in the group, then at (310, 25)
        // in the window.
        r.translate(w->pos());
        // The contents of a scroll area are a child of its viewport, which is a child of the area,
        // so the area is looked for two levels up. Comparing the viewport rules out other children
        // of the area, such as its scroll bars. A table is no QScrollArea, so a widget inside one
        // is still held to the table's viewport.
        if (const auto* area = qobject_cast<const QScrollArea*>(parent ? parent->parentWidget() : nullptr);
            area && area->viewport() == parent) {
            // Scrolled contents: what lies inside them can be scrolled to.
            r = area->rect();
            // The climb goes on from the area with the area's own rectangle, so the viewport is
            // never compared with the larger contents. If the area is the window itself, the loop
            // ends here.
            w = area;
            continue;
        }
        // Touching the edge counts as inside. A control of size 0 x 0 is reported too, because
        // contains is false for a null rectangle.
        if (!parent->rect().contains(r))
            return parent->objectName().toStdString() + " " + std::to_string(parent->width()) + "x" +
                   std::to_string(parent->height()) + " does not hold it at (" + std::to_string(r.x()) + "," +
                   std::to_string(r.y()) + ") " + std::to_string(r.width()) + "x" + std::to_string(r.height());
        w = parent;
    }
    return {};
}

// What keeps a shown control or text from showing whole, empty when nothing.
std::string Squeezed(const QWidget& w)
{
    if (const auto* label = qobject_cast<const QLabel*>(&w)) {
        // Without text, or with a picture in its place, there is no caption to cut off.
        if (label->text().isEmpty() || !label->pixmap().isNull()) return {};
        if (label->wordWrap()) {
            // A wrapped label has no single size that it needs: a narrower one needs more lines.
            // So the width it was given is taken as fixed and the height for that width is
            // compared.
            const int needed = label->heightForWidth(label->width());
            return label->height() >= needed ? std::string() : "needs a height of " + std::to_string(needed);
        }
        // Without wrapping, the hint covers the whole text at its full width, so both directions
        // count.
        const QSize needed = label->minimumSizeHint();
        if (label->width() >= needed.width() && label->height() >= needed.height()) return {};
        return "needs " + std::to_string(needed.width()) + "x" + std::to_string(needed.height());
    }
    // A widget that has no hint reports -1 x -1, which any size satisfies. Combo boxes, spin
    // boxes, line edits, tables and the buttons other than push buttons are judged by this hint.
    QSize needed = w.minimumSizeHint();
    if (const auto* button = qobject_cast<const QPushButton*>(&w)) {
        // The style's least width of a push button is a taste: a narrow
        // button is whole when its caption is.
        const QFontMetrics metrics = button->fontMetrics();
        // The caption is measured as it is drawn, without the marks for shortcut keys. The pattern
        // drops an ampersand unless another follows it: "&Open" becomes "Open", and "A && B"
        // becomes "A & B", since the first of the pair stays and the second goes.
        QString caption = button->text();
        caption.remove(QRegularExpression("&(?!&)"));
        // The caption plus a few pixels: text 50 wide in a font 15 high needs a button of 54 x 17.
        needed = QSize(metrics.horizontalAdvance(caption) + 4, metrics.height() + 2);
    }
    if (w.width() >= needed.width() && w.height() >= needed.height()) return {};
    return "needs " + std::to_string(needed.width()) + "x" + std::to_string(needed.height());
}

// Text for failure messages. Controls that are neither buttons nor labels leave the quotes empty,
// and a label is cut to 40 characters to keep the message short.
std::string Describe(const QWidget& w)
{
    std::string text;
    if (const auto* b = qobject_cast<const QAbstractButton*>(&w)) text = b->text().toStdString();
    if (const auto* l = qobject_cast<const QLabel*>(&w)) text = l->text().left(40).toStdString();
    return w.objectName().toStdString() + " \"" + text + "\" " + std::to_string(w.width()) + "x" +
           std::to_string(w.height());
}

// Opens the window at the size it asks for, but no larger than the screen
// leaves; a window that opens maximised gets the whole of that.
void OpenOnTheScreen(QWidget& w)
{
    // Read before the next line clears the state, which would lose the answer.
    const bool maximised = w.windowState() & Qt::WindowMaximized;
    // Back to a normal window, so that the size set below applies and not one that the platform
    // picks for a maximised window.
    w.setWindowState(Qt::WindowNoState);
    const QSize wanted = maximised ? ScreenClient : w.sizeHint().expandedTo(w.minimumSize());
    // The minimum is applied last, so it wins over the screen. A window with a least width of 1400
    // is first cut to the 1356 of ScreenClient and then widened to 1400 again, and the width check
    // in the test reports it.
    w.resize(wanted.boundedTo(ScreenClient).expandedTo(w.minimumSize()));
    w.show();
    // Lets the pending show, resize and layout events run; before that the children may not have
    // their final places and sizes.
    QApplication::processEvents();
}

// The checks are EXPECTs, which do not stop the test, so one run reports the failures of all the
// windows it reaches, with the case's name in the trace.
TEST(WindowFit, EveryWindowFitsASmallLaptopScreenWithItsControlsInside)
{
    for (const WindowCase& c : Windows()) {
        SCOPED_TRACE(c.name);
        // A new one per window, so that changes made by one case cannot leak into the next.
        // Declared before opened and therefore destroyed after it, as the forms point into its
        // simulation.
        Context context;
        Opened opened = c.open(context);
        QWidget& w = *opened.window;
        OpenOnTheScreen(w);
        EXPECT_LE(w.width(), ScreenClient.width());
        EXPECT_LE(w.height(), ScreenClient.height());
        // Searches all levels below the window, so controls nested in panels, pages and scroll
        // areas are found too.
        for (QWidget* child : w.findChildren<QWidget*>()) {
            // Asks whether the child shows when the window does, which leaves out hidden controls
            // and all that lies on hidden pages.
            if (!child->isVisibleTo(&w)) continue;
            if (IsControl(child)) {
                EXPECT_EQ(Clipped(*child, w), "") << Describe(*child);
            }
            // Labels are tested for their text alone; the position check above is for controls.
            if (IsControl(child) || qobject_cast<QLabel*>(child)) {
                EXPECT_EQ(Squeezed(*child), "") << Describe(*child);
            }
        }
        // Unset and empty mean the same here: no pictures are written.
        if (const QString folder = qEnvironmentVariable("QUELM_WINDOW_PICTURES"); !folder.isEmpty()) {
            QDir().mkpath(folder);
            // Spaces in the name become hyphens: "wind rose" is saved as wind-rose.png.
            w.grab().save(QDir(folder).filePath(QString(c.name).replace(' ', '-') + ".png"));
        }
        w.hide();
    }
}

}  // namespace
}  // namespace quelm
