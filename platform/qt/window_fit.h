#pragma once
// Windows that fit small screens. A window whose controls may not fit the
// screen puts them on a ScrollingPage, which asks for the room of all its
// contents but takes less and scrolls; FitToScreen then opens the window as
// large as it wants to be, no larger than the screen leaves for it.
#include <QScrollArea>

namespace quelm {

class ScrollingPage final : public QScrollArea {
public:
    // Takes Contents (owned from here on).
    explicit ScrollingPage(QWidget* Contents, QWidget* parent = nullptr);
    QSize sizeHint() const override;
};

// Makes the layouts of Window, nested ones too, take in the controls just
// shown, hidden or given new texts; Qt tells only the innermost layout, and
// only once the window is shown.
void RefreshLayouts(QWidget& Window);

// Moves Window, frame and all, to the middle of its screen's free area.
void CentreOnScreen(QWidget& Window);

// Resizes Window to its size hint, bounded by the free area of its screen
// less the window manager's frame (allowed for when not yet known).
void FitToScreen(QWidget& Window);

}  // namespace quelm
