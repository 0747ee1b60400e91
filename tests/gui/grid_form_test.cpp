/*
 * Drives the map window from single controls up to complete runs started from the main window.
 * Calls that block, such as a step pause, a modal legend or a drawing, are tested by queueing a
 * lambda with Soon first; it runs inside the call, once that call handles events, and plays the
 * user. Questions and messages go to a fake that hands out queued answers and records the texts
 * for later checks. The progress object from ProgForm() is shared between tests, so a test that
 * halts a process puts SimHalted back before it ends. Small grids in memory serve as maps, while
 * the main window's tests load a copied example site.
 */
#include "map/grid_form.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

#include "core/progress.h"
#include "core/shared_routines.h"
#include "engine/flow_geometry.h"
#include "engine/simulation.h"
#include "fake_chooser.h"
#include "fake_messages.h"
#include "map/legend_form.h"
#include "map/run_map_display.h"
#include "shell/main_form.h"
#include "support/map_cells.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;
using test::MapCells;
using test::ScopedFakeMessages;

constexpr TColor Yellow = RGBColor(255, 255, 0);
constexpr TColor Red = RGBColor(255, 0, 0);
constexpr TColor White = RGBColor(255, 255, 255);

// Alpha is dropped, so two pixels count as equal when their red, green and blue agree.
TColor PixelAt(const QImage& img, int x, int y)
{
    const QRgb p = img.pixel(x, y);
    return RGBColor(qRed(p), qGreen(p), qBlue(p));
}

// The colour of cell (row, col) in a picture drawn at 100 %.
TColor CellPixel(const TGridForm& form, int row, int col) { return PixelAt(form.Renderer.Picture(), col + 1, row + 1); }

// Runs f once the window's event loop (a modal showing, a drawing's event
// processing) next looks at its events.
void Soon(std::function<void()> f) { QTimer::singleShot(0, qApp, std::move(f)); }

// Looks for an exact match anywhere in the record, trailing spaces included; neither the order nor
// the number of questions is checked. Tests that expect no question check that the record is empty
// instead.
bool WasAsked(const test::FakeMessages& m, const std::string& text)
{
    for (const auto& a : m.asked)
        if (a.text == text) return true;
    return false;
}

// The same exact search over the messages that were shown without being questions.
bool WasShown(const test::FakeMessages& m, const std::string& text)
{
    for (const auto& s : m.shown)
        if (s.text == text) return true;
    return false;
}

// A window bound to a map of rows x cols cells of undeveloped dry land.
struct MapWindow {
    // Declared before the form because the form keeps raw pointers into this simulation: members
    // are destroyed in reverse order, so the form goes first.
    MapCells cells;
    TGridForm form;

    MapWindow(int rows, int cols) : cells(rows, cols)
    {
        // Binds by hand what a direct call of DrawEntireMap needs, so that a test can draw without
        // going through ShowMap or EditAttributes first.
        form.SS = &cells.sim;
        form.ThisSite = &cells.sim.Site;
        form.MapNR = rows;
        form.MapNC = cols;
        form.GridScale = cells.sim.Site.RunScale;
    }
    TQUELM_Simulation& sim() { return cells.sim; }
};

// A progress view that lets the window's events through, as the progress
// window does in the program.
class EventsView final : public ProgressView {
public:
    // Registers itself for as long as it lives; the destructor sets the view to null so that the
    // shared progress object keeps no pointer to a dead view.
    EventsView() { ProgForm().SetView(this); }
    ~EventsView() override { ProgForm().SetView(nullptr); }
    void Refresh(const TProgress&) override {}
    // This is what lets a lambda queued with Soon run in the middle of a drawing that reports its
    // progress.
    void ProcessEvents() override { QCoreApplication::processEvents(); }
};

// ---------------------------------------------------------------------------
// The step pause

TEST(GridForm, StepPauseResults)
{
    // One way for the user to end a pause, with the answers queued for the questions it raises and
    // the state expected afterwards.
    struct Case {
        const char* what;
        std::function<void(TGridForm&)> act;
        std::deque<MsgAnswer> answers;
        int result;
        bool userStop, qaTools;
        const char* question;  // asked, or empty
    };
    // STOP RUN and closing differ when the answer is No: after STOP RUN the pause goes on and
    // needs another click to end, while a refused close ends the pause itself and counts as
    // NextStep.
    const std::vector<Case> cases{
        {"next step", [](TGridForm& f) { f.NextStepButton.click(); }, {}, GridResult::NextStep, false, true, ""},
        {"stop pausing", [](TGridForm& f) { f.StopPausingButton.click(); }, {}, GridResult::StopPausing, false,
         false, ""},
        {"stop run, yes", [](TGridForm& f) { f.HaltButton.click(); }, {MsgAnswer::Yes}, GridResult::Stop, true, true,
         "Stop Simulation Execution?"},
        {"stop run, no, then next step",
         [](TGridForm& f) {
             f.HaltButton.click();
             f.NextStepButton.click();
         },
         {MsgAnswer::No}, GridResult::NextStep, false, true, "Stop Simulation Execution?"},
        {"close, no", [](TGridForm& f) { f.close(); }, {MsgAnswer::No}, GridResult::NextStep, false, true,
         "Stop Simulation Execution And Return to Main Menu? "},
        {"close, yes", [](TGridForm& f) { f.close(); }, {MsgAnswer::Yes}, GridResult::Stop, true, true,
         "Stop Simulation Execution And Return to Main Menu? "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapWindow w(3, 4);
        // Starts true so that the one case which turns it off, StopPausing, can be told from the
        // others, which must leave it alone.
        w.sim().QA_Tools = true;
        w.sim().UserStop = true;  // the pause starts by clearing it
        ScopedFakeMessages m(c.answers);
        bool titleShown = false, modal = false;
        // Queued before StepPause because that call does not return until the pause ends. The
        // captured flags are read only after it has returned.
        Soon([&] {
            titleShown = w.form.MapTitle.isVisible() && w.form.MapTitle.text() == "Map at Year 2035";
            // Either form of waiting is accepted: a truly modal window, or one that reports being
            // in a step pause.
            modal = w.form.isModal() || w.form.InStepPause();
            c.act(w.form);
        });
        const int result = w.form.StepPause("Map at Year 2035");
        EXPECT_TRUE(titleShown);
        EXPECT_TRUE(modal);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(w.sim().UserStop, c.userStop);
        EXPECT_EQ(w.sim().QA_Tools, c.qaTools);
        if (*c.question) {
            EXPECT_TRUE(WasAsked(*m, c.question));
        } else {
            EXPECT_TRUE(m->asked.empty());
        }
        if (result != GridResult::Stop) {
            // The run goes on with the map shown beside it.
            EXPECT_TRUE(w.form.isVisible());
            EXPECT_FALSE(w.form.isModal());
            EXPECT_TRUE(w.form.IsVisible);
            // isVisibleTo asks whether the title would show if the window does, so it tests the
            // title's own hidden state and not that of the window.
            EXPECT_FALSE(w.form.MapTitle.isVisibleTo(&w.form));
        } else {
            EXPECT_FALSE(w.form.IsVisible);
        }
    }
}

// Qt dialogs take Escape as a rejection by default. Here the key must neither close the window nor
// raise the question that closing asks.
TEST(GridForm, EscapeDoesNotEndAPause)
{
    MapWindow w(3, 4);
    Soon([&] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the key at once, so the next check already sees its effect. The click
        // after it is needed to let StepPause return.
        QCoreApplication::sendEvent(&w.form, &escape);
        EXPECT_TRUE(w.form.isVisible());
        w.form.NextStepButton.click();
    });
    ScopedFakeMessages m({});
    EXPECT_EQ(w.form.StepPause("Map at Year 2035"), GridResult::NextStep);
    EXPECT_TRUE(m->asked.empty());
}

