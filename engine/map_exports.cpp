// A run's maps as GIF files and in a Word document: at the initial condition,
// at time zero and after every step, the whole map in each chosen display
// mode, then every output site and raster output site.
#include <clocale>
#include <ctime>
#include <filesystem>
#include <locale>
#include <sstream>

#include "core/errors.h"
#include "core/progress.h"
#include "core/user_messages.h"
#include "engine/map_pictures.h"
#include "engine/simulation.h"

namespace quelm {
namespace fs = std::filesystem;

namespace {

RunMapPicturesMaker& Maker()
{
    static RunMapPicturesMaker maker;
    return maker;
}

// Display modes of the map choices.
constexpr int CategoriesMode = 0, SalinityMLLWMode = 2, AccretionMode = 6, SimplifiedMode = 12,
              ConnectivityMode = 13, InundFreqMode = 14, ProbSAVMode = 15;

// The current date and time as the user's locale writes them.
std::string LocaleDateTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::ostringstream text;
    try {
        text.imbue(std::locale(""));
    } catch (const std::runtime_error&) {
        // A locale the system does not know: the classic form.
    }
    text << std::put_time(&tm, "%c");
    return text.str();
}

}  // namespace

RunMapPicturesMaker SetRunMapPicturesMaker(RunMapPicturesMaker NewMaker)
{
    RunMapPicturesMaker previous = std::move(Maker());
    Maker() = std::move(NewMaker);
    return previous;
}

const RunMapPicturesMaker& CurrentRunMapPicturesMaker() { return Maker(); }

std::string FileNameSafe(std::string Text)
{
    for (char& c : Text)
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
    return Text;
}

bool TQUELM_Simulation::MapExportsWanted() const
{
    // The execution options offer the two outputs only with screen maps.
    return Display_Screen_Maps && (Maps_to_MSWord || Maps_to_GIF);
}

bool TQUELM_Simulation::ExportStepMaps()
{
    if (!MapExportsWanted()) return true;
    if (!mapPictures_) {
        if (const auto& make = CurrentRunMapPicturesMaker()) mapPictures_ = make(*this);
        if (!mapPictures_) {
            if (!mapPicturesMissingNoted_ && PlainRunRecord())
                AppendRunRecord({"The maps asked for as GIF files or in a Word document were not made: this "
                                 "program has no map renderer."});
            mapPicturesMissingNoted_ = true;
            return true;
        }
    }
    const bool result = CopyMapsToMSWord();
    mapPictures_->ReleasePicture();
    return result;
}

void TQUELM_Simulation::EndMapExports()
{
    mapPictures_.reset();
    mapPicturesMissingNoted_ = false;
}

// The map choices of one area in their order, each drawn and passed on. The
// road map is made for the whole area only.
bool TQUELM_Simulation::CopyAreaMaps(int32_t OutSite, bool ROS, const std::string& Desc)
{
    RunMapPictures& pictures = *mapPictures_;
    const bool wholeArea = OutSite == 0 && !ROS;
    const std::string siteDesc = wholeArea ? "" : " " + Desc;
    const auto copy = [&](int mode, const std::string& label, bool roads) {
        if (!pictures.Draw(OutSite, ROS, mode, roads)) return false;
        Display->ShowRunPanel();
        CopyCurrentMap(label + siteDesc, ROS);
        return true;
    };

    if (!copy(CategoriesMode, "", false)) return false;
    if (SalinityMaps && NumFwFlows() > 0) {
        static const char* const labels[] = {"Salinity", "Salinity MTL", "Salinity MHHW", "Salinity 30D"};
        // A salinity raster holds the first tide level only.
        const int last = IsBlankName(SalFileN) ? 3 : 0;
        for (int k = 0; k <= last; ++k)
            if (!copy(SalinityMLLWMode + k, labels[k], false)) return false;
    }
    if (AccretionMaps && !copy(AccretionMode, "Accretion", false)) return false;
    if (VornsMaps && !copy(SimplifiedMode, "Simplified Categ", false)) return false;
    if (ConnectMaps && !copy(ConnectivityMode, "Connectivity", false)) return false;
    if (InundMaps && !copy(InundFreqMode, "Inundation Freq.", false)) return false;
    if (wholeArea && RoadInundMaps && !copy(SalinityMLLWMode, "Road Inundation Map", true)) return false;
    if (SAVMaps && !copy(ProbSAVMode, "Probability SAV", false)) return false;
    return true;
}

bool TQUELM_Simulation::CopyMapsToMSWord()
{
    if (!mapPictures_) return true;
    if (!CopyAreaMaps(0, false, "")) return false;
    if (!ValidateOutputSites()) return false;
    // A halt while an output site is drawn stops the export and the run: the
    // halt is the user's answer to the whole run, not to one site.
    for (int32_t i = 1; i <= Site.NOutputSites(); ++i)
        if (!CopyAreaMaps(i, false, Site.OutputSite(i - 1).Description)) return false;
    for (int32_t i = 1; i <= Site.MaxROS; ++i)
        if (!CopyAreaMaps(i, true, "ROS " + std::to_string(i))) return false;
    return true;
}

void TQUELM_Simulation::CopyCurrentMap(const std::string& Desc, bool ROS)
{
    RunMapPictures& pictures = *mapPictures_;
    const std::string base = OutputNameBase();
    const std::string tail = OutputNameTail() + Desc;
    const fs::path basePath(base);
    const std::string baseName = basePath.filename().string();
    // The caption as the run prints it; the file name without the characters
    // that the scenario's or the site's own text may bring.
    const std::string Descrip2 = baseName + tail;

    for (int32_t attempt = 1;; ++attempt) {
        try {
            if (Maps_to_GIF && !ROS) {
                const std::string written = pictures.SaveGIF((basePath.parent_path() / (baseName + FileNameSafe(tail))).string());
                if (!RunUncertainty && !RunSensitivity) AppendFileInfo("GIF Written", written);
            }
            if (Maps_to_MSWord) {
                ProgForm().ProgressLabel.Caption = "Copying to Word Document";
                ProgForm().Show();
                const std::string started =
                    pictures.AddToDocument(base + " Maps", Descrip2, LocaleDateTime() + "  ~");
                if (!started.empty() && !RunUncertainty && !RunSensitivity)
                    AppendFileInfo("Word Document Written", started);
            }
            return;
        } catch (const std::exception&) {
            if (Maps_to_GIF) throw;
            if (attempt <= 3) {
                pictures.Wait(std::chrono::milliseconds(5000));
                continue;
            }
            const std::string question = "Runtime Error copying map to Microsoft Word for year " +
                                         std::to_string(Year) + ".  Retry writing map to Word?";
            if (Messages().Ask(MsgKind::Error, question, MsgButtons::YesNo, MsgAnswer::No) != MsgAnswer::Yes) return;
            if (attempt > 4 &&
                Messages().Ask(MsgKind::Error,
                               "Cannot contact old word document in multiple attempts.  Open New Word document?",
                               MsgButtons::YesNo, MsgAnswer::No) == MsgAnswer::Yes)
                pictures.NewDocument();
        }
    }
}

}  // namespace quelm
