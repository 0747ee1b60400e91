/*
 * Checks the splash window in its two uses, as a start-up picture shown for a set time and as the
 * About box, along with the name the program gives itself. The tests look at real results: paint
 * events, pixels of a grabbed picture and the sizes after layout. Where a test shows the window
 * with show(), it processes events before measuring.
 */
#include "shell/splash_form.h"

#include <gtest/gtest.h>

#include <chrono>

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "shell/program_windows.h"

namespace quelm {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Counts the paints a window receives.
class PaintCounter final : public QObject {
public:
    // The filter sees events before the window does. Declare the counter after the window it
    // watches, so that it is destroyed first.
    explicit PaintCounter(QWidget& w) { w.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        // Returning false passes the event on; returning true would keep the window from being
        // painted.
        return false;
    }
};

TEST(SplashForm, IsPaintedWhenShownAndRepaintedAllThroughTheWait)
{
    TSplashForm splash;
    PaintCounter counter(splash);
    splash.ShowAsSplash();
    ASSERT_TRUE(splash.isVisible());
    // The test has processed no events itself, so ShowAsSplash must have waited for the window to
    // appear.
    EXPECT_TRUE(splash.windowHandle() && splash.windowHandle()->isExposed());
    const int shownPaints = counter.paints;
    EXPECT_GE(shownPaints, 1);
    EXPECT_FALSE(splash.VersionInfo.isVisibleTo(&splash));

    // During the wait the desktop's requests are served: a repaint it asks
    // for arrives, and a click on the splash ends nothing.
    bool upWhenAsked = false;
    // 50 ms falls well within the 300 ms wait, so this runs only if KeepUpUntil processes events.
    QTimer::singleShot(50, &splash, [&] {
        upWhenAsked = splash.isVisible();
        splash.update();
        QTest::mouseClick(&splash.Label1, Qt::LeftButton);
    });
    const auto start = Clock::now();
    splash.KeepUpUntil(start + 300ms);
    EXPECT_GE(Clock::now() - start, 300ms);
    EXPECT_TRUE(upWhenAsked);
    // The repaint requested in the timer has to arrive before the wait ends.
    EXPECT_GT(counter.paints, shownPaints);
    EXPECT_FALSE(splash.isVisible());
}

TEST(SplashForm, IsGreyWithARaisedBevelAroundALoweredOne)
{
    for (const bool about : {false, true}) {
        SCOPED_TRACE(about);
        TSplashForm splash;
        if (about) splash.PrepareAbout();
        splash.show();
        QCoreApplication::processEvents();
        const QImage picture = splash.grab().toImage();
        // Both points lie one pixel in from an edge, at the top left corner and at the bottom
        // centre.
        EXPECT_EQ(picture.pixelColor(1, 1), QColor(0xc0, 0xc0, 0xc0));
        EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() - 2), QColor(0xc0, 0xc0, 0xc0));
        EXPECT_EQ(splash.Panel2.frameShape(), QFrame::Panel);
        EXPECT_EQ(splash.Panel2.frameShadow(), QFrame::Raised);
        EXPECT_EQ(splash.Panel1.frameShape(), QFrame::Panel);
        EXPECT_EQ(splash.Panel1.frameShadow(), QFrame::Sunken);
    }
}

TEST(SplashForm, TheAboutBoxGrowsToShowTheSourceCodePanelAndShrinksBack)
{
    TSplashForm splash;
    splash.PrepareAbout();
    splash.show();
    QCoreApplication::processEvents();
    const QSize closed = splash.size();
    EXPECT_EQ(closed.width(), 393);
    // The width is exact, but the height is only a minimum.
    EXPECT_GE(closed.height(), 362);
    splash.SourceCode.click();
    QCoreApplication::processEvents();
    EXPECT_EQ(splash.width(), 393);
    EXPECT_GT(splash.height(), closed.height());
    // The label needs at least the height its text takes at the current width, or lines would be
    // cut off.
    EXPECT_GE(splash.Label2.height(), splash.Label2.heightForWidth(splash.Label2.width()));
    // The label's rectangle is mapped to window coordinates first, since its own position is
    // relative to its parent.
    EXPECT_TRUE(splash.rect().contains(QRect(splash.Label2.mapTo(&splash, QPoint()), splash.Label2.size())));
    for (const QWidget* w : {static_cast<const QWidget*>(&splash.Button1),
                             static_cast<const QWidget*>(&splash.InfoButton),
                             static_cast<const QWidget*>(&splash.Image1)}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_GE(w->height(), w->sizeHint().height());
        EXPECT_TRUE(splash.rect().contains(QRect(w->mapTo(&splash, QPoint()), w->size())));
    }
    // The second click closes the panel, and the window must return to exactly its former size.
    splash.SourceCode.click();
    QCoreApplication::processEvents();
    EXPECT_EQ(splash.size(), closed);
}

TEST(Application, CaptionsAreTheWindowsOwn)
{
    // Qt appends a display name, once set, to every caption; the program
    // names itself without one.
    const QString before = QCoreApplication::applicationName();
    NameApplication();
    EXPECT_EQ(QCoreApplication::applicationName(), "QUELM 6.7 beta");
    QCoreApplication::setApplicationName("probe");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "probe");  // follows the name: none was set
    // The name is shared by the whole process, so later tests must find the old one.
    QCoreApplication::setApplicationName(before);
}

}  // namespace
}  // namespace quelm
