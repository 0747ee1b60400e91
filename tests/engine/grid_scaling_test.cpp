// The run grid from the read grid, the run-grid geometry and the refusal of
// grids that cannot be read.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/errors.h"
#include "engine/simulation.h"
#include "support/recording_messages.h"
#include "support/site_rasters.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::MessageRecorder;
using test::SetReadGrid;
using test::TempDir;

// Points by value, to compare what two polygons hold; EXPECT_EQ on the shared pointers only tells
// whether both are the same object.
std::vector<TPoint> Pts(const TPolygon& p) { return p.TPoints(); }

// Run rows and columns are the read counts divided by k, rounded up. Leftover read rows go to the
// top run row, leftover columns to the rightmost one. 9 x 11 by 3 gives 3 x 4 cells: the top row
// is a full 3 read rows high, the last column 11 - 3 * 3 = 2 read columns wide, and the cell size
// is 3 * 10 = 30.
TEST(ScaleCalcs, RunGridTable)
{
    struct Case {
        int32_t ReadRows, ReadCols, k;
        double ReadScale;
        // The last two are counted in read cells. An exact division gives k, not 0, so the empty
        // grid with k = 2 expects 2 and 2.
        int32_t RunRows, RunCols, TopRowHeight, RightColWidth;
        double RunScale;
    };
    for (const Case& c : {Case{10, 10, 1, 30, 10, 10, 1, 1, 30}, Case{10, 10, 3, 30, 4, 4, 1, 1, 90},
                          Case{9, 11, 3, 10, 3, 4, 3, 2, 30}, Case{4, 4, 3, 10, 2, 2, 1, 1, 30},
                          Case{7, 8, 2, 5, 4, 4, 1, 2, 10}, Case{2, 1, 5, 10, 1, 1, 2, 1, 50},
                          Case{0, 0, 2, 10, 0, 0, 2, 2, 20}}) {
        SCOPED_TRACE(std::to_string(c.ReadRows) + "x" + std::to_string(c.ReadCols) + " k=" + std::to_string(c.k));
        TQUELM_Simulation s(false);
        SetReadGrid(s, c.ReadRows, c.ReadCols, c.ReadScale, c.k);
        EXPECT_EQ(s.Site.RunRows, c.RunRows);
        EXPECT_EQ(s.Site.RunCols, c.RunCols);
        EXPECT_EQ(s.Site.TopRowHeight, c.TopRowHeight);
        EXPECT_EQ(s.Site.RightColWidth, c.RightColWidth);
        EXPECT_DOUBLE_EQ(s.Site.RunScale, c.RunScale);
    }
}

TEST(ScaleCalcs, ReadToRunCoordinates)
{
    TQUELM_Simulation s(false);
    SetReadGrid(s, 10, 10, 30, 3);  // top run row is read row 0
    // With one read row on top, row r falls in run row (r + 2) div 3: row 3 gives 5 div 3 = 1, row
    // 4 gives 6 div 3 = 2.
    const std::pair<int32_t, int32_t> rows[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {7, 3}, {9, 3}};
    for (const auto& [read, run] : rows) EXPECT_EQ(s.ScaledY(read), run) << read;
    // Columns fill from the left without an offset: 8 div 3 = 2, and 9 starts the narrow last
    // column 3.
    const std::pair<int32_t, int32_t> cols[] = {{0, 0}, {2, 0}, {3, 1}, {8, 2}, {9, 3}};
    for (const auto& [read, run] : cols) EXPECT_EQ(s.ScaledX(read), run) << read;

    SetReadGrid(s, 10, 10, 30, 1);
    for (int32_t v : {0, 5, 9}) {
        EXPECT_EQ(s.ScaledX(v), v);
        EXPECT_EQ(s.ScaledY(v), v);
    }
}

TEST(ScaleCalcs, FullResolutionSharesTheDrawnPolygons)
{
    TQUELM_Simulation s(false);
    TSubSite& sub = s.Site.AddSubSite();
    sub.SavePoly->SetPoints({{1, 1}, {5, 1}, {5, 5}});
    TOutputSite2& out = s.Site.AddOutputSite();
    out.UsePolygon = true;
    out.SavePoly = std::make_shared<TPolygon>();
    out.SavePoly->SetPoints({{0, 0}, {3, 0}, {3, 3}});
    out.SaveRec = {1, 2, 3, 4};
    s.FWFlows.push_back(std::make_unique<TFWFlow>());
    s.FWFlows[0]->SavePoly->SetPoints({{2, 2}, {4, 4}, {2, 4}});
    SetReadGrid(s, 10, 10, 30, 1);

    // This compares pointers: at factor 1 the run polygon is the drawn one, so a change to one
    // shows in the other.
    EXPECT_EQ(s.Site.SubSite(0).ScalePoly, s.Site.SubSite(0).SavePoly);
    EXPECT_EQ(s.Site.OutputSite(0).ScalePoly, s.Site.OutputSite(0).SavePoly);
    EXPECT_EQ(s.Site.OutputSite(0).ScaleRec, (TRectangle{1, 2, 3, 4}));
    // A flow's run polygon is always its own copy.
    ASSERT_TRUE(s.FWFlows[0]->ScalePoly);
    EXPECT_NE(s.FWFlows[0]->ScalePoly, s.FWFlows[0]->SavePoly);
    EXPECT_EQ(Pts(*s.FWFlows[0]->ScalePoly), Pts(*s.FWFlows[0]->SavePoly));
}

