#pragma once
// The colour dialog of the legend, behind an interface so that tests can
// answer it. The program uses QtColourChooser, which shows QColorDialog.
#include <memory>
#include <optional>

#include "map/map_renderer.h"

class QWidget;

namespace quelm {

class ColourChooser {
public:
    virtual ~ColourChooser() = default;
    // The colour chosen, starting from Initial; nothing when cancelled.
    virtual std::optional<TColor> ChooseColour(QWidget* parent, TColor Initial) = 0;
};

class QtColourChooser final : public ColourChooser {
public:
    std::optional<TColor> ChooseColour(QWidget* parent, TColor Initial) override;
};

// The process-wide chooser (a QtColourChooser until another is installed);
// SetColourChooser returns the one it replaces.
ColourChooser& ColourDialog();
std::unique_ptr<ColourChooser> SetColourChooser(std::unique_ptr<ColourChooser> chooser);

}  // namespace quelm
