// quelm_make_site: writes the generated bay into a folder, at the example's
// size (what examples/bay holds) or any other: its rasters, its simulation and
// the workbooks of salinity stations along its creek.
//
//   quelm_make_site [options] FOLDER
//     --rows N, --cols N   the grid (default 80 rows, 120 columns)
//     --side N             a square grid of N x N cells
//     --cell-size M        cell size in metres (default 30)
//     --all-layers         every input raster, not only the example's three
//     --binary             .qub rasters instead of ASCII grids
//     --simulation NAME    the simulation file's name (default bay.txt;
//                          "none" writes no simulation file)
#include <charconv>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "tools/site_generator.h"

namespace {

using namespace quelm::sitegen;

[[noreturn]] void Usage(const std::string& problem)
{
    std::cerr << "quelm_make_site: " << problem << "\n"
              << "usage: quelm_make_site [--rows N] [--cols N] [--side N] [--cell-size M] [--all-layers] [--binary]\n"
              << "                       [--simulation NAME|none] FOLDER\n";
    std::exit(2);
}

template <typename T>
T Number(std::string_view option, const char* text)
{
    if (!text) Usage(std::string(option) + " needs a value");
    const std::string_view s(text);
    T value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || !(value > 0))
        Usage(std::string(option) + " needs a positive number, not \"" + std::string(s) + "\"");
    return value;
}

}  // namespace

int main(int argc, char** argv)
{
    TSiteSize size;
    bool all = false, binary = false;
    std::string simulation = "bay.txt";
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a(argv[i]);
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--rows") size.Rows = Number<int32_t>(a, next), ++i;
        else if (a == "--cols") size.Cols = Number<int32_t>(a, next), ++i;
        else if (a == "--side") size.Rows = size.Cols = Number<int32_t>(a, next), ++i;
        else if (a == "--cell-size") size.CellSize = Number<double>(a, next), ++i;
        else if (a == "--all-layers") all = true;
        else if (a == "--binary") binary = true;
        else if (a == "--simulation") {
            if (!next) Usage("--simulation needs a file name");
            simulation = std::string(next) == "none" ? "" : next;
            ++i;
        } else if (!a.empty() && a[0] == '-') Usage("unknown option " + std::string(a));
        else if (folder.empty()) folder = a;
        else Usage("one folder only");
    }
    if (folder.empty()) Usage("no folder given");
    try {
        std::filesystem::create_directories(folder);
        const TBaySite site(size);
        auto files = WriteSite(site, folder, all ? AllLayers() : ExampleLayers(),
                               binary ? RasterFormat::Binary : RasterFormat::Ascii, simulation);
        for (std::string& f : WriteStationWorkbooks(site, folder)) files.push_back(std::move(f));
        for (const std::string& f : files) std::cout << f << "\n";
    } catch (const std::exception& e) {
        std::cerr << "quelm_make_site: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
