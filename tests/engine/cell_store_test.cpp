// The cell store: block sizing, the rules of RetA and SetA, the template
// codes, the water bits, the checked cell index and concurrent use from
// worker threads.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/compressed_cell.h"
#include "core/errors.h"
#include "core/shared_routines.h"
#include "engine/cell_store.h"
#include "engine/simulation.h"
#include "support/recording_messages.h"
#include "support/site_rasters.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::MessageRecorder;
using test::SetReadGrid;
using test::SmallSite;
using test::TempDir;
using test::WriteAsc;

// The text is compared in full: on the main thread it must be the message shown, and in a worker
// thread it must open the text of the exception. A change of wording in the engine has to be
// repeated here.
const std::string kMemoryReadError =
    "QUELM Memory Read Error.  Possibly maps have changed since last time QUELM \"counted\" cells.  Try using "
    "the \"count\" button within \"File Setup.\"";

// Compares only the fields the tests below vary or read back, and floats exactly, so it suits
// copies rather than recomputed values. A difference in TanSlope, ElevDikes or the distance fields
// goes unnoticed.
bool SameCell(const CompressedCell& a, const CompressedCell& b)
{
    return a.Cats == b.Cats && a.MinElevs == b.MinElevs && a.Widths == b.Widths && a.Sal == b.Sal &&
           a.ProtDikes == b.ProtDikes && a.MTLminusNAVD == b.MTLminusNAVD && a.SubsiteIndex == b.SubsiteIndex;
}

CompressedCell WithWidths(int32_t catA, float widthA, int32_t catB, float widthB)
{
    CompressedCell c;
    SETCELLWIDTH(c, catA, widthA);
    SETCELLWIDTH(c, catB, widthB);
    return c;
}

// ---------------------------------------------------------------------------
// InitCell

