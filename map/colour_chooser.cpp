/*
 * Keeps the chooser in a function-local static that is built on the first call, so no caller can
 * find it unset.
 */
#include "map/colour_chooser.h"

#include <QColorDialog>

namespace quelm {
namespace {

std::unique_ptr<ColourChooser>& Installed()
{
    static std::unique_ptr<ColourChooser> chooser = std::make_unique<QtColourChooser>();
    return chooser;
}

}  // namespace

std::optional<TColor> QtColourChooser::ChooseColour(QWidget* parent, TColor Initial)
{
    const QColor chosen = QColorDialog::getColor(QColor(RedOf(Initial), GreenOf(Initial), BlueOf(Initial)), parent);
    if (!chosen.isValid()) return std::nullopt;
    return RGBColor(chosen.red(), chosen.green(), chosen.blue());
}

ColourChooser& ColourDialog() { return *Installed(); }

std::unique_ptr<ColourChooser> SetColourChooser(std::unique_ptr<ColourChooser> chooser)
{
    // An earlier ColourDialog reference now points into the object returned here and dies with it.
    auto previous = std::move(Installed());
    // Null puts the Qt dialog back.
    Installed() = chooser ? std::move(chooser) : std::make_unique<QtColourChooser>();
    return previous;
}

}  // namespace quelm
