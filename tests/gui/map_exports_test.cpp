// The map picture as a GIF file and in a Word document, checked with readers
// that are not ours: Qt's own GIF reader, Pillow and python-docx.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include "core/errors.h"
#include "core/progress.h"
#include "engine/simulation.h"
#include "map/grid_form.h"
#include "map/map_renderer.h"
#include "map/picture_files.h"
#include "map/run_map_pictures.h"
#include "fake_chooser.h"
#include "fake_messages.h"
#include "platform/docx/docx_writer.h"
#include "support/file_size_limit.h"
#include "support/map_cells.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;
using test::MapCells;
using test::TempDir;

// The standard output of a shell command.
std::string Shell(const std::string& command)
{
    std::string out;
    // Only standard output is read, so the command must add 2>&1 if its error text is wanted too.
    // If popen fails, the result is empty and the comparison in the calling test fails.
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buf[4096];
        // Appends by the count read and not as a C string, so zero bytes and partial blocks come
        // through unchanged.
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
        ::pclose(pipe);
    }
    return out;
}

// Single quotes keep a name with spaces, such as "bay Maps1.docx", one shell argument. The name
// itself must not hold a single quote.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Tries the import and takes exit status 0 as a yes. It names the same interpreter as the checks
// do, so a module installed for another Python does not count. The argument is the import name
// ("PIL", "docx"), not the package name.
bool HavePython(const std::string& module)
{
    return std::system(("/usr/bin/python3 -c 'import " + module + "' >/dev/null 2>&1").c_str()) == 0;
}

// A 4 x 6 category map, every cell of its own colour.
struct CategoryMap {
    // Declared before the renderer, which keeps a pointer to the simulation in here and so has to
    // be destroyed first.
    MapCells cells{4, 6};
    MapRenderer renderer;
    CategoryMap()
    {
        TQUELM_Simulation& sim = cells.sim;
        while (sim.Categories.NCats() < 24) sim.Categories.Cats.emplace_back();
        // Red alone rises by 10 with each k, from 5 to 235, so no two of the 24 colours are equal.
        // For k = 7 the colour is (75, 187, 115), the blue being 371 % 256.
        for (int k = 0; k < 24; ++k)
            sim.Categories.Cats[static_cast<size_t>(k)].Color = RGBColor(10 * k + 5, 250 - 9 * k, (53 * k) % 256);
        // Numbers the cells row by row, so that each of the 24 categories is used once: cell (0,
        // 0) gets 0, cell (2, 3) gets 2 * 6 + 3 = 15 and cell (3, 5) gets 23.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 6; ++c) cells.Set(r, c, cells.Cell(r * 6 + c));
        renderer.SS = &sim;
        renderer.MapNR = 4;
        renderer.MapNC = 6;
        renderer.GridScale = sim.Site.RunScale;
        // EXPECT and not ASSERT, because a fatal assertion contains a return statement that a
        // constructor does not accept.
        EXPECT_EQ(renderer.DrawMap(0, false, MapMode::Categories), MapRenderer::DrawResult::Drawn);
    }
    // A reference into the renderer, so it must not outlive this struct.
    const QImage& Picture() const { return renderer.Picture(); }
};

