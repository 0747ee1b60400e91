/*
 * Runs SetMapAttributes on a small site of 2 by 4 cells, with a display object standing in for the
 * map window and a recorder answering the questions. The simulation reads its rasters, hands the
 * cells to the display, and the flags the display returns decide which rasters are offered for
 * saving. Tests compare the raster files and the stale-statistics flag before and after, including
 * a save that is halted and a reading error. The display and the answers have to be set before the
 * call. A last test checks that the derived geometry of the flows is emptied.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>
#include <string>

#include "core/progress.h"
#include "engine/simulation.h"
#include "support/recording_messages.h"
#include "support/site_rasters.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::MessageRecorder;

// The map's edit mode as a test plays it: it looks at the cells it is shown,
// edits one and reports what it edited.
class EditingDisplay final : public RunDisplay {
public:
    // The result is whatever Edits holds, independent of the cell changed here. With the default
    // value the call reports no edit although (0, 0) has been diked, so a test can separate the
    // report from the change.
    MapEdits EditAttributes(int32_t Rows, int32_t Cols, TQUELM_Simulation& SS) override
    {
        ++Opened;
        ShownRows = Rows;
        ShownCols = Cols;
        CompressedCell cell = SS.RetA(0, 0);
        cell.ProtDikes = true;
        // RetA's result is held in a local cell, so the change reaches the store only through
        // SetA.
        SS.SetA(0, 0, cell);
        return Edits;
    }
    void PrepareDisplayList(bool WithSAV) override { ListWithSAV = WithSAV; }
    MapEdits Edits;
    int Opened = 0, ShownRows = 0, ShownCols = 0;
    bool ListWithSAV = false;
};

// The simulation keeps a pointer to the display member, so the fixture must not be copied or
// moved.
struct EditFixture {
    test::SmallSite site;
    EditingDisplay display;
    MessageRecorder messages;
    EditFixture()
    {
        test::WriteAsc(site.dir.File("dikes.asc"), 2, 4, {0, 0, 0, 0, 0, 0, 0, 0});
        site.sim.DikFileN = site.dir.File("dikes.asc");
        site.sim.OptimizeLevel = 0;
        site.sim.Display = &display;
        site.sim.Init_ElevStats = true;
        // Eight entries, one per cell, and a raised flag stand for connectivity left from an
        // earlier run; the call has to drop both.
        site.sim.Connect_Arr.assign(8, 4);
        site.sim.ConnectCheck = true;
    }
    std::string DikeRaster() const { return test::ReadFileBytes(site.dir.File("dikes.asc")); }
    // Looks for the whole text of a message, so a change in the wording makes it answer false.
    bool Asked(const std::string& text) const
    {
        for (const auto& s : messages.Shown)
            if (s.Text == text) return true;
        return false;
    }
};

TEST(SetMapAttributes, ShowsTheReadMapForEditing)
{
    EditFixture f;
    f.site.sim.SetMapAttributes();
    EXPECT_EQ(f.display.Opened, 1);
    EXPECT_EQ(f.display.ShownRows, 2);
    EXPECT_EQ(f.display.ShownCols, 4);
    EXPECT_FALSE(f.display.ListWithSAV);
    EXPECT_TRUE(f.site.sim.Connect_Arr.empty());
    EXPECT_FALSE(f.site.sim.ConnectCheck);
    // Nothing was reported edited: no question, nothing written.
    EXPECT_TRUE(f.messages.Shown.empty());
    EXPECT_TRUE(f.site.sim.Init_ElevStats);
    EXPECT_GT(f.site.sim.StoreCapacity(), 0);  // the caller frees the store
}

TEST(SetMapAttributes, OffersTheEditedRastersBack)
{
    // The answers are given in the order of the questions, and one is needed for each raster
    // reported as edited.
    struct Case {
        MapEdits edits;
        std::deque<MsgAnswer> answers;
        bool dikeWritten;
        bool statsKept;
    };
    // The first flag of an edit is the dikes, the second the NWI raster. The statistics stay valid
    // only where the edit was saved; a No leaves the rasters behind the edited map, and the flag
    // goes down.
    for (const Case& c : {Case{{true, false}, {MsgAnswer::Yes}, true, true},
                          Case{{true, false}, {MsgAnswer::No}, false, false},
                          Case{{false, true}, {MsgAnswer::No}, false, false},
                          Case{{true, true}, {MsgAnswer::No, MsgAnswer::No}, false, false}}) {
        EditFixture f;
        const std::string before = f.DikeRaster();
        f.display.Edits = c.edits;
        f.messages.Answers = c.answers;
        f.site.sim.SetMapAttributes();
        EXPECT_EQ(f.Asked("Save edits to Dike Raster?  (OVERWRITE)"), c.edits.DikesChanged);
        EXPECT_EQ(f.Asked("Save edits to NWI Raster?  (OVERWRITE)"), c.edits.NWIChanged);
        EXPECT_EQ(f.DikeRaster() != before, c.dikeWritten);
        if (c.dikeWritten) {
            // The cell the editor diked is the first value of the raster;
            // the column without a category is no data.
            const std::string text = f.DikeRaster();
            // The search text covers both rows with their line ends: the leading 1 is the new
            // dike, and -99 in the third column of each row is no data.
            EXPECT_NE(text.find("\r\n1 0 -99 0 \r\n0 0 -99 0 \r\n"), std::string::npos) << text;
        }
        EXPECT_EQ(f.site.sim.Init_ElevStats, c.statsKept);
    }
}

TEST(SetMapAttributes, ADistanceRasterAddsTheSAVMode)
{
    EditFixture f;
    test::WriteAsc(f.site.dir.File("d2m.asc"), 2, 4, {5, 5, 5, 5, 5, 5, 5, 5});
    f.site.sim.D2MFileN = f.site.dir.File("d2m.asc");
    f.site.sim.SetMapAttributes();
    EXPECT_TRUE(f.display.ListWithSAV);
}

TEST(SetMapAttributes, AReadingErrorGoesToTheCallerBeforeTheWindowOpens)
{
    EditFixture f;
    // The file does not exist, so the reading pass throws before the display is called and Opened
    // stays 0.
    f.site.sim.D2MFileN = f.site.dir.File("missing.asc");
    EXPECT_THROW(f.site.sim.SetMapAttributes(), QuelmError);
    EXPECT_EQ(f.display.Opened, 0);
}

// The edit mode as a test plays it: it runs the edit it is given on the
// cells and reports both rasters edited.
class EditRun final : public RunDisplay {
public:
    explicit EditRun(std::function<void(TQUELM_Simulation&)> edit) : edit_(std::move(edit)) {}
    MapEdits EditAttributes(int32_t, int32_t, TQUELM_Simulation& SS) override
    {
        edit_(SS);
        // Both flags are reported whatever the edit did, so SetMapAttributes asks both questions
        // and the recorder needs two answers.
        return {true, true};
    }

private:
    std::function<void(TQUELM_Simulation&)> edit_;
};

// The small site with elevation dikes: crests of 2.5 m and 3.75 m above the
// vertical datum (the datum correction is 0.25 m), a dike without a crest,
// no dike elsewhere.
struct DikedSite {
    test::SmallSite site;
    DikedSite()
    {
        // Row by row: index 0 has the 2.5 m crest, index 4 the dike without a crest (-5), and
        // index 7 the 3.75 m crest.
        test::WriteAsc(site.dir.File("dikes.asc"), 2, 4, {2.5, 0, 0, 0, -5, 0, 0, 3.75});
        site.sim.DikFileN = site.dir.File("dikes.asc");
        site.sim.ClassicDike = false;
        site.sim.OptimizeLevel = 0;
    }
    // Reads the rasters afresh and returns the cells row by row, so (r, c) is at r * 4 + c. It can
    // be called again after the files have changed, once DisposeMem has released the store.
    std::vector<CompressedCell> Cells()
    {
        site.sim.NumMMEntries = 0;
        if (!site.sim.MakeDataFile(false, "", "")) throw std::runtime_error("the reading pass was stopped");
        std::vector<CompressedCell> cells;
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 4; ++c) cells.push_back(site.sim.RetA(r, c));
        return cells;
    }
};

// Compares the categories, widths, elevations and both dike flags; other fields of the cell do not
// count.
bool SameRasterContent(const CompressedCell& a, const CompressedCell& b)
{
    return a.Cats == b.Cats && a.Widths == b.Widths && a.MinElevs == b.MinElevs && a.ProtDikes == b.ProtDikes &&
           a.ElevDikes == b.ElevDikes;
}

TEST(SetMapAttributes, SavedEditsChangeOnlyTheEditedCellsAndKeepTheDikeCrests)
{
    DikedSite d;
    const std::vector<CompressedCell> before = d.Cells();
    const std::string dikeBytes = test::ReadFileBytes(d.site.dir.File("dikes.asc"));
    const std::string nwiBytes = test::ReadFileBytes(d.site.dir.File("nwi.asc"));
    // The editor needs the index of a category, not its GIS number, so the list is searched for
    // number 2. The -1 stops the test if nothing matches.
    int32_t undevDry = -1;
    for (int32_t k = 0; k < d.site.sim.Categories.NCats(); ++k)
        if (d.site.sim.Categories.GetCat(k).GISNumber == 2) undevDry = k;
    ASSERT_GE(undevDry, 0);

    // A dike on the ocean cell (0, 1); the cell (1, 2) becomes undeveloped dry land.
    EditRun edit([&](TQUELM_Simulation& s) {
        CompressedCell c = s.RetA(0, 1);
        c.ProtDikes = true;
        s.SetA(0, 1, c);
        c = s.RetA(1, 2);
        // Only the label of the first slot changes; its width and elevation stay as read.
        c.Cats[0] = undevDry;
        s.SetA(1, 2, c);
    });
    d.site.sim.Display = &edit;
    MessageRecorder messages;
    messages.Answers = {MsgAnswer::Yes, MsgAnswer::Yes};
    d.site.sim.Init_ElevStats = true;
    d.site.sim.SetMapAttributes();
    EXPECT_TRUE(d.site.sim.Init_ElevStats);
    // Nothing but the two questions: the previous files are kept, no warning.
    EXPECT_EQ(messages.Shown.size(), 2u);
    // The backups hold the bytes from before the save, so the originals can be restored.
    EXPECT_EQ(test::ReadFileBytes(d.site.dir.File("dikes.asc.bak")), dikeBytes);
    EXPECT_EQ(test::ReadFileBytes(d.site.dir.File("nwi.asc.bak")), nwiBytes);

    // SetMapAttributes leaves the store allocated, so it is released before the saved files are
    // read back.
    d.site.sim.DisposeMem();
    const std::vector<CompressedCell> after = d.Cells();
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE("cell " + std::to_string(i));
        // Index 1 is the diked cell (0, 1) and index 6 is (1, 2). The new dike must come back
        // without a crest, and the other six cells exactly as they were.
        if (i == 1) {
            EXPECT_TRUE(after[i].ProtDikes);
            EXPECT_FALSE(after[i].ElevDikes);
        } else if (i == 6) {
            EXPECT_EQ(GetCellCat(after[i]), undevDry);
        } else {
            EXPECT_TRUE(SameRasterContent(before[i], after[i]));
        }
    }
    // The crests as read: 2.5 and 3.75 m less the datum correction.
    EXPECT_FLOAT_EQ(after[0].MinElevs[0], 2.25f);
    // 3.75 less 0.25 is 3.5. Had the save written a plain dike mark in place of the height, the
    // crest would be lost here.
    EXPECT_FLOAT_EQ(after[7].MinElevs[0], 3.5f);
}

TEST(SetMapAttributes, AStoppedSaveLeavesTheInputRasterAsItWas)
{
    DikedSite d;
    const std::string dikeBytes = test::ReadFileBytes(d.site.dir.File("dikes.asc"));
    EditRun edit([](TQUELM_Simulation& s) {
        // A real edit, so that a completed save would change the raster and the byte comparison
        // below could fail.
        CompressedCell c = s.RetA(0, 1);
        c.ProtDikes = true;
        s.SetA(0, 1, c);
        // The user halts the save as soon as it starts.
        ProgForm().RequestHalt();
    });
    d.site.sim.Display = &edit;
    MessageRecorder messages;
    // Yes starts the dike save, which the pending halt stops; No declines the NWI raster.
    messages.Answers = {MsgAnswer::Yes, MsgAnswer::No};
    d.site.sim.Init_ElevStats = true;
    d.site.sim.SetMapAttributes();
    EXPECT_EQ(test::ReadFileBytes(d.site.dir.File("dikes.asc")), dikeBytes);
    EXPECT_FALSE(d.site.sim.Init_ElevStats);  // the edits did not reach the rasters
    // Neither a backup nor a partial file.
    for (const auto& entry : std::filesystem::directory_iterator(d.site.dir.Path())) {
        const std::string name = entry.path().filename().string();
        // A file with "dikes" in its name may only be the raster itself, which rules out a backup
        // or a temporary file under a related name.
        EXPECT_TRUE(name == "dikes.asc" || name.find("dikes") == std::string::npos) << name;
    }
}

TEST(ClearFlowGeometry, EmptiesTheDerivedGeometryOfEveryFlow)
{
    TQUELM_Simulation sim(false);
    for (int i = 0; i < 2; ++i) {
        auto flow = std::make_unique<TFWFlow>();
        flow->Midpts.resize(3);
        flow->D2Origin.resize(3);
        // One differently placed entry is filled in each of the three arrays; the check below goes
        // through all four, so clearing only the first would fail.
        flow->RetTime[0].resize(5);
        flow->WaterZ[3].resize(5);
        flow->XS_Salinity[1].resize(5);
        flow->OriginLine.resize(3);
        flow->PlumeLine.resize(3);
        // The flag has to fall together with the data, or a later step could take the emptied
        // arrays as ready.
        flow->RetentionInitialized = true;
        sim.FWFlows.push_back(std::move(flow));
    }
    sim.ClearFlowGeometry();
    for (const auto& flow : sim.FWFlows) {
        EXPECT_TRUE(flow->Midpts.empty() && flow->D2Origin.empty() && flow->OriginLine.empty() &&
                    flow->PlumeLine.empty());
        for (int t = 0; t < 4; ++t)
            EXPECT_TRUE(flow->RetTime[t].empty() && flow->WaterZ[t].empty() && flow->XS_Salinity[t].empty());
        EXPECT_FALSE(flow->RetentionInitialized);
    }
}

}  // namespace
}  // namespace quelm