TEST(ScaleCalcs, CoarsenedGeometryIsScaledCopies)
{
    TQUELM_Simulation s(false);
    TSubSite& sub = s.Site.AddSubSite();
    sub.SavePoly->SetPoints({{0, 0}, {9, 0}, {9, 9}});
    TOutputSite2& poly = s.Site.AddOutputSite();
    poly.UsePolygon = true;
    poly.SavePoly = std::make_shared<TPolygon>();
    poly.SavePoly->SetPoints({{3, 4}, {8, 4}, {8, 7}});
    poly.SaveRec = {0, 1, 9, 9};
    TOutputSite2& undrawn = s.Site.AddOutputSite();  // rectangle of -99s
    s.FWFlows.push_back(std::make_unique<TFWFlow>());
    s.FWFlows[0]->SavePoly->SetPoints({{6, 6}});

    SetReadGrid(s, 10, 10, 30, 1);  // first the shared polygons ...
    SetReadGrid(s, 10, 10, 30, 3);  // ... then copies: the drawn points stay
    const TSubSite& sub0 = s.Site.SubSite(0);
    EXPECT_NE(sub0.ScalePoly, sub0.SavePoly);
    // Had the scaling written through the pointer shared after the first call, the drawn points
    // would now hold run coordinates and later rescaling would start from them.
    EXPECT_EQ(Pts(*sub0.SavePoly), (std::vector<TPoint>{{0, 0}, {9, 0}, {9, 9}}));
    // Y: (row + 3 - 1) div 3, X: column div 3.
    EXPECT_EQ(Pts(*sub0.ScalePoly), (std::vector<TPoint>{{0, 0}, {3, 0}, {3, 3}}));
    EXPECT_EQ(Pts(*s.Site.OutputSite(0).ScalePoly), (std::vector<TPoint>{{1, 2}, {2, 2}, {2, 3}}));
    // Corners are X, Y, X, Y: the 1 becomes (1 + 2) div 3 = 1, the last row (9 + 2) div 3 = 3.
    EXPECT_EQ(s.Site.OutputSite(0).ScaleRec, (TRectangle{0, 1, 3, 3}));
    // (-99 + 2) div 3 and -99 div 3, truncated toward zero.
    EXPECT_EQ(s.Site.OutputSite(1).ScaleRec, (TRectangle{-33, -32, -33, -32}));
    EXPECT_EQ(Pts(*s.FWFlows[0]->ScalePoly), (std::vector<TPoint>{{2, 2}}));
    (void)undrawn;

    // With a top run row of three read rows the undrawn corners are -33.
    SetReadGrid(s, 9, 9, 30, 3);
    // The row offset is now 3 - 3 = 0, so Y is -99 div 3 just as X is.
    EXPECT_EQ(s.Site.OutputSite(1).ScaleRec, (TRectangle{-33, -33, -33, -33}));

    // Back to full resolution: shared again.
    SetReadGrid(s, 10, 10, 30, 1);
    EXPECT_EQ(s.Site.SubSite(0).ScalePoly, s.Site.SubSite(0).SavePoly);
}

TEST(ScaleCalcs, RescaleBelowOneIsRefused)
{
    for (int32_t k : {0, -2}) {
        TQUELM_Simulation s(false);
        // Set by hand, because SetReadGrid derives the run grid itself and would meet the bad
        // factor outside EXPECT_THROW.
        s.Site.ReadRows = s.Site.ReadCols = 10;
        s.Site.ReadScale = 10;
        s.RescaleMap = k;
        EXPECT_THROW(s.ScaleCalcs(), RangeError) << k;
        EXPECT_THROW(s.ScaledX(3), RangeError) << k;
        EXPECT_THROW(s.Count_MMEntries(), RangeError) << k;
    }
}

