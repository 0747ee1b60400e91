#include "platform/spreadsheet/excel_output.h"

#include <deque>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/user_messages.h"
#include "tests/support/spreadsheet_tools.h"
#include "tests/support/temp_dir.h"

namespace quelm {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A desktop session as the wrapper sees it: it records every message,
// question and opened file, answers the questions and the save dialog from
// queues, and says whether it is interactive.
struct Desktop {
    bool interactive = true;
    std::vector<std::string> shown;
    std::vector<std::string> asked;
    std::deque<MsgAnswer> answers;
    std::deque<std::optional<std::string>> saveNames;
    std::vector<SaveFileQuestion> saveQuestions;
    std::vector<std::string> opened;
};

// Keeps a reference to the test's Desktop, not a copy, so the Desktop must outlive it. A test may
// assign a fresh Desktop to the same variable at any time, and the reference still holds.
class DesktopMessages final : public UserMessages {
public:
    explicit DesktopMessages(Desktop& d) : d_(d) {}
    void Show(MsgKind, const std::string& text) override { d_.shown.push_back(text); }
    MsgAnswer Ask(MsgKind, const std::string& text, MsgButtons, MsgAnswer defaultAnswer) override
    {
        d_.asked.push_back(text);
        // With no answer queued the caller's default is returned, but the question has already
        // been recorded, so an unexpected one still shows up in "asked".
        if (d_.answers.empty()) return defaultAnswer;
        const MsgAnswer a = d_.answers.front();
        d_.answers.pop_front();
        return a;
    }
    bool Interactive() const override { return d_.interactive; }
    std::optional<std::string> AskSaveFileName(const SaveFileQuestion& q) override
    {
        d_.saveQuestions.push_back(q);
        // An empty queue acts as a cancelled dialog, so a test that wants a file chosen must queue
        // its name first.
        if (d_.saveNames.empty()) return std::nullopt;
        auto name = d_.saveNames.front();
        d_.saveNames.pop_front();
        return name;
    }
    bool OpenWithDesktop(const std::string& FileN) override
    {
        // Nothing is really started. Reporting success lets the calling code go on as if the file
        // had been opened.
        d_.opened.push_back(FileN);
        return true;
    }

private:
    Desktop& d_;
};

// SetMessages hands back the handler it replaces, which is kept here and restored after the test.
// TearDown runs before the fixture's members are destroyed, so no installed handler is left
// referring to a dead Desktop.
class ExcelOutputTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = SetMessages(std::make_unique<DesktopMessages>(desktop)); }
    void TearDown() override { SetMessages(std::move(previous_)); }

    Desktop desktop;
    TempDir dir;

private:
    std::unique_ptr<UserMessages> previous_;
};

// The signature of a compound file, the container of the 97 format; the check below looks for that
// of a zip archive, which OOXML uses. Either proves only the container, so the tests also load the
// file to check its cells.
bool IsBiff(const std::string& file) { return test::ReadFileBytes(file).starts_with("\xD0\xCF\x11\xE0"); }
bool IsOoxml(const std::string& file) { return test::ReadFileBytes(file).starts_with("PK\x03\x04"); }

// ---------------------------------------------------------------------------
// The histogram window's order: the dialog, cells and the sheet name, then
// SaveandClose with its question.