// With no pause running there is nothing to end: even a Yes to the halt question leaves the window
// open and UserStop false.
TEST(GridForm, RunButtonsOutsideAPauseOnlyAsk)
{
    MapWindow w(3, 4);
    w.form.show();
    ScopedFakeMessages m({MsgAnswer::Yes});
    w.form.HaltButton.click();
    w.form.StopPausingButton.click();
    EXPECT_TRUE(WasAsked(*m, "Stop Simulation Execution?"));
    EXPECT_TRUE(w.form.isVisible());
    EXPECT_FALSE(w.sim().UserStop);
}

TEST(GridForm, ThePauseButtonsKeepTheirPlacesWhateverTheTitle)
{
    // Clicked again and again, NEXT STEP must never turn into STOP RUN.
    MapWindow w(3, 4);
    w.form.SetRunMode(w.sim());
    // A fixed size in the normal window state, so that the title is the only thing that differs
    // between the rounds.
    w.form.setWindowState(Qt::WindowNoState);
    w.form.resize(1300, 700);
    w.form.show();
    std::vector<std::vector<QPoint>> places;
    // The titles differ widely in length, from 16 characters to 37, so a layout that made room for
    // the title at the buttons' expense would show up.
    for (const char* title : {"Map at Year 2025", "Unprocessed Elevations (NWI Map Date)",
                              "NWI Processed Elevations Over NED", "Map at Year 2100"}) {
        w.form.MapTitle.setText(title);
        w.form.MapTitle.show();
        // Changing the text only posts a layout request; the events must be handled before the
        // positions are read.
        QCoreApplication::processEvents();
        places.push_back({});
        // Positions are taken in window coordinates, so a shift of a parent panel counts as well
        // as a shift inside it.
        for (const QWidget* b : {&w.form.NextStepButton, &w.form.StopPausingButton, &w.form.HaltButton})
            places.back().push_back(b->mapTo(&w.form, QPoint()));
        // The first round compares with itself and sets the reference; the three later ones are
        // held against it.
        EXPECT_EQ(places.back(), places.front()) << title;
    }
}

TEST(GridForm, TheRunsButtonsGoWhenTheRunEnds)
{
    MapWindow w(3, 4);
    w.form.show();
    {
        // Stands for the length of a run. Its destructor at the end of this block takes the run's
        // controls away, which the checks below the block look at.
        ScopedMapDisplay shown(w.form, w.sim());
        w.form.SetRunMode(w.sim());
        w.form.ShowRunPanel();
        w.form.MapTitle.show();
        // The list type is spelled out because the pointers have different widget types, from
        // which the loop could not deduce a common one.
        for (const QWidget* b : std::initializer_list<const QWidget*>{&w.form.NextStepButton, &w.form.StopPausingButton,
                                                                      &w.form.HaltButton, &w.form.RunPanel})
            EXPECT_TRUE(b->isVisibleTo(&w.form)) << b->objectName().toStdString();
    }
    EXPECT_TRUE(w.form.isVisible());  // the map stays for the user
    for (const QWidget* b : std::initializer_list<const QWidget*>{&w.form.NextStepButton, &w.form.StopPausingButton,
                                                                  &w.form.HaltButton, &w.form.Button1, &w.form.RunPanel,
                                                                  &w.form.MapTitle})
        EXPECT_FALSE(b->isVisibleTo(&w.form)) << b->objectName().toStdString();
}

TEST(GridForm, TheRunPanelsHaltButtonAsksAndHalts)
{
    // Each round gets a new window, but the progress object is the shared one, so its halt flag is
    // put back at the end of the round.
    for (const auto& [answer, halted] : {std::pair{MsgAnswer::No, false}, std::pair{MsgAnswer::Yes, true}}) {
        MapWindow w(3, 4);
        w.form.ShowRunPanel();
        ScopedFakeMessages m({answer});
        w.form.Button1.click();
        EXPECT_TRUE(WasAsked(*m, "Stop Process in Progress?"));
        EXPECT_EQ(ProgForm().SimHalted, halted);
        // Only a confirmed halt changes the progress text; after a No the label is not checked.
        if (halted) {
            EXPECT_EQ(w.form.ProgressLabel.text().toStdString(), "Halting Process in Progress");
        }
        ProgForm().SimHalted = false;
        ProgForm().Cleanup();
    }
}

// Goes through the RunDisplay interface that the engine sees, where the result is a
// StepPauseResult and no longer the integer that the window's own StepPause returns.
TEST(GridForm, TheEnginesStepPauseResults)
{
    MapWindow w(3, 4);
    RunDisplay& display = w.form.Display();
    w.sim().QA_Tools = true;
    Soon([&] { w.form.StopPausingButton.click(); });
    EXPECT_EQ(display.StepPause("Map at Year 2060"), StepPauseResult::StopPausing);
    Soon([&] { w.form.NextStepButton.click(); });
    EXPECT_EQ(display.StepPause("Map at Year 2085"), StepPauseResult::NextStep);
    // Installed only now because, of the three buttons, STOP RUN is the one that asks.
    ScopedFakeMessages m({MsgAnswer::Yes});
    Soon([&] { w.form.HaltButton.click(); });
    EXPECT_EQ(display.StepPause("Map at Year 2100"), StepPauseResult::Stop);
}

TEST(GridForm, ShowMapPausesOnTheFirstMapInStepMode)
{
    for (const bool qa : {false, true}) {
        SCOPED_TRACE(qa);
        MapWindow w(3, 4);
        w.sim().QA_Tools = qa;
        std::string title;
        // Without QA_Tools nothing is queued to click a button, so ShowMap has to return by
        // itself; a pause here would leave the test waiting.
        if (qa)
            Soon([&] {
                title = w.form.MapTitle.text().toStdString();
                w.form.NextStepButton.click();
            });
        EXPECT_TRUE(w.form.ShowMap(3, 4, w.sim().Site, w.sim()));
        // The title is copied while the pause lasts, so without a pause the string keeps its
        // initial empty value.
        EXPECT_EQ(title, qa ? "Unprocessed Elevations (NWI Map Date)" : "");
        EXPECT_TRUE(w.form.isVisible());
        EXPECT_FALSE(w.sim().UserStop);
        // One pixel per cell plus a margin of one on each side: 4 columns give 4 + 2 = 6 and 3
        // rows give 3 + 2 = 5.
        EXPECT_EQ(w.form.Renderer.Picture().size(), QSize(6, 5));
    }
}

