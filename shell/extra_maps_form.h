#pragma once
// "Extra Maps Options": which additional maps a run writes (salinity,
// accretion, simplified categories, SAV, connectivity, inundation, road
// inundation). Opened from the execution options window on the simulation it
// edits; every click is stored at once, and the options window's Cancel
// undoes it with the rest of the options.
#include <array>
#include <utility>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace quelm {

class TQUELM_Simulation;
class TExecuteOptionForm;

class TExtraMapsForm final : public QDialog {
    Q_OBJECT

public:
    explicit TExtraMapsForm(QWidget* parent = nullptr);

    // The options window whose "Automatically Paste Maps to Word" box this
    // window checks when a map would otherwise go nowhere.
    void Bind(TExecuteOptionForm& Options) { ExecuteOptionForm = &Options; }

    // Fills the boxes from ESS. Boxes that cannot apply to this simulation are
    // unchecked and their fields cleared here.
    void UpdateScreen();
    // Stores all seven boxes into their fields.
    void ExtraMapsBoxClick();

    // The simulation being edited, set by the caller before each opening.
    TQUELM_Simulation* ESS = nullptr;

    QCheckBox SalinityMapsBox{"Save Salinity Maps"};
    QCheckBox AccretionMapsBox{"Save Accretion Maps"};
    QCheckBox VornsMapsBox{"Additional Simplified Category Maps"};
    QCheckBox ConnectMapsBox{"Save Connectivity Maps"};
    QCheckBox InundMapsBox{"Save Inundation Maps"};
    QCheckBox RoadInundMapsBox{"Save Road Inundation Maps"};
    QLabel RoadInundWarningLabel{"Not Relevant; No Road Raster Specified."};
    QCheckBox SAVMapsBox{"Save SAV Maps"};
    QLabel SAVWarningLabel{"Not Relevant; No Distance to Mouth Raster Specified."};
    QPushButton Button1{"&OK"};

private:
    // The seven boxes with their fields of SS, in the order they are filled.
    std::array<std::pair<QCheckBox*, bool*>, 7> BoxFields(TQUELM_Simulation& SS);
    // A map checked while GIF output is off goes to the word processor.
    void PasteMapsIfChecked(const QCheckBox& Box);
    TExecuteOptionForm* ExecuteOptionForm = nullptr;
    bool Updating = false;
};

}  // namespace quelm
