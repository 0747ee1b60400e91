// The map window's imports as the user drives them: road and point layers
// from shapefiles, with the questions, the refusals and the new shapefile,
// and the polygons whose uncertainty results the window extracts.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/infrastructure.h"
#include "core/text_file.h"
#include "engine/map_items.h"
#include "engine/simulation.h"
#include "fake_chooser.h"
#include "fake_messages.h"
#include "map/grid_form.h"
#include "platform/dbase/shape_file.h"
#include "support/map_cells.h"
#include "support/shapefile_fixture.h"
#include "support/site_rasters.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;
using test::ScopedFakeChooser;
using test::ScopedFakeMessages;

// Keeps the order in which the boxes appeared, so one comparison checks both the wording and the
// sequence of a whole run. No boxes gives an empty vector.
std::vector<std::string> Texts(const std::vector<test::FakeMessages::Asked>& boxes)
{
    std::vector<std::string> out;
    for (const auto& b : boxes) out.push_back(b.text);
    return out;
}

// The map window in edit mode over 8 rows and 10 columns of 10 m, the
// lower-left corner at (1000, 2000), on the item page's road layers.
struct ImportWindow {
    // Declared before the form because the form holds a pointer to this simulation's Site. Members
    // are destroyed in reverse order, so the form goes first and its pointer never outlives the
    // site.
    test::MapCells cells{8, 10};
    TGridForm form;

    ImportWindow()
    {
        cells.sim.Site.LLXCorner = 1000;
        cells.sim.Site.LLYCorner = 2000;
        form.SetEditMode(cells.sim);
        form.ThisSite = &cells.sim.Site;
        form.MapNR = 8;
        form.MapNC = 10;
        form.GridScale = 10;
        form.ZoomFactor = 2;
        form.SaveBtStream = true;
        // An EXPECT rather than an ASSERT, since the fatal macros return from the function and
        // cannot be used in a constructor. A failed draw is therefore reported, but the test
        // carries on.
        EXPECT_TRUE(form.DrawEntireMap(0, false, false));
        Kind(EditKind::Roads);
    }
    TQUELM_Simulation& sim() { return cells.sim; }
    std::string File(const std::string& name) const { return cells.dir.File(name); }
    void Kind(int kind)
    {
        // The index is set in code and the handler is then called directly. EditIndex goes back to
        // 0 in between, so a position left from the previous kind is not carried over to the new
        // one.
        form.InputBox.setCurrentIndex(kind);
        form.EditIndex = 0;
        form.DefEstClick();
    }
    // Map units of cell coordinates (X, Y).
    test::XY At(double X, double Y) const { return {1000 + X * 10, 2000 + (8 - Y) * 10}; }
    // Two roads of class 4 and (null) along rows 0 and 5, and one outside.
    void WriteRoads(const std::string& base)
    {
        // At counts rows downwards from the top edge, so At(0.5, 0.5) is (1005, 2075), the centre
        // of the top left cell. The first road covers columns 0 to 3 of row 0. The second starts
        // and ends beyond the map and so crosses all 10 columns of row 5. The third has no cell on
        // the map, and std::nullopt leaves the second road's class null.
        test::WriteFixtureShapefile(File(base), SHPT_ARC,
                                    {{{At(0.5, 0.5), At(3.5, 0.5)}}, {{At(-2, 5.5), At(12, 5.5)}},
                                     {{At(-9, -9), At(-5, -5)}}},
                                    {{"NAME", 'C', {"A", "B", "C"}}, {"CLASS", 'N', {"4", std::nullopt, "1"}}});
    }
    SaveFileAnswer SaveAs(const std::string& name) const { return {File(name), 1}; }
};