// ---------------------------------------------------------------------------
// Display modes and zoom

TEST(GridForm, ModesComputeTheirMapsOnceAndRetryAfterAFailure)
{
    // Pointers to members let one test body serve the three modes: each has its own done flag, and
    // two of them have a result array as well.
    struct Case {
        int mode;
        bool TQUELM_Simulation::*check;
        std::vector<uint8_t> TQUELM_Simulation::*array;  // cleared on failure; none for SAV
    };
    for (const Case c : {Case{MapMode::Connectivity, &TQUELM_Simulation::ConnectCheck, &TQUELM_Simulation::Connect_Arr},
                         Case{MapMode::InundFreq, &TQUELM_Simulation::InundFreqCheck, &TQUELM_Simulation::Inund_Arr},
                         Case{MapMode::ProbSAV, &TQUELM_Simulation::SAVProbCheck, nullptr}}) {
        SCOPED_TRACE(c.mode);
        MapWindow w(3, 4);
        // The list is built with its SAV entry, since the last case has to select that mode.
        w.form.PrepareDisplayList(true);
        // The first call fails and the second succeeds. No outcome is queued for a third call,
        // because a computed map must not be computed again.
        std::deque<bool> outcomes{false, true};
        int calls = 0;
        auto pass = [&](TQUELM_Simulation& s) {
            EXPECT_EQ(&s, &w.sim());
            ++calls;
            const bool ok = outcomes.front();
            outcomes.pop_front();
            // The array is filled even when the pass fails, 3 x 4 = 12 values, so finding it empty
            // afterwards proves that the window discarded the partial result.
            if (c.array) (s.*c.array).assign(12, 4);
            return ok;
        };
        (c.mode == MapMode::Connectivity ? w.form.Passes.Connectivity
         : c.mode == MapMode::InundFreq  ? w.form.Passes.InundFreq
                                         : w.form.Passes.ProbSAV) = pass;
        // Selecting an entry from code does not start the computation, so the test calls
        // GraphBoxChange itself after each selection.
        w.form.GraphBox.setCurrentIndex(c.mode);

        w.form.GraphBoxChange();  // fails
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(w.sim().*c.check);
        if (c.array) {
            EXPECT_TRUE((w.sim().*c.array).empty());
        }

        w.form.GraphBoxChange();  // tries again and succeeds
        EXPECT_EQ(calls, 2);
        EXPECT_TRUE(w.sim().*c.check);

        // Chooses the same mode once more, then goes to mode 0 and back. The done flag, still set
        // from the second call, keeps the pass from running in both cases.
        w.form.GraphBoxChange();
        w.form.GraphBox.setCurrentIndex(0);
        w.form.GraphBoxChange();
        w.form.GraphBox.setCurrentIndex(c.mode);
        w.form.GraphBoxChange();
        EXPECT_EQ(calls, 2);
    }
}

TEST(GridForm, DisplayListEndsInSAVOnlyWithTheDistanceRaster)
{
    MapWindow w(3, 4);
    w.form.PrepareDisplayList(true);
    // The second call shows that the list is rebuilt and not extended: it still has 16 entries.
    w.form.PrepareDisplayList(true);
    ASSERT_EQ(w.form.GraphBox.count(), 16);
    EXPECT_EQ(w.form.GraphBox.itemText(15).toStdString(), "Probability SAV");
    EXPECT_EQ(w.form.GraphBox.itemText(10).toStdString(), "Marsh Erosion ");
    // Taking the SAV entry away leaves 15 entries and puts the selection on the first.
    w.form.PrepareDisplayList(false);
    EXPECT_EQ(w.form.GraphBox.count(), 15);
    EXPECT_EQ(w.form.GraphBox.currentIndex(), 0);
}

TEST(GridForm, ZoomChangeAnsweredNoKeepsZoomAndPicture)
{
    MapWindow w(3, 4);
    ASSERT_TRUE(w.form.DrawEntireMap(0, false, false));
    // A deep copy, so that a later redraw cannot change the picture it is compared with.
    const QImage before = w.form.Renderer.Picture().copy();
    ASSERT_EQ(before.size(), QSize(6, 5));

    {
        ScopedFakeMessages m({MsgAnswer::No});
        w.form.Zoombox2.setCurrentIndex(4);  // "200%"
        w.form.ZoomBoxChange(&w.form.Zoombox2);
        EXPECT_TRUE(WasAsked(*m, "Redraw Entire Map?"));
    }
    // The answer No leaves the drawing state alone: factor 1 and the same pixels.
    EXPECT_EQ(w.form.ZoomFactor, 1);
    EXPECT_EQ(w.form.Renderer.Picture(), before);
    // The three boxes nevertheless follow the choice and stay at entry 4, so after a No they can
    // differ from ZoomFactor.
    for (QComboBox* box : {&w.form.ZoomBox, &w.form.Zoombox2, &w.form.ZoomBox3}) EXPECT_EQ(box->currentIndex(), 4);

    {
        ScopedFakeMessages m({MsgAnswer::Yes});
        // With no sending box there is nothing to copy to the others; the zoom is taken from the
        // entry they already share.
        w.form.ZoomBoxChange(nullptr);
    }
    EXPECT_EQ(w.form.ZoomFactor, 2);
    // The margin does not grow with the zoom: 4 x 2 + 2 = 10 wide and 3 x 2 + 2 = 8 high.
    EXPECT_EQ(w.form.Renderer.Picture().size(), QSize(10, 8));

    // The same zoom again asks nothing.
    ScopedFakeMessages m({});
    w.form.ZoomBoxChange(&w.form.ZoomBox3);
    EXPECT_TRUE(m->asked.empty());
}

TEST(GridForm, ZoomOfTheBoxes)
{
    MapWindow w(2, 2);
    const double expected[] = {0.125, 0.25, 0.5, 1, 2};
    for (int i = 0; i < 5; ++i) {
        w.form.ZoomBox.setCurrentIndex(i);
        // Exact comparison is fine here, since powers of two have no rounding error in binary
        // floating point.
        EXPECT_EQ(w.form.ZF_From_Screen(), expected[i]);
    }
    // An index of -1 is Qt's way of saying that nothing is selected; the zoom then falls back to
    // 1, not to zero, which would give a picture without cells.
    w.form.ZoomBox.setCurrentIndex(-1);
    EXPECT_EQ(w.form.ZF_From_Screen(), 1);
}