// The plain names of the direct entries, without their folder. A set, because directory_iterator
// promises no order and the tests compare whole listings.
std::set<std::string> FilesIn(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// ---------------------------------------------------------------------------
// GIF files

TEST(GIFExport, ACategoryMapComesOutPixelForPixel)
{
    TempDir dir;
    CategoryMap map;
    const QImage& picture = map.Picture();
    // One pixel a cell and a border of one pixel all round: 6 + 2 wide, 4 + 2 high. Fatal, since
    // the text expected from Pillow below starts with this size.
    ASSERT_EQ(picture.size(), QSize(8, 6));
    // The name is passed without an extension; the function adds it and returns the name it really
    // used.
    const std::string name = SavePictureToGIF(picture, dir.File("map"));
    EXPECT_EQ(name, dir.File("map.gif"));

    // Qt's reader (its own GIF decoder, not giflib).
    QImageReader reader(QString::fromStdString(name), "gif");
    const QImage decoded = reader.read();
    ASSERT_FALSE(decoded.isNull()) << reader.errorString().toStdString();
    ASSERT_EQ(decoded.size(), picture.size());
    // The mask drops the alpha byte, so only the colours are compared, whatever format the reader
    // chose.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            EXPECT_EQ(decoded.pixel(x, y) & 0xFFFFFF, picture.pixel(x, y) & 0xFFFFFF) << x << "," << y;

    // A plain return and not GTEST_SKIP, because the check with Qt's reader has already run and
    // its result should stand.
    if (!HavePython("PIL")) {
        std::fprintf(stderr, "python3-pil is not installed: the GIF was not checked with Pillow\n");
        return;
    }
    // Prints the width, the height and then "r,g,b" for each pixel, row by row. The expected text
    // below is built in the same order, and print supplies the final newline.
    const std::string pixels = Shell("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                   "im = Image.open(sys.argv[1]).convert('RGB'); "
                                   "print(im.size[0], im.size[1], ' '.join('%d,%d,%d' % im.getpixel((x, y)) "
                                   "for y in range(im.size[1]) for x in range(im.size[0])))\" " +
                                   Quoted(name));
    std::string expected = "8 6";
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            expected += " " + std::to_string(qRed(p)) + "," + std::to_string(qGreen(p)) + "," +
                        std::to_string(qBlue(p));
        }
    EXPECT_EQ(pixels, expected + "\n");
}

TEST(GIFExport, AValueRampIsReducedTo256ColoursCloseToItsOwn)
{
    TempDir dir;
    // 600 columns, one gradient step each, against the 256 colours a GIF palette can hold. The 4
    // rows are alike, so the comparison below reads row 0 only.
    QImage ramp(600, 4, QImage::Format_RGB888);
    for (int x = 0; x < 600; ++x) {
        const TColor c = ColorGradient(0, 599, x);
        for (int y = 0; y < 4; ++y) ramp.setPixel(x, y, qRgb(RedOf(c), GreenOf(c), BlueOf(c)));
    }
    const std::string name = SavePictureToGIF(ramp, dir.File("ramp"));
    const QImage decoded = QImageReader(QString::fromStdString(name), "gif").read();
    ASSERT_EQ(decoded.size(), ramp.size());
    std::set<QRgb> colours;
    double error = 0;
    for (int x = 0; x < 600; ++x) {
        const QRgb a = ramp.pixel(x, 0), b = decoded.pixel(x, 0);
        colours.insert(b & 0xFFFFFF);
        error += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    }
    EXPECT_LE(colours.size(), 256u);
    // The mean difference over 600 * 3 channel values must stay under 4 of 255, which allows a sum
    // of just under 7200 for the row.
    EXPECT_LT(error / (600 * 3), 4.0);
}

TEST(GIFExport, TakenNamesGetTheNextNumberAndStayAsTheyWere)
{
    TempDir dir;
    CategoryMap map;
    // The contents need not be pictures: a name counts as taken because the file exists. The
    // distinct texts show later that neither file was overwritten.
    test::WriteFileBytes(dir.File("map.gif"), "first");
    test::WriteFileBytes(dir.File("map1.gif"), "second");
    EXPECT_EQ(SavePictureToGIF(map.Picture(), dir.File("map")), dir.File("map2.gif"));
    EXPECT_EQ(test::ReadFileBytes(dir.File("map.gif")), "first");
    EXPECT_EQ(test::ReadFileBytes(dir.File("map1.gif")), "second");
    EXPECT_FALSE(QImageReader(QString::fromStdString(dir.File("map2.gif")), "gif").read().isNull());
}