TEST(GridFormImports, RoadsAreCutIntoTheSelectedLayerAndSavedAsANewShapefile)
{
    ImportWindow w;
    w.WriteRoads("roads");
    test::WriteFileBytes(w.File("roads.prj"), "PROJCS[\"UTM\"]");
    ScopedFakeChooser chooser;
    ScopedFakeMessages m({});
    std::vector<std::string> fieldsOffered;
    // Stands in for the question about the class field. It records the names offered and answers
    // index 1, which is CLASS, so a class taken from NAME would fail the checks below.
    w.form.Links.ChooseRoadClassField = [&](const std::vector<std::string>& f) {
        fieldsOffered = f;
        return std::optional<int>(1);
    };
    chooser->openAnswers = {w.File("roads.shp")};
    chooser->saveAnswers = {w.SaveAs("pieces")};
    w.form.ImportShp.click();

    // The streamed text is evaluated only when the expectation fails, that is, when at least one
    // message exists. That is why front() is never called on an empty vector here.
    EXPECT_TRUE(m->shown.empty()) << Texts(m->shown).front();
    EXPECT_EQ(fieldsOffered, (std::vector<std::string>{"NAME", "CLASS"}));
    ASSERT_EQ(w.sim().NRoadInf(), 1);  // added, as none existed
    const TRoadInfrastructure& layer = *w.sim().RoadsInf[0];
    EXPECT_EQ(layer.IDName, "roads.shp");
    // Each road gives one piece per cell crossed: 4 for the first and 10 for the second, clipped
    // at both edges. The road outside adds none.
    EXPECT_EQ(layer.NRoads(), 4 + 10);
    // Pieces 3 and 4 lie on either side of the change of road: the last piece of the first road
    // keeps class 4, and the first piece of the second gets -999 for its null class.
    EXPECT_EQ(layer.RoadData[3].RoadClass, 4);
    EXPECT_EQ(layer.RoadData[4].RoadClass, -999);
    // The save answer was given without an extension, so this also checks that .shp is added to
    // the name the layer remembers.
    EXPECT_EQ(layer.InputFName, w.File("pieces.shp"));
    EXPECT_TRUE(w.sim().Changed);
    ASSERT_EQ(chooser->saved.size(), 1u);
    EXPECT_EQ(chooser->saved[0].Title, "Select SHP file to save");
    EXPECT_EQ(chooser->saved[0].Filter, "ESRI Shape File (*.shp)|*.shp");
    EXPECT_EQ(chooser->opened[0].Filter, "ESRI Shape File (*.shp)|*.shp|Roads CSV File (*.csv)|*.csv");
    EXPECT_EQ(ReadShapefile(w.File("pieces.shp")).Shapes.size(), 14u);
    // The projection text has to travel with the pieces, whose coordinates are still those of the
    // source.
    EXPECT_EQ(test::ReadFileBytes(w.File("pieces.prj")), "PROJCS[\"UTM\"]");
    EXPECT_EQ(w.form.EditBox.currentText().toStdString(), "roads.shp");
    // The hover lookups name only pieces of the new layer.
    for (const InfLoc& l : w.form.RoadLocs) EXPECT_LT(l.Loc, layer.NRoads());
}