TEST_F(ExcelOutputTest, HistogramOrderSavesThe97FormatAndOffersTheFile)
{
    for (const MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Yes}) {
        // Clears the records and queues of the pass before, so the counts below start from
        // nothing. The two passes also use different file names, so the second does not meet the
        // file of the first.
        desktop = Desktop();
        desktop.saveNames.push_back(dir.File(answer == MsgAnswer::Yes ? "shown" : "hist"));  // no extension typed
        desktop.answers.push_back(answer);
        auto ex = std::make_unique<TExcelOutput>(false);
        ASSERT_TRUE(ex->GetSaveName("histogram.xls", "Save histogram"));
        ASSERT_EQ(desktop.saveQuestions.size(), 1u);
        EXPECT_EQ(desktop.saveQuestions[0].Title, "Save histogram");
        EXPECT_EQ(desktop.saveQuestions[0].FileName, "histogram.xls");
        EXPECT_EQ(desktop.saveQuestions[0].Filter, "Excel files (*.xls*)|*.xls*|All files (*.*)|*.*");
        EXPECT_EQ(desktop.saveQuestions[0].DefaultExt, "xls");
        const std::string file = ex->FileN;
        EXPECT_EQ(fs::path(file).extension(), ".xls");

        ex->WS().SetName("Units=m, Zero=MTL");
        ex->WS().SetCell(1, 1, "Category");
        ex->WS().SetBold(1, 1);
        ex->WS().SetCell(2, 1, 0.25);
        EXPECT_TRUE(ex->SaveandClose());
        // The workbook is gone after closing, which is why the path was copied from FileN earlier
        // and the cells are checked in a freshly loaded one.
        EXPECT_FALSE(ex->HasWorkbook());
        EXPECT_EQ(desktop.asked, std::vector<std::string>{"View your Excel File now?"});
        EXPECT_EQ(desktop.opened, answer == MsgAnswer::Yes ? std::vector<std::string>{file} : std::vector<std::string>{});
        EXPECT_TRUE(desktop.shown.empty());

        ASSERT_TRUE(IsBiff(file));
        const Workbook read = Workbook::Load(file);
        EXPECT_EQ(read.Sheet(1).Name(), "Units=m, Zero=MTL");
        EXPECT_EQ(read.Sheet(1).Cell(2, 1), CellValue(0.25));
    }
}

TEST_F(ExcelOutputTest, ACancelledDialogStartsNothingAndAHeadlessOneCancels)
{
    auto ex = std::make_unique<TExcelOutput>(false);
    // No name is queued, so the dialog counts as cancelled. No workbook exists then, and asking
    // for its sheet throws.
    EXPECT_FALSE(ex->GetSaveName("h.xls", "Save"));
    EXPECT_FALSE(ex->HasWorkbook());
    EXPECT_THROW(ex->WS(), SpreadsheetError);

    SetMessages(std::make_unique<HeadlessMessages>());
    auto headless = std::make_unique<TExcelOutput>(false);
    EXPECT_FALSE(headless->GetSaveName("h.xls", "Save"));
}

// The chosen file is only checked: it is replaced by the first save, so a
// later failure cannot leave the user without the old file.
TEST_F(ExcelOutputTest, AChosenExistingFileStaysUntilTheSaveReplacesIt)
{
    const std::string file = dir.File("existing.xls");
    test::WriteFileBytes(file, "old content");
    desktop.saveNames.push_back(file);
    auto ex = std::make_unique<TExcelOutput>(false);
    ASSERT_TRUE(ex->GetSaveName("x.xls", "Save"));
    // Choosing the file leaves its content untouched; only the successful Save below replaces it.
    EXPECT_EQ(test::ReadFileBytes(file), "old content");
    ex->WS().SetCell(1, 1, "new");
    ASSERT_TRUE(ex->Save());
    EXPECT_EQ(Workbook::Load(file).Sheet(1).Cell(1, 1), CellValue("new"));
}

TEST_F(ExcelOutputTest, AChosenFileThatCannotBeReplacedIsRefusedWithTheMessage)
{
    fs::create_directory(dir.File("taken.xls"));  // a folder of that name
    // The choice is refused in both modes, but only the attended one shows the message. An
    // unattended caller has just the return value to go by.
    for (const bool threadsafe : {false, true}) {
        desktop.shown.clear();
        desktop.saveNames.push_back(dir.File("taken.xls"));
        auto ex = std::make_unique<TExcelOutput>(threadsafe);
        EXPECT_FALSE(ex->GetSaveName("x.xls", "Save"));
        EXPECT_FALSE(ex->HasWorkbook());
        EXPECT_EQ(desktop.shown, threadsafe ? std::vector<std::string>{}
                                            : std::vector<std::string>{
                                                  "File cannot be accessed.  May be in use by another application."});
    }
}

// ---------------------------------------------------------------------------
// The distribution export's and the table exports' order.