TEST(GridProblems, BeforeARun)
{
    struct Case {
        int32_t Rows, Cols, k;
        double Scale;
        // Compared as a whole, so the order counts: rows, columns, then cell size.
        std::vector<std::string> Problems;
    };
    // The limits are tried from both sides: a cell size of 1 passes and 0.99 does not; a factor of
    // 12 passes on 10 x 12 because the larger side counts. The empty grid draws no complaint about
    // its factor, though 1 exceeds 0.
    const Case cases[] = {
        {10, 10, 1, 30, {}},
        {10, 10, 1, 1, {}},
        {0, 10, 1, 30, {"The site's grid has no rows: set up the input rasters first."}},
        {10, 0, 1, 30, {"The site's grid has no columns: set up the input rasters first."}},
        {10, 10, 1, 0.99, {"The site's cell size is below 1 m: set up the input rasters first."}},
        {10, 10, 0, 30, {"The rescale factor of the map is below 1."}},
        {10, 12, 12, 30, {}},
        {10, 12, 2147483647, 30,
         {"The rescale factor of the map (RescaleMap) is 2147483647: it cannot be larger than the site's grid of 10 "
          "rows and 12 columns."}},
        {0, 0, 1, 0,
         {"The site's grid has no rows: set up the input rasters first.",
          "The site's grid has no columns: set up the input rasters first.",
          "The site's cell size is below 1 m: set up the input rasters first."}},
    };
    for (const Case& c : cases) {
        TQUELM_Simulation s(false);
        s.Site.ReadRows = c.Rows;
        s.Site.ReadCols = c.Cols;
        s.Site.ReadScale = c.Scale;
        s.RescaleMap = c.k;
        EXPECT_EQ(s.GridProblems(), c.Problems);
        // The check before a run includes them.
        const auto model = s.ModelProblems();
        // ModelProblems may list other problems of this bare simulation, so only the presence of
        // these is checked.
        for (const std::string& p : c.Problems)
            EXPECT_NE(std::find(model.begin(), model.end(), p), model.end()) << p;
    }
}

// A saved text simulation with one item line replaced, loaded back.
std::unique_ptr<TQUELM_Simulation> LoadWithLine(const TempDir& dir, const std::string& item, const std::string& value)
{
    TQUELM_Simulation s(false);
    // A valid grid, so that the replaced item alone decides whether the file loads.
    s.Site.ReadRows = 10;
    s.Site.ReadCols = 10;
    s.Site.ReadScale = 30;
    const std::string file = dir.File("study.txt");
    s.Save(file);
    // Binary mode keeps a '\r' before the line break, so the rewritten file has the line ends Save
    // gave it.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    std::string line;
    bool replaced = false;
    while (std::getline(in, line)) {
        // The colon keeps a name from matching a longer item that begins the same; later lines of
        // the same name stay as they are.
        if (!replaced && line.rfind(item + ":", 0) == 0) {
            line = item + ":" + value + (line.back() == '\r' ? "\r" : "");
            replaced = true;
        }
        text << line << "\n";
    }
    in.close();
    // Without a match the file would load unchanged, and the cases expected to load would pass
    // without testing their value.
    EXPECT_TRUE(replaced) << item;
    test::WriteFileBytes(file, text.str());
    return TQUELM_Simulation::Load(file);
}

// Loading refuses negative rows, columns or cell size, a NaN cell size and a factor below 1. Zero
// rows or a zero cell size still load; GridProblems reports those before a run.
TEST(GridOnLoad, RefusedWhenNoGridCanBeDerived)
{
    struct Case {
        const char* Item;
        const char* Value;
        bool Loads;
    };
    for (const Case& c : {Case{"Rows", "-1", false}, Case{"Cols", "-7", false}, Case{"Scale", "-30", false},
                          Case{"Scale", "NAN", false}, Case{"RescaleMap", "0", false}, Case{"RescaleMap", "-3", false},
                          Case{"Rows", "0", true}, Case{"Scale", "0", true}, Case{"RescaleMap", "2", true}}) {
        SCOPED_TRACE(std::string(c.Item) + " " + c.Value);
        // Created before the load and anew for each case, so the count of one message below
        // belongs to this load alone.
        MessageRecorder rec;
        TempDir dir;
        const auto loaded = LoadWithLine(dir, c.Item, c.Value);
        EXPECT_EQ(loaded != nullptr, c.Loads);
        if (!c.Loads) {
            ASSERT_EQ(rec.Shown.size(), 1u);
            EXPECT_NE(rec.Shown[0].Text.find(c.Item), std::string::npos) << rec.Shown[0].Text;
        }
    }
}

}  // namespace
}  // namespace quelm