// Follows one map through three states: plain land, dikes shown, and land again. The connectivity
// value 10 turns a cell red only where the cell is diked as well.
TEST(GridForm, ShowDikesPaintsDikedCellsAndBack)
{
    MapWindow w(6, 10);
    const int undeveloped = w.sim().Categories.UndDryLand;
    const TColor land = w.sim().Categories.GetCat(undeveloped).Color;
    // The top three rows are diked: 30 cells; three of them are marked 10 by
    // the connectivity map.
    CompressedCell diked = w.cells.Cell(undeveloped);
    diked.ProtDikes = true;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 10; ++c) w.cells.Set(r, c, diked);
    w.cells.Set(3, 0, w.cells.Cell(undeveloped));
    // One value per cell of the 6 x 10 grid; every cell starts at 3 so that the tens set below
    // stand out.
    w.sim().Connect_Arr.assign(60, 3);
    for (const auto& [r, c] : {std::pair{0, 0}, std::pair{1, 5}, std::pair{2, 9}}) w.sim().Connect_Arr[w.cells.Index(r, c)] = 10;
    w.sim().Connect_Arr[w.cells.Index(4, 4)] = 10;  // not diked: stays land

    ASSERT_TRUE(w.form.DrawEntireMap(0, false, false));
    // An assertion and not an expectation: the colour checks further down mean nothing unless the
    // map starts as land throughout.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 10; ++c) ASSERT_EQ(CellPixel(w.form, r, c), land);

    // Checking the box is enough: the second box follows and the cells are repainted before the
    // call returns.
    w.form.ShowDikes.setChecked(true);
    EXPECT_TRUE(w.form.ShowDikes2.isChecked());
    int yellow = 0, red = 0;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 10; ++c) {
            const TColor p = CellPixel(w.form, r, c);
            if (r < 3) {
                const bool ten = w.sim().Connect_Arr[w.cells.Index(r, c)] == 10;
                EXPECT_EQ(p, ten ? Red : Yellow) << r << "," << c;
                (ten ? red : yellow) += 1;
            } else {
                EXPECT_EQ(p, land) << r << "," << c;
            }
        }
    // Of the 30 diked cells three hold a 10, which leaves 27 yellow ones.
    EXPECT_EQ(yellow, 27);
    EXPECT_EQ(red, 3);

    // The other box: both follow, and the cells are land again.
    w.form.ShowDikes2.setChecked(false);
    EXPECT_FALSE(w.form.ShowDikes.isChecked());
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 10; ++c) EXPECT_EQ(CellPixel(w.form, r, c), land) << r << "," << c;

    // The engine's own change of the boxes draws nothing.
    w.form.DontDraw = true;
    w.form.ShowDikes.setChecked(true);
    w.form.DontDraw = false;
    // Cell (0, 1) is diked and has no 10, so it would be yellow if the change had been drawn.
    EXPECT_EQ(CellPixel(w.form, 0, 1), land);
}

// Switching the mode retitles the attached legend. After a colour change made while the legend is
// open, the map is redrawn only if the user agrees.
TEST(GridForm, TheLegendOfTheModeAndARedrawAfterColourChanges)
{
    for (const bool redraw : {false, true}) {
        SCOPED_TRACE(redraw);
        MapWindow w(3, 4);
        TLegendForm legend;
        w.form.LegendForm = &legend;
        const int cat = w.sim().Categories.UndDryLand;
        const TColor newColour = RGBColor(10, 20, 30);
        // Goes to another mode first, so that the title checked for Categories must come from a
        // switch and not from the initial state.
        w.form.GraphBox.setCurrentIndex(MapMode::Elevations);
        w.form.GraphBoxChange();
        EXPECT_EQ(legend.TitleLabel.text().toStdString(), "Elevations, relative to MTL");
        w.form.GraphBox.setCurrentIndex(MapMode::Categories);
        w.form.GraphBoxChange();
        EXPECT_EQ(legend.TitleLabel.text().toStdString(), "QUELM Categories");
        const TColor oldColour = CellPixel(w.form, 1, 1);

        Soon([&] {
            EXPECT_EQ(legend.PSS, &w.sim());
            EXPECT_TRUE(legend.isVisible());
            // The user gives the category a new colour.
            w.sim().Categories.Cats[static_cast<size_t>(cat)].Color = newColour;
            // The button's handler learns of the new colour through this flag; closing the legend
            // then lets the click below go on to its question.
            legend.Changed = true;
            legend.close();
        });
        ScopedFakeMessages m({redraw ? MsgAnswer::Yes : MsgAnswer::No});
        // Blocks while the legend is open; the queued lambda checks it, changes the colour and
        // closes it from inside this click.
        w.form.ViewLegButt.click();
        EXPECT_TRUE(WasAsked(*m, "Colors Changed, Redraw Entire Map?"));
        // After a No the new colour is already stored in the category, but the picture keeps the
        // old one until something redraws it.
        EXPECT_EQ(CellPixel(w.form, 1, 1), redraw ? newColour : oldColour);
        EXPECT_EQ(w.form.ViewLegButt.text().toStdString(), "Legend");
    }
}

// ---------------------------------------------------------------------------
// Drawing

TEST(GridForm, DrawingShowsItsProgressAndGivesTheLabelsBack)
{
    // Without a view that handles events the lambda below would not run until the drawing was
    // over.
    EventsView view;
    MapWindow w(4, 5);
    TProgress& prog = ProgForm();
    // The labels start in different states, so the checks at the end can tell restoring the old
    // values from simply showing all of them.
    prog.YearLabel.Visible = true;
    prog.SLRLabel.Visible = false;
    prog.ProtectionLabel.Visible = true;
    // Proves that the lambda ran during the drawing; otherwise its expectations could be skipped
    // without any failure.
    bool checked = false;
    Soon([&] {
        checked = true;
        EXPECT_EQ(prog.ProgressLabel.Caption, "Drawing Map");
        EXPECT_FALSE(prog.YearLabel.Visible);
        EXPECT_FALSE(prog.SLRLabel.Visible);
        EXPECT_FALSE(prog.ProtectionLabel.Visible);
        EXPECT_TRUE(prog.HaltButtonVisible);
        // The boxes are locked while drawing so that the user cannot start a second drawing inside
        // the first.
        for (QComboBox* b : {&w.form.GraphBox, &w.form.ZoomBox, &w.form.Zoombox2, &w.form.ZoomBox3})
            EXPECT_FALSE(b->isEnabled());
    });
    EXPECT_TRUE(w.form.DrawEntireMap(0, true, false));
    EXPECT_TRUE(checked);
    EXPECT_TRUE(prog.YearLabel.Visible);
    EXPECT_FALSE(prog.SLRLabel.Visible);
    EXPECT_TRUE(prog.ProtectionLabel.Visible);
    for (QComboBox* b : {&w.form.GraphBox, &w.form.ZoomBox, &w.form.Zoombox2, &w.form.ZoomBox3})
        EXPECT_TRUE(b->isEnabled());
    prog.Cleanup();
}

