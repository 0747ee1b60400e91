/*
 * Checks which message box QtMessages puts up and how it turns the user's reply into a MsgAnswer.
 * The boxes are modal, so Ask() and Show() block; the helper Answer() therefore starts a timer
 * first, which fires inside the box's own event loop, copies what the box looks like and presses a
 * button. The tests then compare that copy and the returned answer. The last test needs no box and
 * checks the static mapping from button to answer alone.
 */
#include "platform/qt/qt_messages.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>

namespace quelm {
namespace {

// What the box looked like when it came up.
struct SeenBox {
    bool found = false;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Runs show() while a timer waits for the modal box, records it and lets
// answer() press a button of it.
SeenBox Answer(const std::function<void()>& show, const std::function<void(QMessageBox&)>& answer)
{
    SeenBox seen;
    QTimer timer;
    timer.setInterval(5);
    // The captures by reference hold because the timer dies with this function, after show() has
    // returned.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The first ticks may come before the box is up; the timer keeps running and looks again 5
        // ms later.
        if (!box || !box->isVisible()) return;
        // Stopped before answering, so that a further tick cannot record or answer a second time.
        timer.stop();
        seen.found = true;
        seen.text = box->text();
        seen.title = box->windowTitle();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        // Without a default button the pointer is null and the field keeps NoButton.
        if (box->defaultButton()) seen.defaultButton = box->standardButton(box->defaultButton());
        answer(*box);
    });
    timer.start();
    // Blocks until answer() has closed the box. If no box comes up, found stays false, which is
    // why the tests assert it first.
    show();
    return seen;
}

std::function<void(QMessageBox&)> Click(QMessageBox::StandardButton which)
{
    // The box must have this button, since button() gives null for one it lacks. The value is
    // captured by copy because the function outlives this call.
    return [which](QMessageBox& box) { box.button(which)->click(); };
}

TEST(QtMessages, AskAnswersWithTheClickedButton)
{
    QtMessages messages;
    SeenBox seen = Answer(
        [&] {
            // The default is Yes and the click is No, so an answer taken from the default would
            // show up here.
            EXPECT_EQ(messages.Ask(MsgKind::Confirmation, "Stop Process in Progress?", MsgButtons::YesNo,
                                   MsgAnswer::Yes),
                      MsgAnswer::No);
        },
        Click(QMessageBox::No));
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.text, "Stop Process in Progress?");
    EXPECT_EQ(seen.title, "Confirm");
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(seen.defaultButton, QMessageBox::Yes);
}

TEST(QtMessages, BoxesOfEveryKind)
{
    // Each row: kind, buttons, default, how the user answers, the answer, the
    // box's icon and buttons.
    const struct {
        MsgKind kind;
        MsgButtons buttons;
        MsgAnswer defaultAnswer;
        std::function<void(QMessageBox&)> answer;
        MsgAnswer expected;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons shown;
    } cases[] = {
        {MsgKind::Information, MsgButtons::OK, MsgAnswer::OK, Click(QMessageBox::Ok), MsgAnswer::OK,
         QMessageBox::Information, QMessageBox::Ok},
        {MsgKind::Warning, MsgButtons::OKCancel, MsgAnswer::OK, Click(QMessageBox::Cancel), MsgAnswer::Cancel,
         QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel},
        {MsgKind::Error, MsgButtons::YesNoCancel, MsgAnswer::No, Click(QMessageBox::Yes), MsgAnswer::Yes,
         QMessageBox::Critical, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
        {MsgKind::Confirmation, MsgButtons::YesNoCancel, MsgAnswer::Yes,
         [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, MsgAnswer::Cancel,
         QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
        {MsgKind::Confirmation, MsgButtons::YesNo, MsgAnswer::Yes,
         [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, MsgAnswer::No, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No},
        {MsgKind::Plain, MsgButtons::YesNo, MsgAnswer::No, Click(QMessageBox::Yes), MsgAnswer::Yes,
         QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No},
    };
    for (const auto& c : cases) {
        // Names the failing row by its kind as a number; the two Confirmation rows share one.
        SCOPED_TRACE(static_cast<int>(c.kind));
        QtMessages messages;
        MsgAnswer got = MsgAnswer::OK;
        const SeenBox seen =
            Answer([&] { got = messages.Ask(c.kind, "Save changes?", c.buttons, c.defaultAnswer); }, c.answer);
        // Leaves the whole test, so the rows after a missing box are not run.
        ASSERT_TRUE(seen.found);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, c.shown);
        // ButtonFor() translates the row's default into Qt's button, the form in which the box
        // reports it.
        EXPECT_EQ(seen.defaultButton, QtMessages::ButtonFor(c.defaultAnswer));
    }
}

TEST(QtMessages, ShowHasOneOkButton)
{
    QtMessages messages;
    const SeenBox seen = Answer([&] { messages.Show(MsgKind::Error, "File not found"); }, Click(QMessageBox::Ok));
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.text, "File not found");
    EXPECT_EQ(seen.title, "Error");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
}

TEST(QtMessages, ButtonOutsideTheSetGivesTheEscapeAnswer)
{
    // A button that is not in the set counts as Escape: Cancel where there is one, else No, else
    // OK. For example Ok on a YesNoCancel box gives Cancel. The last row is the contrast: No
    // belongs to the set and comes back as itself.
    const struct {
        QMessageBox::StandardButton clicked;
        MsgButtons buttons;
        MsgAnswer expected;
    } cases[] = {
        {QMessageBox::NoButton, MsgButtons::OK, MsgAnswer::OK},
        {QMessageBox::NoButton, MsgButtons::YesNo, MsgAnswer::No},
        {QMessageBox::Cancel, MsgButtons::YesNo, MsgAnswer::No},
        {QMessageBox::NoButton, MsgButtons::OKCancel, MsgAnswer::Cancel},
        {QMessageBox::Ok, MsgButtons::YesNoCancel, MsgAnswer::Cancel},
        {QMessageBox::No, MsgButtons::YesNoCancel, MsgAnswer::No},
    };
    for (const auto& c : cases) EXPECT_EQ(QtMessages::AnswerFor(c.clicked, c.buttons), c.expected);
}

}  // namespace
}  // namespace quelm
