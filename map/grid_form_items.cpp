// The map window's first page and its commands: the edited item lists (add,
// rename, delete), the save buttons with the edited rasters, the raster
// output sites, the buttons that open other windows, and the dike and
// category tools. The lists and the tools themselves are the engine's
// (engine/map_items.h, engine/map_category_tools.h).
#include "core/progress.h"
#include "core/raster_files.h"
#include "engine/gis_output.h"
#include "engine/map_category_tools.h"
#include "engine/map_items.h"
#include "engine/simulation.h"
#include "map/grid_form.h"
#include "map/grid_form_helpers.h"
#include "shell/file_chooser.h"

namespace quelm {

using namespace grid_form_detail;

// ---------------------------------------------------------------------------
// Items

void TGridForm::ClearInfLocs()
{
    // The lookups name layers and items by index: after a layer is added or
    // removed they may name another one, or none.
    TLocs().swap(PointLocs);
    TLocs().swap(RoadLocs);
}

void TGridForm::AddEstClick()
{
    if (!SS) return;
    const int kind = InputBox.currentIndex();
    const int32_t added = AddItem(*SS, kind);
    if (added < 0) return;
    EditIndex = added;
    if (kind == EditKind::Roads || kind == EditKind::PointLayers) ClearInfLocs();
    UpdateEditBox();
    ShowEditItems();
}

void TGridForm::DeleteEstClick()
{
    DefiningBoundary = false;
    if (!SS) return;
    const int kind = InputBox.currentIndex();
    const std::vector<std::string> names = ItemNames(*SS, kind);
    if (names.empty() || EditIndex < 0 || EditIndex >= static_cast<int32_t>(names.size())) return;
    if (!AskYes(DeleteItemQuestion(kind, names[static_cast<size_t>(EditIndex)]))) return;
    const std::string before = SS->UncertSetup->UncertScalingProblem();
    DeleteItem(*SS, kind, EditIndex);
    if (kind == EditKind::Roads || kind == EditKind::PointLayers) ClearInfLocs();
    EditIndex = 0;
    UpdateEditBox();
    ShowEditItems();
    // An uncertainty distribution of a subsite beyond the list would stop an
    // uncertainty run: say so now, while the user knows why.
    if (kind == EditKind::SubSites) {
        const std::string after = SS->UncertSetup->UncertScalingProblem();
        if (!after.empty() && after != before)
            Messages().Show(MsgKind::Warning,
                            after + " Change the distribution in the uncertainty set-up before an uncertainty run.");
    }
}

void TGridForm::NameEditChange()
{
    if (Updating || !SS) return;
    const int kind = InputBox.currentIndex();
    const QString typed = NameEdit.text();
    if (ItemCount(*SS, kind) == 0) {
        // The new item's own name must not replace what is being typed.
        AddEstClick();
        Updating = true;
        NameEdit.setText(typed);
        Updating = false;
    }
    RenameItem(*SS, kind, EditIndex, typed.toStdString());
}

void TGridForm::NameEditExit() { UpdateEditBox(); }

// ---------------------------------------------------------------------------
// Saving

std::optional<std::string> TGridForm::AskEditedRasterName(const char* Title)
{
    SaveFileRequest request;
    request.Title = Title;
    request.Filter = "ASC Files (*.ASC)|*.ASC";
    request.InitialDir = SS->BaseFolder();
    // SaveRaster itself warns before it writes over a file.
    request.PromptOverwrite = false;
    const auto answer = Chooser().SaveFile(this, request);
    if (!answer || answer->FileName.empty()) return std::nullopt;
    return ChangeFileExt(answer->FileName, ".ASC");
}

void TGridForm::MapSaveSimulationButtonClick(bool SaveAs)
{
    if (!SS) return;
    // The rasters go first, so that the simulation file names what was written.
    const auto saveRaster = [this](bool& changed, const char* title, int32_t kind, std::string& fileN) {
        if (!changed) return;
        const auto name = AskEditedRasterName(title);
        if (!name) {
            SS->Init_ElevStats = false;
            return;
        }
        // A raster that could not be written is neither named nor marked saved.
        if (!SS->SaveRaster(*name, kind)) return;
        fileN = *name;
        changed = false;
    };
    saveRaster(DikesChanged, "Save your dike grid file", RasterDikes, SS->DikFileN);
    saveRaster(NWIChanged, "Save your wetland grid file", RasterCategories, SS->NWIFileN);
    if (SaveAs) {
        if (Links.SaveSimulationAs) Links.SaveSimulationAs();
        if (SS) setWindowTitle(Q("QUELM Map -- " + SS->FileN));
    } else if (Links.SaveSimulation) {
        Links.SaveSimulation();
    }
}

// ---------------------------------------------------------------------------
// Raster output sites

void TGridForm::ROSButtonClick()
{
    if (!SS) return;
    const int32_t maxROS = (ThisSite ? *ThisSite : SS->Site).MaxROS;
    if (++ROSShowing > maxROS) ROSShowing = 0;
    ROSLabel.setText(ROSShowing == 0 ? QString("Raster Output Shown = none")
                                     : QString("Raster Output Shown = %1").arg(ROSShowing));
    if (SS->ROSArray.empty() || EngineBusy() || drawing_ > 0) return;
    const PictureHidden hidden{*Image1};
    const WaitCursor wait;
    // From the clean map, so that no overlay gets into the copy kept below.
    Renderer.LoadBitstream();
    outlineBurned_ = false;
    const TSite& site = SS->Site;
    const int32_t rows = std::min(MapNR, site.RunRows), cols = std::min(MapNC, site.RunCols);
    CompressedCell cl;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) {
            const auto i = static_cast<size_t>(static_cast<int64_t>(r) * site.RunCols + c);
            if (i >= SS->ROSArray.size()) continue;
            const int32_t n = SS->ROSArray[i];
            if (n == 0) continue;
            SS->RetA(r, c, cl);
            if (n == ROSShowing)
                Renderer.DrawCell(cl, r, c, r, c, NoCategory, false, true, false, MapMode::Categories);
            else
                Renderer.DrawCell(cl, r, c, r, c, GetCellCat(cl), false, false, false, MapMode::Categories);
        }
    Renderer.SaveBitstream();
    ProgForm().Hide();
    HideRunPanel();
}