TEST(GridFormImports, TheOldLayerStaysUntilTheNewOneIsSaved)
{
    ImportWindow w;
    w.WriteRoads("roads");
    ScopedFakeChooser chooser;
    // An empty answer means that no class field is chosen. The import still goes on, as the last
    // step below ends with all 14 pieces.
    w.form.Links.ChooseRoadClassField = [](const std::vector<std::string>&) { return std::optional<int>(); };
    AddItem(w.sim(), EditKind::Roads);
    TRoadInfrastructure& first = *w.sim().RoadsInf[0];
    first.IDName = "Main roads";
    // Two records make the layer non-empty, which brings up the overwrite question. The next test
    // imports into an empty layer and is not asked.
    first.RoadData.resize(2);
    first.InputFName = "old.shp";
    w.form.UpdateEditBox();
    // Looks the layer up through RoadsInf on each call instead of using the reference above, so it
    // reports whatever layer stands there after an import.
    const auto keptAs = [&] {
        const TRoadInfrastructure& l = *w.sim().RoadsInf[0];
        return l.IDName + " " + std::to_string(l.NRoads()) + " " + l.InputFName;
    };

    {  // Cancel at the question.
        ScopedFakeMessages m({MsgAnswer::Cancel});
        w.form.ImportShp.click();
        EXPECT_EQ(Texts(m->asked), std::vector<std::string>{"Overwrite Roads Data Main roads?"});
        EXPECT_EQ(m->asked[0].buttons, MsgButtons::OKCancel);
        // The question comes before the file dialog, so Cancel must leave the dialog unopened.
        EXPECT_TRUE(chooser->opened.empty());
        EXPECT_EQ(keptAs(), "Main roads 2 old.shp");
    }
    {  // OK, then no file chosen.
        ScopedFakeMessages m({MsgAnswer::OK});
        w.form.ImportShp.click();
        EXPECT_EQ(keptAs(), "Main roads 2 old.shp");
    }
    {  // OK, a file, and the save cancelled.
        ScopedFakeMessages m({MsgAnswer::OK});
        // No save answer is queued, which the fake treats as a cancelled dialog. By then the roads
        // have been read and cut, so this is the latest point at which the old layer could be
        // lost.
        chooser->openAnswers = {w.File("roads.shp")};
        w.form.ImportShp.click();
        EXPECT_EQ(keptAs(), "Main roads 2 old.shp");
        EXPECT_TRUE(m->shown.empty());
    }
    {  // The source's own name, spelled otherwise or through a link, is asked for again.
        ScopedFakeMessages m({MsgAnswer::OK});
        // Gives the source a second name, so comparing path strings would not reveal that both
        // names lead to the same file.
        fs::create_symlink(w.File("roads.shp"), w.File("link.shp"));
        chooser->openAnswers = {w.File("roads.shp")};
        // One click uses all three answers: the first two are refused and the dialog comes back
        // each time, then the third is accepted. The link is named without its extension, so the
        // check has to work on the completed name.
        chooser->saveAnswers = {SaveFileAnswer{w.cells.dir.Path().string() + "/./roads.shp", 1}, w.SaveAs("link"),
                                w.SaveAs("new")};
        const std::string source = test::ReadFileBytes(w.File("roads.shp"));
        w.form.ImportShp.click();
        EXPECT_EQ(Texts(m->shown), (std::vector<std::string>{"Cannot Overwrite Original Shapefile.",
                                                              "Cannot Overwrite Original Shapefile."}));
        EXPECT_EQ(test::ReadFileBytes(w.File("roads.shp")), source);
        // A layer that is replaced starts anew and takes the file's name.
        EXPECT_EQ(keptAs(), "roads.shp 14 " + w.File("new.shp"));
    }
}

