/*
 * Checks which maps a simulation exports for a year, how it names them, and what it does when the
 * user halts or a GIF or document fails. The engine gets its pictures from a replaceable maker;
 * here the maker hands out fakes that note each request in a shared log, which the tests compare
 * once the export returns. Switches, planned failures and user answers have to be set before the
 * export, because the fakes read them while it runs. The last test drives a whole run instead of a
 * single step.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "engine/map_pictures.h"
#include "engine/simulation.h"
#include "support/map_cells.h"
#include "support/recording_messages.h"
#include "support/site_rasters.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::MessageRecorder;
using test::TempDir;

// What the engine asked of its pictures, in order.
struct PictureLog {
    // Compared member by member, so a test can match the whole sequence of drawings against a
    // literal list, order included.
    struct Drawn {
        int32_t Area;  // 0 the whole map; n output site n; -n raster output site n
        int Mode;
        bool Roads;
        friend bool operator==(const Drawn&, const Drawn&) = default;
    };
    std::vector<Drawn> Draws;
    std::vector<std::string> GIFs;      // the bases asked for
    std::vector<std::string> Captions;  // the document's captions
    std::vector<std::string> Stamps;
    int Waits = 0, NewDocuments = 0, Releases = 0;
    // The default -1 matches no drawing's index, so nothing is halted unless a test sets it.
    int HaltAtDraw = -1;           // the drawing (0-based) that the user halts
    // A positive count runs down to 0, after which calls succeed; a negative one is not counted
    // down, so -1 makes every call fail.
    int DocumentFailures = 0;      // document calls that fail before one succeeds
    bool GIFFails = false;
};

// Pictures that draw nothing and write an empty file for every GIF, as the
// real ones name them (so that the run record can describe them).
class FakePictures final : public RunMapPictures {
public:
    explicit FakePictures(PictureLog& log) : log_(log) {}
    bool Draw(int32_t OutSite, bool ROS, int Mode, bool Roads) override
    {
        // The number of drawings logged so far is the index of the one asked for now. A halted
        // drawing is not logged, so HaltAtDraw = 1 leaves exactly one entry.
        if (static_cast<int>(log_.Draws.size()) == log_.HaltAtDraw) return false;
        // The sign keeps output site 1 and raster output site 1 apart, since both arrive with the
        // same number.
        log_.Draws.push_back({ROS ? -OutSite : OutSite, Mode, Roads});
        return true;
    }
    std::string SaveGIF(const std::string& Base) override
    {
        // Thrown before the base is logged, so GIFs lists successful saves only.
        if (log_.GIFFails) throw QuelmError("Cannot save GIF file to " + Base + ".gif");
        log_.GIFs.push_back(Base);
        std::ofstream(Base + ".gif") << "GIF";
        return Base + ".gif";
    }
    // Returns the document's file name when this call starts a document and an empty string when
    // it adds to one already started. That lets the caller record a document once, however many
    // maps go into it.
    std::string AddToDocument(const std::string& Base, const std::string& Caption, const std::string& Stamp) override
    {
        // Failing before anything is logged makes the number of captions the number of maps that
        // reached the document.
        if (log_.DocumentFailures != 0) {
            if (log_.DocumentFailures > 0) --log_.DocumentFailures;
            throw QuelmError("The document is locked.");
        }
        log_.Captions.push_back(Caption);
        log_.Stamps.push_back(Stamp);
        if (started_) return "";
        started_ = true;
        std::ofstream(Base + ".docx") << "PK";
        return Base + ".docx";
    }
    // Clearing started_ makes the next AddToDocument create a file and return its name again.
    void NewDocument() override
    {
        ++log_.NewDocuments;
        started_ = false;
    }
    void ReleasePicture() override { ++log_.Releases; }
    // Counts the pause without sleeping, so the retry tests run at full speed.
    void Wait(std::chrono::milliseconds Time) override
    {
        EXPECT_EQ(Time.count(), 5000);
        ++log_.Waits;
    }

private:
    // A reference, because the engine receives the pictures as a unique_ptr while the tests read
    // the log, which has to outlive them.
    PictureLog& log_;
    bool started_ = false;
};

// Installs the fake pictures for the life of the object.
class ScopedFakePictures {
public:
    // The maker captures this, so the object must stay at its address while installed. Pictures
    // from repeated calls of the maker all write to the same Log.
    ScopedFakePictures()
    {
        previous_ = SetRunMapPicturesMaker(
            [this](TQUELM_Simulation&) { return std::make_unique<FakePictures>(Log); });
    }
    // Puts back the maker that was in place before, so one test's fakes do not leak into the next.
    ~ScopedFakePictures() { SetRunMapPicturesMaker(std::move(previous_)); }
    PictureLog Log;

private:
    RunMapPicturesMaker previous_;
};

// A simulation at year 2050 of the 1-meter scenario with an output site and a
// raster output site, its outputs named "out" in a folder of its own.
struct ExportFixture {
    // Declared first and so destroyed last: the folder object outlives the simulation whose
    // outputs go there.
    TempDir dir;
    TQUELM_Simulation sim{false};
    ScopedFakePictures pictures;
    MessageRecorder messages;

    ExportFixture()
    {
        test::SetReadGrid(sim, 4, 5, 30);
        sim.OutputFileN = dir.File("out");
        TOutputSite2& os = sim.Site.AddOutputSite();
        os.SaveRec = {0, 0, 2, 2};
        os.Description = "Marsh";
        // Called once the output site has its corners; tests that add another site call it again
        // before exporting.
        sim.ScaleCalcs();
        // MaxROS and the list of bounds are set together: one raster output site, one rectangle.
        sim.Site.MaxROS = 1;
        sim.Site.ROSBounds = {{0, 0, 1, 1}};
        sim.Display_Screen_Maps = true;
        // Together with the year, these settings give the "2050, 1 meter" part of the expected
        // names.
        sim.Running_Fixed = true;
        sim.FixedScen = 1;
        sim.ScenIter = 1;
        sim.Year = 2050;
    }
    PictureLog& Log() { return pictures.Log; }
    std::string Base() const { return dir.File("out"); }
};

using Drawn = PictureLog::Drawn;

TEST(MapExports, EveryChosenMapOfEveryAreaInOrder)
{
    struct Case {
        const char* what;
        bool salinity, accretion, simplified, connect, inund, roads, sav;
        int flows;
        bool salRaster;
        std::vector<Drawn> draws;
        std::vector<std::string> wholeCaptions;  // after the base name
    };
    // The last case switches everything on: 11 maps for the whole area and 10 for each of the two
    // sites, which get no road map. That makes 31 drawings and 31 captions, but 21 GIFs, as the
    // raster output site has none. The road map shares mode 2 with the first salinity map and
    // differs from it only in the Roads flag.
    const std::vector<Case> cases = {
        {"categories only", false, false, false, false, false, false, false, 0, false,
         {{0, 0, false}, {1, 0, false}, {-1, 0, false}},
         {""}},
        {"salinity without flows makes no salinity map", true, false, false, false, false, false, false, 0, false,
         {{0, 0, false}, {1, 0, false}, {-1, 0, false}},
         {""}},
        {"a salinity raster gives one salinity map", true, false, false, false, false, false, false, 1, true,
         {{0, 0, false}, {0, 2, false}, {1, 0, false}, {1, 2, false}, {-1, 0, false}, {-1, 2, false}},
         {"", "Salinity"}},
        {"every choice, the road map for the whole area only", true, true, true, true, true, true, true, 1, false,
         {{0, 0, false},  {0, 2, false},  {0, 3, false},  {0, 4, false},  {0, 5, false},  {0, 6, false},
          {0, 12, false}, {0, 13, false}, {0, 14, false}, {0, 2, true},   {0, 15, false}, {1, 0, false},
          {1, 2, false},  {1, 3, false},  {1, 4, false},  {1, 5, false},  {1, 6, false},  {1, 12, false},
          {1, 13, false}, {1, 14, false}, {1, 15, false}, {-1, 0, false}, {-1, 2, false}, {-1, 3, false},
          {-1, 4, false}, {-1, 5, false}, {-1, 6, false}, {-1, 12, false}, {-1, 13, false}, {-1, 14, false},
          {-1, 15, false}},
         {"", "Salinity", "Salinity MTL", "Salinity MHHW", "Salinity 30D", "Accretion", "Simplified Categ",
          "Connectivity", "Inundation Freq.", "Road Inundation Map", "Probability SAV"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each case, so that neither log entries nor switches carry over.
        ExportFixture f;
        f.sim.Maps_to_GIF = f.sim.Maps_to_MSWord = true;
        f.sim.SalinityMaps = c.salinity;
        f.sim.AccretionMaps = c.accretion;
        f.sim.VornsMaps = c.simplified;
        f.sim.ConnectMaps = c.connect;
        f.sim.InundMaps = c.inund;
        f.sim.RoadInundMaps = c.roads;
        f.sim.SAVMaps = c.sav;
        for (int i = 0; i < c.flows; ++i) f.sim.FWFlows.push_back(std::make_unique<TFWFlow>());
        if (c.salRaster) f.sim.SalFileN = f.dir.File("sal.asc");
        ASSERT_TRUE(f.sim.ExportStepMaps());
        EXPECT_EQ(f.Log().Draws, c.draws);

        // The whole area's maps, then the output site's with its description;
        // the raster output site's go into the document only.
        const std::string name = "out, 2050, 1 meter ";
        std::vector<std::string> gifs, captions;
        for (const std::string& label : c.wholeCaptions)
            if (label != "Road Inundation Map" || c.roads) gifs.push_back(f.Base() + ", 2050, 1 meter " + label);
        // The category map has an empty label, so its name keeps two spaces: "1 meter " + "" + "
        // Marsh" gives "1 meter  Marsh".
        for (const std::string& label : c.wholeCaptions)
            if (label != "Road Inundation Map")
                gifs.push_back(f.Base() + ", 2050, 1 meter " + label + " Marsh");
        for (const std::string& label : c.wholeCaptions) captions.push_back(name + label);
        for (const std::string& label : c.wholeCaptions)
            if (label != "Road Inundation Map") captions.push_back(name + label + " Marsh");
        for (const std::string& label : c.wholeCaptions)
            if (label != "Road Inundation Map") captions.push_back(name + label + " ROS 1");
        EXPECT_EQ(f.Log().GIFs, gifs);
        EXPECT_EQ(f.Log().Captions, captions);
        // Only the ending of a stamp is compared; the text before it is left open.
        for (const std::string& stamp : f.Log().Stamps) EXPECT_EQ(stamp.substr(stamp.size() - 3), "  ~");
        // One release for the whole export, not one per map or area.
        EXPECT_EQ(f.Log().Releases, 1);
    }
}

TEST(MapExports, GIFsOnlyLeaveTheDocumentAloneAndTheRasterOutputSitesOut)
{
    ExportFixture f;
    f.sim.Maps_to_GIF = true;
    ASSERT_TRUE(f.sim.ExportStepMaps());
    // A raster output site map would show up here as a third name ending in "ROS 1".
    EXPECT_EQ(f.Log().GIFs, (std::vector<std::string>{f.Base() + ", 2050, 1 meter ",
                                                      f.Base() + ", 2050, 1 meter  Marsh"}));
    EXPECT_TRUE(f.Log().Captions.empty());
}

TEST(MapExports, NothingWithoutScreenMapsOrWithoutAMapOutput)
{
    // First both outputs are on but the screen maps off, then the reverse. Having nothing to
    // export still returns true, since false means the run should stop.
    for (const auto& [screen, gif, word] : {std::tuple{false, true, true}, std::tuple{true, false, false}}) {
        ExportFixture f;
        f.sim.Display_Screen_Maps = screen;
        f.sim.Maps_to_GIF = gif;
        f.sim.Maps_to_MSWord = word;
        ASSERT_TRUE(f.sim.ExportStepMaps());
        EXPECT_TRUE(f.Log().Draws.empty());
    }
}

TEST(MapExports, AHaltWhileAnOutputSiteIsDrawnStopsTheExportAndTheRun)
{
    ExportFixture f;
    // A copy, not a reference, so it stays valid even if adding a site moves the stored ones.
    const TOutputSite2 first = f.sim.Site.OutputSite(0);
    f.sim.Site.AddOutputSite() = first;
    f.sim.ScaleCalcs();
    f.sim.Maps_to_GIF = true;
    f.Log().HaltAtDraw = 1;  // the first output site
    EXPECT_FALSE(f.sim.ExportStepMaps());
    // The whole area was finished, GIF included, before the halt; the second output site adds
    // nothing.
    EXPECT_EQ(f.Log().Draws, (std::vector<Drawn>{{0, 0, false}}));
    EXPECT_EQ(f.Log().GIFs.size(), 1u);
}

TEST(MapExports, InvalidOutputSitesStopTheExportAfterTheWholeArea)
{
    ExportFixture f;
    f.sim.Site.AddOutputSite().Description = "not drawn";  // corners of -99
    f.sim.ScaleCalcs();
    f.sim.Maps_to_GIF = true;
    EXPECT_FALSE(f.sim.ExportStepMaps());
    // The fixture's valid site is missing too: one invalid site keeps all of them from being
    // drawn.
    EXPECT_EQ(f.Log().Draws, (std::vector<Drawn>{{0, 0, false}}));
}

TEST(MapExports, UserTextInGIFNamesCannotReachAnotherFolder)
{
    ExportFixture f;
    f.sim.Maps_to_GIF = f.sim.Maps_to_MSWord = true;
    f.sim.Site.OutputSite(0).Description = "North/South: \"A\" <1>|*?\\";
    ASSERT_TRUE(f.sim.ExportStepMaps());
    ASSERT_EQ(f.Log().GIFs.size(), 2u);
    EXPECT_EQ(f.Log().GIFs[1], f.Base() + ", 2050, 1 meter  North_South_ _A_ _1_____");
    // The caption keeps the site's own text.
    EXPECT_EQ(f.Log().Captions[1], "out, 2050, 1 meter  North/South: \"A\" <1>|*?\\");
    EXPECT_EQ(FileNameSafe("plain name, 2050"), "plain name, 2050");
}

TEST(MapExports, TheRunRecordNamesEveryGIFAndTheDocumentOfAPlainRunOnly)
{
    for (const bool uncertainty : {false, true}) {
        ExportFixture f;
        f.sim.Maps_to_GIF = f.sim.Maps_to_MSWord = true;
        f.sim.RunUncertainty = uncertainty;
        f.sim.RunRecordFileName = f.dir.File("record.txt");
        test::WriteFileBytes(f.sim.RunRecordFileName, "header\r\n");
        ASSERT_TRUE(f.sim.ExportStepMaps());
        const std::string record = test::ReadFileBytes(f.sim.RunRecordFileName);
        // Counts occurrences of the text, moving on one character after each match.
        const auto lines = [&](const std::string& what) {
            size_t n = 0;
            for (size_t at = record.find(what); at != std::string::npos; at = record.find(what, at + 1)) ++n;
            return n;
        };
        // Two GIFs, for the whole area and the output site. The three document maps below give a
        // single line, because only the first AddToDocument returns a name.
        EXPECT_EQ(lines("\"GIF Written:\""), uncertainty ? 0u : 2u);
        EXPECT_EQ(lines("\"Word Document Written:\""), uncertainty ? 0u : 1u);
        if (!uncertainty) {
            // The document's name carries no year, unlike the GIFs' names.
            EXPECT_NE(record.find(f.Base() + " Maps.docx"), std::string::npos);
        }
    }
}

TEST(MapExports, ADocumentFailureIsTriedAgainThreeTimesFiveSecondsApart)
{
    ExportFixture f;
    f.sim.Maps_to_MSWord = true;
    // The first map fails three times with a wait after each, then succeeds on the fourth attempt,
    // so no question reaches the user.
    f.Log().DocumentFailures = 3;
    ASSERT_TRUE(f.sim.ExportStepMaps());
    EXPECT_EQ(f.Log().Waits, 3);
    EXPECT_TRUE(f.messages.Shown.empty());
    EXPECT_EQ(f.Log().Captions.size(), 3u);  // every map made it
}

TEST(MapExports, ALastingDocumentFailureAsksTheUser)
{
    const std::string retry = "Runtime Error copying map to Microsoft Word for year 2050.  Retry writing map to Word?";
    const std::string fresh = "Cannot contact old word document in multiple attempts.  Open New Word document?";
    {
        // No: the map is skipped and the next one tried afresh.
        ExportFixture f;
        f.sim.Maps_to_MSWord = true;
        // The first attempt and its three retries use up all four failures, and then the user is
        // asked. No drops that map, and the remaining two of three succeed at once.
        f.Log().DocumentFailures = 4;
        f.messages.Answers = {MsgAnswer::No};
        ASSERT_TRUE(f.sim.ExportStepMaps());
        EXPECT_EQ(f.Log().Waits, 3);
        ASSERT_EQ(f.messages.Shown.size(), 1u);
        EXPECT_EQ(f.messages.Shown[0].Text, retry);
        EXPECT_EQ(f.Log().Captions.size(), 2u);
    }
    {
        // Yes twice: from the fifth attempt on, a new document is offered.
        ExportFixture f;
        f.sim.Maps_to_MSWord = true;
        // Attempts one to four fail and bring the first question; Yes leads to attempt five, which
        // fails and brings the second. Yes again brings the offer of a new document, and attempt
        // six succeeds there, so no map is lost.
        f.Log().DocumentFailures = 5;
        f.messages.Answers = {MsgAnswer::Yes, MsgAnswer::Yes, MsgAnswer::Yes};
        ASSERT_TRUE(f.sim.ExportStepMaps());
        ASSERT_EQ(f.messages.Shown.size(), 3u);
        EXPECT_EQ(f.messages.Shown[0].Text, retry);
        EXPECT_EQ(f.messages.Shown[1].Text, retry);
        EXPECT_EQ(f.messages.Shown[2].Text, fresh);
        EXPECT_EQ(f.Log().NewDocuments, 1);
        EXPECT_EQ(f.Log().Captions.size(), 3u);
    }
}

TEST(MapExports, WithGIFsOnAFailureGoesToTheRun)
{
    for (const bool gifFails : {true, false}) {
        ExportFixture f;
        f.sim.Maps_to_GIF = f.sim.Maps_to_MSWord = true;
        f.Log().GIFFails = gifFails;
        // Each round has one kind of failure: the GIF alone, or a document that fails on every
        // call. With GIFs on, even the document failure is thrown at once, without the waits and
        // questions of a document-only export.
        f.Log().DocumentFailures = gifFails ? 0 : -1;
        EXPECT_THROW(f.sim.ExportStepMaps(), QuelmError);
        EXPECT_EQ(f.Log().Waits, 0);
    }
}

TEST(MapExports, WithoutARendererTheRunRecordSaysSoOnce)
{
    ExportFixture f;
    // An empty maker means no pictures can be made. The fixture's own maker is kept and put back
    // after the two exports.
    const RunMapPicturesMaker previous = SetRunMapPicturesMaker({});
    f.sim.Maps_to_GIF = true;
    f.sim.RunRecordFileName = f.dir.File("record.txt");
    test::WriteFileBytes(f.sim.RunRecordFileName, "");
    EXPECT_TRUE(f.sim.ExportStepMaps());
    EXPECT_TRUE(f.sim.ExportStepMaps());
    SetRunMapPicturesMaker(previous);
    const std::string record = test::ReadFileBytes(f.sim.RunRecordFileName);
    // Needed before the next check: if the text were absent, find and rfind would both return npos
    // and compare equal.
    EXPECT_NE(record.find("were not made"), std::string::npos);
    EXPECT_EQ(record.find("were not made"), record.rfind("were not made"));
}

// A run of the 1-meter scenario on a small map: the maps of the initial
// condition, of time zero and of every step, named after their years.
TEST(MapExports, ARunExportsTheInitialConditionTimeZeroAndEveryStep)
{
    test::MapCells map(3, 4, 30);
    ScopedFakePictures pictures;
    MessageRecorder messages;
    TQUELM_Simulation& sim = map.sim;
    sim.OutputFileN = map.dir.File("bay");
    sim.Site.GlobalSite.NWI_Photo_Date = 2010;
    sim.Site.GlobalSite.DEM_date = 2010;
    sim.QA_Tools = false;
    sim.Complete_RunRec = false;
    // One fixed scenario and one protection choice are left on, so the run goes through the years
    // once and the list holds a single series.
    sim.IPCC_Scenarios.fill(false);
    sim.Prot_To_Run = {true, false, false};
    sim.Fixed_Scenarios[0] = true;
    sim.TimeStep = 50;
    sim.MaxYear = 2100;
    sim.Display_Screen_Maps = true;
    sim.Maps_to_GIF = true;
    sim.ExecuteRun();
    ASSERT_FALSE(sim.UserStop);
    std::vector<std::string> names;
    // Drops the folder, which differs from run to run, and keeps the name.
    for (const std::string& base : pictures.Log.GIFs) names.push_back(std::filesystem::path(base).filename());
    // The first step goes to 2025, the next ones 50 years on, the last to 2100.
    EXPECT_EQ(names, (std::vector<std::string>{"bay, Initial Condition ", "bay, 2010, 1 meter ",
                                               "bay, 2025, 1 meter ", "bay, 2075, 1 meter ",
                                               "bay, 2100, 1 meter "}));
}

}  // namespace
}  // namespace quelm