TEST(InitCell, NoDataDefaults)
{
    // Each field first gets a value other than its expected default, so a field that InitCell
    // forgets shows up as a failure.
    CompressedCell c;
    c.Cats = {1, 2, 3};
    c.MinElevs = {1, 2, 3};
    c.Widths = {4, 5, 6};
    c.TanSlope = c.MaxFetch = c.SalHeightMLLW = c.Uplift = c.ErosionLoss = c.BTFErosionLoss = 7;
    c.Sal = {8, 8, 8, 8};
    c.MTLminusNAVD = c.D2MLLW = c.D2MHHW = c.ProbSAV = c.D2Mouth = c.Pw = c.WPErosion = 9;
    c.ProtDikes = c.ElevDikes = true;
    c.PROT_Num = 10;
    c.SubsiteIndex = 11;
    InitCell(c);
    EXPECT_EQ(c.Cats, (std::array<int32_t, 3>{-99, -99, -99}));
    EXPECT_EQ(c.MinElevs, (std::array<float, 3>{999, 999, 999}));
    EXPECT_EQ(c.Widths, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(c.TanSlope, 0);
    EXPECT_FALSE(c.ProtDikes);
    EXPECT_FALSE(c.ElevDikes);
    EXPECT_EQ(c.MaxFetch, -1);
    EXPECT_EQ(c.Sal, (std::array<float, 4>{-999, -999, -999, -999}));
    EXPECT_EQ(c.SalHeightMLLW, -99);
    EXPECT_EQ(c.Uplift, 0);
    EXPECT_EQ(c.ErosionLoss, 0);
    EXPECT_EQ(c.BTFErosionLoss, 0);
    for (float v : {c.MTLminusNAVD, c.D2MLLW, c.D2MHHW, c.ProbSAV, c.D2Mouth, c.Pw}) EXPECT_EQ(v, -9999);
    EXPECT_EQ(c.PROT_Num, 0);
    EXPECT_EQ(c.SubsiteIndex, -9999);
    EXPECT_EQ(c.WPErosion, 0);
    // With no width in any category the result is -1, although the Cats entries hold -99. Callers
    // cannot take "no category" and the blank category for the same value.
    EXPECT_EQ(GetCellCat(c), -1);
}

// ---------------------------------------------------------------------------
// MakeMem and DisposeMem

TEST(MakeMem, BlocksForTheCount)
{
    struct Case {
        int32_t NumMMEntries;
        bool BatchMode;
        size_t Listed;
    };
    // Blocks needed are count / 10000 + 1 in whole numbers, so 9999 needs one and exactly 10000
    // already needs two. Batch mode lists a fifth more, truncated: 95000 needs 10 and lists 12,
    // while 25000 needs 3 and 3.6 truncates back to 3.
    for (const Case& c : {Case{1, false, 1}, Case{9999, false, 1}, Case{10000, false, 2}, Case{25000, false, 3},
                          Case{95000, true, 12}, Case{25000, true, 3}}) {
        TQUELM_Simulation s(false);
        s.NumMMEntries = c.NumMMEntries;
        s.BatchMode = c.BatchMode;
        CompressedCell fill;
        fill.Sal[0] = 4;
        ASSERT_TRUE(s.MakeMem(fill));
        EXPECT_EQ(s.Map.size(), c.Listed) << c.NumMMEntries;
        // Capacity follows the blocks listed, not the cells counted, so the extra blocks of batch
        // mode are included.
        EXPECT_EQ(s.StoreCapacity(), static_cast<int64_t>(c.Listed) * 10000);
        // Only the blocks the count needs are checked for the fill value, at the very last record
        // of the last one. For 95000 that is block 10 of the 12 listed.
        const size_t filled = static_cast<size_t>(c.NumMMEntries / 10000 + 1);
        EXPECT_EQ((*s.Map[filled - 1])[9999].Sal[0], 4) << c.NumMMEntries;
        EXPECT_EQ((*s.Map[0])[0].Sal[0], 4);
    }
}

TEST(MakeMem, ReusesAListLongEnough)
{
    TQUELM_Simulation s(false);
    s.BatchMode = true;
    s.NumMMEntries = 95000;  // 10 blocks needed, 12 listed
    ASSERT_TRUE(s.MakeMem(CompressedCell{}));
    // The address of the first block identifies the list: if it is unchanged after the next call,
    // the block was kept rather than allocated again.
    const MSArray2* first = s.Map[0].get();
    // 115000 / 10000 + 1 is 12, exactly the length already listed, which is the largest need the
    // old list can still meet.
    s.NumMMEntries = 115000;  // 12 needed
    ASSERT_TRUE(s.MakeMem(CompressedCell{}));
    EXPECT_EQ(s.Map.size(), 12u);
    EXPECT_EQ(s.Map[0].get(), first);
    s.NumMMEntries = 125000;  // 13 needed: a new list
    ASSERT_TRUE(s.MakeMem(CompressedCell{}));
    EXPECT_EQ(s.Map.size(), 15u);  // Trunc(13 x 1.2)
}

TEST(MakeMem, CountsFirstWhenNoCountIsStored)
{
    TQUELM_Simulation s(false);
    SetReadGrid(s, 5, 5, 10);
    s.OptimizeLevel = 0;  // counting reads no raster
    // A count of zero is what makes MakeMem count the cells itself. It stores the result, 5 x 5 =
    // 25, before sizing the single block.
    s.NumMMEntries = 0;
    ASSERT_TRUE(s.MakeMem(CompressedCell{}));
    EXPECT_EQ(s.NumMMEntries, 25);
    EXPECT_EQ(s.Map.size(), 1u);
}

TEST(DisposeMem, FreesEveryBlockAndIsHarmlessTwice)
{
    // The failing RetA at the end raises a message, which the recorder takes in.
    MessageRecorder rec;
    SmallSite site;
    site.Read(0);
    site.sim.DisposeMem();
    EXPECT_TRUE(site.sim.Map.empty());
    site.sim.DisposeMem();
    EXPECT_THROW(site.sim.RetA(0, 0), RangeError);  // the index map outlives the cells
}

// ---------------------------------------------------------------------------
// The rules of SetA, each on a fresh store of the small site at level 2:
// index map {0, -19, -99, -1, 1, -17, 2, 3} (ocean at (0,1), blank at (0,2),
// developed dry land at (0,3), estuarine water at (1,1)).

constexpr int32_t kOcean = 18, kEstuarine = 16;

// One write to one cell of the small site, with the index-map entry and the contents expected
// afterwards. Both are needed, because a dropped write and a change of template show in different
// places.
struct SetCase {
    const char* Name;
    int32_t Row, Col;
    CompressedCell Written;
    int32_t CodeAfter;  // the index-map entry afterwards
    const CompressedCell TQUELM_Simulation::*ReadsAs;  // template read back; null: the written cell
};

// The salinity and the dike flag are both fields that SameCell compares, so the check on reading
// back can see whether the write arrived.
CompressedCell Changed()
{
    CompressedCell c = WithWidths(7, 10, -99, 0);
    c.Sal[0] = 7;
    c.ProtDikes = true;
    return c;
}

class SetARules : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetARules, Case)
{
    const SetCase& c = GetParam();
    SmallSite site;
    site.Read(2);
    TQUELM_Simulation& s = site.sim;
    s.SetA(c.Row, c.Col, c.Written);
    // The small site has 2 rows of 4 columns, so (1,1) is entry 5 of the index map.
    EXPECT_EQ(s.MapMatrix[static_cast<size_t>(c.Row * 4 + c.Col)], c.CodeAfter);
    // Reading back goes through the entry as SetA left it, so a cell recoded to ocean is compared
    // with the ocean template and not with what was written.
    const CompressedCell back = s.RetA(c.Row, c.Col);
    if (c.ReadsAs) EXPECT_TRUE(SameCell(back, s.*c.ReadsAs));
    else EXPECT_TRUE(SameCell(back, c.Written));
}

