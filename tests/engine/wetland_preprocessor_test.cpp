// The wetland pre-processor over a generated bay in the cell store: the cells
// it leaves are those recorded from the pass that classified and ramped every
// scan line on the main thread alone, on 1, 2, 3 and 8 threads and in blocks
// of scan lines of any size; a halt, a failing ramp and a bad cell end it the
// same way on any thread count.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/fw_flow.h"
#include "core/progress.h"
#include "engine/elevation_bounds.h"
#include "engine/simulation.h"
#include "support/generated_bay.h"
#include "support/site_rasters.h"
#include "support/temp_dir.h"
#include "tools/site_generator.h"

namespace quelm {
namespace {

constexpr int32_t ThreadCounts[] = {1, 2, 3, 8};

uint64_t Fnv1a(const void* data, size_t size, uint64_t h)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

// A subsite's rectangle in read-grid cells and the direction its scan lines
// run inland from.
struct SubSiteBox {
    int32_t Row0, Col0, Row1, Col1;
    WaveDirection Offshore;
};

// Four overlapping subsites over the marshes, the creek (a fresh-water flow)
// and the lagoon, one for each offshore direction.
const std::vector<SubSiteBox> FourSubSites = {
    {5, 10, 35, 80, WaveDirection::Westerly},
    {30, 30, 60, 110, WaveDirection::Northerly},
    {55, 5, 85, 70, WaveDirection::Southerly},
    {60, 60, 89, 119, WaveDirection::Easterly},
};

// Blocks of scan lines: as the simulation ramps them, a line at a time, and
// a few lines of the bay's boxes (90 or 120 cells long, subsites 30 to 80).
constexpr int64_t BlockSizes[] = {WetlandBlockCells, 1, 700};

// Body(BlockCells, Cpus) for every block size on every thread count.
template <class Body>
void OnEveryBlockSizeAndThreadCount(Body&& body)
{
    for (const int64_t block : BlockSizes)
        for (const int32_t cpus : ThreadCounts) {
            SCOPED_TRACE(std::to_string(cpus) + " threads, blocks of " + std::to_string(block) + " cells");
            body(block, cpus);
        }
}

// The generated bay read into the store, ready for the pre-processor, on
// Cpus threads.
struct BayForPreprocessor {
    test::TempDir dir;
    TQUELM_Simulation sim{false};

    BayForPreprocessor(int32_t Cpus, bool Global, WaveDirection GlobalOffshore, const std::vector<SubSiteBox>& Subs)
    {
        test::ReadGeneratedBay(sim, sitegen::TBaySite({90, 120, 30, 500000, 4100000}), dir.Path().string());
        sim.Site.GlobalSite.Use_Preprocessor = Global;
        sim.Site.GlobalSite.Direction_OffShore = GlobalOffshore;
        for (const SubSiteBox& b : Subs) {
            TSubSite& ss = sim.Site.AddSubSite();
            ss.Use_Preprocessor = true;
            ss.Direction_OffShore = b.Offshore;
            ss.SavePoly->SetPoints({{b.Col0, b.Row0}, {b.Col1, b.Row0}, {b.Col1, b.Row1}, {b.Col0, b.Row1}});
        }
        // The creek's flow reaches no cell where a flow decides a run; this
        // one covers the west of the hollow's inland fresh marsh, below the
        // salt boundary, which it cuts off from the east of the hollow.
        auto hollow = std::make_unique<TFWFlow>();
        hollow->Name = "Hollow";
        hollow->SavePoly->SetPoints({{0, 45}, {20, 45}, {20, 65}, {0, 65}});
        sim.FWFlows.push_back(std::move(hollow));
        sim.ScaleCalcs();
        EXPECT_TRUE(sim.MakeDataFile(false, "", ""));
        sim.Site.InitElevVars();
        sim.CPUs = Cpus;
    }

