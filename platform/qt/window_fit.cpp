#include "platform/qt/window_fit.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

namespace quelm {

ScrollingPage::ScrollingPage(QWidget* Contents, QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setWidget(Contents);
}

QSize ScrollingPage::sizeHint() const
{
    const QSize contents = widget() ? widget()->sizeHint() : QSize();
    // Room for the vertical scroll bar, so that a page cut short in height
    // does not need a horizontal one as well.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int frame = 2 * frameWidth();
    return contents + QSize(frame + bar, frame);
}

void RefreshLayouts(QWidget& Window)
{
    for (QWidget* child : Window.findChildren<QWidget*>()) child->updateGeometry();
    for (QLayout* inner : Window.findChildren<QLayout*>()) inner->invalidate();
    if (QLayout* l = Window.layout()) l->invalidate();
}

void CentreOnScreen(QWidget& Window)
{
    const QScreen* screen = Window.screen() ? Window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = Window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    Window.move(frame.topLeft());
}

void FitToScreen(QWidget& Window)
{
    const QScreen* screen = Window.screen() ? Window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QSize frame = Window.frameGeometry().size() - Window.geometry().size();
    // Before its first showing a window has no frame yet: allow for borders
    // and a title bar.
    if (frame.width() <= 0 && frame.height() <= 0) frame = QSize(10, 40);
    const QSize room = screen->availableGeometry().size() - frame;
    Window.resize(Window.sizeHint().expandedTo(Window.minimumSizeHint()).boundedTo(room));
}

}  // namespace quelm