TEST(GridFormImports, TheRefusalsAndWarningsOfTheRoadImport)
{
    ImportWindow w;
    ScopedFakeChooser chooser;
    w.form.Links.ChooseRoadClassField = [](const std::vector<std::string>&) { return std::optional<int>(0); };
    // The layer is left empty, so the blocks below meet no overwrite question and need no answer
    // queued for it.
    AddItem(w.sim(), EditKind::Roads);
    w.form.UpdateEditBox();

    {  // A road table: this version reads none.
        ScopedFakeMessages m({MsgAnswer::Yes});
        test::WriteFileBytes(w.File("roads.csv"), "x");
        chooser->openAnswers = {w.File("roads.csv")};
        w.form.ImportShp.click();
        EXPECT_EQ(Texts(m->asked), std::vector<std::string>{"Read Elevations from CSV file?"});
        EXPECT_EQ(m->asked[0].buttons, MsgButtons::YesNoCancel);
        EXPECT_EQ(Texts(m->shown),
                  (std::vector<std::string>{"CSV File import Disabled", "Overwriting elevations disabled"}));
    }
    {  // Points where lines belong.
        ScopedFakeMessages m({});
        test::WriteFixtureShapefile(w.File("points"), SHPT_POINT, {{{w.At(1, 1)}}});
        chooser->openAnswers = {w.File("points.shp")};
        w.form.ImportShp.click();
        EXPECT_EQ(Texts(m->shown), std::vector<std::string>{"Error, Infrastructure ShapeFile must be a \"Line\" shapefile"});
    }
    {  // Not a shapefile.
        ScopedFakeMessages m({});
        test::WriteFileBytes(w.File("junk.shp"), "junk");
        test::WriteFileBytes(w.File("junk.dbf"), "junk");
        chooser->openAnswers = {w.File("junk.shp")};
        w.form.ImportShp.click();
        ASSERT_EQ(m->shown.size(), 1u);
        // Finding the text at position 0 makes this a prefix test; the rest of the message is left
        // open.
        EXPECT_EQ(m->shown[0].text.rfind("\"" + w.File("junk.dbf") + "\" is not a readable dBase table", 0), 0u)
            << m->shown[0].text;
        // With the table present but unreadable, the import stopped there with one message. With
        // it missing, the import only warns and goes on to the shapefile, which then fails as
        // well, hence two messages.
        fs::remove(w.File("junk.dbf"));
        m->shown.clear();
        chooser->openAnswers = {w.File("junk.shp")};
        w.form.ImportShp.click();
        ASSERT_EQ(m->shown.size(), 2u);
        EXPECT_EQ(m->shown[0].text, "Error:  DBF File " + w.File("junk.dbf") + " does not exist");
        EXPECT_EQ(m->shown[1].text.rfind("Error Reading shape file " + w.File("junk.shp") + "\n", 0), 0u);
    }
    {  // No table, a damaged record and nothing on the map.
        ScopedFakeMessages m({});
        // The first line lies wholly off the map. The second has a NaN coordinate and is dropped
        // on reading; records are numbered from 1 in the message, so it appears as record 2.
        // Nothing is left to import, which gives the third message.
        test::WriteFixtureShapefile(w.File("far"), SHPT_ARC,
                                    {{{w.At(-9, -9), w.At(-5, -5)}}, {{w.At(20, 1), {std::nan(""), 1}}}});
        fs::remove(w.File("far.dbf"));
        chooser->openAnswers = {w.File("far.shp")};
        w.form.ImportShp.click();
        EXPECT_EQ(Texts(m->shown),
                  (std::vector<std::string>{
                      "Error:  DBF File " + w.File("far.dbf") + " does not exist",
                      "1 record of " + w.File("far.shp") +
                          " could not be read and was left out:\nrecord 2: a coordinate is not a finite number",
                      "Error, No Roads in Infrastructure ShapeFile within Map.  ShapeFiles must have the same "
                      "projection as project rasters."}));
        EXPECT_EQ(w.sim().RoadsInf[0]->NRoads(), 0);
        EXPECT_TRUE(chooser->saved.empty());
    }
    {  // A table without fields: no classes to choose, the roads come in without them.
        ScopedFakeMessages m({});
        bool asked = false;
        w.form.Links.ChooseRoadClassField = [&](const std::vector<std::string>&) {
            asked = true;
            return std::optional<int>(0);
        };
        test::WriteFixtureShapefile(w.File("bare"), SHPT_ARC, {{{w.At(0.5, 0.5), w.At(2.5, 0.5)}}});
        chooser->openAnswers = {w.File("bare.shp")};
        chooser->saveAnswers = {w.SaveAs("bare_pieces")};
        w.form.ImportShp.click();
        EXPECT_TRUE(m->shown.empty()) << Texts(m->shown).front();
        // With no fields to offer, the question must be skipped altogether, not shown with an
        // empty list.
        EXPECT_FALSE(asked);
        ASSERT_EQ(w.sim().RoadsInf[0]->NRoads(), 3);
        EXPECT_EQ(w.sim().RoadsInf[0]->RoadData[0].RoadClass, -999);
    }
}

