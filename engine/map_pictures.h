#pragma once
// The pictures of a run's maps, as the engine hands them on, without knowing
// about pictures: a run that asks for its maps as GIF files or in a Word
// document draws each map through this interface, which saves it or adds it
// to the run's document. The program installs the implementation over its map
// renderer for every run, shown in a window or not; tests install fakes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quelm {

class TQUELM_Simulation;

class RunMapPictures {
public:
    virtual ~RunMapPictures() = default;
    // Draws the current picture from the cell store in display mode Mode: the
    // whole map (OutSite 0, not ROS), output site OutSite (1-based) or raster
    // output site OutSite (ROS), with the progress window's "Drawing Map" and
    // its halt button. With Roads, the inundation of every road layer is drawn
    // over it. False only when the user halted the drawing.
    virtual bool Draw(int32_t OutSite, bool ROS, int Mode, bool Roads) = 0;
    // Saves the current picture as a GIF file under the first name of
    // Base + ".gif", Base + "1.gif", Base + "2.gif", ... that no file has yet,
    // and returns the name written. Never replaces a file. Throws a QuelmError
    // "Cannot save GIF file to <name>" when it cannot, leaving no file behind.
    virtual std::string SaveGIF(const std::string& Base) = 0;
    // Adds the current picture, then a paragraph per caption line, to the
    // run's document, which is saved at once; the first call starts a new
    // document under the first free name of Base + ".docx", Base + "1.docx",
    // ... and returns that name (empty on later calls). Throws a QuelmError
    // when the document cannot be written; the document keeps what it held.
    virtual std::string AddToDocument(const std::string& Base, const std::string& Caption,
                                      const std::string& Stamp) = 0;
    // The next map starts a new document.
    virtual void NewDocument() = 0;
    // The maps of one step are done: the picture may go.
    virtual void ReleasePicture() {}
    // Waits between two attempts at the document; the program's windows stay
    // alive meanwhile.
    virtual void Wait(std::chrono::milliseconds Time) = 0;
};

// Makes the pictures of one ExecuteRun of a simulation.
using RunMapPicturesMaker = std::function<std::unique_ptr<RunMapPictures>(TQUELM_Simulation&)>;
// Installs the maker and returns the one it replaces. Until one is installed
// (tests of the engine alone), a run that asks for maps notes in its run
// record that none were made.
RunMapPicturesMaker SetRunMapPicturesMaker(RunMapPicturesMaker Maker);
const RunMapPicturesMaker& CurrentRunMapPicturesMaker();

// Replaces the characters that no file name may hold on the systems where the
// maps are read (\ / : * ? " < > |) by "_", so that text the user typed can
// name a file without reaching another folder.
std::string FileNameSafe(std::string Text);

}  // namespace quelm
