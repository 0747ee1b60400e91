/*
 * Asks the user for a file to open or save, through a replaceable FileChooser whose default shows
 * Qt's dialogs. Callers describe file types as one bar-separated string of descriptions and
 * patterns, which QtNameFilters turns into Qt's form and FilterExtension searches for an
 * extension. Filter indexes count from 1 in requests and answers alike, while Qt's list counts
 * from 0. A cancelled dialog gives an empty optional.
 */
#include "shell/file_chooser.h"

#include <filesystem>
#include <vector>

#include <QFileDialog>
#include <QLineEdit>
#include <QStringList>

namespace quelm {
namespace {

// Keeps empty parts, so that descriptions stay at even positions and patterns at odd ones:
// "A||B|*.b" gives four parts. An empty string gives one empty part.
std::vector<std::string> SplitBars(const std::string& s)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const auto bar = s.find('|', start);
        parts.push_back(s.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return parts;
}

std::unique_ptr<FileChooser>& Installed()
{
    static std::unique_ptr<FileChooser> chooser = std::make_unique<QtFileChooser>();
    return chooser;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// "Text (*.txt, *.asc)|*.txt;*.asc" becomes "Text (*.txt *.asc)", and further entries follow after
// ";;". A last description without a pattern gets "*".
std::string QtNameFilters(const std::string& filter)
{
    const auto parts = SplitBars(filter);
    std::string out;
    for (std::size_t i = 0; i < parts.size(); i += 2) {
        if (!out.empty()) out += ";;";
        // Qt takes the patterns from the parentheses of the description and
        // splits them at blanks, so "(*.txt, *.asc)" would match nothing: the
        // description keeps its words and gets the entry's own patterns.
        std::string description = parts[i];
        const auto open = description.rfind('(');
        // Only a parenthesis that closes the description is cut, so "Maps (old) data" stays whole.
        if (open != std::string::npos && description.back() == ')') description.resize(open);
        while (!description.empty() && description.back() == ' ') description.pop_back();
        std::string patterns = i + 1 < parts.size() ? parts[i + 1] : std::string("*");
        for (char& c : patterns)
            if (c == ';') c = ' ';
        out += description + " (" + patterns + ")";
    }
    return out;
}

void PrepareOpenDialog(QFileDialog& dialog, const OpenFileRequest& request)
{
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Qt's own dialog matches the patterns in any letter case, so that
    // "DEM.ASC" shows under "*.asc"; desktop dialogs need not.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setNameFilters(QString::fromStdString(QtNameFilters(request.Filter)).split(";;"));
    if (!request.InitialDir.empty()) dialog.setDirectory(QString::fromStdString(request.InitialDir));
    // Comes after setDirectory because an absolute FileName moves the dialog to its own folder,
    // which then wins over InitialDir.
    if (!request.FileName.empty()) dialog.selectFile(QString::fromStdString(request.FileName));
}

// Gives the first extension of entry Index, counted from 1, with its dot: "*.txt;*.asc" gives
// ".txt". The result is empty for an index out of range and for patterns such as "*" or "*.*",
// which name no single extension.
std::string FilterExtension(const std::string& filter, int Index)
{
    const auto parts = SplitBars(filter);
    // Index 1 reads part 1 and index 2 reads part 3. Index 0 wraps round to a huge unsigned value,
    // so the range test has to come before any use.
    const std::size_t pattern = static_cast<std::size_t>(Index) * 2 - 1;
    if (Index < 1 || pattern >= parts.size()) return {};
    const std::string& p = parts[pattern];
    const auto dot = p.find('.');
    if (dot == std::string::npos) return {};
    std::string ext = p.substr(dot);
    const auto semi = ext.find(';');
    if (semi != std::string::npos) ext.resize(semi);
    if (ext.find('*') != std::string::npos) return {};
    return ext;
}

// Only the last extension changes: "run.v2.txt" with ".csv" becomes "run.v2.csv". A name without
// one gets Ext added.
std::string ReplaceExtension(const std::string& FileName, const std::string& Ext)
{
    std::filesystem::path p(FileName);
    p.replace_extension(Ext);
    return p.string();
}

std::optional<std::string> QtFileChooser::OpenFile(QWidget* parent, const OpenFileRequest& request)
{
    QFileDialog dialog(parent, Q(request.Title), Q(request.InitialDir));
    PrepareOpenDialog(dialog, request);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

std::optional<SaveFileAnswer> QtFileChooser::SaveFile(QWidget* parent, const SaveFileRequest& request)
{
    QFileDialog dialog(parent, Q(request.Title), Q(request.InitialDir));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog, so that the file-name box can follow the chosen type.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.PromptOverwrite);
    dialog.setSizeGripEnabled(true);
    if (!request.DefaultSuffix.empty()) dialog.setDefaultSuffix(Q(request.DefaultSuffix));
    const QStringList filters = Q(QtNameFilters(request.Filter)).split(";;");
    dialog.setNameFilters(filters);
    // An index out of range leaves the dialog on its first filter.
    if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[request.FilterIndex - 1]);
    // Only the name is passed on, so any folder in FileName is dropped and InitialDir decides
    // where the dialog starts.
    if (!request.FileName.empty())
        dialog.selectFile(Q(std::filesystem::path(request.FileName).filename().string()));
    // When the user picks another type, the name typed so far takes that type's extension. The
    // captured references hold because the signal arrives during exec, while this function's
    // locals are still alive.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& chosen) {
        const int index = static_cast<int>(filters.indexOf(chosen)) + 1;
        const std::string ext = FilterExtension(request.Filter, index);
        // Qt's own dialog gives its name box this object name; if the lookup finds nothing, the
        // name is left as it is.
        auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
        if (ext.empty() || !edit || edit->text().isEmpty()) return;
        edit->setText(Q(ReplaceExtension(edit->text().toStdString(), ext)));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    SaveFileAnswer answer;
    answer.FileName = dialog.selectedFiles().front().toStdString();
    // indexOf gives -1 for a filter not in the list, which becomes 0 here and is then raised to 1.
    answer.FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (answer.FilterIndex < 1) answer.FilterIndex = 1;
    return answer;
}

FileChooser& Chooser() { return *Installed(); }

// Hands the former chooser to the caller, who can pass it back later to restore it. References
// obtained from Chooser() before the swap last only as long as that returned object.
std::unique_ptr<FileChooser> SetFileChooser(std::unique_ptr<FileChooser> chooser)
{
    auto previous = std::move(Installed());
    // The move above left the slot null, and Chooser() dereferences it unchecked, so it is always
    // refilled; a null argument brings back the Qt dialogs.
    Installed() = chooser ? std::move(chooser) : std::make_unique<QtFileChooser>();
    return previous;
}

}  // namespace quelm
