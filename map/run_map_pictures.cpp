/*
 * Draws maps of a run into one renderer and hands the resulting picture to a GIF file or a Word
 * document. Draw comes first, since SaveGIF and AddToDocument both take whatever picture the
 * renderer holds, and ReleasePicture drops it. The document stays open across calls, collecting
 * pictures until NewDocument ends it.
 */
#include "map/run_map_pictures.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <unistd.h>

#include "core/errors.h"
#include "core/numbered_file.h"
#include "core/polygon.h"
#include "core/progress.h"
#include "engine/simulation.h"
#include "map/map_overlays.h"
#include "map/picture_files.h"
#include "platform/docx/docx_writer.h"

namespace quelm {

TRunMapPictures::TRunMapPictures(TQUELM_Simulation& Sim) : sim_(Sim) {}

TRunMapPictures::~TRunMapPictures() = default;

// Returns false only when the drawing was halted; a map that could not be drawn for another reason
// still gives true, and AddToDocument then reports a null picture.
bool TRunMapPictures::Draw(int32_t OutSite, bool ROS, int Mode, bool Roads)
{
    const TSite& site = sim_.Site;
    renderer_.SS = &sim_;
    // The whole map, or a map the size of the site's bounds.
    int32_t X1 = 0, X2 = site.RunCols - 1, Y1 = 0, Y2 = site.RunRows - 1;
    // OutSite counts from 1, the bounds from 0. A number outside the range, such as 0, leaves the
    // whole map selected.
    if (ROS && OutSite >= 1 && OutSite <= site.MaxROS && static_cast<size_t>(OutSite) <= site.ROSBounds.size()) {
        const TRectangle& b = site.ROSBounds[static_cast<size_t>(OutSite - 1)];
        X1 = b.X1, X2 = b.X2, Y1 = b.Y1, Y2 = b.Y2;
    } else if (!ROS && OutSite >= 1 && OutSite <= site.NOutputSites()) {
        const TOutputSite2& os = site.OutputSite(OutSite - 1);
        if (os.UsePolygon && os.ScalePoly && os.ScalePoly->NumPts() > 0) {
            X1 = os.ScalePoly->MinCol(), X2 = os.ScalePoly->MaxCol();
            Y1 = os.ScalePoly->MinRow(), Y2 = os.ScalePoly->MaxRow();
        } else if (!os.UsePolygon) {
            X1 = os.ScaleRec.X1, X2 = os.ScaleRec.X2, Y1 = os.ScaleRec.Y1, Y2 = os.ScaleRec.Y2;
        }
    }
    // Corners may come in either order and both count: rows 10 and 4 give 7. The subtraction is
    // done in 64 bits so that extreme corners cannot overflow, and the result is capped to fit
    // int32_t.
    renderer_.MapNR = static_cast<int32_t>(std::min<int64_t>(std::abs(int64_t{Y1} - Y2) + 1, INT32_MAX));
    renderer_.MapNC = static_cast<int32_t>(std::min<int64_t>(std::abs(int64_t{X1} - X2) + 1, INT32_MAX));
    // Site drawings take their zoom from the run's settings themselves.
    renderer_.ZoomFactor = sim_.InitZoomFactor;
    renderer_.GridScale = site.RunScale;
    renderer_.SaveBtStream = false;

    TProgress& prog = ProgForm();
    // The progress window is shared, so the visibility of its labels is kept here and put back
    // after drawing, halted or not.
    const bool year = prog.YearLabel.Visible, slr = prog.SLRLabel.Visible, prot = prog.ProtectionLabel.Visible;
    prog.YearLabel.Visible = prog.SLRLabel.Visible = prog.ProtectionLabel.Visible = false;
    prog.ProgressLabel.Caption = "Drawing Map";
    prog.HaltButtonVisible = true;
    prog.Show();
    const auto result = renderer_.DrawMap(OutSite, ROS, Mode, [&](int percent) {
        // A false answer asks the renderer to halt, either because the run was stopped or because
        // the progress window said so.
        return !sim_.UserStop && prog.Update2Gages(percent, 0);
    });
    prog.YearLabel.Visible = year;
    prog.SLRLabel.Visible = slr;
    prog.ProtectionLabel.Visible = prot;
    if (result == MapRenderer::DrawResult::Halted) return false;
    if (Roads && result == MapRenderer::DrawResult::Drawn) DrawRoadInundation(renderer_, sim_, -1, nullptr);
    return true;
}

std::string TRunMapPictures::SaveGIF(const std::string& Base) { return SavePictureToGIF(renderer_.Picture(), Base); }

std::string TRunMapPictures::AddToDocument(const std::string& Base, const std::string& Caption,
                                           const std::string& Stamp)
{
    const QImage& picture = renderer_.Picture();
    // Checked before any file is created, so a failed drawing starts no document.
    if (picture.isNull())
        throw QuelmError("The map of " + Caption + " could not be drawn at this size for the Word document.");
    const std::vector<uint8_t> png = PictureToPNG(picture);

    // Stays empty unless this call starts a document, so the caller learns each new file name
    // once.
    std::string started;
    if (!document_) {
        std::string name;
        // Creating the file claims its numbered name; the descriptor is then closed because the
        // writer works from the name.
        const int fd = CreateNumberedFile(Base, ".docx", name);
        if (fd < 0) throw QuelmError("Cannot create the map document " + name + " (" + std::strerror(errno) + ").");
        ::close(fd);
        document_ = std::make_unique<DocxWriter>(name);
        started = name;
    }
    try {
        document_->AddPicture(png, picture.width(), picture.height(), {Caption, Stamp});
    } catch (...) {
        // A document that never held a map is not left behind empty.
        if (document_->Pictures() == 0) {
            // The file name belongs to the writer, so the file is removed before the writer is
            // reset. With document_ empty, the next call starts afresh.
            std::remove(document_->FileName().c_str());
            document_.reset();
        }
        throw;
    }
    return started;
}

// The next AddToDocument will create another numbered file.
void TRunMapPictures::NewDocument() { document_.reset(); }

void TRunMapPictures::ReleasePicture() { renderer_.Picture() = QImage(); }

void TRunMapPictures::Wait(std::chrono::milliseconds Time)
{
    // Without an application object there is no event loop to run, so the thread simply sleeps.
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(Time);
        return;
    }
    // The windows go on painting and answering meanwhile.
    QEventLoop loop;
    QTimer::singleShot(Time, &loop, &QEventLoop::quit);
    loop.exec();
}

void InstallRunMapPictures()
{
    // Each call of the maker builds a separate object bound to the simulation it is given, which
    // must outlive it.
    SetRunMapPicturesMaker([](TQUELM_Simulation& sim) { return std::make_unique<TRunMapPictures>(sim); });
}

}  // namespace quelm