    std::vector<CompressedCell> Cells()
    {
        std::vector<CompressedCell> cells;
        for (int32_t r = 0; r < sim.Site.RunRows; ++r)
            for (int32_t c = 0; c < sim.Site.RunCols; ++c) cells.push_back(sim.RetA(r, c));
        return cells;
    }

    uint64_t CellsHash()
    {
        uint64_t h = 14695981039346656037ull;
        for (int32_t r = 0; r < sim.Site.RunRows; ++r)
            for (int32_t c = 0; c < sim.Site.RunCols; ++c) {
                const CompressedCell cell = sim.RetA(r, c);
                h = Fnv1a(&cell, sizeof cell, h);
            }
        return h;
    }
};

struct PreprocessorCase {
    const char* Name;
    bool Global;
    WaveDirection GlobalOffshore;
    bool Subsites;
    // Of every cell record after the pre-processing, recorded from the pass
    // that ran on the main thread alone.
    uint64_t CellsHash;
};

void PrintTo(const PreprocessorCase& c, std::ostream* os) { *os << c.Name; }

class PreprocessorOnTheBay : public ::testing::TestWithParam<PreprocessorCase> {};

TEST_P(PreprocessorOnTheBay, CellsAsRecordedOnEveryThreadCount)
{
    const PreprocessorCase& v = GetParam();
    OnEveryBlockSizeAndThreadCount([&](int64_t block, int32_t cpus) {
        BayForPreprocessor bay(cpus, v.Global, v.GlobalOffshore,
                               v.Subsites ? FourSubSites : std::vector<SubSiteBox>{});
        ASSERT_GT(bay.sim.NumFwFlows(), 0);
        const std::vector<CompressedCell> before = bay.Cells();
        ASSERT_TRUE(bay.sim.PreprocessWetlands(block));
        const std::vector<CompressedCell> after = bay.Cells();
        // Every subsite processed has cells ramped.
        std::vector<int32_t> changed(static_cast<size_t>(bay.sim.Site.NSubSites() + 1), 0);
        for (int32_t r = 0, i = 0; r < bay.sim.Site.RunRows; ++r)
            for (int32_t c = 0; c < bay.sim.Site.RunCols; ++c, ++i)
                if (std::memcmp(&before[static_cast<size_t>(i)], &after[static_cast<size_t>(i)],
                                sizeof(CompressedCell)) != 0)
                    ++changed[static_cast<size_t>(bay.sim.Site.GetSubSiteNum(c, r))];
        for (int32_t n = 0; n <= bay.sim.Site.NSubSites(); ++n) {
            if (n > 0 || v.Global) {
                EXPECT_GT(changed[static_cast<size_t>(n)], 50) << "subsite " << n;
            }
        }
        const uint64_t hash = bay.CellsHash();
        EXPECT_EQ(hash, v.CellsHash) << std::hex << v.Name << ": 0x" << hash;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Preprocessor, PreprocessorOnTheBay,
    ::testing::Values(PreprocessorCase{"GlobalEasterly", true, WaveDirection::Easterly, false, 0xc159c4eb343f3e8dull},
                      PreprocessorCase{"GlobalWesterly", true, WaveDirection::Westerly, false, 0xa18ef3ebf830e3ceull},
                      PreprocessorCase{"GlobalNortherly", true, WaveDirection::Northerly, false, 0x672cf27222d45e8full},
                      PreprocessorCase{"GlobalSoutherly", true, WaveDirection::Southerly, false, 0x8560cf709305f4ceull},
                      PreprocessorCase{"GlobalAndFourSubsites", true, WaveDirection::Easterly, true, 0xabde696b691f4d03ull},
                      PreprocessorCase{"FourSubsitesAlone", false, WaveDirection::Easterly, true, 0xdcf4d8aa4049ec54ull}),
    [](const ::testing::TestParamInfo<PreprocessorCase>& info) { return std::string(info.param.Name); });

TEST(PreprocessorOnTheBayTest, AHaltLeavesTheSameCellsOnEveryThreadCount)
{
    // A halt asked before the start lets the first scan line of the first
    // category finish, whatever the threads.
    uint64_t oneThread = 0;
    for (const int32_t cpus : ThreadCounts) {
        SCOPED_TRACE(std::to_string(cpus) + " threads");
        BayForPreprocessor bay(cpus, true, WaveDirection::Northerly, FourSubSites);
        ProgForm().RequestHalt();
        EXPECT_FALSE(bay.sim.PreprocessWetlands());
        EXPECT_TRUE(ProgForm().Update2Gages(0, 0));
        const uint64_t h = bay.CellsHash();
        if (cpus == 1) oneThread = h;
        EXPECT_EQ(h, oneThread);
    }
}

TEST(PreprocessorOnTheBayTest, TheFirstBadCellInScanOrderIsNamedOnEveryThreadCount)
{
    // Four cells hold a category the list does not have; the one met first
    // on the scan lines is named: on rows (easterly and westerly lines) the
    // upper row's, from the east or the west; on columns (northerly and
    // southerly lines, west to east) the western column's, from the top or
    // the bottom, although a cell of a column further east lies above both.
    struct Case {
        WaveDirection Offshore;
        const char* Named;
    };
    const Case cases[] = {
        {WaveDirection::Easterly, "row 5, column 100"},
        {WaveDirection::Westerly, "row 5, column 30"},
        {WaveDirection::Northerly, "row 10, column 20"},
        {WaveDirection::Southerly, "row 50, column 20"},
    };
    for (const Case& k : cases)
        for (const int32_t cpus : ThreadCounts) {
            SCOPED_TRACE(std::string(k.Named) + ", " + std::to_string(cpus) + " threads");
            BayForPreprocessor bay(cpus, true, k.Offshore, {});
            for (const auto& [r, c] : {std::pair{5, 30}, std::pair{5, 100}, std::pair{10, 20}, std::pair{50, 20}}) {
                CompressedCell cell = bay.sim.RetA(r, c);
                cell.Cats[0] = 40;
                cell.Widths[0] = 1000;
                bay.sim.SetA(r, c, cell);
            }
            // Developed dry land below the salt boundary, which the first
            // category's pass ramps, on lines met before any bad cell.
            for (int32_t r = 0; r < 2; ++r)
                for (int32_t c = 0; c < 4; ++c) {
                    CompressedCell cell = bay.sim.RetA(r, c);
                    cell.Cats[0] = bay.sim.Categories.DevDryLand;
                    cell.Widths[0] = 1000;
                    cell.MinElevs[0] = 0.5f;
                    bay.sim.SetA(r, c, cell);
                }
            const uint64_t before = bay.CellsHash();
            try {
                bay.sim.PreprocessWetlands();
                ADD_FAILURE() << "no error";
            } catch (const QuelmError& e) {
                EXPECT_NE(std::string(e.what()).find(k.Named), std::string::npos) << e.what();
            }
            // The error comes before any cell of the subsite changes.
            EXPECT_EQ(bay.CellsHash(), before);
        }
}

// Asks for a halt at the start of the given scan line (counted from 1 over
// every line of every pass), as a click on the halt button would: the
// pre-processor serves the interface's events as each line starts, and feels
// the halt at that line's end.
class HaltAtLine final : public ProgressView {
public:
    explicit HaltAtLine(int64_t Line) : line_(Line) { ProgForm().SetView(this); }
    ~HaltAtLine() override { ProgForm().SetView(nullptr); }
    HaltAtLine(const HaltAtLine&) = delete;
    HaltAtLine& operator=(const HaltAtLine&) = delete;

    void Refresh(const TProgress&) override {}
    void ProcessEvents() override
    {
        if (++served_ == line_) ProgForm().RequestHalt();
    }

private:
    int64_t line_;
    int64_t served_ = 0;
};

TEST(PreprocessorOnTheBayTest, AHaltAtAnyLineLeavesTheCellsOfTheLinesBeforeIt)
{
    // The global site (northerly lines, 120 a pass) and the four subsites,
    // about 4,000 lines in all: halts before any run, in the middle of a
    // pass, on lines one after the other, and none.
    struct Case {
        int64_t Line;
        bool Halted;
        uint64_t CellsHash;  // recorded from the walk of one line at a time
    };
    const Case cases[] = {
        {1, true, 0xbd43cc4d0964a618ull},    {519, true, 0xab784013a25c9103ull},  {917, true, 0x26e70bdc40ef247bull},
        {918, true, 0x316f358eb8c4479aull},  {926, true, 0xbaf0030086672849ull},  {937, true, 0x4d8bc131948d67d9ull},
        {1296, true, 0x8c19403421e4318eull}, {1302, true, 0x01f2a9dc7dbee65cull}, {1777, true, 0x6d764845404c17b8ull},
        {2554, true, 0xa799462059e8056cull}, {3442, true, 0x393cb5e7e99f87fcull}, {3923, true, 0x566e37707e0d9587ull},
        {1000000, false, 0x37eb1a39b0b49d34ull},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("halt at line " + std::to_string(k.Line));
        OnEveryBlockSizeAndThreadCount([&](int64_t block, int32_t cpus) {
            BayForPreprocessor bay(cpus, true, WaveDirection::Northerly, FourSubSites);
            {
                HaltAtLine halt(k.Line);
                EXPECT_EQ(bay.sim.PreprocessWetlands(block), !k.Halted);
            }
            EXPECT_TRUE(ProgForm().Update2Gages(0, 0));
            const uint64_t h = bay.CellsHash();
            EXPECT_EQ(h, k.CellsHash) << std::hex << "0x" << h;
        });
    }
}

TEST(PreprocessorOnTheBayTest, ARampBeyondSinglePrecisionLeavesTheCellsBeforeIt)
{
    // Cells so small that a steep enough run's slope does not fit a cell
    // record: the first such run in scan order raises the error, after the
    // runs before it were ramped.
    struct Case {
        WaveDirection Offshore;
        double RunScale;
        uint64_t CellsHash;  // recorded from the walk of one line at a time
    };
    const Case cases[] = {
        {WaveDirection::Easterly, 1.6e-39, 0xdee5f22ad64b1596ull},
        {WaveDirection::Westerly, 1.9e-39, 0x74c6563d1cd4119bull},
        {WaveDirection::Northerly, 1.9e-39, 0x1bde606cdcc3858cull},
        {WaveDirection::Southerly, 2.2e-39, 0x1f91f023ddae1f83ull},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(WaveDirectionName(k.Offshore));
        OnEveryBlockSizeAndThreadCount([&](int64_t block, int32_t cpus) {
            BayForPreprocessor bay(cpus, true, k.Offshore, {});
            bay.sim.Site.RunScale = k.RunScale;
            const std::vector<CompressedCell> before = bay.Cells();
            try {
                bay.sim.PreprocessWetlands(block);
                ADD_FAILURE() << "no error";
            } catch (const RangeError& e) {
                EXPECT_NE(std::string(e.what()).find("The wetland slope"), std::string::npos) << e.what();
            }
            // Some earlier category's runs were ramped.
            const std::vector<CompressedCell> after = bay.Cells();
            int changed = 0;
            for (size_t i = 0; i < before.size(); ++i)
                changed += std::memcmp(&before[i], &after[i], sizeof(CompressedCell)) != 0;
            EXPECT_GE(changed, 60);
            const uint64_t h = bay.CellsHash();
            EXPECT_EQ(h, k.CellsHash) << std::hex << "0x" << h;
        });
    }
}

}  // namespace
}  // namespace quelm
