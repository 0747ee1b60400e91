#pragma once
// The pictures of a run's map exports, drawn by a renderer of their own (so
// the map window keeps showing what the user chose) from the cell store. They
// need no window and no display: the command-line road uses them as the
// windows do.
#include <memory>

#include "engine/map_pictures.h"
#include "map/map_renderer.h"

namespace quelm {

class DocxWriter;

class TRunMapPictures final : public RunMapPictures {
public:
    explicit TRunMapPictures(TQUELM_Simulation& Sim);
    ~TRunMapPictures() override;

    bool Draw(int32_t OutSite, bool ROS, int Mode, bool Roads) override;
    std::string SaveGIF(const std::string& Base) override;
    std::string AddToDocument(const std::string& Base, const std::string& Caption,
                              const std::string& Stamp) override;
    void NewDocument() override;
    void ReleasePicture() override;
    void Wait(std::chrono::milliseconds Time) override;

    const QImage& Picture() const { return renderer_.Picture(); }

private:
    TQUELM_Simulation& sim_;
    MapRenderer renderer_;
    std::unique_ptr<DocxWriter> document_;
};

// Makes every run of the process draw its map exports with TRunMapPictures.
void InstallRunMapPictures();

}  // namespace quelm
