/*
 * Creates, loads and saves the simulation, and lists what would keep its model from running.
 * Loading or saving by file name picks text or binary form from the extension, makes that stream
 * the current item stream and hands over to LoadBody or SaveBody; the stream overloads go there
 * directly. The two bodies mirror each other: an item added, moved or dropped in one needs the
 * same change in the other, at the same place and under the same name. TSText picks the branch
 * wherever the two forms differ.
 */
#include "engine/simulation.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/errors.h"
#include "core/item_checks.h"
#include "core/item_stream.h"
#include "core/replace_file.h"
#include "core/text_file.h"
#include "core/user_messages.h"
#include "engine/input_names.h"

namespace quelm {
namespace fs = std::filesystem;

namespace {

// The item names of the scenario flags in their text order.
constexpr std::array<const char*, 6> kIPCCKeys = {"Scen_A1B", "Scen_A1T", "Scen_A1F1", "Scen_A2", "Scen_B1", "Scen_B2"};
constexpr std::array<const char*, 3> kEstKeys = {"Est_Min", "Est_Mean", "Est_Max"};
// Entry k names Fixed_Scenarios[k], which is fixed scenario k + 1: "Fix1.0M" is scenario 1 and
// "ESVA_Hist", at index 7, is scenario 8. The order must therefore follow the scenario numbers
// used by the sea-level code.
constexpr std::array<const char*, NumFixedScenarios> kFixedKeys = {
    "Fix1.0M",     "Fix1.5M",     "Fix2.0M",   "NYS_GCM_Max", "NYS_1M_2100", "NYS_RIM_Min",
    "NYS_RIM_Max", "ESVA_Hist",   "ESVA_Low",  "ESVA_High",   "ESVA_Highest"};
constexpr std::array<const char*, 3> kProtKeys = {"Prot_To_Run[NoProtect]", "Prot_To_Run[ProtDeveloped]",
                                                  "Prot_To_Run[ProtAll]"};

// In binary form the 23 flags are one raw block, fixed scenarios first.
constexpr int64_t kScenarioBlockBytes = 23;
// Eight coefficients of 8 bytes each; it has to grow with the list in SAVFields, since the block
// is indexed by 8 * k without a check.
constexpr int64_t kSAVBlockBytes = 64;

// The version as the refusal messages show it: general format, 6 digits.
std::string VersionText(double v)
{
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return ec == std::errc() ? std::string(buf, end) : std::to_string(v);
}

bool IsTextFileName(const std::string& FN)
{
    std::string ext = fs::path(FN).extension().string();
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char of a non-ASCII name can hold.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".txt";
}

// Works on the name alone, so the file need not exist yet. If the system cannot give an absolute
// path, the name is kept as passed, only normalized.
std::string AbsoluteFileName(const std::string& FN)
{
    std::error_code ec;
    const fs::path p = fs::absolute(fs::path(FN), ec);
    return (ec ? fs::path(FN) : p).lexically_normal().string();
}

// Writes the lowest byte first whatever the byte order of the machine, so binary files can be
// exchanged. For 1.0, whose bits are 3FF0000000000000 in hex, out receives six zero bytes, then F0
// and 3F.
void PutDouble(double v, uint8_t* out)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    for (int k = 0; k < 8; ++k) out[k] = static_cast<uint8_t>(bits >> (8 * k));
}

double GetDouble(const uint8_t* in)
{
    uint64_t bits = 0;
    // Runs from the last byte down, so that in[7] ends in the top bits and in[0] in the lowest,
    // undoing PutDouble.
    for (int k = 7; k >= 0; --k) bits = (bits << 8) | in[k];
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The order here is the layout of the binary block: field k lies at byte 8 * k, so C_D2M2 starts
// at byte 56. The pointers refer into p and hold only as long as it does.
std::array<double*, 8> SAVFields(SAVParamsRec& p)
{
    return {&p.Intcpt, &p.C_DEM, &p.C_DEM2, &p.C_DEM3, &p.C_D2MLLW, &p.C_D2MHHW, &p.C_D2M, &p.C_D2M2};
}

// Reads or writes one boolean field under its name; shared by both directions
// of the long runs of switches so that the order lives in one list.
struct BoolItem {
    const char* name;
    bool TQUELM_Simulation::*field;
};

constexpr BoolItem kOutputSwitches[] = {
    {"Make_Data_File", &TQUELM_Simulation::Make_Data_File},
    {"Display_Screen_Maps", &TQUELM_Simulation::Display_Screen_Maps},
    {"QA_Tools", &TQUELM_Simulation::QA_Tools},
    {"RunFirstYear", &TQUELM_Simulation::RunFirstYear},
    {"Maps_to_MSWord", &TQUELM_Simulation::Maps_to_MSWord},
    {"Maps_to_GIF", &TQUELM_Simulation::Maps_to_GIF},
    {"Complete_RunRec", &TQUELM_Simulation::Complete_RunRec},
    {"SalinityMaps", &TQUELM_Simulation::SalinityMaps},
    {"AccretionMaps", &TQUELM_Simulation::AccretionMaps},
    {"VornsMaps", &TQUELM_Simulation::VornsMaps},
    {"SAVMaps", &TQUELM_Simulation::SAVMaps},
    {"ConnectMaps", &TQUELM_Simulation::ConnectMaps},
    {"InundMaps", &TQUELM_Simulation::InundMaps},
    {"RoadInundMaps", &TQUELM_Simulation::RoadInundMaps},
    {"SaveGIS", &TQUELM_Simulation::SaveGIS},
    {"SaveElevsGIS", &TQUELM_Simulation::SaveElevsGIS},
    {"SaveElevGISMTL", &TQUELM_Simulation::SaveElevGISMTL},
    {"SaveSalinityGIS", &TQUELM_Simulation::SaveSalinityGIS},
    {"SaveInundGIS", &TQUELM_Simulation::SaveInundGIS},
    {"SaveBinaryGIS", &TQUELM_Simulation::SaveBinaryGIS},
    {"SaveROSArea", &TQUELM_Simulation::SaveROSArea},
    {"BatchMode", &TQUELM_Simulation::BatchMode},
    {"CheckConnectivity", &TQUELM_Simulation::CheckConnectivity},
};

// Kept apart from the lists before and after it because other items lie between them in the file:
// ConnectMinElev and ConnectNearEight come before this run of switches, InitZoomFactor after it.
constexpr BoolItem kModelOptions[] = {
    {"UseSoilSaturation", &TQUELM_Simulation::UseSoilSaturation},
    {"LoadBlankIfNoElev", &TQUELM_Simulation::LoadBlankIfNoElev},
    {"UseBruun", &TQUELM_Simulation::UseBruun},
    {"UseFloodForest", &TQUELM_Simulation::UseFloodForest},
    {"UseFloodDevDryLand", &TQUELM_Simulation::UseFloodDevDryLand},
};

constexpr BoolItem kMapOptions[] = {
    {"SaveMapsToDisk", &TQUELM_Simulation::SaveMapsToDisk},
    {"MakeNewDiskMap", &TQUELM_Simulation::MakeNewDiskMap},
    {"IncludeDikes", &TQUELM_Simulation::IncludeDikes},
    {"ClassicDike", &TQUELM_Simulation::ClassicDike},
};

struct StringItem {
    const char* name;
    std::string TQUELM_Simulation::*field;
};

// Item names and member names agree except for "RoadFileN", which fills OldRoadFileN; the item
// name is part of the file format and stays even if the member is renamed.
constexpr StringItem kFileNames[] = {
    {"BatchFileN", &TQUELM_Simulation::BatchFileN},   {"ElevFileN", &TQUELM_Simulation::ElevFileN},
    {"NWIFileN", &TQUELM_Simulation::NWIFileN},       {"OutputFileN", &TQUELM_Simulation::OutputFileN},
    {"SLPFileN", &TQUELM_Simulation::SLPFileN},       {"IMPFileN", &TQUELM_Simulation::IMPFileN},
    {"ROSFileN", &TQUELM_Simulation::ROSFileN},       {"DikFileN", &TQUELM_Simulation::DikFileN},
    {"StormFileN", &TQUELM_Simulation::StormFileN},   {"VDFileN", &TQUELM_Simulation::VDFileN},
    {"UpliftFileN", &TQUELM_Simulation::UpliftFileN}, {"SalFileN", &TQUELM_Simulation::SalFileN},
    {"RoadFileN", &TQUELM_Simulation::OldRoadFileN},  {"D2MFileN", &TQUELM_Simulation::D2MFileN},
};

template <typename Items>
void ReadBools(TQUELM_Simulation& s, const Items& items)
{
    for (const auto& it : items) TSRead(it.name, s.*it.field);
}

template <typename Items>
void WriteBools(const TQUELM_Simulation& s, const Items& items)
{
    for (const auto& it : items) TSWrite(it.name, s.*it.field);
}

// Binary-form reads of a count: each element takes at least one byte.
int32_t ReadCount(const std::string& nm) { return ReadItemCount(nm, 1); }

}  // namespace

// ---------------------------------------------------------------------------
// Creation and destruction

TQUELM_Simulation::TQUELM_Simulation(EmptyTag) : UncertSetup(std::make_unique<TQUELM_Uncertainty>())
{
    // The set-up keeps to this object's own model. UncertModel is declared before UncertSetup, so
    // it is built earlier and destroyed later, and the simulation can be neither copied nor moved,
    // so the address stays valid.
    UncertSetup->Bind(&UncertModel);
}

TQUELM_Simulation::TQUELM_Simulation(bool California) : TQUELM_Simulation(EmptyTag{})
{
    if (California) Categories.SetupCADefault();
    else Categories.SetupQUELMDefault();
    // One choice of each kind, so that a new simulation has a scenario, an estimate and a
    // protection to run. The EmptyTag constructor leaves all of these false because LoadBody reads
    // every flag from the file.
    IPCC_Scenarios[Scen_A1B] = true;
    IPCC_Estimates[Est_Max] = true;
    Prot_To_Run[NoProtect] = true;
}

TQUELM_Simulation::~TQUELM_Simulation() = default;

// ---------------------------------------------------------------------------
// Paths

std::string TQUELM_Simulation::BaseFolder() const
{
    // Empty until the simulation has been loaded from or saved to a named file; one read through
    // Load(TS) therefore resolves against the current folder, or "." when even that cannot be
    // found.
    if (!folder_.empty()) return folder_;
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    return ec ? std::string(".") : cwd.string();
}

std::string TQUELM_Simulation::ResolvePath(const std::string& name) const
{
    // Without this an unset file name would resolve to the base folder itself and no longer look
    // unset to the caller.
    if (name.empty()) return {};
    std::string native = name;
    for (char& c : native)
        if (c == '\\') c = '/';
    fs::path p(native);
    // With the base folder /data/site, the stored name "..\maps\dem.asc" becomes
    // /data/maps/dem.asc.
    if (p.is_relative()) p = fs::path(BaseFolder()) / p;
    return p.lexically_normal().string();
}

// ---------------------------------------------------------------------------
// Loading

std::unique_ptr<TQUELM_Simulation> TQUELM_Simulation::Load(TStream* TS)
{
    // Plain new, because the EmptyTag constructor is private and make_unique could not reach it.
    // The unique_ptr owns the object before LoadBody can throw, so a failed load frees it.
    std::unique_ptr<TQUELM_Simulation> s(new TQUELM_Simulation(EmptyTag{}));
    s->LoadBody(TS);
    return s;
}

std::unique_ptr<TQUELM_Simulation> TQUELM_Simulation::Load(const std::string& FN)
{
    const bool text = IsTextFileName(FN);
    std::unique_ptr<TextReader> reader;
    std::unique_ptr<TFileStream> stream;
    // Opening has its own try block: its failure is shown as it is, in an error box, while a
    // failure in the body gets the "Load Simulation Error" prefix. Both end in a null result.
    try {
        if (text) reader = std::make_unique<TextReader>(FN);
        else stream = std::make_unique<TFileStream>(FN, TFileStream::Mode::OpenRead);
    } catch (const QuelmError& e) {
        Messages().Show(MsgKind::Error, e.what());
        return nullptr;
    }

    std::unique_ptr<TQUELM_Simulation> s(new TQUELM_Simulation(EmptyTag{}));
    // Resolved once, now: every later name built from it (the run record, the
    // recent files) is right whatever the working folder becomes.
    s->FileN = AbsoluteFileName(FN);
    // Set before the body is read: the road and point layers receive this simulation while it is
    // still loading, and ResolvePath already gives them the right folder.
    s->folder_ = fs::path(s->FileN).parent_path().string();
    try {
        if (text) {
            ItemStreamScope scope(*reader);
            s->LoadBody(nullptr);
        } else {
            ItemStreamScope scope(*stream);
            s->LoadBody(stream.get());
        }
    } catch (const QuelmError& e) {
        Messages().Show(MsgKind::Plain, std::string("Load Simulation Error: ") + e.what());
        return nullptr;
    }
    s->Changed = false;
    return s;
}

// Reads the items in exactly the order SaveBody writes them. A throw leaves the object partly
// filled, which does no harm as both Load functions then discard it.
void TQUELM_Simulation::LoadBody(TStream* TS)
{
    double ver = 0;
    TSRead("ReadVersionNum", ver);
    // Not a number passes no comparison: neither version check would stop it.
    if (std::isnan(ver))
        throw QuelmError("File Version Number (" + VersionText(ver) +
                         ") is not a number: the file is not a QUELM simulation, or it is corrupted.");
    if (ver > VersionNum)
        throw QuelmError("File Version Number (" + VersionText(ver) +
                         ") is Greater than Executable Version Number (" + VersionText(VersionNum) +
                         ").  Please update your version of QUELM.");
    // The limit lies between 6.96 and 6.97, so a version 6.97 that comes back slightly low, say as
    // 6.9699999, still passes while 6.96 is refused.
    if (ver < 6.965)
        throw QuelmError("Cannot yet read QUELM 6.6 files or before (Pre California Version: file-version numbers "
                         "prior to 6.97.)");

    ElevStatsState stats;
    if (ver > 6.965) {
        TSRead("Init_ElevStats", stats.Init_ElevStats);
        stats.NElevStats = ReadItemCount("NElevStats", 0);
    }
    Categories.Load(ver, TS, stats);
    Init_ElevStats = stats.Init_ElevStats;
    NElevStats = stats.NElevStats;

    TSRead("SimName", SimName);
    TSRead("Descrip", Descrip);
    Site.Load(ver, TS);

    // Directions and classes count from 1 in the item names and from 0 in the array:
    // "WindRose[1,1]" goes to WindRose[0][0].
    for (int32_t d = 1; d <= NumWindDirections; ++d)
        for (int32_t c = 1; c <= NumWindClasses; ++c)
            TSRead("WindRose[" + std::to_string(d) + "," + std::to_string(c) + "]", WindRose[d - 1][c - 1]);

    const int32_t nFlows = ReadCount("NumFwFlows");
    FWFlows.clear();
    for (int32_t i = 0; i < nFlows; ++i) FWFlows.push_back(std::make_unique<TFWFlow>(ver, TS));

    SalRules.Load(ver, TS);

    const int32_t nRoads = ReadCount("NRoadInf");
    RoadsInf.clear();
    // The layers are given this simulation's address, which stays good because the object never
    // moves. Each is held by pointer, so growing the list does not move the layers already made.
    for (int32_t i = 0; i < nRoads; ++i) RoadsInf.push_back(std::make_unique<TRoadInfrastructure>(ver, TS, this));
    const int32_t nPoints = ReadCount("NPointInf");
    PointInf.clear();
    for (int32_t i = 0; i < nPoints; ++i) PointInf.push_back(std::make_unique<TPointInfrastructure>(ver, TS, this));
    const int32_t nSeries = ReadCount("NTimeSerSLR");
    TimeSerSLRs.clear();
    for (int32_t i = 0; i < nSeries; ++i) TimeSerSLRs.emplace_back(ver, TS);

    TSRead("TimeStep", TimeStep);
    TSRead("MaxYear", MaxYear);
    TSRead("RunSpecificYears", RunSpecificYears);
    TSRead("YearsString", YearsString);
    TSRead("RunUncertainty", RunUncertainty);
    TSRead("RunSensitivity", RunSensitivity);

    if (TSText) {
        for (size_t k = 0; k < kIPCCKeys.size(); ++k) TSRead(kIPCCKeys[k], IPCC_Scenarios[k]);
        for (size_t k = 0; k < kEstKeys.size(); ++k) TSRead(kEstKeys[k], IPCC_Estimates[k]);
        for (size_t k = 0; k < kFixedKeys.size(); ++k) TSRead(kFixedKeys[k], Fixed_Scenarios[k]);
        for (size_t k = 0; k < kProtKeys.size(); ++k) TSRead(kProtKeys[k], Prot_To_Run[k]);
    } else {
        // The order differs from the text form: bytes 0 to 10 are the fixed scenarios, 11 to 16
        // the IPCC scenarios, 17 to 19 the estimates and 20 to 22 the protections. The four arrays
        // must add up to kScenarioBlockBytes, as b[at++] is not checked against the end.
        std::array<uint8_t, kScenarioBlockBytes> b{};
        ReadRawBlock("Scenario flags", b.data(), kScenarioBlockBytes);
        size_t at = 0;
        for (bool& f : Fixed_Scenarios) f = b[at++] != 0;
        for (bool& f : IPCC_Scenarios) f = b[at++] != 0;
        for (bool& f : IPCC_Estimates) f = b[at++] != 0;
        for (bool& f : Prot_To_Run) f = b[at++] != 0;
    }

    TSRead("RunCustomSLR", RunCustomSLR);
    // Each value is a double of 8 bytes in binary form, hence the element size given with the
    // count.
    const int32_t nCustom = ReadItemCount("N_CustomSLR", 8);
    CustomSLRArray.clear();
    for (int32_t i = 0; i < nCustom; ++i) {
        double v = 0;
        // The name is literally "CustomSLRArray[i]" for every value, with no number put in;
        // SaveBody writes the same text.
        TSRead("CustomSLRArray[i]", v);
        CustomSLRArray.push_back(v);
    }

    ReadBools(*this, kOutputSwitches);
    TSRead("ConnectMinElev", ConnectMinElev);
    TSRead("ConnectNearEight", ConnectNearEight);
    ReadBools(*this, kModelOptions);
    TSRead("InitZoomFactor", InitZoomFactor);
    ReadBools(*this, kMapOptions);
    for (const auto& it : kFileNames) TSRead(it.name, this->*it.field);

    if (TSText) {
        OptimizeLevel = static_cast<uint16_t>(ReadItemInRange("OptimizeLevel", 0, 2));
    } else {
        std::array<uint8_t, 2> w{};
        ReadRawBlock("OptimizeLevel", w.data(), 2);
        // Two bytes, low one first: 2 and 0 give level 2, while 0 and 1 give 256 and are refused.
        // Both forms accept only 0 to 2.
        OptimizeLevel = static_cast<uint16_t>(w[0] | (w[1] << 8));
        if (OptimizeLevel > 2)
            ThrowItemError("OptimizeLevel", std::to_string(OptimizeLevel) + " is not a valid value (0 to 2)");
    }
    TSRead("NumMMEntries", NumMMEntries);

    // Only the binary form carries these coefficients, here as in SaveBody; after a text load all
    // eight are 0.
    SAVParams = SAVParamsRec{};
    if (!TSText) {
        std::array<uint8_t, kSAVBlockBytes> b{};
        ReadRawBlock("SAVParams", b.data(), kSAVBlockBytes);
        const auto fields = SAVFields(SAVParams);
        for (size_t k = 0; k < fields.size(); ++k) *fields[k] = GetDouble(&b[8 * k]);
    }

    TSRead("GISEachYear", GISOptions.WriteEachYear);
    TSRead("GISYears", GISOptions.Years);

    // Replaces the empty set-up of the constructor and is bound to the same UncertModel. That
    // model refers to Site and CustomSLRArray, both of which have been read by now.
    UncertSetup = std::make_unique<TQUELM_Uncertainty>(ver, TS, &UncertModel);

    // Only the text form has this item, and SaveBody always writes it as false, so it is true only
    // where something else put it in the file. It sets DRIVE_EXTERNALLY, which is not a member of
    // the simulation; a binary load leaves that as it was.
    if (TSText) {
        bool immediately = false;
        TSRead("ExecuteImmediately", immediately);
        DRIVE_EXTERNALLY = immediately;
    }
    TSRead("ROS_Resize", ROS_Resize);
    TSRead("RescaleMap", RescaleMap);
    if (RescaleMap < 1) ThrowItemError("RescaleMap", std::to_string(RescaleMap) + " is below 1");

    double checkSum = 0;
    TSRead("CheckSum", checkSum);
    // SaveBody writes VersionNum as the first and the last item, so the two read back equal and an
    // exact comparison is right. A difference means the reading slipped somewhere between; the
    // user is told, but the simulation is still returned.
    if (checkSum != ver)
        Messages().Show(MsgKind::Plain, "CheckSum does not match, simulation read is corrupted or programming error.");

    // What a load never brings along.
    Changed = false;
    Init_SalStats = false;
    Tropical = false;
    Current_Custom_SLR = 0;
    SAVProbCheck = ConnectCheck = InundFreqCheck = RoadInundCheck = false;
    SAV_KM = -9999;
}

// ---------------------------------------------------------------------------
// Saving

void TQUELM_Simulation::Save(TStream* TS) { SaveBody(TS); }

void TQUELM_Simulation::SaveBody(TStream* TS)
{
    TSWrite("ReadVersionNum", VersionNum);
    // Clears the count in the simulation itself, not just in the file, so that the item written
    // here and the state given to Categories.Store agree that there are no statistics.
    if (!Init_ElevStats) NElevStats = 0;
    TSWrite("Init_ElevStats", Init_ElevStats);
    TSWrite("NElevStats", NElevStats);
    Categories.Store(TS, ElevStatsState{Init_ElevStats, NElevStats});
    TSWrite("SimName", SimName);
    TSWrite("Descrip", Descrip);
    Site.Store(TS);

    for (int32_t d = 1; d <= NumWindDirections; ++d)
        for (int32_t c = 1; c <= NumWindClasses; ++c)
            TSWrite("WindRose[" + std::to_string(d) + "," + std::to_string(c) + "]", WindRose[d - 1][c - 1]);

    TSWrite("NumFwFlows", NumFwFlows());
    for (const auto& f : FWFlows) f->Store(TS);
    SalRules.Store(TS);
    TSWrite("NRoadInf", NRoadInf());
    for (const auto& r : RoadsInf) r->Save(TS);
    TSWrite("NPointInf", NPointInf());
    for (const auto& p : PointInf) p->Save(TS);
    TSWrite("NTimeSerSLR", NTimeSerSLR());
    for (const auto& t : TimeSerSLRs) t.Store(TS);

    TSWrite("TimeStep", TimeStep);
    TSWrite("MaxYear", MaxYear);
    TSWrite("RunSpecificYears", RunSpecificYears);
    TSWrite("YearsString", YearsString);
    TSWrite("RunUncertainty", RunUncertainty);
    TSWrite("RunSensitivity", RunSensitivity);

    if (TSText) {
        for (size_t k = 0; k < kIPCCKeys.size(); ++k) TSWrite(kIPCCKeys[k], IPCC_Scenarios[k]);
        for (size_t k = 0; k < kEstKeys.size(); ++k) TSWrite(kEstKeys[k], IPCC_Estimates[k]);
        for (size_t k = 0; k < kFixedKeys.size(); ++k) TSWrite(kFixedKeys[k], Fixed_Scenarios[k]);
        for (size_t k = 0; k < kProtKeys.size(); ++k) TSWrite(kProtKeys[k], Prot_To_Run[k]);
    } else {
        // Must fill the block in the same order as LoadBody empties it, fixed scenarios first; the
        // bytes carry no names that would reveal a swap.
        std::array<uint8_t, kScenarioBlockBytes> b{};
        size_t at = 0;
        for (bool f : Fixed_Scenarios) b[at++] = f ? 1 : 0;
        for (bool f : IPCC_Scenarios) b[at++] = f ? 1 : 0;
        for (bool f : IPCC_Estimates) b[at++] = f ? 1 : 0;
        for (bool f : Prot_To_Run) b[at++] = f ? 1 : 0;
        WriteRawBlock(b.data(), kScenarioBlockBytes);
    }

    TSWrite("RunCustomSLR", RunCustomSLR);
    TSWrite("N_CustomSLR", N_CustomSLR());
    for (double v : CustomSLRArray) TSWrite("CustomSLRArray[i]", v);

    WriteBools(*this, kOutputSwitches);
    TSWrite("ConnectMinElev", ConnectMinElev);
    TSWrite("ConnectNearEight", ConnectNearEight);
    WriteBools(*this, kModelOptions);
    TSWrite("InitZoomFactor", InitZoomFactor);
    WriteBools(*this, kMapOptions);
    for (const auto& it : kFileNames) TSWrite(it.name, this->*it.field);

    if (TSText) {
        TSWrite("OptimizeLevel", static_cast<int32_t>(OptimizeLevel));
    } else {
        const std::array<uint8_t, 2> w = {static_cast<uint8_t>(OptimizeLevel & 0xFF),
                                          static_cast<uint8_t>(OptimizeLevel >> 8)};
        WriteRawBlock(w.data(), 2);
    }
    TSWrite("NumMMEntries", NumMMEntries);
    if (!TSText) {
        std::array<uint8_t, kSAVBlockBytes> b{};
        const auto fields = SAVFields(SAVParams);
        for (size_t k = 0; k < fields.size(); ++k) PutDouble(*fields[k], &b[8 * k]);
        WriteRawBlock(b.data(), kSAVBlockBytes);
    }
    TSWrite("GISEachYear", GISOptions.WriteEachYear);
    TSWrite("GISYears", GISOptions.Years);
    UncertSetup->Store(TS);
    if (TSText) TSWrite("ExecuteImmediately", false);
    TSWrite("ROS_Resize", ROS_Resize);
    TSWrite("RescaleMap", RescaleMap);
    TSWrite("CheckSum", VersionNum);
}

void TQUELM_Simulation::Save(const std::string& FN)
{
    try {
        WriteReplacing(FN, [this, &FN](const std::string& temp) {
            // Decided by FN and not by temp, whose extension need not be that of the final file.
            if (IsTextFileName(FN)) {
                TextWriter w(temp);
                {
                    ItemStreamScope scope(w);
                    SaveBody(nullptr);
                }
                // The inner block has already ended the item stream's use of the writer. Closing
                // here, and not in the destructor, lets a failure of the last write be thrown
                // before the temporary file replaces the old one.
                w.Close();
            } else {
                TFileStream f(temp, TFileStream::Mode::Create);
                {
                    ItemStreamScope scope(f);
                    SaveBody(&f);
                }
                f.Close();
            }
        });
    } catch (const QuelmError& e) {
        throw QuelmError(std::string(e.what()) + "\nThe simulation was not saved; \"" + FN +
                         "\" is as it was before.");
    }
    // Reached only once the new file is in place, so a failed save leaves the name, the folder and
    // Changed as they were.
    FileN = AbsoluteFileName(FN);
    // Only a simulation without a folder takes that of the new file. One loaded from /a and saved
    // to /b goes on reading a relative "dem.asc" as /a/dem.asc for the rest of its life.
    if (folder_.empty()) folder_ = fs::path(FileN).parent_path().string();
    Changed = false;
}

// ---------------------------------------------------------------------------

std::vector<std::string> TQUELM_Simulation::ModelProblems() const
{
    // Collects every problem instead of stopping at the first, so the user can mend them all
    // before the next try.
    std::vector<std::string> problems = Categories.RunProblems();
    for (std::string& p : GridProblems()) problems.push_back(std::move(p));
    // The list is walked at every step that could write rasters: a bad item
    // must stop the run before it starts, not half way.
    if (std::string storm = StormFileProblem(StormFileN); !storm.empty()) problems.push_back(std::move(storm));
    // The list of years matters only when rasters are to be saved, so a bad one is let pass
    // otherwise. Acceptable reports by throwing; the catch turns that into one more entry, keeping
    // the problems found before it.
    if (SaveGIS) {
        try {
            GISOptions.Acceptable();
        } catch (const QuelmError& e) {
            problems.push_back("Invalid list of GIS years (GISYears) \"" + GISOptions.Years + "\": " + e.what());
        }
    }
    return problems;
}

}  // namespace quelm