// Both interruptions cut the drawing short, but only a requested halt is reported as false; a
// UserStop set along the way still returns true.
TEST(GridForm, OnlyAHaltMakesADrawingFail)
{
    struct Case {
        const char* what;
        std::function<void(TQUELM_Simulation&)> during;
        bool result;
    };
    for (const Case& c : {Case{"halt", [](TQUELM_Simulation&) { ProgForm().RequestHalt(); }, false},
                          Case{"user stop", [](TQUELM_Simulation& s) { s.UserStop = true; }, true}}) {
        SCOPED_TRACE(c.what);
        EventsView view;
        // Twenty rows leave some undrawn when the queued stop takes effect, so the last row can
        // serve as evidence.
        MapWindow w(20, 3);
        Soon([&] { c.during(w.sim()); });
        EXPECT_EQ(w.form.DrawEntireMap(0, true, false), c.result);
        // The rows after the stop stay white.
        EXPECT_EQ(CellPixel(w.form, 19, 0), White);
        ProgForm().SimHalted = false;
        ProgForm().Cleanup();
    }
}

// The counterpart of a stop during a drawing: a UserStop already set when the drawing begins must
// not end it, or the map left open after a stopped run could not be redrawn.
TEST(GridForm, AStopOfAnEndedRunDoesNotCutLaterDrawingsShort)
{
    EventsView view;
    MapWindow w(20, 3);
    w.sim().UserStop = true;  // the run that left the window open was stopped
    EXPECT_TRUE(w.form.DrawEntireMap(0, true, false));
    EXPECT_NE(CellPixel(w.form, 19, 0), White);
    ProgForm().Cleanup();
}

TEST(GridForm, AMapTooLargeIsRefusedWithItsMessage)
{
    MapWindow w(2, 2);
    w.form.MapNC = MaxPictureWidth;  // with its margin one column too wide
    ScopedFakeMessages m({});
    // A refusal is not a halt, so the result is still true; the user learns of it from the message
    // alone.
    EXPECT_TRUE(w.form.DrawEntireMap(0, false, false));
    EXPECT_TRUE(WasShown(*m, "This map is too large to show in that dimension."));
    // The early way out has to undo the drawing's preparations too: the boxes work again and the
    // image is shown.
    EXPECT_TRUE(w.form.GraphBox.isEnabled());
    EXPECT_TRUE(w.form.Image1->isVisibleTo(&w.form));
}

TEST(GridForm, AnOutputSiteThatDoesNotExistDrawsNothing)
{
    MapWindow w(3, 4);
    for (const bool ros : {false, true}) {
        SCOPED_TRACE(ros);
        // No output site has been added, so index 5 names none. The call succeeds and leaves a
        // blank picture instead of failing.
        EXPECT_TRUE(w.form.DrawEntireMap(5, false, ros));
        const QImage& p = w.form.Renderer.Picture();
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x) ASSERT_EQ(PixelAt(p, x, y), White);
    }
}

// ---------------------------------------------------------------------------
// Life cycle

TEST(GridForm, ClosingFreesTheCellStoreOnlyWhenAsked)
{
    for (const bool dispose : {false, true}) {
        SCOPED_TRACE(dispose);
        MapWindow w(3, 4);
        w.form.show();
        w.form.DisposeWhenClosed = dispose;
        // Makes sure there is something to free; with an empty store the check at the end could
        // not tell the two cases apart.
        ASSERT_GT(w.sim().StoreCapacity(), 0);
        w.form.close();
        EXPECT_FALSE(w.form.isVisible());
        EXPECT_FALSE(w.form.IsVisible);
        // One comparison covers both rounds: the store is empty exactly when disposal was asked
        // for.
        EXPECT_EQ(w.sim().StoreCapacity() == 0, dispose);
    }
}

// The request to free the cells holds for one showing only. Whoever wants it must set
// DisposeWhenClosed after the window is shown, since showing clears it.
TEST(GridForm, ShowingAgainForgetsTheDisposal)
{
    MapWindow w(3, 4);
    w.form.show();
    w.form.DisposeWhenClosed = true;
    w.form.hide();
    w.form.show();
    EXPECT_FALSE(w.form.DisposeWhenClosed);
}

// A drawing reads the cells row by row, so a close in the middle of it must not take them away;
// the freeing is put off until the drawing has returned.
TEST(GridForm, ClosingDuringADrawingFreesTheStoreWhenTheDrawingEnds)
{
    MapWindow w(50, 4);
    w.form.show();
    w.form.DisposeWhenClosed = true;
    // The value -1 would remain if the lambda never ran, and the check for more than zero would
    // then fail.
    int64_t atClose = -1;
    Soon([&] {
        w.form.close();
        // Read right after the close, while the drawing is still on the call stack: the store must
        // still hold its cells.
        atClose = w.sim().StoreCapacity();
    });
    EXPECT_TRUE(w.form.DrawEntireMap(0, false, false));
    EXPECT_GT(atClose, 0);
    EXPECT_EQ(w.sim().StoreCapacity(), 0);
    EXPECT_FALSE(w.form.Drawing());
}

TEST(GridForm, ASimulationFreedDuringADrawingEndsIt)
{
    // On the heap, unlike in the other tests, so that the simulation can be destroyed while the
    // drawing is under way.
    auto cells = std::make_unique<MapCells>(50, 4);
    TGridForm form;
    form.SS = &cells->sim;
    form.MapNR = 50;
    form.MapNC = 4;
    form.show();
    Soon([&] {
        // Release has to come before the destruction: the window drops its pointer while the
        // simulation still exists, and the drawing finds it gone when it resumes.
        form.Release(cells->sim);
        cells.reset();
    });
    EXPECT_TRUE(form.DrawEntireMap(0, false, false));
    EXPECT_EQ(form.SS, nullptr);
    EXPECT_FALSE(form.isVisible());
}

// While a run is active, a choice of mode or zoom computes, asks and draws nothing. A step pause
// lifts this, because the run then waits for the user.
TEST(GridForm, DuringARunTheControlsWaitForTheRunsOwnDrawings)
{
    MapWindow w(3, 4);
    int calls = 0;
    // Counts the call and then returns true; the comma operator gives the value of its right side.
    w.form.Passes.Connectivity = [&](TQUELM_Simulation&) { return ++calls, true; };
    ASSERT_TRUE(w.form.DrawEntireMap(0, false, false));
    w.form.SetRunActive(true);
    w.form.GraphBox.setCurrentIndex(MapMode::Connectivity);
    w.form.GraphBoxChange();
    EXPECT_EQ(calls, 0);
    // A Yes is ready, so if the window did ask, the zoom would change and the check of the factor
    // would fail too.
    ScopedFakeMessages m({MsgAnswer::Yes});
    w.form.ZoomBox.setCurrentIndex(4);
    w.form.ZoomBoxChange(&w.form.ZoomBox);
    EXPECT_EQ(w.form.ZoomFactor, 1);
    EXPECT_TRUE(m->asked.empty());
    // In a step pause the run waits: the mode is computed and drawn.
    Soon([&] {
        w.form.GraphBoxChange();
        w.form.NextStepButton.click();
    });
    // The mode was selected before the pause, so the queued GraphBoxChange computes it now: the
    // count goes from 0 to 1.
    w.form.StepPause("Map at Year 2035");
    EXPECT_EQ(calls, 1);
    w.form.SetRunActive(false);
}

