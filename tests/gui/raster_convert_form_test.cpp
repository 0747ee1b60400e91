/*
 * Drives the conversion window as a user would, by dropping files on it, and checks its text, the
 * files written and the messages shown. Drag and drop events are built by hand and sent straight
 * to the form, so no mouse or window system takes part. Input files are written to a temporary
 * folder, and the converted ones are expected beside them.
 */
#include "shell/raster_convert_form.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>
#include <filesystem>
#include <gtest/gtest.h>

#include "support/raster_test_support.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

using test::Bytes;
using test::MessagesScope;
using test::RecordingProgress;
using test::TempDir;
using test::WriteFileBytes;

// Describes 3 columns by 2 rows, so six cell values must follow it.
const std::string AsciiHeader =
    "ncols 3\r\nnrows 2\r\nxllcorner 100\r\nyllcorner 200\r\ncellsize 30\r\nnodata_value -99\r\n";

TEST(RasterConvertForm, Appearance)
{
    RecordingProgress progress;
    TBinary_Conv_Form form(progress);
    EXPECT_EQ(form.windowTitle(), "Convert QUELM Binary Files to ASCII");
    EXPECT_EQ(form.size(), QSize(674, 328));
    EXPECT_TRUE(form.acceptDrops());
    EXPECT_EQ(form.Memo1->toPlainText(),
              "Drop one or more QUELM Binary Files (QUB) here to convert to ASCII\n"
              "Or drop one or more QUELM ASCII files (TXT or ASX) to convert to QUB");
}

TEST(RasterConvertForm, DroppedFilesAreConvertedWithOneLineEach)
{
    TempDir dir;
    const std::string site = dir.File("site.qub");
    const std::string dem = dir.File("dem.asc");
    WriteFileBytes(site, Bytes().QubHeader(3, 2, 100, 200, 30).Repeat(6, 2).str());
    // All six values stand on one line although the grid has two rows, so the reader has to count
    // values and not lines.
    WriteFileBytes(dem, AsciiHeader + "1 2 3 4 5 6 ");
    MessagesScope messages;
    RecordingProgress progress;
    TBinary_Conv_Form form(progress);

    QMimeData mime;
    // Both events point to this one object, which has to outlive them.
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(site)), QUrl::fromLocalFile(QString::fromStdString(dem))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers at once, so the verdict can be read on the next line.
    QApplication::sendEvent(&form, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);

    // The whole text is compared, which also shows that the opening hint is gone. The line for the
    // binary file names its output, the one for the ASCII file does not.
    EXPECT_EQ(form.Memo1->toPlainText().toStdString(),
              "Successfully Converted " + site + " to " + dir.File("site.ASC") + "\n" + "Successfully Converted " + dem);
    EXPECT_TRUE(std::filesystem::exists(dir.File("site.ASC")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("dem.QUB")));
    // One finish for each of the two files.
    EXPECT_EQ(progress.Finishes, 2);
}

TEST(RasterConvertForm, NotARasterGivesTheErrorLine)
{
    TempDir dir;
    const std::string notes = dir.File("notes.txt");
    WriteFileBytes(notes, "shopping list\n");
    MessagesScope messages;
    RecordingProgress progress;
    TBinary_Conv_Form form(progress);
    // Goes directly to the method that takes the list of names, without drag events.
    form.AcceptFiles2({QString::fromStdString(notes)});
    EXPECT_EQ(form.Memo1->toPlainText().toStdString(), "ERROR Converting " + notes);
    // The reason goes to a message, while the window's own text gets just the short error line.
    EXPECT_EQ(messages.log.Shown,
              std::vector<std::string>{"Data File \"" + notes + "\" Does Not Include \"ncols\" identifier"});
}

TEST(RasterConvertForm, DropsWithoutFilesAreRefused)
{
    RecordingProgress progress;
    TBinary_Conv_Form form(progress);
    QMimeData mime;
    mime.setText("just text");
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Starts from a refused event, so the check below fails if the form accepts a drop that
    // carries text but no file.
    enter.ignore();
    QApplication::sendEvent(&form, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

}  // namespace
}  // namespace quelm
