/*
 * Exercises storing and loading of a simulation in its text and binary forms, the refusal of
 * unusable input, and the rules for input paths and GIS years. Helpers fill a simulation with
 * values unlike its defaults, store it through the stream overload of Save and load it back, so
 * two stored copies can be compared byte for byte. Tests about names, extensions or folders use
 * the file overloads inside a temporary directory. Load by name answers a refusal with a shown
 * message and a null result, so a MessageRecorder must exist before the call. The working folder
 * and DRIVE_EXTERNALLY outlive a test, so tests reset them.
 */
#include "engine/simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "core/errors.h"
#include "core/item_stream.h"
#include "support/record_streams.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::MessageRecorder;
using test::ReadFileBytes;
using test::TempDir;
using test::TextLines;
using test::WriteFileBytes;

// Everything the simulation file stores, away from its defaults.
void MakeNonDefault(TQUELM_Simulation& s)
{
    // An item left at its default would round-trip even if it were never stored, so a value added
    // to the file needs a line in this function to be covered by the round-trip test.
    s.SimName = "Bay study";
    s.Descrip = "every item changed";
    s.Site.AddSubSite().Description = "North marsh";
    s.WindRose[0][0] = 1.5;
    s.WindRose[15][6] = 2.25;
    s.FWFlows.push_back(std::make_unique<TFWFlow>());
    s.FWFlows[0]->Name = "River";
    s.SalRules.Rules.emplace_back();
    s.SalRules.Rules[0].FromCat = 3;
    s.SalRules.Rules[0].ToCat = 5;
    s.RoadsInf.push_back(std::make_unique<TRoadInfrastructure>(&s));
    s.RoadsInf[0]->RoadData.emplace_back();
    s.RoadsInf[0]->RoadData[0].LineLength = 12;
    s.PointInf.push_back(std::make_unique<TPointInfrastructure>(&s));
    s.TimeSerSLRs.emplace_back();
    s.TimeSerSLRs[0].SLRArr.push_back({2050, 0.4});
    s.TimeStep = 10;
    s.MaxYear = 2150;
    s.RunSpecificYears = true;
    s.YearsString = "2030, 2070";
    s.RunUncertainty = true;
    s.RunSensitivity = true;
    // These arrays also turn off the flags that a new simulation has on, so a loader that merely
    // kept the defaults would be noticed.
    s.IPCC_Scenarios = {false, true, false, true, false, true};
    s.IPCC_Estimates = {true, false, false};
    s.Fixed_Scenarios[2] = s.Fixed_Scenarios[10] = true;
    s.Prot_To_Run = {false, true, true};
    s.RunCustomSLR = true;
    s.CustomSLRArray = {0.5, 1.25};
    // These switches start out false and the next group starts out true; each is flipped, so a
    // switch belongs in the list opposite to its default.
    for (bool* b : {&s.Make_Data_File, &s.Maps_to_MSWord, &s.Maps_to_GIF, &s.SalinityMaps, &s.AccretionMaps,
                    &s.VornsMaps, &s.SAVMaps, &s.ConnectMaps, &s.InundMaps, &s.RoadInundMaps, &s.SaveGIS,
                    &s.SaveElevsGIS, &s.SaveElevGISMTL, &s.SaveSalinityGIS, &s.SaveInundGIS, &s.SaveBinaryGIS,
                    &s.SaveROSArea, &s.BatchMode, &s.CheckConnectivity, &s.UseBruun, &s.UseFloodForest,
                    &s.UseFloodDevDryLand, &s.SaveMapsToDisk})
        *b = true;
    for (bool* b : {&s.Display_Screen_Maps, &s.QA_Tools, &s.RunFirstYear, &s.Complete_RunRec, &s.UseSoilSaturation,
                    &s.LoadBlankIfNoElev, &s.MakeNewDiskMap, &s.IncludeDikes, &s.ClassicDike})
        *b = false;
    s.ConnectMinElev = 2;
    s.ConnectNearEight = 1;
    s.InitZoomFactor = 0.5;
    // Numbering gives every name its own text, from input0.asc to input13.asc. With equal names, a
    // loader that read two of them in the wrong order would go unnoticed.
    int k = 0;
    for (std::string* f : {&s.BatchFileN, &s.ElevFileN, &s.NWIFileN, &s.OutputFileN, &s.SLPFileN, &s.IMPFileN,
                           &s.ROSFileN, &s.DikFileN, &s.StormFileN, &s.VDFileN, &s.UpliftFileN, &s.SalFileN,
                           &s.OldRoadFileN, &s.D2MFileN})
        *f = "input" + std::to_string(k++) + ".asc";
    s.OptimizeLevel = 2;
    s.NumMMEntries = 123456;
    // Eight different values show up a swap inside the block. The text form does not carry this
    // block, which the tests use to tell the two forms apart.
    s.SAVParams = {1, 2, 3, 4, 5, 6, 7, 8};
    s.GISOptions = {false, "2050, 2100"};
    s.UncertSetup->PctToVary = 25;
    s.ROS_Resize = 5;
    s.RescaleMap = 3;
}