TEST(GridForm, EditModeHaltedWhileDrawingShowsNoWindow)
{
    MapWindow w(3, 4);
    // The halt is requested before the call, so the first drawing fails and EditAttributes returns
    // without opening the window. That is why nothing is queued here to close it.
    ProgForm().RequestHalt();
    w.form.EditAttributes(3, 4, w.sim());
    EXPECT_FALSE(w.form.isVisible());
    ProgForm().SimHalted = false;
    ProgForm().Cleanup();
}

// Each road piece is painted with the colour of its code for the current time step. A second
// table, RoadLocs, records which piece lies where.
TEST(GridForm, RoadInundationPaintsEachPieceInTheClassOfTheStep)
{
    MapWindow w(3, 4);
    w.form.SaveBtStream = true;
    ASSERT_TRUE(w.form.DrawEntireMap(0, false, false));
    const TColor land = CellPixel(w.form, 0, 0);
    auto roads = std::make_unique<TRoadInfrastructure>(&w.sim());
    // The codes are a list by time step, so the code at position TStepIter belongs to the current
    // step.
    const auto piece = [](int row, int col, std::vector<uint8_t> codes) {
        LineRec r;
        r.Row = row;
        r.Col = col;
        r.InundFreq = std::move(codes);
        return r;
    };
    // Four situations: two pieces inside the grid with a code for step 1, one outside the 3 x 4
    // grid, and one whose list ends at step 0.
    roads->RoadData = {piece(1, 2, {0, 30}), piece(2, 0, {0, 150}), piece(9, 9, {0, 30}), piece(0, 3, {0})};
    w.sim().RoadsInf.push_back(std::move(roads));
    w.sim().TStepIter = 1;
    w.form.RoadIndex = -1;
    w.form.ShowRoadInundation();
    EXPECT_EQ(CellPixel(w.form, 1, 2), RGBColor(0, 166, 166));  // class 30
    EXPECT_EQ(CellPixel(w.form, 2, 0), RGBColor(152, 3, 45));   // class 150
    EXPECT_EQ(CellPixel(w.form, 0, 3), RGBColor(152, 3, 45));   // no code for the step: 255
    EXPECT_EQ(CellPixel(w.form, 0, 0), land);
    // The piece under picture pixel (2, 1) is piece 0 of layer 0; the one
    // outside the grid is not shown anywhere.
    const int width = w.form.Renderer.Picture().width();
    // One entry per picture pixel, stored row by row. With a width of 6, the piece at row 1,
    // column 2 is found at 6 x 1 + 2 = 8 and the one at row 2, column 0 at 12.
    ASSERT_EQ(w.form.RoadLocs.size(), static_cast<size_t>(width * w.form.Renderer.Picture().height()));
    EXPECT_EQ(w.form.RoadLocs[static_cast<size_t>(width * 1 + 2)].Loc, 0);
    EXPECT_EQ(w.form.RoadLocs[static_cast<size_t>(width * 2 + 0)].Loc, 1);
    // An entry of -1 means that no piece is there; clearing puts this value back while the table
    // stays usable.
    EXPECT_EQ(w.form.RoadLocs[0].Loc, -1);
    w.form.ClearRoadLocs();
    EXPECT_EQ(w.form.RoadLocs[static_cast<size_t>(width * 1 + 2)].Loc, -1);
}

TEST(GridForm, EditModeDrawsTheMapAndShowsTheItems)
{
    MapWindow w(3, 4);
    w.sim().FileN = "/data/site.QUELM6";
    w.sim().Site.AddSubSite().Description = "North marsh";
    w.form.Display().PrepareDisplayList(false);
    bool shown = false;
    // EditAttributes blocks while the window is open, so the checks of its contents and the
    // closing are queued beforehand.
    Soon([&] {
        shown = w.form.isVisible();
        EXPECT_EQ(w.form.windowTitle().toStdString(), "QUELM Map -- /data/site.QUELM6");
        EXPECT_EQ(w.form.EditBox.count(), 1);
        EXPECT_EQ(w.form.EditBox.itemText(0).toStdString(), "North marsh");
        EXPECT_EQ(w.form.NameEdit.text().toStdString(), "North marsh");
        EXPECT_TRUE(w.form.PageControl1.isTabVisible(0));
        EXPECT_TRUE(w.form.PageControl1.isTabVisible(2));
        EXPECT_FALSE(w.form.HaltButton.isVisibleTo(&w.form));
        EXPECT_EQ(w.form.CategoryBox.count(), w.sim().Categories.NCats() + 1);
        // Stands for a change by the user; closing then hands the flag over in the returned
        // MapEdits.
        w.form.DikesChanged = true;
        w.form.close();
    });
    const MapEdits edits = w.form.Display().EditAttributes(3, 4, w.sim());
    EXPECT_TRUE(shown);
    EXPECT_TRUE(edits.DikesChanged);
    EXPECT_FALSE(edits.NWIChanged);
    // The window's own flag is reset once the edits are returned, so the next session does not
    // report them again.
    EXPECT_FALSE(w.form.DikesChanged);
    // Edit mode leaves the cells in the store; freeing them is up to the caller.
    EXPECT_GT(w.sim().StoreCapacity(), 0);
}

TEST(GridForm, ACommandOnCellsNoLongerInTheStoreTellsTheUser)
{
    MapWindow w(3, 4);
    ASSERT_TRUE(w.form.DrawEntireMap(0, false, false));
    // Empties the store behind the window's back, so the picture is still there but the cells for
    // a redraw are not.
    w.sim().DisposeMem();
    ScopedFakeMessages m({});
    w.form.GraphBox.setCurrentIndex(MapMode::Elevations);
    // Sends the signal of a user's choice, so the command takes the same way as in the program,
    // including the handling that turns a failure into a message.
    emit w.form.GraphBox.activated(MapMode::Elevations);
    EXPECT_FALSE(m->shown.empty());
    // After the failure the window must be usable again: boxes enabled, image shown, and no
    // drawing marked as running.
    for (QComboBox* b : {&w.form.GraphBox, &w.form.ZoomBox, &w.form.Zoombox2, &w.form.ZoomBox3})
        EXPECT_TRUE(b->isEnabled());
    EXPECT_TRUE(w.form.Image1->isVisibleTo(&w.form));
    EXPECT_FALSE(w.form.Drawing());
}

TEST(GridForm, NotBuiltCommandsSaySo)
{
    MapWindow w(3, 4);
    ScopedFakeMessages m({});
    w.form.CalcInundation.click();
    w.form.SalAnalysis2.click();
    ASSERT_EQ(m->shown.size(), 2u);
    EXPECT_EQ(m->shown[0].text, "The inundation of infrastructure layers is not part of this version of QUELM yet.");
    EXPECT_EQ(m->shown[1].text, "The salinity analysis window is not part of this version of QUELM yet.");
}