TEST(GIFExport, AFolderThatTakesNoFileGivesTheMessageAndLeavesNoFile)
{
    TempDir dir;
    CategoryMap map;
    // A folder without write permission; the super-user writes into any
    // folder, so there the "folder" is a file, which cannot hold one either.
    std::string base = dir.File("locked/map");
    fs::create_directory(dir.File("locked"));
    if (::geteuid() == 0) {
        fs::remove(dir.File("locked"));
        test::WriteFileBytes(dir.File("locked"), "a file");
    } else {
        // Read and execute stay, so that FilesIn can still list the folder afterwards; only
        // creating files in it is refused.
        fs::permissions(dir.File("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    }
    try {
        // try and catch in place of EXPECT_THROW, because the message is examined too. The line
        // after this call is reached only if nothing was thrown.
        SavePictureToGIF(map.Picture(), base);
        ADD_FAILURE() << "no error";
    } catch (const QuelmError& e) {
        // rfind with position 0 can match only at the start, so the message must begin with this
        // text and may go on with a reason.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot save GIF file to " + base + ".gif", 0), 0u) << e.what();
    }
    // Not entered for the super-user, for whom "locked" is a plain file. The permissions are given
    // back only after the listing has been checked.
    if (fs::is_directory(dir.File("locked"))) {
        EXPECT_TRUE(FilesIn(dir.File("locked")).empty());
        fs::permissions(dir.File("locked"), fs::perms::owner_all);
    }
}

TEST(GIFExport, AWriteThatFailsPartWayRemovesItsFile)
{
    TempDir dir;
    CategoryMap map;
    {
        // 40 bytes let the file be started but not finished: the GIF header and screen descriptor
        // take 13 and the 24 colours at 3 bytes each another 72. The inner block lifts the limit
        // before the folder is checked.
        const test::ScopedFileSizeLimit limit(40);
        EXPECT_THROW(SavePictureToGIF(map.Picture(), dir.File("map")), QuelmError);
    }
    EXPECT_TRUE(FilesIn(dir.Path()).empty());
    // An empty picture is refused with the same error type, and again no file may appear.
    EXPECT_THROW(SavePictureToGIF(QImage(), dir.File("none")), QuelmError);
    EXPECT_TRUE(FilesIn(dir.Path()).empty());
}

// ---------------------------------------------------------------------------
// Word documents

// The pictures and the texts of the non-empty paragraphs of a document, one a
// line, as python-docx reads them.
std::string DocxContent(const std::string& file)
{
    // Error output is merged in, so a Python traceback shows up in the failed comparison. The
    // paragraphs are printed from a list comprehension because a for statement cannot follow a
    // semicolon in one line of Python.
    return Shell("/usr/bin/python3 -c \"import sys, docx; d = docx.Document(sys.argv[1]); "
               "print('pictures', len(d.inline_shapes)); "
               "[print(p.text) for p in d.paragraphs if p.text]\" " +
               Quoted(file) + " 2>&1");
}

TEST(DocxExport, TwoMapsWithTheirCaptionsInOrderIntoANewDocument)
{
    if (!HavePython("docx")) GTEST_SKIP() << "python3-docx is not installed";
    CategoryMap map;
    TempDir& dir = map.cells.dir;
    // Takes the first name, so the new document has to move on to "bay Maps1.docx".
    test::WriteFileBytes(dir.File("bay Maps.docx"), "the user's own document");
    TRunMapPictures pictures(map.cells.sim);
    // Draw comes before AddToDocument each time, since the latter takes no picture argument and
    // adds the one drawn last.
    ASSERT_TRUE(pictures.Draw(0, false, MapMode::Categories, false));
    EXPECT_EQ(pictures.AddToDocument(dir.File("bay Maps"), "bay, 2050, 1 meter ", "noon  ~"),
              dir.File("bay Maps1.docx"));
    ASSERT_TRUE(pictures.Draw(0, false, MapMode::Elevations, false));
    // The same base name does not start a further document: this map joins the one begun above, as
    // the count of 2 pictures below shows.
    EXPECT_EQ(pictures.AddToDocument(dir.File("bay Maps"), "bay, 2050, 1 meter Elevations", "one  ~"), "");

    EXPECT_EQ(test::ReadFileBytes(dir.File("bay Maps.docx")), "the user's own document");
    // The captions are compared with their trailing and double spaces, which Word's XML keeps only
    // where the text is marked to preserve them.
    EXPECT_EQ(DocxContent(dir.File("bay Maps1.docx")),
              "pictures 2\nbay, 2050, 1 meter \nnoon  ~\nbay, 2050, 1 meter Elevations\none  ~\n");

    // The first picture is the map as drawn.
    const std::string pixel = Shell(
        "/usr/bin/python3 -c \"import sys, io, docx; from PIL import Image; d = docx.Document(sys.argv[1]); "
        "rid = d.inline_shapes[0]._inline.graphic.graphicData.pic.blipFill.blip.embed; "
        "im = Image.open(io.BytesIO(d.part.related_parts[rid].blob)).convert('RGB'); "
        "print(im.size, im.getpixel((3, 2)))\" " +
        Quoted(dir.File("bay Maps1.docx")) + " 2>&1");
    // With the border of one pixel, (3, 2) is column 2 of row 1, the cell numbered 1 * 6 + 2 = 8.
    // The expected text follows the way Python prints tuples.
    const QRgb p = map.Picture().pixel(3, 2);
    EXPECT_EQ(pixel, "(8, 6) (" + std::to_string(qRed(p)) + ", " + std::to_string(qGreen(p)) + ", " +
                         std::to_string(qBlue(p)) + ")\n");
}

TEST(DocxExport, ADocumentThatCannotBeSavedKeepsTheMapsItHad)
{
    if (!HavePython("docx")) GTEST_SKIP() << "python3-docx is not installed";
    TempDir dir;
    CategoryMap map;
    const std::vector<uint8_t> png = PictureToPNG(map.Picture());
    DocxWriter doc(dir.File("maps.docx"));
    doc.AddPicture(png, 8, 6, {"first"});
    // AddPicture writes the file at once, so this is the full size of a document with one map.
    const auto size = fs::file_size(dir.File("maps.docx"));
    {
        // Leaves room for the one-map document and 200 bytes more, too little for a second map.
        const test::ScopedFileSizeLimit limit(size + 200);
        EXPECT_THROW(doc.AddPicture(png, 8, 6, {"second"}), QuelmError);
    }
    // The failed call must leave both the file and the writer as they were: "second" is absent
    // here and also after "third" has been added by the same writer.
    EXPECT_EQ(DocxContent(dir.File("maps.docx")), "pictures 1\nfirst\n");
    // Nothing else may be left in the folder either, such as a half-written file.
    EXPECT_EQ(FilesIn(dir.Path()), (std::set<std::string>{"maps.docx"}));
    doc.AddPicture(png, 8, 6, {"third"});
    EXPECT_EQ(DocxContent(dir.File("maps.docx")), "pictures 2\nfirst\nthird\n");
}

TEST(DocxExport, AFirstMapThatCannotBeSavedLeavesNoEmptyDocument)
{
    CategoryMap map;
    TempDir& dir = map.cells.dir;
    TRunMapPictures pictures(map.cells.sim);
    ASSERT_TRUE(pictures.Draw(0, false, MapMode::Categories, false));
    {
        const test::ScopedFileSizeLimit limit(100);
        EXPECT_THROW(pictures.AddToDocument(dir.File("maps"), "first", "~"), QuelmError);
    }
    EXPECT_FALSE(fs::exists(dir.File("maps.docx")));
    // The same object tries again without the limit and without a new Draw. As the failure left no
    // file, the name is still free and no number is added.
    EXPECT_EQ(pictures.AddToDocument(dir.File("maps"), "first", "~"), dir.File("maps.docx"));
}

// ---------------------------------------------------------------------------
// The pictures of a run

TEST(RunMapPictures, DrawTheAreasAtTheirZoomAndStopOnAHalt)
{
    CategoryMap map;
    TQUELM_Simulation& sim = map.cells.sim;
    TOutputSite2& os = sim.Site.AddOutputSite();
    // Both corners belong to the area: columns 1 to 3 and rows 1 to 2.
    os.SaveRec = {1, 1, 3, 2};  // 3 columns by 2 rows
    sim.ScaleCalcs();
    sim.InitZoomFactor = 2;
    sim.ROS_Resize = 4;  // twice the size
    TRunMapPictures pictures(sim);
    ASSERT_TRUE(pictures.Draw(0, false, MapMode::Categories, false));
    // Area 0 is the whole site. The cells double in size but the border stays one pixel wide,
    // giving 14 by 10.
    EXPECT_EQ(pictures.Picture().size(), QSize(6 * 2 + 2, 4 * 2 + 2));
    // The site's picture is the site alone, from its cell (1, 1) on.
    ASSERT_TRUE(pictures.Draw(1, false, MapMode::Categories, false));
    EXPECT_EQ(pictures.Picture().size(), QSize(3 * 2 + 2, 2 * 2 + 2));
    // The area is drawn at zoom 2 and the reference map at zoom 1. Pixel (1, 1) is the area's
    // first cell, which is cell (1, 1) of the site and so pixel (2, 2) of the map.
    EXPECT_EQ(pictures.Picture().pixel(1, 1), map.Picture().pixel(2, 2));
    // Without the border, (6, 4) becomes (5, 3); halved, that is column 2 and row 1 of the area,
    // so column 3 and row 2 of the site.
    EXPECT_EQ(pictures.Picture().pixel(6, 4), map.Picture().pixel(4, 3));  // cell (2, 3)
    pictures.ReleasePicture();
    EXPECT_TRUE(pictures.Picture().isNull());

    // A requested halt makes Draw return false; it does not throw.
    ProgForm().RequestHalt();
    EXPECT_FALSE(pictures.Draw(0, false, MapMode::Categories, false));
}

// ---------------------------------------------------------------------------
// The map window's exports and overlays

// A window bound to the category map, its picture drawn and kept.
struct ExportWindow {
    // Declared before the form, which points into this simulation and its site and so must be
    // destroyed first.
    CategoryMap map;
    TGridForm form;
    ExportWindow()
    {
        TQUELM_Simulation& sim = map.cells.sim;
        form.SS = &sim;
        form.ThisSite = &sim.Site;
        form.MapNR = 4;
        form.MapNC = 6;
        form.GridScale = sim.Site.RunScale;
        // Set before the drawing, so that a clean copy of the picture is kept for LoadBitstream to
        // bring back.
        form.SaveBtStream = true;
        EXPECT_TRUE(form.DrawEntireMap(0, false, false));
    }
    TQUELM_Simulation& sim() { return map.cells.sim; }
    std::string File(const std::string& name) const { return map.cells.dir.File(name); }
};

TEST(GridFormExports, CopyToClipboardPutsTheMapPictureThere)
{
    ExportWindow w;
    // Emptied first, so that a picture left from earlier cannot pass for the copied one.
    QGuiApplication::clipboard()->clear();
    w.form.CopyClip2.click();
    // Converted because QImage's comparison includes the pixel format, and the clipboard may hand
    // the image back in another one.
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB888),
              w.form.Renderer.Picture());
    // A variable and not a temporary, because SaveMapToGIF writes the final name back into its
    // argument.
    std::string name = w.File("map");
    w.form.SaveMapToGIF(name);
    EXPECT_EQ(name, w.File("map.gif"));
}

TEST(GridFormExports, GridExportsTakeTheirExtensionAndAreReadByGDAL)
{
    if (std::system("command -v gdalinfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "gdalinfo is not installed";
    ExportWindow w;
    test::ScopedFakeMessages messages({});
    test::ScopedFakeChooser chooser;
    int inundations = 0;
    // Replaces the inundation calculation by a counter that reports success. The comma operator
    // makes the lambda return true and not the count.
    w.form.Passes.InundFreq = [&](TQUELM_Simulation&) { return ++inundations, true; };
    struct Case {
        QPushButton* button;
        std::vector<std::string> chosen;  // one name per press
        std::vector<std::string> written;
    };
    // Whatever extension was chosen, or none, the file ends in ".ASC": "cats.txt" becomes
    // "cats.ASC". The last button is pressed twice, and its files carry MHHW or MLLW between the
    // name and the extension.
    const std::vector<Case> cases = {
        {&w.form.SaveWetlandRaster, {"cats.txt"}, {"cats.ASC"}},
        {&w.form.SaveElevationRaster, {"elev"}, {"elev.ASC"}},
        {&w.form.SaveSubsitesButton, {"tides.asc"}, {"tides.ASC"}},
        {&w.form.SaveInundationRaster, {"inund.ASC"}, {"inund.ASC"}},
        {&w.form.SaveMHHWMLLW, {"dist.asc", "dist"}, {"distMHHW.ASC", "distMLLW.ASC"}},
    };
    for (const Case& c : cases) {
        for (const std::string& name : c.chosen) {
            // Queued before the click, because the prompt is answered while click() is still
            // running.
            chooser->saveAnswers.push_back(SaveFileAnswer{w.File(name), 1});
            c.button->click();
        }
        for (const std::string& name : c.written) {
            SCOPED_TRACE(name);
            const std::string info = Shell("gdalinfo " + Quoted(w.File(name)) + " 2>&1");
            // gdalinfo gives columns before rows, so a map of 4 rows and 6 columns reads "6, 4".
            EXPECT_NE(info.find("Size is 6, 4"), std::string::npos) << info;
        }
    }
    EXPECT_EQ(chooser->saved.at(0).Title, "Save your grid file");
    EXPECT_EQ(chooser->saved.at(0).Filter, "ASC Files (*.ASC)|*.ASC");
    // The categories as GDAL reads them: the GIS code of each cell's category.
    const std::string xyz = Shell("gdal_translate -q -of XYZ " + Quoted(w.File("cats.ASC")) + " /vsistdout/");
    // The XYZ format lists cell centres from the top left. With cells of 10 from a corner at (0,
    // 0), the first centre is x = 5 and y = 4 * 10 - 5 = 35, which is cell (0, 0) with category 0.
    EXPECT_EQ(xyz.substr(0, xyz.find('\n')),
              "5 35 " + std::to_string(w.sim().Categories.GetCat(0).GISNumber));
    EXPECT_EQ(inundations, 1);  // computed before the prompt, once
    // A cancelled prompt writes nothing.
    w.form.SaveWetlandRaster.click();
    // Six prompts from the presses in the loop and this one, for which no answer was queued.
    EXPECT_EQ(chooser->saved.size(), 7u);
}

TEST(GridFormExports, ShowEditItemsDrawsOverTheCleanMapEachTime)
{
    ExportWindow w;
    TSite& site = w.sim().Site;
    for (int k = 0; k < 2; ++k) {
        // Two separate outlines, (1, 1) to (5, 2) and (1, 3) to (5, 4), so each has a top edge of
        // its own to sample at x = 3.
        site.AddSubSite().SavePoly->SetPoints({{1, 1 + 2 * k}, {5, 1 + 2 * k}, {5, 2 + 2 * k}, {1, 2 + 2 * k}});
    }
    w.form.InputBox.setCurrentIndex(0);
    w.form.ShowAll.setChecked(true);
    // A copy that later painting leaves alone, since QImage shares its pixels only until one side
    // is changed.
    const QImage clean = w.form.Renderer.Picture();
    const auto colourAt = [&](int x, int y) { return w.form.Renderer.Picture().pixel(x, y) | 0xFF000000; };
    // The top edges of the two outlines, on rows 1 and 3 (or the row above).
    const auto edge = [&](int y) {
        // The pen may cover the edge's row or the one above, so the second is read if the first
        // shows neither outline colour. No map cell can be mistaken for an outline: their red is
        // at most 235, while yellow and white have 255.
        const QRgb c = colourAt(3, y);
        return c == qRgb(255, 255, 0) || c == qRgb(255, 255, 255) ? c : colourAt(3, y - 1);
    };
    w.form.EditIndex = 0;
    w.form.ShowEditItems();
    EXPECT_EQ(edge(1), qRgb(255, 255, 0));
    w.form.EditIndex = 1;
    w.form.ShowEditItems();
    EXPECT_EQ(edge(3), qRgb(255, 255, 0));
    EXPECT_EQ(edge(1), qRgb(255, 255, 255));  // no longer yellow: the clean map came back first
    EXPECT_EQ(w.form.NameEdit.text().toStdString(), site.SubSite(1).Description);
    // The kept copy itself holds no overlay.
    w.form.Renderer.LoadBitstream();
    EXPECT_EQ(w.form.Renderer.Picture(), clean);
}

}  // namespace
}  // namespace quelm
