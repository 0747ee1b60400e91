// The map window's imports: road and point layers from shapefiles ("Import
// Shapefile"), and the polygons whose uncertainty results the window
// summarises ("Load Shapefile for Processing", "Extract Unc. Data using
// Shapefile"). Reading, cutting, counting and writing are the engine's
// (engine/infrastructure_import.h, engine/polygon_results.h); this file asks
// the user, shows the progress and the messages, and swaps a finished layer
// into the simulation.
#include <cmath>
#include <filesystem>
#include <memory>

#include <QPainter>

#include "core/infrastructure.h"
#include "core/progress.h"
#include "core/shared_routines.h"
#include "engine/infrastructure_import.h"
#include "engine/map_items.h"
#include "engine/polygon_results.h"
#include "engine/simulation.h"
#include "map/grid_form.h"
#include "map/grid_form_helpers.h"
#include "shell/file_chooser.h"
#include "shell/splash_form.h"

namespace quelm {

using namespace grid_form_detail;

namespace {

namespace fs = std::filesystem;

// Pairs of caption and pattern, parted by bars. The pattern for CSV files is offered by the point
// import and the polygon loader too, so a caller has to test the answer with IsCsv before it hands
// the file to the shapefile reader.
constexpr const char* ShapeFilter = "ESRI Shape File (*.shp)|*.shp|Roads CSV File (*.csv)|*.csv";
// NewLayer compares a layer's IDName with these two texts: a layer still carrying the one for its
// type counts as unnamed and gets the file's name, while a name the user typed is kept.
constexpr const char* NewRoadsLayer = "New Roads Layer";
constexpr const char* NewInfrLayer = "New Infr. Layer";

// The shared progress window with a caption, for one step.
class ProgressStep {
public:
    // ProgForm() is one shared window, so steps follow one another and are not nested: the end of
    // an inner step would run Cleanup while the outer one still reports.
    explicit ProgressStep(const std::string& Caption) { ProgForm().Setup(Caption, "", "", "", false); }
    ~ProgressStep() { ProgForm().Cleanup(); }
    ProgressStep(const ProgressStep&) = delete;
    ProgressStep& operator=(const ProgressStep&) = delete;
    // What the shapefile reader and writer report, on the gauge.
    static void Report(int Percent) { ProgForm().Update2Gages(Percent, 0); }
};

// The extension is lowered before the comparison, so "Roads.CSV" counts as a CSV file as well as
// "roads.csv".
bool IsCsv(const std::string& FileN) { return LowerCase(fs::path(FileN).extension().string()) == ".csv"; }

// The attribute table of a shapefile as it lies beside it (".dbf" or ".DBF").
std::string TableOf(const std::string& FileN)
{
    // The companion name is tried first, then the file's own name with each spelling of the
    // extension, since a case-sensitive file system tells ".dbf" from ".DBF". For "roads.shp" the
    // loop tries "roads.dbf" and then "roads.DBF".
    const std::string named = ShapefileCompanion(FileN, ".dbf");
    // With an error code, a path that cannot be examined counts as not there instead of throwing.
    std::error_code ec;
    if (fs::exists(named, ec)) return named;
    for (const char* ext : {".dbf", ".DBF"}) {
        const std::string other = fs::path(FileN).replace_extension(ext).string();
        if (fs::exists(other, ec)) return other;
    }
    // Nothing was found, yet a name is still returned, so that TableExists can name the absent
    // table in its message.
    return named;
}

// The message of a table that is not there; the import goes on without it.
bool TableExists(const std::string& TableN)
{
    std::error_code ec;
    if (fs::exists(TableN, ec)) return true;
    ShowError("Error:  DBF File " + TableN + " does not exist");
    return false;
}

// The table of the road classes; nothing for a table without fields (no
// classes to choose from). A damaged table ends the import with its message.
std::optional<DbfTable> OpenClassTable(const std::string& TableN)
{
    try {
        return DbfTable::Open(TableN);
    } catch (const DbfWithoutFields&) {
        return std::nullopt;
    }
}

// Reads the shapefile for an import; nothing after telling the user why not.
std::optional<ShapeList> ReadForImport(const std::string& FileN)
{
    ShapeList shapes;
    {
        // The inner scope closes the progress window before the shapes are returned, so the
        // messages and dialogs that follow in the callers do not share the screen with it.
        const ProgressStep step("Reading Shape File");
        try {
            shapes = ReadShapefile(FileN, ProgressStep::Report);
        } catch (const ShapefileError& e) {
            // The step is still alive inside this handler, so the window is cleaned up by hand
            // before the message box waits for the user. The destructor runs Cleanup once more on
            // the way out.
            ProgForm().Cleanup();
            ShowError("Error Reading shape file " + FileN + "\n" + e.what());
            return std::nullopt;
        }
    }
    return shapes;
}

void WarnOfSkipped(const std::string& FileN, const ShapeList& Shapes)
{
    // An empty text stands for nothing to report. The callers run this after their check of the
    // shape kind, so a file refused for its kind brings up one message, not two.
    const std::string text = SkippedRecordsText(FileN, Shapes);
    if (!text.empty()) Messages().Show(MsgKind::Warning, text);
}

std::string FileNameOnly(const std::string& FileN) { return fs::path(FileN).filename().string(); }

// The index of the layer an import fills: the one selected, once the user has
// agreed to replace what it holds (Replacing), or a new one; nothing when the
// user declined.
template <class Layer>
std::optional<int32_t> LayerToFill(TGridForm& Form, std::vector<std::unique_ptr<Layer>>& Layers,
                                   const std::function<int32_t(const Layer&)>& Count,
                                   const std::function<std::string(const Layer&)>& Question, bool& Replacing)
{
    Replacing = false;
    // A lambda rather than a stored result, because AddEstClick below can change both EditIndex
    // and the size of Layers; the test has to be made afresh afterwards.
    const auto valid = [&] { return Form.EditIndex >= 0 && Form.EditIndex < static_cast<int32_t>(Layers.size()); };
    if (!Layers.empty()) {
        if (!valid()) return std::nullopt;
        const Layer& old = *Layers[static_cast<size_t>(Form.EditIndex)];
        // An empty layer is filled without a question and leaves Replacing false, so NewLayer
        // copies it and its settings survive. A layer with content needs the user's OK, and is
        // then built anew so that old roads or points do not mix with the imported ones.
        if (Count(old) > 0) {
            if (Messages().Ask(MsgKind::Confirmation, Question(old), MsgButtons::OKCancel, MsgAnswer::Cancel) !=
                MsgAnswer::OK)
                return std::nullopt;
            Replacing = true;
        }
    } else {
        // AddEstClick adds an item of the kind selected in InputBox and moves EditIndex to it.
        // Where it adds nothing, EditIndex stays as it was and the check below ends the import.
        Form.AddEstClick();
    }
    if (!valid()) return std::nullopt;
    return Form.EditIndex;
}

// The layer an import builds: a new one where it replaces Old, else Old's
// copy; a layer never named takes the file's name.
template <class Layer>
std::unique_ptr<Layer> NewLayer(TQUELM_Simulation* SS, const Layer& Old, bool Replacing, const char* DefaultName,
                                const std::string& FileN)
{
    // Old is only read here. The work goes into a separate object, so an import that ends early
    // leaves the layer in the simulation as it was.
    auto layer = Replacing ? std::make_unique<Layer>(SS) : std::make_unique<Layer>(Old);
    if (layer->IDName == DefaultName) layer->IDName = FileNameOnly(FileN);
    layer->InputFName = FileN;
    return layer;
}

// Shows the imported layer in Slot while its file is chosen and written
// (Save, the name written); keeps it when that worked, else puts the layer
// it replaced back. True when kept.
template <class Layer>
bool SwapInWhenSaved(std::unique_ptr<Layer>& Slot, std::unique_ptr<Layer> New, const std::function<void()>& Refresh,
                     const std::function<std::optional<std::string>(const Layer&)>& Save)
{
    // Slot refers to an element of the simulation's layer list, so neither Refresh nor Save may
    // add or remove layers: the reference has to hold until the old layer is back or dropped.
    std::unique_ptr<Layer> old = std::move(Slot);
    Slot = std::move(New);
    // NewLayer had set the source shapefile as the input name. It is cleared while the layer is
    // unsaved, and the name of the written file takes its place once Save succeeds.
    Slot->InputFName.clear();
    Refresh();
    if (const auto written = Save(*Slot)) {
        Slot->InputFName = *written;
        Slot->PSS->Changed = true;
        return true;
    }
    // Save gives nothing both when the user cancels and when writing fails with a QuelmError.
    // Either way the imported layer is dropped here, and the second Refresh makes the window show
    // the old one again.
    Slot = std::move(old);
    Refresh();
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Road and point layers

std::optional<std::string> TGridForm::ChooseShapefile(const std::string& Title, const std::string& Filter)
{
    OpenFileRequest request;
    request.Title = Title;
    request.Filter = Filter;
    // The folder of the last import wins. Before the first one the dialog starts in the
    // simulation's base folder, or with an empty folder when no simulation is open.
    request.InitialDir = importFolder_.empty() && SS ? SS->BaseFolder() : importFolder_;
    const auto chosen = Chooser().OpenFile(this, request);
    if (!chosen || chosen->empty()) return std::nullopt;
    return chosen;
}

// Gives the position of the chosen field in Fields, counted from 0, or nothing when the dialog is
// cancelled. A function set in Links.ChooseRoadClassField answers in place of the dialog.
std::optional<int> TGridForm::ChooseClassField(const std::vector<std::string>& Fields)
{
    if (Links.ChooseRoadClassField) return Links.ChooseRoadClassField(Fields);
    TSelectListForm dialog(this);
    dialog.ComboBox1->clear();
    for (const std::string& f : Fields) dialog.ComboBox1->addItem(Q(f));
    if (dialog.exec() == QDialog::Rejected) return std::nullopt;
    return dialog.ComboBox1->currentIndex();
}

// Asks for a target and hands it to Write, whose result becomes the layer's input name. Choosing
// the source file again repeats the question; a cancelled dialog or a failed write ends it with
// nothing, which SwapInWhenSaved takes as the sign to restore the old layer.
std::optional<std::string> TGridForm::SaveImportedShapes(
    const std::string& SourceN, const std::function<std::string(const std::string& Target)>& Write)
{
    while (true) {
        SaveFileRequest request;
        request.Title = "Select SHP file to save";
        request.Filter = "ESRI Shape File (*.shp)|*.shp";
        request.InitialDir = importFolder_;
        request.DefaultSuffix = "shp";
        const auto answer = Chooser().SaveFile(this, request);
        if (!answer || answer->FileName.empty()) return std::nullopt;
        const std::string target = ShapefileMainName(answer->FileName);
        // "./roads.shp", a link or another spelling of the folder name the source too.
        if (SameFile(target, SourceN)) {
            ShowError("Cannot Overwrite Original Shapefile.");
            continue;
        }
        try {
            // The step lives inside the try block, so it is destroyed before the handler runs and
            // the progress window is cleaned up before the error message appears.
            const ProgressStep step("Creating Shape File");
            return Write(target);
        } catch (const QuelmError& e) {
            ShowError(e.what());
            return std::nullopt;
        }
    }
}

// The list selected in InputBox decides the import: roads for the road list, points for whatever
// else is selected.
void TGridForm::ImportShpClick()
{
    if (RefuseWhileRunning()) return;
    if (InputBox.currentIndex() == EditKind::Roads) ImportRoadClick();
    else ImportPointsClick();
}

// The layer and the file are settled first, then the new layer is cut apart from the simulation,
// and only a layer with roads in it is swapped in and saved. Each return before the swap leaves
// the existing layer's content alone.
void TGridForm::ImportRoadClick()
{
    if (RefuseWhileRunning()) return;
    bool replacing = false;
    const auto index = LayerToFill<TRoadInfrastructure>(
        *this, SS->RoadsInf, [](const auto& l) { return l.NRoads(); },
        [](const auto& l) { return "Overwrite Roads Data " + l.IDName + "?"; }, replacing);
    if (!index) return;

    const auto chosen = ChooseShapefile("", ShapeFilter);
    if (!chosen) return;
    const std::string fileN = *chosen;
    if (IsCsv(fileN)) {
        const MsgAnswer a = Messages().Ask(MsgKind::Confirmation, "Read Elevations from CSV file?",
                                           MsgButtons::YesNoCancel, MsgAnswer::Cancel);
        if (a == MsgAnswer::Cancel) return;
        // The layers read no road tables in this version: the layer stays as it was.
        ShowError("CSV File import Disabled");
        if (a == MsgAnswer::Yes) ShowError("Overwriting elevations disabled");
        ShowEditItems();
        return;
    }

    std::optional<DbfTable> table;
    std::optional<int> classField;
    // The table is opened and the class field chosen before the shapes are read. Without a table,
    // without fields or after a cancelled choice, classField stays empty and the roads are
    // imported without classes.
    if (const std::string tableN = TableOf(fileN); TableExists(tableN)) {
        table = OpenClassTable(tableN);
        if (table) classField = ChooseClassField(table->FieldNames());
    }
    const std::optional<ShapeList> shapes = ReadForImport(fileN);
    if (!shapes) return;
    // Remembered once the file has been read, even if its kind is refused below, so the next
    // dialog opens where the user was looking.
    importFolder_ = fs::path(fileN).parent_path().string();
    if (shapes->Kind != ShapeKind::Line) {
        ShowError("Error, Infrastructure ShapeFile must be a \"Line\" shapefile");
        return;
    }
    WarnOfSkipped(fileN, *shapes);

    // Taken only after LayerToFill, because adding a layer can move the elements of RoadsInf and
    // would leave an earlier reference dangling.
    std::unique_ptr<TRoadInfrastructure>& slot = SS->RoadsInf[static_cast<size_t>(*index)];
    auto layer = NewLayer(SS, *slot, replacing, NewRoadsLayer, fileN);
    // A copied layer may still have this flag set from its earlier content.
    layer->HasSpecificElevs = false;
    {
        const ProgressStep step("Reading Shape File");
        const int field = classField.value_or(-1);
        // The callback turns a shape's index into its road class. With field 2 chosen, shape 5
        // gets the whole number in column 2 of its table record; a value that is no whole number,
        // or no chosen field (-1), gives -999.
        CutRoads(
            *layer, *SS, *shapes,
            [&](int32_t shp) { return table && field >= 0 ? table->WholeNumber(shp, field).value_or(-999) : -999; },
            ProgressStep::Report);
    }
    // Leaving here destroys the new layer before it was ever in the slot, so the old one needs no
    // restoring; the lists are only redrawn.
    if (layer->NRoads() == 0) {
        ShowError("Error, No Roads in Infrastructure ShapeFile within Map.  ShapeFiles must have the same "
                  "projection as project rasters.");
        ShowEditItems();
        UpdateEditBox();
        return;
    }
    const bool saved = SwapInWhenSaved<TRoadInfrastructure>(slot, std::move(layer), [this] { RefreshLayers(); },
                                       [&](const TRoadInfrastructure& l) {
                                           return SaveImportedShapes(fileN, [&](const std::string& target) {
                                               return WriteRoadPieces(l, RunGridOf(SS->Site), target, fileN,
                                                                      ProgressStep::Report);
                                           });
                                       });
    // After a successful swap, slot holds the imported layer and the local pointer is empty, so
    // the flag is set through slot.
    if (saved) slot->RoadsChanged = true;
}

// Runs the same course as ImportRoadClick, but with no class field to choose: PlacePoints works
// from the shapes alone.
void TGridForm::ImportPointsClick()
{
    if (RefuseWhileRunning()) return;
    bool replacing = false;
    const auto index = LayerToFill<TPointInfrastructure>(
        *this, SS->PointInf, [](const auto& l) { return l.NPoints(); },
        [](const auto& l) { return "Overwrite internal QUELM Infrastructure Data \"" + l.IDName + "?\""; },
        replacing);
    if (!index) return;

    const auto chosen = ChooseShapefile("", ShapeFilter);
    if (!chosen) return;
    const std::string fileN = *chosen;
    if (IsCsv(fileN)) {
        ShowError("Error, Infrastructure ShapeFile must be a \"*.shp\" shapefile");
        return;
    }
    // Called for its message only. The result is ignored because the import goes on without the
    // table.
    TableExists(TableOf(fileN));
    const std::optional<ShapeList> shapes = ReadForImport(fileN);
    if (!shapes) return;
    importFolder_ = fs::path(fileN).parent_path().string();
    if (shapes->Kind != ShapeKind::Point) {
        ShowError("Error, Infrastructure ShapeFile must be a \"point\" shapefile");
        return;
    }
    WarnOfSkipped(fileN, *shapes);

    std::unique_ptr<TPointInfrastructure>& slot = SS->PointInf[static_cast<size_t>(*index)];
    auto layer = NewLayer(SS, *slot, replacing, NewInfrLayer, fileN);
    {
        const ProgressStep step("Reading Shape File");
        PlacePoints(*layer, *SS, *shapes, ProgressStep::Report);
    }
    if (layer->NPoints() == 0) {
        ShowError("Error, No Points in Infrastructure ShapeFile within Map.  Please check Projection.");
        ShowEditItems();
        UpdateEditBox();
        return;
    }
    SwapInWhenSaved<TPointInfrastructure>(slot, std::move(layer), [this] { RefreshLayers(); }, [&](const TPointInfrastructure& l) {
        return SaveImportedShapes(fileN, [&](const std::string& target) {
            return WriteInfrastructurePoints(l, RunGridOf(SS->Site), target, fileN, ProgressStep::Report);
        });
    });
}

// The lookups name layers and pieces by index, so they are cleared before the window is filled
// again. SwapInWhenSaved calls this after each exchange, twice when the old layer comes back.
void TGridForm::RefreshLayers()
{
    ClearInfLocs();
    UpdateEditBox();
    ShowEditItems();
}

// ---------------------------------------------------------------------------
// Uncertainty results per polygon

void TGridForm::DrawZEPHPolygons()
{
    if (!SS || !ZEPHShapeList) return;
    const RunGrid grid = RunGridOf(SS->Site);
    // Paints straight into the renderer's picture, over the map already there. The painter has no
    // brush by default, so the polygons are outlined and the map stays visible inside them.
    QPainter canvas(&Renderer.Picture());
    canvas.setPen(QPen(Qt::white, 1));
    const auto pixel = [&](const ShapeVertex& v) {
        const DPoint p = MapToCell(grid, v.X, v.Y);
        // Cell coordinates are scaled to pixels and rounded: 12.3 at a zoom of 2 gives 24.6, drawn
        // at 25. The clamp keeps vertices far outside the map within a range the painter can
        // handle.
        const double x = std::clamp(std::round(p.X * ZoomFactor), -1e6, 1e6);
        const double y = std::clamp(std::round(p.Y * ZoomFactor), -1e6, 1e6);
        return QPointF(x, y);
    };
    for (const ShapeRecord& shape : ZEPHShapeList->Shapes)
        for (const std::vector<ShapeVertex>& ring : shape.Parts) {
            // A single vertex has no outline. Each ring is drawn as a closed polygon of its own,
            // so separate parts are not joined by a line.
            if (ring.size() < 2) continue;
            QPolygonF outline;
            for (const ShapeVertex& v : ring) outline << pixel(v);
            canvas.drawPolygon(outline);
        }
    Image1->update();
}

void TGridForm::LoadSHPButtonClick()
{
    if (RefuseWhileRunning()) return;
    const auto chosen = ChooseShapefile("", ShapeFilter);
    if (!chosen) return;
    if (IsCsv(*chosen)) {
        ShowError("Error, areas to process for the ZPH must be a \"*.shp\" shapefile");
        return;
    }
    std::optional<ShapeList> shapes = ReadForImport(*chosen);
    if (!shapes) return;
    importFolder_ = fs::path(*chosen).parent_path().string();
    if (shapes->Kind != ShapeKind::Polygon) {
        // A file of the wrong kind also drops the polygons loaded before, whereas a cancelled
        // choice, a CSV file or a failed read keeps them. ExtractDataShpButtonClick therefore
        // tests the list itself and does not rely on the button's state.
        ZEPHShapeList.reset();
        ShowError("Error, Infrastructure ShapeFile must be a \"polygon\" shapefile");
        return;
    }
    WarnOfSkipped(*chosen, *shapes);
    // The move comes after the warning, which still reads the shapes, and before the drawing,
    // which reads the member.
    ZEPHShapeList = std::move(shapes);
    DrawZEPHPolygons();
    ExtractDataShpButton.setEnabled(true);
}

// Asks for the log, the output file and the optional lengths in turn, then extracts in one go.
// Cancelling either of the first two ends the command before anything is written.
void TGridForm::ExtractDataShpButtonClick()
{
    if (RefuseWhileRunning() || !ZEPHShapeList) return;
    OpenFileRequest logRequest;
    logRequest.Title = "Select Uncertainty Log to Import From";
    logRequest.Filter = "uncert logs|*uncertlog*.txt";
    logRequest.InitialDir = importFolder_;
    const auto logN = Chooser().OpenFile(this, logRequest);
    if (!logN || logN->empty()) return;
    const UncertLogInfo log = ReadUncertLog(*logN);
    const UncertRasterSet rasters = FindUncertRasters(log);
    // Checked before the output file is asked for, so the user does not choose a name for results
    // that cannot be made.
    if (rasters.Years.empty()) {
        ShowError("Error, cannot find GIS files with Base File Name \"" +
                  fs::path(log.BaseFileName).replace_extension().string() + "\"");
        return;
    }

    SaveFileRequest outRequest;
    outRequest.Title = "Select Output CSV File";
    outRequest.Filter = "csv files|*.csv";
    outRequest.DefaultSuffix = "csv";
    outRequest.InitialDir = log.BaseDir;
    const auto out = Chooser().SaveFile(this, outRequest);
    if (!out || out->FileName.empty()) return;

    OpenFileRequest lengthRequest;
    lengthRequest.Title = "Select (Optional) Length CSV File";
    lengthRequest.Filter = "csv files|*.csv";
    lengthRequest.InitialDir = log.BaseDir;
    std::optional<std::vector<double>> lengths;
    // Cancelling this dialog does not end the command: lengths stays empty and the extraction runs
    // without them. A warning from the reader is shown, and the extraction still follows.
    if (const auto lengthN = Chooser().OpenFile(this, lengthRequest); lengthN && !lengthN->empty()) {
        std::string warning;
        lengths = ReadMarshLengths(*lengthN, ZEPHShapeList->Shapes.size(), warning);
        if (!warning.empty()) Messages().Show(MsgKind::Warning, warning);
    }

    // Set after the last file dialog, so the hourglass does not cover the time in which the user
    // is choosing.
    const WaitCursor wait;
    const PolygonResultsSummary summary =
        ExtractPolygonResults(RunGridOf(SS->Site), *ZEPHShapeList, rasters, lengths, out->FileName);
    // The extraction has returned by now, so this only tells the user which cells its counts leave
    // out.
    if (summary.OtherCodes > 0)
        Messages().Show(MsgKind::Warning, std::to_string(summary.OtherCodes) +
                                              " cells of the rasters hold category codes above 26, which the "
                                              "table has no columns for: they were not counted.");
}

}  // namespace quelm
