#pragma once
// "GIS Options": which years get rasters, the binary format, and the extra
// rasters (elevations with their datum, salinity, inundation frequency). The
// window edits a simulation's GIS settings: LoadFrom fills the boxes, StoreTo
// copies them back after "O.K.".
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace quelm {

class TQUELM_Simulation;

class TGISForm final : public QDialog {
    Q_OBJECT

public:
    explicit TGISForm(QWidget* parent = nullptr);

    void LoadFrom(const TQUELM_Simulation& SS);
    void StoreTo(TQUELM_Simulation& SS) const;
    // Shows the window modally over SS's settings; true when "O.K." closed it.
    bool Edit(TQUELM_Simulation& SS);

    // "O.K.": warns about NAVD88 elevations, and closes only with every year
    // chosen or a valid list of years.
    void OKButtonClick();

    QCheckBox SaveBinary{"  Save Binary Files"};
    QRadioButton WriteEachYear{"Write GIS File Every Year"};
    QRadioButton ChooseYears{"Only write GIS File in years shown below:"};
    QLineEdit Edit1{" 2100"};
    QLabel Label1{"e.g. \" 2025, 2050, 2100 \""};
    QCheckBox SaveElevationsBox{"Save Raster of Elevations relative to:"};
    QRadioButton BElevMTL{"MTL"};
    QRadioButton BElevNAVD88{"NAVD88"};
    QCheckBox SaveSalinity{"  Save Salinity Rasters"};
    QCheckBox SaveInund{"  Save Inundation-Frequency Rasters"};
    QPushButton OKButton{"O.K."};

public slots:
    // Escape and a close box the window manager may still offer end nothing:
    // only "O.K." closes the window, so that no edit is dropped unseen.
    void reject() override {}

private:
    QButtonGroup years_, datum_;
};

}  // namespace quelm
