#pragma once
// The file dialogs of the windows, behind an interface so that tests can
// answer them. The program uses QtFileChooser, which shows QFileDialog.
#include <memory>
#include <optional>
#include <string>

class QFileDialog;
class QWidget;

namespace quelm {

struct OpenFileRequest {
    std::string Title;
    std::string Filter;  // "Desc (*.EXT)|*.EXT|..." as the windows state it
    std::string InitialDir;
    std::string FileName;
};

struct SaveFileRequest {
    std::string Title;
    std::string Filter;
    std::string InitialDir;
    std::string FileName;
    int FilterIndex = 1;  // 1-based, as the filter lists the types
    bool PromptOverwrite = true;
    std::string DefaultSuffix;  // without the point: added to a name without extension
};

struct SaveFileAnswer {
    std::string FileName;
    int FilterIndex = 1;  // the type selected when the dialog was confirmed
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen file, or nothing when the dialog was cancelled.
    virtual std::optional<std::string> OpenFile(QWidget* parent, const OpenFileRequest& request) = 0;
    virtual std::optional<SaveFileAnswer> SaveFile(QWidget* parent, const SaveFileRequest& request) = 0;
};

class QtFileChooser final : public FileChooser {
public:
    std::optional<std::string> OpenFile(QWidget* parent, const OpenFileRequest& request) override;
    // Choosing another type while the dialog is open changes the extension of
    // the name in its file-name box to the type's own.
    std::optional<SaveFileAnswer> SaveFile(QWidget* parent, const SaveFileRequest& request) override;
};

// The process-wide chooser (a QtFileChooser until another is installed);
// SetFileChooser returns the one it replaces.
FileChooser& Chooser();
std::unique_ptr<FileChooser> SetFileChooser(std::unique_ptr<FileChooser> chooser);

// "QUELM6 files (*.QUELM6)|*.QUELM6|Text Parameters (*.txt)|*.txt" as the name
// filters of QFileDialog: "QUELM6 files (*.QUELM6)", "Text Parameters (*.txt)".
// The patterns come from each entry's pattern part: "asc file (*.asc, *.txt)|
// *.asc;*.txt" gives "asc file (*.asc *.txt)".
std::string QtNameFilters(const std::string& filter);
// The open dialog of QtFileChooser as it is shown: Qt's own dialog, whose
// patterns match extensions in any letter case.
void PrepareOpenDialog(QFileDialog& dialog, const OpenFileRequest& request);
// The extension of filter entry Index (1-based): ".QUELM6" for "*.QUELM6";
// empty for a pattern with a wildcard in its extension ("*.*", "*.xls*") or
// an entry that does not exist.
std::string FilterExtension(const std::string& filter, int Index);
// FileName with its extension replaced by Ext (or Ext appended when it has none).
std::string ReplaceExtension(const std::string& FileName, const std::string& Ext);

}  // namespace quelm
