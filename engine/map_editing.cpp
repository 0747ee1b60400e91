// The map's edit mode as the main window's "Set Map Attributes" opens it: the
// cells read into the store, shown for editing, the edited rasters offered
// back to their input files.
#include "core/progress.h"
#include "core/shared_routines.h"
#include "core/user_messages.h"
#include "engine/simulation.h"

namespace quelm {
namespace {

bool AskOverwrite(const std::string& question)
{
    return Messages().Ask(MsgKind::Confirmation, question, MsgButtons::YesNo, MsgAnswer::No) == MsgAnswer::Yes;
}

}  // namespace

void TQUELM_Simulation::SetMapAttributes()
{
    Display->Hide();
    // Connectivity and inundation classes of an earlier run do not describe
    // the map about to be edited.
    Connect_Arr.clear();
    Inund_Arr.clear();
    if (!MakeDataFile(false, "", "")) {
        ProgForm().Hide();
        return;
    }
    Site.InitElevVars();

    ConnectCheck = InundFreqCheck = SAVProbCheck = false;
    Display->PrepareDisplayList(!IsBlankName(D2MFileN));
    RoadInundCheck = false;

    const MapEdits edits = Display->EditAttributes(Site.ReadRows, Site.ReadCols, *this);

    // Each edited raster replaces its input file only when written whole, and
    // the file it replaces stays beside it as "<name>.bak". Edits that do not
    // reach the rasters leave the stored statistics out of date.
    const auto offer = [this](const char* question, const std::string& fileN, int32_t kind) {
        if (!AskOverwrite(question) || !SaveEditedRaster(fileN, kind)) Init_ElevStats = false;
    };
    if (edits.DikesChanged) offer("Save edits to Dike Raster?  (OVERWRITE)", DikFileN, RasterDikes);
    if (edits.NWIChanged) offer("Save edits to NWI Raster?  (OVERWRITE)", NWIFileN, RasterCategories);
    ProgForm().Cleanup();
}

}  // namespace quelm