// ---------------------------------------------------------------------------
// A run with the window as its display

// Passes every call on to the map window and keeps, for every whole-map
// drawing, the year and whether the picture showed every cell's category.
class DrawingWatch final : public RunDisplay {
public:
    // Keeps the window's own display as the inner one, so the run behaves as usual and is only
    // observed.
    DrawingWatch(TGridForm& form, TQUELM_Simulation& sim) : form_(form), sim_(sim), inner_(form.Display()) {}
    bool IsVisible() const override { return inner_.IsVisible(); }
    bool ShowMap(int32_t r, int32_t c, TQUELM_Simulation& s) override { return inner_.ShowMap(r, c, s); }
    void ShowRunPanel() override { inner_.ShowRunPanel(); }
    void HideRunPanel() override { inner_.HideRunPanel(); }
    void Hide() override { inner_.Hide(); }
    void DrawCell(const CompressedCell& Cl, int32_t r, int32_t c) override { inner_.DrawCell(Cl, r, c); }
    bool DrawEntireMap() override
    {
        // The drawing comes first, so the pixels compared below are those of the finished picture.
        const bool ok = inner_.DrawEntireMap();
        bool all = true;
        for (int32_t r = 0; r < sim_.Site.RunRows; ++r)
            for (int32_t c = 0; c < sim_.Site.RunCols; ++c) {
                // A negative category means the cell has none; such a cell is expected to be
                // white.
                const int32_t cat = GetCellCat(sim_.RetA(r, c));
                const TColor want = cat < 0 ? White : sim_.Categories.GetCat(cat).Color;
                all = all && CellPixel(form_, r, c) == want;
            }
        Years.push_back(sim_.Year);
        Painted.push_back(all);
        return ok;
    }
    StepPauseResult StepPause(const std::string& t) override { return inner_.StepPause(t); }
    void PrepareDisplayList(bool s) override { inner_.PrepareDisplayList(s); }

    // Both lists grow by one entry per whole-map drawing, so equal positions describe the same
    // drawing.
    std::vector<int32_t> Years;
    std::vector<bool> Painted;

private:
    TGridForm& form_;
    TQUELM_Simulation& sim_;
    RunDisplay& inner_;
};

TEST(GridForm, ARunDrawsTheMapAfterEveryStep)
{
    for (const int cpus : {1, 2}) {
        SCOPED_TRACE(cpus);
        // Sets the number of processors the engine reckons with, so the run is tested on one and
        // on two. It is set back to 0 right after the run.
        SetLogicalCpuCountOverride(cpus);
        MapCells cells(4, 5);
        TQUELM_Simulation& sim = cells.sim;
        sim.OutputFileN = cells.dir.File("out.csv");
        sim.Complete_RunRec = false;
        sim.Site.GlobalSite.NWI_Photo_Date = 2010;
        sim.Site.GlobalSite.DEM_date = 2010;
        sim.Site.GlobalSite.GTideRange = 1.2;
        // One scenario and one protection choice stay switched on, so there is a single run and
        // the years form one sequence.
        sim.IPCC_Scenarios.fill(false);
        sim.Fixed_Scenarios.fill(false);
        sim.Fixed_Scenarios[0] = true;
        sim.Prot_To_Run.fill(false);
        sim.Prot_To_Run[NoProtect] = true;
        sim.TimeStep = 50;
        sim.MaxYear = 2100;
        sim.Display_Screen_Maps = true;
        sim.QA_Tools = false;

        TGridForm form;
        DrawingWatch watch(form, sim);
        ScopedMapDisplay shown(form, sim);
        // Set after the scoped display is in place, so that the run draws through the watch.
        sim.Display = &watch;
        ScopedFakeMessages m({});
        sim.ExecuteRun();
        SetLogicalCpuCountOverride(0);

        // If the run was stopped, the first message it showed is printed as the likely reason.
        EXPECT_FALSE(sim.UserStop) << (m->shown.empty() ? "" : m->shown[0].text);
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(form.IsVisible);
        EXPECT_EQ(form.windowTitle().toStdString(), "QUELM 6 Map -- ");
        // Time zero in the photo year; the first step reaches 2025, the next
        // add 50 years, and no year passes 2100.
        EXPECT_EQ(watch.Years, (std::vector<int32_t>{2010, 2025, 2075, 2100}));
        EXPECT_EQ(watch.Painted, std::vector<bool>(watch.Years.size(), true));
        EXPECT_FALSE(form.RunPanel.isVisibleTo(&form));
    }
}

// The main window with the map window, holding the example site.
struct BayWindows {
    // First among the members, so the folder outlives the windows. The example is copied into it,
    // which keeps the tests from writing to the source tree.
    test::TempDir dir;
    test::ScopedFakeChooser chooser;
    TMainForm main{dir.File("QUELM6.INI")};
    TGridForm grid;
    BayWindows()
    {
        fs::copy(fs::path(QUELM_SOURCE_DIR) / "examples" / "bay", dir.Path() / "bay");
        main.GridForm = &grid;
        // The answer must be waiting before the load is called, because the chooser is asked
        // within that call.
        chooser->openAnswers.push_back((dir.Path() / "bay" / "bay.txt").string());
        main.LoadSimulationClick();
    }
    // The map window is declared after the main window and so is destroyed first; clearing the
    // pointer here keeps the main window from holding on to it.
    ~BayWindows() { main.GridForm = nullptr; }
};

// The "Salinity Info" box reads the river kilometre of the flow geometry:
// with nothing bound it could only ever say the salinity is not initialised.
TEST(GridForm, TheSalinityBoxTakesTheRiverKilometreOfTheFlowGeometry)
{
    BayWindows w;
    ASSERT_TRUE(w.main.SS);
    TQUELM_Simulation& sim = *w.main.SS;
    ASSERT_GT(sim.NumFwFlows(), 0);
    ASSERT_TRUE(w.grid.Passes.RiverKM);
    // The scaling and the channel geometry have to be prepared before RiverKM is asked for
    // distances.
    sim.ScaleCalcs();
    BuildChannelGeometry(*sim.FWFlows[0], sim.Site.RunScale);
    double farthest = 0;
    int32_t row = 0, col = 0;
    for (int32_t r = 0; r < sim.Site.RunRows; ++r)
        for (int32_t c = 0; c < sim.Site.RunCols; ++c) {
            double d2c = 0;
            const double km = sim.RiverKM(r, c, 0, d2c);
            // Looks for the cell with the largest distance, so the comparison below rests on a
            // value above zero and not on a default.
            if (km > farthest) farthest = km, row = r, col = c;
        }
    ASSERT_GT(farthest, 0);
    EXPECT_EQ(w.grid.Passes.RiverKM(sim, row, col, 0), farthest);
}

