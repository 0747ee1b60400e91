// Takes the README's pictures of the main window, the execution options
// window, the input file set-up, the site table, the map window editing the
// bundled example, its elevation profile and its 3D view, and the editors
// and, given a second folder, the user guide's pictures. Run it under a real
// X server (scripts/screenshots starts Xvfb) so that fonts and style are the
// ones a user sees.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

#include "analysis/dist_edit_form.h"
#include "analysis/uncert_form.h"
#include "core/shared_routines.h"
#include "core/uncert_setup_list.h"
#include "core/uncert_shell_file.h"
#include "engine/simulation.h"
#include "map/grid_form.h"
#include "map/plexa3d_form.h"
#include "map/profile_form.h"
#include "shell/accr_graph_form.h"
#include "shell/carbon_seq_form.h"
#include "shell/custom_slr_form.h"
#include "shell/elev_analysis_form.h"
#include "shell/elev_hist_form.h"
#include "shell/execute_options_form.h"
#include "shell/file_setup_form.h"
#include "shell/fw_flow_form.h"
#include "shell/gis_form.h"
#include "shell/help_topics.h"
#include "shell/help_window.h"
#include "shell/main_form.h"
#include "shell/program_windows.h"
#include "shell/sal_rule_form.h"
#include "shell/salinity_form.h"
#include "shell/site_edit_form.h"
#include "shell/wind_form.h"
#include "tools/time_zero_map.h"

