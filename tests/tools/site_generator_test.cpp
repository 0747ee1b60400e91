// The generated bay: the bundled example is its output, the same zones at any
// size, rasters that other tools read, and the command-line program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "core/errors.h"
#include "engine/simulation.h"
#include "support/recording_messages.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "tools/site_generator.h"

namespace quelm::sitegen {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;

TEST(SiteGenerator, TheBundledExampleIsTheGeneratorsOutput)
{
    TempDir dir;
    const std::vector<std::string> written = WriteExample(dir.Path().string());
    const fs::path example = fs::path(QUELM_SOURCE_DIR) / "examples" / "bay";
    ASSERT_EQ(written.size(), 4u + 9 + 6 + 1 + 2)
        << "the four rasters, the zones, roads and wells as shapefiles, the road and point layers' files, the "
           "simulation and the two station workbooks";
    for (const std::string& f : written) {
        const std::string name = fs::path(f).filename().string();
        ASSERT_TRUE(fs::is_regular_file(example / name)) << "examples/bay/" << name << " is missing";
        EXPECT_TRUE(ReadFileBytes((example / name).string()) == ReadFileBytes(f))
            << "examples/bay/" << name << " differs from the generator's; run scripts/make-example";
    }
}

// The share of each category code among the cells.
std::map<int32_t, double> Shares(const TBaySite& site)
{
    std::map<int32_t, double> shares;
    const TSiteSize& s = site.Size();
    for (int32_t r = 0; r < s.Rows; ++r)
        for (int32_t c = 0; c < s.Cols; ++c) shares[site.Category(r, c)] += 1.0 / (double(s.Rows) * s.Cols);
    return shares;
}

TEST(SiteGenerator, TheZonesAreTheSameAtEverySize)
{
    const auto example = Shares(TBaySite());
    ASSERT_EQ(example.size(), 11u)
        << "dry land (two), swamp, three marshes, the inland fresh marsh, flats, water, beach, ocean";
    for (const TSiteSize size : {TSiteSize{160, 240}, TSiteSize{400, 400}, TSiteSize{41, 60}}) {
        const auto other = Shares(TBaySite(size));
        for (const auto& [code, share] : example)
            EXPECT_NEAR(other.count(code) ? other.at(code) : 0, share, 0.03)
                << "category " << code << " at " << size.Rows << " x " << size.Cols;
    }
    // Zones by elevation: each category holds the elevations of its zone.
    const TBaySite site;
    for (int32_t r = 0; r < 80; ++r)
        for (int32_t c = 0; c < 120; ++c) {
            const float e = site.Elevation(r, c);
            switch (site.Category(r, c)) {
                case 1:
                case 2: EXPECT_GT(e, 1.5f); break;
                case 8: {
                    EXPECT_GT(e, -0.1f);
                    EXPECT_LT(e, 0.5f);
                    break;
                }
                case 5: EXPECT_LT(e, 0.9f) << "below the salt boundary"; break;
                case 17: EXPECT_LT(e, -0.3f); break;
                case 19: EXPECT_LT(e, -0.9f); break;
                default: break;
            }
        }
}

TEST(SiteGenerator, SizesWithoutCellsAreRefused)
{
    EXPECT_THROW(TBaySite(TSiteSize{1, 120}), RangeError);
    EXPECT_THROW(TBaySite(TSiteSize{80, 0}), RangeError);
    EXPECT_THROW(TBaySite(TSiteSize{80, 120, 0}), RangeError);
}

TEST(SiteGenerator, GdalReadsTheExamplesRasters)
{
    if (std::system("gdalinfo --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "gdalinfo is not installed";
    TempDir dir;
    WriteExample(dir.Path().string());
    for (const char* name : {"nwi.asc", "dem.asc", "slope.asc", "d2m.asc"}) {
        std::string info;
        for (const char c : test::RunCommand("gdalinfo -json '" + dir.File(name) + "' 2>/dev/null"))
            if (c != ' ' && c != '\n' && c != '\r') info += c;
        EXPECT_NE(info.find("\"size\":[120,80]"), std::string::npos) << name << ": " << info.substr(0, 300);
        EXPECT_NE(info.find("\"geoTransform\":[400000.0,30.0,0.0,4102400.0,0.0,-30.0]"), std::string::npos)
            << name;
    }
}

TEST(SiteGenerator, TheProgramWritesAnySizeAndEveryLayer)
{
    TempDir dir;
    const std::string folder = dir.File("site");
    const std::string cmd = std::string("'") + QUELM_MAKE_SITE + "' --rows 40 --cols 60 --cell-size 50 --all-layers --binary '" +
                            folder + "' 2>&1";
    const std::string out = test::RunCommand(cmd);
    for (SiteLayer layer : AllLayers())
        EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / (LayerFile(layer) + ".qub"))) << LayerFile(layer) << out;
    // The simulation names its rasters and the grid they hold.
    auto sim = TQUELM_Simulation::Load((fs::path(folder) / "bay.txt").string());
    ASSERT_TRUE(sim);
    EXPECT_EQ(sim->Site.ReadRows, 40);
    EXPECT_EQ(sim->Site.ReadCols, 60);
    EXPECT_EQ(sim->Site.ReadScale, 50);
    EXPECT_EQ(sim->ElevFileN, "dem.qub");
    EXPECT_EQ(sim->StormFileN, "surge00_010.qub");
    EXPECT_TRUE(sim->Site.GlobalSite.USE_Wave_Erosion);

    EXPECT_EQ(std::system((std::string("'") + QUELM_MAKE_SITE + "' --rows x '" + folder + "' >/dev/null 2>&1").c_str()),
              2 << 8)
        << "a bad number is refused";
}

// The site with every layer, as a second example: the dikes of 2050 take in
// the wetlands north of the town from that year on, the storm rasters give
// the two storm classes, and the creek's flow and the connectivity check run
// in every step.
TEST(SiteGenerator, EveryLayerRunsWithTheDikesOf2050AndTheStormRasters)
{
    const auto run = [](bool dikes2050) {
        TempDir dir;
        WriteSite(TBaySite({40, 60, 30}), dir.Path().string(), AllLayers(), RasterFormat::Ascii, "bay.txt");
        if (!dikes2050) fs::remove(dir.File("dikes2050.asc"));
        auto sim = TQUELM_Simulation::Load(dir.File("bay.txt"));
        EXPECT_TRUE(sim);
        if (!sim) return std::unique_ptr<TQUELM_Simulation>();
        sim->SaveGIS = false;
        sim->InundMaps = true;  // the inundation classes of every step
        test::MessageRecorder messages;
        sim->ExecuteRun();
        EXPECT_FALSE(sim->UserStop);
        // Its salinity raster has no yearly rasters: each step asks, and a
        // run without a person goes on.
        EXPECT_EQ(messages.Shown.size(), 4u);
        return sim;
    };
    const auto with = run(true), without = run(false);
    ASSERT_TRUE(with && without);
    // Rows: the map as read, time zero, 2025, 2050, 2075, 2100.
    const auto& a = with->Summary[0];
    const auto& b = without->Summary[0];
    ASSERT_GE(a.size(), 6u);
    for (size_t row = 0; row < 3; ++row) EXPECT_EQ(a[row], b[row]) << "before 2050, row " << row;
    const size_t swamp = 3;  // the column of the swamp, after the rise
    EXPECT_GT(a[3][swamp], b[3][swamp]) << "the new dike keeps the northern swamp";

    const MapBoolean& classes = with->Inund_Arr;
    for (const int cls : {30, 120, 150})
        EXPECT_NE(std::count(classes.begin(), classes.end(), cls), 0) << "class " << cls << " in 2100";
    EXPECT_TRUE(with->FWFlows.at(0)->RetentionInitialized);
}

}  // namespace
}  // namespace quelm::sitegen