TEST(GridFormImports, PointsGoIntoThePointLayer)
{
    ImportWindow w;
    w.Kind(EditKind::PointLayers);
    ScopedFakeChooser chooser;
    // The first row and column are on the map like any other.
    test::WriteFixtureShapefile(w.File("sites"), SHPT_POINT,
                                {{{w.At(0.5, 0.5)}}, {{w.At(9.5, 7.5)}}, {{w.At(30, 3)}}},
                                {{"ID", 'N', {"1", "2", "3"}}});
    {
        ScopedFakeMessages m({});
        chooser->openAnswers = {w.File("sites.shp")};
        chooser->saveAnswers = {w.SaveAs("kept")};
        w.form.ImportShp.click();
        EXPECT_TRUE(m->shown.empty()) << Texts(m->shown).front();
        ASSERT_EQ(w.sim().NPointInf(), 1);
        const TPointInfrastructure& layer = *w.sim().PointInf[0];
        EXPECT_EQ(layer.IDName, "sites.shp");
        // The third point, at column 30, is x = 1300, beyond the right edge at 1100, and is left
        // out. The second lies in the last row and column and is kept.
        ASSERT_EQ(layer.NPoints(), 2);
        EXPECT_EQ((std::pair{layer.InfPointData[0].Row, layer.InfPointData[0].Col}), (std::pair{0, 0}));
        EXPECT_EQ(layer.InputFName, w.File("kept.shp"));
        EXPECT_EQ(ReadShapefile(w.File("kept.shp")).Kind, ShapeKind::Point);
    }
    {  // The overwrite question names the layer; a road table or lines are refused.
        // One OK for each of the two clicks, as the layer now holds points and the question comes
        // before the file is known.
        ScopedFakeMessages m({MsgAnswer::OK, MsgAnswer::OK});
        test::WriteFileBytes(w.File("roads.csv"), "x");
        test::WriteFixtureShapefile(w.File("lines"), SHPT_ARC, {{{w.At(1, 1), w.At(2, 2)}}});
        chooser->openAnswers = {w.File("roads.csv"), w.File("lines.shp")};
        w.form.ImportShp.click();
        w.form.ImportShp.click();
        EXPECT_EQ(Texts(m->asked), std::vector<std::string>(2, "Overwrite internal QUELM Infrastructure Data \"sites.shp?\""));
        EXPECT_EQ(Texts(m->shown), (std::vector<std::string>{"Error, Infrastructure ShapeFile must be a \"*.shp\" shapefile",
                                                              "Error, Infrastructure ShapeFile must be a \"point\" shapefile"}));
        // The user agreed to overwrite twice, yet a refused file must leave the old points in
        // place.
        EXPECT_EQ(w.sim().PointInf[0]->NPoints(), 2);
    }
}

// ---------------------------------------------------------------------------
// Uncertainty results per polygon