// Stores through the stream overload, so no file is named and Changed keeps its value. The bytes
// serve both as input for FromBinary and as a fingerprint of everything the binary form holds.
std::vector<uint8_t> BinaryBody(TQUELM_Simulation& s)
{
    return test::StoreBinary([&](TStream* ts) { s.Save(ts); });
}

// The expectation on LoadBinary's result is not fatal, so the function still returns after a
// failure and the pointer may be null.
std::unique_ptr<TQUELM_Simulation> FromBinary(const std::vector<uint8_t>& bytes)
{
    std::unique_ptr<TQUELM_Simulation> s;
    EXPECT_EQ(test::LoadBinary(bytes, [&](TStream* ts) { s = TQUELM_Simulation::Load(ts); }), 0);
    return s;
}

// Pins the values of a fresh simulation for both category sets, 24 categories or 28 for
// California. MakeNonDefault depends on these: when a default changes, check that its value there
// still differs.
TEST(Simulation, NewSimulationsHaveTheirDefaults)
{
    for (const bool california : {false, true}) {
        SCOPED_TRACE(california);
        TQUELM_Simulation s(california);
        EXPECT_EQ(s.Categories.NCats(), california ? 28 : 24);
        EXPECT_EQ(s.Categories.AreCalifornia(), california);
        // Together with the count on the next line this proves that A1B is the one scenario
        // switched on, without naming the others. The estimates are checked the same way.
        EXPECT_TRUE(s.IPCC_Scenarios[Scen_A1B]);
        EXPECT_EQ(std::count(s.IPCC_Scenarios.begin(), s.IPCC_Scenarios.end(), true), 1);
        EXPECT_TRUE(s.IPCC_Estimates[Est_Max]);
        EXPECT_EQ(std::count(s.IPCC_Estimates.begin(), s.IPCC_Estimates.end(), true), 1);
        // The extra parentheses are needed because the preprocessor does not treat braces as
        // grouping and would split the macro's arguments at the commas inside them.
        EXPECT_EQ(s.Prot_To_Run, (std::array<bool, 3>{true, false, false}));
        EXPECT_EQ(std::count(s.Fixed_Scenarios.begin(), s.Fixed_Scenarios.end(), true), 0);
        EXPECT_EQ(s.TimeStep, 25);
        EXPECT_EQ(s.MaxYear, 2100);
        EXPECT_EQ(s.NTimeSteps, 1);
        EXPECT_TRUE(s.Changed && s.Display_Screen_Maps && s.QA_Tools && s.RunFirstYear && s.Complete_RunRec);
        EXPECT_TRUE(s.MakeNewDiskMap && s.IncludeDikes && s.ClassicDike && s.UseSoilSaturation && s.LoadBlankIfNoElev);
        EXPECT_FALSE(s.UseBruun || s.SaveGIS || s.BatchMode || s.RunCustomSLR || s.Init_ElevStats);
        EXPECT_EQ(s.InitZoomFactor, 1.0);
        EXPECT_EQ(s.OptimizeLevel, 1);
        EXPECT_EQ(s.SAV_KM, -9999);
        EXPECT_EQ(s.ROS_Resize, 3);
        EXPECT_EQ(s.RescaleMap, 1);
        EXPECT_EQ(s.NumMMEntries, 0);
        EXPECT_EQ(s.SAVParams, SAVParamsRec{});
        EXPECT_EQ(s.ElevGridColors, ElevationColors);
        EXPECT_TRUE(s.GISOptions.WriteEachYear);
        EXPECT_EQ(s.GISOptions.Years, " 2100");
        // Adding the five list sizes gives one check that a new simulation starts without flows,
        // roads, points, time series or custom sea level entries.
        EXPECT_EQ(s.NumFwFlows() + s.NRoadInf() + s.NPointInf() + s.NTimeSerSLR() + s.N_CustomSLR(), 0);
    }
}

