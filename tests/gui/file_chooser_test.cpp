// The file dialogs' filters as Qt gets them, and the open dialog matching
// extensions in any letter case.
#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTest>
#include <gtest/gtest.h>

#include "shell/file_chooser.h"
#include "support/temp_dir.h"

namespace quelm {
namespace {

TEST(FileChooser, QtNameFiltersTakeEachEntrysOwnPatterns)
{
    // The input alternates description and patterns, split by bars. The bracketed list in a
    // description is replaced by the entry's own patterns, with semicolons turned into spaces, and
    // entries are joined by ";;" as Qt expects. A description without brackets, like "Rasters",
    // gains them.
    const std::pair<std::string, std::string> cases[] = {
        {"asc, txt, binary file (*.txt, *.asc, *.qub)|*.txt;*.asc;*.qub|any file (*.*)|*.*",
         "asc, txt, binary file (*.txt *.asc *.qub);;any file (*.*)"},
        {"QUELM6 files (*.QUELM6)|*.QUELM6|Text Parameters (*.txt)|*.txt",
         "QUELM6 files (*.QUELM6);;Text Parameters (*.txt)"},
        {"csv file (*.csv)|*.csv|any file (*.*)|*.*", "csv file (*.csv);;any file (*.*)"},
        {"Excel files (*.xlsx)|*.xlsx|All files (*.*)|*.*", "Excel files (*.xlsx);;All files (*.*)"},
        {"Rasters|*.asc", "Rasters (*.asc)"},
    };
    for (const auto& [filter, qt] : cases) EXPECT_EQ(QtNameFilters(filter), qt) << filter;
}

TEST(FileChooser, TheOpenDialogMatchesExtensionsInAnyCase)
{
    test::TempDir dir;
    for (const char* name : {"DEM.ASC", "slope.Asc", "nwi.QUB", "notes.Txt", "photo.jpg"})
        test::WriteFileBytes(dir.File(name), "x");
    QFileDialog dialog;
    OpenFileRequest request;
    request.Filter = "asc, txt, binary file (*.txt, *.asc, *.qub)|*.txt;*.asc;*.qub|any file (*.*)|*.*";
    request.InitialDir = dir.Path().string();
    PrepareOpenDialog(dialog, request);
    // The test reads the file list from the dialog's child widgets, which exist in Qt's own dialog
    // but not in a native one.
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    auto* list = dialog.findChild<QAbstractItemView*>("listView");
    ASSERT_NE(list, nullptr);
    auto* model = qobject_cast<QFileSystemModel*>(list->model());
    ASSERT_NE(model, nullptr);
    const QModelIndex root = model->index(QString::fromStdString(request.InitialDir));
    // The model reads the folder in the background, so wait up to 5 seconds for at least as many
    // rows as there are matching names.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(root) >= 4; }, 5000));
    QStringList shown;
    for (int r = 0; r < model->rowCount(root); ++r) {
        const QModelIndex i = model->index(r, 0, root);
        // A name filter may leave files that do not match in the model as disabled rows, so only
        // enabled ones count as shown; photo.jpg must not be among them.
        if (model->flags(i) & Qt::ItemIsEnabled) shown << i.data().toString();
    }
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"DEM.ASC", "notes.Txt", "nwi.QUB", "slope.Asc"}));
}

}  // namespace
}  // namespace quelm
