#pragma once
// The raster converter window: raster files dropped onto it from the file
// manager are converted one after the other (binary QUB rasters to ASCII
// grids, anything else, taken for an ASCII grid, to a binary raster), with one
// result line per file. The conversions themselves live in
// core/raster_convert.h; the window only gathers the names and shows the lines.
#include <QDialog>
#include <QStringList>
#include <optional>
#include <string>

class QPlainTextEdit;

namespace quelm {

class ConversionProgress;
struct RasterSaveDialog;

class TBinary_Conv_Form : public QDialog {
    Q_OBJECT
public:
    // Progress: where the conversions report (the shared progress window in
    // the program: ProgressWindowConversion()).
    explicit TBinary_Conv_Form(ConversionProgress& Progress, QWidget* parent = nullptr);

    // Converts the files in the order given; the memo is cleared first and
    // shows each file's line as soon as that file is done.
    void AcceptFiles2(const QStringList& FileNames);

    QPlainTextEdit* const Memo1;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    ConversionProgress& progress_;
    // A drop that arrives while files are converting (the progress window lets
    // events through) is refused rather than nested into the running one.
    bool converting_ = false;
};

// The save dialog that the raster writers open when the user declines to
// replace an existing raster.
std::optional<std::string> ChooseRasterFileName(const RasterSaveDialog& Dialog);
// Makes ChooseRasterFileName the raster writers' dialog (once, at start-up).
void InstallRasterFileNameChooser();

}  // namespace quelm