// An untracked cell has no record of its own, so its written contents are lost. The one write with
// an effect is on estuarine water: if the ocean width is strictly greater, the entry changes from
// -17 to -19. Widths of 6 against 4 switch it; 5 against 5 and 4 against 6 do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetARules,
    ::testing::Values(
        SetCase{"TrackedCellIsStored", 1, 0, Changed(), 1, nullptr},
        SetCase{"BlankIsDropped", 0, 2, Changed(), -99, &TQUELM_Simulation::BlankCell},
        SetCase{"OceanIsDropped", 0, 1, Changed(), -19, &TQUELM_Simulation::OceanCell},
        SetCase{"DryLandIsDropped", 0, 3, Changed(), -1, &TQUELM_Simulation::DevDryCell},
        SetCase{"EstuarineWithMoreOceanBecomesOcean", 1, 1, WithWidths(kOcean, 6, kEstuarine, 4), -19,
                &TQUELM_Simulation::OceanCell},
        SetCase{"EstuarineWithEqualWidthsStays", 1, 1, WithWidths(kOcean, 5, kEstuarine, 5), -17,
                &TQUELM_Simulation::EOWCell},
        SetCase{"EstuarineWithLessOceanStays", 1, 1, WithWidths(kOcean, 4, kEstuarine, 6), -17,
                &TQUELM_Simulation::EOWCell},
        SetCase{"EstuarineWithoutOceanStays", 1, 1, Changed(), -17, &TQUELM_Simulation::EOWCell}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(RetA, TrackedCellIsACopy)
{
    SmallSite site;
    // At level 0 the small site's cells are all tracked, so (0,0) has a record that a returned
    // reference could have altered.
    site.Read(0);
    CompressedCell c = site.sim.RetA(0, 0);
    c.Sal[0] = 55;
    EXPECT_EQ(site.sim.RetA(0, 0).Sal[0], -999);
}

// A row's records where they lie: what RetA copies, the template itself for
// an untracked cell, and nothing where RetA refuses or large raster editing
// makes up the cells.
TEST(StoredCells, WhatRetACopiesWithoutTheCopy)
{
    MessageRecorder rec;
    // Level 0 gives tracked cells only and level 2 a mixture with templates, so both sources of a
    // pointer are covered.
    for (const uint16_t level : {0, 2}) {
        SCOPED_TRACE("level " + std::to_string(level));
        SmallSite site;
        site.Read(level);
        TQUELM_Simulation& s = site.sim;
        // The same vector serves every call. StoredCells must set its length and overwrite each
        // entry, or pointers of the previous row would remain.
        std::vector<const CompressedCell*> stored;
        int untracked = 0;
        for (int32_t row = 0; row < 2; ++row) {
            s.StoredCells(row, stored);
            ASSERT_EQ(stored.size(), 4u);
            for (int32_t col = 0; col < 4; ++col) {
                const CompressedCell* at = stored[static_cast<size_t>(col)];
                ASSERT_NE(at, nullptr) << row << "," << col;
                EXPECT_TRUE(SameCell(*at, s.RetA(row, col))) << row << "," << col;
                const int32_t code = s.MapMatrix[static_cast<size_t>(row * 4 + col)];
                if (code < 0) {
                    // Compares addresses, not contents: untracked cells of one code share the
                    // template, so writing through such a pointer would change them all.
                    EXPECT_EQ(at, &s.TemplateCell(code));
                    ++untracked;
                }
            }
        }
        // Guards the test itself: without it the template branch above could go unvisited at level
        // 2 and the test would still pass.
        EXPECT_EQ(untracked > 0, level == 2);
        // Entries 2 and 3 are columns 2 and 3 of row 0. The bad entries must yield null for their
        // own columns only, which is why column 1 is checked too.
        s.MapMatrix[2] = -5;     // names no template
        s.MapMatrix[3] = 10000;  // beyond the store
        s.StoredCells(0, stored);
        EXPECT_NE(stored[1], nullptr);
        EXPECT_EQ(stored[2], nullptr);
        EXPECT_EQ(stored[3], nullptr);
        // The rows just before and just after the grid give a full row of nulls instead of an
        // exception, so a caller has to test each pointer.
        for (const int32_t row : {-1, 2}) {
            s.StoredCells(row, stored);
            EXPECT_EQ(stored, std::vector<const CompressedCell*>(4, nullptr)) << row;
        }
        // The flag is global and outlives the site, so it is put back at once. Left on, it would
        // change how later tests read their cells.
        Large_Raster_Edit = true;
        s.StoredCells(1, stored);
        Large_Raster_Edit = false;
        EXPECT_EQ(stored, std::vector<const CompressedCell*>(4, nullptr));
    }
    // A refusal by StoredCells is silent, whereas RetA shows a message for the same kinds of
    // entry.
    EXPECT_TRUE(rec.Shown.empty());
}

// A row's slots in blocks of the store out of order (forward, back, across
// and to the edges of blocks, beyond the store): each cell's record is where
// StoredCell finds its slot, whichever block the slot before lay in.
TEST(TrackedCells, RecordsOfSlotsInAnyBlock)
{
    SmallSite site;
    site.Read(0);
    TQUELM_Simulation& s = site.sim;
    while (s.StoreCapacity() < 3 * CellsPerBlock) s.Map.push_back(std::make_unique<MSArray2>());
    // The store was grown above to at least three blocks by adding to Map directly, so capacity -
    // 1 is its last valid slot and capacity the first one beyond.
    const int32_t capacity = static_cast<int32_t>(s.StoreCapacity());
    // Each row of codes jumps between blocks so that a block remembered from the previous column
    // would be wrong for the next. The first goes from the start of block 0 to its end, into block
    // 1 and back. Later ones put template codes and slots beyond the store between valid slots.
    const int32_t rows[][4] = {{0, CellsPerBlock - 1, CellsPerBlock, 1},
                               {2 * CellsPerBlock + 5, 7, capacity - 1, capacity},
                               {-17, CellsPerBlock + 3, -1, CellsPerBlock + 4},
                               {capacity + 20, 2 * CellsPerBlock, 2 * CellsPerBlock - 1, 0}};
    for (const auto& codes : rows) {
        // The codes go into entries 4 to 7, which are row 1, the row asked for below.
        for (int32_t col = 0; col < 4; ++col) s.MapMatrix[static_cast<size_t>(4 + col)] = codes[col];
        // Starts with nine entries, more than the row has, so that TrackedCells has to shorten it
        // to four.
        std::vector<CompressedCell*> tracked(9, nullptr);
        s.TrackedCells(1, tracked);
        std::vector<const CompressedCell*> stored;
        s.StoredCells(1, stored);
        ASSERT_EQ(tracked.size(), 4u);
        ASSERT_EQ(stored.size(), 4u);
        for (int32_t col = 0; col < 4; ++col) {
            const int32_t code = codes[col];
            // Negative codes have no record in the store, so TrackedCells gives null for them, as
            // it does for slots past the end.
            CompressedCell* const expected = code >= 0 && code < capacity ? &s.StoredCell(code) : nullptr;
            EXPECT_EQ(tracked[static_cast<size_t>(col)], expected) << "slot " << code;
            // Template codes are left out here because StoredCells answers them with the template,
            // where TrackedCells gives null.
            if (code >= 0) {
                EXPECT_EQ(stored[static_cast<size_t>(col)], expected) << "slot " << code;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Template codes

TEST(TemplateCodes, ClassicAndCaliforniaSets)
{
    struct Case {
        bool California;
        int32_t Code;
        const CompressedCell TQUELM_Simulation::*Template;  // null: no template
    };
    // The sets differ in the codes for ocean (-19 or -27) and estuarine water (-17 or -26) and
    // share -1, -2 and -99. A code of one set must be refused by the other. The neighbours of
    // valid codes show that the match is exact, and INT32_MIN has no positive counterpart in 32
    // bits, so negating it would overflow.
    const Case cases[] = {
        {false, -99, &TQUELM_Simulation::BlankCell},   {false, -19, &TQUELM_Simulation::OceanCell},
        {false, -17, &TQUELM_Simulation::EOWCell},     {false, -1, &TQUELM_Simulation::DevDryCell},
        {false, -2, &TQUELM_Simulation::UndDryCell},   {false, -3, nullptr},
        {false, -18, nullptr},                         {false, -20, nullptr},
        {false, -98, nullptr},                         {false, -100, nullptr},
        {false, INT32_MIN, nullptr},                   {true, -27, &TQUELM_Simulation::OceanCell},
        {true, -26, &TQUELM_Simulation::EOWCell},      {true, -1, &TQUELM_Simulation::DevDryCell},
        {true, -2, &TQUELM_Simulation::UndDryCell},    {true, -99, &TQUELM_Simulation::BlankCell},
        {true, -19, nullptr},                          {true, -17, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.California ? "California " : "classic ") + std::to_string(c.Code));
        TQUELM_Simulation s(c.California);
        // Addresses are compared because two templates could hold equal contents.
        if (c.Template) EXPECT_EQ(&s.TemplateCell(c.Code), &(s.*c.Template));
        else EXPECT_THROW(s.TemplateCell(c.Code), RangeError);
    }
}

TEST(TemplateCodes, UnknownCodeInTheIndexMapIsAnError)
{
    MessageRecorder rec;
    SmallSite site;
    site.Read(2);
    site.sim.MapMatrix[2] = -5;
    CompressedCell c;
    EXPECT_THROW(site.sim.RetA(0, 2, c), RangeError);
    EXPECT_THROW(site.sim.SetA(0, 2, c), RangeError);
    // The refused write leaves the entry as it was; it is not turned into a blank or a tracked
    // cell.
    EXPECT_EQ(site.sim.MapMatrix[2], -5);
}

// ---------------------------------------------------------------------------
// Failures

TEST(StoreFailures, OutsideTheGrid)
{
    MessageRecorder rec;
    SmallSite site;
    site.Read(0);
    // Each side of the 2 x 4 grid is passed by one step, which catches an off-by-one. In a flat
    // index without separate checks, (0,4) would quietly mean (1,0).
    const std::pair<int32_t, int32_t> outside[] = {{-1, 0}, {2, 0}, {0, -1}, {0, 4}, {65535, 65535}};
    for (const auto& [row, col] : outside) {
        SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
        // Cleared in every round, so the count of one below belongs to this RetA alone and not to
        // the SetA and GetBit calls of the round before.
        rec.Shown.clear();
        EXPECT_THROW(site.sim.RetA(row, col), RangeError);
        ASSERT_EQ(rec.Shown.size(), 1u);
        EXPECT_EQ(rec.Shown[0].Text, kMemoryReadError);
        EXPECT_THROW(site.sim.SetA(row, col, CompressedCell{}), RangeError);
        EXPECT_THROW(site.sim.GetBit(SaltWater, row, col), RangeError);
    }
}

TEST(StoreFailures, SlotBeyondTheStore)
{
    MessageRecorder rec;
    SmallSite site;
    site.Read(0);
    // The one block holds slots 0 to 9999, so 10000 is the first slot that must be refused.
    site.sim.MapMatrix[3] = 10000;  // one past the only block
    try {
        site.sim.RetA(0, 3);
        FAIL() << "no error";
    } catch (const RangeError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Range check error: cell (row 0, column 3) has the slot 10000, beyond the 10000 cells of the store.");
    }
    ASSERT_EQ(rec.Shown.size(), 1u);
    EXPECT_EQ(rec.Shown[0].Text, kMemoryReadError);
    // Emptied so that the check after SetA sees only what SetA shows: it throws but, unlike RetA,
    // puts no message on the screen.
    rec.Shown.clear();
    EXPECT_THROW(site.sim.SetA(0, 3, CompressedCell{}), RangeError);
    EXPECT_TRUE(rec.Shown.empty());  // no recount question from inside a pass
}

TEST(StoreFailures, MapReadForAnotherGrid)
{
    MessageRecorder rec;
    SmallSite site;
    site.Read(0);
    site.sim.RescaleMap = 2;
    // Only the run grid changes; the cells are not read again. Cell (0,0) lies inside both grids,
    // so a range check alone would accept it, and the store has to compare the dimensions it was
    // read for.
    site.sim.ScaleCalcs();  // run grid 1 x 2 now
    try {
        site.sim.RetA(0, 0);
        FAIL() << "no error";
    } catch (const RangeError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Range check error: the cells in memory were read for a grid of 2 rows and 4 columns; the run grid "
                  "has 1 rows and 2 columns.");
    }
    EXPECT_THROW(site.sim.SetA(0, 0, CompressedCell{}), RangeError);
}

TEST(StoreFailures, NoMapLoaded)
{
    MessageRecorder rec;
    TQUELM_Simulation s(false);
    // The grid has a size but nothing was read, so valid coordinates meet an empty index map.
    SetReadGrid(s, 2, 2, 10);
    EXPECT_THROW(s.RetA(0, 0), RangeError);
    EXPECT_THROW(s.SetA(0, 0, CompressedCell{}), RangeError);
}

TEST(StoreFailures, WorkerThreadErrorCarriesTheMessage)
{
    MessageRecorder rec;
    SmallSite site;
    site.Read(0);
    site.sim.MapMatrix[3] = 20000;
    std::string text;
    std::thread worker([&] {
        // The exception is caught inside the thread, because one that leaves a thread's function
        // ends the program through std::terminate.
        try {
            site.sim.RetA(0, 3);
        } catch (const RangeError& e) {
            text = e.what();
        }
    });
    // The join must come before text and the recorder are read; it orders the worker's writes
    // before these reads.
    worker.join();
    EXPECT_TRUE(rec.Shown.empty());  // no box from a worker thread
    // Searching backwards from position 0 can only match at the start, so this tests that the text
    // begins with the message.
    EXPECT_EQ(text.rfind(kMemoryReadError, 0), 0u) << text;
    EXPECT_NE(text.find("slot 20000"), std::string::npos) << text;
}

TEST(StoreFailures, StoreGrowsOnlyOnTheMainThread)
{
    TempDir dir;
    TQUELM_Simulation s(false);
    // 10100 / 10000 + 1 gives two blocks. At level 0 each cell takes a slot, so the last 100 cells
    // do not fit in one block.
    const int rows = 101, cols = 100;  // 10100 cells: more than one block
    WriteAsc(dir.File("nwi.asc"), rows, cols, std::vector<double>(rows * cols, 8));
    WriteAsc(dir.File("elev.asc"), rows, cols, std::vector<double>(rows * cols, 1));
    WriteAsc(dir.File("slope.asc"), rows, cols, std::vector<double>(rows * cols, 0));
    s.NWIFileN = dir.File("nwi.asc");
    s.ElevFileN = dir.File("elev.asc");
    s.SLPFileN = dir.File("slope.asc");
    SetReadGrid(s, rows, cols, 10);
    s.OptimizeLevel = 0;

    // Presets the count and frees the store, so MakeDataFile on the other thread has to size it
    // from that count. Returns the error text, empty if the reading succeeded.
    const auto readOnOtherThread = [&](int32_t counted) {
        s.NumMMEntries = counted;
        s.DisposeMem();
        std::string text;
        std::thread other([&] {
            try {
                s.MakeDataFile(false, "", "");
            } catch (const QuelmError& e) {
                text = e.what();
            }
        });
        other.join();
        return text;
    };
    // Sized from the right count, nothing needs to grow.
    EXPECT_EQ(readOnOtherThread(rows * cols), "");
    EXPECT_EQ(s.Map.size(), 2u);
    // Sized too small, the store would have to grow there: refused.
    EXPECT_EQ(readOnOtherThread(1), "Internal error: the cell store can only grow on the main thread.");
    // The count of 1 allowed one block, and the refusal came before a second was added.
    EXPECT_EQ(s.Map.size(), 1u);
}

// ---------------------------------------------------------------------------
// Water bits

TEST(WaterBits, SetClearAndTest)
{
    SmallSite site;
    site.Read(1);
    TQUELM_Simulation& s = site.sim;
    EXPECT_EQ(SaltWater, 1);
    EXPECT_EQ(ExposedWater, 2);
    EXPECT_EQ(MostlyWater, 4);
    EXPECT_EQ(HasEFSW, 8);
    // Clears what the reading of the site set, so the bytes expected below come from the steps
    // alone.
    std::fill(s.BMatrix.begin(), s.BMatrix.end(), uint8_t{0});
    struct Step {
        uint8_t Mask;
        bool Set;
        uint8_t Byte;  // the cell's byte afterwards
    };
    // The steps build on one another: 1 + 4 = 5, adding 8 gives 13, and clearing 4 leaves 9.
    // Clearing it again must change nothing, which a toggle would fail. 0xFF clears the whole
    // byte.
    for (const Step& st : {Step{SaltWater | MostlyWater, true, 5}, Step{HasEFSW, true, 13},
                           Step{MostlyWater, false, 9}, Step{MostlyWater, false, 9}, Step{0xFF, false, 0},
                           Step{ExposedWater, true, 2}}) {
        // Row 1, column 2 of four columns is byte 6.
        s.SetBit(st.Mask, 1, 2, st.Set);
        EXPECT_EQ(s.BMatrix[6], st.Byte);
    }
    struct Probe {
        uint8_t Mask;
        bool Any;
    };
    // The byte is now 2. GetBit asks whether any bit of the mask is set, not all of them, so the
    // mask 1 + 2 is true, and an empty mask is false.
    for (const Probe& p : {Probe{ExposedWater, true}, Probe{SaltWater, false}, Probe{SaltWater | ExposedWater, true},
                           Probe{0, false}}) {
        EXPECT_EQ(s.GetBit(p.Mask, 1, 2), p.Any) << int(p.Mask);
    }
    // Neighbours are untouched.
    EXPECT_EQ(s.BMatrix[5], 0);
    EXPECT_EQ(s.BMatrix[7], 0);
}

TEST(WaterBits, ArrayShorterThanTheGrid)
{
    SmallSite site;
    site.Read(1);
    // Three bytes for a grid of eight cells: (0,2) is the last that fits. (0,3) and (1,0) lie
    // within the grid, so the array's own length has to be checked as well.
    site.sim.BMatrix.resize(3);
    EXPECT_NO_THROW(site.sim.SetBit(1, 0, 2, true));
    EXPECT_THROW(site.sim.SetBit(1, 0, 3, true), RangeError);
    EXPECT_THROW(site.sim.GetBit(1, 1, 0), RangeError);
}

// ---------------------------------------------------------------------------
// The cell index

TEST(CellIndex, SixtyFourBitsAndChecked)
{
    TQUELM_Simulation s(false);
    // Only the dimensions are set and no cells are allocated. The last index is 4,899,999,999,
    // more than even an unsigned 32-bit number holds.
    s.Site.RunRows = 70000;
    s.Site.RunCols = 70000;
    EXPECT_EQ(s.CellIndex(69999, 69999), int64_t{69999} * 70000 + 69999);
    EXPECT_EQ(s.CellIndex(0, 0), 0);
    // Row and column are checked separately: (0,70000) would otherwise pass as the index of (1,0).
    for (const auto& [r, c] : {std::pair<int64_t, int64_t>{70000, 0}, {0, 70000}, {-1, 5}, {5, -1}})
        EXPECT_THROW(s.CellIndex(r, c), RangeError);
    // The overload that takes an array also checks its length. Column 10 is inside the grid but
    // one past these ten words, and the name passed in ends up in the message.
    std::vector<uint16_t> shortArray(10);
    try {
        s.CellIndex(shortArray, 0, 10, "the elevation words");
        FAIL() << "no error";
    } catch (const RangeError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Range check error: cell index 10 is beyond the 10 cells of the elevation words.");
    }
    EXPECT_EQ(GridCellIndex(1, 3, 2, 4), 7);
}

// ---------------------------------------------------------------------------
// Worker threads on their own rows

TEST(Concurrency, WorkersOnTheirOwnRows)
{
    TempDir dir;
    TQUELM_Simulation s(false);
    const int n = 16;
    std::vector<double> codes(n * n), elev(n * n, 1.0), slope(n * n, 0);
    // Every third cell becomes estuarine water, untracked at level 2, and the others stay tracked,
    // so each worker meets both kinds.
    for (int i = 0; i < n * n; ++i) codes[static_cast<size_t>(i)] = i % 3 == 0 ? 17 : 8;  // some estuarine
    WriteAsc(dir.File("nwi.asc"), n, n, codes);
    WriteAsc(dir.File("elev.asc"), n, n, elev);
    WriteAsc(dir.File("slope.asc"), n, n, slope);
    s.NWIFileN = dir.File("nwi.asc");
    s.ElevFileN = dir.File("elev.asc");
    s.SLPFileN = dir.File("slope.asc");
    SetReadGrid(s, n, n, 10);
    s.OptimizeLevel = 2;
    ASSERT_TRUE(s.MakeDataFile(false, "", ""));

    // Four workers with four rows each cover the 16 rows without overlap. The cells, index-map
    // entries and bit bytes they write are therefore separate, which is what lets them run without
    // a lock.
    const int workers = 4, rounds = 100;
    std::vector<std::thread> pool;
    for (int w = 0; w < workers; ++w)
        pool.emplace_back([&, w] {
            for (int round = 0; round < rounds; ++round)
                for (int row = w * 4; row < w * 4 + 4; ++row)
                    for (int col = 0; col < n; ++col) {
                        CompressedCell c;
                        s.RetA(row, col, c);
                        c.Sal[1] = static_cast<float>(round + 1);
                        // In the last round the estuarine cells get more ocean than estuarine
                        // width, so SetA recodes their entries while other workers are busy. Their
                        // salinity writes of the earlier rounds were dropped, so RetA still gives
                        // the template with its category here.
                        if (round == rounds - 1 && c.Cats[0] == kEstuarine) c = WithWidths(kOcean, 10, kEstuarine, 0);
                        s.SetA(row, col, c);
                        // Even rounds set one bit and odd rounds the other, so each byte must end
                        // with both: 8 + 1 = 9. A SetBit that replaced the byte would leave only
                        // the last.
                        s.SetBit(round % 2 ? SaltWater : HasEFSW, row, col, true);
                    }
        });
    for (auto& t : pool) t.join();
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col) {
            const int i = row * n + col;
            const CompressedCell c = s.RetA(row, col);
            if (i % 3 == 0) {
                EXPECT_EQ(s.MapMatrix[static_cast<size_t>(i)], -19) << i;  // recoded by its own worker
            } else {
                // The tracked cells keep the value of the last round, 99 + 1 = 100.
                EXPECT_EQ(c.Sal[1], rounds) << i;
            }
            EXPECT_EQ(s.BMatrix[static_cast<size_t>(i)], SaltWater | HasEFSW) << i;
        }
}

TEST(Concurrency, ReadingInLargeRasterEditWritesNothingShared)
{
    SmallSite site;
    site.sim.OptimizeLevel = 1;
    // A count other than zero keeps MakeMem from counting first.
    site.sim.NumMMEntries = 7;
    Large_Raster_Edit = true;
    ASSERT_TRUE(site.sim.MakeDataFile(false, "", ""));
    // Taken before the threads start, to show at the end that cells made up in this mode were not
    // assembled in the shared blank template.
    const CompressedCell blank = site.sim.BlankCell;
    // Both workers may add to the counter at once, so it is atomic; the result is checked on the
    // main thread after the joins.
    std::atomic<int> wrong{0};
    std::vector<std::thread> pool;
    for (int w = 0; w < 2; ++w)
        pool.emplace_back([&, w] {
            for (int round = 0; round < 1000; ++round)
                for (int col = 0; col < 4; ++col) {
                    const CompressedCell c = site.sim.RetA(w, col);
                    // In this mode the index-map entry is neither a slot nor a template code: the
                    // category is the entry less one, so an entry of 8 reads as category 7.
                    const int32_t expected = site.sim.MapMatrix[static_cast<size_t>(w * 4 + col)] - 1;
                    if (c.Cats[0] != expected) ++wrong;
                }
        });
    for (auto& t : pool) t.join();
    // Switched off only after the joins, since the workers read the global flag through RetA, and
    // before the checks so that it does not reach other tests.
    Large_Raster_Edit = false;
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(SameCell(site.sim.BlankCell, blank));
}

}  // namespace
}  // namespace quelm