TEST_F(ExcelOutputTest, ExportOrderWritesOOXMLUnderAnXlsxName)
{
    desktop.interactive = false;
    auto ex = std::make_unique<TExcelOutput>(false);
    // Without a dialog, FileN must be set before OpenFiles. The new workbook already has one
    // sheet, so WS can be used at once.
    ex->FileN = dir.File("dist.xlsx");
    ASSERT_TRUE(ex->OpenFiles());
    ASSERT_EQ(ex->WBk->SheetCount(), 1);
    ex->WS().SetName("Uncert_Param");
    ex->WS().SetCell(1, 1, "Distribution");
    ex->WS().SetCell(2, 9, 1.5);
    ex->WS().AutoFitColumns(1, 9);
    EXPECT_TRUE(ex->SaveandClose());
    // Not interactive: nothing asked, nothing opened.
    EXPECT_TRUE(desktop.asked.empty());
    EXPECT_TRUE(desktop.opened.empty());
    ASSERT_TRUE(IsOoxml(dir.File("dist.xlsx")));
    const Workbook read = Workbook::Load(dir.File("dist.xlsx"));
    EXPECT_EQ(read.Sheet(1).Name(), "Uncert_Param");
    EXPECT_EQ(read.Sheet(1).Cell(2, 9), CellValue(1.5));
}

TEST_F(ExcelOutputTest, AFailedSaveIsShownWithTheFileAndReasonAndNotOffered)
{
    // A plain file stands where the path needs a folder. This fails whatever rights the test runs
    // with, which a write-protected folder would not for an administrator.
    test::WriteFileBytes(dir.File("plain"), "not a folder");
    auto ex = std::make_unique<TExcelOutput>(false);
    ex->FileN = dir.File("plain") + "/out.xls";
    // Opening succeeds although the path is unusable, so the fault comes to light only when
    // saving.
    ASSERT_TRUE(ex->OpenFiles());
    EXPECT_FALSE(ex->SaveandClose());
    ASSERT_EQ(desktop.shown.size(), 1u);
    EXPECT_TRUE(desktop.shown[0].starts_with("Cannot save spreadsheet \"" + ex->FileN + "\": ")) << desktop.shown[0];
    EXPECT_NE(desktop.shown[0].find("Not a directory"), std::string::npos) << desktop.shown[0];
    // A file that was not written must not be offered for viewing, even in an interactive session.
    EXPECT_TRUE(desktop.asked.empty());
    EXPECT_TRUE(desktop.opened.empty());
}

// ---------------------------------------------------------------------------
// The sensitivity run's order: unattended, a save after every test.

TEST_F(ExcelOutputTest, SensitivityOrderSavesAGrowingWorkbookUnderTheFirstNameAndFormat)
{
    auto ex = std::make_unique<TExcelOutput>(true);
    ex->FileN = dir.File("base");  // neither .xls nor .xlsx: OOXML with .xlsx added
    ASSERT_TRUE(ex->OpenFiles());
    ex->WS().SetName("Sensitivity");
    ex->WS().SetCell(1, 1, "Base");
    ASSERT_TRUE(ex->Save());
    // The first save writes the completed name back to FileN, so callers can read there where the
    // workbook went.
    EXPECT_EQ(ex->FileN, dir.File("base.xlsx"));
    ASSERT_TRUE(IsOoxml(dir.File("base.xlsx")));

    ex->FileN = dir.File("other.xls");  // a later change of the name is not followed
    ex->WS().SetCell(2, 1, "Test 1");
    // A lone apostrophe is the spreadsheet mark for "text follows", here with no text after it,
    // and the cell reads back as empty.
    ex->WS().SetTyped(2, 2, "'");
    ASSERT_TRUE(ex->Save());
    EXPECT_FALSE(fs::exists(dir.File("other.xls")));
    const Workbook second = Workbook::Load(dir.File("base.xlsx"));
    EXPECT_EQ(second.Sheet(1).Cell(2, 1), CellValue("Test 1"));
    EXPECT_TRUE(second.Sheet(1).Cell(2, 2).IsEmpty());

    ex->WS().SetCell(3, 1, "Test 2");
    EXPECT_TRUE(ex->SaveandClose());
    // Two calls of Save and the one inside SaveandClose make three.
    EXPECT_EQ(ex->SaveIter, 3);
    // No question on any path; the finished workbook is handed to the user.
    EXPECT_TRUE(desktop.asked.empty());
    EXPECT_TRUE(desktop.shown.empty());
    EXPECT_EQ(desktop.opened, std::vector<std::string>{dir.File("base.xlsx")});
    EXPECT_EQ(Workbook::Load(dir.File("base.xlsx")).Sheet(1).Cell(3, 1), CellValue("Test 2"));
}