// ---------------------------------------------------------------------------
// Other windows

void TGridForm::OpenLinked(const std::function<void(TQUELM_Simulation&)>& Open, const std::string& What,
                           bool Rescale)
{
    if (!SS) return;
    if (!Open) {
        NotBuiltYet(What);
        return;
    }
    Open(*SS);
    if (!SS) return;
    if (Rescale) SS->ScaleCalcs();
    // The window may have renamed, added or removed items of the list shown.
    if (EditIndex >= ItemCount(*SS, InputBox.currentIndex())) EditIndex = 0;
    UpdateEditBox();
    ShowEditItems();
}

void TGridForm::SubsiteParmButtClick() { OpenLinked(Links.EditSubSites, "The site and subsite parameter table", true); }

void TGridForm::EditWindsClick() { OpenLinked(Links.EditWindRose, "The wind rose editor", false); }

void TGridForm::ElevationButtonClick() { OpenLinked(Links.ElevationAnalysis, "The elevation analysis window", true); }

void TGridForm::FWFlowButtonClick()
{
    if (!SS) return;
    if (!Links.EditFWFlows) {
        NotBuiltYet("The fresh-water flow editor");
        return;
    }
    if (SS->FWFlows.empty()) return;
    SS->ScaleCalcs();
    Links.EditFWFlows(*SS, EditIndex);
    if (!SS) return;
    // A cancelled edit reads the flows back without their run-grid geometry.
    SS->ScaleCalcs();
    if (EditIndex >= ItemCount(*SS, InputBox.currentIndex())) EditIndex = 0;
    UpdateEditBox();
    ShowEditItems();
}

void TGridForm::SalAnalysis2Click()
{
    if (!SS) return;
    if (!Links.SalinityAnalysis) {
        NotBuiltYet("The salinity analysis window");
        return;
    }
    Links.SalinityAnalysis(*SS);
}

// ---------------------------------------------------------------------------
// Dike and category tools

void TGridForm::ShowDikeStats()
{
    if (!SS) return;
    ShowMessage(DikeStatsText(*SS, {DikeX1, DikeY1, DikeX2, DikeY2}, DecimalPoint()));
    ClearBand();
}

void TGridForm::CombineDikes()
{
    if (!SS || RefuseWhileRunning()) return;
    if (!AskYes("Are you sure you want to combine dikes using the uplift file?")) return;
    quelm::CombineDikes(*SS);
    DikesChanged = true;
}

void TGridForm::Button2Click()
{
    if (!SS) return;
    const ToolMessage m = AddBufferSite(*SS);
    Messages().Show(m.Kind, m.Text);
    if (InputBox.currentIndex() == EditKind::OutputSites) UpdateEditBox();
}

void TGridForm::FillDryLandButtonClick()
{
    if (!SS || RefuseWhileRunning()) return;
    if (!AskYes("Are you sure you want to fill blanks cells as dry land?")) return;
    const int32_t fill = DryLandFillCategory(SS->Categories);
    if (fill < 0) {
        ShowError("No dry land categories (IsDryLand) found.");
        return;
    }
    if (FillBlanksAsDryLand(*SS, fill, GridScale) > 0) NWIChanged = true;
    if (NWIChanged) DrawEntireMap(0, true, false);
    ProgForm().Hide();
    HideRunPanel();
}

void TGridForm::MangtoTransButtonClick()
{
    if (!SS || RefuseWhileRunning()) return;
    if (const ToolMessage refusal = MangroveRefusal(*SS); !refusal.Text.empty()) {
        Messages().Show(refusal.Kind, refusal.Text);
        return;
    }
    if (!AskYes("Are you sure you want to convert Mangroves to Transitional Marsh")) return;
    if (MangroveToTransitional(*SS) > 0) NWIChanged = true;
    if (NWIChanged)
        DrawEntireMap(0, true, false);
    else
        Messages().Show(MsgKind::Information, "No Mangroves found.");
    ProgForm().Hide();
    HideRunPanel();
}

}  // namespace quelm