TEST(GridFormImports, PolygonsLoadedAndTheirResultsExtracted)
{
    ImportWindow w;
    ScopedFakeChooser chooser;
    EXPECT_FALSE(w.form.ExtractDataShpButton.isEnabled());
    test::WriteFixtureShapefile(w.File("zones"), SHPT_POLYGON,
                                {{{w.At(1, 1), w.At(1, 4), w.At(4, 4), w.At(4, 1), w.At(1, 1)}}});
    {  // A line file is refused; the extraction stays off.
        ScopedFakeMessages m({});
        test::WriteFixtureShapefile(w.File("lines"), SHPT_ARC, {{{w.At(1, 1), w.At(2, 2)}}});
        chooser->openAnswers = {w.File("lines.shp")};
        w.form.LoadSHPButton.click();
        EXPECT_EQ(Texts(m->shown), std::vector<std::string>{"Error, Infrastructure ShapeFile must be a \"polygon\" shapefile"});
        EXPECT_FALSE(w.form.ZEPHShapeList);
        EXPECT_FALSE(w.form.ExtractDataShpButton.isEnabled());
    }
    ScopedFakeMessages m({});
    chooser->openAnswers = {w.File("zones.shp")};
    // QImage copies on write, so this keeps the picture as it was before the outline is drawn.
    const QImage before = w.form.Renderer.Picture();
    w.form.LoadSHPButton.click();
    EXPECT_TRUE(m->shown.empty());
    ASSERT_TRUE(w.form.ZEPHShapeList);
    EXPECT_TRUE(w.form.ExtractDataShpButton.isEnabled());
    // The outline at the polygon's corner (column 1, row 1 at zoom 2), in white.
    EXPECT_NE(before.pixel(2, 2), w.form.Renderer.Picture().pixel(2, 2));
    EXPECT_EQ(w.form.Renderer.Picture().pixel(2, 2), qRgb(255, 255, 255));

    // A log without its technical lines asks for no table.
    TextWriter bad(w.File("bad_uncertlog.txt"));
    bad.WriteLine("nothing here");
    bad.Close();
    chooser->openAnswers = {w.File("bad_uncertlog.txt")};
    w.form.ExtractDataShpButton.click();
    EXPECT_EQ(Texts(m->shown), std::vector<std::string>{"Technical Details for Uncert Viewer Not Found"});
    // The log is checked before an output name is requested, so a bad log costs the user no
    // further dialog.
    EXPECT_TRUE(chooser->saved.empty());
    EXPECT_EQ(chooser->opened.back().Title, "Select Uncertainty Log to Import From");
    EXPECT_EQ(chooser->opened.back().Filter, "uncert logs|*uncertlog*.txt");

    // A log whose rasters are not there.
    TextWriter log(w.File("run_uncertlog.txt"));
    for (const char* l : {"~FILENAME=run.csv", "~NUM_ITER=1", "~TIME_ZERO=2010", "~GIS_START=1"}) log.WriteLine(l);
    log.Close();
    m->shown.clear();
    chooser->openAnswers = {w.File("run_uncertlog.txt")};
    w.form.ExtractDataShpButton.click();
    EXPECT_EQ(Texts(m->shown), std::vector<std::string>{"Error, cannot find GIS files with Base File Name \"run\""});

    // With its raster: one row for the one iteration, polygon and year.
    test::WriteAsc(w.File("1_run.csv, 2100,_GIS.ASC"), 8, 10, std::vector<double>(80, 8), 10, 1000, 2000);
    m->shown.clear();
    // The first answer is the log and the second declines the optional length table, so the
    // extraction has to finish without it.
    chooser->openAnswers = {w.File("run_uncertlog.txt"), std::nullopt};
    chooser->saveAnswers = {w.SaveAs("out.csv")};
    w.form.ExtractDataShpButton.click();
    EXPECT_TRUE(m->shown.empty()) << Texts(m->shown).front();
    EXPECT_EQ(chooser->saved.back().Title, "Select Output CSV File");
    EXPECT_EQ(chooser->opened.back().Title, "Select (Optional) Length CSV File");
    TextReader out(w.File("out.csv"));
    std::string row;
    ASSERT_TRUE(out.ReadLine(row));
    // Nine cells of regularly flooded marsh (code 8), 0.09 ha.
    std::string areas;
    // The polygon spans columns 1 to 3 and rows 1 to 3: 9 cells of 100 square metres are 900
    // square metres, or 0.09 ha. The raster holds code 8 throughout, so the other 25 columns are
    // 0.
    for (int code = 1; code <= 26; ++code) areas += code == 8 ? ",0.09" : ",0";
    // Only the part before the first -9999 column is compared. If there were none, find would
    // return npos and substr would give the whole row.
    EXPECT_EQ(row.substr(0, row.find(",-9999")), "2100,Site 1,Iteration 1,N A,N A,N A" + areas);
    EXPECT_FALSE(out.ReadLine(row));
}

}  // namespace
}  // namespace quelm