TEST_F(ExcelOutputTest, AnUnattendedFailedSaveIsCountedReturnedAndNamedButNotShown)
{
    test::WriteFileBytes(dir.File("plain"), "not a folder");
    auto ex = std::make_unique<TExcelOutput>(true);
    ex->FileN = dir.File("plain") + "/base.xls";
    ASSERT_TRUE(ex->OpenFiles());
    // The failure is returned and its text, with the file name, kept in LastError. The workbook
    // stays open, so SaveandClose can try again below, and that attempt is counted too.
    EXPECT_FALSE(ex->Save());
    EXPECT_EQ(ex->SaveIter, 1);
    EXPECT_NE(ex->LastError().find(ex->FileN), std::string::npos) << ex->LastError();
    EXPECT_FALSE(ex->SaveandClose());
    EXPECT_EQ(ex->SaveIter, 2);
    EXPECT_TRUE(desktop.shown.empty());
    EXPECT_TRUE(desktop.opened.empty());
}

// ---------------------------------------------------------------------------
// The salinity-station reader's order: open, sheet 1, sheet 2, close.

TEST_F(ExcelOutputTest, ReaderOrderReadsBothSheetsAndRefusesASheetBeyond)
{
    // Both formats must behave alike. The same cell holds 3.0 on the first sheet and 0.5 on the
    // second, so a read from the wrong sheet cannot pass.
    for (const std::string name : {"stations.xls", "stations.xlsx"}) {
        Workbook book;
        book.AddSheet("Stations").SetCell(2, 1, 3.0);
        book.AddSheet("Records").SetCell(2, 1, 0.5);
        book.Save(SpreadsheetTargetFor(dir.File(name)));

        auto ex = TExcelOutput::OpenFile(false, dir.File(name));
        EXPECT_EQ(ex->FileN, dir.File(name));
        EXPECT_EQ(ex->WS().Cell(2, 1), CellValue(3.0));
        // Sheets count from 1, and OpenFile starts on the first.
        ex->ChangeTab(2);
        EXPECT_EQ(ex->WS().Cell(2, 1), CellValue(0.5));
        try {
            ex->ChangeTab(3);
            ADD_FAILURE() << "sheet 3 of two";
        } catch (const SpreadsheetError& e) {
            EXPECT_EQ(std::string(e.what()), "Workbook \"" + dir.File(name) + "\" has no sheet 3 (it has 2)");
        }
        EXPECT_EQ(ex->WS().Name(), "Records");  // still the sheet it was
        ex->Close(true);
        EXPECT_FALSE(ex->HasWorkbook());
        EXPECT_THROW(ex->WS(), SpreadsheetError);
    }
    EXPECT_TRUE(desktop.shown.empty());
}

TEST_F(ExcelOutputTest, AWorkbookThatCannotBeOpenedFailsAtOnceWithTheFileAndReason)
{
    try {
        // Unlike OpenFiles with a bad path, opening an existing workbook reads it at once and
        // throws instead of returning false.
        TExcelOutput::OpenFile(false, dir.File("absent.xlsx"));
        ADD_FAILURE() << "opened";
    } catch (const SpreadsheetError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot read spreadsheet \"" + dir.File("absent.xlsx") + "\": No such file or directory");
    }
    EXPECT_TRUE(desktop.shown.empty());  // the caller shows or passes on the error
}

}  // namespace
}  // namespace quelm