// After a run the map stays open and takes over the duty of freeing the cells. The second half
// closes the simulation instead, and the window must then let go of it by itself.
TEST(GridForm, TheMainWindowLeavesTheMapOpenAndItsCloseFreesTheCells)
{
    BayWindows w;
    ASSERT_TRUE(w.main.SS);
    TMainForm& main = w.main;
    TGridForm& grid = w.grid;
    TQUELM_Simulation& sim = *main.SS;
    sim.Display_Screen_Maps = true;
    sim.QA_Tools = false;
    sim.SaveGIS = false;
    // A mode other than the first, so that the return to entry 0 at the start of the run can be
    // seen.
    grid.GraphBox.setCurrentIndex(5);
    {
        ScopedFakeMessages m({});
        main.ExecuteButtonClick();
        EXPECT_TRUE(WasShown(*m, "Your simulations have been completed."));
    }
    EXPECT_EQ(grid.GraphBox.currentIndex(), 0);
    EXPECT_TRUE(grid.isVisible());
    EXPECT_TRUE(grid.DisposeWhenClosed);
    EXPECT_GT(sim.StoreCapacity(), 0);
    EXPECT_FALSE(grid.RunActive());
    EXPECT_FALSE(grid.HaltButton.isVisibleTo(&grid));  // "STOP RUN" has no run to stop
    EXPECT_FALSE(grid.NextStepButton.isVisibleTo(&grid));
    EXPECT_EQ(sim.Display->IsVisible(), false);  // the run's display is gone again
    grid.close();
    EXPECT_EQ(sim.StoreCapacity(), 0);

    // A simulation closed while the map still shows it is let go first.
    {
        ScopedFakeMessages m({});
        main.ExecuteButtonClick();
    }
    ASSERT_TRUE(grid.isVisible());
    EXPECT_EQ(grid.SS, &sim);
    // Marks the simulation as unchanged, so that closing it has no edits to ask about.
    main.SS->Changed = false;
    main.Close1Click();
    // Only the window is looked at from here on; the reference sim is not used again after the
    // close.
    EXPECT_EQ(grid.SS, nullptr);
    EXPECT_FALSE(grid.isVisible());
}

TEST(GridForm, TheFileSetupClosesTheMapOfTheLastRunFirst)
{
    // The set-up's count may change the run grid that the cells of the map
    // were read for; the map must not be left drawing them.
    BayWindows w;
    ASSERT_TRUE(w.main.SS);
    TQUELM_Simulation& sim = *w.main.SS;
    sim.Display_Screen_Maps = true;
    sim.QA_Tools = false;
    sim.SaveGIS = false;
    {
        ScopedFakeMessages m({});
        w.main.ExecuteButtonClick();
    }
    ASSERT_TRUE(w.grid.isVisible());
    // Both variables start with values that fail the checks, so the test also fails if the set-up
    // is never reached.
    bool mapShown = true;
    int64_t cells = -1;
    // Takes the place of the set-up dialog and records what it would find: the map hidden and its
    // cells already freed.
    w.main.EditFileInfo = [&](TQUELM_Simulation&) {
        mapShown = w.grid.isVisible();
        cells = sim.StoreCapacity();
    };
    w.main.FileSetup.click();
    EXPECT_FALSE(mapShown);
    EXPECT_EQ(cells, 0);
}

TEST(GridForm, SetMapAttributesOpensTheEditModeOnTheReadGrid)
{
    BayWindows w;
    ASSERT_TRUE(w.main.SS);
    TMainForm& main = w.main;
    TGridForm& grid = w.grid;
    TQUELM_Simulation& sim = *main.SS;
    // Both settings start at values that the edit mode has to change, which makes the changes and
    // the restoring visible.
    sim.RescaleMap = 2;
    sim.IncludeDikes = false;
    bool edited = false;
    int64_t cells = 0;
    Soon([&] {
        edited = grid.isVisible() && grid.isModal();
        cells = sim.StoreCapacity();
        // Attributes are edited on the grid as read from the files, so the rescaling is set to 1
        // while the window is open.
        EXPECT_EQ(grid.MapNR, sim.Site.ReadRows);
        EXPECT_EQ(grid.MapNC, sim.Site.ReadCols);
        EXPECT_EQ(sim.RescaleMap, 1);
        EXPECT_EQ(sim.Display, &grid.Display());
        EXPECT_EQ(grid.Renderer.Picture().size(), QSize(sim.Site.ReadCols + 2, sim.Site.ReadRows + 2));
        grid.close();
    });
    ScopedFakeMessages m({});
    main.SetMap.click();
    EXPECT_TRUE(edited);
    EXPECT_GT(cells, 0);
    EXPECT_TRUE(m->asked.empty());
    // Here the main window frees the cells once the edit mode has returned, and puts the rescaling
    // back to 2.
    EXPECT_EQ(sim.StoreCapacity(), 0);
    EXPECT_EQ(sim.RescaleMap, 2);
    EXPECT_TRUE(sim.IncludeDikes);
    EXPECT_TRUE(sim.Changed);
    EXPECT_FALSE(grid.isVisible());
}

TEST(GridForm, CalculateWaveErosionRunsTheWaterAndFetchPass)
{
    // Marsh at the western shore of a lagoon 14 cells wide, the wind from
    // the east.
    MapWindow w(5, 16);
    TQUELM_Simulation& s = w.sim();
    for (int r = 1; r < 4; ++r) {
        // Rows 1 to 3 hold one marsh cell each, followed by water in columns 2 to 15, which makes
        // 14 cells. Rows 0 and 4 and column 0 stay land and enclose the lagoon.
        w.cells.Set(r, 1, w.cells.Cell(7, 0.3f));
        for (int c = 2; c < 16; ++c) w.cells.Set(r, c, w.cells.Cell(s.Categories.EstuarineWater, -1.0f));
    }
    s.Site.GlobalSite.USE_Wave_Erosion = true;
    s.Site.GlobalSite.WE_Alpha = 1;
    s.Site.GlobalSite.GTideRange = 1;
    // All wind is removed first and then given to one direction alone, so the fetch that counts is
    // the one across the lagoon.
    for (auto& dir : s.WindRose) dir.fill(0);
    s.WindRose[0].fill(10);
    w.form.CalcWaveErosion.click();
    const CompressedCell shore = s.RetA(2, 1);
    // The 14 water cells give a fetch of 0.14, that is 0.01 for each cell; the tolerance allows
    // for the rounding of the stored value.
    EXPECT_NEAR(shore.MaxFetch, 0.14, 1e-6);
    EXPECT_GT(shore.WPErosion, 0);
    // The three shore cells are the only marsh, so the largest erosion of the map is the one found
    // here.
    EXPECT_EQ(s.Max_WErode, shore.WPErosion);
    // A cell in open water carries both flags at once, which shows that the water pass ran along
    // with the fetch.
    EXPECT_EQ(s.BMatrix[static_cast<size_t>(s.CellIndex(2, 5))], SaltWater | MostlyWater);
}

}  // namespace
}  // namespace quelm
