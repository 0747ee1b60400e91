#pragma once
// A text parameter file that asks to be run at once, over three 3 x 3 rasters
// of 30 m (undeveloped dry land 2 m high), written into a test's folder.
#include <string>

#include "engine/simulation.h"
#include "support/record_streams.h"
#include "support/temp_dir.h"

namespace quelm::test {

// Returns the name of the parameter file, "run.txt" in dir.
inline std::string WriteRunAtOnceFile(const TempDir& dir)
{
    const auto grid = [&](const std::string& name, const std::string& v) {
        std::string text = "ncols 3\r\nnrows 3\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 30\r\nNODATA_value -9999\r\n";
        for (int r = 0; r < 3; ++r) text += v + " " + v + " " + v + "\r\n";
        WriteFileBytes(dir.File(name), text);
    };
    grid("dem.asc", "2.0");
    grid("nwi.asc", "2");
    grid("slope.asc", "1");
    TQUELM_Simulation s(false);
    s.ElevFileN = "dem.asc";
    s.NWIFileN = "nwi.asc";
    s.SLPFileN = "slope.asc";
    s.OutputFileN = "out.csv";
    s.Site.ReadRows = s.Site.ReadCols = 3;
    s.Site.ReadScale = 30;
    s.Site.GlobalSite.NWI_Photo_Date = 2010;
    s.Site.GlobalSite.GTideRange = 1;
    s.Display_Screen_Maps = s.QA_Tools = false;
    s.Complete_RunRec = false;
    const std::string fn = dir.File("run.txt");
    s.Save(fn);
    auto lines = TextLines(ReadFileBytes(fn));
    for (auto& l : lines)
        if (l == "ExecuteImmediately:FALSE") l = "ExecuteImmediately:TRUE";
    WriteFileBytes(fn, JoinLines(lines));
    return fn;
}

}  // namespace quelm::test
