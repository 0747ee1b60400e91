#pragma once
// Small helpers shared by the map window's source files.
#include <string>

#include <QApplication>
#include <QString>

#include "core/user_messages.h"
#include "map/grid_form.h"

namespace quelm::grid_form_detail {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

inline bool AskYes(const std::string& question)
{
    return Messages().Ask(MsgKind::Confirmation, question, MsgButtons::YesNo, MsgAnswer::No) == MsgAnswer::Yes;
}

// The hourglass for the length of a scope.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The picture control hidden while a scope paints into the picture, shown
// again however the scope ends.
class PictureHidden {
public:
    explicit PictureHidden(TMapImage& image) : image_(image) { image_.hide(); }
    ~PictureHidden()
    {
        image_.show();
        image_.update();
    }
    PictureHidden(const PictureHidden&) = delete;
    PictureHidden& operator=(const PictureHidden&) = delete;

private:
    TMapImage& image_;
};

}  // namespace quelm::grid_form_detail