namespace {

bool SavePicture(QWidget& w, const std::filesystem::path& file)
{
    QApplication::processEvents();
    if (!w.grab().save(QString::fromStdString(file.string()), "PNG")) {
        std::cerr << "Cannot write " << file << "\n";
        return false;
    }
    std::cout << "wrote " << file.string() << "\n";
    return true;
}

// The mouse on the map picture, as a user moves and clicks it.
void Mouse(QWidget& image, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::NoButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent e(type, QPointF(pos), QPointF(image.mapToGlobal(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&image, &e);
}

void Click(QWidget& image, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    Mouse(image, QEvent::MouseMove, pos);
    Mouse(image, QEvent::MouseButtonPress, pos, button);
    Mouse(image, QEvent::MouseButtonRelease, pos, button);
}

// The map window editing the example: a patch of marsh filled with the
// polygon tool, an output site spanned as a rectangle, and the information
// box of a cell under the pointer.
bool MapEditingPicture(quelm::TQUELM_Simulation& sim, const std::filesystem::path& file)
{
    using namespace quelm;
    const int32_t rescale = sim.RescaleMap;
    sim.RescaleMap = 1;
    sim.ScaleCalcs();
    if (!sim.MakeDataFile(false, "", "")) return false;
    sim.Site.InitElevVars();
    TGridForm map;
    map.SetEditMode(sim);
    map.ThisSite = &sim.Site;
    map.MapNR = sim.Site.RunRows;
    map.MapNC = sim.Site.RunCols;
    map.GridScale = sim.Site.RunScale;
    constexpr int zoom = 4;
    map.ZoomFactor = zoom;
    map.SaveBtStream = true;
    map.setWindowState(Qt::WindowNoState);
    map.resize(1000, 640);
    map.show();
    if (!map.DrawEntireMap(0, false, false)) return false;
    QWidget& image = *map.Image1;
    const auto at = [](int row, int col) { return QPoint(col * zoom + 2, row * zoom + 2); };

    map.PageControl1.setCurrentIndex(2);
    map.PolyCells.click();
    map.CategoryBox.setCurrentIndex(4);  // Inland-Fresh Marsh
    for (auto [r, c] : {std::pair{34, 6}, {30, 24}, {44, 33}, {62, 20}}) Click(image, at(r, c));
    Click(image, at(58, 5), Qt::RightButton);

    map.PageControl1.setCurrentIndex(0);
    map.InputBox.setCurrentIndex(1);
    map.DefEstClick();
    map.DefineBound.click();
    Click(image, at(12, 58));
    Click(image, at(66, 104));
    map.NameEdit.setText("Marsh and flats");

    map.PageControl1.setCurrentIndex(1);
    map.ToolBox1.setCurrentIndex(2);  // Cell Attributes
    Mouse(image, QEvent::MouseMove, at(40, 70));
    const bool saved = SavePicture(map, file);
    // The edits go with the cells: later pictures show the example as read.
    sim.DisposeMem();
    sim.Site.DelOutputSite(sim.Site.NOutputSites() - 1);
    sim.RescaleMap = rescale;
    return saved;
}

// The elevation profile across the middle of the example, west to east, and
// the 3D view of the whole map with the water at MHHW.
bool MapViewPictures(quelm::TQUELM_Simulation& sim, const std::vector<std::filesystem::path>& outDirs)
{
    using namespace quelm;
    const int32_t rescale = sim.RescaleMap;
    sim.RescaleMap = 1;
    sim.ScaleCalcs();
    if (!sim.MakeDataFile(false, "", "")) return false;
    const int32_t row = sim.Site.RunRows / 2 + 6;
    TProfileForm profile;
    profile.SetProfile(sim, {0, row, sim.Site.RunCols - 1, row}, sim.Site.RunScale);
    profile.show();
    bool ok = true;
    for (const auto& dir : outDirs) ok = SavePicture(profile, dir / "profile-window.png") && ok;
    profile.hide();

    if (CanMake3DContext()) {
        TPlexa3DForm view(BuildTerrain(sim, {0, 0, sim.Site.RunCols - 1, sim.Site.RunRows - 1}));
        view.show();
        view.TrackBar1.setValue(2);  // MHHW
        view.Magnify = 50;
        view.ZFactor.setText("50");
        view.Rebuild();
        // From the south-west, over the town and the marshes towards the beach.
        view.FCamera = {-10, 70, 115, -30, 328};
        view.Repaint();
        QApplication::processEvents();
        for (const auto& dir : outDirs) ok = SavePicture(view, dir / "view-3d.png") && ok;
    } else {
        std::cerr << "No OpenGL context on this display: the 3D view's picture is left as it was\n";
    }
    sim.DisposeMem();
    sim.RescaleMap = rescale;
    return ok;
}

// Grabs Window once the modal loop that Open starts has shown it, then
// closes it with Close.
template <class Open, class Close>
bool SaveModalPicture(QWidget& Window, const std::filesystem::path& file, Open open, Close close)
{
    bool ok = false;
    QTimer::singleShot(300, &Window, [&] {
        ok = SavePicture(Window, file);
        close();
    });
    open();
    return ok;
}

// The index of the category named Name; -1 when there is none.
int32_t CategoryNamed(const quelm::TQUELM_Simulation& sim, const std::string& Name)
{
    for (size_t i = 0; i < sim.Categories.Cats.size(); ++i)
        if (sim.Categories.Cats[i].TextName == Name) return static_cast<int32_t>(i);
    return -1;
}

// The elevation analysis of every area of the example's map, and the
// histograms of its marshes and flats.
bool ElevationPictures(quelm::TQUELM_Simulation& sim, const std::filesystem::path& outDir)
{
    using namespace quelm;
    TElevAnalysisForm analysis;
    TElevHist hist;
    analysis.ElevHist = &hist;
    analysis.MapLoaded = true;
    bool ok = false;
    QTimer::singleShot(300, &analysis, [&] {
        analysis.showNormal();
        analysis.resize(1300, 720);
        analysis.ElevAnalysisClick(false);
        ok = SavePicture(analysis, outDir / "elevation-analysis.png");
        QTimer::singleShot(300, &hist, [&] {
            for (const char* name : {"Regularly-Flooded Marsh", "Irreg.-Flooded Marsh", "Tidal Flat", "Trans. Salt Marsh"})
                if (const int32_t c = CategoryNamed(sim, name); c >= 0 && static_cast<size_t>(c) < hist.cbWetland.size())
                    hist.cbWetland[static_cast<size_t>(c)]->setChecked(true);
            hist.ElevBinsBox.setCurrentText("25");
            hist.PlotElevHist();
            ok = SavePicture(hist, outDir / "elevation-histogram.png") && ok;
            hist.accept();
        });
        analysis.HistFormButtonClick();
        analysis.accept();
    });
    analysis.ElevationAnalysis(sim);
    return ok;
}

// The creek's flow in its editor, a salinity rule a planner would add, and
// the salinity statistics of the example's time zero and its elevation
// analysis, as the map window opens them with the map in memory.
bool SalinityPictures(quelm::TQUELM_Simulation& sim, const std::filesystem::path& outDir)
{
    using namespace quelm;
    TFWFlowEdit flows;
    flows.FSS = &sim;
    bool ok = SaveModalPicture(flows, outDir / "fw-flow-editor.png",
                               [&] { flows.EditFWFlow(sim.FWFlows, sim.NumFwFlows(), 0); },
                               [&] { flows.reject(); });

    TSalinityRule rule;
    rule.FromCat = CategoryNamed(sim, "Tidal-Fresh Marsh");
    rule.ToCat = CategoryNamed(sim, "Irreg.-Flooded Marsh");
    rule.SalinityLevel = 5;
    rule.SalinityTide = 3;
    rule.Descript = "Brackish water at high tide turns fresh marsh into brackish marsh";
    sim.SalRules.Rules = {rule};
    TSalRuleForm rules;
    rules.SS = &sim;
    ok = SaveModalPicture(rules, outDir / "salinity-rules.png", [&] { rules.EditRules(sim.SalRules); },
                          [&] { rules.reject(); }) && ok;

    const int32_t rescale = sim.RescaleMap;
    sim.RescaleMap = 1;
    if (!ReadTimeZeroMap(sim)) return false;
    TSalinityForm stats;
    stats.SalRuleForm = &rules;
    stats.resize(1000, 700);
    // Sorted by the mean at high tide, the saltiest first.
    QTimer::singleShot(300, &stats, [&] {
        stats.SalGridDblClick(10);
        stats.SalGridDblClick(10);
        ok = SavePicture(stats, outDir / "salinity-statistics.png") && ok;
        stats.accept();
    });
    stats.ShowFor(sim, true);
    ok = ElevationPictures(sim, outDir) && ok;
    sim.DisposeMem();
    sim.RescaleMap = rescale;
    return ok;
}

// The guide's pictures: the windows as a user sees them at their pages.
bool SaveGuidePictures(quelm::TMainForm& main, const std::filesystem::path& guideDir)
{
    using namespace quelm;
    const std::filesystem::path images = guideDir / "images";
    std::filesystem::create_directories(images);
    TQUELM_Simulation& sim = *main.SS;
    bool ok = SavePicture(main, images / "main-window.png");

    TExecuteOptionForm options;
    options.PrepareForRun(sim);
    ok = SaveModalPicture(options, images / "execution-options.png", [&] { options.EditOptions(sim); },
                          [&] { options.reject(); }) && ok;

    TGISForm gis;
    gis.LoadFrom(sim);
    ok = SaveModalPicture(gis, images / "gis-options.png", [&] { gis.exec(); }, [&] { gis.done(1); }) && ok;

    // A series of one's own, as a planner would type it from a regional report.
    std::vector<TTimeSerSLR> series(1);
    series[0].Name = "Regional projection";
    series[0].BaseYear = 2000;
    series[0].SLRArr = {{2025, 0.14}, {2050, 0.36}, {2075, 0.68}, {2100, 1.08}};
    TCustomSLRForm custom;
    ok = SaveModalPicture(custom, images / "custom-slr.png", [&] { custom.EditCustomSLRs(series); },
                          [&] { custom.reject(); }) && ok;

    // The map as read, as "Set Map Attributes" shows it, at 200 %.
    TGridForm grid;
    main.GridForm = &grid;
    sim.InitZoomFactor = 2;
    QTimer::singleShot(300, &grid, [&] {
        grid.showNormal();
        grid.resize(720, 400);
        ok = SavePicture(grid, images / "map-window.png") && ok;
        grid.done(0);
    });
    main.SetMapClick();
    main.GridForm = nullptr;

    // The example's uncertainty set-up as "Open Shell" reads it, its list and
    // two of its distributions.
    sim.UncertSetup = LoadUncertShell("bay_uncert_shell.txt", &sim.UncertModel);
    TUncertForm uncert;
    ok = SaveModalPicture(uncert, images / "uncertainty-setup.png", [&] { uncert.EditUncertSetup(sim); },
                          [&] { uncert.accept(); }) && ok;
    TDistributionForm dist;
    dist.SetSiteChoices(UncertSiteChoices(sim.Site));
    for (const auto& [entry, file] : {std::pair{1, "distribution-editor.png"}, std::pair{3, "error-map-preview.png"}})
        ok = SaveModalPicture(dist, images / file,
                              [&] { dist.EditTheDist(sim.UncertSetup->DistArray.at(entry), *sim.UncertSetup); },
                              [&] { dist.reject(); }) && ok;

    THelpForm& help = ShowGuideTopic(guideDir, HelpId::ExecutionOptions);
    help.resize(820, 560);
    ok = SavePicture(help, images / "help-window.png") && ok;
    CloseHelpWindow();
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace quelm;
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: quelm_screenshots <simulation file> <output folder> [<guide folder>]\n";
        return 2;
    }
    const std::filesystem::path simFile = argv[1], outDir = argv[2];
    QApplication app(argc, argv);
    NameApplication();

    std::unique_ptr<TQUELM_Simulation> sim;
    try {
        sim = TQUELM_Simulation::Load(simFile.string());
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    DRIVE_EXTERNALLY = false;

    // A settings file of its own, so that the pictures show no one's recent files.
    const auto ini = std::filesystem::temp_directory_path() / "quelm-screenshots.ini";
    std::filesystem::remove(ini);
    TMainForm main(ini.string());
    main.AdoptSimulation(std::move(sim));
    main.resize(main.sizeHint().expandedTo(QSize(760, 520)));
    main.show();
    bool ok = SavePicture(main, outDir / "main-window.png");

    TExecuteOptionForm options;
    options.PrepareForRun(*main.SS);
    QTimer::singleShot(300, &options, [&] {
        ok = SavePicture(options, outDir / "execution-options.png") && ok;
        options.reject();
    });
    options.EditOptions(*main.SS);

    TFileSetupForm files;
    QTimer::singleShot(300, &files, [&] {
        ok = SavePicture(files, outDir / "file-setup.png") && ok;
        files.reject();
    });
    files.EditFileInfo(*main.SS);

    TSiteEditForm sites;
    QTimer::singleShot(300, &sites, [&] {
        ok = SavePicture(sites, outDir / "site-table.png") && ok;
        sites.reject();
    });
    sites.EditSubSites(*main.SS);
    if (argc == 4) ok = SaveGuidePictures(main, std::filesystem::absolute(argv[3])) && ok;
    ok = MapEditingPicture(*main.SS, outDir / "map-editing.png") && ok;
    std::vector<std::filesystem::path> viewDirs{outDir};
    if (argc == 4) viewDirs.push_back(std::filesystem::absolute(argv[3]) / "images");
    ok = MapViewPictures(*main.SS, viewDirs) && ok;

    TQUELM_Simulation& shown = *main.SS;
    TWindForm wind(&main);
    ok = SaveModalPicture(wind, outDir / "wind-rose.png", [&] { wind.EditWindRose(shown); },
                          [&] { wind.reject(); }) && ok;

    // The example keeps fixed accretion rates: the graph shows the curve a
    // user would turn on in the site table.
    TSubSite& bay = shown.Site.GlobalSite;
    bay.UseAccrModel[0] = true;
    bay.MaxAccr[0] = 8.5;
    bay.MinAccr[0] = 2;
    bay.AccrA[0] = -2.5;
    bay.AccrB[0] = 2;
    bay.AccrC[0] = 4;
    bay.AccrD[0] = 3;
    TAccrGraphForm graphs(&main);
    QTimer::singleShot(300, &graphs, [&] {
        graphs.SubSiteBox.setCurrentIndex(1);  // the global subsite, with its parameter line
        ok = SavePicture(graphs, outDir / "accretion-graphs.png") && ok;
        graphs.accept();
    });
    graphs.ShowAccrGraphs(shown);

    TCarbonSeqForm carbon(&main);
    ok = SaveModalPicture(carbon, outDir / "carbon-sequestration.png", [&] { carbon.EditCarbonSeqs(shown); },
                          [&] { carbon.reject(); }) && ok;
    ok = SalinityPictures(shown, outDir) && ok;
    std::filesystem::remove(ini);
    return ok ? 0 : 1;
}
