#pragma once
// The analyses' host in the program: the save dialogs through the windows'
// file chooser, the application title, and the engine's run through the main
// window's run hook.
#include <functional>
#include <string>

#include "engine/analysis_host.h"

class QWidget;

namespace quelm {

class QtAnalysisHost final : public AnalysisHost {
public:
    QtAnalysisHost(QWidget* parent, std::function<void(TQUELM_Simulation&)> run);

    void ExecuteRun(TQUELM_Simulation& SS) override;
    std::optional<std::string> ChooseSaveFile(const AnalysisFileDialog& Dialog) override;
    void SetTitle(const std::string& Title) override;

private:
    QWidget* parent_;
    std::function<void(TQUELM_Simulation&)> run_;
};

}  // namespace quelm