TEST(Simulation, EveryItemRoundTripsInBothForms)
{
    TQUELM_Simulation s(false);
    MakeNonDefault(s);
    const auto bytes = BinaryBody(s);
    const auto back = FromBinary(bytes);
    ASSERT_TRUE(back);
    // Storing the loaded copy again and comparing bytes covers each stored item without listing
    // it. An item that was written but not read back would return to its default and change the
    // bytes.
    EXPECT_EQ(BinaryBody(*back), bytes);
    EXPECT_EQ(back->SAVParams, (SAVParamsRec{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(back->OptimizeLevel, 2);
    // A simulation fresh from a stream has no unsaved edits, although a newly constructed one
    // starts with Changed set.
    EXPECT_FALSE(back->Changed);

    TempDir dir;
    const std::string text = test::StoreText(dir, [&](TStream* ts) { s.Save(ts); });
    std::unique_ptr<TQUELM_Simulation> fromText;
    ASSERT_TRUE(test::LoadText(dir, text, [&](TStream* ts) { fromText = TQUELM_Simulation::Load(ts); }));
    EXPECT_EQ(test::StoreText(dir, [&](TStream* ts) { fromText->Save(ts); }), text);
    // The text form holds everything but the binary-only blocks.
    EXPECT_EQ(fromText->SAVParams, SAVParamsRec{});
    // Once this block is copied over, the binary forms must match exactly, which proves that the
    // trip through text lost nothing else that the binary form stores.
    fromText->SAVParams = s.SAVParams;
    EXPECT_EQ(BinaryBody(*fromText), bytes);
}

// Switches on a single flag per case and looks for it in both forms. A round trip alone cannot
// catch a reordering made in Save and Load alike, which would make existing files load with the
// wrong flags.
TEST(Simulation, ScenarioFlagsKeepTheirOrderInEachForm)
{
    TempDir dir;
    struct FlagCase {
        // Returns the flag's address inside whichever simulation is passed, so the same case can
        // set it before the save and read it in the loaded copy. Lambdas without captures convert
        // to this pointer type.
        bool* (*flag)(TQUELM_Simulation&);
        const char* textKey;
        size_t binaryOffset;  // within the 23-byte block
    };
    // The offsets follow from the block's layout: 11 fixed scenarios at 0 to 10, six IPCC
    // scenarios at 11 to 16, three estimates at 17 to 19 and three protection flags at 20 to 22,
    // which makes 23 bytes.
    const FlagCase cases[] = {
        {[](TQUELM_Simulation& s) { return &s.IPCC_Scenarios[Scen_A1B]; }, "Scen_A1B", 11},
        {[](TQUELM_Simulation& s) { return &s.Fixed_Scenarios[0]; }, "Fix1.0M", 0},
        {[](TQUELM_Simulation& s) { return &s.Prot_To_Run[ProtAll]; }, "Prot_To_Run[ProtAll]", 22},
        {[](TQUELM_Simulation& s) { return &s.IPCC_Estimates[Est_Max]; }, "Est_Max", 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.textKey);
        TQUELM_Simulation s(false);
        // A new simulation has one flag on in each of these three arrays. They are cleared so that
        // the case's own flag is the only one set; the fixed scenarios already start out false.
        s.IPCC_Scenarios.fill(false);
        s.IPCC_Estimates.fill(false);
        s.Prot_To_Run.fill(false);
        *c.flag(s) = true;

        const auto lines = TextLines(test::StoreText(dir, [&](TStream* ts) { s.Save(ts); }));
        // The 23 flag lines come straight after this one, so it serves as the anchor. It reads
        // FALSE because the simulation keeps the default here.
        const auto first = std::find(lines.begin(), lines.end(), "RunSensitivity:FALSE");
        ASSERT_NE(first, lines.end());
        for (int k = 1; k <= 23; ++k) {
            const std::string& l = *(first + k);
            // Both sides must agree: the value is TRUE exactly when the line has the case's key.
            // For Est_Max, "Est_Max:TRUE" gives true on both sides and "Scen_A1B:FALSE" gives
            // false on both. The added colon stops a longer key with the same beginning from
            // matching.
            EXPECT_EQ(l.substr(l.find(':') + 1) == "TRUE", l.rfind(std::string(c.textKey) + ":", 0) == 0) << l;
        }

        // In binary form the block follows the two analysis switches.
        TQUELM_Simulation none(false);
        // The baseline has the same flags cleared, so the two stored bodies can differ only where
        // the case's flag is kept.
        none.IPCC_Scenarios.fill(false);
        none.IPCC_Estimates.fill(false);
        none.Prot_To_Run.fill(false);
        const auto with = BinaryBody(s), without = BinaryBody(none);
        ASSERT_EQ(with.size(), without.size());
        std::vector<size_t> differ;
        for (size_t i = 0; i < with.size(); ++i)
            if (with[i] != without[i]) differ.push_back(i);
        ASSERT_EQ(differ.size(), 1u);
        // Works back from the differing byte to the start of the block. If Est_Max differs at byte
        // 119, for example, the block starts at 119 - 19 = 100.
        const size_t blockStart = differ[0] - c.binaryOffset;
        // the other test cases put their flag into the same block
        EXPECT_EQ(with[differ[0]], 1);
        EXPECT_EQ(without[blockStart + 11 + Scen_A1B], 0);
        const auto back = FromBinary(with);
        EXPECT_TRUE(*c.flag(*back));
    }
}

// A text parameter file of version v: the items of a new simulation with the
// version line replaced (and, for 6.965, without the two items that follow it).
std::string TextFileOfVersion(const TempDir& dir, const std::string& versionText, bool withStatsItems)
{
    TQUELM_Simulation s(false);
    auto lines = TextLines(test::StoreText(dir, [&](TStream* ts) { s.Save(ts); }));
    // The version stands on the first line and again on the closing CheckSum line, so both are
    // replaced with the same text.
    lines.front() = "ReadVersionNum:" + versionText;
    lines.back() = "CheckSum:" + versionText;
    // The end of the erased range is exclusive: indexes 1 and 2 go, and the line at index 3 moves
    // up to follow the version.
    if (!withStatsItems) lines.erase(lines.begin() + 1, lines.begin() + 3);
    return test::JoinLines(lines);
}

TEST(Simulation, VersionBoundaries)
{
    TempDir dir;
    struct VersionCase {
        const char* text;
        bool statsItems;
        // Null means that the file must load; otherwise this is the exact text of the one message
        // shown.
        const char* refusal;
    };
    // The values sit right at the limits: 6.991 loads and the next step in the last written digit
    // is refused, though the message rounds both to 6.991. Just under 6.965 is too old.
    // Not-a-number needs its own refusal because every ordering comparison with it is false, so
    // neither limit would stop it; the second spelling adds leading blanks and mixed case.
    const VersionCase cases[] = {
        {" 6.99100000000000E+0000", true, nullptr},
        {" 6.99100000000001E+0000", true,
         "Load Simulation Error: File Version Number (6.991) is Greater than Executable Version Number (6.991).  "
         "Please update your version of QUELM."},
        {" 7.00000000000000E+0000", true,
         "Load Simulation Error: File Version Number (7) is Greater than Executable Version Number (6.991).  "
         "Please update your version of QUELM."},
        {" 6.96499999999999E+0000", false,
         "Load Simulation Error: Cannot yet read QUELM 6.6 files or before (Pre California Version: file-version "
         "numbers prior to 6.97.)"},
        {"nan", true,
         "Load Simulation Error: File Version Number (nan) is not a number: the file is not a QUELM simulation, or it "
         "is corrupted."},
        {"                    Nan", false,
         "Load Simulation Error: File Version Number (nan) is not a number: the file is not a QUELM simulation, or it "
         "is corrupted."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string fn = dir.File("version.TXT");
        WriteFileBytes(fn, TextFileOfVersion(dir, c.text, c.statsItems));
        MessageRecorder messages;
        const auto s = TQUELM_Simulation::Load(fn);
        if (c.refusal) {
            EXPECT_FALSE(s);
            ASSERT_EQ(messages.Shown.size(), 1u);
            EXPECT_EQ(messages.Shown[0].Text, c.refusal);
        } else {
            ASSERT_TRUE(s) << (messages.Shown.empty() ? "" : messages.Shown[0].Text);
            EXPECT_TRUE(messages.Shown.empty());
            EXPECT_FALSE(s->Init_ElevStats);
            EXPECT_EQ(s->NElevStats, 0);
        }
    }

    // A file of exactly 6.965 is accepted and has no items 2 and 3: its
    // categories follow the version line at once. (This fixture carries the
    // later category items too, so its load stops further on, inside the
    // categories.)
    const std::string fn = dir.File("old.txt");
    WriteFileBytes(fn, TextFileOfVersion(dir, " 6.96500000000000E+0000", false));
    MessageRecorder messages;
    EXPECT_FALSE(TQUELM_Simulation::Load(fn));
    ASSERT_FALSE(messages.Shown.empty());
    const std::string& why = messages.Shown.back().Text;
    EXPECT_EQ(why.rfind("Load Simulation Error: ", 0), 0u) << why;
    EXPECT_EQ(why.find("Version"), std::string::npos) << why;
    EXPECT_EQ(why.find("Cannot yet read"), std::string::npos) << why;
    EXPECT_EQ(why.find("Init_ElevStats"), std::string::npos) << why;
    EXPECT_EQ(why.find("Line 2 "), std::string::npos) << why;
}

TEST(Simulation, FileFormIsChosenByTheExtension)
{
    TempDir dir;
    // The California set is used so that the count of 28 after loading shows that the categories
    // came from the file and not from the smaller default set.
    TQUELM_Simulation s(true);
    MakeNonDefault(s);
    for (const char* name : {"a.txt", "b.TXT", "c.Txt", "d.QUELM6", "e.bak", "f"}) {
        SCOPED_TRACE(name);
        const std::string fn = dir.File(name);
        // Set again on each pass because the save to a file clears it; otherwise only the first
        // pass would test that.
        s.Changed = true;
        s.Save(fn);
        EXPECT_FALSE(s.Changed);
        EXPECT_EQ(s.FileN, fn);
        // The form is judged by the file's content: a text file opens with its version key. Only
        // the three spellings of .txt may give text; other extensions, or none, give binary.
        const bool text = ReadFileBytes(fn).rfind("ReadVersionNum:", 0) == 0;
        EXPECT_EQ(text, std::string(name).find(".t") != std::string::npos ||
                            std::string(name).find(".T") != std::string::npos);
        const auto back = TQUELM_Simulation::Load(fn);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->FileN, fn);
        EXPECT_EQ(back->Categories.NCats(), 28);
        // The SAV parameters come back equal from a binary file and unequal from a text file, so
        // this also shows that Load picked the matching form.
        EXPECT_EQ(back->SAVParams == s.SAVParams, !text);
    }
}

TEST(Simulation, ExecuteImmediatelyIsReadIntoTheFlagAndAlwaysWrittenFalse)
{
    TempDir dir;
    TQUELM_Simulation s(false);
    auto lines = TextLines(test::StoreText(dir, [&](TStream* ts) { s.Save(ts); }));
    auto it = std::find(lines.begin(), lines.end(), "ExecuteImmediately:FALSE");
    ASSERT_NE(it, lines.end());
    *it = "ExecuteImmediately:TRUE";
    const std::string fn = dir.File("run.txt");
    WriteFileBytes(fn, test::JoinLines(lines));
    // The flag belongs to no simulation and keeps its value between tests. Clearing it first means
    // that TRUE can come only from the file, and it is cleared again after the check.
    DRIVE_EXTERNALLY = false;
    const auto loaded = TQUELM_Simulation::Load(fn);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(DRIVE_EXTERNALLY);
    DRIVE_EXTERNALLY = false;
    const std::string again = dir.File("again.txt");
    loaded->Save(again);
    const auto saved = TextLines(ReadFileBytes(again));
    EXPECT_NE(std::find(saved.begin(), saved.end(), "ExecuteImmediately:FALSE"), saved.end());
}

// An extra byte shifts everything after it, so later items are read from the wrong positions. Load
// must notice this wherever the shift begins, by returning null or by showing a message.
TEST(Simulation, AByteInsertedMidBodyIsDetected)
{
    TQUELM_Simulation s(false);
    MakeNonDefault(s);
    const auto bytes = BinaryBody(s);
    TempDir dir;
    int detected = 0, tried = 0;
    // Spreads the insertions over the body. With 2300 bytes the step is 100 and the positions are
    // 64, 164 and so on to 2264, 23 in all. The body must hold at least 23 bytes, or the step
    // would be 0 and the loop would not end.
    for (size_t at = 64; at < bytes.size(); at += bytes.size() / 23) {
        auto damaged = bytes;
        damaged.insert(damaged.begin() + static_cast<long>(at), uint8_t{0x5A});
        const std::string fn = dir.File("damaged.QUELM6");
        WriteFileBytes(fn, std::string(damaged.begin(), damaged.end()));
        MessageRecorder messages;
        const auto back = TQUELM_Simulation::Load(fn);
        ++tried;
        if (!back || !messages.Shown.empty()) ++detected;
    }
    EXPECT_EQ(detected, tried);
}

TEST(Simulation, AFailedSaveLeavesThePreviousFileAsItWas)
{
    TempDir dir;
    const std::string fn = dir.File("study.QUELM6");
    TQUELM_Simulation s(false);
    s.Save(fn);
    const std::string before = ReadFileBytes(fn);
    s.Descrip = std::string(10000, 'x');  // more than a file can hold: fails mid-body
    s.Changed = true;
    // The file overload of Save throws on failure, unlike Load by name, which shows a message and
    // returns null. FAIL covers the case where nothing is thrown.
    try {
        s.Save(fn);
        FAIL() << "saved";
    } catch (const QuelmError& e) {
        EXPECT_NE(std::string(e.what()).find("is as it was before"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFileBytes(fn), before);
    // The edit never reached the disk, so the simulation must still count as having unsaved
    // changes.
    EXPECT_TRUE(s.Changed);
    // The folder must hold one entry, the earlier study file; a partly written file left beside it
    // would make the count 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file left";

    // A folder that cannot be written.
    TQUELM_Simulation t(false);
    // On Linux, ordinary files cannot be created under /proc, even by root, so this fails whatever
    // rights the tests run with.
    EXPECT_THROW(t.Save("/proc/study.QUELM6"), QuelmError);
    // The name is not taken over from a failed save, so the simulation does not claim a file that
    // was never written.
    EXPECT_TRUE(t.FileN.empty());
}

// Storing to a stream leaves Changed alone, while saving to a named file clears it. A copy taken
// in memory therefore cannot hide unsaved edits.
TEST(Simulation, SnapshotsDoNotClearChanged)
{
    TQUELM_Simulation s(false);
    s.Changed = true;
    BinaryBody(s);
    EXPECT_TRUE(s.Changed);
}

TEST(Simulation, RelativeInputNamesResolveAgainstTheSimulationFolder)
{
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "runs");
    const std::string fn = (dir.Path() / "runs" / "bay.QUELM6").string();
    // The simulation is saved and loaded by name because relative inputs are resolved against the
    // folder in FileN, not the working folder.
    TQUELM_Simulation(false).Save(fn);
    const auto s = TQUELM_Simulation::Load(fn);
    ASSERT_TRUE(s);
    const std::string runs = (dir.Path() / "runs").string();
    EXPECT_EQ(s->ResolvePath("dem.asc"), runs + "/dem.asc");
    // Backslashes count as separators on this platform too, and the parent step is folded away:
    // runs/../dem.asc becomes dem.asc in the folder above.
    EXPECT_EQ(s->ResolvePath("..\\dem.asc"), dir.Path().string() + "/dem.asc");
    EXPECT_EQ(s->ResolvePath("maps\\nwi.asc"), runs + "/maps/nwi.asc");
    EXPECT_EQ(s->ResolvePath("/data/x.asc"), "/data/x.asc");
    EXPECT_EQ(s->ResolvePath(""), "");
}

// A simulation named by a relative path keeps an absolute name: the run record
// and the recent files built from it stay right whatever the working folder.
TEST(Simulation, ARelativeNameBecomesAbsoluteWhenLoadedOrSaved)
{
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "runs");
    // The working folder belongs to the whole process. It is put back before the first check,
    // since a failing ASSERT returns at once and would leave later tests in the temporary folder.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    TQUELM_Simulation saved(false);
    // The needless "./" checks that the name is tidied as well as made absolute: FileN must end in
    // runs/bay.txt.
    saved.Save("runs/./bay.txt");
    const auto s = TQUELM_Simulation::Load("runs/bay.txt");
    std::filesystem::current_path(before);
    const std::string absolute = (dir.Path() / "runs" / "bay.txt").string();
    EXPECT_EQ(saved.FileN, absolute);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->FileN, absolute);
    // Resolving the simulation's own name must change nothing. Had FileN stayed relative, the
    // folder would be added twice, as in runs/runs/bay.txt.
    EXPECT_EQ(s->ResolvePath(s->FileN), absolute);
    EXPECT_EQ(s->ResolvePath("dem.asc"), (dir.Path() / "runs" / "dem.asc").string());
}

// What cannot be read as a file says why, whatever item was being read.
TEST(Simulation, AFolderNamedAsASimulationSaysWhy)
{
    TempDir dir;
    // One name for each form, so that both the text and the binary reader have to report the
    // cause.
    for (const char* name : {"folder.txt", "folder.QUELM6"}) {
        SCOPED_TRACE(name);
        std::filesystem::create_directory(dir.File(name));
        MessageRecorder messages;
        EXPECT_FALSE(TQUELM_Simulation::Load(dir.File(name)));
        ASSERT_EQ(messages.Shown.size(), 1u);
        // This is the system's own wording for the error met when a directory is read as a file.
        // The message must also carry the path, so the user can tell which name was wrong.
        EXPECT_NE(messages.Shown[0].Text.find("Is a directory"), std::string::npos) << messages.Shown[0].Text;
        EXPECT_NE(messages.Shown[0].Text.find(dir.File(name)), std::string::npos) << messages.Shown[0].Text;
    }
}

TEST(GISOptions, YearsToWrite)
{
    struct Case {
        bool each;
        const char* years;
        int32_t year;
        bool out;
    };
    // WriteEachYear wins over the list, and a blank list means every year. Blanks around an entry
    // are ignored, so "2025, 2050 ,2100" matches 2050, and a trailing comma adds no entry.
    const Case cases[] = {{true, "2050", 2100, true},     {false, " 2100", 2100, true}, {false, " 2100", 2050, false},
                          {false, "  ", 2050, true},      {false, "2025, 2050 ,2100", 2050, true},
                          {false, "1,2,", 3, false}};
    for (const auto& c : cases) EXPECT_EQ((TGISOptions{c.each, c.years}.OutputYear(c.year)), c.out) << c.years;
    // An entry that is not a number throws when the list is consulted. With WriteEachYear on, the
    // list is not used, so the same text is acceptable.
    EXPECT_THROW((TGISOptions{false, "2000, 20x0"}.OutputYear(2100)), QuelmError);
    EXPECT_TRUE((TGISOptions{true, "2000, 20x0"}.Acceptable()));
    EXPECT_THROW((TGISOptions{false, "2000, 20x0"}.Acceptable()), QuelmError);

    // A run checks the list before its first step, naming the item.
    TQUELM_Simulation s(false);
    // The list is judged only while GIS output is switched on; the last check turns it off and
    // expects no complaint about GISYears.
    s.SaveGIS = true;
    s.GISOptions = {false, "2050, 20x0"};
    const auto problems = s.ModelProblems();
    // Searched for rather than compared with the whole result, since a bare simulation may have
    // other problems to report.
    EXPECT_NE(std::find(problems.begin(), problems.end(),
                        "Invalid list of GIS years (GISYears) \"2050, 20x0\": '20x0' is not a valid integer value"),
              problems.end());
    s.SaveGIS = false;
    for (const std::string& p : s.ModelProblems()) EXPECT_EQ(p.find("GISYears"), std::string::npos) << p;
}

}  // namespace
}  // namespace quelm
