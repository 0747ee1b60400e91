#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSettings>
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/simulation.h"
#include "fake_chooser.h"
#include "fake_messages.h"
#include "shell/main_form.h"
#include "shell/quelm_application.h"
#include "support/run_at_once.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::ScopedFakeMessages;
using test::TempDir;

// An exception out of a window's event handler becomes an error box; the
// program goes on (the tests run under the program's application object).
TEST(QuelmApplication, AnExceptionFromAnEventHandlerBecomesAnErrorMessage)
{
    ASSERT_NE(dynamic_cast<QuelmApplication*>(QCoreApplication::instance()), nullptr);
    struct Throwing final : QObject {
        std::function<void()> what;
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::User) what();
            return QObject::event(e);
        }
    } target;
    for (const auto& [throwIt, message] :
         std::vector<std::pair<std::function<void()>, std::string>>{
             {[] { throw std::runtime_error("the disk went away"); },
              "The command was stopped by an error: the disk went away"},
             {[] { throw std::bad_alloc(); }, "There is not enough memory to finish the command; it was stopped."},
             {[] { throw 42; }, "The command was stopped by an unknown error."}}) {
        ScopedFakeMessages messages({});
        target.what = throwIt;
        QEvent event(QEvent::User);
        EXPECT_FALSE(QCoreApplication::sendEvent(&target, &event));
        ASSERT_EQ(messages->shown.size(), 1u);
        EXPECT_EQ(messages->shown[0].kind, MsgKind::Error);
        EXPECT_EQ(messages->shown[0].text, message);
    }
}

TEST(RecentFiles, TheFileUsedGoesOnTopOnce)
{
    using Files = std::vector<std::string>;
    EXPECT_EQ(WithRecentFileOnTop({}, "/a.txt"), Files{"/a.txt"});
    EXPECT_EQ(WithRecentFileOnTop({"/b.txt", "/A.TXT", "/c.txt"}, "/a.txt"), (Files{"/a.txt", "/b.txt", "/c.txt"}));
    Files nine;
    for (int n = 1; n <= 9; ++n) nine.push_back("/" + std::to_string(n));
    const Files ten = WithRecentFileOnTop(nine, "/new");
    ASSERT_EQ(ten.size(), 9u);
    EXPECT_EQ(ten.front(), "/new");
    EXPECT_EQ(ten.back(), "/8");

    TempDir dir;
    const std::string ini = dir.File("QUELM6.INI");
    WriteRecentFiles(ini, {"/x.txt", "/y.txt"});
    EXPECT_EQ(ReadRecentFiles(ini), (Files{"/x.txt", "/y.txt"}));
    WriteRecentFiles(ini, {"/z.txt"});
    EXPECT_EQ(ReadRecentFiles(ini), Files{"/z.txt"});
}

// The main window's own run-at-once road (a file dropped on the command line
// that loads at its second try) ends like the program: the settings file has
// the file at the top of the recent list.
TEST(RecentFiles, ARunAtOnceFromTheWindowKeepsTheFileOnTop)
{
    TempDir dir;
    const std::string fn = test::WriteRunAtOnceFile(dir);

    const std::string ini = dir.File("QUELM6.INI");
    WriteRecentFiles(ini, {dir.File("older.txt")});
    {
        ScopedFakeMessages messages({});
        test::ScopedFakeChooser chooser;
        TMainForm form(ini);
        form.incomingfile = fn;
        form.FormShow();
        QCoreApplication::processEvents();  // the end it asks for: no loop runs here, so nothing ends
        EXPECT_EQ(ReadRecentFiles(ini), (std::vector<std::string>{fn, dir.File("older.txt")}));
    }
    EXPECT_EQ(ReadRecentFiles(ini).front(), fn);
}

}  // namespace
}  // namespace quelm
